// The program window's dots as the X server shows them (X11 only; false
// elsewhere), 0x00RRGGBB row by row. Apart from the tests so that X11's
// macros meet no other header.
#pragma once
#include <cstdint>
#include <vector>

namespace zorbe_test {

bool ReadProgramWindow(int* width, int* height, std::vector<uint32_t>* dots);

}  // namespace zorbe_test
