// Which GL internal format stands behind each texture-format index of the
// front end (GraphFormat, lib/graphics/graph.h), settled once per device:
// each slot takes the first of its candidates that the device accepts (as
// a texture, or as a draw target for the draw slots 33 to 46); the slots
// that follow the screen's depth take another slot's choice. A device that
// accepts none of a colour slot's candidates (6, 8 to 11) cannot start; the
// other slots without a format are 0 and their graphs are refused.
#pragma once
#include <epoxy/gl.h>

#include <functional>

namespace DaDor {

constexpr int kGl2FormatSlots = 52;
// The depth slots: 16, 24 and 32 bits from here on.
constexpr int kGl2DepthSlot16 = 49;

struct Gl2FormatTable {
  GLenum slot[kGl2FormatSlots];
};

// Fills `table` asking `accepts(internalFormat, asDrawTarget)` (the depth
// slots 49 to 51 ask for depth buffers of draw targets); 0, or -1 (logged)
// when a required colour slot has no format.
int Gl2Formats_Choose(bool screen16Bit, const std::function<bool(GLenum format, bool drawTarget)>& accepts,
                      Gl2FormatTable* table);
// The GL format of an explicit device-format code of a texture set (1 to
// 22: R8G8B8, A8R8G8B8, X8R8G8B8, R5G6B5, X1R5G5B5, A1R5G5B5, A4R4G4B4,
// R3G3B2, A8R3G3B2, X4R4G4B4, A2B10G10R10, G16R16, A8B8G8R8, X8B8G8R8,
// A2R10G10B10, A16B16G16R16, R16F, G16R16F, A16B16G16R16F, R32F, G32R32F,
// A32B32G32R32F); 0 for another code. A8R3G3B2, which GL lacks, takes
// 8-bit RGBA.
GLenum Gl2Formats_Explicit(int code);
// The GL name of a format the table holds ("GL_RGBA8"; "?" for another).
const char* Gl2Formats_Name(GLenum format);
// Whether the format has float channels.
bool Gl2Formats_IsFloat(GLenum format);

}  // namespace DaDor
