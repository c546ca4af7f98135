// The geometry every button and slider of the system screens shares: the hit
// test of a button picture (centred or from its top-left corner, with an
// inset, moved by its owner's origin and scroll unless fixed), the values a
// slider reports and takes from a drag, and the scroll bar of a scrolling
// button group (knob position and the scroll a drag of the knob gives).
// Every division checks its denominator: an empty track or a zero maximum
// gives 0, never a NaN or an infinity.
#pragma once
#include <cstdint>

struct ButtonBox {
  float X = 0, Y = 0;  // the button's position (its centre when Centred)
  int32_t Width = 1;   // the picture's size (1 x 1 for a missing picture)
  int32_t Height = 1;
  int32_t Inset = 0;  // dots of the edge that do not hit
  bool Centred = false;
  bool Selectable = true;
  bool Fixed = false;  // stays put while the owner scrolls
};

// True when (mx, my) lies strictly inside the box as drawn with the owner's
// origin and vertical scroll. A button that is not selectable never hits.
bool ButtonHitTest(const ButtonBox& box, float originX, float originY, float scrollY, int mx, int my);

// The value a slider shows: 0 below 2, the maximum above maximum - 3.
int32_t SliderReportedValue(int32_t value, int32_t maximum);
// The value of a horizontal drag to `pos` over a bar starting at `base` of
// `extent` dots with `margin` dots at each end, clamped to 0..maximum.
int32_t SliderValueFromDrag(int pos, int base, int margin, int extent, int32_t maximum);

// The vertical scroll bar of a scrolling group: the content `Extent` dots
// tall shown through a view of `View` dots; the knob runs along a track of
// `Track` dots with a cap of `Cap` dots at each end.
struct ScrollBar {
  int32_t Extent = 0;
  int32_t View = 0;
  int32_t Track = 0;
  int32_t Cap = 0;
  float Scroll = 0;  // 0..MaxScroll()

  int32_t MaxScroll() const { return Extent > View ? Extent - View : 0; }
  // Keeps the scroll in 0..MaxScroll().
  void Clamp();
  // The knob's offset along the track, Cap..Track - Cap.
  int32_t KnobOffset() const;
  // Scrolls to where a knob drag to `offset` along the track points.
  void DragKnobTo(int offset);
};
