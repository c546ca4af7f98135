// The transfer caches on the fake clock: reuse by key, the idle release at
// 2,000 ms, eviction of a full table, the retry after a failed creation, the
// objects across a device reset, and the bounded wait of a transfer.
#include "lib/graphics/backends/gl2/gl2_transfer_cache.h"

#include <gtest/gtest.h>

#include <set>
#include <thread>

#include "lib/base/pump.h"
#include "lib/base/system.h"
#include "tests/support/fake_clock.h"

namespace zorbe_test {
namespace {

using DaDor::TransferCache;
using DaDor::TransferKey;

class TransferCacheTest : public ::testing::Test {
 protected:
  void SetUp() override { DaDor::Pump_Reset(); }
  void TearDown() override {
    DaDor::Pump_Reset();
    DaDor::System_ClearEndRequest();
  }
  FakeClock clock{5000000};
  int creations = 0;
  int failNext = 0;  // creations to refuse
  std::set<uint32_t> live;
  uint32_t nextObject = 1;
  TransferCache cache{"テスト用バッファ",
                      [this](const TransferKey&) -> uint32_t {
                        ++creations;
                        if (failNext > 0) {
                          --failNext;
                          return 0;
                        }
                        live.insert(nextObject);
                        return nextObject++;
                      },
                      [this](uint32_t object) { EXPECT_EQ(live.erase(object), 1u); }};
  static TransferKey Key(int w, int h = 16) { return TransferKey{w, h, 7, 0, 1}; }
};

TEST_F(TransferCacheTest, AnEntryGivenBackIsReusedForTheSameKeyOnly) {
  const int a = cache.Get(Key(64));
  ASSERT_GE(a, 0);
  cache.Put(a);
  EXPECT_EQ(cache.Get(Key(64)), a);
  EXPECT_EQ(cache.Entry(a).useCount, 2);
  const int b = cache.Get(Key(64));  // the first is in use: a second entry
  ASSERT_GE(b, 0);
  EXPECT_NE(b, a);
  const int c = cache.Get(Key(32));
  EXPECT_NE(c, a);
  EXPECT_EQ(creations, 3);
  EXPECT_EQ(cache.UsedCount(), 3);
}

TEST_F(TransferCacheTest, IdleEntriesGoAfterTwoSeconds) {
  struct Row {
    uint32_t idleMs;
    bool released;
  } rows[] = {{0, false}, {1999, false}, {2000, true}, {60000, true}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.idleMs);
    cache.ReleaseAll(false);
    const int idle = cache.Get(Key(64));
    const int busy = cache.Get(Key(64));
    cache.Put(idle);
    clock.advanceMs(row.idleMs);
    EXPECT_EQ(cache.ReleaseIdle(), 0);
    EXPECT_EQ(cache.Entry(idle).used, !row.released);
    EXPECT_TRUE(cache.Entry(busy).used);  // an entry in use stays
    EXPECT_EQ(live.size(), row.released ? 1u : 2u);
  }
}

TEST_F(TransferCacheTest, TheIdleReleaseRunsOnlyOnTheThreadThatMadeTheCache) {
  cache.Put(cache.Get(Key(64)));
  clock.advanceMs(5000);
  int result = 0;
  std::thread other([&] { result = cache.ReleaseIdle(); });
  other.join();
  EXPECT_EQ(result, -1);
  EXPECT_EQ(cache.UsedCount(), 1);
}

TEST_F(TransferCacheTest, SixteenMatchesInUseMakeItBusy) {
  for (int i = 0; i < TransferCache::kMatchesInUseLimit - 1; ++i) ASSERT_GE(cache.Get(Key(64)), 0);
  ASSERT_GE(cache.Get(Key(64)), 0);  // the sixteenth is made
  EXPECT_EQ(cache.Get(Key(64)), TransferCache::Busy);
  EXPECT_GE(cache.Get(Key(32)), 0);  // another key is not held up
}

TEST_F(TransferCacheTest, AFullTableEvictsTheEntryIdleLongest) {
  for (int i = 0; i < TransferCache::kCapacity; ++i) ASSERT_EQ(cache.Get(Key(i + 1)), i);
  EXPECT_EQ(cache.Get(Key(99999)), TransferCache::Failed);  // none idle
  cache.Put(10);
  clock.advanceMs(5);
  cache.Put(20);
  cache.Put(30);  // the same time as 20: the later entry goes first
  EXPECT_EQ(cache.Get(Key(99999)), 10);
  EXPECT_EQ(cache.Get(Key(99998)), 30);
  EXPECT_EQ(cache.Get(Key(99997)), 20);
  EXPECT_EQ(cache.UsedCount(), TransferCache::kCapacity);
  EXPECT_EQ(live.size(), static_cast<size_t>(TransferCache::kCapacity));
}

TEST_F(TransferCacheTest, AFailedCreationFreesTheIdleObjectsAndTriesOnceMore) {
  const int idle = cache.Get(Key(64));
  cache.Put(idle);
  failNext = 1;
  const int got = cache.Get(Key(128));
  ASSERT_GE(got, 0);
  EXPECT_EQ(live.size(), 1u);  // the idle one was released for it
  failNext = 2;
  EXPECT_EQ(cache.Get(Key(256)), TransferCache::Failed);
  EXPECT_EQ(cache.UsedCount(), 1);
}

TEST_F(TransferCacheTest, EntriesOutliveTheirObjectsAcrossADeviceReset) {
  const int a = cache.Get(Key(64));
  const int b = cache.Get(Key(32));
  cache.Put(b);
  cache.ReleaseObjects();
  EXPECT_TRUE(live.empty());
  EXPECT_EQ(cache.UsedCount(), 2);
  failNext = 1;  // a's object (the first entry) cannot be made again: a is freed
  cache.RecreateObjects();
  EXPECT_FALSE(cache.Entry(a).used);
  EXPECT_NE(cache.Object(b), 0u);
  EXPECT_EQ(live.size(), 1u);
  EXPECT_EQ(cache.Entry(b).useCount, 1);
  EXPECT_EQ(cache.Get(Key(32)), b);  // the remade entry serves its key
}

TEST_F(TransferCacheTest, TheTransferWaitIsBounded) {
  // A cache that cannot make the object: a few tries, then the transfer fails.
  failNext = 1000;
  uint64_t before = clock.microseconds();
  EXPECT_EQ(DaDor::TransferCache_Acquire(cache, Key(64)), -1);
  EXPECT_EQ(creations, 2 * DaDor::kTransferFailedRetries);
  EXPECT_LT(clock.microseconds() - before, 10000u);

  // Busy with no entry ever coming back: gives up after the bounded wait.
  failNext = 0;
  for (int i = 0; i < TransferCache::kMatchesInUseLimit; ++i) ASSERT_GE(cache.Get(Key(16)), 0);
  before = clock.microseconds();
  EXPECT_EQ(DaDor::TransferCache_Acquire(cache, Key(16)), -1);
  EXPECT_EQ(clock.microseconds() - before, static_cast<uint64_t>(DaDor::kTransferBusyWaits) * 1000u);

  // An ending program stops the wait at once.
  DaDor::Pump_SetEnd();
  before = clock.microseconds();
  EXPECT_EQ(DaDor::TransferCache_Acquire(cache, Key(16)), -1);
  EXPECT_EQ(clock.microseconds(), before);

  // A free entry is taken at once.
  EXPECT_GE(DaDor::TransferCache_Acquire(cache, Key(17)), 0);
}

}  // namespace
}  // namespace zorbe_test
