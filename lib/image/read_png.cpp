#include "lib/image/read_png.h"

#include <png.h>

#include <cstring>

#include "lib/image/read_common.h"

namespace DaDor {
namespace {

constexpr int64_t kPngDeflateMostRatio = 1032;

struct PngSource {
  ImageStream* stream;
  int64_t size;
};

void PngRead(png_structp png, png_bytep buffer, png_size_t length) {
  auto* src = static_cast<PngSource*>(png_get_io_ptr(png));
  const int64_t pos = ImageStream_Tell(src->stream);
  if (pos < 0 || src->size - pos < static_cast<int64_t>(length) || !ImageStream_ReadExact(src->stream, buffer, length))
    png_error(png, "Read Error");
}

// libpng's messages stay quiet: a picture that is not ours or is damaged is
// a normal answer for a reader.
void PngError(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void PngWarning(png_structp, png_const_charp) {}

}  // namespace

int ImageReader_Png(ImageStream* s, BASEIMAGE* image, int) {
  uint8_t sig[8];
  if (!ImageStream_ReadExact(s, sig, 8) || png_sig_cmp(sig, 0, 8) != 0) return -1;
  if (ImageStream_Seek(s, 0, 0) != 0) return -1;
  PngSource src{s, ImageStream_Size(s)};
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, PngError, PngWarning);
  if (!png) return -1;
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    return -1;
  }
  uint8_t* volatile pixels = nullptr;
  png_bytep* volatile rows = nullptr;
  if (setjmp(png_jmpbuf(png))) {
    if (rows) DD_FREE(rows);
    if (pixels) DD_FREE(pixels);
    png_destroy_read_struct(&png, &info, nullptr);
    return -1;
  }
  png_set_read_fn(png, &src, PngRead);
  png_set_sig_bytes(png, 0);
  png_read_info(png, info);
  png_uint_32 width = 0, height = 0;
  int bitDepth = 0, colorType = 0, interlace = 0;
  png_get_IHDR(png, info, &width, &height, &bitDepth, &colorType, &interlace, nullptr, nullptr);
  if (!ImageLoad_SizeAllowed(width, height)) png_error(png, "too large");
  // The rows are deflated, which makes at most 1032 bytes of every byte: a
  // header that claims more dots than the whole file can inflate to is cut
  // short or made up, and is refused before the rows are allocated.
  const int samples = colorType == PNG_COLOR_TYPE_RGB          ? 3
                      : colorType == PNG_COLOR_TYPE_RGB_ALPHA  ? 4
                      : colorType == PNG_COLOR_TYPE_GRAY_ALPHA ? 2
                                                               : 1;
  const int64_t leastRowBytes = (static_cast<int64_t>(width) * samples * bitDepth + 7) / 8;
  if (!ImageLoad_FileHolds(width, height, (leastRowBytes * height + kPngDeflateMostRatio - 1) / kPngDeflateMostRatio,
                           src.size))
    png_error(png, "cut short");
  const bool trns = png_get_valid(png, info, PNG_INFO_tRNS) != 0;

  png_set_strip_16(png);
  png_set_packing(png);
  png_set_packswap(png);
  if (colorType == PNG_COLOR_TYPE_GRAY && bitDepth < 8) png_set_expand_gray_1_2_4_to_8(png);
  // A tRNS colour becomes alpha inside libpng, compared at the file's own
  // depth (a 16-bit key against 16-bit samples) before the samples shrink.
  if (trns && colorType != PNG_COLOR_TYPE_PALETTE) png_set_tRNS_to_alpha(png);
  // Grey with alpha (or with a tRNS key) comes as BGRA, the grey in blue,
  // green and red: libpng widens each row as it is read, so the two-byte
  // dots are never held beside the four-byte ones.
  if (colorType == PNG_COLOR_TYPE_GRAY_ALPHA || (colorType == PNG_COLOR_TYPE_GRAY && trns)) png_set_gray_to_rgb(png);
  png_set_bgr(png);
  // For a 32-bit software graph, colour without alpha comes with a filler
  // byte and four-byte rows at the graph's alignment (see ImageStream).
  const bool filled = src.stream->forGraph32 && colorType == PNG_COLOR_TYPE_RGB && !trns;
  if (filled) png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
  png_set_interlace_handling(png);
  png_read_update_info(png, info);
  size_t rowBytes = png_get_rowbytes(png, info);
  const int channels = png_get_channels(png, info);
  if (rowBytes < static_cast<size_t>(width) * channels || channels < 1 || channels == 2 || channels > 4)
    png_error(png, "layout");
  if (filled && channels != 4) png_error(png, "layout");
  if (src.stream->forGraph32 && channels == 4) rowBytes = static_cast<size_t>(ImageRowPitch(rowBytes));

  pixels = static_cast<uint8_t*>(DD_ALLOC(rowBytes * height));
  rows = static_cast<png_bytep*>(DD_ALLOC(sizeof(png_bytep) * height));
  if (!pixels || !rows) png_error(png, "memory");
  for (png_uint_32 y = 0; y < height; ++y) rows[y] = pixels + rowBytes * y;
  png_read_image(png, rows);
  png_read_end(png, nullptr);
  DD_FREE(rows);
  rows = nullptr;

  ColorFormat& f = image->format;
  if (channels == 1 && colorType == PNG_COLOR_TYPE_PALETTE) {
    ColorFormat_SetPalette8(&f);
    png_colorp plte = nullptr;
    int count = 0;
    if (png_get_PLTE(png, info, &plte, &count) == 0) count = 0;
    if (count > 256) count = 256;
    for (int i = 0; i < count; ++i) {
      f.palette[i].blue = plte[i].blue;
      f.palette[i].green = plte[i].green;
      f.palette[i].red = plte[i].red;
      f.palette[i].alpha = 0;
    }
    if (trns) {
      png_bytep alpha = nullptr;
      int alphaCount = 0;
      if (png_get_tRNS(png, info, &alpha, &alphaCount, nullptr) == 0) alphaCount = 0;
      for (int i = 0; i < count; ++i) f.palette[i].alpha = i < alphaCount ? alpha[i] : 255;
      f.alphaWidth = 8;
      f.alphaPosition = 24;
      f.alphaMask = 0xFF000000u;
      f.unusedMask = 0;
      f.unusedWidth = 0;
      f.unusedPosition = 0;
    }
  } else if (channels == 1) {
    ColorFormat_SetGrayPalette8(&f);
  } else if (channels == 3) {
    ColorFormat_SetRgb8(&f);
  } else if (filled) {
    ColorFormat_SetXrgb8(&f);
  } else {
    ColorFormat_SetArgb8(&f);
  }
  image->width = static_cast<int32_t>(width);
  image->height = static_cast<int32_t>(height);
  image->pitch = static_cast<int32_t>(rowBytes);
  image->data = pixels;
  png_destroy_read_struct(&png, &info, nullptr);
  return 0;
}

}  // namespace DaDor
