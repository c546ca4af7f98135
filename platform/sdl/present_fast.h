// Copies of a frame into an SDL surface for the present. Two are faster
// copies giving exactly the dots SDL's own blit would: the 16-bit (5-6-5)
// to 32-bit conversion of a dot-for-dot present, and the nearest-dot
// scaling of a 32-bit frame shown larger. Neither assumes how SDL rounds or
// picks dots: each asks SDL once (converting every 16-bit value; scaling a
// row and a column of numbered dots) and checks or copies its answer, and a
// copy it cannot make exactly is left to SDL (the functions return false,
// nothing is drawn). The third shrinks a frame shown smaller, which no blit
// of SDL's does: each dot the mean of the area it covers.
#pragma once
#include <SDL.h>

#include "platform/present.h"

namespace platform {

// Converts `image` (16 bits a dot, masks F800/07E0/001F) into `dst` at
// (x, y), dot for dot; the whole image must lie inside `dst`.
bool presentConvert565(const PresentImage& image, SDL_Surface* dst, int x, int y);

// Scales `image` (32 bits a dot, in the format of `dst`) into `rect` of
// `dst` with the nearest dot; the rectangle must lie inside `dst`.
bool presentStretch32(const PresentImage& image, SDL_Surface* dst, const SDL_Rect& rect);

// Shrinks `image` (32 bits a dot in the format of `dst`, or 16 bits 5-6-5)
// into `rect` of `dst` (4 bytes a dot), each dot the mean of the frame's
// area it covers (platform/picture_shrink.h); the rectangle may reach past
// `dst`, which keeps only its own dots. False (nothing drawn) for another
// frame format or surface.
bool presentShrink(const PresentImage& image, SDL_Surface* dst, const SDL_Rect& rect);

// How many copies the three functions above have made since the start (for
// tests: the present reaches them).
long presentFastCopies();

}  // namespace platform
