// Where the sample's 1280 x 720 picture stands on a display of any size,
// and how the end-to-end tests read it there: the letterbox of the full
// screens (the picture as large as it fits, centred, black bars around it),
// the window's place, the title's dots seen through either, and the mean
// colours of blocks of the picture to hold one screen's picture against
// another's.
#pragma once
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <vector>

#include "tests/e2e/e2e_harness.h"

namespace e2e {

// The letterbox of the 1280 x 720 game on a display (the picture as large
// as it fits, centred).
struct Letterbox {
  int left, top, width, height;
  Letterbox(int displayW, int displayH) {
    width = displayW;
    height = displayW * 720 / 1280;
    if (height > displayH) {
      height = displayH;
      width = displayH * 1280 / 720;
    }
    left = (displayW - width) / 2;
    top = (displayH - height) / 2;
  }
  // Where a window without a window manager shows the picture: the game's
  // size in the middle of the display, or the letterbox where the display
  // is narrower or lower than the game.
  static Letterbox Window(int displayW, int displayH) {
    Letterbox box(displayW, displayH);
    if (displayW >= 1280 && displayH >= 720) box = {(displayW - 1280) / 2, (displayH - 720) / 2, 1280, 720};
    return box;
  }
  // The picture shown in a window's inside at (left, top), as large as the
  // window (a window under a manager, placed and sized to fit its work
  // area).
  static Letterbox At(int left, int top, int width, int height) { return {left, top, width, height}; }
  int X(int gameX) const { return left + gameX * width / 1280; }
  int Y(int gameY) const { return top + gameY * height / 720; }

 private:
  Letterbox(int l, int t, int w, int h) : left(l), top(t), width(w), height(h) {}
};

// What the title shows at a point of the game, seen in the letterbox (most
// of the 3 x 3 dots around it, so that a star's twinkle does not count).
inline ::testing::AssertionResult TitleDotsInLetterbox(const Screenshot& s, const Letterbox& box, bool bars = true) {
  using C = uint32_t;
  const auto cream = [](C c) { return Screenshot::R(c) > 230 && Screenshot::G(c) > 220 && Screenshot::B(c) > 180; };
  const auto navy = [](C c) {
    return Screenshot::B(c) > Screenshot::R(c) + 40 && Screenshot::B(c) > Screenshot::G(c) + 30;
  };
  const auto green = [](C c) {
    return Screenshot::G(c) > Screenshot::R(c) + 8 && Screenshot::G(c) > Screenshot::B(c) + 8;
  };
  const auto sky = [](C c) { return Screenshot::B(c) > Screenshot::R(c) + 30 && Screenshot::B(c) > 50; };
  const auto black = [](C c) { return Screenshot::R(c) < 8 && Screenshot::G(c) < 8 && Screenshot::B(c) < 8; };
  struct Point {
    const char* what;
    int x, y;  // in the game (or, with `display`, on the display)
    std::function<bool(C)> is;
    bool display = false;
  };
  std::vector<Point> points = {
      {"a title letter", 400, 100, cream},           {"the Quit button", 500, 600, navy},
      {"the hill left of Quit", 450, 612, green},    {"the top left corner", 3, 3, sky},
      {"the top right corner", 1276, 3, sky},        {"the bottom left corner", 3, 716, green},
      {"the bottom right corner", 1276, 716, green},
  };
  // The bars: black (in the full screen; a window leaves the display's own
  // background around it).
  if (bars && box.top > 0) {
    points.push_back({"the bar above", s.width / 2, box.top / 2, black, true});
    points.push_back({"the bar below", s.width / 2, box.top + box.height + box.top / 2, black, true});
  }
  if (bars && box.left > 0) {
    points.push_back({"the bar on the left", box.left / 2, s.height / 2, black, true});
    points.push_back({"the bar on the right", box.left + box.width + box.left / 2, s.height / 2, black, true});
  }
  for (const Point& p : points) {
    const int x = p.display ? p.x : box.X(p.x), y = p.display ? p.y : box.Y(p.y);
    int hits = 0;
    for (int dy = -1; dy <= 1; ++dy)
      for (int dx = -1; dx <= 1; ++dx) {
        const int px = std::clamp(x + dx, 0, s.width - 1), py = std::clamp(y + dy, 0, s.height - 1);
        hits += p.is(s.At(px, py)) ? 1 : 0;
      }
    if (hits < 6)
      return ::testing::AssertionFailure() << p.what << " is not where the letterbox puts it (" << x << "," << y << ": "
                                           << std::hex << s.At(x, y) << std::dec << ")";
  }
  return ::testing::AssertionSuccess();
}

// The picture in the letterbox's rectangle of the display as the mean
// colours of blocks of 32 x 32 display dots: a scaler's rounding moves no
// mean far, a picture drawn at another scale or place, or a strip of an
// old frame over it, moves most of them.
struct BandBlocks {
  std::vector<std::array<int, 3>> means;
};
constexpr int kBlockSide = 32;

// The mean colour of the display's rectangle [x1, x2) x [y1, y2).
inline std::array<int, 3> MeanColour(const Screenshot& s, int x1, int y1, int x2, int y2) {
  long sum[3] = {0, 0, 0};
  for (int y = y1; y < y2; ++y)
    for (int x = x1; x < x2; ++x) {
      const uint32_t c = s.At(x, y);
      sum[0] += Screenshot::R(c);
      sum[1] += Screenshot::G(c);
      sum[2] += Screenshot::B(c);
    }
  const long dots = std::max(1L, static_cast<long>(x2 - x1) * (y2 - y1));
  return {static_cast<int>(sum[0] / dots), static_cast<int>(sum[1] / dots), static_cast<int>(sum[2] / dots)};
}

inline BandBlocks BlocksOf(const Screenshot& s, const Letterbox& box) {
  BandBlocks b;
  for (int by = box.top; by + kBlockSide <= box.top + box.height; by += kBlockSide)
    for (int bx = box.left; bx + kBlockSide <= box.left + box.width; bx += kBlockSide)
      b.means.push_back(MeanColour(s, bx, by, bx + kBlockSide, by + kBlockSide));
  return b;
}

// The same picture read in blocks of 40 x 40 game dots wherever they fall
// on the display, so that the picture shown at one scale (a window at the
// game's size) can be held against the same picture at another (the full
// screen's letterbox on a larger display).
constexpr int kGameBlockSide = 40;
inline BandBlocks GameBlocksOf(const Screenshot& s, const Letterbox& box) {
  BandBlocks b;
  for (int gy = 0; gy + kGameBlockSide <= 720; gy += kGameBlockSide)
    for (int gx = 0; gx + kGameBlockSide <= 1280; gx += kGameBlockSide)
      b.means.push_back(MeanColour(s, box.X(gx), box.Y(gy), box.X(gx + kGameBlockSide), box.Y(gy + kGameBlockSide)));
  return b;
}

// Blocks whose mean colour is more than 16 apart in a channel.
inline int BlocksApart(const BandBlocks& a, const BandBlocks& b) {
  if (a.means.size() != b.means.size()) return static_cast<int>(std::max(a.means.size(), b.means.size()));
  int apart = 0;
  for (size_t i = 0; i < a.means.size(); ++i)
    for (int c = 0; c < 3; ++c)
      if (std::abs(a.means[i][c] - b.means[i][c]) > 16) {
        ++apart;
        break;
      }
  return apart;
}

// The bars above and below (or beside) the letterbox are black.
inline bool BarsBlack(const Screenshot& s, const Letterbox& box) {
  const auto black = [&](int x1, int y1, int x2, int y2) {
    for (int y = y1; y < y2; y += 3)
      for (int x = x1; x < x2; x += 3) {
        const uint32_t c = s.At(x, y);
        if (Screenshot::R(c) > 8 || Screenshot::G(c) > 8 || Screenshot::B(c) > 8) return false;
      }
    return true;
  };
  return black(0, 0, s.width, box.top) && black(0, box.top + box.height, s.width, s.height) &&
         black(0, 0, box.left, s.height) && black(box.left + box.width, 0, s.width, s.height);
}

// Screenshots of a display of any size until one shows what is asked
// (SampleRun::Until looks only at displays as large as the game).
inline bool UntilOnDisplay(SampleRun& run, const std::function<bool(const Screenshot&)>& shows, int seconds) {
  Screenshot s;
  return run.WaitUntil([&] { return run.Shoot(s) && shows(s); }, seconds, kShotMs);
}
// The same, then the frames a screen's buttons need to take clicks, and it
// still shows it.
inline bool UntilSettledOnDisplay(SampleRun& run, const std::function<bool(const Screenshot&)>& shows, int seconds) {
  return UntilOnDisplay(run, shows, seconds) && run.WaitFrames(SampleRun::kSettleFrames) &&
         UntilOnDisplay(run, shows, seconds);
}

}  // namespace e2e
