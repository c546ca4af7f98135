/*
 * Splits profile text into sections of keys held in one process-wide table, and answers lookups
 * from it. Parsing empties the table, opens an unnamed section at index 0 and appends each key to
 * the latest section. Queries find the section first, then the key, comparing hashes before the
 * text itself. The parsed strings are copies, so the file buffer is not needed afterwards, but a
 * new parse or a free replaces the table for all callers.
 */
#include "media_objects/sprite_profile.h"

#include <cstdlib>
#include <vector>

#include "engine/cfile.h"

namespace {

struct KeyEntry {
  std::string key;
  int32_t hash = 0;
  std::string value;
  bool comment = false;
};

struct Section {
  std::string name;
  int32_t hash = 0;
  std::vector<KeyEntry> keys;
  // A count kept beside the vector, which manages its own storage; it follows the size in steps of
  // kGrowth.
  int32_t keyCapacity = 0;
};

struct Table {
  std::vector<Section> sections;
  int32_t capacity = 0;
};

Table g_table;

constexpr int kGrowth = 10;

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string Trim(const std::string& s) {
  size_t b = 0, e = s.size();
  while (b < e && IsBlank(s[b])) ++b;
  while (e > b && IsBlank(s[e - 1])) --e;
  return s.substr(b, e - b);
}

char Fold(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

// Settles a match after the hashes agree. The hash skips spaces, so "a b" and "ab" share one and
// only this comparison tells them apart.
bool SameIgnoringCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (Fold(a[i]) != Fold(b[i])) return false;
  return true;
}

// Room grows by 10 entries at a time.
void Reserve(int32_t& capacity, size_t needed) {
  while (static_cast<size_t>(capacity) < needed) capacity += kGrowth;
}

void AddSection(const std::string& rawName) {
  Section s;
  s.name = Trim(rawName.substr(0, kSpriteProfileNameMax));
  s.hash = SpriteProfileHash(s.name);
  s.keyCapacity = kGrowth;
  g_table.sections.push_back(std::move(s));
  Reserve(g_table.capacity, g_table.sections.size());
}

// Needs at least one section in the table, which the unnamed one pushed by the parser guarantees.
// Comments are stored untrimmed and stay in the key list, so they take up key indexes.
void AddKey(const std::string& key, const std::string& value, bool comment) {
  Section& s = g_table.sections.back();
  KeyEntry e;
  e.key = comment ? key.substr(0, kSpriteProfileNameMax) : Trim(key.substr(0, kSpriteProfileNameMax));
  e.hash = comment ? 0 : SpriteProfileHash(e.key);
  e.value = value;
  e.comment = comment;
  s.keys.push_back(std::move(e));
  Reserve(s.keyCapacity, s.keys.size());
}

// The pointer refers into the table and is dead once the table is parsed anew or freed.
const KeyEntry* Find(const std::string& section, const std::string& key) {
  const int s = SpriteProfileFindSection(section);
  if (s < 0) return nullptr;
  const int k = SpriteProfileFindKey(s, key);
  return k < 0 ? nullptr : &g_table.sections[static_cast<size_t>(s)].keys[static_cast<size_t>(k)];
}

}  // namespace

// "Ab" gives 97 * 2 + 98 = 292, the same as "ab". Bytes from 0x80 up count as negative numbers,
// whatever the platform's char is; the unsigned sum makes the wrapping well defined.
int32_t SpriteProfileHash(const std::string& text) {
  uint32_t h = 0;
  for (char c : text) {
    if (c == '\0') break;
    if (c == ' ') continue;
    const int v = c >= 'A' && c <= 'Z' ? c + 32 : static_cast<signed char>(c);
    h = h * 2u + static_cast<uint32_t>(v);
  }
  return static_cast<int32_t>(h);
}

void SpriteProfileFree() { g_table = Table{}; }

void SpriteProfileParse(const char* text, size_t size) {
  SpriteProfileFree();
  g_table.capacity = kGrowth;
  Section unnamed;
  unnamed.keyCapacity = kGrowth;
  g_table.sections.push_back(std::move(unnamed));
  size_t i = 0;
  while (i < size && text[i] != '\0') {
    size_t end = i;
    while (end < size && text[end] != '\0' && text[end] != '\r' && text[end] != '\n') ++end;
    const std::string line(text + i, end - i);
    if (!line.empty()) {
      if (line.front() == '[') {
        // "]" must end the line: "[name] " is neither a section nor a key.
        if (line.size() >= 2 && line.back() == ']') AddSection(line.substr(1, line.size() - 2));
      } else if (line.front() == '#') {
        AddKey(line, std::string(), true);
      } else {
        // The first "=" splits the line, so "a=b=c" is key "a" with value "b=c".
        const size_t eq = line.find('=');
        if (eq == std::string::npos)
          AddKey(line, std::string(), false);
        else
          AddKey(line.substr(0, eq), line.substr(eq + 1), false);
      }
    }
    i = end;
    while (i < size && (text[i] == '\r' || text[i] == '\n')) ++i;
  }
}

// The old table is gone even when the read fails, so later queries find nothing rather than the
// previous profile's values.
bool SpriteProfileRead(const std::string& path) {
  SpriteProfileFree();
  CFile file;
  if (file.Load(path) != 0 || !file.Buffer) return false;
  SpriteProfileParse(reinterpret_cast<const char*>(file.Buffer), static_cast<size_t>(file.Size));
  return true;
}

int SpriteProfileFindSection(const std::string& name) {
  if (name.empty()) return -1;
  const int32_t h = SpriteProfileHash(name);
  for (size_t i = 0; i < g_table.sections.size(); ++i) {
    const Section& s = g_table.sections[i];
    // Index 0 is passed over because it is the unnamed section. When a name occurs twice, the
    // first section wins and the keys of the second are not merged in.
    if (i > 0 && s.hash == h && SameIgnoringCase(s.name, name)) return static_cast<int>(i);
  }
  return -1;
}

int SpriteProfileFindKey(int section, const std::string& key) {
  if (section < 0 || static_cast<size_t>(section) >= g_table.sections.size() || key.empty()) return -1;
  const Section& s = g_table.sections[static_cast<size_t>(section)];
  const int32_t h = SpriteProfileHash(key);
  for (size_t i = 0; i < s.keys.size(); ++i) {
    const KeyEntry& e = s.keys[i];
    // The first of several equal keys wins. The query itself is not trimmed, so a key passed with
    // blanks around it does not match.
    if (!e.comment && e.hash == h && SameIgnoringCase(e.key, key)) return static_cast<int>(i);
  }
  return -1;
}

std::string SpriteProfileGetValue(const std::string& section, const std::string& key) {
  const KeyEntry* e = Find(section, key);
  if (!e) return std::string();
  // Blanks go before quotes, so blanks inside the quotes survive. The length limit applies last,
  // to the unquoted text.
  std::string v = Trim(e->value);
  if (!v.empty() && v.front() == '"') v.erase(0, 1);
  if (!v.empty() && v.back() == '"') v.pop_back();
  if (v.size() > kSpriteProfileValueMax) v.resize(kSpriteProfileValueMax);
  return v;
}

int SpriteProfileGetListMax(const std::string& section) {
  // A missing key and an empty value both read as an empty string; looking the key up first keeps
  // them apart, 100 for the former and 0 for the latter.
  if (!Find(section, "list_max")) return kSpriteProfileListMaxDefault;
  const std::string v = SpriteProfileGetValue(section, "list_max");
  const long n = std::strtol(v.c_str(), nullptr, 10);
  // Where long has 64 bits, a larger number would not survive the cast to int.
  if (n > INT32_MAX) return INT32_MAX;
  if (n < INT32_MIN) return INT32_MIN;
  return static_cast<int>(n);
}

int SpriteProfileSectionCount() { return static_cast<int>(g_table.sections.size()); }
int SpriteProfileSectionCapacity() { return g_table.capacity; }
int SpriteProfileKeyCount(int section) {
  if (section < 0 || static_cast<size_t>(section) >= g_table.sections.size()) return 0;
  return static_cast<int>(g_table.sections[static_cast<size_t>(section)].keys.size());
}
