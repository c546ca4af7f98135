// Choices: the persistent choice records of the game-state block and the
// commands that fill them (ADDBUTTON, ADDTEXTSELECT, ADDMISSION,
// ADDSSGSELECT, the title, description and mark of a button, CLEARBUTTON
// ...), the text choices of SELECT, the free buttons of BUTTON and GSELECT,
// the sliding panel of GBASESELECT, GBASESELECT_CUSTOM and ADDSELECT, and
// the waits that copy the chosen id into the command's variable.
#include <tinyxml.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <span>
#include <string>

#include "engine/dot_math.h"
#include "engine/fast_sin.h"
#include "engine/interfaces.h"
#include "engine/path_util.h"
#include "engine/rand.h"
#include "engine/task.h"
#include "engine/xml_attributes.h"
#include "lib/base/player_text.h"
#include "media_objects/surface.h"
#include "script/adv_script.h"
#include "script/script_args.h"
#include "script/script_messages.h"

namespace {

// Waits kept in CurrentToken while a choice is open.
constexpr int32_t kResumeButtons = TK_BUTTON + 1;     // SELECT, BUTTON, GETSELECT ...
constexpr int32_t kResumeGselect = TK_GSELECT + 1;    // GSELECT
constexpr int32_t kResumePanel = TK_GBASESELECT + 1;  // GBASESELECT, GBASESELECT_CUSTOM
constexpr char kMsgBadButtonId[] =                    // ボタンIDにその値は指定できません
    "\x83\x7b\x83\x5e\x83\x93\x49\x44\x82\xc9\x82\xbb\x82\xcc\x92\x6c\x82\xcd\x8e\x77\x92\xe8\x82\xc5\x82\xab\x82"
    "\xdc\x82\xb9\x82\xf1";
constexpr char kMsgSelectError[] = "SELECT\x83\x47\x83\x89\x81\x5b";  // SELECTエラー

// Byte offsets in one choice record.
constexpr size_t kKindAt = 0, kStateAt = 4, kImageAt = 8, kOverAt = 264, kXAt = 520, kYAt = 524;
constexpr size_t kTextField = 256;
// The text fields (ChoiceText order): each text is followed by its x and y.
constexpr size_t kTextFieldAt[] = {528, 792, 1056, 1320, 1852};
constexpr int kKindText = 1, kKindImage = 2, kKindMission = 3, kKindArc = 4;
constexpr int kStateEnabled = 5, kStateDisabled = 6;
constexpr int kRecordSlots = 200;
constexpr int kPanelIds = 500;
// A text choice and a picture button on the same spot move apart by this
// much each way.
constexpr int kPairShift = 88;
// GSELECT's buttons stand down the screen from (150, 100), 100 dots apart.
constexpr int kGselectX = 150, kGselectY = 100, kGselectStep = 100;
// The system sounds a choice's buttons play (SystemSoundFiles).
constexpr int kSelectOpenSound = 6, kSelectCloseSound = 7, kSelectOverSound = 8, kSelectClickSound = 9,
              kSelectCancelSound = 10;
// Colours of the button texts (0x00BBGGRR).
constexpr int32_t kWhite = 0xFFFFFF, kBlack = 0;
// A mission button's title, description and description title.
constexpr int kMissionTitleSize = 22, kMissionDescriptionSize = 20, kMissionDescriptionTitleSize = 40;
// A mission list's scroll bar.
constexpr int kMissionBarX = 780, kMissionBarY = 100, kMissionKnobX = 10, kMissionBarCap = 10;
constexpr char kMissionTrack[] = "parts\\mission\\arrow.png";
constexpr char kMissionKnob[] = "parts\\mission\\arrow_button.png";
constexpr char kMissionKnobOver[] = "parts\\mission\\arrow_button_over.png";
// The arc choices: their picture (224 x 182, drawn about the screen's
// centre when it starts), the size of their text, and the frames they take
// to fly from the centre to their place on the arc.
constexpr char kArcPicture[] = "parts\\select\\select.png";
constexpr char kArcPictureOn[] = "parts\\select\\select_on.png";
constexpr int kArcHalfWidth = 112, kArcHalfHeight = 91, kArcDrop = 32;
constexpr int kArcTextSize = 20;
constexpr int kArcFlightFrames = 60;
constexpr int kFloatPhases = 200;
// Degrees to radians as the arc has always turned them.
constexpr float kArcRadiansPerDegree = 0.017444445f;

int32_t ReadInt(const uint8_t* r, size_t at) {
  int32_t v;
  std::memcpy(&v, r + at, sizeof v);
  return v;
}
void WriteInt(uint8_t* r, size_t at, int32_t v) { std::memcpy(r + at, &v, sizeof v); }
// Cut to the field's 255 bytes, never inside a double-byte character.
void WriteText(uint8_t* r, size_t at, const std::string& text) {
  size_t n = 0;
  while (n < text.size()) {
    const size_t step = IsSjisLeadByte(static_cast<unsigned char>(text[n])) && n + 1 < text.size() ? 2 : 1;
    if (n + step > kTextField - 1) break;
    n += step;
  }
  std::memcpy(r + at, text.data(), n);
  std::memset(r + at + n, 0, kTextField - n);
}
std::string ReadText(const uint8_t* r, size_t at) {
  const char* p = reinterpret_cast<const char*>(r + at);
  return std::string(p, strnlen(p, kTextField));
}
bool ValidRecord(int index) { return index >= 0 && index < kRecordSlots; }
size_t TextFieldAt(CAdvScript::ChoiceText field) { return kTextFieldAt[static_cast<size_t>(field)]; }

AdvChoiceButtons* Buttons(Task* t) { return static_cast<AdvChoiceButtons*>(t); }
AdvChoicePanel* Panel(Task* t) { return static_cast<AdvChoicePanel*>(t); }

// The select sounds of the system settings.
ChoiceSounds SelectSounds(const CAdvScript& s) {
  const auto file = [&s](int index) { return s.SystemSoundFiles[static_cast<size_t>(index)]; };
  return {file(kSelectOpenSound), file(kSelectCloseSound), file(kSelectOverSound), file(kSelectClickSound),
          file(kSelectCancelSound)};
}

// A new button group of a choice, with the select sounds (null: none made).
AdvChoiceButtons* NewChoiceGroup(const CAdvScript& s, AdvChoiceButtons* group) {
  if (group) {
    const ChoiceSounds sounds = SelectSounds(s);
    group->SetSounds(sounds.Over, sounds.Click, sounds.Cancel);
  }
  return group;
}

// A new choice panel: it takes the select sounds and plays the open one.
AdvChoicePanel* NewChoicePanel(const CAdvScript& s, AdvChoicePanel* panel) {
  if (panel) panel->SetSounds(SelectSounds(s));
  return panel;
}

// The place on the arc of the m-th of `count` arc choices on a w x h screen:
// the angle steps by 270 / (count - 1) degrees from 135 (0 for a single
// choice), around an ellipse of w / 3.3 by h / 3 about the middle.
void ArcPlace(int m, int count, int w, int h, int& x, int& y) {
  const int degrees = count > 1 ? 270 / (count - 1) * m + 135 : 0;
  const float r = static_cast<float>(degrees) * kArcRadiansPerDegree;
  x = static_cast<int>(static_cast<double>(FastCos(r)) * w / 3.3 + HalfDown(w) - kArcHalfWidth);
  y = static_cast<int>(static_cast<double>(FastSin(r)) * h / 3.0 + HalfDown(h) - kArcHalfHeight + kArcDrop);
}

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
  return ValidRecord(index) ? ReadInt(block_->ChoiceRecords[index], kKindAt) : 0;
}
int32_t CAdvScript::ChoiceState(int index) const {
  return ValidRecord(index) ? ReadInt(block_->ChoiceRecords[index], kStateAt) : 0;
}
int32_t CAdvScript::ChoiceX(int index) const {
  return ValidRecord(index) ? ReadInt(block_->ChoiceRecords[index], kXAt) : 0;
}
int32_t CAdvScript::ChoiceY(int index) const {
  return ValidRecord(index) ? ReadInt(block_->ChoiceRecords[index], kYAt) : 0;
}
std::string CAdvScript::ChoiceImage(int index) const {
  return ValidRecord(index) ? ReadText(block_->ChoiceRecords[index], kImageAt) : std::string();
}
std::string CAdvScript::ChoiceOverImage(int index) const {
  return ValidRecord(index) ? ReadText(block_->ChoiceRecords[index], kOverAt) : std::string();
}

void CAdvScript::SetChoicePosition(int index, int x, int y) {
  if (!ValidRecord(index)) return;
  WriteInt(block_->ChoiceRecords[index], kXAt, x);
  WriteInt(block_->ChoiceRecords[index], kYAt, y);
}

bool CAdvScript::SetChoiceText(int index, ChoiceText field, int x, int y, const std::string& text) {
  if (!ValidRecord(index)) {
    Lib().MessageBox(EngineLibrary::BoxKind::Fatal, DaDor::PlayerText_WithEnglish(kMsgSelectError));
    return false;
  }
  uint8_t* r = block_->ChoiceRecords[index];
  const size_t at = TextFieldAt(field);
  WriteText(r, at, text);
  WriteInt(r, at + kTextField, x);
  WriteInt(r, at + kTextField + 4, y);
  return true;
}

CAdvScript::ChoiceTextField CAdvScript::ChoiceTextOf(int index, ChoiceText field) const {
  ChoiceTextField f;
  if (!ValidRecord(index)) return f;
  const uint8_t* r = block_->ChoiceRecords[index];
  const size_t at = TextFieldAt(field);
  f.Text = ReadText(r, at);
  f.X = ReadInt(r, at + kTextField);
  f.Y = ReadInt(r, at + kTextField + 4);
  return f;
}

void CAdvScript::ClearChoiceRecords() { std::memset(block_->ChoiceRecords, 0, sizeof block_->ChoiceRecords); }

int CAdvScript::CountChoiceRecords() const {
  int n = 0;
  for (int i = 0; i < kRecordSlots; ++i) n += ReadInt(block_->ChoiceRecords[i], kStateAt) != 0;
  return n;
}

void CAdvScript::PlaceChoiceRecords() {
  int arcCount = 0;
  for (int i = 0; i < kRecordSlots; ++i) arcCount += ChoiceKind(i) == kKindArc;
  const int w = GameScreenWidth(), h = GameScreenHeight();
  int arcIndex = 0;
  for (int i = 0; i < kRecordSlots; ++i) {
    uint8_t* ri = block_->ChoiceRecords[i];
    const int kind = ReadInt(ri, kKindAt);
    if (kind == kKindArc) {
      int x = 0, y = 0;
      ArcPlace(arcIndex++, arcCount, w, h, x, y);
      WriteInt(ri, kXAt, x);
      WriteInt(ri, kYAt, y);
      continue;
    }
    if (kind != kKindText && kind != kKindImage) continue;
    // Records on the same spot move apart: a later text choice by one step,
    // a text choice and a picture button 88 dots each way.
    for (int j = 0; j < kRecordSlots; ++j) {
      if (j == i) continue;
      uint8_t* rj = block_->ChoiceRecords[j];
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
}

void CAdvScript::AddChoiceButtons(AdvChoiceButtons& group, AdvRecordButtons* full) {
  const int w = GameScreenWidth(), h = GameScreenHeight();
  const int centreX = w / 2 - kArcHalfWidth, centreY = h / 2 - kArcHalfHeight;
  bool missions = false;
  for (int i = 0; i < kRecordSlots; ++i) {
    const uint8_t* r = block_->ChoiceRecords[i];
    const int state = ReadInt(r, kStateAt);
    if (state == 0) continue;
    const ButtonState enabled = ButtonStateOf(state != kStateDisabled);
    const int x = ReadInt(r, kXAt), y = ReadInt(r, kYAt);
    switch (ReadInt(r, kKindAt)) {
      case kKindText:
        group.AddTextButton(i, SelectBarImage, SelectBarOverImage, ReadText(r, kImageAt), SelectTextX, SelectTextY,
                            SelectTextSize, SelectBaseX + x, SelectBaseY + y, enabled);
        break;
      case kKindImage: group.AddButton(i, ReadText(r, kImageAt), ReadText(r, kOverAt), x, y, enabled); break;
      case kKindMission: {
        group.AddButton(i, ReadText(r, kImageAt), ReadText(r, kOverAt), x, y, enabled);
        missions = true;
        if (!full || !full->HasButton(i)) break;
        const auto field = [&](ChoiceText f) { return ChoiceTextOf(i, f); };
        if (const ChoiceTextField t = field(ChoiceText::Title); !t.Text.empty())
          full->SetTitle(i, t.X, t.Y, kMissionTitleSize, kBlack, TextEdge::None, TextPlace::AtPoint, t.Text);
        if (const ChoiceTextField t = field(ChoiceText::Description); !t.Text.empty())
          full->SetDescription(i, t.X, t.Y, kMissionDescriptionSize, kWhite, TextEdge::None, t.Text);
        if (const ChoiceTextField t = field(ChoiceText::DescriptionTitle); !t.Text.empty())
          full->SetDescriptionTitle(i, t.X, t.Y, kMissionDescriptionTitleSize, kBlack, TextEdge::None, t.Text);
        if (const ChoiceTextField t = field(ChoiceText::DescriptionBack); !t.Text.empty())
          full->SetDescriptionBack(i, t.X, t.Y, t.Text);
        if (const ChoiceTextField t = field(ChoiceText::Mark); !t.Text.empty()) full->SetMark(i, t.X, t.Y, t.Text);
        break;
      }
      case kKindArc: {
        const std::string text = ReadText(r, kImageAt);
        if (!full) {  // a light group shows the choice at its place on the arc
          group.AddTextButton(i, kArcPicture, kArcPictureOn, text, SelectTextX, SelectTextY, kArcTextSize, x, y,
                              enabled);
          break;
        }
        full->AddButton(i, kArcPicture, kArcPictureOn, x, y, enabled);
        full->SetTitle(i, SelectTextX, SelectTextY, kArcTextSize, kBlack, TextEdge::None, TextPlace::Centred, text);
        // From the middle of the screen to its place on the arc, then afloat.
        full->FlyIn(i, centreX - x, centreY - y, kArcFlightFrames,
                    static_cast<int>(ScriptRand.Next() % static_cast<uint32_t>(kFloatPhases)));
        break;
      }
      default: break;
    }
  }
  if (missions && full) {
    full->SetScrollbar(kMissionBarX, kMissionBarY, kMissionKnobX, kMissionBarCap, kMissionTrack, kMissionKnob,
                       kMissionKnobOver);
    full->SetScrolling(true);
  }
}

void CAdvScript::BuildSelectButtons() {
  if (ButtonControl) {
    Buttons(ButtonControl)->Close();
    ButtonControl = nullptr;
  }
  bool needsFull = false;
  for (int i = 0; i < kRecordSlots; ++i) {
    const int kind = ChoiceKind(i);
    needsFull |= ChoiceState(i) != 0 && (kind == kKindMission || kind == kKindArc);
  }
  PlaceChoiceRecords();
  AdvRecordButtons* full = needsFull && presentation_ ? presentation_->CreateRecordButtons() : nullptr;
  AdvChoiceButtons* group = NewChoiceGroup(*this, full            ? full
                                                  : presentation_ ? presentation_->CreateChoiceButtons()
                                                                  : nullptr);
  if (group) AddChoiceButtons(*group, full);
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
      {TK_GSELECT, &CAdvScript::StmtPictureChoice,
       "variable:variable, normal:string, over:string, [normal:string, over:string]...",
       "Offers picture buttons down the screen and waits; they stay after the pick"},
      {TK_GBASESELECT_CUSTOM, &CAdvScript::StmtPictureChoice,
       "variable:variable, base:string, x:int, y:int, itemx:int, itemy:int, unused:int, step:int, [normal:string, "
       "over:string]...",
       "Slides in a choice panel with its own base picture and layout and waits"},
      {TK_GSELECT + 1, &CAdvScript::StmtChoiceWait, "", "(wait for a pick among picture buttons)"},
      {TK_ADDMISSION, &CAdvScript::StmtChoiceRecord, "id:int, x:int, y:int, normal:string, [over:string]",
       "Records a mission of the mission list"},
      {TK_ADDDISABLEMISSION, &CAdvScript::StmtChoiceRecord, "id:int, x:int, y:int, normal:string, [over:string]",
       "Records a mission that cannot be picked"},
      {TK_ADDSSGSELECT, &CAdvScript::StmtChoiceRecord, "id:int, text:string, [over:string]",
       "Records a choice laid out on an arc"},
      {TK_SETBUTTONPOSITION, &CAdvScript::StmtChoicePosition, "id:int, x:int, y:int", "Moves a recorded button"},
      {TK_GETBUTTONPOSITION, &CAdvScript::StmtChoicePosition, "id:int, x:variable, y:variable",
       "Reads a recorded button's place into two variables"},
      {TK_ADDBUTTONTITLE, &CAdvScript::StmtChoiceText, "id:int, x:int, y:int, text:string",
       "A recorded mission's title at (x, y) of its picture"},
      {TK_ADDBUTTONDESC, &CAdvScript::StmtChoiceText, "id:int, x:int, y:int, text:string",
       "The text of a mission's description panel at (x, y) of the panel"},
      {TK_ADDBUTTONDESCTITLE, &CAdvScript::StmtChoiceText, "id:int, x:int, y:int, text:string",
       "The title of a mission's description panel at (x, y) of the panel"},
      {TK_ADDBUTTONDESCBG, &CAdvScript::StmtChoiceText, "id:int, x:int, y:int, file:string",
       "The picture of a mission's description panel and the panel's place on the screen"},
      {TK_ADDBUTTONMARK, &CAdvScript::StmtChoiceText, "id:int, x:int, y:int, file:string",
       "A picture at (x, y) of a recorded mission"},
  };
  return kTable;
}

namespace {

// An id the records (or the panel) can take; a bad one is reported (the
// script stops once the command is through).
bool ValidId(CAdvScript& s, int id, int limit) {
  if (id >= 0 && id < limit) return true;
  s.ReportError(kMsgBadButtonId);
  return false;
}

// Pairs of pictures (normal, over) from the current token on, the ',' between
// two optional: pair k goes to (x, y + k * step) of the panel. Stops on the
// first token that is no string.
void AddPanelPairs(CAdvScript& s, AdvChoicePanel* panel, int x, int y, int step) {
  for (int k = 0;; ++k) {
    if (s.CurrentToken == ',') s.GetToken();
    if (s.CurrentToken != TK_STRING) break;
    TellArgumentRead("normal", ArgKind::String);
    const std::string normal = s.TokenText;
    s.GetToken();
    if (s.CurrentToken == ',') s.GetToken();
    if (s.CurrentToken != TK_STRING) break;
    TellArgumentRead("over", ArgKind::String);
    if (panel) panel->AddNextButton(normal, s.TokenText, x, y + k * step);
    s.GetToken();
  }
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
  ScriptSymbol* v = a.Variable("variable", kMsgMissingVariable);
  if (!v) return Exit::Poll;
  ResultVariable = v;
  switch (token) {
    case TK_SELECT: {
      if (!a.More()) ReportError(kMsgMissingComma);
      for (int k = 0;; ++k) {
        const std::optional<std::string> text = a.String("text");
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
      AdvChoiceButtons* group = NewChoiceGroup(*this, presentation_ ? presentation_->CreateChoiceButtons() : nullptr);
      ButtonControl = group;
      // Groups of: normal, over, x, y (the button k of group k).
      for (int k = 0; a.More(); ++k) {
        const std::optional<std::string> normal = a.String("normal");
        if (!normal) break;
        const std::string over = a.StringOrEmpty("over");
        const int x = a.Int("x");
        const int y = a.Int("y");
        if (group) group->AddButton(k, *normal, over, x, y, ButtonState::Enabled);
      }
      break;
    }
    default: {  // GBASESELECT
      AutoSave();
      CloseMessageWindow();
      SkipMode = false;
      if (SelectPanel) Panel(SelectPanel)->CloseNow();
      AdvChoicePanel* panel = NewChoicePanel(
          *this, presentation_ ? presentation_->CreateChoicePanel(SelectBaseX, SelectBaseY,
                                                                  AdvChoicePanel::Backdrop::Dimmed, SelectBaseImage)
                               : nullptr);
      SelectPanel = panel;
      GetToken();  // past the variable
      AddPanelPairs(*this, panel, SelectTopX, SelectTopY, SelectStepY);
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
    case TK_ADDDISABLEBUTTON:
    case TK_ADDMISSION:
    case TK_ADDDISABLEMISSION: {
      const int id = a.Int("id");
      const int x = a.Int("x");
      const int y = a.Int("y");
      const std::string image = a.StringOrEmpty("normal");
      const std::string over = a.More() ? a.StringOrEmpty("over") : "";
      const bool mission = token == TK_ADDMISSION || token == TK_ADDDISABLEMISSION;
      const bool disabled = token == TK_ADDDISABLEBUTTON || token == TK_ADDDISABLEMISSION;
      if (ValidId(*this, id, kRecordSlots))
        SetChoiceRecord(id, mission ? kKindMission : kKindImage, disabled ? kStateDisabled : kStateEnabled, image, over,
                        x, y);
      return Exit::Poll;
    }
    case TK_ADDTEXTSELECT:
    case TK_ADDSSGSELECT: {
      const int id = a.Int("id");
      const std::string text = a.StringOrEmpty("text");
      const std::string over = a.More() ? a.StringOrEmpty("over") : "";
      const int kind = token == TK_ADDSSGSELECT ? kKindArc : kKindText;
      if (ValidId(*this, id, kRecordSlots)) {
        if (over.empty())
          SetChoiceRecord(id, kind, kStateEnabled, text, "", block_->ButtonCursorX, block_->ButtonCursorY);
        else
          SetChoiceRecord(id, kind, kStateEnabled, text, over, SelectBaseX + SelectTextX, SelectBaseY + SelectTextY);
      }
      AdvanceCursor(*this);
      return Exit::Poll;
    }
    case TK_ADDSELECT: {
      const int id = a.Int("id");
      const std::string normal = a.StringOrEmpty("normal");
      const std::string over = a.More() ? a.StringOrEmpty("over") : "";
      // A bad id is reported (the script stops after this command), and the
      // command goes on: the panel opens, the id adds nothing, the cursor moves.
      ValidId(*this, id, kPanelIds);
      if (!SelectPanel && presentation_) {
        StatementPos = CurrentPosition();
        SelectPanel =
            NewChoicePanel(*this, presentation_->CreateChoicePanel(SelectBaseX, SelectBaseY,
                                                                   AdvChoicePanel::Backdrop::Dimmed, SelectBaseImage));
      }
      if (SelectPanel) Panel(SelectPanel)->AddButton(id, normal, over, block_->ButtonCursorX, block_->ButtonCursorY);
      AdvanceCursor(*this);
      return Exit::Poll;
    }
    default: ClearChoiceRecords(); return NextTokenExit();  // CLEARBUTTON
  }
}

CAdvScript::Exit CAdvScript::StmtPictureChoice(int32_t token) {
  ScriptArgs a(*this, ArgSeparator::Skipped);
  ScriptSymbol* v = a.Variable("variable", kMsgMissingVariable);
  if (!v) return Exit::Poll;
  ResultVariable = v;
  if (token == TK_GSELECT) {
    if (!a.More()) ReportError(kMsgMissingComma);
    CloseMessageWindow();
    SkipMode = false;
    if (ButtonControl) Buttons(ButtonControl)->Close();
    AdvChoiceButtons* group = NewChoiceGroup(*this, presentation_ ? presentation_->CreateChoiceButtons() : nullptr);
    ButtonControl = group;
    // Pairs of pictures, button k of pair k, down the screen.
    for (int k = 0;; ++k) {
      const std::optional<std::string> normal = a.String("normal");
      if (!normal) break;
      const std::string over = a.StringOrEmpty("over");
      if (group) group->AddButton(k, *normal, over, kGselectX, kGselectY + kGselectStep * k, ButtonState::Enabled);
      if (!a.More()) break;
    }
    CurrentToken = kResumeGselect;
    return Exit::Continue;
  }
  // GBASESELECT_CUSTOM: the panel's own base picture and layout.
  const std::string base = a.StringOrEmpty("base");
  const int x = a.Int("x");
  const int y = a.Int("y");
  const int itemX = a.Int("itemx");
  const int itemY = a.Int("itemy");
  a.Int("unused");  // read and not used
  const int step = a.Int("step");
  CloseMessageWindow();
  SkipMode = false;
  if (SelectPanel) Panel(SelectPanel)->CloseNow();
  AdvChoicePanel* panel = NewChoicePanel(
      *this, presentation_ ? presentation_->CreateChoicePanel(x, y, AdvChoicePanel::Backdrop::AsIs, base) : nullptr);
  SelectPanel = panel;
  AddPanelPairs(*this, panel, itemX, itemY, step);  // from the token after the step
  CurrentToken = kResumePanel;
  return Exit::Continue;
}

CAdvScript::Exit CAdvScript::StmtChoicePosition(int32_t token) {
  ScriptArgs a(*this, ArgSeparator::Skipped);
  const int id = a.Int("id");
  if (token == TK_SETBUTTONPOSITION) {
    const int x = a.Int("x");
    const int y = a.Int("y");
    if (ValidId(*this, id, kRecordSlots)) SetChoicePosition(id, x, y);
    return Exit::Poll;
  }
  // GETBUTTONPOSITION: a record outside 0..199 reads as (0, 0).
  ScriptSymbol* vx = a.Variable("x", kMsgMissingVariable);
  if (!vx) return Exit::Poll;
  ScriptSymbol* vy = a.Variable("y", kMsgMissingVariable);
  if (!vy) return Exit::Poll;
  vx->Value = static_cast<float>(ChoiceX(id));
  vy->Value = static_cast<float>(ChoiceY(id));
  return Exit::Poll;
}

CAdvScript::Exit CAdvScript::StmtChoiceText(int32_t token) {
  ScriptArgs a(*this, ArgSeparator::Skipped);
  const int id = a.Int("id");
  const int x = a.Int("x");
  const int y = a.Int("y");
  const std::string text = a.StringOrEmpty(token == TK_ADDBUTTONDESCBG || token == TK_ADDBUTTONMARK ? "file" : "text");
  ChoiceText field = ChoiceText::Title;
  switch (token) {
    case TK_ADDBUTTONDESC: field = ChoiceText::Description; break;
    case TK_ADDBUTTONDESCTITLE: field = ChoiceText::DescriptionTitle; break;
    case TK_ADDBUTTONDESCBG: field = ChoiceText::DescriptionBack; break;
    case TK_ADDBUTTONMARK: field = ChoiceText::Mark; break;
    default: break;  // ADDBUTTONTITLE
  }
  // A bad id is reported as every record command's is (the script stops),
  // and the record setter then refuses it with its own error box.
  ValidId(*this, id, kRecordSlots);
  SetChoiceText(id, field, x, y, text);
  return Exit::Poll;
}

CAdvScript::Exit CAdvScript::StmtChoiceWait(int32_t token) {
  if (token == kResumeGselect) {
    // The buttons stay after the pick, until the next build or a clear.
    if (!ButtonControl) return NextTokenExit();
    const int chosen = Buttons(ButtonControl)->Selection();
    if (chosen == -1) return Exit::Wait;
    if (ResultVariable) ResultVariable->Value = static_cast<float>(chosen);
    return NextTokenExit();
  }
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
      // A text choice's answer goes into the backlog after its question,
      // as a line without a speaker: "→ <answer>".
      if (BacklogWindow && ChoiceKind(chosen) == kKindText) {
        const std::string answer = StripTextTags(ChoiceImage(chosen));
        if (!answer.empty()) BacklogWindow->AddText(TextColor, "\x81\xa8 " /* → */ + answer);
      }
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
