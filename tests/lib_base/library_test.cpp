#include "lib/base/library.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "lib/base/apilock.h"
#include "lib/base/async_load.h"
#include "lib/base/player_text.h"
#include "platform/folder_lock.h"
#include "platform/termination.h"
#include "tests/lib_base/library_fixture.h"
#include "tests/support/temp_dir.h"

namespace zorbe_test {
namespace {

using namespace DaDor;

std::vector<std::string> g_calls;

#define RECORDING_MODULE(id)                    \
  int Start_##id() {                            \
    g_calls.push_back("start " #id);            \
    return g_fail == std::string(#id) ? -1 : 0; \
  }                                             \
  int End_##id() {                              \
    g_calls.push_back("end " #id);              \
    return 0;                                   \
  }

std::string g_fail;
RECORDING_MODULE(sound)
RECORDING_MODULE(graphics)
RECORDING_MODULE(fonts)
RECORDING_MODULE(models)
#undef RECORDING_MODULE

class LibraryStartupTest : public LibraryTest {
 protected:
  void SetUp() override {
    LibraryTest::SetUp();
    g_calls.clear();
    g_fail.clear();
    LibraryModule sound{"sound", kStageSound, 0, kEndSound, Start_sound, End_sound, nullptr, nullptr, nullptr};
    LibraryModule graphics{"graphics",   kStageGraphics, 1,       kEndGraphics, Start_graphics,
                           End_graphics, nullptr,        nullptr, nullptr};
    LibraryModule fonts{"fonts", kStageGraphics, 0, kEndImageTables, Start_fonts, End_fonts, nullptr, nullptr, nullptr};
    LibraryModule models{"models", kStageModels, 0, kEndModels, Start_models, End_models, nullptr, nullptr, nullptr};
    ASSERT_EQ(Library_RegisterModule(&sound), 0);
    ASSERT_EQ(Library_RegisterModule(&graphics), 0);
    ASSERT_EQ(Library_RegisterModule(&fonts), 0);
    ASSERT_EQ(Library_RegisterModule(&models), 0);
  }
  void TearDown() override {
    LibraryTest::TearDown();
    for (const char* n : {"sound", "graphics", "fonts", "models"}) Library_UnregisterModule(n);
  }
  void ExpectNothingRunning() {
    EXPECT_EQ(Library_RunningModuleCount(), 0);
    EXPECT_FALSE(events.window);
    EXPECT_FALSE(events.started) << "video system left running";
    EXPECT_EQ(ASyncLoad_GetStatus().initialized, 0);
    EXPECT_EQ(Input_IsStarted(), 0);
    EXPECT_EQ(InputString_IsInitialized(), 0);
    EXPECT_EQ(Library_IsStarted(), 0);
    EXPECT_EQ(Library_IsStarting(), 0);
    EXPECT_TRUE(events.screenSaverOn);
    for (const char* n : {"sound", "graphics", "fonts", "models"}) EXPECT_EQ(Library_IsModuleUp(n), 0) << n;
  }
};

TEST_F(LibraryStartupTest, StartsModulesInStageOrderAndTwiceIsHarmless) {
  ASSERT_EQ(Library_Startup(), 0);
  EXPECT_EQ(Library_IsStarted(), 1);
  EXPECT_EQ(Library_IsStarting(), 0);
  EXPECT_EQ(g_calls, (std::vector<std::string>{"start sound", "start fonts", "start graphics", "start models"}));
  EXPECT_EQ(Library_Startup(), 0);
  EXPECT_EQ(events.createCount, 1);
  EXPECT_EQ(g_calls.size(), 4u);
  for (const char* n : {"window", "input", "text_input", "async_workers"}) EXPECT_EQ(Library_IsModuleUp(n), 1) << n;
  EXPECT_FALSE(events.screenSaverOn);
}

TEST_F(LibraryStartupTest, ShutdownEndsModulesInTheEndOrder) {
  ASSERT_EQ(Library_Startup(), 0);
  g_calls.clear();
  EXPECT_EQ(Library_Shutdown(), 0);
  // Models before graphics, then the image tables, then sound.
  EXPECT_EQ(g_calls, (std::vector<std::string>{"end models", "end graphics", "end fonts", "end sound"}));
  ExpectNothingRunning();
  EXPECT_EQ(events.destroyCount, 1);
  EXPECT_EQ(Library_Shutdown(), 0);
}

TEST_F(LibraryStartupTest, ShutdownWithoutStartDoesNothing) {
  EXPECT_EQ(Library_Shutdown(), 0);
  EXPECT_EQ(events.startCount, 0);
  EXPECT_TRUE(g_calls.empty());
}

TEST_F(LibraryStartupTest, RegistrationRefusedWhileRunningAndForDuplicates) {
  LibraryModule again{"sound", kStageSound, 0, kEndSound, Start_sound, End_sound, nullptr, nullptr, nullptr};
  EXPECT_EQ(Library_RegisterModule(&again), -1);
  ASSERT_EQ(Library_Startup(), 0);
  LibraryModule late{"late", kStageSound, 0, kEndSound, Start_sound, End_sound, nullptr, nullptr, nullptr};
  EXPECT_EQ(Library_RegisterModule(&late), -1);
  EXPECT_EQ(Library_UnregisterModule("sound"), -1);
}

// A failure at any start step ends exactly what came up, newest first.
TEST_F(LibraryStartupTest, FailureAtEachStepLeavesNothingRunning) {
  struct Case {
    int step;
    const char* failModule;
    int code;
    std::vector<std::string> calls;
  };
  const std::vector<Case> cases = {
      {3, "", 0, {}},
      {8, "", 0x01010002, {}},
      {9, "", 0x01010003, {}},
      {10, "", 0x01010004, {}},
      {11, "", 0, {}},
      {13, "", 0, {"start sound", "end sound"}},
      {0, "fonts", 0, {"start sound", "start fonts", "end sound"}},
      {0, "graphics", 0, {"start sound", "start fonts", "start graphics", "end fonts", "end sound"}},
      {14, "", 0, {"start sound", "start fonts", "start graphics", "end graphics", "end fonts", "end sound"}},
      {0,
       "models",
       0,
       {"start sound", "start fonts", "start graphics", "start models", "end graphics", "end fonts", "end sound"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "step " << c.step << " module " << c.failModule);
    g_calls.clear();
    g_fail = c.failModule;
    System_SetLastError(0, nullptr);
    Library_InjectStartupFailure(c.step);
    EXPECT_EQ(Library_Startup(), -1);
    EXPECT_EQ(g_calls, c.calls);
    if (c.code) {
      EXPECT_EQ(System_GetLastErrorCode(), c.code);
    }
    ExpectNothingRunning();
    // The library can start again afterwards.
    g_fail.clear();
    g_calls.clear();
    Pump_Reset();
    ASSERT_EQ(Library_Startup(), 0);
    ASSERT_EQ(Library_Shutdown(), 0);
    ExpectNothingRunning();
  }
}

TEST_F(LibraryStartupTest, SoundStageResultsAreIgnored) {
  g_fail = "sound";
  ASSERT_EQ(Library_Startup(), 0);
  EXPECT_EQ(Library_IsModuleUp("sound"), 0);
  g_calls.clear();
  Library_Shutdown();
  EXPECT_EQ(std::count(g_calls.begin(), g_calls.end(), "end sound"), 0);
}

TEST_F(LibraryStartupTest, VideoSystemMissingFailsAsWindowCreation) {
  events.failStart = true;
  EXPECT_EQ(Library_Startup(), -1);
  EXPECT_EQ(System_GetLastErrorCode(), 0x01010003);
  EXPECT_EQ(std::u16string(System_GetLastErrorText()), u"ウインドウの作成に失敗しました\n");
  ExpectNothingRunning();
  // The cause the video system gives is carried into the error text the
  // program shows.
  events.startFailureText = "no display";
  EXPECT_EQ(Library_Startup(), -1);
  EXPECT_EQ(std::u16string(System_GetLastErrorText()), u"ウインドウの作成に失敗しました: no display\n");
}

TEST_F(LibraryTest, TwentyFourBitsAreRefusedBeforeAnyWindow) {
  struct Case {
    int desktopBits, screenBits, windowMode;
    bool refused;
  };
  const Case cases[] = {
      {24, 32, 1, true},                       // a true 24-bit desktop in window mode
      {32, 24, 1, true},                       // a 24-bit screen asked for
      {32, 24, 0, true},  {24, 32, 0, false},  // full screen sets its own mode
      {32, 32, 1, false},                      // 24-in-32 desktops are counted as 32 by the platform
      {16, 16, 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.desktopBits << "/" << c.screenBits << "/" << c.windowMode);
    events.desktopBits = c.desktopBits;
    Window_SetDefaultScreen(640, 480, c.screenBits);
    ChangeWindowMode(c.windowMode);
    events.createCount = 0;
    System_SetLastError(0, nullptr);
    int r = Library_Startup();
    if (c.refused) {
      EXPECT_EQ(r, -1);
      EXPECT_EQ(System_GetLastErrorCode(), 0x01010001);
      EXPECT_EQ(events.createCount, 0);
      EXPECT_EQ(Library_RunningModuleCount(), 0);
    } else {
      EXPECT_EQ(r, 0);
      EXPECT_EQ(events.createCount, 1);
    }
    Library_Shutdown();
  }
}

struct FakeScreen {
  static inline int w = 640, h = 480, bits = 16;
  static inline std::vector<std::string> modes;  // what the display offers
  static int size(int* pw, int* ph, int* pb) {
    *pw = w;
    *ph = h;
    *pb = bits;
    return 0;
  }
  static int has(int pw, int ph, int pb) {
    std::string m = std::to_string(pw) + "x" + std::to_string(ph) + "x" + std::to_string(pb);
    return std::find(modes.begin(), modes.end(), m) != modes.end();
  }
  static int set(int pw, int ph, int pb) {
    w = pw;
    h = ph;
    bits = pb;
    return 0;
  }
};

TEST_F(LibraryTest, FullScreenSixteenBitModeFallsBackToThirtyTwo) {
  struct Case {
    int w, h, bits;
    std::vector<std::string> modes;
    int wantBits;
  };
  const Case cases[] = {
      {640, 480, 16, {"640x480x32"}, 32},  // missing: retried with 32 bits
      {640, 480, 16, {"640x480x16"}, 16},  // offered: kept
      {800, 600, 16, {"640x480x32"}, 16},  // any other missing mode is used as asked
  };
  ScreenHooks hooks{};
  hooks.getScreenSize = FakeScreen::size;
  hooks.hasDisplayMode = FakeScreen::has;
  hooks.setScreenMode = FakeScreen::set;
  Window_SetScreenHooks(&hooks);
  ChangeWindowMode(0);
  for (const Case& c : cases) {
    FakeScreen::w = c.w;
    FakeScreen::h = c.h;
    FakeScreen::bits = c.bits;
    FakeScreen::modes = c.modes;
    ASSERT_EQ(Library_Startup(), 0);
    EXPECT_EQ(FakeScreen::bits, c.wantBits);
    EXPECT_EQ(events.created.clientWidth, c.w);
    Library_Shutdown();
  }
  Window_SetScreenHooks(nullptr);
}

// The program locks the folders it writes before the library starts; a
// copy refused there is refused by the start too (0x01010002, no window),
// and is told why. Once the other copy lets go, it starts.
TEST_F(LibraryTest, SecondCopyOnTheSameFoldersIsRefused) {
  zorbe_test::TempDir saves("zorbe-libsaves");
  ASSERT_TRUE(saves.ok());
  platform::FolderLock other;
  ASSERT_TRUE(other.acquire({saves.path()}));
  std::string cause;
  EXPECT_EQ(Library_LockFolders({saves.path() + "/"}, &cause), -1);
  EXPECT_EQ(cause, PlayerText_Get(PlayerText::AnotherCopyRunning));
  EXPECT_EQ(Library_LockedFolderCount(), 0);
  EXPECT_EQ(Library_Startup(), -1);
  EXPECT_EQ(System_GetLastErrorCode(), 0x01010002);
  EXPECT_EQ(events.createCount, 0);
  EXPECT_EQ(Library_RunningModuleCount(), 0);
  // The pump reports the end.
  EXPECT_EQ(Pump_State().endFlag, 1);
  EXPECT_EQ(System_GetEndRequest(), 1);
  other.release();
  Pump_Reset();
  EXPECT_EQ(Library_LockFolders({saves.path() + "/"}), 0);
  EXPECT_EQ(Library_Startup(), 0);
}

// A second process of the same program on the same folders: it fails with
// 0x01010002 and opens no window.
TEST_F(LibraryTest, SecondProcessIsRefused) {
  zorbe_test::TempDir saves("zorbe-libsaves");
  ASSERT_TRUE(saves.ok());
  ASSERT_EQ(Library_LockFolders({saves.path() + "/"}), 0);
  int go[2];
  ASSERT_EQ(pipe(go), 0);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    char c;
    if (read(go[0], &c, 1) != 1) _exit(3);
    const bool refused = Library_LockFolders({saves.path() + "/"}) == -1;
    int r = Library_Startup();
    bool ok =
        refused && r == -1 && System_GetLastErrorCode() == 0x01010002 && events.createCount == 0 && !events.window;
    _exit(ok ? 0 : 1);
  }
  Start();
  ASSERT_EQ(write(go[1], "g", 1), 1);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  close(go[0]);
  close(go[1]);
  EXPECT_EQ(Frame(), 0) << "the first instance runs on";
}

// The program's lock outlives the library: the settings are written after
// the library has ended, and no other copy may start in between.
TEST_F(LibraryTest, TheFolderLockOutlivesTheLibrary) {
  zorbe_test::TempDir saves("zorbe-libsaves");
  ASSERT_TRUE(saves.ok());
  ASSERT_EQ(Library_LockFolders({saves.path() + "/"}), 0);
  Start();
  platform::FolderLock other;
  EXPECT_FALSE(other.acquire({saves.path()}));
  Library_Shutdown();
  EXPECT_FALSE(other.acquire({saves.path()}));
  Library_UnlockFolders();
  EXPECT_TRUE(other.acquire({saves.path()}));
}

// Missing folders are made for the lock, but not by a copy that is refused
// (the folders that exist are locked first), which keeps none of the
// others either; a folder that cannot be made is left out.
TEST_F(LibraryTest, FoldersAreMadeForTheLockAndTakenAwayWhenRefused) {
  zorbe_test::TempDir home("zorbe-libhome");
  ASSERT_TRUE(home.ok());
  ASSERT_EQ(::mkdir(home.file("held").c_str(), 0700), 0);
  platform::FolderLock other;
  ASSERT_TRUE(other.acquire({home.file("held")}));
  EXPECT_EQ(Library_LockFolders({home.file("new/deep/saves/"), home.file("held/")}), -1);
  EXPECT_EQ(home.List(), (std::vector<std::string>{"held"}));
  other.release();
  ASSERT_TRUE(home.Write("plain", ""));
  EXPECT_EQ(Library_LockFolders({home.file("new/deep/saves/"), home.file("held/"), home.file("plain/sub/")}), 0);
  EXPECT_EQ(Library_LockedFolderCount(), 2);
  EXPECT_TRUE(std::filesystem::is_directory(home.file("new/deep/saves")));
  EXPECT_FALSE(other.acquire({home.file("new/deep/saves")}));
  Library_UnlockFolders();
  EXPECT_TRUE(std::filesystem::is_empty(home.file("new/deep/saves"))) << "the lock file stayed";
}

TEST_F(LibraryTest, ClassNameDefaultsToTheTitleThenAFixedName) {
  Window_SetClassName(u"");
  Window_SetCaptionWide(u"zorbe-test-title-class");
  Start();
  EXPECT_EQ(Window_State().className, u"zorbe-test-title-class");
  EXPECT_EQ(events.title, "zorbe-test-title-class");
  Library_Shutdown();
  Window_ResetAll();
  Window_SetClassName(u"");
  Pump_Reset();
  Start();
  EXPECT_EQ(Window_State().className, u"D123987X");
  EXPECT_EQ(events.title, "DaDor");
  Library_Shutdown();
}

TEST_F(LibraryTest, PushedCloseEndsThePumpForGood) {
  Start();
  EXPECT_EQ(Frame(), 0);
  events.pushClose();
  EXPECT_EQ(Frame(), -1);
  EXPECT_FALSE(events.window);
  EXPECT_EQ(Window_State().destroyed, 1);
  EXPECT_EQ(Library_GetClosing(), 4);
  EXPECT_EQ(Frame(), -1);
  EXPECT_EQ(Frame(), -1);
  EXPECT_EQ(Library_Shutdown(), 0);
  EXPECT_EQ(Library_RunningModuleCount(), 0);
}

TEST_F(LibraryTest, ShutdownClosesTheWindowThroughItsOwnClose) {
  Start();
  EXPECT_EQ(Library_Shutdown(), 0);
  EXPECT_EQ(events.destroyCount, 1);
  EXPECT_EQ(events.pending(), 0u);
  EXPECT_EQ(Window_State().closePosted, 1);
  EXPECT_EQ(Window_State().destroyed, 1);
}

TEST(ApiLockTest, RecursiveForItsOwner) {
  ApiLock_Enter();
  ApiLock_Enter();
  EXPECT_EQ(ApiLock_GetStatus().recursion, 2);
  ApiLock_Leave();
  EXPECT_EQ(ApiLock_GetStatus().locked, 1);
  ApiLock_Leave();
  EXPECT_EQ(ApiLock_GetStatus().locked, 0);
  // A leave by a thread that does not hold it changes nothing.
  ApiLock_Leave();
  EXPECT_EQ(ApiLock_GetStatus().recursion, 0);
}

TEST(ApiLockTest, WaitersGetTheLockInArrivalOrder) {
  constexpr int kThreads = 6;
  std::vector<int> order;
  std::vector<std::thread> threads;
  ApiLock_Enter();
  ApiLock_Enter();  // held twice: one leave is not enough
  for (int i = 0; i < kThreads; ++i) {
    threads.emplace_back([i, &order] {
      ApiLock_Enter();
      order.push_back(i);
      ApiLock_Leave();
    });
    // The next thread starts only once this one waits in the queue.
    while (ApiLock_GetStatus().waiterCount != i + 1) std::this_thread::yield();
  }
  ApiLock_Leave();
  EXPECT_EQ(ApiLock_GetStatus().locked, 1);
  EXPECT_EQ(ApiLock_GetStatus().waiterCount, kThreads);
  ApiLock_Leave();
  for (auto& t : threads) t.join();
  EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4, 5}));
  EXPECT_EQ(ApiLock_GetStatus().locked, 0);
}

// A fatal stop ends the process with status 1 (the game cannot go on), says
// why on stderr, and lets the program keep what the player must not lose
// first: the hook runs once, before the library ends.
TEST(FatalStopTest, KeepsWhatThePlayerHasThenEndsWithStatusOne) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(System_ErrorExit(u"fatal"), ::testing::ExitedWithCode(1), "zorbe: fatal: fatal");
  EXPECT_EXIT(System_ErrorExitFormat("%s %d", "code", 7), ::testing::ExitedWithCode(1), "code 7");
  static int calls = 0;
  System_SetFatalStopHook([] {
    ++calls;
    std::fprintf(stderr, "kept while the library was %s\n", Library_IsStarted() ? "up" : "down");
    // A hook that stops again does not run itself twice.
    if (calls > 1) std::fprintf(stderr, "hook ran twice\n");
  });
  EXPECT_EXIT(System_ErrorExit(u"stop"), ::testing::ExitedWithCode(1), "kept while the library was");
  System_SetFatalStopHook(nullptr);
  EXPECT_EQ(calls, 0) << "the hook runs in the stopping process only";
}

// A lost display ends the run the same way, without ending the library
// (its window sits on the dead connection): what the player has is kept
// first, and the status says the game could not go on.
TEST(FatalStopTest, ALostDisplayKeepsWhatThePlayerHasThenEndsWithStatusOne) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  System_SetFatalStopHook([] { std::fprintf(stderr, "kept\n"); });
  EXPECT_EXIT(System_DisplayLost(), ::testing::ExitedWithCode(1), "display was lost.\nkept");
  System_SetFatalStopHook(nullptr);
}

// SIGTERM, SIGINT and SIGHUP do not kill the program: the next pump ends
// the run like the window's close button, and the request stays for later
// pumps.
class TerminationSignal : public LibraryTest, public ::testing::WithParamInterface<int> {
 protected:
  void TearDown() override {
    platform::clearTerminationRequest();
    LibraryTest::TearDown();
  }
};

TEST_P(TerminationSignal, EndsThePump) {
  Library_InstallTerminationHandlers();
  platform::clearTerminationRequest();
  Start();
  EXPECT_EQ(Frame(), 0);
  ASSERT_EQ(::raise(GetParam()), 0);  // the handler ran before raise returned
  EXPECT_EQ(Library_TerminationRequested(), GetParam());
  EXPECT_EQ(Frame(), -1);
  EXPECT_EQ(Frame(), -1);
}

INSTANTIATE_TEST_SUITE_P(Signals, TerminationSignal, ::testing::Values(SIGTERM, SIGINT, SIGHUP));

}  // namespace
}  // namespace zorbe_test
