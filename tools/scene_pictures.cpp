// scene_pictures: draws the sample game's first-scene material and writes
// it under a data folder:
//
//   scene_pictures <data folder>
//
// system/window/message_window.png (1200 x 206, a dark blue translucent
// panel with a light frame, reaching down past the line where the program
// writes its "Saved" and "Autosaved..." notice, 32 dots above the
// screen's bottom, so that the notice stands inside the panel and clear of
// its frame), system/window/name_plate.png (260 x 44),
// system/window/prompt.png (24 x 24, a white arrow), system/select/bar.png
// and bar_on.png (480 x 56, the choice bars), system/rule/diagonal.png
// (1280 x 720, a grey ramp from the top-left corner: the dark part goes
// first in a rule wipe), system/cursor/star.png (32 x 32), bg/park.png and
// bg/evening.png (1280 x 720 landscapes), chara/aoi.png and chara/ren.png
// (320 x 560 figures), voice/aoi_001.ogg (a 1.2 s sung tone, Ogg Vorbis),
// the message window's buttons with their sliders and questions
// (system/window/button_*.png, slider_*.png, system/dialog/*.png; their
// words drawn by tools/picture_text.h), the
// life-sim day's material under Parts/ (tools/lifesim_pictures.h), the
// screens' and panels' sounds (tools/interface_sounds.h), the
// second scene's se/chime.ogg, its button choice and gaiji
// (tools/choice_pictures.h), and the title screen, its buttons and the
// ending picture (tools/title_pictures.h), the gallery's thumbnails and
// buttons (thumbnail/, system/gallery/), the scene menu's thumbnails, the
// locked cell's plate, its buttons and the medal's pictures
// (tools/scene_menu_pictures.h). All of them are ours.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tools/choice_pictures.h"
#include "tools/encode/vorbis_encoder.h"
#include "tools/interface_sounds.h"
#include "tools/lifesim_pictures.h"
#include "tools/picture_text.h"
#include "tools/picture_writer.h"
#include "tools/title_pictures.h"

namespace {

using tools::Rgba;

bool Write(const std::filesystem::path& path, int w, int h, const std::function<Rgba(int, int)>& dot) {
  return tools::WritePng("scene_pictures", path, w, h, dot);
}

int Mix(int a, int b, double t) { return static_cast<int>(a + (b - a) * std::clamp(t, 0.0, 1.0)); }

Rgba Landscape(int x, int y, Rgba skyTop, Rgba skyLow, Rgba ground, double sunX, double sunY, Rgba sun) {
  const int horizon = 470 + static_cast<int>(18 * std::sin(x / 140.0));
  if (y >= horizon) {
    const double t = (y - horizon) / 250.0;
    return {Mix(ground.r, ground.r / 2, t), Mix(ground.g, ground.g / 2, t), Mix(ground.b, ground.b / 2, t), 255};
  }
  if (std::hypot(x - sunX, y - sunY) < 60) return sun;
  const double t = static_cast<double>(y) / horizon;
  return {Mix(skyTop.r, skyLow.r, t), Mix(skyTop.g, skyLow.g, t), Mix(skyTop.b, skyLow.b, t), 255};
}

// A standing figure: a round head and a bell-shaped body on a clear ground.
Rgba Figure(int x, int y, Rgba body, Rgba hair) {
  const double cx = 160;
  if (std::hypot(x - cx, y - 110) < 70) return y < 95 ? hair : Rgba{250, 224, 200, 255};
  if (y > 180 && y < 560) {
    const double half = 60 + (y - 180) * 0.28;
    if (std::fabs(x - cx) < half) return body;
  }
  return {0, 0, 0, 0};
}

// A mono Ogg Vorbis sound of `tenths` tenths of a second at 22,050 Hz whose
// samples `wave` gives (time in seconds -> -1..1).
bool WriteSound(const std::filesystem::path& path, int tenths, const std::function<double(double)>& wave) {
  std::filesystem::create_directories(path.parent_path());
  encode::VorbisSettings settings;
  settings.rate = 22050;
  settings.serial = 2026;
  const std::vector<uint8_t> out =
      encode::EncodeVorbis(settings, settings.rate * tenths / 10, [&wave, &settings](long frame, int) {
        return static_cast<float>(wave(static_cast<double>(frame) / settings.rate));
      });
  if (out.empty()) return false;
  std::ofstream f(path, std::ios::binary);
  f.write(reinterpret_cast<const char*>(out.data()), static_cast<std::streamsize>(out.size()));
  return static_cast<bool>(f);
}

// A plate of w x h with a light frame and a white glyph; lit: warm.
Rgba Plate(int x, int y, int w, int h, bool lit, bool glyph) {
  const int edge = std::min({x, y, w - 1 - x, h - 1 - y});
  if (edge < 2) return {230, 235, 255, 255};
  if (glyph) return {255, 255, 255, 255};
  if (lit) return {Mix(240, 170, y / static_cast<double>(h)), Mix(150, 90, y / static_cast<double>(h)), 60, 240};
  return {20, Mix(40, 20, y / static_cast<double>(h)), Mix(110, 60, y / static_cast<double>(h)), 225};
}

bool InTriangle(double x, double y, double left, double top, double size) {
  return x >= left && x <= left + size && std::fabs(y - (top + size / 2)) <= (left + size - x) / 2;
}

// The message window's buttons (52 x 30, normal and lit) with their words,
// the lit plates shown while skip or auto mode is on, the questions of the
// quick save, the quick load, quitting and going back to the title (480 x
// 200 plates with the question in words) with yes, no and cancel (100 x
// 48), and the system-menu panel with its six buttons (200 x 48).
bool WriteSystemButtons(const std::filesystem::path& data) {
  // A plate of w x h with a word in the middle (white, lit: warm plate).
  const auto worded = [](int w, int h, const std::string& word, bool lit, int size) {
    const auto mask = std::make_shared<tools::TextMask>(word, 3, 2, w - 6, h - 4, size, 9);
    return [w, h, lit, mask](int x, int y) {
      return mask->Over(x, y, Plate(x, y, w, h, lit, false), Rgba{255, 255, 255, 255});
    };
  };
  const struct {
    const char* name;
    const char* word;
  } window[] = {{"skip", "SKIP"},   {"auto", "AUTO"}, {"qsave", "Q.SAVE"}, {"qload", "Q.LOAD"},
                {"backlog", "LOG"}, {"menu", "MENU"}, {"volume", "VOL"},   {"alpha", "SHADE"}};
  bool ok = true;
  for (const auto& b : window)
    for (const bool lit : {false, true}) {
      const std::string file = std::string("system/window/button_") + b.name + (lit ? "_on.png" : ".png");
      ok &= Write(data / file, 52, 30, worded(52, 30, b.word, lit, 13));
    }
  // The sliders of the volume and alpha buttons: a track and its knob.
  ok &= Write(data / "system/window/slider_bar.png", 24, 140, [](int x, int y) -> Rgba {
    const int edge = std::min({x, y, 23 - x, 139 - y});
    if (edge < 2) return {230, 235, 255, 255};
    if (std::abs(x - 12) < 2) return {150, 170, 230, 255};
    return {16, 24, 64, 225};
  });
  ok &= Write(data / "system/window/slider_knob.png", 24, 12, [](int x, int y) -> Rgba {
    const int edge = std::min({x, y, 23 - x, 11 - y});
    return edge < 1 ? Rgba{120, 80, 30, 255} : Rgba{250, 190, 90, 255};
  });
  // The icons shown while skip or auto mode is on: the lit plate.
  ok &= Write(data / "system/window/skip_icon.png", 52, 30, worded(52, 30, "SKIP", true, 13));
  ok &= Write(data / "system/window/auto_icon.png", 52, 30, worded(52, 30, "AUTO", true, 13));

  const auto panel = [](int w, int h) {
    return [w, h](int x, int y) -> Rgba {
      const int edge = std::min({x, y, w - 1 - x, h - 1 - y});
      if (edge < 3) return {200, 220, 255, 255};
      if (edge < 6) return {30, 40, 90, 255};
      return {16, 24, 64, 235};
    };
  };
  // The questions: the words over the upper part, the answers below.
  for (const char* q : {"quicksave", "quickload", "exit", "title"}) {
    const auto mask = std::make_shared<tools::TextMask>(tools::QuestionWords(q), 24, 18, 432, 92, 26, 14);
    const auto plate = panel(480, 200);
    ok &= Write(data / (std::string("system/dialog/question_") + q + ".png"), 480, 200, [mask, plate](int x, int y) {
      return mask->Over(x, y, plate(x, y), Rgba{255, 255, 255, 255});
    });
  }
  ok &= Write(data / "system/dialog/menu.png", 480, 300, panel(480, 300));
  const struct {
    const char* name;
    const char* word;
  } answers[] = {{"yes", "YES"}, {"no", "NO"}, {"close", "CANCEL"}};
  for (const auto& b : answers)
    for (const bool lit : {false, true}) {
      const std::string file = std::string("system/dialog/") + b.name + (lit ? "_on.png" : ".png");
      ok &= Write(data / file, 100, 48, worded(100, 48, b.word, lit, 20));
    }
  const struct {
    const char* name;
    const char* word;
  } menu[] = {{"close", "CLOSE"}, {"title", "TITLE"},     {"save", "SAVE"},
              {"load", "LOAD"},   {"config", "SETTINGS"}, {"exit", "QUIT"}};
  for (const auto& b : menu)
    for (const bool lit : {false, true}) {
      const std::string file = std::string("system/dialog/menu_") + b.name + (lit ? "_on.png" : ".png");
      ok &= Write(data / file, 200, 48, worded(200, 48, b.word, lit, 22));
    }
  return ok;
}

}  // namespace

#include "tools/scene_menu_pictures.h"

// The cgmode gallery's material: the thumbnails of the event pictures
// (thumbnail/park.png and evening.png, 160 x 90: the picture every eighth
// dot), the page buttons (system/gallery/next.png and prev.png, 64 x 64 arrows)
// and the viewer's picture for one not seen (system/gallery/locked.png).
bool WriteGalleryPictures(const std::filesystem::path& data, const std::function<Rgba(int, int)>& park,
                          const std::function<Rgba(int, int)>& evening) {
  bool ok = Write(data / "thumbnail/park.png", 160, 90, [&park](int x, int y) { return park(x * 8 + 4, y * 8 + 4); });
  ok &= Write(data / "thumbnail/evening.png", 160, 90,
              [&evening](int x, int y) { return evening(x * 8 + 4, y * 8 + 4); });
  ok &= Write(data / "system/gallery/next.png", 64, 64,
              [](int x, int y) { return Plate(x, y, 64, 64, false, InTriangle(x, y, 22, 18, 28)); });
  ok &= Write(data / "system/gallery/prev.png", 64, 64,
              [](int x, int y) { return Plate(x, y, 64, 64, false, InTriangle(63 - x, y, 22, 18, 28)); });
  ok &= Write(data / "system/gallery/locked.png", 1280, 720, [](int x, int y) -> Rgba {
    (void)x;
    return {30, Mix(34, 20, y / 720.0), Mix(48, 30, y / 720.0), 255};
  });
  return ok;
}

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: scene_pictures <data folder>\n");
    return 2;
  }
  const std::filesystem::path data(argv[1]);
  bool ok = Write(data / "system/window/message_window.png", 1200, 206, [](int x, int y) -> Rgba {
    const int edge = std::min({x, y, 1199 - x, 205 - y});
    if (edge < 3) return {200, 220, 255, 255};
    if (edge < 6) return {30, 40, 90, 255};
    return {16, 24, 64, 210};
  });
  ok &= Write(data / "system/window/name_plate.png", 260, 44, [](int x, int y) -> Rgba {
    const int edge = std::min({x, y, 259 - x, 43 - y});
    if (edge < 2) return {255, 240, 200, 255};
    return {Mix(200, 140, y / 44.0), Mix(110, 60, y / 44.0), 40, 235};
  });
  ok &= Write(data / "system/window/prompt.png", 24, 24, [](int x, int y) -> Rgba {
    const bool inside = y >= 6 && y <= 20 && std::abs(x - 12) <= (20 - y) * 10 / 14;
    return inside ? Rgba{255, 255, 255, 255} : Rgba{0, 0, 0, 0};
  });
  ok &= Write(data / "system/rule/diagonal.png", 1280, 720, [](int x, int y) -> Rgba {
    const int v = (x + y) * 255 / (1279 + 719);
    return {v, v, v, 255};
  });
  ok &= Write(data / "system/cursor/star.png", 32, 32, [](int x, int y) -> Rgba {
    const double a = std::atan2(y - 15.5, x - 15.5), r = std::hypot(x - 15.5, y - 15.5);
    const double limit = 9 + 6 * std::cos(5 * a);
    return r < limit ? Rgba{255, 230, 90, 255} : Rgba{0, 0, 0, 0};
  });
  ok &= Write(data / "bg/park.png", 1280, 720, [](int x, int y) {
    return Landscape(x, y, {70, 130, 220, 255}, {180, 220, 250, 255}, {80, 170, 70, 255}, 1040, 140,
                     {255, 245, 190, 255});
  });
  ok &= Write(data / "bg/evening.png", 1280, 720, [](int x, int y) {
    return Landscape(x, y, {60, 30, 90, 255}, {250, 150, 80, 255}, {70, 60, 50, 255}, 260, 420, {255, 200, 120, 255});
  });
  ok &= WriteGalleryPictures(
      data,
      [](int x, int y) {
        return Landscape(x, y, {70, 130, 220, 255}, {180, 220, 250, 255}, {80, 170, 70, 255}, 1040, 140,
                         {255, 245, 190, 255});
      },
      [](int x, int y) {
        return Landscape(x, y, {60, 30, 90, 255}, {250, 150, 80, 255}, {70, 60, 50, 255}, 260, 420,
                         {255, 200, 120, 255});
      });
  ok &= Write(data / "chara/aoi.png", 320, 560, [](int x, int y) {
    return Figure(x, y, {60, 110, 210, 255}, {40, 30, 60, 255});
  });
  ok &= Write(data / "chara/ren.png", 320, 560, [](int x, int y) {
    return Figure(x, y, {200, 70, 70, 255}, {120, 80, 30, 255});
  });
  // The choice bars: a dark plate, lit under the mouse. At 360 (system.xml)
  // a bar 480 wide ends at 840, clear of the money panel's calendar leaf
  // (from x 866) beside the first bar.
  for (const bool lit : {false, true}) {
    ok &= Write(data / (lit ? "system/select/bar_on.png" : "system/select/bar.png"), 480, 56,
                [lit](int x, int y) -> Rgba {
                  const int edge = std::min({x, y, 479 - x, 55 - y});
                  if (edge < 2) return {230, 235, 255, 255};
                  if (lit) return {Mix(240, 170, y / 56.0), Mix(150, 90, y / 56.0), 60, 235};
                  return {20, Mix(40, 20, y / 56.0), Mix(110, 60, y / 56.0), 215};
                });
  }
  ok &= WriteSound(data / "voice/aoi_001.ogg", 12, [](double t) {
    // Three rising syllables with a little vibrato, faded in and out.
    const double syllable = std::fmod(t, 0.4) / 0.4;
    const double env = std::sin(M_PI * syllable) * std::min(1.0, (1.2 - t) * 10);
    const double f = 330.0 * (1.0 + 0.25 * std::floor(t / 0.4)) * (1.0 + 0.01 * std::sin(2 * M_PI * 6 * t));
    return 0.45 * env * std::sin(2 * M_PI * f * t);
  });
  // The second scene's inline sound: a two-note door chime (E6 then C6).
  ok &= WriteSound(data / "se/chime.ogg", 10, [](double t) {
    const double f = t < 0.35 ? 1318.5 : 1046.5, start = t < 0.35 ? 0.0 : 0.35;
    return 0.4 * std::exp(-(t - start) * 5) * std::sin(2 * M_PI * f * t) * std::min(1.0, (1.0 - t) * 20);
  });
  ok &= tools::WriteTitlePictures(data);    // the title screen, its buttons and the ending
  ok &= tools::WriteLifeSimPictures(data);  // the life-sim day's material (Parts/)
  ok &= tools::WriteInterfaceSounds(data);  // the screens' and panels' sounds (Parts/, system/item/)
  ok &= WriteSystemButtons(data);
  ok &= WriteSceneMenuPictures(data);      // the scene menu and the medal list
  ok &= tools::WriteChoicePictures(data);  // the second scene's button choice and gaiji
  return ok ? 0 : 1;
}
