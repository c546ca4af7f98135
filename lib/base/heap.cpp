/*
 * Serves variable-sized allocations from large page areas, using two-level segregated free lists
 * so that a fitting block is found from bitmaps and no list is searched. Each area starts with its
 * HeapMemInfo, followed by blocks that lie end to end, each with a MemTag in front and 0xAA guard
 * bytes around the user data. A request finds a free block, adds an area if there is none, then
 * cuts off the surplus. A release merges the block with its free neighbours and gives the area
 * back once it holds no used block. Heap_Initialize must come first. The public calls that change
 * blocks take the heap's lock and call one another while holding it, so that lock has to be
 * re-entrant.
 */
#include "lib/base/heap.h"

#include <algorithm>
#include <bit>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "lib/base/log.h"
#include "platform/vmem.h"

namespace DaDor {
namespace {

constexpr uint64_t kMiB = 0x100000;
constexpr size_t kMaxAlignment = size_t(1) << 20;

inline uintptr_t U(const void* p) { return reinterpret_cast<uintptr_t>(p); }
// Rounds up to a multiple of `a`, which must be a power of two for the mask to work: alignUp(37,
// 16) is 52 & ~15 = 48.
inline uint64_t alignUp(uint64_t v, uint64_t a) { return (v + a - 1) & ~(a - 1); }
// `v` must not be 0, for which __builtin_clzll has no defined result.
inline int msb(uint64_t v) { return 63 - __builtin_clzll(v); }

// TLSF class of a size: first level = highest set bit, second level = the
// five bits below it.
inline void mapping(uint64_t size, int& f, int& s) {
  f = msb(size);
  // Size 1000 has highest bit 9, and 1000 >> 4 = 62 leaves 30 in the low five bits, so it falls in
  // class (9, 30), which covers 992 to 1007 bytes. Sizes below 32 are shifted left instead, so
  // that there are still five bits to take.
  s = f >= 5 ? int((size >> (f - 5)) & 31) : int((size << (5 - f)) & 31);
}

// The list whose every block holds at least `size` bytes: the class of the
// size, one list up.
inline bool searchList(uint64_t size, int& f, int& s) {
  mapping(size, f, s);
  // Going one list up is what lets findFree take a list head without looking at its size. For 1000
  // bytes the search starts at (9, 31), whose smallest block has 1008 bytes, because a block in
  // (9, 30) could have just 992. From second level 31 it wraps to list 0 of the next first level.
  if (++s == kHeapSecondLevels) {
    s = 0;
    ++f;
  }
  // False means the size lies beyond the largest class, and `f` must then not be used as an index.
  return f < kHeapFirstLevels;
}

inline int classIndex(int f, int s) { return f * kHeapSecondLevels + s; }

// ---- text for the log ----------------------------------------------------

void appendAscii(std::u16string& out, const char* text) {
  // Each byte outside ASCII becomes one '?', so a path with multi-byte characters still gives a
  // printable line.
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p)
    out.push_back(*p < 0x80 ? char16_t(*p) : u'?');
}

std::string toUtf8(const std::u16string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    uint32_t c = text[i];
    // A surrogate pair is joined into one code point: D83D DE00 gives 0x10000 + (0x3D << 10) +
    // 0x200 = 0x1F600. The bounds test comes before text[i + 1] is read, and an unpaired surrogate
    // falls through to the three-byte form.
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    }
    if (c < 0x80) {
      out.push_back(char(c));
    } else if (c < 0x800) {
      out.push_back(char(0xC0 | (c >> 6)));
      out.push_back(char(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
      out.push_back(char(0xE0 | (c >> 12)));
      out.push_back(char(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(char(0x80 | (c & 0x3F)));
    } else {
      out.push_back(char(0xF0 | (c >> 18)));
      out.push_back(char(0x80 | ((c >> 12) & 0x3F)));
      out.push_back(char(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(char(0x80 | (c & 0x3F)));
    }
  }
  return out;
}

void logText(const std::u16string& text) { Log_AddTextDirect(text.c_str()); }

void logAscii(const char* text) {
  std::u16string t;
  appendAscii(t, text);
  logText(t);
}

// Japanese text followed by an ASCII-formatted tail, then the process ends.
[[noreturn]] void fatalf(const char16_t* text, const MemTag* tag, const char* fmt = nullptr, ...) {
  std::u16string line(text);
  if (fmt) {
    // A longer tail is cut to fit by vsnprintf. The buffer is on the stack, so formatting the
    // message needs no block from the heap that may be damaged.
    char buf[256];
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
    appendAscii(line, buf);
  }
  Heap_Fatal(line.c_str(), tag);
}

// ---- tags ------------------------------------------------------------------

void setName(MemTag* t, const char* path) {
  std::memset(t->name, 0, sizeof t->name);
  if (!path) path = "NoName";
  size_t n = std::strlen(path);
  // Keeps the end of a long path, since the file name stands there: of a 40-character path the
  // last 17 characters are stored.
  const char* src = n > 16 ? path + n - 17 : path;
  std::memcpy(t->name, src, std::min<size_t>(std::strlen(src), 17));
}

void setLine(MemTag* t, int line) {
  uint32_t l = line < 0 ? 0u : uint32_t(line);
  t->line = uint16_t(l & 0xFFFF);
  // The bits of the line number above 16 share the flags byte with the used and neighbour bits, so
  // those are masked out and kept. Heap_FormatDumpLine joins the two parts again.
  t->flags = uint8_t((t->flags & ~kMemTagLineHigh) | ((l >> 16) & kMemTagLineHigh));
}

void stamp(Heap* heap, MemTag* t) {
  // The id grows with each stamp, and a block resized in place is stamped anew, so a higher id
  // means a later allocation, resize or creation of a free block.
  t->id = heap->nextId++;
  t->time = heap->time;
}

inline uint64_t blockEnd(const MemTag* t) { return U(t) + t->size; }
inline bool isUsed(const MemTag* t) { return (t->flags & kMemTagUsed) != 0; }

void writeTailGuard(MemTag* t) {
  unsigned char* from = t->userAddress + t->userSize;
  // Fills everything from the end of the user data to the end of the block, alignment slack
  // included. It has to run after userSize and size have their final values, because
  // tailGuardIntact tests the same range.
  std::memset(from, 0xAA, size_t(blockEnd(t) - U(from)));
}

bool frontGuardIntact(const MemTag* t) {
  for (unsigned char b : t->guard)
    if (b != 0xAA) return false;
  return true;
}

bool tailGuardIntact(const MemTag* t) {
  const unsigned char* p = t->userAddress + t->userSize;
  const unsigned char* end = reinterpret_cast<const unsigned char*>(blockEnd(t));
  for (; p < end; ++p)
    if (*p != 0xAA) return false;
  return true;
}

// A free block is tested at the front only: its body carries no tail guard, and its pages may have
// been handed back to the system.
bool guardsIntact(const MemTag* t) { return frontGuardIntact(t) && (!isUsed(t) || tailGuardIntact(t)); }

void initFreeTag(Heap* heap, MemTag* t, uint64_t size, HeapMemInfo* area, uint8_t neighbourFlags) {
  t->magic = kMemTagMagic;
  setName(t, "Free");
  // The used bit must not be in `neighbourFlags`, as this assignment is what makes the tag a free
  // one. The caller still has to link the tag into the address chain and into a free list.
  t->flags = neighbourFlags;
  t->zero = 0;
  t->fli = t->sli = 0;
  stamp(heap, t);
  t->line = 0;
  t->size = size;
  t->userAddress = nullptr;
  t->userSize = 0;
  t->prev = t->next = nullptr;
  t->listPrev = t->listNext = nullptr;
  t->heap = heap;
  t->useHeapMem = area;
  std::memset(t->guard, 0xAA, sizeof t->guard);
}

// ---- lists -------------------------------------------------------------------

void insertFree(Heap* heap, MemTag* t) {
  int f, s;
  mapping(t->size, f, s);
  t->fli = uint8_t(f);
  t->sli = uint8_t(s);
  MemTag*& head = heap->freeLists[f][s];
  t->listPrev = nullptr;
  t->listNext = head;
  if (head) head->listPrev = t;
  // The newest free block goes to the head and is the first one reused. The bitmaps must be
  // updated along with the list, because findFree looks at them and not at the lists.
  head = t;
  heap->secondLevelBitmap[f] |= 1u << s;
  heap->firstLevelBitmap |= uint64_t(1) << f;
}

void removeFree(Heap* heap, MemTag* t) {
  // Uses the class stored by insertFree and not one computed from the size. Callers take a block
  // out before they change its size and insert it again afterwards, so that list and size keep
  // matching.
  int f = t->fli, s = t->sli;
  if (t->listPrev)
    t->listPrev->listNext = t->listNext;
  else
    heap->freeLists[f][s] = t->listNext;
  if (t->listNext) t->listNext->listPrev = t->listPrev;
  t->listPrev = t->listNext = nullptr;
  if (!heap->freeLists[f][s]) {
    heap->secondLevelBitmap[f] &= ~(1u << s);
    // The first-level bit goes only when the last list of that level has become empty.
    if (!heap->secondLevelBitmap[f]) heap->firstLevelBitmap &= ~(uint64_t(1) << f);
  }
}

// A doubly linked chain through the members Prev and Next of its nodes; the
// owner keeps its two ends.
template <class Node, Node* Node::*Prev, Node* Node::*Next>
struct Chain {
  // Links `n` in after `after`, or at the head when `after` is null.
  static void linkAfter(Node*& first, Node*& last, Node* after, Node* n) {
    // The old successor is read from `after` here, before `after` is redirected to the new node
    // below.
    n->*Prev = after;
    n->*Next = after ? after->*Next : first;
    if (n->*Next)
      (n->*Next)->*Prev = n;
    else
      last = n;
    if (after)
      after->*Next = n;
    else
      first = n;
  }
  static void unlink(Node*& first, Node*& last, Node* n) {
    // The node keeps its own old links. An owner that needs them cleared does so itself, as
    // removeUsed does.
    if (n->*Prev)
      (n->*Prev)->*Next = n->*Next;
    else
      first = n->*Next;
    if (n->*Next)
      (n->*Next)->*Prev = n->*Prev;
    else
      last = n->*Prev;
  }
};
using TagChain = Chain<MemTag, &MemTag::prev, &MemTag::next>;
using UsedChain = Chain<MemTag, &MemTag::listPrev, &MemTag::listNext>;
using AreaChain = Chain<HeapMemInfo, &HeapMemInfo::prev, &HeapMemInfo::next>;

// The used list runs through the same listPrev and listNext fields as the free lists, so a block
// must have left one kind of list before it enters the other.
void appendUsed(Heap* heap, MemTag* t) { UsedChain::linkAfter(heap->useFirst, heap->useLast, heap->useLast, t); }

void removeUsed(Heap* heap, MemTag* t) {
  UsedChain::unlink(heap->useFirst, heap->useLast, t);
  t->listPrev = t->listNext = nullptr;
}

void linkTagAfter(Heap* heap, MemTag* after, MemTag* t) {
  TagChain::linkAfter(heap->tagFirst, heap->tagLast, after, t);
}

// A new area's first tag goes in front of the tags of the older areas. All areas share this one
// chain, so `next` alone does not prove that two blocks touch in memory.
void linkTagAtHead(Heap* heap, MemTag* t) { TagChain::linkAfter(heap->tagFirst, heap->tagLast, nullptr, t); }

void unlinkTag(Heap* heap, MemTag* t) { TagChain::unlink(heap->tagFirst, heap->tagLast, t); }

// The flag has to be tested as well as the pointer: for the last block of an area `next` may be
// the first block of another area, which must never be merged with it.
bool nextIsFree(const MemTag* t) { return (t->flags & kMemTagHasNext) && t->next && !isUsed(t->next); }

// `t` takes in its next neighbour `n`, a free block already out of its free
// list.
void absorbNext(Heap* heap, MemTag* t, MemTag* n) {
  t->size += n->size;
  // The has-next flag is taken over from `n`, since the end of `n` is now the end of `t`. The byte
  // totals are left alone, so a caller that turns free bytes into used ones has to move them
  // itself.
  t->flags = uint8_t((t->flags & ~kMemTagHasNext) | (n->flags & kMemTagHasNext));
  unlinkTag(heap, n);
  heap->freeTagNum -= 1;
}

// The free block `t`, not in a free list, takes in a free next neighbour.
void mergeFreeNext(Heap* heap, MemTag* t) {
  if (!nextIsFree(t)) return;
  MemTag* n = t->next;
  removeFree(heap, n);
  absorbNext(heap, t, n);
}

MemTag* findFree(Heap* heap, uint64_t searchSize) {
  int f, s;
  if (!searchList(searchSize, f, s)) return nullptr;
  // Masks off the lists below `s` in this level. If none of the rest holds a block, the lowest
  // non-empty higher level is taken, where even the smallest block is large enough.
  uint32_t sl = heap->secondLevelBitmap[f] & (~0u << s);
  if (!sl) {
    // The test avoids a shift by 64, which is undefined, when `f` is the highest level.
    uint64_t fl = f + 1 < 64 ? heap->firstLevelBitmap & (~uint64_t(0) << (f + 1)) : 0;
    if (!fl) return nullptr;
    f = __builtin_ctzll(fl);
    sl = heap->secondLevelBitmap[f];
  }
  s = __builtin_ctz(sl);
  // The block is still in its free list here; place takes it out.
  return heap->freeLists[f][s];
}

// Cuts the used block `b` at `cut` when the rest makes a block of its own;
// the rest becomes free and merges with a free next neighbour.
void splitOff(Heap* heap, MemTag* b, uint64_t cut) {
  uint64_t end = blockEnd(b);
  // A remainder too small for a block of its own stays with `b` as slack, and writeTailGuard
  // covers it.
  if (cut >= end || end - cut < kMemBlockMinSize) return;
  uint64_t rest = end - cut;
  MemTag* t = reinterpret_cast<MemTag*>(cut);
  initFreeTag(heap, t, rest, b->useHeapMem, uint8_t(kMemTagHasPrev | (b->flags & kMemTagHasNext)));
  linkTagAfter(heap, b, t);
  b->flags |= kMemTagHasNext;
  b->size = cut - U(b);
  // The block must already be counted as used over its full size, because the cut-off part is
  // moved from the used total to the free total here.
  heap->totalUseSize -= rest;
  heap->freeTagNum += 1;
  heap->totalFreeSize += rest;
  // Merging comes before insertion so that the class is chosen from the final size. This matters
  // when a used block shrinks in front of a free one, as two free neighbours must not stay side by
  // side.
  mergeFreeNext(heap, t);
  insertFree(heap, t);
}

void writeUserFields(Heap* heap, MemTag* b, const char* path, int line) {
  setName(b, path);
  setLine(b, line);
  stamp(heap, b);
}

unsigned char* place(Heap* heap, MemTag* b, uint64_t n, uint64_t a, const char* path, int line) {
  // The user address is the first multiple of `a` that leaves room for the tag, so with a large
  // alignment there can be a gap between the two.
  uint64_t user = alignUp(U(b) + kMemTagRoom, a);
  if (user + n + kMemTagGuardSize > blockEnd(b))
    fatalf(u"TLSF カテゴリ構造エラー 2  MemTag->Size ", nullptr, "%llu", (unsigned long long)b->size);
  HeapMemInfo* area = b->useHeapMem;
  area->useMemTagCount += 1;
  heap->useTagNum += 1;
  uint32_t distance = uint32_t(user - U(b));
  // The distance back to the tag is stored in the four bytes just before the user data. Heap_TagOf
  // depends on it, because the gap differs with the alignment.
  std::memcpy(reinterpret_cast<void*>(user - 4), &distance, 4);
  removeFree(heap, b);
  heap->freeTagNum -= 1;
  heap->totalFreeSize -= b->size;
  // The whole block is counted as used first; splitOff then moves the surplus back to the free
  // total.
  heap->totalUseSize += b->size;
  b->flags |= kMemTagUsed;
  b->magic = kMemTagMagic;
  writeUserFields(heap, b, path, line);
  b->userAddress = reinterpret_cast<unsigned char*>(user);
  b->userSize = n;
  appendUsed(heap, b);
  // The cut is rounded to 16 because the next tag starts there and tags must lie on 16-byte
  // addresses.
  splitOff(heap, b, alignUp(user + n + kMemTagGuardSize, 16));
  // Must follow the split: before it, the guard would have been written over the whole remainder,
  // new tag included.
  writeTailGuard(b);
  return b->userAddress;
}

int grow(Heap* heap, uint64_t n, uint64_t a, uint64_t searchSize) {
  if (!heap->autoAlloc) return -1;
  int tf, ts;
  if (!searchList(searchSize, tf, ts)) return -1;
  const int target = classIndex(tf, ts);
  uint64_t e = alignUp(n, a);
  int f, s;
  do {
    // Grows the estimate by one per cent, but by at least 1 MiB, until its class reaches the one
    // findFree will start from. An area of just the requested size could land in a lower class and
    // not be found.
    uint64_t step = e / 100 > kMiB ? e / 100 : kMiB;
    e += step;
    mapping(e, f, s);
  } while (classIndex(f, s) < target);
  // Room for the area record and the alignment of the first tag, so that the
  // area's free block itself is at least e.
  e += sizeof(HeapMemInfo) + 64;
  // Asks for autoAllocUnit bytes on top, to serve later requests, and halves that extra on
  // failure. With a unit of 16 MiB the extras tried are 16, 8, 4, 2 and 1 MiB before it gives up.
  uint64_t u = heap->autoAllocUnit;
  for (;;) {
    if (Heap_AddMemory(heap, size_t(e + u)) == 0) return 0;
    if (u < 2 * kMiB) return -1;
    u /= 2;
  }
}

// A free block of at least this many bytes gives the whole pages of its
// body back to the system: a picture-sized block freed in the middle of an
// area (a decoded image copied into its graph) is not held resident for the
// area's life. Smaller ones keep their pages for the next block.
constexpr uint64_t kDiscardFreeBytes = uint64_t(1) << 20;

void discardFreeBody(Heap* heap, const MemTag* t) {
  // Does nothing for a heap with its own page callback, whose memory need not come from
  // platform::vmem.
  if (t->size < kDiscardFreeBytes || heap->pageAlloc != Heap_VmemPageAlloc) return;
  // Only the tag at the front is read while the block is free.
  const uint64_t page = platform::vmemPageSize();
  // Rounds inward so that neither the tag nor a neighbour loses data. With 4 KiB pages and a tag
  // that fits in the first page, a block from 0x10010 to 0x250820 gives back 0x11000 to 0x250000.
  const uint64_t from = alignUp(U(t) + sizeof(MemTag), page);
  const uint64_t to = blockEnd(t) / page * page;
  if (to > from) platform::vmemDiscard(reinterpret_cast<void*>(from), size_t(to - from));
}

void releaseBlock(Heap* heap, MemTag* t) {
  HeapMemInfo* area = t->useHeapMem;
  heap->useTagNum -= 1;
  area->useMemTagCount -= 1;
  // Counts the block as free first, and absorbNext then takes one off for each merge. A block
  // freed between two free ones gives +1 - 1 - 1, so three blocks become one and the free count
  // drops by one.
  heap->freeTagNum += 1;
  heap->totalUseSize -= t->size;
  heap->totalFreeSize += t->size;
  t->flags &= uint8_t(~kMemTagUsed);
  removeUsed(heap, t);
  if ((t->flags & kMemTagHasPrev) && t->prev && !isUsed(t->prev)) {
    MemTag* p = t->prev;
    // The previous block leaves its list because merging changes its class. Its tag then stands
    // for the merged block, so `t` moves to it.
    removeFree(heap, p);
    absorbNext(heap, p, t);
    t = p;
  }
  mergeFreeNext(heap, t);
  insertFree(heap, t);
  // With no used block left, the merges have produced one free block that spans the area, which is
  // the state SubHeapMemory requires. The return is needed because `t` may no longer be mapped
  // afterwards.
  if (area->useMemTagCount == 0 && (area->flags & 1)) {
    SubHeapMemory(heap, area);
    return;
  }
  discardFreeBody(heap, t);
}

uint64_t normaliseAlignment(const Heap* heap, size_t a) {
  // 0 selects the heap's default, and other values are raised to a power of two of at least 16, so
  // 24 becomes 32. A result of 0 means the alignment is above 1 MiB and is refused.
  if (a == 0) a = heap->aligned;
  if (a < 16) a = 16;
  if (a > kMaxAlignment) return 0;
  return std::bit_ceil(uint64_t(a));
}

}  // namespace

// ---- page callbacks ----------------------------------------------------------

namespace {

// The pages of the heap's spare area kept resident (a whole number of
// pages; an area's size is one too).
constexpr size_t kSpareKeptBytes = size_t(0x100000) + 64 * 1024;

}  // namespace

int Heap_VmemPageAlloc(int, size_t size, HeapPage* page) {
  platform::VmemRegion r;
  if (!platform::vmemAllocate(size, &r)) return -1;
  page->address = r.address;
  // Records the size of the region obtained, which Heap_VmemPageFree needs, and not the size asked
  // for.
  page->size = r.size;
  return 0;
}
void* Heap_VmemPageAddress(int, const HeapPage* page) { return page->address; }
size_t Heap_VmemPageSize(int, const HeapPage* page) { return page->size; }
int Heap_VmemPageFree(int, HeapPage* page) {
  platform::vmemFree(platform::VmemRegion{page->address, page->size});
  // Clearing the record also empties heap->spare when that is the page passed in.
  page->address = nullptr;
  page->size = 0;
  return 0;
}

// ---- diagnostics ---------------------------------------------------------------

void Heap_FormatDumpLine(const MemTag* tag, char* out, size_t outSize) {
  if (!out || outSize == 0) return;
  char name[19] = {};
  std::memcpy(name, tag->name, sizeof tag->name);
  int line = tag->line | ((tag->flags & kMemTagLineHigh) << 16);
  int n = std::snprintf(out, outSize,
                        "\tsize:%10llu(%10.3fkb)  user size:%10llu(%10.3fkb)  time:%05d  file:%-26s  line:%-6d  "
                        "ID:%-5d  addr:%016llx  data:[",
                        (unsigned long long)tag->size, double(tag->size) / 1024.0, (unsigned long long)tag->userSize,
                        double(tag->userSize) / 1024.0, int(tag->time), name, line, int(tag->id),
                        (unsigned long long)U(tag->userAddress));
  if (n < 0) return;
  // snprintf returns the length it would have needed, so the position is limited to what fits in
  // `out`.
  size_t pos = std::min(size_t(n), outSize - 1);
  uint64_t count = std::min<uint64_t>(tag->userSize, 16);
  if (!tag->userAddress) count = 0;
  // Each byte takes three characters and a terminator, and the loop stops before they would
  // overrun. At most 16 bytes are shown, and the last blank is replaced by the bracket: 01 ff is
  // printed as "01 ff]".
  for (uint64_t i = 0; i < count && pos + 4 < outSize; ++i)
    pos += size_t(std::snprintf(out + pos, outSize - pos, "%02x ", tag->userAddress[i]));
  if (count && pos > 0 && out[pos - 1] == ' ')
    out[pos - 1] = ']';
  else if (pos + 1 < outSize)
    out[pos++] = ']', out[pos] = 0;
}

void Heap_Fatal(const char16_t* text, const MemTag* tag) {
  std::u16string line(text ? text : u"");
  line += u"\n";
  Log_AddTextDirect(line.c_str());
  std::string err = toUtf8(line);
  // The dump reads the tag and the user data it points to, so a caller that found the tag itself
  // damaged passes null.
  if (tag) {
    char buf[512];
    Heap_FormatDumpLine(tag, buf, sizeof buf);
    std::u16string dump;
    appendAscii(dump, buf);
    dump += u"\n";
    Log_AddTextDirect(dump.c_str());
    err += toUtf8(dump);
  }
  std::fwrite(err.data(), 1, err.size(), stderr);
  std::fflush(stderr);
  std::abort();
}

// ---- heap ------------------------------------------------------------------------

int Heap_Initialize(Heap* heap, int listMode, size_t alignment, int autoAlloc, size_t autoAllocUnit, int userData,
                    HeapPageAllocFn pageAlloc, HeapPageAddressFn pageAddress, HeapPageSizeFn pageSize,
                    HeapPageFreeFn pageFree) {
  *heap = Heap{};
  heap->listMode = listMode;
  // The default alignment is raised to a power of two of at least 16, which alignUp relies on.
  heap->aligned = std::bit_ceil(std::max<size_t>(alignment, 16));
  heap->autoAlloc = autoAlloc;
  heap->autoAllocUnit = autoAllocUnit;
  heap->userData = userData;
  // Each null callback is replaced separately. The spare area is used only when both the
  // allocation and the free callback are the default ones.
  heap->pageAlloc = pageAlloc ? pageAlloc : Heap_VmemPageAlloc;
  heap->pageAddress = pageAddress ? pageAddress : Heap_VmemPageAddress;
  heap->pageSize = pageSize ? pageSize : Heap_VmemPageSize;
  heap->pageFree = pageFree ? pageFree : Heap_VmemPageFree;
  CritSect_Init(&heap->lock);
  return 0;
}

int Heap_AddMemory(Heap* heap, size_t size) {
  CritSectGuard guard(&heap->lock, __FILE__, __LINE__);
  if (!heap->autoAlloc) return -1;
  // Rules out an overflow in the rounding on the next line.
  if (size > SIZE_MAX - 64) return -1;
  // Areas below 1 MiB are raised to 0x100010 bytes. Larger sizes are rounded up to 16 with at
  // least 16 bytes extra, to allow for aligning the start: 0x100000 also gives 0x100010.
  size_t asked = size < kMiB ? size_t(0x100010) : ((size + 31) & ~size_t(15));
  HeapPage page{};
  // The spare is taken only if it is large enough and at most about twice the request. A 4 MiB
  // spare serves requests from 2 to 4 MiB, so a small area does not tie up a huge range.
  if (heap->hasSpare && heap->spare.size >= asked && heap->spare.size / 2 <= asked) {
    page = heap->spare;  // the range of the last area given back
    heap->spare = HeapPage{};
    heap->hasSpare = 0;
  } else if (heap->pageAlloc(heap->userData, asked, &page) != 0) {
    Log_AddTextDirect(u"ヒープ用メモリの確保に失敗しました\n");
    return -1;
  }
  void* address = heap->pageAddress(heap->userData, &page);
  size_t areaSize = heap->pageSize(heap->userData, &page);
  uint64_t start = alignUp(U(address), 16);
  uint64_t firstTag = alignUp(start + sizeof(HeapMemInfo), 16);
  uint64_t end = (U(address) + areaSize) & ~uint64_t(15);
  if (end <= firstTag || end - firstTag < kMemBlockMinSize) {
    heap->pageFree(heap->userData, &page);
    return -1;
  }
  // The area's record lives inside the area, so it vanishes with the pages. Code that frees an
  // area has to copy out what it still needs beforehand.
  HeapMemInfo* info = reinterpret_cast<HeapMemInfo*>(start);
  *info = HeapMemInfo{};
  info->address = address;
  info->size = areaSize;
  info->alignedStart = reinterpret_cast<unsigned char*>(start);
  info->alignedSize = size_t(end - start);
  info->firstTagAddress = reinterpret_cast<unsigned char*>(firstTag);
  info->tagRegionSize = size_t(end - firstTag);
  // Bit 0 marks the pages as the heap's own: releaseBlock then gives the area back when it is
  // empty, and SubHeapMemory frees the pages.
  info->flags = 1;
  info->page = page;
  AreaChain::linkAfter(heap->areaFirst, heap->areaLast, heap->areaLast, info);
  heap->areaCount += 1;

  MemTag* t = reinterpret_cast<MemTag*>(firstTag);
  // The first block fills the whole area, so neither neighbour flag is set, even though
  // linkTagAtHead may put another area's tag behind it.
  initFreeTag(heap, t, info->tagRegionSize, info, 0);
  info->firstTag = t;
  linkTagAtHead(heap, t);
  insertFree(heap, t);
  heap->freeTagNum += 1;
  heap->totalFreeSize += t->size;
  return 0;
}

void* Heap_AllocBlock(Heap* heap, size_t size, size_t alignment, const char* path, int line) {
  // A request for zero bytes gets null, not a minimal block.
  if (size == 0 || size > kHeapMaxRequest) return nullptr;
  uint64_t a = normaliseAlignment(heap, alignment);
  if (!a) return nullptr;
  // Adds the minimum block size and one alignment step, then rounds up to the alignment. The block
  // found has to hold the tag, the bytes skipped for alignment and the guard besides the data;
  // place ends the process if it does not.
  uint64_t searchSize = (size + kMemBlockMinSize + 2 * a - 1) & ~(a - 1);
  CritSectGuard guard(&heap->lock, __FILE__, __LINE__);
  MemTag* b = findFree(heap, searchSize);
  if (!b) {
    if (grow(heap, size, a, searchSize) != 0) return nullptr;
    // The search is repeated because grow only puts a new block into the free lists and returns
    // none.
    b = findFree(heap, searchSize);
    if (!b) return nullptr;
  }
  return place(heap, b, size, a, path, line);
}

MemTag* Heap_TagOf(const void* userAddress) {
  uint32_t distance;
  // Works only for an address that place returned, as the four bytes before it are read without
  // any test. Heap_FindTag is the one for an address of unknown origin.
  std::memcpy(&distance, static_cast<const unsigned char*>(userAddress) - 4, 4);
  return reinterpret_cast<MemTag*>(U(userAddress) - distance);
}

HeapMemInfo* Heap_FindArea(Heap* heap, const void* p) {
  for (HeapMemInfo* a = heap->areaFirst; a; a = a->next) {
    // The range is half open and leaves out the area's own record. The walk takes no lock, so the
    // caller has to hold it.
    uint64_t lo = U(a->firstTagAddress), hi = lo + a->tagRegionSize;
    if (U(p) >= lo && U(p) < hi) return a;
  }
  return nullptr;
}

MemTag* Heap_FindTag(Heap* heap, const void* userAddress) {
  CritSectGuard guard(&heap->lock, __FILE__, __LINE__);
  HeapMemInfo* area = Heap_FindArea(heap, userAddress);
  if (!area) return nullptr;
  uint64_t lo = U(area->firstTagAddress), hi = lo + area->tagRegionSize;
  // Each test makes the next read possible: this one ensures that the four bytes before the
  // address lie within the area, and the tests on the distance do the same for the tag.
  if (U(userAddress) < lo + kMemTagRoom) return nullptr;
  uint32_t distance;
  std::memcpy(&distance, static_cast<const unsigned char*>(userAddress) - 4, 4);
  if (distance < kMemTagRoom || distance > U(userAddress) - lo) return nullptr;
  uint64_t t = U(userAddress) - distance;
  if (t % 16 != 0 || t + sizeof(MemTag) > hi) return nullptr;
  MemTag* tag = reinterpret_cast<MemTag*>(t);
  // The tag must also point back to this very address and heap, which rules out bytes that merely
  // look like a distance.
  if (tag->magic != kMemTagMagic || tag->userAddress != userAddress || tag->heap != heap) return nullptr;
  return tag;
}

namespace {

// The tag of a block the caller `who` was handed; a tag without its magic
// ends the process.
MemTag* checkedTagOf(const void* userAddress, const char16_t* who) {
  MemTag* tag = Heap_TagOf(userAddress);
  if (tag->magic != kMemTagMagic)
    fatalf((std::u16string(who) +
            u" Error : メモリタグの MagicID が不正です、誤ったメモリアドレスが渡されたか、メモリが破壊されています")
               .c_str(),
           nullptr);
  return tag;
}

// Ends the process when the guard bytes around the block of `tag` were
// written over.
void checkGuards(const MemTag* tag, const char16_t* who) {
  if (!guardsIntact(tag))
    fatalf((std::u16string(who) +
            u" Error : デバッグ領域の破壊を確認しました、メモリの不正なアクセスが発生したことが考えられます")
               .c_str(),
           tag);
}

}  // namespace

int FreeMemory(void* userAddress) {
  // The tag is needed before the lock can be taken, because it is what names the heap.
  MemTag* tag = checkedTagOf(userAddress, u"FreeMemory");
  Heap* heap = tag->heap;
  CritSectGuard guard(&heap->lock, __FILE__, __LINE__);
  // Comes before the guard test, which would skip the tail of a free block. releaseBlock clears
  // the used bit before merging, so even a tag absorbed by its neighbour reads as free until its
  // bytes are overwritten.
  if (!isUsed(tag)) fatalf(u"FreeMemory Error : 解放済みのメモリに対して再度解放しようとしました", tag);
  checkGuards(tag, u"FreeMemory");
  releaseBlock(heap, tag);
  return 0;
}

uint64_t GetAllocSize(void* userAddress) {
  MemTag* tag = checkedTagOf(userAddress, u"GetAllocSize");
  if (!isUsed(tag))
    fatalf(u"GetAllocSize Error : 解放済みのメモリに対して確保メモリサイズの取得を行おうとしました", tag);
  // This is the size asked for, without tag, guards or slack.
  return tag->userSize;
}

void* ReallocMemory(void* userAddress, size_t size, size_t alignment, const char* path, int line) {
  MemTag* tag = checkedTagOf(userAddress, u"ReallocMemory");
  // Size 0 does not free the block. On each null return the old block stays valid and still
  // belongs to the caller.
  if (size == 0 || size > kHeapMaxRequest) return nullptr;
  Heap* heap = tag->heap;
  CritSectGuard guard(&heap->lock, __FILE__, __LINE__);
  // The block must be sound before it is reused or copied, also when the
  // size does not change.
  if (!isUsed(tag)) fatalf(u"ReallocMemory Error : 解放済みのメモリに対して再確保をしようとしました", tag);
  checkGuards(tag, u"ReallocMemory");
  uint64_t a = normaliseAlignment(heap, alignment);
  if (!a) return nullptr;
  const uint64_t user = U(tag->userAddress);
  // The new alignment may be stricter than the old one. If the present address does not meet it,
  // the block has to move even when the size would fit.
  const bool alignedOk = user % a == 0;
  if (alignedOk && size == tag->userSize) {
    writeUserFields(heap, tag, path, line);
    return userAddress;
  }
  const uint64_t needEnd = alignUp(user + size + kMemTagGuardSize, 16);
  // The neighbour is taken only if both together are large enough; otherwise nothing has been
  // changed when the block moves.
  if (alignedOk && needEnd > blockEnd(tag) && nextIsFree(tag) && needEnd <= blockEnd(tag) + tag->next->size) {
    // Grow into the free neighbour.
    MemTag* n = tag->next;
    removeFree(heap, n);
    // The neighbour's bytes pass from the free to the used total here, while absorbNext corrects
    // only the number of free blocks.
    heap->totalFreeSize -= n->size;
    heap->totalUseSize += n->size;
    absorbNext(heap, tag, n);
  }
  if (alignedOk && needEnd <= blockEnd(tag)) {
    // Fits where it is: keep the address, give back what is left over.
    writeUserFields(heap, tag, path, line);
    tag->userSize = size;
    // Also gives back the unused part of a neighbour just taken in. userSize is set before and the
    // guard written after, since the guard's range depends on both sizes.
    splitOff(heap, tag, needEnd);
    writeTailGuard(tag);
    return userAddress;
  }
  void* fresh = Heap_AllocBlock(heap, size, a, path, line);
  if (!fresh) return nullptr;
  // Copies the smaller of the two sizes: going from 300 to 100 bytes copies 100, and going from
  // 100 to 300 leaves the last 200 bytes unset.
  std::memcpy(fresh, userAddress, size_t(std::min<uint64_t>(size, tag->userSize)));
  releaseBlock(heap, tag);
  return fresh;
}

int SubHeapMemory(Heap* heap, HeapMemInfo* area) {
  CritSectGuard guard(&heap->lock, __FILE__, __LINE__);
  if (area->useMemTagCount != 0)
    fatalf(u"SubHeapMemory Error : 使用しているメモリタグがある状態でヒープメモリを外そうとしました", nullptr,
           "  HeapMemInfo->UseMemTagCount:%d", area->useMemTagCount);
  MemTag* t = area->firstTag;
  if (isUsed(t)) fatalf(u"SubHeapMemory Error : ヒープメモリを使用している先頭タグが使用メモリタグでした", t);
  if (t->useHeapMem != area)
    fatalf(u"SubHeapMemory Error : ヒープメモリを使用している先頭タグが使用しているヒープメモリ情報と一致しません", t,
           " MemTag->UseHeapMem:0x%016llx  HeapMemInfo:0x%016llx", (unsigned long long)U(t->useHeapMem),
           (unsigned long long)U(area));
  // With no used block left, the first tag must span the whole area. A neighbour flag would mean
  // that a merge did not take place.
  if (t->flags & (kMemTagHasNext | kMemTagHasPrev))
    fatalf(u"SubHeapMemory Error : ヒープメモリを使用している使用メモリタグが二つ以上あります", t);
  unlinkTag(heap, t);
  removeFree(heap, t);
  heap->freeTagNum -= 1;
  heap->totalFreeSize -= t->size;
  // The list links are inside the area, so they are undone while it is still mapped.
  AreaChain::unlink(heap->areaFirst, heap->areaLast, area);
  heap->areaCount -= 1;
  if (area->flags & 1) {
    // Taken as a copy, because area->page lies in the pages about to be freed.
    HeapPage page = area->page;
    // With the default callbacks the last area given back stays mapped as
    // the heap's one spare; an older spare is unmapped. Its first pages stay
    // too (the next small area uses them without faulting them in again);
    // the pages of a large one beyond them go back to the system, so that a
    // picture-sized scratch block freed once is not held for good.
    if (heap->pageFree == Heap_VmemPageFree && heap->pageAlloc == Heap_VmemPageAlloc) {
      if (page.size > kSpareKeptBytes)
        platform::vmemDiscard(static_cast<unsigned char*>(page.address) + kSpareKeptBytes, page.size - kSpareKeptBytes);
      if (heap->hasSpare) Heap_VmemPageFree(heap->userData, &heap->spare);
      heap->spare = page;
      heap->hasSpare = 1;
    } else {
      heap->pageFree(heap->userData, &page);
    }
  }
  return 0;
}

int HeapErrorCheck(Heap* heap) {
  CritSectGuard guard(&heap->lock, __FILE__, __LINE__);
  // 1. Magic of every tag.
  for (MemTag* t = heap->tagFirst; t; t = t->next)
    if (t->magic != kMemTagMagic)
      fatalf(
          u"HeapErrorCheck Error : メモリタグの MagicID "
          u"が不正です、誤ったメモリアドレスが渡されたか、メモリが破壊されています",
          nullptr);
  // 2, 3. Place, guard bytes and alignment.
  for (MemTag* t = heap->tagFirst; t; t = t->next) {
    HeapMemInfo* a = t->useHeapMem;
    bool inside = false;
    // The area pointer is looked up in the heap's own list first, so that the test below does not
    // follow a damaged one.
    for (HeapMemInfo* x = heap->areaFirst; x; x = x->next)
      if (x == a) inside = true;
    if (!inside || U(t) < U(a->firstTagAddress) || blockEnd(t) > U(a->firstTagAddress) + a->tagRegionSize)
      fatalf(
          u"HeapErrorCheck Error : メモリタグが確保したヒープメモリの範囲にありません  Heap->UseSeparateInfo = FALSE",
          t);
    checkGuards(t, u"HeapErrorCheck");
    if (U(t) % 16 != 0)
      fatalf(u"HeapErrorCheck Error : メモリタグのアラインが不正です  Heap->UseSeparateInfo = FALSE", t);
  }
  // 4. Sizes.
  long long total = 0, total2 = 0;
  // Used and free blocks together must add up to the heap's two totals, and further down to the
  // sizes of the areas, since blocks leave no gaps between them.
  for (MemTag* t = heap->tagFirst; t; t = t->next) total += (long long)t->size;
  if ((unsigned long long)total != heap->totalUseSize + heap->totalFreeSize)
    fatalf(u"HeapErrorCheck Error : 総メモリサイズが一致しません", nullptr,
           "  TotalSize:%lld   ( Heap->TotalUseSize + Heap->TotalFreeSize ):%lld", total,
           static_cast<long long>(heap->totalUseSize) + static_cast<long long>(heap->totalFreeSize));
  for (HeapMemInfo* a = heap->areaFirst; a; a = a->next) total2 += (long long)a->tagRegionSize;
  if (total != total2)
    fatalf(u"HeapErrorCheck Error : 総メモリサイズが一致しません", nullptr, "  TotalSize:%lld   TotalSize2:%lld", total,
           total2);
  // 5, 6. Neighbours: only blocks of the same area are neighbours; the tag
  // list runs on from one area's last block to another area's first.
  for (MemTag* t = heap->tagFirst; t; t = t->next) {
    if (t->flags & kMemTagHasPrev) {
      MemTag* p = t->prev;
      if (!p || p->useHeapMem != t->useHeapMem || blockEnd(p) != U(t))
        fatalf(u"HeapErrorCheck Error : メモリタグの連結情報が不正です", t,
               "  ( MemTag->Prev + MemTag->Prev->Size ):0x%016llx  MemTag:0x%016llx",
               (unsigned long long)(p ? blockEnd(p) : 0), (unsigned long long)U(t));
      if (!isUsed(t) && !isUsed(p))
        fatalf(u"HeapErrorCheck Error : 空きメモリタグが下位メモリアドレス方向に連続しています", t);
    } else if (U(t) != U(t->useHeapMem->firstTagAddress)) {
      fatalf(u"HeapErrorCheck Error : メモリタグの連結情報が不正です", t,
             "  ( MemTag->Prev + MemTag->Prev->Size ):0x%016llx  MemTag:0x%016llx", 0ull, (unsigned long long)U(t));
    }
    if (t->flags & kMemTagHasNext) {
      MemTag* n = t->next;
      if (!n || n->useHeapMem != t->useHeapMem || blockEnd(t) != U(n))
        fatalf(u"HeapErrorCheck Error : メモリタグの連結情報が不正です", t,
               "  MemTag->Next:0x%016llx  ( MemTag + MemTag->Size ):0x%016llx", (unsigned long long)U(n),
               (unsigned long long)blockEnd(t));
      if (!isUsed(t) && !isUsed(n))
        fatalf(u"HeapErrorCheck Error : 空きメモリタグが上位メモリアドレス方向に連続しています", t);
    } else if (blockEnd(t) != U(t->useHeapMem->firstTagAddress) + t->useHeapMem->tagRegionSize) {
      fatalf(u"HeapErrorCheck Error : メモリタグの連結情報が不正です", t,
             "  MemTag->Next:0x%016llx  ( MemTag + MemTag->Size ):0x%016llx", 0ull, (unsigned long long)blockEnd(t));
    }
  }
  // 7. Used list.
  int useNum = 0;
  unsigned long long useSize = 0;
  for (MemTag* t = heap->useFirst; t; t = t->listNext) {
    if (!isUsed(t)) fatalf(u"HeapErrorCheck Error : 使用メモリタグのリストの中に空きメモリタグがありました", t);
    useNum += 1;
    useSize += t->size;
  }
  if (useNum != heap->useTagNum)
    fatalf(u"HeapErrorCheck Error : 使用メモリタグの数が一致しません", nullptr, "  UseNum:%d  Heap->UseTagNum:%d",
           useNum, heap->useTagNum);
  if (useSize != heap->totalUseSize)
    fatalf(u"HeapErrorCheck Error : 使用メモリのサイズが一致しません", nullptr,
           "  TotalUseSize:%lld  Heap->TotalUseSize:%lld", (long long)useSize, (long long)heap->totalUseSize);
  // 8. TLSF lists.
  int freeNum = 0;
  unsigned long long freeSize = 0;
  for (int i = 0; i < kHeapFirstLevels; ++i) {
    for (int j = 0; j < kHeapSecondLevels; ++j) {
      MemTag* head = heap->freeLists[i][j];
      bool bit = (heap->secondLevelBitmap[i] >> j) & 1;
      // A bit must be set exactly when its list has a head. A wrong bit would make findFree miss
      // free memory or return null for a list it expected to be filled.
      if (bit != (head != nullptr)) fatalf(u"HeapErrorCheck Error : TLSFエラー　　カテゴリ２テーブルエラー", nullptr);
      for (MemTag* t = head; t; t = t->listNext) {
        int f, s;
        mapping(t->size, f, s);
        // The class is computed anew from the size, which finds a block whose size was changed
        // while it stayed in a list.
        if (f != i || s != j)
          fatalf(u"HeapErrorCheck Error : TLSFエラー　　空きメモリタグサイズエラー", t, "  MSB:%d  i:%d  SLI:%d  j:%d",
                 f, i, s, j);
        if (t->fli != f || t->sli != s)
          fatalf(u"HeapErrorCheck Error : TLSFエラー　　空きメモリタグカテゴリ情報エラー", t,
                 "  MemTag->FLI:%d  MSB:%d  MemTag->SLI:%d  SLI:%d", t->fli, f, t->sli, s);
        if (isUsed(t))
          fatalf(u"HeapErrorCheck Error : TLSFエラー　　空きメモリタグリストに使用メモリタグが含まれていました", t);
        freeNum += 1;
        freeSize += t->size;
      }
    }
    bool fbit = (heap->firstLevelBitmap >> i) & 1;
    if (fbit != (heap->secondLevelBitmap[i] != 0))
      fatalf(u"HeapErrorCheck Error : TLSFエラー　　カテゴリ１テーブルエラー", nullptr);
  }
  if (freeNum != heap->freeTagNum)
    fatalf(u"HeapErrorCheck Error : 空きメモリタグの数が一致しません", nullptr, "  FreeNum:%d  Heap->FreeTagNum:%d",
           freeNum, heap->freeTagNum);
  if (freeSize != heap->totalFreeSize)
    fatalf(u"HeapErrorCheck Error : 空きメモリのサイズが一致しません", nullptr,
           "  TotalFreeSize:%lld  Heap->TotalFreeSize:%lld", (long long)freeSize, (long long)heap->totalFreeSize);
  // 9. User addresses.
  for (MemTag* t = heap->useFirst; t; t = t->listNext) {
    if (U(t->userAddress) % heap->aligned != 0)
      fatalf(u"HeapErrorCheck Error : ユーザーメモリのアラインが指定されたアラインと異なります", t,
             "  MemTag->UserAddress:0x%016llx  Heap->Aligned:0x%08x", (unsigned long long)U(t->userAddress),
             unsigned(heap->aligned));
    if (Heap_TagOf(t->userAddress) != t)
      fatalf(
          u"HeapErrorCheck Error : ユーザーメモリが確保したヒープメモリの範囲にありません  Heap->UseSeparateInfo = "
          u"FALSE",
          t);
  }
  return 0;
}

int Heap_DumpBlocks(Heap* heap) {
  CritSectGuard guard(&heap->lock, __FILE__, __LINE__);
  std::vector<MemTag*> used;
  for (MemTag* t = heap->useFirst; t; t = t->listNext) used.push_back(t);
  // The used list is in order of allocation; sorting the pointers prints the blocks by address.
  std::sort(used.begin(), used.end());
  char buf[512];
  for (MemTag* t : used) {
    // One byte is held back for the line break added next.
    Heap_FormatDumpLine(t, buf, sizeof buf - 1);
    std::strcat(buf, "\n");
    logAscii(buf);
  }
  return 0;
}

int Heap_Terminate(Heap* heap) {
  // A heap never initialised, or already ended, has no lock and is left alone, so a second call
  // does no harm.
  if (!heap->lock.section) return 0;
  CritSect_Enter(&heap->lock, __FILE__, __LINE__);
  HeapMemInfo* a = heap->areaFirst;
  while (a) {
    // Read before the pages are freed, since the area's record goes with them. Blocks still in use
    // are not checked for, and their memory goes too.
    HeapMemInfo* next = a->next;
    if (a->flags & 1) {
      HeapPage page = a->page;
      heap->pageFree(heap->userData, &page);
    }
    a = next;
  }
  if (heap->hasSpare) heap->pageFree(heap->userData, &heap->spare);
  CritSect_Leave(&heap->lock);
  CritSect_Delete(&heap->lock);
  *heap = Heap{};
  return 0;
}

}  // namespace DaDor
