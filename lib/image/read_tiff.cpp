#include "lib/image/read_tiff.h"

#include <tiffio.h>

#include <cstdarg>
#include <vector>

#include "lib/image/read_common.h"

namespace DaDor {
namespace {

struct TiffClient {
  ImageStream* stream;
  int64_t size;
};

TiffClient* C(thandle_t h) { return static_cast<TiffClient*>(h); }

tmsize_t TiffRead(thandle_t h, void* buffer, tmsize_t n) {
  TiffClient* c = C(h);
  const int64_t pos = ImageStream_Tell(c->stream);
  if (pos < 0) return 0;
  const int64_t left = c->size - pos;
  if (n > left) n = left;
  if (n <= 0) return 0;
  return static_cast<tmsize_t>(c->stream->funcs.Read(buffer, 1, static_cast<size_t>(n), c->stream->handle));
}

tmsize_t TiffWrite(thandle_t, void*, tmsize_t n) { return n; }  // opened read-only

toff_t TiffSeek(thandle_t h, toff_t offset, int whence) {
  TiffClient* c = C(h);
  const int origin = whence == SEEK_CUR ? 1 : whence == SEEK_END ? 2 : 0;
  ImageStream_Seek(c->stream, static_cast<int64_t>(offset), origin);
  return static_cast<toff_t>(ImageStream_Tell(c->stream));
}

int TiffClose(thandle_t) { return 0; }  // the stream belongs to the front end
toff_t TiffSize(thandle_t h) { return static_cast<toff_t>(C(h)->size); }
int TiffMap(thandle_t, void**, toff_t*) { return 0; }
void TiffUnmap(thandle_t, void*, toff_t) {}

int TiffQuiet(TIFF*, void*, const char*, const char*, va_list) { return 1; }

// libtiff's RGBA interface premultiplies unassociated alpha, while the ARGB8
// image we return says it is not premultiplied (and a premultiplied dot
// cannot be undone exactly). Told that the alpha is associated, the
// interface hands the stored samples over unchanged. Only the directory in
// memory changes; the file is open read-only.
void KeepUnassociatedAlphaAsStored(TIFF* tif) {
  uint16_t count = 0;
  const uint16_t* kinds = nullptr;
  if (!TIFFGetField(tif, TIFFTAG_EXTRASAMPLES, &count, &kinds) || count == 0 || !kinds) return;
  std::vector<uint16_t> changed(kinds, kinds + count);
  bool any = false;
  for (uint16_t& k : changed) {
    if (k != EXTRASAMPLE_UNASSALPHA) continue;
    k = EXTRASAMPLE_ASSOCALPHA;
    any = true;
  }
  if (any) TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, count, changed.data());
}

// n libtiff values (red in the low byte, then green, blue, alpha) as the
// bytes blue, green, red, alpha.
void CopyRgbaRow(const uint8_t* src, uint8_t* d, uint32_t n) {
  for (uint32_t x = 0; x < n; ++x) {
    d[4 * x] = src[4 * x + 2];
    d[4 * x + 1] = src[4 * x + 1];
    d[4 * x + 2] = src[4 * x];
    d[4 * x + 3] = src[4 * x + 3];
  }
}

// Tiled pictures, tile by tile. Each tile comes back bottom row first in a
// raster of the full tile size; edge tiles hold only their part.
bool ReadTiles(TIFF* tif, uint32_t width, uint32_t height, uint8_t* data) {
  uint32_t tw = 0, th = 0;
  TIFFGetField(tif, TIFFTAG_TILEWIDTH, &tw);
  TIFFGetField(tif, TIFFTAG_TILELENGTH, &th);
  if (!ImageLoad_SizeAllowed(tw, th)) return false;
  imageread::Block tile(static_cast<size_t>(tw) * th * 4);
  if (!tile) return false;
  const size_t pitch = static_cast<size_t>(width) * 4;
  for (uint32_t ty = 0; ty < height; ty += th) {
    const uint32_t rows = th < height - ty ? th : height - ty;
    for (uint32_t tx = 0; tx < width; tx += tw) {
      if (!TIFFReadRGBATile(tif, tx, ty, reinterpret_cast<uint32_t*>(tile.p))) return false;
      const uint32_t cols = tw < width - tx ? tw : width - tx;
      for (uint32_t i = 0; i < rows; ++i)
        CopyRgbaRow(tile.p + static_cast<size_t>(th - 1 - i) * tw * 4, data + pitch * (ty + i) + tx * 4ull, cols);
    }
  }
  return true;
}

// Strip by strip; each strip comes back with its first row at the bottom.
bool ReadStrips(TIFF* tif, uint32_t width, uint32_t height, uint8_t* data) {
  uint32_t rowsPerStrip = 0;
  TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &rowsPerStrip);
  // Without the tag (or with more rows than the picture) one strip holds
  // the whole picture: the buffer never needs more than the height.
  if (rowsPerStrip == 0 || rowsPerStrip > height) rowsPerStrip = height;
  const size_t pitch = static_cast<size_t>(width) * 4;
  imageread::Block strip(pitch * rowsPerStrip);
  if (!strip) return false;
  for (uint32_t r = 0; r < height; r += rowsPerStrip) {
    if (!TIFFReadRGBAStrip(tif, r, reinterpret_cast<uint32_t*>(strip.p))) return false;
    const uint32_t n = rowsPerStrip < height - r ? rowsPerStrip : height - r;
    for (uint32_t i = 0; i < n; ++i) CopyRgbaRow(strip.p + pitch * i, data + pitch * (r + n - 1 - i), width);
  }
  return true;
}

// The most bytes a codec makes of one byte it reads, for the codecs that
// have such a bound; 0 for the others.
int64_t MostExpansion(uint16_t compression) {
  switch (compression) {
    case COMPRESSION_NONE: return 1;
    case COMPRESSION_PACKBITS: return 64;  // two bytes repeat one up to 128 times
    case COMPRESSION_DEFLATE:
    case COMPRESSION_ADOBE_DEFLATE: return 1032;
    case COMPRESSION_LZW: return 3641;  // a code of at least 9 bits, a string of at most 4096 bytes
    default: return 0;
  }
}

// Every strip or tile lies inside the file, and where the codec's greatest
// expansion is known their bytes can make the picture's samples: a header
// that claims more is cut short or made up, and nothing is allocated for
// it.
bool HoldsItsData(TIFF* tif, uint32_t width, uint32_t height, int64_t fileBytes) {
  const uint32_t pieces = TIFFIsTiled(tif) ? TIFFNumberOfTiles(tif) : TIFFNumberOfStrips(tif);
  int64_t stored = 0;
  bool inside = pieces > 0;
  for (uint32_t i = 0; i < pieces && inside; ++i) {
    const uint64_t at = TIFFGetStrileOffset(tif, i), bytes = TIFFGetStrileByteCount(tif, i);
    inside = at <= static_cast<uint64_t>(fileBytes) && bytes <= static_cast<uint64_t>(fileBytes) - at;
    stored += static_cast<int64_t>(bytes);
  }
  uint16_t compression = COMPRESSION_NONE, bits = 1, samples = 1;
  TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &compression);
  TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bits);
  TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &samples);
  const int64_t rowBytes = (static_cast<int64_t>(width) * bits * samples + 7) / 8;
  const int64_t most = MostExpansion(compression);
  const int64_t least = most > 0 ? (rowBytes * height + most - 1) / most : 0;
  // A piece outside the file counts as the file being too short for it.
  return ImageLoad_FileHolds(width, height, inside ? least : fileBytes + 1, inside ? stored : fileBytes);
}

}  // namespace

int ImageReader_Tiff(ImageStream* s, BASEIMAGE* image, int) {
  TiffClient client{s, ImageStream_Size(s)};
  if (client.size < 8) return -1;
  uint8_t order[2];
  if (!ImageStream_ReadExact(s, order, 2)) return -1;
  if (!((order[0] == 'I' && order[1] == 'I') || (order[0] == 'M' && order[1] == 'M'))) return -1;
  if (ImageStream_Seek(s, 0, 0) != 0) return -1;

  TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
  if (!options) return -1;
  TIFFOpenOptionsSetErrorHandlerExtR(options, TiffQuiet, nullptr);
  TIFFOpenOptionsSetWarningHandlerExtR(options, TiffQuiet, nullptr);
  TIFF* tif = TIFFClientOpenExt("Read", "r", &client, TiffRead, TiffWrite, TiffSeek, TiffClose, TiffSize, TiffMap,
                                TiffUnmap, options);
  TIFFOpenOptionsFree(options);
  if (!tif) return -1;
  uint32_t width = 0, height = 0;
  TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &height);
  TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &width);
  if (!ImageLoad_SizeAllowed(width, height) || !HoldsItsData(tif, width, height, client.size)) {
    TIFFClose(tif);
    return -1;
  }
  const size_t pitch = static_cast<size_t>(width) * 4;
  imageread::Block data(pitch * height);
  if (!data) {
    TIFFClose(tif);
    return -1;
  }
  KeepUnassociatedAlphaAsStored(tif);
  const bool read = TIFFIsTiled(tif) ? ReadTiles(tif, width, height, data.p) : ReadStrips(tif, width, height, data.p);
  if (!read) {
    TIFFClose(tif);
    return -1;
  }
  TIFFClose(tif);
  ColorFormat_SetArgb8(&image->format);
  image->width = static_cast<int32_t>(width);
  image->height = static_cast<int32_t>(height);
  image->pitch = static_cast<int32_t>(pitch);
  image->data = data.release();
  return 0;
}

}  // namespace DaDor
