// The library-side part of the main window: the state record, the platform
// frame styles, the window procedure and the aspect-keeping sizing rule. Only
// lib/ includes this; the engine uses window.h.
#pragma once
#include <cstdint>
#include <string>

#include "lib/base/window.h"
#include "platform/window.h"

namespace DaDor {

// Window state. Fields marked (kept) survive start-up's clearing.
struct WindowState {
  // (kept)
  int windowMode = 1;
  std::u16string windowText;
  int windowTextSet = 0;
  std::u16string className;
  int iconId = 0;
  int runWhileInactive = 0;
  int resizable = 0;
  int stretchOff = 0;
  double scaleX = 1.0, scaleY = 1.0;
  int stylePreset = 0;
  int compositionOff = 0;
  int dragAcceptFiles = 0;
  // A partly transparent window: made shaped (layeredStyle) and presented
  // through Window_UpdateLayered (layeredPresent).
  int layeredStyle = 0;
  int layeredPresent = 0;
  int toolBar = 0;             // the client area carries a tool bar above the picture
  int showWithFirstFrame = 0;  // the window is shown by its first frame
  // cleared at start
  int visibleStyle = 0;
  int positionGiven = 0, positionX = 0, positionY = 0;
  int cursorWanted = 1;
  int cursorShown = 1;
  int windowCreated = 0;
  // Made hidden, to be shown with the first frame (never an empty window).
  int awaitingFirstFrame = 0;
  // The first frame is being presented: the window shows once it is drawn,
  // right before it goes to the screen (Window_ShowBeforeFrame).
  int firstFrameComing = 0;
  int contentsLost = 0;  // a paint request came (Window_TakeContentsLost)
  uint64_t mainThreadId = 0;
  platform::Rect windowRect;
  platform::Rect clientRectScreen;
  int maximized = 0, minimized = 0;
  platform::Rect maxClientRect, maxWindowRect;
  int modalLoop = 0;
  int modeChanging = 0;
  int creating = 0;
  int closePosted = 0;
  int destroyed = 0;
  int classRegistered = 0;
  int painting = 0;
  int wheelAccum = 0;
  int mouseX = 0, mouseY = 0;  // client coordinates
  // The pointer is off the client area: it left it, or has not been seen
  // over it yet (mouseX, mouseY are then no place of the pointer's).
  int pointerAway = 1;
  int restoreCallbackSet = 0;
  int firstGeometryDone = 0;
};

WindowState& Window_State();
// Clears the state, keeping the (kept) settings.
void Window_ClearStateKeepSettings();
// Back to the state at load (every setting too). For tests.
void Window_ResetAll();
// Forgets the shape or opacity given to the window (a new window has none).
void Window_ResetLayered();

// The preset as the platform window's frame (window mode or full screen).
platform::WindowStyle Window_FrameStyleFor(int preset, int windowMode, int resizable);

// The window procedure: one event from the platform window.
int Window_HandleEvent(const platform::WindowEvent& event);
struct SizingResult {
  platform::Rect rect;  // the window rectangle
  double scale;
};
// `proposed` is the window rectangle, `frameW`/`frameH` the frame's share of
// it, `displayW`/`displayH` the display the window sits on.
SizingResult Window_KeepAspect(const platform::Rect& proposed, int edge, int frameW, int frameH, int screenW,
                               int screenH, int displayW, int displayH);

}  // namespace DaDor
