#include "platform/program_module.h"

#include <dlfcn.h>
#include <unistd.h>

#include <climits>
#include <vector>

namespace platform {
namespace {

// The folder of the running program's file, with its closing slash; empty
// when the system does not say.
std::string ProgramFolder() {
  std::vector<char> path(PATH_MAX + 1);
  const ssize_t n = ::readlink("/proc/self/exe", path.data(), path.size() - 1);
  if (n <= 0) return {};
  const std::string file(path.data(), static_cast<size_t>(n));
  const size_t slash = file.rfind('/');
  return slash == std::string::npos ? std::string() : file.substr(0, slash + 1);
}

void* OpenModuleFile(const std::string& file, std::string* why) {
  ::dlerror();
  void* module = ::dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (module) return module;
  const char* said = ::dlerror();
  if (why) *why += (why->empty() ? "" : "; ") + std::string(said ? said : file + ": not loaded");
  return nullptr;
}

}  // namespace

std::vector<std::string> programModulePlaces(const std::string& programFolder, const std::string& fileName) {
  // A name with a slash would go elsewhere, one without a folder to the
  // system's library path.
  if (programFolder.empty() || programFolder.back() != '/' || fileName.empty() ||
      fileName.find('/') != std::string::npos)
    return {};
  std::vector<std::string> places{programFolder + fileName};
#ifdef ZORBE_INSTALLED_MODULE_FOLDER
  places.push_back(programFolder + ZORBE_INSTALLED_MODULE_FOLDER "/" + fileName);
#endif
  return places;
}

void* loadProgramModule(const std::string& fileName, const std::string& onlyFile, std::string* why) {
  if (why) why->clear();
  if (!onlyFile.empty()) return OpenModuleFile(onlyFile, why);
  const std::vector<std::string> places = programModulePlaces(ProgramFolder(), fileName);
  if (places.empty() && why) *why = "no place to look for " + fileName;
  for (const std::string& place : places) {
    if (void* module = OpenModuleFile(place, why)) {
      if (why) why->clear();  // what earlier places said no longer matters
      return module;
    }
  }
  return nullptr;
}

void* programModuleEntry(void* module, const char* name) { return module && name ? ::dlsym(module, name) : nullptr; }

}  // namespace platform
