// Number figures: integers drawn with digit pictures, laid out from right
// to left (the ones digit at the figure's x), counting toward a new value
// over several frames (each draw closes 1/13.5 of the rest).
//
// CFigure draws with ten digit pictures (base + "0".."9" + ".png") and, in
// pop-up mode, sign pictures (base + "+.png" and "-.png"); a pop-up figure
// shows a new value at once, puts a "+" before positive values and rises
// and fades out by one step per draw. Alphas are 0..255 and reach the
// surface as alpha / 255, so 255 is fully opaque.
//
// CSpriteFigure draws 64-bit values with one profile sprite whose motions
// 0..9 are the digits, 10 the plus and 11 the minus sign.
#pragma once
#include <array>
#include <cstdint>
#include <string>

#include "media_objects/sprite.h"
#include "media_objects/surface.h"

class CFigure {
 public:
  CFigure() = default;
  virtual ~CFigure() = default;
  CFigure(const CFigure&) = delete;
  CFigure& operator=(const CFigure&) = delete;

  // Loads the digit pictures from the data folder (base a full path when
  // useDataFolder is off), and the signs in pop-up mode; missing pictures
  // show the surface's message.
  void Load(const std::string& base, bool useDataFolder = true);
  void SetValue(int32_t v);
  // The value shown from the next draw on, without counting towards it.
  void ShowValue(int32_t v);
  void Draw(int32_t x, int32_t y);
  const std::string& Text() const { return text_; }
  int32_t Value() const { return value_; }
  float Remaining() const { return remaining_; }

  std::array<CSurface, 10> digits;
  CSurface plus, minus;
  bool popUp = false;
  int32_t x = 0, y = 0;
  int32_t alpha = 255;
  int32_t alphaStep = -12;
  float scale = 1.0f;
  int32_t offsetX = 0, offsetY = 0;
  bool visible = false;
  int32_t spacing = -2;
  bool lastDigitScaleOn = false;
  float lastDigitScale = 1.0f;
  int32_t groupSize = 0, groupGap = 0;

 private:
  int32_t value_ = 0;
  float remaining_ = 0;
  std::string text_ = "0";
};

class CSpriteFigure {
 public:
  CSpriteFigure() = default;
  virtual ~CSpriteFigure() = default;
  CSpriteFigure(const CSpriteFigure&) = delete;
  CSpriteFigure& operator=(const CSpriteFigure&) = delete;

  // The count starts at most 1,000,000 away from the new value.
  void SetValue(int64_t v);
  void Draw(float x, float y);
  const std::string& Text() const { return text_; }
  int64_t Value() const { return value_; }

  CSprite* sprite = nullptr;  // not owned
  int32_t digitAdvance = 16;
  bool popUp = false;
  int32_t x = 0, y = 0;
  int32_t alpha = 255;
  float scale = 1.0f;
  int32_t bounce = 0;  // frames of a bounce still to show (30 a full one)
  int32_t offsetX = 0, offsetY = 0;
  bool visible = true;
  int32_t spacing = -2;
  bool lastDigitScaleOn = false;
  float lastDigitScale = 1.0f;
  int32_t groupSize = 0, groupGap = 0;

 private:
  int64_t value_ = 0;
  float remaining_ = 0;
  std::string text_ = "0";
};
