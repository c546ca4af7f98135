/*
 * Hands out staging objects from a fixed table of slots, found by a linear walk that compares
 * whole keys. TransferCache_Acquire asks Get again until it has an index or gives up, and Put
 * starts the idle time of the slot behind that index. The table is sized once, in the constructor,
 * so an index keeps naming the same slot. Eviction, the idle sweep and the full release drop an
 * entry through Free, which keeps used_ in step with the used flags.
 */
#include "lib/graphics/backends/gl2/gl2_transfer_cache.h"

#include <thread>
#include <utility>

#include "lib/base/log.h"
#include "lib/base/pump.h"
#include "platform/clock.h"

namespace DaDor {

namespace {

size_t ThisThread() { return std::hash<std::thread::id>{}(std::this_thread::get_id()); }

}  // namespace

TransferCache::TransferCache(const char* name, std::function<uint32_t(const TransferKey&)> create,
                             std::function<void(uint32_t)> release)
    : name_(name),
      create_(std::move(create)),
      release_(std::move(release)),
      entries_(kCapacity),
      ownerThread_(ThisThread()) {}

TransferCache::~TransferCache() { ReleaseAll(false); }

// The entry must be used: used_ goes down without a check. Its object may already be 0, as when
// RecreateObjects could not make a new one.
void TransferCache::Free(TransferEntry& e) {
  if (e.object) release_(e.object);
  e = TransferEntry{};
  --used_;
}

int TransferCache::Get(const TransferKey& key) {
  int firstFree = -1, skipped = 0;
  for (int i = 0; i < kCapacity; ++i) {
    TransferEntry& e = entries_[static_cast<size_t>(i)];
    if (!e.used) {
      if (firstFree < 0) firstFree = i;
      continue;
    }
    if (!(e.key == key)) continue;
    if (e.inUse) {
      // Only matches met before an idle one count, so the sixteenth in use ends the walk even if
      // an idle match stands further on.
      if (++skipped >= kMatchesInUseLimit) return Busy;
      continue;
    }
    e.inUse = true;
    ++e.useCount;
    return i;
  }
  if (firstFree < 0) {
    // Full: the entry idle longest makes room.
    int oldest = -1;
    for (int i = 0; i < kCapacity; ++i) {
      const TransferEntry& e = entries_[static_cast<size_t>(i)];
      if (e.used && !e.inUse && (oldest < 0 || e.lastPutMs <= entries_[static_cast<size_t>(oldest)].lastPutMs))
        oldest = i;
    }
    if (oldest < 0) return Failed;
    Free(entries_[static_cast<size_t>(oldest)]);
    firstFree = oldest;
  }
  TransferEntry& e = entries_[static_cast<size_t>(firstFree)];
  uint32_t object = create_(key);
  if (!object) {
    // Idle objects are given up for one more try. The chosen slot is still marked unused, so this
    // pass leaves it alone.
    ReleaseAll(true);
    object = create_(key);
  }
  if (!object) {
    ReportFailure(key);
    return Failed;
  }
  e.used = true;
  e.inUse = true;
  e.useCount = 1;
  e.key = key;
  e.object = object;
  e.lastPutMs = platform::clock().milliseconds();
  ++used_;
  return firstFree;
}

void TransferCache::Put(int index) {
  if (index < 0 || index >= kCapacity) return;
  TransferEntry& e = entries_[static_cast<size_t>(index)];
  if (!e.used) return;
  e.inUse = false;
  e.lastPutMs = platform::clock().milliseconds();
}

int TransferCache::ReleaseIdle() {
  if (ThisThread() != ownerThread_) return -1;
  if (used_ == 0) return 0;  // asked every frame: an empty table has nothing to walk
  const uint32_t now = platform::clock().milliseconds();
  // The unsigned difference stays right when the clock wraps: put at 4294966296 and asked at 1000,
  // the age is 2000 and the entry goes.
  for (TransferEntry& e : entries_)
    if (e.used && !e.inUse && now - e.lastPutMs >= kIdleReleaseMs) Free(e);
  return 0;
}

void TransferCache::ReleaseAll(bool idleOnly) {
  for (TransferEntry& e : entries_)
    if (e.used && (!idleOnly || !e.inUse)) Free(e);
}

void TransferCache::ReleaseObjects() {
  // The object is zeroed while used and key stay, which is what RecreateObjects looks for.
  for (TransferEntry& e : entries_)
    if (e.object) release_(std::exchange(e.object, 0u));
}

void TransferCache::RecreateObjects() {
  for (TransferEntry& e : entries_) {
    if (!e.used || e.object) continue;
    e.object = create_(e.key);
    if (!e.object) Free(e);
  }
}

void TransferCache::ReportFailure(const TransferKey& key) {
  Log_FormatWide(u"%sの作成に失敗しました SizeX:%d SizeY:%d Format:%d", name_.c_str(), key.width, key.height,
                 key.format);
  // The table is listed once per cache; later failures log the line above alone.
  if (reportedOnce_) return;
  reportedOnce_ = true;
  Log_FormatWide(u"%sの数：%d", name_.c_str(), used_);
  for (int i = 0; i < kCapacity; ++i) {
    const TransferEntry& e = entries_[static_cast<size_t>(i)];
    if (e.used)
      Log_FormatWide(u"No%d. UseFlag:%d UseCount:%d SizeX:%d SizeY:%d MipMapCount:%d Format:%d", i, e.inUse ? 1 : 0,
                     e.useCount, e.key.width, e.key.height, e.key.mipLevels, e.key.format);
  }
}

int TransferCache_Acquire(TransferCache& cache, const TransferKey& key) {
  int failures = 0;
  for (int tries = 0; tries < kTransferBusyWaits; ++tries) {
    const int index = cache.Get(key);
    if (index >= 0) return index;
    // Failures add up over the whole wait; a Busy answer between them does not reset the count.
    if (index == TransferCache::Failed && ++failures >= kTransferFailedRetries) {
      Log_AddTextWide(u"画像転送用のメモリの取得に失敗しました\n");
      return -1;
    }
    if (System_PumpMessagesCore() != 0) return -1;  // the program ends
    platform::clock().sleepMs(1);
  }
  Log_AddTextWide(u"画像転送用のメモリが空きませんでした\n");
  return -1;
}

}  // namespace DaDor
