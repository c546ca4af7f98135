/*
 * Feeds scripted window events to the platform layer and keeps a pretend window in plain fields.
 * The push methods queue events with a due time, and pollEvent hands them out in the order pushed,
 * one a call, by the platform clock. A window needs a successful start first, and only one can be
 * open at a time.
 */
#include "tests/support/fake_event_source.h"

#include "platform/clock.h"

namespace zorbe_test {

FakeEventSource::FakeEventSource(bool install) : installed_(install) {
  if (install) platform::setWindowBackend(this);
}

FakeEventSource::~FakeEventSource() {
  if (installed_) platform::setWindowBackend(nullptr);
}

void FakeEventSource::push(const platform::WindowEvent& e, uint32_t dueMs) { queue_.push_back(Due{e, dueMs}); }

void FakeEventSource::pushKey(int sdlScancode, bool down, uint32_t dueMs) {
  platform::WindowEvent e;
  e.type = down ? platform::WindowEventType::KeyDown : platform::WindowEventType::KeyUp;
  e.scancode = sdlScancode;
  push(e, dueMs);
}

void FakeEventSource::pushChar(char16_t unit, uint32_t dueMs) {
  platform::WindowEvent e;
  e.type = platform::WindowEventType::Char;
  e.unit = unit;
  push(e, dueMs);
}

void FakeEventSource::pushActivation(bool active, bool minimized, uint32_t dueMs) {
  platform::WindowEvent e;
  e.type = platform::WindowEventType::Activation;
  e.active = active;
  e.minimized = minimized;
  push(e, dueMs);
}

void FakeEventSource::pushClose(uint32_t dueMs) {
  platform::WindowEvent e;
  e.type = platform::WindowEventType::Close;
  push(e, dueMs);
}

void FakeEventSource::pushWheel(int delta, uint32_t dueMs) {
  platform::WindowEvent e;
  e.type = platform::WindowEventType::MouseWheel;
  e.delta = delta;
  push(e, dueMs);
}

void FakeEventSource::pushMouseButton(int button, bool down, int x, int y, uint32_t dueMs) {
  platform::WindowEvent e;
  e.type = platform::WindowEventType::MouseButton;
  e.button = button;
  e.down = down;
  e.x = x;
  e.y = y;
  push(e, dueMs);
}

bool FakeEventSource::start() {
  // Failed starts are counted too.
  ++startCount;
  if (failStart) return false;
  started = true;
  return true;
}

void FakeEventSource::stop() {
  ++stopCount;
  // Closes an open window first, which adds to destroyCount; with no window open that count stays.
  destroy();
  started = false;
}

bool FakeEventSource::displayBounds(int, platform::Rect* out) {
  *out = display;
  return true;
}

bool FakeEventSource::create(const platform::WindowCreateInfo& info) {
  ++createCount;
  // A refused attempt is counted but leaves the earlier window's fields as they were.
  if (failCreate || !started || window) return false;
  created = info;
  style = info.style;
  title = info.titleUtf8;
  client = platform::Rect{info.x, info.y, info.x + info.clientWidth, info.y + info.clientHeight};
  window = true;
  return true;
}

void FakeEventSource::destroy() {
  if (!window) return;
  ++destroyCount;
  window = false;
}

void FakeEventSource::setClientSize(int width, int height) {
  sizeRequests.emplace_back(width, height);
  // The top left corner stays put.
  client.right = client.left + width;
  client.bottom = client.top + height;
}

void FakeEventSource::setPosition(int x, int y) {
  // The size is read before client is overwritten: a 640 x 480 window moved to (10, 20) ends at
  // (650, 500).
  int w = client.width(), h = client.height();
  client = platform::Rect{x, y, x + w, y + h};
}

bool FakeEventSource::clipboardText(std::string* utf8) {
  // Leaves the output alone. An empty text that was set still counts as clipboard content.
  if (!hasClipboard) return false;
  *utf8 = clipboard;
  return true;
}

bool FakeEventSource::setClipboardText(const std::string& utf8) {
  clipboard = utf8;
  hasClipboard = true;
  return true;
}

bool FakeEventSource::pollEvent(platform::WindowEvent* out) {
  ++polls;
  if (queue_.empty()) return false;
  uint32_t now = platform::clock().milliseconds();
  // Only the front is checked: an event due at 50 behind one due at 100 waits until 100.
  if (queue_.front().dueMs > now) return false;
  *out = queue_.front().event;
  // Stamped with the time of the poll, not the due time.
  out->timeMs = now;
  queue_.pop_front();
  return true;
}

}  // namespace zorbe_test
