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

PumpState g;

bool onMainThread() {
  uint64_t main = Window_State().mainThreadId;
  return main == 0 || platform::currentThreadId() == main;
}

bool inactiveAndWaiting() {
  const WindowState& w = Window_State();
  return (!g.active || w.minimized) && !w.runWhileInactive;
}

void soundHousekeeping() { Library_CallHousekeeping(); }

void processQueuedActivations() {
  while (g.queueCount > 0) {
    ActivationRequest r = g.queue[g.queueRead];
    g.queueRead = (g.queueRead + 1) % kActivationQueueSize;
    --g.queueCount;
    Window_ProcessActivation(r.wParam, r.lParam, r.fromActivateApp, r.noRedraw);
  }
  g.queueRead = g.queueWrite = 0;
}

}  // namespace

PumpState& Pump_State() { return g; }

void Pump_Reset() { g = PumpState{}; }

void Pump_SetEnd() {
  g.endFlag = 1;
  System_SetEndRequest();
}

int System_PumpMessagesCore() {
  if (g.reentryGuard) return 0;
  // A termination request ends the run like the window's close button.
  if (platform::terminationRequested() && !g.endFlag) Pump_SetEnd();
  g.inPump = 1;
  WindowState& w = Window_State();
  platform::WindowBackend& backend = platform::windowBackend();
  if (!backend.exists()) {
    g.inPump = 0;
    return g.endFlag ? -1 : 0;
  }
  platform::Clock& clock = platform::clock();
  int passes = 0;
  bool lastDispatched = false;
  for (;;) {
    bool mayStop = w.closePosted || g.queueCount > 0 || w.runWhileInactive || (g.active && !w.minimized);
    if (mayStop && ((passes > 0 && !lastDispatched) || g.endFlag)) break;
    ++passes;
    if (inactiveAndWaiting()) {
      clock.sleepMs(1);
      int now = static_cast<int>(clock.milliseconds());
      if (g.redrawPending && now - g.lastRedrawTime > 64) {
        // The owed partial redraw (see the window's painting).
        platform::WindowEvent paint;
        paint.type = platform::WindowEventType::Paint;
        g.redrawPending = 0;
        g.lastRedrawTime = now;
        Window_HandleEvent(paint);
      }
    }
    if (platform::terminationRequested()) Pump_SetEnd();
    lastDispatched = false;
    bool leave = false;
    platform::WindowEvent e;
    while (backend.pollEvent(&e)) {
      if (g.endFlag) {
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
    if (g.endFlag || !onMainThread()) break;
    if (Library_GetClosing() != 0 && passes >= 10) break;
    // The window went away without an end (it cannot come back): stop.
    if (!backend.exists()) break;
  }
  g.passCount = passes;
  if (onMainThread() && !w.windowMode) Window_SetMouseCursorVisible(-1);
  if (!w.closePosted) processQueuedActivations();
  soundHousekeeping();
  if (!g.endFlag) ASyncLoad_ProcessMainThreadRequests();
  Library_CallFrameUpdate();
  Input_RefreshKeyboard(0);
  Input_ProcessVibration();
  Memory_Process();
  g.reentryGuard = 1;
  InputString_Process();
  g.reentryGuard = 0;
  g.inPump = 0;
  return g.endFlag ? -1 : 0;
}

int Window_ShouldWaitInactive() {
  const WindowState& w = Window_State();
  if (w.painting) return 0;
  // The screen module's present is not interrupted by the wait.
  if (g.active && !w.minimized) return 0;
  return w.runWhileInactive ? 0 : 1;
}

void Window_WaitWhileInactive() {
  if (!Window_ShouldWaitInactive() || g.endFlag || !platform::windowBackend().exists()) return;
  const WindowState& w = Window_State();
  while (!(g.active && !w.minimized)) {
    if (System_PumpMessagesCore() != 0) break;
  }
}

int Window_QueueActivation(uint32_t wParam, int64_t lParam, int fromActivateApp, int noRedraw) {
  if (!g.inPump || Window_State().creating || g.queueCount >= kActivationQueueSize - 1)
    return Window_ProcessActivation(wParam, lParam, fromActivateApp, noRedraw);
  g.queue[g.queueWrite] = ActivationRequest{wParam, lParam, fromActivateApp, noRedraw};
  g.queueWrite = (g.queueWrite + 1) % kActivationQueueSize;
  ++g.queueCount;
  return 0;
}

int Window_ProcessActivation(uint32_t wParam, int64_t, int, int) {
  WindowState& w = Window_State();
  if (w.creating) {
    g.active = (wParam & 0xFFFF) != 0;
    return 0;
  }
  int now = ((wParam & 0xFFFF) != 0 && (wParam >> 16) == 0) ? 1 : 0;
  if (now == g.active) return 0;
  g.active = now;
  if (now) {
    InputString_ApplyImeEnable(0);
    bool resume = w.windowMode ? !w.runWhileInactive : (Library_IsStarted() || !w.runWhileInactive);
    if (resume) Library_CallActivation(1, w.windowMode);
    Input_OnActivation(1);
  } else {
    if (!w.runWhileInactive || !w.windowMode) Library_CallActivation(0, w.windowMode);
    if (!w.windowMode) platform::windowBackend().minimize();
    Input_OnActivation(0);
  }
  return 0;
}

int Window_GetActiveFlag() { return g.active; }

}  // namespace DaDor
