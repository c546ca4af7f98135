// CAdvLayerSub: the work block of a LAYER_LOAD layer. Up to 16 separately
// loaded part pictures (part 0 the base picture) drawn on top of each other,
// a move and a scale path family (16 paths each, a queue of 16 path numbers
// whose front is the current path, two curves per path), and 16 part
// animations with a queue of 8 (the front is the current animation), frames
// optionally advancing only while the voice plays. Its layer updates and
// draws it; it is not saved.
#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "media_objects/surface.h"
#include "script/presentation_interfaces.h"

class CAdvLayerSub : public AdvLayerBlock {
 public:
  static constexpr int kPathPoints = 31;
  static constexpr int kAnimationFrames = 32;
  static constexpr int kAnimationQueue = 8;
  static constexpr int kMoveFamily = 0;
  static constexpr int kScaleFamily = 1;

  struct PathPoint {
    float time = 0, x = 0, y = 0;
  };
  struct Path {
    int32_t state = 0;  // 0 stopped, 1 play once, 2 loop, other: plays on
    int32_t count = 0;
    int32_t interpolation = 7;
    float time = 0;
    float total = 0;
    std::array<PathPoint, kPathPoints> points{};  // 0-based
    int32_t curveX = -1, curveY = -1;
  };
  struct AnimationFrame {
    float start = 0, end = 0, duration = 0;
    int32_t part = 0;
  };
  struct Animation {
    int32_t mode = 0;  // 0 all parts, 1 once, 2 loop
    int32_t frameCount = 0;
    float time = 0;
    bool lipSync = false;
    std::array<AnimationFrame, kAnimationFrames> frames{};
  };
  struct Family {
    std::array<int32_t, kPaths> queue{};
    std::array<Path, kPaths> paths{};
  };

  CAdvLayerSub();
  ~CAdvLayerSub() override;
  CAdvLayerSub(const CAdvLayerSub&) = delete;
  CAdvLayerSub& operator=(const CAdvLayerSub&) = delete;

  bool LoadPart(int part, const std::string& file) override;
  void ReleasePart(int part) override;
  void PasteImage(int x, int y, const std::string& file) override;
  void SetPosition(float x, float y) override;
  void PushPath(int family, int path, int mode) override;
  void AddPathPoint(int family, int path, float time, float x, float y) override;
  void SetPathState(int family, int path, int state) override;
  void SetPathInterpolation(int family, int path, int type) override;
  void ClearPath(int family, int path, bool stop) override;
  void PushAnimation(int animation, int mode) override;
  void AddAnimationFrame(int animation, int part, float duration) override;
  void SetAnimationMode(int animation, int mode) override;
  void ClearAnimation(int animation) override;
  void SetLipSync(int animation, bool on) override;

  // One frame: paths advance by SpeedFactor, the current animation by one
  // frame (with lip-sync only while the voice plays).
  void Update(bool voicePlaying);
  // Draws the parts at the base position plus the current move path plus
  // (x, y), scales in percent, the mouse follow shift applied.
  void Draw(int x, int y, float scaleX, float scaleY, float angle, int mouseX, int mouseY);

  // The current move path's place and the current scale path's values,
  // for a referencing layer.
  int GetPathX() const;
  int GetPathY() const;
  float GetScaleX() const;
  float GetScaleY() const;
  float GetAngle() const { return baseAngle_; }

  // Inspection.
  const Family& GetFamily(int family) const { return families_[family == kScaleFamily ? 1 : 0]; }
  const Animation& GetAnimation(int a) const { return animations_[static_cast<size_t>(a)]; }
  int CurrentAnimation() const { return animationQueue_[0]; }
  CSurface* Part(int part) const;
  bool PartsLoaded() const { return partsLoaded_; }
  float BaseX() const { return baseX_; }
  float BaseY() const { return baseY_; }
  // The value on one axis of a family's current path: 0 without points.
  enum class Axis : bool { X, Y };
  float CurrentValue(int family, Axis axis) const;

 private:
  static bool ValidFamily(int family) { return family == kMoveFamily || family == kScaleFamily; }
  static bool ValidPath(int path) { return path >= 0 && path < kPaths; }
  static void FreeCurves(Path& p);
  // Rebuilds the path's two curves, key 0 at (0, first).
  static void BuildCurves(Path& p, float firstX, float firstY);

  std::array<std::unique_ptr<CSurface>, kParts> parts_;
  bool partsLoaded_ = false;
  float baseX_ = 0, baseY_ = 0;
  float baseScaleX_ = 100.0f, baseScaleY_ = 100.0f;
  float baseAngle_ = 0;
  int32_t partBlendMode_ = 0;
  int32_t partAlpha_ = 255;
  double followDistance_ = 2.0;
  std::array<Family, 2> families_{};
  std::array<int32_t, kAnimationQueue> animationQueue_{};
  std::array<Animation, kAnimations> animations_{};
};
