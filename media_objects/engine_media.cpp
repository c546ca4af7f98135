#include "media_objects/engine_media.h"

#include "media_objects/curve_pool.h"

namespace {

// A sprite of the engine's materials: a picture, movie or profile of the
// data folder, drawn unturned with the normal blend.
class MaterialSprite final : public EngineSprite {
 public:
  bool Load(const std::string& fileSjis) override { return sprite_.Load(0, true, true, false, true, fileSjis); }
  bool IsLoaded() const override { return sprite_.IsLoaded(); }
  void SetCentre(bool centre) override { sprite_.SetDrawCentred(centre); }
  bool Centre() const override { return sprite_.DrawCentred(); }
  void Draw(int frame, float x, float y, float alpha, float scaleX, float scaleY) override {
    sprite_.DrawF(frame, x, y, alpha, scaleX, scaleY, 0.0f, 0);
  }

 private:
  CSprite sprite_;
};

}  // namespace

std::unique_ptr<EngineSprite> MediaObjects::MakeSprite() { return std::make_unique<MaterialSprite>(); }

void MediaObjects::CurvePoolCreate() { ::CurvePoolCreate(); }
void MediaObjects::CurvePoolDestroy() { ::CurvePoolDestroy(); }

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
  CurvePrepareNewton(slot);
  return slot;
}

void MediaObjects::FreeCurve(int slot) { CurveFree(slot); }

void MediaObjects::SoundUpdateAll() { CSound::UpdateAll(); }
void MediaObjects::SoundRepeatAll() { CSound::RepeatAll(); }

float MediaObjects::CurveEvaluate(int slot, int kind, float time) { return ::CurveEvaluate(slot, kind, time); }

MediaObjects& TheMediaObjects() {
  static MediaObjects media;
  return media;
}

void InstallMediaObjects() { SetEngineMedia(&TheMediaObjects()); }
void RemoveMediaObjects() { SetEngineMedia(nullptr); }
