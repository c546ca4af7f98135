// The channel count of the GL texture formats the one- and two-channel graph
// kinds take (their channels lie in GL's red and green, where an ARGB
// graph's first two bytes are blue and green); 0 for any other format.
// Shared by the GL back ends' filter passes.
#pragma once
#include <epoxy/gl.h>

namespace DaDor {

inline int GpuGl_ChannelCount(unsigned internalFormat) {
  switch (internalFormat) {
    case GL_R8:
    case GL_R16:
    case GL_R16F:
    case GL_R32F: return 1;
    case GL_RG8:
    case GL_RG16:
    case GL_RG16F:
    case GL_RG32F: return 2;
    default: return 0;
  }
}

}  // namespace DaDor
