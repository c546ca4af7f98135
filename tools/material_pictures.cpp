// material_pictures: draws the sample game's material pictures (the click
// flash and the download bar with its two captions) and writes them as PNGs
// with the library's own writer under a data folder:
//
//   material_pictures <data folder>
//
// writes system/effects/flash/smallflash1.png (a soft white disc, 64 x 64,
// alpha falling off to the edge), system/download/download_bar.png and
// download_bar_on.png (400 x 16, dark and lit), download_text.png and
// download_text2.png (200 x 24 plain caption plates), the system menu's
// pictures under system/menu/ (the strip, its buttons with a white mark
// each, the lit skip and auto icons, the tips naming the buttons, the
// slider parts, the hint arrow, the confirmation plates and their buttons,
// the emergency cover), and the backlog's and the save and load screen's
// pictures (system/backlog/, system/saveload/). All of them are ours.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>

#include "tools/picture_text.h"
#include "tools/picture_writer.h"
#include "tools/title_pictures.h"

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

// The white marks of the menu's buttons, in a box of w x h around its
// centre (cx, cy).
using Mark = std::function<bool(double, double)>;  // offsets from the centre

bool Triangle(double dx, double dy, double at, double size) {
  const double x = dx - at;
  return x >= -size / 2 && x <= size / 2 && std::abs(dy) <= (size / 2 - x) * 0.6;
}

Mark MarkOf(const std::string& name) {
  if (name == "skip") return [](double dx, double dy) { return Triangle(dx, dy, -6, 12) || Triangle(dx, dy, 6, 12); };
  if (name == "auto")
    return [](double dx, double dy) { return Triangle(dx, dy, -2, 14) || (dx >= 8 && dx <= 11 && std::abs(dy) <= 7); };
  if (name == "save" || name == "quicksave")
    return [name](double dx, double dy) {
      const bool stem = std::abs(dx) <= 2 && dy >= -9 && dy <= 1;
      const bool head = dy >= 1 && dy <= 7 && std::abs(dx) <= 7 - dy + 1;
      return stem || head || (name == "quicksave" && std::abs(dx - 12) <= 2 && std::abs(dy - 6) <= 2);
    };
  if (name == "load" || name == "quickload")
    return [name](double dx, double dy) {
      const bool stem = std::abs(dx) <= 2 && dy <= 9 && dy >= -1;
      const bool head = dy <= -1 && dy >= -7 && std::abs(dx) <= 7 + dy + 1;
      return stem || head || (name == "quickload" && std::abs(dx - 12) <= 2 && std::abs(dy - 6) <= 2);
    };
  if (name == "config")
    return [](double dx, double dy) {
      const double r = std::hypot(dx, dy);
      return r >= 5 && r <= 9;
    };
  if (name == "backlog")
    return [](double dx, double dy) {
      return std::abs(dx) <= 10 && (std::abs(dy) <= 1 || std::abs(std::abs(dy) - 6) <= 1);
    };
  if (name == "systemmenu")
    return [](double dx, double dy) { return std::hypot(dx, dy) <= 2.5 || std::hypot(std::abs(dx) - 8, dy) <= 2.5; };
  if (name == "quit" || name == "no" || name == "close")
    return [](double dx, double dy) {
      return std::abs(dx) <= 8 && std::abs(dy) <= 8 && (std::abs(dx - dy) <= 2 || std::abs(dx + dy) <= 2);
    };
  if (name == "yes")
    return [](double dx, double dy) {
      const double r = std::hypot(dx, dy);
      return r >= 6 && r <= 9;
    };
  if (name == "title")
    return [](double dx, double dy) {
      return std::abs(dy + 2) <= 8 - std::abs(dx) && dy <= 0 ? true : (std::abs(dx) <= 6 && dy >= 0 && dy <= 8);
    };
  if (name == "emergency") return [](double dx, double dy) { return std::hypot(dx, dy) <= 8; };
  if (name == "soundvolume")
    return [](double dx, double dy) {
      return (dx >= -9 && dx <= -4 && std::abs(dy) <= 3) || (dx > -4 && dx <= 3 && std::abs(dy) <= dx + 7);
    };
  if (name == "alphavolume")
    return [](double dx, double dy) {
      const bool frame = std::abs(dx) <= 9 && std::abs(dy) <= 9 && (std::abs(dx) >= 7 || std::abs(dy) >= 7);
      return frame || (dx <= 0 && std::abs(dx) <= 9 && std::abs(dy) <= 9);
    };
  return [](double, double) { return false; };
}

// A button plate with its mark: dark blue, lit orange.
bool WriteButton(const std::filesystem::path& path, int w, int h, const std::string& mark, bool lit) {
  const Mark m = MarkOf(mark);
  const Rgba plate = lit ? Rgba{0xE0, 0x70, 0x10, 255} : Rgba{0x28, 0x34, 0x58, 255};
  return Write(path, w, h, [&](int x, int y) {
    return m(x - (w - 1) / 2.0, y - (h - 1) / 2.0) ? Rgba{255, 255, 255, 255} : Bar(x, y, w, h, plate);
  });
}

// A button plate with a word (white), the way WriteButton draws a mark.
bool WriteWordButton(const std::filesystem::path& path, int w, int h, const std::string& word, bool lit, int size) {
  const Rgba plate = lit ? Rgba{0xE0, 0x70, 0x10, 255} : Rgba{0x28, 0x34, 0x58, 255};
  const tools::TextMask mask(word, 3, 2, w - 6, h - 4, size, 9);
  return Write(path, w, h, [&](int x, int y) { return mask.Over(x, y, Bar(x, y, w, h, plate), {255, 255, 255, 255}); });
}

// A question's plate (w x h, an orange frame) with its words over the upper
// part, where no answer button stands, as far in from both sides as the
// close button in the corner.
bool WriteQuestionPlate(const std::filesystem::path& path, int w, int h, const std::string& words, int wordsHeight) {
  // Clear of the close button in the upper right corner.
  const tools::TextMask mask(words, 56, 16, w - 112, wordsHeight, 26, 14);
  return Write(path, w, h, [&](int x, int y) {
    const bool edge = x < 3 || y < 3 || x >= w - 3 || y >= h - 3;
    if (edge) return Rgba{0xE0, 0x70, 0x10, 255};
    return mask.Over(x, y, Rgba{0x18, 0x20, 0x38, 235}, {255, 255, 255, 255});
  });
}

// The system menu's pictures (system/menu/).
bool WriteMenuPictures(const std::filesystem::path& data) {
  const std::filesystem::path menu = data / "system/menu";
  bool ok = Write(menu / "strip.png", 1280, 48, [](int x, int y) {
    if (y == 47) return Rgba{0xE0, 0x70, 0x10, 255};  // an orange edge
    (void)x;
    return Rgba{0x10, 0x14, 0x24, 200};
  });
  // The strip's buttons, each with its word.
  const struct {
    const char* name;
    const char* word;
  } strip[] = {{"save", "SAVE"},       {"load", "LOAD"},          {"quicksave", "Q.SAVE"},  {"quickload", "Q.LOAD"},
               {"config", "SETTINGS"}, {"backlog", "LOG"},        {"auto", "AUTO"},         {"skip", "SKIP"},
               {"systemmenu", "MENU"}, {"soundvolume", "VOLUME"}, {"alphavolume", "SHADE"}, {"emergency", "HIDE"},
               {"quit", "QUIT"},       {"title", "TITLE"}};
  for (const auto& b : strip) {
    ok &= WriteWordButton(menu / (std::string(b.name) + ".png"), 64, 32, b.word, false, 14);
    ok &= WriteWordButton(menu / (std::string(b.name) + "_over.png"), 64, 32, b.word, true, 14);
  }
  // The lit skip and auto buttons, drawn over theirs while the mode is on:
  // a yellow frame and the word in yellow.
  for (const auto& b : {strip[6], strip[7]}) {
    const tools::TextMask mask(b.word, 3, 2, 58, 28, 14, 9);
    ok &= Write(menu / (std::string(b.name) + "_on.png"), 64, 32, [&](int x, int y) {
      const bool frame = x < 2 || y < 2 || x >= 62 || y >= 30;
      return mask.Over(x, y, frame ? Rgba{0xFF, 0xD0, 0x40, 255} : Rgba{0, 0, 0, 0}, {0xFF, 0xD0, 0x40, 255});
    });
  }
  ok &= Write(menu / "slider_track.png", 24, 120, [](int x, int y) {
    const bool edge = x == 0 || y == 0 || x == 23 || y == 119;
    return edge ? Rgba{0xE0, 0xE8, 0xF0, 255} : Rgba{0x10, 0x14, 0x24, 220};
  });
  ok &= Write(menu / "slider_bar.png", 24, 4, [](int x, int) {
    return x >= 6 && x <= 17 ? Rgba{0xE0, 0x70, 0x10, 255} : Rgba{0, 0, 0, 0};
  });
  ok &= Write(menu / "slider_cursor.png", 24, 10, [](int x, int y) {
    return Bar(x, y, 24, 10, {0xF0, 0xF0, 0xF0, 255});
  });
  // The tips shown under a button while the pointer rests on it: its name
  // in white block letters on a dark plate with an orange edge.
  const struct {
    const char* file;
    const char* words;
  } tips[] = {{"save", "SAVE"},
              {"load", "LOAD"},
              {"quicksave", "QUICK SAVE"},
              {"quickload", "QUICK LOAD"},
              {"config", "SETTINGS"},
              {"backlog", "BACKLOG"},
              {"auto", "AUTO"},
              {"skip", "SKIP"},
              {"soundvolume", "VOLUME"},
              {"alphavolume", "WINDOW"},
              {"emergency", "COVER"}};
  for (const auto& t : tips) {
    const std::string words = t.words;
    const int w = tools::BlockTextWidth(words, 2) + 16, h = 24;
    ok &= Write(menu / ("tip_" + std::string(t.file) + ".png"), w, h, [&](int x, int y) {
      if (tools::OnBlockText(words, 8, 5, 2, x, y)) return Rgba{255, 255, 255, 255};
      if (x == 0 || y == 0 || x == w - 1 || y == h - 1) return Rgba{0xE0, 0x70, 0x10, 255};
      return Rgba{0x10, 0x14, 0x24, 230};
    });
  }
  // The hint: an arrow pointing up at the strip.
  ok &= Write(menu / "hint.png", 32, 32, [](int x, int y) {
    const double dx = x - 15.5;
    const bool head = y >= 2 && y <= 14 && std::abs(dx) <= (y - 2) * 0.8;
    const bool stem = y > 14 && y <= 29 && std::abs(dx) <= 3;
    return head || stem ? Rgba{0xFF, 0xD0, 0x40, 230} : Rgba{0, 0, 0, 0};
  });
  // The confirmations: a plate with the question in words, and yes, no,
  // close; the system-menu dialog's plate with its heading and its bars.
  for (const char* q : {"quicksave", "quickload", "quit", "title"})
    ok &= WriteQuestionPlate(menu / (std::string("dialog_") + q + ".png"), 480, 200,
                             tools::QuestionWords(std::string(q) == "quit" ? "exit" : q), 100);
  ok &= WriteQuestionPlate(menu / "dialog_systemmenu.png", 480, 360, "MENU", 100);
  for (const char* name : {"yes", "no"}) {
    const std::string word = std::string(name) == "yes" ? "YES" : "NO";
    ok &= WriteWordButton(menu / (std::string("dialog_") + name + ".png"), 120, 40, word, false, 20);
    ok &= WriteWordButton(menu / (std::string("dialog_") + name + "_over.png"), 120, 40, word, true, 20);
  }
  ok &= WriteButton(menu / "dialog_close.png", 32, 32, "close", false);
  ok &= WriteButton(menu / "dialog_close_over.png", 32, 32, "close", true);
  const struct {
    const char* name;
    const char* word;
  } bars[] = {{"title", "TITLE"}, {"save", "SAVE"}, {"load", "LOAD"}, {"config", "SETTINGS"}, {"quit", "QUIT"}};
  for (const auto& b : bars) {
    ok &= WriteWordButton(menu / (std::string("dialog_") + b.name + "_bar.png"), 200, 44, b.word, false, 22);
    ok &= WriteWordButton(menu / (std::string("dialog_") + b.name + "_bar_over.png"), 200, 44, b.word, true, 22);
  }
  // The emergency cover: a plain spreadsheet.
  ok &= Write(menu / "emergency_cover.png", 1280, 720, [](int x, int y) {
    if (y < 28) return Rgba{0x30, 0x60, 0x40, 255};                                          // the title bar
    if (y < 56) return y == 55 ? Rgba{0xA0, 0xA0, 0xA0, 255} : Rgba{0xEC, 0xEC, 0xEC, 255};  // the tool bar
    if (x < 40) return (y - 56) % 24 == 23 ? Rgba{0xB0, 0xB0, 0xB0, 255} : Rgba{0xE4, 0xE4, 0xE4, 255};
    if ((y - 56) % 24 == 23 || (x - 40) % 96 == 95) return Rgba{0xD0, 0xD4, 0xD8, 255};
    // A few filled cells of "figures".
    const int row = (y - 56) / 24, col = (x - 40) / 96;
    const int cx = (x - 40) % 96, cy = (y - 56) % 24;
    if (row > 0 && row < 18 && col < 6 && (row * 7 + col * 3) % 5 != 0 && cy >= 8 && cy <= 14 && cx >= 50 && cx <= 88 &&
        (cx / 6) % 2 == 0)
      return Rgba{0x30, 0x30, 0x30, 255};
    return Rgba{0xFF, 0xFF, 0xFF, 255};
  });
  return ok;
}

// A rounded plate of w x h with a 2-dot light border.
Rgba Plate(int x, int y, int w, int h, Rgba fill, Rgba border) {
  const int r = 10;
  const int cx = x < r ? r : (x >= w - r ? w - r - 1 : x);
  const int cy = y < r ? r : (y >= h - r ? h - r - 1 : y);
  const double d = std::hypot(x - cx, y - cy);
  if (d > r) return {0, 0, 0, 0};
  const bool edge = d > r - 2 || x < 2 || y < 2 || x >= w - 2 || y >= h - 2;
  return edge ? border : fill;
}

// The save and load screen: two screen bases (save blue, load green), the
// card plates of empty, used and autosave slots with a lit variant, the
// delete icon, the page and back buttons, the four confirm dialogs and
// their yes and no buttons.
bool SaveLoadPictures(const std::filesystem::path& data) {
  const std::filesystem::path dir = data / "system/saveload";
  bool ok = true;
  for (const bool load : {false, true}) {
    const Rgba band = load ? Rgba{0x20, 0x70, 0x48, 255} : Rgba{0x20, 0x48, 0x90, 255};
    const tools::TextMask heading(
        load ? "LOAD  \xe2\x80\x94  pick a card to load it" : "SAVE  \xe2\x80\x94  pick a card to save into it", 80, 14,
        900, 52, 36, 20, true);
    ok &= Write(dir / (load ? "load_base.png" : "save_base.png"), 1280, 720, [band, &heading](int x, int y) {
      if (y < 80) return y >= 76 ? Rgba{0xE0, 0xE8, 0xF0, 255} : heading.Over(x, y, band, {255, 255, 255, 255});
      const bool stripe = (x + y) % 64 < 2;
      return stripe ? Rgba{0x28, 0x2C, 0x38, 235} : Rgba{0x14, 0x16, 0x20, 235};
    });
  }
  struct Card {
    const char* name;
    Rgba fill, border;
  };
  const Card cards[] = {{"card_empty", {0x24, 0x28, 0x34, 230}, {0x60, 0x68, 0x78, 255}},
                        {"card_data", {0x30, 0x40, 0x60, 240}, {0xC0, 0xD0, 0xE8, 255}},
                        {"card_auto", {0x50, 0x38, 0x20, 240}, {0xF0, 0xC0, 0x60, 255}}};
  for (const Card& c : cards) {
    ok &= Write(dir / (std::string(c.name) + ".png"), 340, 220,
                [c](int x, int y) { return Plate(x, y, 340, 220, c.fill, c.border); });
    // Lit: a warm glow frame laid over the plate.
    ok &= Write(dir / (std::string(c.name) + "_over.png"), 340, 220, [](int x, int y) {
      const int d = std::min(std::min(x, 339 - x), std::min(y, 219 - y));
      return d < 6 ? Rgba{0xFF, 0xB0, 0x40, 255 - d * 30} : Rgba{0xFF, 0xC0, 0x60, 24};
    });
  }
  for (const bool lit : {false, true}) {
    const Rgba plate = lit ? Rgba{0xE0, 0x70, 0x10, 255} : Rgba{0x30, 0x34, 0x40, 255};
    ok &= Write(dir / (lit ? "dustbox_over.png" : "dustbox.png"), 32, 32, [lit](int x, int y) {
      const bool lid = y >= 6 && y <= 8 && x >= 5 && x <= 26;
      const bool handle = y >= 3 && y <= 5 && x >= 12 && x <= 19;
      const bool body = y >= 10 && y <= 28 && x >= 8 && x <= 23 && !(y <= 26 && (x == 12 || x == 16 || x == 20));
      if (lid || handle || body) return lit ? Rgba{0xFF, 0x90, 0x70, 255} : Rgba{0xE0, 0xE0, 0xE8, 255};
      return Rgba{0, 0, 0, 0};
    });
    const char* suffix = lit ? "_over.png" : ".png";
    // The page and back buttons, the answers: their words.
    const struct {
      const char* name;
      const char* word;
      int w, h;
    } buttons[] = {{"prev", "\xe2\x86\x90 PAGE", 120, 48},
                   {"next", "PAGE \xe2\x86\x92", 120, 48},
                   {"back", "BACK", 120, 48},
                   {"yes", "YES", 160, 56},
                   {"no", "NO", 160, 56}};
    for (const auto& b : buttons) {
      const std::string name = b.name;
      const Rgba white{255, 255, 255, 255};
      if (name == "yes" || name == "no") {
        // The answers' words white and large beside their mark (a ring,
        // a cross), which is green or red on the plain plate and white on
        // the lit one: pale green and red words were hard to read on the
        // grey, and on the lit orange hardly at all.
        const Mark m = MarkOf(name);
        const tools::TextMask words(b.word, 48, 2, b.w - 56, b.h - 4, 28, 12);
        const Rgba markInk = lit ? white : (name == "yes" ? Rgba{0x70, 0xE8, 0x80, 255} : Rgba{0xFF, 0x78, 0x78, 255});
        ok &= Write(dir / (name + suffix), b.w, b.h, [&](int x, int y) {
          if (m(x - 28.0, y - (b.h - 1) / 2.0)) return markInk;
          return words.Over(x, y, Bar(x, y, b.w, b.h, plate), white);
        });
        continue;
      }
      const tools::TextMask mask(b.word, 3, 2, b.w - 6, b.h - 4, 22, 10);
      ok &= Write(dir / (name + suffix), b.w, b.h,
                  [&](int x, int y) { return mask.Over(x, y, Bar(x, y, b.w, b.h, plate), white); });
    }
  }
  // The dialogs: a plate with the question in words.
  for (const char* d : {"save", "load", "overwrite", "delete"}) {
    const tools::TextMask mask(tools::QuestionWords(d), 24, 16, 432, 100, 26, 14);
    ok &= Write(dir / (std::string("dialog_") + d + ".png"), 480, 200, [&mask](int x, int y) {
      const Rgba p = Plate(x, y, 480, 200, {0x1C, 0x22, 0x30, 245}, {0xE0, 0xE8, 0xF0, 255});
      return p.a == 0 ? p : mask.Over(x, y, p, {0xF0, 0xF0, 0xF8, 255});
    });
  }
  return ok;
}

}  // namespace

#include "tools/screen_pictures.h"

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
  ok &= WriteMenuPictures(data);
  ok &= SaveLoadPictures(data);
  ok &= SettingsPictures(data);
  return ok ? 0 : 1;
}
