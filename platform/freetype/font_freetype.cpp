// Platform fonts over FreeType (rasterising) and fontconfig (finding faces).
//
// Windows face names and their substitutes. Games name the fonts of the
// Japanese Windows; here they map to the IPA fonts (Debian packages
// fonts-ipafont-gothic and fonts-ipafont-mincho) and, when those are missing,
// to fontconfig's generic families for Japanese:
//
//   ＭＳ ゴシック, MS Gothic, ＭＳ ＵＩ ゴシック / MS UI Gothic,
//   メイリオ / Meiryo, 游ゴシック / Yu Gothic          -> IPAGothic   (else monospace:lang=ja)
//   ＭＳ Ｐゴシック, MS PGothic                       -> IPAPGothic  (else sans-serif:lang=ja)
//   ＭＳ 明朝, MS Mincho, 游明朝 / Yu Mincho          -> IPAMincho   (else serif:lang=ja)
//   ＭＳ Ｐ明朝, MS PMincho                            -> IPAPMincho  (else serif:lang=ja)
//   源暎ラテミン (the system screens' face)             -> IPAMincho   (else serif:lang=ja)
//   (no name)                                         -> IPAGothic   (else monospace:lang=ja)
//
// Any other installed name is handed to fontconfig unchanged; a name that is
// not installed (a game's own face) takes the no-name default, as the
// Japanese Windows font mapper falls back to its Japanese default. Face enumeration reports a mapped Windows name as
// installed when its substitute is, so a game's face check passes.
//
// Sizes: a positive height is the cell (the OS/2 Windows ascent + descent, or
// the face's ascender - descender without an OS/2 table); a negative one the em.
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_SYNTHESIS_H
#include FT_TRUETYPE_TABLES_H

#include <fcntl.h>
#include <fontconfig/fontconfig.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <set>

#include "platform/font.h"
#include "platform/text.h"

namespace platform {
namespace {

struct FaceAlias {
  const char16_t* name;
  const char* substitute;
  const char* generic;
};

const FaceAlias kFaceAliases[] = {
    {u"ＭＳ ゴシック", "IPAGothic", "monospace"},
    {u"MS Gothic", "IPAGothic", "monospace"},
    {u"ＭＳゴシック", "IPAGothic", "monospace"},
    {u"ＭＳ ＵＩ ゴシック", "IPAGothic", "monospace"},
    {u"MS UI Gothic", "IPAGothic", "monospace"},
    {u"メイリオ", "IPAGothic", "monospace"},
    {u"Meiryo", "IPAGothic", "monospace"},
    {u"Meiryo UI", "IPAGothic", "monospace"},
    {u"游ゴシック", "IPAGothic", "monospace"},
    {u"Yu Gothic", "IPAGothic", "monospace"},
    {u"ＭＳ Ｐゴシック", "IPAPGothic", "sans-serif"},
    {u"MS PGothic", "IPAPGothic", "sans-serif"},
    {u"ＭＳ 明朝", "IPAMincho", "serif"},
    {u"MS Mincho", "IPAMincho", "serif"},
    {u"ＭＳ明朝", "IPAMincho", "serif"},
    {u"游明朝", "IPAMincho", "serif"},
    {u"Yu Mincho", "IPAMincho", "serif"},
    {u"ＭＳ Ｐ明朝", "IPAPMincho", "serif"},
    {u"MS PMincho", "IPAPMincho", "serif"},
    // The face the system and life-simulation screens name (not a Windows
    // font; a Mincho design).
    {u"源暎ラテミン", "IPAMincho", "serif"},
};

const FaceAlias* findAlias(const std::u16string& face) {
  for (const FaceAlias& a : kFaceAliases)
    if (face == a.name) return &a;
  return nullptr;
}

const char* langOfCharset(int charset) {
  switch (charset) {
    case kCharsetShiftJis: return "ja";
    case kCharsetHangul: return "ko";
    case kCharsetGb2312: return "zh-cn";
    case kCharsetBig5: return "zh-tw";
    default: return nullptr;
  }
}

// True when fontconfig lists a font whose family is exactly `family`.
bool familyInstalled(const char* family) {
  FcPattern* pat = FcPatternCreate();
  FcPatternAddString(pat, FC_FAMILY, reinterpret_cast<const FcChar8*>(family));
  FcObjectSet* os = FcObjectSetBuild(FC_FAMILY, nullptr);
  FcFontSet* fs = FcFontList(nullptr, pat, os);
  bool found = fs && fs->nfont > 0;
  if (fs) FcFontSetDestroy(fs);
  FcObjectSetDestroy(os);
  FcPatternDestroy(pat);
  return found;
}

int roundDiv(long long num, long long den) {
  if (den <= 0) return 0;
  return static_cast<int>(num >= 0 ? (num + den / 2) / den : -((-num + den / 2) / den));
}

class FreeTypeFont;

// A font file mapped once for every face opened from it: the sizes and
// weights a game makes of one face share its pages, where a face of its own
// per font (FreeType maps the file for each) would hold the same pages once
// per font.
struct MappedFontFile {
  const FT_Byte* data = nullptr;
  size_t size = 0;
  MappedFontFile(const MappedFontFile&) = delete;
  MappedFontFile& operator=(const MappedFontFile&) = delete;
  MappedFontFile(const FT_Byte* d, size_t n) : data(d), size(n) {}
  ~MappedFontFile() { ::munmap(const_cast<FT_Byte*>(data), size); }
};

// The whole of a regular file, read-only; nullptr when it cannot be mapped.
std::shared_ptr<const MappedFontFile> MapFontFile(const char* path) {
  const int fd = ::open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return nullptr;
  struct stat st {};
  void* data = MAP_FAILED;
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0)
    data = ::mmap(nullptr, static_cast<size_t>(st.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
  ::close(fd);
  if (data == MAP_FAILED) return nullptr;
  return std::make_shared<const MappedFontFile>(static_cast<const FT_Byte*>(data), static_cast<size_t>(st.st_size));
}

class FreeTypeFontSystem final : public FontSystem {
 public:
  FreeTypeFontSystem() {
    FcInit();
    if (FT_Init_FreeType(&library_) != 0) library_ = nullptr;
  }
  ~FreeTypeFontSystem() override {
    if (library_) FT_Done_FreeType(library_);
    FcFini();  // fontconfig's caches, so that leak checkers see a clean exit
  }
  std::unique_ptr<Font> create(const FontRequest& request) override;
  void enumerateFaces(const std::u16string& face, int charset,
                      const std::function<bool(const std::u16string&)>& sink) override;
  int addPrivateFontFile(const std::string& utf8Path) override {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!FcConfigAppFontAddFile(FcConfigGetCurrent(), reinterpret_cast<const FcChar8*>(utf8Path.c_str()))) return -1;
    privateFiles_.push_back(utf8Path);
    return 0;
  }
  // Fontconfig can only forget the program's fonts all together: the set is
  // cleared and the others are added again.
  int removePrivateFontFile(const std::string& utf8Path) override {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = std::find(privateFiles_.begin(), privateFiles_.end(), utf8Path);
    if (it == privateFiles_.end()) return -1;
    privateFiles_.erase(it);
    FcConfigAppFontClear(FcConfigGetCurrent());
    for (const std::string& file : privateFiles_)
      FcConfigAppFontAddFile(FcConfigGetCurrent(), reinterpret_cast<const FcChar8*>(file.c_str()));
    return 0;
  }
  // The mapping of `path`, shared with the faces open on it (lock held).
  std::shared_ptr<const MappedFontFile> fontFile(const std::string& path) {
    std::weak_ptr<const MappedFontFile>& slot = files_[path];
    std::shared_ptr<const MappedFontFile> file = slot.lock();
    if (!file) {
      file = MapFontFile(path.c_str());
      slot = file;
    }
    // Entries of files no face holds any more go.
    for (auto it = files_.begin(); it != files_.end();) it = it->second.expired() ? files_.erase(it) : std::next(it);
    return file;
  }

  std::mutex mutex_;
  std::vector<std::string> privateFiles_;
  std::map<std::string, std::weak_ptr<const MappedFontFile>> files_;
  FT_Library library_ = nullptr;
};

class FreeTypeFont final : public Font {
 public:
  FreeTypeFont(FreeTypeFontSystem* sys, FT_Face face, std::shared_ptr<const MappedFontFile> file,
               const FontRequest& req, std::u16string family)
      : sys_(sys), face_(face), file_(std::move(file)), family_(std::move(family)) {
    const TT_OS2* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face_, FT_SFNT_OS2));
    long upem = face_->units_per_EM > 0 ? face_->units_per_EM : 1000;
    long asc, desc;
    if (os2 && os2->version != 0xFFFFu && os2->usWinAscent + os2->usWinDescent > 0) {
      asc = os2->usWinAscent;
      desc = os2->usWinDescent;
    } else {
      asc = face_->ascender;
      desc = -face_->descender;
    }
    if (asc + desc <= 0) {
      asc = upem * 880 / 1000;
      desc = upem - asc;
    }
    int height = req.height == 0 ? 16 : req.height;
    // 26.6 em size so that the cell comes out at the requested height.
    long emTimes64 = height > 0 ? static_cast<long>(static_cast<long long>(height) * upem * 64 / (asc + desc))
                                : static_cast<long>(-height) * 64;
    if (emTimes64 < 64) emTimes64 = 64;
    if (FT_IS_SCALABLE(face_)) {
      FT_Set_Char_Size(face_, 0, emTimes64, 72, 72);
    } else if (face_->num_fixed_sizes > 0) {
      FT_Select_Size(face_, 0);
    }
    FT_Select_Charmap(face_, FT_ENCODING_UNICODE);
    // Metrics in dots from design units at this em.
    auto scale = [&](long units) { return roundDiv(static_cast<long long>(units) * emTimes64, upem * 64LL); };
    m_.ascent = scale(asc);
    m_.descent = scale(desc);
    m_.height = m_.ascent + m_.descent;
    m_.internalLeading = std::max(0, m_.height - roundDiv(emTimes64, 64));
    const TT_HoriHeader* hhea = static_cast<const TT_HoriHeader*>(FT_Get_Sfnt_Table(face_, FT_SFNT_HHEA));
    if (hhea) {
      long gap = hhea->Line_Gap - ((asc + desc) - (hhea->Ascender - hhea->Descender));
      m_.externalLeading = std::max(0, scale(gap));
    }
    m_.maxCharWidth = std::max(1, scale(face_->max_advance_width));
    m_.aveCharWidth = os2 && os2->version != 0xFFFFu ? scale(os2->xAvgCharWidth) : m_.maxCharWidth / 2;
    bold_ = req.weight >= 600 && !(face_->style_flags & FT_STYLE_FLAG_BOLD);
    oblique_ = req.italic && !(face_->style_flags & FT_STYLE_FLAG_ITALIC);
    if (bold_) m_.maxCharWidth += std::max(1, roundDiv(emTimes64, 64 * 24));
    if (req.italic) m_.maxCharWidth += m_.height / 4;
  }
  ~FreeTypeFont() override {
    std::lock_guard<std::mutex> lock(sys_->mutex_);
    FT_Done_Face(face_);
  }
  FontMetrics metrics() const override { return m_; }
  std::u16string resolvedFace() const override { return family_; }
  bool hasOutlines() const override { return FT_IS_SCALABLE(face_); }
  bool hasGlyph(char32_t code) const override { return FT_Get_Char_Index(face_, code) != 0; }

  bool glyph(char32_t code, GlyphFormat format, GlyphBitmap* out) override {
    *out = GlyphBitmap{};
    FT_UInt index = FT_Get_Char_Index(face_, code);
    FT_Int32 flags = FT_LOAD_NO_BITMAP | (format == GlyphFormat::Mono ? FT_LOAD_TARGET_MONO : FT_LOAD_TARGET_NORMAL);
    if (!FT_IS_SCALABLE(face_)) flags = FT_LOAD_DEFAULT;
    if (FT_Load_Glyph(face_, index, flags) != 0) return false;
    FT_GlyphSlot slot = face_->glyph;
    if (slot->format == FT_GLYPH_FORMAT_OUTLINE) {
      if (bold_) FT_GlyphSlot_Embolden(slot);
      if (oblique_) FT_GlyphSlot_Oblique(slot);
    }
    out->advance = static_cast<int>((slot->advance.x + 32) >> 6);
    if (FT_Render_Glyph(slot, format == GlyphFormat::Mono ? FT_RENDER_MODE_MONO : FT_RENDER_MODE_NORMAL) != 0)
      return false;
    const FT_Bitmap& bm = slot->bitmap;
    if (bm.width == 0 || bm.rows == 0 || !bm.buffer) return true;
    bool anyInk = false;
    for (unsigned y = 0; y < bm.rows && !anyInk; ++y) {
      const uint8_t* row = bm.buffer + static_cast<ptrdiff_t>(bm.pitch) * y;
      for (int x = 0; x < std::abs(bm.pitch); ++x)
        if (row[x]) {
          anyInk = true;
          break;
        }
    }
    if (!anyInk) return true;
    int w = static_cast<int>(bm.width), h = static_cast<int>(bm.rows);
    out->blackBoxWidth = w;
    out->blackBoxHeight = h;
    out->originX = slot->bitmap_left;
    out->originY = slot->bitmap_top;
    bool mono = format == GlyphFormat::Mono;
    out->pitch = mono ? (w + 31) / 32 * 4 : (w + 3) / 4 * 4;
    out->bits.assign(static_cast<size_t>(out->pitch) * h, 0);
    const int levels = format == GlyphFormat::Gray17 ? 16 : 64;
    if (bm.pixel_mode != FT_PIXEL_MODE_MONO && bm.pixel_mode != FT_PIXEL_MODE_GRAY) return false;
    // A dot's value is 255 for a set bit of a 1-bit bitmap, else the gray
    // level; 1-bit output keeps the dots of 128 and more, gray output the
    // value in `levels` steps, rounded.
    uint8_t level[256];
    for (int v = 0; v < 256; ++v) level[v] = static_cast<uint8_t>((v * levels + 127) / 255);
    for (int y = 0; y < h; ++y) {
      const uint8_t* src = bm.buffer + static_cast<ptrdiff_t>(bm.pitch) * y;
      uint8_t* dst = out->bits.data() + static_cast<size_t>(out->pitch) * y;
      if (bm.pixel_mode == FT_PIXEL_MODE_MONO && mono) {
        // The same bits, those past the width cleared.
        const int bytes = (w + 7) / 8;
        std::memcpy(dst, src, static_cast<size_t>(bytes));
        dst[bytes - 1] &= static_cast<uint8_t>(0xFF00 >> (((w - 1) & 7) + 1));
      } else if (bm.pixel_mode == FT_PIXEL_MODE_MONO) {
        const uint8_t full = level[255];
        for (int x = 0; x < w; ++x) dst[x] = (src[x >> 3] >> (7 - (x & 7))) & 1 ? full : 0;
      } else if (mono) {
        for (int x = 0; x < w; ++x)
          if (src[x] >= 128) dst[x >> 3] |= static_cast<uint8_t>(0x80 >> (x & 7));
      } else {
        for (int x = 0; x < w; ++x) dst[x] = level[src[x]];
      }
    }
    return true;
  }

 private:
  FreeTypeFontSystem* sys_;
  FT_Face face_;
  std::shared_ptr<const MappedFontFile> file_;  // the face's bytes, when mapped here; outlives the face
  std::u16string family_;
  FontMetrics m_;
  bool bold_ = false;
  bool oblique_ = false;
};

std::unique_ptr<Font> FreeTypeFontSystem::create(const FontRequest& request) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!library_) return nullptr;
  std::string family;
  const char* generic = nullptr;
  if (request.face.empty()) {
    family = "IPAGothic";
    generic = "monospace";
  } else if (const FaceAlias* a = findAlias(request.face)) {
    family = a->substitute;
    generic = a->generic;
  } else {
    family = utf16ToUtf8(request.face);
    // A face that is not installed falls back as on the Japanese system the
    // games are made for: to the default gothic, not to a font without
    // Japanese glyphs.
    if (!familyInstalled(family.c_str())) {
      family = "IPAGothic";
      generic = "monospace";
    }
  }
  const char* lang = langOfCharset(request.charset);
  if (generic && !familyInstalled(family.c_str())) {
    family = generic;
    lang = "ja";
  }
  FcPattern* pat = FcPatternCreate();
  FcPatternAddString(pat, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
  if (lang) {
    FcLangSet* ls = FcLangSetCreate();
    FcLangSetAdd(ls, reinterpret_cast<const FcChar8*>(lang));
    FcPatternAddLangSet(pat, FC_LANG, ls);
    FcLangSetDestroy(ls);
  }
  int weight = std::clamp(request.weight <= 0 ? 400 : request.weight, 100, 900);
  FcPatternAddInteger(pat, FC_WEIGHT, FcWeightFromOpenType(weight));
  FcPatternAddInteger(pat, FC_SLANT, request.italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
  FcPatternAddBool(pat, FC_SCALABLE, FcTrue);
  FcConfigSubstitute(nullptr, pat, FcMatchPattern);
  FcDefaultSubstitute(pat);
  FcResult result = FcResultNoMatch;
  FcPattern* match = FcFontMatch(nullptr, pat, &result);
  FcPatternDestroy(pat);
  if (!match) return nullptr;
  FcChar8* file = nullptr;
  int index = 0;
  FcChar8* fam = nullptr;
  std::unique_ptr<Font> font;
  if (FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch) {
    FcPatternGetInteger(match, FC_INDEX, 0, &index);
    FcPatternGetString(match, FC_FAMILY, 0, &fam);
    FT_Face face = nullptr;
    // From the shared mapping; a file that cannot be mapped (not a regular
    // file) is left to FreeType's own stream.
    std::shared_ptr<const MappedFontFile> mapped = fontFile(reinterpret_cast<const char*>(file));
    const FT_Error error =
        mapped ? FT_New_Memory_Face(library_, mapped->data, static_cast<FT_Long>(mapped->size), index, &face)
               : FT_New_Face(library_, reinterpret_cast<const char*>(file), index, &face);
    if (error == 0) {
      std::u16string famName = fam ? utf8ToUtf16(reinterpret_cast<const char*>(fam)) : std::u16string();
      font = std::make_unique<FreeTypeFont>(this, face, std::move(mapped), request, famName);
    }
  }
  FcPatternDestroy(match);
  return font;
}

void FreeTypeFontSystem::enumerateFaces(const std::u16string& face, int charset,
                                        const std::function<bool(const std::u16string&)>& sink) {
  std::set<std::u16string> seen;
  std::vector<std::u16string> names;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    const char* lang = langOfCharset(charset);
    if (!face.empty()) {
      if (const FaceAlias* a = findAlias(face)) {
        if (familyInstalled(a->substitute)) names.push_back(face);
        for (const std::u16string& n : names)
          if (seen.insert(n).second && !sink(n)) return;
        return;
      }
    }
    FcPattern* pat = FcPatternCreate();
    if (!face.empty()) {
      std::string f = utf16ToUtf8(face);
      FcPatternAddString(pat, FC_FAMILY, reinterpret_cast<const FcChar8*>(f.c_str()));
    }
    if (lang) {
      FcLangSet* ls = FcLangSetCreate();
      FcLangSetAdd(ls, reinterpret_cast<const FcChar8*>(lang));
      FcPatternAddLangSet(pat, FC_LANG, ls);
      FcLangSetDestroy(ls);
    }
    FcObjectSet* os = FcObjectSetBuild(FC_FAMILY, nullptr);
    FcFontSet* fs = FcFontList(nullptr, pat, os);
    if (fs) {
      for (int i = 0; i < fs->nfont; ++i) {
        FcChar8* fam = nullptr;
        for (int k = 0; FcPatternGetString(fs->fonts[i], FC_FAMILY, k, &fam) == FcResultMatch; ++k)
          names.push_back(utf8ToUtf16(reinterpret_cast<const char*>(fam)));
      }
      FcFontSetDestroy(fs);
    }
    FcObjectSetDestroy(os);
    FcPatternDestroy(pat);
  }
  std::sort(names.begin(), names.end());
  for (const std::u16string& n : names)
    if (seen.insert(n).second && !sink(n)) return;
}

FontSystem* g_fontOverride = nullptr;

}  // namespace

FontSystem& fontSystem() {
  if (g_fontOverride) return *g_fontOverride;
  static FreeTypeFontSystem real;
  return real;
}

void setFontSystem(FontSystem* system) { g_fontOverride = system; }

}  // namespace platform
