/*
 * Shows a list of picture entries one page at a time as buttons of a controller, and turns the
 * controller's slot number back into an entry number. The grid has to be settled before the
 * entries are added, because AddItem works out the last page from the cells per page at that
 * moment. BuildPage then fills the slots for the current page, and Update rebuilds them whenever a
 * page button or a held key turns the page. The controller pointer ties the two lifetimes
 * together: once it is null, the next Update deletes the picker.
 */
#include "screens/thumbnail_picker.h"

#include <tinyxml.h>

#include <algorithm>
#include <limits>
#include <utility>

#include "engine/input.h"
#include "engine/main.h"
#include "screens/button_controller.h"
#include "screens/settings_controls.h"

CThumbnailSelect::CThumbnailSelect() : Task(kPriority) {
  Key = kTaskKey;
  controller_ = new CSpriteButtonCtrl();
  if (controller_) {
    controller_->SetOwnerLink(&controller_);
    controller_->ScrollEnabled = true;
    // The controller has to outlast a choice: a page button counts as one too, and Update ends the
    // picker once controller_ is null.
    controller_->CloseOnDecision = false;
    // Left and right walk the pictures; up and down turn the pages.
    controller_->VerticalKeys = false;
  }
}

CThumbnailSelect::~CThumbnailSelect() {
  // The owner's pointer may already hold another picker, so it is cleared only while it still
  // points here.
  if (ownerLink_ && *ownerLink_ == this) *ownerLink_ = nullptr;
  if (CSpriteButtonCtrl* c = controller_) {
    controller_ = nullptr;
    c->SetOwnerLink(nullptr);
    DeleteTask(c);
  }
}

void CThumbnailSelect::SetInput(CInput* input) {
  input_ = input;
  if (controller_) controller_->SetInput(input);
}

CInput* CThumbnailSelect::InputState() const {
  if (input_) return input_;
  return TheMain ? &TheMain->Input : nullptr;
}

void CThumbnailSelect::SetGrid(int stepX, int stepY, int originX, int originY) {
  StepX = stepX;
  StepY = stepY;
  OriginX = originX;
  OriginY = originY;
}

void CThumbnailSelect::SetSounds(const std::string& over, const std::string& click, const std::string& cancel) {
  if (!controller_) return;
  controller_->OverSound = over;
  controller_->ClickSound = click;
  controller_->CancelSound = cancel;
}

const TiXmlElement* CThumbnailSelect::ReadLayout(const std::string& path, const char* element, TiXmlDocument& doc) {
  if (!settings::LoadXml(path, doc)) return nullptr;
  const TiXmlElement* e = doc.FirstChildElement(element);
  if (!e) return nullptr;
  // A number given and at least `least` replaces the default.
  const auto read = [e](const char* name, int& value, int least) {
    int v = 0;
    if (e->QueryIntAttribute(name, &v) == TIXML_SUCCESS && v >= least) value = v;
  };
  // Places and steps may be negative, but columns and rows must be at least 1: column="0" leaves
  // Columns at its former value.
  constexpr int kAnyNumber = std::numeric_limits<int>::min();
  read("x", OriginX, kAnyNumber);
  read("y", OriginY, kAnyNumber);
  read("stepx", StepX, kAnyNumber);
  read("stepy", StepY, kAnyNumber);
  read("column", Columns, 1);
  read("row", Rows, 1);
  using settings::IntAttribute;
  using settings::TextAttribute;
  if (const TiXmlElement* next = e->FirstChildElement("next"))
    SetNextButton(TextAttribute(next, "file"), IntAttribute(next, "x"), IntAttribute(next, "y"));
  if (const TiXmlElement* prev = e->FirstChildElement("prev"))
    SetPrevButton(TextAttribute(prev, "file"), IntAttribute(prev, "x"), IntAttribute(prev, "y"));
  return e;
}

bool CThumbnailSelect::AddItem(Entry entry) {
  if (count_ >= kMaxEntries) return false;
  entries_.push_back(std::move(entry));
  // Uses count_ before it grows, which is the new entry's index: with 9 cells a page the 9th entry
  // gives 8 / 9 = 0, the 10th gives 9 / 9 = 1.
  lastPage_ = count_ / PerPage();
  ++count_;
  return true;
}

void CThumbnailSelect::SetNextButton(const std::string& file, int x, int y) {
  nextFile_ = file;
  nextX_ = x;
  nextY_ = y;
  if (controller_)
    controller_->AddImageButton(kNextSlot, file, static_cast<float>(x), static_cast<float>(y), ButtonState::Enabled,
                                CSpriteButtonCtrl::Frame::None);
}

void CThumbnailSelect::SetPrevButton(const std::string& file, int x, int y) {
  prevFile_ = file;
  prevX_ = x;
  prevY_ = y;
  if (controller_)
    controller_->AddImageButton(kPrevSlot, file, static_cast<float>(x), static_cast<float>(y), ButtonState::Enabled,
                                CSpriteButtonCtrl::Frame::None);
}

int CThumbnailSelect::PerPage() const {
  if (Columns <= 0 || Rows <= 0) return 1;
  // The product is taken in 64 bits so that large layout values cannot overflow before the cap; 20
  // x 20 gives 100. The result is at least 1, so callers can divide by it.
  return static_cast<int>(std::min<long long>(static_cast<long long>(Columns) * Rows, kMaxCells));
}

int CThumbnailSelect::SelectedEntry() const {
  if (!controller_) return -1;
  const int slot = controller_->Selection;
  if (slot < 0 || slot >= PerPage()) return -1;
  // Slots restart at 0 on each page: slot 4 of page 2 with 9 cells a page is entry 22.
  const int entry = page_ * PerPage() + slot;
  return entry < count_ ? entry : -1;
}

void CThumbnailSelect::ClearSelection() {
  if (!controller_) return;
  controller_->Selection = -1;
  controller_->Decided = false;
}

void CThumbnailSelect::HoldStill(bool held) {
  if (!controller_) return;
  controller_->Blocked = held;
  if (held) ClearSelection();
}

void CThumbnailSelect::BuildPage() {
  if (!controller_) return;
  page_ = std::clamp(page_, 0, lastPage_);
  // Clears all 100 cell slots, since the page before may have filled more than this one will. The
  // page buttons in slots 100 and 101 stay.
  for (int i = 0; i < kMaxCells; ++i) controller_->RemoveButton(i);
  if (!FrameImage.empty() && !controller_->HasFrameImage()) controller_->SetFrameImage(FrameImage);
  const int first = page_ * PerPage();
  int cell = 0;
  int y = OriginY;
  for (int r = 0; r < Rows && cell < PerPage() && first + cell < count_; ++r, y += StepY) {
    int x = OriginX;
    for (int c = 0; c < Columns && cell < PerPage() && first + cell < count_; ++c, ++cell, x += StepX) {
      const int index = first + cell;
      const Entry& e = entries_[static_cast<size_t>(index)];
      // An entry without a picture leaves a gap: the cell number and x still advance, so later
      // entries keep their slots.
      if (e.Picture.empty()) continue;
      CButton* b = controller_->AddImageButton(cell, e.Picture, static_cast<float>(x), static_cast<float>(y),
                                               ButtonStateOf(e.Unlocked), CSpriteButtonCtrl::Frame::Drawn);
      if (!b) continue;
      if (!e.Title.empty()) b->SetTitle(-16, 70, TitleSize, 1, TextEdge::Outlined, TextPlace::AtPoint, e.Title);
      if (!e.DescriptionTitle.empty())
        b->SetDescriptionTitle(e.DescriptionTitleX, e.DescriptionTitleY, 26, 0xFFFFFF, TextEdge::Outlined,
                               e.DescriptionTitle);
      if (!e.Description.empty())
        b->SetDescription(e.DescriptionX, e.DescriptionY, 26, 0xFFFFFF, TextEdge::Outlined, e.Description);
    }
  }
  // New buttons need their priority after every rebuild. The per-button value is written last, so
  // it is the one that stays.
  controller_->SetAllPriority(kControllerPriority);
  for (int i = 0; i < CSpriteButtonCtrl::kSlots; ++i)
    if (CButton* b = controller_->Button(i)) b->SetPriority(kButtonPriority);
}

void CThumbnailSelect::Close() {
  if (closing_) return;
  closing_ = true;
  if (CSpriteButtonCtrl* c = controller_) {
    controller_ = nullptr;
    // Unlinks first, so that the controller, which fades out on its own, no longer writes to this
    // picker; the picker may be deleted before it.
    c->SetOwnerLink(nullptr);
    c->Close();
  }
}

void CThumbnailSelect::Turn(int dir) {
  if (dir > 0)
    page_ = page_ >= lastPage_ ? 0 : page_ + 1;
  else
    page_ = page_ <= 0 ? lastPage_ : page_ - 1;
  BuildPage();
}

void CThumbnailSelect::Update() {
  if (closing_ || !controller_) {
    DeleteTask(this);
    return;
  }
  if (frames_ == 0) {
    controller_->SetAllPriority(kControllerPriority);
    for (int i = 0; i < CSpriteButtonCtrl::kSlots; ++i)
      if (CButton* b = controller_->Button(i)) b->SetPriority(kButtonPriority);
  }
  if (controller_->Blocked) return;
  if (CButton* prev = controller_->Button(kPrevSlot)) prev->Selectable = page_ > 0;
  if (CButton* next = controller_->Button(kNextSlot)) next->Selectable = page_ < lastPage_;
  ++frames_;
  const int chosen = controller_->Selection;
  // The selection is reset after the turn, or the same button would turn another page at the next
  // update. A chosen picture is left for the owner to read.
  if (chosen == kNextSlot || chosen == kPrevSlot) {
    Turn(chosen == kNextSlot ? 1 : -1);
    controller_->Decided = false;
    controller_->Selection = -1;
  }
  CInput* in = InputState();
  if (!in) return;
  // Up and down turn the pages: at every press, and again every
  // kTurnRepeatFrames while the key is held. They are the picker's keys (the
  // buttons do not scroll with them).
  const int held = (in->Buttons & INPUT_DOWN) ? 1 : (in->Buttons & INPUT_UP) ? -1 : 0;
  if (held == 0) {
    turnHeld_ = 0;
    return;
  }
  // A new key or a change of direction turns at once and sets the wait to 30; the count then falls
  // by one per update, so a held key turns again 30 updates later.
  if (held != turnHeld_ || --turnWait_ <= 0) {
    Turn(held);
    turnWait_ = kTurnRepeatFrames;
  }
  turnHeld_ = held;
  // Both keys are taken out of the input even on frames that only wait, so that code reading it
  // later in the frame does not act on them as well.
  in->Buttons &= ~(INPUT_UP | INPUT_DOWN);
}
