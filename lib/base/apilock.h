// The library's API lock: one recursive lock around the public start, pump
// and end, handed to waiting threads strictly in arrival order. Up to 4,096
// threads queue; one more polls every millisecond until a place frees.
#pragma once
#include <cstdint>

namespace DaDor {

constexpr int kApiLockWaiterSlots = 4096;

void ApiLock_Enter();
void ApiLock_Leave();
// Frees the lock's resources (after the last leave); the next enter makes
// them again.
void ApiLock_Close();

struct ApiLockStatus {
  int initialized;
  int recursion;
  int locked;
  uint64_t owner;  // 0 when free
  int waiterCount;
};
ApiLockStatus ApiLock_GetStatus();

}  // namespace DaDor
