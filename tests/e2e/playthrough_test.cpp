// End to end: the sample game played through in the real program on a
// private Xvfb display, with clicks, a wheel notch and mouse moves injected
// through the X test extension, its lines followed on stderr
// (ZORBE_TRACE_MESSAGES=1) and its screen checked on xwd screenshots at each
// milestone:
//  - the title screen (its picture and picture buttons), New game;
//  - the first scene up to the question before its choice; there the wheel
//    opens the backlog, and the top system menu's save button the settings
//    screen's save page, which saves into slot 3 with its thumbnail;
//  - the choice's first answer, the life-sim day's schedule and shop, the
//    variables scene, the second scene (both characters standing on screen,
//    the [VAR] insertion, a line with a gaiji picture, a button choice of
//    two picture buttons and the lower one's line, a picture choice down
//    the screen, a list of plans whose description panel slides in under
//    the mouse, its branch line), the ending, and the title again;
//  - the title's Load button opens the load page, which loads slot 3: the
//    game goes on at the choice
//    after the question, and the second answer leads to its own lines in
//    both scenes; the upper picture button, the other rest stop and the
//    other plan to their own lines (the plans first lit by the arrows, one
//    at a time, each ringed by the keys' light).
// The whole play runs the game with its data folder packed into an archive
// (tools/archive_pack), as it ships; a second test runs the unpacked folder
// (the title, New game and the first lines; the other end-to-end tests all
// play the folder).
//
// Needs Xvfb, xwd and the X client libraries (libX11, libXtst, loaded at run
// time); without them the tests are skipped.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "tests/e2e/e2e_harness.h"
#include "tests/e2e/key_presses.h"
#include "tests/e2e/key_ring.h"
#include "tests/e2e/sample_layout.h"

#ifndef ZORBE_PROGRAM
#error "ZORBE_PROGRAM names the program under test"
#endif
#ifndef ZORBE_ARCHIVE_PACK
#error "ZORBE_ARCHIVE_PACK names the archive packer"
#endif

namespace {

using e2e::Count;
using e2e::Screenshot;

// Lines of the game (UTF-8), as the trace writes them.
const std::string kQuestion = "\xe6\x98\x8e\xe6\x97\xa5\xe3\x81\xaf\xe4\xbd\x95\xe3\x82\x92";  // 明日は何を
const std::string kParkAnswer =
    "\xe5\x85\xac\xe5\x9c\x92\xe3\x81\xa7\xe5\xbe\x85\xe3\x81\xa3\xe3\x81\xa6";                  // 公園で待って
const std::string kBookAnswer = "\xe6\x9c\xac\xe3\x82\x92\xe8\xb2\xb8\xe3\x81\x97\xe3\x81\xa6";  // 本を貸して
const std::string kSchedule = "\xe4\xba\x88\xe5\xae\x9a\xe3\x82\x92\xe6\xb1\xba\xe3\x82\x81";    // 予定を決め
const std::string kShop = "\xe3\x81\x8a\xe5\xba\x97";                                            // お店
const std::string kGuide = "\xe6\xa1\x88\xe5\x86\x85";                           // 案内 (variables scene)
const std::string kVisits = "\xe5\x9b\x9e\xe7\x9b\xae\xe3\x81\xa0\xe3\x81\xad";  // 回目だね
const std::string kParkBranch = "\xe7\xb4\x84\xe6\x9d\x9f\xe3\x81\xa9\xe3\x81\x8a\xe3\x82\x8a";  // 約束どおり
const std::string kBookBranch =
    "\xe6\x9c\xac\xe3\x80\x81\xe3\x81\x82\xe3\x82\x8a\xe3\x81\x8c\xe3\x81\xa8\xe3\x81\x86";  // 本、ありがとう
const std::string kEnding = "\xe3\x81\x8a\xe3\x81\x97\xe3\x81\xbe\xe3\x81\x84\xef\xbc\x81";  // おしまい！
// The second scene's button choice: its question, and the line of each
// picture button.
const std::string kGiftQuestion =
    "\xe3\x81\xa9\xe3\x81\xa3\xe3\x81\xa1\xe3\x81\xab\xe3\x81\x99\xe3\x82\x8b";                // どっちにする
const std::string kRoseLine = "\xe8\x8a\xb1\xe3\x81\xab\xe3\x81\x97\xe3\x82\x88\xe3\x81\x86";  // 花にしよう
const std::string kStarLine = "\xe6\x98\x9f\xe3\x81\xab\xe3\x81\x97\xe3\x82\x88\xe3\x81\x86";  // 星にしよう
// The rest stop's picture choice (GSELECT) and the way home's plans, picture
// buttons with titles, a mark and a description panel (ADDMISSION ...).
const std::string kRestQuestion =
    "\xe3\x81\xa9\xe3\x81\xa3\xe3\x81\xa1\xe3\x81\x8c\xe3\x81\x84\xe3\x81\x84";  // どっちがいい
const std::string kBenchLine =
    "\xe3\x83\x99\xe3\x83\xb3\xe3\x83\x81\xe3\x81\xa7\xe3\x81\xb2\xe3\x81\xa8\xe4\xbc\x91\xe3\x81\xbf";  // ベンチでひと休み
const std::string kFountainLine = "\xe5\x99\xb4\xe6\xb0\xb4\xe3\x81\xae\xe9\x9f\xb3";                    // 噴水の音
const std::string kPlanQuestion =
    "\xe3\x81\xa9\xe3\x81\x93\xe3\x81\xb8\xe5\xaf\x84\xe3\x82\x8d\xe3\x81\x86\xe3\x81\x8b";  // どこへ寄ろうか
const std::string kBakeryLine =
    "\xe3\x83\x91\xe3\x83\xb3\xe3\x81\xae\xe3\x81\x84\xe3\x81\x84\xe5\x8c\x82\xe3\x81\x84";  // パンのいい匂い
const std::string kBooksLine =
    "\xe3\x81\xa9\xe3\x81\xae\xe6\x9c\xac\xe3\x81\xab\xe3\x81\x97\xe3\x82\x88\xe3\x81\x86";  // どの本にしよう

using e2e::kLineX;
using e2e::kLineY;

bool Cream(uint32_t c) { return Screenshot::R(c) > 230 && Screenshot::G(c) > 220 && Screenshot::B(c) > 180; }

// The backlog is open: its back button (1140, 664; 120 x 40) with the white
// arrow on the dark plate, and the logged lines in light letters.
bool BacklogOpen(const Screenshot& shot) {
  return shot.At(1200, 683) == 0xFFFFFFu && shot.Near(1144, 668, 1156, 676, 0x303440, 24) > 40 &&
         shot.Bright(160, 40, 1200, 600, 200) > 300;
}
// The two choice bars (360, 180 and 360, 260; 480 x 56) with their light
// frames.
bool ChoiceUp(const Screenshot& shot) {
  const auto frame = [](uint32_t c) {
    return Screenshot::R(c) > 200 && Screenshot::G(c) > 200 && Screenshot::B(c) > 230;
  };
  return frame(shot.At(361, 208)) && frame(shot.At(361, 288)) && frame(shot.At(640, 181)) && !frame(shot.At(640, 200));
}
// The button choice's two picture buttons (520, 110 and 520, 230; 240 x 80)
// with their light frames.
bool GiftButtonsUp(const Screenshot& shot) {
  const auto frame = [](uint32_t c) {
    return Screenshot::R(c) > 200 && Screenshot::G(c) > 200 && Screenshot::B(c) > 230;
  };
  return frame(shot.At(521, 150)) && frame(shot.At(521, 270)) && frame(shot.At(640, 111)) && frame(shot.At(640, 231)) &&
         !frame(shot.At(700, 180));
}
// The rest stop's two picture buttons (150, 100 and 150, 200; 240 x 80)
// with their light frames all round: the date panel, whose place the upper
// one shares, is put away during the choice.
bool RestButtonsUp(const Screenshot& shot) {
  const auto frame = [](uint32_t c) {
    return Screenshot::R(c) > 200 && Screenshot::G(c) > 200 && Screenshot::B(c) > 230;
  };
  return frame(shot.At(151, 140)) && frame(shot.At(388, 140)) && frame(shot.At(151, 240)) && frame(shot.At(270, 101)) &&
         frame(shot.At(270, 201)) && !frame(shot.At(270, 190));
}
// The plans (150, 150 and 150, 250; 440 x 72 cream plates in a brown frame).
bool PlanListUp(const Screenshot& shot) {
  const auto brown = [](uint32_t c) {
    return std::abs(int(Screenshot::R(c)) - 90) < 30 && std::abs(int(Screenshot::G(c)) - 70) < 30 &&
           Screenshot::B(c) < 80;
  };
  return brown(shot.At(150, 186)) && brown(shot.At(150, 286)) && Screenshot::R(shot.At(300, 160)) > 200 &&
         Screenshot::R(shot.At(300, 260)) > 200;
}
// A plan's description panel in its place (820, 150; 400 x 300): the gold
// frame left and right, the light heading band, the dark body.
bool DescriptionPanelIn(const Screenshot& shot) {
  const auto gold = [](uint32_t c) {
    return Screenshot::R(c) > 190 && Screenshot::G(c) > 150 && Screenshot::B(c) < 130;
  };
  const uint32_t body = shot.At(1000, 420), band = shot.At(1150, 190);
  return gold(shot.At(821, 300)) && gold(shot.At(1218, 300)) && Screenshot::R(band) > 220 && Screenshot::R(body) < 80 &&
         Screenshot::B(body) < 110;
}
// The gaiji of the question's line, a pink heart, in the message window.
bool HeartInWindow(const Screenshot& shot) { return shot.Near(80, 540, 1150, 660, 0xF04682, 24) > 150; }
// The ending: "THE END" in cream block letters over the night hills.
// (Dots where the title's "ZORBE" has none.) The D's right stem (920, 150)
// is where the money panel's calendar leaf stood: the panels are put away.
bool ShowsEnding(const Screenshot& shot) {
  return Cream(shot.At(563, 96)) && Cream(shot.At(696, 96)) && Cream(shot.At(920, 150)) &&
         Screenshot::B(shot.At(640, 20)) > 30;
}

class Playthrough : public e2e::SampleTest {
 protected:
  void TearDown() override {
    if (HasFailure()) run.KeepShot("e2e_playthrough.xwd");
  }

  // Clicks at (px, py) until `text` has been logged `times` times in all.
  // The next click comes as soon as the game shows it acted on the last one
  // (a new line, or the line's reveal cut short: either then waits for a
  // click), else after 400 ms of its frames (a click that a movie, a
  // transition or a wait let pass).
  bool ClickUntilLogged(int px, int py, const std::string& text, int times, int seconds) {
    e2e::SampleRun::Deadline deadline(run, seconds);
    const auto acted = [&](size_t from) {
      const std::string& log = run.Log();
      return log.find("zorbe: message ", from) != std::string::npos ||
             log.find("zorbe: line shown whole", from) != std::string::npos;
    };
    while (Count(run.Log(), text) < times && !deadline.Passed()) {
      const size_t from = run.Log().size();
      if (!run.TapTaken(px, py)) break;
      const long long clicked = std::max(run.Frames(), 0LL);
      run.WaitUntil([&] { return Count(run.Log(), text) >= times || acted(from) || run.Frames() >= clicked + 24; });
    }
    return Count(run.Log(), text) >= times;
  }
  // Clicks until `text` is logged once more than now.
  bool ClickUntilLoggedAgain(int px, int py, const std::string& text, int seconds) {
    return ClickUntilLogged(px, py, text, Count(run.Log(), text) + 1, seconds);
  }
  // The life-sim day after the choice: clicks pass the line before the
  // schedule; five commands fill its slots, OK ends it; past the next line
  // the shop's first card ends the shop and the variables scene speaks.
  void PassTheLifeSimDay() {
    ASSERT_TRUE(ClickUntilLoggedAgain(640, 208, kSchedule, 120)) << run.Log();
    const auto blue = [](uint32_t c) { return (c & 0xFF) > 180 && ((c >> 16) & 0xFF) < 120; };
    const auto orange = [](uint32_t c) { return ((c >> 16) & 0xFF) > 200 && (c & 0xFF) < 100; };
    const auto green = [](uint32_t c) { return ((c >> 8) & 0xFF) > 140 && ((c >> 16) & 0xFF) < 110; };
    const auto white = [](uint32_t c) { return (c & 0xE0E0E0) == 0xE0E0E0; };
    // The study group's label on the command frame blue, the work one orange
    // (the group buttons themselves show only while the pointer is on them),
    // each looked at low on its left, beside its word; OK green in its white
    // frame.
    const auto schedule = [&](const Screenshot& s) { return blue(s.At(232, 490)) && orange(s.At(345, 490)); };
    ASSERT_TRUE(run.ClickUntil(640, 208, schedule, 120, 2)) << "no schedule screen\n" << run.Log();
    ASSERT_TRUE(run.WaitFrames(e2e::SampleRun::kSettleFrames));
    const auto full = [&](const Screenshot& s) { return green(s.At(420, 440)) && white(s.At(510, 397)); };
    ASSERT_TRUE(run.ClickUntilShown(290, 564, full, 120, 20)) << "the schedule's slots did not fill";
    ASSERT_TRUE(run.WaitFrames(e2e::SampleRun::kSettleFrames));
    ASSERT_TRUE(ClickUntilLoggedAgain(510, 421, kShop, 120)) << run.Log();
    // (The shop's first card: 170, 150; 370 x 160.) The shop takes clicks
    // as it drops in from the top, and on its way the cards below the first
    // pass (400, 208): clicks right of the cards, where nothing of the shop
    // ever comes, pass the line until it is in.
    const int chose = Count(run.Log(), "zorbe: shop chose 1");
    ASSERT_TRUE(ClickUntilLoggedAgain(1150, 300, "zorbe: shop shown", 120)) << run.Log();
    ASSERT_TRUE(ClickUntilLoggedAgain(400, 208, kGuide, 120)) << run.Log();
    EXPECT_EQ(Count(run.Log(), "zorbe: shop chose 1"), chose + 1) << "the first card's item\n" << run.Log();
  }
};

TEST_F(Playthrough, FromTheTitleThroughBothAnswersToTheEndingAndBackWithASaveAndALoad) {
  // The game as a player gets it packed: its data folder in an archive.
  const std::filesystem::path game = run.PackSample(ZORBE_ARCHIVE_PACK);
  ASSERT_FALSE(game.empty()) << "archive_pack failed";
  ASSERT_FALSE(std::filesystem::exists(game / "data"));
  if (!Started(game)) return;

  // The title screen, and New game.
  ASSERT_TRUE(run.NewGame(120)) << run.Log();
  EXPECT_TRUE(run.Logged("zorbe: message 1 [\xe3\x81\x82\xe3\x81\x8a\xe3\x81\x84]"))
      << run.Log();  // あおい speaks first
  EXPECT_TRUE(run.Logged("zorbe\xe3\x81\xae\xe5\x85\xac\xe5\x9c\x92")) << "the replace pair (zorbeの公園)";

  // The first scene up to the question before the choice (clicks also end
  // the movie).
  ASSERT_TRUE(ClickUntilLogged(kLineX, kLineY, kQuestion, 1, 240)) << run.Log();
  ASSERT_TRUE(run.WaitFrames(90));

  // The wheel opens the backlog over the waiting line; its back button
  // closes it.
  run.x.Move(kLineX, kLineY);
  bool backlog = false;
  for (int i = 0; i < 10 && !backlog; ++i) {
    ASSERT_TRUE(run.WheelTaken(true)) << run.Log();
    const long long from = run.Frames();
    Screenshot shot;
    run.WaitUntil(
        [&] {
          backlog = run.Shoot(shot) && shot.width >= 1280 && BacklogOpen(shot);
          return backlog || run.Frames() >= from + 240;
        },
        e2e::SampleRun::kPatience, e2e::kShotMs);
  }
  ASSERT_TRUE(backlog) << "the backlog";
  ASSERT_TRUE(run.WaitFrames(e2e::SampleRun::kSettleFrames));
  ASSERT_TRUE(run.ClickUntil(
      1200, 684, [](const Screenshot& s) { return !BacklogOpen(s); }, 120, 4))
      << "backlog back";
  EXPECT_EQ(Count(run.Log(), kQuestion), 1) << "the backlog's clicks do not pass the line";

  // The top system menu slides in at the top edge; its save button opens
  // the save screen, which saves into slot 3.
  ASSERT_TRUE(run.WaitFrames(e2e::SampleRun::kSettleFrames));
  run.x.Move(640, 0);
  ASSERT_TRUE(run.WaitFor("zorbe: menu advtopmenu shown", 120)) << run.Log();
  ASSERT_TRUE(run.WaitFrames(e2e::SampleRun::kSettleFrames));
  // (The menu's save button lies where the page's settings tab does: a
  // second click would switch pages.)
  ASSERT_TRUE(run.ClickToPage(48, 24, "saveconfig")) << "the menu's save button\n" << run.Log();
  // (The page's last slide frame may still be on its way to the display.)
  Screenshot page;
  EXPECT_TRUE(run.Until(
      [&](const Screenshot& s) {
        page = s;
        return e2e::SettingsPageShown(s);
      },
      60));
  EXPECT_LT(e2e::SaveCardPicture(page, 3), 400) << "an empty card has no thumbnail";
  // The question takes clicks as it slides in from the left, and its yes
  // comes under (540, 412) only once it is in: it is answered then.
  const int savesAsked = Count(run.Log(), "zorbe: dialog shown");
  ASSERT_TRUE(run.ClickOnPage(e2e::SaveCardClickX(), e2e::SaveCardClickY(3), "saveconfig", "question save"))
      << "the save question\n"
      << run.Log();
  ASSERT_TRUE(run.Until(e2e::CardQuestionUp, 120)) << "the save question";
  ASSERT_TRUE(run.WaitForCount("zorbe: dialog shown", savesAsked + 1, 120)) << run.Log();
  ASSERT_TRUE(run.ClickOnPage(540, 412, "saveconfig", "saved slot 3")) << "yes\n" << run.Log();
  EXPECT_TRUE(run.Until([](const Screenshot& s) { return e2e::SaveCardPicture(s, 3) > 3000; }, 120))
      << "the card's thumbnail";
  EXPECT_TRUE(std::filesystem::exists(run.Home() / "zorbe/sample/SaveData/slot003.kstrvr"));
  ASSERT_TRUE(run.WaitFrames(e2e::SampleRun::kSettleFrames));
  ASSERT_TRUE(run.ClickOnPage(1190, 34, "saveconfig", "closing")) << "the save page's close tab\n" << run.Log();
  EXPECT_TRUE(run.Until([](const Screenshot& s) { return !e2e::SettingsPageShown(s); }, 120)) << "the page has gone";
  EXPECT_FALSE(run.Logged("zorbe: page mainconfig")) << "no click switched the page\n" << run.Log();
  EXPECT_EQ(Count(run.Log(), kQuestion), 1);

  // The first answer (the top bar), then the life-sim day.
  ASSERT_TRUE(run.WaitFrames(e2e::SampleRun::kSettleFrames));
  ASSERT_TRUE(ClickUntilLogged(640, 208, kParkAnswer, 1, 120)) << run.Log();
  EXPECT_FALSE(run.Logged(kBookAnswer));
  PassTheLifeSimDay();
  if (HasFatalFailure()) return;

  // The second scene: both characters stand on the screen (aoi's blue body
  // left of the middle, ren's red one right of it), the visit count is
  // inserted, and the first answer's branch speaks.
  ASSERT_TRUE(ClickUntilLogged(kLineX, kLineY, kVisits, 1, 120)) << run.Log();
  EXPECT_TRUE(run.Logged("1" + kVisits)) << "the [VISITS] insertion\n" << run.Log();
  EXPECT_TRUE(run.Until(
      [](const Screenshot& s) {
        return s.Near(396, 300, 456, 460, 0x3C6ED2, 24) > 2000 && s.Near(822, 300, 882, 460, 0xC84646, 24) > 2000;
      },
      120))
      << "both characters of CHARA on the screen";
  // The button choice: the question's line draws its gaiji heart; then the
  // picture buttons; the lower one (STAR) takes its branch.
  ASSERT_TRUE(ClickUntilLogged(kLineX, kLineY, kGiftQuestion, 1, 120)) << run.Log();
  EXPECT_TRUE(run.Until(HeartInWindow, 120)) << "the gaiji picture in the line";
  ASSERT_TRUE(run.ClickUntil(640, 420, GiftButtonsUp, 120, 4)) << "the button choice\n" << run.Log();
  ASSERT_TRUE(run.WaitFrames(e2e::SampleRun::kSettleFrames));
  ASSERT_TRUE(ClickUntilLogged(640, 270, kStarLine, 1, 120)) << run.Log();
  EXPECT_FALSE(run.Logged(kRoseLine));
  // The rest stop: two picture buttons down the screen; the lower one.
  ASSERT_TRUE(ClickUntilLogged(kLineX, kLineY, kRestQuestion, 1, 120)) << run.Log();
  ASSERT_TRUE(run.ClickUntil(640, 420, RestButtonsUp, 120, 4)) << "the picture choice\n" << run.Log();
  ASSERT_TRUE(run.WaitFrames(e2e::SampleRun::kSettleFrames));
  ASSERT_TRUE(ClickUntilLogged(270, 240, kFountainLine, 1, 120)) << run.Log();
  EXPECT_FALSE(run.Logged(kBenchLine));
  // The plans: under the mouse the bakery's description panel slides in;
  // a click picks it.
  ASSERT_TRUE(ClickUntilLogged(kLineX, kLineY, kPlanQuestion, 1, 120)) << run.Log();
  ASSERT_TRUE(run.ClickUntil(640, 420, PlanListUp, 120, 4)) << "the list of plans\n" << run.Log();
  ASSERT_TRUE(run.WaitFrames(e2e::SampleRun::kSettleFrames));
  run.x.Move(300, 186);
  EXPECT_TRUE(run.Until(DescriptionPanelIn, 120)) << "the description panel under the mouse";
  ASSERT_TRUE(ClickUntilLogged(300, 186, kBakeryLine, 1, 120)) << run.Log();
  EXPECT_FALSE(run.Logged(kBooksLine));
  ASSERT_TRUE(ClickUntilLogged(kLineX, kLineY, kParkBranch, 1, 120)) << run.Log();
  EXPECT_FALSE(run.Logged(kBookBranch));

  // The ending, then the title again (RESET), with no line after it.
  ASSERT_TRUE(ClickUntilLogged(kLineX, kLineY, kEnding, 1, 120)) << run.Log();
  EXPECT_TRUE(run.Until(ShowsEnding, 120)) << "the ending's picture";
  ASSERT_TRUE(run.ClickUntil(kLineX, kLineY, e2e::SampleRun::ShowsTitle, 120, 4)) << "back to the title\n" << run.Log();
  const int linesAtTitle = e2e::CountMessages(run.Log());

  // The title's Load button: slot 3 goes back to the question.
  ASSERT_TRUE(run.WaitFrames(e2e::SampleRun::kSettleFrames));
  ASSERT_TRUE(run.ClickToPage(640, 452, "loadconfig")) << "the title's load button\n" << run.Log();
  EXPECT_EQ(e2e::CountMessages(run.Log()), linesAtTitle);
  const int loadsAsked = Count(run.Log(), "zorbe: dialog shown");
  ASSERT_TRUE(run.ClickOnPage(e2e::SaveCardClickX(), e2e::SaveCardClickY(3), "loadconfig", "question load"))
      << "the load question\n"
      << run.Log();
  ASSERT_TRUE(run.Until(e2e::CardQuestionUp, 120)) << "the load question";
  ASSERT_TRUE(run.WaitForCount("zorbe: dialog shown", loadsAsked + 1, 120)) << run.Log();
  ASSERT_TRUE(run.ClickOnPage(540, 412, "loadconfig", "loaded slot 3")) << "yes\n" << run.Log();
  EXPECT_TRUE(run.Until([](const Screenshot& s) { return !e2e::SettingsPageShown(s); }, 120))
      << "closed after the load";
  // The save was made while the question waited: the game goes on after it,
  // at the choice, with no line shown again.
  EXPECT_TRUE(run.Until(ChoiceUp, 120)) << "the saved game goes on at the choice\n" << run.Log();
  EXPECT_EQ(e2e::CountMessages(run.Log()), linesAtTitle);

  // The second answer (the lower bar) and its lines in both scenes.
  ASSERT_TRUE(run.WaitFrames(e2e::SampleRun::kSettleFrames));
  ASSERT_TRUE(ClickUntilLogged(640, 288, kBookAnswer, 1, 120)) << run.Log();
  EXPECT_EQ(Count(run.Log(), kParkAnswer), 1);
  PassTheLifeSimDay();
  if (HasFatalFailure()) return;
  // This time the upper button (ROSE).
  ASSERT_TRUE(ClickUntilLogged(kLineX, kLineY, kGiftQuestion, 2, 120)) << run.Log();
  ASSERT_TRUE(run.ClickUntil(640, 420, GiftButtonsUp, 120, 4)) << "the button choice\n" << run.Log();
  ASSERT_TRUE(run.WaitFrames(e2e::SampleRun::kSettleFrames));
  ASSERT_TRUE(ClickUntilLogged(640, 150, kRoseLine, 1, 120)) << run.Log();
  EXPECT_EQ(Count(run.Log(), kStarLine), 1);
  // The bench and the bookshop this time.
  ASSERT_TRUE(ClickUntilLogged(kLineX, kLineY, kRestQuestion, 2, 120)) << run.Log();
  ASSERT_TRUE(run.ClickUntil(640, 420, RestButtonsUp, 120, 4)) << "the picture choice\n" << run.Log();
  ASSERT_TRUE(run.WaitFrames(e2e::SampleRun::kSettleFrames));
  ASSERT_TRUE(ClickUntilLogged(270, 140, kBenchLine, 1, 120)) << run.Log();
  ASSERT_TRUE(ClickUntilLogged(kLineX, kLineY, kPlanQuestion, 2, 120)) << run.Log();
  ASSERT_TRUE(run.ClickUntil(640, 420, PlanListUp, 120, 4)) << "the list of plans\n" << run.Log();
  ASSERT_TRUE(run.WaitFrames(e2e::SampleRun::kSettleFrames));
  // The keys light the plans as they stand, one at a time, each with the
  // keys' ring (the pointer off them); the mouse then takes the light back.
  run.x.Move(700, 420);
  e2e::KeyPlayer keys(run);
  const auto planLit = [](int n) {
    return [n](const Screenshot& s) {
      return e2e::KeyRinged(s, 150, 150 + 100 * n, 440, 72) && !e2e::KeyRinged(s, 150, 250 - 100 * n, 440, 72);
    };
  };
  ASSERT_TRUE(keys.Press(e2e::kDown));
  EXPECT_TRUE(run.Until(planLit(0), 60)) << "the first plan lit by the keys";
  ASSERT_TRUE(keys.Press(e2e::kDown));
  EXPECT_TRUE(run.Until(planLit(1), 60)) << "the second plan lit by the keys";
  ASSERT_TRUE(ClickUntilLogged(300, 286, kBooksLine, 1, 120)) << run.Log();
  EXPECT_EQ(Count(run.Log(), kBakeryLine), 1);
  ASSERT_TRUE(ClickUntilLogged(kLineX, kLineY, kBookBranch, 1, 120)) << run.Log();
  EXPECT_EQ(Count(run.Log(), kParkBranch), 1);

  EXPECT_EQ(run.Quit(), 0) << run.Log();
  EXPECT_FALSE(run.Logged("\xe8\x87\xb4\xe5\x91\xbd\xe7\x9a\x84")) << run.Log();  // 致命的: no error box
}

TEST_F(Playthrough, TheUnpackedDataFolderRunsTheSameGame) {
  if (!Started()) return;
  ASSERT_TRUE(run.NewGame(120)) << run.Log();
  EXPECT_TRUE(run.Logged("zorbe: message 1 [\xe3\x81\x82\xe3\x81\x8a\xe3\x81\x84]")) << run.Log();
  ASSERT_TRUE(run.ClickUntilLogged(kLineX, kLineY, "zorbe: message 2 [", 1, 120, 600)) << run.Log();
  // The window, the name plate and the scene's pictures come from the
  // plain folder: the window's light frame, the plate's orange, the park's
  // sky.
  EXPECT_TRUE(run.Until(
      [](const Screenshot& s) {
        const uint32_t frame = s.At(41, 620), plate = s.At(300, 500), sky = s.At(640, 60);
        return Screenshot::B(frame) > 150 && Screenshot::G(frame) > 120 && Screenshot::R(plate) > 120 &&
               Screenshot::R(plate) > Screenshot::G(plate) && Screenshot::B(sky) > Screenshot::R(sky) + 60;
      },
      120))
      << "the first scene from the folder";
  EXPECT_EQ(run.Quit(), 0) << run.Log();
}

}  // namespace
