// Choices: the persistent choice records of the game-state block and the
// commands that fill them (ADDBUTTON, ADDTEXTSELECT, CLEARBUTTON ...), the
// text choices of SELECT, the free buttons of BUTTON, the sliding panel of
// GBASESELECT and ADDSELECT, and the waits that copy the chosen id into the
// command's variable.
#include <tinyxml.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "engine/task.h"
#include "engine/xml_attributes.h"
#include "script/adv_script.h"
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

CAdvScript::Exit CAdvScript::StmtChoice(int32_t token) {
  // Reads "n, n, n" style numbers (comma optional) after the current token.
  auto number = [this]() {
    GetToken();
    const int v = TruncateToInt(EvalExpression());
    return v;
  };
  // An id the records (or the panel) can take; a bad one is reported and
  // the command writes nothing.
  auto checkId = [this](int id, int limit) {
    if (id >= 0 && id < limit) return true;
    ReportError(kMsgBadButtonId);
    return false;
  };
  // An optional ", text" after an argument (empty when absent).
  auto optionalText = [this]() {
    std::string text;
    if (CurrentToken == ',') {
      GetToken();
      if (CurrentToken == TK_STRING) text = TokenText;
      GetToken();
    }
    return text;
  };
  auto advanceCursor = [this]() {
    block_->ButtonCursorX += SelectStepX;
    block_->ButtonCursorY += SelectStepY;
  };

  switch (token) {
    case TK_SELECT: {
      StatementPos = CurrentPosition();
      SkipMode = false;
      if (!NextResultVariable()) return Exit::Poll;
      if (CurrentToken != ',') ReportError(kMsgMissingComma);
      for (int k = 0;; ++k) {
        GetToken();
        if (CurrentToken != TK_STRING) break;
        SetChoiceRecord(k, kKindText, kStateEnabled, TokenText, "", block_->ButtonCursorX, block_->ButtonCursorY);
        advanceCursor();
        GetToken();
        if (CurrentToken != ',') break;
      }
      BuildSelectButtons();
      CloseMessageWindow();
      CurrentToken = kResumeButtons;
      return Exit::Continue;
    }
    case TK_GETSELECT:
    case TK_GETBUTTON:
      StatementPos = CurrentPosition();
      if (!NextResultVariable()) return Exit::Poll;
      BuildSelectButtons();
      SkipMode = false;
      CloseMessageWindow();
      CurrentToken = kResumeButtons;
      return Exit::Continue;
    case TK_BUTTONSELECT:
      if (!NextResultVariable()) return Exit::Poll;
      SkipMode = false;
      CloseMessageWindow();
      CurrentToken = kResumeButtons;
      return Exit::Continue;
    case TK_BUTTON: {
      if (!NextResultVariable()) return Exit::Poll;
      CloseMessageWindow();
      SkipMode = false;
      if (ButtonControl) Buttons(ButtonControl)->Close();
      AdvChoiceButtons* group = presentation_ ? presentation_->CreateChoiceButtons() : nullptr;
      ButtonControl = group;
      // Groups of: normal, over, x, y (the button k of group k).
      for (int k = 0; CurrentToken == ','; ++k) {
        GetToken();
        if (CurrentToken != TK_STRING) break;
        const std::string normal = TokenText;
        GetToken();
        GetToken();
        const std::string over = CurrentToken == TK_STRING ? TokenText : "";
        GetToken();
        const int x = number();
        const int y = number();
        if (group) group->AddButton(k, normal, over, x, y, true);
      }
      CurrentToken = kResumeButtons;
      return Exit::Continue;
    }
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
      const int id = number();
      const int x = number();
      const int y = number();
      GetToken();
      const std::string image = CurrentToken == TK_STRING ? TokenText : "";
      GetToken();
      const std::string over = optionalText();
      if (checkId(id, kRecordSlots))
        SetChoiceRecord(id, kKindImage, token == TK_ADDDISABLEBUTTON ? kStateDisabled : kStateEnabled, image, over, x,
                        y);
      return Exit::Poll;
    }
    case TK_ADDTEXTSELECT: {
      const int id = number();
      GetToken();
      const std::string text = CurrentToken == TK_STRING ? TokenText : "";
      GetToken();
      const std::string over = optionalText();
      if (checkId(id, kRecordSlots)) {
        if (over.empty())
          SetChoiceRecord(id, kKindText, kStateEnabled, text, "", block_->ButtonCursorX, block_->ButtonCursorY);
        else
          SetChoiceRecord(id, kKindText, kStateEnabled, text, over, SelectBaseX + SelectTextX,
                          SelectBaseY + SelectTextY);
      }
      advanceCursor();
      return Exit::Poll;
    }
    case TK_CLEARBUTTON: ClearChoiceRecords(); return NextTokenExit();
    case TK_GBASESELECT: {
      if (!NextResultVariable()) return Exit::Poll;
      AutoSave();
      CloseMessageWindow();
      SkipMode = false;
      if (SelectPanel) Panel(SelectPanel)->CloseNow();
      AdvChoicePanel* panel =
          presentation_ ? presentation_->CreateChoicePanel(SelectBaseX, SelectBaseY, true, SelectBaseImage) : nullptr;
      SelectPanel = panel;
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
    case TK_ADDSELECT: {
      const int id = number();
      GetToken();
      const std::string normal = CurrentToken == TK_STRING ? TokenText : "";
      GetToken();
      const std::string over = optionalText();
      if (!checkId(id, kPanelIds)) return Exit::Poll;
      if (!SelectPanel && presentation_) {
        StatementPos = CurrentPosition();
        SelectPanel = presentation_->CreateChoicePanel(SelectBaseX, SelectBaseY, true, SelectBaseImage);
      }
      if (SelectPanel) Panel(SelectPanel)->AddButton(id, normal, over, block_->ButtonCursorX, block_->ButtonCursorY);
      advanceCursor();
      return Exit::Poll;
    }
    case kResumeButtons: {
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
    case kResumePanel: {
      if (!SelectPanel) return NextTokenExit();
      const int chosen = Panel(SelectPanel)->ChosenId;
      if (chosen == -1) return Exit::Wait;
      if (ResultVariable) ResultVariable->Value = static_cast<float>(chosen);
      SelectPanel = nullptr;  // it slides out and deletes itself
      return NextTokenExit();
    }
    default: return NextTokenExit();
  }
}
