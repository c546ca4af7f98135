// End to end: what the sample's layout puts on the screen at once does not
// overlap. The first scene's choice comes while the money panel is open:
// the panel's calendar leaf (drawn over the choice) must stand clear of
// the first choice bar, whose right frame shows whole.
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
  const std::string png = ReadSampleFile("system/select/bar.png");
  if (png.size() < 24) return b;
  const auto be32 = [&png](size_t at) {
    return static_cast<int>((uint32_t{static_cast<uint8_t>(png[at])} << 24) |
                            (uint32_t{static_cast<uint8_t>(png[at + 1])} << 16) |
                            (uint32_t{static_cast<uint8_t>(png[at + 2])} << 8) | static_cast<uint8_t>(png[at + 3]));
  };
  b.width = be32(16);
  b.height = be32(20);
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
  std::string out = "LAYERLOAD 0, \"bg\\park.png\"\r\n";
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
// The calendar leaf's red top and white page.
constexpr uint32_t kLeafRed = 0xC83C3C, kLeafPage = 0xFCFAF0;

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
}

}  // namespace
