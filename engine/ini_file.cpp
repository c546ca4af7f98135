/*
 * Keeps key=value settings in memory as a list of sections and moves them to and from a text file.
 * LoadFile checks the bytes and hands them to Parse; Save writes what Format builds to the path
 * the last load remembered. The typed getters and setters go through Find and SetString, so values
 * are held as text and converted on each access.
 */
#include "engine/ini_file.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>

#include "lib/base/host_files.h"

bool CIniFile::Load(const std::string& path) { return LoadFile(path) == LoadStatus::Ok; }

CIniFile::LoadStatus CIniFile::LoadFile(const std::string& path, std::string* reason) {
  // Set before the read, so after a Missing result Save can still create the file there.
  path_ = path;
  DaDor::HostReadResult file = DaDor::HostFile_Read(path, kMaxFileBytes);
  if (reason) *reason = file.reason;
  switch (file.status) {
    case DaDor::HostReadStatus::Ok: break;
    case DaDor::HostReadStatus::Missing: return LoadStatus::Missing;
    case DaDor::HostReadStatus::TooLarge: return LoadStatus::Rejected;
    default: return LoadStatus::Unreadable;
  }
  if (std::find(file.data.begin(), file.data.end(), uint8_t(0)) != file.data.end()) {
    if (reason) *reason = "not a text file";
    return LoadStatus::Rejected;
  }
  Parse(std::string(file.data.begin(), file.data.end()));
  return LoadStatus::Ok;
}

bool CIniFile::Save(std::string* reason) const {
  if (path_.empty()) return false;
  const std::string text = Format();
  return DaDor::HostFile_WriteAtomic(path_, text.data(), text.size(), reason);
}

void CIniFile::Parse(const std::string& text) {
  sections_.clear();
  Section* current = nullptr;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    start = end + 1;
    // A file saved with CR LF line ends (an editor on another system) reads
    // as the same lines; otherwise "[SYSTEM]\r" would name "SYSTEM]".
    if (!line.empty() && line.back() == '\r') line.pop_back();

    if (line.empty()) continue;
    if (line.size() >= 2 && line[0] == '/' && line[1] == '/') continue;
    const size_t equals = line.find('=');
    // A line that starts with a bracket but holds '=' counts as a key line, not a section.
    if (line[0] == '[' && equals == std::string::npos) {
      // The name is the line without its first and last byte.
      sections_.push_back(Section{line.size() >= 2 ? line.substr(1, line.size() - 2) : std::string(), {}});
      // The pointer is taken anew after each push_back, since growing the vector may move the
      // sections.
      current = &sections_.back();
      continue;
    }
    // Lines without '=' and keys before the first section are dropped. The first '=' splits the
    // line, so "a=b=c" is key "a" with value "b=c".
    if (equals == std::string::npos || !current) continue;
    // The first value of a key in a section wins.
    current->values.emplace(line.substr(0, equals), line.substr(equals + 1));
  }
}

std::string CIniFile::Format() const {
  std::string out = "//- zorbe config\n\n";
  for (const Section& section : sections_) {
    out += "[" + section.name + "]\n";
    for (const auto& [key, value] : section.values) {
      out += key;
      out += '=';
      out += value;
      // The reader takes one CR before the LF for part of the line end: a
      // value that ends in a CR gets one more, so it reads back whole.
      if (!value.empty() && value.back() == '\r') out += '\r';
      out += '\n';
    }
    out += "\n";
  }
  return out;
}

const std::string* CIniFile::Find(const std::string& section, const std::string& key) const {
  // A section name may appear twice, so a match that lacks the key does not end the search. The
  // returned pointer leads into sections_ and must not be kept across a change to them.
  for (const Section& s : sections_) {
    if (s.name != section) continue;
    auto it = s.values.find(key);
    if (it != s.values.end()) return &it->second;
  }
  return nullptr;
}

int32_t CIniFile::ParseInt(const std::string& text) {
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  long long value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    value = value * 10 + (text[i] - '0');
    // Capping at 2147483648, one above the largest int32, keeps long digit runs from overflowing
    // and still lets "-2147483648" come out exact; without the minus sign the later clamp brings
    // it to 2147483647.
    if (value > (long long)INT32_MAX + 1) value = (long long)INT32_MAX + 1;
  }
  if (negative) value = -value;
  if (value > INT32_MAX) value = INT32_MAX;
  if (value < INT32_MIN) value = INT32_MIN;
  return int32_t(value);
}

bool CIniFile::GetInt(const std::string& section, const std::string& key, int32_t& member) const {
  const std::string* value = Find(section, key);
  if (!value) return false;
  member = ParseInt(*value);
  return true;
}

bool CIniFile::GetBool(const std::string& section, const std::string& key, bool& member) const {
  const std::string* value = Find(section, key);
  if (!value) return false;
  // Only the exact text "0" is false; an empty value or "00" is true.
  member = *value != "0";
  return true;
}

bool CIniFile::GetString(const std::string& section, const std::string& key, char* buffer, size_t size) const {
  const std::string* value = Find(section, key);
  if (!value) return false;
  if (size == 0) return true;
  // One byte is kept for the terminator: a 10-byte value in an 8-byte buffer is cut to 7.
  const size_t n = std::min(value->size(), size - 1);
  std::memcpy(buffer, value->data(), n);
  buffer[n] = '\0';
  return true;
}

void CIniFile::SetString(const std::string& section, const std::string& key, const std::string& text) {
  for (Section& s : sections_) {
    if (s.name == section) {
      // Find walks the sections in the same order, so the value set here is the one it returns,
      // even when a later section of that name holds the key too.
      s.values[key] = text;
      return;
    }
  }
  sections_.push_back(Section{section, {{key, text}}});
}

bool CIniFile::SetInt(const std::string& section, const std::string& key, int32_t value) {
  SetString(section, key, std::to_string(value));
  return true;
}

bool CIniFile::SetBool(const std::string& section, const std::string& key, bool value) {
  SetString(section, key, value ? "1" : "0");
  return true;
}
