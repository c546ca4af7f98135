// The authors' debug mode: console lines for the scenario files and labels
// the script reaches, a start at a chosen file or label, a reload of the
// scenario files, and a read-only list of the variables.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <tuple>
#include <utility>
#include <vector>

#include "engine/path_util.h"
#include "media_objects/text_transcode.h"
#include "script/adv_script.h"
#include "script/keywords.h"
#include "script/symbol_table.h"

namespace {

// A scenario file name as the system settings give it, for comparing:
// '\' separators, ASCII letters upper-cased.
std::string ComparableName(std::string name) {
  for (char& c : name)
    if (c == '/') c = '\\';
  ToUpperSjis(name);
  return name;
}

bool IsNameByte(char c) {
  return c == '_' || c == ':' || c == '@' || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

// One line of the variable list and the order of the list: the author's
// variables before the system's result variables ("_SELECT", "_X" ...),
// then by name, an array's elements by their indices as numbers (A(2)
// before A(10)).
struct VariableEntry {
  bool system = false;
  std::string base;
  std::vector<long> indices;
  std::string name;
  float value = 0.0f;

  static VariableEntry Of(const std::string& name, float value) {
    VariableEntry e;
    e.name = name;
    e.value = value;
    const size_t open = name.find('(');
    e.base = name.substr(0, open);
    // The loader's DLC(n) tells which downloadable contents are there; the
    // 256 GLOBAL(n) are the global flags, always there, which would bury
    // the author's own few.
    e.system = (!name.empty() && name[0] == '_') || e.base == "DLC" || e.base == "GLOBAL";
    if (open != std::string::npos) {
      const char* p = name.c_str() + open + 1;
      while (*p && *p != ')') {
        char* end = nullptr;
        e.indices.push_back(std::strtol(p, &end, 10));
        if (end == p) break;
        p = end;
        if (*p == ',') ++p;
      }
    }
    return e;
  }
  bool operator<(const VariableEntry& o) const {
    return std::tie(system, base, indices, name) < std::tie(o.system, o.base, o.indices, o.name);
  }
};

}  // namespace

const CAdvScript::ScenarioFileRecord* CAdvScript::RecordOfOffset(size_t offset) const {
  const ScenarioFileRecord* found = nullptr;
  for (const ScenarioFileRecord& record : ScenarioRecords) {
    if (record.Offset > offset) break;
    found = &record;
  }
  return found;
}

void CAdvScript::DebugLine(const std::string& utf8) {
  if (DebugOut) {
    DebugOut(utf8);
    return;
  }
  std::fprintf(stderr, "zorbe: [debug] %s\n", utf8.c_str());
  std::fflush(stderr);
}

void CAdvScript::TraceFileAt(const char* position) {
  if (position < TextStart) return;
  const ScenarioFileRecord* record = RecordOfOffset(static_cast<size_t>(position - TextStart));
  if (record && record != tracedFile_) {
    tracedFile_ = record;
    DebugLine("file " + SjisToUtf8(record->Name));
  }
}

void CAdvScript::TraceStatement(int32_t token) {
  const char* position = CurrentPosition();
  TraceFileAt(position);
  if (token != TK_LABEL) return;
  // The label's name follows the keyword on its line.
  const char* p = position;
  while (*p == ' ' || *p == '\t') ++p;
  std::string name;
  while (IsNameByte(*p)) name.push_back(*p++);
  ToUpperSjis(name);
  if (!name.empty()) TraceLabel(name, position);
}

void CAdvScript::DebugNote(const std::string& utf8, const char* at) {
  const char* position = at ? at : CurrentPosition();
  if (position < TextStart) position = TextStart;
  // A place given is the first byte of its line: its line is one more than
  // the line feeds before it (the reader's position counts as the tokenizer
  // counts it).
  int line = at ? 1 + static_cast<int>(std::count(static_cast<const char*>(TextStart), position, '\n'))
                : LineOfPosition(position);
  std::string where;
  if (const ScenarioFileRecord* record = RecordOfLine(line)) {
    line -= record->FirstLine;
    where = SjisToUtf8(record->Name) + ":" + std::to_string(line);
  } else {
    where = "line " + std::to_string(line);
  }
  DebugLine("warning: " + where + ": " + (debugStatement_.empty() ? std::string() : debugStatement_ + ": ") + utf8);
}

void CAdvScript::DebugCheckJumps() {
  if (!DebugTrace) return;
  StartAt(TextStart);
  while (RunFlag && !(CurrentToken == TK_EOF && AtEndOfText())) {
    const int32_t jump = CurrentToken;
    if (jump != TK_GOTO && jump != TK_GOSUB && jump != TK_MACRO_CALL) {
      GetToken();
      continue;
    }
    GetToken();
    if (CurrentToken != TK_NAME) continue;  // the statement reports that when it runs
    const std::string name(TokenText, ::strnlen(TokenText, sizeof TokenText));
    char label[128];
    CopyTextField(label, sizeof label, TokenText);
    StrCatChecked(label, ":");
    SymbolError error = SymbolError::None;
    symbols_.Find(label, kSymbolMustExist, &error);
    if (error == SymbolError::Missing) {
      debugStatement_ = jump == TK_MACRO_CALL ? "@" : KeywordName(jump);
      DebugNote("there is no " + std::string(jump == TK_MACRO_CALL ? "MACRO " : "LABEL ") + SjisToUtf8(name) +
                " (the story stops here when it gets here)");
      debugStatement_.clear();
    }
    GetToken();
  }
  StartAt(TextStart);
}

void CAdvScript::DebugWatchToken(int32_t token) {
  if (token == TK_LINE_END || token == TK_EOF || token == TK_MESSAGE || token == '{' || token == '}') {
    debugStatement_.clear();
    return;
  }
  const bool loose = token == TK_NUMBER || token == TK_STRING || (token > 0 && token < 128);
  if (!loose) {
    if (token == TK_NAME) {
      debugStatement_ = SjisToUtf8(std::string(TokenText, ::strnlen(TokenText, sizeof TokenText))) + " =";
    } else if (const char* name = KeywordName(token)) {
      debugStatement_ = name;
    }
    return;
  }
  // At the start of a line a loose token is the author's own business;
  // after a statement it is an argument the statement does not read.
  if (debugStatement_.empty()) return;
  if (token == ',') {
    // The statement has read all it takes and a ',' follows: the author gave
    // more arguments than it reads. Each ',' on the rest of the line (outside
    // double quotes) starts one more.
    const char* p = CurrentPosition();
    if (p < TextStart) p = TextStart;
    const char* start = p;
    int extra = 1;
    bool quoted = false;
    for (; *p && *p != '\r' && *p != '\n'; ++p) {
      if (*p == '"') quoted = !quoted;
      if (*p == ',' && !quoted) ++extra;
    }
    std::string rest(start, static_cast<size_t>(p - start));
    while (!rest.empty() && (rest.front() == ' ' || rest.front() == '\t')) rest.erase(rest.begin());
    while (!rest.empty() && (rest.back() == ' ' || rest.back() == '\t')) rest.pop_back();
    DebugNote("too many arguments: " + std::to_string(extra) +
              " more than the statement reads; passed over: " + SjisToUtf8(rest));
  } else {
    DebugNote(DebugShownToken(token) + " is not used and is passed over (arguments are separated by ',')");
  }
  debugStatement_.clear();  // once a statement
}

std::string CAdvScript::DebugShownToken(int32_t token) const {
  if (token == TK_NUMBER) {
    char number[64];
    std::snprintf(number, sizeof number, "%g", static_cast<double>(TokenNumber));
    return number;
  }
  const std::string text = SjisToUtf8(std::string(TokenText, ::strnlen(TokenText, sizeof TokenText)));
  if (token == TK_STRING) return "\"" + text + "\"";
  if (token == TK_NAME) return text;
  if (const char* name = KeywordName(token)) return name;
  return std::string("'") + static_cast<char>(token) + "'";
}

void CAdvScript::DebugRestOfLinePassedOver() {
  if (!DebugTrace || CurrentToken == TK_LINE_END || CurrentToken == TK_EOF) return;
  DebugNote(DebugShownToken(CurrentToken) + " is not read: the wait passes over the rest of its line");
  debugStatement_.clear();  // one warning for the line
}

void CAdvScript::TraceLabel(const std::string& name, const char* position, int labelLine) {
  TraceFileAt(position);
  LastLabelReached = name;
  int line = labelLine > 0 ? labelLine : LineOfPosition(position);
  std::string where;
  if (const ScenarioFileRecord* record = RecordOfLine(line)) {
    line -= record->FirstLine;
    where = SjisToUtf8(record->Name) + ":" + std::to_string(line);
  } else {
    where = "line " + std::to_string(line);
  }
  DebugLine("label " + SjisToUtf8(name) + " (" + where + ")");
}

bool CAdvScript::StartAtScenario(const std::string& file, const std::string& label, std::string* error) {
  const auto fail = [error](const std::string& why) {
    if (error) *error = why;
    return false;
  };
  const ScenarioFileRecord* start = nullptr;
  if (!file.empty()) {
    const std::string wanted = ComparableName(file);
    for (const ScenarioFileRecord& record : ScenarioRecords)
      if (ComparableName(record.Name) == wanted) start = &record;
    if (!start) return fail("no scenario file " + SjisToUtf8(file) + " in the system settings");
  }
  if (!label.empty()) {
    std::string name = label;
    ToUpperSjis(name);
    if (!symbols_.Find((name + ":").c_str(), kSymbolMustExist)) return fail("no label " + SjisToUtf8(label));
    return JumpToLabel(name);
  }
  if (start) {
    StartAt(TextStart + start->Offset);
    if (DebugTrace) DebugLine("start at " + SjisToUtf8(start->Name));
  }
  return true;
}

bool CAdvScript::ReloadScenario(std::string* error) {
  std::vector<ScenarioFileRecord> kept = ScenarioRecords;
  std::string joined;
  reloading_ = true;
  const bool read = ReadScenarioFiles(joined);
  reloading_ = false;
  if (!read) {
    ScenarioRecords = std::move(kept);
    if (error) *error = "a scenario file could not be read; the running text is kept";
    return false;
  }
  // The marks of the text that ran are kept first; the new text's are
  // read as the loader reads them.
  WriteReadMarks();
  ResetRunState();
  SetScenarioText(joined);
  LoadReadMarks();
  tracedFile_ = nullptr;
  // The labels are registered again where they now stand (the variables
  // keep their values).
  RunFlag = true;
  StartAt(TextStart);
  PreScanLabels(1);
  DebugCheckJumps();
  block_->GosubDepth = 0;
  block_->ForDepth = 0;
  block_->MacroDepth = 0;
  StartAt(TextStart);
  if (!LastLabelReached.empty() && !JumpToLabel(LastLabelReached)) StartAt(TextStart);
  DebugLine("reloaded " + std::to_string(ScenarioRecords.size()) + " scenario file(s); restarting at " +
            (LastLabelReached.empty() ? std::string("the beginning") : SjisToUtf8(LastLabelReached)) +
            "; the stage was cleared: pictures, layers and sounds set before that point are gone until the "
            "script sets them again (the variables keep their values)");
  return RunFlag;
}

std::string CAdvScript::VariablesText() {
  // The names that are labels: read as names they became variables of
  // value 0 (as any name does), which are no variables of the author's.
  std::set<std::string> labels, arrays;
  for (int i = 0; i < kScriptSymbolCount; ++i) {
    const ScriptSymbol* r = symbols_.Record(i);
    if (!r || r->Name[0] == '\0') continue;
    const std::string name(r->Name, ::strnlen(r->Name, sizeof r->Name));
    if (name.size() > 1 && name.back() == ':') labels.insert(name.substr(0, name.size() - 1));
    if (const size_t open = name.find('('); open != std::string::npos && open > 0) arrays.insert(name.substr(0, open));
  }
  std::vector<VariableEntry> variables;
  for (int i = 0; i < kScriptSymbolCount; ++i) {
    const ScriptSymbol* r = symbols_.Record(i);
    if (!r || r->Name[0] == '\0' || r->Code != TK_NAME) continue;
    const std::string name(r->Name, ::strnlen(r->Name, sizeof r->Name));
    if (name.find(':') != std::string::npos) continue;  // labels, macros, return entries
    if (labels.count(name) && r->Value == 0.0f) continue;
    // An array's name, read as a name, is a variable of value 0 too.
    if (r->Value == 0.0f && name.find('(') == std::string::npos && arrays.count(name)) continue;
    variables.push_back(VariableEntry::Of(name, r->Value));
  }
  std::sort(variables.begin(), variables.end());
  std::string out;
  for (const VariableEntry& v : variables) {
    char number[64];
    std::snprintf(number, sizeof number, "%g", static_cast<double>(v.value));
    out += SjisToUtf8(v.name) + " = " + number + "\n";
  }
  return out;
}
