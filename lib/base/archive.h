// Archive files (magic "DD", versions 0-6) that stand in for folders: a file named
// like a folder plus the archive extension replaces that folder. Every byte is
// XOR-scrambled with the 12-byte key (lib/base/archive_key.h); entries may be
// compressed with the archive LZ format (lib/base/archive_codec.h).
//
// Layout (little-endian). Header, versions 0-5: magic "DD" (2), version (2),
// header block size (4), data start (4), header block offset (4), file table
// offset (4, relative to the header block), directory table offset (4), and
// for versions 4-5 the names' code page (4). Version 6: magic, version, block
// size (4), then data start, block offset, file table offset, directory table
// offset, code page, each 8 bytes (48 bytes in all). The header block holds
// the name table, the file table and the directory table.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "lib/base/archive_key.h"
#include "lib/base/file.h"

namespace DaDor {

struct ReadOnlyFile;

// The first two bytes of a decoded archive, "DD" read little-endian.
inline constexpr uint16_t kArchiveMagic = 0x4444;
inline constexpr int kArchiveMaxVersion = 6;
inline constexpr int kArchiveMaxOpen = 4096;
inline constexpr int kArchiveMaxOpenFiles = 32768;
inline constexpr uint32_t kArchiveAttrDirectory = 0x10;
inline constexpr unsigned kArchiveStreamTag = 0xF0000000u;
inline constexpr int kArchiveMaxDirectoryDepth = 256;

struct ArchiveHeader {
  uint16_t magic;
  uint16_t version;
  uint32_t headerBlockSize;
  uint64_t dataStart;
  uint64_t headerBlockOffset;
  uint64_t fileTableOffset;
  uint64_t dirTableOffset;
  uint64_t codePage;
};

// A file entry of any version, widened.
struct ArchiveEntry {
  uint64_t offset;  // of the entry in the file table
  uint64_t nameOffset;
  uint64_t attributes;
  uint64_t createTime, accessTime, writeTime;  // platform file times
  uint64_t dataAddress;
  uint64_t dataSize;
  uint64_t compressedSize;
  bool compressed;
  bool isDirectory() const { return (attributes & kArchiveAttrDirectory) != 0; }
};

struct ArchiveDirRecord {
  uint64_t offset;  // of the record in the directory table
  uint64_t selfEntry;
  uint64_t parent;  // all bits set for the root
  uint64_t count;
  uint64_t firstEntry;
};

struct ArchiveDecodedRange;

// One open archive. Zero-filled means closed (Archive_ClearObject).
struct ArchiveObject {
  int inUse;
  int smallLayout;  // 1 for versions 0-5, 0 for version 6
  ArchiveHeader header;
  int codePage;
  ReadOnlyFile* stream;  // archives read from a file
  uint8_t* image;        // in-memory archives
  uint64_t archiveSize;  // bytes of the file or the image
  uint8_t* headerBlock;  // decoded name, file and directory tables (owned)
  uint64_t currentDir;   // directory-table offset of the current directory
  char16_t path[1024];
  uint8_t key[kArchiveKeySize];
  int memoryImage;
  int imageOwned;
  int decodeLater;                     // caller's image left scrambled
  ArchiveDecodedRange* decodedRanges;  // what was decoded in place, to undo at close
  size_t decodedRangeCount;
  size_t decodedRangeCapacity;
};

// Layer settings.
int Archive_SetKeyString(const char* keyString);
int Archive_SetExtensionW(const char16_t* extension);
int Archive_Initialize();
int Archive_Terminate();
// The archive file that stands for a folder of `path` but was found damaged
// when a file was looked for in it (its path below the current folder when
// it lies there, else its full path); false when none was.
bool Archive_DamagedFor(const char16_t* path, std::u16string* archivePath);
// For a log line about a file that could not be opened: " (the archive
// <archive> is damaged)" when Archive_DamagedFor names one for `path`,
// else empty.
std::u16string Archive_DamagedNote(const char16_t* path);

// The default StreamFunctionTable operations.
int Archive_OpenFile(const char16_t* path, int useCache, int blockRead, int asyncRead);
int Archive_CloseFile(int stream);
int64_t Archive_Tell(int stream);
int Archive_Seek(int stream, int64_t offset, int origin);
size_t Archive_Read(void* buffer, size_t elementSize, size_t count, int stream);
int Archive_Eof(int stream);
int Archive_IdleCheck(int stream);
int Archive_ChangeDir(const char16_t* path);
int Archive_GetDir(char16_t* buffer);
int Archive_GetDirSized(char16_t* buffer, size_t sizeBytes);
intptr_t Archive_FindFirst(const char16_t* pattern, FileInfo* info);
int Archive_FindNext(intptr_t find, FileInfo* info);
int Archive_FindClose(intptr_t find);
const StreamFunctionTable* Archive_GetStreamFunctionTable();

// Objects.
void Archive_ClearObject(ArchiveObject* archive);
int Archive_CloseObject(ArchiveObject* archive);
// Opens an archive file (streaming mode). `keyString` null: no key string.
// 0 when it opened; kArchiveDamaged when the file opened but is no readable
// archive (its header or tables fail their checks); -1 otherwise.
constexpr int kArchiveDamaged = -2;
int Archive_OpenObjectFromFile(ArchiveObject* archive, const char16_t* path, const char* keyString);
int Archive_OpenMemoryImage(ArchiveObject* archive, void* image, size_t size, int copy, int decodeLater,
                            const char* keyString, const char16_t* path);
// Offset of the entry's stored bytes inside the image (data start + data
// address) and its data size. `name` is in `codePage` (1200: UTF-16).
int Archive_GetFileLocation(ArchiveObject* archive, int codePage, const void* name, uint64_t* offset, uint64_t* size);
void* Archive_WaitLoadedImage(ArchiveObject* archive);

// Table access, every offset checked against the header block.
bool Archive_GetEntry(const ArchiveObject* archive, uint64_t entryOffset, ArchiveEntry* entry);
bool Archive_GetDirRecord(const ArchiveObject* archive, uint64_t dirOffset, ArchiveDirRecord* record);
// The name of an entry: its search name (upper-cased, zero-padded words) and
// the name as written (up to its first 0).
bool Archive_GetEntryName(const ArchiveObject* archive, uint64_t nameOffset, const uint8_t** searchName,
                          size_t* wordCount, uint16_t* parity, const char** writtenName, size_t* writtenLength);
// Finds `name` (bytes in the archive's code page, '\' or '/' separated)
// relative to the current directory. `wantDirectory`: 0 files only, 1
// directories only, 2 either.
bool Archive_FindEntry(const ArchiveObject* archive, const char* name, size_t length, int wantDirectory,
                       ArchiveEntry* entry);
// True when a file entry's stored bytes lie in the archive and its claimed
// size is one its stored bytes can yield; check before allocating for it.
bool Archive_CheckEntryData(const ArchiveObject* archive, const ArchiveEntry& entry);
// Reads the whole data of a file entry, decoded and decompressed, into `out`
// (capacity at least the data size). False on any inconsistency.
// Resolves a folder name to its directory record (every component a directory).
bool Archive_ResolveDirectory(const ArchiveObject* archive, const char* name, size_t length, ArchiveDirRecord* dir);
// A UTF-16 name in the archive's code page.
bool Archive_NameFromUtf16(const ArchiveObject* archive, const char16_t* name, std::string* out);
bool Archive_ReadEntryData(const ArchiveObject* archive, const ArchiveEntry& entry, uint8_t* out);
// Reads `size` bytes of a stored entry at `position`, decoded.
bool Archive_ReadStoredRange(const ArchiveObject* archive, const ArchiveEntry& entry, uint64_t position, uint8_t* out,
                             size_t size, ReadOnlyFile* stream);
bool Archive_EntryIsCompressed(const ArchiveObject* archive, const ArchiveEntry& entry);

// Search-name helpers, exposed for the writer and tests.
// Upper-cases 'a'-'z' in `name` (stepping over double-byte characters of the
// code page) and pads with zeros to whole 4-byte words (at least one zero).
void Archive_MakeSearchName(const char* name, size_t length, int codePage, uint8_t* out, size_t* wordCount);
uint16_t Archive_Parity(const uint8_t* searchName, size_t wordCount);
int Archive_AcceptCodePage(uint64_t stored);

// LZ and text decoding, also used by other modules.
int Archive_Decompress(const void* src, void* dst);
int Archive_Decode128Text(const char* text, void* out);

}  // namespace DaDor
