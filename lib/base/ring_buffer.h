// A growable byte ring, used by the sound module's streams. An offset equal
// to the capacity means 0.
#pragma once
#include <cstddef>

namespace DaDor {

struct RingBuffer {
  unsigned char* data;
  int start;  // next byte to take
  int end;    // next byte to write
  int stored;
  int capacity;
};

int RingBuffer_Init(RingBuffer* rb);
// Copies `size` bytes from the start (wrapping); unless peeking, takes them.
// -1 when fewer bytes are stored.
int RingBuffer_Get(RingBuffer* rb, void* dst, int size, int peek);
// Makes room for `size` more bytes. When the storage cannot grow, the old
// storage and its bytes stay as they were and -1 is returned.
int RingBuffer_Reserve(RingBuffer* rb, int size);
// Appends bytes (reserving room first).
int RingBuffer_Put(RingBuffer* rb, const void* src, int size);
int RingBuffer_Term(RingBuffer* rb);

}  // namespace DaDor
