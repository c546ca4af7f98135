// Growable byte ring.
#include "lib/base/ring_buffer.h"

#include <climits>
#include <cstring>

#include "lib/base/log.h"
#include "lib/base/memory.h"

namespace DaDor {

// Must come before any other call: Reserve and Term free whatever `data` holds unless it is null.
// The zeroed ring is empty and has no storage yet.
int RingBuffer_Init(RingBuffer* rb) {
  if (!rb) return -1;
  std::memset(rb, 0, sizeof *rb);
  return 0;
}

int RingBuffer_Get(RingBuffer* rb, void* dst, int size, int peek) {
  if (!rb || size < 0 || rb->stored < size) return -1;
  if (size == 0) return 0;
  auto* out = static_cast<unsigned char*>(dst);
  int start = rb->start == rb->capacity ? 0 : rb->start;
  // With capacity 10, start 8 and size 5, two bytes come from offset 8 and three from the front,
  // and the new start is 13 - 10 = 3.
  int first = rb->capacity - start;
  if (first > size) first = size;
  std::memcpy(out, rb->data + start, static_cast<size_t>(first));
  if (size > first) std::memcpy(out + first, rb->data, static_cast<size_t>(size - first));
  if (!peek) {
    int s = start + size;
    if (s >= rb->capacity) s -= rb->capacity;
    rb->start = s;
    rb->stored -= size;
  }
  return 0;
}

int RingBuffer_Reserve(RingBuffer* rb, int size) {
  if (!rb || size < 0) return -1;
  if (rb->start == rb->capacity) rb->start = 0;
  if (rb->end == rb->capacity) rb->end = 0;
  if (rb->capacity - rb->stored >= size) return 0;
  // Grows to one and a half times the stored bytes plus the request and 1000 spare: 2000 stored
  // and 500 asked give 4500. The sum is made in long long so that one beyond INT_MAX is noticed
  // and refused.
  long long want = static_cast<long long>(rb->stored) * 3 / 2 + size + 1000;
  unsigned char* grown = want <= INT_MAX ? static_cast<unsigned char*>(DD_ALLOC(static_cast<size_t>(want))) : nullptr;
  if (!grown) {
    Log_FormatWide(u"リングバッファの再確保に失敗しました(確保しようとしたサイズ %d byte)",
                   static_cast<int>(want > INT_MAX ? INT_MAX : want));
    return -1;
  }
  // The bytes are laid out in order from offset 0, which undoes any wrap and lets start and end be
  // reset below.
  if (rb->stored > 0) {
    int first = rb->capacity - rb->start;
    if (first > rb->stored) first = rb->stored;
    std::memcpy(grown, rb->data + rb->start, static_cast<size_t>(first));
    if (rb->stored > first) std::memcpy(grown + first, rb->data, static_cast<size_t>(rb->stored - first));
  }
  if (rb->data) DD_FREE(rb->data);
  rb->data = grown;
  rb->capacity = static_cast<int>(want);
  rb->start = 0;
  rb->end = rb->stored;
  return 0;
}

// `src` must not point into the ring's own storage, since growing frees it before the copy.
int RingBuffer_Put(RingBuffer* rb, const void* src, int size) {
  if (!rb || size < 0) return -1;
  if (size == 0) return 0;
  if (RingBuffer_Reserve(rb, size) != 0) return -1;
  const auto* in = static_cast<const unsigned char*>(src);
  int end = rb->end == rb->capacity ? 0 : rb->end;
  int first = rb->capacity - end;
  if (first > size) first = size;
  std::memcpy(rb->data + end, in, static_cast<size_t>(first));
  if (size > first) std::memcpy(rb->data, in + first, static_cast<size_t>(size - first));
  int e = end + size;
  if (e >= rb->capacity) e -= rb->capacity;
  rb->end = e;
  rb->stored += size;
  return 0;
}

// Leaves the same state as Init, so the ring can be filled again and a second Term frees nothing.
int RingBuffer_Term(RingBuffer* rb) {
  if (!rb) return -1;
  if (rb->data) DD_FREE(rb->data);
  std::memset(rb, 0, sizeof *rb);
  return 0;
}

}  // namespace DaDor
