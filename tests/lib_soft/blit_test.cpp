// Plain and stretched blits: the worked values, geometry and refusals.
#include "lib/soft/blend.h"
#include "tests/lib_soft/soft_fixture.h"

namespace soft_test {
namespace {

using namespace DaDor;
using soft::Pack16;

// RunDot turns the kind into flags on the source image: kPal sets palette, kAlpha sets alpha, and
// kDirect leaves both off.
enum Kind { kPal, kDirect, kAlpha };
enum Op { kPlain, kStretch };  // kStretch: the 1x1 source enlarged onto 2x1

// The tables fill this struct by position, so a field added or moved in the middle shifts the
// meaning of the rows. The source is a single dot and the destination starts out as dstDot, which
// leaves one value to compare.
struct DotCase {
  const char* what;
  Op op;
  // Type 0 has 16-bit dots, type 1 has 32-bit dots, and source and destination share it. For
  // kAlpha it also decides where alpha sits in srcDot: bits 24 to 31 for type 1, bits 16 to 23
  // above the colour for type 0.
  int ct;
  Kind kind;
  uint32_t srcDot;  // palette index for kPal (entry below)
  uint32_t palEntry;
  int trans;
  // For a palette source this is compared with the index, not with the colour: index 7 is skipped
  // when transColor is 7, although its entry is 0x00ABCDEF.
  uint32_t transColor;
  uint32_t dstDot;
  int mode, p;
  uint32_t bright;
  int blendFactor;  // -1 none, 0 or 255
  // The switch changes results, not only the path taken: adding 0x00010101 to itself at p = 255
  // gives 0x00020202 when it is on and 0x00000002 when it is off.
  bool packed;
  uint32_t want;
};

class BlitTest : public SoftTest {
 protected:
  // Builds both images, sets the drawing state, blits once and returns the first destination dot.
  // Mode, bright and the packed switch are set on each call, so a row does not inherit them from
  // the row before it. The blend image parameter is set only when a blend image is passed.
  uint32_t RunDot(const DotCase& c) {
    oracle::Img s = Plain(c.ct, 1, 1, c.srcDot);
    s.palette = c.kind == kPal;
    s.alpha = c.kind == kAlpha;
    s.transColor = c.transColor;
    if (s.palette) {
      // The other entries get a filler colour (0x3456 after masking for 16 bits), so that a draw
      // which looks up the wrong index shows in the result. srcDot must stay below 256, as it
      // indexes this table.
      s.pal.assign(256, 0x00123456 & (c.ct == 0 ? 0xFFFF : ~0u));
      s.pal[c.srcDot] = c.palEntry;
    }
    const int dw = c.op == kPlain ? 1 : 2;
    oracle::Img d = Plain(c.ct, dw, 1, c.dstDot);
    auto src = Make(s);
    auto dst = Make(d);
    std::unique_ptr<Image> blend;
    if (c.blendFactor >= 0) {
      // The single blend dot is 7, so the factor applied is whatever the parameter below assigns
      // to entry 7. Without a blend image the pointer stays null and null is passed on.
      blend = Make(Plain(2, 1, 1, 7));
      if (c.blendFactor == 255)
        MemImg_SetBlendImageParam(0, 0);  // every entry 255
      else
        MemImg_SetBlendImageParam(255, 0);  // entry 7 is 0
    }
    MemImg_SetBlendMode(c.mode, c.p);
    MemImg_SetBright(c.bright);
    MemImg_SetUsePackedBytes(c.packed);
    const MEMIMG* bl = blend ? &blend->m : nullptr;
    if (c.op == kPlain) {
      MemImg_Blit(&dst->m, &src->m, 0, 0, c.trans, bl);
    } else {
      // Right and bottom are exclusive, so this covers exactly the two dots of the destination.
      // The width has to differ from the source's, because a rectangle of the source's own size
      // gives the plain blit's result.
      MemImgRect r{0, 0, 2, 1};
      MemImg_BlitStretched(&dst->m, &src->m, &r, c.trans, bl);
    }
    oracle::Img out = Read(dst->m, d);
    // Both dots come from the same source dot and start from the same value, so they must agree.
    // This is what allows returning only the first.
    if (c.op == kStretch) {
      EXPECT_EQ(out.dots[0], out.dots[1]) << c.what;
    }
    return out.dots[0];
  }
};

// Full brightness means no tint at all, not a multiplication by 255: a scale of 255 * 255 >> 8
// would turn white into 254, yet an opaque copy returns its dot unchanged.
constexpr uint32_t kOff = 0x00FFFFFF;

TEST_F(BlitTest, WorkedDots32) {
  // At p = 128 the plain blit halves each side before adding, so 1 and 1 give 0 + 0 = 0, while p =
  // 127 mixes them and keeps 1. The stretched blit has no such shortcut and gives 1 at 128 as
  // well. A source with alpha is copied whole when the trans flag is clear and bright is off. With
  // bright on it is mixed: blue 0x30 becomes 48 * 254 >> 8 = 47, then 47 * 128 >> 8 = 23, which is
  // 0x17.
  const DotCase cases[] = {
      {"halving p=128", kPlain, 1, kDirect, 0x00010101, 0, 0, 0, 0x00010101, 1, 128, kOff, -1, true, 0x00000000},
      {"mix p=127", kPlain, 1, kDirect, 0x00010101, 0, 0, 0, 0x00010101, 1, 127, kOff, -1, true, 0x00010101},
      {"stretch p=128 mixes", kStretch, 1, kDirect, 0x00010101, 0, 0, 0, 0x00010101, 1, 128, kOff, -1, true,
       0x00010101},
      {"add p=255 packed", kPlain, 1, kDirect, 0x00010101, 0, 0, 0, 0x00010101, 2, 255, kOff, -1, true, 0x00020202},
      {"add p=255 unpacked", kPlain, 1, kDirect, 0x00010101, 0, 0, 0, 0x00010101, 2, 255, kOff, -1, false, 0x00000002},
      {"add p=255 palette", kPlain, 1, kPal, 3, 0x00010101, 0, 0, 0x00010101, 2, 255, kOff, -1, true, 0x00020202},
      {"add under bright FE", kPlain, 1, kDirect, 0x00000002, 0, 0, 0, 0x000000FF, 2, 255, 0x00FEFEFE, -1, true,
       0x000001FF},
      {"sub p=1", kPlain, 1, kDirect, 0x00808080, 0, 0, 0, 0x12345678, 3, 1, kOff, -1, true, 0x00355778},
      {"sub p=255 packed", kPlain, 1, kDirect, 0x00010101, 0, 0, 0, 0x00808080, 3, 255, kOff, -1, true, 0x007F7F7F},
      {"sub p=255 unpacked", kPlain, 1, kDirect, 0x00010101, 0, 0, 0, 0x00808080, 3, 255, kOff, -1, false, 0x0081817F},
      {"stretch sub p=255 packed", kStretch, 1, kDirect, 0x00010101, 0, 0, 0, 0x00808080, 3, 255, kOff, -1, true,
       0x007F7F7F},
      {"add p=0 nothing", kPlain, 1, kDirect, 0x00FFFFFF, 0, 0, 0, 0x00123456, 2, 0, kOff, -1, true, 0x00123456},
      {"sub p=0 nothing (palette)", kPlain, 1, kPal, 1, 0x00FFFFFF, 0, 0, 0x00123456, 3, 0, kOff, -1, true, 0x00123456},
      {"mode 4 alpha 0 trans clear", kPlain, 1, kAlpha, 0x00FFFFFF, 0, 0, 0, 0x44808080, 4, 0, kOff, -1, true,
       0x44000000},
      {"mode 4 alpha 0 trans set", kPlain, 1, kAlpha, 0x00FFFFFF, 0, 1, 0, 0x44808080, 4, 0, kOff, -1, true,
       0x44808080},
      {"mode 0 alpha 255 trans set", kPlain, 1, kAlpha, 0xFF102030, 0, 1, 0, 0x44000000, 0, 0, kOff, -1, true,
       0xFF102030},
      {"mode 0 alpha 128 trans set", kPlain, 1, kAlpha, 0x80102030, 0, 1, 0, 0x44000000, 0, 0, kOff, -1, true,
       0x44081018},
      {"mode 0 alpha 128 trans clear", kPlain, 1, kAlpha, 0x80102030, 0, 0, 0, 0x44000000, 0, 0, kOff, -1, true,
       0x80102030},
      {"mode 0 alpha 128 bright on", kPlain, 1, kAlpha, 0x80102030, 0, 0, 0, 0x44000000, 0, 0, 0x00FFFFFE, -1, true,
       0x44081017},
      {"stretch alpha 255 trans clear", kStretch, 1, kAlpha, 0xFFFFFFFF, 0, 0, 0, 0x00000000, 0, 0, kOff, -1, true,
       0x00FEFEFE},
      {"stretch alpha 255 trans set", kStretch, 1, kAlpha, 0xFFFFFFFF, 0, 1, 0, 0x00000000, 0, 0, kOff, -1, true,
       0xFFFFFFFF},
      {"blend factor 0", kPlain, 1, kDirect, 0x00FFFFFF, 0, 0, 0, 0x00000000, 0, 0, kOff, 0, true, 0x00000000},
      {"blend factor 255", kPlain, 1, kDirect, 0x00FFFFFF, 0, 0, 0, 0x00000000, 0, 0, kOff, 255, true, 0x00FEFEFE},
      {"mode 1 p=255 with blend", kPlain, 1, kDirect, 0x00FFFFFF, 0, 0, 0, 0x00000000, 1, 255, kOff, 255, true,
       0x00FEFEFE},
      {"mode 1 p=0 with blend", kPlain, 1, kDirect, 0x00FFFFFF, 0, 0, 0, 0x00000000, 1, 0, kOff, 255, true, 0x00000000},
      {"trans colour skips", kPlain, 1, kDirect, 0x00FF00FF, 0, 1, 0x00FF00FF, 0x00000000, 0, 0, kOff, -1, true,
       0x00000000},
      {"top byte differs: drawn", kPlain, 1, kDirect, 0xFFFF00FF, 0, 1, 0x00FF00FF, 0x00000000, 0, 0, kOff, -1, true,
       0xFFFF00FF},
      {"trans flag 2 skips", kPlain, 1, kDirect, 0x00FF00FF, 0, 2, 0x00FF00FF, 0x00000000, 0, 0, kOff, -1, true,
       0x00000000},
      {"palette trans FFFF", kPlain, 1, kPal, 7, 0x00ABCDEF, 1, 0xFFFF, 0x00000000, 0, 0, kOff, -1, true, 0x00ABCDEF},
      {"palette trans 7", kPlain, 1, kPal, 7, 0x00ABCDEF, 1, 7, 0x00000000, 0, 0, kOff, -1, true, 0x00000000},
      {"flat bright source FE", kPlain, 1, kDirect, 0x00FFFFFF, 0, 0, 0, 0x55000000, 0, 0, 0x00FFFFFE, -1, true,
       0x55FFFFFE},
  };
  for (const auto& c : cases) EXPECT_EQ(RunDot(c), c.want) << c.what;
}

TEST_F(BlitTest, WorkedDots16) {
  const uint32_t white = 0xFFFF;
  // Rounding depends on direction: a stretched mix at 128 moves 31 * 128 / 256 = 15 steps from the
  // destination, so black towards white ends at 15 and white towards black at 31 - 15 = 16. Alpha
  // is applied before bright, and the order shows: red 3 gives 3 * 128 >> 8 = 1, then 1 * 200 >> 8
  // = 0, whereas tinting first would leave 1. The transparent colour is compared in full width, so
  // 0x11234 does not match the dot 0x1234.
  const DotCase cases[] = {
      {"halving p=128", kPlain, 0, kDirect, white, 0, 0, 0, 0, 1, 128, kOff, -1, true, 0x7BEF},
      {"level 31", kPlain, 0, kDirect, white, 0, 0, 0, 0, 1, 127, kOff, -1, true, Pack16(15, 31, 15)},
      {"level 32", kPlain, 0, kDirect, white, 0, 0, 0, 0, 1, 129, kOff, -1, true, Pack16(15, 32, 15)},
      {"stretch p=128 difference mix", kStretch, 0, kDirect, white, 0, 0, 0, 0, 1, 128, kOff, -1, true, 0x7BEF},
      {"stretch p=128 toward black", kStretch, 0, kDirect, 0, 0, 0, 0, white, 1, 128, kOff, -1, true,
       Pack16(16, 32, 16)},
      {"blend factor 255", kStretch, 0, kDirect, white, 0, 0, 0, 0, 0, 0, kOff, 255, true, Pack16(30, 62, 30)},
      {"mode 4 no weights", kStretch, 0, kDirect, white, 0, 0, 0, white, 4, 0, kOff, -1, true, Pack16(30, 62, 30)},
      {"alpha 255 trans clear", kStretch, 0, kAlpha, 0x00FFFFFF, 0, 0, 0, 0, 0, 0, kOff, -1, true, Pack16(30, 62, 30)},
      {"alpha 255 trans set", kStretch, 0, kAlpha, 0x00FFFFFF, 0, 1, 0, 0, 0, 0, kOff, -1, true, white},
      {"plain alpha trans clear copies", kPlain, 0, kAlpha, 0x0080FFFF, 0, 0, 0, 0, 0, 0, kOff, -1, true, white},
      {"alpha 0 mode 4", kPlain, 0, kAlpha, 0x0000FFFF, 0, 0, 0, Pack16(2, 17, 20), 4, 9, kOff, -1, true, 0},
      {"alpha 0 mode 3", kPlain, 0, kAlpha, 0x0000FFFF, 0, 0, 0, Pack16(2, 17, 20), 3, 9, kOff, -1, true,
       Pack16(3, 16, 20)},
      {"alpha 0 mode 0 (stretch)", kStretch, 0, kAlpha, 0x0000FFFF, 0, 0, 0, Pack16(2, 17, 20), 0, 9, kOff, -1, true,
       Pack16(2, 17, 20)},
      {"alpha 0 mode 1", kPlain, 0, kAlpha, 0x0000FFFF, 0, 0, 0, Pack16(2, 17, 20), 1, 9, kOff, -1, true,
       Pack16(2, 17, 20)},
      {"alpha 0 mode 2", kPlain, 0, kAlpha, 0x0000FFFF, 0, 0, 0, Pack16(2, 17, 20), 2, 9, kOff, -1, true,
       Pack16(2, 17, 20)},
      {"alpha 0 mode 10", kPlain, 0, kAlpha, 0x0000FFFF, 0, 0, 0, Pack16(2, 17, 20), 10, 9, kOff, -1, true,
       Pack16(2, 17, 20)},
      {"alpha 0 mode 11", kPlain, 0, kAlpha, 0x0000FFFF, 0, 0, 0, Pack16(2, 17, 20), 11, 9, kOff, -1, true,
       Pack16(2, 17, 20)},
      {"alpha 0 trans set mode 4", kPlain, 0, kAlpha, 0x0000FFFF, 0, 1, 0, Pack16(2, 17, 20), 4, 9, kOff, -1, true,
       Pack16(2, 17, 20)},
      {"alpha before bright", kPlain, 0, kAlpha, 0x00800000 | Pack16(3, 0, 0), 0, 0, 0, 0, 2, 255, 0x00C8FFFF, -1, true,
       0},
      {"bright blue 254", kPlain, 0, kDirect, white, 0, 0, 0, 0, 0, 0, 0x00FFFFFE, -1, true, Pack16(31, 63, 30)},
      {"mode 10 p=255", kStretch, 0, kDirect, 0, 0, 0, 0, 0x1234, 10, 255, kOff, -1, true, white},
      {"fast add loses green low bit", kPlain, 0, kDirect, 0x0020, 0, 0, 0, 0, 2, 255, kOff, -1, true, 0},
      {"kernel add keeps it", kPlain, 0, kAlpha, 0x00FF0020, 0, 1, 0, 0, 2, 255, kOff, -1, true, 0x0020},
      {"trans above FFFF never matches", kPlain, 0, kDirect, 0x1234, 0, 1, 0x11234, 0, 0, 0, kOff, -1, true, 0x1234},
      {"mode 10 skips trans colour", kPlain, 0, kDirect, 0x1234, 0, 1, 0x1234, 0x5555, 10, 255, kOff, -1, true, 0x5555},
      {"mode 10 complements the rest", kPlain, 0, kDirect, 0x1234, 0, 1, 0x4321, 0x5555, 10, 255, kOff, -1, true,
       0xEDCB},
  };
  for (const auto& c : cases) EXPECT_EQ(RunDot(c), c.want) << c.what;
}

TEST_F(BlitTest, AlphaZeroWithTransFlagLeavesTheDotInEveryMode) {
  for (int ct : {0, 1})
    for (int mode : {0, 1, 2, 3, 4, 10, 11})
      for (Op op : {kPlain, kStretch}) {
        // The channels all differ and the 32-bit dot has a nonzero top byte, so a draw that clears
        // that byte or swaps channels cannot pass as unchanged.
        const uint32_t dot = ct ? 0x44332211u : Pack16(2, 17, 20);
        // The parameter 77 avoids the special values 0, 128 and 255, so the modes that use it run
        // their general arithmetic. RunDot does not read the last field, which is filled in here
        // only to complete the row.
        DotCase c{"alpha 0, trans 1",
                  op,
                  ct,
                  kAlpha,
                  ct ? 0x00FFFFFFu : 0x0000FFFFu,
                  0,
                  1,
                  0,
                  dot,
                  mode,
                  77,
                  kOff,
                  -1,
                  true,
                  dot};
        EXPECT_EQ(RunDot(c), dot) << "ct " << ct << " mode " << mode << " op " << op;
        // Alpha 255 with the trans flag draws as a source without alpha.
        DotCase opaque = c;
        // Full alpha goes into the top byte for 32 bits and into bits 16 to 23 for 16 bits, where
        // the colour takes up the low half.
        opaque.srcDot = ct ? 0xFF102030u : 0x00FF0000u | Pack16(3, 40, 7);
        // RunDot sets mode and parameter in the library, so the copy handed to the oracle needs
        // the same two values, or the two sides would compute different draws.
        oracle::State st = st_;
        st.mode = mode;
        st.param = 77;
        // The kernel takes the colour alone, so the alpha above the 16-bit dot is cut off. The
        // 32-bit dot keeps its top byte.
        const uint32_t colour = ct ? opaque.srcDot : (opaque.srcDot & 0xFFFF);
        EXPECT_EQ(RunDot(opaque), oracle::DotKernel(ct, mode, dot, colour, -1, -1, false, st))
            << "opaque ct " << ct << " mode " << mode;
      }
}

TEST_F(BlitTest, ModesTenAndElevenAtZeroParameterRunButChangeNothing) {
  for (int ct : {0, 1})
    for (int mode : {10, 11}) {
      const uint32_t dot = ct ? 0x44332211u : 0x5A5Au;
      // Bright is at half here, so the source is tinted. The dot has to stay as it was even then,
      // including the top byte 0x44.
      DotCase c{"p = 0",    kPlain, ct,   kDirect, 0x00ABCDEFu & (ct ? ~0u : 0xFFFFu), 0, 0, 0, dot, mode, 0,
                0x00808080, -1,     true, dot};
      EXPECT_EQ(RunDot(c), dot);
      c.op = kStretch;
      EXPECT_EQ(RunDot(c), dot);
    }
}

TEST_F(BlitTest, TransFlagIsIgnoredWhenTheSourceSwitchIsOff) {
  for (Op op : {kPlain, kStretch}) {
    oracle::Img s = Plain(1, 1, 1, 0x00FF00FF);
    s.transColor = 0x00FF00FF;
    // The dot equals the transparent colour and the call passes the trans flag, which would
    // normally skip it. Only this switch on the source lets it through, so the flag and the switch
    // must both be on for a skip.
    s.useTrans = false;
    oracle::Img d = Plain(1, op == kPlain ? 1 : 2, 1, 0);
    auto src = Make(s);
    auto dst = Make(d);
    MemImg_SetBlendMode(0, 0);
    MemImgRect r{0, 0, 2, 1};
    if (op == kPlain)
      MemImg_Blit(&dst->m, &src->m, 0, 0, 1, nullptr);
    else
      MemImg_BlitStretched(&dst->m, &src->m, &r, 1, nullptr);
    EXPECT_EQ(Read(dst->m, d).dots[0], 0x00FF00FFu);
  }
}

TEST_F(BlitTest, SourceOutsideTheDrawAreaDrawsNothing) {
  oracle::Img s = Plain(1, 2, 2, 0x00FFFFFF);
  oracle::Img d = Plain(1, 8, 8, 0);
  auto src = Make(s);
  auto dst = Make(d);
  // The cases touch the edges of this area. A 2x2 source at 0,0 ends at column 2, where the area
  // begins, and one at 6,3 starts at column 6, its exclusive right edge. A bound that is off by
  // one would draw.
  MemImgRect area{2, 2, 6, 6};
  MemImg_SetDrawArea(&area);
  for (int mode : {0, 1, 2, 3, 4, 10, 11}) {
    // With 200 the modes that do nothing at parameter 0 have work to do, so only clipping can keep
    // the dots unchanged.
    MemImg_SetBlendMode(mode, 200);
    MemImg_Blit(&dst->m, &src->m, 0, 0, 0, nullptr);
    MemImg_Blit(&dst->m, &src->m, 6, 3, 0, nullptr);
    MemImgRect r{7, 0, 9, 9};
    MemImg_BlitStretched(&dst->m, &src->m, &r, 0, nullptr);
  }
  EXPECT_EQ(Read(dst->m, d).dots, d.dots);
}

// At full parameter two 16-bit dots are added as one 32-bit value. Red 31 + 31 overflows out of
// bit 15 of the first dot into bit 16, the lowest blue bit of the second, which becomes Pack16(31,
// 0, 1). The second dot's own carry leaves the value. Pairing that starts at another dot would
// move the stray blue bit.
TEST_F(BlitTest, TwoDotAddPairsFromTheFirstDotOfTheRow) {
  oracle::Img s = Plain(0, 3, 1, 0xF800);
  oracle::Img d = Plain(0, 3, 1, 0xF800);
  auto src = Make(s);
  auto dst = Make(d);
  MemImg_SetBlendMode(2, 255);
  MemImg_Blit(&dst->m, &src->m, 0, 0, 0, nullptr);
  oracle::Img out = Read(dst->m, d);
  EXPECT_EQ(out.dots[0], 0xF800u);
  EXPECT_EQ(out.dots[1], Pack16(31, 0, 1));
  EXPECT_EQ(out.dots[2], 0xF800u);  // the odd last dot alone
}

TEST_F(BlitTest, RefusalsDrawNothing) {
  oracle::Img s = Plain(1, 2, 2, 0x00FFFFFF);
  auto src = Make(s);
  // Tries both the plain and the stretched call on a fresh destination, so each refusal must hold
  // on both paths. The 4x4 rectangle enlarges the 2x2 source and covers the whole destination.
  auto check = [&](const char* what, const oracle::Img& dimg, const MEMIMG* source, int mode, int p) {
    auto dst = Make(dimg);
    MemImg_SetBlendMode(mode, p);
    MemImg_Blit(&dst->m, source, 0, 0, 0, nullptr);
    MemImgRect r{0, 0, 4, 4};
    MemImg_BlitStretched(&dst->m, source, &r, 0, nullptr);
    EXPECT_EQ(Read(dst->m, dimg).dots, dimg.dots) << what;
  };
  const oracle::Img d32 = Plain(1, 4, 4, 0x00123456);
  // At 128 the parameter gives no reason to refuse, so the mode alone must stop the draw.
  for (int mode : {5, 6, 7, 8, 9, 12, -1, 1000}) check("mode without work", d32, &src->m, mode, 128);
  for (int mode : {1, 2, 3}) check("p = 0", d32, &src->m, mode, 0);
  oracle::Img d16 = Plain(0, 4, 4, 0x1234);
  check("colour types differ", d16, &src->m, 0, 0);
  oracle::Img dpal = d32;
  dpal.palette = true;
  dpal.pal.assign(256, 0);
  // The dots become valid indices into the 256 entries, so that only the palette flag sets this
  // destination apart.
  for (auto& v : dpal.dots) v = 3;
  check("palette destination", dpal, &src->m, 0, 0);
  oracle::Img dalpha = d32;
  dalpha.alpha = true;
  check("alpha destination", dalpha, &src->m, 0, 0);
  // A blend image smaller than the source would be read past its end.
  auto small = Make(Plain(2, 1, 1, 0));
  // This case stands outside the helper because the helper passes a null blend image.
  auto dst = Make(d32);
  MemImg_SetBlendMode(0, 0);
  MemImg_Blit(&dst->m, &src->m, 0, 0, 0, &small->m);
  EXPECT_EQ(Read(dst->m, d32).dots, d32.dots);
}

TEST_F(BlitTest, ModeOneAtFullParameterEqualsModeZero) {
  oracle::Img s = Plain(1, 3, 2);
  s.alpha = true;
  // The alphas cover both ends and the middle: 0, 1, 0x7F, 0x80, 0xFE and 0xFF, where rounding or
  // a shortcut could part the two modes.
  s.dots = {0x00112233, 0x80445566, 0xFF778899, 0x01AABBCC, 0xFEDDEEFF, 0x7F010203};
  for (int trans : {0, 1})
    for (uint32_t bright : {0x00FFFFFFu, 0x00808080u}) {
      auto src = Make(s);
      oracle::Img d = Plain(1, 3, 2, 0x11223344);
      auto a = Make(d), b = Make(d);
      MemImg_SetBright(bright);
      // The odd parameter shows that mode 0 ignores it. If it counted, this draw would differ from
      // mode 1 at 255.
      MemImg_SetBlendMode(0, 17);
      MemImg_Blit(&a->m, &src->m, 0, 0, trans, nullptr);
      MemImg_SetBlendMode(1, 255);
      MemImg_Blit(&b->m, &src->m, 0, 0, trans, nullptr);
      EXPECT_EQ(Read(a->m, d).dots, Read(b->m, d).dots);
    }
}

TEST_F(BlitTest, ClippedBlitReadsSourceAndBlendImageFromTheFourthColumn) {
  oracle::Img s = Plain(1, 6, 1);
  for (int i = 0; i < 6; ++i) s.dots[i] = 0x00FFFFFF;
  oracle::Img bl = Plain(2, 6, 1);
  // The values run 0, 51, 102, 153, 204, 255, so each column has its own factor and the result
  // tells which column was read.
  for (int i = 0; i < 6; ++i) bl.dots[i] = static_cast<uint32_t>(i * 51);
  auto src = Make(s);
  auto blend = Make(bl);
  oracle::Img d = Plain(1, 3, 1, 0);
  auto dst = Make(d);
  MemImg_SetBlendImageParam(128, 255);  // factor = blend value
  MemImg_SetBlendMode(0, 0);
  // Starting at -3 cuts three columns off the left, and the blend image must skip the same three.
  // The first dot is then 255 * 153 / 256 = 152; reading the blend image from its column 0 would
  // give 0.
  MemImg_Blit(&dst->m, &src->m, -3, 0, 0, &blend->m);
  oracle::Img out = Read(dst->m, d);
  for (int j = 0; j < 3; ++j) EXPECT_EQ(out.dots[j] & 0xFF, static_cast<uint32_t>(255 * (3 + j) * 51 / 256)) << j;
}

// Stretched geometry: which source column each destination dot shows.
class StretchGeometry : public SoftTest {
 protected:
  // Draws a one-line source whose dots carry their column number plus one, then subtracts one
  // again. An untouched destination dot is 0 and so comes back as -1, apart from column 0. This
  // works only while the blend mode copies dots unchanged.
  std::vector<int> Columns(int sw, MemImgRect r, MemImgRect area, int dw) {
    oracle::Img s = Plain(1, sw, 1);
    for (int i = 0; i < sw; ++i) s.dots[i] = static_cast<uint32_t>(i + 1);
    oracle::Img d = Plain(1, dw, 1, 0);
    auto src = Make(s);
    auto dst = Make(d);
    MemImg_SetDrawArea(&area);
    MemImg_BlitStretched(&dst->m, &src->m, &r, 0, nullptr);
    std::vector<int> cols;
    for (uint32_t v : Read(dst->m, d).dots) cols.push_back(static_cast<int>(v) - 1);
    return cols;
  }
};

TEST_F(StretchGeometry, SamplesTheWrittenColumns) {
  // The column for offset j is j * 65536 / X, where X is the width * 65536 / source width, both
  // rounded down. For 3 into 7, X is 152917: offset 2 gives 0.86, so column 0, and offset 3 gives
  // 1.28, so column 1.
  EXPECT_EQ(Columns(3, {0, 0, 7, 1}, {0, 0, 7, 1}, 7), (std::vector<int>{0, 0, 0, 1, 1, 2, 2}));
  EXPECT_EQ(Columns(4, {0, 0, 2, 1}, {0, 0, 2, 1}, 2), (std::vector<int>{0, 2}));
  EXPECT_EQ(Columns(8, {0, 0, 4, 1}, {0, 0, 4, 1}, 4), (std::vector<int>{0, 2, 4, 6}));
  EXPECT_EQ(Columns(4, {4, 0, 0, 1}, {0, 0, 4, 1}, 4), (std::vector<int>{3, 2, 1, 0}));  // mirrored, own size
  EXPECT_EQ(Columns(3, {0, 0, 0, 1}, {0, 0, 3, 1}, 3), (std::vector<int>{-1, -1, -1}));  // no width
  EXPECT_EQ(Columns(3, {5, 0, 8, 1}, {0, 0, 3, 1}, 3), (std::vector<int>{-1, -1, -1}));  // outside the area
}

TEST_F(StretchGeometry, ReductionSamplesEveryOtherColumnInEveryMode) {
  oracle::Img s = Plain(1, 8, 1);
  for (int i = 0; i < 8; ++i) s.dots[i] = 0x00102030u * static_cast<uint32_t>(i + 1);
  auto src = Make(s);
  // At 128 the parameter reaches the halving case that only the plain blit has, and at 255 the
  // full-strength shortcuts. A reduction must follow the stretched rules at both.
  for (int mode : {0, 1, 2, 3, 4, 10, 11})
    for (int p : {128, 255}) {
      oracle::Img d = Plain(1, 4, 1, 0x00804020);
      auto dst = Make(d);
      MemImg_SetBlendMode(mode, p);
      MemImgRect r{0, 0, 4, 1};
      MemImg_BlitStretched(&dst->m, &src->m, &r, 0, nullptr);
      // The same as drawing source columns 0, 2, 4 and 6 one by one.
      oracle::Img want = d;
      for (int j = 0; j < 4; ++j) {
        oracle::Img one = Plain(1, 1, 1, s.dots[static_cast<size_t>(2 * j)]);
        // The cell starts from the destination's own dot, since the blending modes need the old
        // value as well as the source.
        oracle::Img cell = Plain(1, 1, 1, want.dots[static_cast<size_t>(j)]);
        oracle::State st = st_;
        st.mode = mode;
        st.param = p;
        oracle::BlitStretched(cell, one, {1, 0, 0, 1}, 0, nullptr, st);  // mirrored: the stretched path
        want.dots[static_cast<size_t>(j)] = cell.dots[0];
      }
      EXPECT_EQ(Read(dst->m, d).dots, want.dots) << "mode " << mode << " p " << p;
    }
}

TEST_F(StretchGeometry, ClippingKeepsTheSampling) {
  // 4 -> 10 from L = -5: the first visible dot samples column 2.
  std::vector<int> c = Columns(4, {-5, 0, 5, 1}, {0, 0, 5, 1}, 5);
  // Here X is 10 * 65536 / 4 = 163840, and the five hidden dots give 5 * 65536 / X = 2. Restarting
  // at the visible edge would give column 0.
  EXPECT_EQ(c[0], 2);
  // Mirrored into x1 = 10, x2 = 0 with the area from 3: column 4 - 1 - 1.
  c = Columns(4, {10, 0, 0, 1}, {3, 0, 10, 1}, 10);
  EXPECT_EQ(c[3], 2);
  // A dot left of the area is not drawn, although the rectangle covers it.
  EXPECT_EQ(c[0], -1);
}

TEST_F(StretchGeometry, LargeOffsetsDoNotOverflow) {
  // A rectangle from -40000 to 40000 over a 4-dot source: offsets beyond
  // 32768 make the 32-bit products overflow; the sampling stays in range.
  std::vector<int> c = Columns(4, {-40000, 0, 40000, 1}, {0, 0, 8, 1}, 8);
  // The hidden offset of 40000 is half of the 80000 dots, so sampling starts at column 2. Each
  // column covers 20000 dots, so all eight visible ones show the same.
  for (int v : c) EXPECT_EQ(v, 2);
  c = Columns(4, {40000, 0, -40000, 1}, {0, 0, 8, 1}, 8);
  // Mirroring counts from the other end: 4 - 1 - 2 = 1.
  for (int v : c) EXPECT_EQ(v, 1);
}

TEST_F(StretchGeometry, WideSourcesNeverReadPastTheirEnd) {
  // 67266 columns into 39: the 16.16 step rounds down so far that the last
  // dot would sample column 67307. The call draws nothing instead.
  std::vector<int> c = Columns(67266, {0, 0, 39, 1}, {0, 0, 39, 1}, 39);
  // The step is 39 * 65536 / 67266, rounded down to 37, and the last dot would need 38 * 65536 /
  // 37 = 67307. The whole call is refused, so even the dots that would stay in range are left
  // alone.
  for (int v : c) EXPECT_EQ(v, -1);
  // More than 65536 source columns per destination dot: no usable step.
  c = Columns(140000, {0, 0, 2, 1}, {0, 0, 2, 1}, 2);
  // 2 * 65536 / 140000 rounds down to 0, which cannot serve as a divisor.
  for (int v : c) EXPECT_EQ(v, -1);
  // Inside the limits the sampling follows the step: X = 1, dot 1 samples
  // column 65536.
  c = Columns(70000, {0, 0, 2, 1}, {0, 0, 2, 1}, 2);
  EXPECT_EQ(c, (std::vector<int>{0, 65536}));
}

TEST_F(StretchGeometry, UnscaledRectangleIsThePlainBlit) {
  oracle::Img s = Plain(0, 3, 2);
  s.dots = {0x1111, 0x2222, 0x3333, 0x4444, 0x5555, 0x6666};
  s.transColor = 0x3333;
  auto src = Make(s);
  for (int mode : {0, 1, 2, 3}) {
    MemImg_SetBlendMode(mode, 200);
    oracle::Img d = Plain(0, 5, 4, 0x0842);
    auto a = Make(d), b = Make(d);
    MemImg_Blit(&a->m, &src->m, 1, 1, 1, nullptr);
    // This is 3 by 2, the source's own size, placed at the same 1,1 as the plain call. Changing
    // either corner alone would turn it into a real stretch.
    MemImgRect r{1, 1, 4, 3};
    MemImg_BlitStretched(&b->m, &src->m, &r, 1, nullptr);
    EXPECT_EQ(Read(a->m, d).dots, Read(b->m, d).dots) << mode;
  }
}

TEST_F(BlitTest, PaletteIndexPastTheCountDoesNotDependOnEarlierCalls) {
  // Two palette images whose entry 9 differs; both claim 4 entries in use.
  // Whatever was drawn before, index 9 draws the source's own entry.
  for (int ct : {0, 1}) {
    oracle::Img a = Plain(ct, 1, 1, 9), b = Plain(ct, 1, 1, 9);
    a.palette = b.palette = true;
    a.pal.assign(256, ct ? 0x00AAAAAA : 0xAAAA);
    b.pal.assign(256, ct ? 0x00555555 : 0x5555);
    auto sa = Make(a), sb = Make(b);
    // The count says 4 while the table holds 256 entries, so index 9 lies past the count but still
    // within the table.
    sa->m.base->paletteCount = sb->m.base->paletteCount = 4;
    for (int mode : {0, 1, 2, 3}) {
      // Subtracting from black would bottom out for both palettes and hide a wrong entry, so mode
      // 3 starts from white. The other modes start from black.
      oracle::Img d = Plain(ct, 1, 1, mode == 3 ? (ct ? 0x00FFFFFF : 0xFFFF) : 0);
      auto scratch = Make(d), out = Make(d);
      MemImg_SetBlendMode(mode, mode == 1 ? 128 : 255);
      // This draw comes first on purpose: anything the library keeps from the first palette would
      // show up in the second draw. Its own result is not read.
      MemImg_Blit(&scratch->m, &sa->m, 0, 0, 0, nullptr);
      MemImg_Blit(&out->m, &sb->m, 0, 0, 0, nullptr);
      oracle::Img want = d;
      oracle::State st = st_;
      st.mode = mode;
      st.param = mode == 1 ? 128 : 255;
      oracle::Blit(want, b, 0, 0, 0, nullptr, st);
      EXPECT_EQ(Read(out->m, d).dots, want.dots) << "ct " << ct << " mode " << mode;
      if (mode == 0) {
        // A written value checks the oracle itself, so that both sides cannot be wrong in the same
        // way.
        EXPECT_EQ(want.dots[0], ct ? 0x00555555u : 0x5555u);
      }
    }
  }
}

}  // namespace
}  // namespace soft_test
