#include "lib/graphics/present.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "lib/base/async_load.h"
#include "lib/base/library.h"
#include "lib/base/log.h"
#include "lib/base/pump.h"
#include "lib/base/system.h"
#include "lib/base/window_internal.h"
#include "lib/graphics/backend_registry.h"
#include "lib/graphics/draw2d.h"
#include "lib/graphics/draw_state.h"
#include "lib/graphics/graph.h"
#include "lib/graphics/graph_load.h"
#include "lib/graphics/graph_restore.h"
#include "lib/graphics/graphics_start_state.h"
#include "lib/graphics/mask.h"
#include "lib/graphics/screen_mode.h"
#include "lib/graphics/transform.h"
#include "lib/image/base_image.h"
#include "lib/image/color_convert.h"
#include "lib/image/color_format.h"
#include "lib/soft/soft_state.h"
#include "platform/clock.h"
#include "platform/picture_shrink.h"
#include "platform/present.h"

namespace DaDor {

namespace {

struct PresentState {
  int presenting = 0;
  int onScreenLogDrawing = 0;
  int mapped = 0;
  int timerRunning = 0;
  uint32_t timerDueMs = 0;
  // Vertical blank.
  int periodMeasured = 0;
  int64_t periodUs = 16667;
  uint64_t lastWaitUs = 0;
  int waitedBefore = 0;
  // Presents of unchanged frames left out (software presents in window
  // mode): what the window shows, the key it was shown under, and counts.
  int skipUnchanged = 0;
  int shownValid = 0;
  // Screen_ContentsSerial: not reset with the rest, so that it never repeats.
  uint64_t contentsSerial = 0;
  std::vector<uint8_t> shown;
  platform::PresentImage shownImage;
  platform::Rect shownDest;
  int shownClientW = 0, shownClientH = 0;
  bool shownInClient = false;  // read in the window's own dots, no copy kept
  PresentSkipCounts counts;
  // A device's frame is read back to be compared: while frames keep
  // changing (an animation) the reads are spaced out, frames presented
  // unread in between.
  int deviceChangedRun = 0;  // compared frames in a row that had changed
  int deviceUnreadLeft = 0;  // presents still to go unread
  int probeStarted = 0;      // the background renderer probe was asked for
  // The back screen holds what the last Screen_PresentGraph drew and showed
  // (on a device), as of the draw state's count of screen targets in
  // `keptScreenTargets`: a screen made the draw target since (a new count)
  // may have drawn over it.
  int screenKept = 0;
  uint64_t keptScreenTargets = 0;
  // The frame being presented was drawn only inside a damage its caller
  // gave (Screen_PresentGraph): it changed there, so it is not read back to
  // find out whether it changed.
  int changeKnown = 0;
  // The frame being presented changed only inside `change` since the frame
  // the window shows whole (the back screen's last Screen_PresentGraph):
  // a device may show that part alone.
  int changeBounded = 0;
  GraphRect change{};
  // The window was shown the back screen's whole frame by the last
  // Screen_PresentGraph, as of this Screen_ContentsSerial.
  int windowShowsBack = 0;
  uint64_t windowSerial = 0;
};
PresentState p;

struct PresentingScope {
  PresentingScope() { p.presenting = 1; }
  ~PresentingScope() { p.presenting = 0; }
};

bool targetIsScreen(int target) { return target < 0; }

// The software image that the current draw target writes: the target
// graph's own image, or the main screen for screen codes.
MEMIMG* softTargetImage() {
  int target = GraphicsLayer.target[0];
  if (!targetIsScreen(target)) {
    GRAPHRECORD* g = GraphHandle_GetRecord(target, 0);
    return g ? &g->softImage : nullptr;
  }
  return GraphicsLayer.mainScreen;
}

void targetSize(int* w, int* h) {
  if (GraphHandle_GetSize(GraphicsLayer.target[0], w, h) < 0) {
    ScreenState& s = Screen_State();
    *w = s.width;
    *h = s.height;
  }
}

platform::PresentImage describe(const MEMIMG& img) {
  platform::PresentImage out;
  out.pixels = img.image;
  out.width = img.width;
  out.height = img.height;
  // The real row length of the image: the copy reads it in place.
  out.pitch = img.base->pitch;
  out.bitsPerPixel = img.base->bytesPerDot * 8;
  if (const ColorFormat* f = img.base->colorFormat) {
    out.redMask = f->redMask;
    out.greenMask = f->greenMask;
    out.blueMask = f->blueMask;
  } else if (out.bitsPerPixel == 16) {
    out.redMask = 0xF800, out.greenMask = 0x07E0, out.blueMask = 0x001F;
  }
  return out;
}

void fillOutside(platform::PresentTarget& t, const platform::Rect& inner) {
  const int w = t.width(), h = t.height();
  if (inner.top > 0) t.fill(platform::Rect{0, 0, w, inner.top}, 0);
  if (inner.bottom < h) t.fill(platform::Rect{0, inner.bottom, w, h}, 0);
  if (inner.left > 0) t.fill(platform::Rect{0, inner.top, inner.left, inner.bottom}, 0);
  if (inner.right < w) t.fill(platform::Rect{inner.right, inner.top, w, inner.bottom}, 0);
}

// Both layered flags: the back screen goes to the window as ARGB, the
// transparent colour's dots with alpha 0 (they let the desktop through).
int layeredPresent(const MEMIMG& screen) {
  if (!screen.base || !screen.base->colorFormat) return -1;
  const int w = screen.width, h = screen.height;
  std::vector<uint32_t> argb(static_cast<size_t>(w) * static_cast<size_t>(h));
  ColorFormat dest;
  ColorFormat_SetArgb8(&dest);
  int r = 0, g = 0, b = 0;
  GraphCreate_ReadTransColor(&r, &g, &b);
  const uint32_t trans = static_cast<uint32_t>(r) << 16 | static_cast<uint32_t>(g) << 8 | static_cast<uint32_t>(b);
  const int32_t rect[4] = {0, 0, w, h};
  if (ColorFormat_ConvertRect(argb.data(), w * 4, &dest, screen.image, screen.base->pitch, screen.base->colorFormat,
                              nullptr, 0, nullptr, 0, 0, rect, 0, 1, trans, 0, 0, 0, 0, 0) < 0)
    return -1;
  Window_ShowBeforeFrame();
  Window_UpdateLayered(argb.data(), w, h, w * 4);
  return 0;
}

// A window waiting for its first frame appears with that frame already in
// it (Window_GivePictureForShow): the frame (`dots`, in `format`) as the
// present places it in the client area, the nearest dot where it is shown
// larger, each dot's area averaged where smaller, black around it.
void GivePictureForShow(const void* dots, int pitch, const ColorFormat* format, int frameWidth, int frameHeight,
                        const platform::Rect& dest, int clientWidth, int clientHeight) {
  if (!Window_FirstFrameComing() || !dots || !format || frameWidth <= 0 || frameHeight <= 0 || clientWidth <= 0 ||
      clientHeight <= 0 || dest.width() <= 0 || dest.height() <= 0)
    return;
  // The frame is read a row at a time, as the picture's rows need it: a
  // row of scratch beside the picture rather than a whole converted copy.
  std::vector<uint32_t> row(static_cast<size_t>(frameWidth));
  ColorFormat xrgb;
  ColorFormat_SetXrgb8(&xrgb);
  int rowRead = -1;
  const size_t clientRow = static_cast<size_t>(clientWidth);
  std::vector<uint32_t> picture(clientRow * static_cast<size_t>(clientHeight), 0);
  const int64_t destW = dest.width(), destH = dest.height();
  if (platform::pictureShrinks(frameWidth, frameHeight, dest.width(), dest.height())) {
    // Shown smaller: the frame read whole and shrunk as the present shrinks it.
    std::vector<uint32_t> frame(static_cast<size_t>(frameWidth) * static_cast<size_t>(frameHeight));
    const int32_t all[4] = {0, 0, frameWidth, frameHeight};
    if (ColorFormat_ConvertRect(frame.data(), frameWidth * 4, &xrgb, dots, pitch, format, nullptr, 0, nullptr, 0, 0,
                                all, 0, 0, 0, 0, 0, 0, 0, 0) < 0)
      return;
    std::vector<uint32_t> shrunk(static_cast<size_t>(destW) * static_cast<size_t>(destH));
    platform::PictureShrinkPlan plan;
    platform::shrinkPicture32(reinterpret_cast<const uint8_t*>(frame.data()), frameWidth * 4, frameWidth, frameHeight,
                              reinterpret_cast<uint8_t*>(shrunk.data()), dest.width() * 4, dest.width(), dest.height(),
                              &plan);
    for (int y = std::max(dest.top, 0); y < std::min(dest.bottom, clientHeight); ++y)
      for (int x = std::max(dest.left, 0); x < std::min(dest.right, clientWidth); ++x)
        picture[clientRow * static_cast<size_t>(y) + static_cast<size_t>(x)] =
            shrunk[static_cast<size_t>((y - dest.top) * destW + (x - dest.left))] & 0xFFFFFFu;
    Window_GivePictureForShow(std::move(picture), clientWidth, clientHeight);
    return;
  }
  for (int y = std::max(dest.top, 0); y < std::min(dest.bottom, clientHeight); ++y) {
    const int sy = static_cast<int>((y - dest.top) * static_cast<int64_t>(frameHeight) / destH);
    if (sy != rowRead) {
      const int32_t line[4] = {0, sy, frameWidth, sy + 1};
      if (ColorFormat_ConvertRect(row.data(), frameWidth * 4, &xrgb, dots, pitch, format, nullptr, 0, nullptr, 0, 0,
                                  line, 0, 0, 0, 0, 0, 0, 0, 0) < 0)
        return;
      rowRead = sy;
    }
    uint32_t* out = picture.data() + clientRow * static_cast<size_t>(y);
    for (int x = std::max(dest.left, 0); x < std::min(dest.right, clientWidth); ++x)
      out[x] = row[static_cast<size_t>((x - dest.left) * static_cast<int64_t>(frameWidth) / destW)] & 0xFFFFFFu;
  }
  Window_GivePictureForShow(std::move(picture), clientWidth, clientHeight);
}

// The same for the software renderer's frame, the main screen.
void GiveScreenPictureForShow(const MEMIMG& screen, const platform::Rect& dest, platform::PresentTarget& t) {
  const MEMIMGBASE* b = screen.base;
  if (!Window_FirstFrameComing() || !b) return;
  const ColorFormat* format = b->colorFormat ? b->colorFormat : MemImg_GetColorFormat(b->colorType, b->alphaFlag, 0);
  GivePictureForShow(screen.image, b->pitch, format, screen.width, screen.height, dest, t.width(), t.height());
}

// The same for a device's frame: its screen read back before it is shown.
void GiveDevicePictureForShow(const FramePresent& present) {
  ScreenState& s = Screen_State();
  if (!Window_FirstFrameComing() || present.layered || s.width <= 0 || s.height <= 0) return;
  const platform::Rect& client = Window_State().clientRectScreen;
  GraphRect src, place;
  if (!Present_PlaceFrame(present.placement, client.width(), client.height(), &src, &place)) return;
  const GraphRect all{0, 0, s.width, s.height};
  BASEIMAGE dots{};
  if (GraphicsDevice_MapDrawTarget(&all, &dots, kScreenBack, nullptr, 0, 0, 1, 0) < 0) return;
  GivePictureForShow(dots.data, dots.pitch, &dots.format, dots.width, dots.height,
                     platform::Rect{place.left, place.top, place.right, place.bottom}, client.width(), client.height());
  GraphicsDevice_UnmapDrawTarget();
}

enum class FrameChange { None, Part, Whole };

bool SameKey(const platform::PresentImage& a, const platform::PresentImage& b) {
  return a.width == b.width && a.height == b.height && a.bitsPerPixel == b.bitsPerPixel && a.redMask == b.redMask &&
         a.greenMask == b.greenMask && a.blueMask == b.blueMask;
}

// Whether two dots show the same colour (bits outside the colour masks, such
// as the unused byte of a 32-bit dot, do not count).
bool SameDot(const uint8_t* a, const uint8_t* b, int dotBytes, uint32_t colourBits) {
  uint32_t x = 0, y = 0;
  if (dotBytes == 4) {  // the usual case, as two plain loads rather than two copies of a variable length
    std::memcpy(&x, a, 4);
    std::memcpy(&y, b, 4);
  } else {
    std::memcpy(&x, a, static_cast<size_t>(dotBytes));
    std::memcpy(&y, b, static_cast<size_t>(dotBytes));
  }
  return ((x ^ y) & colourBits) == 0;
}

// Whether a run of 8 four-byte dots shows the same colours: two dots to a
// word, with no branch inside, so that a row whose dots differ only outside
// their colours (the window's spare byte against the frame's alpha) is
// passed over a block at a time.
bool SameEightDots(const uint8_t* a, const uint8_t* b, uint64_t colourBits2) {
  uint64_t differ = 0;
  for (int k = 0; k < 4; ++k) {
    uint64_t x = 0, y = 0;
    std::memcpy(&x, a + 8 * k, 8);
    std::memcpy(&y, b + 8 * k, 8);
    differ |= x ^ y;
  }
  return (differ & colourBits2) == 0;
}

// The first dot of a row (from the left) whose colour changed, or `width`.
int FirstChangedDot(const uint8_t* now, const uint8_t* was, int width, int dotBytes, uint32_t colourBits) {
  int l = 0;
  if (dotBytes == 4) {
    const uint64_t colourBits2 = colourBits | (static_cast<uint64_t>(colourBits) << 32);
    while (l + 8 <= width && SameEightDots(now + 4 * l, was + 4 * l, colourBits2)) l += 8;
  }
  while (l < width && SameDot(now + l * dotBytes, was + l * dotBytes, dotBytes, colourBits)) ++l;
  return l;
}

// The last dot of a row (from the right) whose colour changed, at or after
// `first` (which has changed).
int LastChangedDot(const uint8_t* now, const uint8_t* was, int width, int first, int dotBytes, uint32_t colourBits) {
  int r = width;  // one past the dots still to look at
  if (dotBytes == 4) {
    const uint64_t colourBits2 = colourBits | (static_cast<uint64_t>(colourBits) << 32);
    while (r - 8 > first && SameEightDots(now + 4 * (r - 8), was + 4 * (r - 8), colourBits2)) r -= 8;
  }
  --r;
  while (r > first && SameDot(now + r * dotBytes, was + r * dotBytes, dotBytes, colourBits)) --r;
  return r;
}

// Compares the frame with what the window shows (as of the last present)
// and brings the record up to date. `changed` is the smallest rectangle of
// the image holding every changed dot (for Part). The shown frame is read in
// the window's own dots (`client`, when the target offers them) where they
// hold it dot for dot in the frame's layout; otherwise a copy of it is kept.
// `bound`, when given, holds every dot that may have changed since the
// frame shown (the damage of a frame drawn in part): only its dots are
// compared.
FrameChange TakeFrameChange(const platform::PresentImage& image, const platform::Rect& dest, int clientW, int clientH,
                            const platform::PresentImage* client, platform::Rect* changed,
                            const GraphRect* bound = nullptr) {
  const int dotBytes = image.bitsPerPixel / 8;
  const size_t row = static_cast<size_t>(image.width) * static_cast<size_t>(dotBytes);
  const auto* pixels = static_cast<const uint8_t*>(image.pixels);
  const bool dotForDot = dest.width() == image.width && dest.height() == image.height;
  const bool inClient = client && client->pixels && dotForDot && client->bitsPerPixel == image.bitsPerPixel &&
                        client->redMask == image.redMask && client->greenMask == image.greenMask &&
                        client->blueMask == image.blueMask && dest.left >= 0 && dest.top >= 0 &&
                        dest.right <= client->width && dest.bottom <= client->height;
  const bool sameKey = p.shownValid && SameKey(image, p.shownImage) && dest.left == p.shownDest.left &&
                       dest.top == p.shownDest.top && dest.right == p.shownDest.right &&
                       dest.bottom == p.shownDest.bottom && clientW == p.shownClientW && clientH == p.shownClientH &&
                       inClient == p.shownInClient;
  if (!sameKey) {
    if (inClient) {
      std::vector<uint8_t>().swap(p.shown);
    } else {
      p.shown.resize(row * static_cast<size_t>(image.height));
      for (int y = 0; y < image.height; ++y)
        std::memcpy(p.shown.data() + row * static_cast<size_t>(y), pixels + static_cast<size_t>(y) * image.pitch, row);
    }
    p.shownImage = image;
    p.shownImage.pixels = nullptr;
    p.shownDest = dest;
    p.shownClientW = clientW;
    p.shownClientH = clientH;
    p.shownInClient = inClient;
    p.shownValid = 1;
    return FrameChange::Whole;
  }
  const uint32_t colourBits = image.redMask | image.greenMask | image.blueMask;
  // The dots to compare: the bound's within the image.
  int x0 = 0, y0 = 0, x1 = image.width, y1 = image.height;
  if (bound) {
    x0 = std::clamp(bound->left, 0, image.width);
    x1 = std::clamp(bound->right, x0, image.width);
    y0 = std::clamp(bound->top, 0, image.height);
    y1 = std::clamp(bound->bottom, y0, image.height);
  }
  const int span = x1 - x0;
  const size_t spanBytes = static_cast<size_t>(span) * static_cast<size_t>(dotBytes);
  const size_t skip = static_cast<size_t>(x0) * static_cast<size_t>(dotBytes);
  int top = -1, bottom = -1, left = image.width, right = 0;
  for (int y = y0; y < y1 && span > 0; ++y) {
    const uint8_t* now = pixels + static_cast<size_t>(y) * image.pitch + skip;
    uint8_t* was = (inClient ? static_cast<uint8_t*>(const_cast<void*>(client->pixels)) +
                                   static_cast<size_t>(dest.top + y) * static_cast<size_t>(client->pitch) +
                                   static_cast<size_t>(dest.left) * static_cast<size_t>(dotBytes)
                             : p.shown.data() + row * static_cast<size_t>(y)) +
                   skip;
    if (std::memcmp(now, was, spanBytes) == 0) continue;
    // The changed columns of this row: from each end to the first difference.
    const int l = FirstChangedDot(now, was, span, dotBytes, colourBits);
    if (l == span) continue;  // only bits outside the colours differ
    const int r = LastChangedDot(now, was, span, l, dotBytes, colourBits);
    if (top < 0) top = y;
    bottom = y;
    left = std::min(left, x0 + l);
    right = std::max(right, x0 + r + 1);
    // The window's own dots are brought up to date by the present.
    if (!inClient) std::memcpy(was, now, spanBytes);
  }
  if (top < 0) return FrameChange::None;
  *changed = platform::Rect{left, top, right, bottom + 1};
  // A scaled frame is shown whole (its dots do not map one to one).
  return dotForDot ? FrameChange::Part : FrameChange::Whole;
}

int softwarePresent() {
  ScreenState& s = Screen_State();
  const bool windowMode = Window_GetWindowModeFlag() != 0;
  if (!MemImg_IsValid(&s.mainScreen) || !MemImg_IsValid(&s.auxScreen)) return 0;
  if (!s.noWaitVBlank && !s.softwarePresentNoWait) VBlank_Wait();
  int layeredStyle = 0, layeredFlag = 0;
  Window_GetLayeredFlags(&layeredStyle, &layeredFlag);
  if (layeredStyle && layeredFlag) {
    p.shownValid = 0;
    return layeredPresent(s.mainScreen);
  }
  const platform::PresentImage image = describe(s.mainScreen);
  platform::PresentTarget& t = platform::presentTarget();
  if (!t.begin()) return 0;
  const PresentPlacement placement = Screen_PresentPlacement();
  GraphRect src, place;
  if (windowMode) {
    Present_PlaceFrame(placement, t.width(), t.height(), &src, &place);
    platform::Rect dest{place.left, place.top, place.right, place.bottom};
    if (p.skipUnchanged) {
      // The window already shows every dot that did not change: nothing to
      // present, or only the changed rectangle. A window whose contents were
      // lost gets the whole frame.
      if (Window_TakeContentsLost()) p.shownValid = 0;
      platform::Rect changed;
      platform::PresentImage client;
      const bool clientReadable = t.clientDots(&client);
      // A frame drawn in part changed inside its damage alone.
      const GraphRect* bound = p.changeBounded ? &p.change : nullptr;
      switch (
          TakeFrameChange(image, dest, t.width(), t.height(), clientReadable ? &client : nullptr, &changed, bound)) {
        case FrameChange::None: ++p.counts.unchanged; return 0;
        case FrameChange::Part: {
          platform::PresentImage part = image;
          const int dotBytes = image.bitsPerPixel / 8;
          part.pixels = static_cast<const uint8_t*>(image.pixels) + static_cast<size_t>(changed.top) * image.pitch +
                        static_cast<size_t>(changed.left) * dotBytes;
          part.width = changed.width();
          part.height = changed.height();
          const platform::Rect to{dest.left + changed.left, dest.top + changed.top, dest.left + changed.right,
                                  dest.top + changed.bottom};
          // A copy that failed leaves the window's contents unknown.
          if (!t.copy(part, to)) p.shownValid = 0;
          GiveScreenPictureForShow(s.mainScreen, dest, t);
          Window_ShowBeforeFrame();
          t.endChanged(to);
          ++p.counts.part;
          return 0;
        }
        case FrameChange::Whole: ++p.counts.whole; break;
      }
    }
    if (place.left > 0 || place.top > 0) fillOutside(t, dest);
    if (!t.copy(image, dest)) p.shownValid = 0;
    GiveScreenPictureForShow(s.mainScreen, dest, t);
  } else {
    p.shownValid = 0;
    if (s.blackFillCountdown > 0) {
      --s.blackFillCountdown;
      int dw = s.displayMode.width > 0 ? s.displayMode.width : t.width();
      int dh = s.displayMode.height > 0 ? s.displayMode.height : t.height();
      t.fill(platform::Rect{0, 0, dw, dh}, 0);
    }
    if (Present_PlaceFrame(placement, t.width(), t.height(), &src, &place)) {
      platform::Rect dest{place.left, place.top, place.right, place.bottom};
      fillOutside(t, dest);
      t.copy(image, dest);
      GiveScreenPictureForShow(s.mainScreen, dest, t);
    }
  }
  Window_ShowBeforeFrame();
  t.end();
  return 0;
}

// Whether the device's screen holds what the window shows already (as of the
// last present), for both GPU back ends alike: the screen's dots are read
// back and compared as the software present compares its frame. Only a
// window keeps what it was shown; a window whose contents were lost, one of
// another size or placement, a new mode or a device made again (each
// forgets the shown frame) gets the frame. A screen that cannot be read is
// presented. Reading back stalls a real GPU until the frame is drawn: after
// a few changed frames in a row the reads are spaced out (at most
// kDeviceUnreadMost frames between two), and a frame found unchanged brings
// them back to every frame.
constexpr int kDeviceChangedRunBeforeSpacing = 3;
constexpr int kDeviceUnreadMost = 15;

bool deviceFrameUnchanged(const FramePresent& present) {
  ScreenState& s = Screen_State();
  if (!p.skipUnchanged || present.layered || !Window_GetWindowModeFlag() || p.mapped || s.width <= 0 || s.height <= 0) {
    p.shownValid = 0;
    return false;
  }
  if (Window_TakeContentsLost()) p.shownValid = 0;
  if (p.changeKnown) {
    // The copy kept of the frame shown is older than this frame.
    p.shownValid = 0;
    return false;
  }
  if (p.deviceUnreadLeft > 0) {
    --p.deviceUnreadLeft;
    p.shownValid = 0;
    return false;
  }
  const bool compared = p.shownValid != 0;
  const GraphRect all{0, 0, s.width, s.height};
  BASEIMAGE dots{};
  if (GraphicsDevice_MapDrawTarget(&all, &dots, kScreenBack, nullptr, 0, 0, 1, 0) < 0) {
    p.shownValid = 0;
    return false;
  }
  platform::PresentImage image;
  image.pixels = dots.data;
  image.width = dots.width;
  image.height = dots.height;
  image.pitch = dots.pitch;
  image.bitsPerPixel = 32;
  image.redMask = dots.format.redMask;
  image.greenMask = dots.format.greenMask;
  image.blueMask = dots.format.blueMask;
  const platform::Rect& client = Window_State().clientRectScreen;
  GraphRect src, place;
  Present_PlaceFrame(present.placement, client.width(), client.height(), &src, &place);
  platform::Rect changed;
  const FrameChange change = TakeFrameChange(image, platform::Rect{place.left, place.top, place.right, place.bottom},
                                             client.width(), client.height(), nullptr, &changed);
  GraphicsDevice_UnmapDrawTarget();
  if (change != FrameChange::None) {
    ++p.counts.whole;  // a device shows its frame whole
    if (compared && ++p.deviceChangedRun >= kDeviceChangedRunBeforeSpacing)
      p.deviceUnreadLeft =
          std::min(kDeviceUnreadMost, 1 << std::min(4, p.deviceChangedRun - kDeviceChangedRunBeforeSpacing));
    return false;
  }
  p.deviceChangedRun = 0;
  ++p.counts.unchanged;
  return true;
}

// A device present: the frame placed as the software present places it,
// then the device state re-sent (the swap leaves the context's state to the
// back end; the front end's 2D settings go with it). A frame that shows
// nothing new costs no draw into the window and no swap; it still keeps the
// pace of the vertical blank, as a swap would.
int devicePresent() {
  FramePresent present = {};
  present.placement = Screen_PresentPlacement();
  present.waitVBlank = Screen_State().noWaitVBlank ? 0 : 1;
  present.nearest = 1;  // as the software present scales: larger the nearest dot, smaller each dot's area
  present.marginRgb = 0;
  int layeredStyle = 0, layeredFlag = 0;
  Window_GetLayeredFlags(&layeredStyle, &layeredFlag);
  if (layeredStyle && layeredFlag) {
    int r = 0, g = 0, b = 0;
    GraphCreate_ReadTransColor(&r, &g, &b);
    present.layered = 1;
    present.transRgb = static_cast<uint32_t>(r) << 16 | static_cast<uint32_t>(g) << 8 | static_cast<uint32_t>(b);
  }
  // Nothing may have drawn over the frame since (the on-screen log draws
  // just before this).
  if (p.changeBounded && !Log_IsOnScreenEnabled()) present.change = &p.change;
  if (deviceFrameUnchanged(present)) {
    if (present.waitVBlank) VBlank_Wait();
    GraphicsDevice_RefreshState();
    return 0;
  }
  GiveDevicePictureForShow(present);
  const int r = GraphicsDevice_PresentFrame(present);
  // A lost frame: a device that can lose itself is asked, and restored
  // when it was lost; the window's contents are then unknown.
  if (r != 0) {
    p.shownValid = 0;
    GraphicsDevice_CheckDeviceLost();
  }
  GraphicsDevice_RefreshState();
  return r;
}

}  // namespace

bool Present_PlaceFrame(const PresentPlacement& pl, int clientWidth, int clientHeight, GraphRect* src,
                        GraphRect* dest) {
  *src = GraphRect{0, 0, pl.screenWidth, pl.screenHeight};
  if (pl.windowMode) {
    int destW = static_cast<int>(pl.screenWidth * pl.scaleX);
    // A tool bar takes room of the client area: the picture keeps the
    // screen's height.
    int destH = pl.toolBar ? pl.screenHeight : static_cast<int>(pl.screenHeight * pl.scaleY);
    if (pl.halfSize) {
      destW = 640;
      destH = 480;
    }
    // A client area larger than the picture (a maximised window) shows it
    // centred, as the window layer maps mouse positions (not below a tool
    // bar: the picture stays at the top).
    const int x = std::max(0, (clientWidth - destW) / 2);
    const int y = pl.toolBar ? 0 : std::max(0, (clientHeight - destH) / 2);
    *dest = GraphRect{x, y, x + destW, y + destH};
    return true;
  }
  if (pl.fullScreenMode == kFullScreenNative) {
    *dest = GraphRect{0, 0, pl.screenWidth, pl.screenHeight};
    return true;
  }
  if ((pl.fullScreenMode == kFullScreenDesktop || pl.fullScreenMode == kFullScreenMaximum) &&
      pl.fitRect.right > pl.fitRect.left && pl.fitRect.bottom > pl.fitRect.top) {
    *dest = pl.fitRect;
    return true;
  }
  return false;
}

bool Present_ClipToClient(int clientWidth, int clientHeight, GraphRect* src, GraphRect* dest) {
  const int64_t destW = dest->right - dest->left, destH = dest->bottom - dest->top;
  if (destW <= 0 || destH <= 0) return false;
  if (dest->right > clientWidth) {
    src->right = src->left + static_cast<int>((src->right - src->left) * (clientWidth - dest->left) / destW);
    dest->right = clientWidth;
  }
  if (dest->bottom > clientHeight) {
    src->bottom = src->top + static_cast<int>((src->bottom - src->top) * (clientHeight - dest->top) / destH);
    dest->bottom = clientHeight;
  }
  return dest->right > dest->left && dest->bottom > dest->top && src->right > src->left && src->bottom > src->top;
}

PresentPlacement Screen_PresentPlacement() {
  ScreenState& s = Screen_State();
  PresentPlacement pl = {};
  pl.screenWidth = s.width;
  pl.screenHeight = s.height;
  pl.windowMode = Window_GetWindowModeFlag() ? 1 : 0;
  pl.scaleX = pl.scaleY = 1.0;
  if (pl.windowMode) Window_GetScaleRate(&pl.scaleX, &pl.scaleY);
  pl.halfSize = s.halfSize;
  pl.toolBar = Window_HasToolBar() ? 1 : 0;
  pl.fullScreenMode = s.currentFullMode;
  if (!pl.windowMode && (s.currentFullMode == kFullScreenDesktop || s.currentFullMode == kFullScreenMaximum) &&
      Screen_CalcFitRect() == 0)
    pl.fitRect = GraphRect{s.fitLeft, s.fitTop, s.fitRight, s.fitBottom};
  return pl;
}

int Screen_Present() { return Screen_PresentFrame(); }

int Screen_PresentFlushFirst() {
  if (Graphics_IsHardware()) GraphicsDevice_EnsureSubBackBuffer(0);
  return Screen_PresentFrame();
}

int Screen_PresentFrame() {
  PresentingScope scope;
  if (p.onScreenLogDrawing) return 0;
  if (!Library_IsStarted() || System_GetEndRequest()) return -1;
  if (Log_IsOnScreenEnabled()) {
    // The log over the whole screen, unblended, at full brightness; the
    // caller's area, blend and brightness come back afterwards.
    DRAWSTATE& s = DrawStateRecord;
    const int left = s.area.left, top = s.area.top, right = s.area.right, bottom = s.area.bottom;
    const DrawBlend mode = s.blendMode;
    const int param = s.blendParam;
    const int red = s.bright[2], green = s.bright[1], blue = s.bright[0];
    ScreenState& screen = Screen_State();
    DrawState_SetArea(0, 0, screen.width, screen.height);
    DrawState_SetBlendMode(0, 0);
    DrawState_SetBright(255, 255, 255);
    p.onScreenLogDrawing = 1;
    Log_DrawOnScreen();
    p.onScreenLogDrawing = 0;
    DrawState_SetArea(left, top, right, bottom);
    DrawState_SetBlendMode(mode, param);
    DrawState_SetBright(red, green, blue);
  }
  return Screen_PresentDispatch();
}

int Screen_PresentDispatch() {
  int r = 0;
  if (Graphics_IsHardware()) {
    if (GraphicsDevice_FlushBatch(0) < 0) return -1;
    r = devicePresent();
  } else {
    if (!Graphics_IsStarted()) return 0;
    r = softwarePresent();
  }
  // Once the window shows a frame, a renderer probe the start left to the
  // background runs (nothing before then waits for it or shares the
  // processor with it); the graphics' housekeeping keeps its verdict.
  const WindowState& w = Window_State();
  if (!p.probeStarted && w.windowCreated && !w.awaitingFirstFrame) {
    p.probeStarted = 1;
    GraphicsBackend_ProbeRendererInBackground();
  }
  return r;
}

int Screen_IsPresenting() { return p.presenting; }

void Screen_SetSkipUnchangedPresents(int on) {
  p.skipUnchanged = on ? 1 : 0;
  p.shownValid = 0;
}

void Screen_ForgetShownFrame() {
  p.shownValid = 0;
  p.screenKept = 0;
  ++p.contentsSerial;
}

uint64_t Screen_ContentsSerial() { return p.contentsSerial + Window_ContentsSerial(); }

PresentSkipCounts Screen_GetPresentSkipCounts() { return p.counts; }

int Screen_PresentGraph(int graph, int x, int y, int width, int height, const GraphRect* damage) {
  const bool kept = Screen_BackScreenKept();
  const int callerTarget = DrawState_GetTarget();
  DrawState_SetTarget(kScreenBack);
  DrawState_SetBlendMode(0, 255);
  // A frame drawn in the back screen itself is there already: its damage
  // says where it changed (its caller drew it in part only over the frame
  // kept, Screen_BackScreenKept).
  bool bounded = graph == kScreenBack;
  if (graph != kScreenBack) {
    // Only the damage of a graph shown dot for dot is drawn again, over a
    // back screen that still holds the rest of it.
    int graphWidth = 0, graphHeight = 0;
    bool clipped = false;
    if (damage && kept && GraphHandle_GetSize(graph, &graphWidth, &graphHeight) == 0 && graphWidth == width &&
        graphHeight == height) {
      const GraphRect r{damage->left + x, damage->top + y, damage->right + x, damage->bottom + y};
      clipped = Screen_SetDamageClip(kScreenBack, &r) == 0;
    }
    // A whole frame placed inside a larger back screen: the margins around
    // it are made black again, whatever was drawn there before (a frame of
    // another placement, a draw at the screen's own size).
    if (!clipped) {
      const ScreenState& s = Screen_State();
      const GraphRect margins[] = {{0, 0, s.width, y},
                                   {0, y + height, s.width, s.height},
                                   {0, y, x, y + height},
                                   {x + width, y, s.width, y + height}};
      for (const GraphRect& m : margins)
        if (m.right > m.left && m.bottom > m.top) Screen_ClearRect(&m);
    }
    Draw2D_GraphStretched(x, y, x + width, y + height, graph, 0);
    if (clipped) Screen_SetDamageClip(kScreenBack, nullptr);
    bounded = clipped;
  }
  // The first frame shows the window it is put in, once it is drawn.
  Window_ShowForFirstFrame();
  const uint64_t serial = Screen_ContentsSerial();
  p.changeKnown = damage && damage->right > damage->left && damage->bottom > damage->top ? 1 : 0;
  // What the window lacks of the frame is its change alone while it shows
  // the last frame whole: nothing lost or forgotten since (an expose, a
  // resize, a new mode or device).
  p.changeBounded = p.changeKnown && bounded && p.windowShowsBack && p.windowSerial == serial ? 1 : 0;
  if (p.changeBounded) p.change = GraphRect{damage->left + x, damage->top + y, damage->right + x, damage->bottom + y};
  const int presented = Screen_Present();
  p.changeKnown = 0;
  p.changeBounded = 0;
  Window_ShowBeforeFrame();
  // The on-screen log draws over the frame; a frame lost, a screen
  // forgotten meanwhile (a device made again, a back buffer that was not
  // kept) leave the back screen unknown.
  // (The software present only reads the screen: it keeps it whatever came
  // of the present.)
  const bool presentKept = presented == 0 || !Graphics_IsHardware();
  p.screenKept = presentKept && !Log_IsOnScreenEnabled() && serial == Screen_ContentsSerial() ? 1 : 0;
  p.keptScreenTargets = DrawState_ScreenTargetCount();
  p.windowShowsBack = p.screenKept;
  p.windowSerial = Screen_ContentsSerial();
  // Draws made after the present go where the caller drew before it, not
  // into the back screen at its own size (beside a frame the present
  // placed at an offset and scale, they would land in the bars).
  if (callerTarget != kScreenBack) DrawState_SetTarget(callerTarget);
  return presented;
}

bool Screen_TakesFrameInPlace(int width, int height) {
  const ScreenState& s = Screen_State();
  if (width <= 0 || height <= 0 || s.width != width || s.height != height) return false;
  return Graphics_IsHardware() || MemImg_IsValid(&s.mainScreen);
}

bool Screen_BackScreenKept() { return p.screenKept != 0 && p.keptScreenTargets == DrawState_ScreenTargetCount(); }

int Screen_SetDamageClip(int graph, const GraphRect* rect) {
  if (!Graphics_IsHardware()) return DrawState_SetSoftDamageClip(graph, rect);
  // Draws still waiting go out under the clip they were made under.
  Mask_ClosePending();
  DrawState_FlushPending();
  return GraphicsDevice_SetDamageClip(graph, rect);
}

int Screen_WaitVerticalBlank(int count) {
  if (Graphics_IsHardware()) return GraphicsDevice_WaitVBlank(count);
  return 0;
}

// ---------------------------------------------------------------- clearing and dots

int Screen_ClearRect(const GraphRect* rect) {
  int w, h;
  targetSize(&w, &h);
  GraphRect r{0, 0, w, h};
  if (rect) {
    // Clipped to the target: a rectangle reaching past the left or top
    // edge clears only its part inside the target.
    r.left = std::max(rect->left, 0);
    r.top = std::max(rect->top, 0);
    r.right = std::min(rect->right, w);
    r.bottom = std::min(rect->bottom, h);
    if (r.right <= r.left || r.bottom <= r.top) return 0;
  }
  if (Graphics_IsHardware()) {
    GraphicsDevice_ClearDrawTarget(rect ? &r : nullptr);
    return 0;
  }
  MEMIMG* img = softTargetImage();
  if (!img || !MemImg_IsValid(img)) return 0;
  MemImgRect mr{r.left, r.top, r.right, r.bottom};
  MemImg_Clear(img, rect ? &mr : nullptr, Screen_ColorCodeFor(img, Screen_BackgroundRgb()));
  return 0;
}

int Screen_Clear() { return Screen_ClearRect(nullptr); }

int Screen_GetDotColor(int x, int y) {
  int w, h;
  targetSize(&w, &h);
  if (x < 0 || y < 0 || x >= w || y >= h) return -1;
  if (Graphics_IsHardware()) return static_cast<int>(GraphicsDevice_GetDotColor(x, y));
  MEMIMG* img = softTargetImage();
  if (!img || !MemImg_IsValid(img) || x >= img->width || y >= img->height) return -1;
  const uint8_t* dot =
      img->image + static_cast<ptrdiff_t>(y) * img->base->pitch + static_cast<ptrdiff_t>(x) * img->base->bytesPerDot;
  if (img->base->bytesPerDot == 2) {
    uint16_t v;
    std::memcpy(&v, dot, 2);
    return v;
  }
  if (img->base->bytesPerDot == 4) {
    uint32_t v;
    std::memcpy(&v, dot, 4);
    return static_cast<int>(v);
  }
  return -1;
}

int DrawTarget_MapImageData(const GraphRect* rect, BASEIMAGE* out, int graph, int surface, int mip, int readOnly,
                            int pieceIndex) {
  if (!rect || !out) return -1;
  if (graph == -1) {
    graph = GraphicsLayer.target[0];
    surface = GraphicsLayer.targetSurface[0];
    mip = GraphicsLayer.targetMip[0];
  } else {
    if (surface == -1) surface = 0;
    if (mip == -1) mip = 0;
  }
  GRAPHRECORD* g = graph >= 0 ? GraphHandle_GetRecord(graph, 0) : nullptr;
  int w, h;
  if (g) {
    w = std::max(1, g->width >> std::max(0, mip));
    h = std::max(1, g->height >> std::max(0, mip));
  } else {
    targetSize(&w, &h);
  }
  if (!(0 <= rect->left && rect->left < rect->right && rect->right <= w && 0 <= rect->top && rect->top < rect->bottom &&
        rect->bottom <= h))
    return -1;
  if (Graphics_IsHardware()) {
    if (GraphicsDevice_MapDrawTarget(rect, out, graph, g, surface, mip, readOnly, pieceIndex) < 0) return -1;
  } else {
    const MEMIMG* img = g ? &g->softImage : GraphicsLayer.mainScreen;
    if (!img || !MemImg_IsValid(img)) return -1;
    const MEMIMGBASE* b = img->base;
    const ColorFormat* f = b->colorFormat ? b->colorFormat : MemImg_GetColorFormat(b->colorType, b->alphaFlag, 0);
    std::memset(out, 0, sizeof *out);
    if (f) out->format = *f;
    out->width = rect->right - rect->left;
    out->height = rect->bottom - rect->top;
    out->pitch = b->pitch;
    out->data =
        img->image + static_cast<ptrdiff_t>(rect->left) * b->bytesPerDot + static_cast<ptrdiff_t>(rect->top) * b->pitch;
  }
  p.mapped = 1;
  return 0;
}

int DrawTarget_UnmapImageData() {
  if (p.mapped && Graphics_IsHardware()) GraphicsDevice_UnmapDrawTarget();
  p.mapped = 0;
  return 0;
}

int DrawTarget_IsMapped() { return p.mapped; }

int Graphics_FlushAll() {
  DrawState_FlushPending();
  return 0;
}

// ---------------------------------------------------------------- device reset

namespace {

// Every graph that shows a movie has its frame written again after a reset,
// even while the movie is paused.
void tellMoviesTheirSurfacesAreLost() {
  if (DrawStateHooks hooks = DrawState_GetHooks(); hooks.movieSurfaceLost) {
    std::vector<int> movies;
    Handle_LockType(kHandleTypeGraph, __FILE__, __LINE__);
    if (HandleListNode* head = Handle_GetListHead(kHandleTypeGraph))
      for (HandleListNode* n = head->next; n && n->handle != -1; n = n->next)
        if (const auto* g = static_cast<const GRAPHRECORD*>(n->record); g && g->movieHandle != -1)
          movies.push_back(g->movieHandle);
    Handle_UnlockType(kHandleTypeGraph);
    for (int movie : movies) hooks.movieSurfaceLost(movie);
  }
}

// A device reset: everything that lives on the device is released, the
// back end makes its device again (for the new mode), and then every
// graph's textures are made again (empty), the lost graphs deleted, the
// others restored from their sources, and the draw state sent again. A
// failed remake leaves the device absent (the software slot active) and
// the screen mode as it was; the caller falls back.
int deviceReset(int newMode, int width, int height, int bits, int refresh) {
  ScreenState& s = Screen_State();
  const int widthBefore = s.width, heightBefore = s.height;
  p.shownValid = 0;
  Graphics_FlushAll();
  DrawTarget_UnmapImageData();
  tellMoviesTheirSurfacesAreLost();
  Graphics_CallHook(GraphicsHookModelBuffersRelease);
  GraphTexSet_ForEach([](GRAPHTEXSET* set, void*) { GraphicsDevice_ReleaseTextures(set); }, nullptr);
  Mask_FreeScreenBuffers();
  GraphicsDevice_ReleaseForReset();
  DeviceReset reset = {};
  reset.newMode = newMode == 1 ? 1 : 0;
  reset.screenWidth = newMode == 1 && width != -1 ? width : s.width;
  reset.screenHeight = newMode == 1 && height != -1 ? height : s.height;
  reset.colorBits = newMode == 1 && bits != -1 ? bits : (s.colorBits == 0 ? 16 : s.colorBits);
  reset.refreshRate = newMode == 1 && refresh != -1 ? refresh : s.refreshRate;
  reset.windowMode = Window_GetWindowModeFlag() ? 1 : 0;
  reset.waitVBlank = s.noWaitVBlank ? 0 : 1;
  DeviceStartTaken taken{reset.screenWidth, reset.screenHeight, reset.colorBits, s.sampleCount, s.sampleQuality};
  reset.taken = &taken;
  if (GraphicsDevice_RecreateDevice(reset) != 0) {
    Log_AddTextWide(u"描画デバイスを作り直せませんでした\n");
    GraphicsBackend_EndActive();
    return -1;
  }
  // A device made again in a fall-back mode: the screen is what it took,
  // as at the start.
  const bool fellBack = taken.screenWidth != reset.screenWidth || taken.screenHeight != reset.screenHeight ||
                        taken.colorBits != reset.colorBits;
  reset.screenWidth = taken.screenWidth;
  reset.screenHeight = taken.screenHeight;
  reset.colorBits = taken.colorBits;
  if (newMode == 1 || fellBack) {
    Screen_SetSizeValues(reset.screenWidth, reset.screenHeight);
    if (fellBack && s.colorBits != reset.colorBits) MemImg_SetDefaultColorType(reset.colorBits == 32 ? 1 : 0);
    s.colorBits = reset.colorBits;
    s.refreshRate = reset.refreshRate;
    GraphicsLayer.screenColorDepth = s.colorBits;
  }
  s.currentFullMode = s.requestedFullMode;
  Transform_NotifyDeviceReset();
  Light_NotifyDeviceReset();
  GraphTexSet_ForEach([](GRAPHTEXSET* set, void*) { GraphicsDevice_CreateTextures(set, 0); }, nullptr);
  const int target = GraphicsLayer.target[0], surface = GraphicsLayer.targetSurface[0],
            mip = GraphicsLayer.targetMip[0];
  // Re-binding the target resets the camera: the matrices set before the
  // reset come back after it, while the screen keeps its size.
  const TransformMatrices matrices = Transform_SaveMatrices();
  Screen_RestoreTargetSlots(target, surface, mip);
  if (reset.screenWidth == widthBefore && reset.screenHeight == heightBefore) Transform_RestoreMatrices(matrices);
  Mask_RecreateScreen();
  GraphHandle_DeleteLost();
  Graphics_RestoreAll();
  GraphicsDevice_RefreshState();
  Graphics_CallHook(GraphicsHookModelBuffersCreate);
  const GraphRect area = DrawStateRecord.requestedArea;
  DrawState_SetArea(area.left, area.top, area.right, area.bottom);
  GraphicsDevice_ApplyDrawArea();
  GraphicsDevice_UpdateDrawColor();
  GraphicsDevice_RefreshTargetAlphaFlag();
  return 0;
}

}  // namespace

int GraphicsDevice_ResetDevice(int newMode, int width, int height, int bits, int refresh) {
  Screen_ForgetShownFrame();
  while (ASyncLoad_GetMainThreadRequestCount() > 0) {
    ASyncLoad_ProcessMainThreadRequests();
    platform::clock().sleepMs(Library_GetProcessorCount() > 1 ? 0 : 2);
  }
  if (Graphics_IsHardware()) return deviceReset(newMode, width, height, bits, refresh);
  tellMoviesTheirSurfacesAreLost();
  ScreenState& s = Screen_State();
  s.softDeviceUp = 0;
  if (newMode == 1) {
    Screen_SetSizeValues(width == -1 ? s.rawWidth : width, height == -1 ? s.rawHeight : height);
    if (bits != -1) s.colorBits = bits;
    if (refresh != -1) s.refreshRate = refresh;
    GraphicsLayer.screenColorDepth = s.colorBits == 0 ? 16 : s.colorBits;
  }
  s.currentFullMode = s.requestedFullMode;
  s.softDeviceUp = 1;
  if (Window_GetWindowModeFlag() || Display_ChangeDisplayMode() == 0) {
    VBlank_MeasurePeriod();
    return 0;
  }
  s.softDeviceUp = 0;
  return -1;
}

int Graphics_RestoreDevice() {
  GraphicsDevice_ResetDevice(0, -1, -1, -1, -1);
  return 0;
}

// ---------------------------------------------------------------- auto-present timer

int PresentTimer_Start() {
  p.timerRunning = 1;
  p.timerDueMs = platform::clock().milliseconds() + kPresentTimerPeriodMs;
  return 0;
}

void PresentTimer_Stop() { p.timerRunning = 0; }

int PresentTimer_IsRunning() { return p.timerRunning; }

int PresentTimer_Poll() {
  if (!p.timerRunning) return 0;
  const uint32_t now = platform::clock().milliseconds();
  if (static_cast<int32_t>(now - p.timerDueMs) < 0) return 0;
  p.timerRunning = 0;
  if (GraphicsLayer.target[0] != -4 || GraphicsLayer.targetSurface[0] != 0) return 0;
  // A layered window shows only whole presents.
  int layeredStyle = 0, layeredFlag = 0;
  Window_GetLayeredFlags(&layeredStyle, &layeredFlag);
  if (layeredStyle || layeredFlag) return 0;
  int presented = 0;
  if (Window_GetActiveFlag()) {
    Screen_PresentFlushFirst();
    presented = 1;
  }
  PresentTimer_Start();
  return presented;
}

// ---------------------------------------------------------------- vertical blank

int VBlank_MeasurePeriod() {
  ScreenState& s = Screen_State();
  int hz = 0;
  if (!Window_GetWindowModeFlag() && s.refreshRate > 0) hz = s.refreshRate;
  if (hz <= 0) {
    int count = Display_GetMonitorCount();
    if (count > 0) {
      int index = s.specifiedMonitor && s.monitorIndex >= 0 && s.monitorIndex < count ? s.monitorIndex : 0;
      hz = Display_GetMonitor(index)->refreshRate;
    }
  }
  if (hz <= 0 || hz > 1000) hz = 60;
  p.periodUs = 1000000 / hz;
  p.periodMeasured = 1;
  return 0;
}

int64_t VBlank_PeriodUs() { return p.periodUs; }

int VBlank_Wait() {
  platform::Clock& clock = platform::clock();
  const uint64_t now = clock.microseconds();
  const int64_t period = p.periodMeasured ? p.periodUs : 16667;
  const int64_t guard = p.periodMeasured ? 3000 : 4000;
  uint64_t wake = now;
  if (p.waitedBefore) {
    const uint64_t earliest = p.lastWaitUs + static_cast<uint64_t>(std::max<int64_t>(0, period - guard));
    if (earliest > wake) wake = earliest;
    // The blank itself: the next multiple of the period after the last wait.
    const uint64_t since = wake - p.lastWaitUs;
    const uint64_t periods = (since + static_cast<uint64_t>(period) - 1) / static_cast<uint64_t>(period);
    wake = p.lastWaitUs + periods * static_cast<uint64_t>(period);
  }
  if (wake > now) clock.sleepMs(static_cast<uint32_t>((wake - now + 999) / 1000));
  p.lastWaitUs = p.waitedBefore ? wake : now;
  p.waitedBefore = 1;
  return 0;
}

void VBlank_Reset() {
  p.periodMeasured = 0;
  p.periodUs = 16667;
  p.waitedBefore = 0;
  p.lastWaitUs = 0;
}

void Present_ResetAll() {
  const uint64_t serial = p.contentsSerial;
  p = PresentState{};
  p.contentsSerial = serial + 1;
}

}  // namespace DaDor
