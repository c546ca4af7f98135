// CAdvLayer: the scheduled object behind one numbered scene layer of the
// scenario: a picture, a movie or a sprite, with a cross-fade to its next
// picture, fades, shakes, the camera, tweens and point paths of position,
// zoom, angle and opacity, an optional work block of part pictures, and the
// 526-byte save record of the game-state block.
#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "adv/adv_layer_sub.h"
#include "adv/layer_environment.h"
#include "media_objects/curve_pool.h"
#include "media_objects/sprite.h"
#include "script/presentation_interfaces.h"

// Offsets of the save record's fields (from the start of a LayerRecord).
namespace layer_record {
constexpr size_t kUsed = 0, kFileName = 1, kBlendMode = 257, kLayerType = 261, kMotion = 265, kPriority = 269, kX = 273,
                 kY = 277, kZ = 281, kCenterX = 285, kCenterY = 289, kOffsetX = 297, kOffsetY = 301, kOffsetZ = 305,
                 kAngle = 309, kZoomX = 313, kZoomY = 317, kAlpha = 321, kColorR = 325, kColorG = 329, kColorB = 333,
                 kLoopFlag = 337, kReservedFlag = 338, kAlphaMovieFlag = 339, kSkinName = 340, kAnimationName = 404,
                 kPlaySpeed = 468, kCameraEnabled = 472, kThreeD = 473, kResetValue = 474;
constexpr size_t kFileNameSize = 256, kSkeletonNameSize = 64;
}  // namespace layer_record

// The markers of a layer file name (matched in the lower-case name): "(a)"
// anywhere sets the alpha-movie flag; "(l" sets the loop flag, and the
// decimal number between "(l" and the next ")" after it, when not empty,
// becomes the loop frame, whose non-zero value clears the loop flag again.
struct LayerNameMarkers {
  bool alphaMovie = false;
  bool loop = false;
  int32_t loopFrame = 0;
};
LayerNameMarkers ParseLayerNameMarkers(const std::string& lowerName);

// The velocity profiles of a tween (the offset at step t of n from `from`
// through `control` to `to`); move accepts 7 and 8 as 2 and 3. False for a
// type that leaves the offset unchanged.
bool TweenValue(int type, bool moveChannel, int t, int n, float from, float control, float to, float* out);

class CAdvLayer : public AdvLayer {
 public:
  static constexpr int kGroupKey = 53;
  // Path channels of ClearPathPoints / AddPathPoint / BuildPath.
  enum Channel { kMoveChannel = 0, kZoomChannel = 1, kAngleChannel = 2, kAlphaChannel = 3 };

  struct Tween {
    int32_t type = 0;
    int32_t frames = 0;
    int32_t frame = 0;
    float from[2] = {0, 0};
    float control[2] = {0, 0};
    float to[2] = {0, 0};
  };
  struct PointPath {
    std::vector<std::array<float, 3>> points;  // (time, a, b)
    int32_t curves[2] = {-1, -1};
    int32_t type = 0;
    bool loop = false;
  };

  // A bare layer: the defaults, no sprite, priority 3000.
  CAdvLayer();
  ~CAdvLayer() override;

  // The defaults, then the file loaded when the name is not empty, then the
  // centre := the sprite's centre.
  void ConstructWithFile(bool loopFlag, bool alphaMovie, int loopFrame, const std::string& file);
  // A new sprite for the file (the old pointer is the caller's), the name
  // markers applied, the lower-case name kept.
  bool Load(const std::string& file);

  void Update() override;
  void Draw() override;
  bool DescribeDraw(DrawKey& key) override;
  bool ReachOfDraw(const TaskRect& target, TaskDrawReach& reach) override;

  void Change(int mode, const std::string& file) override;
  void StartFadeIn(float frames) override;
  void StartFadeOut(int frames) override;
  void StartFade(float from, float to, float frames);
  void SetCenter(int cx, int cy) override;
  void SetPlaySpeed(float speed) override;
  bool IsMoviePlaying() override;
  bool IsSkeleton() override;
  std::string GetFileName() override { return fileName_; }
  void FitToScreen() override;
  bool SetSkin(const std::string& utf8Name) override;
  void SetAnimation(const std::string& utf8Name, Repeat repeat) override;
  void AddAnimation(const std::string& utf8Name, Repeat repeat, float delay) override;
  bool HitTestSkeleton(int x, int y) override;
  bool OpaqueAt(int x, int y) override;
  void PasteImage(int x, int y, float ratio, const std::string& file) override;
  void PasteHitImage(int x, int y, const std::string& file) override;
  void CreateSub(const std::string& file) override;
  AdvLayerBlock* Block() override { return sub_.get(); }
  CAdvLayerSub* Sub() { return sub_.get(); }

  void SaveRecord(LayerRecord& record) override;
  void LoadRecord(const LayerRecord& record) override;

  void MoveTo(int frames, int type, float x, float y) override;
  void ZoomTo(int frames, int type, float zoomX, float zoomY) override;
  void RotateTo(int frames, int type, float angle) override;
  void StartSlide(int frames, float dx, float dy) override;
  void FinishSlide() override;
  void ShiftSlide(float dx, float dy) override {
    moveOffset_[0] += dx;
    moveOffset_[1] += dy;
  }
  void StopMove() override { move_.type = 0; }
  void ClearPathPoints(int channel) override;
  void AddPathPoint(int channel, float time, float a, float b) override;
  void BuildPath(int channel, int type, Repeat repeat) override;

  // Which of the layer's pictures a position is asked for: the one shown, or
  // the one a change is fading out.
  enum class Picture { Current, Previous };
  int GetScreenX(Picture picture) const;
  int GetScreenY(Picture picture) const;

  // How the current picture is drawn this frame, shakes aside: the point,
  // scale and angle handed to the sprite, and, for a layer drawn in the
  // camera's depth, that depth. Draw and the click test both start here.
  struct DrawPlace {
    int x = 0, y = 0;
    float scaleX = 1, scaleY = 1, angle = 0;
    bool inDepth = false;
    int depth = 0;
  };
  DrawPlace CurrentDrawPlace() const;

  // Inspection (tests and the interpreter's waits).
  CSprite* Sprite() const { return sprite_.get(); }
  CSprite* PreviousSprite() const { return previousSprite_.get(); }
  float FadeFactor() const { return fadeFactor_; }
  float PreviousFactor() const { return previousFactor_; }
  float MoveOffsetX() const { return moveOffset_[0]; }
  float MoveOffsetY() const { return moveOffset_[1]; }
  float ZoomOffsetX() const { return zoomOffset_[0]; }
  float ZoomOffsetY() const { return zoomOffset_[1]; }
  float AngleOffset() const { return angleOffset_; }
  float AlphaPathOffset() const { return alphaPathOffset_; }
  const Tween& MoveTween() const { return move_; }
  int32_t LoopFrame() const { return loopFrame_; }
  float CenterX() const { return centerX_; }
  float CenterY() const { return centerY_; }
  const std::string& SkinName() const { return skinName_; }
  const std::string& AnimationName() const { return animationName_; }
  const PointPath& Path(int channel) const { return paths_[static_cast<size_t>(channel & 3)]; }

 private:
  void SetDefaults();
  // The camera a layer in the camera's depth is drawn through.
  SpriteCamera DepthCamera() const;
  bool ChangeRunning() const { return changeInCounter_ > 0 || changeOutCounter_ > 0; }
  // The image width used by type-1 centring and by FitToScreen.
  int ImageWidth() const;
  int ImageHeight() const;
  void AdvanceTween(Tween& t, int channel, float* offsets, int axes);
  // Whether a path's values are cut to whole numbers (places and angles) or
  // kept as they are (zooms).
  enum class PathValues { Whole, AsGiven };
  void BuildChannelPath(PointPath& path, Tween& t, float* base, float* offsets, int axes, PathValues values);
  void AdvanceAlphaPath();
  static void FreeCurves(PointPath& path);

  std::unique_ptr<CSprite> sprite_;
  std::unique_ptr<CSprite> previousSprite_;
  std::unique_ptr<CAdvLayerSub> sub_;
  std::string fileName_;
  std::string skinName_, animationName_;
  bool loopFlag_ = false, alphaMovieFlag_ = false, reservedFlag_ = false;
  int32_t loopFrame_ = 0;
  float playSpeed_ = 1.0f;
  float moveOffset_[2] = {0, 0};
  float zoomOffset_[2] = {0, 0};
  float angleOffset_ = 0;
  float centerX_ = 0, centerY_ = 0;
  float previousCenterX_ = 0, previousCenterY_ = 0, previousZoomX_ = 1, previousZoomY_ = 1;
  float alphaPathOffset_ = 0;
  float fadeFactor_ = 1, previousFactor_ = 1;
  float fadeStart_ = 1, fadeEnd_ = 1, fadeDuration_ = 60, fadeRemaining_ = 60;
  int32_t changeMode_ = 0;
  int32_t changeInCounter_ = 0, changeInDuration_ = 30;
  int32_t changeOutCounter_ = 0, changeOutDuration_ = 60;
  Tween move_, zoom_, angle_;
  std::array<PointPath, 4> paths_;
  CurvePath alphaPath_;
  LayerEnvironment env_;  // this frame's, taken at the start of each update and draw
};

// A layer from the task pool built by ConstructWithFile (an empty name: a
// bare layer); null when the pool has no room. What the presentation
// factories hand the interpreter.
CAdvLayer* NewAdvLayer(const std::string& file, LayerMovieFlags movie = {});
