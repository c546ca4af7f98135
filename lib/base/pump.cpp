/*
 * Drains the window's events and runs the library's per-frame chores, with all state in one shared
 * g_pump record. System_PumpMessagesCore polls the backend into Window_HandleEvent, keeps looping
 * while the window is inactive and may not run, and afterwards works off the activation changes
 * that Window_QueueActivation put aside in the meantime. Window_WaitWhileInactive repeats that
 * pump until the window is active again or the end flag is up. The end flag stays set until
 * Pump_Reset.
 */
#include "lib/base/pump.h"

#include "lib/base/async_load.h"
#include "lib/base/input.h"
#include "lib/base/library.h"
#include "lib/base/memory.h"
#include "lib/base/system.h"
#include "lib/base/text_input.h"
#include "lib/base/window_internal.h"
#include "platform/clock.h"
#include "platform/termination.h"
#include "platform/thread.h"
#include "platform/window.h"

namespace DaDor {

namespace {

PumpState g_pump;

// A recorded main thread id of 0 lets every thread pass as the main one.
bool onMainThread() {
  uint64_t main = Window_State().mainThreadId;
  return main == 0 || platform::currentThreadId() == main;
}

bool inactiveAndWaiting() {
  const WindowState& w = Window_State();
  return (!g_pump.active || w.minimized) && !w.runWhileInactive;
}

void soundHousekeeping() { Library_CallHousekeeping(); }

// inPump is still 1 here, so an activation raised by the handling is appended to the queue. Each
// entry is copied out and its slot released before the call, so the same loop picks up the new one
// too.
void processQueuedActivations() {
  while (g_pump.queueCount > 0) {
    ActivationRequest r = g_pump.queue[g_pump.queueRead];
    g_pump.queueRead = (g_pump.queueRead + 1) % kActivationQueueSize;
    --g_pump.queueCount;
    Window_ProcessActivation(r.wParam, r.lParam, r.fromActivateApp, r.noRedraw);
  }
  g_pump.queueRead = g_pump.queueWrite = 0;
}

}  // namespace

PumpState& Pump_State() { return g_pump; }

void Pump_Reset() {
  g_pump = PumpState{};
  // The end request Pump_SetEnd raised goes with the end flag.
  System_ClearEndRequest();
}

void Pump_SetEnd() {
  g_pump.endFlag = 1;
  System_SetEndRequest();
}

// Returns -1 once the end flag is up and 0 otherwise. A nested call under the reentry guard gives
// 0 without touching anything.
int System_PumpMessagesCore() {
  if (g_pump.reentryGuard) return 0;
  // A termination request ends the run like the window's close button.
  if (platform::terminationRequested() && !g_pump.endFlag) Pump_SetEnd();
  // From here on Window_QueueActivation defers its requests, so each way out has to clear this
  // again.
  g_pump.inPump = 1;
  WindowState& w = Window_State();
  platform::WindowBackend& backend = platform::windowBackend();
  if (!backend.exists()) {
    g_pump.inPump = 0;
    return g_pump.endFlag ? -1 : 0;
  }
  platform::Clock& clock = platform::clock();
  int passes = 0;
  bool lastDispatched = false;
  for (;;) {
    // A queued activation must release the loop: `active` changes only after it, so a window
    // waiting to be reactivated would otherwise never get out.
    bool mayStop = w.closePosted || g_pump.queueCount > 0 || w.runWhileInactive || (g_pump.active && !w.minimized);
    // An active window with three events waiting takes two passes: the first dispatches them, the
    // second finds nothing and the loop stops.
    if (mayStop && ((passes > 0 && !lastDispatched) || g_pump.endFlag)) break;
    ++passes;
    if (inactiveAndWaiting()) {
      clock.sleepMs(1);
      int now = static_cast<int>(clock.milliseconds());
      if (g_pump.redrawPending && now - g_pump.lastRedrawTime > 64) {
        // The owed partial redraw (see the window's painting).
        platform::WindowEvent paint;
        paint.type = platform::WindowEventType::Paint;
        // Cleared before the paint is handled, so that a redraw requested during the painting is
        // not lost.
        g_pump.redrawPending = 0;
        g_pump.lastRedrawTime = now;
        Window_HandleEvent(paint);
      }
    }
    if (platform::terminationRequested()) Pump_SetEnd();
    lastDispatched = false;
    bool leave = false;
    platform::WindowEvent e;
    while (backend.pollEvent(&e)) {
      // The event just polled is dropped when an earlier one raised the end flag.
      if (g_pump.endFlag) {
        leave = true;
        break;
      }
      lastDispatched = true;
      Window_HandleEvent(e);
    }
    if (leave) break;
    if (inactiveAndWaiting()) {
      Memory_Process();
      soundHousekeeping();
      ASyncLoad_ProcessMainThreadRequests();
      clock.sleepMs(24);
    }
    if (g_pump.endFlag || !onMainThread()) break;
    // While the library closes, ten passes are the limit, even if events keep coming.
    if (Library_GetClosing() != 0 && passes >= 10) break;
    // The window went away without an end (it cannot come back): stop.
    if (!backend.exists()) break;
  }
  g_pump.passCount = passes;
  if (onMainThread() && !w.windowMode) Window_SetMouseCursorVisible(-1);
  if (!w.closePosted) processQueuedActivations();
  soundHousekeeping();
  if (!g_pump.endFlag) ASyncLoad_ProcessMainThreadRequests();
  Library_CallFrameUpdate();
  Input_RefreshKeyboard(0);
  Input_ProcessVibration();
  Memory_Process();
  // A pump call made from inside the text input returns at once instead of starting a second loop
  // over the same state.
  g_pump.reentryGuard = 1;
  InputString_Process();
  g_pump.reentryGuard = 0;
  g_pump.inPump = 0;
  return g_pump.endFlag ? -1 : 0;
}

int Window_ShouldWaitInactive() {
  const WindowState& w = Window_State();
  if (w.painting) return 0;
  // The screen module's present is not interrupted by the wait.
  if (g_pump.active && !w.minimized) return 0;
  return w.runWhileInactive ? 0 : 1;
}

void Window_WaitWhileInactive() {
  if (!Window_ShouldWaitInactive() || g_pump.endFlag || !platform::windowBackend().exists()) return;
  const WindowState& w = Window_State();
  while (!(g_pump.active && !w.minimized)) {
    if (System_PumpMessagesCore() != 0) break;
  }
}

// At most 511 requests wait in the queue; with that many stored, a further one is processed at
// once.
int Window_QueueActivation(uint32_t wParam, int64_t lParam, int fromActivateApp, int noRedraw) {
  if (!g_pump.inPump || Window_State().creating || g_pump.queueCount >= kActivationQueueSize - 1)
    return Window_ProcessActivation(wParam, lParam, fromActivateApp, noRedraw);
  g_pump.queue[g_pump.queueWrite] = ActivationRequest{wParam, lParam, fromActivateApp, noRedraw};
  g_pump.queueWrite = (g_pump.queueWrite + 1) % kActivationQueueSize;
  ++g_pump.queueCount;
  return 0;
}

int Window_ProcessActivation(uint32_t wParam, int64_t, int, int) {
  WindowState& w = Window_State();
  if (w.creating) {
    g_pump.active = (wParam & 0xFFFF) != 0;
    return 0;
  }
  // A wParam of 0x00000001 counts as active, 0x00010001 (active but minimised) as inactive.
  int now = ((wParam & 0xFFFF) != 0 && (wParam >> 16) == 0) ? 1 : 0;
  // Without a change nobody is notified, so the library is not paused or resumed twice in a row.
  if (now == g_pump.active) return 0;
  g_pump.active = now;
  if (now) {
    InputString_ApplyImeEnable(0);
    bool resume = w.windowMode ? !w.runWhileInactive : (Library_IsStarted() || !w.runWhileInactive);
    if (resume) Library_CallActivation(1, w.windowMode);
    Input_OnActivation(1);
  } else {
    // Only a windowed library that runs while inactive is spared the pause; full screen is paused
    // and minimised as well.
    if (!w.runWhileInactive || !w.windowMode) Library_CallActivation(0, w.windowMode);
    if (!w.windowMode) platform::windowBackend().minimize();
    Input_OnActivation(0);
  }
  return 0;
}

int Window_GetActiveFlag() { return g_pump.active; }

}  // namespace DaDor
