/*
 * Runs a paged grid of saved-game cards that slides in, asks before acting on a slot and slides
 * out again. The constructor takes over the game through the services object, reads the layout and
 * builds the first page; from then on Update drives everything. A click or key opens a dialog and
 * leaves an action pending, and a later Update finds the answer, carries it out and rebuilds the
 * page. Cards hold no screen position of their own: they ask the screen for its offset, so moving
 * the screen moves them. Outside calls go mostly through SaveLoadServices, whose methods can be
 * overridden.
 */
#include "screens/game_data_selector.h"

#include <tinyxml.h>

#include <algorithm>
#include <cstdio>
#include <utility>

#include "adv/system_menu.h"
#include "adv/yes_no_dialog.h"
#include "engine/default_settings.h"
#include "engine/dot_math.h"
#include "engine/fast_sin.h"
#include "engine/game_data.h"
#include "engine/global_config.h"
#include "engine/input.h"
#include "engine/main.h"
#include "engine/text_scan.h"
#include "engine/xml_attributes.h"
#include "engine/xml_reader.h"
#include "lib/base/host_files.h"
#include "lib/base/log.h"
#include "media_objects/engine_media.h"
#include "media_objects/sound_players.h"
#include "media_objects/surface.h"
#include "media_objects/text_fit.h"
#include "screens/button_controller.h"
#include "screens/screen_host.h"

namespace {

constexpr char kSelectorMincho[] = "\x8c\xb9\x89\x66\x83\x89\x83\x65\x83\x7e\x83\x93";  // 源暎ラテミン
// Dots kept free between a card's one-line texts and its right edge (its
// border and a little air).
constexpr int kCardTextMargin = 10;

// A missing element, a missing attribute and a token the parser answers with 3 all give the
// fallback, so a caller can pass a field's current value to keep it.
int32_t SelectorColourAttribute(const TiXmlElement* e, const char* name, int32_t fallback) {
  const char* s = e ? e->Attribute(name) : nullptr;
  if (!s) return fallback;
  const char* cursor = s;
  int value = 0;
  if (ParseColorToken(&cursor, value) == 3) return fallback;
  return value;
}

// Swaps the lowest and the third byte and drops the top one: 0x112233 becomes 0x332211.
uint32_t SelectorScreenColour(int32_t bgr) {
  const auto u = static_cast<uint32_t>(bgr);
  return ((u & 0xFF) << 16) | (u & 0xFF00) | ((u >> 16) & 0xFF);
}

// Null means that no picture was named. The drawing and size helpers below accept that null, so
// optional layout pictures need no checks at the places that use them.
std::unique_ptr<CSprite> LoadSelectorSprite(const std::string& file, bool dataFolder = true) {
  if (file.empty()) return nullptr;
  auto sprite = std::make_unique<CSprite>();
  sprite->Load(file, {.dataFolder = dataFolder});
  return sprite;
}

// The position is cut to whole dots, so a fractional slide offset does not reach the sprite. Alpha
// is clamped first, and a fully transparent sprite is not drawn at all.
void DrawSelectorSprite(const std::unique_ptr<CSprite>& s, float x, float y, float alpha) {
  const float a = std::clamp(alpha, 0.0f, 1.0f);
  if (s && a > 0) s->Draw(0, static_cast<int>(x), static_cast<int>(y), a, 1.0f, 1.0f, 0.0f, 0);
}

// The message's plain lines kept inside its area: broken to the area's
// width in the text's own font, as many lines as its height holds (the
// plain layout's twenty without one), the last one ending in an ellipsis
// when the message runs on.
void FitLinesToArea(CText& t, const std::string& text, int width, int height) {
  // The last line needs only the letter height, not a full pitch, hence the + 1 after the
  // division. With height 100, size 20 and pitch 24, (100 - 20) / 24 + 1 gives 4 lines, which take
  // 3 * 24 + 20 = 92 dots. At least one line is kept even when the area is lower than a letter.
  const int size = std::max(1, static_cast<int>(t.fontSize));
  const int lines = height > 0 && t.linePitch > 0 ? std::max(1, (height - size) / t.linePitch + 1) : 20;
  if (height > 0) t.maxLines = lines;
  SetTextInBox(t, text, width, lines);
}

// `text` (Shift-JIS) on one line of at most `width` dots in `font`, cut with
// an ellipsis when it is wider.
std::string FitTextToWidth(const std::string& text, int font, int width) {
  return FitTextToLine(text, width, [font](const std::string& s) { return CText::MeasureString(s, font); });
}

int SelectorSpriteW(const std::unique_ptr<CSprite>& s) { return s ? std::max(1, s->GetWidth()) : 1; }
int SelectorSpriteH(const std::unique_ptr<CSprite>& s) { return s ? std::max(1, s->GetHeight()) : 1; }

// Stops at the first zero byte or at the end of the field, so a field filled to its last byte
// without a terminator is not read past its end.
std::string SelectorField(const char* text, size_t size) {
  size_t n = 0;
  while (n < size && text[n]) ++n;
  return std::string(text, n);
}

}  // namespace

// Copies the format and replaces its conversion: "no%03d.png" with slot 7 takes "0" as a flag, "3"
// as the width and "d" as the conversion, which gives "no007.png".
std::string FormatSlotPicture(const std::string& format, int slot) {
  // The layout's format is data: only "%%" and one integer conversion (with
  // flags and a width) are taken; anything else leaves the text as written.
  std::string out;
  bool used = false;
  for (size_t i = 0; i < format.size(); ++i) {
    if (format[i] != '%') {
      out += format[i];
      continue;
    }
    if (i + 1 < format.size() && format[i + 1] == '%') {
      out += '%';
      ++i;
      continue;
    }
    size_t j = i + 1;
    std::string conversion = "%";
    while (j < format.size() && std::string("-+ 0#").find(format[j]) != std::string::npos) conversion += format[j++];
    // The length limit keeps the width short. Digits beyond it stay unread, so the next test meets
    // a digit where it wants a conversion letter and rejects the format.
    while (j < format.size() && format[j] >= '0' && format[j] <= '9' && conversion.size() < 8)
      conversion += format[j++];
    // Rejecting returns the untouched format and drops what was already built in out. A second
    // conversion is refused too, since there is only one argument to print: "%d_%d" comes back as
    // "%d_%d".
    if (used || j >= format.size() || std::string("diuxX").find(format[j]) == std::string::npos) return format;
    conversion += format[j];
    char buffer[64];
    // A large width can ask for more than the buffer holds; snprintf then cuts the result to 63
    // characters and the terminator.
    std::snprintf(buffer, sizeof buffer, conversion.c_str(), slot);
    out += buffer;
    used = true;
    // Leaves i on the conversion letter, so the loop's own step goes on with the character after
    // it.
    i = j;
  }
  return out;
}

// A button counts only when it has a normal picture, the same test Open uses to add it. The two
// must agree, because OpenConfirm relies on this count to know that the dialog can be answered.
int ConfirmDialogLayout::ButtonCount() const {
  return static_cast<int>(
      std::count_if(Buttons.begin(), Buttons.end(), [](const ButtonLayout& b) { return !b.Normal.empty(); }));
}

ConfirmDialogLayout ConfirmDialogLayout::Read(const TiXmlElement* element) {
  ConfirmDialogLayout out;
  if (!element) return out;
  out.File = TextAttribute(element, "file");
  out.X = IntAttribute(element, "x");
  out.Y = IntAttribute(element, "y");
  // The order is the answer's number: index 0 is "yes", and Update acts on answer 0 alone.
  // Reordering the names would change which button confirms.
  static const char* const kRoles[] = {"yes", "no", "close"};
  for (size_t k = 0; k < 3; ++k)
    if (const TiXmlElement* b = element->FirstChildElement(kRoles[k]))
      out.Buttons[k] = {TextAttribute(b, "normal"), TextAttribute(b, "over"), IntAttribute(b, "x"),
                        IntAttribute(b, "y")};
  return out;
}

// The caller need not keep the pointer: OpenDialog drops it, and the screen follows the dialog
// only through DialogOpen and DialogResult.
CAdvGraphicDialog* ConfirmDialogLayout::Open() const {
  auto* dialog = new CAdvGraphicDialog(File, X, Y, CAdvGraphicDialog::OnClose::GiveBackGame);
  if (!dialog) return nullptr;
  dialog->SetCancelRole(CAdvGraphicDialog::kNo);  // cancel answers "no"
  // A button keeps its role number when another is missing, so a layout with only "yes" and
  // "close" still answers 0 and 2.
  for (int role = 0; role < 3; ++role) {
    const ButtonLayout& b = Buttons[static_cast<size_t>(role)];
    if (!b.Normal.empty()) dialog->AddButton(role, b.Normal, b.Over, b.X, b.Y);
  }
  return dialog;
}

// ---------------------------------------------------------------------------
// The program's services

CInput* SaveLoadServices::Input() { return TheMain ? &TheMain->Input : nullptr; }

void SaveLoadServices::SetSystemPause(bool on) {
  if (TheMain) TheMain->SystemScreenOpen = on ? 1 : 0;
}

// The result tells whether there was a window to suspend. The screen keeps it and resumes the
// window on closing only when it was true.
bool SaveLoadServices::SuspendMessageWindow() {
  return TheScriptScreenHost && TheScriptScreenHost->SuspendMessageWindow();
}

void SaveLoadServices::ResumeMessageWindow() {
  if (TheScriptScreenHost) TheScriptScreenHost->ResumeMessageWindow();
}

void SaveLoadServices::PauseMenus() {
  if (TheScriptScreenHost) TheScriptScreenHost->PauseMenus();
}

void SaveLoadServices::ResumeMenus() {
  if (TheScriptScreenHost) TheScriptScreenHost->ResumeMenus();
}

bool SaveLoadServices::SaveGameState(int slot) {
  return TheScriptScreenHost && TheScriptScreenHost->SaveGameState(slot);
}

bool SaveLoadServices::LoadGameState(int slot) {
  return TheScriptScreenHost && TheScriptScreenHost->LoadGameState(slot);
}

bool SaveLoadServices::DeleteSlot(int slot) { return TheGameData && TheGameData->DeleteSlot(slot); }

// Null stands for no game data object, no file or a file that fails to load; ReadSlotInfo shows an
// empty card for each of these.
std::unique_ptr<CGameData> SaveLoadServices::ReadSlot(int slot) {
  if (!TheGameData) return nullptr;
  // An empty slot costs no block: a block is 1.7 MB, made and filled for
  // each of a page's hundred and one cards, and the page's peak memory rose
  // by as much.
  if (!DaDor::HostFile_Exists(TheGameData->saveDataPath() + CGameData::SlotFileName(slot))) return nullptr;
  auto data = std::make_unique<CGameData>(TheGameData->saveDataPath());
  if (!data->LoadSlot(slot)) return nullptr;
  return data;
}

// Gives an empty string when the picture file does not exist, which tells ReadSlotInfo to leave
// the card without a thumbnail.
std::string SaveLoadServices::ThumbnailPath(int slot) {
  if (!TheGameData) return {};
  std::string path = TheGameData->GetThumbnailPath(slot);
  return DaDor::HostFile_Exists(path) ? path : std::string();
}

void SaveLoadServices::PlaySound(const std::string& file) {
  if (!file.empty()) TheMediaObjects().Sounds().PlaySystemSound(file);
}

void SaveLoadServices::PlayVoice(const std::string& file) {
  if (!file.empty()) TheMediaObjects().Sounds().PlayVoice(file);
}

void SaveLoadServices::StopVoice() { TheMediaObjects().Sounds().StopVoice(); }

void SaveLoadServices::StepDrawFrame() {
  if (TheMain) TheMain->StepFrame(false);
}

void SaveLoadServices::OpenDialog(const ConfirmDialogLayout& layout) { layout.Open(); }

bool SaveLoadServices::DialogOpen() { return TheDialogState.DialogOpen; }
int SaveLoadServices::DialogResult() { return TheDialogState.Result; }
// Puts back the "no answer" value, so that an answer already acted on is not found again by a
// later Update.
void SaveLoadServices::ClearDialogResult() { TheDialogState.Result = -1; }

int32_t SaveLoadServices::StoredPage() { return TheConfig ? TheConfig->GameDataPage : 0; }

void SaveLoadServices::StorePage(int32_t page) {
  if (TheConfig) TheConfig->GameDataPage = page;
}

// Without a config the answer is 0, which matches no card because slot numbers start at 1.
int32_t SaveLoadServices::AutoSaveSlot() { return TheConfig ? TheConfig->AutoSaveNo : 0; }

void SaveLoadServices::SaveGlobalFlags() {
  if (TheMain) TheMain->GlobalFlag.Save();
}

void SaveLoadServices::ReportLayoutError(const std::string& path) { ReportLayoutFileError(path); }

int SaveLoadServices::ScreenWidth() { return GameScreenWidth(); }

// ---------------------------------------------------------------------------
// A slot card

CGameDataSelectorSub::CGameDataSelectorSub(CGameDataSelector* owner, float x, float y, const std::string& normal,
                                           const std::string& over)
    : Task(CGameDataSelector::kPriority), X(x), Y(y), owner_(owner), normalName_(normal) {
  // Cards carry the same task key and priority as the screen that owns them.
  Key = CGameDataSelector::kTaskKey;
  normal_ = LoadSelectorSprite(normal);
  over_ = LoadSelectorSprite(over);
}

CGameDataSelectorSub::~CGameDataSelectorSub() = default;

// The owner's X already contains the slide offset, so a card follows the slide without being
// updated. X and Y stay relative to the screen's corner.
float CGameDataSelectorSub::PX() const { return (owner_ ? owner_->OwnerX() : 0.0f) + X; }
float CGameDataSelectorSub::PY() const { return (owner_ ? owner_->OwnerY() : 0.0f) + Y; }
int CGameDataSelectorSub::Width() const { return SelectorSpriteW(normal_); }
int CGameDataSelectorSub::Height() const { return SelectorSpriteH(normal_); }

// Both edges are excluded: a card at 100 with width 50 is hit from 101 to 149. A card without a
// picture counts as one dot wide and high.
bool CGameDataSelectorSub::HitTest(int mx, int my) const {
  const float x = static_cast<float>(mx), y = static_cast<float>(my);
  return x > PX() && x < PX() + static_cast<float>(Width()) && y > PY() && y < PY() + static_cast<float>(Height());
}

// Not a pure question despite the const: a hit also sets the mouse cursor's state. Draw calls this
// each time for a card with the icon, so the cursor follows the pointer even when nothing is
// clicked.
bool CGameDataSelectorSub::HitTestDustbox(int mx, int my) const {
  if (!HasDustbox()) return false;
  const float left = PX() + static_cast<float>(dustX_), top = PY() + static_cast<float>(dustY_);
  const int w = SelectorSpriteW(dustNormal_);
  const int h = SelectorSpriteH(dustNormal_);
  const float x = static_cast<float>(mx), y = static_cast<float>(my);
  const bool hit = x > left && x < left + static_cast<float>(w) && y > top && y < top + static_cast<float>(h);
  if (hit && TheMain) TheMain->MouseCursor.State = 2;
  return hit;
}

// The normal picture decides whether the card has a delete icon at all; the over picture is
// optional and Draw falls back to the normal one.
void CGameDataSelectorSub::SetDustbox(int x, int y, const std::string& normal, const std::string& over) {
  dustX_ = x;
  dustY_ = y;
  dustNormal_ = LoadSelectorSprite(normal);
  dustOver_ = LoadSelectorSprite(over);
}

// The thumbnail belongs to the save, not to the layout's pictures, so it is loaded without the
// data folder option.
void CGameDataSelectorSub::LoadThumbnail(const std::string& path) { thumbnail_ = LoadSelectorSprite(path, false); }

void CGameDataSelectorSub::LoadNumber(int x, int y, const std::string& file) {
  numberX_ = x;
  numberY_ = y;
  number_ = LoadSelectorSprite(file);
}

// Fades the card in over its first 60 updates, with Alpha at 0.25 after 15. The counter itself is
// not capped, because Draw uses it to move the delete icon.
void CGameDataSelectorSub::Update() {
  ++frames_;
  Alpha = static_cast<float>(std::min(frames_, 60)) / 60.0f;
}

void CGameDataSelectorSub::Draw() {
  const float px = PX(), py = PY();
  DrawSelectorSprite(normal_, px, py, Alpha);
  const CInput* in = owner_ ? owner_->Services().Input() : nullptr;
  const int mx = in ? in->MouseX : -1, my = in ? in->MouseY : -1;
  if (Lit || (!owner_ && HitTest(mx, my))) Hover = 1.0f;
  // The over picture is drawn before Hover is lowered, so a lit card shows it at full strength.
  // Once unlit it fades by 0.05 a draw and is gone after about twenty draws.
  DrawSelectorSprite(over_, px, py, Hover * Alpha);
  if (Hover > 0) Hover = std::max(0.0f, Hover - 0.05f);
  DrawSelectorSprite(thumbnail_, px + static_cast<float>(ThumbX), py + static_cast<float>(ThumbY), Alpha);
  if (dustNormal_) {
    const float dx = px + static_cast<float>(dustX_), dy = py + static_cast<float>(dustY_);
    // Under the pointer the icon bobs by up to about three dots around its place; the hit area
    // stays where it was.
    if (HitTestDustbox(mx, my))
      DrawSelectorSprite(dustOver_ ? dustOver_ : dustNormal_, dx,
                         dy + 3.0f * FastSin(static_cast<float>(frames_) / 10.0f), Alpha);
    else
      DrawSelectorSprite(dustNormal_, dx, dy, Alpha);
  }
  if (Message) Message->DrawLine(px + static_cast<float>(MessageX), py + static_cast<float>(MessageY), 9999, Alpha);
  if (Title) Title->DrawAll(px + static_cast<float>(TitleX), py + static_cast<float>(TitleY), Alpha);
  if (Date) Date->DrawAll(px + static_cast<float>(DateX), py + static_cast<float>(DateY), Alpha);
  DrawSelectorSprite(number_, px + static_cast<float>(numberX_), py + static_cast<float>(numberY_), Alpha);
}

// ---------------------------------------------------------------------------
// The screen

CGameDataSelector::CGameDataSelector(const std::string& mode, const std::string& layoutPath,
                                     std::unique_ptr<SaveLoadServices> services)
    : Task(kPriority), mode_(mode), services_(services ? std::move(services) : std::make_unique<SaveLoadServices>()) {
  Key = kTaskKey;
  services_->SetSystemPause(true);
  services_->PauseMenus();
  // Remembered so that closing does not bring up a message window that was not open before.
  windowWasOpen_ = services_->SuspendMessageWindow();
  const int w = services_->ScreenWidth();
  controller_ = new CSpriteButtonCtrl(kControllerPriority);
  if (controller_) {
    // The controller is given the address of this member, so the link must be cut before the
    // screen goes away. The destructor and CloseNow both do so.
    controller_->SetOwnerLink(&controller_);
    controller_->Continuous = true;
    // Left and right turn the pages.
    controller_->HorizontalKeys = false;
    controller_->OriginX = static_cast<float>(w);
    controller_->SetInput(services_->Input());
  }
  // A layout that cannot be read leaves a screen with no cards but one page, which keeps the clamp
  // below valid: its upper bound must not fall under 0.
  if (!ReadLayout(layoutPath)) {
    services_->ReportLayoutError(layoutPath);
    column_ = row_ = 0;
    pageCount_ = 1;
  }
  // The stored page may come from a layout with more pages: a stored 7 with 5 pages opens page 4,
  // the last. This has to follow ReadLayout, which sets pageCount_.
  page_ = std::clamp(services_->StoredPage(), 0, pageCount_ - 1);
  closing_ = false;
  slideState_ = 0;
  slide_ = static_cast<float>(w);
  services_->PlaySound(openSound_);
  if (!voice_.empty()) services_->PlayVoice(voice_);
  ReadSlotInfo(page_, CardReveal::AtOnce);
  pending_ = kNone;
  // The first arrow lights a card, not a button of the screen's row or of a
  // group the screen opened over.
  cardFocus_.TakeKeys();
  TraceSystemScreen("screen " + mode_ + " opened");
}

CGameDataSelector::~CGameDataSelector() {
  // Cards go first because they hold a plain pointer to this screen and ask it for their position.
  DeleteCards();
  // After CloseNow the member is already null and this block is skipped; it serves a screen that
  // is deleted without having closed.
  if (CSpriteButtonCtrl* c = controller_) {
    controller_ = nullptr;
    c->SetOwnerLink(nullptr);
    DeleteTask(c);
  }
  services_->StorePage(page_);
  services_->SaveGlobalFlags();
  services_->SetSystemPause(false);
}

bool CGameDataSelector::ReadLayout(const std::string& path) {
  TiXmlDocument doc;
  if (!LoadXmlFile(doc, path)) return false;
  // The mode's name is also the element's name, so "save" and "load" have separate layouts in one
  // file.
  const TiXmlElement* m = doc.FirstChildElement(mode_.c_str());
  if (!m) return true;  // no such element: an empty screen
  x_ = static_cast<float>(IntAttribute(m, "x"));
  y_ = static_cast<float>(IntAttribute(m, "y"));
  itemX_ = IntAttribute(m, "itemx");
  itemY_ = IntAttribute(m, "itemy");
  stepX_ = IntAttribute(m, "stepx");
  stepY_ = IntAttribute(m, "stepy");
  column_ = std::max(0, IntAttribute(m, "column"));
  row_ = std::max(0, IntAttribute(m, "row"));
  pageCount_ = std::max(1, IntAttribute(m, "pagemax"));
  const int perPage = column_ * row_;
  if (column_ > kMaxCards || row_ > kMaxCards || perPage > kMaxCards) {
    DaDor::Log_FormatChar("save and load layout: %d x %d cards do not fit on a page; no cards shown", column_, row_);
    column_ = row_ = 0;
    pageCount_ = 1;
  } else if (perPage > 0 && pageCount_ * perPage > kMaxCards) {
    DaDor::Log_FormatChar("save and load layout: %d pages of %d cards exceed 100 slots; %d pages kept", pageCount_,
                          perPage, kMaxCards / perPage);
    // Whole pages only: 9 pages of 12 cards would need 108 slots, so 100 / 12 = 8 pages remain and
    // the last 4 slots are not shown. The result is at least 1, since a page has at most 100 cards
    // here.
    pageCount_ = kMaxCards / perPage;
  }
  voice_ = TextAttribute(m, "voice");
  base_ = LoadSelectorSprite(TextAttribute(m->FirstChildElement("base"), "file"));
  if (const TiXmlElement* s = m->FirstChildElement("sound")) {
    openSound_ = TextAttribute(s, "open");
    closeSound_ = TextAttribute(s, "close");
    okSound_ = TextAttribute(s, "ok");
    deleteSound_ = TextAttribute(s, "delete");
  }
  auto pictures = [m](const char* name, std::string& normal, std::string& over) {
    const TiXmlElement* e = m->FirstChildElement(name);
    normal = TextAttribute(e, "file");
    over = TextAttribute(e, "over");
  };
  pictures("empty", emptyNormal_, emptyOver_);
  pictures("data", dataNormal_, dataOver_);
  pictures("autosave", autoNormal_, autoOver_);
  // A missing element leaves the defaults: white, and size 0, which makes ReadSlotInfo keep the
  // text object's own font size.
  auto font = [m](const char* name, Font& f) {
    const TiXmlElement* e = m->FirstChildElement(name);
    if (!e) return;
    f.X = IntAttribute(e, "x");
    f.Y = IntAttribute(e, "y");
    f.Width = IntAttribute(e, "width");
    f.Height = IntAttribute(e, "height");
    f.Size = IntAttribute(e, "size");
    f.Colour = SelectorColourAttribute(e, "color", f.Colour);
  };
  font("messagefont", messageFont_);
  font("datefont", dateFont_);
  font("titlefont", titleFont_);
  if (const TiXmlElement* t = m->FirstChildElement("thumbnail")) {
    thumbX_ = IntAttribute(t, "x");
    thumbY_ = IntAttribute(t, "y");
  }
  if (const TiXmlElement* n = m->FirstChildElement("datano")) {
    numberOn_ = true;
    numberX_ = IntAttribute(n, "x");
    numberY_ = IntAttribute(n, "y");
    numberFormat_ = TextAttribute(n, "file");
  }
  if (const TiXmlElement* d = m->FirstChildElement("dustbox")) {
    dustX_ = IntAttribute(d, "x");
    dustY_ = IntAttribute(d, "y");
    dustNormal_ = TextAttribute(d, "file");
    dustOver_ = TextAttribute(d, "over");
  }
  if (controller_) {
    // The over picture also shows a chosen button.
    static constexpr struct {
      const char* name;
      int slot;
    } kPageButtons[] = {{"prev", kPrevButton}, {"next", kNextButton}, {"back", kBackButton}};
    // The slot given here is the number Update later reads from the controller's Selection.
    // Positions are relative to the controller's origin, which PlaceCards moves along with the
    // slide.
    for (const auto& k : kPageButtons)
      if (const TiXmlElement* e = m->FirstChildElement(k.name)) {
        const std::string over = TextAttribute(e, "over");
        controller_->AddButton3(k.slot, TextAttribute(e, "file"), over, over, static_cast<float>(IntAttribute(e, "x")),
                                static_cast<float>(IntAttribute(e, "y")), ButtonState::Enabled);
      }
  }
  // The dialogs sit beside the mode elements at the top of the document, so both modes share them.
  ReadDialogs(doc.FirstChildElement("dialog"));
  return true;
}

void CGameDataSelector::ReadDialogs(const TiXmlElement* dialog) {
  // A missing dialog becomes a layout without buttons, and OpenConfirm then refuses the action.
  auto read = [dialog](const char* name, ConfirmDialogLayout& out) {
    out = ConfirmDialogLayout::Read(dialog ? dialog->FirstChildElement(name) : nullptr);
  };
  read("overwrite", overwriteDialog_);
  read("load", loadDialog_);
  read("save", saveDialog_);
  read("delete", deleteDialog_);
}

// What the slot holds matters only for saving; load and delete have one dialog each.
const ConfirmDialogLayout& CGameDataSelector::DialogLayout(int action, SlotHolds slot) const {
  switch (action) {
    case kLoad: return loadDialog_;
    case kDelete: return deleteDialog_;
    default: return slot == SlotHolds::SavedGame ? overwriteDialog_ : saveDialog_;
  }
}

CGameDataSelectorSub* CGameDataSelector::Card(int index) const {
  return index >= 0 && index < kMaxCards ? cards_[static_cast<size_t>(index)] : nullptr;
}

void CGameDataSelector::DeleteCards() {
  // Each entry is cleared before its task is deleted, so cards_ does not hold a pointer to a card
  // on its way out.
  for (CGameDataSelectorSub*& c : cards_) {
    if (!c) continue;
    CGameDataSelectorSub* gone = c;
    c = nullptr;
    DeleteTask(gone);
  }
}

void CGameDataSelector::ReadSlotInfo(int page, CardReveal reveal) {
  DeleteCards();
  const int32_t autoSlot = services_->AutoSaveSlot();
  for (int r = 0; r < row_; ++r) {
    for (int c = 0; c < column_; ++c) {
      // The index runs over all pages, not within one: page 2 with 5 columns and 2 rows, row 1,
      // column 3 gives 20 + 5 + 3 = 28, slot 29. Only the shown page's entries in cards_ are
      // filled, so code that looks for a card walks the whole array.
      const int i = page * column_ * row_ + r * column_ + c;
      if (i < 0 || i >= kMaxCards) continue;
      const int n = i + 1;
      const float x = static_cast<float>(itemX_ + c * stepX_), y = static_cast<float>(itemY_ + r * stepY_);
      std::unique_ptr<CGameData> data = services_->ReadSlot(n);
      CGameDataSelectorSub* card = nullptr;
      if (data) {
        // Only a slot that holds a game gets the autosave pictures; an unused autosave slot looks
        // like any other empty one.
        const bool autosave = n == autoSlot;
        card = new CGameDataSelectorSub(this, x, y, autosave ? autoNormal_ : dataNormal_,
                                        autosave ? autoOver_ : dataOver_);
        if (card) {
          // This refers into data, which is gone at the end of the iteration, so the texts are
          // copied out of it for the card.
          const GameStateBlock& b = data->State();
          auto make = [](const Font& f, const std::string& text, bool area) {
            auto t = std::make_unique<CText>();
            t->faceName = kSelectorMincho;
            // A size outside 1 to 255 is ignored and the text object's own size stays.
            if (f.Size >= 1 && f.Size <= 255) t->fontSize = f.Size;
            t->colour = SelectorScreenColour(f.Colour);
            if (area && f.Width > 0) t->areaWidth = f.Width;
            if (area && f.Height > 0) t->areaHeight = f.Height;
            t->SetupFont();
            if (area)
              FitLinesToArea(*t, text, f.Width, f.Height);
            else
              t->SetText(text);
            return t;
          };
          std::string message = SelectorField(b.MessageText, sizeof b.MessageText);
          // Stored line breaks are taken out because the message is broken anew to the card's
          // area. In Shift-JIS a line feed is never the second byte of a character, so none is
          // split.
          message.erase(std::remove(message.begin(), message.end(), '\n'), message.end());
          card->Message = make(messageFont_, message, true);
          card->MessageX = messageFont_.X;
          card->MessageY = messageFont_.Y;
          card->Date = make(dateFont_, data->GetSaveDate(), false);
          card->DateX = dateFont_.X;
          card->DateY = dateFont_.Y;
          // The one-line texts are cut with an ellipsis short of the card's
          // right border.
          const int cardWidth = card->Width() - kCardTextMargin;
          card->Date->SetText(FitTextToWidth(card->Date->Text(), card->Date->FontHandle(), cardWidth - dateFont_.X));
          card->Title = make(titleFont_, SelectorField(b.SceneTitle, sizeof b.SceneTitle), false);
          card->Title->SetText(
              FitTextToWidth(card->Title->Text(), card->Title->FontHandle(), cardWidth - titleFont_.X));
          card->TitleX = titleFont_.X;
          card->TitleY = titleFont_.Y;
          card->ThumbX = thumbX_;
          card->ThumbY = thumbY_;
          if (const std::string thumb = services_->ThumbnailPath(n); !thumb.empty()) card->LoadThumbnail(thumb);
          // From here on the card can be loaded, and saving to its slot asks the overwrite
          // question.
          card->HasData = true;
          if (!dustNormal_.empty()) card->SetDustbox(dustX_, dustY_, dustNormal_, dustOver_);
        }
      } else {
        card = new CGameDataSelectorSub(this, x, y, emptyNormal_, emptyOver_);
      }
      if (!card) continue;
      if (numberOn_ && !numberFormat_.empty()) {
        card->LoadNumber(numberX_, numberY_, FormatSlotPicture(numberFormat_, n));
      }
      cards_[static_cast<size_t>(i)] = card;
      // The card is stored before the frames are drawn. This runs inside Update, so the frames
      // must not update tasks: Update would be entered again with the page half built.
      if (reveal == CardReveal::Stepwise) {
        services_->StepDrawFrame();
        services_->StepDrawFrame();
      }
    }
  }
}

bool CGameDataSelector::OpenConfirm(int action, int slot) {
  const CGameDataSelectorSub* card = Card(slot - 1);
  const ConfirmDialogLayout& layout =
      DialogLayout(action, card && card->HasData ? SlotHolds::SavedGame : SlotHolds::Nothing);
  // A dialog without a button could never be answered: the action is dropped.
  if (layout.ButtonCount() == 0) return false;
  services_->OpenDialog(layout);
  // Keeps the screen's buttons from reacting under the dialog. Update lifts the block on its first
  // run after the dialog has closed.
  if (controller_) controller_->Blocked = true;
  pending_ = action;
  pendingSlot_ = slot;
  ++dialogsOpened_;
  return true;
}

void CGameDataSelector::StartClose() {
  // Cancel and the back button both lead here; a second call would restart the slide out and
  // repeat the sound.
  if (closing_) return;
  closing_ = true;
  TraceSystemScreen("screen " + mode_ + " closing");
  services_->PlaySound(closeSound_);
  slideState_ = 1;
  // The slide out counts its frames from zero with the same counter the slide in used.
  frames_ = 0;
}

// Gives back the menus, the message window and the controller; the destructor does the rest, such
// as storing the page and ending the pause.
void CGameDataSelector::CloseNow() {
  services_->StopVoice();
  services_->ResumeMenus();
  if (windowWasOpen_) services_->ResumeMessageWindow();
  if (CSpriteButtonCtrl* c = controller_) {
    controller_ = nullptr;
    c->SetOwnerLink(nullptr);
    c->Close();
  }
  // The screen may be gone after this, so a caller must return at once without touching a member.
  DeleteTask(this);
}

void CGameDataSelector::Update() {
  ++frames_;
  if (services_->DialogOpen()) {
    // A card taken while the screen slides in asks its question at once;
    // the screen goes on sliding in under it.
    if (slideState_ == 0) PlaceSlidingIn();
    return;
  }
  if (controller_) controller_->Blocked = false;
  CInput* in = services_->Input();

  // Only answer 0, "yes", does anything. After another answer pending_ keeps its value until the
  // next question replaces it.
  if (pending_ != kNone && services_->DialogResult() == 0) {
    services_->ClearDialogResult();
    // A load ends the screen at once, without the slide out or the closing sound, because the
    // loaded game takes over.
    if (pending_ == kLoad) {
      services_->PlaySound(okSound_);
      services_->LoadGameState(pendingSlot_);
      pending_ = kNone;
      services_->SetSystemPause(true);
      CloseNow();
      return;
    }
    if (pending_ == kDelete) {
      services_->PlaySound(deleteSound_);
      services_->DeleteSlot(pendingSlot_);
    } else {
      services_->PlaySound(okSound_);
      services_->SaveGameState(pendingSlot_);
    }
    // Reads the whole page again, so the changed slot's texts, pictures and HasData match what is
    // now on disk.
    ReadSlotInfo(page_, CardReveal::Stepwise);
    pending_ = kNone;
    // The dialog gives the game back when it goes, so the pause has to be taken again while the
    // screen stays open.
    services_->SetSystemPause(true);
    return;
  }

  if (!closing_ && in && in->Pressed(INPUT_CANCEL)) StartClose();
  // Taken after the cancel test: a close begun in this frame sets frames_ to 0, and the slide out
  // starts at offset 0.
  const int t = std::min(frames_, kSlideInFrames);

  // The card under the pointer, or the one the arrows (and the pad) moved
  // to: a card that can be taken (any in the save mode, a used one to load).
  const auto usableCard = [this](int i) {
    const CGameDataSelectorSub* card = cards_[static_cast<size_t>(i)];
    return card != nullptr && (mode_ == "save" || card->HasData);
  };
  // Places are relative to the screen, without the slide offset, so the order of the cards is the
  // same while the screen moves.
  const auto cardPlace = [this](int i) {
    const CGameDataSelectorSub* card = cards_[static_cast<size_t>(i)];
    if (!card) return ButtonFocus::Place{};
    return ButtonFocus::Place{card->X, card->Y, static_cast<float>(card->Width()), static_cast<float>(card->Height())};
  };

  if (in) {
    // The search stops at the first hit, so the lower slot wins where cards overlap.
    int pointed = -1;
    for (int i = 0; i < kMaxCards && pointed < 0; ++i)
      if (cards_[static_cast<size_t>(i)] && cards_[static_cast<size_t>(i)]->HitTest(in->MouseX, in->MouseY))
        pointed = i;
    cardFocus_.Update(*in, pointed, kMaxCards, usableCard, ButtonFocus::Keys{true, false, false, cardPlace});
    // Left and right go from card to card in the order of reading, once a
    // press (held, the input's repeat goes on); past the page's last card
    // (or before its first) they turn the page and light its first card (its
    // last). With no card lit yet, the first press lights one.
    bool turned = false;
    if (!closing_ && (in->Pressed(INPUT_LEFT) || in->Pressed(INPUT_RIGHT))) {
      // With both directions pressed in one frame, right wins.
      const int dir = in->Pressed(INPUT_RIGHT) ? 1 : -1;
      const int lit = cardFocus_.Lit();
      const int next =
          ButtonFocus::ReadingStep(lit >= 0 && usableCard(lit) ? lit : -1, dir, kMaxCards, usableCard, cardPlace);
      if (next >= 0) {
        cardFocus_.SetFocus(next);
      } else {
        TurnPageByKey(dir);
        // The turn has replaced the cards, so the search starts afresh with -1; usableCard and
        // cardPlace read the new page through cards_.
        cardFocus_.SetFocus(ButtonFocus::ReadingStep(-1, dir, kMaxCards, usableCard, cardPlace));
        turned = true;
      }
    }
    if (cardFocus_.Lit() != tracedCard_ && cardFocus_.Lit() >= 0)
      TraceSystemScreen("screen " + mode_ + " card lit " + std::to_string(cardFocus_.Lit()));
    tracedCard_ = cardFocus_.Lit();
    if (!shownTraced_ && frames_ >= kSlideInFrames) {
      shownTraced_ = true;
      TraceSystemScreen("screen " + mode_ + " shown");
    }
    for (int i = 0; i < kMaxCards; ++i)
      if (CGameDataSelectorSub* card = cards_[static_cast<size_t>(i)]) card->Lit = i == cardFocus_.Lit();
    // A page turned by key ends the frame, so a decide press in the same frame cannot take a card
    // of the new page.
    if (turned) return;
  }

  if (slideState_ == 0) {
    PlaceSlidingIn();
  } else {
    // The speed grows by an equal amount each frame: with width 1280, frame 15 gives 1280 * 120 /
    // 465, about 330 dots. Frame 30 gives 465 / 465, the full width, so kSlideOutFrames and the
    // divisor must change together.
    slide_ = static_cast<float>(services_->ScreenWidth()) * static_cast<float>(TriangularNumber(t)) / 465.0f;
    if (t >= kSlideOutFrames) {
      CloseNow();
      return;
    }
    PlaceCards();
  }

  if (!closing_ && in && in->Pressed(INPUT_DECIDE)) {
    // A click takes the card under the pointer; a key or the pad the lit one.
    const bool byMouse = !cardFocus_.KeyMode() || (in->MouseButtons & 1) != 0;
    // With the mouse, keyed is -1 and matches no card, so only the hit test below decides.
    const int keyed = byMouse ? -1 : cardFocus_.Picked(*in);
    for (int i = 0; i < kMaxCards; ++i) {
      CGameDataSelectorSub* card = cards_[static_cast<size_t>(i)];
      if (!card || !(byMouse ? card->HitTest(in->MouseX, in->MouseY) : i == keyed)) continue;
      // The icon lies on the card, so it is tested before save and load; otherwise a click on it
      // would take the card. It reacts only where it overlaps the card, since the card's own hit
      // test comes first.
      if (byMouse && card->HasData && card->HitTestDustbox(in->MouseX, in->MouseY)) {
        OpenConfirm(kDelete, i + 1);
        return;
      }
      if (mode_ == "save") {
        // The frame ends whether or not a dialog opened, so one press asks at most one question
        // and the page buttons are not looked at.
        OpenConfirm(kSave, i + 1);
        return;
      }
      if (mode_ == "load" && card->HasData) {
        OpenConfirm(kLoad, i + 1);
        return;
      }
    }
  }

  const int selection = controller_ ? controller_->Selection : -1;
  switch (selection) {
    case kPrevButton:
      // Going back from the first page leads to the last: with 5 pages, 0 becomes 4. With a single
      // page the same page is built again.
      page_ = page_ > 0 ? page_ - 1 : pageCount_ - 1;
      ReadSlotInfo(page_, CardReveal::Stepwise);
      break;
    case kNextButton:
      if (page_ < pageCount_ - 1) {
        ++page_;
        services_->PlaySound(clickSound_);
      } else {
        page_ = 0;
      }
      ReadSlotInfo(page_, CardReveal::Stepwise);
      break;
    case kBackButton: StartClose(); break;
    default: break;
  }
}

// Turns around at both ends like the page buttons, and rebuilds the page in any case. The sound
// goes only with a turn that does not wrap.
void CGameDataSelector::TurnPageByKey(int dir) {
  if (dir < 0) {
    if (page_ > 0) {
      --page_;
      services_->PlaySound(clickSound_);
    } else {
      page_ = pageCount_ - 1;
    }
  } else if (page_ < pageCount_ - 1) {
    ++page_;
    services_->PlaySound(clickSound_);
  } else {
    page_ = 0;
  }
  ReadSlotInfo(page_, CardReveal::Stepwise);
}

void CGameDataSelector::PlaceSlidingIn() {
  const float w = static_cast<float>(services_->ScreenWidth());
  const int t = std::min(frames_, kSlideInFrames);
  // Starts fast and slows down. With width 1280, frame 30 gives 91 * 30 / 2 = 1365 and leaves
  // about 325 dots to go; frame 60 gives 61 * 60 / 2 = 1830 and leaves 0. The cap on t matters:
  // from frame 62 on the product falls again and the screen would drift back out.
  slide_ = w - w * static_cast<float>(HalfDown((121 - t) * t)) / 1830.0f;
  PlaceCards();
}

// Moves only the controller with its buttons; the cards read the same offset through OwnerX.
// slide_ must be set before the call.
void CGameDataSelector::PlaceCards() {
  if (!controller_) return;
  controller_->OriginX = x_ + slide_;
  controller_->OriginY = y_;
}

// Draws only the background. Cards and buttons are tasks of their own and draw themselves.
void CGameDataSelector::Draw() { DrawSelectorSprite(base_, x_ + slide_, y_, 1.0f); }
