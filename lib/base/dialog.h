// Message boxes for the engine: a fatal-error box titled "致命的エラー" and an
// information box titled "情報". Texts are Shift-JIS. The box is shown by the
// platform's dialog service (a real box with a display, one stderr line
// without); the call returns when the player has closed it.
#pragma once
#include <string>

namespace DaDor {

void Dialog_ShowFatal(const std::string& textSjis);
void Dialog_ShowInformation(const std::string& textSjis);
// A warning the program goes on from: one line on stderr, "zorbe: [warning]
// text" (UTF-8), no box.
void Dialog_LogWarning(const std::string& textSjis);
// On: every box (the engine's and the library's) becomes one line on stderr,
// "zorbe: [title] text", and answers No, so that a headless run never waits
// for a player. Off: boxes are shown again.
void Dialog_SetStderrOnly(bool on);

}  // namespace DaDor
