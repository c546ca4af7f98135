// Real message boxes on a private Xvfb, shown while another thread of the
// program keeps taking the C library's locale lock (as any thread of the
// program may, converting text). A box shown in a child forked from this
// process found the lock held at the fork and waited for it for ever: no box
// came up and the caller hung. The test presses the box's key once its
// window is up and reads the answer; a box that does not come up is taken
// down by a termination request (so that the test ends) and fails the case.
// Skipped when Xvfb or the X client libraries are missing.
#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <locale.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/dialog.h"
#include "platform/termination.h"
#include "tests/support/env_var.h"
#include "tests/support/private_xvfb.h"

// Checking whether a display is there starts SDL's X11 video system in this
// process, and with it the system's desktop-bus client, whose connection
// cache is never freed (the program says the same of it).
extern "C" const char* __lsan_default_suppressions() { return "leak:libdbus-1.so\n"; }

namespace {

// This test program shows the boxes as well: started again with the box's
// command line (the real sink starts /proc/self/exe), it shows the one box
// and ends before any test runs.
int AnswerABoxCommandLine() {
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  const std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::string> words;
  for (size_t from = 0; from < all.size();) {
    const size_t end = all.find('\0', from);
    words.push_back(all.substr(from, end == std::string::npos ? std::string::npos : end - from));
    if (end == std::string::npos) break;
    from = end + 1;
  }
  if (words.size() < 2 || words[1] != platform::kDialogBoxArgument) return 0;
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  const int status = platform::runDialogBoxProcess(static_cast<int>(words.size()), argv.data());
  std::fflush(nullptr);
  std::_Exit(status);
}
[[maybe_unused]] const int kBoxCommandLineAnswered = AnswerABoxCommandLine();

// Generous bounds for a loaded machine; each wait ends as soon as what it
// waits for happens.
constexpr int kBoxServerStartMs = 120000;
constexpr int kBoxSeconds = 120;

// The X calls the test makes (libX11 and libXtst, loaded at run time; a
// window and a key symbol are integers of the size of a long).
struct BoxClient {
  using Window = unsigned long;
  void* (*open)(const char*) = nullptr;
  int (*close)(void*) = nullptr;
  Window (*rootWindow)(void*) = nullptr;
  int (*queryTree)(void*, Window, Window*, Window*, Window**, unsigned*) = nullptr;
  int (*geometry)(void*, Window, Window*, int*, int*, unsigned*, unsigned*, unsigned*, unsigned*) = nullptr;
  unsigned long (*internAtom)(void*, const char*, int) = nullptr;
  int (*property)(void*, Window, unsigned long, long, long, int, unsigned long, unsigned long*, int*, unsigned long*,
                  unsigned long*, unsigned char**) = nullptr;
  int (*free)(void*) = nullptr;
  int (*sync)(void*, int) = nullptr;
  unsigned char (*keycode)(void*, unsigned long) = nullptr;
  int (*fakeKey)(void*, unsigned, int, unsigned long) = nullptr;
  int (*fakeMotion)(void*, int, int, int, unsigned long) = nullptr;
  using ErrorHandler = int (*)(void*, void*);
  ErrorHandler (*setErrorHandler)(ErrorHandler) = nullptr;
  ErrorHandler oldErrorHandler = nullptr;
  void* x11 = nullptr;
  void* xtst = nullptr;
  void* dpy = nullptr;

  template <typename F>
  static bool Find(void* lib, const char* name, F& fn) {
    fn = reinterpret_cast<F>(dlsym(lib, name));
    return fn != nullptr;
  }
  bool Load() {
    x11 = dlopen("libX11.so.6", RTLD_NOW);
    xtst = dlopen("libXtst.so.6", RTLD_NOW);
    return x11 && xtst && Find(x11, "XOpenDisplay", open) && Find(x11, "XCloseDisplay", close) &&
           Find(x11, "XDefaultRootWindow", rootWindow) && Find(x11, "XQueryTree", queryTree) &&
           Find(x11, "XGetGeometry", geometry) && Find(x11, "XInternAtom", internAtom) &&
           Find(x11, "XGetWindowProperty", property) && Find(x11, "XFree", free) && Find(x11, "XSync", sync) &&
           Find(x11, "XKeysymToKeycode", keycode) && Find(xtst, "XTestFakeKeyEvent", fakeKey) &&
           Find(xtst, "XTestFakeMotionEvent", fakeMotion) && Find(x11, "XSetErrorHandler", setErrorHandler) &&
           (oldErrorHandler = setErrorHandler(&IgnoreError), true);
  }
  // A window in the tree can go (a box taken down) before its title or
  // size is asked: the call then fails and the window is passed over, where
  // Xlib's own handler would end the test.
  static int IgnoreError(void*, void*) { return 0; }
  ~BoxClient() {
    if (dpy) close(dpy);
    if (setErrorHandler) setErrorHandler(oldErrorHandler);
    if (xtst) dlclose(xtst);
    if (x11) dlclose(x11);
  }
  // The window's title (UTF-8), empty when it has none.
  std::string Title(Window w) {
    unsigned long type = 0, count = 0, after = 0;
    int format = 0;
    unsigned char* bytes = nullptr;
    const unsigned long name = internAtom(dpy, "_NET_WM_NAME", 0);
    if (property(dpy, w, name, 0, 4096, 0, 0 /* any type */, &type, &format, &count, &after, &bytes) != 0 || !bytes)
      return {};
    std::string title(reinterpret_cast<char*>(bytes), format == 8 ? count : 0);
    free(bytes);
    return title;
  }
  // The title of the box's window (the only client window with a title on
  // the private display) and a point inside it; false while there is none.
  bool BoxWindow(std::string* title, int* x, int* y) {
    Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    if (!queryTree(dpy, rootWindow(dpy), &root, &parent, &children, &count)) return false;
    bool found = false;
    for (unsigned i = 0; i < count && !found; ++i) {
      *title = Title(children[i]);
      if (title->empty()) continue;
      unsigned w = 0, h = 0, border = 0, depth = 0;
      found = geometry(dpy, children[i], &root, x, y, &w, &h, &border, &depth) != 0;
      *x += static_cast<int>(w / 2);
      *y += static_cast<int>(h / 4);
    }
    if (children) free(children);
    return found;
  }
  void KeyAt(int x, int y, unsigned long keysym) {
    fakeMotion(dpy, -1, x, y, 0);
    const unsigned code = keycode(dpy, keysym);
    fakeKey(dpy, code, 1, 0);
    fakeKey(dpy, code, 0, 0);
    sync(dpy, 0);
  }
};

struct BoxCase {
  const char* name;
  platform::DialogKind kind;
  unsigned long key;  // the X key symbol pressed
  bool answer;
};

// Return presses the first button (OK, はい); Escape answers No to a
// question and closes any other box as OK.
const BoxCase kBoxCases[] = {
    {"InformationOk", platform::DialogKind::Information, 0xff0d /* Return */, true},
    {"QuestionYes", platform::DialogKind::YesNo, 0xff0d /* Return */, true},
    {"QuestionNo", platform::DialogKind::YesNo, 0xff1b /* Escape */, false},
    {"ErrorEscape", platform::DialogKind::Error, 0xff1b /* Escape */, true},
    {"FatalOk", platform::DialogKind::Fatal, 0xff0d /* Return */, true},
    {"QuestionNoAgain", platform::DialogKind::YesNo, 0xff1b /* Escape */, false},
};

// The running children of this process other than `except` (those that
// ended are collected).
size_t OtherChildren(pid_t except) {
  size_t running = 0;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    // Read with the system's calls: a process may end while it is read.
    char buf[512] = {};
    const int fd = ::open((entry.path() / "stat").c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) continue;
    const ssize_t n = ::read(fd, buf, sizeof buf - 1);
    ::close(fd);
    if (n <= 0) continue;
    const std::string stat(buf, static_cast<size_t>(n));
    const size_t close = stat.rfind(')');
    if (close == std::string::npos) continue;
    char state = 0;
    long parent = 0;
    if (std::sscanf(stat.c_str() + close + 1, " %c %ld", &state, &parent) != 2 || parent != ::getpid()) continue;
    const auto pid = static_cast<pid_t>(std::stol(name));
    if (pid == except || ::waitpid(pid, nullptr, WNOHANG) == pid) continue;
    ++running;
  }
  return running;
}

// A private display with this test's connection to it; DISPLAY names it
// and SDL's X11 driver is asked for while a case runs.
class DialogBoxProcess : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string xvfb = zorbe_test::FindXvfb();
    if (xvfb.empty()) GTEST_SKIP() << "needs Xvfb";
    if (!x.Load()) GTEST_SKIP() << "needs libX11 and libXtst";
    const std::string display = server.Start(xvfb, "800x600x24", kBoxServerStartMs);
    ASSERT_FALSE(display.empty()) << "Xvfb did not start";
    x.dpy = x.open(display.c_str());
    ASSERT_NE(x.dpy, nullptr) << display;
    ::setenv("DISPLAY", display.c_str(), 1);
    ::setenv("SDL_VIDEODRIVER", "x11", 1);
  }
  void TearDown() override {
    platform::clearTerminationRequest();
    zorbe_test::SetEnv("DISPLAY", oldDisplay);
    zorbe_test::SetEnv("SDL_VIDEODRIVER", oldDriver);
  }
  // Waits until a box is up (true) or no box is (false), within the bound.
  bool UntilBox(bool up) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(kBoxSeconds);
    std::string title;
    int px = 0, py = 0;
    while (x.BoxWindow(&title, &px, &py) != up) {
      if (std::chrono::steady_clock::now() > until) return false;
      ::poll(nullptr, 0, 50);  // the pace of looking for the box
    }
    return true;
  }

  const std::optional<std::string> oldDisplay = zorbe_test::GetEnv("DISPLAY");
  const std::optional<std::string> oldDriver = zorbe_test::GetEnv("SDL_VIDEODRIVER");
  zorbe_test::PrivateXvfb server;  // goes after the client's connection
  BoxClient x;
};

TEST_F(DialogBoxProcess, BoxesComeUpAndAnswerWhileAnotherThreadTakesTheLocaleLock) {
  // The environment was set before the other threads start (no thread reads
  // it while it changes). Two threads, so that the lock is nearly always
  // held by one of them.
  std::atomic<bool> stop{false};
  std::vector<std::thread> busy;
  for (int i = 0; i < 2; ++i)
    busy.emplace_back([&stop] {
      while (!stop.load(std::memory_order_relaxed)) {
        locale_t loc = ::newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
        if (loc) ::freelocale(loc);
      }
    });

  for (const BoxCase& c : kBoxCases) {
    SCOPED_TRACE(c.name);
    // A title a shell would take apart, and Japanese (確認): it reaches the
    // box as it is.
    const std::string title = std::string("\xe7\xa2\xba\xe8\xaa\x8d box '") + c.name + "' $(true) ; * \"";
    std::atomic<bool> answered{false};
    bool shown = false;
    std::string shownTitle;
    std::thread presser([&] {
      const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(kBoxSeconds);
      while (!answered.load()) {
        int px = 0, py = 0;
        if (x.BoxWindow(&shownTitle, &px, &py)) {
          shown = true;
          x.KeyAt(px, py, c.key);
        } else if (!shown && std::chrono::steady_clock::now() > until) {
          platform::requestTermination(SIGTERM);  // takes the box's process down: the call returns
          return;
        }
        ::poll(nullptr, 0, 50);  // the pace of looking for the box
      }
    });
    const bool answer = platform::realDialogSink().show(c.kind, title, "a line of text\nand another");
    answered.store(true);
    presser.join();
    EXPECT_TRUE(shown) << "no box came up within " << kBoxSeconds << " seconds";
    if (shown) {
      EXPECT_EQ(answer, c.answer);
      EXPECT_EQ(shownTitle, title);
    }
    platform::clearTerminationRequest();
  }

  stop.store(true);
  for (std::thread& t : busy) t.join();
}

// A termination request takes a question down at once: the call returns
// the answer nobody gave (No) and the box is gone.
TEST_F(DialogBoxProcess, ATerminationRequestTakesTheBoxDown) {
  std::atomic<bool> returned{false};
  bool outlived = false;
  std::thread requester([&] {
    if (!UntilBox(true)) return;
    platform::requestTermination(SIGTERM);
    // A box that outlives the request is closed here, so that the call
    // returns and the case fails instead of waiting for ever.
    outlived = !UntilBox(false);
    std::string title;
    int px = 0, py = 0;
    while (!returned.load() && x.BoxWindow(&title, &px, &py)) {
      x.KeyAt(px, py, 0xff0d /* Return: Yes */);
      ::poll(nullptr, 0, 50);  // the pace of pressing
    }
  });
  const bool answer = platform::realDialogSink().show(platform::DialogKind::YesNo, "quit?", "really");
  returned.store(true);
  requester.join();
  EXPECT_EQ(platform::terminationRequested(), SIGTERM) << "no box came up";
  EXPECT_FALSE(answer);
  EXPECT_FALSE(outlived) << "the box outlived the request";
}

// A program killed outright while its box is up takes the box's process
// and the child it shows the box in along.
TEST_F(DialogBoxProcess, TheBoxEndsWithAKilledProgram) {
  ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);  // orphans come to this test
  const pid_t program = ::fork();
  ASSERT_GE(program, 0);
  if (program == 0) {
    platform::realDialogSink().show(platform::DialogKind::Error, "killed", "while the box is up");
    ::_exit(0);
  }
  const bool up = UntilBox(true);
  ::kill(program, SIGKILL);
  EXPECT_TRUE(up) << "no box came up";
  EXPECT_TRUE(UntilBox(false)) << "the box outlived its program";
  EXPECT_EQ(::waitpid(program, nullptr, 0), program);
  // Every process of the program's ends (the box's ones came to this test).
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(kBoxSeconds);
  size_t left = 0;
  while ((left = OtherChildren(server.Pid())) > 0 && std::chrono::steady_clock::now() < until)
    ::poll(nullptr, 0, 50);  // the pace of collecting them
  ::prctl(PR_SET_CHILD_SUBREAPER, 0);
  EXPECT_EQ(left, 0u) << "a process of the box outlived its program";
}

}  // namespace
