/*
 * Hands the engine its replaceable services: the media library, the scenario interpreter and the
 * media objects. Lib() and Media() look at an installed pointer on each call and fall back when it
 * is null, so an installation reaches later calls but not references fetched earlier.
 * CreateEngineScript() instead builds a new interpreter, owned by the caller, through the stored
 * factory. Of the fallbacks defined here only the curve pool does real work, and it gives out no
 * slot before CurvePoolCreate().
 */
#include "engine/interfaces.h"

#include <algorithm>
#include <vector>

namespace {

EngineLibrary* g_library = nullptr;

// ---------------------------------------------------------------------------
// The interpreter until the program installs its factory: nothing to load,
// no statement to run.
class IdleScript final : public EngineScript {
 public:
  bool LoadAdvSystem(const std::string&) override { return true; }
  bool IsActive() override { return false; }
  void Step() override {}
  bool IsSkipping() override { return false; }
  void ToggleAutoMode() override { autoMode_ = !autoMode_; }

 private:
  bool autoMode_ = false;
};

// A local static is built on first use, so a factory may be installed even during static
// initialisation.
EngineScriptFactory& ScriptFactory() {
  static EngineScriptFactory factory;
  return factory;
}

// ---------------------------------------------------------------------------
class NullSprite final : public EngineSprite {
 public:
  bool Load(const std::string&) override { return false; }
  bool IsLoaded() const override { return false; }
  void SetCentre(bool centre) override { centre_ = centre; }
  bool Centre() const override { return centre_; }
  void Draw(int, float, float, float, float, float) override {}

 private:
  bool centre_ = false;
};

// A curve pool of 1,024 curves; kind 0 holds each key's value until the next
// key, every other kind interpolates linearly.
class DefaultMedia final : public EngineMedia {
 public:
  static constexpr int kCurves = 1024;
  std::unique_ptr<EngineSprite> MakeSprite() override { return std::make_unique<NullSprite>(); }
  void CurvePoolCreate() override { curves_.assign(kCurves, Curve{}); }
  void CurvePoolDestroy() override { curves_.clear(); }
  // Takes the lowest free slot. A count of 0 or below still occupies one, and that curve evaluates
  // to 0.
  int NewCurve(const float* times, const float* values, int count) override {
    for (int i = 0; i < static_cast<int>(curves_.size()); ++i) {
      if (curves_[i].used) continue;
      Curve& c = curves_[i];
      c.used = true;
      c.times.assign(times, times + std::max(count, 0));
      c.values.assign(values, values + std::max(count, 0));
      return i;
    }
    return -1;
  }
  void FreeCurve(int slot) override {
    if (slot >= 0 && slot < static_cast<int>(curves_.size())) curves_[slot] = Curve{};
  }
  // Times must ascend, as nothing sorts them; outside the keys the end values hold. With keys (0,
  // 10) and (20, 30), time 5 gives f = 0.25 and so 15, or 10 for kind 0. Where two later keys
  // share a time, the second one's value counts from that time on.
  float CurveEvaluate(int slot, int kind, float time) override {
    if (slot < 0 || slot >= static_cast<int>(curves_.size())) return 0.0f;
    const Curve& c = curves_[slot];
    if (!c.used || c.times.empty()) return 0.0f;
    if (time <= c.times.front()) return c.values.front();
    for (size_t i = 1; i < c.times.size(); ++i) {
      if (time < c.times[i]) {
        if (kind == 0) return c.values[i - 1];
        const float span = c.times[i] - c.times[i - 1];
        const float f = span > 0 ? (time - c.times[i - 1]) / span : 1.0f;
        return c.values[i - 1] + (c.values[i] - c.values[i - 1]) * f;
      }
    }
    return c.values.back();
  }
  void SoundUpdateAll() override {}
  void SoundRepeatAll() override {}

 private:
  struct Curve {
    bool used = false;
    std::vector<float> times;
    std::vector<float> values;
  };
  std::vector<Curve> curves_;
};

EngineMedia* g_media = nullptr;

}  // namespace

EngineLibrary& Lib() { return g_library ? *g_library : RealEngineLibrary(); }
void SetEngineLibrary(EngineLibrary* library) { g_library = library; }

void SetEngineScriptFactory(EngineScriptFactory factory) { ScriptFactory() = std::move(factory); }

std::unique_ptr<EngineScript> CreateEngineScript() {
  // An empty factory and one that returns null both end in the idle interpreter, so callers always
  // get an object.
  if (ScriptFactory()) {
    if (auto script = ScriptFactory()()) return script;
  }
  return std::make_unique<IdleScript>();
}

EngineMedia& Media() {
  static DefaultMedia defaultMedia;
  return g_media ? *g_media : defaultMedia;
}
void SetEngineMedia(EngineMedia* media) { g_media = media; }
