// The script error box and the small text helpers of the interpreter.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "engine/interfaces.h"
#include "engine/path_util.h"
#include "engine/text_scan.h"
#include "lib/base/player_text.h"
#include "script/adv_script.h"
#include "script/script_messages.h"

void CAdvScript::ReportError(const char* message, const std::string& hintJapanese, const std::string& hintEnglish,
                             const std::string& englishMessage) {
  const std::string text = message ? message : "";  // the message may live in TokenText
  const char* cur = CurrentPosition();
  if (cur < TextStart) cur = TextStart;
  int line = LineOfPosition(cur);
  // The box names the scenario file that holds the position and counts the
  // line within it (the joined text's line when no file is known).
  std::string file = ErrorFileName;
  if (const ScenarioFileRecord* record = RecordOfLine(line)) {
    file = record->Name;
    line -= record->FirstLine;
  }

  const char* lineStart = TextStart;
  const char* lineEnd = cur;
  if (cur > TextStart + 4) {
    if (cur[-1] == '\n') --lineEnd;
    const char* p = lineEnd;
    while (p > TextStart && p[-1] != '\n') --p;
    lineStart = p;
  }
  std::string source(lineStart, static_cast<size_t>(lineEnd - lineStart));
  while (!source.empty() && (source.back() == '\r' || source.back() == '\n')) source.pop_back();

  // The system's box, then (unless the locale is Japanese) the same in
  // English: the message's English from the player texts, or the message
  // itself when it is English already.
  std::string english = englishMessage.empty() ? DaDor::PlayerText_EnglishOf(text) : englishMessage;
  if (english.empty()) {
    const bool ascii = std::all_of(text.begin(), text.end(), [](char c) { return (c & 0x80) == 0; });
    english = ascii ? text : std::string("see the Japanese text above");
  }
  const std::string lineText = std::to_string(line);
  std::string box = DaDor::PlayerText_Fill(kMsgErrorBoxTemplate, {file, lineText, text, source});
  if (!hintJapanese.empty()) box += hintJapanese + "\n";
  if (!DaDor::PlayerText_LocaleIsJapanese()) {
    box += "\n" + DaDor::PlayerText_English(DaDor::PlayerText::ScriptErrorBox,
                                            {file.empty() ? "the scenario" : file, lineText, text, source, english});
    if (!hintEnglish.empty()) box += "\n" + hintEnglish;
  }
  // The story stops here; the player keeps the menus and system screens
  // (load a save, quit), and the frames go on.
  Lib().MessageBox(EngineLibrary::BoxKind::ScriptStopped, box);
  if (RunFlag && host_) host_->ScriptFailed();
  RunFlag = false;
}

const CAdvScript::ScenarioFileRecord* CAdvScript::RecordOfLine(int line) const {
  // A file that does not end with a line feed runs on into the next one's
  // first line: that line is counted as the next file's.
  const ScenarioFileRecord* found = nullptr;
  for (const ScenarioFileRecord& record : ScenarioRecords) {
    if (record.FirstLine >= line) break;
    found = &record;
  }
  return found;
}

void StrCatChecked(char (&name)[128], const char* text) {
  const size_t have = ::strnlen(name, sizeof name - 1);
  name[have] = '\0';
  const size_t add = std::strlen(text);
  if (have + add <= sizeof name - 1) {
    std::memcpy(name + have, text, add + 1);
    return;
  }
  const std::string box = DaDor::PlayerText_Get(DaDor::PlayerText::ScriptNameTooLong, {name, text});
  Lib().MessageBox(EngineLibrary::BoxKind::Error, box);
  // Append only what fits, never half a double-byte character.
  size_t room = sizeof name - 1 - have;
  size_t n = 0;
  while (n < add) {
    size_t step = IsSjisLeadByte(static_cast<unsigned char>(text[n])) && text[n + 1] != '\0' ? 2 : 1;
    if (n + step > room) break;
    n += step;
  }
  std::memcpy(name + have, text, n);
  name[have + n] = '\0';
}

std::string StripTextTags(const std::string& text) {
  std::string out;
  size_t i = 0;
  while (i < text.size() && out.size() < 4095) {
    if (text[i] == '<') {
      size_t close = text.find('>', i + 1);
      if (close == std::string::npos) break;
      i = close + 1;
      continue;
    }
    out.push_back(text[i++]);
  }
  return out;
}

std::string Int64ToText(int64_t value) {
  std::string out;
  Int64ToString(out, value);
  return out;
}

std::string IntToString(int value) { return Int64ToText(value); }
