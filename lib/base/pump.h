// The message pump and activation: what the library does with the window's
// events once per frame, the wait while the window is inactive, and pausing
// and resuming on activation changes (deferred to the end of the pump).
#pragma once
#include <cstdint>

namespace DaDor {

constexpr int kActivationQueueSize = 512;

struct ActivationRequest {
  uint32_t wParam;  // low word: active; high word: minimised
  int64_t lParam;
  int fromActivateApp;
  int noRedraw;
};

struct PumpState {
  int endFlag = 0;
  int active = 0;
  int inPump = 0;
  int reentryGuard = 0;
  ActivationRequest queue[kActivationQueueSize] = {};
  int queueRead = 0, queueWrite = 0, queueCount = 0;
  int redrawPending = 0;
  int lastRedrawTime = 0;
  int passCount = 0;  // passes of the last pump call (for checks)
};

PumpState& Pump_State();
// Back to a pump that never ran: no end flag and no end request.
void Pump_Reset();

int System_PumpMessagesCore();
void Window_WaitWhileInactive();
int Window_ShouldWaitInactive();
int Window_QueueActivation(uint32_t wParam, int64_t lParam, int fromActivateApp, int noRedraw);
int Window_ProcessActivation(uint32_t wParam, int64_t lParam, int fromActivateApp, int noRedraw);
int Window_GetActiveFlag();
// Sets the pump's end flag and the end request.
void Pump_SetEnd();

}  // namespace DaDor
