// A recording present target: a client area of a chosen size kept as
// 0xAARRGGBB dots in memory, every begin, fill, copy and end recorded, the
// copies carried out (dot for dot, scaled larger with the nearest dot,
// smaller with each dot's area averaged, as the real present does) so that
// tests can look at what was shown. Installs itself while alive.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/present.h"

namespace zorbe_test {

class FakePresent final : public platform::PresentTarget {
 public:
  FakePresent(int width = 640, int height = 480, bool install = true);
  ~FakePresent() override;

  struct Call {
    std::string op;  // "begin", "fill", "copy", "end"
    platform::Rect rect;
    uint32_t rgb = 0;
    platform::PresentImage image;
  };
  std::vector<Call> calls;
  bool noWindow = false;  // begin answers false
  // clientDots describes `dots` in place (32 bits, 0xAARRGGBB) when true.
  bool offerClientDots = false;
  int clientWidth, clientHeight;
  std::vector<uint32_t> dots;   // what the client area holds
  std::vector<uint32_t> shown;  // as of the last end
  int ends = 0;

  // A client area of another size, filled with `argb`.
  void Resize(int width, int height, uint32_t argb = 0xFF123456u);
  int Count(const std::string& op) const;
  const Call* Last(const std::string& op) const;
  uint32_t Shown(int x, int y) const;

  bool begin() override;
  int width() override { return clientWidth; }
  int height() override { return clientHeight; }
  void fill(const platform::Rect& rect, uint32_t rgb) override;
  bool copy(const platform::PresentImage& image, const platform::Rect& dest) override;
  void end() override;
  bool clientDots(platform::PresentImage* out) override;
  bool readBack(std::vector<uint32_t>* argb, int* width, int* height) override;

 private:
  bool installed_;
};

}  // namespace zorbe_test
