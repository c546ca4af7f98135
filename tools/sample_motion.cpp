// sample_motion: writes the sample game's animated profile sprite under a
// data folder:
//
//   sample_motion <data folder>
//
// motion/pinwheel.png  the part picture (96 x 48): a framed orange square
//                      (0, 0)-(48, 48) and a blue bar (48, 0)-(96, 16);
// motion/swing.ssa     an SSAD motion of 60 frames at 30 a second: the
//                      square slides right by 120 dots and back (linear
//                      keys, eased with a bezier on the way back), the bar
//                      hangs on it (position inherited) and turns once a
//                      round, and a hit area covers the square;
// motion/pinwheel.ssp  the sprite profile naming the two;
// motion/digits/d0.png .. d9.png  seven-segment digits (16 x 24, light
//                      green on transparent) for the number figure.
// Everything is drawn and written by this tool.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "tools/picture_writer.h"

using namespace DaDor;

namespace {

class MotionWriter {
 public:
  void U32(uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<uint8_t>(v >> (8 * i)));
  }
  void Tag(const char* t) {
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<uint8_t>(t[i]));
  }
  void Header(int lastFrame, int parts, int fps, int scale) {
    Tag("SSAD");
    for (int v : {204800, 0, lastFrame, 0, parts, fps, scale}) U32(static_cast<uint32_t>(v));
  }
  void Chunk(const char* tag, std::initializer_list<int32_t> words) {
    Tag(tag);
    U32(static_cast<uint32_t>(words.size() * 4));
    for (int32_t w : words) U32(static_cast<uint32_t>(w));
  }
  struct Key {
    int frame, value, interpolation;
    int params[4];
  };
  // A value track: inherit flag and rate, then the counted keys.
  void Track(const char* tag, std::initializer_list<Key> keys, int inherit = 0, int rate = 0) {
    Tag(tag);
    U32(static_cast<uint32_t>(4 + keys.size() * 28));
    U32(static_cast<uint32_t>(inherit));
    U32(static_cast<uint32_t>(rate));
    U32(static_cast<uint32_t>(keys.size()));
    for (const Key& k : keys) {
      for (int v : {k.frame, k.value, k.interpolation}) U32(static_cast<uint32_t>(v));
      for (int p : k.params) U32(static_cast<uint32_t>(p));
    }
  }
  std::vector<uint8_t> bytes;
};

bool WriteFile(const std::filesystem::path& path, const void* data, size_t size) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary);
  out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
  if (!out) std::fprintf(stderr, "sample_motion: cannot write %s\n", path.string().c_str());
  return static_cast<bool>(out);
}

bool WritePicture(const std::filesystem::path& path) {
  return tools::WritePng("sample_motion", path, 96, 48, [](int x, int y) -> tools::Rgba {
    if (x < 48) {
      const bool frame = x < 3 || y < 3 || x >= 45 || y >= 45;
      return {frame ? 0x60 : 0xF0, frame ? 0x30 : 0x90, frame ? 0x10 : 0x30, 255};
    }
    if (y < 16) return {0x40, 0x80 + (x - 48) * 2, 0xF0, 255};
    return {0, 0, 0, 0};
  });
}

// Segments a (top), b, c (right, top to bottom), d (bottom), e, f (left,
// bottom to top), g (middle), as bits 0..6.
constexpr int kSegments[10] = {0x3F, 0x06, 0x5B, 0x4F, 0x66, 0x6D, 0x7D, 0x07, 0x7F, 0x6F};

bool WriteDigit(const std::filesystem::path& path, int digit) {
  const int on = kSegments[digit];
  return tools::WritePng("sample_motion", path, 16, 24, [on](int x, int y) -> tools::Rgba {
    const bool left = x >= 1 && x <= 3, right = x >= 12 && x <= 14, across = x >= 3 && x <= 12;
    const bool upper = y >= 2 && y <= 11, lower = y >= 12 && y <= 21;
    bool lit = false;
    lit |= (on & 0x01) && across && y >= 1 && y <= 3;
    lit |= (on & 0x02) && right && upper;
    lit |= (on & 0x04) && right && lower;
    lit |= (on & 0x08) && across && y >= 20 && y <= 22;
    lit |= (on & 0x10) && left && lower;
    lit |= (on & 0x20) && left && upper;
    lit |= (on & 0x40) && across && y >= 11 && y <= 12;
    return lit ? tools::Rgba{0x90, 0xF0, 0x90, 255} : tools::Rgba{0, 0, 0, 0};
  });
}

std::vector<uint8_t> Motion() {
  MotionWriter w;
  w.Header(59, 4, 30, 1000);
  // The root.
  w.Chunk("PART", {1});
  w.Chunk("MYID", {-1});
  w.Chunk("PAID", {-1});
  // The square: slides right linearly, comes back on a bezier ease.
  w.Chunk("PART", {0});
  w.Chunk("MYID", {0});
  w.Chunk("PAID", {-1});
  w.Chunk("PCID", {0});
  w.Chunk("AREA", {0, 0, 48, 48});
  w.Chunk("ORGX", {24});
  w.Chunk("ORGY", {24});
  w.Chunk("SUCD", {1});
  w.Track("POSX", {{0, 0, 1, {}}, {30, 120000, 3, {8000, 0, -8000, 0}}, {59, 0, 0, {}}});
  w.Track("PRIO", {{0, 0, 0, {}}});
  // The bar: hangs on the square and turns once a round.
  w.Chunk("PART", {0});
  w.Chunk("MYID", {1});
  w.Chunk("PAID", {0});
  w.Chunk("PCID", {0});
  w.Chunk("AREA", {48, 0, 96, 16});
  w.Chunk("ORGX", {0});
  w.Chunk("ORGY", {8});
  w.Chunk("SUCD", {1});
  w.Track("POSX", {{0, 0, 0, {}}}, 1, 10000);
  w.Track("POSY", {{0, 0, 0, {}}}, 1, 10000);
  w.Track("ANGL", {{0, 0, 1, {}}, {59, 6283, 0, {}}});
  w.Track("PRIO", {{0, 1000, 0, {}}});
  // The hit area over the square.
  w.Chunk("PART", {3});
  w.Chunk("MYID", {2});
  w.Chunk("PAID", {-1});
  w.Chunk("AREA", {0, 0, 48, 48});
  w.Chunk("ORGX", {24});
  w.Chunk("ORGY", {24});
  return w.bytes;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: sample_motion <data folder>\n");
    return 2;
  }
  const std::filesystem::path folder = std::filesystem::path(argv[1]) / "motion";
  bool ok = WritePicture(folder / "pinwheel.png");
  const std::vector<uint8_t> motion = Motion();
  ok &= WriteFile(folder / "swing.ssa", motion.data(), motion.size());
  const std::string profile =
      "# The sample's animated sprite: one picture, one motion.\r\n"
      "[Source]\r\nlist_max=1\r\n1=pinwheel.png\r\n"
      "[Motion]\r\nlist_max=1\r\n1=swing.ssa\r\n";
  ok &= WriteFile(folder / "pinwheel.ssp", profile.data(), profile.size());
  for (int d = 0; d < 10; ++d) {
    std::string name = "d";
    name.append(std::to_string(d)).append(".png");
    ok &= WriteDigit(folder / "digits" / name, d);
  }
  // The engine's own effect sprites (the click star, explosion, glow and
  // fire materials) are profile sprites too: each gets the same small
  // motion and picture beside its profile.
  const std::filesystem::path effects = std::filesystem::path(argv[1]) / "system" / "effects";
  for (const auto& [dir, name] : {std::pair<const char*, const char*>{"star", "star"},
                                  {"explosion", "explosion1"},
                                  {"glow", "glow1"},
                                  {"fire", "fire1"}}) {
    const std::filesystem::path at = effects / dir;
    ok &= WritePicture(at / "pinwheel.png");
    ok &= WriteFile(at / "swing.ssa", motion.data(), motion.size());
    const std::string material = std::string("# An effect material of the engine: one picture, one motion.\r\n") +
                                 "[Source]\r\nlist_max=1\r\n1=pinwheel.png\r\n" +
                                 "[Motion]\r\nlist_max=1\r\n1=swing.ssa\r\n";
    ok &= WriteFile(at / (std::string(name) + ".ssf"), material.data(), material.size());
  }
  return ok ? 0 : 1;
}
