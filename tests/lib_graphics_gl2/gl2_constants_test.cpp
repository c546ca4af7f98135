// The shader-constant cache: range lists, which set's value the device
// holds, what is sent (only changed registers, in runs), and the refusals.
#include "lib/graphics/backends/gl2/gl2_constants.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace zorbe_test {
namespace {

using namespace DaDor;
using K = ShaderConstKind;

// Each row replays its operations in order on a fresh list, so a cut sees what the adds before it
// left. Operations give a start and a count, while the expected ranges give a start and the
// register one past the end: adding start 5, count 2 yields {5, 7}.
TEST(RangeListTest, AddsAndCutsKeepingTheListOrderedAndDisjoint) {
  struct Op {
    bool add;
    int start, count;
  };
  // Cutting start 2, count 6 from {0, 4} and {6, 10} removes registers 2 to 7, which shortens both
  // neighbours to {0, 2} and {8, 10}. Cutting one register from inside {0, 10} leaves two ranges.
  struct Row {
    const char* what;
    std::vector<Op> ops;
    std::vector<RegisterRange> expected;
  } rows[] = {
      {"a gap filled joins three", {{true, 0, 4}, {true, 8, 2}, {true, 4, 4}}, {{0, 10}}},
      {"touching the end extends", {{true, 0, 4}, {true, 4, 1}}, {{0, 5}}},
      {"inserted between", {{true, 0, 2}, {true, 10, 2}, {true, 5, 2}}, {{0, 2}, {5, 7}, {10, 12}}},
      {"swallowing several", {{true, 2, 1}, {true, 5, 1}, {true, 8, 1}, {true, 0, 20}}, {{0, 20}}},
      {"count 0 adds nothing", {{true, 3, 0}}, {}},
      {"cut from inside splits", {{true, 0, 10}, {false, 2, 1}}, {{0, 2}, {3, 10}}},
      {"cut over both ends", {{true, 0, 4}, {true, 6, 4}, {false, 2, 6}}, {{0, 2}, {8, 10}}},
      {"cut of the whole", {{true, 4, 4}, {false, 0, 20}}, {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    RangeList list;
    for (const Op& op : row.ops) op.add ? list.Add(op.start, op.count) : list.Cut(op.start, op.count);
    EXPECT_EQ(list.Ranges(), row.expected);
  }
}

// One call the cache made to the device, covering a run of `count` registers from `start`.
struct Sent {
  K kind;
  int start, count;
  std::vector<float> first;  // the first register's four floats (float kinds)
};

class ShaderConstCacheTest : public ::testing::Test {
 protected:
  // Stands in for the device by recording each send. A test that has dropped the device calls this
  // again to attach it once more.
  void SetUp() override {
    cache.SetDevice([this](K kind, int start, const uint8_t* values, int count) {
      Sent s{kind, start, count, {}};
      // Only the first 16 bytes of a run are kept, so later registers of a run are not checked
      // through `first`; a kind with another unit size leaves it empty.
      if (ShaderConst_UnitSize(kind) == 16) {
        s.first.resize(4);
        std::memcpy(s.first.data(), values, 16);
      }
      sent.push_back(s);
    });
  }
  static std::vector<float> V(float x) { return {x, x, x, x}; }
  // Reads the cache's own copy of what the device holds, not the recorded sends. The first
  // component is enough because V gives all four the same value.
  float DeviceValue(K kind, int reg) {
    float f;
    std::memcpy(&f, cache.DeviceCopy(kind, reg), 4);
    return f;
  }
  ShaderConstCache cache;
  std::vector<Sent> sent;
};

TEST_F(ShaderConstCacheTest, TheHighestActiveSetHoldsTheRegister) {
  // The mask has one bit per set, so 1 | 8 makes sets 0 and 3 active.
  ASSERT_EQ(cache.Apply(1 | 8), 0);
  const std::vector<float> three = V(3), zero = V(0.5f);
  ASSERT_EQ(cache.Set(K::FragmentFloat, 3, 5, three.data(), 1, true), 0);
  EXPECT_EQ(cache.Owner(K::FragmentFloat, 5), 3);
  sent.clear();
  // Set 0 writes under set 3: stored, and set 3's value is sent again.
  ASSERT_EQ(cache.Set(K::FragmentFloat, 0, 5, zero.data(), 1, true), 0);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].first, three);
  EXPECT_EQ(DeviceValue(K::FragmentFloat, 5), 3.0f);
  // Set 3 lets go: set 0's value reaches the device.
  ASSERT_EQ(cache.ResetUseArea(K::FragmentFloat, 3, 5, 1), 0);
  EXPECT_EQ(cache.Owner(K::FragmentFloat, 5), 0);
  EXPECT_EQ(DeviceValue(K::FragmentFloat, 5), 0.5f);
}

TEST_F(ShaderConstCacheTest, SwitchingSetsSendsOnlyRegistersThatChangeOwnerInRuns) {
  ASSERT_EQ(cache.Apply(1), 0);
  const std::vector<float> a(4 * 8, 1.0f), b(4 * 2, 2.0f);
  cache.Set(K::VertexFloat, 0, 0, a.data(), 8, true);
  cache.Set(K::VertexFloat, 1, 2, b.data(), 2, true);  // set 1 inactive: stored only
  // Forgets the send caused by writing set 0, so that what follows counts only what Apply sends.
  sent.clear();
  ASSERT_EQ(cache.Apply(3), 0);
  // Set 1 takes over registers 2 and 3 of the eight that set 0 holds, so one run of two goes out
  // and the other six stay unsent.
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].start, 2);
  EXPECT_EQ(sent[0].count, 2);
  EXPECT_EQ(sent[0].first, V(2));
  sent.clear();
  EXPECT_EQ(cache.Apply(3), 0);  // the mask in force: nothing
  EXPECT_TRUE(sent.empty());
  ASSERT_EQ(cache.Apply(1), 0);  // back to set 0: registers 2 and 3 again
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].first, V(1));
}

TEST_F(ShaderConstCacheTest, RemovingARangeFallsBackOnlyToActiveSets) {
  ASSERT_EQ(cache.Apply(1 | 8), 0);
  const std::vector<float> one = V(1), two = V(2), three = V(3);
  cache.Set(K::VertexFloat, 0, 7, one.data(), 1, true);
  cache.Set(K::VertexFloat, 2, 7, two.data(), 1, true);  // set 2 is not active
  cache.Set(K::VertexFloat, 3, 7, three.data(), 1, true);
  ASSERT_EQ(cache.ResetUseArea(K::VertexFloat, 3, 7, 1), 0);
  // Set 2 also has a value for register 7 and ranks above set 0, but mask 9 leaves it out, so
  // ownership passes to set 0.
  EXPECT_EQ(cache.Owner(K::VertexFloat, 7), 0);
  EXPECT_EQ(DeviceValue(K::VertexFloat, 7), 1.0f);
}

TEST_F(ShaderConstCacheTest, RangesOutsideAKindAreRefused) {
  ASSERT_EQ(cache.Apply(1), 0);
  // Room for 300 registers, more than any row's count, so a refusal comes from the arguments and
  // not from a short source.
  std::vector<float> values(4 * 300, 9.0f);
  struct Row {
    K kind;
    int set, start, count;
  } rows[] = {
      {K::FragmentFloat, 0, 220, 5},  // 224 fragment float registers
      {K::VertexInt, 0, 16, 1},      {K::VertexBool, 0, 0, 17},  {K::VertexFloat, 0, -1, 2},
      {K::VertexFloat, 4, 0, 1},     {K::VertexFloat, 0, 0, -1},
  };
  // A refused call must leave no trace: nothing sent and no range recorded for the set.
  for (const Row& row : rows) {
    sent.clear();
    EXPECT_EQ(cache.Set(row.kind, row.set, row.start, values.data(), row.count, true), -1);
    EXPECT_EQ(cache.ResetUseArea(row.kind, row.set, row.start, row.count), -1);
    EXPECT_TRUE(sent.empty());
    // One row names set 4, which does not exist, so its ranges cannot be asked for.
    if (row.set >= 0 && row.set < kShaderConstSets) {
      EXPECT_TRUE(cache.Ranges(row.kind, row.set).Ranges().empty());
    }
  }
  // 220 + 4 ends exactly at 224, where the refused 220 + 5 reaches 225.
  EXPECT_EQ(cache.Set(K::FragmentFloat, 0, 220, values.data(), 4, true), 0);  // the last four fit
}

TEST_F(ShaderConstCacheTest, WithoutADeviceValuesAreStoredAndSentOnApply) {
  cache.DropDevice();
  EXPECT_EQ(cache.Apply(1), -1);
  const std::vector<float> v = V(4);
  EXPECT_EQ(cache.Set(K::VertexFloat, 0, 1, v.data(), 1, true), 0);
  SetUp();
  // The same mask failed without a device, yet it is not taken as already in force: this call
  // sends the stored value.
  ASSERT_EQ(cache.Apply(1), 0);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].first, v);
  sent.clear();
  EXPECT_EQ(cache.Resend(), 0);  // a restored device gets every kind
  // One send per kind is expected, although only vertex floats were ever written.
  EXPECT_EQ(sent.size(), static_cast<size_t>(kShaderConstKinds));
}

}  // namespace
}  // namespace zorbe_test
