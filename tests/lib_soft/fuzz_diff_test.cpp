// Seeded differential fuzz: random small images and draw states through the
// production blits and boxes and through the naive oracle; every byte must
// agree.
#include <algorithm>
#include <random>
#include <sstream>

#include <string>
#include <vector>

#include "lib/soft/kernel_level.h"
#include "tests/lib_soft/soft_fixture.h"

namespace soft_test {
namespace {

using oracle::Img;

struct Rng {
  std::mt19937 g;
  explicit Rng(uint32_t seed) : g(seed) {}
  uint32_t U32() { return g(); }
  int In(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(g); }
  bool Chance(int percent) { return In(0, 99) < percent; }
  template <class T, size_t N>
  T Pick(const T (&a)[N]) {
    return a[In(0, static_cast<int>(N) - 1)];
  }
};

Img RandomSource(Rng& r, int ct, int kind) {
  // Mostly tiny; now and then wide enough for the four- and eight-dot steps.
  Img s = r.Chance(15) ? Plain(ct, r.In(7, 20), r.In(1, 3)) : Plain(ct, r.In(1, 6), r.In(1, 6));
  s.palette = kind == 0;
  s.alpha = kind == 2;
  s.useTrans = !r.Chance(10);
  // A few distinct dot values so that trans colours match now and then.
  uint32_t pool[4];
  for (uint32_t& v : pool) {
    v = r.U32();
    if (s.palette)
      v &= r.Chance(50) ? 7 : 255;
    else if (ct == 0 && !s.alpha)
      v &= 0xFFFF;
    else if (ct == 0)
      v &= 0xFFFFFFFF;
    if (r.Chance(15)) v = ct == 1 ? (r.Chance(50) ? 0x00FFFFFF : 0) : (r.Chance(50) ? 0xFFFF : 0);
  }
  for (uint32_t& d : s.dots) {
    d = r.Chance(60) ? r.Pick(pool) : r.U32();
    if (s.palette)
      d &= 255;
    else if (ct == 0 && !s.alpha)
      d &= 0xFFFF;
    if (s.alpha) {
      static const uint32_t alphas[] = {0, 255, 1, 128, 254};
      uint32_t a = r.Chance(60) ? r.Pick(alphas) : (r.U32() & 255);
      if (ct == 1)
        d = (d & 0x00FFFFFF) | a << 24;
      else
        d = (d & 0xFF00FFFF) | a << 16;
    }
  }
  if (s.palette) {
    s.pal.resize(256);
    for (uint32_t& e : s.pal) e = ct == 0 ? (r.U32() & 0xFFFF) : r.U32();
  }
  int t = r.In(0, 9);
  if (t < 6)
    s.transColor = r.Pick(pool);
  else if (t < 8)
    s.transColor = s.dots[static_cast<size_t>(r.In(0, static_cast<int>(s.dots.size()) - 1))];
  else
    s.transColor = r.Chance(50) ? 0x10000 | (r.U32() & 0xFFFF) : 0xFFFF;
  if (s.palette && r.Chance(10)) s.transColor = 0xFFFF;
  return s;
}

struct Case {
  int op;  // 0 blit, 1 stretch, 2 box
  Img dst, src, blend;
  bool hasBlend;
  int x, y, trans;
  oracle::Rect rect;
  bool rectNull;
  uint32_t colour;
  oracle::State st;
  std::string Describe() const {
    std::ostringstream o;
    o << "op=" << op << " ct=" << dst.colorType << "/" << src.colorType << " srcpal=" << src.palette
      << " srcalpha=" << src.alpha << " dstpal=" << dst.palette << " dstalpha=" << dst.alpha << " src=" << src.width
      << "x" << src.height << " dst=" << dst.width << "x" << dst.height << " mode=" << st.mode << " p=" << st.param
      << " bright=" << std::hex << st.bright << std::dec << " blend=" << hasBlend << " P/R=" << st.borderParam << "/"
      << st.borderRange << " packed=" << st.packedBytes << " trans=" << trans << " usetrans=" << src.useTrans
      << " transcol=" << std::hex << src.transColor << std::dec << " xy=" << x << "," << y << " rect=" << rect.left
      << "," << rect.top << "," << rect.right << "," << rect.bottom << " area=" << st.area.left << "," << st.area.top
      << "," << st.area.right << "," << st.area.bottom;
    return o.str();
  }
};

Case RandomCase(Rng& r) {
  Case c;
  c.op = r.In(0, 9) < 4 ? 0 : (r.In(0, 9) < 8 ? 1 : 2);
  const int ct = r.In(0, 1);
  const int kind = r.In(0, 2);
  c.src = RandomSource(r, ct, kind);
  int dct = ct;
  if (r.Chance(3)) dct = 1 - ct;
  c.dst = c.src.width > 6 ? Plain(dct, r.In(8, 24), r.In(1, 4)) : Plain(dct, r.In(1, 10), r.In(1, 10));
  for (uint32_t& d : c.dst.dots) d = dct == 1 ? r.U32() : (r.U32() & 0xFFFF);
  if (r.Chance(3)) {
    // Refused destinations: palette or alpha.
    if (r.Chance(50)) {
      c.dst.palette = true;
      c.dst.pal.assign(256, 0);
      for (uint32_t& d : c.dst.dots) d &= 255;
    } else {
      c.dst.alpha = true;
      if (dct == 0)
        for (uint32_t& d : c.dst.dots) d = r.U32();
    }
  }
  c.hasBlend = r.Chance(30);
  if (c.hasBlend) {
    c.blend = Plain(2, c.src.width + r.In(0, 2), c.src.height + r.In(0, 2));
    for (uint32_t& d : c.blend.dots) d = r.U32() & 255;
  }
  static const int modes[] = {0, 0, 1, 1, 2, 2, 3, 3, 4, 10, 11, 5, 9, 12, -1};
  c.st.mode = r.Pick(modes);
  static const int params[] = {0, 1, 64, 127, 128, 129, 254, 255};
  c.st.param = r.Chance(70) ? r.Pick(params) : r.In(0, 255);
  if (r.Chance(50)) {
    c.st.bright = r.Chance(50) ? 0x00FFFFFF : 0xFFFFFFFF;
  } else {
    static const uint32_t bytes[] = {0, 1, 128, 200, 254, 255};
    c.st.bright = r.Pick(bytes) << 16 | r.Pick(bytes) << 8 | r.Pick(bytes);
    if (r.Chance(30)) c.st.bright = r.U32();
  }
  c.st.borderParam = r.In(0, 255);
  c.st.borderRange = r.Chance(30) ? 255 : r.In(0, 255);
  c.st.packedBytes = r.Chance(50);
  int l = r.In(0, c.dst.width - 1), t = r.In(0, c.dst.height - 1);
  c.st.area = {l, t, r.In(l + 1, c.dst.width), r.In(t + 1, c.dst.height)};
  if (r.Chance(5)) c.st.area.right = l;  // empty draw area
  if (r.Chance(50)) c.st.area = {0, 0, c.dst.width, c.dst.height};
  c.x = r.In(-3, c.dst.width - 1);
  c.y = r.In(-3, c.dst.height - 1);
  static const int transFlags[] = {0, 1, 2};
  c.trans = r.Pick(transFlags);
  c.rectNull = false;
  if (c.op == 1) {
    int x1 = r.In(-6, c.dst.width + 2), y1 = r.In(-6, c.dst.height + 2);
    int x2 = r.In(-2, c.dst.width + 6), y2 = r.In(-2, c.dst.height + 6);
    if (r.Chance(15)) x2 = x1 + c.src.width, y2 = y1 + c.src.height;  // unscaled
    if (r.Chance(10)) std::swap(x1, x2);
    if (r.Chance(15)) x2 = x1 + (x1 < x2 ? 1 : -1) * c.src.width * r.In(1, 3);  // integral enlargements
    c.rect = {x1, y1, x2, y2};
  } else if (c.op == 2) {
    c.rectNull = r.Chance(20);
    c.rect = {r.In(-3, c.dst.width + 2), r.In(-3, c.dst.height + 2), r.In(-3, c.dst.width + 2),
              r.In(-3, c.dst.height + 2)};
    c.colour = r.U32();
    if (dct == 0 && r.Chance(70)) c.colour &= 0xFFFF;
  }
  return c;
}

// Images are views derived from a few large parents, so the fuzz allocates
// nothing per call (and the views have a pitch wider than their lines).
class Pool {
 public:
  DaDor::MEMIMG* View(const Img& i) {
    const int key = i.colorType * 4 + (i.palette ? 1 : 0) + (i.alpha ? 2 : 0);
    Image& parent = parents_[key];
    if (!DaDor::MemImg_IsValid(&parent.m)) {
      EXPECT_EQ(DaDor::MemImg_Init(&parent.m, 32, 16, -1, 0, i.colorType, i.palette, i.alpha, 0, nullptr), 0);
    }
    // Deriving into a valid view releases what it showed before.
    EXPECT_EQ(DaDor::MemImg_Derive(&views_[key].m, &parent.m, 1, 2, i.width, i.height), 0);
    DaDor::MEMIMG& m = views_[key].m;
    m.base->transColor = i.transColor;
    m.base->useTrans = i.useTrans ? 1 : 0;
    WriteDots(m, i);
    if (i.palette)
      for (int k = 0; k < 256; ++k) {
        uint32_t v = i.pal.empty() ? 0 : i.pal[k];
        std::memcpy(static_cast<uint8_t*>(m.base->palette) + k * (i.colorType == 0 ? 2 : 4), &v,
                    i.colorType == 0 ? 2 : 4);
      }
    return &m;
  }

 private:
  Image parents_[12];
  Image views_[12];
};

void RunProduction(const Case& c, DaDor::MEMIMG& dst, Pool& srcPool, Pool& blendPool) {
  DaDor::MEMIMG* src = srcPool.View(c.src);
  DaDor::MEMIMG* blend = c.hasBlend ? blendPool.View(c.blend) : nullptr;
  Apply(c.st);
  const DaDor::MEMIMG* bl = blend;
  if (c.op == 0) {
    DaDor::MemImg_Blit(&dst, src, c.x, c.y, c.trans, bl);
  } else if (c.op == 1) {
    DaDor::MemImgRect r{c.rect.left, c.rect.top, c.rect.right, c.rect.bottom};
    DaDor::MemImg_BlitStretched(&dst, src, &r, c.trans, bl);
  } else {
    DaDor::MemImgRect r{c.rect.left, c.rect.top, c.rect.right, c.rect.bottom};
    DaDor::MemImg_FillBox(&dst, c.rectNull ? nullptr : &r, c.colour);
  }
}

void RunOracle(Case& c) {
  const Img* bl = c.hasBlend ? &c.blend : nullptr;
  if (c.op == 0)
    oracle::Blit(c.dst, c.src, c.x, c.y, c.trans, bl, c.st);
  else if (c.op == 1)
    oracle::BlitStretched(c.dst, c.src, c.rect, c.trans, bl, c.st);
  else
    oracle::FillBox(c.dst, c.rectNull ? nullptr : &c.rect, c.colour, c.st);
}

// Every kernel level the processor offers draws the same dots: each case
// runs with the level forced, the oracle judges.
class FuzzDiff : public SoftTest, public ::testing::WithParamInterface<DaDor::soft::KernelLevel> {
 protected:
  void SetUp() override {
    SoftTest::SetUp();
    saved_ = DaDor::soft::SoftKernel_Level();
    if (DaDor::soft::SoftKernel_SetLevel(GetParam()) != 0)
      GTEST_SKIP() << "this processor has no " << DaDor::soft::SoftKernel_Name(GetParam()) << " kernels";
  }
  void TearDown() override {
    DaDor::soft::SoftKernel_SetLevel(saved_);
    SoftTest::TearDown();
  }
  DaDor::soft::KernelLevel saved_ = DaDor::soft::KernelLevel::Scalar;
};

INSTANTIATE_TEST_SUITE_P(EveryKernelLevel, FuzzDiff,
                         ::testing::Values(DaDor::soft::KernelLevel::Scalar, DaDor::soft::KernelLevel::Sse2,
                                           DaDor::soft::KernelLevel::Avx2),
                         [](const auto& info) { return std::string(DaDor::soft::SoftKernel_Name(info.param)); });

TEST_P(FuzzDiff, HundredThousandCallsMatchTheOracleByteForByte) {
  Rng r(0x50F7B117u);
  int mismatches = 0;
  int drawnCalls = 0;
  Pool dstPool, srcPool, blendPool;
  for (int i = 0; i < 100000 && mismatches < 5; ++i) {
    Case c = RandomCase(r);
    DaDor::MEMIMG* dst = dstPool.View(c.dst);
    const Img before = c.dst;
    RunProduction(c, *dst, srcPool, blendPool);
    RunOracle(c);
    const Img got = Read(*dst, before);
    const Img& want = c.dst;
    if (got.dots != before.dots) ++drawnCalls;
    if (got.dots != want.dots) {
      ++mismatches;
      std::ostringstream o;
      for (size_t k = 0; k < got.dots.size(); ++k)
        if (got.dots[k] != want.dots[k]) {
          o << " first diff at dot " << k << " (x=" << k % before.width << ",y=" << k / before.width << "): got "
            << std::hex << got.dots[k] << " want " << want.dots[k] << " was " << before.dots[k];
          break;
        }
      ADD_FAILURE() << "call " << i << ": " << c.Describe() << o.str();
    }
  }
  EXPECT_EQ(mismatches, 0);
  EXPECT_GT(drawnCalls, 25000);  // the fuzz must mostly draw, not be refused
}

// Rows wide enough for the four- and eight-dot steps of boxes and for the
// gathered rows of stretched blits, at every alignment: alpha sprites made
// of whole clear and whole opaque groups of four or eight (the groups a row
// kernel skips or copies) beside mixed ones, and boxes in every mode.
TEST_P(FuzzDiff, WideRowsMatchTheOracleByteForByte) {
  Rng r(0x71DE5EEDu);
  int mismatches = 0;
  for (int i = 0; i < 3000 && mismatches < 5; ++i) {
    const int ct = r.Chance(80) ? 1 : 0;
    Img d = Plain(ct, r.In(9, 61), r.In(1, 5));
    for (uint32_t& v : d.dots) v = ct == 1 ? r.U32() : (r.U32() & 0xFFFF);
    Img s = Plain(ct, r.In(4, 40), r.In(1, 4));
    s.alpha = r.Chance(70);
    const size_t groupSize = r.Chance(50) ? 4 : 8;
    for (size_t k = 0; k < s.dots.size(); k += groupSize) {
      const int group = r.In(0, 3);  // clear, opaque, mixed, random
      for (size_t q = k; q < std::min(k + groupSize, s.dots.size()); ++q) {
        uint32_t v = ct == 1 ? r.U32() & 0x00FFFFFF : r.U32() & 0xFFFF;
        const uint32_t a = group == 0   ? 0
                           : group == 1 ? 255
                           : group == 2 ? r.Pick({0u, 255u, 1u, 128u})
                                        : r.U32() & 255;
        if (s.alpha) v |= ct == 1 ? a << 24 : a << 16;
        s.dots[q] = v;
      }
    }
    s.transColor = s.dots[0];
    oracle::State st;
    static const int modes[] = {0, 0, 0, 1, 2, 3, 4, 10, 11};
    st.mode = r.Pick(modes);
    static const int params[] = {0, 1, 127, 128, 200, 254, 255};
    st.param = r.Pick(params);
    st.bright = r.Chance(80) ? 0x00FFFFFF : r.U32() & 0x00FFFFFF;
    st.packedBytes = r.Chance(50);
    st.area = {0, 0, d.width, d.height};
    const int op = r.In(0, 2);  // 0 plain blit, 1 stretched blit, 2 box
    const int trans = r.In(0, 1);
    const int x = r.In(-5, 5), y = r.In(-1, 1);
    oracle::Rect rect{r.In(-4, 6), r.In(-1, 1), r.In(8, d.width + 4), r.In(1, d.height + 1)};
    if (op == 1 && r.Chance(20)) std::swap(rect.left, rect.right);
    const uint32_t colour = r.U32();
    // Every row phase against 16 bytes, odd byte pitches included.
    auto dst = Make(d, d.width * (ct == 1 ? 4 : 2) + r.In(0, 21));
    auto src = Make(s);
    Apply(st);
    const Img before = d;
    DaDor::MemImgRect mr{rect.left, rect.top, rect.right, rect.bottom};
    if (op == 0) {
      DaDor::MemImg_Blit(&dst->m, &src->m, x, y, trans, nullptr);
      oracle::Blit(d, s, x, y, trans, nullptr, st);
    } else if (op == 1) {
      DaDor::MemImg_BlitStretched(&dst->m, &src->m, &mr, trans, nullptr);
      oracle::BlitStretched(d, s, rect, trans, nullptr, st);
    } else {
      DaDor::MemImg_FillBox(&dst->m, &mr, colour);
      oracle::FillBox(d, &rect, colour, st);
    }
    const Img got = Read(dst->m, before);
    if (got.dots != d.dots) {
      ++mismatches;
      ADD_FAILURE() << "case " << i << " op " << op << " ct " << ct << " alpha " << s.alpha << " mode " << st.mode
                    << " p " << st.param << " trans " << trans << " dst " << d.width << "x" << d.height << " src "
                    << s.width << "x" << s.height;
    }
  }
  EXPECT_EQ(mismatches, 0);
}

// Stretched 32-bit rows at every scale from a fifth to five times, opaque
// and alpha sources, mirrored and clipped at both ends: the gathered rows
// (eight dots from a window of eight or sixteen source dots) are the
// oracle's dots to the bit.
TEST_P(FuzzDiff, StretchedRowsOfEveryScaleMatchTheOracle) {
  Rng r(0x5CA1ED01u);
  int mismatches = 0;
  for (int i = 0; i < 1500 && mismatches < 5; ++i) {
    Img d = Plain(1, r.In(40, 200), r.In(1, 4));
    for (uint32_t& v : d.dots) v = r.U32();
    Img s = Plain(1, r.In(8, 120), r.In(1, 3));
    s.alpha = r.Chance(50);
    for (uint32_t& v : s.dots) v = s.alpha ? r.U32() : r.U32() & 0x00FFFFFF;
    oracle::State st;
    st.mode = r.Chance(80) ? 0 : 1;
    st.param = r.Chance(80) ? 255 : 128;
    st.bright = 0x00FFFFFF;
    st.area = {0, 0, d.width, d.height};
    const int left = r.In(-30, 20), width = std::max(1, s.width * r.In(20, 500) / 100);
    oracle::Rect rect{left, r.In(-1, 1), left + width, r.In(1, d.height + 1)};
    if (r.Chance(15)) std::swap(rect.left, rect.right);
    const int trans = r.In(0, 1);
    auto dst = Make(d, d.width * 4 + r.In(0, 9));
    auto src = Make(s);
    Apply(st);
    const Img before = d;
    DaDor::MemImgRect mr{rect.left, rect.top, rect.right, rect.bottom};
    DaDor::MemImg_BlitStretched(&dst->m, &src->m, &mr, trans, nullptr);
    oracle::BlitStretched(d, s, rect, trans, nullptr, st);
    if (Read(dst->m, before).dots != d.dots) {
      ++mismatches;
      ADD_FAILURE() << "case " << i << " alpha " << s.alpha << " mode " << st.mode << " trans " << trans << " src "
                    << s.width << " to " << rect.left << ".." << rect.right << " on " << d.width;
    }
  }
  EXPECT_EQ(mismatches, 0);
}

// Whole-width boxes and copies of screen-sized pictures, rows with and
// without a gap after them, 32- and 16-bit, even and odd widths: rows that
// follow one another are filled or copied as one run; the dots are the
// oracle's and nothing past the rows is touched.
TEST_P(FuzzDiff, WholeWidthFillsAndCopiesMatchTheOracle) {
  Rng r(0xF111C0DEu);
  int mismatches = 0;
  for (int i = 0; i < 30 && mismatches < 5; ++i) {
    const int ct = i % 2 == 0 ? 1 : 0;
    const int bytes = ct == 1 ? 4 : 2;
    // Large enough that a whole fill is a run of more than 65536 units.
    const int w = r.Pick({600, 601, 640}), h = r.In(240, 300);
    const int gap = r.Chance(70) ? 0 : bytes * r.In(1, 5);
    Img d = Plain(ct, w, h);
    for (uint32_t& v : d.dots) v = ct == 1 ? r.U32() : r.U32() & 0xFFFF;
    oracle::State st;
    st.area = {0, 0, w, h};
    auto dst = Make(d, w * bytes + gap);
    Apply(st);
    const Img before = d;
    const int op = r.In(0, 2);  // 0 whole fill, 1 full-width band, 2 copy of a whole-width picture
    const uint32_t colour = ct == 1 ? r.U32() & 0x00FFFFFF : r.U32() & 0xFFFF;
    const int top = r.In(-3, h / 2), bottom = r.In(h / 2, h + 3);
    if (op == 0) {
      DaDor::MemImg_FillBox(&dst->m, nullptr, colour);
      oracle::FillBox(d, nullptr, colour, st);
    } else if (op == 1) {
      DaDor::MemImgRect mr{0, top, w, bottom};
      oracle::Rect rect{0, top, w, bottom};
      DaDor::MemImg_FillBox(&dst->m, &mr, colour);
      oracle::FillBox(d, &rect, colour, st);
    } else {
      Img s = Plain(ct, w, h - r.In(0, 40));
      for (uint32_t& v : s.dots) v = ct == 1 ? r.U32() & 0x00FFFFFF : r.U32() & 0xFFFF;
      auto src = Make(s, w * bytes + (r.Chance(50) ? 0 : gap));
      DaDor::MemImg_Blit(&dst->m, &src->m, 0, top, 0, nullptr);
      oracle::Blit(d, s, 0, top, 0, nullptr, st);
    }
    if (Read(dst->m, before).dots != d.dots) {
      ++mismatches;
      ADD_FAILURE() << "case " << i << " op " << op << " ct " << ct << " " << w << "x" << h << " gap " << gap;
    }
  }
  EXPECT_EQ(mismatches, 0);
}

// Alpha sprites under a blend parameter (mode 1): every alpha against every
// parameter, with the trans flag (an opaque dot weighs p alone) and without,
// plain and stretched, at every row phase. The rows hold the channel
// extremes (0 over 255, 255 over 0) and random dots.
TEST_P(FuzzDiff, AlphaSpritesUnderEveryBlendParameterMatchTheOracle) {
  Rng r(0xA1FA9A17u);
  Img s = Plain(1, 256, 3);
  s.alpha = true;
  Img d0 = Plain(1, 263, 3);
  for (int x = 0; x < 256; ++x) {
    const uint32_t a = static_cast<uint32_t>(x) << 24;
    s.at(x, 0) = a | 0x00FFFFFF;
    s.at(x, 1) = a | (r.U32() & 0x00FFFFFF);
    s.at(x, 2) = a | (r.Chance(50) ? 0 : r.U32() & 0x00FFFFFF);
  }
  for (int x = 0; x < d0.width; ++x) {
    d0.at(x, 0) = r.U32() & 0xFF000000u;
    d0.at(x, 1) = r.U32();
    d0.at(x, 2) = r.U32() | 0x00FFFFFF;
  }
  auto src = Make(s);
  int mismatches = 0;
  for (int p = 0; p < 256 && mismatches < 5; ++p)
    for (int op = 0; op < 2; ++op)
      for (int trans = 0; trans < 2; ++trans) {
        Img d = d0;
        auto dst = Make(d, d.width * 4 + (p % 3));
        oracle::State st;
        st.mode = 1;
        st.param = p;
        st.area = {0, 0, d.width, d.height};
        Apply(st);
        const int x = p % 8;
        if (op == 0) {
          DaDor::MemImg_Blit(&dst->m, &src->m, x, 0, trans, nullptr);
          oracle::Blit(d, s, x, 0, trans, nullptr, st);
        } else {
          // Every source dot once and some twice.
          const oracle::Rect rect{x - 1, 0, x + 262, 3};
          const DaDor::MemImgRect mr{rect.left, rect.top, rect.right, rect.bottom};
          DaDor::MemImg_BlitStretched(&dst->m, &src->m, &mr, trans, nullptr);
          oracle::BlitStretched(d, s, rect, trans, nullptr, st);
        }
        if (Read(dst->m, d0).dots != d.dots && ++mismatches)
          ADD_FAILURE() << "p " << p << " op " << op << " trans " << trans;
      }
  EXPECT_EQ(mismatches, 0);
}

// Direct sources through a blend image (a rule transition's draw) or under
// a blend parameter (a fading picture): rows wide enough for every step and
// past the 256-dot weight runs, weights of every value and whole groups of
// weight 0, with and without the trans flag, plain and stretched, under
// ramps of every steepness.
TEST_P(FuzzDiff, WeighedDirectRowsMatchTheOracle) {
  Rng r(0xB1E4D0u);
  int mismatches = 0;
  for (int i = 0; i < 1500 && mismatches < 5; ++i) {
    Img d = Plain(1, r.In(9, 300), r.In(1, 3));
    for (uint32_t& v : d.dots) v = r.U32();
    Img s = Plain(1, r.In(4, 280), r.In(1, 3));
    for (uint32_t& v : s.dots) v = r.U32();
    s.useTrans = true;
    s.transColor = s.dots[static_cast<size_t>(r.In(0, static_cast<int>(s.dots.size()) - 1))];
    for (size_t k = 0; k < s.dots.size(); k += 3)
      if (r.Chance(30)) s.dots[k] = s.transColor;
    Img bl = Plain(2, s.width, s.height);
    for (size_t k = 0; k < bl.dots.size(); k += 8) {
      const bool zeros = r.Chance(25);
      for (size_t q = k; q < std::min(k + 8, bl.dots.size()); ++q) bl.dots[q] = zeros ? 0 : r.U32() & 255;
    }
    const bool useBlend = r.Chance(60);
    oracle::State st;
    st.mode = useBlend ? 0 : 1;
    st.param = useBlend ? 255 : r.In(0, 255);
    st.borderParam = r.In(0, 255);
    st.borderRange = r.Chance(30) ? 255 : r.In(0, 255);
    st.area = {0, 0, d.width, d.height};
    const int op = r.In(0, 1), trans = r.In(0, 1), x = r.In(-5, 5);
    oracle::Rect rect{r.In(-4, 6), 0, r.In(8, d.width + 4), d.height};
    if (op == 1 && r.Chance(20)) std::swap(rect.left, rect.right);
    auto dst = Make(d, d.width * 4 + r.In(0, 7));
    auto src = Make(s);
    auto blend = Make(bl);
    Apply(st);
    const Img before = d;
    if (op == 0) {
      DaDor::MemImg_Blit(&dst->m, &src->m, x, 0, trans, useBlend ? &blend->m : nullptr);
      oracle::Blit(d, s, x, 0, trans, useBlend ? &bl : nullptr, st);
    } else {
      const DaDor::MemImgRect mr{rect.left, rect.top, rect.right, rect.bottom};
      DaDor::MemImg_BlitStretched(&dst->m, &src->m, &mr, trans, useBlend ? &blend->m : nullptr);
      oracle::BlitStretched(d, s, rect, trans, useBlend ? &bl : nullptr, st);
    }
    if (Read(dst->m, before).dots != d.dots && ++mismatches)
      ADD_FAILURE() << "case " << i << " op " << op << " trans " << trans << " dst " << d.width << " src " << s.width
                    << " mode " << st.mode << " p " << st.param << " P/R " << st.borderParam << "/" << st.borderRange;
  }
  EXPECT_EQ(mismatches, 0);
}

// A burst of fading glow particles (the life-sim screen's click effect):
// a soft sprite drawn 32 times per frame, enlarged up to three times,
// shrinking and fading over the frames, with the trans flag, over one
// frame of a fixed seed; the drawn frame must be the oracle's.
TEST_P(FuzzDiff, FadingParticleBurstDrawsTheOraclesFrame) {
  Rng r(0x61A55u);
  Img glow = Plain(1, 16, 16);
  glow.alpha = true;
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) {
      const int dx = 2 * x - 15, dy = 2 * y - 15, q = 255 - (dx * dx + dy * dy);
      const uint32_t a = q <= 0 ? 0 : q >= 255 - 64 ? 255 : static_cast<uint32_t>(q);
      glow.at(x, y) = a << 24 | (r.U32() & 0x00FFFFFF);
    }
  Img frame = Plain(1, 160, 96);
  for (uint32_t& v : frame.dots) v = r.U32();
  auto src = Make(glow);
  auto dst = Make(frame);
  const Img start = frame;
  struct Particle {
    float x, y, vx, vy;
  };
  std::vector<Particle> ps;
  for (int i = 0; i < 32; ++i)
    ps.push_back({static_cast<float>(r.In(40, 120)), static_cast<float>(r.In(30, 66)),
                  static_cast<float>(r.In(-20, 20)) / 10.0f, static_cast<float>(r.In(-20, 20)) / 10.0f});
  for (int step = 0; step < 12; ++step) {
    const float scale = 3.0f - 0.2f * static_cast<float>(step);
    oracle::State st;
    st.mode = 1;
    st.param = std::max(1, 255 - 20 * step);
    st.area = {0, 0, frame.width, frame.height};
    Apply(st);
    for (Particle& p : ps) {
      const int half = static_cast<int>(8.0f * scale);
      const oracle::Rect rect{static_cast<int>(p.x) - half, static_cast<int>(p.y) - half, static_cast<int>(p.x) + half,
                              static_cast<int>(p.y) + half};
      const DaDor::MemImgRect mr{rect.left, rect.top, rect.right, rect.bottom};
      DaDor::MemImg_BlitStretched(&dst->m, &src->m, &mr, 1, nullptr);
      oracle::BlitStretched(frame, glow, rect, 1, nullptr, st);
      p.x += p.vx;
      p.y += p.vy;
    }
  }
  const Img got = Read(dst->m, frame);
  size_t differing = 0;
  for (size_t k = 0; k < got.dots.size(); ++k) differing += got.dots[k] != frame.dots[k];
  EXPECT_EQ(differing, 0u);
  EXPECT_NE(got.dots, start.dots);  // the burst drew
}

// Small boxes of every width and row phase in every mode: the last one to
// seven dots of a row go through masked steps, which must neither miss a
// dot nor touch the dots beside the box (the destination is wider and
// taller than every box, so the oracle sees them too).
TEST_P(FuzzDiff, SmallBoxesOfEveryWidthMatchTheOracle) {
  Rng r(0x5B0C5u);
  int mismatches = 0;
  static const int modes[] = {0, 1, 2, 3, 4, 10, 11};
  for (const int mode : modes)
    for (int w = 1; w <= 27 && mismatches < 5; ++w)
      for (int phase = 0; phase < 8; ++phase) {
        Img d = Plain(1, 40, 5);
        for (uint32_t& v : d.dots) v = r.U32();
        oracle::State st;
        st.mode = mode;
        st.param = r.Chance(20) ? 255 : r.In(1, 254);
        st.bright = r.Chance(70) ? 0x00FFFFFF : r.U32() & 0x00FFFFFF;
        st.area = {0, 0, d.width, d.height};
        const oracle::Rect rect{phase + 1, 1, phase + 1 + w, 1 + r.In(1, 3)};
        const uint32_t colour = r.U32();
        auto dst = Make(d, d.width * 4 + r.In(0, 5));
        Apply(st);
        const Img before = d;
        const DaDor::MemImgRect mr{rect.left, rect.top, rect.right, rect.bottom};
        DaDor::MemImg_FillBox(&dst->m, &mr, colour);
        oracle::FillBox(d, &rect, colour, st);
        if (Read(dst->m, before).dots != d.dots && ++mismatches)
          ADD_FAILURE() << "mode " << mode << " p " << st.param << " width " << w << " phase " << phase;
      }
  EXPECT_EQ(mismatches, 0);
}

}  // namespace
}  // namespace soft_test
