// Choices: the persistent choice records of the game-state block and the
// commands that fill them (ADDBUTTON, ADDTEXTSELECT, CLEARBUTTON ...), the
// text choices of SELECT, the free buttons of BUTTON, the sliding panel of
// GBASESELECT and ADDSELECT, and the waits that copy the chosen id into the
// command's variable.
#include <tinyxml.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <span>
#include <string>

#include "engine/task.h"
#include "engine/xml_attributes.h"
#include "script/adv_script.h"
#include "script/script_args.h"
#include "script/script_messages.h"

namespace {

// Waits kept in CurrentToken while a choice is open.
constexpr int32_t kResumeButtons = TK_BUTTON + 1;     // SELECT, BUTTON, GETSELECT ...
constexpr int32_t kResumePanel = TK_GBASESELECT + 1;  // GBASESELECT
constexpr char kMsgBadButtonId[] =                    // ボタンIDにその値は指定できません
    "\x83\x7b\x83\x5e\x83\x93\x49\x44\x82\xc9\x82\xbb\x82\xcc\x92\x6c\x82\xcd\x8e\x77\x92\xe8\x82\xc5\x82\xab\x82"
    "\xdc\x82\xb9\x82\xf1";

// Byte offsets in one choice record.
constexpr size_t kKindAt = 0, kStateAt = 4, kImageAt = 8, kOverAt = 264, kXAt = 520, kYAt = 524;
constexpr size_t kTextField = 256;
constexpr int kKindText = 1, kKindImage = 2;
constexpr int kStateEnabled = 5, kStateDisabled = 6;
constexpr int kRecordSlots = 200;
constexpr int kPanelIds = 500;
// A text choice and a picture button on the same spot move apart by this
// much each way.
constexpr int kPairShift = 88;

int32_t ReadInt(const uint8_t* r, size_t at) {
  int32_t v;
  std::memcpy(&v, r + at, sizeof v);
  return v;
}
void WriteInt(uint8_t* r, size_t at, int32_t v) { std::memcpy(r + at, &v, sizeof v); }
void WriteText(uint8_t* r, size_t at, const std::string& text) {
  const size_t n = std::min(text.size(), kTextField - 1);
  std::memcpy(r + at, text.data(), n);
  std::memset(r + at + n, 0, kTextField - n);
}
std::string ReadText(const uint8_t* r, size_t at) {
  const char* p = reinterpret_cast<const char*>(r + at);
  return std::string(p, strnlen(p, kTextField));
}

AdvChoiceButtons* Buttons(Task* t) { return static_cast<AdvChoiceButtons*>(t); }
AdvChoicePanel* Panel(Task* t) { return static_cast<AdvChoicePanel*>(t); }

}  // namespace

// ---------------------------------------------------------------------------
// Layout and records

void CAdvScript::ReadSelectLayout(const TiXmlElement* base, const TiXmlElement* text, const TiXmlElement* bar) {
  SelectBaseImage = TextAttribute(base, "file");
  SelectBaseX = IntAttribute(base, "x");
  SelectBaseY = IntAttribute(base, "y");
  SelectStepX = IntAttribute(base, "stepx");
  SelectStepY = IntAttribute(base, "stepy");
  SelectTextX = IntAttribute(text, "x");
  SelectTextY = IntAttribute(text, "y");
  SelectTextSize = IntAttribute(text, "size");
  SelectBarImage = TextAttribute(bar, "file");
  SelectBarOverImage = TextAttribute(bar, "over");
}

void CAdvScript::SetChoiceRecord(int index, int kind, int state, const std::string& image, const std::string& over,
                                 int x, int y) {
  if (index < 0 || index >= kRecordSlots) return;
  uint8_t* r = block_->ChoiceRecords[index];
  WriteInt(r, kKindAt, kind);
  WriteInt(r, kStateAt, state);
  WriteText(r, kImageAt, image);
  WriteText(r, kOverAt, over);
  WriteInt(r, kXAt, x);
  WriteInt(r, kYAt, y);
}

int32_t CAdvScript::ChoiceKind(int index) const {
  return index >= 0 && index < kRecordSlots ? ReadInt(block_->ChoiceRecords[index], kKindAt) : 0;
}
int32_t CAdvScript::ChoiceX(int index) const {
  return index >= 0 && index < kRecordSlots ? ReadInt(block_->ChoiceRecords[index], kXAt) : 0;
}
int32_t CAdvScript::ChoiceY(int index) const {
  return index >= 0 && index < kRecordSlots ? ReadInt(block_->ChoiceRecords[index], kYAt) : 0;
}
std::string CAdvScript::ChoiceImage(int index) const {
  return index >= 0 && index < kRecordSlots ? ReadText(block_->ChoiceRecords[index], kImageAt) : std::string();
}

void CAdvScript::ClearChoiceRecords() { std::memset(block_->ChoiceRecords, 0, sizeof block_->ChoiceRecords); }

int CAdvScript::CountChoiceRecords() const {
  int n = 0;
  for (int i = 0; i < kRecordSlots; ++i) n += ReadInt(block_->ChoiceRecords[i], kStateAt) != 0;
  return n;
}

void CAdvScript::BuildSelectButtons() {
  if (ButtonControl) {
    Buttons(ButtonControl)->Close();
    ButtonControl = nullptr;
  }
  AdvChoiceButtons* group = presentation_ ? presentation_->CreateChoiceButtons() : nullptr;
  // Records on the same spot move apart: a later text choice by one step,
  // a text choice and a picture button 88 dots each way.
  for (int i = 0; i < kRecordSlots; ++i) {
    const int kind = ChoiceKind(i);
    if (kind != kKindText && kind != kKindImage) continue;
    for (int j = 0; j < kRecordSlots; ++j) {
      if (j == i) continue;
      uint8_t* rj = block_->ChoiceRecords[j];
      uint8_t* ri = block_->ChoiceRecords[i];
      if (ReadInt(rj, kXAt) != ReadInt(ri, kXAt) || ReadInt(rj, kYAt) != ReadInt(ri, kYAt)) continue;
      const int kj = ReadInt(rj, kKindAt);
      if (kj == kKindText) {
        WriteInt(rj, kXAt, ReadInt(rj, kXAt) + SelectStepX);
        WriteInt(rj, kYAt, ReadInt(rj, kYAt) + SelectStepY);
      } else if (kj == kKindImage) {
        WriteInt(ri, kXAt, ReadInt(ri, kXAt) - kPairShift);
        WriteInt(rj, kXAt, ReadInt(rj, kXAt) + kPairShift);
      }
    }
  }
  if (group) {
    for (int i = 0; i < kRecordSlots; ++i) {
      const uint8_t* r = block_->ChoiceRecords[i];
      const int state = ReadInt(r, kStateAt);
      if (state == 0) continue;
      const bool enabled = state != kStateDisabled;
      const int x = ReadInt(r, kXAt), y = ReadInt(r, kYAt);
      switch (ReadInt(r, kKindAt)) {
        case kKindText:
          group->AddTextButton(i, SelectBarImage, SelectBarOverImage, ReadText(r, kImageAt), SelectTextX, SelectTextY,
                               SelectTextSize, SelectBaseX + x, SelectBaseY + y, enabled);
          break;
        case kKindImage: group->AddButton(i, ReadText(r, kImageAt), ReadText(r, kOverAt), x, y, enabled); break;
        default: break;  // mission and arc choices are not offered by this engine's scripts
      }
    }
  }
  ButtonControl = group;
  AutoSave();
  block_->ButtonCursorX = SelectTopX;
  block_->ButtonCursorY = SelectTopY;
}

// ---------------------------------------------------------------------------
// Commands

std::span<const CAdvScript::Command> CAdvScript::ChoiceCommands() {
  static constexpr Command kTable[] = {
      // ---- Choices that open at once ----
      {TK_SELECT, &CAdvScript::StmtChoice, "variable:variable, text:string, [text:string]...",
       "Offers text choices and waits; the variable gets the number picked (from 0)"},
      {TK_GETSELECT, &CAdvScript::StmtChoice, "variable:variable",
       "Offers the choices the ADD commands recorded and waits for the pick"},
      {TK_GETBUTTON, &CAdvScript::StmtChoice, "variable:variable",
       "Offers the buttons the ADD commands recorded and waits for the pick"},
      {TK_BUTTONSELECT, &CAdvScript::StmtChoice, "variable:variable", "Waits for a pick in the open buttons"},
      {TK_BUTTON, &CAdvScript::StmtChoice, "variable:variable, [normal:string, over:string, x:int, y:int]...",
       "Offers picture buttons given on the line and waits"},
      {TK_GBASESELECT, &CAdvScript::StmtChoice, "variable:variable, [normal:string, over:string]...",
       "Slides in the choice panel with picture buttons and waits"},
      {TK_BUTTON + 1, &CAdvScript::StmtChoiceWait, "", "(wait for a pick among buttons)"},
      {TK_GBASESELECT + 1, &CAdvScript::StmtChoiceWait, "", "(wait for a pick on the choice panel)"},
      // ---- Recorded choices ----
      {TK_SETBUTTON, &CAdvScript::StmtChoiceRecord, "id:int, x:int, y:int, normal:string, [over:string]",
       "Records a picture button"},
      {TK_ADDBUTTON, &CAdvScript::StmtChoiceRecord, "id:int, x:int, y:int, normal:string, [over:string]",
       "Records a picture button"},
      {TK_ADDDISABLEBUTTON, &CAdvScript::StmtChoiceRecord, "id:int, x:int, y:int, normal:string, [over:string]",
       "Records a picture button that cannot be picked"},
      {TK_ADDTEXTSELECT, &CAdvScript::StmtChoiceRecord, "id:int, text:string, [over:string]",
       "Records a text choice at the next place"},
      {TK_ADDSELECT, &CAdvScript::StmtChoiceRecord, "id:int, normal:string, [over:string]",
       "Adds a picture button to the choice panel (made when missing)"},
      {TK_CLEARBUTTON, &CAdvScript::StmtChoiceRecord, "", "Forgets the recorded choices"},
      {TK_GETBUTTONSELECT, &CAdvScript::StmtChoiceRecord, "variable:variable",
       "Sets a variable to the button picked in the open buttons (-1: none)"},
      {TK_GETBUTTONREALTIME, &CAdvScript::StmtChoiceRecord, "variable:variable",
       "The same without closing the message window"},
      {TK_GETBGSELECT, &CAdvScript::StmtPassOver, "", "No effect"},
      {TK_MISSIONSELECTSTART, &CAdvScript::StmtPassOver, "", "No effect"},
      {4171, &CAdvScript::StmtPassOver, "", "No effect"},
      {4489, &CAdvScript::StmtPassOver, "", "No effect"},
      // ---- Not built yet ----
      {TK_GSELECT, &CAdvScript::StmtNotBuilt,
       "variable:variable, normal:string, over:string, [normal:string, over:string]...",
       "Not built: offers picture buttons down the screen"},
      {TK_GBASESELECT_CUSTOM, &CAdvScript::StmtNotBuilt,
       "variable:variable, base:string, x:int, y:int, itemx:int, itemy:int, unused:int, step:int, [normal:string, "
       "over:string]...",
       "Not built: the choice panel with its own layout"},
      {TK_SETBUTTONPOSITION, &CAdvScript::StmtNotBuilt, "id:int, x:int, y:int", "Not built: moves a recorded button"},
      {TK_GETBUTTONPOSITION, &CAdvScript::StmtNotBuilt, "id:int, x:variable, y:variable",
       "Not built: reads a recorded button's place"},
      {TK_ADDBUTTONDESC, &CAdvScript::StmtNotBuilt, "id:int, text:string", "Not built: a button's description"},
      {TK_ADDBUTTONDESCTITLE, &CAdvScript::StmtNotBuilt, "id:int, text:string",
       "Not built: the title of a button's description"},
      {TK_ADDBUTTONDESCBG, &CAdvScript::StmtNotBuilt, "id:int, file:string",
       "Not built: the background of a button's description"},
      {TK_ADDBUTTONTITLE, &CAdvScript::StmtNotBuilt, "id:int, text:string", "Not built: a button's title"},
      {TK_ADDBUTTONMARK, &CAdvScript::StmtNotBuilt, "id:int, file:string", "Not built: a button's mark"},
      {TK_ADDMISSION, &CAdvScript::StmtNotBuilt, "id:int, x:int, y:int, normal:string, [over:string]",
       "Not built: a mission of the mission list"},
      {TK_ADDDISABLEMISSION, &CAdvScript::StmtNotBuilt, "id:int, x:int, y:int, normal:string, [over:string]",
       "Not built: a mission that cannot be picked"},
      {TK_ADDSSGSELECT, &CAdvScript::StmtNotBuilt, "id:int, text:string, [over:string]",
       "Not built: a choice on the arc"},
  };
  return kTable;
}

namespace {

// An id the records (or the panel) can take; a bad one is reported and the
// command writes nothing.
bool ValidId(CAdvScript& s, int id, int limit) {
  if (id >= 0 && id < limit) return true;
  s.ReportError(kMsgBadButtonId);
  return false;
}

// The next text choice goes one step further.
void AdvanceCursor(CAdvScript& s) {
  s.Block().ButtonCursorX += s.SelectStepX;
  s.Block().ButtonCursorY += s.SelectStepY;
}

}  // namespace

CAdvScript::Exit CAdvScript::StmtChoice(int32_t token) {
  ScriptArgs a(*this, ArgSeparator::Skipped);
  if (token == TK_SELECT || token == TK_GETSELECT || token == TK_GETBUTTON) StatementPos = CurrentPosition();
  if (token == TK_SELECT) SkipMode = false;
  ScriptSymbol* v = a.Variable(kMsgMissingVariable);
  if (!v) return Exit::Poll;
  ResultVariable = v;
  switch (token) {
    case TK_SELECT: {
      if (!a.More()) ReportError(kMsgMissingComma);
      for (int k = 0;; ++k) {
        const std::optional<std::string> text = a.String();
        if (!text) break;
        SetChoiceRecord(k, kKindText, kStateEnabled, *text, "", block_->ButtonCursorX, block_->ButtonCursorY);
        AdvanceCursor(*this);
        if (!a.More()) break;
      }
      BuildSelectButtons();
      CloseMessageWindow();
      break;
    }
    case TK_GETSELECT:
    case TK_GETBUTTON:
      BuildSelectButtons();
      SkipMode = false;
      CloseMessageWindow();
      break;
    case TK_BUTTONSELECT:
      SkipMode = false;
      CloseMessageWindow();
      break;
    case TK_BUTTON: {
      CloseMessageWindow();
      SkipMode = false;
      if (ButtonControl) Buttons(ButtonControl)->Close();
      AdvChoiceButtons* group = presentation_ ? presentation_->CreateChoiceButtons() : nullptr;
      ButtonControl = group;
      // Groups of: normal, over, x, y (the button k of group k).
      for (int k = 0; a.More(); ++k) {
        const std::optional<std::string> normal = a.String();
        if (!normal) break;
        const std::string over = a.StringOrEmpty();
        const int x = a.Int();
        const int y = a.Int();
        if (group) group->AddButton(k, *normal, over, x, y, true);
      }
      break;
    }
    default: {  // GBASESELECT
      AutoSave();
      CloseMessageWindow();
      SkipMode = false;
      if (SelectPanel) Panel(SelectPanel)->CloseNow();
      AdvChoicePanel* panel =
          presentation_ ? presentation_->CreateChoicePanel(SelectBaseX, SelectBaseY, true, SelectBaseImage) : nullptr;
      SelectPanel = panel;
      // Pairs of pictures; the ',' between two is optional.
      for (int k = 0;; ++k) {
        GetToken();
        if (CurrentToken == ',') GetToken();
        if (CurrentToken != TK_STRING) break;
        const std::string normal = TokenText;
        GetToken();
        if (CurrentToken == ',') GetToken();
        if (CurrentToken != TK_STRING) break;
        if (panel) panel->AddNextButton(normal, TokenText, SelectTopX, SelectTopY + k * SelectStepY);
      }
      CurrentToken = kResumePanel;
      return Exit::Continue;
    }
  }
  CurrentToken = kResumeButtons;
  return Exit::Continue;
}

CAdvScript::Exit CAdvScript::StmtChoiceRecord(int32_t token) {
  ScriptArgs a(*this, ArgSeparator::Skipped);
  switch (token) {
    case TK_GETBUTTONSELECT:
    case TK_GETBUTTONREALTIME: {
      ScriptSymbol* v = NextResultVariable();
      if (!v) return Exit::Poll;
      if (token == TK_GETBUTTONSELECT) {
        SkipMode = false;
        CloseMessageWindow();
      }
      // No open controller reads as "nothing chosen".
      v->Value = static_cast<float>(ButtonControl ? Buttons(ButtonControl)->Selection() : -1);
      return Exit::Poll;
    }
    case TK_SETBUTTON:
    case TK_ADDBUTTON:
    case TK_ADDDISABLEBUTTON: {
      const int id = a.Int();
      const int x = a.Int();
      const int y = a.Int();
      const std::string image = a.StringOrEmpty();
      const std::string over = a.More() ? a.StringOrEmpty() : "";
      if (ValidId(*this, id, kRecordSlots))
        SetChoiceRecord(id, kKindImage, token == TK_ADDDISABLEBUTTON ? kStateDisabled : kStateEnabled, image, over, x,
                        y);
      return Exit::Poll;
    }
    case TK_ADDTEXTSELECT: {
      const int id = a.Int();
      const std::string text = a.StringOrEmpty();
      const std::string over = a.More() ? a.StringOrEmpty() : "";
      if (ValidId(*this, id, kRecordSlots)) {
        if (over.empty())
          SetChoiceRecord(id, kKindText, kStateEnabled, text, "", block_->ButtonCursorX, block_->ButtonCursorY);
        else
          SetChoiceRecord(id, kKindText, kStateEnabled, text, over, SelectBaseX + SelectTextX,
                          SelectBaseY + SelectTextY);
      }
      AdvanceCursor(*this);
      return Exit::Poll;
    }
    case TK_ADDSELECT: {
      const int id = a.Int();
      const std::string normal = a.StringOrEmpty();
      const std::string over = a.More() ? a.StringOrEmpty() : "";
      if (!ValidId(*this, id, kPanelIds)) return Exit::Poll;
      if (!SelectPanel && presentation_) {
        StatementPos = CurrentPosition();
        SelectPanel = presentation_->CreateChoicePanel(SelectBaseX, SelectBaseY, true, SelectBaseImage);
      }
      if (SelectPanel) Panel(SelectPanel)->AddButton(id, normal, over, block_->ButtonCursorX, block_->ButtonCursorY);
      AdvanceCursor(*this);
      return Exit::Poll;
    }
    default: ClearChoiceRecords(); return NextTokenExit();  // CLEARBUTTON
  }
}

CAdvScript::Exit CAdvScript::StmtChoiceWait(int32_t token) {
  if (token == kResumeButtons) {
    if (!ButtonControl) return NextTokenExit();
    AdvChoiceButtons* group = Buttons(ButtonControl);
    // The group's own buttons count too: BUTTON's are not records.
    const int count = std::max(CountChoiceRecords(), group->ButtonCount());
    if (count < 1) {
      if (ResultVariable) ResultVariable->Value = -1.0f;
    } else {
      const int chosen = group->Selection();
      if (chosen == -1) return Exit::Wait;
      if (ResultVariable) ResultVariable->Value = static_cast<float>(chosen);
    }
    group->Close();
    ButtonControl = nullptr;
    ClearChoiceRecords();
    StatementPos = nullptr;
    return NextTokenExit();
  }
  // The choice panel.
  if (!SelectPanel) return NextTokenExit();
  const int chosen = Panel(SelectPanel)->ChosenId;
  if (chosen == -1) return Exit::Wait;
  if (ResultVariable) ResultVariable->Value = static_cast<float>(chosen);
  SelectPanel = nullptr;  // it slides out and deletes itself
  return NextTokenExit();
}
