// The sample's title screen and ending material, drawn here and written
// under the data folder by scene_pictures: bg/title.png (1280 x 720, a dusk
// sky over the park's hills with the game's name in block letters),
// bg/ending.png (the same hills under a night sky, "THE END"), bg/menu.png
// (the title's sky and hills without the name: the gallery's and the
// scene screens' page) with their headings system/gallery/heading.png,
// system/scene/heading.png and system/scene/medals_heading.png, and the
// title's picture buttons system/title/{newgame,load,config,quit,gallery,scenes}.png with
// their lit "_over" twins (320 x 64 plates with their labels). Letters come
// from a small 5 x 7 block font of our own. All of them are ours.
#pragma once
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>

#include "tools/picture_writer.h"

namespace tools {

// The block font: seven rows of five bits per letter (bit 4 the left dot).
inline const uint8_t* BlockGlyph(char c) {
  struct Glyph {
    char c;
    uint8_t rows[7];
  };
  static const Glyph kGlyphs[] = {
      {'A', {0x0E, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11}}, {'B', {0x1E, 0x11, 0x11, 0x1E, 0x11, 0x11, 0x1E}},
      {'C', {0x0E, 0x11, 0x10, 0x10, 0x10, 0x11, 0x0E}}, {'D', {0x1E, 0x11, 0x11, 0x11, 0x11, 0x11, 0x1E}},
      {'E', {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x1F}}, {'F', {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x10}},
      {'G', {0x0E, 0x11, 0x10, 0x17, 0x11, 0x11, 0x0F}}, {'H', {0x11, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11}},
      {'I', {0x0E, 0x04, 0x04, 0x04, 0x04, 0x04, 0x0E}}, {'K', {0x11, 0x12, 0x14, 0x18, 0x14, 0x12, 0x11}},
      {'L', {0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x1F}}, {'M', {0x11, 0x1B, 0x15, 0x15, 0x11, 0x11, 0x11}},
      {'N', {0x11, 0x19, 0x15, 0x13, 0x11, 0x11, 0x11}}, {'O', {0x0E, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E}},
      {'P', {0x1E, 0x11, 0x11, 0x1E, 0x10, 0x10, 0x10}}, {'Q', {0x0E, 0x11, 0x11, 0x11, 0x15, 0x12, 0x0D}},
      {'R', {0x1E, 0x11, 0x11, 0x1E, 0x14, 0x12, 0x11}}, {'S', {0x0F, 0x10, 0x10, 0x0E, 0x01, 0x01, 0x1E}},
      {'T', {0x1F, 0x04, 0x04, 0x04, 0x04, 0x04, 0x04}}, {'U', {0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E}},
      {'V', {0x11, 0x11, 0x11, 0x11, 0x11, 0x0A, 0x04}}, {'W', {0x11, 0x11, 0x11, 0x15, 0x15, 0x15, 0x0A}},
      {'Y', {0x11, 0x11, 0x0A, 0x04, 0x04, 0x04, 0x04}}, {'Z', {0x1F, 0x01, 0x02, 0x04, 0x08, 0x10, 0x1F}},
  };
  for (const Glyph& g : kGlyphs)
    if (g.c == c) return g.rows;
  return nullptr;  // a blank
}

// True when (x, y) lies on a letter of `text` drawn from (left, top) with
// square dots of `scale` and one blank column between letters.
inline bool OnBlockText(const std::string& text, int left, int top, int scale, int x, int y) {
  if (x < left || y < top || y >= top + 7 * scale) return false;
  const int column = (x - left) / scale, row = (y - top) / scale;
  const size_t letter = static_cast<size_t>(column / 6);
  if (letter >= text.size() || column % 6 == 5) return false;
  const uint8_t* g = BlockGlyph(text[letter]);
  return g && (g[row] >> (4 - column % 6) & 1);
}

inline int BlockTextWidth(const std::string& text, int scale) {
  return text.empty() ? 0 : (static_cast<int>(text.size()) * 6 - 1) * scale;
}

inline bool WriteTitlePictures(const std::filesystem::path& data) {
  const auto mix = [](int a, int b, double t) { return static_cast<int>(a + (b - a) * std::clamp(t, 0.0, 1.0)); };
  // Hills under a sky from `top` to `low`, with the name in block letters.
  const auto scene = [mix](Rgba top, Rgba low, Rgba hill, const std::string& name, int nameScale,
                           const std::string& caption) {
    return [=](int x, int y) -> Rgba {
      const int nameLeft = (1280 - BlockTextWidth(name, nameScale)) / 2;
      const int captionLeft = (1280 - BlockTextWidth(caption, 6)) / 2;
      // The letters with a dark shadow four dots down and right.
      if (OnBlockText(name, nameLeft, 90, nameScale, x, y)) return {255, 244, 210, 255};
      if (OnBlockText(name, nameLeft + 4, 94, nameScale, x, y)) return {40, 20, 50, 255};
      if (OnBlockText(caption, captionLeft, 262, 6, x, y)) return {255, 200, 120, 255};
      const int horizon = 560 + static_cast<int>(30 * std::sin(x / 160.0) + 12 * std::sin(x / 47.0));
      if (y >= horizon) {
        const double t = (y - horizon) / 160.0;
        return {mix(hill.r, hill.r / 3, t), mix(hill.g, hill.g / 3, t), mix(hill.b, hill.b / 3, t), 255};
      }
      // A few fixed stars in the upper sky.
      if (y < 300 && ((x * 7919 + y * 104729) % 2311) == 0) return {255, 255, 230, 255};
      const double t = static_cast<double>(y) / horizon;
      return {mix(top.r, low.r, t), mix(top.g, low.g, t), mix(top.b, low.b, t), 255};
    };
  };
  bool ok = WritePng("scene_pictures", data / "bg/title.png", 1280, 720,
                     scene({30, 30, 80, 255}, {240, 150, 110, 255}, {60, 110, 70, 255}, "ZORBE", 20, "PARK DAYS"));
  // The pages the title leads to (the gallery, the scenes, the medals): the
  // same sky without the name, and each page's heading in the same letters
  // (520 x 100, the letters centred, their shadow four dots down and right).
  ok &= WritePng("scene_pictures", data / "bg/menu.png", 1280, 720,
                 scene({30, 30, 80, 255}, {240, 150, 110, 255}, {60, 110, 70, 255}, "", 20, ""));
  for (const auto& [file, heading] : {std::pair<const char*, const char*>{"system/gallery/heading.png", "GALLERY"},
                                      {"system/scene/heading.png", "SCENES"},
                                      {"system/scene/medals_heading.png", "MEDALS"}}) {
    const std::string words = heading;
    const int left = (520 - 4 - BlockTextWidth(words, 12)) / 2, top = (100 - 4 - 7 * 12) / 2;
    ok &= WritePng("scene_pictures", data / file, 520, 100, [=](int x, int y) -> Rgba {
      if (OnBlockText(words, left, top, 12, x, y)) return {255, 244, 210, 255};
      if (OnBlockText(words, left + 4, top + 4, 12, x, y)) return {40, 20, 50, 255};
      return {0, 0, 0, 0};
    });
  }
  ok &= WritePng("scene_pictures", data / "bg/ending.png", 1280, 720,
                 scene({8, 10, 40, 255}, {60, 50, 120, 255}, {30, 50, 40, 255}, "THE END", 14, ""));
  // The ending's gallery thumbnail (160 x 90): the picture every eighth dot.
  {
    const auto ending = scene({8, 10, 40, 255}, {60, 50, 120, 255}, {30, 50, 40, 255}, "THE END", 14, "");
    ok &= WritePng("scene_pictures", data / "thumbnail/ending.png", 160, 90,
                   [&ending](int x, int y) { return ending(x * 8 + 4, y * 8 + 4); });
  }
  // The title's buttons: a dark blue plate, lit orange under the mouse,
  // with a light frame and the label in the middle.
  struct Button {
    const char* file;
    const char* label;
  };
  for (const Button& b :
       {Button{"newgame", "NEW GAME"}, Button{"load", "LOAD"}, Button{"config", "SETTINGS"}, Button{"quit", "QUIT"},
        Button{"gallery", "GALLERY"}, Button{"scenes", "SCENES"}, Button{"close", "CLOSE"}}) {
    for (const bool lit : {false, true}) {
      const std::string label = b.label;
      const int left = (320 - BlockTextWidth(label, 4)) / 2, top = (64 - 28) / 2;
      ok &= WritePng("scene_pictures", data / "system/title" / (std::string(b.file) + (lit ? "_over.png" : ".png")),
                     320, 64, [=](int x, int y) -> Rgba {
                       const int edge = std::min({x, y, 319 - x, 63 - y});
                       if (edge < 3) return {230, 235, 255, 255};
                       if (OnBlockText(label, left, top, 4, x, y)) return {255, 255, 255, 255};
                       if (lit) return {mix(240, 190, y / 64.0), mix(150, 90, y / 64.0), 50, 240};
                       return {20, mix(50, 24, y / 64.0), mix(130, 70, y / 64.0), 230};
                     });
    }
  }
  return ok;
}

}  // namespace tools
