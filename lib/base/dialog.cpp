/*
 * Shows the player's messages as boxes or, during start-up, collects errors and shows them
 * together. The error calls check g_gathered.on: when it is off they open a box at once, when it
 * is on they log a new message and store it in g_gathered. Dialog_EndGathering, or a fatal or
 * script error before it, turns the store into one text and empties it, so a message is not shown
 * twice. Nothing here locks g_gathered, so calls that touch it must not overlap between threads.
 */
#include "lib/base/dialog.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "lib/base/player_text.h"
#include "platform/dialog.h"
#include "platform/text.h"

namespace DaDor {

namespace {

// Each break character becomes one blank, so a CR LF pair leaves two and the length stays the
// same.
std::string OneLine(std::string line) {
  for (char& c : line)
    if (c == '\n' || c == '\r') c = ' ';
  return line;
}

class StderrDialogs final : public platform::DialogSink {
 public:
  bool show(platform::DialogKind, const std::string& titleUtf8, const std::string& textUtf8) override {
    std::fprintf(stderr, "zorbe: [%s] %s\n", titleUtf8.c_str(), OneLine(textUtf8).c_str());
    std::fflush(stderr);
    return false;
  }
};

// What start-up gathered: file names, and the texts of other errors.
struct Gathered {
  bool on = false;
  std::vector<std::string> files;
  std::vector<std::string> errors;
};
Gathered g_gathered;

// A long list names this many files, then how many more there are.
constexpr size_t kListedFiles = 16;

// The gathered box's text; empty when nothing was gathered.
std::string GatheredText() {
  std::string text;
  if (!g_gathered.files.empty()) {
    text = PlayerText_Get(PlayerText::MissingFiles);
    for (size_t i = 0; i < g_gathered.files.size() && i < kListedFiles; ++i) text += "\n  " + g_gathered.files[i];
    // With 20 files, 16 are named and the last line is given the number 4; with exactly 16 there
    // is no such line.
    if (g_gathered.files.size() > kListedFiles)
      text +=
          "\n  " + PlayerText_Get(PlayerText::MoreMessages, {std::to_string(g_gathered.files.size() - kListedFiles)});
  }
  // The blank line goes only between parts: the first error gets none when no file is listed.
  for (const std::string& e : g_gathered.errors) text += (text.empty() ? "" : "\n\n") + e;
  return text;
}

void EndGathering() {
  g_gathered.on = false;
  g_gathered.files.clear();
  g_gathered.errors.clear();
}

void ShowErrorBox(const std::string& textSjis) {
  platform::showDialog(platform::DialogKind::Error, PlayerText_Title(PlayerText::TitleError), textSjis);
}

}  // namespace

void Dialog_ShowFatal(const std::string& textSjis) {
  std::string text = textSjis;
  if (g_gathered.on) {
    const std::string gathered = GatheredText();
    if (!gathered.empty()) text += "\n\n" + gathered;
    EndGathering();
  }
  platform::showDialog(platform::DialogKind::Fatal, PlayerText_Title(PlayerText::TitleFatal), text);
}

void Dialog_ShowScriptError(const std::string& textSjis) {
  std::string text = textSjis;
  if (g_gathered.on) {
    const std::string gathered = GatheredText();
    if (!gathered.empty()) text += "\n\n" + gathered;
    // With gathering off, a later Dialog_EndGathering returns at once and does not show the same
    // errors again.
    EndGathering();
  }
  platform::showDialog(platform::DialogKind::Fatal, PlayerText_Title(PlayerText::TitleScriptStopped), text);
}

// While gathering, the same error told again (a layout file that several
// start-up steps read) is neither logged nor listed again: once is enough.
void Dialog_ShowError(const std::string& textSjis) {
  if (!g_gathered.on) return ShowErrorBox(textSjis);
  if (std::find(g_gathered.errors.begin(), g_gathered.errors.end(), textSjis) != g_gathered.errors.end()) return;
  Dialog_LogLine("error", textSjis);
  g_gathered.errors.push_back(textSjis);
}

void Dialog_ShowMissingFile(const std::string& pathSjis, const std::string& textSjis) {
  if (!g_gathered.on) return ShowErrorBox(textSjis);
  // Compared by path alone: a second message about the same file is dropped even if its text
  // differs.
  if (std::find(g_gathered.files.begin(), g_gathered.files.end(), pathSjis) != g_gathered.files.end()) return;
  Dialog_LogLine("error", textSjis);
  g_gathered.files.push_back(pathSjis);
}

void Dialog_BeginGathering() {
  // Drops anything left from a gathering that was never ended.
  EndGathering();
  g_gathered.on = true;
}

void Dialog_EndGathering() {
  if (!g_gathered.on) return;
  const std::string text = GatheredText();
  // Emptied before the box opens, so an error raised while it is up gets a box of its own.
  EndGathering();
  if (!text.empty()) ShowErrorBox(text);
}

void Dialog_ShowInformation(const std::string& textSjis) {
  platform::showDialog(platform::DialogKind::Information, PlayerText_Title(PlayerText::TitleInformation), textSjis);
}

void Dialog_LogWarning(const std::string& textSjis) { Dialog_LogLine("warning", textSjis); }

void Dialog_LogLine(const char* label, const std::string& textSjis) {
  std::fprintf(stderr, "zorbe: [%s] %s\n", label, OneLine(platform::sjisToUtf8(textSjis)).c_str());
  std::fflush(stderr);
}

void Dialog_SetStderrOnly(bool on) {
  // Static because the platform is given its address and uses it after this call has returned.
  static StderrDialogs stderrDialogs;
  platform::setDialogSink(on ? &stderrDialogs : nullptr);
}

bool Dialog_IsBoxProcess(int argc, char** argv) {
  return argc >= 2 && std::strcmp(argv[1], platform::kDialogBoxArgument) == 0;
}

int Dialog_RunBoxProcess(int argc, char** argv) { return platform::runDialogBoxProcess(argc, argv); }

}  // namespace DaDor
