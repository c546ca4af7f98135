// DXT1..DXT5 block decompression into ARGB8.
#pragma once
#include <cstdint>

#include "lib/image/base_image.h"

namespace DaDor {

// Bytes of one face of a compressed image (format code 1..5): every level of
// the chain when mipCount >= 2, level k being ceil(w_k / 4) x ceil(h_k / 4)
// blocks where w_k, h_k halve the true size (never below 1): 97 x 61 with
// 7 levels is 530 blocks. -1 for other codes or sizes.
long long Dxt_GetFaceSize(int formatCode, int width, int height, int mipCount);

// Replaces a compressed image by ARGB8 (level 0 of each face; partial blocks
// at the right and bottom edges are decoded and clipped). Uncompressed
// images are left alone (0). With releaseFlag the old data is freed,
// otherwise the caller keeps its pointer. -1 when the allocation fails (the
// image is then unchanged).
int BaseImage_DecompressDxt(BASEIMAGE* image, int releaseFlag);

}  // namespace DaDor
