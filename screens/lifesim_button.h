// The input the life-simulation screens read: the main object's, unless a
// test set one. Their buttons are plain buttons (screens/plain_button.h).
#pragma once

#include <string>
#include <vector>

#include "engine/button_focus.h"
#include "engine/input.h"

class CPlainButton;

const CInput* LifeSimInput();
void SetLifeSimInput(const CInput* input);

// The arrows (and the pad) over a screen's plain buttons, as over every
// other screen's: they light the nearest button the way pressed, and a
// decide press then clicks the lit one; the pointer takes the light back.
// The owner lists its buttons (slot i is entry i) before it updates them.
class LifeSimKeys {
 public:
  struct Entry {
    CPlainButton* Button = nullptr;
    int OriginX = 0, OriginY = 0;  // what the owner updates the button with
    bool Usable = true;            // the owner's own condition
  };
  // `screen` names the screen in the trace ("<screen> lit <slot>").
  explicit LifeSimKeys(std::string screen);
  // One frame: the lit button gets ForcedHover (so the owner's Update of it
  // reports Enter as its click), the others lose it. Returns the lit slot
  // (-1: none lit by the keys).
  int Update(const CInput& in, const std::vector<Entry>& entries);
  int Lit() const { return lit_; }
  // Puts the light on a slot (-1: none).
  void Light(int slot) { focus_.SetFocus(slot); }
  // With a slot lit: +1 when this frame's right press would go past the
  // last slot in the order of reading, -1 when left would go before the
  // first; else 0 (a paged screen then turns its page).
  int PastTheEnd(const CInput& in, const std::vector<Entry>& entries) const;
  // Lights the first usable slot (`dir` +1) or the last (-1) of `entries`.
  void LightEnd(const std::vector<Entry>& entries, int dir);

 private:
  ButtonFocus focus_;
  std::string screen_;
  int lit_ = -1;
  int traced_ = -1;
};
