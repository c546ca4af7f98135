// Sprite profiles: the small text files that list a profile sprite's
// pictures ([Source]) and motion files ([Motion]). The reader parses one
// file into a process-wide table of sections and key = value lines, answers
// value and list-size queries and is freed again before the next profile.
//
// Grammar (Shift-JIS or ASCII; lines end with CR, LF or CR LF; a zero byte
// ends the text): "[name]" with "]" last on the line starts a section (the
// name trimmed of blanks and tabs; any other line starting with "[" is
// ignored); a line starting with "#" is a comment;
// any other non-empty line is key=value (the whole line a key when it has no
// "="). Names and keys keep at most 255 bytes; longer ones are cut there.
// Lines before the first section belong to an unnamed section no query finds.
// Names and keys are found ignoring ASCII letter case.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

inline constexpr size_t kSpriteProfileNameMax = 255;
inline constexpr size_t kSpriteProfileValueMax = 1022;
inline constexpr int kSpriteProfileListMaxDefault = 100;

// h := h * 2 + c for each byte (ASCII capitals folded, blanks skipped),
// wrapping in 32 bits.
int32_t SpriteProfileHash(const std::string& text);

// Reads the file through the engine's file reader and parses it; false when
// it cannot be read. The previous table is freed first.
bool SpriteProfileRead(const std::string& path);
// Parses text that is already in memory (size bytes; a zero byte ends it).
void SpriteProfileParse(const char* text, size_t size);
// The integer of key "list_max" in the section (trimmed and unquoted like a
// value; leading digits as strtol reads them, 0 for none); 100 when the
// section or the key is missing.
int SpriteProfileGetListMax(const std::string& section);
// The value trimmed of blanks and tabs, one leading and one trailing double
// quote removed, cut at 1,022 bytes; empty when missing.
std::string SpriteProfileGetValue(const std::string& section, const std::string& key);
// Frees the table.
void SpriteProfileFree();

// The table's shape, for tests: sections (the unnamed one included), their
// room (grows by 10), and the keys of a section (comments included).
int SpriteProfileSectionCount();
int SpriteProfileSectionCapacity();
int SpriteProfileKeyCount(int section);
int SpriteProfileFindSection(const std::string& name);
int SpriteProfileFindKey(int section, const std::string& key);

// Frees the table when it goes out of scope: every exit of a profile load
// frees what it read.
struct SpriteProfileScope {
  SpriteProfileScope() = default;
  ~SpriteProfileScope() { SpriteProfileFree(); }
  SpriteProfileScope(const SpriteProfileScope&) = delete;
  SpriteProfileScope& operator=(const SpriteProfileScope&) = delete;
};
