// The archive layer: settings, the table of open archives, the lookup of a
// path in archives, and the archive-aware stream operations that fill the
// default StreamFunctionTable.
#include "lib/base/archive.h"

#include <chrono>
#include <cstring>
#include <mutex>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "lib/base/charcode.h"
#include "lib/base/file_path.h"
#include "lib/base/file_platform.h"
#include "lib/base/find.h"
#include "lib/base/log.h"
#include "lib/base/memory.h"
#include "lib/base/sjis.h"
#include "platform/fs.h"

namespace DaDor {
namespace {

struct ArchiveSlot {
  int refCount;
  ArchiveObject object;
  std::u16string path;  // full upper-cased path of the archive file
};

struct ArchiveStream {
  int archiveIndex;
  ArchiveEntry entry;
  uint8_t* data;         // decompressed entry (compressed entries)
  ReadOnlyFile* stream;  // own stream on the archive file (stored entries)
  int endFlag;
  uint64_t position;
};

struct OpenFile {
  int inArchive;
  ReadOnlyFile* plain;
  ArchiveStream* archived;
  int archiveIndex;
};

struct ArchiveFind {
  bool inArchive;
  intptr_t platformFind;
  int archiveIndex;
  ArchiveDirRecord dir;
  std::string pattern;  // upper-cased, in the archive's code page
  uint64_t next;        // entries, then ".", then ".."
};

// A folder watch held by one absent archive, given back with it.
class HeldWatch {
 public:
  HeldWatch() = default;
  explicit HeldWatch(int id) : id_(id) {}
  HeldWatch(HeldWatch&& o) noexcept : id_(std::exchange(o.id_, -1)) {}
  HeldWatch& operator=(HeldWatch&& o) noexcept {
    if (this != &o) {
      Release();
      id_ = std::exchange(o.id_, -1);
    }
    return *this;
  }
  HeldWatch(const HeldWatch&) = delete;
  HeldWatch& operator=(const HeldWatch&) = delete;
  ~HeldWatch() { Release(); }
  // Set and nothing happened in the folder since.
  bool Quiet() const { return id_ >= 0 && !platform::folderWatchFired(id_); }
  void Release() {
    if (id_ >= 0) platform::unwatchFolder(id_);
    id_ = -1;
  }

 private:
  int id_ = -1;
};

// An archive file found missing, with the state of the folder that would
// hold it: while the folder is unchanged the file is still missing. A watch
// on the folder answers that without asking the system about the folder
// each time; the folder's state is still checked now and then (changes on
// a network share may come without notice).
struct AbsentArchive {
  std::string nativeFolder;
  platform::FolderStamp stamp;
  HeldWatch watch;
  std::chrono::steady_clock::time_point checked;
};
constexpr std::chrono::milliseconds kWatchTrusted{1000};
constexpr size_t kMaxAbsentArchives = 4096;

struct Layer {
  std::recursive_mutex lock;
  bool initialized = false;
  bool keySet = false;
  char keyString[kArchiveKeyStringMax + 1] = {};
  char16_t extension[64] = {};
  // The last archive found: its folder path (upper-cased) and index.
  std::u16string lastFolder;
  int lastIndex = -1;
  std::vector<ArchiveSlot*> archives = std::vector<ArchiveSlot*>(kArchiveMaxOpen, nullptr);
  int archiveCount = 0;
  std::vector<OpenFile*> files = std::vector<OpenFile*>(kArchiveMaxOpenFiles, nullptr);
  int fileCount = 0;
  int freeHint = 0;  // where the search for a free file slot starts
  // Archive files known to be missing (upper-cased paths), so opening a plain
  // file does not look again for an archive beside every folder of its path.
  std::unordered_map<std::u16string, AbsentArchive> absent;
  // Archive files found damaged (upper-cased paths), for the reports of the
  // files that could not be had from them.
  std::unordered_set<std::u16string> damaged;
};

Layer& L() {
  static Layer* layer = new Layer;  // lives for the process; streams may outlive statics
  return *layer;
}

std::u16string Upper(std::u16string s) {
  for (auto& c : s)
    if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - 0x20);
  return s;
}

void ClearLastFound(Layer& l) {
  l.lastFolder.clear();
  l.lastIndex = -1;
}

void CloseArchiveSlot(Layer& l, int index) {
  ArchiveSlot* s = l.archives[static_cast<size_t>(index)];
  if (!s) return;
  Archive_CloseObject(&s->object);
  delete s;
  l.archives[static_cast<size_t>(index)] = nullptr;
  --l.archiveCount;
  if (l.lastIndex == index) ClearLastFound(l);
}

void CloseUnusedArchives(Layer& l) {
  for (int i = 0; i < kArchiveMaxOpen; ++i)
    if (l.archives[static_cast<size_t>(i)] && l.archives[static_cast<size_t>(i)]->refCount < 1) CloseArchiveSlot(l, i);
}

void Release(Layer& l, int index) {
  if (index >= 0 && index < kArchiveMaxOpen && l.archives[static_cast<size_t>(index)])
    --l.archives[static_cast<size_t>(index)]->refCount;
}

// Opens (or finds open) the archive file `candidate`; its index, or -1.
int OpenCandidate(Layer& l, const std::u16string& candidate) {
  for (int i = 0; i < kArchiveMaxOpen; ++i) {
    ArchiveSlot* s = l.archives[static_cast<size_t>(i)];
    if (s && s->path == candidate) {
      ++s->refCount;
      return i;
    }
  }
  if (l.archiveCount >= kArchiveMaxOpen) CloseUnusedArchives(l);
  if (l.archiveCount >= kArchiveMaxOpen) return -1;
  auto* s = new ArchiveSlot{};
  Archive_ClearObject(&s->object);
  const int opened = Archive_OpenObjectFromFile(&s->object, candidate.c_str(), l.keySet ? l.keyString : nullptr);
  if (opened != 0) {
    delete s;
    if (opened == kArchiveDamaged && l.damaged.size() < kMaxAbsentArchives) l.damaged.insert(candidate);
    return -1;
  }
  l.damaged.erase(candidate);
  s->path = candidate;
  s->refCount = 1;
  for (int i = 0; i < kArchiveMaxOpen; ++i) {
    if (!l.archives[static_cast<size_t>(i)]) {
      l.archives[static_cast<size_t>(i)] = s;
      ++l.archiveCount;
      return i;
    }
  }
  Archive_CloseObject(&s->object);
  delete s;
  return -1;
}

// True when `candidate` was found missing and its folder has not changed
// (the folder watches' news collected first).
bool KnownAbsent(Layer& l, const std::u16string& candidate) {
  auto it = l.absent.find(candidate);
  if (it == l.absent.end()) return false;
  AbsentArchive& a = it->second;
  const auto now = std::chrono::steady_clock::now();
  if (a.watch.Quiet() && now - a.checked < kWatchTrusted) return true;
  if (!a.watch.Quiet()) a.watch.Release();  // it fired: the folder's state decides from now on
  platform::FolderStamp stamp;
  if (platform::folderStampNative(a.nativeFolder, &stamp) && platform::folderUnchanged(a.stamp, stamp)) {
    a.checked = now;
    return true;
  }
  l.absent.erase(it);
  return false;
}

// After `candidate` did not open: remembers it when no such file exists
// (a file that exists but is no archive of ours is looked at every time).
void NoteIfAbsent(Layer& l, const std::u16string& candidate) {
  auto native = platform::toNativePathUtf16(candidate);
  if (!native) return;
  size_t slash = native->rfind('/');
  if (slash == std::string::npos) return;
  AbsentArchive a;
  a.nativeFolder = slash == 0 ? std::string("/") : native->substr(0, slash);
  // The folder's state first: a file made after it changes the folder. When
  // the folder itself is missing (a game asks for "data\update\..." before
  // anyone made "update"), the nearest folder above it that exists stands
  // for it: the archive can only appear once the missing folder is made in
  // it (or moved there), which changes that folder.
  while (!platform::folderStampNative(a.nativeFolder, &a.stamp)) {
    if (a.nativeFolder.size() <= 1) return;
    size_t up = a.nativeFolder.rfind('/');
    if (up == std::string::npos) return;
    a.nativeFolder.resize(up == 0 ? 1 : up);
  }
  // The watch before the look: a file made after the look fires it.
  a.watch = HeldWatch(platform::watchFolderNative(a.nativeFolder));
  a.checked = std::chrono::steady_clock::now();
  if (platform::statNative(*native).exists) return;
  if (l.absent.size() >= kMaxAbsentArchives) l.absent.clear();
  l.absent[candidate] = std::move(a);
}

// Finds the archive that stands for a folder of `path`. On success the
// archive's reference count is raised and `inner` is the rest of the path.
int FindArchiveFor(Layer& l, const char16_t* path, std::u16string* inner) {
  if (!l.absent.empty()) platform::collectFolderChanges();
  // The current folder once: both the path and the game's folder below take
  // it (asking for it is a system call).
  char16_t current[1536];
  if (File_GetCurrentDir(current, sizeof current) != 0) return -1;
  std::u16string full;
  if (!File_MakeFullPath(path, &full, current)) return -1;
  full = Upper(std::move(full));

  if (l.lastIndex >= 0 && !l.lastFolder.empty() && full.size() > l.lastFolder.size() + 1 &&
      full.compare(0, l.lastFolder.size(), l.lastFolder) == 0 && File_IsPathSeparator(full[l.lastFolder.size()]) &&
      l.archives[static_cast<size_t>(l.lastIndex)]) {
    ++l.archives[static_cast<size_t>(l.lastIndex)]->refCount;
    *inner = full.substr(l.lastFolder.size() + 1);
    return l.lastIndex;
  }

  // Skip the root: a network prefix, a drive or the POSIX root.
  size_t i = 0;
  if (full.size() >= 2 && File_IsPathSeparator(full[0]) && File_IsPathSeparator(full[1])) {
    i = 2;
  } else if (!full.empty() && File_IsPathSeparator(full[0])) {
    i = 1;
  } else {
    size_t colon = full.find(u':');
    size_t sep = full.find_first_of(u"\\/");
    if (colon != std::u16string::npos && (sep == std::u16string::npos || colon < sep)) {
      i = colon + 1;
      if (i < full.size() && File_IsPathSeparator(full[i])) ++i;
    }
  }
  // A path inside the folder the game runs from is searched from that folder
  // down: an archive beside the game folder (or above it), where other users
  // may be able to write, never stands in for the game's own folders.
  std::u16string runFolder;
  if (File_MakeFullPath(u".", &runFolder, current)) {
    runFolder = Upper(std::move(runFolder));
    while (runFolder.size() > 1 && File_IsPathSeparator(runFolder.back())) runFolder.pop_back();
    if (full.size() > runFolder.size() + 1 && full.compare(0, runFolder.size(), runFolder) == 0 &&
        File_IsPathSeparator(full[runFolder.size()]) && runFolder.size() + 1 > i)
      i = runFolder.size() + 1;
  }
  const char16_t* ext = l.extension[0] ? l.extension : u"DDA";
  while (i < full.size()) {
    size_t end = i;
    while (end < full.size() && !File_IsPathSeparator(full[end])) ++end;
    if (end == i || end >= full.size()) break;  // an empty component, or the file name itself
    std::u16string folder = full.substr(0, end);
    std::u16string candidate = folder + u"." + ext;
    if (!KnownAbsent(l, candidate)) {
      int index = OpenCandidate(l, candidate);
      if (index >= 0) {
        l.lastFolder = folder;
        l.lastIndex = index;
        *inner = full.substr(end + 1);
        return index;
      }
      NoteIfAbsent(l, candidate);
    }
    i = end + 1;
  }
  return -1;
}

OpenFile* SlotOf(Layer& l, int stream) {
  unsigned h = static_cast<unsigned>(stream);
  if ((h & kArchiveStreamTag) != kArchiveStreamTag) return nullptr;
  unsigned index = h & ~kArchiveStreamTag;
  if (index >= static_cast<unsigned>(kArchiveMaxOpenFiles)) return nullptr;
  return l.files[index];
}

void FreeArchiveStream(ArchiveStream* s) {
  if (!s) return;
  if (s->data) DD_FREE(s->data);
  if (s->stream) ReadOnlyFile_Close(s->stream);
  DD_FREE(s);
}

ArchiveStream* OpenInArchive(Layer& l, int index, const std::u16string& inner) {
  ArchiveObject& a = l.archives[static_cast<size_t>(index)]->object;
  std::string name;
  if (!Archive_NameFromUtf16(&a, inner.c_str(), &name)) return nullptr;
  ArchiveEntry e;
  if (!Archive_FindEntry(&a, name.data(), name.size(), 0, &e)) return nullptr;
  if (!Archive_CheckEntryData(&a, e) || e.dataSize > SIZE_MAX / 2) return nullptr;
  auto* s = static_cast<ArchiveStream*>(DD_CALLOC(sizeof(ArchiveStream)));
  if (!s) return nullptr;
  s->archiveIndex = index;
  s->entry = e;
  if (Archive_EntryIsCompressed(&a, e)) {
    s->data = static_cast<uint8_t*>(DD_ALLOC(static_cast<size_t>(e.dataSize ? e.dataSize : 1)));
    if (!s->data || !Archive_ReadEntryData(&a, e, s->data)) {
      FreeArchiveStream(s);
      return nullptr;
    }
  }
  // A stored entry reads through the archive's own open file (at offsets,
  // without moving its position), so opening one opens no file.
  return s;
}

// Byte-wise pattern match of the archive find: '?' any one character, '*'
// skips to the first occurrence of the next pattern character, and a match
// is reported as soon as either side runs out.
bool MatchPattern(const std::string& pattern, const uint8_t* name, size_t nameLen, int codePage) {
  auto charLen = [codePage](const uint8_t* p, size_t remain) -> size_t {
    if (codePage == 1200 || codePage == 1201) return remain >= 2 ? 2 : remain;
    return (CodePage_IsLeadByte(codePage, p[0]) && remain >= 2) ? 2 : 1;
  };
  const auto* pat = reinterpret_cast<const uint8_t*>(pattern.data());
  size_t pi = 0, ni = 0;
  const size_t pn = pattern.size();
  while (pi < pn && ni < nameLen) {
    size_t pl = charLen(pat + pi, pn - pi);
    if (pl == 1 && pat[pi] == '*') {
      while (pi < pn && pat[pi] == '*') ++pi;
      if (pi >= pn) return true;
      size_t want = charLen(pat + pi, pn - pi);
      while (ni < nameLen) {
        size_t nl = charLen(name + ni, nameLen - ni);
        if (nl == want && std::memcmp(name + ni, pat + pi, nl) == 0) break;
        ni += nl;
      }
      if (ni >= nameLen) return false;
      continue;
    }
    size_t nl = charLen(name + ni, nameLen - ni);
    if (!(pl == 1 && pat[pi] == '?')) {
      if (pl != nl || std::memcmp(pat + pi, name + ni, pl) != 0) return false;
    }
    pi += pl;
    ni += nl;
  }
  return true;
}

void FillDotInfo(FileInfo* info, const char16_t* name) {
  if (!info) return;
  std::memset(info, 0, sizeof *info);
  for (int i = 0; name[i]; ++i) info->name[i] = name[i];
}

void FillEntryInfo(const ArchiveObject& a, const ArchiveEntry& e, FileInfo* info) {
  if (!info) return;
  std::memset(info, 0, sizeof *info);
  const char* written;
  size_t len;
  if (Archive_GetEntryName(&a, e.nameOffset, nullptr, nullptr, nullptr, &written, &len)) {
    std::u16string wide;
    if (a.codePage == 1200 || a.codePage == 1201) {
      for (size_t i = 0; i + 2 <= len; i += 2) {
        auto lo = static_cast<uint8_t>(written[i]), hi = static_cast<uint8_t>(written[i + 1]);
        wide.push_back(static_cast<char16_t>(a.codePage == 1200 ? (lo | hi << 8) : (hi | lo << 8)));
      }
    } else if (a.codePage == 65001) {
      wide = File_Utf8ToUtf16(std::string_view(written, len));
    } else if (a.codePage == 932) {
      wide = File_SjisToUtf16(std::string_view(written, len));
    } else {
      std::string z(written, len);
      char16_t buf[260] = {};
      if (CharCode_ConvertString(z.c_str(), a.codePage, buf, sizeof buf, 1200) > 0) wide = buf;
    }
    size_t n = wide.size() < 259 ? wide.size() : 259;
    wide.copy(info->name, n);
  }
  info->isDirectory = e.isDirectory() ? 1 : 0;
  info->size = static_cast<int64_t>(e.dataSize);
  File_FileTimeToDate(e.createTime, &info->creationTime);
  File_FileTimeToDate(e.writeTime, &info->lastWriteTime);
}

// Advances an archive find to its next match; false when there is none.
bool NextInArchive(Layer& l, ArchiveFind* f, FileInfo* info) {
  ArchiveSlot* slot = l.archives[static_cast<size_t>(f->archiveIndex)];
  if (!slot) return false;
  const ArchiveObject& a = slot->object;
  const size_t entrySize = a.smallLayout ? (a.header.version >= 2 ? 44 : 40) : 64;
  while (f->next < f->dir.count) {
    ArchiveEntry e;
    uint64_t k = f->next++;
    if (!Archive_GetEntry(&a, f->dir.firstEntry + k * entrySize, &e)) return false;
    const uint8_t* search;
    size_t words;
    if (!Archive_GetEntryName(&a, e.nameOffset, &search, &words, nullptr, nullptr, nullptr)) continue;
    size_t len = 0;
    size_t unit = (a.codePage == 1200 || a.codePage == 1201) ? 2 : 1;
    while (len + unit <= words * 4 && !(search[len] == 0 && (unit == 1 || search[len + 1] == 0))) len += unit;
    if (MatchPattern(f->pattern, search, len, a.codePage)) {
      FillEntryInfo(a, e, info);
      return true;
    }
  }
  // Then "." and, below the root, "..".
  while (f->next < f->dir.count + 2) {
    uint64_t k = f->next++ - f->dir.count;
    if (k == 1 && f->dir.parent == ~uint64_t(0)) return false;
    std::string dots = k == 0 ? "." : "..";
    std::string name16;
    if (a.codePage == 1200)
      name16 = k == 0 ? std::string(".\0", 2) : std::string(".\0.\0", 4);
    else if (a.codePage == 1201)
      name16 = k == 0 ? std::string("\0.", 2) : std::string("\0.\0.", 4);
    const std::string& n = name16.empty() ? dots : name16;
    if (MatchPattern(f->pattern, reinterpret_cast<const uint8_t*>(n.data()), n.size(), a.codePage)) {
      FillDotInfo(info, k == 0 ? u"." : u"..");
      return true;
    }
  }
  return false;
}

}  // namespace

bool Archive_DamagedFor(const char16_t* path, std::u16string* archivePath) {
  Layer& l = L();
  std::lock_guard<std::recursive_mutex> g(l.lock);
  if (l.damaged.empty() || !path) return false;
  char16_t current[1536];
  if (File_GetCurrentDir(current, sizeof current) != 0) return false;
  std::u16string full;
  if (!File_MakeFullPath(path, &full, current)) return false;
  const std::u16string upper = Upper(full);
  for (const std::u16string& candidate : l.damaged) {
    const size_t dot = candidate.rfind(u'.');
    if (dot == std::u16string::npos || upper.size() <= dot + 1 || upper.compare(0, dot, candidate, 0, dot) != 0 ||
        !File_IsPathSeparator(upper[dot]))
      continue;
    // The folder's letters as the path gave them, below the current folder
    // when it lies there.
    if (archivePath) {
      *archivePath = full.substr(0, dot) + candidate.substr(dot);
      std::u16string here(current);
      while (!here.empty() && File_IsPathSeparator(here.back())) here.pop_back();
      if (archivePath->size() > here.size() + 1 && Upper(archivePath->substr(0, here.size())) == Upper(here) &&
          File_IsPathSeparator((*archivePath)[here.size()]))
        archivePath->erase(0, here.size() + 1);
    }
    return true;
  }
  return false;
}

std::u16string Archive_DamagedNote(const char16_t* path) {
  std::u16string archive;
  if (!Archive_DamagedFor(path, &archive)) return {};
  return u" (the archive " + archive + u" is damaged)";
}

int Archive_SetKeyString(const char* keyString) {
  Layer& l = L();
  std::lock_guard<std::recursive_mutex> g(l.lock);
  std::memset(l.keyString, 0, sizeof l.keyString);
  if (!keyString) {
    l.keySet = false;
    return 0;
  }
  l.keySet = true;
  std::strncpy(l.keyString, keyString, kArchiveKeyStringMax);
  return 0;
}

int Archive_SetExtensionW(const char16_t* extension) {
  Layer& l = L();
  std::lock_guard<std::recursive_mutex> g(l.lock);
  size_t n = File_StrLen16(extension);
  std::memset(l.extension, 0, sizeof l.extension);
  if (n >= 1 && n <= 63) std::memcpy(l.extension, extension, n * sizeof(char16_t));
  ClearLastFound(l);
  l.absent.clear();
  return 0;
}

int Archive_Initialize() {
  Layer& l = L();
  std::lock_guard<std::recursive_mutex> g(l.lock);
  if (l.initialized) return -1;
  l.initialized = true;
  CloseUnusedArchives(l);
  return 0;
}

int Archive_Terminate() {
  Layer& l = L();
  std::lock_guard<std::recursive_mutex> g(l.lock);
  // The library ends: a file some module still holds open (a stream that
  // was never closed) is closed now, and its record freed, so that nothing
  // outlives the library's memory. Its handle reads nothing from here on.
  for (size_t i = 0; i < l.files.size(); ++i) {
    OpenFile* f = l.files[i];
    if (!f) continue;
    if (f->inArchive) {
      FreeArchiveStream(f->archived);
      Release(l, f->archiveIndex);
    } else {
      ReadOnlyFile_Close(f->plain);
    }
    l.files[i] = nullptr;
    --l.fileCount;
    DD_FREE(f);
  }
  CloseUnusedArchives(l);
  ClearLastFound(l);
  l.absent.clear();
  l.damaged.clear();
  l.initialized = false;
  return 0;
}

int Archive_OpenFile(const char16_t* path, int useCache, int blockRead, int asyncRead) {
  if (!path) return 0;
  Layer& l = L();
  std::unique_lock<std::recursive_mutex> g(l.lock);
  if (l.fileCount >= kArchiveMaxOpenFiles) {
    g.unlock();
    Log_AddTextWide(u"同時に開けるファイルの数が限界を超えました\n");
    return 0;
  }
  int slot = -1;
  for (int k = 0; k < kArchiveMaxOpenFiles; ++k) {
    int i = (l.freeHint + k) % kArchiveMaxOpenFiles;
    if (!l.files[static_cast<size_t>(i)]) {
      slot = i;
      l.freeHint = (i + 1) % kArchiveMaxOpenFiles;
      break;
    }
  }
  auto* rec = slot >= 0 ? static_cast<OpenFile*>(DD_CALLOC(sizeof(OpenFile))) : nullptr;
  if (!rec) {
    g.unlock();
    Log_AddTextWide(u"ファイルの情報を格納するメモリの確保に失敗しました\n");
    return 0;
  }
  std::u16string inner;
  int index = FindArchiveFor(l, path, &inner);
  if (index >= 0) {
    ArchiveStream* s = OpenInArchive(l, index, inner);
    if (s) {
      rec->inArchive = 1;
      rec->archived = s;
      rec->archiveIndex = index;
      l.files[static_cast<size_t>(slot)] = rec;
      ++l.fileCount;
      return static_cast<int>(kArchiveStreamTag | static_cast<unsigned>(slot));
    }
    Release(l, index);
  }
  // The plain file; its handle has the same form as an in-archive one.
  rec->plain = ReadOnlyFile_Open(path, useCache, blockRead, asyncRead);
  if (!rec->plain) {
    DD_FREE(rec);
    return 0;
  }
  rec->archiveIndex = -1;
  l.files[static_cast<size_t>(slot)] = rec;
  ++l.fileCount;
  return static_cast<int>(kArchiveStreamTag | static_cast<unsigned>(slot));
}

int Archive_CloseFile(int stream) {
  Layer& l = L();
  std::lock_guard<std::recursive_mutex> g(l.lock);
  OpenFile* f = SlotOf(l, stream);
  if (!f) return -1;
  if (f->inArchive) {
    FreeArchiveStream(f->archived);
    Release(l, f->archiveIndex);
  } else if (ReadOnlyFile_Close(f->plain) != 0) {
    return -1;
  }
  l.files[static_cast<unsigned>(stream) & ~kArchiveStreamTag] = nullptr;
  --l.fileCount;
  DD_FREE(f);
  return 0;
}

int64_t Archive_Tell(int stream) {
  OpenFile* f = SlotOf(L(), stream);
  if (!f) return -1;
  return f->inArchive ? static_cast<int64_t>(f->archived->position) : ReadOnlyFile_Tell(f->plain);
}

int Archive_Seek(int stream, int64_t offset, int origin) {
  OpenFile* f = SlotOf(L(), stream);
  if (!f) return -1;
  if (!f->inArchive) return ReadOnlyFile_Seek(f->plain, offset, origin);
  ArchiveStream* s = f->archived;
  const int64_t size = static_cast<int64_t>(s->entry.dataSize);
  int64_t base;
  switch (origin) {
    case 0: base = 0; break;
    case 1: base = static_cast<int64_t>(s->position); break;
    case 2: base = size; break;
    default: return -1;
  }
  int64_t pos;
  if (__builtin_add_overflow(base, offset, &pos)) pos = offset < 0 ? 0 : size;
  if (pos < 0) pos = 0;
  if (pos > size) pos = size;
  s->position = static_cast<uint64_t>(pos);
  s->endFlag = 0;
  return 0;
}

size_t Archive_Read(void* buffer, size_t elementSize, size_t count, int stream) {
  Layer& l = L();
  OpenFile* f = SlotOf(l, stream);
  if (!f || elementSize == 0) return 0;
  if (!f->inArchive) return ReadOnlyFile_Read(buffer, elementSize, count, f->plain);
  ArchiveStream* s = f->archived;
  size_t request;
  if (__builtin_mul_overflow(elementSize, count, &request)) request = SIZE_MAX;
  uint64_t remain = s->entry.dataSize - s->position;
  if (remain == 0) {
    s->endFlag = 1;
    return 0;
  }
  if (request > remain) request = static_cast<size_t>(remain);
  if (request == 0) return 0;
  if (s->data) {
    std::memcpy(buffer, s->data + s->position, request);
  } else {
    ArchiveSlot* slot = l.archives[static_cast<size_t>(f->archiveIndex)];
    if (!slot || !Archive_ReadStoredRange(&slot->object, s->entry, s->position, static_cast<uint8_t*>(buffer), request,
                                          s->stream ? s->stream : slot->object.stream))
      return 0;
  }
  s->position += request;
  return request / elementSize;
}

int Archive_Eof(int stream) {
  OpenFile* f = SlotOf(L(), stream);
  if (!f) return -1;
  if (!f->inArchive) return ReadOnlyFile_Eof(f->plain);
  return f->archived->endFlag ? -1 : 0;
}

int Archive_IdleCheck(int) { return 1; }

int Archive_ChangeDir(const char16_t* path) { return PlatformDir_Set(path); }
int Archive_GetDir(char16_t* buffer) { return PlatformDir_Get(buffer, 2048); }
int Archive_GetDirSized(char16_t* buffer, size_t sizeBytes) { return PlatformDir_Get(buffer, sizeBytes); }

intptr_t Archive_FindFirst(const char16_t* pattern, FileInfo* info) {
  if (!pattern) return -1;
  Layer& l = L();
  std::unique_lock<std::recursive_mutex> g(l.lock);
  std::u16string inner;
  int index = FindArchiveFor(l, pattern, &inner);
  if (index >= 0) {
    ArchiveObject& a = l.archives[static_cast<size_t>(index)]->object;
    size_t cut = inner.find_last_of(u"\\/");
    std::u16string folder = cut == std::u16string::npos ? std::u16string() : inner.substr(0, cut);
    std::u16string namePattern = cut == std::u16string::npos ? inner : inner.substr(cut + 1);
    std::string folderName, pat;
    ArchiveDirRecord dir;
    if (Archive_NameFromUtf16(&a, folder.c_str(), &folderName) &&
        Archive_NameFromUtf16(&a, Upper(namePattern).c_str(), &pat) &&
        Archive_ResolveDirectory(&a, folderName.data(), folderName.size(), &dir)) {
      auto* f = new ArchiveFind{true, -1, index, dir, pat, 0};
      if (NextInArchive(l, f, info)) return reinterpret_cast<intptr_t>(f);
      delete f;
      Release(l, index);
      return -1;
    }
    Release(l, index);
  }
  g.unlock();
  intptr_t pf = PlatformFind_First(pattern, info);
  if (pf == -1) return -1;
  auto* f = new ArchiveFind{false, pf, -1, {}, {}, 0};
  return reinterpret_cast<intptr_t>(f);
}

int Archive_FindNext(intptr_t find, FileInfo* info) {
  if (find == -1 || find == 0) return -1;
  auto* f = reinterpret_cast<ArchiveFind*>(find);
  if (!f->inArchive) return PlatformFind_Next(f->platformFind, info);
  Layer& l = L();
  std::lock_guard<std::recursive_mutex> g(l.lock);
  return NextInArchive(l, f, info) ? 0 : -1;
}

int Archive_FindClose(intptr_t find) {
  if (find == -1 || find == 0) return -1;
  auto* f = reinterpret_cast<ArchiveFind*>(find);
  if (!f->inArchive) {
    if (PlatformFind_Close(f->platformFind) != 0) return -1;
  } else {
    Layer& l = L();
    std::lock_guard<std::recursive_mutex> g(l.lock);
    Release(l, f->archiveIndex);
  }
  delete f;
  return 0;
}

const StreamFunctionTable* Archive_GetStreamFunctionTable() {
  static const StreamFunctionTable table = {
      Archive_OpenFile,  Archive_CloseFile, Archive_Tell,      Archive_Seek,   Archive_Read,
      Archive_Eof,       Archive_IdleCheck, Archive_ChangeDir, Archive_GetDir, Archive_GetDirSized,
      Archive_FindFirst, Archive_FindNext,  Archive_FindClose,
  };
  return &table;
}

}  // namespace DaDor
