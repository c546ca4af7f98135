// What the GL back ends' suites share: an environment variable set for the
// life of an object, and Mesa's drivers kept loaded to the end of the
// process (the leak check at exit then still knows their names, which the
// suppressions of tests/lsan-mesa.supp match; a driver unloaded by then
// shows as an unknown module that no suppression can name).
#pragma once
#include <dlfcn.h>
#include <link.h>

#include <cstdlib>
#include <string>

namespace zorbe_test {

class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) {
      had_ = true;
      old_ = old;
    }
    if (value)
      setenv(name, value, 1);
    else
      unsetenv(name);
  }
  ~ScopedEnv() {
    if (had_)
      setenv(name_.c_str(), old_.c_str(), 1);
    else
      unsetenv(name_.c_str());
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string name_, old_;
  bool had_ = false;
};

inline void PinGlDrivers() {
  dl_iterate_phdr(
      [](dl_phdr_info* info, size_t, void*) {
        const std::string name = info->dlpi_name ? info->dlpi_name : "";
        for (const char* part : {"_dri.so", "libgallium", "libLLVM", "_mesa.so", "libglapi"})
          if (name.find(part) != std::string::npos) {
            dlopen(name.c_str(), RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
            break;
          }
        return 0;
      },
      nullptr);
}

}  // namespace zorbe_test
