// Text as the bytes it is made of, for tests of code pages and encodings:
// ByteString({0x82, 0xA0}) holds the two bytes 0x82 0xA0.
#pragma once
#include <initializer_list>
#include <string>

namespace zorbe_test {

inline std::string ByteString(std::initializer_list<int> bytes) {
  std::string s;
  for (int b : bytes) s.push_back(static_cast<char>(b));
  return s;
}

// The short spelling the tables of cases use: B({0x82, 0xA0}).
inline constexpr auto B = ByteString;

}  // namespace zorbe_test
