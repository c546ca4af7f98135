// The statement loop (ExecuteScript with the read marks and the per-frame
// budget), control flow (IF, LABEL, GOTO, GOSUB, RETURN, FOR, NEXT, MACRO,
// @, ENDMACRO, END), the general statements of the interpreter and the entry
// points through which windows and buttons jump into the script.
#include <array>
#include <cstdio>
#include <cstring>
#include <span>
#include <string>

#include "engine/default_settings.h"
#include "engine/interfaces.h"
#include "engine/path_util.h"
#include "engine/statement_place.h"
#include "lib/base/player_text.h"
#include "lib/base/shell.h"
#include "media_objects/text_transcode.h"
#include "script/adv_script.h"
#include "script/script_args.h"
#include "script/script_messages.h"

// Runs the script for one step. END leaves TK_EOF in CurrentToken, so the step first reads on past
// it. Another token is dispatched as it stands, which lets a statement plant a token of its own
// for the next step, as StmtGossamorik does.
bool CAdvScript::StepScript() {
  if (CurrentToken == TK_EOF && RunFlag && Active) GetToken();
  return ExecuteScript();
}

// Keeps one bit for each text position, counted from MarkBase: offset 21 falls in byte 2 (21 / 8),
// bit 5 (21 % 8), mask 0x20. The early returns leave AlreadyRead at its last value.
void CAdvScript::UpdateReadMarks() {
  // A statement that waits is met again at the same position. Without this test the second look
  // would find the mark set by the first and report fresh text as read.
  if (ReadPos == LastMarkedPos) return;
  LastMarkedPos = ReadPos;
  // The size test also guards the subtraction below: with fewer than 16 bytes, size - 16 would
  // wrap to a huge unsigned limit.
  if (!ReadMarks || !MarkBase || ReadMarksSize <= 16) return;
  const auto pos = reinterpret_cast<uintptr_t>(ReadPos);
  const auto base = reinterpret_cast<uintptr_t>(MarkBase);
  if (pos < base) return;
  const uintptr_t offset = pos - base;
  const uintptr_t byte = offset / 8;
  // The loop below looks 16 bytes ahead, so byte + 15 has to stay inside ReadMarks.
  if (byte >= static_cast<uintptr_t>(ReadMarksSize) - 16) return;
  bool seen = false;
  // The marks are looked at before this position's own bit is set; the other way round,
  // AlreadyRead would come out true each time.
  for (int i = 0; i < 16; ++i) seen = seen || ReadMarks[byte + i] != 0;
  AlreadyRead = seen;
  ReadMarks[byte] |= static_cast<uint8_t>(1u << (offset % 8));
}

namespace {

// In the debug mode, while the statements run: a file that one of them
// asks for and the game lacks is a warning with the statement's file and
// line (the player's box names only the file).
class StatementFileWitness final : public MissingFileWitness {
 public:
  // The witness is installed only if DebugTrace is on at this moment. set_ remembers that, because
  // before_ may be null both when nothing was installed and when there was no earlier witness, and
  // DebugTrace may change before the destructor runs.
  explicit StatementFileWitness(CAdvScript& script)
      : script_(script), before_(script.DebugTrace ? SetMissingFileWitness(this) : nullptr), set_(script.DebugTrace) {}
  ~StatementFileWitness() override {
    if (set_) SetMissingFileWitness(before_);
  }
  // A copy would put the earlier witness back a second time, and too early, so copying is ruled
  // out.
  StatementFileWitness(const StatementFileWitness&) = delete;
  StatementFileWitness& operator=(const StatementFileWitness&) = delete;
  void FileMissing(const std::string& pathSjis) override {
    script_.DebugNote(SjisToUtf8(DisplayPath(pathSjis)) + " is missing or cannot be read");
  }

 private:
  CAdvScript& script_;
  MissingFileWitness* before_;
  bool set_;
};

// While the statements run: the file and line of the one running, which
// the player's box for a file it lacks names.
class StatementPlaceKeeper final : public StatementPlaceSource {
 public:
  // Installs itself as the place source and keeps the previous one, which the destructor puts
  // back; objects of this kind must therefore end in the reverse order of their creation, as
  // locals do.
  explicit StatementPlaceKeeper(CAdvScript& script) : script_(script), before_(SetStatementPlaceSource(this)) {}
  ~StatementPlaceKeeper() override { SetStatementPlaceSource(before_); }
  StatementPlaceKeeper(const StatementPlaceKeeper&) = delete;
  StatementPlaceKeeper& operator=(const StatementPlaceKeeper&) = delete;
  bool StatementPlace(std::string& fileSjis, int& line) const override {
    return script_.StatementPlace(fileSjis, line);
  }

 private:
  CAdvScript& script_;
  StatementPlaceSource* before_;
};

}  // namespace

bool CAdvScript::StatementPlace(std::string& fileSjis, int& line) {
  const char* position = CurrentPosition();
  if (!TextStart || position < TextStart) return false;
  line = LineOfPosition(position);
  const ScenarioFileRecord* record = RecordOfLine(line);
  if (!record) return false;
  fileSjis = record->Name;
  line -= record->FirstLine;
  return true;
}

// Dispatches tokens until something ends the frame's run. False means that the script is stopped
// or inactive, true that it can go on next frame. Nothing but CurrentToken and the reader's
// position carries over between calls, so a statement has to leave both where the next dispatch
// should begin.
bool CAdvScript::ExecuteScript() {
  if (!RunFlag || !Active) return false;
  // Both helpers are locals so that each return below takes them out again.
  const StatementFileWitness witness(*this);
  const StatementPlaceKeeper place(*this);
  StatementBudget = kStatementBudgetPerFrame;
  for (;;) {
    // Tested on each pass, since the statement just run may have opened a screen. The token after
    // it is already in CurrentToken and waits there until the screen closes.
    if (host_->SystemScreenOpen()) return true;
    if (!RunFlag) return false;
    UpdateReadMarks();
    // At the end of the text the frame's run ends; a jump from a window or
    // button can still move the reader.
    if (CurrentToken == TK_EOF && AtEndOfText()) return true;
    // Counted before the dispatch, so a token that no longer fits stays in CurrentToken and runs
    // next frame. A budget of 3 dispatches three tokens (2, 1, 0) and stops at -1. This is what
    // lets a script that jumps in a circle still give the frame back.
    if (--StatementBudget < 0) return true;
    switch (Dispatch(CurrentToken)) {
      case Exit::Wait: return true;
      case Exit::Poll: host_->PollInput(); break;
      case Exit::Continue: break;
    }
  }
}

// The usual end of a statement whose last token is still current: it reads the next one. A
// statement that has already read past its arguments, as EvalExpression does, returns Exit::Poll
// itself, or a token would be lost.
CAdvScript::Exit CAdvScript::NextTokenExit() {
  GetToken();
  return Exit::Poll;
}

// ---------------------------------------------------------------------------
// The tables

std::span<const CAdvScript::CommandFamily> CAdvScript::CommandFamilies() {
  static const CommandFamily kFamilies[] = {
      {"control", ControlCommands()},
      {"message", MessageCommands()},
      {"system screens", SystemScreenCommands()},
      {"life simulation", LifeSimCommands()},
      {"choices", ChoiceCommands()},
      {"layers", LayerCommands()},
      {"pictures", PictureCommands()},
      {"screen", ScreenCommands()},
      {"sound", SoundCommands()},
      {"meters", MeterCommands()},
  };
  return kFamilies;
}

// Looks the token up in an array built from the families on the first call. The array keeps
// pointers into the families' tables, so those tables must live as long as the program. If two
// families list the same token, the later family wins.
const CAdvScript::Command* CAdvScript::FindCommand(int32_t token) {
  static const auto kByToken = [] {
    // The empty braces set the entries to null, so a code that no table lists comes back as null
    // and Dispatch passes over it.
    std::array<const Command*, kLastStatementCode - kFirstStatementCode + 1> byToken{};
    for (const CommandFamily& family : CommandFamilies())
      for (const Command& command : family.Commands)
        if (command.Token >= kFirstStatementCode && command.Token <= kLastStatementCode)
          byToken[static_cast<size_t>(command.Token - kFirstStatementCode)] = &command;
    return byToken;
  }();
  if (token < kFirstStatementCode || token > kLastStatementCode) return nullptr;
  return kByToken[static_cast<size_t>(token - kFirstStatementCode)];
}

// A code with no statement (punctuation, line ends, label lines, the end of
// the text) only reads the next token.
CAdvScript::Exit CAdvScript::Dispatch(int32_t token) {
  // The trace comes before the handler runs, because the handler moves the reader away from the
  // statement.
  if (DebugTrace) {
    TraceStatement(token);
    DebugWatchToken(token);
  }
  const Command* command = FindCommand(token);
  if (!command) return NextTokenExit();
  // The handler starts with its own statement token in CurrentToken, which is why most of them
  // begin with GetToken.
  return (this->*command->Run)(token);
}

CAdvScript::Exit CAdvScript::StmtPassOver(int32_t /*token*/) { return NextTokenExit(); }

std::span<const CAdvScript::Command> CAdvScript::ControlCommands() {
  // A row holds the token, its handler, the arguments and a help text; square brackets mark
  // optional arguments, and "=1" gives a default. The argument names are the ones the handlers
  // pass to TellArgumentRead or ScriptArgs, so rename them in both places. The table is static
  // because the returned span only points to it.
  static constexpr Command kTable[] = {
      {TK_NAME, &CAdvScript::StmtAssign, "variable:variable, value:number",
       "NAME = value: assigns the value to a variable (NAME(i, j) names an array element)"},
      {TK_NUMBER, &CAdvScript::StmtPassOver, "", "No effect"},
      {TK_STRING, &CAdvScript::StmtPassOver, "", "No effect"},
      {TK_IF, &CAdvScript::StmtIf, "condition:number",
       "IF c THEN statements / IF c { statements }: runs the rest of the line or the block when c is not 0"},
      {TK_THEN, &CAdvScript::StmtPassOver, "", "No effect"},
      {TK_LABEL, &CAdvScript::StmtGeneral, "name:label", "Marks the line after it as a jump target"},
      {TK_GOTO, &CAdvScript::StmtGoto, "name:label", "Continues at a label"},
      {TK_GOSUB, &CAdvScript::StmtGosub, "name:label", "Calls a label; RETURN comes back to the next line"},
      {TK_RETURN, &CAdvScript::StmtReturn, "", "Goes back to the line after the last GOSUB"},
      {TK_END, &CAdvScript::StmtGeneral, "", "Ends this frame's run; the script goes on next frame"},
      {TK_FOR, &CAdvScript::StmtFor, "variable:variable, start:number, end:number, [step:number=1]",
       "FOR v = start TO end [STEP s]: runs the lines up to NEXT for each value"},
      {TK_TO, &CAdvScript::StmtPassOver, "", "No effect"},
      {TK_NEXT, &CAdvScript::StmtNext, "[variable:variable]", "Steps the innermost FOR loop"},
      {TK_STEP, &CAdvScript::StmtPassOver, "", "No effect"},
      {TK_INT, &CAdvScript::StmtPassOver, "", "No effect"},
      {TK_PRINT, &CAdvScript::StmtPassOver, "", "No effect"},
      {TK_INPUT, &CAdvScript::StmtPassOver, "", "No effect"},
      {TK_RAND, &CAdvScript::StmtRand, "variable:text, low:int, high:int",
       "Sets a variable to a random whole number from low to high"},
      {TK_QUIT, &CAdvScript::StmtGeneral, "", "Ends the program after this frame"},
      {TK_WWW, &CAdvScript::StmtWww, "url:string", "Opens a web page in the browser"},
      {TK_SCENETITLE, &CAdvScript::StmtSceneTitle, "title:string",
       "Sets the scene title the save slots show (32 bytes)"},
      {TK_RESET, &CAdvScript::StmtGeneral, "", "Goes back to the title (label TITLE)"},
      {TK_GETUSERCONFIG, &CAdvScript::StmtGetUserConfig, "variable:variable",
       "Sets a variable to the user setting USER01"},
      {TK_MOUSECURSOR_SET, &CAdvScript::StmtMouseCursorSet, "file:string, x:int, y:int",
       "Shows a picture as the mouse cursor, its hot spot at x, y"},
      {TK_MOUSECURSOR_RESET, &CAdvScript::StmtGeneral, "", "Shows the system's mouse cursor again"},
      {TK_MACRO, &CAdvScript::StmtMacroDefinition, "name:label",
       "MACRO name ... ENDMACRO: defines a macro (passed over where it stands)"},
      {TK_ENDMACRO, &CAdvScript::StmtEndMacro, "", "Ends a macro: back to the line after its call"},
      {TK_MACRO_CALL, &CAdvScript::StmtMacroCall, "name:label", "@name: runs a macro"},
      {TK_DEBUGVARIABLE, &CAdvScript::StmtDebugVariable, "variable:variable, [variable:variable]...",
       "Shows variables' values in one box; a further variable follows two commas (`DEBUGVARIABLE A,, B`)"},
      {TK_DEBUGKAMISAMA, &CAdvScript::StmtDebugKamisama, "variable:variable", "Shows a variable's value in a box"},
      {TK_GOSSAMORIK, &CAdvScript::StmtGossamorik, "stage:number",
       "Hands over to the shooting stage and waits for its score (_SCORE, _HISCORE, _STGCLEAR)"},
      {TK_RESUME_SCORE, &CAdvScript::StmtScoreResume, "", "(wait of GOSSAMORIK)"},
      {TK_QLOADSYSTEM, &CAdvScript::StmtGeneral, "", "Loads the quick save"},
      {TK_SAVESYSTEM, &CAdvScript::StmtGeneral, "", "Opens the save screen"},
      {TK_LOADSYSTEM, &CAdvScript::StmtGeneral, "", "Opens the load screen"},
      {TK_CONFIGSYSTEM, &CAdvScript::StmtGeneral, "", "Opens the settings screen"},
      {TK_ADVMENUON, &CAdvScript::StmtGeneral, "", "Lets the system menus (and the autosave) work"},
      {TK_ADVMENUOFF, &CAdvScript::StmtGeneral, "", "Slides the system menus away; no autosave"},
  };
  return kTable;
}

// Holds the statements that need only a line or two, told apart by the token. A quick load that
// succeeds returns Wait without reading a token, because the load has set the place to go on from;
// one that fails goes on with the next statement.
CAdvScript::Exit CAdvScript::StmtGeneral(int32_t token) {
  switch (token) {
    case TK_LABEL:
      GetToken();
      TellArgumentRead("name", ArgKind::Text);
      return NextTokenExit();
    case TK_END:
      // The frame's run ends here; the next frame reads the token after it.
      CurrentToken = TK_EOF;
      return Exit::Wait;
    case TK_QUIT: host_->RequestQuit(); return Exit::Wait;
    case TK_RESET: ResetToTitle("TITLE"); return Exit::Wait;
    case TK_MOUSECURSOR_RESET: DeleteTasksByKey(kMouseCursorTaskKey); return NextTokenExit();
    // Quick load (script_save.cpp): the saved statement runs next frame.
    case TK_QLOADSYSTEM: return LoadGameState(100) ? Exit::Wait : NextTokenExit();
    // The save and load screens (the thumbnail is taken first).
    case TK_SAVESYSTEM: OpenSettingsScreen("saveconfig", Thumbnail::Capture); return NextTokenExit();
    case TK_LOADSYSTEM: OpenSettingsScreen("loadconfig", Thumbnail::Capture); return NextTokenExit();
    case TK_CONFIGSYSTEM: OpenSettingsScreen("mainconfig", Thumbnail::Capture); return NextTokenExit();
    default:
      // ADVMENUON, ADVMENUOFF: the system menus react to the mouse (ON) or
      // slide away and ignore it (OFF); the autosave follows the same switch.
      MenusEnabled = token == TK_ADVMENUON;
      // Either menu may be absent. MenusEnabled is set in any case, so the switch is kept even
      // with no menu to show it.
      for (AdvSystemMenu* menu : {TopMenu, BottomMenu})
        if (menu) menu->Enabled = MenusEnabled;
      return NextTokenExit();
  }
}

CAdvScript::Exit CAdvScript::StmtAssign(int32_t /*token*/) {
  TellArgumentRead("variable", ArgKind::Variable);
  // The name is copied first, because ResolveVariable reads on and TokenText then holds a later
  // token; the error text below still needs the name.
  const std::string name(TokenText, ::strnlen(TokenText, sizeof TokenText));
  ScriptSymbol* v = ResolveVariable();
  if (CurrentToken != '=') {
    // A name that no '=' follows is most often a command the system does
    // not have (a typing error, or another engine's command): said in plain
    // words below the system's text.
    ReportError(kMsgMissingEquals, DaDor::PlayerText_Japanese(DaDor::PlayerText::ScriptUnknownCommand, {name}),
                DaDor::PlayerText_English(DaDor::PlayerText::ScriptUnknownCommand, {name}));
    // No further GetToken here: ResolveVariable has already moved past the name, so the loop goes
    // on with the token found in place of '='.
    return Exit::Poll;
  }
  GetToken();
  TellArgumentRead("value", ArgKind::Number);
  const float value = EvalExpression();
  v->Value = value;
  return Exit::Poll;
}

// Only a false condition needs work here, passing over the line or block. When it is true, the
// reader is left at the first statement inside and the main loop runs it; the closing '}' is later
// passed over as a code with no statement.
CAdvScript::Exit CAdvScript::StmtIf(int32_t /*token*/) {
  GetToken();
  TellArgumentRead("condition", ArgKind::Number);
  const float c = EvalExpression();
  if (CurrentToken == TK_THEN) {
    GetToken();
    if (c != 0.0f) return Exit::Continue;
    while (CurrentToken != TK_LINE_END && CurrentToken != TK_EOF) GetToken();
    return Exit::Poll;
  }
  if (CurrentToken == '{') {
    // The reader stands just behind the '{' it has read, so one back is the brace itself. It has
    // to be taken before the next GetToken.
    const char* brace = CurrentPosition() - 1;
    GetToken();
    if (c != 0.0f) return Exit::Continue;
    // Counts the blocks inside this one. In { A { B } C } the inner '{' raises depth to 1 and its
    // '}' lowers it to 0, so the last '}' is met at depth 0 and ends the loop.
    int depth = 0;
    while (!(CurrentToken == '}' && depth < 1)) {
      if (CurrentToken == TK_EOF && AtEndOfText()) {
        // A block that is never closed would pass over the rest of the
        // story without a word: the error names the IF's own line.
        if (brace >= TextStart && *brace == '{') StartAt(brace);
        ReportError(kMsgIfBlockUnclosed);
        return Exit::Poll;
      }
      if (CurrentToken == '{') {
        ++depth;
      } else if (CurrentToken == '}') {
        --depth;
      }
      GetToken();
    }
    return Exit::Poll;
  }
  ReportError(kMsgBadIf);
  return Exit::Poll;
}

// Labels live in the symbol table under their name with a colon, so TITLE is looked up as
// "TITLE:", and the symbol's value is the line to start at. Macro names are found the same way and
// share these names with the labels. If the label is not found, the result is false and the reader
// has not moved.
bool CAdvScript::JumpToNamedLabel(const char* name) {
  char label[128];
  CopyTextField(label, sizeof label, name);
  StrCatChecked(label, ":");
  ScriptSymbol* r = FindSymbol(label, kSymbolMustExist);
  if (!r) return false;
  StartAt(PositionOfLine(TruncateToInt(r->Value)));
  // `name` may be the token text that the jump has just overwritten.
  // The label's own line: its record holds that line plus 2.
  if (DebugTrace)
    TraceLabel(std::string(label, std::strlen(label) - 1), CurrentPosition(), TruncateToInt(r->Value) - 2);
  return true;
}

// The return stacks are ordinary symbols named by prefix and depth: the third nested GOSUB uses
// "GS:3". GS, FS and MS keep calls, loops and macros apart, so a RETURN does not touch an open
// FOR.
ScriptSymbol* CAdvScript::ReturnEntry(const char* prefix, int32_t depth, int mode) {
  char name[32];
  std::snprintf(name, sizeof name, "%s:%d", prefix, static_cast<int>(depth));
  return FindSymbol(name, mode);
}

// The member pointer chooses the counter in block_ to raise. An entry left from an earlier call at
// the same depth is found again and overwritten by the caller.
ScriptSymbol* CAdvScript::PushReturnEntry(int32_t GameStateBlock::*depth, const char* prefix) {
  const int32_t next = block_->*depth + 1;
  block_->*depth = next;
  return ReturnEntry(prefix, next, kSymbolFindOrCreate);
}

CAdvScript::Exit CAdvScript::JumpToTokenLabel(const char* missing_message) {
  if (CurrentToken != TK_NAME) {
    ReportError(missing_message);
    return Exit::Poll;
  }
  return JumpToNamedLabel(TokenText) ? Exit::Poll : Exit::Wait;
}

// Shared by GOSUB and macro calls: it records where to come back to, then jumps to the name that
// follows.
CAdvScript::Exit CAdvScript::CallTokenLabel(int32_t GameStateBlock::*depth, const char* prefix,
                                            const char* missing_message) {
  ScriptSymbol* entry = PushReturnEntry(depth, prefix);
  GetToken();
  TellArgumentRead("name", ArgKind::Text);
  entry->Value = static_cast<float>(LineOfPosition(CurrentPosition()) + 2);
  return JumpToTokenLabel(missing_message);
}

// The counterpart of CallTokenLabel. Popping only lowers the depth; the symbol stays for the next
// call at that depth. With no open call it reports the error and leaves the reader where it is.
CAdvScript::Exit CAdvScript::ReturnToCaller(int32_t GameStateBlock::*depth, const char* prefix,
                                            const char* unmatched_message) {
  const int32_t current = block_->*depth;
  if (current < 1) {
    ReportError(unmatched_message);
    return Exit::Wait;
  }
  ScriptSymbol* entry = ReturnEntry(prefix, current, kSymbolMustExist);
  if (!entry) return Exit::Wait;
  block_->*depth = current - 1;
  StartAt(PositionOfLine(TruncateToInt(entry->Value)));
  return Exit::Poll;
}

CAdvScript::Exit CAdvScript::StmtGoto(int32_t /*token*/) {
  GetToken();
  TellArgumentRead("name", ArgKind::Text);
  return JumpToTokenLabel(kMsgLabelMissing);
}

CAdvScript::Exit CAdvScript::StmtGosub(int32_t /*token*/) {
  return CallTokenLabel(&GameStateBlock::GosubDepth, "GS", kMsgLabelMissing);
}

CAdvScript::Exit CAdvScript::StmtReturn(int32_t /*token*/) {
  return ReturnToCaller(&GameStateBlock::GosubDepth, "GS", kMsgReturnWithoutGosub);
}

// Sets the start value and remembers the line; the test is left to StmtNext, so the body runs at
// least once, even in FOR I = 1 TO 1.
CAdvScript::Exit CAdvScript::StmtFor(int32_t /*token*/) {
  ScriptSymbol* entry = PushReturnEntry(&GameStateBlock::ForDepth, "FS");
  // + 1 is the FOR's own line, where + 2 in CallTokenLabel is the one after. Only the line is
  // kept, so FOR must be the first statement on it: StmtNext starts there and expects the variable
  // right after the first token.
  entry->Value = static_cast<float>(LineOfPosition(CurrentPosition()) + 1);
  GetToken();
  TellArgumentRead("variable", ArgKind::Variable);
  if (CurrentToken != TK_NAME) {
    ReportError(kMsgMissingVariable);
    return Exit::Poll;
  }
  ScriptSymbol* v = ResolveVariable();
  if (CurrentToken != '=') {
    ReportError(kMsgMissingEquals);
    return Exit::Poll;
  }
  GetToken();
  TellArgumentRead("start", ArgKind::Number);
  v->Value = EvalExpression();
  if (CurrentToken != TK_TO) {
    ReportError(kMsgMissingTo);
    return Exit::Poll;
  }
  GetToken();
  TellArgumentRead("end", ArgKind::Number);
  // The end value is evaluated only to move past it, and so is the step below. StmtNext reads both
  // again from the text.
  EvalExpression();
  if (CurrentToken == TK_STEP) {
    GetToken();
    TellArgumentRead("step", ArgKind::Number);
    EvalExpression();
  }
  return Exit::Poll;
}

// Goes back to the FOR line, reads its header again and steps the variable. Start, end and step
// are evaluated anew at each NEXT, so a variable used in them that the body changes takes effect.
// FOR I = 1 TO 3 steps to 2 and 3 and runs the body; 4 is past the end, and the loop is left.
CAdvScript::Exit CAdvScript::StmtNext(int32_t /*token*/) {
  // Taken before the optional variable name is read, so that the reader can come back to just
  // behind NEXT.
  const char* after = CurrentPosition();
  GetToken();
  ScriptSymbol* named = nullptr;
  if (CurrentToken == TK_NAME) {
    TellArgumentRead("variable", ArgKind::Variable);
    named = ResolveVariable();
  }

  const int32_t depth = block_->ForDepth;
  if (depth < 1) {
    ReportError(kMsgNextWithoutFor);
    return Exit::Wait;
  }
  ScriptSymbol* entry = ReturnEntry("FS", depth, kSymbolMustExist);
  if (!entry) return Exit::Wait;
  StartAt(PositionOfLine(TruncateToInt(entry->Value)));  // at FOR
  GetToken();
  if (CurrentToken != TK_NAME) {
    ReportError(kMsgMissingVariable);
    return Exit::Wait;
  }
  ScriptSymbol* v = ResolveVariable();
  // The name after NEXT must be that of the innermost loop. On a mismatch the reader first returns
  // to NEXT, so that the error is reported there and not at the FOR line.
  if (named && std::strncmp(named->Name, v->Name, sizeof v->Name) != 0) {
    StartAt(after);
    ReportError(kMsgMismatchVariable);
    return Exit::Wait;
  }
  GetToken();  // over "="
  const float start = EvalExpression();
  GetToken();  // over TO
  const float end = EvalExpression();
  // The direction comes from the bounds, not from the sign of the step.
  const bool descending = start > end;
  if (CurrentToken == TK_STEP) {
    GetToken();
    const float step = EvalExpression();
    v->Value = v->Value + step;
  } else {
    // Without STEP the variable goes up by 1, whatever the direction; a loop that counts down has
    // to give a negative STEP.
    v->Value = v->Value + 1.0f;
  }
  const float value = v->Value;
  const bool finished = descending ? value < end : value > end;
  // If the loop goes on, nothing is left to do: the reader already stands behind the FOR header,
  // at the body. Running the FOR itself again would push a second entry and reset the variable.
  if (finished) {
    StartAt(after);
    // Passes over the name in NEXT I, which the main loop would otherwise take for the start of an
    // assignment.
    if (CurrentToken == TK_NAME) ResolveVariable();
    block_->ForDepth = depth - 1;
  }
  return Exit::Poll;
}

// Skips to the first ENDMACRO, so definitions cannot be nested. The body runs only by way of
// StmtMacroCall, which jumps to the macro's name.
CAdvScript::Exit CAdvScript::StmtMacroDefinition(int32_t /*token*/) {
  TellArgumentRead("name", ArgKind::Text);  // passed over with the body
  do {
    GetToken();
  } while (CurrentToken != TK_ENDMACRO && CurrentToken != TK_EOF);
  if (CurrentToken == TK_EOF) {
    ReportError(kMsgMacroWithoutEnd);
    return Exit::Wait;
  }
  return NextTokenExit();
}

CAdvScript::Exit CAdvScript::StmtMacroCall(int32_t /*token*/) {
  return CallTokenLabel(&GameStateBlock::MacroDepth, "MS", kMsgMissingMacroName);
}

CAdvScript::Exit CAdvScript::StmtEndMacro(int32_t /*token*/) {
  return ReturnToCaller(&GameStateBlock::MacroDepth, "MS", kMsgEndMacroWithoutMacro);
}

CAdvScript::Exit CAdvScript::StmtRand(int32_t /*token*/) {
  GetToken();
  TellArgumentRead("variable", ArgKind::Text);
  if (CurrentToken != TK_NAME) {
    ReportError(kMsgMissingVariable);
    return Exit::Poll;
  }
  // The token text itself is the symbol's name; unlike StmtAssign this does not go through
  // ResolveVariable, so an array element cannot be the target.
  ScriptSymbol* v = FindSymbol(TokenText, kSymbolFindOrCreate);
  GetToken();
  if (CurrentToken != ',') ReportError(kMsgMissingComma);
  GetToken();
  TellArgumentRead("low", ArgKind::Int);
  // Kept in 64 bits so that lo - 1 and hi + 1 below cannot overflow at the ends of the int range.
  int64_t lo = TruncateToInt(EvalExpression());
  if (CurrentToken != ',') ReportError(kMsgMissingComma);
  GetToken();
  TellArgumentRead("high", ArgKind::Int);
  int64_t hi = TruncateToInt(EvalExpression());
  // Bounds given the wrong way round are swapped; hi = lo - 1 gives lo..lo-1,
  // an empty range, and 0.
  if (hi < lo - 1) std::swap(lo, hi);
  // The upper bound passed on is exclusive: 1 to 6 becomes NextInRange(1, 7). hi + 1 must still
  // fit an int, hence the cap.
  if (hi >= INT32_MAX) hi = INT32_MAX - 1;
  v->Value = static_cast<float>(host_->Rand().NextInRange(static_cast<int>(lo), static_cast<int>(hi + 1)));
  return Exit::Poll;
}

CAdvScript::Exit CAdvScript::StmtWww(int32_t /*token*/) {
  GetToken();
  TellArgumentRead("url", ArgKind::String);
  if (CurrentToken != TK_STRING) {
    ReportError(kMsgUrlMissing);
    return Exit::Poll;
  }
  DaDor::Shell_OpenUrl(TokenText);
  return NextTokenExit();
}

CAdvScript::Exit CAdvScript::StmtSceneTitle(int32_t /*token*/) {
  GetToken();
  TellArgumentRead("title", ArgKind::String);
  // Cleared before the check, so a statement without a title leaves an empty one, and a short
  // title keeps nothing of a longer one before it.
  std::memset(block_->SceneTitle, 0, sizeof block_->SceneTitle);
  if (CurrentToken != TK_STRING) {
    ReportError(kMsgSceneTitleMissing);
    return NextTokenExit();
  }
  // The first 32 bytes, never half a double-byte character.
  size_t n = 0;
  const size_t len = std::strlen(TokenText);
  while (n < len) {
    // A lead byte and the byte after it count as one step. With 31 single bytes and then a
    // double-byte character, 31 + 2 is over 32, so the title ends at 31 bytes. A lead byte at the
    // very end has no partner and counts as 1.
    size_t step = IsSjisLeadByte(static_cast<unsigned char>(TokenText[n])) && n + 1 < len ? 2 : 1;
    if (n + step > 32) break;
    n += step;
  }
  std::memcpy(block_->SceneTitle, TokenText, n);
  return NextTokenExit();
}

// Reads a variable argument and remembers it in ResultVariable. If there is none, ResultVariable
// keeps its former value and the caller gets null.
ScriptSymbol* CAdvScript::NextResultVariable() {
  ScriptSymbol* v = ScriptArgs(*this, ArgSeparator::Skipped).Variable("variable", kMsgMissingVariable);
  if (v) ResultVariable = v;
  return v;
}

CAdvScript::Exit CAdvScript::StmtGetUserConfig(int32_t /*token*/) {
  ScriptSymbol* v = NextResultVariable();
  if (!v) return Exit::Poll;
  v->Value = static_cast<float>(host_->UserSetting01());
  return NextTokenExit();
}

CAdvScript::Exit CAdvScript::StmtMouseCursorSet(int32_t /*token*/) {
  ScriptArgs a(*this, ArgSeparator::Required);
  const std::string file = a.Text("file", kMsgFileNameMissing);
  const int x = a.Int("x");
  const int y = a.Int("y");
  GetToken();
  // The old cursor goes first, so two never show at once; without presentation_ the statement only
  // removes it.
  DeleteTasksByKey(kMouseCursorTaskKey);
  // The hot spot becomes the picture's offset from the pointer, hence the minus: 5, 3 is passed as
  // -5, -3. INT32_MIN has no positive counterpart in an int, so INT32_MAX stands in for it.
  if (presentation_)
    presentation_->CreateMouseCursor(file, x == INT32_MIN ? INT32_MAX : -x, y == INT32_MIN ? INT32_MAX : -y);
  return Exit::Poll;
}

CAdvScript::Exit CAdvScript::StmtDebugVariable(int32_t /*token*/) {
  std::string text;
  do {
    GetToken();
    TellArgumentRead("variable", ArgKind::Variable);
    if (CurrentToken != TK_NAME) {
      ReportError(kMsgMissingVariable);
      break;
    }
    ScriptSymbol* v = ResolveVariable();
    ResultVariable = v;
    char line[200];
    std::snprintf(line, sizeof line, "%s=%d\n", v->Name, TruncateToInt(v->Value));
    text += line;
    // ResolveVariable has stopped at the first comma, and this steps over it. The loop goes on
    // only if a second comma follows, which is why the list is written A,, B.
    GetToken();
  } while (CurrentToken == ',');
  // Reached after an error too, so the variables collected before it are still shown.
  Lib().MessageBox(EngineLibrary::BoxKind::Information, text);
  return Exit::Poll;
}

CAdvScript::Exit CAdvScript::StmtDebugKamisama(int32_t /*token*/) {
  ScriptSymbol* v = NextResultVariable();
  if (!v) return Exit::Poll;
  char line[200];
  std::snprintf(line, sizeof line, "%s:%d\n", v->Name, TruncateToInt(v->Value));
  Lib().MessageBox(EngineLibrary::BoxKind::Information, line);
  return NextTokenExit();
}

CAdvScript::Exit CAdvScript::StmtGossamorik(int32_t /*token*/) {
  ScriptArgs(*this, ArgSeparator::Skipped).Number("stage");  // the stage: read, not used
  SkipMode = false;
  SetVariable("_STGCLEAR", 0.0);
  host_->SetStorySkip(true);
  // Plants a token that is not in the text. StepScript leaves it alone, so the next step that runs
  // statements dispatches StmtScoreResume, which fetches the scores and then reads on in the text.
  CurrentToken = TK_RESUME_SCORE;
  return Exit::Wait;
}

CAdvScript::Exit CAdvScript::StmtScoreResume(int32_t /*token*/) {
  const uint32_t score = block_->Score;
  SetVariable("_SCORE", static_cast<double>(score));
  SetVariable("_HISCORE", static_cast<double>(host_->HiScore()));
  SetVariable("_STGCLEAR", 0.0);
  return NextTokenExit();
}

// ---------------------------------------------------------------------------
// Entry points for windows and buttons

bool CAdvScript::JumpToLabel(const std::string& label) {
  // The name is put into upper case before the lookup, so callers may write it in any case. The
  // result is true even if the label does not exist; the reader then stays where it was.
  std::string name = label;
  ToUpperSjis(name);
  JumpToNamedLabel(name.c_str());
  return true;
}

// Acts as a GOSUB made from outside the text: the next RETURN comes back to the line after the one
// the reader stands on. The entry must be filled before the jump, which moves the reader.
bool CAdvScript::CallLabel(const std::string& label) {
  std::string name = label;
  ToUpperSjis(name);
  ScriptSymbol* entry = PushReturnEntry(&GameStateBlock::GosubDepth, "GS");
  entry->Value = static_cast<float>(LineOfPosition(CurrentPosition()) + 2);
  JumpToNamedLabel(name.c_str());
  return true;
}

void CAdvScript::ClearLayers() {
  // Starts at 1, so layer 0 stays as it is.
  for (int i = 1; i < kLayerCount; ++i) {
    if (!Layers[i]) continue;
    Layers[i]->StartFadeOut(60);
    // The slot is emptied at once while the object it pointed to goes on fading, so a new picture
    // can take the layer without waiting. Used is cleared with it to keep the record in step with
    // the slot.
    Layers[i] = nullptr;
    block_->LayerRecords[i].Used = 0;
  }
}
