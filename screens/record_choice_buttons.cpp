/*
 * Puts a sprite button controller behind the interface the interpreter uses for recorded choices.
 * Calls that add or dress buttons go on to the controller by button id, and Selection reads the
 * pick back from it. The set itself keeps little more than the pointer ctrl_; once that is null,
 * as after Close, the calls do nothing or give an empty answer. A button has to be added before
 * its titles, marks or flight are set.
 */
#include "screens/record_choice_buttons.h"

#include "screens/button_controller.h"

namespace {

constexpr int32_t kWhite = 0xFFFFFF;

}  // namespace

CRecordChoiceButtons::CRecordChoiceButtons() : AdvRecordButtons(kPriority) {
  ctrl_ = new CSpriteButtonCtrl(kPriority);
  if (!ctrl_) return;
  ctrl_->CloseOnDecision = false;
  // The controller gets the address of ctrl_ so that the pointer can be cleared when the
  // controller goes by itself; the null checks in the other methods rest on this.
  ctrl_->SetOwnerLink(&ctrl_);
}

CRecordChoiceButtons::~CRecordChoiceButtons() {
  if (!ctrl_) return;
  CSpriteButtonCtrl* ctrl = ctrl_;
  // The link is cut before the delete, so the controller can't write to a member of an object that
  // is being destroyed.
  ctrl->SetOwnerLink(nullptr);
  ctrl_ = nullptr;
  DeleteTask(ctrl);  // its buttons go with it
}

// The per-button setters look their button up here, so an id without a button, or a controller
// that has gone, makes them do nothing.
CButton* CRecordChoiceButtons::Button(int id) const { return ctrl_ ? ctrl_->Button(id) : nullptr; }

bool CRecordChoiceButtons::HasButton(int id) const { return Button(id) != nullptr; }

void CRecordChoiceButtons::SetInput(CInput* input) {
  if (ctrl_) ctrl_->SetInput(input);
}

void CRecordChoiceButtons::AddButton(int id, const std::string& normal, const std::string& over, int x, int y,
                                     ButtonState state) {
  if (!ctrl_) return;
  const auto fx = static_cast<float>(x), fy = static_cast<float>(y);
  // Without an over picture the button is built from the normal one alone, with a drawn frame.
  CButton* b = over.empty() ? ctrl_->AddImageButton(id, normal, fx, fy, state, CSpriteButtonCtrl::Frame::Drawn)
                            : ctrl_->AddButton(id, normal, over, fx, fy, state);
  if (b) b->SetPriority(kButtonPriority);
}

void CRecordChoiceButtons::AddTextButton(int id, const std::string& bar, const std::string& barOver,
                                         const std::string& textSjis, int textX, int textY, int size, int x, int y,
                                         ButtonState state) {
  if (!ctrl_) return;
  CButton* b = ctrl_->AddButton(id, bar, barOver, static_cast<float>(x), static_cast<float>(y), state);
  if (!b) return;
  b->SetPriority(kButtonPriority);
  b->SetTitle(textX, textY, size, kWhite, TextEdge::Outlined, TextPlace::Centred, textSjis);
}

int CRecordChoiceButtons::ButtonCount() const {
  int n = 0;
  // Walks every slot because ids may have gaps: buttons 0, 1 and 5 count as 3.
  for (int i = 0; i < CSpriteButtonCtrl::kSlots; ++i) n += HasButton(i);
  return n;
}

int CRecordChoiceButtons::Selection() const { return ctrl_ ? ctrl_->Selection : -1; }

void CRecordChoiceButtons::Close() {
  // A repeated call stops here, so the set is handed to DeleteTask only once from this method.
  if (closed_) return;
  closed_ = true;
  // The controller fades its buttons out and deletes itself later; it no
  // longer reports to this set, which goes now.
  if (CSpriteButtonCtrl* ctrl = ctrl_) {
    ctrl->SetOwnerLink(nullptr);
    // With ctrl_ null the destructor finds nothing to delete, which leaves the controller alive
    // for its fade-out.
    ctrl_ = nullptr;
    ctrl->Close();
  }
  DeleteTask(this);
}

void CRecordChoiceButtons::SetOrigin(float x, float y) {
  if (!ctrl_) return;
  ctrl_->OriginX = x;
  ctrl_->OriginY = y;
}

void CRecordChoiceButtons::SetSounds(const std::string& over, const std::string& click, const std::string& cancel) {
  if (!ctrl_) return;
  ctrl_->OverSound = over;
  ctrl_->ClickSound = click;
  ctrl_->CancelSound = cancel;
}

void CRecordChoiceButtons::SetTitle(int id, int x, int y, int size, int32_t colour, TextEdge edge, TextPlace place,
                                    const std::string& textSjis) {
  if (CButton* b = Button(id)) b->SetTitle(x, y, size, colour, edge, place, textSjis);
}

void CRecordChoiceButtons::SetDescription(int id, int x, int y, int size, int32_t colour, TextEdge edge,
                                          const std::string& textSjis) {
  if (CButton* b = Button(id)) b->SetDescription(x, y, size, colour, edge, textSjis);
}

void CRecordChoiceButtons::SetDescriptionTitle(int id, int x, int y, int size, int32_t colour, TextEdge edge,
                                               const std::string& textSjis) {
  if (CButton* b = Button(id)) b->SetDescriptionTitle(x, y, size, colour, edge, textSjis);
}

void CRecordChoiceButtons::SetDescriptionBack(int id, int x, int y, const std::string& file) {
  if (CButton* b = Button(id)) b->SetDescriptionBack(x, y, file);
}

void CRecordChoiceButtons::SetMark(int id, int x, int y, const std::string& file) {
  if (CButton* b = Button(id)) b->SetMark(x, y, file);
}

void CRecordChoiceButtons::SetScrollbar(int x, int y, int knobX, int cap, const std::string& track,
                                        const std::string& knob, const std::string& knobOver) {
  if (ctrl_) ctrl_->SetScrollbar(x, y, knobX, cap, track, knob, knobOver);
}

void CRecordChoiceButtons::SetScrolling(bool on) {
  if (ctrl_) ctrl_->ScrollEnabled = on;
}

void CRecordChoiceButtons::FlyIn(int id, int dx, int dy, int frames, int phase) {
  CButton* b = Button(id);
  if (!b) return;
  b->MoveX = static_cast<float>(dx);
  b->MoveY = static_cast<float>(dy);
  // The counter starts level with the total, so the flight begins with all its frames still to
  // run.
  b->MoveCounter = b->MoveFrames = frames;
  b->Floating = true;
  b->FloatPhase = phase;
}

void CRecordChoiceButtons::Update() {
  // Assigned on each update, so the block lifts again when Paused clears, and a value set on the
  // controller from elsewhere lasts only until the next update.
  if (ctrl_) ctrl_->Blocked = Paused;
}
