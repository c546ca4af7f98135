/*
 * Builds a complete starter game on disk from text constants and from functions that compute
 * pictures and sound. A picture is described by a function from a dot's (x, y) to its colour;
 * Panel, Labelled and Sheet return such functions, Room, Hero and Prompt are such functions, and
 * WritePng hands them to the image library. WriteNewGame drives everything: it checks the folder,
 * makes the directories, then writes the texts and the music, the pictures and last the buttons,
 * stopping at the first failure. The settings texts and the picture tables are tied only by file
 * names and sizes, so a change on one side needs the same change on the other.
 */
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
#include "media_objects/text_fit.h"
#include "media_objects/text_transcode.h"

namespace {

namespace fs = std::filesystem;

// The size of the full screen pictures. The same numbers stand as plain text in kDefinition and
// kMenu, and the coordinates in the other settings are laid out for them, so changing the
// constants alone would only resize the pictures.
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

// The coordinates rely on the picture sizes in WriteNewGame. The save cards are 340 x 220 and step
// by 380 x 250, which leaves gaps of 40 and 30; the second row ends at 110 + 250 + 220 = 580,
// above the page buttons at 650. This text is stored as it stands, in UTF-8 with plain line feeds.
constexpr char kSystem[] = R"(<?xml version="1.0" encoding="UTF-8"?>
<!-- システム設定 / The system settings: the scenario files in order, the
     message window and its name plate, the choice bars, the backlog, the
     save and load screens and the system menu. See docs/authoring.md. -->
<script>
  <scenario>scenario\start.txt</scenario>
</script>
<name x="24" y="-44" mark="【" default="system\name_plate.png" textx="20" texty="8" fontsize="24" color="#FFFFFF"/>
<messagewindow file="system\message_window.png" x="40" y="520" width="1200" height="180">
  <font x="40" y="36" width="1120" height="120" size="28" color="#FFFFFF" edgecolor="#000000"/>
  <prompt file="system\prompt.png" x="1160" y="140"/>
  <!-- ウィンドウのボタン / The window's buttons: the backlog and the system
       menu (Escape opens the menu too). -->
  <button>
    <backlog x="940" y="140" normal="system\button_log.png" over="system\button_log_on.png"/>
    <systemmenu x="1040" y="140" normal="system\button_menu.png" over="system\button_menu_on.png"/>
  </button>
</messagewindow>
<select>
  <base x="0" y="0" topx="360" topy="200" stepx="0" stepy="80"/>
  <text x="28" y="12" size="26" color="#FFFFFF"/>
  <bar file="system\bar.png" over="system\bar_on.png"/>
</select>
<!-- バックログ / The backlog: the lines read so far, over the game; the
     wheel or the window's LOG button opens it, BACK or a right click closes it. -->
<backlogwindow x="0" y="0" alpha="1">
  <font x="160" y="48" messagex="200" words="60" size="24" color="#FFFFFF" shadowcolor="#000000"/>
  <back x="1120" y="650" file="system\back.png" over="system\back_on.png"/>
</backlogwindow>
<!-- セーブ画面・ロード画面 / The save and load screens: three by two cards
     a page, two pages; the thumbnail, the date and the last message on each. -->
<save x="0" y="0" itemx="80" itemy="110" stepx="380" stepy="250" column="3" row="2" pagemax="2">
  <base file="system\save_base.png"/>
  <empty file="system\card.png" over="system\card_on.png"/>
  <data file="system\card.png" over="system\card_on.png"/>
  <messagefont x="14" y="116" width="310" height="60" size="18" color="#FFFFFF"/>
  <datefont x="186" y="18" size="18" color="#E0E8FF"/>
  <titlefont x="186" y="48" size="18" color="#FFE0A0"/>
  <thumbnail x="14" y="14"/>
  <prev x="80" y="650" file="system\prev.png" over="system\prev_on.png"/>
  <next x="220" y="650" file="system\next.png" over="system\next_on.png"/>
  <back x="1120" y="650" file="system\back.png" over="system\back_on.png"/>
</save>
<load x="0" y="0" itemx="80" itemy="110" stepx="380" stepy="250" column="3" row="2" pagemax="2">
  <base file="system\load_base.png"/>
  <empty file="system\card.png" over="system\card_on.png"/>
  <data file="system\card.png" over="system\card_on.png"/>
  <messagefont x="14" y="116" width="310" height="60" size="18" color="#FFFFFF"/>
  <datefont x="186" y="18" size="18" color="#E0E8FF"/>
  <titlefont x="186" y="48" size="18" color="#FFE0A0"/>
  <thumbnail x="14" y="14"/>
  <prev x="80" y="650" file="system\prev.png" over="system\prev_on.png"/>
  <next x="220" y="650" file="system\next.png" over="system\next_on.png"/>
  <back x="1120" y="650" file="system\back.png" over="system\back_on.png"/>
</load>
<!-- システムメニュー / The system menu (Escape or the window's MENU
     button: close, title, save, load, settings, quit). 確認 / The save and
     load screens' questions; the other questions are in dialog.xml. -->
<dialog>
  <systemmenu x="400" y="160" file="system\menu_panel.png">
    <close x="432" y="8" normal="system\close.png" over="system\close_on.png"/>
    <title x="30" y="100" normal="system\menu_title.png" over="system\menu_title_on.png"/>
    <save x="250" y="100" normal="system\menu_save.png" over="system\menu_save_on.png"/>
    <load x="30" y="180" normal="system\menu_load.png" over="system\menu_load_on.png"/>
    <config x="250" y="180" normal="system\menu_config.png" over="system\menu_config_on.png"/>
    <exit x="140" y="260" normal="system\menu_quit.png" over="system\menu_quit_on.png"/>
  </systemmenu>
  <save x="400" y="260" file="system\ask_save.png">
    <yes x="60" y="124" normal="system\yes.png" over="system\yes_on.png"/>
    <no x="260" y="124" normal="system\no.png" over="system\no_on.png"/>
  </save>
  <load x="400" y="260" file="system\ask_load.png">
    <yes x="60" y="124" normal="system\yes.png" over="system\yes_on.png"/>
    <no x="260" y="124" normal="system\no.png" over="system\no_on.png"/>
  </load>
</dialog>
)";

// The questions the window's buttons and the system menu ask: yes, no and a
// close button in the corner.
constexpr char kDialogs[] = R"(<?xml version="1.0" encoding="UTF-8"?>
<!-- 確認ダイアログ / The questions: quit the game, back to the title,
     quick save and quick load. Each is a plate with yes, no and close. -->
<dialog>
  <exit x="400" y="260" file="system\ask_quit.png">
    <yes x="60" y="124" normal="system\yes.png" over="system\yes_on.png"/>
    <no x="260" y="124" normal="system\no.png" over="system\no_on.png"/>
    <close x="432" y="8" normal="system\close.png" over="system\close_on.png"/>
  </exit>
  <title x="400" y="260" file="system\ask_title.png">
    <yes x="60" y="124" normal="system\yes.png" over="system\yes_on.png"/>
    <no x="260" y="124" normal="system\no.png" over="system\no_on.png"/>
    <close x="432" y="8" normal="system\close.png" over="system\close_on.png"/>
  </title>
  <quicksave x="400" y="260" file="system\ask_save.png">
    <yes x="60" y="124" normal="system\yes.png" over="system\yes_on.png"/>
    <no x="260" y="124" normal="system\no.png" over="system\no_on.png"/>
    <close x="432" y="8" normal="system\close.png" over="system\close_on.png"/>
  </quicksave>
  <quickload x="400" y="260" file="system\ask_load.png">
    <yes x="60" y="124" normal="system\yes.png" over="system\yes_on.png"/>
    <no x="260" y="124" normal="system\no.png" over="system\no_on.png"/>
    <close x="432" y="8" normal="system\close.png" over="system\close_on.png"/>
  </quickload>
</dialog>
)";

// The menu strip that slides down from the top edge under the mouse.
constexpr char kMenu[] = R"(<?xml version="1.0" encoding="UTF-8"?>
<!-- 上のメニュー / The top menu: a strip that slides down when the mouse
     touches the top edge, with save, load, backlog, settings and quit. -->
<advtopmenu>
  <base file="system\strip.png"/>
  <position x="0" y="0" width="1280" height="48" time="20" hiddenx="0" hiddeny="-48"/>
  <area left="-1" top="-1" right="1281" bottom="16"/>
  <button>
    <save x="16" y="8" normal="system\strip_save.png" over="system\strip_save_on.png"/>
    <load x="136" y="8" normal="system\strip_load.png" over="system\strip_load_on.png"/>
    <backlog x="256" y="8" normal="system\strip_log.png" over="system\strip_log_on.png"/>
    <config x="376" y="8" normal="system\strip_config.png" over="system\strip_config_on.png"/>
    <quit x="1160" y="8" normal="system\strip_quit.png" over="system\strip_quit_on.png"/>
  </button>
</advtopmenu>
)";

// The settings screen: a tab row (settings, save, load, close) over a dark
// sheet; the save and load pages list the slots as cards.
constexpr char kConfig[] = R"(<?xml version="1.0" encoding="UTF-8"?>
<!-- 設定画面 / The settings screen (CONFIGSYSTEM, or the system menu's
     SETTINGS): the message speed and the music volume. -->
  <mainconfig base="system\sheet.png" x="0" y="0">
    <maintab x="40" y="10" file="system\tab_config.png" over="system\tab_config_on.png"/>
    <savetab x="220" y="10" file="system\tab_save.png" over="system\tab_save_on.png"/>
    <loadtab x="400" y="10" file="system\tab_load.png" over="system\tab_load_on.png"/>
    <back x="1100" y="10" file="system\tab_close.png" over="system\tab_close_on.png"/>
    <messagespeed>
      <base x="140" y="100" file="system\row_speed.png"/>
      <slider x="300" y="16" file="system\slider_track.png" button="system\slider_knob.png" over="system\slider_fill.png"/>
    </messagespeed>
    <bgmvolume>
      <base x="140" y="170" file="system\row_music.png"/>
      <slider x="300" y="16" file="system\slider_track.png" button="system\slider_knob.png" over="system\slider_fill.png"/>
    </bgmvolume>
  </mainconfig>
<!-- セーブページ・ロードページ / The save and load pages (SAVESYSTEM and
     LOADSYSTEM): one card a slot, a click saves or loads it. -->
  <saveconfig base="system\sheet.png" x="0" y="0">
    <maintab x="40" y="10" file="system\tab_config.png" over="system\tab_config_on.png"/>
    <savetab x="220" y="10" file="system\tab_save.png" over="system\tab_save_on.png"/>
    <loadtab x="400" y="10" file="system\tab_load.png" over="system\tab_load_on.png"/>
    <back x="1100" y="10" file="system\tab_close.png" over="system\tab_close_on.png"/>
    <datacard basex="160" basey="90" stepx="0" stepy="110" file="system\slot.png">
      <click x="0" y="0" file="system\slot_click.png" over="system\slot_click_on.png"/>
      <thumbnail x="10" y="10" width="142" height="80"/>
      <title x="170" y="10" size="20"/>
      <message x="170" y="60" width="80" height="1" size="16"/>
    </datacard>
  </saveconfig>
  <loadconfig base="system\sheet.png" x="0" y="0">
    <maintab x="40" y="10" file="system\tab_config.png" over="system\tab_config_on.png"/>
    <savetab x="220" y="10" file="system\tab_save.png" over="system\tab_save_on.png"/>
    <loadtab x="400" y="10" file="system\tab_load.png" over="system\tab_load_on.png"/>
    <back x="1100" y="10" file="system\tab_close.png" over="system\tab_close_on.png"/>
    <datacard basex="160" basey="90" stepx="0" stepy="110" file="system\slot.png">
      <click x="0" y="0" file="system\slot_click.png" over="system\slot_click_on.png"/>
      <thumbnail x="10" y="10" width="142" height="80"/>
      <title x="170" y="10" size="20"/>
      <message x="170" y="60" width="80" height="1" size="16"/>
    </datacard>
  </loadconfig>
)";

// The files named here must be among those WriteNewGame puts under the data folder. The text
// passes through the Shift-JIS conversion, so a character which that encoding lacks has no place
// in it.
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

// The library takes a UTF-16 path and answers 0 for success, which is turned into true here. No
// dot buffer is kept on this side: the colours come from `dot` while the picture is being saved.
bool WritePng(const fs::path& path, int w, int h, const std::function<Rgba(int, int)>& dot) {
  return DaDor::BaseImage_SavePngOfDots(DaDor::File_Utf8ToUtf16(path.string()).c_str(), w, h, dot) == 0;
}

// Blends from `a` at t = 0 to `b` at t = 1, rounded to the nearest whole number: Mix(120, 70, 0.5)
// is 95. Nothing is clamped, so callers keep t between 0 and 1 to stay within a colour's range.
int Mix(int a, int b, double t) { return static_cast<int>(std::lround(a + (b - a) * t)); }

// A rounded box of w x h with a border: the window, the plate, the bars.
std::function<Rgba(int, int)> Panel(int w, int h, Rgba fill, Rgba border, int radius) {
  // The captures are copies because the returned function is called long after Panel's own
  // arguments are gone.
  return [=](int x, int y) -> Rgba {
    // How far x lies outside the straight middle part, 0 within it. With radius 12, x = 3 gives 9.
    // Both dx and dy are above 0 only in the four corner squares, so there d is the distance to
    // the centre of the corner's circle.
    const int dx = std::max({radius - x, x - (w - 1 - radius), 0});
    const int dy = std::max({radius - y, y - (h - 1 - radius), 0});
    const double d = std::sqrt(double(dx * dx + dy * dy));
    // Only corners can be cut away: along a straight side one of the two is 0 and the other at
    // most `radius`. With radius 12 the dot (0, 0) has d of about 17 and becomes transparent.
    if (d > radius) return {0, 0, 0, 0};
    // The border is two dots thick and follows the curve. With radius 12, halfway down the left
    // side, x = 0 and 1 give d = 12 and 11, above 10, so they are border; x = 2 gives 10 and is
    // fill.
    const bool edge = d > radius - 2 || x < 2 || y < 2 || x > w - 3 || y > h - 3;
    return edge ? border : fill;
  };
}

// The letters on the buttons and plates: seven rows of five dots a letter
// (bit 4 the left dot), only the letters the template's labels use.
const uint8_t* BlockLetter(char c) {
  // One letter's picture, its rows from top to bottom. In 'L' the value 0x10 sets only the
  // leftmost dot, and the last row's 0x1F sets all five.
  struct Letter {
    char c;
    uint8_t rows[7];
  };
  // Static because the function returns a pointer into this table, which must stay valid after the
  // call.
  static const Letter kLetters[] = {
      {'A', {0x0E, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11}}, {'B', {0x1E, 0x11, 0x11, 0x1E, 0x11, 0x11, 0x1E}},
      {'C', {0x0E, 0x11, 0x10, 0x10, 0x10, 0x11, 0x0E}}, {'D', {0x1E, 0x11, 0x11, 0x11, 0x11, 0x11, 0x1E}},
      {'E', {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x1F}}, {'G', {0x0E, 0x11, 0x10, 0x17, 0x11, 0x11, 0x0F}},
      {'H', {0x11, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11}}, {'I', {0x0E, 0x04, 0x04, 0x04, 0x04, 0x04, 0x0E}},
      {'K', {0x11, 0x12, 0x14, 0x18, 0x14, 0x12, 0x11}}, {'L', {0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x1F}},
      {'M', {0x11, 0x1B, 0x15, 0x15, 0x11, 0x11, 0x11}}, {'N', {0x11, 0x19, 0x15, 0x13, 0x11, 0x11, 0x11}},
      {'O', {0x0E, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E}}, {'P', {0x1E, 0x11, 0x11, 0x1E, 0x10, 0x10, 0x10}},
      {'Q', {0x0E, 0x11, 0x11, 0x11, 0x15, 0x12, 0x0D}}, {'R', {0x1E, 0x11, 0x11, 0x1E, 0x14, 0x12, 0x11}},
      {'S', {0x0F, 0x10, 0x10, 0x0E, 0x01, 0x01, 0x1E}}, {'T', {0x1F, 0x04, 0x04, 0x04, 0x04, 0x04, 0x04}},
      {'U', {0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E}}, {'V', {0x11, 0x11, 0x11, 0x11, 0x11, 0x0A, 0x04}},
      {'X', {0x11, 0x11, 0x0A, 0x04, 0x0A, 0x11, 0x11}}, {'Y', {0x11, 0x11, 0x0A, 0x04, 0x04, 0x04, 0x04}},
      {'.', {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x04}},
  };
  for (const Letter& l : kLetters)
    if (l.c == c) return l.rows;
  // A character without an entry also ends here and leaves a gap as wide as a letter. A new label
  // with F, J, W, Z, a digit or a small letter needs its rows added to the table first.
  return nullptr;  // a space
}

// True where `text`, in dots of `scale` with a blank column between
// letters, centred on (cx, cy), covers (x, y).
bool OnLabel(const std::string& text, int cx, int cy, int scale, int x, int y) {
  // A letter takes six columns, five dots and a blank, and the last blank is not counted: "LOG" at
  // scale 2 is (3 * 6 - 1) * 2 = 34 wide. FitLabel measures with the same formula, so the two must
  // change together.
  const int width = (static_cast<int>(text.size()) * 6 - 1) * scale;
  const int left = cx - width / 2, top = cy - 7 * scale / 2;
  // Points left of or above the text must leave before the divisions below: those round towards
  // zero, so at scale 2 a dot just left of the text would land in column 0 and be drawn. The right
  // end is caught by the letter count instead.
  if (x < left || y < top || y >= top + 7 * scale) return false;
  const int column = (x - left) / scale, row = (y - top) / scale;
  const size_t letter = static_cast<size_t>(column / 6);
  // This rejects points past the last letter, which also makes an empty text cover nothing, and
  // the blank column between letters. It has to come before the shift below, where column 5 would
  // give a negative shift count.
  if (letter >= text.size() || column % 6 == 5) return false;
  const uint8_t* rows = BlockLetter(text[letter]);
  // Column 0 shifts by 4 and so reads the left dot, column 4 shifts by 0 and reads the right one.
  // A null `rows` is a gap.
  return rows && (rows[row] >> (4 - column % 6) & 1);
}

// A label in block letters kept inside a box `width` x `height`: the
// largest scale up to `scale` at which its words fit (broken at blanks, by
// the engine's own fitting rule), else the smallest, cut with dots.
struct FittedLabel {
  // The lines from top to bottom, ready for OnLabel, with an ellipsis already turned into three
  // dots. `scale` is the side in picture dots of one letter dot.
  std::vector<std::string> lines;
  int scale = 1;
};
FittedLabel FitLabel(const std::string& text, int width, int height, int scale) {
  FittedLabel out;
  // The loop has no end test of its own; it ends by the return at scale 1. Starting from at least
  // 1 is what guarantees that scale is met, as counting down from 0 would never reach it.
  for (out.scale = std::max(1, scale);; --out.scale) {
    const int s = out.scale;
    // Widths are counted by character, not by byte, since a Shift-JIS character can take two
    // bytes. `s` is copied so that the measure keeps to the scale of this round.
    const TextMeasure measure = [s](const std::string& line) {
      int letters = 0;
      for (size_t i = 0; i < line.size(); i += SjisCharBytes(line, i)) ++letters;
      return letters == 0 ? 0 : (letters * 6 - 1) * s;
    };
    // A line needs nine rows, seven for the letters and two blank, and at least one line is always
    // allowed. "QUIT THE GAME" in a 384 x 86 box gets one line at scale 5, where it is 13 * 6 - 1
    // = 77 columns or 385 dots wide, one too many; at scale 4 it is 308 and fits.
    const FittedText fitted = FitTextInBox(text, width, std::max(1, height / (9 * s)), measure);
    out.lines = fitted.lines;
    // The ellipsis is drawn as three dots.
    for (std::string& line : out.lines)
      if (const size_t at = line.find(kSjisEllipsis); at != std::string::npos) line.replace(at, 2, "...");
    // A cut text is accepted only at scale 1, where nothing smaller is left to try. Otherwise the
    // next round replaces the lines.
    if (!fitted.cut || s == 1) return out;
  }
}

// The fourth number is the alpha, so the normal plates let a little of what lies behind show
// through. The cards, slots and slider parts use these colours too, which keeps them in step with
// the buttons.
constexpr Rgba kPlateFill{30, 40, 80, 220}, kPlateBorder{200, 200, 230, 240};
constexpr Rgba kLitFill{170, 60, 100, 235}, kLitBorder{255, 255, 255, 255};

// A rounded plate of w x h with `text` in white letters; `lit` is the
// picture shown under the mouse. `top` puts the label near the top edge
// (a panel's heading, clear of the close button in the corner) instead of
// the middle; `cx` its centre across when it is not the middle. The label
// always stays inside its plate (FitLabel).
std::function<Rgba(int, int)> Labelled(int w, int h, const std::string& text, bool lit, bool top = false, int cx = -1) {
  // The corner radius follows the height up to 12: a plate 40 high gets 10, one 56 high gets 12.
  // The plate and the fitted label are worked out once here and copied into the returned function,
  // not computed again for each dot.
  const auto plate = Panel(w, h, lit ? kLitFill : kPlateFill, lit ? kLitBorder : kPlateBorder, std::min(12, h / 4));
  const int centre = cx < 0 ? w / 2 : cx;
  // Room on both sides of the centre: a heading keeps 48 dots from the
  // edges (the close button stands 8 dots in, 40 across), a label 6.
  const int margin = top ? 48 : std::max(6, h / 8);
  // Twice the shorter side, because the text spreads equally both ways from its centre. For the
  // "SPEED" row, 1000 wide with its centre at 140 and a margin of 7, that is 2 * 133 = 266.
  const int room = 2 * std::min(centre - margin, w - margin - centre);
  // The first scale tried is a twelfth of the height, held between 2 and 6. "SETTINGS" on a 200 x
  // 56 button starts at 4, where it is 188 wide against a room of 186, and so goes down to 3. A
  // heading starts 14 dots down and has the rest of the upper half as its height.
  const FittedLabel label = FitLabel(text, room, top ? h / 2 - 14 : h - 8, std::max(2, std::min(h / 12, 6)));
  const int pitch = 9 * label.scale;
  // The last line's two blank rows are left out of the block's height, or the text would sit too
  // high. One line at scale 4 on a plate 48 high starts at (48 - 36 + 8) / 2 = 10 and leaves 10
  // dots below its 28.
  const int blockTop = top ? 14 : (h - static_cast<int>(label.lines.size()) * pitch + 2 * label.scale) / 2;
  return [=](int x, int y) -> Rgba {
    // The letters are tested before the plate, so they lie over it. OnLabel wants the middle of a
    // line and takes off the same 7 * scale / 2 that is added here, so the line's top lands
    // exactly on blockTop plus its pitches, even at an odd scale.
    for (size_t n = 0; n < label.lines.size(); ++n)
      if (OnLabel(label.lines[n], centre, blockTop + static_cast<int>(n) * pitch + 7 * label.scale / 2, label.scale, x,
                  y))
        return {255, 255, 255, 255};
    return plate(x, y);
  };
}

// A full screen sheet in dark blue with its heading centred on (cx, cy).
std::function<Rgba(int, int)> Sheet(const std::string& heading, int cx, int cy) {
  // The heading is drawn at a fixed scale of 5 and is not fitted, so it must be short enough for
  // its place. "SETTINGS" is 235 dots wide and, centred on x = 160, starts at 43.
  return [=](int x, int y) -> Rgba {
    if (OnLabel(heading, cx, cy, 5, x, y)) return {255, 220, 160, 255};
    return {16, 20, 40, 235};
  };
}

// An evening room: a wall in a gradient, a window with the sky, a floor.
Rgba Room(int x, int y) {
  // The floor starts below row 540 and is 180 rows deep. The tests run from the floor to the
  // window and then the wall, which takes whatever is left.
  constexpr int kFloorTop = kHeight * 3 / 4, kFloorDepth = kHeight / 4;
  if (y > kFloorTop) return {Mix(120, 70, double(y - kFloorTop) / kFloorDepth), 80, 60, 255};
  // The window is placed by plain numbers for a 1280 x 720 picture, with its middle at (940, 270);
  // it does not move with kWidth and kHeight.
  if (x > 760 && x < 1120 && y > 120 && y < 420) {
    // The crossbars, seven dots thick, must be tested before the sky or the gradient would cover
    // them.
    if (std::abs(x - 940) < 4 || std::abs(y - 270) < 4) return {90, 70, 60, 255};
    const double t = double(y - 120) / 300;
    return {Mix(70, 240, t), Mix(90, 150, t), Mix(170, 110, t), 255};
  }
  // The gradient is measured over the full height, but the wall ends at row 540, so it stops at t
  // = 0.75: red falls from 220 to 183 there, not to 170.
  const double t = double(y) / kHeight;
  return {Mix(220, 170, t), Mix(200, 150, t), Mix(170, 130, t), 255};
}

// A character's silhouette: a head and a body on transparency.
Rgba Hero(int x, int y) {
  // The head's centre, for a picture 300 wide. The face is tested first, so the larger circle
  // after it adds only a ring ten dots wide, and only above the centre.
  const double hx = x - 150.0, hy = y - 110.0;
  if (hx * hx + hy * hy < 70.0 * 70.0) return {250, 220, 200, 255};
  if (hx * hx + hy * hy < 80.0 * 80.0 && y < 110) return {60, 40, 30, 255};  // hair
  // Half the body's width, growing by one dot every four rows: 60 at y = 180, where the head ends,
  // and 150 at y = 540, below which the body fills the whole width.
  const double half = 60 + (y - 180) * 0.25;
  if (y > 180 && std::abs(x - 150.0) < half) return {70, 110, 190, 255};
  return {0, 0, 0, 0};
}

// The click-to-continue mark: a small white triangle pointing down.
Rgba Prompt(int x, int y) {
  // The half width shrinks with y in whole numbers: row 4 gives 16 * 10 / 16 = 10, so 21 dots, and
  // row 19 gives 0, a single dot at x = 12.
  return (y >= 4 && y < 20 && std::abs(x - 12) <= (20 - y) * 10 / 16) ? Rgba{255, 255, 255, 255} : Rgba{0, 0, 0, 0};
}

// The title music: a short phrase of sine notes with soft ends, as 16-bit
// mono PCM in a WAVE file.
std::vector<uint8_t> Melody() {
  constexpr int kRate = 22050;
  // The pitches in hertz, played in this order for a third of a second each. At 7350 samples a
  // note the sixteen notes make 117600 samples, a little over five seconds.
  const double notes[] = {523.25, 659.25, 783.99, 659.25, 587.33, 698.46, 880.00, 698.46,
                          523.25, 659.25, 783.99, 1046.5, 987.77, 783.99, 659.25, 523.25};
  constexpr int kNoteSamples = kRate / 3;
  std::vector<int16_t> samples;
  for (double f : notes)
    for (int i = 0; i < kNoteSamples; ++i) {
      // Time starts again at 0 with each note, so both the sine and the envelope begin at zero.
      const double t = double(i) / kRate;
      // The loudness rises over the first 400 samples, about 18 ms, to avoid a click at the start,
      // while the decay brings it to about 0.37 by the end of the note.
      const double envelope = std::min(1.0, i / 400.0) * std::exp(-3.0 * t);
      // The factor never passes 1, so a sample stays within 9000 either way, well inside 16 bits.
      samples.push_back(static_cast<int16_t>(9000 * envelope * std::sin(2 * M_PI * f * t)));
    }
  std::vector<uint8_t> out;
  // Writes the low byte first whatever the machine's own order, as WAVE requires: 22050 is 0x5622
  // and goes out in four bytes as 22 56 00 00.
  const auto put = [&out](uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
  };
  // The header holds byte counts, so the samples are made before it. Two bytes a sample give
  // 235200 here.
  const uint32_t data = static_cast<uint32_t>(samples.size() * 2);
  out.insert(out.end(), {'R', 'I', 'F', 'F'});
  // The 36 counts what follows this field before the samples: 4 for "WAVE", 24 for the format
  // chunk with its own head, and 8 for the head of the data chunk.
  put(36 + data, 4);
  out.insert(out.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
  put(16, 4);
  put(1, 2);  // PCM
  put(1, 2);  // mono
  put(kRate, 4);
  // Bytes a second, then bytes a sample frame, then bits a sample. The three depend on the single
  // channel and the 16-bit samples, so changing either means changing them together.
  put(kRate * 2, 4);
  put(2, 2);
  put(16, 2);
  out.insert(out.end(), {'d', 'a', 't', 'a'});
  put(data, 4);
  for (int16_t s : samples) put(static_cast<uint16_t>(s), 2);
  return out;
}

// Expects plain line feeds; a text that already had CR LF would come out with two carriage
// returns. It can run on Shift-JIS bytes because the second byte of a character is never a line
// feed in that encoding.
std::string CrLf(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

// Binary mode keeps line ends and sound data byte for byte. The state is read after the close, so
// that a failure to open, to write or to flush the last bytes all give false.
bool WriteBytes(const fs::path& path, const std::string& bytes) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file << bytes;
  file.close();
  return static_cast<bool>(file);
}

}  // namespace

// A null `error` is allowed, and on success it is left untouched. After a failure the files
// already written stay, so another call on the same folder is refused until it is emptied.
bool WriteNewGame(const std::string& folder, std::string* error) {
  const auto fail = [error](const std::string& why) {
    if (error) *error = why;
    return false;
  };
  const fs::path root(folder);
  std::error_code ec;
  // A plain file of that name is refused as well. The calls with `ec` do not throw, and an error
  // while looking into an existing folder counts as not empty, so a doubtful folder is left alone.
  if (fs::exists(root, ec) && (!fs::is_directory(root, ec) || !fs::is_empty(root, ec)))
    return fail(folder + ": the folder exists and is not empty; name a new folder");
  const fs::path data = root / "data";
  for (const char* sub : {"scenario", "bg", "chara", "bgm", "system"}) {
    // The first round also makes the game folder and "data" when they are missing. This has to
    // precede the writing, since opening a file does not create its directories.
    fs::create_directories(data / sub, ec);
    if (ec) return fail((data / sub).string() + ": " + ec.message());
  }

  // The music goes into a string so that it can share the table below with the texts. It is built
  // from a range because the sound data holds zero bytes, at which a plain C string would end.
  const std::string melody = [] {
    const std::vector<uint8_t> bytes = Melody();
    return std::string(bytes.begin(), bytes.end());
  }();
  // The Shift-JIS conversion comes first and the line ends after it. The four settings files skip
  // both, as their XML heads declare UTF-8.
  const struct {
    fs::path path;
    std::string bytes;
  } texts[] = {
      {root / "zorbe.define", CrLf(Utf8ToSjisString(kDefinition))},
      {data / "system.xml", kSystem},
      {data / "dialog.xml", kDialogs},
      {data / "menu.xml", kMenu},
      {data / "config.xml", kConfig},
      {data / "scenario" / "start.txt", CrLf(Utf8ToSjisString(kScenario))},
      {data / "bgm" / "theme.wav", melody},
  };
  for (const auto& t : texts)
    if (!WriteBytes(t.path, t.bytes)) return fail(t.path.string() + ": cannot be written");

  // The size stands twice in most rows, once for the picture and once for the function that draws
  // it, and the two must agree: Panel finds its right and bottom borders from its own numbers, not
  // from the picture's.
  const struct {
    fs::path path;
    int w, h;
    // A std::function, because the table mixes plain functions such as Room with the closures from
    // Panel, Labelled and Sheet. The dots are computed only when WritePng runs.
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
      // The save and load screens, the backlog and the settings sheet.
      {data / "system" / "save_base.png", kWidth, kHeight, Sheet("SAVE", 640, 56)},
      {data / "system" / "load_base.png", kWidth, kHeight, Sheet("LOAD", 640, 56)},
      {data / "system" / "sheet.png", kWidth, kHeight, Sheet("SETTINGS", 160, 680)},
      {data / "system" / "card.png", 340, 220, Panel(340, 220, kPlateFill, kPlateBorder, 12)},
      {data / "system" / "card_on.png", 340, 220, Panel(340, 220, kLitFill, kLitBorder, 12)},
      {data / "system" / "slot.png", 960, 100, Panel(960, 100, kPlateFill, kPlateBorder, 12)},
      {data / "system" / "slot_click.png", 960, 100, Panel(960, 100, {0, 0, 0, 1}, {200, 200, 230, 120}, 12)},
      {data / "system" / "slot_click_on.png", 960, 100, Panel(960, 100, {170, 60, 100, 90}, kLitBorder, 12)},
      {data / "system" / "menu_panel.png", 480, 340, Labelled(480, 340, "MENU", false, true)},
      {data / "system" / "ask_save.png", 480, 200, Labelled(480, 200, "SAVE HERE", false, true)},
      {data / "system" / "ask_load.png", 480, 200, Labelled(480, 200, "LOAD THIS", false, true)},
      {data / "system" / "ask_quit.png", 480, 200, Labelled(480, 200, "QUIT THE GAME", false, true)},
      {data / "system" / "ask_title.png", 480, 200, Labelled(480, 200, "BACK TO TITLE", false, true)},
      {data / "system" / "strip.png", kWidth, 48, Panel(kWidth, 48, {16, 20, 40, 230}, kPlateBorder, 0)},
      {data / "system" / "row_speed.png", 1000, 56, Labelled(1000, 56, "SPEED", false, false, 140)},
      {data / "system" / "row_music.png", 1000, 56, Labelled(1000, 56, "MUSIC", false, false, 140)},
      {data / "system" / "slider_track.png", 400, 24, Panel(400, 24, {10, 10, 20, 220}, kPlateBorder, 6)},
      {data / "system" / "slider_fill.png", 400, 24, Panel(400, 24, kLitFill, kLitBorder, 6)},
      {data / "system" / "slider_knob.png", 24, 24, Panel(24, 24, {255, 255, 255, 255}, kPlateBorder, 10)},
  };
  for (const auto& p : pictures)
    if (!WritePng(p.path, p.w, p.h, p.dot)) return fail(p.path.string() + ": cannot be written");

  // The buttons: each a plate with its label, and its lit twin "_on".
  const struct {
    // The file name without its ending: "yes" becomes yes.png and yes_on.png, the two names the
    // settings texts use. The sizes fit the spacing there, as the strip buttons are 100 wide and
    // stand 120 apart.
    const char* name;
    int w, h;
    const char* label;
  } buttons[] = {
      {"button_log", 90, 32, "LOG"},
      {"button_menu", 90, 32, "MENU"},
      {"back", 140, 48, "BACK"},
      {"prev", 120, 48, "PREV"},
      {"next", 120, 48, "NEXT"},
      {"close", 40, 40, "X"},
      {"menu_title", 200, 56, "TITLE"},
      {"menu_save", 200, 56, "SAVE"},
      {"menu_load", 200, 56, "LOAD"},
      {"menu_config", 200, 56, "SETTINGS"},
      {"menu_quit", 200, 56, "QUIT"},
      {"yes", 160, 48, "YES"},
      {"no", 160, 48, "NO"},
      {"strip_save", 100, 32, "SAVE"},
      {"strip_load", 100, 32, "LOAD"},
      {"strip_log", 100, 32, "LOG"},
      {"strip_config", 100, 32, "SETTINGS"},
      {"strip_quit", 100, 32, "QUIT"},
      {"tab_config", 160, 40, "SETTINGS"},
      {"tab_save", 160, 40, "SAVE"},
      {"tab_load", 160, 40, "LOAD"},
      {"tab_close", 160, 40, "CLOSE"},
  };
  // The two pictures differ only in colour. The label is fitted from the same size and text both
  // times, so it does not move when the mouse comes over the button.
  for (const auto& b : buttons)
    for (const bool lit : {false, true}) {
      const fs::path path = data / "system" / (std::string(b.name) + (lit ? "_on.png" : ".png"));
      if (!WritePng(path, b.w, b.h, Labelled(b.w, b.h, b.label, lit)))
        return fail(path.string() + ": cannot be written");
    }
  return true;
}
