// End to end: the settings screen's save and load card pages in the real
// program. A copy of the sample whose first scenario file shows a line,
// opens the save page (SAVESYSTEM), shows a second line and opens the load
// page (LOADSYSTEM) runs on a private Xvfb display; injected clicks save
// into slot 3 (its card then shows the thumbnail, read from the save
// folder), close the page, and load slot 3 back, after which the game goes
// on at the line after the save. On the load page the scroll bar takes the
// cards to the end of the list and back: card 3, made again as it comes
// into view, shows its thumbnail.
//
// Needs Xvfb, xwd and the X client libraries (libX11, libXtst, loaded at run
// time); without them the test is skipped.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/e2e/e2e_harness.h"

#ifndef ZORBE_PROGRAM
#error "ZORBE_PROGRAM names the program under test"
#endif

namespace {

using e2e::Count;
using e2e::CountMessages;
using e2e::Screenshot;

// A copy of the sample whose first scenario file saves and loads.
const unsigned char kSaveScene[] = {
    0x81, 0x79, 0x82, 0xa0, 0x82, 0xa8, 0x82, 0xa2, 0x81, 0x7a, 0x0d, 0x0a, 0x81, 0x75, 0x83, 0x5a, 0x81, 0x5b,
    0x83, 0x75, 0x82, 0xb7, 0x82, 0xe9, 0x82, 0xe6, 0x81, 0x42, 0x81, 0x76, 0x0d, 0x0a, 0x0d, 0x0a, 0x53, 0x41,
    0x56, 0x45, 0x53, 0x59, 0x53, 0x54, 0x45, 0x4d, 0x0d, 0x0a, 0x81, 0x79, 0x82, 0xa0, 0x82, 0xa8, 0x82, 0xa2,
    0x81, 0x7a, 0x0d, 0x0a, 0x81, 0x75, 0x83, 0x8d, 0x81, 0x5b, 0x83, 0x68, 0x82, 0xb7, 0x82, 0xe9, 0x82, 0xe6,
    0x81, 0x42, 0x81, 0x76, 0x0d, 0x0a, 0x0d, 0x0a, 0x4c, 0x4f, 0x41, 0x44, 0x53, 0x59, 0x53, 0x54, 0x45, 0x4d,
    0x0d, 0x0a, 0x81, 0x79, 0x82, 0xa0, 0x82, 0xa8, 0x82, 0xa2, 0x81, 0x7a, 0x0d, 0x0a, 0x81, 0x75, 0x82, 0xa8,
    0x82, 0xb5, 0x82, 0xdc, 0x82, 0xa2, 0x81, 0x42, 0x81, 0x76, 0x0d, 0x0a, 0x0d, 0x0a};
// 【あおい】「セーブするよ。」 SAVESYSTEM 【あおい】「ロードするよ。」 LOADSYSTEM 【あおい】「おしまい。」

using SaveLoadPages = e2e::SampleTest;

// The card pages' scroll bar (its track 16 x 560 at 1200, 90, the knob's
// room from 8 dots below its top): near its foot and at its head (the list
// a few dots down, which a wheel notch takes back).
constexpr int kScrollBarX = 1208, kScrollBarFootY = 640, kScrollBarHeadY = 99;

TEST_F(SaveLoadPages, SavesIntoSlotThreeWithItsThumbnailAndLoadsItBack) {
  // The game: the sample with a first scenario file of its own.
  const std::filesystem::path game = run.CopySampleStartingWith(
      "save_scene.txt", std::string(reinterpret_cast<const char*>(kSaveScene), sizeof kSaveScene));
  ASSERT_FALSE(game.empty());
  if (!Started(game)) return;
  ASSERT_TRUE(run.WaitForCount("zorbe: message ", 1, 120)) << run.Log();
  ASSERT_EQ(CountMessages(run.Log()), 1) << run.Log();

  // Every step waits for what the screen shows, and for the buttons of a
  // page that came up to take clicks.
  const auto shown = [](const Screenshot& shot) { return e2e::SettingsPageShown(shot); };
  const auto hidden = [](const Screenshot& shot) { return !e2e::SettingsPageShown(shot); };
  const auto dialogUp = e2e::CardQuestionUp;
  const std::string questionShown = "zorbe: dialog shown";
  const int cardX = e2e::SaveCardClickX(), cardY = e2e::SaveCardClickY(3);

  // The save page: clicks beside the cards reveal and advance the first
  // line until SAVESYSTEM opens it.
  ASSERT_TRUE(run.ClickToPage(e2e::kBesideCardsX, e2e::kBesideCardsY, "saveconfig")) << run.Log();
  // (The page's last slide frame may still be on its way to the display.)
  Screenshot before;
  EXPECT_TRUE(run.Until(
      [&](const Screenshot& shot) {
        before = shot;
        return shown(shot);
      },
      60));
  EXPECT_LT(e2e::SaveCardPicture(before, 3), 400) << "an empty card has no thumbnail";
  // The question takes clicks as it slides in from the left, and its yes
  // comes under (540, 412) only once it is in: it is answered then.
  const int savesAsked = Count(run.Log(), questionShown);
  ASSERT_TRUE(run.ClickOnPage(cardX, cardY, "saveconfig", "question save")) << run.Log();
  ASSERT_TRUE(run.Until(dialogUp, 120)) << "the save question";
  ASSERT_TRUE(run.WaitForCount(questionShown, savesAsked + 1, 120)) << run.Log();
  ASSERT_TRUE(run.ClickOnPage(540, 412, "saveconfig", "saved slot 3")) << "yes\n" << run.Log();
  EXPECT_TRUE(run.Until([](const Screenshot& shot) { return e2e::SaveCardPicture(shot, 3) > 3000; }, 120))
      << "the card shows the thumbnail";
  EXPECT_TRUE(std::filesystem::exists(run.Home() / "zorbe/sample/SaveData/slot003.kstrvr"));
  ASSERT_TRUE(run.WaitFrames(e2e::SampleRun::kSettleFrames));
  ASSERT_TRUE(run.ClickOnPage(1190, 34, "saveconfig", "closing")) << run.Log();
  ASSERT_TRUE(run.Until(hidden, 120)) << "the close tab closes the save page";

  // On to the load page; loading slot 3 goes back to the line after the save.
  const std::string again = "\xe3\x83\xad\xe3\x83\xbc\xe3\x83\x89\xe3\x81\x99\xe3\x82\x8b\xe3\x82\x88";  // ロードするよ
  ASSERT_TRUE(run.ClickToPage(e2e::kBesideCardsX, e2e::kBesideCardsY, "loadconfig")) << run.Log();
  const int shownBefore = Count(run.Log(), again);
  EXPECT_EQ(shownBefore, 1) << run.Log();
  EXPECT_TRUE(run.Until([](const Screenshot& shot) { return e2e::SaveCardPicture(shot, 3) > 3000; }, 60))
      << "the load page's card shows the thumbnail";
  // The scroll bar's foot takes the list to its end (the empty cards of
  // the slots near a hundred where card 3 was), its head and a wheel notch
  // back to the top.
  const auto thumbnailShown = [](const Screenshot& shot) { return e2e::SaveCardPicture(shot, 3) > 3000; };
  ASSERT_TRUE(run.TapTaken(kScrollBarX, kScrollBarFootY)) << run.Log();
  EXPECT_TRUE(run.Until([&](const Screenshot& shot) { return !thumbnailShown(shot); }, 120)) << "scrolled away";
  ASSERT_TRUE(run.WaitFrames(e2e::SampleRun::kSettleFrames));
  ASSERT_TRUE(run.TapTaken(kScrollBarX, kScrollBarHeadY)) << run.Log();
  ASSERT_TRUE(run.WheelTaken(true)) << run.Log();
  EXPECT_TRUE(run.Until(thumbnailShown, 120)) << "card 3 shows its thumbnail again";
  ASSERT_TRUE(run.WaitFrames(e2e::SampleRun::kSettleFrames));
  const int loadsAsked = Count(run.Log(), questionShown);
  ASSERT_TRUE(run.ClickOnPage(cardX, cardY, "loadconfig", "question load")) << run.Log();
  ASSERT_TRUE(run.Until(dialogUp, 120)) << "the load question";
  ASSERT_TRUE(run.WaitForCount(questionShown, loadsAsked + 1, 120)) << run.Log();
  ASSERT_TRUE(run.ClickOnPage(540, 412, "loadconfig", "loaded slot 3")) << "yes\n" << run.Log();
  EXPECT_TRUE(run.Until(hidden, 120)) << "closed after the load";
  run.WaitForCount(again, shownBefore + 1, 120);
  EXPECT_EQ(Count(run.Log(), again), shownBefore + 1) << "the saved game goes on at the line after the save\n"
                                                      << run.Log();
  EXPECT_EQ(run.Quit(), 0) << run.Log();
  if (::testing::Test::HasFailure()) run.KeepShot("e2e_saveload_screen.xwd");
}

}  // namespace
