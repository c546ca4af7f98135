// The library log: "Log.txt", UTF-16LE with a byte-order mark, lines ended by
// CR LF, each line starting with the milliseconds since the log was opened
// ("%d:") and one tab per indentation level.
//
// Every entry returns -1 so that a failing function can return the result of
// logging its reason. An entry that carries an error code records it as the
// last error even while the log is off. An entry that does not end with a
// line feed leaves the line open: the next entry continues it without a new
// prefix. Line feeds become CR LF up to the first one already preceded by a
// CR; from there on the text is written unchanged.
//
// The copy on stderr (ZORBE_LOG_STDERR) is read beside the program's own
// lines there: it leaves a line open only for a piece that waits for its
// result ("...", a space: "ファイルアクセス処理の初期化..." then "成功");
// any other piece gets its line end at once, so that no line of the
// program's own (a --debug warning, a box's text) is written onto it, and
// the piece that continues it starts a line of its own.
#pragma once
#include <string>
#include <vector>

namespace DaDor {

int Log_AddEntryCore(int errorCode, const char16_t* text);
int Log_AddTextDirect(const char16_t* text);
int Log_AddTextWide(const char16_t* text);
int Log_AddText(const char* textCurrentCode);
int Log_AddTextShiftJis(const char* textSjis);
int Log_AddTextWithErrorCode(int errorCode, const char16_t* text);
// Shift_JIS printf format; string arguments in the current code.
int Log_FormatChar(const char* formatSjis, ...);
// UTF-16 printf format; %s arguments in the current (narrow) code.
int Log_FormatWide(const char16_t* format, ...);
// UTF-16 printf format; %s arguments UTF-16.
int Log_FormatLine(const char16_t* format, ...);
// UTF-16 printf format (%s arguments UTF-16), recorded as the last error.
int Log_FormatWithErrorCode(int errorCode, const char16_t* format, ...);
// A path as the log shows it: the library's full paths and the game's names
// keep the Windows separator, the log shows the system's ('/'), doubled
// separators folded (a network path's leading pair stays).
std::u16string Log_ShownPath(const char16_t* path);
int Log_IndentIn();
int Log_IndentOut();
int Log_SetEnabled(int on);
// Opens (deletes and creates) the log file; 0, -1 on failure.
int Log_MakeFileName();

// The folder the log file is written to (UTF-8, '/'-separated); null or
// empty means the current directory.
int Log_SetFolder(const char* nativeFolder);
// Forgets the open file: the next entry starts a new one.
int Log_Close();
int Log_GetIndent();

// The on-screen log: while it is on, the latest kLogOnScreenLines lines are
// kept (also while the file log is off) and every present draws them over
// the frame, top left, one below the other, through the drawer the font
// layer installs (it draws one line at (x, y) and returns its pitch).
constexpr int kLogOnScreenLines = 24;
using LogLineDrawer = int (*)(int x, int y, const char16_t* line);
int Log_SetOnScreen(int on);
int Log_IsOnScreenEnabled();
int Log_SetOnScreenDrawer(LogLineDrawer drawer);  // null: nothing is drawn
// The kept lines, oldest first; returns their count.
int Log_GetOnScreenLines(std::vector<std::u16string>* out);
// Draws the kept lines; -1 when the on-screen log is off or has no drawer.
int Log_DrawOnScreen();

}  // namespace DaDor
