// The settings screen's pictures (system/config/), drawn by
// material_pictures (included there after its drawing helpers): the page
// base, the tab, back and title buttons, on and off buttons, the slider's
// track, knob and fill, the save card plate with its click and delete
// buttons, and the card list's scroll bar.
#pragma once

namespace {

bool SettingsPictures(const std::filesystem::path& data) {
  const std::filesystem::path dir = data / "system/config";
  // The base: a dark translucent sheet with an orange band for the tabs.
  bool ok = Write(dir / "base.png", 1280, 720, [](int x, int y) {
    if (y >= 64 && y < 68) return Rgba{0xE0, 0x70, 0x10, 255};
    if (y < 64) return Rgba{0x10, 0x14, 0x24, 240};
    (void)x;
    return Rgba{0x18, 0x20, 0x38, 235};
  });
  for (const char* name : {"config", "soundvolume", "save", "load", "close", "title"}) {
    ok &= WriteButton(dir / (std::string("tab_") + name + ".png"), 120, 48, name, false);
    ok &= WriteButton(dir / (std::string("tab_") + name + "_over.png"), 120, 48, name, true);
  }
  for (const char* name : {"yes", "no"}) {
    ok &= WriteButton(dir / (std::string(name) + ".png"), 80, 36, name, false);
    ok &= WriteButton(dir / (std::string(name) + "_over.png"), 80, 36, name, true);
  }
  // A labelled row plate behind each control.
  ok &= Write(dir / "row.png", 1000, 56, [](int x, int y) {
    return Plate(x, y, 1000, 56, Rgba{0x20, 0x2C, 0x48, 220}, Rgba{0x60, 0x70, 0x90, 255});
  });
  ok &= Write(dir / "slider_track.png", 400, 24, [](int x, int y) {
    const bool edge = x == 0 || y == 0 || x == 399 || y == 23;
    return edge ? Rgba{0xE0, 0xE8, 0xF0, 255} : Rgba{0x10, 0x14, 0x24, 230};
  });
  ok &= Write(dir / "slider_fill.png", 400, 24, [](int x, int y) {
    const bool edge = x == 0 || y == 0 || x == 399 || y == 23;
    return edge ? Rgba{0xE0, 0xE8, 0xF0, 255} : Rgba{0xE0, 0x70, 0x10, 255};
  });
  ok &= Write(dir / "slider_knob.png", 16, 32, [](int x, int y) { return Bar(x, y, 16, 32, {0xF0, 0xF0, 0xF0, 255}); });
  // The save cards: the plate, a lit frame over it while hovered, the delete
  // button.
  ok &= Write(dir / "card.png", 900, 100, [](int x, int y) {
    return Plate(x, y, 900, 100, Rgba{0xD8, 0xDC, 0xE8, 235}, Rgba{0x60, 0x70, 0x90, 255});
  });
  ok &= Write(dir / "card_click.png", 820, 100, [](int, int) { return Rgba{0, 0, 0, 0}; });
  ok &= Write(dir / "card_click_over.png", 820, 100, [](int x, int y) {
    const bool edge = x < 3 || y < 3 || x >= 817 || y >= 97;
    return edge ? Rgba{0xE0, 0x70, 0x10, 255} : Rgba{0, 0, 0, 0};
  });
  ok &= WriteButton(dir / "delete.png", 48, 48, "close", false);
  ok &= WriteButton(dir / "delete_over.png", 48, 48, "close", true);
  ok &= Write(dir / "scroll_track.png", 16, 560, [](int x, int y) {
    return x >= 6 && x <= 9 && y >= 8 && y < 552 ? Rgba{0xA0, 0xA8, 0xB0, 200} : Rgba{0, 0, 0, 0};
  });
  ok &= Write(dir / "scroll_knob.png", 16, 48, [](int x, int y) { return Bar(x, y, 16, 48, {0x30, 0x34, 0x40, 255}); });
  ok &= Write(dir / "scroll_knob_over.png", 16, 48, [](int x, int y) {
    return Bar(x, y, 16, 48, {0xE0, 0x70, 0x10, 255});
  });
  // The confirmations of the cards.
  for (const char* name : {"save", "load", "close"}) {
    const Mark m = MarkOf(name);
    ok &= Write(dir / (std::string("dialog_") + name + ".png"), 480, 200, [&](int x, int y) {
      const bool edge = x < 3 || y < 3 || x >= 477 || y >= 197;
      if (edge) return Rgba{0xE0, 0x70, 0x10, 255};
      if (m((x - 240) / 2.0, (y - 60) / 2.0)) return Rgba{255, 255, 255, 255};
      return Rgba{0x18, 0x20, 0x38, 235};
    });
  }
  return ok;
}

}  // namespace
