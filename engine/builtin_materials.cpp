#include "engine/builtin_materials.h"

#include <cstring>

#include "engine/cfile.h"
#include "lib/base/host_files.h"

namespace {
#include "builtin_materials.inc"
}  // namespace

int ProvideBuiltinMaterials(const std::string& dataPath, const std::string& updatePath,
                            const std::string& cacheFolder) {
  int written = 0;
  for (const EmbeddedFile& file : kEmbeddedFiles) {
    // The game's own copy wins, wherever the lookup would find it.
    if (FileExists(dataPath + file.name) || FileExists(updatePath + file.name)) continue;
    const std::string target = cacheFolder + dataPath + file.name;
    const DaDor::HostReadResult present = DaDor::HostFile_Read(target, file.size + 1);
    if (present.status == DaDor::HostReadStatus::Ok && present.data.size() == file.size &&
        std::memcmp(present.data.data(), file.bytes, file.size) == 0)
      continue;
    const size_t cut = target.find_last_of("\\/");
    if (cut != std::string::npos && !DaDor::HostFile_MakeFolders(target.substr(0, cut + 1))) continue;
    if (DaDor::HostFile_WriteAtomic(target, file.bytes, file.size)) ++written;
  }
  return written;
}
