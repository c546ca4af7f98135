/*
 * Turns pointer positions into button hits, slider values and scroll positions, and a scroll
 * position back into a knob place. The only state is in the ScrollBar's own fields. KnobOffset and
 * DragKnobTo are inverses over the track between the caps, up to rounding, so a change to one
 * needs the same change in the other.
 */
#include "adv/button_widget.h"

#include <algorithm>

bool ButtonHitTest(const ButtonBox& box, float originX, float originY, float scrollY, int mx, int my) {
  if (!box.Selectable) return false;
  float left = box.X + originX;
  float top = box.Y + originY - (box.Fixed ? 0.0f : scrollY);
  if (box.Centred) {
    left -= static_cast<float>(box.Width) / 2;
    top -= static_cast<float>(box.Height) / 2;
  }
  const float x = static_cast<float>(mx);
  const float y = static_cast<float>(my);
  return x > left + static_cast<float>(box.Inset) && x < left + static_cast<float>(box.Width - box.Inset) &&
         y > top + static_cast<float>(box.Inset) && y < top + static_cast<float>(box.Height - box.Inset);
}

int32_t SliderReportedValue(int32_t value, int32_t maximum) {
  if (value < 2) return 0;
  if (value > maximum - 3) return maximum;
  return value;
}

int32_t SliderValueFromDrag(int pos, int base, int margin, int extent, int32_t maximum) {
  const int span = extent - 2 * margin;
  if (span <= 0 || maximum <= 0) return 0;
  // Multiplying before dividing keeps the precision: base 100, margin 10, extent 220 and maximum
  // 100 turn a drag to 210 into 100 * 100 / 200 = 50.
  const int32_t v = (pos - (base + margin)) * maximum / span;
  return std::clamp(v, 0, maximum);
}

void ScrollBar::Clamp() { Scroll = std::clamp(Scroll, 0.0f, static_cast<float>(MaxScroll())); }

int32_t ScrollBar::KnobOffset() const {
  const int span = Track - 2 * Cap;
  const int32_t max = MaxScroll();
  if (span <= 0 || max <= 0) return Cap;
  return Cap + static_cast<int32_t>(static_cast<float>(span) * std::clamp(Scroll, 0.0f, static_cast<float>(max)) /
                                    static_cast<float>(max));
}

void ScrollBar::DragKnobTo(int offset) {
  const int span = Track - 2 * Cap;
  if (span <= 0) return;
  // With a track of 200, caps of 20 and 400 dots to scroll, offset 100 gives 80 * 400 / 160 = 200.
  Scroll = static_cast<float>(offset - Cap) * static_cast<float>(MaxScroll()) / static_cast<float>(span);
  Clamp();
}
