// End to end: what the sample's layout puts on the screen at once does not
// overlap, and its screens hide the panels under them.
//  - The first scene's choice comes while the money panel is open: the
//    panel's calendar leaf (drawn over the choice) must stand clear of the
//    first choice bar, whose right frame shows whole, and of the face of
//    the character the second scene stands on the right (where the panel
//    opens again).
//  - The shop with the sample's five items: its back button (at 544, 495)
//    stands between the third row's cards; the fifth card's right frame
//    shows whole.
//  - The schedule over the day's date, status and money panels: its two
//    panels are opaque, nothing of the panels under them shows, and the
//    caption of the command under the pointer stands inside the commands
//    panel.
//
// Needs Xvfb, xwd and the X client libraries; without them it is skipped.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "tests/e2e/e2e_harness.h"
#include "tests/e2e/scenario_lines.h"

#ifndef ZORBE_PROGRAM
#error "ZORBE_PROGRAM names the program under test"
#endif

namespace {

using e2e::Screenshot;

std::string ReadSampleFile(const std::string& name) {
  std::ifstream in(e2e::SampleFolder() / "data" / name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The number after `key="` in `text`, or -1.
int Attribute(const std::string& text, const std::string& key) {
  const size_t at = text.find(key + "=\"");
  return at == std::string::npos ? -1 : std::atoi(text.c_str() + at + key.size() + 2);
}

// A PNG's size from its header; false when it is too short to have one.
bool PictureSize(const std::string& png, int& width, int& height) {
  if (png.size() < 24) return false;
  const auto be32 = [&png](size_t at) {
    return static_cast<int>((uint32_t{static_cast<uint8_t>(png[at])} << 24) |
                            (uint32_t{static_cast<uint8_t>(png[at + 1])} << 16) |
                            (uint32_t{static_cast<uint8_t>(png[at + 2])} << 8) | static_cast<uint8_t>(png[at + 3]));
  };
  width = be32(16);
  height = be32(20);
  return true;
}

// The sample's choice bars: the first bar's place (system.xml "select" >
// "base") and the bar picture's size (its PNG header).
struct BarPlace {
  int left = -1, top = -1, width = -1, height = -1;
};
BarPlace SampleBarPlace() {
  BarPlace b;
  const std::string xml = ReadSampleFile("system.xml");
  const size_t select = xml.find("<select>");
  if (select == std::string::npos) return b;
  const std::string base = xml.substr(xml.find("<base", select), 200);
  b.left = Attribute(base, "topx");
  b.top = Attribute(base, "topy");
  PictureSize(ReadSampleFile("system/select/bar.png"), b.width, b.height);
  return b;
}

// The first scene from its day's panels (DATE_SET) to its choice, without
// the lines between (each would wait for a click).
std::string FirstSceneUpToTheChoice() {
  const std::string scene = ReadSampleFile("scenario/first_scene.txt");
  const size_t from = scene.find("DATE_SET");
  const size_t choice = scene.find("SELECT ANSWER");
  if (from == std::string::npos || choice == std::string::npos) return {};
  const std::string part = scene.substr(from, scene.find('\n', choice) + 1 - from);
  // The second scene's two characters, stood as it stands them (the lines
  // from its first CHARA_SIZE to its second CHARA).
  const std::string second = ReadSampleFile("scenario/second_scene.txt");
  const size_t charaFrom = second.find("CHARA_SIZE");
  const size_t charaTo = second.find("CHARA 11");
  if (charaFrom == std::string::npos || charaTo == std::string::npos) return {};
  std::string out =
      "LAYERLOAD 0, \"bg\\park.png\"\r\n" + second.substr(charaFrom, second.find('\n', charaTo) + 1 - charaFrom);
  size_t at = 0;
  while (at < part.size()) {
    const size_t end = part.find('\n', at);
    const std::string line = part.substr(at, end - at + 1);
    // A speaker's name (【) or a line (「) in Shift-JIS.
    const bool spoken = line.rfind("\x81\x79", 0) == 0 || line.rfind("\x81\x75", 0) == 0;
    if (!spoken) out += line;
    at = end + 1;
  }
  return out;
}

bool Near(uint32_t c, uint32_t rgb, int tolerance) {
  return std::abs(Screenshot::R(c) - Screenshot::R(rgb)) <= tolerance &&
         std::abs(Screenshot::G(c) - Screenshot::G(rgb)) <= tolerance &&
         std::abs(Screenshot::B(c) - Screenshot::B(rgb)) <= tolerance;
}

// The bars' light frame, drawn opaque.
constexpr uint32_t kBarFrame = 0xE6EBFF;
// The calendar leaf's red top and white page; the characters' skin.
constexpr uint32_t kLeafRed = 0xC83C3C, kLeafPage = 0xFCFAF0, kSkin = 0xFAE0C8;

class SampleOverlap : public e2e::SampleTest {
 protected:
  void TearDown() override {
    if (HasFailure()) run.KeepShot("e2e_sample_overlap.xwd");
  }
};

TEST_F(SampleOverlap, TheCalendarLeafStandsClearOfTheFirstChoiceBar) {
  const BarPlace bar = SampleBarPlace();
  ASSERT_GT(bar.left, 0);
  ASSERT_GT(bar.width, 0);
  const std::string scenario = FirstSceneUpToTheChoice();
  ASSERT_FALSE(scenario.empty());
  const std::filesystem::path game = run.CopySampleStartingWith("choice_beside_money.txt", scenario);
  ASSERT_FALSE(game.empty());
  if (!Started(game)) return;

  const int right = bar.left + bar.width - 1, bottom = bar.top + bar.height - 1;
  // The bar's top-left frame and the leaf's red top (the money panel has
  // slid in).
  const auto shown = [&](const Screenshot& s) {
    return Near(s.At(bar.left, bar.top + 20), kBarFrame, 12) && s.Near(840, 100, 1000, 170, kLeafRed, 24) > 1000;
  };
  ASSERT_TRUE(run.UntilSettled(shown, 120)) << run.Log();
  Screenshot shot;
  ASSERT_TRUE(run.Shoot(shot));
  // The bar's right frame shows from its top to its bottom corner, and no
  // dot of the leaf's page lies on the bar.
  int frameDots = 0;
  for (int y = bar.top + 2; y <= bottom - 2; ++y) frameDots += Near(shot.At(right, y), kBarFrame, 12);
  EXPECT_EQ(frameDots, bar.height - 4) << "the first bar's right frame at x " << right;
  EXPECT_EQ(shot.Near(bar.left, bar.top, right + 1, bottom + 1, kLeafPage, 4), 0) << "the leaf's page on the bar";
  EXPECT_EQ(shot.Near(bar.left, bar.top, right + 1, bottom + 1, kLeafRed, 24), 0) << "the leaf's top on the bar";
  // The right character's face (chara/ren.png, stood at 852: the circle
  // around 852, 190 of radius 69, its box within 800..905, 137..243) shows
  // its skin, and nothing of the leaf.
  EXPECT_EQ(shot.Near(800, 137, 905, 243, kLeafPage, 4), 0) << "the leaf's page on the face";
  EXPECT_EQ(shot.Near(800, 137, 905, 243, kLeafRed, 24), 0) << "the leaf's top on the face";
  EXPECT_GT(shot.Near(845, 180, 905, 243, kSkin, 8), 2500) << "no face on the right";
}

// The day's panels (date, money, status bar) open, as the first scene has
// them before its schedule and shop.
const char kDayPanels[] =
    "LAYERLOAD 0, \"bg\\park.png\"\r\nDATE_SET 2026, 4, 1\r\nDATE_OPEN\r\nMONEY_SET 1200, 0\r\nMONEY_OPEN\r\n"
    "LIFEBAR_LOAD 0, \"Parts\\lifebar\\bar_frame.png\"\r\nLIFEBAR_POSITION 0, 30, 180\r\nLIFEBAR_SETMAX 0, 100\r\n"
    "LIFEBAR_SETDIRECT 0, 20\r\nLIFEBAR_OPEN 0\r\nWAIT 30\r\n";

// The shop's cards: the first at 170, 150, then 510 to the right and 170
// down; the frame of the card pictures.
constexpr uint32_t kCardFrame = 0xC8965A;

TEST_F(SampleOverlap, TheShopsBackButtonStandsBetweenItsCards) {
  int cardWidth = 0, cardHeight = 0, backWidth = 0, backHeight = 0;
  ASSERT_TRUE(PictureSize(ReadSampleFile("Parts/item/item_key.png"), cardWidth, cardHeight));
  ASSERT_TRUE(PictureSize(ReadSampleFile("Parts/item/back_game.png"), backWidth, backHeight));
  const std::filesystem::path game =
      run.CopySampleStartingWith("shop_cards.txt", std::string(kDayPanels) + "SHOPMODE_BUY\r\nWAIT 6000\r\n");
  ASSERT_FALSE(game.empty());
  if (!Started(game)) return;
  ASSERT_TRUE(run.WaitFor("zorbe: shop shown", 240)) << run.Log();
  ASSERT_TRUE(run.WaitFrames(e2e::SampleRun::kSettleFrames));
  Screenshot shot;
  ASSERT_TRUE(run.Shoot(shot));
  // The fifth card (third row, left) and its right frame, top to bottom.
  const int left = 170, top = 150 + 2 * 170, right = left + cardWidth - 1;
  int frameDots = 0;
  // (Its rounded corners, 10 dots each, left out.)
  for (int y = top + 12; y < top + cardHeight - 12; ++y) frameDots += Near(shot.At(right, y), kCardFrame, 12);
  EXPECT_EQ(frameDots, cardHeight - 24) << "the fifth card's right frame at x " << right;
  // The button lies between the row's cards (the second card's left edge at
  // 680).
  EXPECT_LT(right, 544) << "the card reaches the button";
  EXPECT_LE(544 + backWidth, 170 + 510) << "the button reaches the next card's place";
}

TEST_F(SampleOverlap, TheSchedulesPanelsHideTheDaysPanelsUnderThem) {
  const std::filesystem::path game =
      run.CopySampleStartingWith("schedule_panels.txt", std::string(kDayPanels) + "SCHEDULE 4, 4, 4, 2, 4\r\n");
  ASSERT_FALSE(game.empty());
  if (!Started(game)) return;
  // The plans panel (192, 80; 896 x 300) and the commands panel (192, 450;
  // 896 x 200), both of the panels' cream, where nothing of the schedule is
  // drawn on them: over the money panel's leaf and plate (940..1080,
  // 120..330) and over the status bar's right end (322..346, 186..234).
  constexpr uint32_t kPlans = 0xFFF6E1, kCommands = 0xFAEBD2;
  const auto shown = [&](const Screenshot& s) {
    return s.Near(900, 330, 1080, 370, kPlans, 40) > 5000 && s.Near(800, 520, 1080, 640, kCommands, 40) > 20000;
  };
  ASSERT_TRUE(run.UntilSettled(shown, 120)) << run.Log();
  ASSERT_TRUE(run.WaitFrames(e2e::SampleRun::kSettleFrames));
  Screenshot shot;
  ASSERT_TRUE(run.Shoot(shot));
  EXPECT_EQ(shot.Near(940, 120, 1080, 330, kPlans, 3), 140 * 210) << "the money panel shows through the plans";
  EXPECT_EQ(shot.Near(322, 186, 346, 234, kPlans, 3), 24 * 48) << "the status bar shows through the plans";
  EXPECT_EQ(shot.Near(800, 520, 1080, 640, kCommands, 3), 280 * 120) << "the commands panel is not opaque";
  // The first command's caption (two lines of 26 dots from 256, 630) while
  // the pointer is on it: its dark words, and the panel's cream beside and
  // below its second line down to the panel's frame (the panel ended at
  // 650, and the words ran over the hills to the picture's bottom edge).
  run.x.Move(290, 564);
  const auto caption = [](const Screenshot& s) { return s.Near(256, 672, 600, 702, 0x000000, 60) > 100; };
  ASSERT_TRUE(run.Until(caption, 120)) << "no caption under the first command";
  ASSERT_TRUE(run.Shoot(shot));
  EXPECT_EQ(shot.Near(600, 655, 1080, 706, kCommands, 3), 480 * 51) << "the caption's lines stand outside the panel";
}

}  // namespace
