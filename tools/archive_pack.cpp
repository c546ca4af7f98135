// archive_pack: packs a folder into an archive file that stands in for it.
//
//   archive_pack [options] <folder> <archive>
//   archive_pack --list [key options] <archive>
//
// Options:
//   -v, --version N     archive version 0-6 (default 6)
//   -z, --compress      LZ-compress file entries where it saves space
//                       (versions 2 and up; earlier versions store)
//   --compress-always   keep the LZ form even when it is not smaller
//   -k, --key STRING    scramble with the key of this key string
//                       (default: the engine's key string "_zzoorrbbee_")
//   --no-key            scramble with the key built without a key string
//   --fallback-key      scramble with the built-in fallback key
//   --code-page N       code page of the names, 932 (default) or 65001;
//                       versions 0-3 always use 932
//
// The game reads data\img\a.png from data.bin (extension "bin") when that
// archive holds img\a.png, so pack the folder "data" into "data.bin".
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "lib/base/archive.h"
#include "lib/base/archive_write.h"
#include "lib/base/file_path.h"
#include "platform/fs.h"

using namespace DaDor;

namespace {

// The program's name as it was started (the install names it
// zorbe-archive-pack; the build, archive_pack).
std::string g_program = "zorbe-archive-pack";

std::string UsageText() {
  const std::string pad(g_program.size(), ' ');
  return "usage: " + g_program + " [-v N] [-z] [--compress-always] [-k KEY | --no-key | --fallback-key]\n" + "       " +
         pad + " [--code-page 932|65001] <folder> <archive>\n" + "       " + g_program +
         " --list [-k KEY | --no-key] <archive>\n";
}

int Usage() {
  std::fputs(UsageText().c_str(), stderr);
  return 2;
}

int Help() {
  std::fputs(UsageText().c_str(), stdout);
  std::fputs(
      "\nPacks a game's data folder into one archive that the program reads as if it\n"
      "were the folder (put it beside the definition file as <datafolder>.bin), or\n"
      "lists what an archive holds.\n\n"
      "  -v N               archive layout version (default: the newest)\n"
      "  -z                 compress the files that get smaller\n"
      "  --compress-always  compress every file\n"
      "  -k KEY             the archive key (default: the key zorbe reads with);\n"
      "                     --no-key: no key; --fallback-key: the library's fallback key\n"
      "  --code-page N      the names' encoding: 932 (Shift-JIS, default) or 65001 (UTF-8)\n"
      "  --list             print the archive's files\n"
      "  --help             this text\n",
      stdout);
  return 0;
}

void List(const ArchiveObject& a, const ArchiveDirRecord& dir, const std::string& prefix, int depth) {
  if (depth > kArchiveMaxDirectoryDepth) return;
  const size_t entrySize = a.smallLayout ? (a.header.version >= 2 ? 44 : 40) : 64;
  for (uint64_t i = 0; i < dir.count; ++i) {
    ArchiveEntry e;
    if (!Archive_GetEntry(&a, dir.firstEntry + i * entrySize, &e)) return;
    const char* name;
    size_t len;
    if (!Archive_GetEntryName(&a, e.nameOffset, nullptr, nullptr, nullptr, &name, &len)) continue;
    std::string full = prefix + std::string(name, len);
    if (e.isDirectory()) {
      std::printf("%s\\\n", full.c_str());
      ArchiveDirRecord sub;
      if (Archive_GetDirRecord(&a, e.dataAddress, &sub) && sub.offset != dir.offset)
        List(a, sub, full + "\\", depth + 1);
    } else if (Archive_EntryIsCompressed(&a, e)) {
      std::printf("%s\t%llu\t(lz %llu)\n", full.c_str(), static_cast<unsigned long long>(e.dataSize),
                  static_cast<unsigned long long>(e.compressedSize));
    } else {
      std::printf("%s\t%llu\n", full.c_str(), static_cast<unsigned long long>(e.dataSize));
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 0 && argv[0] && *argv[0]) g_program = std::filesystem::path(argv[0]).filename().string();
  ArchiveWriteOptions o;
  o.keyString = "_zzoorrbbee_";
  bool list = false;
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    auto next = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
    if (a == "-v" || a == "--version") {
      const char* v = next();
      if (!v) return Usage();
      o.version = std::atoi(v);
    } else if (a == "-z" || a == "--compress") {
      o.compress = true;
    } else if (a == "--compress-always") {
      o.compress = o.compressAlways = true;
    } else if (a == "-k" || a == "--key") {
      const char* k = next();
      if (!k) return Usage();
      o.keyMode = ArchiveKeyMode::KeyString;
      o.keyString = k;
    } else if (a == "--no-key") {
      o.keyMode = ArchiveKeyMode::NoKey;
    } else if (a == "--fallback-key") {
      o.keyMode = ArchiveKeyMode::Fallback;
    } else if (a == "--code-page") {
      const char* c = next();
      if (!c) return Usage();
      o.codePage = std::atoi(c);
    } else if (a == "--help" || a == "-h") {
      return Help();
    } else if (a == "--list") {
      list = true;
    } else if (!a.empty() && a[0] == '-') {
      return Usage();
    } else {
      args.push_back(a);
    }
  }

  if (list) {
    if (args.size() != 1) return Usage();
    auto bytes = platform::readWholeFile(platform::fromNativePath(args[0]));
    if (!bytes) {
      std::fprintf(stderr, "archive_pack: cannot read %s\n", args[0].c_str());
      return 1;
    }
    ArchiveObject a;
    Archive_ClearObject(&a);
    const char* key = o.keyMode == ArchiveKeyMode::NoKey ? nullptr : o.keyString.c_str();
    if (Archive_OpenMemoryImage(&a, bytes->data(), bytes->size(), 0, 1, key, nullptr) != 0) {
      std::fprintf(stderr, "archive_pack: %s is not an archive this key opens\n", args[0].c_str());
      return 1;
    }
    std::printf("version %d, code page %d\n", a.header.version, a.codePage);
    ArchiveDirRecord root;
    if (Archive_GetDirRecord(&a, 0, &root)) List(a, root, "", 0);
    Archive_CloseObject(&a);
    return 0;
  }

  if (args.size() != 2) return Usage();
  if (o.version < 0 || o.version > kArchiveMaxVersion) {
    std::fprintf(stderr, "archive_pack: version must be 0-6\n");
    return 2;
  }
  if (o.codePage != 932 && o.codePage != 65001) {
    std::fprintf(stderr, "archive_pack: code page must be 932 or 65001\n");
    return 2;
  }
  ArchiveWriteNode root;
  std::string error;
  std::vector<std::string> skipped;
  if (!ArchiveWrite_ScanFolder(platform::fromNativePath(args[0]), o.version >= 4 ? o.codePage : 932, &root, &error,
                               &skipped)) {
    std::fprintf(stderr, "archive_pack: %s\n", error.c_str());
    return 1;
  }
  for (const std::string& s : skipped)
    std::fprintf(stderr, "archive_pack: left out %s: a link to a place outside the folder, or dangling\n", s.c_str());
  std::vector<uint8_t> image;
  if (!ArchiveWrite_Build(root, o, &image, &error)) {
    std::fprintf(stderr, "archive_pack: %s\n", error.c_str());
    return 1;
  }
  if (!platform::writeFileAtomic(platform::fromNativePath(args[1]), image.data(), image.size())) {
    std::fprintf(stderr, "archive_pack: cannot write %s\n", args[1].c_str());
    return 1;
  }
  std::printf("%s: version %d, %zu bytes\n", args[1].c_str(), o.version, image.size());
  return 0;
}
