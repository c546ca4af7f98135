#include "media_objects/showcase.h"

#include <cmath>
#include <cstdio>

#include "engine/blend_cache.h"
#include "engine/main.h"
#include "engine/path_util.h"
#include "lib/font/font.h"
#include "lib/graphics/draw2d.h"
#include "lib/image/color_format.h"

using namespace DaDor;

namespace {

constexpr int kShiftJisCharSet = 128;
constexpr int kShowcaseCodePage = 932;

// Shape colours as the engine passes them (opaque 0xAARRGGBB).
constexpr uint32_t Opaque(uint32_t rgb) { return 0xFF000000u | rgb; }

constexpr char kTitle[] =
    "zorbe \x83\x54\x83\x93\x83\x76\x83\x8B \x81\x5C "
    "\x93\xFA\x96\x7B\x8C\xEA\x82\xCC\x95\x5C\x8E\xA6";  // zorbe サンプル ― 日本語の表示
constexpr char16_t kFace[] = u"ＭＳ ゴシック";           // IPA Gothic on Linux
// 「吾輩は<RUBY text=ねこ>猫</RUBY>である。<FONT color=#FFC040>名前</FONT>はまだ無い。」
constexpr char kMessage[] =
    "\x81u\x8C\xE1\x94y\x82\xCD<RUBY text=\x82\xCB\x82\xB1>\x94L</RUBY>\x82\xC5\x82\xA0\x82\xE9\x81"
    "B<FONT color=#FFC040>\x96\xBC\x91O</FONT>\x82\xCD\x82\xDC\x82\xBE\x96\xB3\x82\xA2\x81"
    "B\x81v";
constexpr double kPi = 3.14159265358979323846;

}  // namespace

ShowcaseTask::ShowcaseTask(const std::string& dataFolder) : Task(-1.0e9f) {
  const std::string picture = dataFolder + "showcase.png";
  if (picture_.Load(picture, {.dataFolder = false})) {
    sprite_.Load(picture, {.dataFolder = false});
    sprite_.SetDrawCentred(true);
  }
  // The animated sprite, when the data folder has it (a missing one is not
  // an error of the scene).
  const std::string profile = dataFolder + "motion\\pinwheel.ssp";
  if (PlainFileExists(profile)) motion_.Load(profile, {.motionOption = 1, .loop = true, .dataFolder = false});
  const std::string digits = dataFolder + "motion\\digits\\d";
  if (PlainFileExists(digits + "0.png")) {
    figure_.Load(digits, false);
    figure_.x = kFigureX;
    figure_.y = kFigureY;
  }
  titleFont_ = Font_CreateOrQueue(nullptr, kFace, 36, 6, kFontTypeAntialiasing4x4Edge, kShiftJisCharSet, 2, 0, -1, 0);
  labelFont_ = Font_CreateOrQueue(nullptr, kFace, 18, 4, kFontTypeAntialiasing4x4Edge, kShiftJisCharSet, 1, 0, -1, 0);
  for (int font : {titleFont_, labelFont_})
    if (font >= 0) Font_SetCodePage(kShowcaseCodePage, font);
  message_.fontSize = 22;
  message_.edge = true;
  message_.edgeColour = ScreenColor_FromRgb(40, 60, 120);
  message_.areaWidth = kMessageW - 50;
  message_.SetupFont();
  message_.SetText(kMessage);
}

ShowcaseTask::~ShowcaseTask() {
  if (titleFont_ >= 0) Font_DeleteHandle(titleFont_);
  if (labelFont_ >= 0) Font_DeleteHandle(labelFont_);
}

void ShowcaseTask::Draw() { DrawFrame(TheMain ? TheMain->FramesStepped : ownFrames_++); }

bool ShowcaseTask::ReachOfDraw(const TaskRect& target, TaskDrawReach& reach) {
  reach.bounds = target;
  // The background box, opaque.
  reach.cover = {0, 0, kWidth, kHeight};
  // Without a main object the draw counts its own frames.
  reach.onlyPaints = TheMain != nullptr;
  return true;
}

void ShowcaseTask::DrawFrame(uint64_t frame) {
  const auto label = [this](int x, int y, const char* text) {
    if (labelFont_ >= 0) Font_DrawString(x, y, text, 0xE0E8F0, labelFont_, 0x000000, 0);
  };
  const int phase = static_cast<int>(frame % 720);
  const double angle = phase * (2.0 * kPi / 720.0);

  SetBlendModeCached(0, 255);
  Draw2D_BoxFilled(0, 0, kWidth, kHeight, Opaque(kBackground));

  // Title with an edge, and a thin rule under it.
  if (titleFont_ >= 0) Font_DrawString(kTitleX, kTitleY, kTitle, 0xFFFFFF, titleFont_, 0x803010, 0);
  Draw2D_Line(kTitleX, kTitleY + kTitleBoxH + 4, 1240, kTitleY + kTitleBoxH + 4, Opaque(0xFF8000), 1);

  // The picture four ways.
  label(kPictureX, kPictureY - 30, "plain");
  label(kBlendX, kBlendY - 30, "alpha 50%");
  label(kTurnX - 80, kPictureY - 30, "rotated");
  label(kStretchX1, kStretchY1 - 30, "stretched");
  if (picture_.IsLoaded()) {
    picture_.Draw(kPictureX, kPictureY, 1.0f, 0);
    // A chequer board under the half-strength copy shows the blending.
    SetBlendModeCached(0, 255);
    for (int y = 0; y < kPictureH; y += 20)
      for (int x = 0; x < kPictureW; x += 20) {
        const bool light = ((x + y) / 20) % 2 == 0;
        Draw2D_BoxFilled(kBlendX + x, kBlendY + y, kBlendX + x + 20, kBlendY + y + 20,
                         Opaque(light ? 0xF0F0F0 : 0x303030));
      }
    picture_.Draw(kBlendX, kBlendY, 0.5f, 0);
    // Turning about its centre at 90 %, half a degree a frame.
    picture_.DrawRotated(kTurnX, kTurnY, 0, 255, 90.0f, 90.0f, phase * 0.5);
    picture_.DrawScaled(kStretchX1, kStretchY1, static_cast<float>(kStretchX2 - kStretchX1) / kPictureW,
                        static_cast<float>(kStretchY2 - kStretchY1) / kPictureH, 1.0f, CSurface::ScaleAbout::TopLeft);
  } else {
    label(kPictureX, kPictureY, "showcase.png could not be loaded");
  }

  // The typed message.
  label(kMessageX, kPictureY - 30, "text object");
  const int reveal = static_cast<int>(frame % kMessageRound) * kMessageSpeed;
  message_.DrawRevealed(kMessageX, kMessageY, reveal, 1.0f);

  // Shapes.
  SetBlendModeCached(0, 255);
  const int shapesY = kShapesY;
  label(40, shapesY - 28, "boxes, lines, circles");
  Draw2D_BoxFilled(kRedBoxX, shapesY, kRedBoxX + 80, shapesY + 80, Opaque(0xE04040));
  Draw2D_BoxFilled(80, shapesY + 40, 160, shapesY + 120, Opaque(0x40C060));
  Draw2D_BoxOutline(180, shapesY, 300, shapesY + 120, Opaque(0xF0D040));
  Draw2D_BoxOutline(190, shapesY + 10, 290, shapesY + 110, Opaque(0xF0D040));
  for (int i = 0; i <= 8; ++i) {
    const double a = i * kPi / 16.0;
    Draw2D_Line(320, shapesY + 120, 320 + static_cast<int>(std::lround(150 * std::cos(a))),
                shapesY + 120 - static_cast<int>(std::lround(120 * std::sin(a))), Opaque(0x60A0FF), 1);
  }
  Draw2D_LineThick(500, shapesY, 620, shapesY + 120, Opaque(0xFF80C0), 5);
  Draw2D_Circle(kDiscX, shapesY + 60, kShapeR, Opaque(0x40C0C0), 1, 1);
  Draw2D_Circle(kRingX, shapesY + 60, kShapeR, Opaque(0xFFFFFF), 0, 1);
  Draw2D_Circle(1000, shapesY + 60, 55, Opaque(0xFFA040), 0, 8);
  // A pulsing circle: its radius follows the frame count.
  const int pulse = 20 + static_cast<int>(std::lround(25 * (0.5 + 0.5 * std::sin(angle * 4))));
  Draw2D_Circle(1140, shapesY + 60, pulse, Opaque(0xC060FF), 1, 1);

  // The travelling sprite: the picture as a sprite of 64 x 64 dots turning
  // about its centre, left to right across the bottom strip.
  label(40, kSpriteY - 64, "a sprite moving one step per frame");
  Draw2D_BoxFilled(0, kSpriteY - 36, 1280, kSpriteY + 36, Opaque(kSpriteStrip));
  if (sprite_.IsLoaded()) {
    const double cx = 40 + (1200.0 * phase) / 720.0;
    const float degrees = static_cast<float>(phase) * 1.5f;  // three turns a round
    sprite_.DrawF(0, static_cast<float>(cx), static_cast<float>(kSpriteY), 1.0f,
                  static_cast<float>(kSpriteSize) / kPictureW, static_cast<float>(kSpriteSize) / kPictureH, degrees, 0);
    SetBlendModeCached(0, 255);
  }
  // The profile sprite: its motion's sprite frame is the scene's frame, so
  // it loops with the motion.
  if (motion_.IsLoaded()) {
    motion_.Draw(static_cast<int>(frame % 100000), kMotionX, kMotionY, 1.0f, kMotionScale, kMotionScale, 0, 0);
    SetBlendModeCached(0, 255);
  }
  // The seconds of the scene, in the figure.
  if (figure_.visible) {
    const int32_t seconds = static_cast<int32_t>(frame / 60 % 100000);
    // Shown at once: the scene follows the frame's number alone, however
    // many draws it had before.
    if (seconds != figure_.Value()) figure_.ShowValue(seconds);
    figure_.Draw(0, 0);
  }
  char frameText[48];
  std::snprintf(frameText, sizeof frameText, "frame %llu", static_cast<unsigned long long>(frame));
  label(1100, 684, frameText);
}
