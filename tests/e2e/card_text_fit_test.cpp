// End to end: a save card's scene title stays inside its card. A copy of the
// sample whose first scenario file sets a scene title as long as a title may
// be (sixteen wide characters, far wider than the card's 144 dots for it)
// saves through the window's MENU and its SAVE on the save screen; the card
// then shows the title cut with an ellipsis, its dots inside the card and
// clear of its right border, where before they ran over it and beyond. The
// `zorbe --new` template, given the authors' guide's scene title, saves
// through Escape and its menu's SAVE, and its card shows the title in its
// place beside the thumbnail, cut short of the border.
//
// Needs Xvfb, xwd and the X client libraries; without them it is skipped.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

#include "tests/e2e/e2e_harness.h"
#include "tests/e2e/key_presses.h"
#include "tests/e2e/sample_layout.h"

#ifndef ZORBE_PROGRAM
#error "ZORBE_PROGRAM names the program under test"
#endif

namespace {

using e2e::Screenshot;

// SCENETITLE "あいうえおかきくけこさしすせそた" 【あおい】「ながい題のセーブ。」 【あおい】「つぎ。」
const char kLongTitleScene[] =
    "\x53\x43\x45\x4e\x45\x54\x49\x54\x4c\x45\x20\x22\x82\xa0\x82\xa2\x82\xa4\x82\xa6\x82\xa8\x82\xa9\x82\xab\x82\xad"
    "\x82\xaf\x82\xb1\x82\xb3\x82\xb5\x82\xb7\x82\xb9\x82\xbb\x82\xbd\x22\x0d\x0a\x81\x79\x82\xa0\x82\xa8\x82\xa2\x81"
    "\x7a\x0d\x0a\x81\x75\x82\xc8\x82\xaa\x82\xa2\x91\xe8\x82\xcc\x83\x5a\x81\x5b\x83\x75\x81\x42\x81\x76\x0d\x0a\x0d"
    "\x0a\x81\x79\x82\xa0\x82\xa8\x82\xa2\x81\x7a\x0d\x0a\x81\x75\x82\xc2\x82\xac\x81\x42\x81\x76\x0d\x0a\x0d\x0a";

// The sample's save screen (system.xml "save"): the first card at 80, 110
// (340 x 220), its title in #FFE0A0 from 186, 48 within it; the system-menu
// dialog at 400, 180 with SAVE at 252, 140 (200 x 44); the save question at
// 400, 260 with yes at 60, 124 (160 x 56).
// The template's save screen has the same cards.
constexpr int kCardX = 80, kCardY = 110, kCardW = 340;
constexpr uint32_t kTitleColour = 0xFFE0A0;
int TitleDots(const Screenshot& s, int x1, int x2) {
  return s.Near(x1, kCardY + 44, x2, kCardY + 48 + 28, kTitleColour, 48);
}
// The first card shows its title from the title's place on.
bool Titled(const Screenshot& s) { return TitleDots(s, kCardX + 186, kCardX + kCardW - 10) > 60; }
// Nothing of the title in the card's last ten columns (its border and the
// air before it) nor past the card, up to the next one.
void ExpectTheTitleInItsPlace(const Screenshot& shot) {
  EXPECT_EQ(TitleDots(shot, kCardX + kCardW - 10, kCardX + kCardW + 40), 0);
}

using CardTextFit = e2e::SampleTest;

TEST_F(CardTextFit, ALongSceneTitleStaysInsideItsSaveCard) {
  const std::filesystem::path game = run.CopySampleStartingWith("long_title.txt", kLongTitleScene);
  ASSERT_FALSE(game.empty());
  if (!Started(game)) return;
  ASSERT_TRUE(run.WaitForCount("zorbe: message ", 1, 120)) << run.Log();
  // The window's MENU button (its light frame at 1100, 662), the menu, its
  // SAVE, the save screen (its blue band) and the first card's question.
  ASSERT_TRUE(run.UntilSettled(e2e::LightFrameAt(1100, 662), 120)) << run.Log();
  const auto menu = [](const Screenshot& s) { return s.Near(401, 181, 879, 183, 0xE07010, 32) > 400; };
  ASSERT_TRUE(run.ClickUntil(1126, 677, menu, 120, 5)) << run.Log();
  ASSERT_TRUE(run.WaitFrames(e2e::SampleRun::kSettleFrames));
  const auto saveScreen = [](const Screenshot& s) { return s.Near(1100, 10, 1270, 60, 0x204890, 16) > 4000; };
  ASSERT_TRUE(run.ClickUntil(752, 342, saveScreen, 120, 5)) << run.Log();
  ASSERT_TRUE(run.WaitFrames(90));
  const auto question = [](const Screenshot& s) { return s.Near(420, 260, 860, 262, 0xE0E8F0, 24) > 400; };
  ASSERT_TRUE(run.ClickUntil(kCardX + 170, kCardY + 110, question, 120, 5)) << run.Log();
  ASSERT_TRUE(run.WaitFrames(e2e::SampleRun::kSettleFrames));
  ASSERT_TRUE(run.ClickUntil(540, 412, Titled, 120, 5)) << "the card shows its title\n" << run.Log();

  Screenshot shot;
  ASSERT_TRUE(run.Shoot(shot));
  ExpectTheTitleInItsPlace(shot);
  if (HasFailure()) run.KeepShot("e2e_card_text_fit.xwd");
}

TEST_F(CardTextFit, TheTemplatesSceneTitleStaysInItsPlaceOnItsSaveCard) {
  const std::filesystem::path game = run.MakeTemplateGame("park");
  ASSERT_FALSE(game.empty()) << "zorbe --new failed";
  {
    // The guide's scene title on the template's first scene.
    const std::filesystem::path scenario = game / "data/scenario/start.txt";
    std::ifstream in(scenario, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const size_t at = text.find("LABEL TITLE\r\n");
    ASSERT_NE(at, std::string::npos) << text;
    text.insert(at + 13, "SCENETITLE \"An afternoon in the park\"\r\n");
    std::ofstream(scenario, std::ios::binary | std::ios::trunc) << text;
  }
  if (!Started(game)) return;
  e2e::KeyPlayer keys{run};
  ASSERT_TRUE(keys.WaitFor("zorbe: message 1 "));
  ASSERT_TRUE(run.WaitFrames(e2e::SampleRun::kSettleFrames));
  // Escape: the menu (at 400, 160); its SAVE (250, 100; 200 x 56); the
  // first card; YES on the question (at 400, 260; yes at 60, 124).
  ASSERT_TRUE(keys.PressUntilLogged(e2e::kEscape, "zorbe: dialog shown"));
  ASSERT_TRUE(run.WaitFrames(e2e::SampleRun::kSettleFrames));
  ASSERT_TRUE(run.ClickUntilLogged(750, 288, "zorbe: dialog answered 2", 1, e2e::SampleRun::kPatience, 1000))
      << run.Log();
  ASSERT_TRUE(keys.WaitFor("zorbe: screen save shown"));
  ASSERT_TRUE(run.WaitFrames(e2e::SampleRun::kSettleFrames));
  ASSERT_TRUE(
      run.ClickUntilLogged(kCardX + 170, kCardY + 110, "zorbe: dialog shown", 2, e2e::SampleRun::kPatience, 1000));
  ASSERT_TRUE(run.WaitFrames(e2e::SampleRun::kSettleFrames));
  ASSERT_TRUE(run.ClickUntil(540, 408, Titled, 120, 5)) << "the card shows its title\n" << run.Log();

  Screenshot shot;
  ASSERT_TRUE(run.Shoot(shot));
  ExpectTheTitleInItsPlace(shot);
  if (HasFailure()) run.KeepShot("e2e_template_card_text_fit.xwd");
}

}  // namespace
