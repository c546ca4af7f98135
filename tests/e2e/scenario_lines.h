// Scenario text the end-to-end tests write into a game: a speaker's line in
// the sample's Shift-JIS form.
#pragma once
#include <string>

namespace e2e {

// Shift-JIS: 【あおい】 and the quotes 「 」.
inline const std::string kSpeaker = "\x81\x79\x82\xa0\x82\xa8\x82\xa2\x81\x7a";
inline const std::string kOpenQuote = "\x81\x75", kCloseQuote = "\x81\x76";

// 【あおい】 saying `text`, then a blank line.
inline std::string Line(const std::string& text) {
  return kSpeaker + "\r\n" + kOpenQuote + text + kCloseQuote + "\r\n\r\n";
}

}  // namespace e2e
