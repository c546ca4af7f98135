// Cursor scanners and small conversions over Shift-JIS text. A cursor is the
// address of a pointer into zero-terminated text; scanners move it. The byte
// after a lead byte is never taken for a delimiter, a quote or the start of a
// match. Results: 0 success, 1 not found or no digits, -1 end of text.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

// Skips spaces and tabs, then matches the keyword case-insensitively (ASCII)
// as a prefix of the text; on a match the cursor moves past it.
bool MatchKeyword(const char** cursor, const char* keyword);
// Moves the cursor just after the next occurrence of text: 0; else 1 with
// the cursor where it was.
int SkipPastText(const char** cursor, const char* text);
// Copies the text up to the next "]" into buffer (bufferSize bytes with the
// terminating zero) and moves the cursor after the bracket: 0. 1 with the
// cursor unchanged and an empty buffer when there is no "]" or the text does
// not fit.
int ReadUntilBracket(const char** cursor, char* buffer, size_t bufferSize);
int ReadUntilBracket(const char** cursor, std::string& out);
// Collects characters up to the delimiter or the end; the cursor stops on
// the delimiter.
std::string ReadUntilChar(const char** cursor, char delimiter);
// Skips blanks (space, tab, CR, LF); a quoted word runs to its closing quote
// (consumed), any other to the next blank. "" at the end of the text.
std::string ReadWordToken(const char** cursor);
// Blanks, an optional quote, an optional sign, decimal digits, an optional
// closing quote. 0 with digits, 1 without (out 0), -1 at the end of the text.
int ParseIntToken(const char** cursor, int& out);
// Blanks, an optional quote, "#" and hexadecimal digits (the last eight
// count), an optional closing quote; out = 0x00BBGGRR for "#RRGGBB". 3 with
// the cursor on the character when it is not "#".
int ParseColorToken(const char** cursor, int& out);

// How ASCII letters of a search compare.
enum class LetterCase : bool { Ignore, Exact };

// Replaces every non-overlapping occurrence of find, left to right from
// character boundaries. True when anything was replaced.
bool ReplaceAll(std::string& text, const std::string& find, const std::string& replacement, LetterCase letters);

void Int64ToString(std::string& out, int64_t value);
// An optional "-" and decimal digits up to the first other character; the
// value wraps modulo 2^64 when it does not fit. 0 with digits, else 1.
int ParseInt64(const std::string& text, int64_t& out);
int ParseUint64(const std::string& text, uint64_t& out);

// The game's private font file (data folder + name); set by the scenario loader.
extern std::string AdvFontPath;
std::string GetAdvFontPath();
