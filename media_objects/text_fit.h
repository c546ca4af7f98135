// Fitting a text into a box: the one helper every card, plate and question
// that draws a text of the game's (a scene title, a save date, the last
// message, a speaker's name) puts it through, so that no text runs over its
// box's border or into its neighbours, whatever the game wrote.
//
// The text is Shift-JIS (a lead byte and its trail byte are never parted);
// widths come from a measure the caller gives (the font's string width for
// the engine, a picture font's for the tools), so the rule is the same for
// every font. A box is `width` dots across and holds `maxLines` lines:
//   - a text that fits is kept as it is;
//   - a longer one is broken into lines: at a line feed, else after the last
//     space that keeps the line inside the box, else at the last character
//     that does (a line never starts with the blank it broke at, and a
//     closing bracket or stop takes the character before it along);
//   - the last line of a text that runs on past the box ends in "…" (cut at
//     a character so that the line and the ellipsis fit). A box too narrow
//     for even the ellipsis keeps what fits of the text without it.
#pragma once
#include <functional>
#include <string>
#include <vector>

// The width in dots of a Shift-JIS text on one line.
using TextMeasure = std::function<int(const std::string&)>;

// "…" in Shift-JIS.
inline constexpr char kSjisEllipsis[] = "\x81\x63";

struct FittedText {
  std::vector<std::string> lines;  // at most maxLines, each at most width wide
  bool cut = false;                // some of the text did not fit
};

FittedText FitTextInBox(const std::string& sjis, int width, int maxLines, const TextMeasure& measure);

// Each line of the text (up to a line feed) cut alone to `width` with an
// ellipsis, at most `maxLines` of them (the last ending in "…" when more
// lines follow): for boxes whose lines say different things (a date above
// a title).
FittedText FitEachLineInBox(const std::string& sjis, int width, int maxLines, const TextMeasure& measure);

// One line: the text, or its beginning with "…" when it is wider than
// `width` (empty for a width of 0 or less).
std::string FitTextToLine(const std::string& sjis, int width, const TextMeasure& measure);

class CText;

// Gives `t` (its font set up) the text kept inside a box of `width` dots and
// `maxLines` lines in its own font, for its plain layout (DrawLine), which
// then draws the fitted lines as they are. A text that opens with a bracket
// (whose later lines the plain layout indents by a wide blank) is fitted
// that much narrower. A width of 0 or less leaves the text as it is.
enum class BoxFit {
  Wrap,      // FitTextInBox
  EachLine,  // FitEachLineInBox
};
void SetTextInBox(CText& t, const std::string& sjis, int width, int maxLines, BoxFit fit = BoxFit::Wrap);

// How many bytes the character at `at` takes (2 for a Shift-JIS lead byte
// followed by a trail byte, else 1).
size_t SjisCharBytes(const std::string& text, size_t at);
