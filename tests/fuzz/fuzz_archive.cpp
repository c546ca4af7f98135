// Fuzz target: the archive header and table parser, entry reads and the LZ
// and 128-character text decoders, over arbitrary bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "lib/base/archive.h"
#include "lib/base/archive_codec.h"
#include "lib/base/archive_write.h"

using namespace DaDor;

namespace {

// Bounds what a declared size can make the target allocate: LZ outputs and entries above 1,048,576
// bytes are skipped, so a short input cannot demand gigabytes.
constexpr uint64_t kMaxOutput = 1 << 20;

// Directory records in arbitrary bytes may point back at themselves, so two limits end the
// recursion: depth 0 to 8, and a budget that the whole walk shares through the pointer. Once it is
// used up, every further call returns at once.
void WalkAndRead(const ArchiveObject& a, uint64_t dirOffset, int depth, int* budget) {
  ArchiveDirRecord dir;
  if (depth > 8 || --*budget < 0 || !Archive_GetDirRecord(&a, dirOffset, &dir)) return;
  // Stride of the entry table. In a small layout of version 2 or later, entry 2 starts at
  // firstEntry + 88.
  const size_t entrySize = a.smallLayout ? (a.header.version >= 2 ? 44 : 40) : 64;
  for (uint64_t i = 0; i < dir.count && i < 64; ++i) {
    ArchiveEntry e;
    if (!Archive_GetEntry(&a, dir.firstEntry + i * entrySize, &e)) return;
    const char* name;
    size_t len;
    if (Archive_GetEntryName(&a, e.nameOffset, nullptr, nullptr, nullptr, &name, &len)) {
      ArchiveEntry found;
      Archive_FindEntry(&a, name, len, 2, &found);
    }
    if (e.isDirectory()) {
      // For a directory, dataAddress is the offset of its own directory record.
      WalkAndRead(a, e.dataAddress, depth + 1, budget);
    } else if (e.dataSize <= kMaxOutput) {
      std::vector<uint8_t> out(static_cast<size_t>(e.dataSize) + 1);
      Archive_ReadEntryData(&a, e, out.data());
      // Reads a stored entry from its second byte on: 5 bytes give offset 1 and length 4. The
      // minimum of 2 keeps that length above zero.
      if (!Archive_EntryIsCompressed(&a, e) && e.dataSize >= 2)
        Archive_ReadStoredRange(&a, e, 1, out.data(), static_cast<size_t>(e.dataSize) - 1, nullptr);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The LZ decoder, with an output as large as the header asks (bounded).
  long long want = Archive_DecompressChecked(data, size, nullptr, 0);
  // The null output above only asks for the size; a negative answer means the input was rejected.
  if (want >= 0 && static_cast<uint64_t>(want) <= kMaxOutput) {
    std::vector<uint8_t> out(static_cast<size_t>(want) + 1);
    Archive_DecompressChecked(data, size, out.data(), static_cast<size_t>(want));
  }
  // The text decoder.
  std::vector<uint8_t> text(size + 1);
  Archive_Decode128TextChecked(reinterpret_cast<const char*>(data), size, text.data(), text.size());

  // The archive parser: in place (then the bytes must come back unchanged),
  // decoded later, and as a copy.
  for (int mode = 0; mode < 3; ++mode) {
    std::vector<uint8_t> image(data, data + size);
    ArchiveObject a;
    Archive_ClearObject(&a);
    // Mode 1 sets the decode-later flag, mode 2 the copy flag, mode 0 neither.
    if (Archive_OpenMemoryImage(&a, image.data(), image.size(), mode == 2, mode == 1, nullptr, nullptr) != 0) {
      if (size && std::memcmp(image.data(), data, size) != 0)
        std::abort();  // a failed open leaves the bytes as they were
      continue;
    }
    int budget = 256;
    WalkAndRead(a, 0, 0, &budget);
    uint64_t off, len;
    Archive_GetFileLocation(&a, 932, "a\\b.txt", &off, &len);
    Archive_GetFileLocation(&a, 1200, u"..\\X", &off, &len);
    // Closing comes before the comparison because bytes decoded in place are only due back once
    // the archive is closed.
    Archive_CloseObject(&a);
    if (size && std::memcmp(image.data(), data, size) != 0) std::abort();
  }
  return 0;
}

// Supplies at most 16 seeds: versions 0 to 6, each stored and compressed, where the build
// succeeds, then one bare LZ block and one encoded text for the two decoders.
extern "C" void ZorbeFuzzSeeds(std::vector<std::vector<uint8_t>>* seeds) {
  ArchiveWriteNode root;
  root.directory = true;
  std::vector<uint8_t> text(600);
  for (size_t i = 0; i < text.size(); ++i) text[i] = static_cast<uint8_t>("abcab"[i % 5]);
  ArchiveWrite_AddFile(&root, "a\\b.txt", text);
  ArchiveWrite_AddFile(&root, "x", {1, 2, 3});
  ArchiveWrite_AddFile(&root, "a\\c\\d.bin", std::vector<uint8_t>(40, 0xEE));
  for (int v = 0; v <= 6; ++v) {
    for (bool lz : {false, true}) {
      ArchiveWriteOptions o;
      o.version = v;
      o.compress = lz;
      o.keyMode = ArchiveKeyMode::NoKey;
      std::vector<uint8_t> img;
      if (ArchiveWrite_Build(root, o, &img, nullptr)) seeds->push_back(img);
    }
  }
  seeds->push_back(Archive_Compress(text.data(), text.size()));
  auto t = Archive_Encode128Text(text.data(), 100);
  seeds->push_back(std::vector<uint8_t>(t.begin(), t.end()));
}
