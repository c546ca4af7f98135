// Boundary-tag heap for task blocks.
//
// Chunk layout (64-bit): a previous-size word, then the head word (size with
// three flag bits), then the payload. An in-use chunk lends its last word to
// the next chunk's previous-size field, so it costs 8 bytes of overhead; a
// free chunk keeps its forward and backward list links in the payload and
// repeats its size at its end. Every chunk size is a multiple of 128 and the
// first chunk of a region is placed so that its payload is 128-aligned, so
// every payload is: blocks need no alignment padding or splitting.
// Free chunks below 32 KiB sit in exact-size bins (one per multiple of 128),
// larger ones in 32 size-class bins (two per power of two); bitmaps say which
// bins hold anything. No two free chunks are ever neighbours: a freed chunk
// merges with free neighbours at once.
//
// Each region (the first one holds the heap state) ends in a fencepost chunk
// that is always "in use", so merges never leave the region. The free space at
// the end of the newest region is the top chunk; when neither a bin nor the
// top can serve, a new region is mapped and becomes the top. Requests of
// 256 KiB and more get a mapping of their own, released as soon as they are
// freed. The first region is the heap's standing capacity and is kept whole;
// in growth regions, free top pages beyond 2 MiB are handed back to the system,
// and growth regions that become entirely free are unmapped.
#include "engine/task_heap.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "lib/base/host_memory.h"

namespace {

constexpr size_t kPrevInUse = 1;
constexpr size_t kInUse = 2;
constexpr size_t kDirect = 4;
constexpr size_t kFlagBits = 7;
constexpr size_t kMinChunk = kTaskPoolAlignment;  // also the size granularity
constexpr size_t kOverhead = 8;
constexpr size_t kMemOffset = 16;
constexpr size_t kFenceSize = 32;
constexpr size_t kFenceHead = kInUse;  // an ordinary region's end
constexpr size_t kDirectFenceHead = kInUse | kDirect;
constexpr size_t kDirectOffset = kTaskPoolAlignment - kMemOffset;
constexpr size_t kMaxRequest = size_t(1) << 46;  // far beyond any mapping we would get
constexpr size_t kGrowthMinimum = size_t(1) << 20;
constexpr size_t kTopPad = size_t(64) << 10;  // free top bytes kept warm by a trim
constexpr size_t kGranularity = size_t(64) << 10;

struct Chunk {
  size_t prevFoot;
  size_t head;
  Chunk* fd;
  Chunk* bk;
};

struct Segment {
  char* base;
  size_t size;
  Segment* next;
  char* begin;   // first chunk
  Chunk* fence;  // fencepost at the end
};

struct DirectRegion {
  DirectRegion* prev;
  DirectRegion* next;
  size_t mapSize;
  size_t magic;
};
static_assert(sizeof(DirectRegion) <= kDirectOffset);

inline size_t chunkSize(const Chunk* p) { return p->head & ~kFlagBits; }
inline Chunk* chunkAt(const void* p, ptrdiff_t off) {
  return reinterpret_cast<Chunk*>(const_cast<char*>(static_cast<const char*>(p)) + off);
}
inline void* chunkMem(Chunk* p) { return reinterpret_cast<char*>(p) + kMemOffset; }
inline Chunk* memChunk(void* m) { return reinterpret_cast<Chunk*>(static_cast<char*>(m) - kMemOffset); }
inline size_t alignUp(size_t v, size_t a) { return (v + a - 1) & ~(a - 1); }
inline char* alignUp(char* p, size_t a) { return reinterpret_cast<char*>(alignUp(reinterpret_cast<uintptr_t>(p), a)); }
inline size_t requestToSize(size_t n) { return alignUp(n + kOverhead, kMinChunk); }
inline unsigned largeIndex(size_t s) {
  size_t x = s >> 8;
  if (x >= 0x10000) return 31;
  unsigned k = 63u - static_cast<unsigned>(__builtin_clzll(x));
  return (k << 1) + static_cast<unsigned>((s >> (k + 7)) & 1);
}
constexpr size_t kSmallBins = 256;                      // exact sizes 0..32 KiB - 128
constexpr size_t kSmallLimit = kSmallBins * kMinChunk;  // 32 KiB
inline bool isSmall(size_t s) { return s < kSmallLimit; }
inline unsigned binOf(size_t s) {
  return isSmall(s) ? static_cast<unsigned>(s / kMinChunk) : static_cast<unsigned>(kSmallBins) + largeIndex(s);
}

struct Params {
  size_t pageSize = 0;
  size_t magic = 0;
};

const Params& params() {
  static const Params p = [] {
    Params r;
    r.pageSize = DaDor::HostMemory_PageSize();
    if ((r.pageSize & (r.pageSize - 1)) != 0 || (kGranularity % r.pageSize) != 0) {
      std::fprintf(stderr, "task heap: page size %zu is not usable\n", r.pageSize);
      std::abort();
    }
    auto ms = static_cast<size_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count());
    r.magic = ((ms & ~size_t(7)) ^ size_t(0x55555550)) | 8;
    return r;
  }();
  return p;
}

void defaultCorruption(const char* what) {
  std::fprintf(stderr, "task heap: heap corruption: %s\n", what);
  std::fflush(stderr);
  std::abort();
}

TaskPoolCorruptionHandler gCorruption = defaultCorruption;

void* mapRegion(size_t n) { return DaDor::HostMemory_Map(n); }

}  // namespace

struct TaskPool {
  size_t magic;
  uint64_t smallMap[kSmallBins / 64];
  uint32_t treeMap;
  Chunk* top;
  size_t topSize;
  char* topDirtyEnd;
  Segment* topSeg;
  char* leastAddr;
  Chunk* bins[kSmallBins + 32];
  Segment first;
  Segment* segments;
  DirectRegion* direct;
  TaskPoolStats stats;
};

namespace {

// Reports damage; false so callers can `return corrupt(...)`-style bail out.
bool corrupt(const char* what) {
  gCorruption(what);
  return false;
}

void insertChunk(TaskPool* h, Chunk* p, size_t s) {
  unsigned b = binOf(s);
  Chunk*& head = h->bins[b];
  if (!head) {
    p->fd = p->bk = p;
    head = p;
    if (b < kSmallBins)
      h->smallMap[b / 64] |= uint64_t(1) << (b % 64);
    else
      h->treeMap |= 1u << (b - kSmallBins);
  } else {
    p->fd = head;
    p->bk = head->bk;
    head->bk->fd = p;
    head->bk = p;
    if (b < kSmallBins) head = p;  // exact bins are LIFO
  }
}

bool unlinkChunk(TaskPool* h, Chunk* p, size_t s) {
  if (p->fd->bk != p || p->bk->fd != p) return corrupt("free list links are damaged");
  unsigned b = binOf(s);
  Chunk*& head = h->bins[b];
  if (p->fd == p) {
    if (head != p) return corrupt("free chunk is not in its bin");
    head = nullptr;
    if (b < kSmallBins)
      h->smallMap[b / 64] &= ~(uint64_t(1) << (b % 64));
    else
      h->treeMap &= ~(1u << (b - kSmallBins));
  } else {
    p->bk->fd = p->fd;
    p->fd->bk = p->bk;
    if (head == p) head = p->fd;
  }
  return true;
}

Segment* findSegment(TaskPool* h, const void* p) {
  const char* c = static_cast<const char*>(p);
  for (Segment* s = h->segments; s; s = s->next)
    if (c >= s->begin && c < reinterpret_cast<const char*>(s->fence)) return s;
  return nullptr;
}

void releaseSegment(TaskPool* h, Segment* seg) {
  for (Segment** link = &h->segments; *link; link = &(*link)->next) {
    if (*link == seg) {
      *link = seg->next;
      break;
    }
  }
  size_t size = seg->size;
  DaDor::HostMemory_Unmap(seg->base, size);
  h->stats.segments--;
  h->stats.regionsUnmapped++;
  h->stats.mappedBytes -= size;
}

void maybeTrim(TaskPool* h) {
  if (h->topSeg == &h->first) return;  // the standing capacity is kept
  char* keepEnd = reinterpret_cast<char*>(h->top) + kMinChunk + kTopPad;
  if (h->topDirtyEnd <= keepEnd || static_cast<size_t>(h->topDirtyEnd - keepEnd) <= kTaskPoolTrimThreshold) return;
  size_t page = params().pageSize;
  char* from = alignUp(keepEnd, page);
  char* to = reinterpret_cast<char*>(reinterpret_cast<uintptr_t>(h->topDirtyEnd) & ~(page - 1));
  if (to > from && DaDor::HostMemory_Discard(from, static_cast<size_t>(to - from)))
    h->stats.bytesTrimmed += static_cast<size_t>(to - from);
  h->topDirtyEnd = keepEnd;
}

// Gives an ordinary chunk back: merges, then bins, extends the top or
// releases a growth region that has become entirely free.
void freeChunk(TaskPool* h, Chunk* p, Segment* seg) {
  size_t psize = chunkSize(p);
  Chunk* next = chunkAt(p, static_cast<ptrdiff_t>(psize));
  if (!(p->head & kPrevInUse)) {
    size_t prevSize = p->prevFoot;
    Chunk* prev = chunkAt(p, -static_cast<ptrdiff_t>(prevSize));
    if ((prevSize & (kMinChunk - 1)) != 0 || prevSize < kMinChunk || reinterpret_cast<char*>(prev) < h->leastAddr ||
        chunkSize(prev) != prevSize || (prev->head & kInUse)) {
      corrupt("previous chunk's boundary tag is damaged");
      return;
    }
    if (!unlinkChunk(h, prev, prevSize)) return;
    p = prev;
    psize += prevSize;
  }
  if (next == h->top) {
    h->topSize += psize;
    h->top = p;
    p->head = h->topSize | kPrevInUse;
    maybeTrim(h);
    return;
  }
  if (!(next->head & kInUse)) {
    size_t ns = chunkSize(next);
    if (!unlinkChunk(h, next, ns)) return;
    psize += ns;
  }
  p->head = psize | kPrevInUse;
  Chunk* after = chunkAt(p, static_cast<ptrdiff_t>(psize));
  after->prevFoot = psize;
  after->head &= ~kPrevInUse;
  if (h->segments->next) {  // more than one region: is this one now entirely free?
    if (!seg) seg = findSegment(h, p);
    if (seg && seg != &h->first && seg != h->topSeg && reinterpret_cast<char*>(p) == seg->begin &&
        after == seg->fence) {
      releaseSegment(h, seg);
      return;
    }
  }
  insertChunk(h, p, psize);
}

// Turns free chunk p of size s into an in-use chunk of nb bytes, binning the
// remainder when it is big enough to be a chunk.
Chunk* takeFree(TaskPool* h, Chunk* p, size_t s, size_t nb) {
  if (s - nb >= kMinChunk) {
    Chunk* r = chunkAt(p, static_cast<ptrdiff_t>(nb));
    size_t rs = s - nb;
    p->head = nb | kPrevInUse | kInUse;
    r->head = rs | kPrevInUse;
    chunkAt(r, static_cast<ptrdiff_t>(rs))->prevFoot = rs;
    insertChunk(h, r, rs);
  } else {
    p->head = s | kPrevInUse | kInUse;
    chunkAt(p, static_cast<ptrdiff_t>(s))->head |= kPrevInUse;
  }
  return p;
}

Chunk* bestFit(TaskPool* h, unsigned largeBin, size_t nb) {
  Chunk* head = h->bins[kSmallBins + largeBin];
  if (!head) return nullptr;
  Chunk* best = nullptr;
  size_t bestSize = ~size_t(0);
  Chunk* c = head;
  do {
    size_t s = chunkSize(c);
    if (s >= nb && s < bestSize) {
      best = c;
      bestSize = s;
      if (s == nb) break;
    }
    c = c->fd;
  } while (c != head);
  return best;
}

// The first non-empty exact bin at or above `from`, or kSmallBins.
unsigned firstSmallBin(const TaskPool* h, unsigned from) {
  for (unsigned w = from / 64; w < kSmallBins / 64; ++w) {
    uint64_t bits = h->smallMap[w];
    if (w == from / 64) bits &= ~uint64_t(0) << (from % 64);
    if (bits) return w * 64 + static_cast<unsigned>(__builtin_ctzll(bits));
  }
  return kSmallBins;
}

Chunk* allocChunk(TaskPool* h, size_t nb) {
  if (isSmall(nb)) {
    unsigned b = firstSmallBin(h, binOf(nb));
    if (b < kSmallBins) {
      Chunk* p = h->bins[b];
      size_t s = chunkSize(p);
      if (!unlinkChunk(h, p, s)) return nullptr;
      return takeFree(h, p, s, nb);
    }
  }
  unsigned li = isSmall(nb) ? 0 : largeIndex(nb);
  Chunk* best = bestFit(h, li, nb);
  if (!best && li < 31) {
    uint32_t bits = h->treeMap & (~0u << (li + 1));
    if (bits) best = bestFit(h, static_cast<unsigned>(__builtin_ctz(bits)), nb);
  }
  if (best) {
    size_t s = chunkSize(best);
    if (!unlinkChunk(h, best, s)) return nullptr;
    return takeFree(h, best, s, nb);
  }
  if (h->topSize >= nb + kMinChunk) {
    Chunk* p = h->top;
    h->topSize -= nb;
    h->top = chunkAt(p, static_cast<ptrdiff_t>(nb));
    h->top->head = h->topSize | kPrevInUse;
    p->head = nb | kPrevInUse | kInUse;
    char* touched = reinterpret_cast<char*>(h->top) + kMemOffset;
    if (touched > h->topDirtyEnd) h->topDirtyEnd = touched;
    return p;
  }
  return nullptr;
}

void initSegment(Segment* s, char* base, size_t size, char* begin) {
  s->base = base;
  s->size = size;
  s->next = nullptr;
  // The first chunk's payload is 128-aligned, and so is every later one.
  begin = alignUp(begin + kMemOffset, kTaskPoolAlignment) - kMemOffset;
  s->begin = begin;
  size_t usable = (static_cast<size_t>(base + size - kFenceSize - begin)) & ~(kMinChunk - 1);
  s->fence = reinterpret_cast<Chunk*>(begin + usable);
  s->fence->head = kFenceHead;
}

void setTop(TaskPool* h, Segment* s) {
  h->topSeg = s;
  h->top = reinterpret_cast<Chunk*>(s->begin);
  h->topSize = static_cast<size_t>(reinterpret_cast<char*>(s->fence) - s->begin);
  h->top->head = h->topSize | kPrevInUse;
  h->topDirtyEnd = s->begin + kMemOffset;
}

// Adds a region big enough for a chunk of nb bytes and makes it the top.
bool addSegment(TaskPool* h, size_t nb) {
  size_t header = alignUp(sizeof(Segment), 16);
  size_t need = header + kTaskPoolAlignment + nb + kMinChunk + kFenceSize;
  // Growth regions are an eighth of the first one (at least 1 MiB), so a heap
  // that outgrew its capacity does not map a region per handful of blocks.
  size_t minimum = h->first.size / 8 > kGrowthMinimum ? h->first.size / 8 : kGrowthMinimum;
  size_t size = alignUp(need < minimum ? minimum : need, kGranularity);
  char* base = static_cast<char*>(mapRegion(size));
  if (!base) return false;
  h->stats.regionsMapped++;
  h->stats.mappedBytes += size;
  h->stats.segments++;

  // The old top becomes an ordinary free chunk of its region.
  Chunk* old = h->top;
  size_t os = h->topSize;
  Segment* oldSeg = h->topSeg;
  old->head = os | kPrevInUse;
  Chunk* after = chunkAt(old, static_cast<ptrdiff_t>(os));
  after->prevFoot = os;
  after->head &= ~kPrevInUse;

  auto* seg = reinterpret_cast<Segment*>(base);
  initSegment(seg, base, size, base + header);
  seg->next = h->segments;
  h->segments = seg;
  if (seg->begin < h->leastAddr) h->leastAddr = seg->begin;
  setTop(h, seg);

  if (oldSeg != &h->first && reinterpret_cast<char*>(old) == oldSeg->begin && after == oldSeg->fence)
    releaseSegment(h, oldSeg);
  else
    insertChunk(h, old, os);
  return true;
}

void* directAlloc(TaskPool* h, size_t nb) {
  size_t mapSize = alignUp(kDirectOffset + nb + kFenceSize, params().pageSize);
  char* base = static_cast<char*>(mapRegion(mapSize));
  if (!base) return nullptr;
  auto* d = reinterpret_cast<DirectRegion*>(base);
  d->mapSize = mapSize;
  d->magic = h->magic;
  d->prev = nullptr;
  d->next = h->direct;
  if (h->direct) h->direct->prev = d;
  h->direct = d;
  Chunk* p = chunkAt(base, kDirectOffset);
  size_t cs = (mapSize - kDirectOffset - kFenceSize) & ~size_t(15);
  p->prevFoot = kDirectOffset;
  p->head = cs | kDirect | kInUse | kPrevInUse;
  chunkAt(p, static_cast<ptrdiff_t>(cs))->head = kDirectFenceHead;
  h->stats.regionsMapped++;
  h->stats.directBlocks++;
  h->stats.mappedBytes += mapSize;
  return chunkMem(p);
}

DirectRegion* findDirect(TaskPool* h, void* block) {
  for (DirectRegion* d = h->direct; d; d = d->next)
    if (reinterpret_cast<char*>(d) + kTaskPoolAlignment == block) return d;
  return nullptr;
}

bool heapOk(const TaskPool* h) {
  if (h->magic != params().magic) return corrupt("not a task heap, or its state is overwritten");
  return true;
}

// Finds the live chunk behind a block, or reports corruption and returns null.
Chunk* checkedChunk(TaskPool* h, void* block, Segment** segOut, DirectRegion** directOut) {
  *segOut = nullptr;
  *directOut = nullptr;
  if ((reinterpret_cast<uintptr_t>(block) & (kTaskPoolAlignment - 1)) != 0) {
    corrupt("block address is not one the heap hands out");
    return nullptr;
  }
  Chunk* p = memChunk(block);
  Segment* seg = findSegment(h, p);
  if (!seg) {
    DirectRegion* d = findDirect(h, block);
    if (!d) {
      corrupt("block does not belong to this heap (or was freed already)");
      return nullptr;
    }
    size_t cs = chunkSize(p);
    if (d->magic != h->magic || p->prevFoot != kDirectOffset ||
        (p->head & kFlagBits) != (kDirect | kInUse | kPrevInUse) || kDirectOffset + cs + kFenceSize > d->mapSize ||
        chunkAt(p, static_cast<ptrdiff_t>(cs))->head != kDirectFenceHead) {
      corrupt("header of a separately mapped block is damaged");
      return nullptr;
    }
    *directOut = d;
    return p;
  }
  size_t s = chunkSize(p);
  char* c = reinterpret_cast<char*>(p);
  bool inTop = seg == h->topSeg && c >= reinterpret_cast<char*>(h->top);
  if (c < h->leastAddr || inTop || (p->head & (kInUse | kDirect)) != kInUse || s < kMinChunk ||
      (s & (kMinChunk - 1)) != 0 || s > static_cast<size_t>(reinterpret_cast<char*>(seg->fence) - c)) {
    corrupt("chunk header is damaged or the block was freed already");
    return nullptr;
  }
  Chunk* next = chunkAt(p, static_cast<ptrdiff_t>(s));
  if (!(next->head & kPrevInUse)) {
    corrupt("next chunk does not see this block in use");
    return nullptr;
  }
  *segOut = seg;
  return p;
}

}  // namespace

TaskPool* PoolCreate() { return PoolCreateWithCapacity(kTaskPoolCapacity); }

TaskPool* PoolCreateWithCapacity(size_t capacity) {
  const Params& prm = params();
  if (capacity > kMaxRequest) return nullptr;
  size_t header = alignUp(sizeof(TaskPool), 16);
  size_t size = alignUp(capacity + header + kTaskPoolAlignment + kFenceSize + kMinChunk, kGranularity);
  char* base = static_cast<char*>(mapRegion(size));
  if (!base) return nullptr;
  auto* h = new (base) TaskPool{};
  h->magic = prm.magic;
  initSegment(&h->first, base, size, base + header);
  h->segments = &h->first;
  h->leastAddr = h->first.begin;
  setTop(h, &h->first);
  h->stats.segments = 1;
  h->stats.regionsMapped = 1;
  h->stats.mappedBytes = size;
  return h;
}

void* PoolAlloc(TaskPool* h, size_t n) {
  if (!h || !heapOk(h) || n >= kMaxRequest) return nullptr;
  size_t nb = requestToSize(n);
  if (nb >= kTaskPoolDirectThreshold) return directAlloc(h, nb);
  Chunk* p = allocChunk(h, nb);
  if (!p) {
    if (!addSegment(h, nb)) return nullptr;
    p = allocChunk(h, nb);
    if (!p) return nullptr;
  }
  return chunkMem(p);
}

void PoolFree(TaskPool* h, void* block) {
  if (!h || !block || !heapOk(h)) return;
  Segment* seg;
  DirectRegion* d;
  Chunk* p = checkedChunk(h, block, &seg, &d);
  if (!p) return;
  if (d) {
    if (d->prev)
      d->prev->next = d->next;
    else
      h->direct = d->next;
    if (d->next) d->next->prev = d->prev;
    size_t size = d->mapSize;
    DaDor::HostMemory_Unmap(d, size);
    h->stats.directBlocks--;
    h->stats.regionsUnmapped++;
    h->stats.mappedBytes -= size;
    return;
  }
  freeChunk(h, p, seg);
}

size_t PoolBlockSize(TaskPool* h, void* block) {
  if (!h || !block || !heapOk(h)) return 0;
  Segment* seg;
  DirectRegion* d;
  Chunk* p = checkedChunk(h, block, &seg, &d);
  return p ? chunkSize(p) - kOverhead : 0;
}

size_t PoolDestroy(TaskPool* h) {
  if (!h || !heapOk(h)) return 0;
  size_t released = 0;
  for (DirectRegion* d = h->direct; d;) {
    DirectRegion* next = d->next;
    released += d->mapSize;
    DaDor::HostMemory_Unmap(d, d->mapSize);
    d = next;
  }
  for (Segment* s = h->segments; s;) {
    Segment* next = s->next;
    if (s != &h->first) {
      released += s->size;
      DaDor::HostMemory_Unmap(s->base, s->size);
    }
    s = next;
  }
  char* base = h->first.base;
  size_t size = h->first.size;
  h->magic = 0;
  DaDor::HostMemory_Unmap(base, size);
  return released + size;
}

TaskPoolStats PoolGetStats(const TaskPool* h) {
  if (!h) return {};
  TaskPoolStats s = h->stats;
  s.topSize = h->topSize;
  return s;
}

void PoolSetCorruptionHandler(TaskPoolCorruptionHandler handler) {
  gCorruption = handler ? handler : defaultCorruption;
}
