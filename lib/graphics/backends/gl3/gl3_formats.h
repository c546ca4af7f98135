// The GL 3.3 back end's texture formats: for each of the front end's
// texture kinds (`GraphFormat`) the GL format its textures are made in and
// how an upload is laid out. Ordinary colour kinds are RGBA8 (uploads in
// ARGB words); the channel kinds keep their channels, bits and floats; the
// block-compressed kinds DXT1, DXT3 and DXT5 stay compressed where GL has
// S3TC; a drawable 16-bit target is 5-6-5 where GL renders into it, else
// RGB8 like the 32-bit target without alpha.
#pragma once
#include <epoxy/gl.h>

#include <cstdint>

#include "lib/graphics/graph.h"
#include "lib/image/color_format.h"

namespace DaDor {

struct Gl3FormatSupport {
  bool s3tc;    // GL_EXT_texture_compression_s3tc
  bool rgb565;  // GL_RGB565 is a sized, renderable format (ES2 compatibility)
};

struct Gl3TextureFormat {
  GLenum internalFormat;  // 0: none
  GLenum uploadFormat, uploadType;
  int bytesPerDot;     // of an upload; 0 for a compressed format
  int compressedKind;  // 1, 3 or 5: the image's blocks go up unchanged
  int blockBytes;      // bytes of a 4 x 4 block of a compressed format
};

Gl3TextureFormat Gl3Format_For(GraphFormat format, const Gl3FormatSupport& support);
// The CPU layout an upload is converted into (ColorFormat_ConvertRect's
// destination); -1 for a compressed format.
int Gl3Format_Describe(const Gl3TextureFormat& format, ColorFormat* out);
// Bytes of the compressed image of w x h dots: whole blocks.
int Gl3Format_CompressedBytes(const Gl3TextureFormat& format, int width, int height);
// Whether an image of compressed kind `kind` (0 none, 1..5 DXT1..DXT5) must
// be decompressed before it goes into textures of `format`.
int Gl3Format_NeedsConvert(const Gl3TextureFormat& format, int kind);

}  // namespace DaDor
