// One archive: header and table decoding, name lookup and entry data, for
// archives read from a file and for archive images held in memory. Every
// offset and count taken from the archive is checked before it is used.
#include <climits>
#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif
#include <cstring>
#include <string>
#include <vector>

#include "lib/base/archive.h"
#include "lib/base/archive_codec.h"
#include "lib/base/charcode.h"
#include "lib/base/file_path.h"
#include "lib/base/file_platform.h"
#include "lib/base/memory.h"
#include "lib/base/sjis.h"
#include "lib/base/vector_level.h"

namespace DaDor {

// Records one stretch of a memory image that was XOR-decoded where it lies, with the key position
// used. The list exists so the same XOR can run again later: ApplyRanges walks it when a borrowed
// image is closed or when opening fails partway, and the bytes return to their scrambled state.
struct ArchiveDecodedRange {
  uint64_t offset;
  uint64_t size;
  uint64_t keyPosition;
};

namespace {

// The 64-bit "none" marker: no parent for a directory record, and no compressed size for an entry
// in the 64-bit layout. The 32-bit layouts use 0xFFFFFFFF instead, which Archive_GetDirRecord
// widens to this value for parents.
constexpr uint64_t kAllOnes = ~uint64_t(0);
// A compressed entry never expands by more than this (the longest match,
// 8,195 bytes, takes 4 stream bytes); larger claimed sizes are refused before
// any allocation.
constexpr uint64_t kMaxExpansion = 2050;

// These readers assemble little-endian values byte by byte, so p needs no alignment and the host's
// byte order does not matter. The bytes 34 12 give 0x1234. Callers check the bounds first.
uint16_t U16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
uint32_t U32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}
uint64_t U64(const uint8_t* p) { return U32(p) | static_cast<uint64_t>(U32(p + 4)) << 32; }

// a + b <= limit without overflow.
bool Fits(uint64_t a, uint64_t b, uint64_t limit) { return a <= limit && b <= limit - a; }

// The small layout has ten 32-bit words, or eleven from version 2, where the compressed size was
// added; the version-6 layout has eight 64-bit fields. Entry offsets step by this size, so it must
// agree with the fields Archive_GetEntry reads.
size_t EntrySize(const ArchiveObject* a) {
  if (!a->smallLayout) return 64;
  return a->header.version >= 2 ? 44 : 40;
}
size_t DirRecordSize(const ArchiveObject* a) { return a->smallLayout ? 16 : 32; }

bool IsLead(uint8_t c, int codePage) { return CodePage_IsLeadByte(codePage, c); }
size_t UnitSize(int codePage) { return (codePage == 1200 || codePage == 1201) ? 2 : 1; }

// Bytes of the character at p (1 or 2; 2 for UTF-16 units).
size_t CharLength(const uint8_t* p, size_t remain, int codePage) {
  // A UTF-16 surrogate pair counts as two characters here, which does no harm because neither half
  // can equal a separator, a dot or an ASCII letter. A lone odd byte at the end yields 1, so
  // scanning loops still move forward.
  if (UnitSize(codePage) == 2) return remain >= 2 ? 2 : remain;
  // A lead byte that is the last byte counts as a single byte, so the length returned stays within
  // the remaining input.
  if (IsLead(p[0], codePage) && remain >= 2) return 2;
  return 1;
}
bool IsSeparatorAt(const uint8_t* p, size_t len, int codePage) {
  if (codePage == 1200) return len >= 2 && (p[0] == '\\' || p[0] == '/') && p[1] == 0;
  if (codePage == 1201) return len >= 2 && p[0] == 0 && (p[1] == '\\' || p[1] == '/');
  return len >= 1 && (p[0] == '\\' || p[0] == '/');
}

// Reads raw (scrambled) archive bytes. A file is read at the offset without
// using the stream's position, so every open entry shares the archive's one
// open file.
bool ReadRaw(const ArchiveObject* a, ReadOnlyFile* stream, uint64_t offset, void* out, size_t size) {
  // The bounds test comes before the zero-size shortcut, so an empty read past the end of the
  // archive still fails.
  if (!Fits(offset, size, a->archiveSize)) return false;
  if (size == 0) return true;
  if (a->memoryImage) {
    std::memcpy(out, a->image + offset, size);
    return true;
  }
  if (!stream) return false;
  // A short read counts as failure; the contents of out are then not to be used.
  return ReadOnlyFile_ReadAt(stream, static_cast<int64_t>(offset), out, size) == size;
}

// Data bytes in memory are already decoded unless the image was left scrambled.
bool DataNeedsDecoding(const ArchiveObject* a) { return !a->memoryImage || a->decodeLater; }

// From version 5 the key position of entry data starts at the entry's dataSize and runs with the
// offset inside the entry; before that it is the absolute archive offset. With dataSize 100, byte
// 7 of a version-5 entry has position 107, which selects key byte 107 mod 12 = 11. For a
// compressed entry dataSize is still the unpacked size.
uint64_t DataKeyPosition(const ArchiveObject* a, const ArchiveEntry& e, uint64_t fileOffset, uint64_t inside) {
  return a->header.version >= 5 ? e.dataSize + inside : fileOffset;
}

// Reads and decodes the header (trying the fallback key) and the header block.
bool LoadTables(ArchiveObject* a) {
  // Four bytes are enough to test a key: they hold the magic and the version, and the version
  // decides how much header follows. On failure the header block may already be allocated, so the
  // open functions call FreeObject.
  uint8_t first[4];
  if (a->archiveSize < 4 || !ReadRaw(a, a->stream, 0, first, 4)) return false;
  uint8_t probe[4];
  std::memcpy(probe, first, 4);
  Archive_DecodeBytes(probe, 4, a->key, 0);
  if (U16(probe) != kArchiveMagic) {
    // The fallback key replaces the derived one in the object, so the tables and all entry data
    // are decoded with it from here on.
    std::memcpy(a->key, kArchiveFallbackKey, kArchiveKeySize);
    // The first attempt decoded probe in place, so the second key has to start again from the raw
    // bytes.
    std::memcpy(probe, first, 4);
    Archive_DecodeBytes(probe, 4, a->key, 0);
    if (U16(probe) != kArchiveMagic) return false;
  }
  ArchiveHeader& h = a->header;
  h.magic = U16(probe);
  h.version = U16(probe + 2);
  if (h.version > kArchiveMaxVersion) return false;
  // Versions below 6 store 32-bit table fields. EntrySize, DirRecordSize and both record readers
  // depend on this flag, so it must be set before any table is read.
  a->smallLayout = h.version < 6 ? 1 : 0;
  // Counts the header bytes after the first four: the whole header is 48 bytes in version 6, 28 in
  // versions 4 and 5, and 24 before that, where no code page is stored and 932 is assumed.
  size_t rest = h.version == 6 ? 44 : h.version >= 4 ? 24 : 20;
  uint8_t hb[44];
  if (!ReadRaw(a, a->stream, 4, hb, rest)) return false;
  Archive_DecodeBytes(hb, rest, a->key, 4);
  h.headerBlockSize = U32(hb);
  if (h.version == 6) {
    h.dataStart = U64(hb + 4);
    h.headerBlockOffset = U64(hb + 12);
    h.fileTableOffset = U64(hb + 20);
    h.dirTableOffset = U64(hb + 28);
    h.codePage = U64(hb + 36);
  } else {
    h.dataStart = U32(hb + 4);
    h.headerBlockOffset = U32(hb + 8);
    h.fileTableOffset = U32(hb + 12);
    h.dirTableOffset = U32(hb + 16);
    h.codePage = h.version >= 4 ? U32(hb + 20) : 932;
  }
  // The header keeps the code page as stored, while the object gets the accepted one. Name
  // handling uses the object's value.
  a->codePage = h.version >= 4 ? Archive_AcceptCodePage(h.codePage) : 932;

  // The header block must lie in the archive and hold both tables and the root.
  if (h.headerBlockSize == 0 || !Fits(h.headerBlockOffset, h.headerBlockSize, a->archiveSize)) return false;
  if (h.fileTableOffset > h.headerBlockSize || h.dirTableOffset > h.headerBlockSize) return false;
  if (h.dataStart > a->archiveSize) return false;
  a->headerBlock = static_cast<uint8_t*>(DD_ALLOC(h.headerBlockSize));
  if (!a->headerBlock) return false;
  if (!ReadRaw(a, a->stream, h.headerBlockOffset, a->headerBlock, h.headerBlockSize)) return false;
  // Version 5 and later restart the key at 0 for the header block; older versions go on using the
  // absolute offset. The block decoded here is a private copy, so the tables stay readable
  // whatever state a memory image is in.
  Archive_DecodeBytes(a->headerBlock, h.headerBlockSize, a->key, h.version >= 5 ? 0 : h.headerBlockOffset);
  // Offset 0 of the directory table is the root. Reading it now proves that the record and its
  // entries lie in the block before the archive counts as open.
  ArchiveDirRecord root;
  if (!Archive_GetDirRecord(a, 0, &root)) return false;
  a->currentDir = 0;
  return true;
}

// Releases whatever the object holds, so it also serves half-finished opens. A borrowed image is
// left to its owner. The final clearing resets inUse, which lets the object be opened again.
void FreeObject(ArchiveObject* a) {
  if (a->stream) ReadOnlyFile_Close(a->stream);
  if (a->headerBlock) DD_FREE(a->headerBlock);
  if (a->imageOwned && a->image) DD_FREE(a->image);
  if (a->decodedRanges) DD_FREE(a->decodedRanges);
  std::memset(a, 0, sizeof *a);
}

bool AddRange(ArchiveObject* a, uint64_t offset, uint64_t size, uint64_t keyPosition) {
  if (a->decodedRangeCount == a->decodedRangeCapacity) {
    size_t cap = a->decodedRangeCapacity ? a->decodedRangeCapacity * 2 : 16;
    // The result goes into a separate pointer: if growing fails, the old array stays attached to
    // the object, and its ranges can still be undone and freed. Capacity runs 16, 32, 64 and so
    // on.
    auto* n = static_cast<ArchiveDecodedRange*>(DD_REALLOC(a->decodedRanges, cap * sizeof(ArchiveDecodedRange)));
    if (!n) return false;
    a->decodedRanges = n;
    a->decodedRangeCapacity = cap;
  }
  a->decodedRanges[a->decodedRangeCount++] = {offset, size, keyPosition};
  return true;
}

// XOR with the same key bytes undoes itself, so one more pass over each recorded range restores
// the original bytes.
void ApplyRanges(ArchiveObject* a) {
  for (size_t i = 0; i < a->decodedRangeCount; ++i) {
    const ArchiveDecodedRange& r = a->decodedRanges[i];
    Archive_DecodeBytes(a->image + r.offset, r.size, a->key, r.keyPosition);
  }
}

bool DecodeRange(ArchiveObject* a, uint64_t offset, uint64_t size, uint64_t keyPosition) {
  if (!Fits(offset, size, a->archiveSize)) return false;
  // The range is recorded before the bytes change. If the list cannot grow, the image is untouched
  // by this call, and each change that was made has a record to undo it.
  if (!AddRange(a, offset, size, keyPosition)) return false;
  Archive_DecodeBytes(a->image + offset, size, a->key, keyPosition);
  return true;
}

// Decodes a version-5/6 image where it lies: the header, the header block,
// and the stored bytes of every file entry reachable from the root, each
// directory and each data range once, to a bounded depth.
bool DecodeEntriesInPlace(ArchiveObject* a) {
  const ArchiveHeader& h = a->header;
  size_t headerSize = h.version == 6 ? 48 : 28;
  // The header is decoded as two ranges, 0-3 and the rest, with key positions equal to their
  // offsets, just as LoadTables reads it.
  if (!DecodeRange(a, 0, 4, 0) || !DecodeRange(a, 4, headerSize - 4, 4)) return false;
  if (!DecodeRange(a, h.headerBlockOffset, h.headerBlockSize, 0)) return false;
  std::vector<uint64_t> visitedDirs, visitedData;
  struct Item {
    uint64_t dir;
    int depth;
  };
  // An explicit stack replaces recursion, so a deeply nested archive uses heap memory rather than
  // call stack. Offset 0 is the root directory.
  std::vector<Item> stack{{0, 0}};
  auto seen = [](std::vector<uint64_t>& v, uint64_t x) {
    for (uint64_t y : v)
      if (y == x) return true;
    v.push_back(x);
    return false;
  };
  while (!stack.empty()) {
    Item it = stack.back();
    stack.pop_back();
    if (it.depth > kArchiveMaxDirectoryDepth) return false;
    // Directories that point back to one already visited would otherwise make the walk endless.
    if (seen(visitedDirs, it.dir)) continue;
    ArchiveDirRecord rec;
    if (!Archive_GetDirRecord(a, it.dir, &rec)) return false;
    for (uint64_t i = 0; i < rec.count; ++i) {
      ArchiveEntry e;
      if (!Archive_GetEntry(a, rec.firstEntry + i * EntrySize(a), &e)) return false;
      // For a directory entry, dataAddress is an offset into the directory table, not into the
      // data area.
      if (e.isDirectory()) {
        stack.push_back({e.dataAddress, it.depth + 1});
        continue;
      }
      uint64_t stored = e.compressed ? e.compressedSize : e.dataSize;
      if (!Fits(h.dataStart, e.dataAddress, a->archiveSize)) return false;
      uint64_t at = h.dataStart + e.dataAddress;
      // Entries may share the same data. Decoding it a second time would scramble it again, so the
      // start address is remembered and later entries with that address are passed over.
      if (stored == 0 || seen(visitedData, at)) continue;
      // The key position is the unpacked size even when the stored length is the compressed one;
      // it matches DataKeyPosition at the start of an entry.
      if (!DecodeRange(a, at, stored, e.dataSize)) return false;
    }
  }
  return true;
}

}  // namespace

int Archive_AcceptCodePage(uint64_t stored) {
  static const uint64_t kKnown[] = {932, 936, 949, 950, 1200, 1201, 1252, 32764, 32766, 32767, 65001};
  // The comparison uses the full 64 bits before narrowing to int, so a large stored value cannot
  // be cut down to a known code page. Unknown values fall back to 932.
  for (uint64_t k : kKnown)
    if (stored == k) return static_cast<int>(k);
  return 932;
}

// Builds the form in which names are compared: ASCII letters upper-cased, zero-padded to whole
// 4-byte words with at least one zero byte. "readme" (6 bytes) becomes "README" plus two zeros, 2
// words; a name of 8 bytes takes 3 words. The caller must supply (length / 4 + 1) * 4 bytes in
// out.
void Archive_MakeSearchName(const char* name, size_t length, int codePage, uint8_t* out, size_t* wordCount) {
  const auto* p = reinterpret_cast<const uint8_t*>(name);
  size_t words = length / 4 + 1;
  std::memset(out, 0, words * 4);
  size_t i = 0;
  while (i < length) {
    size_t n = CharLength(p + i, length - i, codePage);
    if (n == 0) break;
    for (size_t k = 0; k < n; ++k) out[i + k] = p[i + k];
    bool ascii16 = (codePage == 1200 && n == 2 && p[i + 1] == 0) || (codePage == 1201 && n == 2 && p[i] == 0);
    size_t at = codePage == 1201 ? i + 1 : i;
    // Only single-byte characters, or UTF-16 units with a zero high byte, are upper-cased. The
    // second byte of a two-byte character can fall in the range a-z, and changing it would turn it
    // into another character.
    if ((n == 1 || ascii16) && out[at] >= 'a' && out[at] <= 'z') out[at] = static_cast<uint8_t>(out[at] - 0x20);
    i += n;
  }
  *wordCount = words;
}

// Adds up the bytes modulo 65536 as a quick filter for name matching. "README" gives
// 82+69+65+68+77+69 = 430; the zero padding adds nothing.
uint16_t Archive_Parity(const uint8_t* searchName, size_t wordCount) {
  uint16_t sum = 0;
  for (size_t i = 0; i < wordCount * 4; ++i) sum = static_cast<uint16_t>(sum + searchName[i]);
  return sum;
}

// Only zeroes the object and releases nothing, so it is for objects that hold no open archive. The
// open functions read inUse before they clear the object, so fresh storage has to be zeroed first.
void Archive_ClearObject(ArchiveObject* archive) {
  if (archive) std::memset(archive, 0, sizeof *archive);
}

int Archive_CloseObject(ArchiveObject* archive) {
  if (!archive) return -1;
  // A borrowed image gets its scrambled bytes back, so the caller's memory must still be valid and
  // writable at this point. This has to precede FreeObject, which drops both the range list and
  // the image pointer.
  if (archive->memoryImage && !archive->imageOwned && archive->image) ApplyRanges(archive);
  FreeObject(archive);
  return 0;
}

int Archive_OpenObjectFromFile(ArchiveObject* archive, const char16_t* path, const char* keyString) {
  if (!archive || archive->inUse || !path) return -1;
  std::memset(archive, 0, sizeof *archive);
  size_t len = File_StrLen16(path);
  if (len >= sizeof archive->path / sizeof archive->path[0]) return -1;
  // No terminator is copied: the object was just zeroed and len is below the array size, so a zero
  // always follows.
  std::memcpy(archive->path, path, len * sizeof(char16_t));
  archive->stream = ReadOnlyFile_Open(path, 0, 1, 0);
  if (!archive->stream) {
    FreeObject(archive);
    return -1;
  }
  archive->archiveSize = static_cast<uint64_t>(archive->stream->size);
  Archive_DeriveKey(keyString, archive->key);
  if (!LoadTables(archive)) {
    FreeObject(archive);
    // A file that opens but whose tables do not decode or check out gives kArchiveDamaged; other
    // failures give -1.
    return kArchiveDamaged;
  }
  archive->inUse = 1;
  return 0;
}

int Archive_OpenMemoryImage(ArchiveObject* archive, void* image, size_t size, int copy, int decodeLater,
                            const char* keyString, const char16_t* path) {
  if (!archive || archive->inUse || !image) return -1;
  std::memset(archive, 0, sizeof *archive);
  if (path) {
    size_t len = File_StrLen16(path);
    if (len >= sizeof archive->path / sizeof archive->path[0]) return -1;
    std::memcpy(archive->path, path, len * sizeof(char16_t));
  }
  archive->memoryImage = 1;
  archive->archiveSize = size;
  if (copy) {
    // Asks for at least one byte, so a null result means a failed allocation even for size 0. An
    // empty image is then refused by LoadTables, which needs 4 bytes.
    archive->image = static_cast<uint8_t*>(DD_ALLOC(size ? size : 1));
    if (!archive->image) return -1;
    std::memcpy(archive->image, image, size);
    archive->imageOwned = 1;
  } else {
    archive->image = static_cast<uint8_t*>(image);
  }
  // A copy is always decoded at once; only a borrowed image can stay scrambled, and its data is
  // then decoded on each read.
  archive->decodeLater = (decodeLater && !copy) ? 1 : 0;
  Archive_DeriveKey(keyString, archive->key);
  if (!LoadTables(archive)) {
    FreeObject(archive);
    return -1;
  }
  if (!archive->decodeLater) {
    bool ok;
    if (archive->header.version <= 4) {
      // Up to version 4 the key position equals the archive offset everywhere, so one pass from 0
      // decodes header, tables and data together. Later versions use a separate position for each
      // entry and need the walk.
      ok = DecodeRange(archive, 0, size, 0);
    } else {
      ok = DecodeEntriesInPlace(archive);
    }
    if (!ok) {
      ApplyRanges(archive);  // the caller's bytes go back as they were
      FreeObject(archive);
      return -1;
    }
  }
  // Set last, so an object whose opening failed is not taken for an open one.
  archive->inUse = 1;
  return 0;
}

// Returns at once, with null for a closed object or an archive read from a file. The pointer
// belongs to the archive, and with decodeLater the bytes behind it are still scrambled.
void* Archive_WaitLoadedImage(ArchiveObject* archive) {
  return (archive && archive->inUse && archive->memoryImage) ? archive->image : nullptr;
}

// Decodes one record of the file table. entryOffset is in bytes from the start of that table, not
// an index: the i-th entry of a directory is at firstEntry + i * EntrySize. Nothing is written to
// e when the record does not fit in the header block.
bool Archive_GetEntry(const ArchiveObject* a, uint64_t entryOffset, ArchiveEntry* e) {
  const uint64_t block = a->header.headerBlockSize;
  const size_t size = EntrySize(a);
  if (!Fits(a->header.fileTableOffset, entryOffset, block)) return false;
  uint64_t at = a->header.fileTableOffset + entryOffset;
  if (!Fits(at, size, block)) return false;
  const uint8_t* p = a->headerBlock + at;
  e->offset = entryOffset;
  if (a->smallLayout) {
    e->nameOffset = U32(p);
    e->attributes = U32(p + 4);
    e->createTime = U64(p + 8);
    e->accessTime = U64(p + 16);
    e->writeTime = U64(p + 24);
    e->dataAddress = U32(p + 32);
    e->dataSize = U32(p + 36);
    // Versions 0 and 1 have no such field, so the "not compressed" marker is filled in. Test the
    // compressed flag rather than this number, as the marker differs between the two layouts.
    e->compressedSize = a->header.version >= 2 ? U32(p + 40) : 0xFFFFFFFFu;
    e->compressed = a->header.version >= 2 && e->compressedSize != 0xFFFFFFFFu;
  } else {
    e->nameOffset = U64(p);
    e->attributes = U64(p + 8);
    e->createTime = U64(p + 16);
    e->accessTime = U64(p + 24);
    e->writeTime = U64(p + 32);
    e->dataAddress = U64(p + 40);
    e->dataSize = U64(p + 48);
    e->compressedSize = U64(p + 56);
    e->compressed = e->compressedSize != kAllOnes;
  }
  if (e->isDirectory()) e->compressed = false;
  return true;
}

bool Archive_GetDirRecord(const ArchiveObject* a, uint64_t dirOffset, ArchiveDirRecord* r) {
  const uint64_t block = a->header.headerBlockSize;
  const size_t size = DirRecordSize(a);
  if (!Fits(a->header.dirTableOffset, dirOffset, block)) return false;
  uint64_t at = a->header.dirTableOffset + dirOffset;
  if (!Fits(at, size, block)) return false;
  const uint8_t* p = a->headerBlock + at;
  r->offset = dirOffset;
  if (a->smallLayout) {
    r->selfEntry = U32(p);
    uint32_t parent = U32(p + 4);
    r->parent = parent == 0xFFFFFFFFu ? kAllOnes : parent;
    r->count = U32(p + 8);
    r->firstEntry = U32(p + 12);
  } else {
    r->selfEntry = U64(p);
    r->parent = U64(p + 8);
    r->count = U64(p + 16);
    r->firstEntry = U64(p + 24);
  }
  // All the entries must lie in the header block.
  const uint64_t es = EntrySize(a);
  // Bounding the count first keeps the multiplication below from overflowing: count * es can then
  // be at most the block size.
  if (r->count > block / es) return false;
  if (!Fits(a->header.fileTableOffset, r->firstEntry, block)) return false;
  if (!Fits(a->header.fileTableOffset + r->firstEntry, r->count * es, block)) return false;
  return true;
}

// A name record is a 16-bit word count, a 16-bit parity, the search name and the written name,
// each name taking count * 4 bytes. With a count of 3 that is 4 + 12 + 12 = 28 bytes. nameOffset
// is relative to the header block, and the returned pointers lead into it, so they last until the
// archive is closed.
bool Archive_GetEntryName(const ArchiveObject* a, uint64_t nameOffset, const uint8_t** searchName, size_t* wordCount,
                          uint16_t* parity, const char** writtenName, size_t* writtenLength) {
  const uint64_t block = a->header.headerBlockSize;
  if (!Fits(nameOffset, 4, block)) return false;
  const uint8_t* p = a->headerBlock + nameOffset;
  uint64_t words = U16(p);
  if (!Fits(nameOffset + 4, words * 8, block)) return false;
  if (searchName) *searchName = p + 4;
  if (wordCount) *wordCount = words;
  if (parity) *parity = U16(p + 2);
  const char* w = reinterpret_cast<const char*>(p + 4 + words * 4);
  size_t n = 0;
  size_t unit = UnitSize(a->codePage);
  // The written name ends at its first zero unit or at the end of its field, so callers must use
  // the length rather than rely on a terminator.
  while (n + unit <= words * 4) {
    bool zero = w[n] == 0 && (unit == 1 || w[n + 1] == 0);
    if (zero) break;
    n += unit;
  }
  if (writtenName) *writtenName = w;
  if (writtenLength) *writtenLength = n;
  return true;
}

namespace {

// Matches one component among the entries of a directory.
bool MatchInDirectory(const ArchiveObject* a, const ArchiveDirRecord& dir, const uint8_t* comp, size_t len,
                      int wantDirectory, ArchiveEntry* out) {
  // This equals words * 4 for the word count Archive_MakeSearchName computes from the same length.
  std::vector<uint8_t> search(len / 4 * 4 + 4);
  size_t words;
  Archive_MakeSearchName(reinterpret_cast<const char*>(comp), len, a->codePage, search.data(), &words);
  uint16_t parity = Archive_Parity(search.data(), words);
  for (uint64_t i = 0; i < dir.count; ++i) {
    ArchiveEntry e;
    if (!Archive_GetEntry(a, dir.firstEntry + i * EntrySize(a), &e)) return false;
    // wantDirectory 0 accepts files only, 1 directories only, and any other value, such as the 2
    // passed by Archive_GetFileLocation, accepts both.
    if (wantDirectory == 0 && e.isDirectory()) continue;
    if (wantDirectory == 1 && !e.isDirectory()) continue;
    const uint8_t* s;
    size_t w;
    uint16_t par;
    if (!Archive_GetEntryName(a, e.nameOffset, &s, &w, &par, nullptr, nullptr)) continue;
    // Word count and parity reject most mismatches cheaply; the byte comparison decides. The first
    // match in table order wins.
    if (w == words && par == parity && std::memcmp(s, search.data(), words * 4) == 0) {
      *out = e;
      return true;
    }
  }
  return false;
}

struct Component {
  const uint8_t* p;
  size_t len;
};

// Cuts a name at its separators without copying, so the components point into the caller's buffer.
// "\a\b" gives an empty component, "a" and "b"; an empty name gives one empty component. The
// result thus has at least one element, which Archive_FindEntry relies on when it takes the last.
std::vector<Component> SplitName(const uint8_t* p, size_t length, int codePage, bool* leadingSeparator) {
  std::vector<Component> out;
  size_t i = 0;
  *leadingSeparator = IsSeparatorAt(p, length, codePage);
  size_t start = 0;
  while (i < length) {
    if (IsSeparatorAt(p + i, length - i, codePage)) {
      out.push_back({p + start, i - start});
      i += UnitSize(codePage);
      start = i;
      continue;
    }
    // Steps over whole characters, because the second byte of a Shift-JIS character can be 0x5C,
    // the backslash, and must not split the name.
    size_t n = CharLength(p + i, length - i, codePage);
    i += n ? n : 1;
  }
  out.push_back({p + start, length - start});
  return out;
}

bool IsDot(const Component& c, int codePage, int dots) {
  size_t unit = UnitSize(codePage);
  if (c.len != unit * static_cast<size_t>(dots)) return false;
  for (int k = 0; k < dots; ++k) {
    const uint8_t* q = c.p + k * unit;
    bool dot = codePage == 1200   ? (q[0] == '.' && q[1] == 0)
               : codePage == 1201 ? (q[0] == 0 && q[1] == '.')
                                  : q[0] == '.';
    if (!dot) return false;
  }
  return true;
}

// Moves `dir` through directory components; false when one is missing.
bool Descend(const ArchiveObject* a, const Component& c, ArchiveDirRecord* dir) {
  // Empty components stay in the same directory, so leading, doubled and trailing separators are
  // harmless here.
  if (c.len == 0 || IsDot(c, a->codePage, 1)) return true;
  if (IsDot(c, a->codePage, 2)) {
    if (dir->parent == kAllOnes) return false;
    return Archive_GetDirRecord(a, dir->parent, dir);
  }
  ArchiveEntry e;
  if (!MatchInDirectory(a, *dir, c.p, c.len, 1, &e)) return false;
  return Archive_GetDirRecord(a, e.dataAddress, dir);
}

}  // namespace

// Starts at the root after a leading separator, otherwise at the current directory. On failure dir
// may hold a directory partway along the path, so it must not be used.
bool Archive_ResolveDirectory(const ArchiveObject* a, const char* name, size_t length, ArchiveDirRecord* dir) {
  bool leading;
  auto comps = SplitName(reinterpret_cast<const uint8_t*>(name), length, a->codePage, &leading);
  if (!Archive_GetDirRecord(a, leading ? 0 : a->currentDir, dir)) return false;
  if (comps.size() > static_cast<size_t>(kArchiveMaxDirectoryDepth) * 4) return false;
  for (const auto& c : comps)
    if (!Descend(a, c, dir)) return false;
  return true;
}

bool Archive_FindEntry(const ArchiveObject* a, const char* name, size_t length, int wantDirectory,
                       ArchiveEntry* entry) {
  bool leading;
  auto comps = SplitName(reinterpret_cast<const uint8_t*>(name), length, a->codePage, &leading);
  ArchiveDirRecord dir;
  if (!Archive_GetDirRecord(a, leading ? 0 : a->currentDir, &dir)) return false;
  if (comps.size() > static_cast<size_t>(kArchiveMaxDirectoryDepth) * 4) return false;
  for (size_t i = 0; i + 1 < comps.size(); ++i)
    if (!Descend(a, comps[i], &dir)) return false;
  const Component& last = comps.back();
  // A name ending in a separator has no last component to match, so it finds nothing here, while
  // Archive_ResolveDirectory accepts it.
  if (last.len == 0) return false;
  return MatchInDirectory(a, dir, last.p, last.len, wantDirectory, entry);
}

bool Archive_EntryIsCompressed(const ArchiveObject* a, const ArchiveEntry& e) {
  return a->header.version >= 2 && e.compressed;
}

namespace {

#if defined(__x86_64__) || defined(__i386__)
// The scrambled bulk of a stored entry, 96 bytes (eight keys) a step in
// 256-bit registers; the rest through Archive_DecodeBytes. The same bytes as
// Archive_DecodeBytes alone.
__attribute__((target("avx2"))) void DecodeBulkAvx2(uint8_t* p, size_t size, const uint8_t key[kArchiveKeySize],
                                                    uint64_t keyPosition) {
  constexpr size_t kStep = 8 * kArchiveKeySize;
  const size_t k = static_cast<size_t>(keyPosition % kArchiveKeySize);
  uint8_t pattern[kStep];
  // Rotates the key to the start position so the vector loop needs no index. With k = 5,
  // pattern[0] is key[5] and pattern[7] is key[0].
  for (size_t i = 0; i < kStep; ++i) pattern[i] = key[(k + i) % kArchiveKeySize];
  const __m256i w0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(pattern));
  const __m256i w1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(pattern + 32));
  const __m256i w2 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(pattern + 64));
  size_t done = 0;
  // Only whole 96-byte steps run here: of 200 bytes, 192 go through the registers and 8 are left
  // for the call below.
  for (; done + kStep <= size; done += kStep) {
    auto* v = reinterpret_cast<__m256i*>(p + done);
    const __m256i a0 = _mm256_loadu_si256(v), a1 = _mm256_loadu_si256(v + 1), a2 = _mm256_loadu_si256(v + 2);
    _mm256_storeu_si256(v, _mm256_xor_si256(a0, w0));
    _mm256_storeu_si256(v + 1, _mm256_xor_si256(a1, w1));
    _mm256_storeu_si256(v + 2, _mm256_xor_si256(a2, w2));
  }
  // 96 is a multiple of the key's 12 bytes: the key position of the rest is
  // that of the start.
  Archive_DecodeBytes(p + done, size - done, key, keyPosition);
}
#endif

void DecodeBulk(uint8_t* p, size_t size, const uint8_t key[kArchiveKeySize], uint64_t keyPosition) {
#if defined(__x86_64__) || defined(__i386__)
  // The AVX2 version is compiled for that instruction set alone, so it may run only after
  // Vector_Level has reported support; other processors take the common path.
  if (Vector_Level() == VectorLevel::Avx2) return DecodeBulkAvx2(p, size, key, keyPosition);
#endif
  Archive_DecodeBytes(p, size, key, keyPosition);
}

}  // namespace

// Reads part of an uncompressed entry's data, with position and size measured against dataSize.
// Because the key position follows from the offset, a read can start anywhere without decoding
// what comes before. On failure, earlier pieces may already have been written to out.
bool Archive_ReadStoredRange(const ArchiveObject* a, const ArchiveEntry& e, uint64_t position, uint8_t* out,
                             size_t size, ReadOnlyFile* stream) {
  if (!Fits(position, size, e.dataSize)) return false;
  if (!Fits(a->header.dataStart, e.dataAddress, a->archiveSize)) return false;
  uint64_t base = a->header.dataStart + e.dataAddress;
  if (!Fits(base, e.dataSize, a->archiveSize)) return false;
  if (!DataNeedsDecoding(a)) return ReadRaw(a, stream, base + position, out, size);
  // Read and decode a piece at a time, so each piece is decoded while it is
  // still in the cache.
  constexpr size_t kPiece = 256 * 1024;
  for (size_t done = 0; done < size;) {
    size_t n = size - done < kPiece ? size - done : kPiece;
    if (!ReadRaw(a, stream, base + position + done, out + done, n)) return false;
    DecodeBulk(out + done, n, a->key, DataKeyPosition(a, e, base + position + done, position + done));
    done += n;
  }
  return true;
}

bool Archive_CheckEntryData(const ArchiveObject* a, const ArchiveEntry& e) {
  if (e.isDirectory()) return false;
  if (!Fits(a->header.dataStart, e.dataAddress, a->archiveSize)) return false;
  const uint64_t base = a->header.dataStart + e.dataAddress;
  if (!Archive_EntryIsCompressed(a, e)) return Fits(base, e.dataSize, a->archiveSize);
  if (e.compressedSize < kArchiveLzHeaderSize || !Fits(base, e.compressedSize, a->archiveSize)) return false;
  // Dividing avoids the overflow that multiplying the compressed size could cause. With 1,000
  // stored bytes, sizes up to 2,052,049 pass, since the division rounds down to 1,000.
  return e.dataSize / kMaxExpansion <= e.compressedSize;
}

// Delivers the whole entry unpacked; out must have room for e.dataSize bytes. Stored entries are
// read straight into out, while compressed ones go through a temporary buffer that is freed on
// success and failure alike.
bool Archive_ReadEntryData(const ArchiveObject* a, const ArchiveEntry& e, uint8_t* out) {
  if (!Archive_CheckEntryData(a, e)) return false;
  if (!Archive_EntryIsCompressed(a, e)) {
    if (e.dataSize > SIZE_MAX) return false;
    return Archive_ReadStoredRange(a, e, 0, out, static_cast<size_t>(e.dataSize), a->stream);
  }
  if (e.compressedSize < kArchiveLzHeaderSize) return false;
  if (e.dataSize / kMaxExpansion > e.compressedSize) return false;
  if (!Fits(a->header.dataStart, e.dataAddress, a->archiveSize)) return false;
  uint64_t base = a->header.dataStart + e.dataAddress;
  if (!Fits(base, e.compressedSize, a->archiveSize)) return false;
  auto* packed = static_cast<uint8_t*>(DD_ALLOC(static_cast<size_t>(e.compressedSize)));
  if (!packed) return false;
  bool ok = ReadRaw(a, a->stream, base, packed, static_cast<size_t>(e.compressedSize));
  if (ok && DataNeedsDecoding(a))
    DecodeBulk(packed, static_cast<size_t>(e.compressedSize), a->key, DataKeyPosition(a, e, base, 0));
  if (ok) {
    long long n =
        Archive_DecompressChecked(packed, static_cast<size_t>(e.compressedSize), out, static_cast<size_t>(e.dataSize));
    // Unpacking must produce exactly the size the entry claims; a shorter result fails like an
    // error does.
    ok = n >= 0 && static_cast<uint64_t>(n) == e.dataSize;
  }
  DD_FREE(packed);
  return ok;
}

namespace {

bool IsNativeCodePage(int cp) { return cp == 932 || cp == 65001 || cp == 1200 || cp == 1201; }

// Other code pages (936, 949, 950, 1252, ...) go through the library's
// code-page tables; a name with characters the archive's code page cannot
// hold is refused rather than matched with those characters left out.
bool ConvertWithTables(const void* name, int fromCp, int toCp, std::string* out) {
  // With no buffer the call only measures. The size counts the terminator, which is why one unit
  // is taken off below.
  int need = CharCode_ConvertString(name, fromCp, nullptr, INT_MAX, toCp);
  int unit = CharCode_GetUnitSize(toCp);
  if (need <= 0 || unit <= 0 || need < unit) return false;
  std::string buf(static_cast<size_t>(need), '\0');
  if (CharCode_ConvertString(name, fromCp, buf.data(), need, toCp) != need) return false;
  buf.resize(static_cast<size_t>(need - unit));
  // Round trip: a dropped character shows as a different length back.
  int back = CharCode_ConvertString(buf.c_str(), toCp, nullptr, INT_MAX, fromCp);
  int srcUnit = CharCode_GetUnitSize(fromCp);
  int srcLen = CharCode_StrLength(fromCp, name);
  // For "AB" from UTF-16 to 1252, the result is 2 bytes and the way back must measure 2 * 2 + 2 =
  // 6 bytes, terminator included.
  if (srcUnit <= 0 || back != srcLen * srcUnit + srcUnit) return false;
  *out = std::move(buf);
  return true;
}

bool ConvertName(const void* name, int fromCp, int toCp, std::string* out) {
  if (!name) return false;
  if (fromCp != toCp && (!IsNativeCodePage(fromCp) || !IsNativeCodePage(toCp)))
    return ConvertWithTables(name, fromCp, toCp, out);
  // Same byte-oriented code page on both sides: the bytes are taken over unchanged and unchecked.
  if (fromCp == toCp && fromCp != 1200 && fromCp != 1201) {
    *out = static_cast<const char*>(name);
    return true;
  }
  std::u16string wide;
  if (fromCp == 1200) {
    wide = static_cast<const char16_t*>(name);
  } else if (fromCp == 932) {
    wide = File_SjisToUtf16(static_cast<const char*>(name));
  } else if (fromCp == 65001) {
    wide = File_Utf8ToUtf16(static_cast<const char*>(name));
  } else {
    for (const auto* p = static_cast<const unsigned char*>(name); *p; ++p) {
      if (*p >= 0x80) return false;
      wide.push_back(*p);
    }
  }
  // UTF-16 output is written as bytes into the std::string, low byte first for 1200 and high byte
  // first for 1201. It contains zero bytes, so users must go by its size, not by a terminator.
  if (toCp == 1200 || toCp == 1201) {
    out->clear();
    for (char16_t c : wide) {
      char lo = static_cast<char>(c & 0xFF), hi = static_cast<char>(c >> 8);
      if (toCp == 1200) {
        out->push_back(lo);
        out->push_back(hi);
      } else {
        out->push_back(hi);
        out->push_back(lo);
      }
    }
    return true;
  }
  if (toCp == 932) {
    *out = File_Utf16ToSjis(wide);
    return true;
  }
  if (toCp == 65001) {
    *out = File_Utf16ToUtf8(wide);
    return true;
  }
  out->clear();
  for (char16_t c : wide) {
    if (c >= 0x80) return false;
    out->push_back(static_cast<char>(c));
  }
  return true;
}

}  // namespace

bool Archive_NameFromUtf16(const ArchiveObject* a, const char16_t* name, std::string* out) {
  return ConvertName(name, 1200, a->codePage, out);
}

// Finds an entry by a name in the caller's code page and reports where its stored bytes begin in
// the archive. The size is dataSize, which for a compressed entry is the unpacked length. Either
// output pointer may be null.
int Archive_GetFileLocation(ArchiveObject* archive, int codePage, const void* name, uint64_t* offset, uint64_t* size) {
  if (!archive || !archive->inUse) return -1;
  std::string n;
  if (!ConvertName(name, codePage, archive->codePage, &n)) return -1;
  ArchiveEntry e;
  if (!Archive_FindEntry(archive, n.data(), n.size(), 2, &e)) return -1;
  if (!Fits(archive->header.dataStart, e.dataAddress, archive->archiveSize)) return -1;
  if (offset) *offset = archive->header.dataStart + e.dataAddress;
  if (size) *size = e.dataSize;
  return 0;
}

}  // namespace DaDor
