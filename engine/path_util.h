// Path helpers over the engine's Shift-JIS, Windows-style path strings
// ("\" separators). Every scan steps over the second byte of a double-byte
// character, so a trail byte equal to "\", "/" or a letter is never taken
// for a separator or folded.
#pragma once
#include <string>
#include <string_view>

#include "lib/base/sjis.h"

// A Shift-JIS lead byte (the library's rule).
inline bool IsSjisLeadByte(unsigned char c) { return DaDor::Sjis_IsLeadByte(c); }

// Walks a path one character at a time: `separator()` for each "\" or "/",
// `character(text)` for every other character (two bytes for a Shift-JIS
// character, so that a trail byte equal to a separator is never one; a lead
// byte cut off by the end is one byte).
template <class Character, class Separator>
void WalkPathCharacters(std::string_view path, Character&& character, Separator&& separator) {
  for (size_t i = 0; i < path.size();) {
    const size_t bytes = DaDor::Sjis_CharBytes(path.data(), i, path.size());
    if (bytes == 1 && (path[i] == '\\' || path[i] == '/'))
      separator();
    else
      character(path.substr(i, bytes));
    i += bytes;
  }
}

// The absolute, normalised path: "..\" and ".\" prefixes resolved against the
// current directory, a path that starts with "\\", contains ":" or starts
// with one separator (the root) taken as it is; "/" becomes "\".
std::string GetFullPath(const std::string& path);
// The part after the last separator (the whole path when there is none).
std::string GetFileName(const std::string& path);
// The part of the file name after its last "."; empty when it has none.
std::string GetFileExtension(const std::string& path);
// The part up to the last separator, ending in "\"; empty when there is no
// separator.
std::string GetDirectoryName(const std::string& path);

// The process's current directory, cached on first use, ending in a separator.
std::string GetCurrentDirectoryPath();
// Sets the cache. A path in double quotes naming a file (a program path)
// gives its folder. An empty path does nothing.
void SetCurrentDirectoryCache(const std::string& path);
// Empties the cache: the next use reads the process's current directory again.
void ResetCurrentDirectoryCache();
// Removes the last component of a directory path ("a\b\" -> "a\", "a\b" ->
// "a\"); keeps the server part of "\\server\..." and a root. Returns 1 when
// there was nothing to remove (a path without separator gets one appended).
int RemoveLastPathComponent(std::string& path);

// Folds ASCII letters in place, leaving double-byte characters alone.
void ToLowerSjis(std::string& text);
void ToUpperSjis(std::string& text);

// Whether a file (not a folder) of that name exists on disk, found as the
// library finds it (any letter case; archives not looked at).
bool PlainFileExists(const std::string& path);
// Deletes the file named by GetFullPath(path): 0 deleted, 1 not (also for "").
int DeleteFilePath(const std::string& path);
// Moves a file the program rejected out of the way without losing it: to
// path + ".bad", or, when that is taken by an earlier rejection,
// path + ".bad.2", ".bad.3", ... An existing copy is never replaced. The
// new name, or "" when the file could not be moved.
std::string KeepRejectedFile(const std::string& path);
// A path as a message shows it to a player: one separator style, "/" (the
// system's), with doubled separators folded ("C:\\a\\b" -> "C:/a/b",
// "/home/u/.local/share/\\g\\" -> "/home/u/.local/share/g/"). Trail bytes
// of double-byte characters stay as they are.
std::string DisplayPath(const std::string& path);
// The line a failed read or write of a player's file adds to its message:
// "<path>: <reason>" (the path as DisplayPath shows it).
std::string FileFailureLine(const std::string& path, const std::string& reason);

// x limited to 0..1; a negative x (-0 included) and NaN give 0.
float Clamp01(float x);
