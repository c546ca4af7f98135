#include "lib/graphics/backends/gl2/gl2_formats.h"

#include <initializer_list>
#include <iterator>
#include <string>

#include "lib/base/log.h"
#include "lib/graphics/backends/gl2/gl2_api.h"

namespace DaDor {

namespace {

struct Candidates {
  int slot;
  bool drawTarget;
  std::initializer_list<GLenum> formats;
  const char16_t* noneMessage;  // logged when none is accepted
  bool required;
};

constexpr GLenum kDxt1 = GL_COMPRESSED_RGBA_S3TC_DXT1_EXT, kDxt3 = GL_COMPRESSED_RGBA_S3TC_DXT3_EXT,
                 kDxt5 = GL_COMPRESSED_RGBA_S3TC_DXT5_EXT;

const Candidates kTable[] = {
    {6, false, {GL_RGB5, GL_RGB8}, u"使用できる 16bit カラーフォーマットが見つかりませんでした\n", true},
    {8, false, {GL_RGBA4, GL_RGBA8}, u"使用できるアルファ付き 16bit カラーフォーマットが見つかりませんでした\n", true},
    {9, false, {GL_RGBA8, GL_RGBA4}, u"使用できるアルファ付き 32bit カラーフォーマットが見つかりませんでした\n", true},
    {10,
     false,
     {GL_RGB5_A1, GL_RGBA8, GL_RGBA4},
     u"使用できるアルファテスト用 16bit カラーフォーマットが見つかりませんでした\n",
     true},
    {11,
     false,
     {GL_RGBA8, GL_RGB5_A1, GL_RGBA4},
     u"使用できるアルファテスト用 32bit カラーフォーマットが見つかりませんでした\n",
     true},
    {22, false, {GL_RGBA16}, u"使用できるABGR整数16ビット型カラーフォーマットがありませんでした\n", false},
    {23, false, {GL_RGBA16F}, u"使用できるABGR浮動小数点16ビット型カラーフォーマットがありませんでした\n", false},
    {24,
     false,
     {GL_RGBA32F, GL_RGBA16F},
     u"使用できるABGR浮動小数点32ビット型カラーフォーマットがありませんでした\n",
     false},
    {25, false, {GL_RGBA8}, u"使用できる１チャンネル整数8ビット型カラーフォーマットがありませんでした\n", false},
    {26,
     false,
     {GL_RG16, GL_RGBA16},
     u"使用できる１チャンネル整数16ビット型カラーフォーマットがありませんでした\n",
     false},
    {27,
     false,
     {GL_R16F, GL_RG16F, GL_RGBA16F, GL_RGBA32F},
     u"使用できる１チャンネル浮動小数点16ビット型カラーフォーマットがありませんでした\n",
     false},
    {28,
     false,
     {GL_R32F, GL_RG32F, GL_RGBA32F, GL_RGBA16F},
     u"使用できる１チャンネル浮動小数点32ビット型カラーフォーマットがありませんでした\n",
     false},
    {29, false, {GL_RGBA8}, u"使用できる２チャンネル整数8ビット型カラーフォーマットがありませんでした\n", false},
    {30,
     false,
     {GL_RG16, GL_RGBA16},
     u"使用できる２チャンネル整数16ビット型カラーフォーマットがありませんでした\n",
     false},
    {31,
     false,
     {GL_RG16F, GL_RGBA16F, GL_RGBA32F},
     u"使用できる２チャンネル浮動小数点16ビット型カラーフォーマットがありませんでした\n",
     false},
    {32,
     false,
     {GL_RG32F, GL_RGBA32F, GL_RGBA16F},
     u"使用できる２チャンネル浮動小数点32ビット型カラーフォーマットがありませんでした\n",
     false},
    {33, true, {GL_RGB5, GL_RGB8}, u"使用できる描画用 16bit カラーフォーマットがありませんでした\n", false},
    {34, true, {GL_RGB8, GL_RGB5}, u"使用できる描画用 32bit カラーフォーマットがありませんでした\n", false},
    {35,
     true,
     {GL_RGBA8, GL_RGBA4},
     u"使用できる描画用アルファ付き 32bit カラーフォーマットがありませんでした\n",
     false},
    {36, true, {GL_RGBA16}, u"使用できる描画用ABGR整数16ビット型カラーフォーマットがありませんでした\n", false},
    {37, true, {GL_RGBA16F}, u"使用できる描画用ABGR浮動小数点16ビット型カラーフォーマットがありませんでした\n", false},
    {38,
     true,
     {GL_RGBA32F, GL_RGBA16F},
     u"使用できる描画用ABGR浮動小数点32ビット型カラーフォーマットがありませんでした\n",
     false},
    {39,
     true,
     {GL_R8, GL_RG8, GL_RGBA8},
     u"使用できる描画用１チャンネル整数8ビット型カラーフォーマットがありませんでした\n",
     false},
    {40,
     true,
     {GL_R16, GL_RG16, GL_RGBA16},
     u"使用できる描画用１チャンネル整数16ビット型カラーフォーマットがありませんでした\n",
     false},
    {41,
     true,
     {GL_R16F, GL_RG16F, GL_RGBA16F, GL_RGBA32F},
     u"使用できる描画用１チャンネル浮動小数点16ビット型カラーフォーマットがありませんでした\n",
     false},
    {42,
     true,
     {GL_R32F, GL_RG32F, GL_RGBA32F, GL_RGBA16F},
     u"使用できる描画用１チャンネル浮動小数点32ビット型カラーフォーマットがありませんでした\n",
     false},
    {43,
     true,
     {GL_RG8, GL_RGBA8},
     u"使用できる描画用２チャンネル整数8ビット型カラーフォーマットがありませんでした\n",
     false},
    {44,
     true,
     {GL_RG16, GL_RGBA16},
     u"使用できる描画用２チャンネル整数16ビット型カラーフォーマットがありませんでした\n",
     false},
    {45,
     true,
     {GL_RG16F, GL_RGBA16F, GL_RGBA32F},
     u"使用できる描画用２チャンネル浮動小数点16ビット型カラーフォーマットがありませんでした\n",
     false},
    {46,
     true,
     {GL_RG32F, GL_RGBA32F, GL_RGBA16F},
     u"使用できる描画用２チャンネル浮動小数点32ビット型カラーフォーマットがありませんでした\n",
     false},
};

const char* FormatName(GLenum f) {
  switch (f) {
    case GL_RGB5: return "GL_RGB5";
    case GL_RGB8: return "GL_RGB8";
    case GL_RGBA4: return "GL_RGBA4";
    case GL_RGBA8: return "GL_RGBA8";
    case GL_RGB5_A1: return "GL_RGB5_A1";
    case GL_RGBA16: return "GL_RGBA16";
    case GL_RGBA16F: return "GL_RGBA16F";
    case GL_RGBA32F: return "GL_RGBA32F";
    case GL_R8: return "GL_R8";
    case GL_RG8: return "GL_RG8";
    case GL_R16: return "GL_R16";
    case GL_RG16: return "GL_RG16";
    case GL_R16F: return "GL_R16F";
    case GL_RG16F: return "GL_RG16F";
    case GL_R32F: return "GL_R32F";
    case GL_RG32F: return "GL_RG32F";
    case kDxt1: return "GL_COMPRESSED_RGBA_S3TC_DXT1_EXT";
    case kDxt3: return "GL_COMPRESSED_RGBA_S3TC_DXT3_EXT";
    case kDxt5: return "GL_COMPRESSED_RGBA_S3TC_DXT5_EXT";
    case GL_DEPTH_COMPONENT16: return "GL_DEPTH_COMPONENT16";
    case GL_DEPTH_COMPONENT24: return "GL_DEPTH_COMPONENT24";
    case GL_DEPTH_COMPONENT32: return "GL_DEPTH_COMPONENT32";
    default: return "?";
  }
}

// The line of a slot's accepted format: its message of none found turned
// round ("<what>は %s です").
std::u16string AcceptedLine(const Candidates& c) {
  if (c.slot == 46) return u"描画用２チャンネル浮動小数点 32 ビット型カラーフォーマットは %s です";
  std::u16string what = c.noneMessage;
  for (const char16_t* prefix : {u"使用できる ", u"使用できる"}) {
    const std::u16string p = prefix;
    if (what.rfind(p, 0) == 0) {
      what.erase(0, p.size());
      break;
    }
  }
  for (const char16_t* ending : {u"が見つかりませんでした\n", u"がありませんでした\n"}) {
    const size_t at = what.find(ending);
    if (at != std::u16string::npos) what.erase(at);
  }
  return what + u"は %s です";
}

// Takes the first candidate the device accepts into the slot and logs the
// slot's line; 0, or -1 (logged) when none is accepted.
int ChooseSlotFormat(const Candidates& c, const std::function<bool(GLenum, bool)>& accepts, GLenum* s) {
  for (GLenum f : c.formats)
    if (accepts(f, c.drawTarget)) {
      s[c.slot] = f;
      Log_FormatWide(AcceptedLine(c).c_str(), FormatName(f));
      return 0;
    }
  Log_AddTextWide(c.noneMessage);
  return -1;
}

}  // namespace

int Gl2Formats_Choose(bool screen16Bit, const std::function<bool(GLenum, bool)>& accepts, Gl2FormatTable* table) {
  GLenum* s = table->slot;
  for (GLenum& f : table->slot) f = 0;
  // The depth formats of the draw targets' own depth buffers: 16 bits as it
  // is; 24 bits, else 32, else 16; 32 bits, else 24, else 16. A depth
  // format counts only where the device renders with a buffer of it that
  // holds the bits asked for (a driver may grant fewer), so what is logged
  // is what a graph gets.
  const bool depth24 = accepts(GL_DEPTH_COMPONENT24, true), depth32 = accepts(GL_DEPTH_COMPONENT32, true);
  GLenum* depth = s + kGl2DepthSlot16;
  depth[0] = GL_DEPTH_COMPONENT16;
  depth[1] = depth24 ? GL_DEPTH_COMPONENT24 : depth32 ? GL_DEPTH_COMPONENT32 : GL_DEPTH_COMPONENT16;
  depth[2] = depth32 ? GL_DEPTH_COMPONENT32 : depth24 ? GL_DEPTH_COMPONENT24 : GL_DEPTH_COMPONENT16;
  Log_FormatWide(u"16bit Zバッファフォーマットは %s です", FormatName(depth[0]));
  Log_FormatWide(u"24bit Zバッファフォーマットは %s です", FormatName(depth[1]));
  Log_FormatWide(u"32bit Zバッファフォーマットは %s です", FormatName(depth[2]));
  // In the order the slots are filled: the colour slots (7 right after 6:
  // 8-bit colour, else slot 6's), those that follow the screen's depth, the
  // block-compressed kinds, then the channel and draw slots.
  const Candidates* c = kTable;
  const Candidates* const end = kTable + std::size(kTable);
  for (; c != end && c->required; ++c) {
    if (ChooseSlotFormat(*c, accepts, s) != 0) return -1;
    if (c->slot == 6) {
      // 32-bit colour keeps its fourth byte (as 32 bits with an unused
      // byte do): the trans colour a transfer writes as alpha 0 stays in
      // the texture, so a draw with trans leaves it out.
      s[7] = accepts(GL_RGBA8, false) ? GL_RGBA8 : accepts(GL_RGB8, false) ? GL_RGB8 : s[6];
      Log_FormatWide(u"32bit カラーフォーマットは %s です", FormatName(s[7]));
    }
  }
  s[0] = s[1] = screen16Bit ? s[6] : s[7];
  s[2] = s[3] = screen16Bit ? s[8] : s[9];
  s[4] = s[5] = screen16Bit ? s[10] : s[11];
  // Block-compressed kinds: the device's own when it has them, else they
  // are expanded into the alpha formats.
  s[12] = accepts(kDxt1, false) ? kDxt1 : s[10];
  s[13] = s[14] = accepts(kDxt3, false) ? kDxt3 : s[9];
  s[15] = s[16] = accepts(kDxt5, false) ? kDxt5 : s[9];
  static const char16_t kDigits[] = u"１２３４５";
  for (int kind = 0; kind < 5; ++kind) {
    const GLenum f = s[12 + kind];
    const bool blocks = f == kDxt1 || f == kDxt3 || f == kDxt5;
    std::u16string line = u"ＤＸＴ";
    line += kDigits[kind];
    line += u"テクスチャフォーマットは";
    if (blocks) {
      for (const char* c = FormatName(f); *c; ++c) line += static_cast<char16_t>(*c);
      line += u" です";
    } else {
      line += u"使えません";
    }
    Log_AddTextWide((line + u"\n").c_str());
  }
  for (; c != end; ++c) ChooseSlotFormat(*c, accepts, s);
  s[47] = screen16Bit ? s[33] : s[34];
  s[48] = screen16Bit ? s[10] : s[11];
  return 0;
}

const char* Gl2Formats_Name(GLenum format) { return FormatName(format); }

GLenum Gl2Formats_Explicit(int code) {
  static constexpr GLenum kCodes[23] = {0,          GL_RGB8,    GL_RGBA8,    GL_RGB8,     GL_RGB5,   GL_RGB5,
                                        GL_RGB5_A1, GL_RGBA4,   GL_R3_G3_B2, GL_RGBA8,    GL_RGB4,   GL_RGB10_A2,
                                        GL_RG16,    GL_RGBA8,   GL_RGB8,     GL_RGB10_A2, GL_RGBA16, GL_R16F,
                                        GL_RG16F,   GL_RGBA16F, GL_R32F,     GL_RG32F,    GL_RGBA32F};
  return code >= 1 && code <= 22 ? kCodes[code] : 0;
}

bool Gl2Formats_IsFloat(GLenum format) {
  switch (format) {
    case GL_R16F:
    case GL_RG16F:
    case GL_RGBA16F:
    case GL_R32F:
    case GL_RG32F:
    case GL_RGBA32F: return true;
    default: return false;
  }
}

}  // namespace DaDor
