// The golden-image comparer of every suite. A picture drawn by a test is
// compared dot for dot (red, green, blue, and alpha when asked) with
// tests/golden/<name>.png.
//
// On a difference the test fails naming the first differing dots, and two
// pictures are written beside the test report for a look: <name>.actual.png
// (what the code drew) and <name>.diff.png (differing dots in red, equal
// ones dimmed). They go into the folder of --gtest_output when one is given,
// else $ZORBE_GOLDEN_OUT, else golden-failures/ under the current folder.
//
// To take an intended change, run the suite with ZORBE_UPDATE_GOLDEN=1: the
// goldens are then written from what the code draws (look at them before
// committing).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace zorbe_test {

// tests/golden/<name>.png (ZORBE_TEST_DATA, when set, names the tests folder).
std::string GoldenImagePath(const std::string& name);

// `xrgb` holds width x height dots, 0x00RRGGBB, row after row.
void ExpectGoldenImage(const std::string& name, int width, int height, const std::vector<uint32_t>& xrgb);

// The same for 0xAARRGGBB dots; with compareAlpha the alpha counts too (and is
// written into the golden image), else it is ignored and written as 255.
// Returns true when the images agree (or the golden image was written).
bool ExpectGoldenArgb(const std::vector<uint32_t>& dots, int width, int height, const std::string& name,
                      bool compareAlpha);

// The dots of tests/golden/<name>.png as 0x00RRGGBB, row after row, with
// its size; empty (and a failure added) when it cannot be read.
std::vector<uint32_t> ReadGoldenImage(const std::string& name, int* width, int* height);

}  // namespace zorbe_test
