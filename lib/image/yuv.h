// Movie-frame converters: six YUV layouts into XRGB8 base images or into a
// luma plane and an interleaved U, V chroma plane. Pure loops over the
// buffers given; the caller supplies buffers of the documented sizes.
//
// Frame layouts (w x h, 8-bit samples, rows exactly as long as their data):
//   NV12  Y plane, then U,V pairs (w/2 pairs per row, h/2 rows)
//   NV11  Y plane, then U,V pairs (w/4 pairs per row, h rows)
//   YV12  Y plane, V plane (w/2 x h/2), U plane (w/2 x h/2)
//   YUY2  Y0 U Y1 V    UYVY  U Y0 V Y1    YVYU  Y0 V Y1 U   (2w bytes a row)
// Plane output: Y plane w x h; chroma rows of U,V pairs: NV12/YV12 h/2 rows
// of w bytes, packed layouts h rows of w bytes, NV11 h rows of w/2 bytes.
//
// Dots that share no whole chroma group (an odd last column or row, the last
// w % 4 dots of an NV11 row) repeat their nearest converted neighbour, or are
// opaque black when the frame has no whole group at all.
#pragma once
#include <cstdint>

#include "lib/image/base_image.h"

namespace DaDor {

int MovieYuv_Nv12ToXrgb(const uint8_t* data, int width, int height, BASEIMAGE* dest);
int MovieYuv_Nv11ToXrgb(const uint8_t* data, int width, int height, BASEIMAGE* dest);
int MovieYuv_Yv12ToXrgb(const uint8_t* data, int width, int height, BASEIMAGE* dest);
int MovieYuv_Yuy2ToXrgb(const uint8_t* data, int width, int height, BASEIMAGE* dest);
int MovieYuv_UyvyToXrgb(const uint8_t* data, int width, int height, BASEIMAGE* dest);
int MovieYuv_YvyuToXrgb(const uint8_t* data, int width, int height, BASEIMAGE* dest);

int MovieYuv_Nv12ToPlanes(const uint8_t* data, int width, int height, uint8_t* yPlane, uint8_t* uvPlane);
int MovieYuv_Nv11ToPlanes(const uint8_t* data, int width, int height, uint8_t* yPlane, uint8_t* uvPlane);
int MovieYuv_Yv12ToPlanes(const uint8_t* data, int width, int height, uint8_t* yPlane, uint8_t* uvPlane);
int MovieYuv_Yuy2ToPlanes(const uint8_t* data, int width, int height, uint8_t* yPlane, uint8_t* uvPlane);
int MovieYuv_UyvyToPlanes(const uint8_t* data, int width, int height, uint8_t* yPlane, uint8_t* uvPlane);
int MovieYuv_YvyuToPlanes(const uint8_t* data, int width, int height, uint8_t* yPlane, uint8_t* uvPlane);

}  // namespace DaDor
