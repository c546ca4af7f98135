/*
 * Changes the picture already on the screen by copying it, filtering the copy and drawing the
 * result back with an alpha. Mono, Gauss and HSB share one path, FilterScreen followed by
 * DrawBack; the fast blur works on a reduced copy instead, and the motion blur uses no library
 * filter but redraws the copy at several offsets. The screen is captured anew in each Draw, so the
 * result follows whatever was drawn before it. When a capture fails, nothing is drawn.
 */
#include "adv/screen_filter.h"

#include <algorithm>
#include <vector>

#include "adv/layer_environment.h"
#include "engine/blend_cache.h"
#include "engine/interfaces.h"
#include "engine/startup.h"
#include "script/keywords.h"

namespace {

// Graph filter kinds of the library's filter front end.
constexpr int kFilterMono = 0;
constexpr int kFilterGauss = 1;
constexpr int kFilterDownScale = 2;
constexpr int kFilterHsb = 5;

}  // namespace

int32_t ScreenFilterHue(float red, float green, float blue) {
  const int r = static_cast<int>(red * 255), g = static_cast<int>(green * 255), b = static_cast<int>(blue * 255);
  const int mx = std::max({r, g, b}), mn = std::min({r, g, b});
  const int d = mx - mn;
  // Grey has no hue, and returning here also keeps the divisions below from dividing by zero.
  if (d == 0) return 0;
  // Adding 360 before the remainder brings negative angles into range: red 1 with blue 0.5 gives
  // -29, which becomes 331.
  if (mx == r) return ((g - b) * 60 / d + 360) % 360;
  if (mx == g) return (b - r) * 60 / d + 120;
  return (r - g) * 60 / d + 240;
}

CScreenFilter::CScreenFilter(float alpha) : Task(kDefaultPriority), alpha_(alpha) { Key = kTaskKey; }

void CScreenFilter::DrawBack(CSurface& picture, float alpha) {
  if (!picture.IsLoaded() || picture.Graph() == -1) return;
  SetBlendModeCached(0, static_cast<int>(alpha * 255));
  picture.Draw(0, 0, alpha, EngineBlendMode(0));
}

bool CScreenFilter::FilterScreen(int kind, const std::vector<int32_t>& params) {
  work_.CaptureScreen();
  if (work_.Graph() == -1) return false;
  // The library reports success as 0.
  return Lib().GraphFilter(work_.Graph(), kind, params) == 0;
}

CScreenFilterMono::CScreenFilterMono(float cb, float cr, float alpha)
    : CScreenFilter(alpha), cb_(static_cast<int32_t>(cb * 255)), cr_(static_cast<int32_t>(cr * 255)) {
  work_.CaptureScreen();
}

void CScreenFilterMono::Draw() {
  if (FilterScreen(kFilterMono, {cb_, cr_})) DrawBack(work_, alpha_);
}

CScreenFilterGauss::CScreenFilterGauss(int32_t strength, float alpha)
    : CScreenFilter(alpha), strength_(strength * 100) {
  work_.CaptureScreen();
}

void CScreenFilterGauss::Draw() {
  SetBlendModeCached(0, 255);
  if (FilterScreen(kFilterGauss, {width_, strength_})) DrawBack(work_, alpha_);
}

CScreenFilterGaussFast::CScreenFilterGaussFast(int32_t strength, float alpha)
    : CScreenFilter(alpha), strength_(strength * 100 / 8) {
  const int w = GameScreenWidth(), h = GameScreenHeight();
  small_.CreateGraph(static_cast<int>(w * 0.125), static_cast<int>(h * 0.125));
  blurred_.CreateGraph(static_cast<int>(w / 8.0), static_cast<int>(h / 8.0));
}

void CScreenFilterGaussFast::Draw() {
  SetBlendModeCached(0, 255);
  work_.CaptureScreen();
  if (work_.Graph() == -1 || small_.Graph() == -1) return;
  EngineLibrary& lib = Lib();
  // The reduction factor 8, the eighth-size graphs and scale_ belong together; changing one alone
  // would no longer fill the screen exactly.
  if (lib.GraphFilterRect(work_.Graph(), small_.Graph(), 0, 0, work_.Width(), work_.Height(), 0, 0, kFilterDownScale,
                          {8}) != 0)
    return;
  CSurface* shown = &small_;
  // The blur runs only from a stored strength of 100. If it is weaker or the blur fails, the small
  // unblurred picture is shown, still softened by the enlargement.
  if (strength_ >= 100 && blurred_.Graph() != -1 &&
      lib.GraphFilterRect(small_.Graph(), blurred_.Graph(), 0, 0, small_.Width(), small_.Height(), 0, 0, kFilterGauss,
                          {width_, strength_}) == 0)
    shown = &blurred_;
  if (!shown->IsLoaded()) return;
  shown->DrawScaled(0, 0, scale_, scale_, alpha_, CSurface::ScaleAbout::TopLeft);
}

CScreenFilterHSB::CScreenFilterHSB(float red, float green, float blue, float saturation, float brightness, float alpha)
    : CScreenFilter(alpha),
      hue_(ScreenFilterHue(red, green, blue)),
      saturation_(static_cast<int32_t>(saturation * 255)),
      brightness_(static_cast<int32_t>(brightness * 255)) {
  work_.CaptureScreen();
}

void CScreenFilterHSB::Draw() {
  if (FilterScreen(kFilterHsb, {hueType_, hue_, saturation_, brightness_})) DrawBack(work_, alpha_);
}

CScreenFilterMotionBlur::CScreenFilterMotionBlur(int32_t copies, float strength)
    : CScreenFilter(1.0f), copies_(std::clamp(copies, 0, kMaxCopies)), strength_(strength) {
  work_.CaptureScreen();
  CameraPosition(currentX_, currentY_);
  // Both positions start equal, so no trail shows until an Update has seen the camera move.
  previousX_ = currentX_;
  previousY_ = currentY_;
}

void CScreenFilterMotionBlur::CameraPosition(float& x, float& y) {
  const LayerEnvironment env = CurrentLayerEnvironment();
  x = env.camera.offsetX;
  y = env.camera.offsetY;
}

void CScreenFilterMotionBlur::Update() {
  // The old position is saved before the new one is read; their difference is the movement that
  // Draw spreads over the copies.
  previousX_ = currentX_;
  previousY_ = currentY_;
  CameraPosition(currentX_, currentY_);
}

void CScreenFilterMotionBlur::Draw() {
  work_.CaptureScreen();
  // A count of zero must leave here, since g would be 0 and is divided by below.
  if (!work_.IsLoaded() || work_.Graph() == -1 || copies_ <= 0) return;
  const int n = copies_;
  const int g = n * (n + 1) / 2;
  for (int i = 0; i < n; ++i) {
    // The offsets grow in shrinking steps. With 4 copies g is 10 and f runs 0, 4, 7, 9, giving
    // alphas of 0.5, 0.34, 0.22 and 0.14; the first copy is not displaced.
    const int f = (2 * n - i + 1) * i / 2;
    const float dx = static_cast<float>(f) * ((previousX_ - currentX_) * strength_) / static_cast<float>(g);
    const float dy = static_cast<float>(f) * ((previousY_ - currentY_) * strength_) / static_cast<float>(g);
    const float a = 0.5f - 0.4f * static_cast<float>(f) / static_cast<float>(g);
    SetBlendModeCached(0, static_cast<int>(a * 255));
    // The copy lands at int(d), truncated toward zero.
    work_.Draw(dx, dy, a, EngineBlendMode(0));
  }
}

Task* NewScreenFilter(int32_t token, const std::vector<float>& values) {
  // Short value lists are allowed: a missing alpha reads as 0.
  auto at = [&values](size_t i) { return i < values.size() ? values[i] : 0.0f; };
  switch (token) {
    case TK_SCREENFILTERMONO: return new CScreenFilterMono(at(0), at(1), at(2));
    case TK_SCREENFILTERGAUSS: return new CScreenFilterGauss(static_cast<int32_t>(at(0)), at(1));
    case TK_SCREENFILTERGAUSSFAST: return new CScreenFilterGaussFast(static_cast<int32_t>(at(0)), at(1));
    case TK_SCREENFILTERHSB:
    // Both commands build the same filter, with the colour in the first three values and the alpha
    // in the sixth.
    case TK_SCREENFILTERRGB: return new CScreenFilterHSB(at(0), at(1), at(2), at(3), at(4), at(5));
    case TK_SCREENFILTERMOTIONBLUR: return new CScreenFilterMotionBlur(static_cast<int32_t>(at(0)), at(1));
    default: return nullptr;
  }
}
