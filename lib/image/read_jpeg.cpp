#include "lib/image/read_jpeg.h"

#include <algorithm>

#include <csetjmp>
#include <cstdio>
// clang-format off
#include <jpeglib.h>
#include <jerror.h>
// clang-format on

#include "lib/image/read_common.h"
#include "lib/image/read_jpeg_error.h"

namespace DaDor {
namespace {

// Input is read in blocks of the whole file, up to a megabyte: the decoder
// takes its fast way through the entropy-coded data only while a few
// kilobytes are in hand, so small blocks would send it the slow way often.
constexpr size_t kJpegInputBlockMin = 4096;
constexpr size_t kJpegInputBlockMax = 1 << 20;

struct JpegSource {
  jpeg_source_mgr pub;
  ImageStream* stream;
  int64_t size;
  JOCTET* buffer;
  size_t block;
  bool startOfFile;
};

void InitSource(j_decompress_ptr cinfo) { reinterpret_cast<JpegSource*>(cinfo->src)->startOfFile = true; }

boolean FillInput(j_decompress_ptr cinfo) {
  auto* src = reinterpret_cast<JpegSource*>(cinfo->src);
  const int64_t pos = ImageStream_Tell(src->stream);
  int64_t left = pos < 0 ? 0 : src->size - pos;
  size_t got = 0;
  if (left > 0) {
    const size_t want = left >= static_cast<int64_t>(src->block) ? src->block : static_cast<size_t>(left);
    got = src->stream->funcs.Read(src->buffer, 1, want, src->stream->handle);
  }
  if (got == 0) {
    if (src->startOfFile) ERREXIT(cinfo, JERR_INPUT_EMPTY);
    // Cut short: end the picture here; what was decoded stays.
    WARNMS(cinfo, JWRN_JPEG_EOF);
    src->buffer[0] = 0xFF;
    src->buffer[1] = JPEG_EOI;
    got = 2;
  }
  src->pub.next_input_byte = src->buffer;
  src->pub.bytes_in_buffer = got;
  src->startOfFile = false;
  return TRUE;
}

void SkipInput(j_decompress_ptr cinfo, long n) {
  if (n <= 0) return;
  auto* src = reinterpret_cast<JpegSource*>(cinfo->src);
  while (n > static_cast<long>(src->pub.bytes_in_buffer)) {
    n -= static_cast<long>(src->pub.bytes_in_buffer);
    FillInput(cinfo);
  }
  src->pub.next_input_byte += n;
  src->pub.bytes_in_buffer -= static_cast<size_t>(n);
}

void TermSource(j_decompress_ptr) {}

// Huffman-coded data spends at least one bit on every 8 x 8 block of every
// component (its first DC code), in sequential and progressive files alike:
// a header that claims more blocks than the file has bits is cut short or
// made up. A file cut short that still holds that much is decoded as far as
// it goes. Arithmetic coding has no such floor; the size limit bounds it.
bool HoldsItsBlocks(const jpeg_decompress_struct& cinfo, int64_t fileBytes) {
  if (cinfo.arith_code) return true;
  int64_t blocks = 0;
  for (int i = 0; i < cinfo.num_components; ++i)
    blocks += static_cast<int64_t>(cinfo.comp_info[i].width_in_blocks) * cinfo.comp_info[i].height_in_blocks;
  return ImageLoad_FileHolds(cinfo.image_width, cinfo.image_height, (blocks + 7) / 8, fileBytes);
}

}  // namespace

int ImageReader_Jpeg(ImageStream* s, BASEIMAGE* image, int) {
  uint8_t first = 0;
  if (!ImageStream_ReadExact(s, &first, 1) || first != 0xFF) return -1;
  if (ImageStream_Seek(s, 0, 0) != 0) return -1;
  const int64_t size = ImageStream_Size(s);
  if (size < 0) return -1;

  jpeg_decompress_struct cinfo;
  jpegglue::ErrorManager err;
  cinfo.err = jpegglue::InstallErrorManager(&err);
  uint8_t* volatile data = nullptr;
  if (setjmp(err.jump)) {
    jpeg_destroy_decompress(&cinfo);
    if (data) DD_FREE(data);
    return -1;
  }
  jpeg_create_decompress(&cinfo);
  auto* src = static_cast<JpegSource*>(
      (*cinfo.mem->alloc_small)(reinterpret_cast<j_common_ptr>(&cinfo), JPOOL_PERMANENT, sizeof(JpegSource)));
  src->block = static_cast<size_t>(std::clamp<int64_t>(size, kJpegInputBlockMin, kJpegInputBlockMax));
  src->buffer = static_cast<JOCTET*>(
      (*cinfo.mem->alloc_large)(reinterpret_cast<j_common_ptr>(&cinfo), JPOOL_PERMANENT, src->block));
  src->stream = s;
  src->size = size;
  src->startOfFile = true;
  src->pub.init_source = InitSource;
  src->pub.fill_input_buffer = FillInput;
  src->pub.skip_input_data = SkipInput;
  src->pub.resync_to_restart = jpeg_resync_to_restart;
  src->pub.term_source = TermSource;
  src->pub.bytes_in_buffer = 0;
  src->pub.next_input_byte = nullptr;
  cinfo.src = &src->pub;

  jpeg_read_header(&cinfo, TRUE);
  if (!ImageLoad_SizeAllowed(cinfo.image_width, cinfo.image_height) || !HoldsItsBlocks(cinfo, size)) {
    jpeg_destroy_decompress(&cinfo);
    return -1;
  }
  // Colour pictures come out blue first straight from the decoder; for a
  // 32-bit software graph with a filler byte after each dot, in rows at the
  // graph's alignment (see ImageStream).
  bool filled = false;
#ifdef JCS_EXTENSIONS
  if (cinfo.jpeg_color_space == JCS_YCbCr || cinfo.jpeg_color_space == JCS_RGB) {
    filled = s->forGraph32 != 0;
    cinfo.out_color_space = filled ? JCS_EXT_BGRX : JCS_EXT_BGR;
  }
#endif
  jpeg_start_decompress(&cinfo);
  const int comps = cinfo.output_components;
  if (comps != 1 && comps != 3 && comps != 4) {
    jpeg_destroy_decompress(&cinfo);
    return -1;
  }
#ifdef JCS_EXTENSIONS
  const bool swapRgb = comps == 3 && cinfo.out_color_space != JCS_EXT_BGR;
#else
  const bool swapRgb = comps == 3;
#endif
  // Four components are CMYK unless they are the filled colour asked for.
  const bool cmykDots = comps == 4 && !filled;
  const size_t m = filled ? 4 : cmykDots ? 3 : static_cast<size_t>(comps);
  const size_t width = cinfo.output_width;
  const size_t height = cinfo.output_height;
  const size_t pitch = filled ? static_cast<size_t>(ImageRowPitch(static_cast<int64_t>(width) * 4)) : width * m;
  data = static_cast<uint8_t*>(DD_ALLOC(pitch * height));
  if (!data) {
    jpeg_destroy_decompress(&cinfo);
    return -1;
  }
  JSAMPARRAY cmyk = nullptr;
  if (cmykDots)
    cmyk = (*cinfo.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&cinfo), JPOOL_IMAGE,
                                      static_cast<JDIMENSION>(width * 4), 1);
  while (cinfo.output_scanline < cinfo.output_height) {
    uint8_t* row = data + pitch * cinfo.output_scanline;
    if (cmykDots) {
      if (jpeg_read_scanlines(&cinfo, cmyk, 1) != 1) break;
      const uint8_t* c = cmyk[0];
      for (size_t x = 0; x < width; ++x, c += 4) {
        const unsigned k = c[3];
        row[3 * x] = static_cast<uint8_t>(c[2] * k / 255);
        row[3 * x + 1] = static_cast<uint8_t>(c[1] * k / 255);
        row[3 * x + 2] = static_cast<uint8_t>(c[0] * k / 255);
      }
    } else {
      JSAMPROW r = row;
      if (jpeg_read_scanlines(&cinfo, &r, 1) != 1) break;
      if (swapRgb)
        for (size_t x = 0; x < width; ++x) {
          const uint8_t t = row[3 * x];
          row[3 * x] = row[3 * x + 2];
          row[3 * x + 2] = t;
        }
    }
  }
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  if (m == 1)
    ColorFormat_SetGrayPalette8(&image->format);
  else if (filled)
    ColorFormat_SetXrgb8(&image->format);
  else
    ColorFormat_SetRgb8(&image->format);
  image->width = static_cast<int32_t>(width);
  image->height = static_cast<int32_t>(height);
  image->pitch = static_cast<int32_t>(pitch);
  image->data = data;
  return 0;
}

}  // namespace DaDor
