// Message boxes: an SDL message box when a real display is there, otherwise
// one line on stderr (a Yes/No question then answers No). The box is shown
// by a process of its own (this program again, started with
// kDialogBoxArgument), never by a fork of this one: the windowing library
// forks to show a box, and a child forked from a program with other threads
// can hang on a lock one of them held at the fork. The box's process is tied
// to the program while the box is up: a termination request takes the box
// down, and a killed program never leaves one behind. Once the program is
// asked to end, or has lost its display, boxes become stderr lines.
#include "platform/dialog.h"

#include <SDL.h>
#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/display_loss.h"
#include "platform/sdl/x11_box_focus.h"
#include "platform/termination.h"
#include "platform/text.h"

extern char** environ;

namespace platform {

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

bool printLine(DialogKind kind, const std::string& titleUtf8, const std::string& textUtf8) {
  std::string line = oneLine(titleUtf8) + ": " + oneLine(textUtf8);
  if (kind == DialogKind::YesNo) line += " [answered No: no display]";
  std::fprintf(stderr, "%s\n", line.c_str());
  std::fflush(stderr);
  return kind != DialogKind::YesNo;
}

// True when the system has the locale and it encodes text as UTF-8.
bool isUtf8Locale(const std::string& name) {
  locale_t loc = newlocale(LC_CTYPE_MASK, name.c_str(), static_cast<locale_t>(nullptr));
  if (!loc) return false;
  const char* codeset = nl_langinfo_l(CODESET, loc);
  const bool utf8 = codeset && std::strcmp(codeset, "UTF-8") == 0;
  freelocale(loc);
  return utf8;
}

// While a box is up, LC_ALL names a locale X11 draws UTF-8 in (the box's
// drawing reads the environment's locale); the caller's value comes back
// afterwards. Used in the box's process only, which has one thread.
class BoxLocale {
 public:
  BoxLocale() {
    const char* all = std::getenv("LC_ALL");
    const std::string wanted = boxLocaleFor(all, std::getenv("LC_CTYPE"), std::getenv("LANG"));
    if (wanted.empty()) return;
    changed_ = true;
    hadAll_ = all != nullptr;
    if (all) oldAll_ = all;
    setenv("LC_ALL", wanted.c_str(), 1);
  }
  ~BoxLocale() {
    if (!changed_) return;
    if (hadAll_)
      setenv("LC_ALL", oldAll_.c_str(), 1);
    else
      unsetenv("LC_ALL");
  }
  BoxLocale(const BoxLocale&) = delete;
  BoxLocale& operator=(const BoxLocale&) = delete;

 private:
  bool changed_ = false;
  bool hadAll_ = false;
  std::string oldAll_;
};

// The exit statuses of a box's process.
constexpr int kBoxYes = 0;
constexpr int kBoxNo = 1;
constexpr int kBoxNotShown = 2;
// What startBoxProcess answers when a termination request took the box down.
constexpr int kBoxTakenDown = -2;

const char* const kKindWords[] = {"fatal", "error", "information", "yesno"};

const char* kindWord(DialogKind kind) { return kKindWords[static_cast<int>(kind)]; }

bool kindOfWord(const char* word, DialogKind* kind) {
  for (int k = 0; k < 4; ++k)
    if (std::strcmp(word, kKindWords[k]) == 0) {
      *kind = static_cast<DialogKind>(k);
      return true;
    }
  return false;
}

// Waits for the box's process; a termination request kills it. Its exit
// status, kBoxTakenDown, or kBoxNotShown when it ended otherwise.
int waitForBox(pid_t pid) {
  const int watch = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
  bool killed = false;
  for (;;) {
    if (!killed && terminationRequested()) {
      ::kill(pid, SIGKILL);
      killed = true;
    }
    int status = 0;
    const pid_t ended = ::waitpid(pid, &status, killed ? 0 : WNOHANG);
    if (ended == pid) {
      if (watch >= 0) ::close(watch);
      if (killed) return kBoxTakenDown;
      return WIFEXITED(status) ? WEXITSTATUS(status) : kBoxNotShown;
    }
    if (ended < 0 && errno != EINTR) {
      if (watch >= 0) ::close(watch);
      return killed ? kBoxTakenDown : kBoxNotShown;
    }
    // Its end wakes the wait at once; a request is looked at every tenth of
    // a second (a signal caught on another thread does not wake this one).
    pollfd fd{watch, POLLIN, 0};
    ::poll(&fd, watch >= 0 ? 1 : 0, 100);
  }
}

// Starts this program again (whatever became of the file it was started
// from) as a box's process and waits for its answer. Spawn runs nothing of
// this process in the child before the new program: no fork handler, no
// allocation, no lock. A text too long for a command line is not shown in
// a box (the caller logs it).
int startBoxProcess(DialogKind kind, const std::string& title, const std::string& text) {
  const char* program = "/proc/self/exe";
  const std::string parent = std::to_string(::getpid());
  // It goes by this program's own name (in a process list).
  std::vector<char*> argv = {program_invocation_name,
                             const_cast<char*>(kDialogBoxArgument),
                             const_cast<char*>(parent.c_str()),
                             const_cast<char*>(kindWord(kind)),
                             const_cast<char*>(title.c_str()),
                             const_cast<char*>(text.c_str()),
                             nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attributes;
  if (posix_spawn_file_actions_init(&actions) != 0) return kBoxNotShown;
  if (posix_spawnattr_init(&attributes) != 0) {
    posix_spawn_file_actions_destroy(&actions);
    return kBoxNotShown;
  }
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  // The box's process starts with no signal blocked and the termination
  // signals' default actions (they end it).
  sigset_t none, termination;
  sigemptyset(&none);
  sigemptyset(&termination);
  for (int s : {SIGTERM, SIGINT, SIGHUP}) sigaddset(&termination, s);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setsigdefault(&attributes, &termination);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  pid_t pid = -1;
  const int spawned = posix_spawn(&pid, program, &actions, &attributes, argv.data(), environ);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return kBoxNotShown;
  return waitForBox(pid);
}

class SdlDialogSink final : public DialogSink {
 public:
  bool show(DialogKind kind, const std::string& title, const std::string& text) override {
    if (terminationRequested() || displayLost() || !displayAvailable()) return printLine(kind, title, text);
    // The box's text also goes to the log (stderr), where it outlives the box.
    std::fprintf(stderr, "zorbe: [%s] %s\n", oneLine(title).c_str(), oneLine(text).c_str());
    std::fflush(stderr);
    // A line wider than the screen is broken, so that the box fits it.
    int screenWidth = 0;
    SDL_DisplayMode mode{};
    if (SDL_WasInit(SDL_INIT_VIDEO) && SDL_GetDesktopDisplayMode(0, &mode) == 0) screenWidth = mode.w;
    const int answer = startBoxProcess(kind, title, wrapBoxText(text, boxColumnsFor(screenWidth)));
    // A box taken down by a termination request answered nothing.
    if (answer == kBoxTakenDown || terminationRequested()) return kind != DialogKind::YesNo;
    if (answer != kBoxYes && answer != kBoxNo) return printLine(kind, title, text);
    return answer == kBoxYes;
  }
};

// In the box's process: the child the windowing library forks to draw the
// box ends with it (it is killed when the program ends, and so must its
// child be). Only async-signal-safe calls here.
pid_t g_boxProcess = 0;
void tieBoxChild() {
  ::prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (::getppid() != g_boxProcess) ::_exit(kBoxNotShown);  // the box's process ended before the tie held
}

SdlDialogSink g_sdlDialogSink;
std::atomic<DialogSink*> g_sink{nullptr};

}  // namespace

std::string boxLocaleFor(const char* lcAll, const char* lcCtype, const char* lang) {
  std::string name;
  for (const char* v : {lcAll, lcCtype, lang})
    if (v && *v) {
      name = v;
      break;
    }
  if (name.empty()) name = "C";
  if (isUtf8Locale(name)) return std::string();
  // The language and territory ("ja_JP" of "ja_JP.eucJP@x") in UTF-8.
  const std::string language = name.substr(0, name.find_first_of(".@"));
  if (!language.empty() && language != "C" && language != "POSIX") {
    std::string utf8 = language + ".UTF-8";
    if (isUtf8Locale(utf8)) return utf8;
  }
  return "C.UTF-8";
}

namespace {

// The columns a character starting with `lead` takes: two for the wide
// (three- and four-byte) characters of East Asian text, else one.
size_t columnsOf(unsigned char lead) { return lead >= 0xE0 ? 2 : 1; }
size_t sequenceLength(unsigned char lead) { return lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1; }

}  // namespace

std::string wrapBoxText(const std::string& utf8, size_t columns) {
  if (columns < 8) columns = 8;
  std::string out;
  size_t start = 0;
  while (start <= utf8.size()) {
    const size_t end = std::min(utf8.find('\n', start), utf8.size());
    std::string line = utf8.substr(start, end - start);
    // Break the line until what is left fits.
    while (true) {
      size_t used = 0, i = 0, lastSpace = std::string::npos, cut = std::string::npos;
      while (i < line.size()) {
        const auto lead = static_cast<unsigned char>(line[i]);
        const size_t w = columnsOf(lead);
        if (used + w > columns) {
          cut = i;
          break;
        }
        if (lead == ' ') lastSpace = i;
        used += w;
        i += std::min(sequenceLength(lead), line.size() - i);
      }
      if (cut == std::string::npos) break;
      if (lastSpace != std::string::npos && lastSpace > 0) {
        out += line.substr(0, lastSpace) + "\n";
        line.erase(0, lastSpace + 1);
      } else {
        out += line.substr(0, cut) + "\n";
        line.erase(0, cut);
      }
    }
    out += line;
    if (end >= utf8.size()) break;
    out += '\n';
    start = end + 1;
  }
  return out;
}

size_t boxColumnsFor(int width) {
  if (width <= 0) return 100;
  // The box's frame and margins take some 80 dots.
  const int columns = (width - 80) / 8;
  return static_cast<size_t>(std::clamp(columns, 20, 100));
}

bool showDialog(DialogKind kind, const std::string& titleSjis, const std::string& textSjis) {
  DialogSink* s = g_sink.load(std::memory_order_acquire);
  return (s ? *s : static_cast<DialogSink&>(g_sdlDialogSink)).show(kind, sjisToUtf8(titleSjis), sjisToUtf8(textSjis));
}

bool askYesNo(const std::string& titleSjis, const std::string& textSjis) {
  return showDialog(DialogKind::YesNo, titleSjis, textSjis);
}

void setDialogSink(DialogSink* sink) { g_sink.store(sink, std::memory_order_release); }

DialogSink& realDialogSink() { return g_sdlDialogSink; }

int runDialogBoxProcess(int argc, char** argv) {
  DialogKind kind = DialogKind::Information;
  if (argc != 6 || std::strcmp(argv[1], kDialogBoxArgument) != 0 || !kindOfWord(argv[3], &kind)) return kBoxNotShown;
  // Killed when the program waiting for the answer ends; one that ended
  // already has nobody to answer.
  char* end = nullptr;
  const long parent = std::strtol(argv[2], &end, 10);
  if (end == argv[2] || *end != '\0') return kBoxNotShown;
  ::prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (::getppid() != static_cast<pid_t>(parent)) return kBoxNotShown;
  g_boxProcess = ::getpid();
  ::pthread_atfork(nullptr, &BoxKeyboardFocus::Forked, &tieBoxChild);

  SDL_MessageBoxButtonData yesNo[2] = {
      {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, 1, "\xe3\x81\xaf\xe3\x81\x84" /* はい */},
      {SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, 0, "\xe3\x81\x84\xe3\x81\x84\xe3\x81\x88" /* いいえ */}};
  SDL_MessageBoxButtonData ok[1] = {
      {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT | SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, 1, "OK"}};
  SDL_MessageBoxData data{};
  data.flags = kind == DialogKind::Fatal || kind == DialogKind::Error ? SDL_MESSAGEBOX_ERROR
               : kind == DialogKind::YesNo                            ? SDL_MESSAGEBOX_WARNING
                                                                      : SDL_MESSAGEBOX_INFORMATION;
  data.title = argv[4];
  data.message = argv[5];
  data.numbuttons = kind == DialogKind::YesNo ? 2 : 1;
  data.buttons = kind == DialogKind::YesNo ? yesNo : ok;
  int pressed = 0;
  BoxLocale locale;
  // The box takes the keyboard, also where no window manager gives it.
  BoxKeyboardFocus focus(std::getenv("SDL_VIDEODRIVER"));
  if (SDL_ShowMessageBox(&data, &pressed) != 0) return kBoxNotShown;
  return pressed == 1 ? kBoxYes : kBoxNo;
}

}  // namespace platform
