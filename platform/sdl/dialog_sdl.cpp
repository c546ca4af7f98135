// Message boxes: an SDL message box when a real display is there, otherwise
// one line on stderr (a Yes/No question then answers No). SDL shows the box
// in a forked child (or a helper program) and waits for it: the child is
// tied to the program while the box is up, so that a termination request
// takes the box down and the program never leaves one behind. Once the
// program is asked to end, or has lost its display, boxes become stderr
// lines.
#include "platform/dialog.h"

#include <SDL.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "platform/display_loss.h"
#include "platform/termination.h"
#include "platform/text.h"

namespace platform {

const char* const kFatalTitleSjis = "\x92\x76\x96\xbd\x93\x49\x83\x47\x83\x89\x81\x5b" /* 致命的エラー */;
const char* const kInformationTitleSjis = "\x8f\xee\x95\xf1" /* 情報 */;

namespace {

bool isHeadlessDriver(const char* name) {
  return name && (std::strcmp(name, "dummy") == 0 || std::strcmp(name, "offscreen") == 0);
}

// True when the video subsystem comes up on a driver that can show windows.
// The subsystem is released again unless someone else had started it.
bool displayAvailable() {
  if (SDL_WasInit(SDL_INIT_VIDEO)) return !isHeadlessDriver(SDL_GetCurrentVideoDriver());
  if (isHeadlessDriver(std::getenv("SDL_VIDEODRIVER"))) return false;
  const char* x = std::getenv("DISPLAY");
  const char* w = std::getenv("WAYLAND_DISPLAY");
  if ((!x || !*x) && (!w || !*w)) return false;
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return false;
  bool ok = !isHeadlessDriver(SDL_GetCurrentVideoDriver());
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
  return ok;
}

std::string oneLine(std::string s) {
  for (char& c : s)
    if (c == '\n' || c == '\r') c = ' ';
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

bool printLine(DialogKind kind, const std::string& titleSjis, const std::string& textSjis) {
  std::string line = oneLine(sjisToUtf8(titleSjis)) + ": " + oneLine(sjisToUtf8(textSjis));
  if (kind == DialogKind::YesNo) line += " [answered No: no display]";
  std::fprintf(stderr, "%s\n", line.c_str());
  std::fflush(stderr);
  return kind != DialogKind::YesNo;
}

class SdlDialogSink final : public DialogSink {
 public:
  bool show(DialogKind kind, const std::string& titleSjis, const std::string& textSjis) override {
    if (terminationRequested() || displayLost() || !displayAvailable()) return printLine(kind, titleSjis, textSjis);
    // The box's text also goes to the log (stderr), where it outlives the box.
    std::fprintf(stderr, "zorbe: [%s] %s\n", oneLine(sjisToUtf8(titleSjis)).c_str(),
                 oneLine(sjisToUtf8(textSjis)).c_str());
    std::fflush(stderr);
    std::string title = sjisToUtf8(titleSjis);
    std::string text = sjisToUtf8(textSjis);
    SDL_MessageBoxButtonData yesNo[2] = {
        {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, 1, "\xe3\x81\xaf\xe3\x81\x84" /* はい */},
        {SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, 0, "\xe3\x81\x84\xe3\x81\x84\xe3\x81\x88" /* いいえ */}};
    SDL_MessageBoxButtonData ok[1] = {
        {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT | SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, 1, "OK"}};
    SDL_MessageBoxData data{};
    data.flags = kind == DialogKind::Fatal ? SDL_MESSAGEBOX_ERROR : SDL_MESSAGEBOX_INFORMATION;
    data.title = title.c_str();
    data.message = text.c_str();
    data.numbuttons = kind == DialogKind::YesNo ? 2 : 1;
    data.buttons = kind == DialogKind::YesNo ? yesNo : ok;
    int pressed = 0;
    int shown = 0;
    {
      ForkedChildrenEndWithUs tie;
      shown = SDL_ShowMessageBox(&data, &pressed);
    }
    // A box taken down by a termination request answered nothing.
    if (shown != 0) return printLine(kind, titleSjis, textSjis);
    if (terminationRequested()) return kind != DialogKind::YesNo;
    return pressed == 1;
  }
};

SdlDialogSink g_real;
std::atomic<DialogSink*> g_sink{nullptr};

}  // namespace

bool showDialog(DialogKind kind, const std::string& titleSjis, const std::string& textSjis) {
  DialogSink* s = g_sink.load(std::memory_order_acquire);
  return (s ? *s : static_cast<DialogSink&>(g_real)).show(kind, titleSjis, textSjis);
}

void showFatal(const std::string& textSjis) { showDialog(DialogKind::Fatal, kFatalTitleSjis, textSjis); }

void showInformation(const std::string& textSjis) {
  showDialog(DialogKind::Information, kInformationTitleSjis, textSjis);
}

bool askYesNo(const std::string& titleSjis, const std::string& textSjis) {
  return showDialog(DialogKind::YesNo, titleSjis, textSjis);
}

void setDialogSink(DialogSink* sink) { g_sink.store(sink, std::memory_order_release); }

DialogSink& realDialogSink() { return g_real; }

}  // namespace platform
