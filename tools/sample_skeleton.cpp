// sample_skeleton: writes the sample game's skeleton, the little lantern
// figure that waits on the download screens and walks on a scene layer:
//
//   sample_skeleton <data folder>
//
// system/systemparts/wait.png    the atlas page (128 x 96): body, arm, flag,
//                                head, glow and the night skin's moon face;
// system/systemparts/wait.atlas  the regions cut from it;
// system/systemparts/wait.json   the skeleton: a root, a body, a head, two
//                                arms and a flag pole; a glow drawn additively
//                                between the body and the head; the flag is a
//                                mesh; the skins "default" and "night"; the
//                                animations "update" (the figure turns round
//                                and its glow pulses) and "wait" (it waves),
//                                both keying the event "tick".
// Everything is drawn and written by this tool.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "tools/picture_writer.h"

namespace {

constexpr int kPageW = 128, kPageH = 96;

struct Box {
  int x, y, w, h;
  bool Holds(int px, int py) const { return px >= x && px < x + w && py >= y && py < y + h; }
};
constexpr Box kBody{0, 0, 48, 48}, kArm{48, 0, 40, 12}, kFlag{48, 16, 32, 24}, kHead{88, 0, 32, 32},
    kGlow{88, 32, 32, 32}, kMoon{0, 48, 32, 32};

double Dist(double x, double y, double cx, double cy) { return std::hypot(x - cx, y - cy); }

tools::Rgba Dot(int x, int y) {
  const double px = x + 0.5, py = y + 0.5;
  if (kBody.Holds(x, y)) {
    // A rounded steel-blue panel with a lighter rim and a round window.
    const int lx = x - kBody.x, ly = y - kBody.y;
    const int edge = std::min({lx, ly, kBody.w - 1 - lx, kBody.h - 1 - ly});
    const bool corner =
        Dist(std::clamp(px - kBody.x, 8.0, 40.0), std::clamp(py - kBody.y, 8.0, 40.0), px - kBody.x, py - kBody.y) > 8;
    if (corner) return {0, 0, 0, 0};
    if (edge < 3) return {150, 180, 240, 255};
    if (Dist(px, py, kBody.x + 24, kBody.y + 26) < 9) return {250, 230, 140, 255};
    return {70, 110, 200, 255};
  }
  if (kArm.Holds(x, y)) {
    const int lx = x - kArm.x, ly = y - kArm.y;
    if (Dist(std::clamp(px - kArm.x, 6.0, 34.0), 6, px - kArm.x, py - kArm.y) > 6) return {0, 0, 0, 0};
    return ly < 3    ? tools::Rgba{255, 190, 110, 255}
           : lx > 30 ? tools::Rgba{200, 100, 30, 255}
                     : tools::Rgba{240, 144, 48, 255};
  }
  if (kFlag.Holds(x, y)) {
    const int ly = y - kFlag.y;
    return ly >= 9 && ly < 15 ? tools::Rgba{255, 255, 255, 255} : tools::Rgba{80, 200, 120, 255};
  }
  if (kHead.Holds(x, y) || kMoon.Holds(x, y)) {
    const bool night = kMoon.Holds(x, y);
    const Box& b = night ? kMoon : kHead;
    const double cx = b.x + 16, cy = b.y + 16;
    const double d = Dist(px, py, cx, cy);
    if (d > 15) return {0, 0, 0, 0};
    if (d > 13) return night ? tools::Rgba{120, 130, 180, 255} : tools::Rgba{200, 150, 40, 255};
    // Eyes: open dots by day, closed lines by night.
    for (double ex : {cx - 6, cx + 6}) {
      if (!night && Dist(px, py, ex, cy - 2) < 2.5) return {40, 40, 60, 255};
      if (night && std::fabs(py - (cy - 1)) < 1 && std::fabs(px - ex) < 3.5) return {60, 60, 90, 255};
    }
    if (std::fabs(py - (cy + 6)) < 1 && std::fabs(px - cx) < 4) return {150, 60, 60, 255};
    return night ? tools::Rgba{190, 200, 235, 255} : tools::Rgba{250, 220, 90, 255};
  }
  if (kGlow.Holds(x, y)) {
    // A soft warm disc whose alpha falls off to the rim.
    const double d = Dist(px, py, kGlow.x + 16, kGlow.y + 16) / 16;
    if (d >= 1) return {0, 0, 0, 0};
    const int a = static_cast<int>(255 * (1 - d) * (1 - d));
    return {255, 220, 150, a};
  }
  return {0, 0, 0, 0};
}

std::string Region(const char* name, const Box& b) {
  char text[256];
  std::snprintf(text, sizeof text,
                "%s\n  rotate: false\n  xy: %d, %d\n  size: %d, %d\n  orig: %d, %d\n  offset: 0, 0\n  index: -1\n",
                name, b.x, b.y, b.w, b.h, b.w, b.h);
  return text;
}

std::string Atlas() {
  char head[160];
  std::snprintf(head, sizeof head, "wait.png\nsize: %d,%d\nformat: RGBA8888\nfilter: Linear,Linear\nrepeat: none\n",
                kPageW, kPageH);
  return std::string("\n") + head + Region("body", kBody) + Region("arm", kArm) + Region("flag", kFlag) +
         Region("head", kHead) + Region("glow", kGlow) + Region("moon", kMoon);
}

// Positions are y-up, the root at the figure's centre.
const char kSkeleton[] = R"({
  "skeleton": {"hash": "lantern1", "version": "3.6.0", "width": 120, "height": 130},
  "bones": [
    {"name": "root"},
    {"name": "body", "parent": "root"},
    {"name": "head", "parent": "body", "y": 44},
    {"name": "armL", "parent": "body", "x": -22, "y": 8, "rotation": 180, "length": 40},
    {"name": "armR", "parent": "body", "x": 22, "y": 8, "length": 40},
    {"name": "pole", "parent": "armR", "x": 36, "rotation": 90}
  ],
  "slots": [
    {"name": "armL", "bone": "armL", "attachment": "arm"},
    {"name": "body", "bone": "body", "attachment": "body"},
    {"name": "glow", "bone": "head", "attachment": "glow", "color": "ffffffc0", "blend": "additive"},
    {"name": "head", "bone": "head", "attachment": "head"},
    {"name": "armR", "bone": "armR", "attachment": "arm"},
    {"name": "flag", "bone": "pole", "attachment": "flag"}
  ],
  "skins": {
    "default": {
      "armL": {"arm": {"x": 18, "width": 40, "height": 12}},
      "armR": {"arm": {"x": 18, "width": 40, "height": 12}},
      "body": {"body": {"width": 48, "height": 48}},
      "glow": {"glow": {"width": 64, "height": 64}},
      "head": {"head": {"width": 32, "height": 32}},
      "flag": {"flag": {"type": "mesh", "uvs": [0, 1, 1, 1, 1, 0, 0, 0],
                        "vertices": [0, -12, 32, -12, 32, 12, 0, 12],
                        "triangles": [0, 1, 2, 0, 2, 3], "hull": 4, "width": 32, "height": 24}}
    },
    "night": {
      "head": {"head": {"path": "moon", "width": 32, "height": 32}}
    }
  },
  "events": {"tick": {"int": 1}},
  "animations": {
    "update": {
      "bones": {
        "body": {"rotate": [{"time": 0, "angle": 0}, {"time": 0.3333, "angle": 120},
                            {"time": 0.6667, "angle": 240}, {"time": 1, "angle": 0}]}
      },
      "slots": {"glow": {"color": [{"time": 0, "color": "ffffff40"}, {"time": 0.5, "color": "ffffffff"},
                                   {"time": 1, "color": "ffffff40"}]}},
      "events": [{"time": 0.5, "name": "tick"}]
    },
    "wait": {
      "bones": {
        "armR": {"rotate": [{"time": 0, "angle": 0, "curve": [0.25, 0, 0.75, 1]}, {"time": 0.5, "angle": 50},
                            {"time": 1, "angle": 0}]},
        "armL": {"rotate": [{"time": 0, "angle": 0}, {"time": 0.5, "angle": -20}, {"time": 1, "angle": 0}]},
        "head": {"rotate": [{"time": 0, "angle": -10}, {"time": 0.5, "angle": 10}, {"time": 1, "angle": -10}],
                 "translate": [{"time": 0, "y": 0}, {"time": 0.25, "y": 4}, {"time": 0.5, "y": 0},
                               {"time": 0.75, "y": 4}, {"time": 1, "y": 0}]}
      },
      "events": [{"time": 0, "name": "tick", "int": 2}]
    }
  }
}
)";

bool WriteText(const std::filesystem::path& path, const std::string& text) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary);
  out << text;
  if (!out) std::fprintf(stderr, "sample_skeleton: cannot write %s\n", path.string().c_str());
  return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: sample_skeleton <data folder>\n");
    return 2;
  }
  const std::filesystem::path folder = std::filesystem::path(argv[1]) / "system" / "systemparts";
  bool ok = tools::WritePng("sample_skeleton", folder / "wait.png", kPageW, kPageH, Dot);
  ok = WriteText(folder / "wait.atlas", Atlas()) && ok;
  ok = WriteText(folder / "wait.json", kSkeleton) && ok;
  return ok ? 0 : 1;
}
