// Gaiji pictures in the program's message window: the system settings
// file's gaiji table names a picture per number, the running interpreter
// loads it when a line first shows it, and the program's text sink hands it
// to the window's text, which draws it in the line where the GAIJI tag
// stands.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>

#include "app/program_services.h"
#include "engine/interfaces.h"
#include "engine/task.h"
#include "lib/base/base.h"
#include "lib/font/font.h"
#include "media_objects/font_cache.h"
#include "media_objects/text_object.h"
#include "script/message_settings.h"
#include "tests/media_objects/media_fixture.h"
#include "tests/support/fake_font.h"

namespace {

constexpr uint32_t kGaijiGreen = 0x30C060;  // the picture of gaiji 2
// The text's place in the window. (Without a main object the window stands
// at the screen's top left.)
constexpr int kTextX = 10, kTextY = 10;

class GaijiTest : public zorbe_test::MediaTest {
 protected:
  void SetUp() override {
    DaDor::Font_RegisterGraphicsHooks();
    fonts_.emplace();
    fonts_->fake.faces[u"\uff2d\uff33 \u30b4\u30b7\u30c3\u30af"] = {};  // ＭＳ ゴシック
    savedCode_ = DaDor::Base_GetCurrentCharCode();
    DaDor::Base_SetCurrentCharCode(932);
    MediaTest::SetUp();
    settings_.MessageSpeed = 100;  // a line shows at once
    SetMessageSettingsOverride(&settings_);
    InitTaskSystem();
    InstallProgramServices(0);
    WritePicture("system/gaiji/leaf.png", 16, 16, kGaijiGreen, kGaijiGreen);
  }
  void TearDown() override {
    script_.reset();
    ShutdownTaskSystem();
    RemoveProgramServices();
    SetMessageSettingsOverride(nullptr);
    FontCacheClear();
    MediaTest::TearDown();
    for (int k : {DaDor::GraphicsHookFontInit, DaDor::GraphicsHookFontTerm, DaDor::GraphicsHookFontSave,
                  DaDor::GraphicsHookFontRestore})
      DaDor::Graphics_SetHook(k, nullptr);
    DaDor::Base_SetCurrentCharCode(savedCode_);
    fonts_.reset();
  }
  // The settings file (message window, font and the gaiji table) and a
  // scenario of one line; then the program's interpreter on them.
  void StartWithLine(const std::string& line) {
    WriteBytes("system.xml",
               "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<script><scenario>s.txt</scenario></script>\n"
               "<name x=\"0\" y=\"-30\" mark=\"\xe3\x80\x90\"/>\n"
               "<messagewindow width=\"600\" height=\"140\">\n"
               "  <font x=\"" +
                   std::to_string(kTextX) + "\" y=\"" + std::to_string(kTextY) +
                   "\" size=\"24\" color=\"#FFFFFF\"/>\n</messagewindow>\n"
                   "<gaiji><file no=\"2\" filename=\"system\\gaiji\\leaf.png\"/>"
                   "<file no=\"3\" filename=\"system\\gaiji\\missing.png\"/></gaiji>\n");
    WriteBytes("s.txt", line + "\r\n\r\nEND\r\n");
    script_ = CreateEngineScript();
    ASSERT_TRUE(script_->LoadAdvSystem(DataPath + "system.xml"));
  }
  // Frames of the program (the script's step, every task's update and
  // draw) on a cleared screen.
  void Frames(int n) {
    for (int i = 0; i < n; ++i) {
      script_->Step();
      UpdateAllTasks();
      Clear();
      DrawAllTasks();
      FreeDeferredTasks();
    }
  }
  static int Green(SurfaceRect* box) {
    int n = 0;
    *box = {10000, 10000, -1, -1};
    for (int y = 0; y < 480; ++y)
      for (int x = 0; x < 640; ++x) {
        if (Dot(x, y) != kGaijiGreen) continue;
        ++n;
        box->left = std::min(box->left, x);
        box->top = std::min(box->top, y);
        box->right = std::max(box->right, x + 1);
        box->bottom = std::max(box->bottom, y + 1);
      }
    return n;
  }

  std::optional<zorbe_test::ScopedFakeFontSystem> fonts_;
  int savedCode_ = 0;
  MessageSettings settings_;
  std::unique_ptr<EngineScript> script_;
};

// あ<GAIJI no=2/>い: the picture stands after あ on the line's top, whole.
TEST_F(GaijiTest, TheWindowDrawsTheTablesPictureInTheLine) {
  StartWithLine("\x82\xa0<GAIJI no=2/>\x82\xa2");
  if (HasFatalFailure()) return;
  Frames(60);  // the window slides up, the line shows
  SurfaceRect box{};
  EXPECT_EQ(Green(&box), 16 * 16);
  EXPECT_EQ(box.right - box.left, 16);
  EXPECT_EQ(box.top, kTextY);
  EXPECT_GE(box.left, kTextX + 20) << "after the first character";
  EXPECT_LE(box.left, kTextX + 28);

  // The wire: the program's sink answers with the running interpreter's
  // picture; without the sink the line has no picture.
  TextTagActions* sink = GetTextTagActions();
  ASSERT_NE(sink, nullptr);
  EXPECT_NE(sink->GaijiSurface(2), nullptr);
  EXPECT_EQ(sink->GaijiSurface(0), nullptr) << "no file for 0";
  SetTextTagActions(nullptr);
  Frames(1);
  EXPECT_EQ(Green(&box), 0);
  InstallProgramServices(0);
  Frames(1);
  EXPECT_EQ(Green(&box), 16 * 16);
  script_.reset();
  EXPECT_EQ(sink->GaijiSurface(2), nullptr) << "no interpreter runs";
}

// A number whose picture is missing draws nothing, is reported once and not
// tried again every frame; the characters around it still show.
TEST_F(GaijiTest, AMissingPictureIsReportedOnceAndDrawsNothing) {
  StartWithLine("\x82\xa0<GAIJI no=3/><GAIJI no=7/>\x82\xa2");
  if (HasFatalFailure()) return;
  // An error the game goes on from, not a fatal one.
  const size_t before = sink_.errors.size();
  Frames(60);
  const size_t after = sink_.errors.size();
  EXPECT_EQ(after, before + 1) << "the missing picture is reported";
  EXPECT_TRUE(sink_.fatal.empty());
  Frames(10);
  EXPECT_EQ(sink_.errors.size(), after) << "tried once";
  SurfaceRect box{};
  EXPECT_EQ(Green(&box), 0);
  EXPECT_GT(Ink().right, kTextX) << "the characters are drawn";
}

}  // namespace
