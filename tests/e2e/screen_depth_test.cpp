// End to end: a game whose definition file asks for a 16-bit screen plays
// in software as the same game does on a 32-bit screen, colour for colour
// within what 16 bits can hold. A copy of the sample whose first scenario
// shows a title (picture and buttons), a line in orange, a three-way choice
// and a picture is played through twice on a private Xvfb display, once at
// 16 and once at 32 bits per dot: at each of the four places the two
// screens agree dot for dot within the 16-bit steps, and the orange line's
// letters are orange in both.
//
// Needs Xvfb, xwd and the X client libraries; without them it is skipped.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/e2e/e2e_harness.h"
#include "tests/e2e/sample_layout.h"
#include "tests/e2e/scenario_lines.h"

#ifndef ZORBE_PROGRAM
#error "ZORBE_PROGRAM names the program under test"
#endif

namespace {

using e2e::Screenshot;

// The orange of the coloured line.
constexpr uint32_t kLineOrange = 0xF08020;

// Title (the sample's title picture with its New game and Quit buttons), an
// orange line, a choice, a picture and a last line.
std::string DepthScene() {
  return "LAYERLOAD 0, \"bg\\title.png\"\r\n"
         "CLEARBUTTON\r\n"
         "ADDBUTTON 0, 480, 340, \"system\\title\\newgame.png\", \"system\\title\\newgame_over.png\"\r\n"
         "ADDBUTTON 3, 480, 580, \"system\\title\\quit.png\", \"system\\title\\quit_over.png\"\r\n"
         "GETBUTTON TITLE_CHOICE\r\n"
         "CLEARBUTTON\r\n"
         "LAYERLOAD 0, \"bg\\park.png\"\r\n"
         "WAIT 10\r\n" +
         e2e::Line("<FONT COLOR=#F08020>Orange words, orange words.</FONT>") +
         "SELECT ANSWER, \"Park\", \"Books\", \"Home\"\r\n"
         "LAYERLOAD 10, \"chara\\ren.png\", 0, 160\r\n"
         "WAIT 30\r\n" +
         e2e::Line("Here I am.") + e2e::Line("The end.");
}

// The choice bars (system.xml "select": 360, 180, down by 80; 480 x 56),
// dark blue until lit.
bool ChoiceBarsUp(const Screenshot& shot) {
  for (int i = 0; i < 3; ++i) {
    const uint32_t c = shot.At(370, 180 + 80 * i + 28);
    if (Screenshot::B(c) <= Screenshot::R(c) + 20) return false;
  }
  return true;
}
// Letters of the line in the message text's place.
bool OrangeLetters(const Screenshot& shot) { return shot.Near(88, 550, 900, 585, kLineOrange, 16) > 100; }
// The character stands over the park (his red body).
bool PictureShown(const Screenshot& shot) { return shot.Near(0, 0, 1280, 720, 0xC84646, 24) > 2000; }

// What a run showed at the title, the orange line, the choice and the
// picture.
struct DepthShots {
  Screenshot title, line, choice, picture;
};

class ScreenDepthTest : public ::testing::Test {
 protected:
  void SetUp() override {
    e2e::SampleRun probe;
    if (!probe.Available(why)) GTEST_SKIP() << why;
  }

  // Plays the game with a screen of `bits` per dot; the screens in `shots`.
  void Play(int bits, DepthShots& shots) {
    e2e::SampleRun run;
    ASSERT_TRUE(run.Available(why)) << why;
    const std::filesystem::path game = run.CopySampleStartingWith("depth_scene.txt", DepthScene());
    ASSERT_FALSE(game.empty());
    // The sample's showcase moves all the time; this game has none.
    std::filesystem::remove(game / "data/showcase.png");
    {
      std::ifstream in(game / "zorbe.define", std::ios::binary);
      std::string define((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      const size_t at = define.find("bpp=\"32\"");
      ASSERT_NE(at, std::string::npos) << "the sample names its depth";
      define.replace(at, 8, "bpp=\"" + std::to_string(bits) + "\"");
      std::ofstream(game / "zorbe.define", std::ios::binary | std::ios::trunc) << define;
    }
    run.Start(game);
    if (HasFatalFailure()) return;
    const std::string name = "e2e_depth" + std::to_string(bits);
    const auto keep = [&](Screenshot& into, const char* place) {
      // The pointer away from every button and bar, the screen settled.
      run.x.Move(20, 20);
      ASSERT_TRUE(run.WaitFrames(60)) << run.Log();
      ASSERT_TRUE(run.Shoot(into)) << place;
      run.KeepShot(name + "_" + place + ".xwd");
    };

    ASSERT_TRUE(run.UntilSettled(e2e::SampleRun::ShowsTitle, e2e::SampleRun::kPatience)) << "the title\n" << run.Log();
    keep(shots.title, "title");
    if (HasFatalFailure()) return;
    ASSERT_TRUE(run.NewGame(e2e::SampleRun::kPatience)) << run.Log();
    ASSERT_TRUE(run.Until(OrangeLetters, e2e::SampleRun::kPatience)) << "the orange line\n" << run.Log();
    keep(shots.line, "line");
    if (HasFatalFailure()) return;
    ASSERT_TRUE(run.ClickUntil(e2e::kLineX, e2e::kLineY, ChoiceBarsUp, e2e::SampleRun::kPatience, 3)) << run.Log();
    ASSERT_TRUE(run.UntilSettled(ChoiceBarsUp, e2e::SampleRun::kPatience)) << run.Log();
    keep(shots.choice, "choice");
    if (HasFatalFailure()) return;
    ASSERT_TRUE(run.ClickUntilLogged(640, 180 + 80 + 28, "zorbe: choice picked 1", 1, e2e::SampleRun::kPatience))
        << run.Log();
    if (!run.Until(PictureShown, e2e::SampleRun::kPatience)) run.KeepShot(name + "_no_picture.xwd");
    ASSERT_TRUE(run.Until(PictureShown, 1)) << "the picture\n" << run.Log();
    ASSERT_TRUE(run.WaitFor("Here I am.", e2e::SampleRun::kPatience)) << run.Log();
    keep(shots.picture, "picture");
    if (HasFatalFailure()) return;
    EXPECT_EQ(run.Quit(), 0) << run.Log();
  }

  std::string why;
};

// Dots of two screens that differ in any channel by more than 16-bit steps
// allow (the widened five-bit red and blue lose up to 8, six-bit green 4),
// with a little room for a blended edge.
int DiffersBeyondSteps(const Screenshot& a, const Screenshot& b) {
  int n = 0;
  for (int y = 0; y < a.height; ++y)
    for (int x = 0; x < a.width; ++x) {
      const uint32_t p = a.At(x, y), q = b.At(x, y);
      n += std::abs(Screenshot::R(p) - Screenshot::R(q)) > 12 || std::abs(Screenshot::G(p) - Screenshot::G(q)) > 8 ||
           std::abs(Screenshot::B(p) - Screenshot::B(q)) > 12;
    }
  return n;
}

TEST_F(ScreenDepthTest, ASixteenBitGamePlaysInTheColoursOfItsThirtyTwoBitSelf) {
  DepthShots deep, shallow;
  Play(32, deep);
  if (HasFatalFailure()) return;
  Play(16, shallow);
  if (HasFatalFailure()) return;

  // The orange letters are orange at both depths, about as many of them.
  const int orangeDeep = deep.line.Near(88, 550, 900, 585, kLineOrange, 16);
  const int orangeShallow = shallow.line.Near(88, 550, 900, 585, kLineOrange, 16);
  EXPECT_GT(orangeDeep, 100);
  EXPECT_GT(orangeShallow, orangeDeep * 3 / 4) << "16-bit orange dots " << orangeShallow << " of " << orangeDeep;

  // Every place looks the same within the 16-bit steps, but for the few
  // dots of what moves (the pointer's star, the click-wait mark).
  const struct {
    const char* place;
    const Screenshot& a;
    const Screenshot& b;
  } places[] = {{"title", deep.title, shallow.title},
                {"line", deep.line, shallow.line},
                {"choice", deep.choice, shallow.choice},
                {"picture", deep.picture, shallow.picture}};
  for (const auto& p : places) {
    ASSERT_EQ(p.a.width, p.b.width) << p.place;
    ASSERT_EQ(p.a.height, p.b.height) << p.place;
    EXPECT_LT(DiffersBeyondSteps(p.a, p.b), p.a.width * p.a.height / 100) << p.place;
  }
}

}  // namespace
