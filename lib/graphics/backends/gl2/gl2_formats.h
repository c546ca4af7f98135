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

struct Gl2FormatTable {
  GLenum slot[kGl2FormatSlots];
};

// Fills `table` asking `accepts(internalFormat, asDrawTarget)`; 0, or -1
// (logged) when a required colour slot has no format.
int Gl2Formats_Choose(bool screen16Bit, const std::function<bool(GLenum format, bool drawTarget)>& accepts,
                      Gl2FormatTable* table);
// Asks the current context: a small texture of the format (and a complete
// framebuffer on it for a draw target).
bool Gl2Formats_DeviceAccepts(GLenum format, bool drawTarget);
// Whether the format has float channels.
bool Gl2Formats_IsFloat(GLenum format);

}  // namespace DaDor
