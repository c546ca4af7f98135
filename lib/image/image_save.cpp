/*
 * Encodes a BASEIMAGE as a BMP, DDS, JPEG or PNG file. For BMP, JPEG and PNG a Source first
 * provides uncompressed dots, while DDS stores compressed blocks as they stand. The encoded bytes,
 * written directly or through the libjpeg and libpng callbacks, gather in an OutFile: Create must
 * succeed first, and the target is replaced only by Finish. Both libraries leave on errors by a
 * long jump, so each runs in a function of its own that frees its row buffer by hand, while the
 * calling save function owns the Source and the OutFile.
 */
#include "lib/image/image_save.h"

#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <functional>
#include <new>
#include <string>
#include <vector>
// clang-format off
#include <jpeglib.h>
#include <jerror.h>
// clang-format on

#include "lib/base/file_platform.h"
#include "lib/base/host_files.h"
#include "lib/base/log.h"
#include "lib/base/memory.h"
#include "lib/image/dxt.h"
#include "lib/image/read_common.h"
#include "lib/image/read_jpeg_error.h"

namespace DaDor {
namespace {

using imageread::Block;
using imageread::Put16;
using imageread::Put32;

// A file being written. The bytes are gathered in memory and handed whole
// to the library's crash-safe writer (a temporary file beside the target,
// renamed over it once every write and the flush succeeded; never through a
// symbolic link): a failed save keeps the old file (a save slot's thumbnail
// stays that of the slot). The first failed write is remembered.
struct OutFile {
  std::string target;  // the platform's game path
  std::vector<uint8_t> bytes;
  bool open = false;
  // // Once set it stays set: Write then adds nothing more and Finish refuses, so callers may
  // ignore single Write results and look only at the end.
  bool failed = false;

  // // Only resolves the path; nothing is touched on disk yet. False for a null path, a failed
  // conversion or an empty result, and then Finish returns -1.
  bool Create(const char16_t* p) {
    open = p && File_ToPlatformPath(p, &target) && !target.empty();
    return open;
  }
  bool Write(const void* data, size_t n) {
    if (failed) return false;
    if (!n) return true;
    try {
      const auto* b = static_cast<const uint8_t*>(data);
      bytes.insert(bytes.end(), b, b + n);
    } catch (const std::bad_alloc&) {
      // // The exception must end here, because Write is also called from inside libjpeg and
      // libpng, whose C code cannot pass it on.
      failed = true;
    }
    return !failed;
  }
  // 0 when every byte reached the target; otherwise the target is as it was.
  int Finish() {
    if (!open) return -1;
    // // Cleared before the outcome is known, so a second Finish returns -1 instead of writing the
    // target again.
    open = false;
    if (failed) return -1;
    return HostFile_WriteAtomic(target, bytes.data(), bytes.size()) ? 0 : -1;
  }
  // // Gives up the save: with failed set, Finish only closes the record and never reaches the
  // atomic write.
  void Abandon() {
    failed = true;
    Finish();
  }
};

// A compressed image is saved from a decompressed copy; the caller's image
// is left as it was.
struct Source {
  BASEIMAGE image{};
  // // True only when image holds dots made by Prepare. Otherwise image shares the caller's data,
  // which the destructor must not release.
  bool owned = false;
  bool Prepare(BASEIMAGE* in) {
    image = *in;
    if (in->format.formatCode == 0) return true;
    // // On failure owned is still false, so the destructor releases nothing.
    if (BaseImage_DecompressDxt(&image, 0) != 0) return false;
    owned = true;
    return true;
  }
  ~Source() {
    if (owned) BaseImage_Release(&image);
  }
};

// // The masks are read as little-endian dots: red mask 0xFF0000 is byte 2, blue mask 0xFF is byte
// 0. The alpha mask is not tested, so dots with alpha and dots with a filler byte both match.
bool IsBgrx32(const ColorFormat& f) {
  return f.formatCode == 0 && f.channelCount == 0 && f.bytesPerDot == 4 && f.redMask == 0xFF0000u &&
         f.greenMask == 0xFF00u && f.blueMask == 0xFFu;
}
bool IsRgbx32(const ColorFormat& f) {
  return f.formatCode == 0 && f.channelCount == 0 && f.bytesPerDot == 4 && f.redMask == 0xFFu &&
         f.greenMask == 0xFF00u && f.blueMask == 0xFF0000u;
}
bool IsBgr24(const ColorFormat& f) {
  return f.formatCode == 0 && f.channelCount == 0 && f.bytesPerDot == 3 && f.redMask == 0xFF0000u &&
         f.greenMask == 0xFF00u && f.blueMask == 0xFFu;
}

// One row as red, green, blue (and alpha when `withAlpha`) bytes.
void RowRgb(BASEIMAGE* img, int y, uint8_t* out, bool withAlpha) {
  const ColorFormat& f = img->format;
  const uint8_t* p = img->data + static_cast<int64_t>(y) * img->pitch;
  const int n = withAlpha ? 4 : 3;
  if (IsBgrx32(f) || IsBgr24(f)) {
    const int bpd = f.bytesPerDot;
    // // Byte 3 counts as alpha only when the mask says so. A filler byte could hold 0 and would
    // make the dot transparent, so such dots get 255.
    const bool alpha = f.alphaMask == 0xFF000000u && bpd == 4;
    for (int x = 0; x < img->width; ++x, p += bpd, out += n) {
      out[0] = p[2];
      out[1] = p[1];
      out[2] = p[0];
      if (withAlpha) out[3] = alpha ? p[3] : 255;
    }
    return;
  }
  for (int x = 0; x < img->width; ++x, out += n) {
    int r = 0, g = 0, b = 0, a = 255;
    BaseImage_GetDotRgba(img, x, y, &r, &g, &b, &a);
    out[0] = static_cast<uint8_t>(r);
    out[1] = static_cast<uint8_t>(g);
    out[2] = static_cast<uint8_t>(b);
    if (withAlpha) out[3] = static_cast<uint8_t>(f.alphaWidth ? a : 255);
  }
}

// // The savers rely on this before they size rows or read dots: a null image, missing data or a
// side of 0 or less is refused.
bool UsableImage(const BASEIMAGE* image) { return image && image->data && image->width > 0 && image->height > 0; }

}  // namespace

// // Palette images become 8-bit files with their palette, all others 24-bit files without alpha.
// The header and each row are built in memory and passed to the OutFile.
int BaseImage_SaveBmp(const char16_t* path, BASEIMAGE* in) {
  if (!path || !UsableImage(in)) return -1;
  Source src;
  if (!src.Prepare(in)) return -1;
  BASEIMAGE* img = &src.image;
  const ColorFormat& f = img->format;
  const bool palette = ColorFormat_IsPalette(&f);
  // // BMP rows are padded to a multiple of 4 bytes. A width of 5 gives 5 + 3 = 8, masked to 8,
  // for a palette image, and 15 + 3 = 18, masked to 16, for 24 bits.
  const int64_t pitch = palette ? (static_cast<int64_t>(img->width) + 3) & ~int64_t{3}
                                : (static_cast<int64_t>(img->width) * 3 + 3) & ~int64_t{3};
  // // The dots follow the 14-byte file header and the 40-byte info header, and for a palette also
  // 256 entries of 4 bytes: 54 + 1024 = 1078.
  const int64_t offset = palette ? 54 + 1024 : 54;
  const int64_t fileSize = offset + pitch * img->height;
  // // The header's size field has 32 bits; the sum is made in 64 bits so that a larger file is
  // noticed here rather than wrapped.
  if (fileSize > 0xFFFFFFFFll) return -1;

  uint8_t head[54 + 1024] = {};
  head[0] = 'B';
  head[1] = 'M';
  Put32(head + 2, static_cast<uint32_t>(fileSize));
  Put32(head + 10, static_cast<uint32_t>(offset));
  Put32(head + 14, 40);
  Put32(head + 18, static_cast<uint32_t>(img->width));
  // // A positive height declares rows stored from the bottom up, so the write loop below has to
  // start at the last row.
  Put32(head + 22, static_cast<uint32_t>(img->height));
  Put16(head + 26, 1);
  Put16(head + 28, palette ? 8 : 24);
  if (palette) {
    for (int i = 0; i < 256; ++i) {
      // // Entries are blue, green, red and a reserved byte, which stays 0 from the cleared
      // header.
      head[54 + 4 * i] = f.palette[i].blue;
      head[54 + 4 * i + 1] = f.palette[i].green;
      head[54 + 4 * i + 2] = f.palette[i].red;
    }
  }
  Block row(static_cast<size_t>(pitch), true);
  if (!row) return Log_AddTextWide(u"グラフィック保存用メモリの確保に失敗しました\n");

  OutFile out;  // replaces an existing file only once the new one is whole
  if (!out.Create(path)) return Log_AddTextWide(u"ＢＭＰセーブ用ファイルのオープンに失敗しました\n");
  out.Write(head, static_cast<size_t>(offset));
  const bool twoBytes = !palette && f.channelCount == 0 && f.bytesPerDot == 2;
  // // Stops at the first failed write; Finish then reports the failure.
  for (int y = img->height - 1; y >= 0 && !out.failed; --y) {
    const uint8_t* p = img->data + static_cast<int64_t>(y) * img->pitch;
    uint8_t* d = row.p;
    if (palette) {
      std::memcpy(d, p, static_cast<size_t>(img->width));
    } else if (IsBgrx32(f) || IsBgr24(f)) {
      const int bpd = f.bytesPerDot;
      for (int x = 0; x < img->width; ++x, p += bpd, d += 3) {
        d[0] = p[0];
        d[1] = p[1];
        d[2] = p[2];
      }
    } else if (IsRgbx32(f)) {
      for (int x = 0; x < img->width; ++x, p += 4, d += 3) {
        d[0] = p[2];
        d[1] = p[1];
        d[2] = p[0];
      }
    } else if (twoBytes) {
      // Channels keep their top bits: a 5-bit 31 is 248.
      auto chan = [](uint32_t v, uint32_t mask, int pos, int width) -> uint8_t {
        if (width == 0) return 0;
        const uint32_t c = (v & mask) >> pos;
        return static_cast<uint8_t>(width >= 8 ? c >> (width - 8) : c << (8 - width));
      };
      for (int x = 0; x < img->width; ++x, p += 2, d += 3) {
        const uint32_t v = static_cast<uint32_t>(p[0] | (p[1] << 8));
        d[0] = chan(v, f.blueMask, f.bluePosition, f.blueWidth);
        d[1] = chan(v, f.greenMask, f.greenPosition, f.greenWidth);
        d[2] = chan(v, f.redMask, f.redPosition, f.redWidth);
      }
    } else {
      for (int x = 0; x < img->width; ++x, d += 3) {
        int r = 0, g = 0, b = 0;
        BaseImage_GetDotRgba(img, x, y, &r, &g, &b, nullptr);
        d[0] = static_cast<uint8_t>(b);
        d[1] = static_cast<uint8_t>(g);
        d[2] = static_cast<uint8_t>(r);
      }
    }
    out.Write(row.p, static_cast<size_t>(pitch));
  }
  return out.Finish();
}

// // Saves faces x levels images, with 6 faces for a cube and a mipCount below 2 taken as one
// level. The array is written in its own order, and DDS keeps each face's whole mip chain
// together, so with 3 levels the second face must start at images[3].
int BaseImage_SaveDds(const char16_t* path, BASEIMAGE* images, int cubeFlag, int mipCount) {
  if (!path || !images || !UsableImage(&images[0])) return -1;
  const BASEIMAGE& first = images[0];
  const ColorFormat& f = first.format;
  const int levels = mipCount > 1 ? mipCount : 1;
  const int faces = cubeFlag ? 6 : 1;
  const int dxt = f.formatCode;
  // // The code becomes the last digit of the FourCC below (3 gives "DXT3"), so only one digit up
  // to 5 can be named.
  if (dxt > 5) return -1;

  // // The 4-byte magic and the 124-byte header; fields not set below stay 0.
  uint8_t h[128] = {};
  std::memcpy(h, "DDS ", 4);
  Put32(h + 4, 124);
  uint32_t flags = 0x1007;  // caps, height, width, dot format
  Put32(h + 12, static_cast<uint32_t>(first.height));
  Put32(h + 16, static_cast<uint32_t>(first.width));
  Put32(h + 76, 32);
  uint32_t caps = 0x1000;
  if (dxt) {
    // Compressed images keep their blocks under their FourCC.
    flags |= 0x80000;  // linear size
    const long long size0 = Dxt_GetFaceSize(dxt, first.width, first.height, 1);
    Put32(h + 20, static_cast<uint32_t>(size0));
    Put32(h + 80, 4);
    const char cc[4] = {'D', 'X', 'T', static_cast<char>('0' + dxt)};
    std::memcpy(h + 84, cc, 4);
  } else if (f.channelCount != 0) {
    flags |= 0x8;
    Put32(h + 20, static_cast<uint32_t>(f.bytesPerDot * first.width));
    int code = 0;
    if (f.floatFlag) {
      if (f.channelBits != 16 && f.channelBits != 32)
        return Log_AddTextWide(u"ＤＤＳセーブエラー：非対応のfloat型ビット数です\n");
      // // The FourCC field carries a Direct3D format number instead of letters. Base plus 0, 1 or
      // 2 stands for one, two or four channels: 32-bit floats with four channels give 114 + 2 =
      // 116. Three channels leave code at 0 and are refused.
      const int base = f.channelBits == 16 ? 111 : 114;
      if (f.channelCount == 1) code = base;
      if (f.channelCount == 2) code = base + 1;
      if (f.channelCount == 4) code = base + 2;
      if (!code) return Log_AddTextWide(u"ＤＤＳセーブエラー：非対応のfloat型チャンネル数です\n");
    } else if (f.channelBits == 16) {
      if (f.channelCount == 1) code = 81;
      if (f.channelCount == 2) code = 34;
      if (f.channelCount == 4) code = 36;
      if (!code) return Log_AddTextWide(u"ＤＤＳセーブエラー：非対応の整数型1チャンネル16ビットの型チャンネル数です\n");
    } else {
      return Log_AddTextWide(u"ＤＤＳセーブエラー：非対応のチャンネル形式です\n");
    }
    Put32(h + 80, 4);
    Put32(h + 84, static_cast<uint32_t>(code));
  } else {
    const int depth = f.colorBitDepth;
    // // The depth must fill the dot's bytes exactly, since rows are copied raw and the reader
    // finds the channels by the masks alone.
    if ((depth != 8 && depth != 16 && depth != 24 && depth != 32) || f.bytesPerDot * 8 != depth)
      return Log_AddTextWide(u"ＤＤＳセーブエラー：非対応のビット数です\n");
    flags |= 0x8;
    Put32(h + 20, static_cast<uint32_t>(f.bytesPerDot * first.width));
    Put32(h + 80, f.alphaMask ? 0x41 : 0x40);
    Put32(h + 88, static_cast<uint32_t>(depth));
    Put32(h + 92, f.redMask);
    Put32(h + 96, f.greenMask);
    Put32(h + 100, f.blueMask);
    Put32(h + 104, f.alphaMask);
    if (f.alphaMask) caps |= 0x2;
  }
  if (levels > 1) {
    flags |= 0x20000;
    Put32(h + 28, static_cast<uint32_t>(levels));
    // // Marks the surface as a mip chain made of several surfaces.
    caps |= 0x400008;
  }
  Put32(h + 8, flags);
  Put32(h + 108, caps);
  // // The cube bit together with the bits of all six faces, matching the six faces written below.
  Put32(h + 112, cubeFlag ? 0xFE00 : 0);

  // Every image must be there and share the first one's layout.
  for (int i = 0; i < faces * levels; ++i) {
    const BASEIMAGE& im = images[i];
    // // Checked before the file is opened, as one header describes every image. A pitch shorter
    // than a row of dots would make the row copy below read beyond the row.
    if (!UsableImage(&im) || im.format.formatCode != f.formatCode || im.format.bytesPerDot != f.bytesPerDot ||
        (!dxt && im.pitch < im.width * f.bytesPerDot))
      return -1;
  }

  OutFile out;  // replaces an existing file only once the new one is whole
  if (!out.Create(path)) return Log_AddTextWide(u"ＤＤＳセーブ用ファイルのオープンに失敗しました\n");
  out.Write(h, sizeof(h));
  for (int i = 0; i < faces * levels && !out.failed; ++i) {
    const BASEIMAGE& im = images[i];
    if (dxt) {
      // // The blocks go out as one run from data; pitch plays no part.
      out.Write(im.data, static_cast<size_t>(Dxt_GetFaceSize(dxt, im.width, im.height, 1)));
    } else {
      const size_t row = static_cast<size_t>(im.width) * f.bytesPerDot;
      // // Only the dots are written, without the padding up to pitch, so the rows match the pitch
      // given in the header.
      for (int y = 0; y < im.height && !out.failed; ++y) out.Write(im.data + static_cast<int64_t>(y) * im.pitch, row);
    }
  }
  return out.Finish();
}

namespace {

constexpr size_t kJpegOutputBlock = 4096;

// // The libjpeg destination that feeds an OutFile. pub must stay the first member, because the
// callbacks cast cinfo->dest back to JpegDest.
struct JpegDest {
  jpeg_destination_mgr pub;
  OutFile* file;
  JOCTET* buffer;
};

// // Called by libjpeg from jpeg_start_compress. The buffer comes from the image pool, so libjpeg
// frees it and no error path here has to.
void InitDest(j_compress_ptr cinfo) {
  auto* d = reinterpret_cast<JpegDest*>(cinfo->dest);
  d->buffer = static_cast<JOCTET*>(
      (*cinfo->mem->alloc_small)(reinterpret_cast<j_common_ptr>(cinfo), JPOOL_IMAGE, kJpegOutputBlock));
  d->pub.next_output_byte = d->buffer;
  d->pub.free_in_buffer = kJpegOutputBlock;
}

// // Called when the buffer is full. libjpeg requires the whole block to be written whatever
// free_in_buffer says, and both fields to be reset before TRUE is returned.
boolean EmptyDest(j_compress_ptr cinfo) {
  auto* d = reinterpret_cast<JpegDest*>(cinfo->dest);
  if (!d->file->Write(d->buffer, kJpegOutputBlock)) ERREXIT(cinfo, JERR_FILE_WRITE);
  d->pub.next_output_byte = d->buffer;
  d->pub.free_in_buffer = kJpegOutputBlock;
  return TRUE;
}

// // Called from jpeg_finish_compress to write the partly filled last block: with 4000 bytes free,
// 4096 - 4000 = 96 go out.
void TermDest(j_compress_ptr cinfo) {
  auto* d = reinterpret_cast<JpegDest*>(cinfo->dest);
  const size_t n = kJpegOutputBlock - d->pub.free_in_buffer;
  if (n && !d->file->Write(d->buffer, n)) ERREXIT(cinfo, JERR_FILE_WRITE);
}

// The libjpeg part, apart so that nothing with a destructor lives across
// its recovery point.
int WriteJpeg(OutFile* out, BASEIMAGE* img, int quality) {
  jpeg_compress_struct cinfo;
  jpegglue::ErrorManager err;
  cinfo.err = jpegglue::InstallErrorManager(&err);
  // // Volatile because it is set after setjmp and read after a long jump; an ordinary local could
  // have an indeterminate value there.
  uint8_t* volatile row = nullptr;
  // // libjpeg errors and the ERREXIT calls come back here, where the compressor and the row are
  // released.
  if (setjmp(err.jump)) {
    jpeg_destroy_compress(&cinfo);
    if (row) DD_FREE(row);
    return -1;
  }
  jpeg_create_compress(&cinfo);
  // // Taken from the permanent pool, so it lasts until jpeg_destroy_compress, which frees it.
  auto* dest = static_cast<JpegDest*>(
      (*cinfo.mem->alloc_small)(reinterpret_cast<j_common_ptr>(&cinfo), JPOOL_PERMANENT, sizeof(JpegDest)));
  dest->file = out;
  dest->pub.init_destination = InitDest;
  dest->pub.empty_output_buffer = EmptyDest;
  dest->pub.term_destination = TermDest;
  cinfo.dest = &dest->pub;
  cinfo.image_width = static_cast<JDIMENSION>(img->width);
  cinfo.image_height = static_cast<JDIMENSION>(img->height);
  cinfo.input_components = 3;
  cinfo.in_color_space = JCS_RGB;
  // // The defaults depend on in_color_space, so it must be set before, and the quality after, or
  // the defaults would overwrite it.
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, quality, TRUE);
  jpeg_start_compress(&cinfo, TRUE);
  row = static_cast<uint8_t*>(DD_ALLOC(static_cast<size_t>(img->width) * 3));
  if (!row) ERREXIT(&cinfo, JERR_OUT_OF_MEMORY);
  for (int y = 0; y < img->height; ++y) {
    RowRgb(img, y, row, false);
    JSAMPROW r = row;
    jpeg_write_scanlines(&cinfo, &r, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  DD_FREE(row);
  return 0;
}

struct PngWriteState {
  OutFile* file;
};

// // Passes libpng's output to the OutFile; a failed write leaves through png_error and ends at
// the setjmp in WritePng.
void PngWrite(png_structp png, png_bytep data, png_size_t n) {
  auto* st = static_cast<PngWriteState*>(png_get_io_ptr(png));
  if (!st->file->Write(data, n)) png_error(png, "Write Error");
}
// // Nothing to flush, as the bytes stay in memory until Finish. The empty function is still
// needed: given null, libpng would use its default flush, which treats the io pointer as a FILE.
void PngFlush(png_structp) {}
// // libpng does not allow an error handler to return, hence the jump.
void PngSaveError(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void PngSaveWarning(png_structp, png_const_charp) {}

int WritePng(OutFile* out, BASEIMAGE* img, int level) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, PngSaveError, PngSaveWarning);
  if (!png) return -1;
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    return -1;
  }
  // // Volatile for the same reason as in WriteJpeg: the recovery branch must see whether the row
  // was allocated.
  uint8_t* volatile row = nullptr;
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    if (row) DD_FREE(row);
    return -1;
  }
  PngWriteState st{out};
  png_set_write_fn(png, &st, PngWrite, PngFlush);
  png_set_filter(png, 0, PNG_ALL_FILTERS);
  // // Levels are held to -1 to 9, where -1 is zlib's default: -5 becomes -1 and 12 becomes 9.
  png_set_compression_level(png, level < 0 ? -1 : level > 9 ? 9 : level);
  // // Decides the colour type, the row size and the RowRgb layout together; these three must
  // agree or libpng would read the row wrongly.
  const bool alpha = img->format.alphaWidth != 0;
  png_set_IHDR(png, info, static_cast<png_uint_32>(img->width), static_cast<png_uint_32>(img->height), 8,
               alpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  row = static_cast<uint8_t*>(DD_ALLOC(static_cast<size_t>(img->width) * (alpha ? 4 : 3)));
  if (!row) png_error(png, "memory");
  for (int y = 0; y < img->height; ++y) {
    RowRgb(img, y, row, alpha);
    png_write_row(png, row);
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  DD_FREE(row);
  return 0;
}

}  // namespace

// // Alpha is dropped, as RowRgb is asked for three bytes a dot. The last parameter is ignored.
int BaseImage_SaveJpeg(const char16_t* path, BASEIMAGE* in, int quality, int) {
  if (!path || !UsableImage(in)) return -1;
  // // libjpeg raises an error for larger sides, so they are refused before any decompression.
  if (in->width > JPEG_MAX_DIMENSION || in->height > JPEG_MAX_DIMENSION) return -1;
  Source src;
  if (!src.Prepare(in)) return -1;
  OutFile out;
  if (!out.Create(path)) return -1;
  if (WriteJpeg(&out, &src.image, quality) != 0) {
    out.Abandon();
    return -1;
  }
  return out.Finish();
}

// // Keeps alpha when the format has an alpha channel; the compression level may be out of range,
// since WritePng limits it.
int BaseImage_SavePng(const char16_t* path, BASEIMAGE* in, int compressionLevel) {
  if (!path || !UsableImage(in)) return -1;
  Source src;
  if (!src.Prepare(in)) return -1;
  OutFile out;
  if (!out.Create(path)) return -1;
  if (WritePng(&out, &src.image, compressionLevel) != 0) {
    out.Abandon();
    return -1;
  }
  return out.Finish();
}

// // Calls dot once for each position, row by row from the top, fills a temporary ARGB image and
// saves it at level 9. An empty function is refused before the image is created.
int BaseImage_SavePngOfDots(const char16_t* path, int width, int height,
                            const std::function<DotRgba(int x, int y)>& dot) {
  BASEIMAGE image{};
  if (!dot || BaseImage_CreateArgb8(width, height, &image) != 0) return -1;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const DotRgba c = dot(x, y);
      BaseImage_SetDotRgba(&image, x, y, c.r, c.g, c.b, c.a);
    }
  const int r = BaseImage_SavePng(path, &image, 9);
  // // The image belongs to this function and is released whether or not the save succeeded.
  BaseImage_Release(&image);
  return r;
}

}  // namespace DaDor
