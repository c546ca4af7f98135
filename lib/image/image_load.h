// Image loading: every picture file or memory image enters through this
// front end. The data is opened as a stream and offered to the readers of
// ImageLoaderTable in order (BMP, JPEG, PNG, TGA, DDS, TIFF, raw "BGRA")
// until one decodes it into a BASEIMAGE; then the load options are applied
// (mirroring, premultiplied alpha, the transparent colour). A colour image
// may come with a separate alpha image ("pic.png" + "pic_a.png"), and a load
// can hand its result over in DIB form.
#pragma once
#include <cstddef>
#include <cstdint>

#include "lib/base/file.h"
#include "lib/image/base_image.h"
#include "lib/image/dib.h"

namespace DaDor {

// The stream a reader gets: the data operations and the stream's handle
// (a file stream number or a MemStream pointer).
struct ImageStream {
  StreamDataFuncs funcs;
  intptr_t handle;
  // 1 when the picture is read for a 32-bit software graph, which takes the
  // dots over where they lie: colour pictures without alpha come as XRGB8 (a
  // filler byte after each dot) and four-byte rows start every
  // kImageRowAlign bytes, so the graph converts them in place.
  int32_t forGraph32 = 0;
};

// The row alignment of software images in bytes.
constexpr int kImageRowAlign = 16;
inline int64_t ImageRowPitch(int64_t rowBytes) {
  return (rowBytes + kImageRowAlign - 1) / kImageRowAlign * kImageRowAlign;
}

// Helpers for readers. ReadExact is true only when all n bytes were read.
bool ImageStream_ReadExact(ImageStream* s, void* buffer, size_t n);
int64_t ImageStream_Tell(ImageStream* s);
int ImageStream_Seek(ImageStream* s, int64_t offset, int origin);
// Bytes from the start to the end; the position is kept. -1 on failure.
int64_t ImageStream_Size(ImageStream* s);

// A reader: 0 when it decoded the stream into the (zeroed) image, any other
// value when the data is not its format or cannot be decoded (then nothing
// it allocated is left behind). The stream stands at 0 on entry.
using ImageReaderFunc = int (*)(ImageStream* stream, BASEIMAGE* image, int callerValue);

// BMP, JPEG, PNG, TGA, DDS, TIFF, raw "BGRA", then null.
extern const ImageReaderFunc ImageLoaderTable[8];

// Largest image (width x height dots) a reader accepts; larger ones are
// refused before anything is allocated. Default 1 << 26 (8192 x 8192).
int ImageLoad_SetDotLimit(int64_t dots);
// The longest side a reader accepts (a texture's longest side).
constexpr int64_t kImageMaxSide = 16384;
// True when width and height are positive, neither side is above
// kImageMaxSide and their product is within the dot limit; a size beyond
// them is noted as the load's refusal.
bool ImageLoad_SizeAllowed(int64_t width, int64_t height);
// True when a picture of width x height whose data needs at least
// `leastBytes` bytes (the densest coding its format allows) can be held by
// a file of `fileBytes`; otherwise the claim is noted as the load's refusal.
// Readers ask it before they allocate for the picture.
bool ImageLoad_FileHolds(int64_t width, int64_t height, int64_t leastBytes, int64_t fileBytes);

// Why the last load on this thread found no picture. A reader that knows
// its format but refuses the data notes why (the first reason of a load is
// kept); the front end clears it when a load starts and, when no reader
// took the data and none said why, notes that no reader knows the data.
// "" after a load that succeeded.
void ImageLoad_NoteRefusal(const char* reason);
const char* ImageLoad_LastRefusal();
void ImageLoad_ClearRefusal();

// True when the name ends in the extension of a picture (".png", ".jpg",
// ".bmp", ".tga", ".dds", ".tif", ...; any letter case): such a file is read
// as a picture or refused, never played as a movie.
bool ImageLoad_IsPictureName(const char16_t* name);
// True when the data starts with the signature of a picture format (BMP,
// PNG, JPEG, DDS, TIFF, GIF, WebP, raw "BGRA"); `n` bytes of the start.
bool ImageLoad_HasPictureSignature(const uint8_t* head, size_t n);

// The grey palette preset: ColorFormat_SetPalette8 with entry i = (i, i, i).
int ColorFormat_SetGrayPalette8(ColorFormat* format);

constexpr int kGraphLoadExtraReaderMax = 10;

// The parameter record of one load.
struct GraphLoadParam {
  ImageReaderFunc extraReaders[kGraphLoadExtraReaderMax];
  int32_t extraReaderCount;
  int32_t callerValue;
  StreamFunctionTable streamFuncs;
  StreamDataFuncs fileStreamFuncs;
  StreamDataFuncs memStreamFuncs;
  int32_t premultipliedAlpha;  // 1: convert the result to premultiplied alpha
  int32_t transColorFlag;      // 1: the transparent colour is in use
  uint32_t transColor;         // 0x00RRGGBB
  int32_t forGraph32;          // 1: the picture is read as ImageStream::forGraph32 says (not its alpha file)
};

// Library-wide load settings copied into every record by GraphLoadParam_Init
// (premultiplied alpha 0, trans-colour flag 0, trans colour 0 at start).
int ImageLoad_SetPremultipliedAlpha(int on);
int ImageLoad_SetTransColorFlag(int on);
int ImageLoad_SetTransColor(uint32_t rgb);

int GraphLoadParam_InitReaders(GraphLoadParam* param, int callerValue);
int GraphLoadParam_Init(GraphLoadParam* param, int callerValue);

// The load itself. From a file (fromMemory 0: path) or a memory image
// (fromMemory 1: memory, memorySize). dibFlag 0: the result goes to
// *outImage; dibFlag 1: *outDibInfo and *outDibBits receive blocks the caller
// frees with Memory_Free. mirror exactly 1 mirrors every row. 0 / -1.
int BaseImage_LoadCore(GraphLoadParam* param, const char16_t* path, const void* memory, size_t memorySize,
                       int fromMemory, int dibFlag, int mirror, BASEIMAGE* outImage, DibBitmapInfo** outDibInfo,
                       void** outDibBits);
// Offers the stream to the readers; 0 when one decoded it, -1 otherwise.
int BaseImage_RunReaders(GraphLoadParam* param, ImageStream* stream, BASEIMAGE* image);

// Colour image plus an optional alpha image: alphaSource 0 loads the file
// named by BaseImage_MakeAlphaFileName, 1 the alpha memory block. -1 when
// the colour image cannot be loaded; 0 with both; 1 with the colour image
// only (no alpha asked for, or it could not be loaded).
int BaseImage_LoadWithAlphaFile(GraphLoadParam* param, const char16_t* path, const void* memory, size_t memorySize,
                                int fromMemory, const void* alphaMemory, size_t alphaMemorySize, int alphaSource,
                                BASEIMAGE* outImage, BASEIMAGE* outAlphaImage, int mirror);
// "dir\pic.png" -> "dir\pic_a.png", "pic" -> "pic_a". Only a '.' in the last
// path component marks the extension. The result is cut to bufferSizeBytes
// (terminator included). 0, or -1 for a buffer too small for anything.
int BaseImage_MakeAlphaFileName(const char16_t* path, char16_t* buffer, size_t bufferSizeBytes);

int BaseImage_LoadFile(const char16_t* path, BASEIMAGE* outImage, int mirror);
// Loads in DIB form and makes a DIB section of it (null on failure); the
// section is freed with DibSection_Delete.
DibSection* Dib_CreateFromImage(const char16_t* path, const void* memory, size_t memorySize, int fromMemory, int mirror,
                                ColorFormat* format);
DibSection* Dib_CreateFromImageFile(const char16_t* path, int mirror, ColorFormat* format);

}  // namespace DaDor
