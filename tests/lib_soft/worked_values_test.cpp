// The worked values of the kernels, the tables and the draw state, as tables.
#include "lib/soft/blend.h"
#include "tests/lib_soft/soft_fixture.h"

namespace soft_test {
namespace {

using namespace DaDor;

// Pins kernels, lookup tables and draw-state helpers to exact results, rounding and disturbed low
// bits included, so a kernel that is arithmetically closer still fails. Kernels and tables are
// checked directly, while the ramp and bright tests first call a setter and then read the shared
// state it changed, so each check must follow its own setter. Failures are non-fatal, so one wrong
// row does not hide the rest.
class WorkedValues : public SoftTest {};

// The operand order matters for the subtractions, which take v from d.
struct WholeDotCase {
  const char* what;
  uint32_t (*fn)(uint32_t, uint32_t);
  uint32_t d, v, want;
};

TEST_F(WorkedValues, WholeDotKernels) {
  // Neighbouring channels share bits, which explains the odd results. In the 16-bit add, greens 32
  // + 32 overflow 63: the carry lands in red's low bit and green stops at 62, while 33 + 32 gets
  // 63 because the odd low bit is ORed back. In the 16-bit subtract, 10 - 5 in red gives 7: 5
  // loses its low bit, 10 - 4 = 6, and the low bit is then set.
  const WholeDotCase cases[] = {
      {"add: red saturates, carry to top", soft::SatAdd32, 0x00FF0000, 0x00FF0000, 0x01FF0000},
      {"add: blue saturates, green low bit", soft::SatAdd32, 0x000000FF, 0x00000001, 0x000001FF},
      {"add: red F0 + 20", soft::SatAdd32, 0x00F00000, 0x00200000, 0x01FF0000},
      {"add: low bits ORed", soft::SatAdd32, 0x00010101, 0x00010101, 0x00010102},
      {"short add: no low-bit OR", soft::SatAddShort32, 0x00010101, 0x00010101, 0x00000002},
      {"byte add", soft::ByteAdd32, 0x00010101, 0x00010101, 0x00020202},
      {"sub: from FF000000", soft::SatSub32, 0xFF000000, 0x00000001, 0x00010000},
      {"sub: 0 - 0", soft::SatSub32, 0, 0, 0x00010100},
      {"sub: equal", soft::SatSub32, 0x00808080, 0x00808080, 0x00010100},
      {"sub: 80 - 01", soft::SatSub32, 0x00808080, 0x00010101, 0x0081817F},
      {"byte sub: 80 - 01", soft::ByteSub32, 0x00808080, 0x00010101, 0x007F7F7F},
      {"sub: p=1 rewrites low bits and top", soft::SatSub32, 0x12345678, 0x00000000, 0x00355778},
      {"halving", soft::Half32, 0x00010101, 0x00010101, 0x00000000},
      {"16 add: greens 32+32", soft::SatAdd16, soft::Pack16(0, 32, 0), soft::Pack16(0, 32, 0), soft::Pack16(1, 62, 0)},
      {"16 add: greens 33+32", soft::SatAdd16, soft::Pack16(0, 33, 0), soft::Pack16(0, 32, 0), soft::Pack16(1, 63, 0)},
      {"16 short add: lost green low bit", soft::SatAddShort16, 0, 0x0020, 0},
      {"16 sub: 0 - 0", soft::SatSub16, 0, 0, soft::Pack16(1, 0, 0)},
      {"16 sub: (10,20,10)-(5,5,5)", soft::SatSub16, soft::Pack16(10, 20, 10), soft::Pack16(5, 5, 5),
       soft::Pack16(7, 16, 5)},
      {"16 sub of 0 from (2,17,20)", soft::SatSub16, soft::Pack16(2, 17, 20), 0, soft::Pack16(3, 16, 20)},
      {"two-dot add F800", soft::TwoDotAdd16, 0xF800F800, 0xF800F800, 0xF801F800},
      {"16 halving", soft::Half16, 0, 0xFFFF, 0x7BEF},
  };
  for (const auto& c : cases) EXPECT_EQ(c.fn(c.d, c.v), c.want) << c.what;
}

TEST_F(WorkedValues, SixteenBitSubtractNeverLeavesGreenOdd) {
  // Odd steps keep the low bits of both operands changing while trying about 2.8 million pairs
  // instead of all 65536 x 65536.
  for (uint32_t d = 0; d < 65536; d += 37)
    for (uint32_t c = 0; c < 65536; c += 41) EXPECT_EQ(soft::G6(soft::SatSub16(d, c)) & 1, 0u);
}

TEST_F(WorkedValues, ChannelMixes) {
  EXPECT_EQ(soft::MixCh(0, 255, 128, 1), 127u);
  EXPECT_EQ(soft::MixCh(255, 0, 128, 1), 127u);
  // Moving the row pointer to its centre lets a signed difference, here down to -31, serve as the
  // index.
  const int32_t* diff = MemImgDiffTable[128] + kMemImgDiffCentre;
  EXPECT_EQ(0 + diff[31 - 0], 15);
  EXPECT_EQ(31 + diff[0 - 31], 16);  // the difference rounds toward zero
}

TEST_F(WorkedValues, Tables) {
  EXPECT_EQ(MemImgMulTable[128][255], 128);
  EXPECT_EQ(MemImgMulTable[128][1], 0);
  const int32_t* d128 = MemImgDiffTable[128] + kMemImgDiffCentre;
  EXPECT_EQ(d128[-255], -128);
  // -1 at 128 is about -0.5, which truncates to 0; rounding down would give -1.
  EXPECT_EQ(d128[-1], 0);
  EXPECT_EQ(d128[200], 100);
  // Slot 0 lies below the slot for -255, outside the differences two bytes can have, and must
  // still hold 0.
  EXPECT_EQ(MemImgDiffTable[128][0], 0);
  EXPECT_EQ(MemImgDiffTable[255][kMemImgDiffCentre + 255], 255);
  EXPECT_EQ(MemImgDiffTable[255][kMemImgDiffCentre - 255], -255);
  for (int k = 0; k < 512; ++k) EXPECT_EQ(MemImgDiffTable[0][k], 0);
  EXPECT_EQ(MemImgBlend64Table[32][63][0], 32);
  for (int a = 0; a < 64; ++a)
    for (int b = 0; b < 64; ++b) {
      // The first index is the weight of a, and full weight is 63, not 64.
      EXPECT_EQ(MemImgBlend64Table[0][a][b], b);
      EXPECT_EQ(MemImgBlend64Table[63][a][b], a);
    }
}

TEST_F(WorkedValues, BlendImageRamp) {
  for (int R : {0, 17, 255}) {
    MemImg_SetBlendImageParam(0, R);
    for (int i = 0; i < 256; ++i) EXPECT_EQ(MemImgBlendImageTable[i], 255);
  }
  MemImg_SetBlendImageParam(255, 0);
  for (int i = 0; i < 255; ++i) EXPECT_EQ(MemImgBlendImageTable[i], 0);
  // Even the last entry gets only 1 here, so it is checked apart from the zeros.
  EXPECT_EQ(MemImgBlendImageTable[255], 1);
  MemImg_SetBlendImageParam(128, 255);
  for (int i = 0; i < 256; ++i) EXPECT_EQ(MemImgBlendImageTable[i], i);
}

// The top byte has no effect; one step below FF in a single colour channel is enough to switch it
// on.
TEST_F(WorkedValues, BrightSwitch) {
  const struct {
    uint32_t bright;
    bool on;
  } cases[] = {{0x00FFFFFF, false}, {0xFFFFFFFF, false}, {0x00FFFFFE, true},
               {0x00FFFEFF, true},  {0x00FEFFFF, true},  {0, true}};
  for (const auto& c : cases) {
    MemImg_SetBright(c.bright);
    EXPECT_EQ(MemImg_BrightIsOn(), c.on) << std::hex << c.bright;
  }
}

// 2147483520 is the largest float below 2^31. INT32_MIN is both the flag and the true result for
// -2^31, so a caller cannot tell them apart.
TEST_F(WorkedValues, FloatToIntTruncatesAndFlagsOutOfRange) {
  const struct {
    float in;
    int32_t want;
  } cases[] = {{1.9f, 1},
               {-1.9f, -1},
               {0.0f, 0},
               {2147483520.0f, 2147483520},
               {2147483648.0f, INT32_MIN},
               {-2147483648.0f, INT32_MIN},
               {-3e9f, INT32_MIN},
               {__builtin_inff(), INT32_MIN},
               {-__builtin_inff(), INT32_MIN},
               {__builtin_nanf(""), INT32_MIN}};
  for (const auto& c : cases) EXPECT_EQ(MemImg_FloatToInt(c.in), c.want) << c.in;
}

// Right is held against the already clamped left: for -9 to -3, left becomes 0 first and then
// lifts right to 0, leaving an empty rectangle, not an inverted one.
TEST_F(WorkedValues, ClipRectClampsInOrder) {
  const MemImgRect clip{0, 0, 10, 10};
  const struct {
    MemImgRect in, want;
  } cases[] = {{{-5, -5, 5, 5}, {0, 0, 5, 5}},
               {{3, 4, 1, 2}, {3, 4, 3, 4}},          // right raised to left, bottom to top
               {{12, 12, 20, 20}, {10, 10, 10, 10}},  // wholly outside: empty
               {{-9, 2, -3, 8}, {0, 2, 0, 8}}};
  for (const auto& c : cases) {
    MemImgRect r = c.in;
    MemImg_ClipRect(&r, clip);
    EXPECT_EQ(r.left, c.want.left);
    EXPECT_EQ(r.top, c.want.top);
    EXPECT_EQ(r.right, c.want.right);
    EXPECT_EQ(r.bottom, c.want.bottom);
  }
}

}  // namespace
}  // namespace soft_test
