// The library's own Ogg Theora decoder: the file is indexed once at open
// (which video packet shows which display frame, which packets are
// keyframes), one thread per movie decodes ahead into a stock of frames held
// as Y and interleaved UV planes, and the main thread picks the frame the
// movie clock asks for and turns it into an XRGB image.
//
// Every call is made on the main thread; the decoder's thread touches only
// the decoder.
#pragma once
#include <cstdint>

#include "lib/base/file.h"
#include "lib/image/base_image.h"

namespace DaDor {

struct TheoraDecoder;

struct TheoraMovieInfo {
  double frameRate;  // frames per second
  int32_t frameCount;
  int32_t width, height;  // the coded frame size
};

// The decoder over a stream that stays the caller's (and must outlive the
// decoder), or null when the data is not an Ogg Theora stream, holds no
// frame, has no positive frame rate or something fails.
TheoraDecoder* TheoraMovie_Open(const StreamDataFuncs* funcs, intptr_t data, int stockSize, int option, int planesOff,
                                int async);
// Stops the thread (waiting for it) and frees everything.
int TheoraMovie_StopThread(TheoraDecoder* decoder);
int TheoraMovie_GetInfo(const TheoraDecoder* decoder, TheoraMovieInfo* info);
int TheoraMovie_GetCurrentFrame(TheoraDecoder* decoder);
// current += n (n > 0), wrapping at the frame count.
int TheoraMovie_Advance(TheoraDecoder* decoder, int n);
// Clamped to 0 .. frame count - 1.
int TheoraMovie_SeekFrame(TheoraDecoder* decoder, int frame);
// Brings the RGB image and/or the plane graphs up to the current frame: 1
// when the frame was available (and converted or uploaded), 0 when nothing
// was asked or missing, or the frame is not available (the thread ended or
// the data ended before it). Plane graphs are made only when the decoder was
// opened with planes on and the device converts them with its shaders
// (shader version 2.0 or later); the software renderer never asks for them.
int TheoraMovie_DecodeFrame(TheoraDecoder* decoder, int wantRgb, int wantPlanes, int wantSurface, int async);
BASEIMAGE* TheoraMovie_GetFrameImage(TheoraDecoder* decoder);
// The plane graphs: the Y plane in a one-channel graph, the interleaved UV
// plane in a two-channel graph of the chroma size (-1 while none).
int TheoraMovie_GetYGraph(TheoraDecoder* decoder);
int TheoraMovie_GetUVGraph(TheoraDecoder* decoder);
void* TheoraMovie_GetYuvSurface(TheoraDecoder* decoder);
// After a device reset: the next decode converts the frame again.
int TheoraMovie_MarkSurfaceLost(TheoraDecoder* decoder);

// Seeks, and a looping movie going on across its end, start reading at the
// page of the nearest keyframe before the target; with the flag set they
// start from the first page instead (the plain way, which the tests take as
// the reference). The video packets read since the open.
int TheoraMovie_SetRestartFromFirstPage(TheoraDecoder* decoder, int flag);
int64_t TheoraMovie_GetPacketsRead(TheoraDecoder* decoder);

// --- Colour conversion (also used by the bench and the tests) ---
// The fixed-point tables; built once, on first use.
void TheoraMovie_BuildYuvTables();
// One frame of Y (width x height) and interleaved UV planes into an XRGB8
// image (B, G, R, 255 bytes) of at least width x height dots. 4:2:0 planes
// (UV half the size both ways) take the table path, others the exact one.
// The table path runs on the fastest kernel the processor has.
void TheoraYuv_ToXrgb(const uint8_t* y, int yPitch, int width, int height, const uint8_t* uv, int uvPitch, int uvWidth,
                      int uvHeight, BASEIMAGE* dest);

// The kernels of the table path; every one gives the same bytes as the
// plain table kernel.
enum TheoraYuvKernel : int { kYuvKernelTables = 0, kYuvKernelSse2 = 1, kYuvKernelAvx2 = 2, kYuvKernelCount = 3 };
// 1 when this processor runs the kernel.
int TheoraYuv_KernelAvailable(int kernel);
// The kernel TheoraYuv_ToXrgb uses.
int TheoraYuv_ActiveKernel();
// TheoraYuv_ToXrgb on a given kernel (the table kernel when it is not
// available).
void TheoraYuv_ToXrgbWith(int kernel, const uint8_t* y, int yPitch, int width, int height, const uint8_t* uv,
                          int uvPitch, int uvWidth, int uvHeight, BASEIMAGE* dest);

}  // namespace DaDor
