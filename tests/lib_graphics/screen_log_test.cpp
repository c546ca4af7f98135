// The on-screen log: every present draws the latest log lines over the
// frame with its own draw state, and a present asked for while they are
// drawn does nothing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lib/base/log.h"
#include "lib/graphics/draw_state.h"
#include "tests/lib_graphics/graphics_library_fixture.h"

namespace zorbe_test {
namespace {

// A drawer callback stands in for the real text drawing and notes, in one global record, the lines
// it is handed and the draw state in force at that moment. The first test sets a draw state of its
// own, presents once, then checks what the drawer saw, the state left afterwards and the number of
// copies. The second needs no drawer, since it reads the stored lines directly.
struct Seen {
  std::vector<std::u16string> lines;
  std::vector<int> ys;
  // Differs from both 0 and -1, so a drawer that never ran can't pass for a nested present.
  int nestedPresent = -9;
  int blendMode = -1, blendParam = -1;
  int areaRight = -1;
  int bright = -1;
};
Seen g_seen;

int RecordLine(int, int y, const char16_t* line) {
  g_seen.lines.emplace_back(line);
  g_seen.ys.push_back(y);
  g_seen.nestedPresent = DaDor::Screen_PresentFrame();
  const DaDor::DRAWSTATE& s = DaDor::DrawStateRecord;
  g_seen.blendMode = static_cast<int>(s.blendMode);
  g_seen.blendParam = s.blendParam;
  g_seen.areaRight = s.area.right;
  g_seen.bright = s.bright[0] + s.bright[1] + s.bright[2];
  // Taken as the line's height: the second line is expected at y = 0 + 16.
  return 16;
}

class ScreenLogTest : public GraphicsLibraryTest {
 protected:
  // The switch and the drawer outlive a test, so both are reset before the library goes down.
  void TearDown() override {
    DaDor::Log_SetOnScreen(0);
    DaDor::Log_SetOnScreenDrawer(nullptr);
    GraphicsLibraryTest::TearDown();
  }
};

TEST_F(ScreenLogTest, PresentDrawsTheLatestLinesAndPutsTheStateBack) {
  StartWith(640, 480, 32);
  g_seen = Seen{};
  DaDor::Log_SetOnScreenDrawer(RecordLine);
  DaDor::Log_SetOnScreen(1);
  DaDor::Log_AddTextWide(u"first\n");
  // Only a newline ends a line, so this text and the next form one, with the tab turned into a
  // space.
  DaDor::Log_AddTextWide(u"second\t");
  DaDor::Log_AddTextWide(u"part\n");
  DaDor::DrawState_SetBlendMode(1, 128);
  DaDor::DrawState_SetBright(10, 20, 30);
  DaDor::DrawState_SetArea(10, 10, 100, 100);
  const int copies = present.Count("copy");
  EXPECT_EQ(DaDor::Screen_PresentFrame(), 0);
  EXPECT_EQ(g_seen.lines, (std::vector<std::u16string>{u"first", u"second part"}));
  EXPECT_EQ(g_seen.ys, (std::vector<int>{0, 16}));
  EXPECT_EQ(g_seen.nestedPresent, 0);  // nothing shown from inside
  EXPECT_EQ(g_seen.blendMode, 0);
  EXPECT_EQ(g_seen.areaRight, 640);
  EXPECT_EQ(g_seen.bright, 3 * 255);
  EXPECT_EQ(present.Count("copy"), copies + 1);  // the frame itself, once
  const DaDor::DRAWSTATE& s = DaDor::DrawStateRecord;
  EXPECT_EQ(static_cast<int>(s.blendMode), 1);
  EXPECT_EQ(s.blendParam, 128);
  EXPECT_EQ(s.area.right, 100);
  // Index 2 gives back the first argument, 10, not the 30 passed last.
  EXPECT_EQ(s.bright[2], 10);
}

TEST_F(ScreenLogTest, KeepsOnlyTheLatestLinesAndNothingWhileOff) {
  DaDor::Log_AddTextWide(u"before\n");
  EXPECT_EQ(DaDor::Log_GetOnScreenLines(nullptr), 0);
  DaDor::Log_SetOnScreen(1);
  // Five lines too many push out 0 to 4.
  for (int i = 0; i < DaDor::kLogOnScreenLines + 5; ++i) DaDor::Log_FormatLine(u"line %d", i);
  std::vector<std::u16string> lines;
  EXPECT_EQ(DaDor::Log_GetOnScreenLines(&lines), DaDor::kLogOnScreenLines);
  EXPECT_EQ(lines.front(), u"line 5");
  EXPECT_EQ(DaDor::Log_DrawOnScreen(), -1);  // no drawer
}

}  // namespace
}  // namespace zorbe_test
