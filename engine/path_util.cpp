/*
 * Path and file-name helpers for Shift-JIS strings, built on one walk that visits character
 * starts, so that a trail byte is not taken for a separator or a letter. Relative paths are
 * resolved against a cached current directory, which is filled on first use, ends with a separator
 * and is shared by the whole process. The directory helpers keep that trailing separator, which
 * lets GetFullPath join by plain concatenation.
 */
#include "engine/path_util.h"

#include <cmath>
#include <vector>

#include "lib/base/host_files.h"
#include "lib/base/system.h"

namespace {

std::string gCurrentDirectory;

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// Calls visit(index) for the index of every character start (up to an
// embedded zero); a lead byte at the very end counts as one character.
template <class F>
void ForEachChar(const std::string& s, F&& visit) {
  for (size_t i = 0; i < s.size() && s[i] != '\0';) {
    visit(i);
    // A Shift-JIS trail byte can be 0x5C, the backslash, so the pair is stepped over as one
    // character.
    i += IsSjisLeadByte(static_cast<unsigned char>(s[i])) && i + 1 < s.size() ? 2 : 1;
  }
}

// Index of the last separator (character starts only), npos when none.
size_t LastSeparator(const std::string& s, size_t from = 0) {
  size_t last = std::string::npos;
  ForEachChar(s, [&](size_t i) {
    if (i >= from && IsSeparator(s[i])) last = i;
  });
  return last;
}

bool EndsWithSeparator(const std::string& s) {
  bool ends = false;
  // Each character overwrites the answer, so the last one decides; an empty string gives false.
  ForEachChar(s, [&](size_t i) { ends = IsSeparator(s[i]) && i + 1 == s.size(); });
  return ends;
}

std::string SlashesToBackslashes(std::string s) {
  ForEachChar(s, [&](size_t i) {
    if (s[i] == '/') s[i] = '\\';
  });
  return s;
}

bool StartsWith(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

template <class Fold>
void FoldAscii(std::string& text, Fold fold) {
  ForEachChar(text, [&](size_t i) {
    auto c = static_cast<unsigned char>(text[i]);
    if (!IsSjisLeadByte(c)) text[i] = static_cast<char>(fold(c));
  });
}

}  // namespace

// Returns 0 when a component was removed and 1 when nothing could be. "C:\dir\file" becomes
// "C:\dir\", and that becomes "C:\". A bare "name" has no separator: it gains one and still
// returns 1.
int RemoveLastPathComponent(std::string& path) {
  if (path.empty()) return 1;
  // "\\server\" stays whatever follows.
  size_t keep = 0;
  if (StartsWith(path, "\\\\")) {
    size_t sep = std::string::npos;
    ForEachChar(path, [&](size_t i) {
      if (i >= 2 && sep == std::string::npos && IsSeparator(path[i])) sep = i;
    });
    if (sep == std::string::npos) return 1;
    // For "\\srv\share\dir" the server's separator is at 5, so keep is 6 and only the one at 11
    // counts: the result is "\\srv\share\", which a further call leaves alone.
    keep = sep + 1;
  }
  std::vector<size_t> seps;
  ForEachChar(path, [&](size_t i) {
    if (i >= keep && IsSeparator(path[i])) seps.push_back(i);
  });
  if (seps.empty()) {
    if (keep == 0) path += '\\';
    return 1;
  }
  if (seps.back() + 1 == path.size()) {
    if (seps.size() < 2) return 1;  // "C:\", "\", "name\": nothing above it
    path.erase(seps[seps.size() - 2] + 1);
    return 0;
  }
  path.erase(seps.back() + 1);
  return 0;
}

void SetCurrentDirectoryCache(const std::string& path) {
  if (path.empty()) return;
  std::string dir = path;
  // Only a quoted path may name a file: with its quotes off, a last component containing a dot is
  // dropped, so "C:\game\run.exe" in quotes gives "C:\game\". An unquoted path is kept whole as a
  // folder.
  if (dir[0] == '"') {
    dir.erase(0, 1);
    if (!dir.empty() && dir.back() == '"') dir.pop_back();
    if (GetFileName(dir).find('.') != std::string::npos) RemoveLastPathComponent(dir);
  }
  if (!dir.empty() && !EndsWithSeparator(dir)) dir += '\\';
  if (!dir.empty()) gCurrentDirectory = dir;
}

void ResetCurrentDirectoryCache() { gCurrentDirectory.clear(); }

std::string GetCurrentDirectoryPath() {
  if (gCurrentDirectory.empty()) {
    std::vector<char> buffer(4096, '\0');
    DaDor::System_GetCurrentDir(buffer.data(), static_cast<int>(buffer.size()));
    SetCurrentDirectoryCache(std::string(buffer.data()));
    // Falls back to the root, so callers get a non-empty path ending in a separator.
    if (gCurrentDirectory.empty()) gCurrentDirectory.push_back('\\');
  }
  return gCurrentDirectory;
}

std::string GetFullPath(const std::string& path) {
  // "\\server\...", "C:\...", and a path from the root are absolute already.
  if (StartsWith(path, "\\\\") || path.find(':') != std::string::npos || (!path.empty() && IsSeparator(path[0])))
    return SlashesToBackslashes(path);
  std::string dir = GetCurrentDirectoryPath();
  std::string rest = path;
  // Resolves only the leading dot parts: from "C:\game\data\", "../a/../b.png" gives
  // "C:\game\a\..\b.png". At a drive's root ".." changes nothing.
  for (;;) {
    if (StartsWith(rest, "..\\") || StartsWith(rest, "../")) {
      RemoveLastPathComponent(dir);
      rest.erase(0, 3);
    } else if (rest == "..") {
      RemoveLastPathComponent(dir);
      rest.clear();
    } else if (StartsWith(rest, ".\\") || StartsWith(rest, "./")) {
      rest.erase(0, 2);
    } else if (rest == ".") {
      rest.clear();
    } else if (!rest.empty() && IsSeparator(rest[0])) {
      rest.erase(0, 1);
    } else {
      break;
    }
  }
  return SlashesToBackslashes(dir + rest);
}

std::string GetFileName(const std::string& path) {
  size_t end = path.find('\0');
  // The separator search stops at an embedded zero but substr would not, so the tail is cut first.
  std::string s = end == std::string::npos ? path : path.substr(0, end);
  size_t sep = LastSeparator(s);
  return sep == std::string::npos ? s : s.substr(sep + 1);
}

std::string GetFileExtension(const std::string& path) {
  std::string name = GetFileName(path);
  size_t dot = name.rfind('.');  // "." is never a trail byte
  return dot == std::string::npos ? std::string() : name.substr(dot + 1);
}

// Only the last separator is rewritten: "a/b/c" gives "a/b\".
std::string GetDirectoryName(const std::string& path) {
  size_t sep = LastSeparator(path);
  if (sep == std::string::npos) return std::string();
  return path.substr(0, sep) + '\\';
}

void ToLowerSjis(std::string& text) {
  FoldAscii(text, [](unsigned char c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; });
}

void ToUpperSjis(std::string& text) {
  FoldAscii(text, [](unsigned char c) { return c >= 'a' && c <= 'z' ? c - 32 : c; });
}

bool PlainFileExists(const std::string& path) { return DaDor::HostFile_Exists(path); }

int DeleteFilePath(const std::string& path) {
  // An empty path would resolve to the current directory itself, so it is refused.
  if (path.empty()) return 1;
  return DaDor::HostFile_Remove(GetFullPath(path)) ? 0 : 1;
}

// Renames the file to the first free name among ".bad", ".bad.2" and so on up to ".bad.1000".
// Returns that name, or an empty string when the rename fails or all are taken.
std::string KeepRejectedFile(const std::string& path) {
  if (path.empty()) return std::string();
  constexpr int kMaxCopies = 1000;
  for (int n = 1; n <= kMaxCopies; ++n) {
    const std::string name = path + (n == 1 ? std::string(".bad") : ".bad." + std::to_string(n));
    if (DaDor::HostFile_Exists(name) || DaDor::HostFile_IsFolder(name)) continue;
    return DaDor::HostFile_Rename(path, name) ? name : std::string();
  }
  return std::string();
}

std::string DisplayPath(const std::string& path) {
  std::string out;
  out.reserve(path.size());
  WalkPathCharacters(
      path, [&out](std::string_view character) { out += character; },
      [&out] {
        // Adds no second slash after one already written, so a row of separators shows as one.
        if (out.empty() || out.back() != '/') out += '/';
      });
  return out;
}

std::string FileFailureLine(const std::string& path, const std::string& reason) {
  return DisplayPath(path) + ": " + (reason.empty() ? std::string("unknown error") : reason);
}

float Clamp01(float x) {
  // Comparisons with NaN are false, so the negated test catches it where x <= 0 would let it
  // through.
  if (!(x > 0.0f)) return 0.0f;  // negatives, -0 and NaN
  return x > 1.0f ? 1.0f : x;
}
