// Platform fonts: outline fonts found by face name, measured and rasterised
// one glyph at a time. The real implementation (platform/freetype/) sits on
// FreeType and fontconfig; tests install a fake with synthetic glyphs.
//
// Face names arrive as the game gives them, in UTF-16: Windows names such as
// "ＭＳ ゴシック" or "ＭＳ 明朝" are mapped to installed substitutes (see
// font_freetype.cpp for the table), any other name goes to fontconfig as it is.
//
// Metrics follow the Windows text-metric conventions the library's arithmetic
// was written against: height = ascent + descent (the cell), internal leading
// = height - em size, external leading = the extra gap the designer asks for
// between lines. A positive requested height is a cell height, a negative one
// an em height.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace platform {

// Character-set hints (the Windows numbers). They narrow the face search to
// fonts covering the script; they never change the glyphs of a found face.
enum FontCharset : int {
  kCharsetAnsi = 0,
  kCharsetDefault = 1,
  kCharsetShiftJis = 128,
  kCharsetHangul = 129,
  kCharsetGb2312 = 134,
  kCharsetBig5 = 136,
};

struct FontRequest {
  std::u16string face;  // empty: the platform's default Japanese gothic
  int height = 16;      // > 0 cell height (ascent + descent), < 0 em height, 0 = 16
  int weight = 400;     // 100..900; 600 and above are bold
  bool italic = false;
  int charset = kCharsetDefault;
};

struct FontMetrics {
  int height = 0;  // ascent + descent
  int ascent = 0;
  int descent = 0;
  int internalLeading = 0;
  int externalLeading = 0;
  int maxCharWidth = 0;
  int aveCharWidth = 0;
};

enum class GlyphFormat {
  Mono,    // 1 bit per dot, most significant bit first
  Gray17,  // one byte per dot, coverage 0..16
  Gray65,  // one byte per dot, coverage 0..64
};

// One rasterised glyph. Rows are padded to a multiple of 4 bytes. The black
// box is the smallest rectangle holding ink; originX is its left edge from
// the pen, originY its top edge above the baseline (positive upward).
struct GlyphBitmap {
  int blackBoxWidth = 0;
  int blackBoxHeight = 0;
  int originX = 0;
  int originY = 0;
  int advance = 0;            // pen advance in dots
  int pitch = 0;              // bytes per row (a multiple of 4); 0 when there is no ink
  std::vector<uint8_t> bits;  // pitch x blackBoxHeight bytes
};

class Font {
 public:
  virtual ~Font() = default;
  virtual FontMetrics metrics() const = 0;
  // The face the request resolved to (its family name, UTF-16).
  virtual std::u16string resolvedFace() const = 0;
  // False for bitmap-only faces: the caller then lays glyphs out by their
  // measured text extent instead of asking for outlines.
  virtual bool hasOutlines() const = 0;
  // True when the face has a glyph of its own for the code point.
  virtual bool hasGlyph(char32_t code) const = 0;
  // Rasterises the code point (the missing-glyph box when the face has none).
  // A glyph without ink (a space) comes back with pitch 0, an empty bitmap
  // and its advance. False only when rasterising itself failed.
  virtual bool glyph(char32_t code, GlyphFormat format, GlyphBitmap* out) = 0;
};

class FontSystem {
 public:
  virtual ~FontSystem() = default;
  // Null when no face at all can be found.
  virtual std::unique_ptr<Font> create(const FontRequest& request) = 0;
  // Calls `sink` with each installed face name (UTF-16) that matches `face`
  // (empty = every face) and covers the character set; names already
  // reported are not repeated. `sink` returns false to stop.
  virtual void enumerateFaces(const std::u16string& face, int charset,
                              const std::function<bool(const std::u16string&)>& sink) = 0;
  // Makes a font file usable by face name for this process only. 0 / -1.
  virtual int addPrivateFontFile(const std::string& utf8Path) = 0;
  // Takes back a file added above. 0 / -1 (never added).
  virtual int removePrivateFontFile(const std::string& utf8Path) {
    (void)utf8Path;
    return -1;
  }
};

// The installed font system (the FreeType one unless a test set another).
FontSystem& fontSystem();
// Installs a replacement; nullptr restores the real one.
void setFontSystem(FontSystem* system);

}  // namespace platform
