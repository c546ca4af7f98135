// What the sample's gallery shows, as the end-to-end tests look for it.
#pragma once
#include <cstdint>

#include "tests/e2e/e2e_harness.h"

namespace e2e {

// The grid's first cells (system.xml "cgmode": 240, 340, step 220; 160 x 90).
constexpr int kCellY = 340;
inline int CellX(int n) { return 240 + 220 * n; }

// A locked cell: the dark plate of thumbnail/empty.png at half alpha, so
// its top row is darker than the sky just above the cell.
inline bool Locked(const Screenshot& shot, int n) {
  const auto light = [&shot](int x, int y) {
    const uint32_t c = shot.At(x, y);
    return Screenshot::R(c) + Screenshot::G(c) + Screenshot::B(c);
  };
  int darker = 0;
  for (int x = CellX(n) + 20; x < CellX(n) + 140; x += 4) darker += light(x, kCellY + 8) * 4 < light(x, kCellY - 8) * 3;
  return darker >= 28;
}
// The park's thumbnail: its blue sky over the cell's top.
inline bool ParkThumbnail(const Screenshot& shot) {
  int blue = 0;
  for (int x = CellX(0) + 6; x < CellX(0) + 150; x += 4) {
    const uint32_t c = shot.At(x, kCellY + 10);
    blue += Screenshot::B(c) > 190 && Screenshot::R(c) < 150;
  }
  return blue > 30;
}
// The park full screen: the sun (1040, 140) and the green ground.
inline bool ParkShown(const Screenshot& shot) {
  return shot.Near(1030, 130, 1050, 150, 0xFFF5BE, 24) > 300 && shot.Near(600, 600, 680, 620, 0x3C7F34, 30) > 1000;
}
// The gallery's close button (480, 600; 320 x 64) with its light frame.
inline bool CloseButton(const Screenshot& shot) {
  const uint32_t c = shot.At(481, 632);
  return Screenshot::R(c) > 200 && Screenshot::G(c) > 200 && Screenshot::B(c) > 230;
}

}  // namespace e2e
