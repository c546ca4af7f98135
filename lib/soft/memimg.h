// Software images: MEMIMG views over shared, reference-counted MEMIMGBASE
// records, and the software drawing operations that write into them.
//
// Colour types: 0 = 16-bit RGB565 (with alpha: 32-bit dots, colour in bits
// 0-15, alpha in bits 16-23), 1 = 32-bit XRGB/ARGB, 2 = one byte a dot (blend
// images), 3 = two bytes a dot. Types 0 and 1 may instead be palette images,
// one index byte a dot into 256 entries of the image's own colour type.
#pragma once
#include <cstddef>
#include <cstdint>

#include "lib/soft/soft_state.h"

namespace DaDor {

struct ColorFormat;
struct BASEIMAGE;

constexpr uint32_t kMemImgValidTag = 0x12345678u;

struct MEMIMGBASE {
  int32_t refCount;
  int32_t width;
  int32_t height;
  int32_t pitch;
  const ColorFormat* colorFormat;  // fixed descriptor, not owned (null until the colour formats land)
  int32_t useTrans;
  uint32_t transColor;
  int32_t colorType;
  int32_t paletteFlag;
  int32_t paletteCount;
  int32_t alphaFlag;
  int32_t userImage;  // 1 = image data belongs to the caller
  void* palette;      // 256 entries, 4 bytes of room each; null unless paletteFlag
  uint8_t* image;
  int32_t bytesPerDot;  // the descriptor's bytes per dot, kept here for the loops
};

struct MEMIMG {
  uint32_t tag;
  int32_t width;
  int32_t height;
  uint8_t* image;  // top-left dot of this view
  MEMIMGBASE* base;
};

// Largest image block MemImg_Init accepts (pitch x height), so that every
// dot offset fits in a signed 32-bit value.
constexpr int64_t kMemImgMaxBytes = INT32_MAX;

// Bytes per dot of a colour type and flags (0 for an unknown colour type).
int MemImg_BytesPerDot(int colorType, int paletteFlag, int alphaFlag);

// The pitch MemImg_Init gives a row of `width` dots of `bytesPerDot` (pitch
// -1): the row's bytes rounded up to 16.
int64_t MemImg_DefaultPitch(int width, int bytesPerDot);

int MemImg_Init(MEMIMG* img, int width, int height, int pitch, uint32_t transColor, int colorType, int paletteFlag,
                int alphaFlag, int reserved, void* imageData);
// MemImg_Init over `block`, a block of Memory_Alloc that the image takes
// over: it is freed with the image's last view. On failure the block stays
// the caller's.
int MemImg_InitTakingBlock(MEMIMG* img, int width, int height, int pitch, uint32_t transColor, int colorType,
                           int paletteFlag, int alphaFlag, void* block);
int MemImg_InitDefault(MEMIMG* img, int width, int height, int colorType);
// Makes view show (x, y, width, height) of parent. Returns 0, or -1 when the
// rectangle is not inside the parent or the parent is not valid (the view is
// then left as it was). A valid view is released before it is reused.
int MemImg_Derive(MEMIMG* view, const MEMIMG* parent, int x, int y, int width, int height);
int MemImg_IsValid(const MEMIMG* img);
void MemImg_Terminate(MEMIMG* img);
void MemImg_Clear(MEMIMG* img, const MemImgRect* rect, uint32_t dotValue);
// Gives the system back the whole pages of rows [top, top + rows) of the
// image's block that hold only zero bytes (clear dots of a picture just
// loaded): the image reads the same. Nothing for an image whose dots belong
// to the caller. Returns the bytes given back.
size_t MemImg_DiscardClearRows(MEMIMG* img, int top, int rows);
// Whether every byte of the image's dots is zero (every dot clear and of no
// colour). Pages of its block given back (MemImg_DiscardClearRows) are
// taken as zero without being read, so asking charges no page for them.
bool MemImg_IsAllZero(const MEMIMG* img);

// The fixed colour-format descriptor of a colour type and flags (null for an
// unknown colour type); the flags are ignored for colour types 2 and 3.
const ColorFormat* MemImg_GetColorFormat(int colorType, int alphaFlag, int paletteFlag);
// Copies (srcX, srcY, width, height) of a base image, with an optional
// second base image supplying the alpha, to (destX, destY), converting to
// the image's colour type; refreshes the palette and the use-trans switch.
// The copy is clipped to both images. Negative on failure.
// The base image's dots may be the image's own block (an image that took
// over a loaded picture's dots): the copy must then put every dot back
// where it was read (same pitch, bytes per dot and place), and the rows go
// through a small buffer on their way back. Any other overlap is refused.
int MemImg_CopyFromBaseImage(const BASEIMAGE* src, const BASEIMAGE* alpha, MEMIMG* dst, int srcX, int srcY, int width,
                             int height, int destX, int destY, int transFlag);
// Copies a rectangle (null = whole source) of one image into another,
// converting between their formats; clipped to both images.
int MemImg_Copy(MEMIMG* dst, const MEMIMG* src, const MemImgRect* srcRect, int destX, int destY);

// Drawing operations (software draw state of soft_state.h). They return
// nothing a caller reads; a refused call draws nothing.
void MemImg_FillBox(MEMIMG* dst, const MemImgRect* rect, uint32_t colour);
int MemImg_Blit(MEMIMG* dst, const MEMIMG* src, int x, int y, int transFlag, const MEMIMG* blendImage);
// rect = {x1, y1, x2, y2}; x1 > x2 or y1 > y2 mirror the picture.
int MemImg_BlitStretched(MEMIMG* dst, const MEMIMG* src, const MemImgRect* rect, int transFlag,
                         const MEMIMG* blendImage);

}  // namespace DaDor
