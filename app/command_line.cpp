#include "app/command_line.h"

#include <getopt.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <vector>

#include "lib/base/player_text.h"

#ifndef ZORBE_VERSION
#error "ZORBE_VERSION comes from the project's version in CMakeLists.txt"
#endif

namespace {

using DaDor::PlayerText;
using DaDor::PlayerText_Line;

// One option of the command line. Adding an option is adding a row.
struct OptionRow {
  const char* name;       // the long name, used as "--name"
  char letter;            // a one-letter name ("-h"), or 0
  bool takesValue;        // "--name=VALUE" / "--name VALUE"
  const char* valueName;  // how --help names the value
  PlayerText help;        // its line in --help
  void (*apply)(CommandLine& line, const char* value);
};

const OptionRow kOptions[] = {
    {"software", 0, false, nullptr, PlayerText::HelpSoftware,
     [](CommandLine& l, const char*) { l.start.software = true; }},
    {"windowed", 0, false, nullptr, PlayerText::HelpWindowed,
     [](CommandLine& l, const char*) { l.start.window = StartOptions::Window::Windowed; }},
    {"fullscreen", 0, false, nullptr, PlayerText::HelpFullscreen,
     [](CommandLine& l, const char*) { l.start.window = StartOptions::Window::FullScreen; }},
    {"new", 0, true, "FOLDER", PlayerText::HelpNew,
     [](CommandLine& l, const char* value) {
       if (l.action == CommandLine::Action::Run) l.action = CommandLine::Action::NewGame;
       l.newGameFolder = value;
     }},
    {"debug", 0, false, nullptr, PlayerText::HelpDebug, [](CommandLine& l, const char*) { l.debug.enabled = true; }},
    {"start", 0, true, "FILE[:LABEL]", PlayerText::HelpStart,
     [](CommandLine& l, const char* value) {
       const std::string place = value;
       const size_t colon = place.rfind(':');
       l.debug.enabled = true;
       l.debug.startFile = colon == std::string::npos ? place : place.substr(0, colon);
       l.debug.startLabel = colon == std::string::npos ? std::string() : place.substr(colon + 1);
     }},
    {"help", 'h', false, nullptr, PlayerText::HelpHelp,
     [](CommandLine& l, const char*) {
       if (l.action == CommandLine::Action::Run) l.action = CommandLine::Action::Help;
     }},
    {"version", 0, false, nullptr, PlayerText::HelpVersion,
     [](CommandLine& l, const char*) {
       if (l.action == CommandLine::Action::Run) l.action = CommandLine::Action::Version;
     }},
};
constexpr int kOptionCount = static_cast<int>(std::size(kOptions));

// Spellings of earlier versions, given whole as one argument, and the
// option each stands for.
struct EarlierSpelling {
  const char* spelling;
  const char* option;
};
const EarlierSpelling kEarlierSpellings[] = {{"-safemode", "--software"}};

std::string ProgramName(int argc, char* const* argv) {
  if (argc < 1 || !argv[0] || !*argv[0]) return "zorbe";
  const char* slash = std::strrchr(argv[0], '/');
  return slash ? slash + 1 : argv[0];
}

}  // namespace

CommandLine ParseCommandLine(int argc, char* const* argv) {
  CommandLine line;
  const std::string program = ProgramName(argc, argv);

  // getopt_long reorders the array it reads: it gets a copy, with the
  // earlier spellings put in their present form (only before "--").
  std::vector<std::string> words;
  bool optionsEnded = false;
  for (int i = 1; i < argc; ++i) {
    std::string word = argv[i] ? argv[i] : "";
    if (word == "--") optionsEnded = true;
    if (!optionsEnded)
      for (const EarlierSpelling& e : kEarlierSpellings)
        if (word == e.spelling) word = e.option;
    words.push_back(word);
  }
  std::vector<char*> args;
  std::string zero = program;
  args.push_back(zero.data());
  for (std::string& w : words) args.push_back(w.data());
  args.push_back(nullptr);

  std::vector<option> longOptions;
  std::string shortOptions = ":";  // ':' first: a missing value is told apart
  for (int i = 0; i < kOptionCount; ++i) {
    const OptionRow& row = kOptions[i];
    longOptions.push_back({row.name, row.takesValue ? required_argument : no_argument, nullptr, 256 + i});
    if (row.letter) {
      shortOptions += row.letter;
      if (row.takesValue) shortOptions += ':';
    }
  }
  longOptions.push_back({nullptr, 0, nullptr, 0});

  auto bad = [&](std::string error) {
    line.action = CommandLine::Action::BadUsage;
    line.error = std::move(error);
    return line;
  };
  // The option getopt_long stopped at, as the player wrote it.
  auto current = [&]() -> std::string {
    const int at = optind - 1;
    return at >= 1 && at < static_cast<int>(args.size()) - 1 ? args[at] : std::string();
  };

  // getopt_long keeps its place in globals: start it afresh, quietly.
  optind = 0;
  opterr = 0;
  const int count = static_cast<int>(args.size()) - 1;
  for (;;) {
    int index = -1;
    const int c = getopt_long(count, args.data(), shortOptions.c_str(), longOptions.data(), &index);
    if (c == -1) break;
    // getopt_long names the option it refused in optopt: the row's code for
    // a long option, the letter for a short one, 0 for an unknown long one.
    const bool longRow = optopt >= 256 && optopt - 256 < kOptionCount;
    const std::string refused = longRow                      ? "--" + std::string(kOptions[optopt - 256].name)
                                : optopt > 0 && optopt < 256 ? "-" + std::string(1, static_cast<char>(optopt))
                                                             : current();
    if (c == '?')
      return bad(
          PlayerText_Line(longRow ? PlayerText::OptionTakesNoValue : PlayerText::UnknownOption, {program, refused}));
    if (c == ':') return bad(PlayerText_Line(PlayerText::OptionNeedsValue, {program, refused}));
    const OptionRow* row = nullptr;
    if (c >= 256 && c - 256 < kOptionCount) {
      row = &kOptions[c - 256];
    } else {
      for (const OptionRow& r : kOptions)
        if (r.letter && r.letter == c) row = &r;
    }
    if (!row) return bad(PlayerText_Line(PlayerText::UnknownOption, {program, current()}));
    const StartOptions::Window windowBefore = line.start.window;
    row->apply(line, optarg);
    // A window and the full screen at once: neither can be meant.
    if (windowBefore != StartOptions::Window::AsSettings && line.start.window != windowBefore)
      return bad(PlayerText_Line(PlayerText::WindowChoiceConflict, {program}));
    // --start names a file, a label or both.
    if (std::strcmp(row->name, "start") == 0 && line.debug.startFile.empty() && line.debug.startLabel.empty())
      return bad(PlayerText_Line(PlayerText::StartNeedsPlace, {program}));
  }
  const int operands = count - optind;
  if (operands > 1) return bad(PlayerText_Line(PlayerText::OneGameFolder, {program}));
  if (operands == 1) line.gameFolder = args[optind];
  if (line.action == CommandLine::Action::NewGame &&
      (line.newGameFolder.empty() || line.debug.enabled || line.start.software || !line.gameFolder.empty() ||
       line.start.window != StartOptions().window))
    return bad(PlayerText_Line(PlayerText::NewGameStandsAlone, {program}));
  return line;
}

const std::vector<KeyRow>& PlayerKeys() {
  // The keys as the README's key table names them, a pad's buttons in
  // brackets.
  static const std::vector<KeyRow> kKeys = {
      {"Enter, Space, Z (A), left click", "the next line; picks the lit choice, answer, button or card"},
      {"Down, wheel down", "during play, the next line"},
      {"Up, wheel up", "during play, the backlog (Escape or Backspace closes it)"},
      {"arrows (d-pad)", "light the choices, the answers and the buttons and cards of every screen"},
      {"Escape", "during play, the system menu; in a screen or a question, back or no"},
      {"right click, X (B)", "during play, hides the message window until the next key or click"},
      {"Escape, right click, Start, X (B) after a script error",
       "the system menu (load a save, or quit), also where no line has been shown"},
      {"Ctrl, Shift, S (held)", "skip read lines"},
      {"P (held)", "hides the message window while held"},
      {"F4", "auto mode on and off"},
      {"F12", "the mouse's coordinates beside the pointer, on and off"},
      {"Alt+Enter, F11", "full screen and back"},
  };
  return kKeys;
}

std::string HelpText(const std::string& program) {
  std::string text = PlayerText_Line(PlayerText::Usage, {program}) + "\n\n";
  text += "  " + PlayerText_Line(PlayerText::UsageGameFolder) + "\n\n";
  std::vector<std::string> names;
  size_t width = 0;
  for (const OptionRow& row : kOptions) {
    std::string name = row.letter ? "-" + std::string(1, row.letter) + ", " : "    ";
    name += "--" + std::string(row.name);
    if (row.takesValue) name += "=" + std::string(row.valueName ? row.valueName : "VALUE");
    width = std::max(width, name.size());
    names.push_back(std::move(name));
  }
  for (size_t i = 0; i < names.size(); ++i)
    text += "  " + names[i] + std::string(width - names[i].size() + 2, ' ') + PlayerText_Line(kOptions[i].help) + "\n";
  text += "\n" + PlayerText_Line(PlayerText::HelpKeys) + "\n";
  // The keys in a column as wide as the longest short row; a longer row
  // (the keys after a script error) says what they do on a line of its own
  // below, indented to the column.
  constexpr size_t kKeysColumn = 32;
  size_t keysWidth = 0;
  for (const KeyRow& row : PlayerKeys())
    if (std::strlen(row.keys) <= kKeysColumn) keysWidth = std::max(keysWidth, std::strlen(row.keys));
  for (const KeyRow& row : PlayerKeys()) {
    const size_t length = std::strlen(row.keys);
    if (length > keysWidth)
      text += "  " + std::string(row.keys) + "\n" + std::string(keysWidth + 4, ' ') + row.what + "\n";
    else
      text += "  " + std::string(row.keys) + std::string(keysWidth - length + 2, ' ') + row.what + "\n";
  }
  return text;
}

std::string VersionText() { return std::string("zorbe ") + ZORBE_VERSION + "\n"; }

std::string BadUsageText(const std::string& program, const std::string& error) {
  return error + "\n" + PlayerText_Line(PlayerText::Usage, {program}) + "\n" +
         PlayerText_Line(PlayerText::TryHelp, {program}) + "\n";
}
