// The sample's scene menu and medal list, drawn by scene_pictures (included
// there after its drawing helpers): the scenes' thumbnails
// thumbnail/first.png and thumbnail/second.png (160 x 90, the park and the
// evening landscapes of the two scenes seen from afar) and the locked
// thumbnail/empty.png (a dark plate with a padlock), the lists' page buttons
// system/scene/next.png and prev.png (48 x 48 arrows), the menu's buttons
// system/scene/{medals,back}.png with their lit "_over" twins (320 x 64
// plates with block letters), and the first medal's pictures
// system/medal/medal00_on.png and medal00_off.png (96 x 96: a gold disc
// with a star, and its grey shadow). All of them are ours.
#pragma once

namespace {

bool WriteSceneMenuPictures(const std::filesystem::path& data) {
  // The landscapes of bg/park.png and bg/evening.png, every eighth dot.
  bool ok = Write(data / "thumbnail/first.png", 160, 90, [](int x, int y) {
    const bool edge = x < 2 || y < 2 || x >= 158 || y >= 88;
    return edge ? Rgba{240, 240, 250, 255}
                : Landscape(x * 8, y * 8, {70, 130, 220, 255}, {180, 220, 250, 255}, {80, 170, 70, 255}, 1040, 140,
                            {255, 245, 190, 255});
  });
  ok &= Write(data / "thumbnail/second.png", 160, 90, [](int x, int y) {
    const bool edge = x < 2 || y < 2 || x >= 158 || y >= 88;
    return edge ? Rgba{240, 240, 250, 255}
                : Landscape(x * 8, y * 8, {60, 30, 90, 255}, {250, 150, 80, 255}, {70, 60, 50, 255}, 260, 420,
                            {255, 200, 120, 255});
  });
  // A scene not seen yet: a padlock (a ring over a body) on a dark plate.
  ok &= Write(data / "thumbnail/empty.png", 160, 90, [](int x, int y) -> Rgba {
    const bool edge = x < 2 || y < 2 || x >= 158 || y >= 88;
    if (edge) return {120, 124, 140, 255};
    const double r = std::hypot(x - 79.5, y - 38.0);
    const bool ring = r >= 10 && r <= 15 && y <= 40;
    const bool body = std::abs(x - 79.5) <= 20 && y >= 40 && y <= 66;
    if (ring || body) return {150, 156, 176, 255};
    return {34, 38, 52, 255};
  });
  // The page buttons: a white arrow on a dark blue disc.
  for (const bool next : {true, false})
    ok &= Write(data / (next ? "system/scene/next.png" : "system/scene/prev.png"), 48, 48, [next](int x, int y) {
      const double dx = (next ? x - 23.5 : 23.5 - x), dy = y - 23.5;
      if (std::hypot(dx, dy) > 23) return Rgba{0, 0, 0, 0};
      const bool arrow = dx >= -8 && dx <= 10 && std::abs(dy) <= (10 - dx) * 0.6;
      return arrow ? Rgba{255, 255, 255, 255} : Rgba{40, 60, 130, 235};
    });
  // The menu's buttons, as the title's.
  struct Button {
    const char* file;
    const char* label;
  };
  for (const Button& b : {Button{"medals", "MEDALS"}, Button{"back", "BACK"}})
    for (const bool lit : {false, true}) {
      const std::string label = b.label;
      const int left = (320 - tools::BlockTextWidth(label, 4)) / 2, top = (64 - 28) / 2;
      ok &= Write(data / "system/scene" / (std::string(b.file) + (lit ? "_over.png" : ".png")), 320, 64,
                  [=](int x, int y) -> Rgba {
                    const int edge = std::min({x, y, 319 - x, 63 - y});
                    if (edge < 3) return {230, 235, 255, 255};
                    if (tools::OnBlockText(label, left, top, 4, x, y)) return {255, 255, 255, 255};
                    if (lit) return {Mix(240, 190, y / 64.0), Mix(150, 90, y / 64.0), 50, 240};
                    return {20, Mix(50, 24, y / 64.0), Mix(130, 70, y / 64.0), 230};
                  });
    }
  // The first medal: a gold disc with a five-pointed star, and its grey
  // shadow while it is not won.
  for (const bool won : {true, false})
    ok &= Write(data / (won ? "system/medal/medal00_on.png" : "system/medal/medal00_off.png"), 96, 96,
                [won](int x, int y) -> Rgba {
                  const double dx = x - 47.5, dy = y - 47.5, r = std::hypot(dx, dy);
                  if (r > 46) return {0, 0, 0, 0};
                  const double a = std::atan2(dy, dx) + M_PI / 2, limit = 18 + 10 * std::cos(5 * a);
                  const bool star = r < limit;
                  const bool rim = r > 40;
                  if (won) {
                    if (star) return {255, 250, 210, 255};
                    return rim ? Rgba{200, 140, 30, 255} : Rgba{240, 190, 60, 255};
                  }
                  if (star) return {110, 110, 120, 255};
                  return rim ? Rgba{60, 60, 68, 255} : Rgba{80, 80, 90, 255};
                });
  return ok;
}

}  // namespace
