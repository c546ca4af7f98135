// Scrolling comments: where a comment starts, its size, its run to the left
// and its end; NTEXT and CLEARNTEXT through the program's factory.
#include "adv/scroll_comment.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "engine/task.h"
#include "media_objects/surface.h"
#include "script/adv_script.h"
#include "tests/media_objects/text_fixture.h"
#include "tests/support/null_presentation_factory.h"

namespace {

class ScrollCommentTest : public zorbe_test::TextTest {
 protected:
  void SetUp() override {
    TextTest::SetUp();
    InitTaskSystem();
  }
  void TearDown() override {
    ShutdownTaskSystem();
    TextTest::TearDown();
  }
};

TEST_F(ScrollCommentTest, StartsAtTheRightEdgeAndLeavesOnTheLeft) {
  CRand rand, same;
  rand.Seed(7);
  same.Seed(7);
  const uint32_t first = same.Next(), second = same.Next();
  auto* c = new CScrollCommentText("hello", 640, 480, rand);
  EXPECT_EQ(c->Key, 48);
  EXPECT_FLOAT_EQ(c->Priority, 3190.0f);
  EXPECT_FLOAT_EQ(c->X(), 640.0f);
  EXPECT_FLOAT_EQ(c->Y(), static_cast<float>(first % (480 - 256)));
  EXPECT_EQ(c->FontSize(), static_cast<int>((second & 31u) + 32u));
  ASSERT_GT(c->Width(), 0);
  // Eight dots a frame until x is below -2 x width: then it is gone.
  const int width = c->Width();
  int updates = 0;
  while (CountTasks() > 0 && updates < 10000) {
    c->Update();
    ++updates;
  }
  EXPECT_EQ(updates, (640 + 2 * width) / 8 + 1);
}

TEST_F(ScrollCommentTest, ScreenHeightsAtAndBelowTheReservedBand) {
  CRand rand;
  auto* at = new CScrollCommentText("x", 640, 256, rand);
  EXPECT_FLOAT_EQ(at->Y(), 0.0f) << "no room: the top";
  // Below 256 there is no band above the reserved one either: the top, not
  // a height wrapped far off the screen, and no division by 0.
  CRand again;
  auto* low = new CScrollCommentText("x", 640, 200, again);
  EXPECT_FLOAT_EQ(low->Y(), 0.0f);
}

// NTEXT makes a comment through the factory, a non-string makes none,
// CLEARNTEXT deletes them all.
TEST_F(ScrollCommentTest, CommandsMakeAndClearComments) {
  auto block = std::make_unique<GameStateBlock>();
  std::memset(block.get(), 0, sizeof(GameStateBlock));
  ScriptHost host;
  class Comments final : public NullPresentationFactory {
    Task* CreateScrollComment(const std::string& textSjis, CRand& rand) override {
      return new CScrollCommentText(textSjis, GameScreenWidth(), GameScreenHeight(), rand);
    }
  } factory;
  {
    CAdvScript script(block.get(), &host, &factory);
    const int base = CountTasks();
    script.SetScenarioText(std::string("NTEXT \"one\"\r\nNTEXT \"two\"\r\nNTEXT 5\r\nA = 1\r\n"));
    for (int i = 0; i < 10 && script.GetVariable("A") != 1; ++i) script.StepScript();
    ASSERT_EQ(script.GetVariable("A"), 1);
    EXPECT_EQ(CountTasks(), base + 2);
    EXPECT_TRUE(FindTaskByKey(48));
    script.SetScenarioText(std::string("CLEARNTEXT\r\nB = 1\r\n"));
    for (int i = 0; i < 10 && script.GetVariable("B") != 1; ++i) script.StepScript();
    EXPECT_FALSE(FindTaskByKey(48));
    EXPECT_EQ(CountTasks(), base);
  }
}

}  // namespace
