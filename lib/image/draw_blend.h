// The blend modes of drawing: how a draw combines its source with the
// target. The numbers are those the library's callers pass to the blend-mode
// setter and the value a stored draw state holds, so they never change.
//
// The software renderer draws None to Multiply, InvertedAlpha and
// MultiplyAlpha and draws nothing for SubtractEmulationAdd to
// InvertDestination; the modes from AlphaVariant3 on exist only on a device.
// A device applies each as (source factor, destination factor), noted below;
// "variant n" names the fragment-shader variant that prepares the source.
// Numbers outside the list are stored unchanged; what they do is up to the
// back end.
#pragma once
#include <cstdint>

namespace DaDor {

enum class DrawBlend : int32_t {
  None = 0,                     // copy the source (one, zero on a target with alpha)
  Alpha = 1,                    // (source alpha, inverse source alpha)
  Add = 2,                      // (source alpha, one)
  Subtract = 3,                 // (source alpha, one), reverse subtraction
  Multiply = 4,                 // (zero, source colour)
  SubtractEmulationAdd = 5,     // second step of the subtract emulation: add
  Nothing6 = 6,                 // no blending
  Nothing7 = 7,                 // no blending
  KeepDestination = 8,          // (zero, one)
  InvertDestination = 9,        // (inverse destination colour, zero)
  InvertedAlpha = 10,           // alpha toward the inverted source, variant 2
  MultiplyAlpha = 11,           // multiply then alpha, variant 1
  AlphaVariant3 = 12,           // alpha, variant 3
  AddVariant3 = 13,             // add, variant 3
  Copy = 14,                    // (one, zero)
  PremulAlpha = 15,             // (one, inverse source alpha)
  DeviceSubtract = 16,          // the device form of Subtract
  PremulAlphaVariant4 = 17,     // (one, inverse source alpha), variant 4
  PremulAddVariant4 = 18,       // (one, one), variant 4
  PremulSubtractVariant4 = 19,  // (one, one), reverse subtraction, variant 4
  PremulAlphaVariant5 = 20,     // (one, inverse source alpha), variant 5
  PremulAlphaVariant6 = 21,     // (one, inverse source alpha), variant 6
  PremulAddVariant6 = 22,       // (one, one), variant 6
};

// The number a caller passes for a mode.
constexpr int32_t DrawBlendNumber(DrawBlend mode) { return static_cast<int32_t>(mode); }

}  // namespace DaDor
