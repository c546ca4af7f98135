// The settings screen's pictures (system/config/), drawn by
// material_pictures (included there after its drawing helpers): the page
// base, the tab, back and title buttons, the switches' buttons and the
// rows' plates (each with its words), the slider's track, knob and fill,
// the save card plate with its click and delete buttons, the card list's
// scroll bar and the cards' questions.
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
  const struct {
    const char* name;
    const char* word;
  } tabs[] = {{"config", "SETTINGS"}, {"soundvolume", "SOUND"}, {"save", "SAVE"},
              {"load", "LOAD"},       {"close", "CLOSE"},       {"title", "TITLE"}};
  for (const auto& t : tabs) {
    ok &= WriteWordButton(dir / (std::string("tab_") + t.name + ".png"), 120, 48, t.word, false, 20);
    ok &= WriteWordButton(dir / (std::string("tab_") + t.name + "_over.png"), 120, 48, t.word, true, 20);
  }
  // The switches' buttons, each saying what it chooses: the sound on or
  // muted, skipping every line or the read ones only, and the screen mode
  // (these three wider).
  const struct {
    const char* name;
    const char* word;
    int w;
  } switches[] = {{"sound_on", "ON", 80},
                  {"sound_off", "MUTE", 80},
                  {"skip_all", "ALL", 80},
                  {"skip_read", "READ", 80},
                  {"screen_window", "WINDOW", 120},
                  {"screen_borderless", "BORDERLESS", 120},
                  {"screen_full", "FULL SCREEN", 120}};
  for (const auto& b : switches) {
    ok &= WriteWordButton(dir / (std::string(b.name) + ".png"), b.w, 36, b.word, false, 16);
    ok &= WriteWordButton(dir / (std::string(b.name) + "_over.png"), b.w, 36, b.word, true, 16);
  }
  // A row plate behind each control, with the control's name on its left
  // (the controls start 300 dots in).
  const struct {
    const char* name;
    const char* words;
  } rows[] = {{"messagespeed", "Text speed"},   {"autospeed", "Auto mode speed"}, {"bgmvolume", "Music"},
              {"skipmode", "Skip which lines"}, {"windowmode", "Screen"},         {"mastervolume", "All sound"},
              {"sevolume", "Sound effects"},    {"voicevolume", "Voices"},        {"systemsevolume", "Menu sounds"}};
  for (const auto& r : rows) {
    const tools::TextMask label(r.words, 24, 4, 260, 48, 22, 12, true);
    ok &= Write(dir / (std::string("row_") + r.name + ".png"), 1000, 56, [&label](int x, int y) {
      const Rgba plate = Plate(x, y, 1000, 56, Rgba{0x20, 0x2C, 0x48, 220}, Rgba{0x60, 0x70, 0x90, 255});
      return plate.a == 0 ? plate : label.Over(x, y, plate, {0xF0, 0xF4, 0xFF, 255});
    });
  }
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
  ok &= WriteWordButton(dir / "delete.png", 48, 48, "DELETE", false, 11);
  ok &= WriteWordButton(dir / "delete_over.png", 48, 48, "DELETE", true, 11);
  ok &= Write(dir / "scroll_track.png", 16, 560, [](int x, int y) {
    return x >= 6 && x <= 9 && y >= 8 && y < 552 ? Rgba{0xA0, 0xA8, 0xB0, 200} : Rgba{0, 0, 0, 0};
  });
  ok &= Write(dir / "scroll_knob.png", 16, 48, [](int x, int y) { return Bar(x, y, 16, 48, {0x30, 0x34, 0x40, 255}); });
  ok &= Write(dir / "scroll_knob_over.png", 16, 48, [](int x, int y) {
    return Bar(x, y, 16, 48, {0xE0, 0x70, 0x10, 255});
  });
  // The confirmations of the cards.
  ok &= WriteQuestionPlate(dir / "dialog_save.png", 480, 200, tools::QuestionWords("save"), 100);
  ok &= WriteQuestionPlate(dir / "dialog_load.png", 480, 200, tools::QuestionWords("load"), 100);
  ok &= WriteQuestionPlate(dir / "dialog_close.png", 480, 200, tools::QuestionWords("delete"), 100);
  return ok;
}

}  // namespace
