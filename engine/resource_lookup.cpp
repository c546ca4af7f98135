#include "engine/resource_lookup.h"

#include "engine/builtin_materials.h"
#include "engine/cfile.h"
#include "engine/startup.h"
#include "lib/base/file.h"

namespace {

char FoldAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool SameNoCase(const std::string& text, size_t at, const std::string& part) {
  if (at > text.size() || text.size() - at < part.size()) return false;
  for (size_t i = 0; i < part.size(); ++i)
    if (FoldAscii(text[at + i]) != FoldAscii(part[i])) return false;
  return true;
}

// Update-folder candidates are asked of the file layer by size, so that an
// archive entry counts as well.
bool UpdateFileExists(const std::string& path) { return DaDor::File_GetSizeByName(path.c_str()) != -1; }

// Whether the cache folder is searched for the second form too (sounds) or
// only for the name as given (pictures).
enum class CacheForms { AsGiven, BothForms };

// The lookup shared by pictures and sounds, with the extension pair of the
// second form.
std::string Resolve(const std::string& name, const char* extension, const char* alternative, CacheForms cacheForms) {
  std::string update = ReplaceLeadingPath(name, DataPath, UpdatePath);
  if (UpdateFileExists(update)) return update;
  std::string update2 = ReplaceFinalExtension(update, extension, alternative);
  if (update2 != update && UpdateFileExists(update2)) return update2;
  if (FileExists(name)) return name;
  std::string name2 = ReplaceFinalExtension(name, extension, alternative);
  if (name2 != name && FileExists(name2)) return name2;
  // A built-in material may still be on its way into the cache folder.
  std::string cache = ReplaceLeadingPath(name, DataPath, NetworkCachePath + DataPath);
  WaitForBuiltinMaterial(cache);
  if (FileExists(cache)) return cache;
  if (cacheForms == CacheForms::BothForms) {
    std::string cache2 = ReplaceFinalExtension(cache, extension, alternative);
    WaitForBuiltinMaterial(cache2);
    if (cache2 != cache && FileExists(cache2)) return cache2;
  }
  // Not found anywhere: the cache name, whose load then fails and reports.
  return cache;
}

}  // namespace

std::string ReplaceLeadingPath(const std::string& name, const std::string& prefix, const std::string& replacement) {
  if (prefix.empty() || !SameNoCase(name, 0, prefix)) return name;
  return replacement + name.substr(prefix.size());
}

std::string ReplaceFinalExtension(const std::string& name, const std::string& from, const std::string& to) {
  if (from.empty() || name.size() < from.size() || !SameNoCase(name, name.size() - from.size(), from)) return name;
  return name.substr(0, name.size() - from.size()) + to;
}

std::string CNetworkFileCache::ResolveImage(const std::string& name) const {
  return Resolve(name, ".png", ".jpg", CacheForms::AsGiven);
}

std::string CNetworkFileCache::ResolveSound(const std::string& name) const {
  return Resolve(name, ".ogg", ".opus", CacheForms::BothForms);
}
