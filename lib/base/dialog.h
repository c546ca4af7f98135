// Message boxes for the engine, titled by what happens next: a fatal box
// ("致命的エラー") when the program ends after it, an error box ("エラー")
// when something failed and the program goes on, an information box
// ("情報") when nothing failed. The titles come from the player text table
// (with English beside them unless the locale is Japanese); texts are
// Shift-JIS. The box is shown by the platform's dialog service (a real box
// with a display, one stderr line without); the call returns when the
// player has closed it.
#pragma once
#include <string>

namespace DaDor {

void Dialog_ShowFatal(const std::string& textSjis);
void Dialog_ShowError(const std::string& textSjis);
// A script error: the story stops while the menus, the system screens and
// the frames go on (a fatal box's sign, with a title that says so).
void Dialog_ShowScriptError(const std::string& textSjis);
void Dialog_ShowInformation(const std::string& textSjis);
// A file of the game that is missing or cannot be read: an error box with
// `textSjis`, or, while start-up messages are gathered, one line naming
// `pathSjis` (as it is to be shown) in the gathered box.
void Dialog_ShowMissingFile(const std::string& pathSjis, const std::string& textSjis);

// Start-up: from Begin to End, error boxes are not shown one by one but
// gathered (each still goes to stderr at once) and End shows them in one
// error box: the files that are missing or cannot be read in a list, then
// the other errors. A fatal box while gathering shows its text with
// everything gathered so far, and ends the gathering. Information boxes
// and questions are shown as they come.
void Dialog_BeginGathering();
void Dialog_EndGathering();
// A warning the program goes on from: one line on stderr, "zorbe: [warning]
// text" (UTF-8), no box.
void Dialog_LogWarning(const std::string& textSjis);
// One line on stderr, "zorbe: [label] text" (the text's line breaks become
// blanks, Shift-JIS becomes UTF-8): a message with nobody to show it to.
void Dialog_LogLine(const char* label, const std::string& textSjis);
// On: every box (the engine's and the library's) becomes one line on stderr,
// "zorbe: [title] text", and answers No, so that a headless run never waits
// for a player. Off: boxes are shown again.
void Dialog_SetStderrOnly(bool on);

// A box is shown by a process of its own: this program started again with a
// command line of the box's (see platform/dialog.h). True for such a command
// line; the program then only runs Dialog_RunBoxProcess and ends with the
// exit status it returns.
bool Dialog_IsBoxProcess(int argc, char** argv);
int Dialog_RunBoxProcess(int argc, char** argv);

}  // namespace DaDor
