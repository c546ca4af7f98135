// The program's one window and its event source. The library owns a single
// top-level window; this interface gives it what it needs from the system:
// creation with a client size, position and frame style, full screen, the
// title (UTF-8 here; the library converts), the icon, the mouse cursor, the
// clipboard, the screen saver, and the events the window receives, already
// turned into the library's terms (activation with the minimised state, key
// codes, UTF-16 characters, wheel deltas of 120 per notch, touch points).
//
// The real back end is SDL2 (platform/sdl/window_sdl.cpp); a headless run
// uses SDL's own dummy or offscreen video driver. Tests install a scripted
// back end with setWindowBackend.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

namespace platform {

struct Rect {
  int left = 0, top = 0, right = 0, bottom = 0;
  int width() const { return right - left; }
  int height() const { return bottom - top; }
};

// How the window is framed.
struct WindowStyle {
  bool bordered = true;    // caption and frame
  bool resizable = false;  // sizing frame
  bool topmost = false;
  bool fullScreen = false;  // covers its display
  bool toolWindow = false;  // kept out of the task bar
  bool maximized = false;
};

struct WindowCreateInfo {
  std::string titleUtf8;
  int x = 0, y = 0;  // top-left of the client area in desktop coordinates
  int clientWidth = 640, clientHeight = 480;
  int display = 0;
  WindowStyle style;
  bool visible = true;
  bool openGl = false;  // for a drawing back end that needs a GL window
  // Ask the desktop compositor to stand aside for this window (X11's
  // bypass-compositor request); false asks it to keep compositing.
  bool bypassCompositor = false;
  // A partly transparent window: made so that its shape can follow a mask
  // (setShape). A system without shaped windows makes a plain one.
  bool shaped = false;
};

enum class WindowEventType {
  None,
  Close,       // the user (or the library itself) asks the window to close
  Moved,       // x, y: new client origin
  Resized,     // width, height: new client size
  Activation,  // active, minimized
  Maximized,
  Restored,
  KeyDown,        // scancode (SDL scancode), repeat
  KeyUp,          // scancode
  Char,           // unit: one UTF-16 unit (a pair arrives as two events)
  MouseMove,      // x, y in client coordinates
  MouseButton,    // button 0 left, 1 right, 2 middle, 3 and 4 extra; down
  MouseWheel,     // delta: 120 per notch away from the user
  Touch,          // touchDevice, touchId, fx, fy (0..1 of the client area), touchPhase
  DisplayChange,  // bitsPerPixel: the desktop's new depth
  PadDevices,     // a pad was plugged in or removed
  Paint,          // the client area must be redrawn
  Composition,    // text, cursor: the input method's composition (empty text: ended)

  // The pointer came over the client area, or left it (a move to where it
  // crossed the edge comes first).
  PointerEntered,
  PointerLeft,
};

enum class TouchPhase { Down, Move, Up };

struct WindowEvent {
  WindowEventType type = WindowEventType::None;
  uint32_t timeMs = 0;
  int x = 0, y = 0;
  int width = 0, height = 0;
  bool active = false, minimized = false;
  int scancode = 0;
  bool repeat = false;
  char16_t unit = 0;
  int button = 0;
  bool down = false;
  int delta = 0;
  int64_t touchDevice = 0, touchId = 0;
  float fx = 0, fy = 0;
  TouchPhase touchPhase = TouchPhase::Down;
  int bitsPerPixel = 0;
  std::u16string text;
  int cursor = 0;
};

enum class SystemCursor { Arrow, IBeam, Wait, Hand, Cross, SizeAll, No };

class WindowBackend {
 public:
  virtual ~WindowBackend() = default;

  // The video system. start() may be called again after stop().
  virtual bool start() = 0;
  virtual void stop() = 0;
  virtual std::string driverName() = 0;
  // Why the last start() failed, in plain words (UTF-8); empty when it did
  // not fail or the back end cannot tell.
  virtual std::string startFailure() { return {}; }

  // The desktop's colour depth as the library counts it: a 24-bit format
  // kept in 32-bit pixels counts as 32.
  virtual int desktopBitsPerPixel() = 0;
  // The usable area of a display in desktop coordinates; false when unknown.
  virtual bool displayBounds(int display, Rect* out) = 0;

  virtual bool create(const WindowCreateInfo& info) = 0;
  virtual void destroy() = 0;
  virtual bool exists() = 0;
  // The system's window object (SDL_Window* here) for drawing back ends.
  virtual void* nativeHandle() = 0;

  virtual void setTitle(const std::string& utf8) = 0;
  // 32-bit ARGB pixels, row by row.
  virtual void setIcon(const uint32_t* argb, int width, int height) = 0;
  virtual void setStyle(const WindowStyle& style) = 0;
  virtual void setClientSize(int width, int height) = 0;
  virtual void setPosition(int x, int y) = 0;  // client origin
  virtual Rect clientRect() = 0;               // in desktop coordinates
  // Frame thicknesses around the client area (left, top, right, bottom).
  virtual Rect frameSize() = 0;
  // The frame a window manager puts around the window in window mode, with
  // its title bar (left, top, right, bottom): also known while the window
  // is in the full screen, borderless or not shown yet. Zero without a
  // manager.
  virtual Rect windowModeFrame() { return frameSize(); }
  // Fills the client area with one colour (0xRRGGBB) when nothing else
  // draws into the window yet.
  virtual void fillClient(uint32_t rgb) = 0;
  virtual void show() = 0;
  // Shows a hidden window with `xrgb` (0x00RRGGBB dots, row by row, the
  // client area's size) in its client area from the moment it appears, so
  // that it is never seen empty: under X11 the picture is the window's
  // background while it is mapped, and the server paints it as part of the
  // mapping. False where that cannot be done: the window is then shown as
  // show() shows it, and the caller's present brings the picture.
  virtual bool showWithPicture(const uint32_t* xrgb, int width, int height) {
    (void)xrgb;
    (void)width;
    (void)height;
    show();
    return false;
  }
  virtual void raise() = 0;
  virtual void minimize() = 0;

  // Cursor: shown or hidden over the window, a system shape or a program
  // cursor made from 32-bit ARGB pixels (id > 0; 0 when it cannot be made).
  virtual void showCursor(bool visible) = 0;
  virtual void setSystemCursor(SystemCursor shape) = 0;
  virtual int createCursor(const uint32_t* argb, int width, int height, int hotX, int hotY) = 0;
  virtual void setCursor(int id) = 0;
  virtual void freeCursor(int id) = 0;
  // The mouse position in client coordinates.
  virtual void mousePosition(int* x, int* y) = 0;

  // Clipboard text in UTF-8; false when there is none.
  virtual bool clipboardText(std::string* utf8) = 0;
  virtual bool setClipboardText(const std::string& utf8) = 0;

  virtual void enableScreenSaver(bool on) = 0;
  // Typed text and the input method.
  virtual void enableTextInput(bool imeOn) = 0;

  // Next pending event; false when the queue is empty.
  virtual bool pollEvent(WindowEvent* out) = 0;
  // Queues a close request for the window (as the library's own close).
  virtual void postClose() = 0;

  // Compositing, dropped files. The compositor request of a window that
  // exists already takes effect when the window is made again (a restart).
  virtual void setCompositorBypass(bool bypass) { (void)bypass; }
  // Files dropped onto the window are delivered (true) or ignored.
  virtual void acceptDroppedFiles(bool on) { (void)on; }

  // Partly transparent windows. setShape: the dots of the mask (32-bit
  // ARGB, row by row, `width` x `height` = the client size) whose alpha is
  // at least `threshold` are the window, the others let the desktop show
  // through. False when the window was not made shaped or the window
  // manager refuses. setOpacity: the whole window at 0 (invisible) to 1;
  // false when refused.
  virtual bool setShape(const uint32_t* argb, int width, int height, uint8_t threshold) {
    (void)argb;
    (void)width;
    (void)height;
    (void)threshold;
    return false;
  }
  virtual bool setOpacity(float opacity) {
    (void)opacity;
    return false;
  }
};

// The back end in use: the SDL one unless a test installed another.
WindowBackend& windowBackend();
void setWindowBackend(WindowBackend* backend);  // nullptr restores the real one
WindowBackend& realWindowBackend();

// Counts a pixel format's depth the library's way: 24 bits kept in 4 bytes
// are a 32-bit desktop.
int countedDepth(int bitsPerPixel, int bytesPerPixel);

}  // namespace platform
