// The partly transparent (layered) window and the tool-bar flag. The
// window system gives a window a shape (a one-bit mask: dots are in the
// window or not) or one opacity for the whole window, not an alpha per
// dot; the frame's alpha is therefore cut at half to shape the window,
// and where shapes are refused a frame of one alpha becomes the window's
// opacity.
#include <cstring>
#include <vector>

#include "lib/base/log.h"
#include "lib/base/window.h"
#include "lib/base/window_internal.h"
#include "platform/present.h"
#include "platform/window.h"

namespace DaDor {

namespace {

constexpr uint8_t kShapeThreshold = 128;

struct LayeredState {
  int method = kLayeredNone;
  std::vector<uint32_t> lastMask;  // the shape the window has (client size)
  int lastW = 0, lastH = 0;
  float lastOpacity = -1.0f;
};
LayeredState g_layered;

void NoteMethod(int method) {
  if (method == g_layered.method) return;
  g_layered.method = method;
  switch (method) {
    case kLayeredShape: Log_AddTextWide(u"レイヤードウインドウ: ウインドウの形をアルファで切り抜きます\n"); break;
    case kLayeredOpacity:
      Log_AddTextWide(u"レイヤードウインドウ: 形の設定が拒否されたため、ウインドウ全体の不透明度で表示します\n");
      break;
    case kLayeredOpaque:
      Log_AddTextWide(u"レイヤードウインドウ: 形も不透明度も設定できないため、不透明のまま表示します\n");
      break;
    default: break;
  }
}

}  // namespace

void Window_ResetLayered() { g_layered = LayeredState{}; }

int Window_SetUseLayered(int on) {
  WindowState& s = Window_State();
  s.layeredStyle = on ? 1 : 0;
  s.layeredPresent = on ? 1 : 0;
  if (!on && g_layered.method != kLayeredNone) {
    Window_ResetLayered();
    platform::windowBackend().setOpacity(1.0f);
  }
  return 0;
}

int Window_GetLayeredFlags(int* style, int* present) {
  const WindowState& s = Window_State();
  if (style) *style = s.layeredStyle;
  if (present) *present = s.layeredPresent;
  return 0;
}

int Window_GetLayeredMethod() { return g_layered.method; }

int Window_SetToolBarFlag(int on) {
  Window_State().toolBar = on ? 1 : 0;
  return 0;
}

int Window_HasToolBar() { return Window_State().toolBar; }

int Window_UpdateLayered(const uint32_t* argb, int width, int height, int pitchBytes) {
  if (Window_UpdateLayeredShape(argb, width, height, pitchBytes) != 0) return -1;
  platform::WindowBackend& w = platform::windowBackend();
  const platform::Rect client = w.clientRect();
  const int cw = client.width() > 0 ? client.width() : width;
  const int ch = client.height() > 0 ? client.height() : height;

  // The colours, as in any present.
  platform::PresentTarget& t = platform::presentTarget();
  if (!t.begin()) return 0;
  platform::PresentImage image;
  image.pixels = argb;
  image.width = width;
  image.height = height;
  image.pitch = pitchBytes;
  image.bitsPerPixel = 32;
  t.copy(image, platform::Rect{0, 0, t.width() > 0 ? t.width() : cw, t.height() > 0 ? t.height() : ch});
  t.end();
  return 0;
}

int Window_UpdateLayeredShape(const uint32_t* argb, int width, int height, int pitchBytes) {
  if (!argb || width <= 0 || height <= 0 || pitchBytes < width * 4) return -1;
  platform::WindowBackend& w = platform::windowBackend();
  if (!w.exists()) return -1;
  const platform::Rect client = w.clientRect();
  const int cw = client.width() > 0 ? client.width() : width;
  const int ch = client.height() > 0 ? client.height() : height;

  // The mask at the client's size, dot for dot or with the nearest dot.
  std::vector<uint32_t> mask(static_cast<size_t>(cw) * static_cast<size_t>(ch));
  bool oneAlpha = true;
  const uint32_t firstAlpha = argb[0] >> 24;
  for (int y = 0; y < ch; ++y) {
    const int sy = static_cast<int>(static_cast<int64_t>(y) * height / ch);
    const auto* row = reinterpret_cast<const uint32_t*>(reinterpret_cast<const uint8_t*>(argb) +
                                                        static_cast<size_t>(sy) * static_cast<size_t>(pitchBytes));
    for (int x = 0; x < cw; ++x) {
      const uint32_t dot = row[static_cast<int64_t>(x) * width / cw];
      oneAlpha = oneAlpha && (dot >> 24) == firstAlpha;
      mask[static_cast<size_t>(y) * static_cast<size_t>(cw) + static_cast<size_t>(x)] = dot;
    }
  }

  // The shape is sent only when it changes (a round trip to the window
  // system each time).
  bool shaped = g_layered.method == kLayeredShape && g_layered.lastW == cw && g_layered.lastH == ch;
  if (shaped) {
    for (size_t i = 0; i < mask.size(); ++i) {
      if (((mask[i] >> 24) >= kShapeThreshold) != ((g_layered.lastMask[i] >> 24) >= kShapeThreshold)) {
        shaped = false;
        break;
      }
    }
  }
  if (!shaped && (g_layered.method == kLayeredNone || g_layered.method == kLayeredShape) &&
      w.setShape(mask.data(), cw, ch, kShapeThreshold)) {
    g_layered.lastMask = mask;
    g_layered.lastW = cw;
    g_layered.lastH = ch;
    shaped = true;
  }
  if (shaped) {
    NoteMethod(kLayeredShape);
  } else {
    // No shapes here: one alpha for the whole frame is the window's
    // opacity; anything else cannot be shown and the window stays opaque.
    const float opacity = oneAlpha ? static_cast<float>(firstAlpha) / 255.0f : 1.0f;
    bool set = opacity == g_layered.lastOpacity;
    if (!set && w.setOpacity(opacity)) {
      g_layered.lastOpacity = opacity;
      set = true;
    }
    NoteMethod(set && oneAlpha ? kLayeredOpacity : kLayeredOpaque);
  }
  return 0;
}

}  // namespace DaDor
