/*
 * Runs the main window on top of the platform back end. g_state holds both the wishes (mode,
 * style, scale, position) and the rectangles last measured; setters store a wish and, if a window
 * exists, apply it through Window_ApplyStyle or Window_UpdateGeometry. Events come back through
 * Window_HandleEvent, which updates the same state and hands keys, characters and touches to the
 * input modules. Client positions become picture positions in Window_ClientToDrawPos, with the
 * scale from Window_GetScaleRate. A window told to wait for its first frame is created hidden;
 * Window_ShowForFirstFrame marks the frame as coming and Window_ShowBeforeFrame then shows the
 * window.
 */
#include "lib/base/window_internal.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "lib/base/input.h"
#include "lib/base/library.h"
#include "lib/base/log.h"
#include "lib/base/pump.h"
#include "lib/base/startup_trace.h"
#include "lib/base/text_input.h"
#include "platform/clock.h"
#include "platform/input.h"
#include "platform/text.h"

namespace DaDor {

namespace {

WindowState g_state;
// Only the pointer is kept, so the table must outlive its registration. A null table or a null
// entry selects the fallback at each use.
const ScreenHooks* g_hooks = nullptr;
int g_defaultW = 640, g_defaultH = 480, g_defaultBits = 32;
// Starts far in the past so that the first paint passes the 64 ms test in Window_HandleEvent.
int g_lastPaint = -1000000;
// Goes up with each event or mode change that may spoil what the window shows. Unlike
// contentsLost, reading it does not clear it, so several readers can compare it with a value they
// remember.
uint64_t g_contentsSerial = 0;  // Window_ContentsSerial
uint32_t g_clearColor = 0x000000;
// The client size last asked for and how often it was repeated; Window_UpdateGeometry uses them to
// stop asking.
int g_lastRequestW = 0, g_lastRequestH = 0, g_sameRequests = 0;
// The picture the window waiting for its first frame appears with
// (Window_GivePictureForShow).
std::vector<uint32_t> g_showPicture;
int g_showPictureWidth = 0, g_showPictureHeight = 0;

// Alt+Enter, the full-screen key, is recognised here as its events come in
// (a latched key table would lose the Alt of a quick one: Alt, Enter down
// and up, Alt up within one frame reads as Enter alone). Its Enter never
// reaches the game's keys, down or up.
struct FullScreenKeyState {
  int altsDown = 0;         // bits: 1 the left Alt, 2 the right one
  int entersTaken = 0;      // bits: 1 Enter, 2 the keypad's Enter, taken by Alt+Enter
  int presses = 0;          // Alt+Enter presses not yet taken by Window_TakeFullScreenKeys
  bool returnChar = false;  // the carriage return its key down brings next goes too
};
FullScreenKeyState g_fullScreenKey;

constexpr int kDikEnter = 0x1C, kDikPadEnter = 0x9C, kDikLeftAlt = 0x38, kDikRightAlt = 0xB8;

// 0 means another key. Separate bits let one Alt come up while the other still counts as held.
int altBit(int dik) { return dik == kDikLeftAlt ? 1 : dik == kDikRightAlt ? 2 : 0; }
int enterBit(int dik) { return dik == kDikEnter ? 1 : dik == kDikPadEnter ? 2 : 0; }

// Whether the key event belongs to an Alt+Enter (and so goes no further).
bool takeFullScreenKey(int dik, bool down, bool repeat = false) {
  // Alt down sets altsDown to 1, Enter down sets entersTaken to 1 and adds a press. If Alt then
  // comes up first, the Enter's release is still taken, because it is tested against entersTaken
  // and not against altsDown.
  FullScreenKeyState& k = g_fullScreenKey;
  if (const int alt = altBit(dik)) {
    k.altsDown = down ? (k.altsDown | alt) : (k.altsDown & ~alt);
    // The Alt itself is only noted here and still reaches the game.
    return false;
  }
  const int enter = enterBit(dik);
  if (!enter) return false;
  if (down) {
    // Taken already: the key's own repeat. An Enter held since before the
    // Alt stays the game's.
    if (!(k.entersTaken & enter)) {
      if (k.altsDown == 0 || repeat) return false;
      k.entersTaken |= enter;
      ++k.presses;
    }
    // Set for a taken repeat as well, since Window_HandleEvent clears the flag at each key down
    // and the repeat may bring its own carriage return.
    k.returnChar = true;
    return true;
  }
  // An Enter whose press went to the game must give it the release too, or the game would see the
  // key held on.
  if (!(k.entersTaken & enter)) return false;
  k.entersTaken &= ~enter;
  return true;
}

// Style bits, extended style bits and show value, read by Window_FrameStyleFor. Presets 1, 2 and 4
// lack the caption bits and get no border, 3 and 4 are tool windows, and 8 starts maximised.
constexpr WindowStylePreset kPresets[kWindowStylePresetCount] = {
    {0x80CA0000, 0x300, 5}, {0x80080000, 0x300, 5}, {0x80080000, 0x0, 5},   {0x80CA0000, 0x80, 5},
    {0x80080000, 0x80, 5},  {0x80C80000, 0x100, 5}, {0x80CA0000, 0x300, 5}, {0x80CB0000, 0x300, 5},
    {0x81CB0000, 0x300, 3}, {0x80CA0000, 0x100, 5}, {0x80CB0000, 0x100, 5}, {0x80C00000, 0x300, 5},
};

constexpr uint32_t kWsCaption = 0x00C00000;
constexpr uint32_t kWsMaximize = 0x01000000;
constexpr uint32_t kWsExToolWindow = 0x80;

// Touch points down now, in arrival order.
struct LiveTouch {
  // Device and id together name a finger; fx and fy are its place as a fraction of the client
  // area.
  int64_t device, id;
  float fx, fy;
};
std::vector<LiveTouch> g_touches;

platform::WindowBackend& backend() { return platform::windowBackend(); }

// Base size times a scale, truncated; a hair of slack keeps 640 x (21/640)
// at 21.
int scaledSize(int base, double scale) { return static_cast<int>(base * scale + 1e-7); }

// The size the client area should have, at least one pixel each way however small the scale.
void targetClientSize(int* w, int* h) {
  int bw, bh;
  Window_GetBaseSize(&bw, &bh);
  double sx, sy;
  Window_GetScaleRate(&sx, &sy);
  *w = std::max(1, scaledSize(bw, sx));
  *h = std::max(1, scaledSize(bh, sy));
}

platform::Rect displayArea() {
  platform::Rect r;
  // With no display bounds to be had, a display of just the base size at 0,0 stands in, so callers
  // always get a usable area.
  if (!backend().displayBounds(0, &r)) {
    int bw, bh;
    Window_GetBaseSize(&bw, &bh);
    r = platform::Rect{0, 0, bw, bh};
  }
  return r;
}

// The client origin that centres a client area (with its frame) on the
// display.
void centredOrigin(int cw, int ch, int* x, int* y) {
  platform::Rect d = displayArea();
  platform::Rect f = backend().frameSize();
  // The whole window is centred, then the frame is stepped over. On a 1920x1080 display, a 640x480
  // client with a frame of 8 left, right and below and 31 above makes 656x519, so x is 632 + 8 =
  // 640 and y is 280 + 31 = 311.
  int ww = cw + f.left + f.right, wh = ch + f.top + f.bottom;
  *x = d.left + (d.width() - ww) / 2 + f.left;
  *y = d.top + (d.height() - wh) / 2 + f.top;
}

// Measures the client area in screen coordinates and grows it by the frame for the outer
// rectangle. Call it after a change of size, place or style, since pointer and touch mapping read
// the stored values.
void recordRects() {
  platform::Rect c = backend().clientRect();
  platform::Rect f = backend().frameSize();
  g_state.clientRectScreen = c;
  g_state.windowRect = platform::Rect{c.left - f.left, c.top - f.top, c.right + f.right, c.bottom + f.bottom};
}

// Records that the window is gone and asks the pump to end.
void destroyedNow() {
  Log_AddTextWide(u"ウインドウが破棄されようとしています\n");
  g_state.destroyed = 1;
  Pump_SetEnd();
  Log_AddTextWide(u"ソフトを終了する準備が整いました\n");
}

void closeWindow() {
  Log_AddTextWide(u"ウインドウを閉じようとしています\n");
  if (backend().exists()) {
    backend().destroy();
    destroyedNow();
  }
  // A closing reason set earlier is kept.
  if (Library_GetClosing() == 0) Library_SetClosing(4);
}

void postCloseOnce() {
  // One request per window state; the flag goes back to 0 when the state is cleared.
  if (g_state.closePosted) return;
  g_state.closePosted = 1;
  backend().postClose();
}

// Updates the list of fingers and then builds a whole frame from it, so each stored frame also
// carries the fingers that did not move in this event.
void handleTouch(const platform::WindowEvent& e) {
  auto it = std::find_if(g_touches.begin(), g_touches.end(),
                         [&](const LiveTouch& t) { return t.device == e.touchDevice && t.id == e.touchId; });
  if (e.touchPhase == platform::TouchPhase::Up) {
    // Erasing keeps the others in arrival order, so a finger past the sixteenth moves up into the
    // frame when an earlier one lifts.
    if (it != g_touches.end()) g_touches.erase(it);
  } else if (it != g_touches.end()) {
    it->fx = e.fx;
    it->fy = e.fy;
  } else {
    g_touches.push_back(LiveTouch{e.touchDevice, e.touchId, e.fx, e.fy});
  }
  // A frame holds 16 points: further fingers are left out.
  TouchFrame frame{};
  // Milliseconds to microseconds.
  frame.time = static_cast<uint64_t>(e.timeMs) * 1000u;
  platform::Rect c = g_state.clientRectScreen;
  int n = std::min<int>(static_cast<int>(g_touches.size()), kMaxTouchPoints);
  for (int i = 0; i < n; ++i) {
    const LiveTouch& t = g_touches[static_cast<size_t>(i)];
    // A fraction of 0.5 across a client 1,280 wide is client position 640, which at scale 2
    // becomes picture position 320.
    int x = static_cast<int>(t.fx * c.width());
    int y = static_cast<int>(t.fy * c.height());
    Window_ClientToDrawPos(&x, &y);
    frame.points[i] = TouchPoint{t.device, t.id, x, y};
  }
  frame.count = n;
  Input_StoreTouchFrame(&frame);
}

void handleResize(const platform::WindowEvent& e) {
  // Taken before recordRects overwrites it; the comparison below needs the old size.
  platform::Rect before = g_state.clientRectScreen;
  recordRects();
  // A maximised window keeps its stored scale for later; Window_GetScaleRate derives the current
  // one from the rectangle saved here.
  if (g_state.maximized) {
    g_state.maxClientRect = g_state.clientRectScreen;
    g_state.maxWindowRect = g_state.windowRect;
    return;
  }
  // Sizes that come up while the window is being created or its mode changed are the program's own
  // and must not alter the scale.
  if (g_state.windowMode && g_state.resizable && !g_state.modeChanging && !g_state.creating) {
    // Keep the screen's aspect after the user's resize: the side that
    // changed drives, a corner drag the relatively larger side.
    bool wChanged = e.width != before.width();
    bool hChanged = e.height != before.height();
    int edge = wChanged && hChanged ? kSizeBottomRight : hChanged ? kSizeBottom : kSizeRight;
    if (wChanged || hChanged) {
      platform::Rect f = backend().frameSize();
      int frameW = f.left + f.right, frameH = f.top + f.bottom;
      platform::Rect proposed{g_state.windowRect.left, g_state.windowRect.top,
                              g_state.windowRect.left + e.width + frameW, g_state.windowRect.top + e.height + frameH};
      int sw, sh;
      Window_GetBaseSize(&sw, &sh);
      platform::Rect d = displayArea();
      SizingResult r = Window_KeepAspect(proposed, edge, frameW, frameH, sw, sh, d.width(), d.height());
      // Window_UpdateGeometry below asks for the size this scale gives. With a 640x480 picture,
      // dragging only the width to 960 gives 1.5, and the window becomes 960x720 if the display
      // has room.
      g_state.scaleX = g_state.scaleY = r.scale;
    }
  }
  Window_UpdateGeometry();
}

}  // namespace

WindowState& Window_State() { return g_state; }

// Starts a new window's state while the program's settings survive. A field not copied here, such
// as a rectangle, a creation flag or the pointer position, returns to its default, so a new
// setting has to be added to the list. Hooks and the default screen size lie outside the record
// and stay.
void Window_ClearStateKeepSettings() {
  WindowState kept = g_state;
  g_state = WindowState{};
  g_state.windowMode = kept.windowMode;
  g_state.windowText = kept.windowText;
  g_state.windowTextSet = kept.windowTextSet;
  g_state.className = kept.className;
  g_state.iconId = kept.iconId;
  g_state.runWhileInactive = kept.runWhileInactive;
  g_state.resizable = kept.resizable;
  g_state.stretchOff = kept.stretchOff;
  g_state.scaleX = kept.scaleX;
  g_state.scaleY = kept.scaleY;
  g_state.stylePreset = kept.stylePreset;
  g_state.compositionOff = kept.compositionOff;
  g_state.dragAcceptFiles = kept.dragAcceptFiles;
  g_state.layeredStyle = kept.layeredStyle;
  g_state.layeredPresent = kept.layeredPresent;
  g_state.toolBar = kept.toolBar;
  g_state.showWithFirstFrame = kept.showWithFirstFrame;
  g_state.restoreCallbackSet = kept.restoreCallbackSet;  // the screen module's, not the window's
  g_touches.clear();
  g_fullScreenKey = FullScreenKeyState{};
  // Swapping with an empty vector gives the memory back; clear() could keep it allocated.
  std::vector<uint32_t>().swap(g_showPicture);
}

// Unlike Window_ClearStateKeepSettings this drops settings, hooks and the default screen too.
// g_contentsSerial goes on counting, so a value remembered from before does not come up again.
void Window_ResetAll() {
  g_state = WindowState{};
  std::vector<uint32_t>().swap(g_showPicture);
  Window_ResetLayered();
  g_hooks = nullptr;
  g_defaultW = 640;
  g_defaultH = 480;
  g_defaultBits = 32;
  g_lastPaint = -1000000;
  g_clearColor = 0x000000;
  g_lastRequestW = g_lastRequestH = g_sameRequests = 0;
  g_touches.clear();
  g_fullScreenKey = FullScreenKeyState{};
}

// Reading takes the presses: a second call returns 0 until the next Alt+Enter.
int Window_TakeFullScreenKeys() {
  const int presses = g_fullScreenKey.presses;
  g_fullScreenKey.presses = 0;
  return presses;
}

const WindowStylePreset& Window_GetStylePreset(int preset) {
  // An index out of range gets preset 0, so the reference returned is valid for any argument.
  if (preset < 0 || preset >= kWindowStylePresetCount) preset = 0;
  return kPresets[preset];
}

platform::WindowStyle Window_FrameStyleFor(int preset, int windowMode, int resizable) {
  platform::WindowStyle s;
  // Full screen ignores the preset and the resizable setting.
  if (!windowMode) {
    s.bordered = false;
    s.fullScreen = true;
    s.topmost = true;
    return s;
  }
  const WindowStylePreset& p = Window_GetStylePreset(preset);
  s.bordered = (p.style & kWsCaption) != 0;
  // Comes from the setting and not from the preset's style bits.
  s.resizable = resizable != 0;
  s.toolWindow = (p.exStyle & kWsExToolWindow) != 0;
  s.maximized = (p.style & kWsMaximize) != 0 || p.show == 3;
  return s;
}

void Window_SetScreenHooks(const ScreenHooks* hooks) { g_hooks = hooks; }
const ScreenHooks* Window_GetScreenHooks() { return g_hooks; }

int Window_SetDefaultScreen(int width, int height, int colorBits) {
  if (width <= 0 || height <= 0) return -1;
  g_defaultW = width;
  g_defaultH = height;
  g_defaultBits = colorBits;
  return 0;
}

int Window_SetClearColor(uint32_t rgb) {
  g_clearColor = rgb & 0xFFFFFF;
  return 0;
}

void Window_GetScreenSize(int* width, int* height, int* colorBits) {
  // The defaults go in first, so a value the hook leaves alone keeps its default.
  int w = g_defaultW, h = g_defaultH, b = g_defaultBits;
  if (g_hooks && g_hooks->getScreenSize) g_hooks->getScreenSize(&w, &h, &b);
  if (width) *width = w;
  if (height) *height = h;
  if (colorBits) *colorBits = b;
}

void Window_GetBaseSize(int* width, int* height) { Window_GetScreenSize(width, height, nullptr); }

int Window_SetCaption(const char* textSjis) {
  if (!textSjis) return -1;
  // The converted string is a temporary that lasts until the call returns; the wide version makes
  // its own copy.
  return Window_SetCaptionWide(platform::codePageToUtf16(932, textSjis).c_str());
}

int Window_SetCaptionWide(const char16_t* text) {
  if (!text) return -1;
  // The caption is cut to 255 units; one set before the window exists is used by Window_Create.
  g_state.windowText = std::u16string(text).substr(0, 255);
  g_state.windowTextSet = 1;
  if (backend().exists()) backend().setTitle(platform::utf16ToUtf8(g_state.windowText));
  return 0;
}

int Window_SetClassName(const char16_t* name) {
  if (!name) return -1;
  g_state.className = std::u16string(name).substr(0, 255);
  return 0;
}

int Window_SetIconResource(int id) {
  g_state.iconId = id;
  return 0;
}

int Window_SetRunWhileInactive(int on) {
  g_state.runWhileInactive = on ? 1 : 0;
  return 0;
}

int Window_SetResizable(int on, int stretch) {
  // Only a stretch of exactly 1 turns stretching on.
  const int resizable = on ? 1 : 0, stretchOff = stretch == 1 ? 0 : 1;
  // Applying the style centres the window again, so an unchanged setting must not get that far.
  if (resizable == g_state.resizable && stretchOff == g_state.stretchOff) return 0;
  g_state.resizable = resizable;
  g_state.stretchOff = stretchOff;
  if (backend().exists() && g_state.windowMode) Window_ApplyStyle(1);
  return 0;
}

int Window_SetStyleMode(int preset) {
  if (preset < 0 || preset >= kWindowStylePresetCount) return -1;
  g_state.stylePreset = preset;
  if (backend().exists() && g_state.windowMode) Window_ApplyStyle(1);
  return 0;
}

int Window_SetScaleRate(double x, double y) {
  // A missing y follows x before x itself is repaired: (2, 0) gives 2 and 2, (0, 0) gives 1 and 1,
  // and (0, 2) gives 1 and 2.
  if (y <= 0) y = x;
  if (x <= 0) x = 1.0;
  if (y <= 0) y = 1.0;
  if (x == g_state.scaleX && y == g_state.scaleY) return 0;
  g_state.scaleX = x;
  g_state.scaleY = y;
  if (backend().exists() && g_state.windowMode) Window_ApplyStyle(1);
  return 0;
}

int Window_EnableDesktopComposition(int on) {
  const int off = on ? 0 : 1;
  if (off == g_state.compositionOff) return 0;
  g_state.compositionOff = off;
  // Made at creation; a window that exists already gets it when it is made
  // again.
  backend().setCompositorBypass(off != 0);
  Log_AddTextWide(off ? u"デスクトップコンポジションを無効にしました\n"
                      : u"デスクトップコンポジションを有効にしました\n");
  return 0;
}

int Window_IsDesktopCompositionOff() { return g_state.compositionOff; }

int Window_SetDragAcceptFiles(int on) {
  // Kept even without a window; Window_Create applies it later.
  g_state.dragAcceptFiles = on ? 1 : 0;
  return Window_ApplyDragAcceptFiles();
}

int Window_ApplyDragAcceptFiles() {
  if (!backend().exists()) return 0;
  backend().acceptDroppedFiles(g_state.dragAcceptFiles != 0);
  return 0;
}

void* Window_GetMainHwnd() { return backend().exists() ? backend().nativeHandle() : nullptr; }
void* Window_GetTargetHwnd() { return Window_GetMainHwnd(); }
int Window_IsClosePosted() { return g_state.closePosted; }
int Window_IsDrawingPauseImage() { return g_state.runWhileInactive; }

int Window_GetDisplayRect(int* x, int* y, int* width, int* height) {
  const platform::Rect d = displayArea();
  if (x) *x = d.left;
  if (y) *y = d.top;
  if (width) *width = d.width();
  if (height) *height = d.height();
  return 0;
}

// The part of the display a window-mode client can fill once its frame is taken off. Without a
// window the frame counts as zero.
int Window_GetWindowModeClientArea(int* x, int* y, int* width, int* height) {
  const platform::Rect d = displayArea();
  const platform::Rect f = backend().exists() ? backend().windowModeFrame() : platform::Rect{};
  if (x) *x = d.left + f.left;
  if (y) *y = d.top + f.top;
  if (width) *width = std::max(0, d.width() - f.left - f.right);
  if (height) *height = std::max(0, d.height() - f.top - f.bottom);
  return 0;
}

int Window_GetScaleRate(double* x, double* y) {
  // The scale in force, which can differ from the stored one: full screen gives 1 because the
  // screen module maps positions there, and a maximised window with stretching gets the largest
  // scale that fits both ways.
  if (g_state.scaleX <= 0) g_state.scaleX = 1.0;
  if (g_state.scaleY <= 0) g_state.scaleY = 1.0;
  double sx = g_state.scaleX, sy = g_state.scaleY;
  if (!g_state.windowMode) {
    sx = sy = 1.0;
  } else if (g_state.maximized && !g_state.stretchOff) {
    int sw, sh;
    Window_GetBaseSize(&sw, &sh);
    // A maximised client of 1920x1010 and a 640x480 picture give 1919 / 640 = 2.998 and 1009 / 480
    // = 2.102; the smaller is used so the height still fits.
    double a = double(g_state.maxClientRect.width() - 1) / sw;
    double b = double(g_state.maxClientRect.height() - 1) / sh;
    sx = sy = std::min(a, b);
    // An empty rectangle would give a negative scale; 1 is used instead.
    if (sx <= 0) sx = sy = 1.0;
  }
  if (x) *x = sx;
  if (y) *y = sy;
  return 0;
}

int Window_MoveTo(int x, int y) {
  // Only a wish without a window: Window_Create uses it in place of centring.
  g_state.positionGiven = 1;
  g_state.positionX = x;
  g_state.positionY = y;
  if (backend().exists()) Window_UpdateGeometry();
  return 0;
}

int Window_GetWindowModeFlag() { return g_state.windowMode; }

int ChangeWindowMode(int windowMode) {
  Log_AddTextWide(u"ChangeWindowMode実行 \n");
  // Reduced to 0 or 1 so that the comparison with the stored flag holds for any non-zero argument.
  windowMode = windowMode ? 1 : 0;
  if (windowMode == g_state.windowMode) return 0;
  ++g_contentsSerial;
  // Keeps Window_UpdateGeometry from applying the style a second time.
  g_state.visibleStyle = 1;
  g_state.windowMode = windowMode;
  Log_AddTextWide(windowMode ? u"ウインドウモードフラグが立てられました\n" : u"ウインドウモードフラグが倒されました\n");
  if (!backend().exists()) return 0;
  // Held over the style change and the hook. Meanwhile move, resize and display events neither
  // rewrite the client rectangle or the scale in window mode nor close the program.
  g_state.modeChanging = 1;
  Window_ApplyStyle(1);
  int result = 0;
  if (g_hooks && g_hooks->changeScreenMode) result = g_hooks->changeScreenMode();
  g_state.modeChanging = 0;
  return result;
}

int Window_SetMouseCursorVisible(int visible) {
  // -1 leaves the wish alone and sends it to the back end again even if it is thought to be in
  // force.
  if (visible != -1) g_state.cursorWanted = visible ? 1 : 0;
  int show = g_state.cursorWanted == 1 ? 1 : 0;
  if (visible != -1 && show == g_state.cursorShown) return 0;
  backend().showCursor(show != 0);
  g_state.cursorShown = show;
  return 0;
}

int Window_GetMouseWheelRotation(int clear) {
  // 120 wheel units make one notch: a sum of 300 returns 2, and clearing leaves 60 towards the
  // next notch.
  int notches = g_state.wheelAccum / 120;
  if (clear) g_state.wheelAccum %= 120;
  return notches;
}

int Window_CreateProgramCursor(const uint32_t* argb, int width, int height, int hotX, int hotY) {
  if (!argb || width <= 0 || height <= 0 || width > 256 || height > 256) return -1;
  int id = backend().createCursor(argb, width, height, hotX, hotY);
  // Ids given out are above 0; whatever else the back end answers becomes -1.
  return id > 0 ? id : -1;
}

int Window_UseProgramCursor(int id) {
  // 0 is let through here although Window_CreateProgramCursor does not return it.
  if (id < 0) return -1;
  backend().setCursor(id);
  return 0;
}

int Window_FreeProgramCursor(int id) {
  if (id <= 0) return -1;
  backend().freeCursor(id);
  return 0;
}

int Window_RequestClose() {
  postCloseOnce();
  return 0;
}

int Window_ClientToDrawPos(int* x, int* y) {
  if (!x || !y) return -1;
  // In full screen the screen module knows where the picture lies; without its hook the position
  // stays as it is.
  if (!g_state.windowMode) {
    if (g_hooks && g_hooks->screenToDraw) g_hooks->screenToDraw(x, y);
    return 0;
  }
  double sx, sy;
  Window_GetScaleRate(&sx, &sy);
  double originX = 0, originY = 0;
  if (g_state.maximized && !g_state.stretchOff) {
    int sw, sh;
    Window_GetBaseSize(&sw, &sh);
    // The picture is centred in a maximised client. At 1,920 wide and scale 2.102 it covers about
    // 1,345, which leaves 287 on each side, so client position 960 maps to 320.
    originX = (g_state.maxClientRect.width() - sw * sx) / 2;
    originY = (g_state.maxClientRect.height() - sh * sy) / 2;
  }
  *x = Window_MapToPicture(*x, originX, sx);
  *y = Window_MapToPicture(*y, originY, sy);
  return 0;
}

int Window_MapToPicture(int position, double origin, double scale) {
  // Written so that a scale that is not a number is replaced as well as one of 0 or below.
  if (!(scale > 0)) scale = 1.0;
  constexpr double kSlack = 1e-4;
  const double dots = (position - origin) / scale;
  // The slack makes up for rounding: 33 / 1.1 comes out just under 30 and would be cut to 29. It
  // points away from zero on both sides because the cast cuts towards zero.
  return static_cast<int>(dots + (dots < 0 ? -kSlack : kSlack));
}

int Window_ScreenToDrawPos(int* x, int* y) {
  if (!x || !y) return -1;
  // Only window mode has a client origin to take off; full-screen positions go to the hook
  // unchanged.
  if (g_state.windowMode) {
    *x -= g_state.clientRectScreen.left;
    *y -= g_state.clientRectScreen.top;
  }
  return Window_ClientToDrawPos(x, y);
}

int Window_GetMousePoint(int* x, int* y) {
  int mx = g_state.mouseX, my = g_state.mouseY;
  // A marker that must not be scaled, so it bypasses the mapping.
  if (g_state.pointerAway)
    mx = my = kPointerAway;
  else
    Window_ClientToDrawPos(&mx, &my);
  if (x) *x = mx;
  if (y) *y = my;
  return 0;
}

int Window_GetWindowRect(int* left, int* top, int* right, int* bottom) {
  const platform::Rect& r = g_state.windowRect;
  if (left) *left = r.left;
  if (top) *top = r.top;
  if (right) *right = r.right;
  if (bottom) *bottom = r.bottom;
  // The outputs are filled in either way; the result tells whether they belong to a created
  // window.
  return g_state.windowCreated ? 0 : -1;
}

int Clipboard_GetText(char16_t* buffer, int bufferBytes) {
  std::string utf8;
  if (!backend().clipboardText(&utf8)) return -1;
  std::u16string text = platform::utf8ToUtf16(utf8);
  // Without a buffer the answer is a size in bytes with the terminator and one more: "AB" gives 3
  // * 2 + 1 = 7.
  if (!buffer) return static_cast<int>((text.size() + 1) * 2) + 1;
  if (bufferBytes < 2) return -1;
  // Units that fit before the terminator: a buffer of 9 bytes holds 4 units, so 3 of text. The
  // check above keeps this from going below 0.
  size_t room = static_cast<size_t>(bufferBytes / 2) - 1;
  size_t n = std::min(room, text.size());
  // Never cut a surrogate pair in half.
  if (n > 0 && n < text.size() && text[n - 1] >= 0xD800 && text[n - 1] <= 0xDBFF) --n;
  std::memcpy(buffer, text.data(), n * 2);
  buffer[n] = 0;
  return 0;
}

int Clipboard_SetText(const char16_t* text) {
  if (!text) return -1;
  return backend().setClipboardText(platform::utf16ToUtf8(text)) ? 0 : -1;
}

// Drawn on the first call into static storage, so the pointer stays valid and the caller must not
// free it.
const uint32_t* Window_ProgramIcon(int* width, int* height) {
  static uint32_t icon[32 * 32];
  static bool drawn = false;
  if (!drawn) {
    // A night-blue tile with a light "Z".
    for (int y = 0; y < 32; ++y)
      for (int x = 0; x < 32; ++x) {
        bool corner = (x < 3 || x > 28) && (y < 3 || y > 28);
        uint32_t c = corner ? 0x00000000u : 0xFF1E2A5Au;
        bool bar = (y >= 7 && y <= 9 && x >= 8 && x <= 23) || (y >= 22 && y <= 24 && x >= 8 && x <= 23);
        // The centre of the stroke runs from the upper right to the lower left: x is 21 at y 10
        // and 11 at y 21.
        int diag = 23 - (y - 7) * 15 / 17;
        bool slash = y > 9 && y < 22 && x >= diag - 1 && x <= diag + 1;
        if (bar || slash) c = 0xFFF2E6C8u;
        icon[y * 32 + x] = c;
      }
    drawn = true;
  }
  if (width) *width = 32;
  if (height) *height = 32;
  return icon;
}

// Settles mode, size and place first, creates the window, then brings cursor, input method and
// geometry in line with it. Settings stored before this call take effect here.
int Window_Create() {
  Log_AddTextWide(u"ウインドウクラスを登録します... ");
  g_state.classRegistered = 1;
  Log_AddTextWide(u"登録に成功しました\n");
  if (!g_state.windowTextSet || g_state.windowText.empty()) {
    g_state.windowText = u"DaDor";
  }
  // Stays set until the rectangles are recorded, so that resize events of the creation do not
  // change the scale.
  g_state.creating = 1;
  platform::WindowCreateInfo info;
  info.titleUtf8 = platform::utf16ToUtf8(g_state.windowText);
  info.bypassCompositor = g_state.compositionOff != 0;
  info.shaped = g_state.layeredStyle != 0;
  info.openGl = g_hooks && g_hooks->wantsGlWindow && g_hooks->wantsGlWindow() == 1;
  Window_ResetLayered();
  if (g_state.windowMode) {
    Log_AddTextWide(u"ウインドウモード起動用のウインドウを作成します\n");
    info.style = Window_FrameStyleFor(g_state.stylePreset, 1, g_state.resizable);
    targetClientSize(&info.clientWidth, &info.clientHeight);
    if (g_state.positionGiven) {
      info.x = g_state.positionX;
      info.y = g_state.positionY;
    } else {
      centredOrigin(info.clientWidth, info.clientHeight, &info.x, &info.y);
    }
    g_state.cursorWanted = 1;
  } else {
    Log_AddTextWide(u"フルスクリーンモード用のウインドウを作成します\n");
    info.style = Window_FrameStyleFor(g_state.stylePreset, 0, 0);
    Window_GetBaseSize(&info.clientWidth, &info.clientHeight);
    platform::Rect d = displayArea();
    info.x = d.left;
    info.y = d.top;
    g_state.cursorWanted = 0;
  }
  // Asked for: the window appears with the program's first frame
  // (Window_ShowForFirstFrame) instead of standing empty while the game
  // loads.
  info.visible = !g_state.showWithFirstFrame;
  if (!backend().create(info)) {
    g_state.creating = 0;
    // Without a window the program cannot go on, so the pump is told to end.
    Pump_SetEnd();
    return -1;
  }
  Log_AddTextWide(u"ウインドウの作成に成功しました\n");
  Log_AddTextWide(u"ウインドウを表示します\n");
  int iw, ih;
  const uint32_t* icon = Window_ProgramIcon(&iw, &ih);
  backend().setIcon(icon, iw, ih);
  if (info.visible) {
    backend().show();
    // With a module that presents, the first picture is left to it.
    if (!g_hooks || !g_hooks->present) backend().fillClient(g_clearColor);
  } else {
    // Window_ShowForFirstFrame does nothing unless this is set.
    g_state.awaitingFirstFrame = 1;
  }
  Window_ApplyDragAcceptFiles();
  g_state.windowCreated = 1;
  Pump_State().active = 1;
  if (!g_state.windowMode) {
    Log_AddTextWide(u"カーソルを不可視にしました\n");
  }
  Log_AddTextWide(u"ＩＭＥを無効にしました\n");
  InputString_ApplyImeEnable(1);
  recordRects();
  g_state.cursorShown = -1;  // apply the wish whatever the system shows now
  Window_SetMouseCursorVisible(g_state.cursorWanted);
  backend().raise();
  g_state.creating = 0;
  Window_UpdateGeometry();
  // Window_UpdateGeometry keeps a given position while the library is starting, so it is dropped
  // here once used.
  g_state.positionGiven = 0;
  return 0;
}

// Brings the real window to the wished size and place, then records what it became. A maximised
// window is only measured.
int Window_UpdateGeometry() {
  if (!backend().exists()) return -1;
  int cw, ch;
  targetClientSize(&cw, &ch);
  platform::Rect c = backend().clientRect();
  int x = c.left, y = c.top;
  if (g_state.positionGiven) {
    x = g_state.positionX;
    y = g_state.positionY;
    // A position is used once, but during start-up it has to last until Window_Create has
    // finished.
    if (!Library_IsStarting()) g_state.positionGiven = 0;
  }
  if (g_state.maximized) {
    g_state.maxClientRect = c;
    recordRects();
    g_state.maxWindowRect = g_state.windowRect;
    return 0;
  }
  if (g_state.windowMode) {
    if (c.width() != cw || c.height() != ch) {
      // A window manager that keeps refusing the size (a window larger than
      // the desktop) is not asked again and again, once per event.
      if (cw == g_lastRequestW && ch == g_lastRequestH)
        ++g_sameRequests;
      else
        g_sameRequests = 0;
      g_lastRequestW = cw;
      g_lastRequestH = ch;
      // The first request and two repeats of the same size go out; after that it is not sent until
      // the wished size changes or the window once has it.
      if (g_sameRequests < 3) backend().setClientSize(cw, ch);
    } else {
      g_sameRequests = 0;
    }
    if (x != c.left || y != c.top) backend().setPosition(x, y);
  }
  recordRects();
  // The first pass in window mode applies the style once; ChangeWindowMode sets the flag itself
  // because it applies the style anyway.
  if (g_state.windowMode && !g_state.visibleStyle) {
    g_state.visibleStyle = 1;
    Window_ApplyStyle(1);
  }
  return 0;
}

int Window_ApplyStyle(int center) {
  if (!backend().exists()) return -1;
  if (g_state.windowMode) {
    Log_AddTextWide(u"ウインドウスタイルをウインドウモード用に変更します... ");
    // Style, then size, then place: the frame depends on the style, and centring reads the frame.
    backend().setStyle(Window_FrameStyleFor(g_state.stylePreset, 1, g_state.resizable));
    int cw, ch;
    targetClientSize(&cw, &ch);
    backend().setClientSize(cw, ch);
    platform::Rect c = backend().clientRect();
    int x = c.left, y = c.top;
    if (center) centredOrigin(cw, ch, &x, &y);
    // A given position wins over centring. It is not used up here; Window_UpdateGeometry does
    // that.
    if (g_state.positionGiven) {
      x = g_state.positionX;
      y = g_state.positionY;
    }
    // The client area never starts left of or above the display.
    platform::Rect d = displayArea();
    if (x < d.left) x = d.left;
    if (y < d.top) y = d.top;
    backend().setPosition(x, y);
    recordRects();
    Window_SetMouseCursorVisible(1);
  } else {
    Log_AddTextWide(u"ウインドウスタイルをフルスクリーンモード用に変更します... ");
    backend().setStyle(Window_FrameStyleFor(g_state.stylePreset, 0, 0));
    int bw, bh;
    Window_GetBaseSize(&bw, &bh);
    // Taken as the base size at 0,0 and not measured from the back end.
    g_state.clientRectScreen = platform::Rect{0, 0, bw, bh};
    // A window waiting for its first frame is shown by that frame.
    if (!g_state.awaitingFirstFrame) backend().show();
    Window_SetMouseCursorVisible(0);
  }
  Log_AddTextWide(u"完了\n");
  backend().raise();
  return 0;
}

uint64_t Window_ContentsSerial() { return g_contentsSerial; }

// Reading clears the flag, so one loss is reported to one caller.
int Window_TakeContentsLost() {
  const int lost = g_state.contentsLost;
  g_state.contentsLost = 0;
  return lost;
}

void Window_SetShowWithFirstFrame(int on) { g_state.showWithFirstFrame = on ? 1 : 0; }

void Window_ShowForFirstFrame() {
  if (!g_state.awaitingFirstFrame || !g_state.windowCreated) return;
  // Only announces the frame; the window stays hidden until Window_ShowBeforeFrame, which leaves
  // time for Window_GivePictureForShow in between.
  g_state.firstFrameComing = 1;
}

int Window_FirstFrameComing() { return g_state.firstFrameComing && g_state.windowCreated ? 1 : 0; }

void Window_GivePictureForShow(std::vector<uint32_t> xrgb, int width, int height) {
  // A picture is ignored unless the first frame has been announced and the data is exactly width
  // times height, since the back end gets only a pointer and the two sizes.
  if (!Window_FirstFrameComing() || width <= 0 || height <= 0 ||
      xrgb.size() != static_cast<size_t>(width) * static_cast<size_t>(height))
    return;
  g_showPicture = std::move(xrgb);
  g_showPictureWidth = width;
  g_showPictureHeight = height;
}

void Window_ShowBeforeFrame() {
  if (!g_state.firstFrameComing) return;
  // Both flags go down first, so the window is shown this way once.
  g_state.firstFrameComing = 0;
  g_state.awaitingFirstFrame = 0;
  std::vector<uint32_t> picture;
  // Moves the picture into a local that is released on return, whichever way the function leaves.
  picture.swap(g_showPicture);
  if (!g_state.windowCreated) return;
  if (picture.empty())
    backend().show();
  else
    backend().showWithPicture(picture.data(), g_showPictureWidth, g_showPictureHeight);
  backend().raise();
  StartupTrace_Mark("window shown");
}

int Window_Terminate() {
  // Makes a second call do nothing, since windowCreated is cleared below.
  if (!g_state.windowCreated) return 0;
  backend().enableScreenSaver(true);
  Window_SetMouseCursorVisible(1);
  if (backend().exists()) {
    postCloseOnce();
    // Pump until the close has gone through; a back end that lost the
    // request cannot keep the end waiting.
    for (int i = 0; i < 1000 && backend().exists() && !g_state.destroyed; ++i)
      if (System_PumpMessagesCore() != 0) break;
    // If the request did not get through, the window is destroyed directly.
    if (backend().exists()) closeWindow();
  }
  g_state.classRegistered = 0;
  g_state.windowCreated = 0;
  InputString_EndWindowState();
  // The workers, the file layer and the asynchronous-load layer follow in
  // the library's end (they came up with the window's start).
  return 0;
}

// Turns a line feed into a carriage return, passes 32 and above and the control codes listed, and
// answers -1 for the rest, which the caller drops: 10 becomes 13, 7 becomes -1.
int Window_FilterChar(int unit) {
  if (unit == 10) return 13;
  if (unit >= 32) return unit;
  switch (unit) {
    case 1:
    case 3:
    case 8:
    case 9:
    case 13:
    case 16:
    case 22:
    case 24:
    case 27: return unit;
    default: return -1;
  }
}

// Codes for editing keys that bring no character of their own. They go into the ring without
// Window_FilterChar, which would drop some of them: Left, 0x1D, is not on its list.
int Window_KeyControlCode(int dik) {
  switch (dik) {
    case 211: return 0x10;  // Delete
    case 203: return 0x1D;  // Left
    case 205: return 0x1C;  // Right
    case 200: return 0x1E;  // Up
    case 208: return 0x1F;  // Down
    case 199: return 0x1A;  // Home
    case 207: return 0x19;  // End
    case 201: return 0x17;  // Page Up
    case 209: return 0x15;  // Page Down
    default: return 0;
  }
}

// The one entry for back-end events. Most cases update g_state or pass the event on; closing,
// resizing, restoring and painting also act on the window.
int Window_HandleEvent(const platform::WindowEvent& e) {
  using T = platform::WindowEventType;
  switch (e.type) {
    case T::Close: closeWindow(); return 0;
    case T::Moved:
      if (g_state.windowMode && !g_state.modeChanging) {
        // A move brings only the new origin, so the size is carried over from the last rectangle.
        int w = g_state.clientRectScreen.width(), h = g_state.clientRectScreen.height();
        g_state.clientRectScreen = platform::Rect{e.x, e.y, e.x + w, e.y + h};
        platform::Rect f = backend().frameSize();
        g_state.windowRect = platform::Rect{e.x - f.left, e.y - f.top, e.x + w + f.right, e.y + h + f.bottom};
      }
      return 0;
    case T::Resized:
      ++g_contentsSerial;
      // A window made smaller gets no expose: what the last present drew
      // for the old size is no longer what it shows, and the next present
      // draws the whole frame for the new one.
      g_state.contentsLost = 1;
      handleResize(e);
      return 0;
    case T::Maximized:
      ++g_contentsSerial;
      if (!g_state.maximized) {
        g_state.maximized = 1;
        recordRects();
        g_state.maxClientRect = g_state.clientRectScreen;
        g_state.maxWindowRect = g_state.windowRect;
      }
      return 0;
    case T::Restored:
      ++g_contentsSerial;
      if (g_state.maximized) {
        // Cleared before the geometry is worked out, so that the stored scale counts again and the
        // window is asked back to its own size.
        g_state.maximized = 0;
        Window_UpdateGeometry();
      }
      return 0;
    case T::Activation: {
      g_state.minimized = e.minimized ? 1 : 0;
      // The keys held are dropped with the focus; an Enter taken stays
      // taken until it comes up.
      if (!e.active) g_fullScreenKey.altsDown = 0;
      // Bit 0 says active and 0x10000 says minimised, so a window both active and minimised gives
      // 0x10001.
      uint32_t wParam = (e.active ? 1u : 0u) | (e.minimized ? 0x10000u : 0u);
      return Window_QueueActivation(wParam, 0, 0, 0);
    }
    case T::KeyDown: {
      int dik = platform::scancodeToDik(e.scancode);
      // A flag left from an earlier key must not swallow the carriage return of this one.
      g_fullScreenKey.returnChar = false;
      if (takeFullScreenKey(dik, true, e.repeat)) return 0;
      Input_OnKey(dik, 1);
      int code = Window_KeyControlCode(dik);
      if (code && !InputString_IsRingFull()) InputString_StockChar(static_cast<char16_t>(code));
      return 0;
    }
    case T::KeyUp: {
      const int dik = platform::scancodeToDik(e.scancode);
      if (!takeFullScreenKey(dik, false)) Input_OnKey(dik, 0);
      return 0;
    }
    case T::Char: {
      const bool ofFullScreenKey = g_fullScreenKey.returnChar && e.unit == 13;
      g_fullScreenKey.returnChar = false;
      if (ofFullScreenKey) return 0;
      int c = Window_FilterChar(e.unit);
      if (c >= 0) InputString_StockChar(static_cast<char16_t>(c));
      return 0;
    }
    case T::Composition: return InputString_OnComposition(e.text, e.cursor);
    case T::MouseMove:
      g_state.mouseX = e.x;
      g_state.mouseY = e.y;
      g_state.pointerAway = 0;
      return 0;
    case T::MouseButton:
      g_state.mouseX = e.x;
      g_state.mouseY = e.y;
      g_state.pointerAway = 0;
      Input_OnMouseButton(e.button, e.down ? 1 : 0);
      return 0;
    // Off the window the pointer is over no part of the picture: the system
    // keeps its last place inside the window, at the edge it crossed.
    case T::PointerLeft: g_state.pointerAway = 1; return 0;
    case T::PointerEntered: g_state.pointerAway = 0; return 0;
    case T::MouseWheel:
      // A sum of 90 followed by -120 becomes -120, not -30, so turning back counts at once.
      if (e.delta != 0) {
        // A turn the other way starts the sum afresh.
        if (g_state.wheelAccum != 0 && ((g_state.wheelAccum < 0) != (e.delta < 0)))
          g_state.wheelAccum = e.delta;
        else
          g_state.wheelAccum += e.delta;
      }
      return 0;
    case T::Touch: handleTouch(e); return 0;
    case T::DisplayChange: {
      if (g_state.windowMode && !g_state.modeChanging) {
        int bits = 32;
        Window_GetScreenSize(nullptr, nullptr, &bits);
        // A changed colour depth ends the program when no restore callback is set, and at 24 or 8
        // bits even with one.
        if (e.bitsPerPixel != bits && (!g_state.restoreCallbackSet || e.bitsPerPixel == 24 || e.bitsPerPixel == 8)) {
          Log_AddTextWide(
              u"復元関数が登録されていないためか画面が24ビットカラー、又は8ビットカラーに変更されたため終了します\n");
          postCloseOnce();
        }
      }
      return 0;
    }
    case T::PadDevices: Input_OnPadDevicesChanged(); return 0;
    case T::Paint: {
      // Whatever the window showed is lost, even when the present that
      // redraws it comes later: the next present shows the whole frame.
      g_state.contentsLost = 1;
      ++g_contentsSerial;
      // Until a screen module presents, the window shows the clear colour.
      if (!g_hooks || !g_hooks->present || !Library_IsStarted()) {
        // In full screen a module that can present but has not started yet is left alone;
        // otherwise the clear colour fills the client.
        if (g_state.windowMode || !g_hooks || !g_hooks->present) backend().fillClient(g_clearColor);
        return 0;
      }
      if (!Window_GetActiveFlag() && !g_state.runWhileInactive) return 0;
      int now = static_cast<int>(platform::clock().milliseconds());
      g_state.painting = 1;
      // Presents at most once in 64 ms. A paint that comes sooner is left pending in the pump's
      // state, so a burst of paints does not present each time.
      if (now - g_lastPaint >= 64) {
        g_hooks->present();
        g_lastPaint = now;
        Pump_State().lastRedrawTime = now;
      } else {
        Pump_State().redrawPending = 1;
      }
      g_state.painting = 0;
      return 0;
    }
    default: return 0;
  }
}

SizingResult Window_KeepAspect(const platform::Rect& proposed, int edge, int frameW, int frameH, int screenW,
                               int screenH, int displayW, int displayH) {
  // Works on the client size without the frame: limit it to the display, let one side set the
  // scale, derive the other side, then put the frame back. A screen size of 0 or below returns the
  // proposal with scale 1.
  SizingResult out{proposed, 1.0};
  if (screenW <= 0 || screenH <= 0) return out;
  int w = proposed.width() - frameW;
  int h = proposed.height() - frameH;
  if (displayW > 0 && w > displayW - frameW) w = displayW - frameW;
  if (displayH > 0 && h > displayH - frameH) h = displayH - frameH;
  bool widthDrives;
  switch (edge) {
    case kSizeLeft:
    case kSizeRight: widthDrives = true; break;
    case kSizeTop:
    case kSizeBottom: widthDrives = false; break;
    // At a corner the side that is larger in proportion drives: 960x600 for a 640x480 picture
    // compares 1.5 with 1.25, so the width does.
    default: widthDrives = double(w) / screenW > double(h) / screenH; break;
  }
  double scale;
  if (widthDrives) {
    // The product is formed in 64 bits so that large sizes cannot overflow before the division.
    h = static_cast<int>(static_cast<int64_t>(w) * screenH / screenW);
    scale = double(w) / screenW;
  } else {
    w = static_cast<int>(static_cast<int64_t>(h) * screenW / screenH);
    scale = double(h) / screenH;
  }
  // The shorter side is held at 16 and the other follows: a 640x480 picture gives 21x16, with the
  // scale taken from the cut width, 21 / 640.
  if (w < 16 || h < 16) {
    if (screenW <= screenH) {
      w = 16;
      h = 16 * screenH / screenW;
    } else {
      h = 16;
      w = 16 * screenW / screenH;
    }
    scale = double(w) / screenW;
  }
  int ww = w + frameW, wh = h + frameH;
  platform::Rect r = proposed;
  // The edges opposite the dragged ones stay in place, so the correction shows on the side the
  // user is moving.
  switch (edge) {
    case kSizeLeft:
    case kSizeBottomLeft:  // left and down
      r.left = r.right - ww;
      r.bottom = r.top + wh;
      break;
    case kSizeTopLeft:  // left and up
      r.left = r.right - ww;
      r.top = r.bottom - wh;
      break;
    case kSizeTop:
    case kSizeTopRight:  // right and up
      r.right = r.left + ww;
      r.top = r.bottom - wh;
      break;
    default:  // right edge, bottom edge, bottom-right: right and down
      r.right = r.left + ww;
      r.bottom = r.top + wh;
      break;
  }
  out.rect = r;
  out.scale = scale;
  return out;
}

}  // namespace DaDor
