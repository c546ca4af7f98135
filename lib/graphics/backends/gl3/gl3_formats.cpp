/*
 * Maps a texture kind to the GL format it is stored in and the layout of its uploads, then answers
 * questions about that record. Gl3Format_For chooses the record; the functions after it look only
 * at the record's fields, so a fallback chosen there carries through to the conversion and size
 * answers. A kind without a case of its own becomes RGBA8.
 */
#include "lib/graphics/backends/gl3/gl3_formats.h"

namespace DaDor {

namespace {

constexpr Gl3TextureFormat kRgba8{GL_RGBA8, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, 4, 0, 0};
// Uploads use the same four-byte words as kRgba8; only the stored format drops alpha.
constexpr Gl3TextureFormat kRgb8{GL_RGB8, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, 4, 0, 0};

Gl3TextureFormat Channels(GLenum internal, int channels, int bits, bool isFloat) {
  const GLenum layout = channels == 1 ? GL_RED : channels == 2 ? GL_RG : GL_RGBA;
  const GLenum type =
      isFloat ? (bits == 16 ? GL_HALF_FLOAT : GL_FLOAT) : (bits == 8 ? GL_UNSIGNED_BYTE : GL_UNSIGNED_SHORT);
  // Bytes of one dot over all channels: two channels of 16 bits give 2 * 16 / 8 = 4.
  return {internal, layout, type, channels * bits / 8, 0, 0};
}

Gl3TextureFormat Compressed(GLenum internal, int kind, int blockBytes) { return {internal, 0, 0, 0, kind, blockBytes}; }

}  // namespace

// The compressed kind k is the format Compressed1 + k - 1.
constexpr int kDxt1 = GraphFormatNumber(GraphFormat::Compressed1), kDxt3 = kDxt1 + 2, kDxt5 = kDxt1 + 4;

Gl3TextureFormat Gl3Format_For(GraphFormat format, const Gl3FormatSupport& support) {
  // Block kinds are matched by number first. Kinds Compressed2 and Compressed4 match no case in
  // either switch and end as RGBA8, so their images must be decompressed.
  switch (GraphFormatNumber(format)) {
    case kDxt1: return support.s3tc ? Compressed(GL_COMPRESSED_RGBA_S3TC_DXT1_EXT, 1, 8) : kRgba8;
    case kDxt3: return support.s3tc ? Compressed(GL_COMPRESSED_RGBA_S3TC_DXT3_EXT, 3, 16) : kRgba8;
    case kDxt5: return support.s3tc ? Compressed(GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, 5, 16) : kRgba8;
    default: break;
  }
  switch (format) {
    case GraphFormat::Rgba16:
    case GraphFormat::TargetRgba16: return Channels(GL_RGBA16, 4, 16, false);
    case GraphFormat::Rgba16Float:
    case GraphFormat::TargetRgba16Float: return Channels(GL_RGBA16F, 4, 16, true);
    case GraphFormat::Rgba32Float:
    case GraphFormat::TargetRgba32Float: return Channels(GL_RGBA32F, 4, 32, true);
    case GraphFormat::R8:
    case GraphFormat::TargetR8: return Channels(GL_R8, 1, 8, false);
    case GraphFormat::R16:
    case GraphFormat::TargetR16: return Channels(GL_R16, 1, 16, false);
    case GraphFormat::R16Float:
    case GraphFormat::TargetR16Float: return Channels(GL_R16F, 1, 16, true);
    case GraphFormat::R32Float:
    case GraphFormat::TargetR32Float: return Channels(GL_R32F, 1, 32, true);
    case GraphFormat::Rg8:
    case GraphFormat::TargetRg8: return Channels(GL_RG8, 2, 8, false);
    case GraphFormat::Rg16:
    case GraphFormat::TargetRg16: return Channels(GL_RG16, 2, 16, false);
    case GraphFormat::Rg16Float:
    case GraphFormat::TargetRg16Float: return Channels(GL_RG16F, 2, 16, true);
    case GraphFormat::Rg32Float:
    case GraphFormat::TargetRg32Float: return Channels(GL_RG32F, 2, 32, true);
    case GraphFormat::TargetRgb565:
      return support.rgb565 ? Gl3TextureFormat{GL_RGB565, GL_RGB, GL_UNSIGNED_SHORT_5_6_5, 2, 0, 0} : kRgb8;
    case GraphFormat::TargetXrgb8: return kRgb8;
    default: return kRgba8;
  }
}

int Gl3Format_Describe(const Gl3TextureFormat& f, ColorFormat* out) {
  if (f.compressedKind) return -1;
  if (f.uploadType == GL_UNSIGNED_INT_8_8_8_8_REV) return ColorFormat_SetArgb8(out);
  if (f.uploadType == GL_UNSIGNED_SHORT_5_6_5) return ColorFormat_Setup(out, 16, 0xF800, 0x07E0, 0x001F, 0, 0, 0, 0);
  // Only formats made by Channels get this far, so the bits can be worked out backwards: GL_RG
  // with 4 bytes a dot is 4 * 8 / 2 = 16 bits a channel.
  const int channels = f.uploadFormat == GL_RED ? 1 : f.uploadFormat == GL_RG ? 2 : 4;
  const bool isFloat = f.uploadType == GL_HALF_FLOAT || f.uploadType == GL_FLOAT;
  return ColorFormat_Setup(out, 0, 0, 0, 0, 0, channels, f.bytesPerDot * 8 / channels, isFloat ? 1 : 0);
}

int Gl3Format_CompressedBytes(const Gl3TextureFormat& f, int width, int height) {
  if (!f.compressedKind || width <= 0 || height <= 0) return 0;
  // Each side rounds up to whole blocks before multiplying: 5 x 9 dots are 2 x 3 blocks, 48 bytes
  // at 8 bytes a block.
  return (width + 3) / 4 * ((height + 3) / 4) * f.blockBytes;
}

int Gl3Format_NeedsConvert(const Gl3TextureFormat& f, int kind) {
  if (kind < 1 || kind > 5) return 0;
  // An uncompressed format holds kind 0, so kinds 1 to 5 all need converting there.
  return kind == f.compressedKind ? 0 : 1;
}

}  // namespace DaDor
