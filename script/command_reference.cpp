// The command reference: one section per command family, one row per
// command, in the order of the interpreter's tables.
#include "script/command_reference.h"

#include <cstdint>
#include <map>
#include <set>
#include <sstream>

#include "script/adv_script.h"
#include "script/keywords.h"

namespace {

// Statements whose form is more than a keyword and its arguments.
const std::map<std::string, std::string>& WrittenExamples() {
  static const std::map<std::string, std::string> kExamples = {
      {"IF", "IF VISITS > 1 THEN GOTO AGAIN"},
      {"FOR", "FOR I = 1 TO 3"},
      {"NEXT", "NEXT I"},
      {"MACRO", "MACRO GREET"},
      {"ENDMACRO", "ENDMACRO"},
  };
  return kExamples;
}

// Splits a signature's top-level items ("a:int, [b:int, c:int]..." gives
// "a:int" and "[b:int, c:int]...").
std::vector<std::string> TopLevelItems(const std::string& args) {
  std::vector<std::string> items;
  std::string current;
  int depth = 0;
  for (size_t i = 0; i < args.size(); ++i) {
    const char c = args[i];
    if (c == '[') ++depth;
    if (c == ']') --depth;
    if (depth == 0 && c == ',') {
      items.push_back(current);
      current.clear();
      if (i + 1 < args.size() && args[i + 1] == ' ') ++i;
      continue;
    }
    current.push_back(c);
  }
  if (!current.empty()) items.push_back(current);
  return items;
}

bool Contains(const std::string& text, const char* part) { return text.find(part) != std::string::npos; }

std::string NumberFor(const std::string& name) {
  static const std::map<std::string, std::string> kValues = {
      {"layer", "1"},   {"x", "100"},    {"y", "80"},      {"frames", "30"}, {"ms", "500"},    {"alpha", "128"},
      {"volume", "80"}, {"slot", "0"},   {"index", "0"},   {"no", "0"},      {"r", "255"},     {"g", "128"},
      {"b", "64"},      {"speed", "10"}, {"scale", "1.5"}, {"angle", "90"},  {"width", "320"}, {"height", "240"},
      {"count", "1"},   {"low", "1"},    {"high", "6"},
  };
  auto it = kValues.find(name);
  return it == kValues.end() ? "1" : it->second;
}

std::string StringFor(const std::string& name, const std::string& keyword, const std::string& family) {
  if (Contains(name, "file") || Contains(name, "picture") || Contains(name, "image")) {
    if (Contains(keyword, "MOVIE")) return "\"movie\\opening.ogv\"";
    const auto startsWith = [&keyword](const char* head) { return keyword.rfind(head, 0) == 0; };
    if (startsWith("VOICE") || startsWith("BGVOICE")) return "\"voice\\line01.ogg\"";
    if (startsWith("SE") || startsWith("HSE") || startsWith("LOOPSE") || startsWith("BGSE") || startsWith("BGHSE"))
      return "\"se\\chime.ogg\"";
    if (family == "sound" || startsWith("BGM")) return "\"bgm\\theme.ogg\"";
    if (Contains(name, "xml") || Contains(keyword, "XML")) return "\"system\\layout.xml\"";
    return "\"bg\\room.png\"";
  }
  if (Contains(name, "url")) return "\"https://example.org/\"";
  return "\"text\"";
}

std::string ValueFor(const std::string& item, const std::string& keyword, const std::string& family) {
  const size_t colon = item.find(':');
  const std::string name = item.substr(0, colon);
  std::string kind = colon == std::string::npos ? std::string() : item.substr(colon + 1);
  kind = kind.substr(0, kind.find('='));
  if (kind == "string") return StringFor(name, keyword, family);
  if (kind == "variable") return "V";
  if (kind == "label") return "START";
  if (kind == "text") return Contains(name, "variable") ? "V" : "NAME";
  return NumberFor(name);
}

// Markdown table cells hold no line breaks and no bare bars.
std::string Cell(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '|')
      out += "\\|";
    else if (c == '\n')
      out += ' ';
    else
      out.push_back(c);
  }
  return out;
}

// Shift-JIS examples are written in UTF-8 in the reference.
constexpr char kMessageExample[] =
    "\xe3\x80\x8c\xe3\x81\x93\xe3\x82\x93\xe3\x81\xab\xe3\x81\xa1\xe3\x81\xaf\xe3\x80\x82\xe3\x80\x8d";  // 「こんにちは。」

}  // namespace

std::vector<std::string> CommandNames(int code) {
  std::vector<std::string> names;
  for (const ScriptKeyword& keyword : kScriptKeywords)
    if (keyword.code == code) names.emplace_back(keyword.name);
  return names;
}

std::string CommandExample(const std::string& keyword, const std::string& args, const std::string& family) {
  auto written = WrittenExamples().find(keyword);
  if (written != WrittenExamples().end()) return written->second;
  std::string line = keyword;
  bool first = true;
  for (const std::string& item : TopLevelItems(args)) {
    if (item.empty() || item[0] == '[') continue;  // may be left out
    line += first ? " " : ", ";
    line += ValueFor(item, keyword, family);
    first = false;
  }
  return line;
}

std::string CommandReferenceMarkdown() {
  std::ostringstream out;
  out << "# Scenario commands\n\n"
         "This file is written by the `command_reference` tool from the interpreter's own command tables "
         "(`cmake --build build --target authoring_docs` rewrites it); do not edit it by hand. "
         "The test suite fails when it no longer matches the program.\n\n"
         "A statement is a command keyword followed by its arguments, separated by commas. "
         "Argument kinds: `int` a number truncated toward zero, `number` a number (both may be expressions "
         "such as `A * 2 + 1`), `string` a string in double quotes (Shift-JIS; file names are paths inside the "
         "data folder with backslashes), `text` a name or a string taken as written, `variable` a variable "
         "(array elements allowed: `A(1, 2)`), `label` a label name. `[...]` holds arguments that may be left "
         "out (with `=value` their default), `...` repeats the group before it. Keywords are not case-sensitive.\n\n"
         "A statement that stops the scenario with an error box names the file and line "
         "(`ERROR : scenario\\start.txt(5\xe8\xa1\x8c\xe7\x9b\xae)`), the message and the statement; the game "
         "then ends.\n\n";

  std::vector<std::string> joiners;
  for (const CAdvScript::CommandFamily& family : CAdvScript::CommandFamilies()) {
    out << "## " << family.Name << "\n\n";
    out << "| Command | Arguments | Effect | Example |\n|---|---|---|---|\n";
    for (const CAdvScript::Command& command : family.Commands) {
      const std::string effect = command.Effect;
      std::vector<std::string> names = CommandNames(command.Token);
      if (command.Token == TK_NAME) names = {"*NAME* = value"};
      if (command.Token == TK_MESSAGE) names = {"*message text*"};
      if (names.empty()) continue;  // a resume code, never written
      if (effect == "No effect") {
        for (const std::string& n : names) joiners.push_back(n);
        continue;
      }
      std::string example;
      if (command.Token == TK_NAME)
        example = "VISITS = VISITS + 1";
      else if (command.Token == TK_MESSAGE)
        example = kMessageExample;
      else
        example = CommandExample(names[0], command.Args, family.Name);
      std::string shown = names[0];
      if (command.Token != TK_NAME && command.Token != TK_MESSAGE) shown.insert(0, "`").append("`");
      for (size_t i = 1; i < names.size(); ++i) shown += " (also `" + names[i] + "`)";
      const std::string& what = effect;
      const std::string args = command.Args[0] ? "`" + Cell(command.Args) + "`" : "";
      out << "| " << shown << " | " << args << " | " << Cell(what) << " | `" << Cell(example) << "` |\n";
    }
    out << "\n";
  }
  out << "## Words that only join others\n\nThese keywords do nothing by themselves; what follows them on the line "
         "is read as statements of its own: ";
  for (size_t i = 0; i < joiners.size(); ++i) out << (i ? ", " : "") << "`" << joiners[i] << "`";
  out << ".\n";
  return out.str();
}
