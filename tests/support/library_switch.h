// A switch of the library's environment (lib/base/library_options.h) set for
// the life of an object: the variable is set (unset for null) and the
// library reads its options again; at the end the variable goes back to what
// it was and the options are read once more.
#pragma once
#include <optional>
#include <string>

#include "lib/base/library_options.h"
#include "tests/support/env_var.h"

namespace zorbe_test {

class ScopedLibrarySwitch {
 public:
  ScopedLibrarySwitch(const char* name, const char* value) : name_(name), old_(GetEnv(name)) {
    SetEnv(name, value ? std::optional<std::string>(value) : std::nullopt);
    DaDor::LibraryOptions_Reload();
  }
  ~ScopedLibrarySwitch() {
    SetEnv(name_.c_str(), old_);
    DaDor::LibraryOptions_Reload();
  }
  ScopedLibrarySwitch(const ScopedLibrarySwitch&) = delete;
  ScopedLibrarySwitch& operator=(const ScopedLibrarySwitch&) = delete;

 private:
  std::string name_;
  std::optional<std::string> old_;
};

}  // namespace zorbe_test
