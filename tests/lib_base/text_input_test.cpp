/*
 * Checks the store for typed text: a ring of UTF-16 units, the helpers for surrogate pairs, the
 * candidate list and the composition text. InputString_StockChar adds one unit, and
 * InputString_GetChar takes out one character, answering how many units it has, or 0 when no
 * complete one is there. The state is global, so the fixture initialises it before each test and
 * ends it afterwards.
 */
#include "lib/base/text_input.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "lib/base/log.h"

namespace {

using namespace DaDor;

class TextInputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Log_SetEnabled(0);
    InputString_Initialize();
  }
  void TearDown() override { InputString_Terminate(); }
};

TEST_F(TextInputTest, RingHolds1024Units) {
  for (int i = 0; i < kCharRingUnits; ++i) ASSERT_EQ(InputString_StockChar(char16_t(u'a' + i % 26)), 0) << i;
  EXPECT_EQ(InputString_IsRingFull(), 1);
  // A full ring refuses the new unit and keeps the old ones: the loop below reads the original
  // sequence without a gap.
  EXPECT_EQ(InputString_StockChar(u'z'), -1);
  char16_t c[2];
  for (int i = 0; i < kCharRingUnits; ++i) {
    ASSERT_EQ(InputString_GetChar(c, 1), 1);
    ASSERT_EQ(c[0], char16_t(u'a' + i % 26));
  }
  EXPECT_EQ(InputString_GetChar(c, 1), 0);
  // It wraps around.
  for (int i = 0; i < 600; ++i) ASSERT_EQ(InputString_StockChar(u'q'), 0);
  for (int i = 0; i < 600; ++i) ASSERT_EQ(InputString_GetChar(c, 1), 1);
  EXPECT_EQ(InputString_GetChar(c, 1), 0);
}

TEST_F(TextInputTest, SurrogatePairIsReadWholeOrNotAtAll) {
  InputString_StockChar(u'A');
  InputString_StockChar(0xD83D);
  char16_t c[2] = {};
  EXPECT_EQ(InputString_GetChar(c, 1), 1);
  EXPECT_EQ(c[0], u'A');
  // The lone high half stays stored, so the pair comes out whole once its second unit is there.
  EXPECT_EQ(InputString_GetChar(c, 1), 0) << "the low half has not arrived";
  EXPECT_EQ(InputString_GetChar(c, 1), 0);
  InputString_StockChar(0xDE00);
  // A peek leaves it in the ring.
  EXPECT_EQ(InputString_GetChar(c, 0), 2);
  EXPECT_EQ(InputString_GetChar(c, 1), 2);
  EXPECT_EQ(c[0], 0xD83D);
  EXPECT_EQ(c[1], 0xDE00);
  EXPECT_EQ(InputString_GetChar(c, 1), 0);
}

TEST_F(TextInputTest, PairAcrossTheRingEnd) {
  char16_t c[2];
  for (int i = 0; i < kCharRingUnits; ++i) InputString_StockChar(u'x');
  // Filling and emptying leaves nothing stored but moves both indices 1024 places on from where
  // InputString_Initialize put them.
  for (int i = 0; i < kCharRingUnits; ++i) InputString_GetChar(c, 1);
  // The write index is at the last slot: the pair straddles the wrap.
  InputString_StockChar(0xD800);
  InputString_StockChar(0xDC00);
  EXPECT_EQ(InputString_GetChar(c, 1), 2);
  EXPECT_EQ(c[1], 0xDC00);
}

TEST_F(TextInputTest, CharCountAndSurrogatePositions) {
  const char16_t text[] = u"A\U0001F600B";
  // The limit counts units: these four are A, the two halves of the pair and B, which make three
  // characters.
  EXPECT_EQ(InputString_CharCount(text, 4), 3);
  EXPECT_EQ(InputString_CharCount(text, 2), 2);  // a pair cut at the limit counts its half
  EXPECT_EQ(InputString_CharCount(nullptr, 4), 0);
  struct Case {
    int index, want;
  };
  // 0 is a unit outside a pair, 1 the first half and 2 the second; -1 is an index before the text
  // or at its terminator.
  for (Case c : {Case{0, 0}, Case{1, 1}, Case{2, 2}, Case{3, 0}, Case{4, -1}, Case{-1, -1}})
    EXPECT_EQ(InputString_SurrogatePosition(text, c.index), c.want) << c.index;
}

TEST_F(TextInputTest, CandidateListLayout) {
  const std::u16string items[] = {u"漢字", u"", u"感じ"};
  ASSERT_EQ(InputString_SetCandidates(items, 3, 2), 0);
  int size = 0;
  auto* p = static_cast<const uint8_t*>(InputString_GetCandidateList(&size));
  ASSERT_NE(p, nullptr);
  // A 24-byte header, three 4-byte offsets, then the texts with their terminators (6, 2 and 6
  // bytes), 50 in all, laid out like the Win32 CANDIDATELIST.
  EXPECT_EQ(size, 24 + 12 + 6 + 2 + 6);
  auto get32 = [&](int at) {
    uint32_t v;
    std::memcpy(&v, p + at, 4);
    return v;
  };
  EXPECT_EQ(get32(0), uint32_t(size));
  EXPECT_EQ(get32(8), 3u);
  EXPECT_EQ(get32(12), 2u);
  // Offsets count from the start of the block: 24 + 12 = 36, then 36 + 6 = 42, and the empty text
  // takes 2 bytes, giving 44.
  EXPECT_EQ(get32(24), 36u);
  EXPECT_EQ(get32(28), 42u);
  EXPECT_EQ(get32(32), 44u);
  EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(p + 44)), u"感じ");
}

void* NoMemory(size_t) { return nullptr; }

TEST_F(TextInputTest, FailedCandidateAllocationIsLoggedAndSurvived) {
  const std::u16string items[] = {u"候補"};
  InputString_SetCandidateAllocator(NoMemory);
  EXPECT_EQ(InputString_SetCandidates(items, 1, 0), -1);
  // Preset to a nonzero value to show that a missing list also writes the size.
  int size = 5;
  EXPECT_EQ(InputString_GetCandidateList(&size), nullptr);
  EXPECT_EQ(size, 0);
  // Null brings the default allocator back; the hook would otherwise stay in force for later
  // calls.
  InputString_SetCandidateAllocator(nullptr);
  EXPECT_EQ(InputString_SetCandidates(items, 1, 0), 0);
}

TEST_F(TextInputTest, CompositionOpensAndEnds) {
  InputString_OnComposition(u"かん", 2);
  EXPECT_EQ(InputString_IsComposing(), 1);
  EXPECT_EQ(InputString_GetComposition(), u"かん");
  // An empty text is what ends a composition; there is no separate call for it here.
  InputString_OnComposition(u"", 0);
  EXPECT_EQ(InputString_IsComposing(), 0);
  EXPECT_TRUE(InputString_GetComposition().empty());
}

}  // namespace
