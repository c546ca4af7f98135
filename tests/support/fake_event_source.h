// A window back end that lives in memory: a scripted queue of events (each
// with the millisecond at which it becomes visible, read from the installed
// clock), a recorded window, clipboard and cursor, and switches that make
// start-up steps fail. Installs itself while alive.
#pragma once
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "platform/window.h"

namespace zorbe_test {

class FakeEventSource final : public platform::WindowBackend {
 public:
  explicit FakeEventSource(bool install = true);
  ~FakeEventSource() override;

  // Scripting.
  void push(const platform::WindowEvent& e, uint32_t dueMs = 0);
  void pushKey(int sdlScancode, bool down, uint32_t dueMs = 0);
  void pushChar(char16_t unit, uint32_t dueMs = 0);
  void pushActivation(bool active, bool minimized, uint32_t dueMs = 0);
  void pushClose(uint32_t dueMs = 0);
  void pushWheel(int delta, uint32_t dueMs = 0);
  void pushMouseButton(int button, bool down, int x, int y, uint32_t dueMs = 0);
  size_t pending() const { return queue_.size(); }

  // Switches.
  bool failStart = false;
  std::string startFailureText;  // what startFailure() says while failStart is set
  bool failCreate = false;
  int desktopBits = 32;
  platform::Rect display{0, 0, 1920, 1080};
  platform::Rect frame{4, 24, 4, 4};

  // Records.
  int startCount = 0, stopCount = 0, createCount = 0, destroyCount = 0;
  int polls = 0;
  int fills = 0;
  uint32_t fillColour = 0xFFFFFFFF;
  bool started = false;
  bool window = false;
  platform::WindowCreateInfo created;
  platform::WindowStyle style;
  std::string title;
  platform::Rect client;
  bool cursorVisible = true;
  bool screenSaverOn = true;
  bool imeOn = false;
  std::string clipboard;
  bool hasClipboard = false;
  int iconWidth = 0;
  int mouseX = 0, mouseY = 0;
  // Every setClientSize the library asked for.
  std::vector<std::pair<int, int>> sizeRequests;

  bool start() override;
  void stop() override;
  std::string driverName() override { return "fake"; }
  std::string startFailure() override { return failStart ? startFailureText : std::string(); }
  int desktopBitsPerPixel() override { return desktopBits; }
  bool displayBounds(int display, platform::Rect* out) override;
  bool create(const platform::WindowCreateInfo& info) override;
  void destroy() override;
  bool exists() override { return window; }
  void* nativeHandle() override { return window ? this : nullptr; }
  void setTitle(const std::string& utf8) override { title = utf8; }
  void setIcon(const uint32_t*, int width, int) override { iconWidth = width; }
  void setStyle(const platform::WindowStyle& s) override { style = s; }
  void setClientSize(int width, int height) override;
  void setPosition(int x, int y) override;
  platform::Rect clientRect() override { return client; }
  platform::Rect frameSize() override { return frame; }
  void fillClient(uint32_t rgb) override {
    ++fills;
    fillColour = rgb;
  }
  void show() override {
    ++showCount;
    if (onShow) onShow();
  }
  int showCount = 0;             // times the window was shown
  std::function<void()> onShow;  // called at every show (null: nothing)
  // A show with its picture: recorded (the last one), then shown as show().
  bool showWithPicture(const uint32_t* xrgb, int width, int height) override {
    showPicture.assign(xrgb, xrgb + static_cast<size_t>(width) * static_cast<size_t>(height));
    showPictureWidth = width;
    showPictureHeight = height;
    show();
    return true;
  }
  std::vector<uint32_t> showPicture;
  int showPictureWidth = 0, showPictureHeight = 0;
  void raise() override {}
  void minimize() override {}
  void showCursor(bool visible) override { cursorVisible = visible; }
  void setSystemCursor(platform::SystemCursor) override {}
  int createCursor(const uint32_t*, int, int, int, int) override { return 1; }
  void setCursor(int) override {}
  void freeCursor(int) override {}
  void mousePosition(int* x, int* y) override {
    *x = mouseX;
    *y = mouseY;
  }
  bool clipboardText(std::string* utf8) override;
  bool setClipboardText(const std::string& utf8) override;
  void enableScreenSaver(bool on) override { screenSaverOn = on; }
  void enableTextInput(bool on) override { imeOn = on; }
  bool pollEvent(platform::WindowEvent* out) override;
  void postClose() override { pushClose(); }
  void setCompositorBypass(bool bypass) override { compositorBypass = bypass; }
  void acceptDroppedFiles(bool on) override {
    dropsAccepted = on;
    ++dropSettings;
  }
  bool compositorBypass = false;
  bool dropsAccepted = false;
  int dropSettings = 0;

  // Shapes and opacity: refused unless the window was made shaped (shapes)
  // or when switched off; the last accepted ones are recorded.
  bool setShape(const uint32_t* argb, int width, int height, uint8_t threshold) override {
    if (!window || !created.shaped || refuseShapes) return false;
    shape.assign(argb, argb + static_cast<size_t>(width) * static_cast<size_t>(height));
    shapeWidth = width;
    shapeHeight = height;
    shapeThreshold = threshold;
    ++shapes;
    return true;
  }
  bool setOpacity(float value) override {
    if (!window || refuseOpacity) return false;
    opacity = value;
    ++opacities;
    return true;
  }
  bool refuseShapes = false, refuseOpacity = false;
  std::vector<uint32_t> shape;
  int shapeWidth = 0, shapeHeight = 0, shapeThreshold = -1, shapes = 0;
  float opacity = 1.0f;
  int opacities = 0;

 private:
  struct Due {
    platform::WindowEvent event;
    uint32_t dueMs;
  };
  std::deque<Due> queue_;
  bool installed_;
};

}  // namespace zorbe_test
