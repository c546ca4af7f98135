/*
 * Shows integers as rows of digit images, stepping a pen leftwards from the last character of the
 * text. Setting a value stores it at once and keeps the old-minus-new difference, which each
 * visible draw adds back and then shrinks, so the text runs toward the stored value. CFigure stays
 * hidden until Load; CSpriteFigure starts visible but needs its owner to supply a sprite.
 */
#include "media_objects/figure.h"

#include <algorithm>

namespace {

// Each draw leaves 1 / 1.08 of the count still to come.
constexpr float kCountDivisor = 1.08f;

// Counts i from the right, starting at 0: a g of 3 puts gaps after i = 2, 5 and 8, and a g of 0
// puts none.
bool AfterGroup(int i, int g) { return g > 0 && (i == g - 1 || i == 2 * g - 1 || i == 3 * g - 1); }

}  // namespace

void CFigure::Load(const std::string& base, bool useDataFolder) {
  for (int d = 0; d < 10; ++d)
    digits[static_cast<size_t>(d)].Load(base + std::to_string(d) + ".png", {.loop = true, .dataFolder = useDataFolder});
  if (popUp) {
    minus.Load(base + "-.png", {.loop = true, .dataFolder = useDataFolder});
    plus.Load(base + "+.png", {.loop = true, .dataFolder = useDataFolder});
  }
  visible = true;
}

void CFigure::SetValue(int32_t v) {
  // Widened first, because the difference of two 32-bit values can need more than 32 bits.
  remaining_ = static_cast<float>(static_cast<int64_t>(value_) - v);
  value_ = v;
  text_ = std::to_string(v);
  if (popUp) remaining_ = 0;
}

void CFigure::ShowValue(int32_t v) {
  value_ = v;
  remaining_ = 0;
  text_ = std::to_string(v);
}

void CFigure::Draw(int32_t drawX, int32_t drawY) {
  if (!visible) return;
  if (remaining_ != 0) {
    // The cast drops the fraction toward zero: going from 0 to 100, the draws show 0, then 8
    // (remaining -92.59), and 100 once less than 1 remains.
    text_ = std::to_string(static_cast<int64_t>(value_) + static_cast<int64_t>(remaining_));
    remaining_ /= kCountDivisor;
  }
  const float a = static_cast<float>(std::clamp(alpha, 0, 255)) / 255.0f;
  int runningX = x;
  int digitScale = static_cast<int>(scale * 100);
  int digit = 0;
  const int n = static_cast<int>(text_.size());
  for (int i = 0; i < n; ++i) {
    const char c = text_[static_cast<size_t>(n - 1 - i)];
    if (lastDigitScaleOn && i == n - 1) digitScale = static_cast<int>(lastDigitScale * 100);
    // A "-" shows the digit to its right.
    if (c != '-') digit = std::clamp(c - '0', 0, 9);
    CSurface& picture = digits[static_cast<size_t>(digit)];
    const float s = static_cast<float>(digitScale) / 100.0f;
    picture.DrawScaled(static_cast<float>(offsetX + runningX + drawX), static_cast<float>(y + drawY + offsetY), s, s, a,
                       CSurface::ScaleAbout::Centre);
    if (AfterGroup(i, groupSize)) runningX -= static_cast<int>(static_cast<float>(groupGap) * scale);
    // A picture 32 wide with spacing -2 at scale 1 moves the pen 30 to the left. The step uses
    // scale even after a digit drawn with lastDigitScale.
    runningX = static_cast<int>(static_cast<float>(runningX) - static_cast<float>(spacing + picture.Width()) * scale);
    digitScale = static_cast<int>(scale * 100);
  }
  if (value_ > 0 && popUp) {
    const float s = static_cast<float>(digitScale) / 100.0f;
    plus.DrawScaled(static_cast<float>(offsetX + runningX + drawX), static_cast<float>(y + drawY + offsetY), s, s, a,
                    CSurface::ScaleAbout::Centre);
  }
  if (popUp) {
    y -= 1;
    alpha += alphaStep;
    // From 255 in steps of -12 a pop-up is drawn 22 times, the last at alpha 3. SetValue restores
    // neither alpha, y nor visible, so the owner resets them to show it again.
    if (alpha < 0) {
      alpha = 0;
      visible = false;
    }
  }
}

void CSpriteFigure::SetValue(int64_t v) {
  const int64_t difference = std::clamp<int64_t>(value_ - v, -1000000, 1000000);
  remaining_ = static_cast<float>(difference);
  value_ = v;
  text_ = std::to_string(v);
  if (popUp) remaining_ = 0;
}

void CSpriteFigure::Draw(float drawX, float drawY) {
  if (!visible) return;
  if (remaining_ != 0) {
    text_ = std::to_string(value_ + static_cast<int64_t>(remaining_));
    remaining_ /= kCountDivisor;
  }
  if (!sprite) return;
  const float a = static_cast<float>(std::clamp(alpha, 0, 255)) / 255.0f;
  const auto select = [this](int motion) {
    // A motion the sprite lacks leaves the earlier selection in place.
    if (sprite->Motion(motion)) sprite->SelectMotion(motion);
  };
  float runningX = static_cast<float>(x);
  float s = scale;
  const int n = static_cast<int>(text_.size());
  for (int i = 0; i < n; ++i) {
    const char c = text_[static_cast<size_t>(n - 1 - i)];
    if (lastDigitScaleOn && i == n - 1) s = lastDigitScale;
    if (bounce > 0) {
      --bounce;
      // g nears 1 as bounce falls; the factor peaks at 1.5 when bounce is 15 and is back at 1 when
      // it is 0.
      const float g = 1.0f - static_cast<float>(bounce) / 30.0f;
      s *= 1.0f + 2.0f * g * (1.0f - g);
    }
    select(c == '-' ? 11 : std::clamp(c - '0', 0, 9));
    sprite->DrawF(0, runningX + static_cast<float>(offsetX) + drawX, static_cast<float>(y + offsetY) + drawY, a, s, s,
                  0, 0);
    if (AfterGroup(i, groupSize))
      runningX -= static_cast<float>(static_cast<int>(static_cast<float>(groupGap) * scale));
    s = scale;
    runningX -= static_cast<float>(static_cast<int>(static_cast<float>(spacing + digitAdvance) * scale));
  }
  if (value_ > 0 && popUp) {
    select(10);
    sprite->DrawF(0, runningX + static_cast<float>(offsetX) + drawX, static_cast<float>(y + offsetY) + drawY, a, s, s,
                  0, 0);
  }
}
