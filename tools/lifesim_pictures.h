// The sample's life-simulation material, drawn here and written under the
// data folder by scene_pictures: the date plate with its day numbers, the
// money plates (with the money panel's calendar leaf, its days-left numbers
// and both amount digit sets), the hanging calendar page and its date card, the month sheet for April and its today
// mark, a status bar (frame, fill, the three digit sets and the pop-up
// digits with their signs), the schedule screen (panels, cursor, prompts,
// group and command buttons, slot pictures, OK and Clear), the shop (its
// backgrounds, buttons, page digits, card kinds, marks and price icon) and
// the shop's item list. Pictures are plain shapes and seven-segment digits;
// the buttons, commands, prompts and slots carry their words
// (tools/picture_text.h). All of them are ours.
#pragma once
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "tools/picture_text.h"
#include "tools/picture_writer.h"

namespace tools {

inline bool LifeSimWrite(const std::filesystem::path& p, int w, int h, const std::function<Rgba(int, int)>& dot) {
  return WritePng("scene_pictures", p, w, h, dot);
}

// A rounded plate with a light frame.
inline std::function<Rgba(int, int)> Plate(int w, int h, Rgba fill, Rgba frame, int dots = 0, Rgba dot = {}) {
  return [=](int x, int y) -> Rgba {
    const int edge = std::min({x, y, w - 1 - x, h - 1 - y});
    const int r = 10;
    const int cx = x < r ? r - x : x > w - 1 - r ? x - (w - 1 - r) : 0;
    const int cy = y < r ? r - y : y > h - 1 - r ? y - (h - 1 - r) : 0;
    if (cx * cx + cy * cy > r * r) return {0, 0, 0, 0};
    if (edge < 3) return frame;
    // `dots` round marks across the middle tell the buttons apart.
    for (int i = 0; i < dots; ++i) {
      const int mx = w * (i + 1) / (dots + 1), my = h / 2;
      if ((x - mx) * (x - mx) + (y - my) * (y - my) <= 25) return dot;
    }
    return fill;
  };
}

// A plate with its words (in `ink`) over it: the words fill the plate less
// a margin of `margin` dots.
inline std::function<Rgba(int, int)> Worded(const std::function<Rgba(int, int)>& plate, int w, int h,
                                            const std::string& words, int size, Rgba ink, int margin = 6) {
  const auto mask = std::make_shared<TextMask>(words, margin, margin, w - 2 * margin, h - 2 * margin, size, 9);
  return [plate, mask, ink](int x, int y) {
    const Rgba under = plate(x, y);
    return under.a == 0 ? under : mask->Over(x, y, under, ink);
  };
}

// Seven-segment digit d (0..9), or '+' (10) and '-' (11), in w x h.
inline bool SegmentOn(int d, int x, int y, int w, int h) {
  static const int kSegments[10] = {0x3f, 0x06, 0x5b, 0x4f, 0x66, 0x6d, 0x7d, 0x07, 0x7f, 0x6f};
  const int t = std::max(2, w / 6), m = h / 2;
  const bool top = y < t, mid = std::abs(y - m) < t / 2 + 1, bottom = y >= h - t;
  const bool left = x < t, right = x >= w - t, upper = y < m, lower = y >= m;
  if (d == 10) return (mid && x > t && x < w - t) || (std::abs(x - w / 2) < t / 2 + 1 && std::abs(y - m) < w / 2 - t);
  if (d == 11) return mid && x > t && x < w - t;
  const int s = kSegments[d];
  return ((s & 1) && top) || ((s & 2) && right && upper) || ((s & 4) && right && lower) || ((s & 8) && bottom) ||
         ((s & 16) && left && lower) || ((s & 32) && left && upper) || ((s & 64) && mid);
}

inline bool WriteDigits(const std::filesystem::path& folder, int w, int h, Rgba ink, bool signs) {
  bool ok = true;
  for (int d = 0; d < (signs ? 12 : 10); ++d) {
    const std::string name = d < 10 ? std::to_string(d) : d == 10 ? "+" : "-";
    ok &= LifeSimWrite(folder / (name + ".png"), w, h, [=](int x, int y) -> Rgba {
      return SegmentOn(d, x, y, w, h) ? ink : Rgba{0, 0, 0, 0};
    });
  }
  return ok;
}

inline bool WriteLifeSimPictures(const std::filesystem::path& data) {
  const std::filesystem::path parts = data / "Parts";
  const Rgba white{250, 250, 245, 255}, navy{30, 50, 90, 230}, cream{255, 246, 225, 255};
  bool ok = true;
  // Date and money plates.
  ok &= LifeSimWrite(parts / "calendar/base.png", 220, 150, Plate(220, 150, navy, white));
  // The date plate's numbers 1..31 (the day's, and the month's by the same
  // pictures): two light digits each. The weekday has no picture of its
  // own, so the panel writes it.
  for (int n = 1; n <= 31; ++n) {
    char name[32];
    std::snprintf(name, sizeof name, "calendar/day_%02d.png", n);
    ok &= LifeSimWrite(parts / name, 40, 32, [n](int x, int y) -> Rgba {
      const int digit = x < 20 ? n / 10 : n % 10;
      const int dx = x < 20 ? x - 2 : x - 22;
      if (x < 20 && n < 10) return {0, 0, 0, 0};  // one digit: no leading zero
      return dx >= 0 && dx < 16 && y >= 3 && y < 29 && SegmentOn(digit, dx, y - 3, 16, 26) ? Rgba{255, 236, 170, 255}
                                                                                           : Rgba{0, 0, 0, 0};
    });
  }
  ok &= LifeSimWrite(parts / "money/status_money_nocalendar.png", 340, 160,
                     Plate(340, 160, {60, 50, 20, 220}, {255, 220, 120, 255}));
  ok &=
      LifeSimWrite(parts / "money/status_money2.png", 340, 88, Plate(340, 88, {60, 50, 20, 220}, {255, 220, 120, 255}));
  // The calendar leaf pinned on the money plate's top left corner: a red
  // band with two rings over a white sheet; the days-left number shows on
  // the sheet. The panel draws the leaf 64 dots left of and above the
  // plate, where it hung over the face of a character standing on the
  // right (the second scene's): the leaf and its numbers stand kLeafShift
  // dots into their pictures, over the plate's corner.
  constexpr int kLeafShift = 64;
  ok &= LifeSimWrite(parts / "money/status_money_calendar.png", 104 + kLeafShift, 104, [](int px, int y) -> Rgba {
    const int x = px - kLeafShift;
    if (x < 0) return {0, 0, 0, 0};
    for (int rx : {30, 74})
      if ((x - rx) * (x - rx) + (y - 10) * (y - 10) <= 25) return {90, 90, 100, 255};
    if (y < 8) return {0, 0, 0, 0};
    if (std::min({x, y - 8, 103 - x, 103 - y}) < 2) return {120, 120, 120, 255};
    if (y < 40) return {200, 60, 60, 255};
    return {252, 250, 240, 255};
  });
  // The days-left numbers 1..31, two dark digits each.
  for (int n = 1; n <= 31; ++n) {
    char name[32];
    std::snprintf(name, sizeof name, "money/day_%02d.png", n);
    ok &= LifeSimWrite(parts / name, 40 + kLeafShift, 36, [n](int px, int y) -> Rgba {
      const int x = px - kLeafShift;
      if (x < 0) return {0, 0, 0, 0};
      const int digit = x < 20 ? n / 10 : n % 10;
      const int dx = x < 20 ? x - 2 : x - 22;
      if (x < 20 && n < 10) return {0, 0, 0, 0};  // one digit: no leading zero
      return dx >= 0 && dx < 16 && SegmentOn(digit, dx, y - 4, 16, 28) && y >= 4 && y < 32 ? Rgba{40, 40, 60, 255}
                                                                                           : Rgba{0, 0, 0, 0};
    });
  }
  // The hanging page: a tear-off sheet with two rings; its date card.
  ok &= LifeSimWrite(parts / "calendar/hanging_page.png", 200, 240, [](int x, int y) -> Rgba {
    for (int rx : {60, 140})
      if ((x - rx) * (x - rx) + (y - 14) * (y - 14) <= 64) return {90, 90, 100, 255};
    if (y < 24) return {0, 0, 0, 0};
    if (y < 70) return {200, 60, 60, 255};
    // A window in the sheet where the date card shows through.
    if (x >= 36 && x < 164 && y >= 96 && y < 224) return {0, 0, 0, 0};
    return std::min({x, y - 24, 199 - x, 239 - y}) < 2 ? Rgba{120, 120, 120, 255} : Rgba{252, 250, 240, 255};
  });
  ok &= LifeSimWrite(parts / "calendar/hanging_date.png", 120, 120, [](int x, int y) -> Rgba {
    const bool one = x >= 52 && x < 68 && y >= 20 && y < 100;
    return one ? Rgba{40, 40, 60, 255} : Rgba{0, 0, 0, 0};
  });
  // The April sheet: 7 x 6 cells of 99 x 65 from (231, 246) inside the page.
  ok &= LifeSimWrite(parts / "calendar/calendar_4.png", 1000, 660, [](int x, int y) -> Rgba {
    if (std::min({x, y, 999 - x, 659 - y}) < 4) return {90, 110, 150, 255};
    if (y < 200) return {120, 170, 110, 255};  // a spring meadow across the top
    if (x >= 231 && x < 231 + 7 * 99 && y >= 246 && y < 246 + 6 * 65 && ((x - 231) % 99 == 0 || (y - 246) % 65 == 0))
      return {170, 180, 200, 255};
    return {250, 250, 245, 255};
  });
  ok &= LifeSimWrite(parts / "calendar/calendar_today.png", 99, 65, [](int x, int y) -> Rgba {
    return std::min({x, y, 98 - x, 64 - y}) < 4 ? Rgba{230, 80, 80, 255} : Rgba{0, 0, 0, 0};
  });
  // Status bar.
  ok &= LifeSimWrite(parts / "lifebar/bar_frame.png", 320, 60, Plate(320, 60, {20, 30, 40, 200}, white));
  ok &= LifeSimWrite(parts / "lifebar/status_bar.png", 276, 18, [](int, int y) -> Rgba {
    return {80, 200 - y * 4, 120, 255};
  });
  // The money panels' amounts: gold money, red repayment.
  ok &= WriteDigits(parts / "figure/g", 18, 26, {255, 220, 120, 255}, false);
  ok &= WriteDigits(parts / "figure/r", 18, 26, {255, 140, 120, 255}, false);
  ok &= WriteDigits(parts / "figure/gb", 14, 20, white, false);
  ok &= WriteDigits(parts / "figure/q", 12, 16, {255, 220, 120, 255}, false);
  ok &= WriteDigits(parts / "figure/up", 14, 20, {120, 255, 140, 255}, true);
  ok &= WriteDigits(parts / "figure/down", 14, 20, {255, 120, 120, 255}, true);
  // Schedule screen.
  const std::filesystem::path s = parts / "schedule";
  ok &= LifeSimWrite(s / "schedule_input.png", 896, 300, Plate(896, 300, cream, {200, 150, 90, 255}));
  ok &= LifeSimWrite(s / "schedule_waku.png", 110, 130, [](int x, int y) -> Rgba {
    return std::min({x, y, 109 - x, 129 - y}) < 5 ? Rgba{255, 170, 40, 255} : Rgba{0, 0, 0, 0};
  });
  ok &= LifeSimWrite(s / "title_schedule.png", 512, 60,
                     Worded(Plate(512, 60, {200, 120, 60, 255}, white), 512, 60, "This week's plans", 30, white));
  ok &=
      LifeSimWrite(s / "message_schedule.png", 300, 40,
                   Worded(Plate(300, 40, {90, 120, 180, 230}, white), 300, 40, "Pick a plan for each day", 20, white));
  ok &= LifeSimWrite(s / "message_korede.png", 300, 40,
                     Worded(Plate(300, 40, {200, 100, 60, 230}, white), 300, 40, "Is this week all right?", 20, white));
  const Rgba groupColours[5] = {
      {80, 120, 220, 255}, {230, 150, 40, 255}, {200, 80, 160, 255}, {80, 180, 100, 255}, {150, 100, 220, 255}};
  // The command frame carries the five group labels (at 32 + 113 g, 0 of
  // the frame, which the screen draws at 192, 450); a group button is the
  // lit label that glows over it while the pointer is on it. It reaches
  // down to hold the caption of the command under the pointer (two lines
  // of 26 dots from 630 on), which ran below the panel over the hills.
  // Opaque, as the plans panel: the day's panels under them do not show through.
  constexpr int kFrameH = 262;
  const auto frame = Plate(896, kFrameH, {250, 235, 210, 255}, {200, 150, 90, 255});
  const char* groupWords[5] = {"STUDY", "WORK", "HOSTING", "REST", "LESSONS"};
  std::function<Rgba(int, int)> labels[5];
  for (int g = 0; g < 5; ++g)
    labels[g] = Worded(Plate(104, 48, groupColours[g], white), 104, 48, groupWords[g], 17, white);
  ok &= LifeSimWrite(s / "command_flame.png", 896, kFrameH, [&](int x, int y) -> Rgba {
    for (int g = 0; g < 5; ++g)
      if (x >= 32 + 113 * g && x < 136 + 113 * g && y < 48) return labels[g](x - 32 - 113 * g, y);
    return frame(x, y);
  });
  const char* groups[5] = {"benkyo", "baito", "settai", "yasumi", "tokubetu"};
  const char* names[5][4] = {{"study_1", "study_2", "study_3", "study_4"},
                             {"work_1", "work_2", "work_3", "work_4"},
                             {"reception", "reception2", "reception3", "reception4"},
                             {"rest", "rest2", nullptr, nullptr},
                             {"lesson", "lesson2", "lesson3", "lesson4"}};
  for (int g = 0; g < 5; ++g) {
    const Rgba c = groupColours[g];
    const Rgba lit{std::min(255, c.r + 60), std::min(255, c.g + 60), std::min(255, c.b + 60), 255};
    ok &= LifeSimWrite(s / ("command_b_" + std::string(groups[g]) + ".png"), 104, 48,
                       Worded(Plate(104, 48, lit, {255, 255, 160, 255}), 104, 48, groupWords[g], 17, white));
    for (int i = 0; i < 4; ++i) {
      if (!names[g][i]) continue;
      const std::string n = names[g][i];
      // The command's words: its group and its step ("STUDY 2").
      const std::string words = std::string(groupWords[g]) + "\n" + std::to_string(i + 1);
      ok &= LifeSimWrite(s / ("icon_" + n + ".png"), 100, 100,
                         Worded(Plate(100, 100, c, white), 100, 100, words, 18, white));
      ok &= LifeSimWrite(s / ("icon_" + n + "_over.png"), 100, 100,
                         Worded(Plate(100, 100, lit, {255, 255, 160, 255}), 100, 100, words, 18, white));
      ok &= LifeSimWrite(
          s / ("schedule_" + n + ".png"), 106, 60,
          Worded(Plate(106, 60, cream, c), 106, 60, std::string(groupWords[g]) + " " + std::to_string(i + 1), 15, c));
    }
  }
  ok &= LifeSimWrite(s / "schedule_button_ok.png", 200, 50,
                     Worded(Plate(200, 50, {60, 160, 90, 255}, white), 200, 50, "OK", 24, white));
  ok &= LifeSimWrite(s / "schedule_button_ok_over.png", 200, 50,
                     Worded(Plate(200, 50, {90, 210, 120, 255}, white), 200, 50, "OK", 24, white));
  ok &= LifeSimWrite(s / "schedule_button_clear.png", 200, 50,
                     Worded(Plate(200, 50, {160, 80, 70, 255}, white), 200, 50, "CLEAR", 24, white));
  ok &= LifeSimWrite(s / "schedule_button_clear_over.png", 200, 50,
                     Worded(Plate(200, 50, {210, 110, 90, 255}, white), 200, 50, "CLEAR", 24, white));
  // Shop (its page opaque: the panels under it do not show through).
  const std::filesystem::path it = parts / "item";
  ok &= LifeSimWrite(it / "itemshop.png", 1280, 720, [](int x, int y) -> Rgba {
    if (std::min({x - 60, y - 40, 1219 - x, 679 - y}) < 0) return {0, 0, 0, 120};
    return std::min({x - 60, y - 40, 1219 - x, 679 - y}) < 6 ? Rgba{200, 150, 90, 255} : Rgba{250, 238, 215, 255};
  });
  ok &= LifeSimWrite(it / "item.png", 1280, 720, [](int x, int y) -> Rgba {
    if (std::min({x - 60, y - 40, 1219 - x, 679 - y}) < 0) return {0, 0, 0, 120};
    return std::min({x - 60, y - 40, 1219 - x, 679 - y}) < 6 ? Rgba{90, 130, 200, 255} : Rgba{230, 238, 250, 255};
  });
  // The shop's grid puts its cards 510 apart from x 170 and its back button
  // at 544, 495, in the third row: cards up to 370 wide and a button up to
  // 130 wide leave the button between the row's two cards.
  ok &= LifeSimWrite(it / "back_game.png", 130, 44,
                     Worded(Plate(130, 44, {120, 80, 60, 255}, white), 130, 44, "BACK TO THE DAY", 13, white));
  ok &= LifeSimWrite(it / "button_left.png", 40, 40, [](int x, int y) -> Rgba {
    return x >= std::abs(y - 20) + 6 && x < 34 ? Rgba{200, 120, 60, 255} : Rgba{0, 0, 0, 0};
  });
  ok &= LifeSimWrite(it / "button_right.png", 40, 40, [](int x, int y) -> Rgba {
    return 39 - x >= std::abs(y - 20) + 6 && x >= 6 ? Rgba{200, 120, 60, 255} : Rgba{0, 0, 0, 0};
  });
  ok &= WriteDigits(it, 12, 18, {90, 60, 40, 255}, false);
  const char* kinds[6] = {"recovery", "training", "reception", "sell", "special", "key"};
  const Rgba kindColours[6] = {{255, 240, 240, 255}, {240, 245, 255, 255}, {255, 240, 250, 255},
                               {245, 245, 235, 255}, {255, 250, 225, 255}, {240, 240, 240, 255}};
  for (int k = 0; k < 6; ++k)
    ok &= LifeSimWrite(it / ("item_" + std::string(kinds[k]) + ".png"), 370, 160,
                       Plate(370, 160, kindColours[k], {200, 150, 90, 255}));
  // At 256 on the card: 110 wide ends inside it.
  ok &= LifeSimWrite(it / "icon_price.png", 110, 36, Plate(110, 36, {255, 250, 200, 255}, {220, 190, 80, 255}));
  ok &= LifeSimWrite(it / "soldout.png", 200, 60,
                     Worded(Plate(200, 60, {220, 60, 60, 220}, white), 200, 60, "SOLD OUT", 26, white));
  ok &= LifeSimWrite(it / "notuse.png", 120, 40,
                     Worded(Plate(120, 40, {120, 120, 120, 220}, white), 120, 40, "NOT NOW", 16, white));
  const Rgba charms[3] = {{240, 120, 120, 255}, {120, 200, 120, 255}, {120, 140, 240, 255}};
  const char* charmNames[3] = {"icon_tolva.png", "icon_surelo.png", "icon_bepta.png"};
  for (int i = 0; i < 3; ++i)
    ok &= LifeSimWrite(it / charmNames[i], 24, 24, [c = charms[i]](int x, int y) -> Rgba {
      return (x - 12) * (x - 12) + (y - 12) * (y - 12) <= 121 ? c : Rgba{0, 0, 0, 0};
    });
  // The shop's item list (Shift-JIS): id, price, kind, charms, name, description.
  std::ofstream list(it / "items.txt", std::ios::binary);
  list << "# id,price,kind,flags,name,description\r\n"
          "1,300,0,1,\x82\xa8\x92\x83,\x82\xd9\x82\xc1\x82\xc6\x82\xb7\x82\xe9\x88\xea\x94\x74\x81\x42\r\n"
          "2,1250,1,2,\x8e\x51\x8d\x6c\x8f\x91,"
          "\x82\xa0\x82\xbd\x82\xdc\x82\xaa\x97\xc7\x82\xad\x82\xc8\x82\xe9\x96\x7b\x81\x42\r\n"
          "3,800,5,4,\x82\xca\x82\xa2\x82\xae\x82\xe9\x82\xdd,"
          "\x82\xd3\x82\xed\x82\xd3\x82\xed\x82\xcc\x97\x46\x82\xbe\x82\xbf\x81\x42\r\n"
          "4,500,0,3,\x89\xd4\x91\xa9,\x82\xab\x82\xea\x82\xa2\x82\xc8\x89\xd4\x81\x42\r\n"
          "5,2000,6,0,\x8c\xc3\x82\xa2\x8c\xae,\x82\xc7\x82\xb1\x82\xa9\x82\xcc\x94\xe0\x82\xcc\x8c\xae\x81\x42\r\n";
  ok &= static_cast<bool>(list);
  return ok;
}

}  // namespace tools
