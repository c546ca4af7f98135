// The authors' debug mode: console lines for the scenario files and labels
// the script reaches, a start at a chosen file or label, a reload of the
// scenario files, and a read-only list of the variables.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

#include "engine/path_util.h"
#include "media_objects/text_transcode.h"
#include "script/adv_script.h"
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

void CAdvScript::TraceLabel(const std::string& name, const char* position) {
  TraceFileAt(position);
  LastLabelReached = name;
  int line = LineOfPosition(position);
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
  if (!ReadScenarioFiles(joined)) {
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
  block_->GosubDepth = 0;
  block_->ForDepth = 0;
  block_->MacroDepth = 0;
  StartAt(TextStart);
  if (!LastLabelReached.empty() && !JumpToLabel(LastLabelReached)) StartAt(TextStart);
  DebugLine("reloaded " + std::to_string(ScenarioRecords.size()) + " scenario file(s); restarting at " +
            (LastLabelReached.empty() ? std::string("the beginning") : SjisToUtf8(LastLabelReached)));
  return RunFlag;
}

std::string CAdvScript::VariablesText() {
  std::vector<std::pair<std::string, float>> variables;
  for (int i = 0; i < kScriptSymbolCount; ++i) {
    const ScriptSymbol* r = symbols_.Record(i);
    if (!r || r->Name[0] == '\0' || r->Code != TK_NAME) continue;
    const std::string name(r->Name, ::strnlen(r->Name, sizeof r->Name));
    if (name.find(':') != std::string::npos) continue;  // labels, macros, return entries
    variables.emplace_back(name, r->Value);
  }
  std::sort(variables.begin(), variables.end());
  std::string out;
  for (const auto& [name, value] : variables) {
    char number[64];
    std::snprintf(number, sizeof number, "%g", static_cast<double>(value));
    out += SjisToUtf8(name) + " = " + number + "\n";
  }
  return out;
}
