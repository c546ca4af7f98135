// The conversion blitter: every transfer of dots between two layouts goes
// through ColorFormat_ConvertRect. Common pairs have dedicated loops; every
// other pair takes the general per-dot path, and both give the same dots.
#pragma once
#include <cstdint>

#include "lib/image/color_format.h"

namespace DaDor {

// Copies the source rectangle srcRect = {left, top, right, bottom} (right
// and bottom exclusive; coordinates relative to srcData's dot (0, 0)) to
// (destX, destY) of the destination. Nothing is clipped: the destination
// must hold the whole target rectangle.
//   alphaData/alphaPitch/alphaFormat: optional image whose red channel gives
//     the alpha (a null format reads as an all-zero format);
//   transToAlpha/transColor (0x00RRGGBB): dots of that colour get alpha 0,
//     all others full alpha (only when the destination has alpha and the
//     source does not);
//   alphaOnly: red, green and blue of every result are 0;
//   redAsAlpha: the alpha of every result is the source's red value;
//   paletteMatch: palette-to-palette copies between different palettes
//     remap by nearest colour.
// Returns 0, -1 for an empty rectangle, or for a plain palette copy the
// highest byte value copied.
int ColorFormat_ConvertRect(void* destData, int destPitch, const ColorFormat* destFormat, const void* srcData,
                            int srcPitch, const ColorFormat* srcFormat, const void* alphaData, int alphaPitch,
                            const ColorFormat* alphaFormat, int destX, int destY, const int32_t* srcRect, int reserved1,
                            int transToAlpha, uint32_t transColor, int reserved2, int alphaOnly, int redAsAlpha,
                            int reserved3, int paletteMatch);

// The same conversion forced through the general per-dot path, bypassing the
// dedicated loops (used to check the loops against it). Palette
// destinations are not handled here.
int ColorFormat_ConvertRectGeneral(void* destData, int destPitch, const ColorFormat* destFormat, const void* srcData,
                                   int srcPitch, const ColorFormat* srcFormat, const void* alphaData, int alphaPitch,
                                   const ColorFormat* alphaFormat, int destX, int destY, const int32_t* srcRect,
                                   int transToAlpha, uint32_t transColor, int alphaOnly, int redAsAlpha);

// 2x2 averaging of a 16- or 32-bit region (mip levels). Source width and
// height must each be 1 or even. Channels are averaged at their own
// positions, so full alpha stays full.
int Raster_HalfScaleBlt(const ColorFormat* format, void* destData, int destPitch, const void* srcData, int srcPitch,
                        int destX, int destY, int srcX, int srcY, int srcWidth, int srcHeight);

}  // namespace DaDor
