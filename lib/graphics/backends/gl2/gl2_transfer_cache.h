// The transfer caches: staging objects in main memory's reach (pixel
// buffers) that image transfers write into before the device copies them
// into a texture, reused by exact size and format instead of being made for
// every transfer. Two caches: one for rectangles of a texture ("surfaces")
// and one for whole pieces with their mip levels ("textures").
//
// An entry is free, then used and in use (Get), then used and idle
// (Put), then free again: released when idle for 2,000 ms or more on the
// platform clock (ReleaseIdle, once a frame from the main thread), evicted
// when the table is full (the entry idle longest; on equal times the later
// one), or released with the whole cache. Use counts only grow while the
// entry lives. Sixteen matching entries all in use make Get answer Busy;
// a table full of entries in use, or an object that cannot be made even
// after every idle object was released, make it answer Failed.
//
// The objects themselves are made and released by the functions the owner
// passes in (so the cache runs without GL in tests). Entries outlive their
// objects across a device reset: ReleaseObjects drops every object and
// RecreateObjects makes one for every used entry again.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace DaDor {

struct TransferKey {
  int32_t width, height;
  int32_t format;
  int32_t cube;       // texture cache only
  int32_t mipLevels;  // texture cache only
  bool operator==(const TransferKey&) const = default;
};

struct TransferEntry {
  bool used = false;
  bool inUse = false;
  int32_t useCount = 0;
  uint32_t lastPutMs = 0;
  TransferKey key{};
  uint32_t object = 0;  // 0: none
};

class TransferCache {
 public:
  static constexpr int kCapacity = 2048;
  static constexpr int kMatchesInUseLimit = 16;
  static constexpr uint32_t kIdleReleaseMs = 2000;

  enum : int { Busy = -1, Failed = -2 };

  // `create` makes an object for a key (0 on failure); `release` drops one.
  TransferCache(const char* name, std::function<uint32_t(const TransferKey&)> create,
                std::function<void(uint32_t)> release);
  ~TransferCache();

  // An entry of the key marked in use (its index), Busy or Failed.
  int Get(const TransferKey& key);
  // Gives an entry back (idle from now).
  void Put(int index);
  // Releases the entries idle for 2,000 ms or more; 0, or -1 when not
  // called on the thread that made the cache.
  int ReleaseIdle();
  // Releases every entry (only the idle ones with `idleOnly`).
  void ReleaseAll(bool idleOnly);
  // Device reset: objects go, entries stay; then every used entry gets a
  // new object (an entry whose object cannot be made is freed).
  void ReleaseObjects();
  void RecreateObjects();

  const TransferEntry& Entry(int index) const { return entries_[static_cast<size_t>(index)]; }
  uint32_t Object(int index) const { return entries_[static_cast<size_t>(index)].object; }
  int UsedCount() const { return used_; }

 private:
  void Free(TransferEntry& e);
  void ReportFailure(const TransferKey& key);

  std::string name_;
  std::function<uint32_t(const TransferKey&)> create_;
  std::function<void(uint32_t)> release_;
  std::vector<TransferEntry> entries_;
  int used_ = 0;
  bool reportedOnce_ = false;
  size_t ownerThread_;
};

// Takes an entry of `cache` for a transfer, waiting while the cache is busy:
// between tries the program's messages are pumped (an ending program stops
// the wait) and the clock sleeps 1 ms. A cache that keeps answering Failed
// is asked at most kTransferFailedRetries times, a busy one for at most
// kTransferBusyWaits tries. The entry index, or -1 with the reason logged.
constexpr int kTransferFailedRetries = 3;
constexpr int kTransferBusyWaits = 5000;
int TransferCache_Acquire(TransferCache& cache, const TransferKey& key);

}  // namespace DaDor
