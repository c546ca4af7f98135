/*
 * Carries out a present target's drawing in memory. fill and copy write into `dots`, clipped to
 * the client area, and end copies `dots` to `shown`, which Shown and readBack read, so new drawing
 * stays out of their sight until end. Both buffers hold rows of clientWidth dots without padding,
 * so size and buffers must change together, as in Resize. begin, fill, copy and end record
 * themselves before any other work, so refused calls are in `calls` too.
 */
#include "tests/support/fake_present.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/picture_shrink.h"

namespace zorbe_test {

FakePresent::FakePresent(int width, int height, bool install)
    : clientWidth(width), clientHeight(height), installed_(install) {
  dots.assign(static_cast<size_t>(width) * static_cast<size_t>(height), 0xFF123456u);
  // Gives Shown and readBack a full-sized picture even before the first end.
  shown = dots;
  if (install) platform::setPresentTarget(this);
}

FakePresent::~FakePresent() {
  // A target that was not installed must not remove another one that is.
  if (installed_) platform::setPresentTarget(nullptr);
}

// Replaces `shown` as well, without an end: neither `ends` nor `calls` changes.
void FakePresent::Resize(int width, int height, uint32_t argb) {
  clientWidth = width;
  clientHeight = height;
  dots.assign(static_cast<size_t>(width) * static_cast<size_t>(height), argb);
  shown = dots;
}

int FakePresent::Count(const std::string& op) const {
  return static_cast<int>(std::count_if(calls.begin(), calls.end(), [&](const Call& c) { return c.op == op; }));
}

// The pointer leads into `calls` and holds only until the next recorded call, which may move the
// vector's storage.
const FakePresent::Call* FakePresent::Last(const std::string& op) const {
  for (auto it = calls.rbegin(); it != calls.rend(); ++it)
    if (it->op == op) return &*it;
  return nullptr;
}

uint32_t FakePresent::Shown(int x, int y) const {
  // 0 marks a place outside the area; black drawn by fill reads 0xFF000000.
  if (x < 0 || y < 0 || x >= clientWidth || y >= clientHeight) return 0;
  return shown[static_cast<size_t>(y) * static_cast<size_t>(clientWidth) + static_cast<size_t>(x)];
}

bool FakePresent::clientDots(platform::PresentImage* out) {
  if (!offerClientDots || !out) return false;
  // Hands out the live buffer: writes through it change `dots` without a Call, and the pointer is
  // stale after Resize.
  out->pixels = dots.data();
  out->width = clientWidth;
  out->height = clientHeight;
  out->pitch = clientWidth * 4;
  out->bitsPerPixel = 32;
  out->redMask = 0xFF0000;
  out->greenMask = 0xFF00;
  out->blueMask = 0xFF;
  return true;
}

bool FakePresent::begin() {
  calls.push_back(Call{"begin", {}, 0, {}});
  return !noWindow;
}

void FakePresent::fill(const platform::Rect& rect, uint32_t rgb) {
  calls.push_back(Call{"fill", rect, rgb, {}});
  // right and bottom are exclusive: left -5 and right 10 write columns 0 to 9.
  for (int y = std::max(0, rect.top); y < std::min(clientHeight, rect.bottom); ++y)
    for (int x = std::max(0, rect.left); x < std::min(clientWidth, rect.right); ++x)
      dots[static_cast<size_t>(y) * static_cast<size_t>(clientWidth) + static_cast<size_t>(x)] = 0xFF000000u | rgb;
}

namespace {

// Scales one masked field to 0..255. With mask 0xF800 the shift is 11 and max is 31, so a field of
// 16 becomes 16 * 255 / 31 = 131.
uint32_t channel(uint32_t v, uint32_t mask) {
  // Without this the search for the lowest set bit would never end.
  if (!mask) return 0;
  int shift = 0;
  while (!((mask >> shift) & 1)) ++shift;
  uint32_t max = mask >> shift;
  return ((v & mask) >> shift) * 255 / max;
}

}  // namespace

bool FakePresent::copy(const platform::PresentImage& image, const platform::Rect& dest) {
  // The record keeps the image's pixel pointer, not its dots, so they may be gone when a test
  // looks at the Call.
  calls.push_back(Call{"copy", dest, 0, image});
  if (!image.pixels || image.width <= 0 || image.height <= 0 || dest.width() <= 0 || dest.height() <= 0) return false;
  const int bpp = image.bitsPerPixel / 8;
  const auto* base = static_cast<const uint8_t*>(image.pixels);
  // The dot at (sx, sy) as 0xFFRRGGBB.
  const auto argbAt = [&](int sx, int sy) {
    const uint8_t* p = base + static_cast<ptrdiff_t>(sy) * image.pitch + static_cast<ptrdiff_t>(sx) * bpp;
    uint32_t v = 0;
    // Copies just the dot's own bytes, at any alignment. v has room for four, so bitsPerPixel must
    // not exceed 32.
    std::memcpy(&v, p, static_cast<size_t>(bpp));
    return 0xFF000000u | channel(v, image.redMask) << 16 | channel(v, image.greenMask) << 8 |
           channel(v, image.blueMask);
  };
  if (platform::pictureShrinks(image.width, image.height, dest.width(), dest.height())) {
    // Shown smaller: each dot its area's mean, as the real present shrinks.
    std::vector<uint32_t> frame;
    // Repacks the image as 32-bit rows without padding, whatever its own format and pitch, since
    // the shrink takes 32-bit dots.
    for (int sy = 0; sy < image.height; ++sy)
      for (int sx = 0; sx < image.width; ++sx) frame.push_back(argbAt(sx, sy));
    std::vector<uint32_t> shrunk(static_cast<size_t>(dest.width()) * static_cast<size_t>(dest.height()));
    platform::PictureShrinkPlan plan;
    platform::shrinkPicture32(reinterpret_cast<const uint8_t*>(frame.data()), image.width * 4, image.width,
                              image.height, reinterpret_cast<uint8_t*>(shrunk.data()), dest.width() * 4, dest.width(),
                              dest.height(), &plan);
    // The whole destination is shrunk first and clipped here, so a picture partly outside the area
    // keeps the same means in the part that shows.
    for (int y = std::max(dest.top, 0); y < std::min(dest.bottom, clientHeight); ++y)
      for (int x = std::max(dest.left, 0); x < std::min(dest.right, clientWidth); ++x)
        dots[static_cast<size_t>(y) * static_cast<size_t>(clientWidth) + static_cast<size_t>(x)] =
            shrunk[static_cast<size_t>(y - dest.top) * static_cast<size_t>(dest.width()) +
                   static_cast<size_t>(x - dest.left)];
    return true;
  }
  for (int y = dest.top; y < dest.bottom; ++y) {
    if (y < 0 || y >= clientHeight) continue;
    // Rounds down to a source row: 2 rows shown on 4 give 0, 0, 1, 1, and equal heights map row to
    // row. The 64-bit product cannot overflow, and the result stays below image.height.
    const int sy = static_cast<int>(int64_t(y - dest.top) * image.height / dest.height());
    for (int x = dest.left; x < dest.right; ++x) {
      if (x < 0 || x >= clientWidth) continue;
      const int sx = static_cast<int>(int64_t(x - dest.left) * image.width / dest.width());
      dots[static_cast<size_t>(y) * static_cast<size_t>(clientWidth) + static_cast<size_t>(x)] = argbAt(sx, sy);
    }
  }
  return true;
}

void FakePresent::end() {
  calls.push_back(Call{"end", {}, 0, {}});
  shown = dots;
  ++ends;
}

// argb must not be null; width and height may be.
bool FakePresent::readBack(std::vector<uint32_t>* argb, int* width, int* height) {
  *argb = shown;
  if (width) *width = clientWidth;
  if (height) *height = clientHeight;
  return true;
}

}  // namespace zorbe_test
