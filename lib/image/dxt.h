// DXT1..DXT5 block decompression into ARGB8.
#pragma once
#include <cstdint>

#include "lib/image/base_image.h"

namespace DaDor {

// Bytes of one face of a compressed image (format code 1..5): every level of
// the chain when mipCount >= 2, each level of ceil(w / 4) x ceil(h / 4)
// blocks with level 0 rounded up to multiples of 4 and each further level
// halved (never below 1). -1 for other codes or sizes.
long long Dxt_GetFaceSize(int formatCode, int width, int height, int mipCount);

// Replaces a compressed image by ARGB8 (level 0 of each face; partial blocks
// at the right and bottom edges are decoded and clipped). Uncompressed
// images are left alone (0). With releaseFlag the old data is freed,
// otherwise the caller keeps its pointer. -1 when the allocation fails (the
// image is then unchanged).
int BaseImage_DecompressDxt(BASEIMAGE* image, int releaseFlag);

}  // namespace DaDor
