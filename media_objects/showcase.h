// The sample game's showcase scene: what the engine and its library draw
// today, on one screen, until the scenario interpreter draws screens of its
// own. It shows
//  - a picture of the data folder ("showcase.png") loaded as a CSurface and
//    drawn plain, alpha-blended at half strength over a chequer board,
//    turning about its centre, and stretched;
//  - Japanese (Shift-JIS) text in the "ＭＳ ゴシック" face with an edge;
//  - a message typed out character by character through the engine's text
//    object (CText): ruby over a word, a coloured word, an edge, line
//    breaks within its column, starting again every 600 frames;
//  - shapes: filled and outlined boxes, a fan of lines, filled and ringed
//    circles, and the picture as a CSprite that turns and travels across
//    the bottom strip, one step per frame;
//  - a profile sprite ("motion\\pinwheel.ssp", written by tools/sample_motion)
//    playing its SSAD motion at half size right of the title, looping;
//  - a number figure of seven-segment digits ("motion\\digits\\d0.png" ..)
//    counting the seconds of the scene, the ones digit at kFigureX.
// Every blend goes through the engine's blend cache.
//
// The picture or the font may be missing (no data folder, no fonts): what
// remains is still drawn.
#pragma once
#include <cstdint>
#include <string>

#include "engine/task.h"
#include "media_objects/figure.h"
#include "media_objects/sprite.h"
#include "media_objects/surface.h"
#include "media_objects/text_object.h"

class ShowcaseTask final : public Task {
 public:
  // Where each part of the scene goes on a 1280 x 720 screen.
  static constexpr int kWidth = 1280, kHeight = 720;     // the background box
  static constexpr int kPictureX = 40, kPictureY = 170;  // plain picture, top-left
  static constexpr int kPictureW = 160, kPictureH = 120;
  static constexpr int kBlendX = 240, kBlendY = 170;  // half-strength picture
  static constexpr int kTurnX = 560, kTurnY = 230;    // turning picture, centre
  static constexpr int kStretchX1 = 720, kStretchY1 = 170, kStretchX2 = 1040, kStretchY2 = 350;
  static constexpr int kTitleX = 40, kTitleY = 40;                // the Japanese title
  static constexpr int kTitleBoxW = 760, kTitleBoxH = 60;         // where its ink falls
  static constexpr int kShapesY = 410;                            // top of the shapes row
  static constexpr int kRedBoxX = 40;                             // first filled box, 80 x 80
  static constexpr int kDiscX = 720, kRingX = 860, kShapeR = 55;  // filled and outlined circles, centres
  static constexpr int kSpriteY = 630, kSpriteSize = 64;          // the travelling sprite's row and size
  static constexpr int kMessageX = 1060, kMessageY = 190;         // the typed message's column, top-left
  static constexpr int kMessageW = 200, kMessageH = 170;          // its column (closing marks may overhang)
  static constexpr int kMessageRound = 600;                       // frames before it starts again
  static constexpr int kMessageSpeed = 2;                         // reveal time per frame
  static constexpr uint32_t kBackground = 0x182030;
  static constexpr uint32_t kSpriteStrip = 0x0C1018;  // the sprite row's band
  // The sprite's centre at frame f: x = 40 + 1200 * (f % 720) / 720.
  static constexpr int kMotionX = 960, kMotionY = 70;  // the motion's root, drawn at half size
  static constexpr float kMotionScale = 0.5f;
  static constexpr int kFigureX = 1200, kFigureY = 56;  // the ones digit's top-left

  // Loads "showcase.png" from the data folder (a path that ends in a
  // separator, e.g. "data\\") as a surface and a sprite and creates the
  // fonts. Drawn at the very back.
  explicit ShowcaseTask(const std::string& dataFolder);
  ~ShowcaseTask() override;

  // Draws the scene as it is at the engine's current frame.
  void Draw() override;
  // Draws the scene as it is at frame `frame`.
  void DrawFrame(uint64_t frame);
  // The scene paints the screen and nothing else: every part of it follows
  // the frame's number, so a draw left out changes nothing a later one
  // shows.
  bool ReachOfDraw(const TaskRect& target, TaskDrawReach& reach) override;

  // The picture's graph (-1 when it could not be loaded).
  int Picture() const { return picture_.IsLoaded() ? picture_.Graph() : -1; }
  const CSprite& Sprite() const { return sprite_; }
  const CSprite& MotionSprite() const { return motion_; }
  const CFigure& Figure() const { return figure_; }
  int TitleFont() const { return titleFont_; }
  const CText& Message() const { return message_; }

 private:
  CSurface picture_;
  CSprite sprite_;
  CSprite motion_;
  CFigure figure_;
  CText message_;
  int titleFont_ = -1;
  int labelFont_ = -1;
  uint64_t ownFrames_ = 0;
};
