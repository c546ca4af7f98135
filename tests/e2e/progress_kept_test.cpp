// End to end: what a scenario keeps across plays with GLOBAL outlives every
// way a play can end without a save. A copy of the sample sets GLOBAL(200)
// on the title screen and says so ("FLAGSET"); started again, it finds the
// flag and says "FLAGKEPT" instead. Each way out is taken through the real
// program: the title's Quit, the window's close button, the system menu's
// end, SIGTERM, SIGINT, a fatal error in the middle of the game, the display
// going away under the program (its X server killed; the next run gets a
// new one), and SIGTERM while a message box is up (whose box process must go
// with the program and leave the instance lock free).
#include <dirent.h>
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "tests/e2e/e2e_harness.h"

#ifndef ZORBE_PROGRAM
#error "ZORBE_PROGRAM names the program under test"
#endif

namespace {

namespace fs = std::filesystem;

// The lines put in front of the title (Shift-JIS, CR LF): 【t】 names the
// speaker, 「…」 holds the line.
const char kTitleLines[] =
    "IF GLOBAL(200) = 1 {\r\n"
    "GOTO PROGRESS_KEPT\r\n"
    "}\r\n"
    "GLOBAL(200) = 1\r\n"
    "\x81\x79"
    "t\x81\x7a\r\n"
    "\x81\x75"
    "FLAGSET\x81\x76\r\n"
    "\r\n"
    "WINDOWCLOSE\r\n"
    "GOTO TITLE_BODY\r\n"
    "LABEL PROGRESS_KEPT\r\n"
    "\x81\x79"
    "t\x81\x7a\r\n"
    "\x81\x75"
    "FLAGKEPT\x81\x76\r\n"
    "\r\n"
    "WINDOWCLOSE\r\n"
    "LABEL TITLE_BODY\r\n";

// A copy of the sample whose title sets and reports the flag.
fs::path FlagGame(e2e::SampleRun& run) {
  const fs::path game = run.CopySample();
  const fs::path title = game / "data" / "scenario" / "title.txt";
  std::ifstream in(title, std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(in)), {});
  const std::string label = "LABEL TITLE\r\n";
  const size_t at = text.find(label);
  if (at == std::string::npos) return {};
  text.insert(at + label.size(), kTitleLines);
  std::ofstream(title, std::ios::binary | std::ios::trunc) << text;
  return game;
}

// Polls `done` at the harness's pace for as long as the harness waits for
// an end: for the program's end and what follows it (a sanitized program's
// teardown and leak check take minutes on a loaded machine; once its frames
// have stopped there is no other clock to go by).
bool AfterTheEnd(const std::function<bool()>& done) {
  const auto until = e2e::Clock::now() + std::chrono::seconds(e2e::SampleRun::kQuitPatience);
  while (!done() && e2e::Clock::now() < until) e2e::SleepMs(e2e::kPollMs);
  return done();
}

// Waits for the program to end by itself: its exit status (128 + the
// signal when one killed it), -1 when it did not end.
int WaitForExit(e2e::Child& program) {
  return AfterTheEnd([&] { return !program.Running(); }) ? program.exitStatus : -1;
}

// Sends `signal` to the program, which must still be running (a waiting
// helper that saw it end has collected it: its id is gone then).
void Send(e2e::SampleRun& run, int signal) {
  ASSERT_GT(run.program.pid, 0) << "the program ended by itself\n" << run.Log();
  ASSERT_EQ(kill(run.program.pid, signal), 0);
}

// The window manager's close button: WM_DELETE_WINDOW to every top-level
// window of the display (the program's is the only one).
bool PressCloseButton(const e2e::XClient& x) {
  using Atom = unsigned long;
  using Window = unsigned long;
  using InternAtomFn = Atom (*)(void*, const char*, int);
  using RootFn = Window (*)(void*);
  using QueryTreeFn = int (*)(void*, Window, Window*, Window*, Window**, unsigned*);
  using SendEventFn = int (*)(void*, Window, int, long, void*);
  using FreeFn = int (*)(void*);
  const auto internAtom = reinterpret_cast<InternAtomFn>(dlsym(x.x11, "XInternAtom"));
  const auto root = reinterpret_cast<RootFn>(dlsym(x.x11, "XDefaultRootWindow"));
  const auto queryTree = reinterpret_cast<QueryTreeFn>(dlsym(x.x11, "XQueryTree"));
  const auto sendEvent = reinterpret_cast<SendEventFn>(dlsym(x.x11, "XSendEvent"));
  const auto xfree = reinterpret_cast<FreeFn>(dlsym(x.x11, "XFree"));
  if (!internAtom || !root || !queryTree || !sendEvent || !xfree) return false;
  // XClientMessageEvent, inside the 24 longs of an XEvent.
  struct ClientMessage {
    int type;
    unsigned long serial;
    int sendEvent;
    void* display;
    Window window;
    Atom messageType;
    int format;
    long data[5];
  };
  union Event {
    ClientMessage message;
    long pad[24];
  };
  Window rootWindow = 0, parent = 0, *children = nullptr;
  unsigned count = 0;
  if (!queryTree(x.dpy, root(x.dpy), &rootWindow, &parent, &children, &count)) return false;
  const Atom protocols = internAtom(x.dpy, "WM_PROTOCOLS", 0);
  const Atom deleteWindow = internAtom(x.dpy, "WM_DELETE_WINDOW", 0);
  for (unsigned i = 0; i < count; ++i) {
    Event e{};
    e.message.type = 33;  // ClientMessage
    e.message.display = x.dpy;
    e.message.window = children[i];
    e.message.messageType = protocols;
    e.message.format = 32;
    e.message.data[0] = static_cast<long>(deleteWindow);
    sendEvent(x.dpy, children[i], 0, 0, &e);
  }
  if (children) xfree(children);
  x.flush(x.dpy);
  return count > 0;
}

// The process ids whose parent is `parent` (from /proc).
std::vector<pid_t> ChildrenOf(pid_t parent) {
  std::vector<pid_t> out;
  DIR* proc = opendir("/proc");
  if (!proc) return out;
  while (dirent* d = readdir(proc)) {
    const pid_t pid = static_cast<pid_t>(std::atoi(d->d_name));
    if (pid <= 0) continue;
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(stat, line);
    const size_t close = line.rfind(')');
    if (close == std::string::npos) continue;
    char state = 0;
    int ppid = 0;
    if (std::sscanf(line.c_str() + close + 1, " %c %d", &state, &ppid) == 2 && ppid == parent && state != 'Z')
      out.push_back(pid);
  }
  closedir(proc);
  return out;
}

bool Alive(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return false;
  const size_t close = line.rfind(')');
  return close != std::string::npos && close + 2 < line.size() && line[close + 2] != 'Z';
}

// Clicks at (x, y) until the program ends: each click is made until a poll
// of the game took it, and is made again only when the program still runs
// three seconds of its own frames later.
void ClickUntilEnded(e2e::SampleRun& run, int x, int y) {
  e2e::SampleRun::Deadline deadline(run, e2e::SampleRun::kPatience);
  while (run.program.Running() && !deadline.Passed()) {
    if (!run.TapTaken(x, y)) break;  // the program ended (or stopped its frames)
    const long long from = std::max(run.Frames(), 0LL);
    run.WaitUntil([&] { return run.Frames() >= from + 180; });  // gives up as soon as it ends
  }
}

// After FLAGSET: clicks pass the line until the title's buttons show.
void ToTheTitle(e2e::SampleRun& run) {
  ASSERT_TRUE(run.ClickUntil(640, 200, e2e::SampleRun::ShowsTitle, 120, 5)) << run.Log();
}

// The first line of a run of the flag game says `word`.
void ExpectFirstLine(e2e::SampleRun& run, const char* word) {
  ASSERT_TRUE(run.WaitFor("zorbe: message 1 ", 90)) << run.Log();
  ASSERT_NE(run.Message(1).find(word), std::string::npos) << run.Log();
}

// Starts the flag game (with `env` added) and waits for FLAGSET. The caller
// returns when the test was skipped or failed here.
void StartFlagGame(e2e::SampleRun& run, const std::vector<std::string>& env = {}) {
  std::string why;
  if (!run.Available(why)) GTEST_SKIP() << why;
  const fs::path game = FlagGame(run);
  ASSERT_FALSE(game.empty());
  run.ExtraEnv = env;
  run.Start(game);
  if (::testing::Test::HasFatalFailure()) return;
  ExpectFirstLine(run, "FLAGSET");
}
bool Stopped() { return ::testing::Test::IsSkipped() || ::testing::Test::HasFatalFailure(); }

// SIGTERM, and the program's clean end (status 0).
void Terminate(e2e::SampleRun& run) {
  Send(run, SIGTERM);
  if (::testing::Test::HasFatalFailure()) return;
  ASSERT_EQ(WaitForExit(run.program), 0) << run.Log();
}

struct WayOut {
  const char* name;
  std::function<void(e2e::SampleRun&)> take;  // ends the run that showed FLAGSET
  int status;                                 // the exit status it gives
  std::vector<std::string> env;               // for the first run only
  const char* says = nullptr;                 // a line the program's log must hold after its end
};

// A case's parameter as its test name shows it: its name, not its bytes
// (pointers among them, different in every build).
void PrintTo(const WayOut& way, std::ostream* out) { *out << way.name; }

class ProgressKept : public ::testing::TestWithParam<WayOut> {};

TEST_P(ProgressKept, TheGlobalFlagOutlivesThisWayOut) {
  const WayOut& way = GetParam();
  e2e::SampleRun run;
  StartFlagGame(run, way.env);
  if (Stopped()) return;
  way.take(run);
  if (::testing::Test::HasFatalFailure()) return;
  EXPECT_EQ(WaitForExit(run.program), way.status) << run.Log();
  if (way.says) {
    EXPECT_TRUE(run.Logged(way.says)) << run.Log();
  }

  run.ExtraEnv.clear();
  run.SafeMode = true;
  run.RestartProgram();
  ExpectFirstLine(run, "FLAGKEPT");
  EXPECT_EQ(run.Quit(), 0) << run.Log();
}

const WayOut kWaysOut[] = {
    {"TitleQuit",
     [](e2e::SampleRun& run) {
       ToTheTitle(run);
       ClickUntilEnded(run, 640, 612);  // the Quit button (480, 580; 320 x 64)
     },
     0,
     {}},
    {"CloseButton", [](e2e::SampleRun& run) { ASSERT_TRUE(PressCloseButton(run.x)); }, 0, {}},
    {"SystemMenuEnd",
     [](e2e::SampleRun& run) {
       ToTheTitle(run);
       ASSERT_TRUE(run.NewGame(90)) << run.Log();
       // The strip along the top edge, its quit button (1200, 8; 64 x 32),
       // then the question's yes (460, 380; 100 x 48) once the question has
       // slid in: it takes clicks while it slides, and on its way its no
       // passes under that place.
       run.x.Move(640, 0);
       ASSERT_TRUE(run.WaitFor("zorbe: menu advtopmenu shown", 30)) << run.Log();
       const int asked = e2e::Count(run.Log(), "zorbe: dialog shown");
       ASSERT_TRUE(run.ClickUntilLogged(1232, 24, "zorbe: menu advtopmenu button", 1, 30, 700)) << run.Log();
       ASSERT_TRUE(run.WaitForCount("zorbe: dialog shown", asked + 1, 30)) << run.Log();
       ClickUntilEnded(run, 520, 410);
     },
     0,
     {}},
    {"Sigterm", [](e2e::SampleRun& run) { Send(run, SIGTERM); }, 0, {}},
    {"Sigint", [](e2e::SampleRun& run) { Send(run, SIGINT); }, 0, {}},
    // The media library's fatal stop once the first line is shown.
    {"FatalError", [](e2e::SampleRun&) {}, 1, {"ZORBE_FATAL_AFTER_MESSAGE=1"}},
    // The X server dies (the program's own shutdown cannot run on a dead
    // connection): the progress is kept all the same, and the status says
    // the game could not go on.
    {"DisplayLost",
     [](e2e::SampleRun& run) { run.LoseDisplay(); },
     1,
     {},
     "zorbe: fatal: The connection to the display was lost."},
};

INSTANTIATE_TEST_SUITE_P(EveryWayOut, ProgressKept, ::testing::ValuesIn(kWaysOut),
                         [](const ::testing::TestParamInfo<WayOut>& info) { return std::string(info.param.name); });

// SIGTERM while a real message box is up (the one-time notice that 3D
// drawing is not available, shown by a process of its own to a player who
// asked for hardware drawing on a machine without it): the program ends at
// once and cleanly, the box's process goes with it, and the next start is
// neither refused by the instance lock nor without the progress.
TEST(ProgressKeptWithABox, SigtermWhileAMessageBoxIsUp) {
  e2e::SampleRun run;
  StartFlagGame(run);
  if (Stopped()) return;
  Terminate(run);
  if (::testing::Test::HasFatalFailure()) return;

  run.ExtraEnv = {"ZORBE_EXIT_AFTER_FRAMES"};  // real boxes from now on
  run.SafeMode = false;                        // hardware asked for: the notice comes
  run.RestartProgram();
  if (!run.WaitFor("Information] 3D", 90)) {  // the title says 情報 and its English
    // The notice comes only where no GPU device starts; a run that drew on
    // one (or was told before) has no box to end under.
    run.program.Stop(20);
    GTEST_SKIP() << "no 3D notice was shown here\n" << run.Log();
  }
  // The box's process is started once the notice is logged; the program
  // steps no frames while the box is up (the deadline then goes by the
  // wall clock).
  std::vector<pid_t> box;
  run.WaitUntil([&] {
    box = ChildrenOf(run.program.pid);
    return !box.empty();
  });
  if (box.empty()) {
    run.program.Stop(20);
    GTEST_SKIP() << "no message box could be shown here (X core fonts missing?)\n" << run.Log();
  }
  Send(run, SIGTERM);
  if (::testing::Test::HasFatalFailure()) return;
  EXPECT_EQ(WaitForExit(run.program), 0) << run.Log();
  AfterTheEnd([&] { return !Alive(box[0]); });
  EXPECT_FALSE(Alive(box[0])) << "the box's process outlived the program";

  run.ExtraEnv.clear();
  run.SafeMode = true;
  run.RestartProgram();
  ExpectFirstLine(run, "FLAGKEPT");
  EXPECT_EQ(run.Quit(), 0) << run.Log();
}

// The read marks of a play that ends without a save (here by SIGTERM) are
// there at the next start: skip passes the lines read then by itself and
// stops at the first one never read.
TEST(ProgressKeptReadMarks, LinesReadBeforeAQuitWithoutASaveStayRead) {
  const std::string kFourthLine =
      "\xe3\x81\xbe\xe3\x81\x9f\xe6\x98\x8e\xe6\x97\xa5\xe3\x82\x82\xe6\x9d\xa5\xe3\x82\x88\xe3\x81"
      "\x86";  // また明日も来よう, the first scene's fourth line
  e2e::SampleRun run;
  StartFlagGame(run);
  if (Stopped()) return;
  // First run: the first scene's first three lines (messages 2 to 4).
  ToTheTitle(run);
  ASSERT_TRUE(run.NewGame(120)) << run.Log();
  ASSERT_TRUE(run.ClickUntilLogged(640, 150, "zorbe: message 4 ", 1, 120, 600)) << run.Log();
  Terminate(run);
  if (::testing::Test::HasFatalFailure()) return;

  // Second run: skip on at the scene's first line, no click from there on.
  run.RestartProgram();
  ExpectFirstLine(run, "FLAGKEPT");
  if (::testing::Test::HasFatalFailure()) return;
  ToTheTitle(run);
  ASSERT_TRUE(run.NewGame(120)) << run.Log();
  run.x.Move(640, 0);
  ASSERT_TRUE(run.WaitFor("zorbe: menu advtopmenu shown", 30)) << run.Log();
  ASSERT_TRUE(run.ClickUntilLogged(608, 24, "zorbe: skip mode on", 1, 40, 2500)) << run.Log();
  run.x.Move(640, 150);
  ASSERT_TRUE(run.WaitFor("zorbe: message 5 ", 90)) << "skip passes the lines read before the quit\n" << run.Log();
  EXPECT_NE(run.Message(5).find(kFourthLine), std::string::npos) << run.Log();
  EXPECT_EQ(run.Quit(), 0) << run.Log();
}

}  // namespace
