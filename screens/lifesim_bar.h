// A status bar (CLifeBar): a frame picture, a fill stretched to the value,
// the value, the maximum and the level as numbers. Its settings and values
// live in its record of the game-state block (so a save keeps them); the
// interpreter changes the record and tells the bar, which counts its shown
// value toward the new one, ticks and throws flashes off the fill's end.
#pragma once
#include <cstdint>

#include "media_objects/figure.h"
#include "media_objects/sound_objects.h"
#include "media_objects/surface.h"
#include "script/lifesim_interfaces.h"
#include "script/lifesim_model.h"
#include "script/presentation_interfaces.h"

class CLifeBar : public AdvLifeSimPanel {
 public:
  static constexpr int kTaskKey = 56;
  static constexpr float kPriority = 3190;
  static constexpr int kStartSlide = 800;
  // Attached to record n; the record is not reset here (LIFEBAR_LOAD resets
  // it, a restore keeps it). Loads the frame named in the record.
  CLifeBar(GameStateBlock& block, int n);
  void Open() override;
  void Close() override;
  void ShowChange(int32_t which, int64_t delta) override;
  void Refresh() override;
  bool IsClosing() const override;
  void Update() override;
  void Draw() override;

  int32_t Slide() const { return slide_; }
  int32_t Glow() const { return glow_; }
  int32_t ShownCount() const;
  // The fill's width for a shown count (0 for a maximum of 0).
  static int32_t FillWidth(int32_t count, int32_t maximum, int32_t pictureWidth);
  int32_t LastFillWidth() const { return lastFill_; }
  int32_t Ticks() const { return ticks_; }

 private:
  uint8_t* Record() const { return lifesim::LifeBarBytes(block_, index_); }
  int32_t Field(size_t at) const { return GetLe32(Record(), at); }
  GameStateBlock& block_;
  int index_;
  CSurface frame_, fill_;
  CFigure maximum_, value_, level_;
  CSystemSound tick_;
  int32_t slide_ = kStartSlide;
  int32_t lastCount_ = 0;
  int32_t glow_ = 0;
  int32_t lastFill_ = 0;
  int32_t ticks_ = 0;
};
