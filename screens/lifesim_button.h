// The small plain button the schedule, shop and icon picker are built from:
// a picture (and one for the hover) at a spot, an over sound when the
// pointer enters, a click sound and a click when the decide input comes over
// it, and an optional hover text. Kept local to the life-simulation screens;
// the geometry is the shared one (adv/button_widget.h).
#pragma once
#include <memory>
#include <string>

#include "engine/input.h"
#include "media_objects/sound_objects.h"
#include "media_objects/surface.h"
#include "media_objects/text_object.h"

class LifeSimButton {
 public:
  // Loads the pictures and sounds (empty names: none); (x, y) is the
  // top-left corner, or the centre for style 1.
  void Setup(float x, float y, int style, const std::string& normal, const std::string& over,
             const std::string& overSound, const std::string& clickSound);
  // The normal picture becomes a copy of `card` (the shop's cards).
  void SetupCopy(float x, float y, int style, const CSurface& card, const std::string& overSound,
                 const std::string& clickSound);
  void SetHoverText(float x, float y, int size, const std::string& face, const std::string& text);
  void Release();

  // One frame with the owner's origin: hover, over sound, click. Returns
  // true on a click. A locked or delayed button never clicks.
  bool Update(const CInput* input, float originX, float originY);
  void Draw(float originX, float originY, float alpha = 1.0f);
  bool HitTest(float originX, float originY, int mx, int my) const;

  bool Active() const { return active_; }
  bool Hovered() const { return hover_; }
  int Width() const { return normal_.IsLoaded() ? normal_.Width() : 1; }
  int Height() const { return normal_.IsLoaded() ? normal_.Height() : 1; }
  float X() const { return x_; }
  float Y() const { return y_; }
  bool locked = false;
  int delay = 0;  // frames before it takes clicks and shows

 private:
  float x_ = 0, y_ = 0;
  int style_ = 0;
  bool active_ = false;
  bool hover_ = false;
  CSurface normal_, over_;
  CSystemSound overSound_, clickSound_;
  std::unique_ptr<CText> text_;
  float textX_ = 0, textY_ = 0;
};

// The input the life-simulation screens read (the main object's, unless a
// test set one).
const CInput* LifeSimInput();
void SetLifeSimInput(const CInput* input);
