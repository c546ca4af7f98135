// CPlainButton: the light button the life-simulation screens keep as a
// member (not a task). The owner calls Update and Draw with its own origin
// each frame and acts when Update reports a click. Five hover styles (glow,
// glow and widen, grow, none, grow with a floor glow), a hover text, a delay
// during which the mouse is ignored, and a lock that stops hovering.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "media_objects/surface.h"
#include "media_objects/text_object.h"

class CInput;

class CPlainButton {
 public:
  // An inactive button, to be set up with LoadImages.
  CPlainButton() = default;
  virtual ~CPlainButton() = default;
  CPlainButton(const CPlainButton&) = delete;
  CPlainButton& operator=(const CPlainButton&) = delete;

  void LoadImages(int x, int y, int style, const std::string& overSound, const std::string& clickSound,
                  const std::string& normal, const std::string& name);
  void SetLayout(int x, int y, int style, const std::string& overSound, const std::string& clickSound,
                 const std::string& name);
  // The normal image becomes a copy of `card` (the shop's item cards), then
  // SetLayout.
  void LoadCopy(int x, int y, int style, const std::string& overSound, const std::string& clickSound,
                const CSurface& card, const std::string& name);
  // The over image (drawn over the normal one with the glow's alpha).
  void LoadOverImage(const std::string& over);
  // The button is emptied and inactive (its owner builds it again later).
  void Release();
  void SetHoverText(int x, int y, const std::string& textSjis);
  // The hover text's size (when 1..255), colour and font face; the text is
  // laid out again.
  void SetHoverTextStyle(int size, uint32_t colour, const std::string& faceSjis);
  // True on a click. `input` null: the main object's.
  bool Update(int originX, int originY, const CInput* input = nullptr);
  void Draw(int originX, int originY);

  // The alpha the glow gives (0..1).
  float GlowAlpha() const;
  // A size for a button without pictures (tests).
  void SetSize(int w, int h) {
    width_ = w;
    height_ = h;
  }
  int Width() const;
  int Height() const;
  const std::string& Name() const { return name_; }
  // Sounds played (tests replace the player; null: the program's).
  void SetSoundPlayer(void (*play)(const std::string&)) { play_ = play; }

  bool Active = false;
  int X = 0, Y = 0;
  int Style = 0;
  int Glow = 0;  // 0..256
  int ScaleX = 100, ScaleY = 100;
  int OffsetX = 0, OffsetY = 0;
  bool Locked = false;
  bool Hovered = false, Pressed = false;
  bool ForcedHover = false, ForcedPress = false;
  // The keys hold the light of this button's screen: the pointer, resting
  // where it was, lights nothing (one lit button, the keys').
  bool KeysLead = false;
  int Delay = 0;

 private:
  void Play(const std::string& sound) const;

  std::unique_ptr<CSurface> normal_, over_;
  std::string name_;
  std::string overSound_, clickSound_;
  std::unique_ptr<CText> text_;
  std::string hoverText_;
  int textX_ = 0, textY_ = 0;
  int width_ = 0, height_ = 0;
  void (*play_)(const std::string&) = nullptr;
};
