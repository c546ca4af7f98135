/*
 * Converts values to and from the forms the save block stores.
 */
#include "engine/game_state.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>

void FormatSaveDate(char (&field)[64], int year, int month, int day, int hour, int minute) {
  std::snprintf(field, sizeof field, "%04d/%02d/%02d %02d:%02d", year, month, day, hour, minute);
}

int32_t GlassPriorityField(float priority) {
  // A NaN would pass through the clamp and has no integer value to round to.
  if (!std::isfinite(priority)) return 0;
  const float limit = static_cast<float>(kGlassPriorityLimit);
  return static_cast<int32_t>(std::lround(std::clamp(priority, -limit, limit)));
}

float GlassPriorityFromField(int32_t raw) {
  // An old 3000.0f reads as 1161527296, far beyond the limit of 8388607.
  if (raw >= -kGlassPriorityLimit && raw <= kGlassPriorityLimit) return static_cast<float>(raw);
  // The float32 of an earlier layout.
  const float old = std::bit_cast<float>(raw);
  return std::isfinite(old) ? old : 0.0f;
}
