// Platform directory search over platform/fs.h listings.
#include "lib/base/find.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "lib/base/file_path.h"
#include "lib/base/file_platform.h"
#include "platform/fs.h"

namespace DaDor {
namespace {

// Only a to z are folded; accented and full-width letters must match exactly.
char16_t Fold(char16_t c) { return (c >= u'a' && c <= u'z') ? static_cast<char16_t>(c - 0x20) : c; }

// Fills a table instead of backtracking, so the work is bounded by pattern length times name
// length however many '*' there are.
bool Match(std::u16string_view p, std::u16string_view n) {
  const size_t P = p.size(), N = n.size();
  // m[i][j]: p[i:] matches n[j:]; filled from the back.
  std::vector<char> m((P + 1) * (N + 1), 0);
  auto at = [&](size_t i, size_t j) -> char& { return m[i * (N + 1) + j]; };
  at(P, N) = 1;
  for (size_t i = P; i-- > 0;) {
    // The row runs from the end of the name because '*' reads at(i, j + 1), the cell to its right
    // in the same row.
    for (size_t j = N + 1; j-- > 0;) {
      char16_t c = p[i];
      bool r = false;
      if (c == u'*') {
        // Either '*' stops here, or it takes one more character and stays active.
        r = at(i + 1, j) || (j < N && at(i, j + 1));
      } else if (c == u'?') {
        // "a?.txt" matches "a.txt": the '?' meets the dot and takes nothing.
        r = (j < N && at(i + 1, j + 1)) || ((j == N || n[j] == u'.') && at(i + 1, j));
      } else if (c == u'.' && i + 1 < P && (p[i + 1] == u'*' || p[i + 1] == u'?')) {
        // At the end of the name a dot before a wildcard may match nothing, which is how "x.*"
        // accepts "x".
        r = (j < N && n[j] == u'.' && at(i + 1, j + 1)) || (j == N && at(i + 1, j));
      } else {
        r = j < N && Fold(c) == Fold(n[j]) && at(i + 1, j + 1);
      }
      at(i, j) = r ? 1 : 0;
    }
  }
  return at(0, 0) != 0;
}

// The state behind a find handle: a listing taken when the search began, the index of the entry to
// try next, and the last component of the pattern.
struct PlatformFind {
  std::vector<platform::DirEntry> entries;
  size_t next;
  std::u16string pattern;
};

void Fill(const platform::DirEntry& e, FileInfo* info) {
  if (!info) return;
  std::memset(info, 0, sizeof *info);
  std::u16string name = File_SjisToUtf16(e.name);
  // Longer names are cut to 259 units. copy writes no terminating 0; the memset above provides it.
  size_t n = std::min<size_t>(name.size(), 259);
  name.copy(info->name, n);
  info->isDirectory = e.stat.isDirectory ? 1 : 0;
  info->size = e.stat.isDirectory ? 0 : static_cast<int64_t>(e.stat.size);
  File_FileTimeToDate(File_UnixToFileTime(e.stat.createTime), &info->creationTime);
  File_FileTimeToDate(File_UnixToFileTime(e.stat.writeTime), &info->lastWriteTime);
}

bool Advance(PlatformFind* f, FileInfo* info) {
  while (f->next < f->entries.size()) {
    // next moves on before the test, so an entry is looked at once whether it matches or not.
    const auto& e = f->entries[f->next++];
    if (Find_MatchWildcard(f->pattern, File_SjisToUtf16(e.name))) {
      Fill(e, info);
      return true;
    }
  }
  return false;
}

}  // namespace

bool Find_MatchWildcard(std::u16string_view pattern, std::u16string_view name) {
  // Match would accept every name for "*.*" as well; "*" gets there with a smaller table.
  if (pattern == u"*.*") pattern = u"*";
  if (!pattern.empty() && pattern.back() == u'.' && pattern != u"." && pattern != u"..") {
    // "x." accepts "x" but not "x.txt". The names "." and ".." pass this test although they
    // contain dots.
    if (name.find(u'.') != std::u16string_view::npos && name != u"." && name != u"..") return false;
    pattern.remove_suffix(1);
  }
  return Match(pattern, name);
}

// Splits the pattern at the last separator, so wildcards work in the last component only:
// "data\*.dat" searches "data" for "*.dat". A pattern ending in a separator fails. The returned
// handle owns the search state until PlatformFind_Close.
intptr_t PlatformFind_First(const char16_t* pattern, FileInfo* info) {
  if (!pattern || !pattern[0]) return -1;
  std::u16string p = pattern;
  size_t cut = p.find_last_of(u"\\/");
  std::u16string folder, name;
  if (cut == std::u16string::npos) {
    folder = u".";
    name = p;
  } else {
    // For a pattern such as "\*" the separator is itself the folder and must be kept.
    folder = cut == 0 ? p.substr(0, 1) : p.substr(0, cut);
    name = p.substr(cut + 1);
  }
  if (name.empty()) return -1;
  std::string gameFolder = File_Utf16ToSjis(folder);
  platform::FileStat st = platform::statPath(gameFolder);
  if (!st.exists || !st.isDirectory) return -1;
  auto* f = new PlatformFind;
  f->pattern = name;
  f->next = 0;
  auto list = platform::listDirectory(gameFolder);
  // Makes the order independent of how the platform lists the folder.
  std::sort(list.begin(), list.end(), [](const auto& a, const auto& b) { return a.name < b.name; });
  std::u16string full;
  // The check uses the full path, so a relative folder that leads to "\" or "C:" is recognised as
  // a root too.
  bool root = File_MakeFullPath(folder.c_str(), &full) &&
              (full == u"\\" || (full.size() <= 3 && full.find(u':') != std::u16string::npos));
  if (!root) {
    platform::DirEntry dot{".", st};
    platform::DirEntry dotdot{"..", platform::statPath(gameFolder + "/..")};
    f->entries.push_back(dot);
    f->entries.push_back(dotdot);
  }
  for (auto& e : list)
    if (e.name != "." && e.name != "..") f->entries.push_back(std::move(e));
  // Nothing matched, so the state is freed here and the caller has no handle to close.
  if (!Advance(f, info)) {
    delete f;
    return -1;
  }
  return reinterpret_cast<intptr_t>(f);
}

int PlatformFind_Next(intptr_t find, FileInfo* info) {
  if (find == -1 || find == 0) return -1;
  return Advance(reinterpret_cast<PlatformFind*>(find), info) ? 0 : -1;
}

// Frees the listing; the handle must not be used again afterwards.
int PlatformFind_Close(intptr_t find) {
  if (find == -1 || find == 0) return -1;
  delete reinterpret_cast<PlatformFind*>(find);
  return 0;
}

}  // namespace DaDor
