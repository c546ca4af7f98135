// Shift-JIS characters whose trail byte is an ASCII character that code
// walking the text byte by byte could take for one of its own.
#pragma once
#include <string>

namespace zorbe_test::sjis_trail {

// "表" is 0x95 0x5C: its trail byte is a backslash.
inline const std::string kHyo = "\x95\x5c";

}  // namespace zorbe_test::sjis_trail
