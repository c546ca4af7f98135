/*
 * Formats log entries as UTF-16 and appends them to a text file, with optional copies to stderr
 * and to a short list of lines drawn on the screen. The text and printf entry points convert their
 * input and end in Log_AddEntryCore, which opens the file when needed, adds prefix and line ends,
 * and writes. One LogState with its lock holds the settings, whether a line is still open, and the
 * screen lines. No file handle is kept between entries: logOpen just says that the file was begun.
 */
#include "lib/base/log.h"

#include <algorithm>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "lib/base/base.h"
#include "lib/base/charcode.h"
#include "lib/base/critsect.h"
#include "lib/base/library_options.h"
#include "lib/base/system.h"
#include "platform/text.h"

namespace DaDor {
namespace {

// midLine and screenLineOpen are separate because the screen copy goes on while the file is off;
// each says whether its own last line still waits for a line feed.
struct LogState {
  CritSect lock;
  int logOff = 0;
  int logOpen = 0;
  int indent = 0;
  int midLine = 0;
  int startTime = 0;
  std::u16string fileName = u"Log.txt";
  std::string folder;  // empty: the current directory
  // The on-screen log: the latest lines (without their time prefix), the
  // last one possibly still open.
  int onScreen = 0;
  std::deque<std::u16string> screenLines;
  int screenLineOpen = 0;
  LogLineDrawer drawer = nullptr;
};

// Keeps the entry's text for the on-screen log (lock held).
void keepForScreen(LogState& s, std::u16string_view body) {
  for (char16_t c : body) {
    // A line is started by the first character after a feed, not by the feed itself, so a finished
    // line leaves no empty one below it. A blank line still gets its place, because its own feed
    // passes here too.
    if (!s.screenLineOpen) {
      s.screenLines.emplace_back();
      while (s.screenLines.size() > static_cast<size_t>(kLogOnScreenLines)) s.screenLines.pop_front();
      s.screenLineOpen = 1;
    }
    if (c == u'\n') {
      s.screenLineOpen = 0;
    } else if (c != u'\r') {
      s.screenLines.back().push_back(c == u'\t' ? u' ' : c);
    }
  }
}

// Allocated once and not deleted, so code that logs from static destructors still finds a live
// state and lock.
LogState& logState() {
  static LogState* s = [] {
    auto* st = new LogState();
    CritSect_Init(&st->lock);
    return st;
  }();
  return *s;
}

struct LogLock {
  explicit LogLock(LogState& s) : s_(s) { CritSect_Enter(&s_.lock, __FILE__, __LINE__); }
  ~LogLock() { CritSect_Leave(&s_.lock); }
  LogState& s_;
};

int milliCount() { return System_GetMilliCount(); }

int currentCodePage() { return Base_GetCurrentCharCode(); }

std::string logPath(const LogState& s) {
  std::string path = s.folder;
  if (!path.empty() && path.back() != '/') path += '/';
  path += platform::utf16ToUtf8(s.fileName);
  return path;
}

int openLocked(LogState& s) {
  // While the log is off this also reports 0, though no file is made.
  if (s.logOpen || s.logOff) return 0;
  std::string path = logPath(s);
  // The old log goes first because mode "x" refuses a name that still exists: the log begins as a
  // new file or not at all.
  std::remove(path.c_str());
  FILE* f = std::fopen(path.c_str(), "wbx");
  // logOpen is still 0 on the failing ways out, so a later entry tries again.
  if (!f) return -1;
  static const unsigned char bom[2] = {0xFF, 0xFE};
  bool ok = std::fwrite(bom, 1, 2, f) == 2;
  ok = std::fclose(f) == 0 && ok;
  if (!ok) return -1;
  s.indent = 0;
  s.midLine = 0;
  s.startTime = milliCount();
  s.logOpen = 1;
  return 0;
}

// Low byte first on any processor, to match the mark FF FE at the file's start: U+3042 is written
// as 42 30.
void appendUnits(std::string& bytes, const std::u16string& units) {
  for (char16_t c : units) {
    bytes.push_back(static_cast<char>(c & 0xFF));
    bytes.push_back(static_cast<char>(c >> 8));
  }
}

// Text in a code page as UTF-16.
std::u16string toWide(const char* text, int codePage) {
  if (!text) return {};
  // A narrow character never needs more UTF-16 units than it has bytes.
  size_t units = std::strlen(text) + 1;
  // Twice this count is passed on as an int byte size; longer text is dropped whole rather than
  // overflow it.
  if (units > size_t(INT32_MAX / 2)) return {};
  std::u16string out(units, u'\0');
  CharCode_ConvertString(text, codePage, out.data(), static_cast<int>(units * 2), kCodePageUtf16LE);
  // Cuts the buffer at its terminator, so the unused units do not reach the log.
  out.resize(std::char_traits<char16_t>::length(out.c_str()));
  return out;
}

// printf into `units` characters (terminator included), then a line feed.
// The buffer holds one more unit, so a full result still takes its line feed.
std::u16string formatLine(const void* format, int formatCodePage, int wide, int units, va_list args) {
  if (formatCodePage == kCodePageUtf16LE) {
    std::u16string buf(static_cast<size_t>(units) + 1, u'\0');
    int n =
        CharCode_VFormat(kCodePageUtf16LE, wide, currentCodePage(), kCodePageUtf16LE, buf.data(), units, format, args);
    // A failed format still yields a line, empty but for its feed.
    if (n < 0) n = 0;
    buf.resize(static_cast<size_t>(n));
    buf.push_back(u'\n');
    return buf;
  }
  std::string buf(static_cast<size_t>(units) + 1, '\0');
  int n = CharCode_VFormat(formatCodePage, wide, currentCodePage(), kCodePageUtf16LE, buf.data(), units, format, args);
  if (n < 0) n = 0;
  buf.resize(static_cast<size_t>(n));
  buf.push_back('\n');
  return toWide(buf.c_str(), formatCodePage);
}

// The stderr copy of a piece (its line ends as log.h says), written.
void copyToStderr(std::u16string_view piece) {
  std::string utf8 = platform::utf16ToUtf8(std::u16string(piece));
  const char16_t last = piece.empty() ? u'\n' : piece.back();
  // "loading..." and "result: " stay open for what follows; "done" gets its feed at once.
  const bool awaiting = last == u'.' || last == u' ' || last == u'\t';
  if (last != u'\n' && !awaiting) utf8.push_back('\n');
  std::fwrite(utf8.data(), 1, utf8.size(), stderr);
}

}  // namespace

std::u16string Log_ShownPath(const char16_t* path) {
  std::u16string out;
  if (!path) return out;
  for (const char16_t* p = path; *p; ++p) {
    // The size test below spares the second character, so \\host\\a comes out as //host/a; a third
    // leading separator is folded.
    const char16_t c = *p == u'\\' ? u'/' : *p;
    // A doubled separator is folded, but for the leading pair.
    if (c == u'/' && out.size() > 1 && out.back() == u'/') continue;
    out.push_back(c);
  }
  return out;
}

int Log_AddEntryCore(int errorCode, const char16_t* text) {
  // The last error is kept also while the log is off.
  if (errorCode != 0) System_SetLastError(errorCode, text);
  LogState& s = logState();
  LogLock lock(s);
  if (s.onScreen) keepForScreen(s, text ? std::u16string_view(text) : std::u16string_view());
  const bool debugOutput = LibraryOptions_Get().logToStderr;
  if (s.logOff) {
    // A developer's stderr copy goes on while the program keeps no log file.
    if (debugOutput && text) copyToStderr(text);
    return -1;
  }
  if (!s.logOpen && openLocked(s) != 0) return -1;
  std::u16string line;
  if (!s.midLine) {
    char prefix[24];
    std::snprintf(prefix, sizeof prefix, "%d:", milliCount() - s.startTime);
    for (const char* p = prefix; *p; ++p) line.push_back(char16_t(*p));
    line.append(static_cast<size_t>(s.indent), u'\t');
  }
  const std::u16string_view body = text ? std::u16string_view(text) : std::u16string_view();
  size_t i = 0;
  for (; i < body.size(); ++i) {
    char16_t c = body[i];
    if (c == u'\n') {
      // "a\nb\r\nc\n" leaves the loop at the second feed: "a" gets its CR, and "\nc\n" is then
      // appended as it stands.
      if (i > 0 && body[i - 1] == u'\r') break;  // already CR LF: the rest stays as it is
      line.push_back(u'\r');
    }
    line.push_back(c);
  }
  line.append(body.substr(i));
  // An empty entry counts as unfinished too: it can leave a line with just its prefix, which the
  // next entry continues.
  s.midLine = body.empty() || body.back() != u'\n';

  std::string bytes;
  bytes.reserve(line.size() * 2);
  appendUnits(bytes, line);
  std::string path = logPath(s);
  // Opened and closed for each entry, so what was logged has left the program's buffers should it
  // crash afterwards.
  if (FILE* f = std::fopen(path.c_str(), "ab")) {
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
  }
  if (debugOutput) copyToStderr(line);
  return -1;
}

int Log_AddTextDirect(const char16_t* text) { return Log_AddEntryCore(0, text); }

int Log_AddTextWide(const char16_t* text) { return Log_AddEntryCore(0, text); }

int Log_AddText(const char* textCurrentCode) {
  // Null text becomes an empty string in toWide and is logged as an empty entry.
  return Log_AddEntryCore(0, toWide(textCurrentCode, currentCodePage()).c_str());
}

int Log_AddTextShiftJis(const char* textSjis) {
  return Log_AddEntryCore(0, toWide(textSjis, kCodePageShiftJis).c_str());
}

int Log_AddTextWithErrorCode(int errorCode, const char16_t* text) { return Log_AddEntryCore(errorCode, text); }

int Log_FormatChar(const char* formatSjis, ...) {
  if (!formatSjis) return -1;
  va_list args;
  va_start(args, formatSjis);
  // 2048 counts bytes here, so two-byte Shift-JIS characters fit about half as many.
  std::u16string line = formatLine(formatSjis, kCodePageShiftJis, 0, 2048, args);
  va_end(args);
  return Log_AddEntryCore(0, line.c_str());
}

int Log_FormatWide(const char16_t* format, ...) {
  if (!format) return -1;
  va_list args;
  va_start(args, format);
  std::u16string line = formatLine(format, kCodePageUtf16LE, 0, 1024, args);
  va_end(args);
  return Log_AddTextWide(line.c_str());
}

int Log_FormatLine(const char16_t* format, ...) {
  if (!format) return -1;
  va_list args;
  va_start(args, format);
  std::u16string line = formatLine(format, kCodePageUtf16LE, 1, 2048, args);
  va_end(args);
  return Log_AddEntryCore(0, line.c_str());
}

int Log_FormatWithErrorCode(int errorCode, const char16_t* format, ...) {
  if (!format) return -1;
  va_list args;
  va_start(args, format);
  std::u16string line = formatLine(format, kCodePageUtf16LE, 1, 1024, args);
  va_end(args);
  return Log_AddTextWithErrorCode(errorCode, line.c_str());
}

int Log_IndentIn() {
  LogState& s = logState();
  LogLock lock(s);
  s.indent += 1;
  return 0;
}

int Log_IndentOut() {
  LogState& s = logState();
  LogLock lock(s);
  // Floored at 0 because the count is cast to a size for the tabs; a negative one would turn into
  // a huge length.
  if (s.indent > 0) s.indent -= 1;
  return 0;
}

int Log_SetEnabled(int on) {
  LogState& s = logState();
  LogLock lock(s);
  // logOpen is left alone, so a log switched off and on again carries on in the same file.
  s.logOff = on ? 0 : 1;
  return 0;
}

int Log_MakeFileName() {
  LogState& s = logState();
  LogLock lock(s);
  return openLocked(s);
}

int Log_SetFolder(const char* nativeFolder) {
  LogState& s = logState();
  LogLock lock(s);
  s.folder = nativeFolder ? nativeFolder : "";
  return 0;
}

int Log_Close() {
  LogState& s = logState();
  LogLock lock(s);
  // There is no handle to close. With this cleared, the next entry that is written passes through
  // openLocked, which deletes the file of that name and restarts clock and indent.
  s.logOpen = 0;
  s.midLine = 0;
  return 0;
}

int Log_GetIndent() {
  LogState& s = logState();
  LogLock lock(s);
  return s.indent;
}

int Log_SetOnScreen(int on) {
  LogState& s = logState();
  LogLock lock(s);
  s.onScreen = on ? 1 : 0;
  if (!s.onScreen) {
    s.screenLines.clear();
    s.screenLineOpen = 0;
  }
  return 0;
}

int Log_IsOnScreenEnabled() { return logState().onScreen; }

int Log_SetOnScreenDrawer(LogLineDrawer drawer) {
  LogState& s = logState();
  LogLock lock(s);
  s.drawer = drawer;
  return 0;
}

int Log_GetOnScreenLines(std::vector<std::u16string>* out) {
  LogState& s = logState();
  LogLock lock(s);
  if (out) out->assign(s.screenLines.begin(), s.screenLines.end());
  return static_cast<int>(s.screenLines.size());
}

int Log_DrawOnScreen() {
  LogState& s = logState();
  std::vector<std::u16string> lines;
  LogLineDrawer drawer;
  {
    LogLock lock(s);
    if (!s.onScreen || !s.drawer) return -1;
    // Lines and drawer are copied under one lock, so the drawer checked above is the one called
    // below.
    lines.assign(s.screenLines.begin(), s.screenLines.end());
    drawer = s.drawer;
  }
  // Drawn outside the lock: the drawing may log.
  int y = 0;
  // A drawer that returns 0 or less still moves down one pixel: pitches 16, 0 and 16 put the lines
  // at y 0, 16 and 17.
  for (const std::u16string& line : lines) y += std::max(1, drawer(0, y, line.c_str()));
  return 0;
}

}  // namespace DaDor
