// material_pictures: draws the sample game's material pictures (the click
// flash and the download bar with its two captions) and writes them as PNGs
// with the library's own writer under a data folder:
//
//   material_pictures <data folder>
//
// writes system/effects/flash/smallflash1.png (a soft white disc, 64 x 64,
// alpha falling off to the edge), system/download/download_bar.png and
// download_bar_on.png (400 x 16, dark and lit), download_text.png and
// download_text2.png (200 x 24 plain caption plates). All of them are ours.
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>

#include "tools/picture_writer.h"


namespace {

using tools::Rgba;

bool Write(const std::filesystem::path& path, int w, int h, const std::function<Rgba(int, int)>& dot) {
  return tools::WritePng("material_pictures", path, w, h, dot);
}

Rgba Bar(int x, int y, int w, int h, Rgba fill) {
  if (x == 0 || y == 0 || x == w - 1 || y == h - 1) return {0x10, 0x10, 0x18, 255};
  const int shade = y < h / 2 ? 24 : 0;  // a lighter upper half
  return {std::min(255, fill.r + shade), std::min(255, fill.g + shade), std::min(255, fill.b + shade), 255};
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: material_pictures <data folder>\n");
    return 2;
  }
  const std::filesystem::path data(argv[1]);
  bool ok = Write(data / "system/effects/flash/smallflash1.png", 64, 64, [](int x, int y) {
    const double d = std::hypot(x - 31.5, y - 31.5) / 32.0;
    const int a = d >= 1 ? 0 : static_cast<int>(255 * (1 - d) * (1 - d) + 0.5);
    return Rgba{255, 255, 255, a};
  });
  ok &= Write(data / "system/download/download_bar.png", 400, 16, [](int x, int y) {
    return Bar(x, y, 400, 16, {0x30, 0x34, 0x40, 255});
  });
  ok &= Write(data / "system/download/download_bar_on.png", 400, 16, [](int x, int y) {
    return Bar(x, y, 400, 16, {0xE0, 0x70, 0x10, 255});
  });
  for (const char* name : {"download_text.png", "download_text2.png"})
    ok &= Write(data / "system/download" / name, 200, 24, [](int x, int y) {
      const bool edge = x == 0 || y == 0 || x == 199 || y == 23;
      return edge ? Rgba{0xE0, 0xE8, 0xF0, 255} : Rgba{0x18, 0x20, 0x30, 160};
    });
  // The backlog window: the voice replay button (a speaker mark), the back
  // button and the scroll bar's track and knob, each with a lit variant.
  for (const bool lit : {false, true}) {
    const Rgba plate = lit ? Rgba{0xE0, 0x70, 0x10, 255} : Rgba{0x30, 0x34, 0x40, 255};
    ok &= Write(data / (lit ? "system/backlog/voice_over.png" : "system/backlog/voice.png"), 24, 24,
                [plate](int x, int y) {
                  const bool box = x >= 5 && x <= 9 && y >= 9 && y <= 14;
                  const bool cone = x >= 10 && x <= 16 && std::abs(y - 11.5) <= (x - 8);
                  return box || cone ? Rgba{255, 255, 255, 255} : Bar(x, y, 24, 24, plate);
                });
    ok &= Write(data / (lit ? "system/backlog/back_over.png" : "system/backlog/back.png"), 120, 40,
                [plate](int x, int y) {
                  const bool arrow = x >= 20 && x <= 100 && std::abs(y - 19.5) <= 2.5;
                  const bool head = x >= 20 && x <= 40 && std::abs(y - 19.5) <= (40 - x) * 0.6;
                  return arrow || head ? Rgba{255, 255, 255, 255} : Bar(x, y, 120, 40, plate);
                });
    ok &= Write(data / (lit ? "system/backlog/knob_over.png" : "system/backlog/knob.png"), 16, 40,
                [plate](int x, int y) { return Bar(x, y, 16, 40, plate); });
  }
  ok &= Write(data / "system/backlog/track.png", 16, 600, [](int x, int y) {
    return x >= 6 && x <= 9 && y >= 20 && y < 580 ? Rgba{0xA0, 0xA8, 0xB0, 200} : Rgba{0, 0, 0, 0};
  });
  return ok ? 0 : 1;
}
