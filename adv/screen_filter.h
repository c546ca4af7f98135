// Screen filters: tasks that, at their place in the draw order, take what is
// already on the screen, run it through one of the library's graph filters
// into a work picture and draw that back over the screen with an alpha.
// The interpreter places filter n at priority 3000 + n, so a filter changes
// the layers below it and leaves everything drawn later untouched. Any number
// may be active; SCREENFILTERREMOVE and a screen clear delete them all (group
// key kScreenFilterTaskKey).
#pragma once
#include <cstdint>
#include <vector>

#include "engine/task.h"
#include "media_objects/surface.h"

// Hue in degrees (0..359) of a colour given as 0..1 components: 0 for grey,
// 0 / 120 / 240 for pure red / green / blue.
int32_t ScreenFilterHue(float red, float green, float blue);

class CScreenFilter : public Task {
 public:
  static constexpr int kTaskKey = 58;
  static constexpr float kDefaultPriority = 3155.0f;

  explicit CScreenFilter(float alpha);
  float Alpha() const { return alpha_; }

 protected:
  // The work picture drawn over the screen with the alpha (blend mode 0);
  // skipped when it holds no graph.
  void DrawBack(CSurface& picture, float alpha);
  // The screen copied into `work_` and the filter run over it in place;
  // false (nothing to draw) when the copy or the filter failed.
  bool FilterScreen(int kind, const std::vector<int32_t>& params);

  CSurface work_;
  float alpha_ = 1.0f;
};

// Tinted greyscale; Cb and Cr 0..1 become 0..255.
class CScreenFilterMono : public CScreenFilter {
 public:
  CScreenFilterMono(float cb, float cr, float alpha);
  void Draw() override;
  int32_t Cb() const { return cb_; }
  int32_t Cr() const { return cr_; }

 private:
  int32_t cb_ = 0, cr_ = 0;
};

// Gaussian blur of width 8 with the strength × 100.
class CScreenFilterGauss : public CScreenFilter {
 public:
  CScreenFilterGauss(int32_t strength, float alpha);
  void Draw() override;
  int32_t Strength() const { return strength_; }

 private:
  int32_t width_ = 8;
  int32_t strength_ = 0;
};

// The screen shrunk to an eighth each way, blurred when strong (stored
// strength 100 or more, a command strength of 8 or more), and drawn back
// enlarged 8 times: a fraction of the full blur's cost.
class CScreenFilterGaussFast : public CScreenFilter {
 public:
  CScreenFilterGaussFast(int32_t strength, float alpha);
  void Draw() override;
  int32_t Strength() const { return strength_; }

 private:
  CSurface small_;
  CSurface blurred_;
  int32_t width_ = 8;
  int32_t strength_ = 0;
  float scale_ = 8.0f;
};

// Hue (from a colour), saturation and brightness (0..1 -> 0..255).
class CScreenFilterHSB : public CScreenFilter {
 public:
  CScreenFilterHSB(float red, float green, float blue, float saturation, float brightness, float alpha);
  void Draw() override;
  int32_t Hue() const { return hue_; }
  int32_t Saturation() const { return saturation_; }
  int32_t Brightness() const { return brightness_; }

 private:
  int32_t hueType_ = 0;
  int32_t hue_ = 0, saturation_ = 0, brightness_ = 0;
};

// Copies of the screen trailing behind the camera's last movement, fainter
// the further back they lie. A still camera leaves the screen unchanged.
class CScreenFilterMotionBlur : public CScreenFilter {
 public:
  // More copies would only cost time (each is a full-screen draw) and would
  // overflow the weights; the count is held to 0..kMaxCopies.
  static constexpr int32_t kMaxCopies = 64;
  CScreenFilterMotionBlur(int32_t copies, float strength);
  void Update() override;
  void Draw() override;

 private:
  static void CameraPosition(float& x, float& y);
  int32_t copies_ = 0;
  float currentX_ = 0, currentY_ = 0;
  float previousX_ = 0, previousY_ = 0;
  float strength_ = 0;
};

// The filter of a SCREENFILTER… command (its token) with the command's
// values (missing ones 0); null for another token.
Task* NewScreenFilter(int32_t token, const std::vector<float>& values);
