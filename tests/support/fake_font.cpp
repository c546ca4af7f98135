/*
 * Makes up fonts whose metrics and ink follow from arithmetic on the requested height and the
 * character code, so expected values can be worked out by hand. Fonts keep a pointer back to the
 * system that created them: its switches and list of missing codes are read at the time of the
 * call, and the glyph counters grow there. The system must therefore outlive its fonts.
 */
#include "tests/support/fake_font.h"

#include <algorithm>

namespace zorbe_test {
namespace {

class FakeFont : public platform::Font {
 public:
  FakeFont(FakeFontSystem* sys, const platform::FontRequest& req) : sys_(sys) {
    // A negative height is the size without leading, so an eighth is added: -16 gives a cell of 18
    // with internal leading 2, while 16 stays a cell of 16, also with leading 2.
    int h = req.height == 0 ? 16 : (req.height > 0 ? req.height : -req.height * 9 / 8);
    if (h < 2) h = 2;
    h_ = h;
    m_.height = h;
    m_.ascent = h * 3 / 4;
    m_.descent = h - m_.ascent;
    m_.internalLeading = req.height > 0 ? h / 8 : h - (-req.height);
    m_.externalLeading = 0;
    m_.maxCharWidth = h;
    m_.aveCharWidth = h / 2;
    face_ = req.face.empty() ? u"FakeGothic" : req.face;
  }
  platform::FontMetrics metrics() const override { return m_; }
  std::u16string resolvedFace() const override { return face_; }
  bool hasOutlines() const override { return !sys_->noOutlines; }
  bool hasGlyph(char32_t code) const override {
    return std::find(sys_->missing.begin(), sys_->missing.end(), code) == sys_->missing.end();
  }
  bool glyph(char32_t c, platform::GlyphFormat format, platform::GlyphBitmap* out) override {
    *out = platform::GlyphBitmap{};
    // Counted before the check for missing codes, so failed requests show in the counters too.
    sys_->glyphCalls[c]++;
    sys_->totalGlyphCalls++;
    if (!hasGlyph(c)) return false;
    out->advance = c < 0x100 ? h_ / 2 : h_;
    if (c == 0x20 || c == 0x3000) return true;
    int w = (c < 0x100 ? h_ / 2 : h_) - 2;
    int hh = m_.ascent - 1;
    if (w < 1) w = 1;
    if (hh < 1) hh = 1;
    out->blackBoxWidth = w;
    out->blackBoxHeight = hh;
    out->originX = 1;
    out->originY = m_.ascent - 1;
    bool mono = format == platform::GlyphFormat::Mono;
    int max = format == platform::GlyphFormat::Gray17 ? 16 : 64;
    // Rows are padded to 4 bytes: at cell height 16 an 'A' is 6 dots wide and takes 4 bytes a row
    // in mono, 8 in gray.
    out->pitch = mono ? (w + 31) / 32 * 4 : (w + 3) / 4 * 4;
    out->bits.assign(static_cast<size_t>(out->pitch) * hh, 0);
    for (int y = 0; y < hh; ++y)
      for (int x = 0; x < w; ++x) {
        // For 'A' (65) in Gray17, dot (0, 0) has k = 2 and level 1 + 65 % 16 = 2; dot (1, 0) has k
        // = 0 and level 16. Mono leaves k = 0 blank, so at cell height 16 its rows start with
        // 0xB4.
        unsigned k = (static_cast<unsigned>(x + y) + c) % 3u;
        uint8_t* row = out->bits.data() + static_cast<size_t>(out->pitch) * y;
        if (mono) {
          if (k != 0) row[x >> 3] |= static_cast<uint8_t>(0x80 >> (x & 7));
        } else {
          row[x] = k == 0 ? static_cast<uint8_t>(max) : static_cast<uint8_t>(1 + (x + y + c) % max);
        }
      }
    return true;
  }

 private:
  FakeFontSystem* sys_;
  int h_;
  platform::FontMetrics m_;
  std::u16string face_;
};

}  // namespace

FakeFontSystem::FakeFontSystem() = default;
FakeFontSystem::~FakeFontSystem() = default;

std::unique_ptr<platform::Font> FakeFontSystem::create(const platform::FontRequest& request) {
  // Recorded before the failure switch, so refused requests can be inspected as well.
  requests.push_back(request);
  if (failCreate) return nullptr;
  return std::make_unique<FakeFont>(this, request);
}

void FakeFontSystem::enumerateFaces(const std::u16string& face, int charset,
                                    const std::function<bool(const std::u16string&)>& sink) {
  for (const auto& [name, sets] : faces) {
    if (!face.empty() && name != face) continue;
    if (!sets.empty() && charset != platform::kCharsetDefault &&
        std::find(sets.begin(), sets.end(), charset) == sets.end())
      continue;
    if (!sink(name)) return;
  }
}

int FakeFontSystem::addPrivateFontFile(const std::string& utf8Path) {
  if (failPrivate) return -1;
  privateFiles.push_back(utf8Path);
  return 0;
}

int FakeFontSystem::removePrivateFontFile(const std::string& utf8Path) {
  // Takes back one entry per call: a path added twice needs two removals, and an unknown path
  // answers -1.
  for (auto it = privateFiles.begin(); it != privateFiles.end(); ++it) {
    if (*it != utf8Path) continue;
    privateFiles.erase(it);
    return 0;
  }
  return -1;
}

}  // namespace zorbe_test
