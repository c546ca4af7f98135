#include "media_objects/text_fit.h"

#include <algorithm>
#include <string>
#include <vector>

#include "lib/base/sjis.h"
#include "media_objects/text_object.h"

namespace {

// The longest beginning of `text` from `from` (up to `end`) that, followed
// by `tail`, is at most `width` wide; its end.
size_t FittingEnd(const std::string& text, size_t from, size_t end, const std::string& tail, int width,
                  const TextMeasure& measure) {
  size_t fit = from;
  for (size_t i = from; i < end;) {
    const size_t next = i + SjisCharBytes(text, i);
    if (next > end || measure(text.substr(from, next - from) + tail) > width) break;
    fit = i = next;
  }
  return fit;
}

// Marks that never start a line (closing brackets, stops, ASCII closers):
// the character before them goes down with them.
bool StartsWithNoLineStart(const std::string& text, size_t at) {
  static const char* const kMarks[] = {"\x81\x76" /* 」 */,
                                       "\x81\x78" /* 』 */,
                                       "\x81\x6a" /* ） */,
                                       "\x81\x7a" /* 】 */,
                                       "\x81\x41" /* 、 */,
                                       "\x81\x42" /* 。 */,
                                       "\x81\x49" /* ！ */,
                                       "\x81\x48" /* ？ */,
                                       ")",
                                       ",",
                                       ".",
                                       "!",
                                       "?"};
  for (const char* mark : kMarks)
    if (text.compare(at, std::char_traits<char>::length(mark), mark) == 0) return true;
  return false;
}

void TrimTrailingBlanks(std::string& line) {
  while (!line.empty() && line.back() == ' ') line.pop_back();
}

std::string JoinFittedLines(const FittedText& fitted) {
  std::string joined;
  for (const std::string& line : fitted.lines) {
    if (!joined.empty()) joined += '\n';
    joined += line;
  }
  return joined;
}

}  // namespace

size_t SjisCharBytes(const std::string& text, size_t at) { return DaDor::Sjis_CharBytes(text.data(), at, text.size()); }

FittedText FitTextInBox(const std::string& sjis, int width, int maxLines, const TextMeasure& measure) {
  FittedText out;
  if (width <= 0 || maxLines <= 0) {
    out.cut = !sjis.empty();
    return out;
  }
  size_t at = 0;
  while (at < sjis.size()) {
    size_t hard = sjis.find('\n', at);
    if (hard == std::string::npos) hard = sjis.size();
    const size_t fit = FittingEnd(sjis, at, hard, "", width, measure);
    if (fit == at && at < hard) {
      // Not one character fits: the box shows nothing more.
      out.cut = true;
      return out;
    }
    // Where this line ends and the next begins.
    size_t lineEnd = fit, next = fit;
    if (fit == hard) {
      next = hard < sjis.size() ? hard + 1 : hard;
    } else if (sjis[fit] == ' ') {
      next = fit + 1;
    } else {
      // After the last blank of the line, when there is one past its start.
      std::vector<size_t> starts;  // where the line's characters start
      for (size_t i = at; i < fit; i += SjisCharBytes(sjis, i)) {
        if (sjis[i] == ' ' && i > at) lineEnd = next = i;
        starts.push_back(i);
      }
      if (next != fit) {
        ++next;
      } else {
        // Else before the character that the marks at the break follow (a
        // stop and a closing bracket go down with it), unless the line is
        // all marks.
        size_t cut = fit, k = starts.size();
        while (k > 1 && StartsWithNoLineStart(sjis, cut)) cut = starts[--k];
        if (!StartsWithNoLineStart(sjis, cut)) lineEnd = next = cut;
      }
    }
    while (next < sjis.size() && sjis[next] == ' ' && fit != hard) ++next;
    const bool more = next < sjis.size();
    if (more && static_cast<int>(out.lines.size()) + 1 == maxLines) {
      // The last line the box holds: as much of what is left as fits before
      // the ellipsis.
      out.cut = true;
      std::string line;
      const size_t withEllipsis = FittingEnd(sjis, at, hard, kSjisEllipsis, width, measure);
      if (measure(kSjisEllipsis) <= width) {
        line = sjis.substr(at, withEllipsis - at);
        TrimTrailingBlanks(line);
        line += kSjisEllipsis;
      } else {
        line = sjis.substr(at, fit - at);
      }
      out.lines.push_back(line);
      return out;
    }
    std::string line = sjis.substr(at, lineEnd - at);
    // Blanks at a break go; a line that ends where the text does keeps them.
    if (fit != hard) TrimTrailingBlanks(line);
    out.lines.push_back(line);
    at = next;
  }
  return out;
}

FittedText FitEachLineInBox(const std::string& sjis, int width, int maxLines, const TextMeasure& measure) {
  FittedText out;
  size_t at = 0;
  while (at < sjis.size()) {
    size_t end = sjis.find('\n', at);
    if (end == std::string::npos) end = sjis.size();
    const bool last = static_cast<int>(out.lines.size()) + 1 >= maxLines;
    const bool more = end < sjis.size();
    if (maxLines <= 0 || width <= 0) {
      out.cut = true;
      break;
    }
    // The last line the box holds takes the rest, so that it shows the cut.
    const FittedText line = FitTextInBox(last ? sjis.substr(at) : sjis.substr(at, end - at), width, 1, measure);
    out.lines.push_back(line.lines.empty() ? std::string() : line.lines.front());
    out.cut = out.cut || line.cut;
    if (last) {
      out.cut = out.cut || more;
      break;
    }
    at = end + 1;
  }
  return out;
}

std::string FitTextToLine(const std::string& sjis, int width, const TextMeasure& measure) {
  const FittedText fitted = FitTextInBox(sjis, width, 1, measure);
  return fitted.lines.empty() ? std::string() : fitted.lines.front();
}

void SetTextInBox(CText& t, const std::string& sjis, int width, int maxLines, BoxFit fit) {
  t.SetText(sjis);
  if (width <= 0) return;
  const int font = t.FontHandle();
  t.maxLineBytes = 4095;
  t.maxLines = std::max(1, maxLines);
  // Without a font (none could be set up) a wide character counts the text's
  // size and a narrow one half of it, so the layout stays sane.
  const int size = std::max(1, static_cast<int>(t.fontSize));
  const TextMeasure measure = [font, size](const std::string& s) {
    return font != -1 ? CText::MeasureString(s, font) : static_cast<int>(s.size()) * size / 2;
  };
  const int indent = t.Indent() ? measure("\x81\x40" /* 全角空白 */) : 0;
  const FittedText fitted = fit == BoxFit::Wrap ? FitTextInBox(sjis, width - indent, t.maxLines, measure)
                                                : FitEachLineInBox(sjis, width - indent, t.maxLines, measure);
  t.SetText(JoinFittedLines(fitted));
}
