/*
 * Connects the engine's media interface to sprites, sounds and the curve pool. MakeSprite hands
 * out a wrapper that owns one CSprite and forwards to it, while the curve and sound calls go
 * straight to the pool and to CSound. The engine reaches all this through the pointer set by
 * InstallMediaObjects, and the pool must be created before NewCurve can succeed.
 */
#include "media_objects/engine_media.h"

#include "engine/draw_key.h"
#include "media_objects/curve_pool.h"

namespace {

// A sprite of the engine's materials: a picture, movie, profile or skeleton
// of the data folder, drawn unturned with the normal blend.
class MaterialSprite final : public EngineSprite {
 public:
  bool Load(const std::string& fileSjis) override {
    return sprite_.Load(fileSjis, {.autoRestart = true, .loop = true});
  }
  bool IsLoaded() const override { return sprite_.IsLoaded(); }
  void SetCentre(bool centre) override { sprite_.SetDrawCentred(centre); }
  bool Centre() const override { return sprite_.DrawCentred(); }
  void Draw(int frame, float x, float y, float alpha, float scaleX, float scaleY) override {
    sprite_.DrawF(frame, x, y, alpha, scaleX, scaleY, 0.0f, 0);
  }
  // The frame picks a motion's frame, and only profile sprites have one
  // (they cannot say); DrawF places the sprite at whole dots.
  bool DescribeDraw(DrawKey& key, int frame, float x, float y, float alpha, float scaleX, float scaleY) override {
    key.Add(frame);
    // The same whole-dot cast, angle and last argument as in ReachOfDraw; they must stay in step
    // with Draw, or the key and the reach would describe another picture than the one drawn.
    return sprite_.DescribeDraw(key, static_cast<int>(x), static_cast<int>(y), alpha, scaleX, scaleY, 0.0f, 0);
  }
  bool ReachOfDraw(int, float x, float y, float alpha, float scaleX, float scaleY, TaskDrawReach& reach) override {
    reach = sprite_.ReachOfDraw(static_cast<int>(x), static_cast<int>(y), alpha, scaleX, scaleY, 0.0f, 0);
    return true;
  }
  void SetAnimation(const std::string& name) override {
    // Sprites without a skeleton ignore the call.
    if (sprite_.IsLoaded() && sprite_.Skeleton()) sprite_.Skeleton()->SetAnimation(name, 0, Repeat::Loop);
  }
  void AdvanceManual(float x, float y, float scale) override { sprite_.AdvanceManual(1, x, y, scale, scale, 0.0f); }
  int Width() const override { return sprite_.GetWidth(); }
  int Height() const override { return sprite_.GetHeight(); }
  void DrawLeftPart(float x, float y, float fraction) override {
    CSurface* s = sprite_.Kind() == kSpritePicture ? sprite_.Surface(0) : nullptr;
    if (!s || !s->IsLoaded()) return;
    const float f = fraction > 1 ? 1.0f : fraction;
    // Source and target share this width, so the picture is cropped, not squeezed: 200 dots at
    // 0.25 show the left 50. A fraction that leaves less than one dot draws nothing.
    const int w = static_cast<int>(static_cast<float>(s->Width()) * f);
    if (!(f > 0) || w < 1) return;
    const int ix = static_cast<int>(x), iy = static_cast<int>(y);
    const SurfaceRect source{0, 0, w, s->Height()};
    s->DrawRect(1.0f, {ix, iy, ix + w, iy + s->Height()}, &source, 0);
  }

 private:
  CSprite sprite_;
};

}  // namespace

std::unique_ptr<EngineSprite> MediaObjects::MakeSprite() { return std::make_unique<MaterialSprite>(); }

// The leading :: is needed here and in CurveEvaluate: without it the name would find the member
// itself and recurse without end.
void MediaObjects::CurvePoolCreate() { ::CurvePoolCreate(); }
void MediaObjects::CurvePoolDestroy() { ::CurvePoolDestroy(); }

// Copies the arrays into a new slot, which the caller gives back through FreeCurve. Times must
// ascend for the segment search. A count of 0 is accepted, even with null arrays, and takes a slot
// that evaluates to 0.
int MediaObjects::NewCurve(const float* times, const float* values, int count) {
  if (count < 0 || (count > 0 && (!times || !values))) return -1;
  const int slot = CurveAlloc(count);
  CurveSlot* curve = CurveGet(slot);
  if (!curve) return -1;
  for (int i = 0; i < count; ++i) {
    curve->keys[static_cast<size_t>(i)].time = times[i];
    curve->keys[static_cast<size_t>(i)].value = values[i];
  }
  CurveSetRange(slot);
  // Done for every curve, since the interpolation kind is only named later, at CurveEvaluate.
  CurvePrepareNewton(slot);
  return slot;
}

void MediaObjects::FreeCurve(int slot) { CurveFree(slot); }

void MediaObjects::SoundUpdateAll() { CSound::UpdateAll(); }
void MediaObjects::SoundRepeatAll() { CSound::RepeatAll(); }

float MediaObjects::CurveEvaluate(int slot, int kind, float time) { return ::CurveEvaluate(slot, kind, time); }

MediaObjects& TheMediaObjects() {
  // Built on the first call and kept until the program ends, so the installed pointer stays valid;
  // RemoveMediaObjects only detaches it and destroys nothing.
  static MediaObjects media;
  return media;
}

void InstallMediaObjects() { SetEngineMedia(&TheMediaObjects()); }
void RemoveMediaObjects() { SetEngineMedia(nullptr); }
