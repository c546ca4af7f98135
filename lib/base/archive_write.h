// Writing archives: our packer's side of the archive format, for the tools
// and for tests that build fixtures.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace DaDor {

enum class ArchiveKeyMode {
  KeyString,  // the key derived from `keyString` (empty: as with no key string)
  NoKey,      // the key derived without a key string (the filler)
  Fallback,   // the built-in fallback key
};

struct ArchiveWriteOptions {
  int version = 6;              // 0-6
  bool compress = false;        // LZ-compress file entries (versions 2 and up)
  bool compressAlways = false;  // keep the LZ form even when it is not smaller
  ArchiveKeyMode keyMode = ArchiveKeyMode::KeyString;
  std::string keyString;
  int codePage = 932;  // of the names; stored by versions 4-6
};

struct ArchiveWriteNode {
  std::string name;  // in the options' code page; empty for the root
  bool directory = false;
  std::vector<uint8_t> data;
  uint64_t createTime = 0, accessTime = 0, writeTime = 0;  // platform file times
  std::vector<ArchiveWriteNode> children;
};

// Builds the archive image of the tree under `root` (a directory).
bool ArchiveWrite_Build(const ArchiveWriteNode& root, const ArchiveWriteOptions& options, std::vector<uint8_t>* out,
                        std::string* error);

// Reads a folder (game path, Shift-JIS) into a tree, names converted from
// Shift-JIS to `codePage`, children sorted by name. Symbolic links are
// followed only where they lead to a place inside the folder; the others are
// left out and named in `skipped` when it is given.
bool ArchiveWrite_ScanFolder(const std::string& folderSjis, int codePage, ArchiveWriteNode* root, std::string* error,
                             std::vector<std::string>* skipped = nullptr);

// Convenience: a path like "a\\b.txt" added to the tree with its parents.
// The path is in `codePage` (a Shift-JIS trail byte 0x5C is no separator).
void ArchiveWrite_AddFile(ArchiveWriteNode* root, const std::string& path, const std::vector<uint8_t>& data,
                          int codePage = 932);

}  // namespace DaDor
