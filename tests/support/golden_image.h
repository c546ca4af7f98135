// Golden-image comparison for software results: compares 32-bit dots with
// tests/golden/<name>.png (alpha included when asked), or writes the golden
// image afresh when the environment has ZORBE_UPDATE_GOLDEN=1 (look at it
// before committing). A mismatch names the first differing dots and writes
// the actual image and a difference image (<name>.actual.png,
// <name>.diff.png: differing dots white, others black) into
// $ZORBE_TEST_OUTPUT, else the temporary folder.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace zorbe_test {

// The folder of the golden images ($ZORBE_TEST_DATA/golden, else the
// source tree's tests/golden).
std::string GoldenDir();

// dots: width x height values 0xAARRGGBB, row by row. With compareAlpha 0
// the alpha is ignored (and written as 255). Reports through GoogleTest;
// returns true when the images agree (or the golden image was written).
bool ExpectGoldenArgb(const std::vector<uint32_t>& dots, int width, int height, const std::string& name,
                      bool compareAlpha);

}  // namespace zorbe_test
