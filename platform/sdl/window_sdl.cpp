// The program's window on SDL2 and its events in the library's terms.
#include "platform/gpu.h"
#include "platform/sdl/gl_window_keep.h"
#include "platform/sdl/x11_error_trap.h"
#include "platform/sdl/x11_window_picture.h"
#include "platform/window.h"

#include <SDL.h>
#include <SDL_shape.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <optional>
#include <vector>

#include "platform/text.h"

namespace platform {

namespace {

class SdlWindowBackend final : public WindowBackend {
 public:
  bool start() override {
    if (started_) return true;
    // The plain fill before a drawing back end exists needs no GL context.
    SDL_SetHintWithPriority(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0", SDL_HINT_DEFAULT);
    failure_.clear();
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
      failure_ = std::string("the video system did not start: ") + SDL_GetError();
      return false;
    }
    // With no display SDL falls back on its invisible offscreen driver, and
    // the game would run unseen. Only a driver asked for by name may be one
    // that shows nothing (the tests ask for "dummy").
    const char* driver = SDL_GetCurrentVideoDriver();
    const char* asked = std::getenv("SDL_VIDEODRIVER");
    if (driver && std::strcmp(driver, "offscreen") == 0 && !(asked && SDL_strcasecmp(asked, "offscreen") == 0)) {
      SDL_QuitSubSystem(SDL_INIT_VIDEO);
      failure_ = "no display to open a window on (DISPLAY and WAYLAND_DISPLAY are not set or not reachable)";
      return false;
    }
    started_ = true;
    return true;
  }

  std::string startFailure() override { return failure_; }

  void stop() override {
    destroy();
    for (auto& [id, c] : cursors_) SDL_FreeCursor(c);
    cursors_.clear();
    for (auto& [shape, c] : systemCursors_) SDL_FreeCursor(c);
    systemCursors_.clear();
    pending_.clear();
    if (started_) SDL_QuitSubSystem(SDL_INIT_VIDEO);
    started_ = false;
  }

  std::string driverName() override {
    const char* n = started_ ? SDL_GetCurrentVideoDriver() : nullptr;
    return n ? n : "";
  }

  int desktopBitsPerPixel() override {
    SDL_DisplayMode mode;
    if (!started_ || SDL_GetDesktopDisplayMode(0, &mode) != 0) return 32;
    return countedDepth(SDL_BITSPERPIXEL(mode.format), SDL_BYTESPERPIXEL(mode.format));
  }

  bool displayBounds(int display, Rect* out) override {
    SDL_Rect r;
    if (!started_) return false;
    if (display < 0 || display >= SDL_GetNumVideoDisplays()) display = 0;
    if (SDL_GetDisplayUsableBounds(display, &r) != 0 && SDL_GetDisplayBounds(display, &r) != 0) return false;
    *out = Rect{r.x, r.y, r.x + r.w, r.y + r.h};
    return true;
  }

  bool create(const WindowCreateInfo& info) override {
    if (!started_ || window_) return false;
    Uint32 flags = flagsFor(info.style);
    if (!info.visible) flags |= SDL_WINDOW_HIDDEN;
    setGlWindowRefusal("");
    // An X error while GL looks for its visual or makes the window (a GLX
    // whose driver cannot load) would end the program: it is caught, and
    // the window is made without GL (the software renderer draws).
    std::optional<X11ErrorTrap> glTrap;
    if (info.openGl) {
      glTrap.emplace();
      flags |= SDL_WINDOW_OPENGL;
      prepareGlWindow();  // the framebuffer the GL back ends draw into
    }
    setCompositorBypass(info.bypassCompositor);
    // A shaped window is borderless and cannot be resized or go full
    // screen; where the video driver has none, a plain window stands in
    // (setShape then answers false and the library falls back).
    if (info.shaped) {
      window_ = SDL_CreateShapedWindow(info.titleUtf8.c_str(), static_cast<unsigned>(info.x),
                                       static_cast<unsigned>(info.y), static_cast<unsigned>(info.clientWidth),
                                       static_cast<unsigned>(info.clientHeight), flags);
    }
    if (!window_)
      window_ = SDL_CreateWindow(info.titleUtf8.c_str(), info.x, info.y, info.clientWidth, info.clientHeight, flags);
    if (std::string what; glTrap && glTrap->caught(window_, &what)) {
      if (window_) SDL_DestroyWindow(window_);
      window_ = nullptr;
      glTrap->caught(nullptr);  // the destruction's own answers
      setGlWindowRefusal(what + " while the GL window was made");
      flags &= ~static_cast<Uint32>(SDL_WINDOW_OPENGL);
      SDL_SetHint(SDL_HINT_VIDEO_X11_WINDOW_VISUALID, "");
      if (info.shaped)
        window_ = SDL_CreateShapedWindow(info.titleUtf8.c_str(), static_cast<unsigned>(info.x),
                                         static_cast<unsigned>(info.y), static_cast<unsigned>(info.clientWidth),
                                         static_cast<unsigned>(info.clientHeight), flags);
      if (!window_)
        window_ = SDL_CreateWindow(info.titleUtf8.c_str(), info.x, info.y, info.clientWidth, info.clientHeight, flags);
    }
    glTrap.reset();
    // A video driver without GL (the tests' dummy driver) still gets its
    // window; a GPU back end then finds no GL on it and steps aside.
    if (!window_ && (flags & SDL_WINDOW_OPENGL))
      window_ = SDL_CreateWindow(info.titleUtf8.c_str(), info.x, info.y, info.clientWidth, info.clientHeight,
                                 flags & ~static_cast<Uint32>(SDL_WINDOW_OPENGL));
    if (!window_) return false;
    everShown_ = info.visible;
    // Made for the full screen: where no window manager sizes it, it is
    // sized to the display here (as a switch to the full screen does).
    matchFullScreenSize();
    SDL_StartTextInput();
    return true;
  }

  bool setShape(const uint32_t* argb, int width, int height, uint8_t threshold) override {
    if (!window_ || !argb || width <= 0 || height <= 0 || !SDL_IsShapedWindow(window_)) return false;
    SDL_Surface* mask = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint32_t*>(argb), width, height, 32, width * 4,
                                                           SDL_PIXELFORMAT_ARGB8888);
    if (!mask) return false;
    SDL_WindowShapeMode mode;
    mode.mode = ShapeModeBinarizeAlpha;
    mode.parameters.binarizationCutoff = threshold;
    const int r = SDL_SetWindowShape(window_, mask, &mode);
    SDL_FreeSurface(mask);
    return r == 0;
  }

  bool setOpacity(float opacity) override {
    return window_ && SDL_SetWindowOpacity(window_, std::min(1.0f, std::max(0.0f, opacity))) == 0;
  }

  void destroy() override {
    if (!window_) return;
    SDL_StopTextInput();
    // A GL context still on the window keeps it (hidden) until the device
    // ends; the program sees it gone at once either way.
    if (!glWindowRetire(window_)) SDL_DestroyWindow(window_);
    window_ = nullptr;
  }

  // SDL reads the request when it makes a window (X11: the window's
  // _NET_WM_BYPASS_COMPOSITOR property); other systems ignore it.
  void setCompositorBypass(bool bypass) override {
    SDL_SetHintWithPriority(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, bypass ? "1" : "0", SDL_HINT_OVERRIDE);
  }
  void acceptDroppedFiles(bool on) override {
    if (!started_) return;
    SDL_EventState(SDL_DROPFILE, on ? SDL_ENABLE : SDL_DISABLE);
    SDL_EventState(SDL_DROPBEGIN, on ? SDL_ENABLE : SDL_DISABLE);
    SDL_EventState(SDL_DROPCOMPLETE, on ? SDL_ENABLE : SDL_DISABLE);
  }

  bool exists() override { return window_ != nullptr; }
  void* nativeHandle() override { return window_; }

  void setTitle(const std::string& utf8) override {
    if (window_) SDL_SetWindowTitle(window_, utf8.c_str());
  }

  void setIcon(const uint32_t* argb, int width, int height) override {
    if (!window_ || !argb) return;
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint32_t*>(argb), width, height, 32, width * 4,
                                                        SDL_PIXELFORMAT_ARGB8888);
    if (!s) return;
    SDL_SetWindowIcon(window_, s);
    SDL_FreeSurface(s);
  }

  void setStyle(const WindowStyle& style) override {
    if (!window_) return;
    // The pointer stays where it is on the display through a switch (see
    // readPointerBeforeModeChange: read right before SDL's switch, with
    // nothing pumped between).
    const bool switching = ((SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN) != 0) != style.fullScreen;
    if (!style.fullScreen) {
      if (switching) readPointerBeforeModeChange(window_);
      SDL_SetWindowFullscreen(window_, 0);
    }
    // A window manager frames the window anew for other decorations: the
    // window is placed after it has (or it would be off by the old frame).
    X11FrameWatch frame;
    const bool reframed =
        ((SDL_GetWindowFlags(window_) & SDL_WINDOW_BORDERLESS) == 0) != style.bordered && frame.begin(window_);
    // (Resizable first: the frame it then gets has its resize handle.)
    SDL_SetWindowResizable(window_, style.resizable ? SDL_TRUE : SDL_FALSE);
    SDL_SetWindowBordered(window_, style.bordered ? SDL_TRUE : SDL_FALSE);
    if (reframed) frame.awaitChange();
    SDL_SetWindowAlwaysOnTop(window_, style.topmost ? SDL_TRUE : SDL_FALSE);
    if (style.fullScreen) {
      if (switching) readPointerBeforeModeChange(window_);
      SDL_SetWindowFullscreen(window_, SDL_WINDOW_FULLSCREEN_DESKTOP);
    }
    if (style.maximized) SDL_MaximizeWindow(window_);
    matchUnmanagedWindow(window_);
    if (switching) readPointerPlace(window_);
  }

  void setClientSize(int width, int height) override {
    if (!window_) return;
    SDL_SetWindowSize(window_, width, height);
    matchUnmanagedWindow(window_);
  }
  void setPosition(int x, int y) override {
    if (!window_) return;
    SDL_SetWindowPosition(window_, x, y);
    matchUnmanagedWindow(window_);
  }

  Rect clientRect() override {
    if (!window_) return Rect{};
    int x, y, w, h;
    SDL_GetWindowPosition(window_, &x, &y);
    SDL_GetWindowSize(window_, &w, &h);
    return Rect{x, y, x + w, y + h};
  }

  Rect frameSize() override {
    int top = 0, left = 0, bottom = 0, right = 0;
    if (!window_ || SDL_GetWindowBordersSize(window_, &top, &left, &bottom, &right) != 0) return Rect{};
    return Rect{left, top, right, bottom};
  }

  Rect windowModeFrame() override {
    // Read while the window has its window-mode frame, and kept for when
    // it has another (the full screen, borderless) or none yet. A frame
    // read while the manager had not yet given it all its parts (the
    // resize handle comes with the window's resizable hints, after its
    // title bar) takes nothing away from one read before: each side keeps
    // the most it was seen to take.
    const Uint32 flags = window_ ? SDL_GetWindowFlags(window_) : 0;
    const bool framed = window_ && !(flags & (SDL_WINDOW_FULLSCREEN | SDL_WINDOW_BORDERLESS));
    int left = 0, top = 0, right = 0, bottom = 0;
    if (framed && x11FrameExtents(window_, &left, &top, &right, &bottom) && (left | top | right | bottom) != 0) {
      Rect& f = windowModeFrame_;
      f = Rect{std::max(f.left, left), std::max(f.top, top), std::max(f.right, right), std::max(f.bottom, bottom)};
      // SDL places the window by the frame it last read: it reads this one
      // now, before the window is placed.
      SDL_PumpEvents();
    }
    return windowModeFrame_;
  }

  void fillClient(uint32_t rgb) override {
    if (!window_ || (SDL_GetWindowFlags(window_) & SDL_WINDOW_OPENGL)) return;
    SDL_Surface* s = SDL_GetWindowSurface(window_);
    if (!s) return;
    SDL_FillRect(s, nullptr, SDL_MapRGB(s->format, (rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF));
    SDL_UpdateWindowSurface(window_);
  }

  void show() override {
    if (!window_) return;
    SDL_ShowWindow(window_);
    matchFullScreenSize();
  }
  bool showWithPicture(const uint32_t* xrgb, int width, int height) override {
    if (!window_) return false;
    const bool withPicture = x11ShowWithPicture(window_, xrgb, width, height);
    if (!withPicture) SDL_ShowWindow(window_);
    // Shown either way: a full-screen window covers the display, as show()
    // leaves it.
    matchFullScreenSize();
    return withPicture;
  }
  void raise() override {
    if (window_) SDL_RaiseWindow(window_);
  }
  void minimize() override {
    if (window_) SDL_MinimizeWindow(window_);
  }

  void showCursor(bool visible) override {
    if (started_) SDL_ShowCursor(visible ? SDL_ENABLE : SDL_DISABLE);
  }

  void setSystemCursor(SystemCursor shape) override {
    if (!started_) return;
    auto it = systemCursors_.find(shape);
    if (it == systemCursors_.end()) {
      SDL_Cursor* c = SDL_CreateSystemCursor(systemId(shape));
      if (!c) return;
      it = systemCursors_.emplace(shape, c).first;
    }
    SDL_SetCursor(it->second);
  }

  int createCursor(const uint32_t* argb, int width, int height, int hotX, int hotY) override {
    if (!started_ || !argb || width <= 0 || height <= 0) return 0;
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint32_t*>(argb), width, height, 32, width * 4,
                                                        SDL_PIXELFORMAT_ARGB8888);
    if (!s) return 0;
    SDL_Cursor* c = SDL_CreateColorCursor(s, hotX, hotY);
    SDL_FreeSurface(s);
    if (!c) return 0;
    int id = ++lastCursorId_;
    cursors_[id] = c;
    return id;
  }

  void setCursor(int id) override {
    if (id == 0) {
      setSystemCursor(SystemCursor::Arrow);
      return;
    }
    auto it = cursors_.find(id);
    if (it != cursors_.end()) SDL_SetCursor(it->second);
  }

  void freeCursor(int id) override {
    auto it = cursors_.find(id);
    if (it == cursors_.end()) return;
    if (SDL_GetCursor() == it->second) setSystemCursor(SystemCursor::Arrow);
    SDL_FreeCursor(it->second);
    cursors_.erase(it);
  }

  void mousePosition(int* x, int* y) override {
    int mx = 0, my = 0;
    if (started_) SDL_GetMouseState(&mx, &my);
    *x = mx;
    *y = my;
  }

  bool clipboardText(std::string* utf8) override {
    if (!started_ || !SDL_HasClipboardText()) return false;
    char* t = SDL_GetClipboardText();
    if (!t) return false;
    *utf8 = t;
    SDL_free(t);
    return true;
  }

  bool setClipboardText(const std::string& utf8) override {
    return started_ && SDL_SetClipboardText(utf8.c_str()) == 0;
  }

  void enableScreenSaver(bool on) override {
    if (!started_) return;
    if (on)
      SDL_EnableScreenSaver();
    else
      SDL_DisableScreenSaver();
  }

  void enableTextInput(bool imeOn) override {
    // Typed characters arrive only while SDL's text input runs, so it stays
    // on; the input method follows it.
    imeOn_ = imeOn;
    if (window_ && !SDL_IsTextInputActive()) SDL_StartTextInput();
  }

  bool pollEvent(WindowEvent* out) override {
    while (pending_.empty()) {
      if (!started_) return false;
      SDL_Event e;
      if (!SDL_PollEvent(&e)) return false;
      translate(e);
    }
    *out = pending_.front();
    pending_.pop_front();
    return true;
  }

  void postClose() override {
    if (!window_) return;
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = SDL_WINDOWEVENT_CLOSE;
    e.window.windowID = SDL_GetWindowID(window_);
    e.window.timestamp = SDL_GetTicks();
    SDL_PushEvent(&e);
  }

 private:
  // A full-screen window covers the display: SDL takes it to, and places
  // every frame for that size, but without a window manager nobody grants
  // its request, and the window would keep the size it was made with.
  void matchFullScreenSize() {
    if (window_ && (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN)) matchUnmanagedWindow(window_);
  }

  static Uint32 flagsFor(const WindowStyle& style) {
    Uint32 flags = 0;
    if (!style.bordered) flags |= SDL_WINDOW_BORDERLESS;
    if (style.resizable) flags |= SDL_WINDOW_RESIZABLE;
    if (style.topmost) flags |= SDL_WINDOW_ALWAYS_ON_TOP;
    if (style.toolWindow) flags |= SDL_WINDOW_SKIP_TASKBAR;
    if (style.fullScreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    if (style.maximized) flags |= SDL_WINDOW_MAXIMIZED;
    return flags;
  }

  static SDL_SystemCursor systemId(SystemCursor shape) {
    switch (shape) {
      case SystemCursor::IBeam: return SDL_SYSTEM_CURSOR_IBEAM;
      case SystemCursor::Wait: return SDL_SYSTEM_CURSOR_WAIT;
      case SystemCursor::Hand: return SDL_SYSTEM_CURSOR_HAND;
      case SystemCursor::Cross: return SDL_SYSTEM_CURSOR_CROSSHAIR;
      case SystemCursor::SizeAll: return SDL_SYSTEM_CURSOR_SIZEALL;
      case SystemCursor::No: return SDL_SYSTEM_CURSOR_NO;
      default: return SDL_SYSTEM_CURSOR_ARROW;
    }
  }

  void push(WindowEventType type, uint32_t time, WindowEvent e = WindowEvent{}) {
    e.type = type;
    e.timeMs = time;
    pending_.push_back(e);
  }

  void pushChar(char16_t unit, uint32_t time) {
    WindowEvent e;
    e.unit = unit;
    push(WindowEventType::Char, time, e);
  }

  bool ours(Uint32 windowId) const { return window_ && windowId == SDL_GetWindowID(window_); }

  void translate(const SDL_Event& e) {
    uint32_t t = e.common.timestamp;
    switch (e.type) {
      case SDL_QUIT:
        if (window_) push(WindowEventType::Close, t);
        break;
      case SDL_WINDOWEVENT: {
        if (!ours(e.window.windowID)) break;
        WindowEvent w;
        switch (e.window.event) {
          case SDL_WINDOWEVENT_CLOSE: push(WindowEventType::Close, t); break;
          case SDL_WINDOWEVENT_MOVED:
            w.x = e.window.data1;
            w.y = e.window.data2;
            push(WindowEventType::Moved, t, w);
            // Moved under a still pointer (a window manager placing it for
            // a new mode): the pointer's place in it is read again.
            readPointerPlace(window_);
            break;
          case SDL_WINDOWEVENT_SIZE_CHANGED:
            w.width = e.window.data1;
            w.height = e.window.data2;
            push(WindowEventType::Resized, t, w);
            readPointerPlace(window_);
            break;
          case SDL_WINDOWEVENT_SHOWN: everShown_ = true; break;
          case SDL_WINDOWEVENT_MINIMIZED:
            // A window not yet shown (one that waits for the program's
            // first frame) is minimised by no one: X without a window
            // manager reports it so when it goes full screen, and no
            // restore follows when it shows. Taken as such, the full
            // screen, which waits while its window is minimised, would
            // never draw its first frame.
            if (!everShown_) break;
            minimized_ = true;
            w.active = focused_;
            w.minimized = true;
            push(WindowEventType::Activation, t, w);
            break;
          case SDL_WINDOWEVENT_MAXIMIZED: push(WindowEventType::Maximized, t); break;
          case SDL_WINDOWEVENT_RESTORED:
            push(WindowEventType::Restored, t);
            if (minimized_) {
              minimized_ = false;
              w.active = focused_;
              push(WindowEventType::Activation, t, w);
            }
            break;
          case SDL_WINDOWEVENT_FOCUS_GAINED:
          case SDL_WINDOWEVENT_FOCUS_LOST:
            focused_ = e.window.event == SDL_WINDOWEVENT_FOCUS_GAINED;
            w.active = focused_;
            w.minimized = minimized_;
            push(WindowEventType::Activation, t, w);
            break;
          case SDL_WINDOWEVENT_EXPOSED: push(WindowEventType::Paint, t); break;
          case SDL_WINDOWEVENT_ENTER: push(WindowEventType::PointerEntered, t); break;
          case SDL_WINDOWEVENT_LEAVE: push(WindowEventType::PointerLeft, t); break;
          default: break;
        }
        break;
      }
      case SDL_KEYDOWN:
      case SDL_KEYUP: {
        WindowEvent k;
        k.scancode = e.key.keysym.scancode;
        k.repeat = e.key.repeat != 0;
        push(e.type == SDL_KEYDOWN ? WindowEventType::KeyDown : WindowEventType::KeyUp, t, k);
        if (e.type == SDL_KEYDOWN) {
          char16_t c = controlCharFor(e.key.keysym);
          if (c) pushChar(c, t);
        }
        break;
      }
      case SDL_TEXTINPUT:
        for (char16_t u : utf8ToUtf16(e.text.text)) pushChar(u, t);
        break;
      case SDL_TEXTEDITING: {
        WindowEvent c;
        c.text = utf8ToUtf16(e.edit.text);
        c.cursor = e.edit.start;
        push(WindowEventType::Composition, t, c);
        break;
      }
      case SDL_MOUSEMOTION: {
        if (e.motion.which == SDL_TOUCH_MOUSEID) break;
        WindowEvent m;
        m.x = e.motion.x;
        m.y = e.motion.y;
        push(WindowEventType::MouseMove, t, m);
        break;
      }
      case SDL_MOUSEBUTTONDOWN:
      case SDL_MOUSEBUTTONUP: {
        if (e.button.which == SDL_TOUCH_MOUSEID) break;
        WindowEvent m;
        switch (e.button.button) {
          case SDL_BUTTON_LEFT: m.button = 0; break;
          case SDL_BUTTON_RIGHT: m.button = 1; break;
          case SDL_BUTTON_MIDDLE: m.button = 2; break;
          case SDL_BUTTON_X1: m.button = 3; break;
          case SDL_BUTTON_X2: m.button = 4; break;
          default: return;
        }
        m.down = e.type == SDL_MOUSEBUTTONDOWN;
        m.x = e.button.x;
        m.y = e.button.y;
        push(WindowEventType::MouseButton, t, m);
        break;
      }
      case SDL_MOUSEWHEEL: {
        if (e.wheel.which == SDL_TOUCH_MOUSEID) break;
        WindowEvent m;
        m.delta = wheelDelta(e.wheel.preciseY, e.wheel.y, e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED);
        if (m.delta != 0) push(WindowEventType::MouseWheel, t, m);
        break;
      }
      case SDL_FINGERDOWN:
      case SDL_FINGERMOTION:
      case SDL_FINGERUP: {
        WindowEvent f;
        f.touchDevice = e.tfinger.touchId;
        f.touchId = e.tfinger.fingerId;
        f.fx = e.tfinger.x;
        f.fy = e.tfinger.y;
        f.touchPhase = e.type == SDL_FINGERDOWN ? TouchPhase::Down
                       : e.type == SDL_FINGERUP ? TouchPhase::Up
                                                : TouchPhase::Move;
        push(WindowEventType::Touch, t, f);
        break;
      }
      case SDL_JOYDEVICEADDED:
      case SDL_JOYDEVICEREMOVED: push(WindowEventType::PadDevices, t); break;
      default: break;
    }
  }

  // The control characters a key produces besides its key event: Backspace,
  // Tab, Enter and Escape, and Ctrl with a letter (1 to 26). The library
  // decides which of them it keeps.
  static char16_t controlCharFor(const SDL_Keysym& k) {
    switch (k.scancode) {
      case SDL_SCANCODE_BACKSPACE: return 8;
      case SDL_SCANCODE_TAB: return 9;
      case SDL_SCANCODE_RETURN:
      case SDL_SCANCODE_KP_ENTER: return 13;
      case SDL_SCANCODE_ESCAPE: return 27;
      default: break;
    }
    if ((k.mod & KMOD_CTRL) && !(k.mod & KMOD_ALT) && k.sym >= SDLK_a && k.sym <= SDLK_z)
      return static_cast<char16_t>(k.sym - SDLK_a + 1);
    return 0;
  }

  static int wheelDelta(float precise, int notches, bool flipped) {
    int d = precise != 0.0f ? static_cast<int>(std::lround(precise * 120.0f)) : notches * 120;
    return flipped ? -d : d;
  }

  bool started_ = false;
  std::string failure_;
  SDL_Window* window_ = nullptr;
  bool focused_ = true;
  bool minimized_ = false;
  bool everShown_ = false;
  bool imeOn_ = false;
  Rect windowModeFrame_{};
  std::deque<WindowEvent> pending_;
  std::map<int, SDL_Cursor*> cursors_;
  std::map<SystemCursor, SDL_Cursor*> systemCursors_;
  int lastCursorId_ = 0;
};

WindowBackend* g_windowBackend = nullptr;

}  // namespace

WindowBackend& realWindowBackend() {
  static SdlWindowBackend backend;
  return backend;
}

WindowBackend& windowBackend() { return g_windowBackend ? *g_windowBackend : realWindowBackend(); }

void setWindowBackend(WindowBackend* backend) { g_windowBackend = backend; }

int countedDepth(int bitsPerPixel, int bytesPerPixel) {
  if (bitsPerPixel == 24 && bytesPerPixel == 4) return 32;
  return bitsPerPixel;
}

}  // namespace platform
