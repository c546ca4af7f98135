// Text at the platform boundary: the engine keeps Shift-JIS (code page 932),
// the operating system here speaks UTF-8. These conversions use the system's
// own converter and never fail: what cannot be converted becomes '?'.
#pragma once
#include <string>

namespace platform {

std::string sjisToUtf8(const std::string& sjis);
std::string utf8ToSjis(const std::string& utf8);

}  // namespace platform
