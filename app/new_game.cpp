#include "app/new_game.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <system_error>
#include <vector>

#include "lib/base/file_path.h"
#include "lib/image/image_save.h"
#include "media_objects/text_transcode.h"

namespace {

namespace fs = std::filesystem;

constexpr int kWidth = 1280;
constexpr int kHeight = 720;

// The texts are written here in UTF-8; the definition file and the scenario
// are stored as Shift-JIS with CR LF line ends, as the engine reads them.
constexpr char kDefinition[] = R"(<?xml version="1.0" encoding="Shift_JIS"?>
<game>
  <title>new game</title>
  <windowtitle>new game</windowtitle>
  <description>a game made with zorbe --new</description>
  <datafolder>data</datafolder>
  <save folder="\newgame\" extension="sav"/>
  <setting>
    <system file="system.xml"/>
    <menu file="menu.xml"/>
    <dialog file="dialog.xml"/>
    <config file="config.xml"/>
    <backlog file="backlog.xml"/>
    <script file="script.xml"/>
  </setting>
  <screen width="1280" height="720" bpp="32" fps="60"/>
  <version>100</version>
</game>
)";

constexpr char kSystem[] = R"(<?xml version="1.0" encoding="UTF-8"?>
<!-- The system settings: the scenario files in order, the message window
     and its name plate, and the choice bars. See docs/authoring.md. -->
<script>
  <scenario>scenario\start.txt</scenario>
</script>
<name x="24" y="-44" mark="【" default="system\name_plate.png" textx="20" texty="8" fontsize="24" color="#FFFFFF"/>
<messagewindow file="system\message_window.png" x="40" y="520" width="1200" height="180">
  <font x="40" y="36" width="1120" height="120" size="28" color="#FFFFFF" edgecolor="#000000"/>
  <prompt file="system\prompt.png" x="1160" y="140"/>
</messagewindow>
<select>
  <base x="0" y="0" topx="360" topy="200" stepx="0" stepy="80"/>
  <text x="28" y="12" size="26" color="#FFFFFF"/>
  <bar file="system\bar.png" over="system\bar_on.png"/>
</select>
)";

constexpr char kScenario[] = R"(# The game's first scene. Statements one a line; a 【name】 line before a
# speaker's text; an empty line after each message. See docs/authoring.md.
LABEL TITLE
BGM "bgm\theme.wav"
BG "bg\room.png"
LAYERLOAD 10, "chara\hero.png", 0, 20
VISITS = VISITS + 1

【ヒーロー】
「ようこそ。[VISITS]回目の訪問ですね。」

【ヒーロー】
「ここから、あなたのゲームが始まります。」

SELECT ANSWER, "はじめる", "もう一度聞く"
IF ANSWER = 1 {
GOTO TITLE
}

【ヒーロー】
「では、シナリオを書き始めましょう。」

RESET
)";

using Rgba = DaDor::DotRgba;

bool WritePng(const fs::path& path, int w, int h, const std::function<Rgba(int, int)>& dot) {
  return DaDor::BaseImage_SavePngOfDots(DaDor::File_Utf8ToUtf16(path.string()).c_str(), w, h, dot) == 0;
}

int Mix(int a, int b, double t) { return static_cast<int>(std::lround(a + (b - a) * t)); }

// A rounded box of w x h with a border: the window, the plate, the bars.
std::function<Rgba(int, int)> Panel(int w, int h, Rgba fill, Rgba border, int radius) {
  return [=](int x, int y) -> Rgba {
    const int dx = std::max({radius - x, x - (w - 1 - radius), 0});
    const int dy = std::max({radius - y, y - (h - 1 - radius), 0});
    const double d = std::sqrt(double(dx * dx + dy * dy));
    if (d > radius) return {0, 0, 0, 0};
    const bool edge = d > radius - 2 || x < 2 || y < 2 || x > w - 3 || y > h - 3;
    return edge ? border : fill;
  };
}

// An evening room: a wall in a gradient, a window with the sky, a floor.
Rgba Room(int x, int y) {
  constexpr int kFloorTop = kHeight * 3 / 4, kFloorDepth = kHeight / 4;
  if (y > kFloorTop) return {Mix(120, 70, double(y - kFloorTop) / kFloorDepth), 80, 60, 255};
  if (x > 760 && x < 1120 && y > 120 && y < 420) {
    if (std::abs(x - 940) < 4 || std::abs(y - 270) < 4) return {90, 70, 60, 255};
    const double t = double(y - 120) / 300;
    return {Mix(70, 240, t), Mix(90, 150, t), Mix(170, 110, t), 255};
  }
  const double t = double(y) / kHeight;
  return {Mix(220, 170, t), Mix(200, 150, t), Mix(170, 130, t), 255};
}

// A character's silhouette: a head and a body on transparency.
Rgba Hero(int x, int y) {
  const double hx = x - 150.0, hy = y - 110.0;
  if (hx * hx + hy * hy < 70.0 * 70.0) return {250, 220, 200, 255};
  if (hx * hx + hy * hy < 80.0 * 80.0 && y < 110) return {60, 40, 30, 255};  // hair
  const double half = 60 + (y - 180) * 0.25;
  if (y > 180 && std::abs(x - 150.0) < half) return {70, 110, 190, 255};
  return {0, 0, 0, 0};
}

// The click-to-continue mark: a small white triangle pointing down.
Rgba Prompt(int x, int y) {
  return (y >= 4 && y < 20 && std::abs(x - 12) <= (20 - y) * 10 / 16) ? Rgba{255, 255, 255, 255} : Rgba{0, 0, 0, 0};
}

// The title music: a short phrase of sine notes with soft ends, as 16-bit
// mono PCM in a WAVE file.
std::vector<uint8_t> Melody() {
  constexpr int kRate = 22050;
  const double notes[] = {523.25, 659.25, 783.99, 659.25, 587.33, 698.46, 880.00, 698.46,
                          523.25, 659.25, 783.99, 1046.5, 987.77, 783.99, 659.25, 523.25};
  constexpr int kNoteSamples = kRate / 3;
  std::vector<int16_t> samples;
  for (double f : notes)
    for (int i = 0; i < kNoteSamples; ++i) {
      const double t = double(i) / kRate;
      const double envelope = std::min(1.0, i / 400.0) * std::exp(-3.0 * t);
      samples.push_back(static_cast<int16_t>(9000 * envelope * std::sin(2 * M_PI * f * t)));
    }
  std::vector<uint8_t> out;
  const auto put = [&out](uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
  };
  const uint32_t data = static_cast<uint32_t>(samples.size() * 2);
  out.insert(out.end(), {'R', 'I', 'F', 'F'});
  put(36 + data, 4);
  out.insert(out.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
  put(16, 4);
  put(1, 2);  // PCM
  put(1, 2);  // mono
  put(kRate, 4);
  put(kRate * 2, 4);
  put(2, 2);
  put(16, 2);
  out.insert(out.end(), {'d', 'a', 't', 'a'});
  put(data, 4);
  for (int16_t s : samples) put(static_cast<uint16_t>(s), 2);
  return out;
}

std::string CrLf(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

bool WriteBytes(const fs::path& path, const std::string& bytes) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file << bytes;
  file.close();
  return static_cast<bool>(file);
}

}  // namespace

bool WriteNewGame(const std::string& folder, std::string* error) {
  const auto fail = [error](const std::string& why) {
    if (error) *error = why;
    return false;
  };
  const fs::path root(folder);
  std::error_code ec;
  if (fs::exists(root, ec) && (!fs::is_directory(root, ec) || !fs::is_empty(root, ec)))
    return fail(folder + ": the folder exists and is not empty; name a new folder");
  const fs::path data = root / "data";
  for (const char* sub : {"scenario", "bg", "chara", "bgm", "system"}) {
    fs::create_directories(data / sub, ec);
    if (ec) return fail((data / sub).string() + ": " + ec.message());
  }

  const std::string melody = [] {
    const std::vector<uint8_t> bytes = Melody();
    return std::string(bytes.begin(), bytes.end());
  }();
  const struct {
    fs::path path;
    std::string bytes;
  } texts[] = {
      {root / "zorbe.define", CrLf(Utf8ToSjisString(kDefinition))},
      {data / "system.xml", kSystem},
      {data / "scenario" / "start.txt", CrLf(Utf8ToSjisString(kScenario))},
      {data / "bgm" / "theme.wav", melody},
  };
  for (const auto& t : texts)
    if (!WriteBytes(t.path, t.bytes)) return fail(t.path.string() + ": cannot be written");

  const struct {
    fs::path path;
    int w, h;
    std::function<Rgba(int, int)> dot;
  } pictures[] = {
      {data / "bg" / "room.png", kWidth, kHeight, Room},
      {data / "chara" / "hero.png", 300, 700, Hero},
      {data / "system" / "message_window.png", 1200, 180,
       Panel(1200, 180, {16, 24, 48, 200}, {230, 230, 255, 230}, 16)},
      {data / "system" / "name_plate.png", 240, 40, Panel(240, 40, {170, 60, 100, 230}, {255, 255, 255, 230}, 10)},
      {data / "system" / "prompt.png", 24, 24, Prompt},
      {data / "system" / "bar.png", 560, 56, Panel(560, 56, {30, 40, 80, 210}, {200, 200, 230, 230}, 12)},
      {data / "system" / "bar_on.png", 560, 56, Panel(560, 56, {170, 60, 100, 230}, {255, 255, 255, 255}, 12)},
  };
  for (const auto& p : pictures)
    if (!WritePng(p.path, p.w, p.h, p.dot)) return fail(p.path.string() + ": cannot be written");
  return true;
}
