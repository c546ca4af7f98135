// The growable byte ring.
#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "lib/base/ring_buffer.h"

namespace {
using namespace DaDor;

// Takes n bytes, or only looks at them when peek is nonzero; a refused read becomes "<fail>", so
// one comparison covers result and content.
std::string Take(RingBuffer* rb, int n, int peek = 0) {
  std::string s(static_cast<size_t>(n), '\0');
  if (RingBuffer_Get(rb, s.data(), n, peek) != 0) return "<fail>";
  return s;
}

TEST(RingBufferTest, FirstReserveAndPeek) {
  RingBuffer rb;
  RingBuffer_Init(&rb);
  ASSERT_EQ(RingBuffer_Reserve(&rb, 100), 0);
  // A request for 100 bytes allocates 1000 more than asked.
  EXPECT_EQ(rb.capacity, 1100);
  ASSERT_EQ(RingBuffer_Put(&rb, "hello", 5), 0);
  EXPECT_EQ(Take(&rb, 5, 1), "hello");
  EXPECT_EQ(Take(&rb, 5, 1), "hello") << "peeking takes nothing";
  EXPECT_EQ(Take(&rb, 6), "<fail>") << "fewer bytes stored";
  EXPECT_EQ(Take(&rb, 5), "hello");
  EXPECT_EQ(rb.stored, 0);
  RingBuffer_Term(&rb);
  EXPECT_EQ(rb.data, nullptr);
}

TEST(RingBufferTest, WrapsAndGrowsInOrder) {
  RingBuffer rb;
  RingBuffer_Init(&rb);
  RingBuffer_Reserve(&rb, 0);
  std::string expect;
  // Fill near the capacity, take some, put past the end so the bytes wrap.
  std::string a(1000, 'a');
  ASSERT_EQ(RingBuffer_Put(&rb, a.data(), 1000), 0);
  int cap = rb.capacity;
  EXPECT_EQ(Take(&rb, 900), std::string(900, 'a'));
  // 100 bytes are still stored, so cap - 150 more make cap - 50 and fit. Behind byte 1000 only cap
  // - 1000 are free, less than needed, so the rest must go to the front.
  std::string b(cap - 150, 'b');
  ASSERT_EQ(RingBuffer_Put(&rb, b.data(), static_cast<int>(b.size())), 0);
  EXPECT_EQ(rb.capacity, cap) << "it fitted by wrapping";
  EXPECT_LT(rb.end, rb.start);
  // Growing now copies the wrapped bytes in order.
  std::string c(5000, 'c');
  ASSERT_EQ(RingBuffer_Put(&rb, c.data(), 5000), 0);
  EXPECT_GT(rb.capacity, cap);
  // Growth moves the oldest byte to the front of the new block.
  EXPECT_EQ(rb.start, 0);
  std::string all = Take(&rb, rb.stored);
  EXPECT_EQ(all, std::string(100, 'a') + b + c);
  RingBuffer_Term(&rb);
}

TEST(RingBufferTest, FailedGrowthKeepsTheStoredBytes) {
  RingBuffer rb;
  RingBuffer_Init(&rb);
  ASSERT_EQ(RingBuffer_Put(&rb, "keep me", 7), 0);
  unsigned char* before = rb.data;
  // With 1000 bytes of spare room on top, this capacity would pass INT_MAX; the refusal must come
  // before the old block is touched.
  EXPECT_EQ(RingBuffer_Reserve(&rb, INT_MAX - 10), -1);
  EXPECT_EQ(rb.data, before);
  EXPECT_EQ(rb.stored, 7);
  EXPECT_EQ(Take(&rb, 7), "keep me");
  EXPECT_EQ(RingBuffer_Reserve(&rb, -1), -1);
  RingBuffer_Term(&rb);
}

}  // namespace
