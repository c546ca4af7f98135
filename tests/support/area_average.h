// The oracle of a picture shown smaller than its own size: each dot the
// exact mean of the source dots its area covers, each weighed by the part
// of it inside (along an axis not shrunk, the dot under its centre), and a
// comparison of what a window shows against it with a tolerance per
// channel. Written plainly (doubles, no plan, no vectors of weights) to be
// read beside the present's own shrinking kernels.
#pragma once
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

namespace zorbe_test {

// `src` is srcW x srcH dots of 0x00RRGGBB (any fourth byte is ignored);
// the result dstW x dstH the same.
inline std::vector<uint32_t> AreaAveraged(const std::vector<uint32_t>& src, int srcW, int srcH, int dstW, int dstH) {
  // The source dots one axis's dot j takes, with their shares.
  struct Share {
    int at;
    double part;
  };
  const auto along = [](int from, int to, int j) {
    std::vector<Share> shares;
    if (to >= from) {
      shares.push_back({static_cast<int>((j + 0.5) * from / to), 1.0});
      return shares;
    }
    const double begin = static_cast<double>(j) * from / to, end = static_cast<double>(j + 1) * from / to;
    for (int i = static_cast<int>(std::floor(begin)); i < end && i < from; ++i) {
      const double part = std::min<double>(i + 1, end) - std::max<double>(i, begin);
      if (part > 0) shares.push_back({i, part / (end - begin)});
    }
    return shares;
  };
  std::vector<std::vector<Share>> columnShares;
  for (int x = 0; x < dstW; ++x) columnShares.push_back(along(srcW, dstW, x));
  std::vector<uint32_t> out(static_cast<size_t>(dstW) * static_cast<size_t>(dstH));
  for (int y = 0; y < dstH; ++y) {
    const std::vector<Share> rows = along(srcH, dstH, y);
    for (int x = 0; x < dstW; ++x) {
      const std::vector<Share>& columns = columnShares[static_cast<size_t>(x)];
      double sum[3] = {0, 0, 0};
      for (const Share& r : rows)
        for (const Share& c : columns) {
          const uint32_t dot = src[static_cast<size_t>(r.at) * static_cast<size_t>(srcW) + static_cast<size_t>(c.at)];
          for (int k = 0; k < 3; ++k) sum[k] += r.part * c.part * static_cast<double>(dot >> (16 - 8 * k) & 0xFF);
        }
      uint32_t dot = 0;
      for (int k = 0; k < 3; ++k) dot |= static_cast<uint32_t>(std::lround(sum[k])) << (16 - 8 * k);
      out[static_cast<size_t>(y) * static_cast<size_t>(dstW) + static_cast<size_t>(x)] = dot;
    }
  }
  return out;
}

// The largest difference of one channel between two dots.
inline int ChannelDistance(uint32_t a, uint32_t b) {
  int most = 0;
  for (int shift = 0; shift <= 16; shift += 8)
    most = std::max(most, std::abs(static_cast<int>(a >> shift & 0xFF) - static_cast<int>(b >> shift & 0xFF)));
  return most;
}

// How many dots of `shown` (width x height, 0x00RRGGBB; any fourth byte is
// ignored) lie more than `tolerance` from `wanted` in a channel, and a
// description of the first and the farthest.
struct AreaMismatch {
  long count = 0;
  int farthest = 0;
  std::string first;
};
inline AreaMismatch CompareWithAreaAverage(const std::vector<uint32_t>& shown, const std::vector<uint32_t>& wanted,
                                           int width, int height, int tolerance) {
  AreaMismatch m;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const size_t i = static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x);
      const int d = ChannelDistance(shown[i] & 0xFFFFFFu, wanted[i]);
      if (d <= tolerance) continue;
      if (m.count++ == 0) {
        std::ostringstream s;
        s << "first at " << x << ", " << y << ": shown " << std::hex << (shown[i] & 0xFFFFFFu) << ", mean "
          << wanted[i];
        m.first = s.str();
      }
      m.farthest = std::max(m.farthest, d);
    }
  return m;
}

}  // namespace zorbe_test
