// End to end: frames that would show what the window shows already are
// left out, and each one left out is the frame a full draw gives. A copy of
// the sample whose first scenario shows a background and a line, a
// transition to another background and a second line, then a movie and a
// third line runs with ZORBE_CHECK_STILL_FRAMES=1: every frame found still
// is drawn anyway and compared dot for dot with the frame presented last.
// The test goes through the lines' reveals and click waits, opens and
// closes the system menu with Escape, clicks through the transition and
// the movie, and at the end the program's counts must show frames left
// still, all of them checked, none differing.
//
// Needs Xvfb, xwd and the X client libraries; without them it is skipped.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "tests/e2e/e2e_harness.h"
#include "tests/e2e/scenario_lines.h"

#ifndef ZORBE_PROGRAM
#error "ZORBE_PROGRAM names the program under test"
#endif

namespace {

using e2e::Count;

using e2e::Line;

std::string StillScene() {
  return "LAYERLOAD 0, \"bg\\park.png\"\r\n" + Line("One.") +
         "TRANSITION \"system\\rule\\diagonal.png\", 90, 64\r\n"
         "LAYERLOAD 0, \"bg\\evening.png\"\r\n"
         "WAIT 30\r\n" +
         Line("Two.") + "MOVIE \"movie\\opening.ogv\", 640, 360, 250, 250\r\n" + Line("Three.");
}

constexpr unsigned long kEscapeSym = 0xff1b;
constexpr int kEscapeCode = 1;

// The counts the program writes at its end.
struct StillCounts {
  unsigned long long drawn = 0, still = 0, checked = 0, differing = 0;
  bool found = false;
};
// The last line of the log that begins with `start` and holds `holding`;
// null without one.
const char* LastLineWith(const std::string& log, const std::string& start, const std::string& holding) {
  size_t at = log.rfind(start);
  while (at != std::string::npos) {
    const size_t end = log.find('\n', at);
    if (log.substr(at, end == std::string::npos ? std::string::npos : end - at).find(holding) != std::string::npos)
      return log.c_str() + at;
    if (at == 0) break;
    at = log.rfind(start, at - 1);
  }
  return nullptr;
}
StillCounts ReadCounts(const std::string& log) {
  StillCounts c;
  const char* line = LastLineWith(log, "zorbe: frames drawn ", ", left still ");
  if (!line) return c;
  c.found = std::sscanf(line, "zorbe: frames drawn %llu, left still %llu, checked %llu, differing %llu", &c.drawn,
                        &c.still, &c.checked, &c.differing) == 4;
  return c;
}
// Those of ZORBE_CHECK_DAMAGE_FRAMES: frames drawn, those drawn in part,
// those compared with their whole draw, those differing and those not
// compared as two draws of them differed.
struct DamageCounts {
  unsigned long long drawn = 0, inPart = 0, dots = 0, outside = 0, checked = 0, differing = 0, unsteady = 0;
  bool found = false;
};
DamageCounts ReadDamageCounts(const std::string& log) {
  DamageCounts c;
  const char* line = LastLineWith(log, "zorbe: frames drawn ", ", in part ");
  if (!line) return c;
  c.found = std::sscanf(line,
                        "zorbe: frames drawn %llu, in part %llu, dots drawn in part %llu, draws outside the damage "
                        "%llu, checked %llu, differing %llu, unsteady %llu",
                        &c.drawn, &c.inPart, &c.dots, &c.outside, &c.checked, &c.differing, &c.unsteady) == 7;
  return c;
}
// Those of ZORBE_CHECK_HIDDEN_DRAWS: draws left out, frames with some
// compared with their whole draw, those differing, and those not compared
// as two draws of them differed (a movie's picture moved on meanwhile).
struct HiddenCounts {
  unsigned long long leftOut = 0, compared = 0, differing = 0, unsteady = 0;
  bool found = false;
};
HiddenCounts ReadHiddenCounts(const std::string& log) {
  HiddenCounts c;
  const size_t at = log.rfind("zorbe: draws left out ");
  if (at == std::string::npos) return c;
  c.found = std::sscanf(log.c_str() + at,
                        "zorbe: draws left out %llu, frames with some compared %llu, differing %llu, unsteady %llu",
                        &c.leftOut, &c.compared, &c.differing, &c.unsteady) == 4;
  return c;
}

// The renderer a run draws with: the software one, or a GL back end on
// Mesa's llvmpipe (GL 3.3 draws straight into the window and presents by
// the swap alone; a frame left out must not swap).
struct Renderer {
  const char* name;
  std::vector<std::string> env;
  const char* started;  // the log line of the back end that started, if any
};

// A case's parameter as its test name shows it: its name, not its bytes
// (pointers among them, different in every build, so that CTest would take
// each build's case for a new test).
void PrintTo(const Renderer& renderer, std::ostream* out) { *out << renderer.name; }

// A run of a game of its own on a renderer with every frame found still
// drawn anyway and compared (ZORBE_CHECK_STILL_FRAMES=1).
class StillFrameRun : public ::testing::TestWithParam<Renderer> {
 protected:
  explicit StillFrameRun(const char* shot) : shot_(shot) {}
  // Copies the sample with `scenario` (file name `file`) as its first, lets
  // `prepare` ready the copy, and starts it on the renderer; a GL run logs
  // to stderr and takes `gpuLeakOption` (what its leak check makes of Mesa).
  void StartGame(const char* file, const std::string& scenario, const std::string& gpuLeakOption,
                 const std::function<void(const std::filesystem::path&)>& prepare) {
    const std::filesystem::path game = run.CopySampleStartingWith(file, scenario);
    ASSERT_FALSE(game.empty());
    prepare(game);
    if (HasFatalFailure()) return;
    const Renderer& renderer = GetParam();
    run.ExtraEnv = renderer.env;
    run.ExtraEnv.push_back("ZORBE_CHECK_STILL_FRAMES=1");
    run.ExtraEnv.insert(run.ExtraEnv.end(), checks.begin(), checks.end());
    if (*renderer.started) {
      run.SafeMode = false;
      run.ExtraEnv.push_back("ZORBE_LOG_STDERR=1");
      run.ExtraEnv.push_back(gpuLeakOption);
    }
    run.Start(game);
    if (HasFatalFailure()) return;
    run.x.Move(100, 100);
  }
  void TearDown() override {
    if (!HasFailure() || !why.empty()) return;
    run.KeepShot(shot_);
    ADD_FAILURE() << "what the program said:\n" << run.Log();
  }
  // Quits; the counts the program writes at its end show frames left still
  // (`still` says where they come from), every one of them drawn and
  // compared, none differing; and the back end asked for drew.
  void QuitAndCheckTheStillFrames(const char* still) {
    EXPECT_EQ(run.Quit(), 0);
    const std::string log = run.Log();
    const StillCounts counts = ReadCounts(log);
    ASSERT_TRUE(counts.found) << "the counts at the end";
    EXPECT_EQ(Count(log, "differs from its full draw"), 0);
    EXPECT_EQ(counts.differing, 0u);
    EXPECT_GT(counts.still, 0u) << still;
    EXPECT_EQ(counts.checked, counts.still);
    EXPECT_GT(counts.drawn, 0u);
    if (*GetParam().started) {
      EXPECT_TRUE(run.Logged(GetParam().started)) << "the back end asked for drew";
    }
  }

  e2e::SampleRun run;
  std::string why;
  // More checks of the program's for the run (set before StartGame).
  std::vector<std::string> checks;

 private:
  const char* shot_;
};

class StillFrameTest : public StillFrameRun {
 protected:
  StillFrameTest() : StillFrameRun("e2e_still_frame.xwd") {}
  void SetUp() override {
    if (!run.Available(why)) GTEST_SKIP() << why;
    // The sample's showcase moves all the time; a game of its own has none.
    // The backgrounds hide the black under the tasks: every frame drawn is
    // drawn whole too and compared.
    checks = {"ZORBE_CHECK_HIDDEN_DRAWS=1"};
    StartGame("still_scene.txt", StillScene(), std::string("LSAN_OPTIONS=suppressions=") + ZORBE_MESA_SUPPRESSIONS,
              [](const std::filesystem::path& game) { std::filesystem::remove(game / "data/showcase.png"); });
  }
  // Escape until the program logs `text` once more.
  bool EscapeUntilLogged(const std::string& text) {
    const int before = Count(run.Log(), text);
    for (int i = 0; i < 10; ++i) {
      if (run.KeyTap(kEscapeSym, kEscapeCode) == e2e::Took::Unseen) return false;
      const long long from = run.Frames();
      run.WaitUntil([&] { return Count(run.Log(), text) > before || run.Frames() >= from + 60; });
      if (Count(run.Log(), text) > before) return true;
    }
    return false;
  }
};

TEST_P(StillFrameTest, EveryFrameLeftOutIsTheFrameAFullDrawGives) {
  // The first line reveals and waits for its click.
  ASSERT_TRUE(run.WaitFor("zorbe: message 1 ", 120));
  ASSERT_TRUE(run.WaitFrames(40));
  // The system menu opens over the waiting line and closes again.
  ASSERT_TRUE(EscapeUntilLogged("zorbe: dialog shown"));
  ASSERT_TRUE(run.WaitFrames(30));
  ASSERT_TRUE(EscapeUntilLogged("zorbe: dialog answered 0 by cancel"));
  ASSERT_TRUE(run.WaitFrames(30));
  // The transition to the evening, its line; the movie, the last line.
  ASSERT_TRUE(run.ClickUntilLogged(640, 300, "zorbe: message 2 ", 1, 120));
  ASSERT_TRUE(run.WaitFrames(30));
  ASSERT_TRUE(run.ClickUntilLogged(640, 300, "zorbe: message 3 ", 1, 120));
  ASSERT_TRUE(run.WaitFrames(30));

  // The waits of the three lines and the menu leave frames still (how many
  // depends on how many frames the loaded machine leaves undrawn as late),
  // and every one of them was drawn and compared.
  QuitAndCheckTheStillFrames("the waits of the lines and the menu left frames still");
  const HiddenCounts hidden = ReadHiddenCounts(run.Log());
  ASSERT_TRUE(hidden.found) << "the counts of draws left out at the end";
  EXPECT_GT(hidden.compared, 0u) << "the backgrounds hid the black under them";
  EXPECT_EQ(hidden.differing, 0u);
}

INSTANTIATE_TEST_SUITE_P(Renderers, StillFrameTest, ::testing::Values(Renderer{"software", {}, ""}),
                         [](const ::testing::TestParamInfo<Renderer>& info) { return std::string(info.param.name); });

// The sample's showcase moves every frame, at the very back; a background
// over the whole screen hides it. A waiting line over that background is
// left still (before, every frame was drawn), while what does show new dots
// is drawn: the line's reveal, the picture cursor following the mouse, the
// next line. Every frame left still is drawn anyway and compared. The
// frames that are drawn leave the hidden showcase out (and the black under
// it): each of them is drawn whole too and compared
// (ZORBE_CHECK_HIDDEN_DRAWS=1).
std::string CoveredScene() {
  return "MOUSECURSOR_SET \"system\\cursor\\star.png\", 16, 16\r\n"
         "LAYERLOAD 0, \"bg\\park.png\"\r\n" +
         Line("One.") + Line("Two.");
}

class CoveredShowcaseTest : public StillFrameRun {
 protected:
  CoveredShowcaseTest() : StillFrameRun("e2e_covered_showcase.xwd") {}
  void SetUp() override {
    if (!run.Available(why)) GTEST_SKIP() << why;
    // Mesa leaks from a library it has unloaded by the end; the leak check
    // stays with the software case.
    checks = {"ZORBE_CHECK_HIDDEN_DRAWS=1"};
    StartGame(
        "covered_scene.txt", CoveredScene(), "ASAN_OPTIONS=detect_leaks=0", [](const std::filesystem::path& game) {
          ASSERT_TRUE(std::filesystem::exists(game / "data/showcase.png")) << "the showcase is part of the sample";
        });
  }
};

TEST_P(CoveredShowcaseTest, AWaitingLineOverTheShowcaseIsLeftStillAndEveryChangeIsDrawn) {
  ASSERT_TRUE(run.WaitFor("zorbe: message 1 ", 120));
  ASSERT_TRUE(run.WaitFrames(60));
  // The cursor goes over the window and its buttons and back.
  for (const auto& [x, y] : {std::pair{300, 600}, std::pair{900, 680}, std::pair{1200, 690}, std::pair{640, 300}}) {
    run.x.Move(x, y);
    ASSERT_TRUE(run.WaitFrames(20));
  }
  ASSERT_TRUE(run.ClickUntilLogged(640, 300, "zorbe: message 2 ", 1, 120));
  ASSERT_TRUE(run.WaitFrames(60));

  QuitAndCheckTheStillFrames("the waits left frames still");
  const HiddenCounts hidden = ReadHiddenCounts(run.Log());
  ASSERT_TRUE(hidden.found) << "the counts of draws left out at the end";
  EXPECT_EQ(Count(run.Log(), "draws left out differs from its full draw"), 0);
  EXPECT_GT(hidden.compared, 0u) << "the drawn frames left the showcase out";
  EXPECT_GE(hidden.leftOut, 2 * hidden.compared) << "the showcase and the black under it";
  EXPECT_EQ(hidden.differing, 0u);
}

INSTANTIATE_TEST_SUITE_P(Renderers, CoveredShowcaseTest,
                         ::testing::Values(Renderer{"software", {}, ""},
                                           Renderer{"gl3",
                                                    {"ZORBE_GPU_BACKEND=gl3", "ZORBE_GL_ALLOW_SOFTWARE=1"},
                                                    "描画バックエンド gl3 を開始しました"}),
                         [](const ::testing::TestParamInfo<Renderer>& info) { return std::string(info.param.name); });

// Frames drawn only where they changed: the sample's moving lantern over
// the park, a line revealed and waiting, the picture cursor moved over the
// window, the next line. Every frame drawn in part is drawn whole too and
// compared dot for dot (ZORBE_CHECK_DAMAGE_FRAMES=1). On the software
// renderer (GL's clip is checked against whole draws in its own suites).
std::string MovingScene() {
  return "MOUSECURSOR_SET \"system\\cursor\\star.png\", 16, 16\r\n"
         "LAYERLOAD 0, \"bg\\park.png\"\r\n"
         "LAYERLOAD 12, \"system\\systemparts\\wait.atlas\", -480, -150\r\n"
         "LAYERANIMATION 12, \"wait\"\r\n" +
         Line("One.") + Line("Two.");
}

class DamageFrameTest : public StillFrameRun {
 protected:
  DamageFrameTest() : StillFrameRun("e2e_damage_frame.xwd") {}
  void SetUp() override {
    if (!run.Available(why)) GTEST_SKIP() << why;
    checks = {"ZORBE_CHECK_DAMAGE_FRAMES=1"};
    StartGame("moving_scene.txt", MovingScene(), "ASAN_OPTIONS=detect_leaks=0", [](const std::filesystem::path&) {});
  }
};

TEST_P(DamageFrameTest, EveryFrameDrawnInPartIsTheFrameAWholeDrawGives) {
  ASSERT_TRUE(run.WaitFor("zorbe: message 1 ", 120));
  ASSERT_TRUE(run.WaitFrames(60));
  for (const auto& [x, y] : {std::pair{300, 600}, std::pair{900, 680}, std::pair{640, 300}}) {
    run.x.Move(x, y);
    ASSERT_TRUE(run.WaitFrames(20));
  }
  ASSERT_TRUE(run.ClickUntilLogged(640, 300, "zorbe: message 2 ", 1, 120));
  ASSERT_TRUE(run.WaitFrames(60));

  // (The lantern leaves no frame still.)
  EXPECT_EQ(run.Quit(), 0);
  if (*GetParam().started) {
    EXPECT_TRUE(run.Logged(GetParam().started)) << "the back end asked for drew";
  }
  const DamageCounts damage = ReadDamageCounts(run.Log());
  ASSERT_TRUE(damage.found) << "the counts of frames drawn in part at the end";
  EXPECT_EQ(Count(run.Log(), "drawn in part differs from its whole draw"), 0);
  EXPECT_GT(damage.inPart, 20u) << "the lantern moved while the line waited";
  EXPECT_EQ(damage.checked + damage.unsteady, damage.inPart) << "every frame drawn in part was compared";
  EXPECT_EQ(damage.differing, 0u);
  // The lantern alone moves: most frames drawn in part are far from whole.
  EXPECT_LT(damage.dots, damage.inPart * 1280ull * 720ull / 2) << "the frames drawn in part were mostly whole";
}

INSTANTIATE_TEST_SUITE_P(Renderers, DamageFrameTest, ::testing::Values(Renderer{"software", {}, ""}),
                         [](const ::testing::TestParamInfo<Renderer>& info) { return std::string(info.param.name); });

}  // namespace
