// A platform font system with synthetic glyphs: predictable metrics, a
// pattern of ink that differs by code, and counters of what was asked.
#pragma once
#include <map>
#include <string>
#include <vector>

#include "platform/font.h"

namespace zorbe_test {

// Glyph of code c at cell height h (ascent a = h * 3 / 4):
//  - space (0x20) and U+3000: no ink, advance h / 2 and h;
//  - codes in `missing`: rasterising fails;
//  - any other code: a black box of width (c < 0x100 ? h / 2 : h) - 2 and
//    height a - 1, origin (1, a - 1); dot (x, y) is ink when
//    (x + y + c) % 3 != 0, and gray dots carry the level
//    1 + (x + y + c) % max (full coverage on every third dot);
//  - the advance is h / 2 for codes below 0x100, h otherwise.
class FakeFontSystem : public platform::FontSystem {
 public:
  FakeFontSystem();
  ~FakeFontSystem() override;
  std::unique_ptr<platform::Font> create(const platform::FontRequest& request) override;
  void enumerateFaces(const std::u16string& face, int charset,
                      const std::function<bool(const std::u16string&)>& sink) override;
  int addPrivateFontFile(const std::string& utf8Path) override;
  int removePrivateFontFile(const std::string& utf8Path) override;

  // Installed faces (name -> charsets it covers; empty = every charset).
  std::map<std::u16string, std::vector<int>> faces;
  bool failCreate = false;  // create() answers null
  bool noOutlines = false;  // fonts report no outlines
  std::vector<char32_t> missing;
  // What was asked.
  std::vector<platform::FontRequest> requests;
  std::map<char32_t, int> glyphCalls;
  int totalGlyphCalls = 0;
  std::vector<std::string> privateFiles;  // added and not taken back
  bool failPrivate = false;               // addPrivateFontFile answers -1
};

// Installs a FakeFontSystem for the scope.
class ScopedFakeFontSystem {
 public:
  ScopedFakeFontSystem() { platform::setFontSystem(&fake); }
  ~ScopedFakeFontSystem() { platform::setFontSystem(nullptr); }
  FakeFontSystem fake;
};

}  // namespace zorbe_test
