// A started library (software renderer, 640 x 480 back screen) with the fake
// platform fonts ("ＭＳ ゴシック" installed), Shift-JIS as the library's text
// code, a recording message sink, a recording sink of text tag events and
// an empty font cache; for the font cache and text object tests.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "engine/blend_cache.h"
#include "engine/default_settings.h"
#include "lib/base/base.h"
#include "lib/font/font.h"
#include "lib/graphics/draw2d.h"
#include "lib/graphics/graph.h"
#include "media_objects/font_cache.h"
#include "media_objects/text_object.h"
#include "tests/lib_graphics/graphics_library_fixture.h"
#include "tests/support/fake_font.h"
#include "tests/support/recording_message_sink.h"

namespace zorbe_test {

// Shift-JIS of a few characters the tests use.
namespace sjis {
inline const std::string kA = "\x82\xA0";                                                 // あ
inline const std::string kI = "\x82\xA2";                                                 // い
inline const std::string kU = "\x82\xA4";                                                 // う
inline const std::string kE = "\x82\xA6";                                                 // え
inline const std::string kO = "\x82\xA8";                                                 // お
inline const std::string kMaru = "\x81\x42";                                              // 。
inline const std::string kTen = "\x81\x41";                                               // 、
inline const std::string kOpen = "\x81\x75";                                              // 「
inline const std::string kClose = "\x81\x76";                                             // 」
inline const std::string kParen = "\x81\x69";                                             // （
inline const std::string kSpace = "\x81\x40";                                             // full-width space
inline const std::string kKan = "\x8A\xBF";                                               // 漢
inline const std::string kJi = "\x8E\x9A";                                                // 字
inline const std::string kFace = "\x82\x6C\x82\x72\x20\x83\x53\x83\x56\x83\x62\x83\x4E";  // ＭＳ ゴシック
}  // namespace sjis

// Every tag event, as one line of text: "se a.ogg", "bgm x.ogg loop 0", ...
class RecordingTagActions : public TextTagActions {
 public:
  void PlaySe(const std::string& f) override { calls.push_back("se " + f); }
  void StopSe() override { calls.push_back("stop se"); }
  void PlayHse(const std::string& f) override { calls.push_back("hse " + f); }
  void StopHse() override { calls.push_back("stop hse"); }
  void PlayBackgroundSe(const std::string& f) override { calls.push_back("bgse " + f); }
  void FadeOutBackgroundSe() override { calls.push_back("fade bgse"); }
  void PlayBackgroundHse(const std::string& f) override { calls.push_back("bghse " + f); }
  void FadeOutBackgroundHse() override { calls.push_back("fade bghse"); }
  void PlayBgm(const std::string& f, Repeat repeat, int pos) override {
    calls.push_back("bgm " + f + (repeat == Repeat::Loop ? " loop " + std::to_string(pos) : " once"));
  }
  void StopBgm() override { calls.push_back("stop bgm"); }
  void Shake(int frames, int strength) override {
    calls.push_back("shake " + std::to_string(frames) + " " + std::to_string(strength));
  }
  CSurface* GaijiSurface(int number) override {
    gaijiAsked.push_back(number);
    return nullptr;
  }
  std::vector<std::string> calls;
  std::vector<int> gaijiAsked;
};

class TextTest : public GraphicsLibraryTest {
 protected:
  static constexpr int kW = 640, kH = 480;

  void SetUp() override {
    DaDor::Font_RegisterGraphicsHooks();
    GraphicsLibraryTest::SetUp();
    fonts_.emplace();
    fonts_->fake.faces[u"ＭＳ ゴシック"] = {};
    savedCode_ = DaDor::Base_GetCurrentCharCode();
    DaDor::Base_SetCurrentCharCode(932);
    StartWith(kW, kH, 32);
    ASSERT_NE(DaDor::GraphicsLayer.mainScreen, nullptr);
    SetEngineMessageSink(&messages_);
    ResetBlendCache();
    Clear();
  }
  void TearDown() override {
    SetTextTagActions(nullptr);
    FontCacheClear();
    SetEngineMessageSink(nullptr);
    ResetBlendCache();
    GraphicsLibraryTest::TearDown();
    for (int k : {DaDor::GraphicsHookFontInit, DaDor::GraphicsHookFontTerm, DaDor::GraphicsHookFontSave,
                  DaDor::GraphicsHookFontRestore})
      DaDor::Graphics_SetHook(k, nullptr);
    DaDor::Base_SetCurrentCharCode(savedCode_);
    fonts_.reset();
  }

  static void Clear(uint32_t rgb = 0) {
    SetBlendModeCached(0, 255);
    DaDor::Draw2D_BoxFilled(0, 0, kW, kH, 0xFF000000u | rgb);
  }
  static uint32_t Dot(int x, int y) {
    const DaDor::MEMIMG* s = DaDor::GraphicsLayer.mainScreen;
    uint32_t v;
    std::memcpy(&v, s->image + static_cast<ptrdiff_t>(y) * s->base->pitch + x * 4, 4);
    return v & 0xFFFFFF;
  }
  // Dots of the rectangle that are not `background`.
  static int Ink(int x1, int y1, int x2, int y2, uint32_t background = 0) {
    int n = 0;
    for (int y = std::max(y1, 0); y < std::min(y2, kH); ++y)
      for (int x = std::max(x1, 0); x < std::min(x2, kW); ++x) n += Dot(x, y) != background;
    return n;
  }
  // Dots of exactly this colour in the rectangle.
  static int Count(int x1, int y1, int x2, int y2, uint32_t rgb) {
    int n = 0;
    for (int y = std::max(y1, 0); y < std::min(y2, kH); ++y)
      for (int x = std::max(x1, 0); x < std::min(x2, kW); ++x) n += Dot(x, y) == rgb;
    return n;
  }

  // Fonts made from here on come from the system's real fonts.
  void UseRealFonts() { fonts_.reset(); }

  std::optional<ScopedFakeFontSystem> fonts_;
  RecordingSink messages_;
  int savedCode_ = 0;
};

}  // namespace zorbe_test
