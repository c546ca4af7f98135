// Shrinking a picture of 32-bit dots for the present: each dot of the
// smaller picture is the mean of the dots of the area it covers, each
// weighed by how much of it lies inside (a box filter). Thin lines and the
// strokes of small words stay, fainter, where taking one dot of each area
// (the nearest) drops whole rows and columns of the picture. Along an axis
// that is not shrunk a dot shows the one under its centre.
//
// The four bytes of a dot are averaged each alone, so any order of the
// channels shrinks alike. The result is within one step of each byte's
// exact mean (weights of 1/16384, sums kept in 1/128 of a step).
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

namespace platform {

// What a shrink from one size to another takes (made once per pair of
// sizes, kept by the caller) and its scratch rows.
struct PictureShrinkPlan {
  struct Axis {
    // Every dot of the smaller picture takes `taps` dots in a row from
    // `first` on (the most any takes; moved back from the far edge, with
    // weights of 0 for dots it does not cover). Their weights, which make
    // kShrinkWeightOne for each dot, are kept two to a 32-bit word (the
    // first in the low half), `words` a dot, the last holding one alone
    // when `taps` is odd.
    std::vector<int> first;
    std::vector<int32_t> weights;
    int taps = 0, words = 0;
  };
  int srcWidth = 0, srcHeight = 0, dstWidth = 0, dstHeight = 0;
  Axis columns, rows;
  // Source rows shrunk along their width, kept while a later row takes them.
  std::vector<int16_t> shrunkRows;
  std::vector<int> shrunkRowOf;
};

constexpr int kShrinkWeightBits = 14;
constexpr int kShrinkWeightOne = 1 << kShrinkWeightBits;

// Whether a picture shown at dstWidth x dstHeight is smaller than its own
// size along either axis (and so shrunk, not picked dot by dot).
inline bool pictureShrinks(int srcWidth, int srcHeight, int dstWidth, int dstHeight) {
  return dstWidth < srcWidth || dstHeight < srcHeight;
}

// Shrinks `src` (srcWidth x srcHeight dots of 4 bytes, rows `srcPitch`
// bytes apart) into `dst` (dstWidth x dstHeight, rows `dstPitch` apart).
// `plan` is made again when the sizes differ from the ones it was made for.
// Nothing is done for an empty picture.
void shrinkPicture32(const uint8_t* src, ptrdiff_t srcPitch, int srcWidth, int srcHeight, uint8_t* dst,
                     ptrdiff_t dstPitch, int dstWidth, int dstHeight, PictureShrinkPlan* plan);

}  // namespace platform
