// End to end: a full-screen start on a GL back end shows the title, every
// time. Now and then such a start stayed on an old frame (black, the loading
// picture, or the title with bars of uneven heights) while the program had
// long reached its title: a frame presented before the window's buffers
// took the full screen's size is one way to that. A single start passes
// most times, so four copies start at once, each on a display of its own
// (smaller than the game, as large, larger with bars above and below, and
// wider with bars beside), and the four start again: once each has played
// the title's music, its screen must show the whole title where the
// letterbox puts it, with black bars of even sizes, and go on showing it.
// On GL 2.1 (the chain with Mesa's version held to 2.1) and on GL 3.3.
// The copy on the smaller display shows the game at 0.8: once, each of its
// dots must be the mean of the game's area it covers, against the picture
// of the copy on the display of the game's size (shown dot for dot), so
// that the thin strokes of small words are not dropped with whole rows and
// columns.
//
// Needs Xvfb, xwd and the X client libraries; skipped without them.
#include <gtest/gtest.h>
#include <signal.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/e2e/e2e_harness.h"
#include "tests/e2e/letterbox.h"
#include "tests/e2e/still_picture.h"
#include "tests/support/area_average.h"

#ifndef ZORBE_PROGRAM
#error "ZORBE_PROGRAM names the program under test"
#endif

namespace {

using e2e::Screenshot;

struct StartsRenderer {
  const char* name;
  std::vector<std::string> env;  // selects the back end
};
void PrintTo(const StartsRenderer& r, std::ostream* os) { *os << r.name; }

// The displays the copies start on at once.
struct StartsDisplay {
  int width, height;
};
constexpr StartsDisplay kStartsDisplays[] = {{1024, 768}, {1280, 720}, {1600, 1000}, {1400, 720}};
// How often the four start.
constexpr int kStartsRounds = 2;

// The title's music: the program has reached its title screen.
constexpr const char* kTitleMusic = "zorbe: sound bgm\\title.ogg";

bool StartsBlack(uint32_t c) { return Screenshot::R(c) < 8 && Screenshot::G(c) < 8 && Screenshot::B(c) < 8; }

// The black bars: along three lines across the display (at a quarter, a
// half and three quarters), the black run from each edge ends where the
// picture begins, to a dot, so that the bars are black, whole and of even
// sizes on both sides.
::testing::AssertionResult EvenBars(const Screenshot& s, const e2e::Letterbox& box) {
  std::ostringstream wrong;
  // The black dots from (x, y) on in steps of (dx, dy), up to `limit`.
  const auto blackRun = [&](int x, int y, int dx, int dy, int limit) {
    int n = 0;
    while (n < limit && StartsBlack(s.At(x + n * dx, y + n * dy))) ++n;
    return n;
  };
  const auto expect = [&](const char* what, int across, int found, int wanted) {
    if (std::abs(found - wanted) > 1) wrong << " " << what << " at " << across << ": " << found << " not " << wanted;
  };
  const int bottom = s.height - box.top - box.height, right = s.width - box.left - box.width;
  for (int part = 1; part <= 3; ++part) {
    const int x = s.width * part / 4, y = s.height * part / 4;
    expect("the bar above", x, blackRun(x, 0, 0, 1, s.height / 2), box.top);
    expect("the bar below", x, blackRun(x, s.height - 1, 0, -1, s.height / 2), bottom);
    expect("the bar on the left", y, blackRun(0, y, 1, 0, s.width / 2), box.left);
    expect("the bar on the right", y, blackRun(s.width - 1, y, -1, 0, s.width / 2), right);
  }
  if (wrong.str().empty()) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "bars (black dots from the edge):" << wrong.str();
}

// The whole title with even bars on a display of the size asked.
::testing::AssertionResult TitleStarted(const Screenshot& s, const StartsDisplay& d) {
  if (s.width != d.width || s.height != d.height)
    return ::testing::AssertionFailure() << "a screenshot of " << s.width << "x" << s.height;
  const e2e::Letterbox box(d.width, d.height);
  // A title letter, the Quit button, the hill, the sky at the top corners
  // and the grass at the bottom ones where the letterbox puts them: neither
  // black, the loading picture nor a picture of another size or place.
  if (auto title = e2e::TitleDotsInLetterbox(s, box, false); !title) return title;
  return EvenBars(s, box);
}

// The smaller display's letterbox against the mean of each area of the
// picture dot for dot (`game`, the game's whole size), within a step per
// channel, passing over the dots whose area holds a dot of the game that
// moves by itself (a twinkle).
::testing::AssertionResult ShrunkAsTheGame(const Screenshot& shot, const e2e::Letterbox& box,
                                           const e2e::StillPicture& game) {
  const int gw = game.shot.width, gh = game.shot.height;
  const std::vector<uint32_t> mean = zorbe_test::AreaAveraged(game.shot.dots, gw, gh, box.width, box.height);
  std::vector<uint32_t> shown, wanted;
  long moving = 0;
  for (int y = 0; y < box.height; ++y)
    for (int x = 0; x < box.width; ++x) {
      bool still = true;
      for (int gy = y * gh / box.height; gy <= ((y + 1) * gh - 1) / box.height && still; ++gy)
        for (int gx = x * gw / box.width; gx <= ((x + 1) * gw - 1) / box.width && still; ++gx)
          still = !game.moving[static_cast<size_t>(gy) * gw + gx];
      if (!still) {
        ++moving;
        continue;
      }
      shown.push_back(shot.At(box.left + x, box.top + y));
      wanted.push_back(mean[static_cast<size_t>(y) * box.width + x]);
    }
  const auto n = static_cast<int>(shown.size());
  const zorbe_test::AreaMismatch m = zorbe_test::CompareWithAreaAverage(shown, wanted, n, 1, 1);
  if (m.count == 0) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << m.count << " of " << n << " still dots more than a step from their area's "
                                       << "mean (" << moving << " passed over as moving; the farthest " << m.farthest
                                       << ")";
}

class FullScreenStarts : public ::testing::TestWithParam<StartsRenderer> {};

TEST_P(FullScreenStarts, EachCopyShowsTheWholeTitleWithEvenBars) {
  const StartsRenderer& r = GetParam();
  {
    e2e::SampleRun probe;
    std::string why;
    if (!probe.Available(why)) GTEST_SKIP() << why;
  }
  for (int round = 1; round <= kStartsRounds; ++round) {
    std::vector<std::unique_ptr<e2e::SampleRun>> runs;
    for (const StartsDisplay& d : kStartsDisplays) {
      auto run = std::make_unique<e2e::SampleRun>();
      std::string why;
      ASSERT_TRUE(run->Available(why)) << why;
      run->SafeMode = false;
      run->ScreenSize = std::to_string(d.width) + "x" + std::to_string(d.height) + "x24";
      run->ExtraArgs = {"--fullscreen"};
      run->ExtraEnv = r.env;
      run->ExtraEnv.push_back("ZORBE_GL_ALLOW_SOFTWARE=1");
      run->ExtraEnv.push_back("ZORBE_LOG_STDERR=1");
      // Mesa's driver, unloaded with the last context, leaves blocks no
      // suppression can name; the GL suites check the back ends' objects.
      run->ExtraEnv.push_back("ASAN_OPTIONS=detect_leaks=0");
      run->Start();
      ASSERT_FALSE(HasFatalFailure()) << "round " << round << ", " << run->ScreenSize;
      // The pointer on the sky right of the title's letters, away from
      // every button and every dot looked at (the sample draws its own).
      const e2e::Letterbox box(d.width, d.height);
      run->x.Move(box.X(1100), box.Y(300));
      runs.push_back(std::move(run));
    }
    for (size_t i = 0; i < runs.size(); ++i) {
      e2e::SampleRun& run = *runs[i];
      const StartsDisplay& d = kStartsDisplays[i];
      const std::string where = "round " + std::to_string(round) + ", " + run.ScreenSize;
      if (!run.WaitFor(kTitleMusic, e2e::SampleRun::kPatience)) {
        ADD_FAILURE() << where << ": no title\n" << run.Log();
        continue;
      }
      // Shown within a few seconds of the program's frames once the title
      // is up (it fades in), and still so once its buttons have settled.
      ::testing::AssertionResult shows = ::testing::AssertionFailure() << "no screenshot";
      Screenshot shot;
      const auto looks = [&] {
        shows = run.Shoot(shot) ? TitleStarted(shot, d) : ::testing::AssertionFailure() << "no screenshot";
        return static_cast<bool>(shows);
      };
      const bool shown = run.WaitUntil(looks, 10, e2e::kShotMs) && run.WaitFrames(e2e::SampleRun::kSettleFrames) &&
                         run.WaitUntil(looks, 10, e2e::kShotMs);
      if (!shown) {
        const std::string kept = std::string("e2e_full_screen_starts_") + r.name + "_" + std::to_string(round) + "_" +
                                 std::to_string(d.width) + "x" + std::to_string(d.height) + ".xwd";
        run.KeepShot(kept);
        ADD_FAILURE() << where << ": " << shows.message() << " (kept in " << kept << ")\n" << run.Log();
      }
    }
    // The first round's picture on the smaller display, shrunk from the
    // game's, against the picture shown dot for dot.
    if (round == 1 && !HasFailure()) {
      e2e::StillPicture game;
      Screenshot smaller;
      ASSERT_TRUE(TakeStill(*runs[1], &game)) << "no picture of the game dot for dot";
      ASSERT_TRUE(runs[0]->Shoot(smaller)) << "no picture of the smaller display";
      const auto shrunk = ShrunkAsTheGame(smaller, e2e::Letterbox(1024, 768), game);
      if (!shrunk) {
        runs[0]->KeepShot(std::string("e2e_full_screen_starts_") + r.name + "_shrunk.xwd");
        runs[1]->KeepShot(std::string("e2e_full_screen_starts_") + r.name + "_dot_for_dot.xwd");
      }
      EXPECT_TRUE(shrunk);
    }
    // All asked to end at once, then each waited for.
    for (const auto& run : runs)
      if (run->program.pid > 0) kill(run->program.pid, SIGTERM);
    for (const auto& run : runs) EXPECT_EQ(run->Quit(), 0) << "round " << round << ", " << run->ScreenSize;
    ASSERT_FALSE(HasFailure()) << "round " << round;
  }
}

INSTANTIATE_TEST_SUITE_P(Renderers, FullScreenStarts,
                         ::testing::Values(StartsRenderer{"gl2", {"MESA_GL_VERSION_OVERRIDE=2.1"}},
                                           StartsRenderer{"gl3", {"ZORBE_GPU_BACKEND=gl3"}}),
                         [](const ::testing::TestParamInfo<StartsRenderer>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
