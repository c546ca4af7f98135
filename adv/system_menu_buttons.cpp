/*
 * Keeps a fixed table of slots, each empty or holding a picture button or a vertical slider, and
 * turns mouse input into one pending click or a slider value. Update finds the hovered slot,
 * continues a drag, then handles a new press. A click on a picture button is left in Selected, and
 * no further click is accepted until the owner sets that back to -1. Draw and DescribeDraw walk
 * the same slots with the same conditions, so a change to one needs the same change in the other.
 * Button positions are relative to a shared origin, so moving the origin moves the whole group.
 */
#include "adv/system_menu_buttons.h"

#include <algorithm>

#include "adv/button_widget.h"
#include "engine/draw_key.h"
#include "engine/main.h"

namespace {

bool ValidSlot(int slot) { return slot >= 0 && slot < CMenuButtonGroup::kSlots; }

}  // namespace

CMenuButtonGroup::CMenuButtonGroup() : Task(kPriority) { Key = kTaskKey; }

CMenuButtonGroup::~CMenuButtonGroup() = default;

// Null stands for both an out-of-range slot and an empty one, so the setters ignore either
// silently. The group keeps ownership, and the pointer dies when Place refills the slot.
CMenuButtonGroup::Button* CMenuButtonGroup::At(int slot) const {
  return ValidSlot(slot) ? buttons_[static_cast<size_t>(slot)].get() : nullptr;
}

// An input given to the group wins over the main object's. The result is null when there is
// neither, so callers check it.
CInput* CMenuButtonGroup::Input() const {
  if (input_) return input_;
  return TheMain ? &TheMain->Input : nullptr;
}

// The slot must already be valid, as it indexes the table unchecked. Without a loaded picture the
// button keeps the size it came with.
void CMenuButtonGroup::Place(int slot, std::unique_ptr<Button> b) {
  const CSprite* size = b->Normal ? b->Normal.get() : b->Over.get();
  if (size && size->IsLoaded()) {
    b->Width = size->GetWidth();
    b->Height = size->GetHeight();
  }
  // Hover and drag belong to the button being replaced. Left set, a held mouse button would go on
  // dragging the new one.
  if (hover_ == slot) hover_ = -1;
  if (dragging_ == slot) dragging_ = -1;
  buttons_[static_cast<size_t>(slot)] = std::move(b);
}

void CMenuButtonGroup::AddButton(int slot, const std::string& normal, const std::string& over, int x, int y,
                                 ButtonState state) {
  if (ValidSlot(slot)) Place(slot, NewPictureButton<Button>(x, y, state == ButtonState::Enabled, normal, over));
}

void CMenuButtonGroup::AddVerticalSlider(int slot, const std::string& track, const std::string& cursor,
                                         const std::string& bar, int x, int y, ButtonState state) {
  if (!ValidSlot(slot)) return;
  auto b = NewPictureButton<Button>(x, y, state == ButtonState::Enabled, track, "");
  b->Slider = true;
  b->Cursor = LoadButtonPicture(cursor);
  b->Bar = LoadButtonPicture(bar);
  Place(slot, std::move(b));
}

// The slot must be filled first, and adding a button there again drops the tip. The tip's position
// is relative to the group's origin, not to the button.
void CMenuButtonGroup::SetButtonIcon(int slot, const std::string& file, int x, int y) {
  Button* b = At(slot);
  if (!b) return;
  b->Tip = LoadButtonPicture(file);
  b->TipX = x;
  b->TipY = y;
}

void CMenuButtonGroup::SetSliderMargin(int slot, int margin) {
  if (Button* b = At(slot); b && b->Slider) b->Margin = std::max(0, margin);
}

void CMenuButtonGroup::SetButtonValue(int slot, float value) {
  if (Button* b = At(slot); b && b->Slider) b->Value = std::clamp(value, 0.0f, static_cast<float>(kSliderMaximum));
}

float CMenuButtonGroup::GetButtonValue(int slot) const {
  const Button* b = At(slot);
  if (!b || !b->Slider) return 0.0f;
  return static_cast<float>(SliderReportedValue(static_cast<int32_t>(b->Value), kSliderMaximum));
}

void CMenuButtonGroup::EnableButton(int slot) {
  if (Button* b = At(slot)) b->Enabled = true;
}

// Ending the drag here means that enabling the slider again does not resume it, even with the
// mouse button still held.
void CMenuButtonGroup::DisableButton(int slot) {
  if (Button* b = At(slot)) {
    b->Enabled = false;
    if (dragging_ == slot) dragging_ = -1;
  }
}

bool CMenuButtonGroup::IsEnabled(int slot) const {
  const Button* b = At(slot);
  return b && b->Enabled;
}

bool CMenuButtonGroup::HasButton(int slot) const { return At(slot) != nullptr; }

bool CMenuButtonGroup::IsSlider(int slot) const {
  const Button* b = At(slot);
  return b && b->Slider;
}

bool CMenuButtonGroup::HasTip(int slot) const {
  const Button* b = At(slot);
  return b && b->Tip;
}

// Replaces the size taken from the picture until the slot is filled again. For a slider the height
// also sets the drag range and the length of the bar.
void CMenuButtonGroup::SetButtonSize(int slot, int width, int height) {
  if (Button* b = At(slot)) {
    b->Width = width;
    b->Height = height;
  }
}

int CMenuButtonGroup::ButtonX(int slot) const {
  const Button* b = At(slot);
  return b ? b->X : -1;
}

int CMenuButtonGroup::ButtonY(int slot) const {
  const Button* b = At(slot);
  return b ? b->Y : -1;
}

// Where buttons overlap, the lowest enabled slot wins. Disabled buttons are passed over, so they
// do not block one behind them.
int CMenuButtonGroup::HitTest(int x, int y) const {
  const float fx = static_cast<float>(x) - originX_;
  const float fy = static_cast<float>(y) - originY_;
  for (int i = 0; i < kSlots; ++i) {
    const Button* b = buttons_[static_cast<size_t>(i)].get();
    if (b && b->Enabled && b->Contains(fx, fy)) return i;
  }
  return -1;
}

bool CMenuButtonGroup::IsButtonHit(int slot) const {
  const CInput* in = Input();
  return in && ValidSlot(slot) && HitTest(in->MouseX, in->MouseY) == slot;
}

bool CMenuButtonGroup::IsAnyButtonHit() const {
  const CInput* in = Input();
  return in && HitTest(in->MouseX, in->MouseY) != -1;
}

// The top of the track is the maximum, its bottom 0.
void CMenuButtonGroup::DragSlider(Button& b, int my) const {
  const int top = static_cast<int>(originY_) + b.Y;
  const int fromTop = SliderValueFromDrag(my, top, b.Margin, b.Height, kSliderMaximum);
  // The helper measures down from the top, so the result is flipped: 0 from the top gives the
  // maximum.
  b.Value = static_cast<float>(kSliderMaximum - fromTop);
}

void CMenuButtonGroup::Update() {
  if (Deleted) return;
  CInput* input = Input();
  if (!input) return;
  const int hit = HitTest(input->MouseX, input->MouseY);
  // Sounds on entering a button, also when moving straight from one to another, but not on leaving
  // to empty space.
  if (hit != hover_ && hit != -1 && overSound_) overSound_->PlayOneShot();
  hover_ = hit;
  // Hover is already up to date here, so a paused group still highlights but takes no drags or
  // clicks.
  if (Paused || making_.Now()) return;
  // A slider follows the mouse while the button is held after a press on it.
  if (dragging_ != -1) {
    Button* b = At(dragging_);
    // The hovered slot is not consulted, so the drag goes on when the mouse leaves the track.
    if (b && b->Enabled && (input->Buttons & INPUT_DECIDE))
      DragSlider(*b, input->MouseY);
    else
      dragging_ = -1;
  }
  if (input->Pressed(INPUT_CANCEL) && hover_ != -1 && cancelSound_) cancelSound_->PlayOneShot();
  if (!input->IsDecidePressed() || hover_ == -1) return;
  Button* b = At(hover_);
  if (!b || !b->Enabled) return;
  if (b->Slider) {
    dragging_ = hover_;
    DragSlider(*b, input->MouseY);
    input->PrevButtons |= INPUT_DECIDE;  // the press is the slider's; the button stays held for the drag
    return;
  }
  if (Selected != -1) return;  // the owner has not served the last click yet
  Selected = hover_;
  ClickConsumed = false;
  input->TakePresses();
  if (clickSound_) clickSound_->PlayOneShot();
}

// What Draw below would show.
bool CMenuButtonGroup::ReachOfDraw(const TaskRect& target, TaskDrawReach& reach) {
  // The whole target is reported, whatever the buttons cover, so moving the origin or showing a
  // tip needs no new bounds.
  reach = TaskDrawReach{};
  reach.bounds = target;
  return true;
}

bool CMenuButtonGroup::DescribeDraw(DrawKey& key) {
  key.Add(Deleted);
  if (Deleted) return true;
  const auto picture = [&key](const CSprite* s, float x, float y, float alpha, float scaleY) {
    // The tag is added for a null picture too, so a missing picture also counts in the key.
    key.AddTag(s);
    return !s || s->DescribeDraw(key, static_cast<int>(x), static_cast<int>(y), alpha, 1.0f, scaleY, 0.0f, 0);
  };
  for (int i = 0; i < kSlots; ++i) {
    const Button* b = buttons_[static_cast<size_t>(i)].get();
    key.AddTag(b);
    if (!b) continue;
    const float x = originX_ + static_cast<float>(b->X), y = originY_ + static_cast<float>(b->Y);
    if (b->Slider) {
      key.Add(b->Enabled);
      if (!b->Enabled) continue;
      if (!picture(b->Normal.get(), x, y, 1.0f, 1.0f)) return false;
      const float span = static_cast<float>(std::max(0, b->Height - 2 * b->Margin));
      const float fill = b->Value / static_cast<float>(kSliderMaximum);
      const float level = y + static_cast<float>(b->Margin) + span * (1.0f - fill);
      const bool bar = b->Bar && b->Bar->GetHeight() > 0 && fill > 0;
      // Records whether the bar is shown at all, since it disappears at value 0.
      key.Add(bar);
      if (bar && !picture(b->Bar.get(), x, level, 1.0f, span * fill / static_cast<float>(b->Bar->GetHeight())))
        return false;
      if (b->Cursor &&
          !picture(b->Cursor.get(), x, level - static_cast<float>(b->Cursor->GetHeight()) / 2.0f, 1.0f, 1.0f))
        return false;
      continue;
    }
    const bool lit = b->Enabled && (i == hover_ || i == Selected);
    if (!picture(b->Picture(lit), x, y, b->Enabled ? 1.0f : 0.5f, 1.0f)) return false;
  }
  const Button* tip = At(hover_);
  if (!tip || !tip->Tip || !tip->Enabled) tip = nullptr;
  return !tip || picture(tip->Tip.get(), originX_ + static_cast<float>(tip->TipX),
                         originY_ + static_cast<float>(tip->TipY), 1.0f, 1.0f);
}

void CMenuButtonGroup::Draw() {
  if (Deleted) return;
  for (int i = 0; i < kSlots; ++i) {
    const Button* b = buttons_[static_cast<size_t>(i)].get();
    if (!b) continue;
    const float x = originX_ + static_cast<float>(b->X), y = originY_ + static_cast<float>(b->Y);
    if (b->Slider) {
      if (!b->Enabled) continue;  // a disabled slider is hidden
      if (b->Normal) b->Normal->DrawF(0, x, y, 1.0f, 1.0f, 1.0f, 0.0f, 0);
      const float span = static_cast<float>(std::max(0, b->Height - 2 * b->Margin));
      const float fill = b->Value / static_cast<float>(kSliderMaximum);
      // With height 120 and margin 10 the span is 100. At a quarter of the maximum the level is y
      // + 10 + 75 = y + 85, and a 50-pixel bar is scaled by 0.5 to 25, ending at y + 110, the
      // lower margin.
      const float level = y + static_cast<float>(b->Margin) + span * (1.0f - fill);
      if (b->Bar && b->Bar->GetHeight() > 0 && fill > 0) {
        const float scale = span * fill / static_cast<float>(b->Bar->GetHeight());
        b->Bar->DrawF(0, x, level, 1.0f, 1.0f, scale, 0.0f, 0);
      }
      if (b->Cursor) {
        const float half = static_cast<float>(b->Cursor->GetHeight()) / 2.0f;
        b->Cursor->DrawF(0, x, level - half, 1.0f, 1.0f, 1.0f, 0.0f, 0);
      }
      continue;
    }
    // A clicked button stays lit after the mouse has left, until the owner clears Selected.
    const bool lit = b->Enabled && (i == hover_ || i == Selected);
    CSprite* pic = b->Picture(lit);
    if (pic) pic->DrawF(0, x, y, b->Enabled ? 1.0f : 0.5f, 1.0f, 1.0f, 0.0f, 0);
  }
  // Drawn after the loop so that no button covers the tip. Enabled is checked because a button
  // disabled since the last Update can still be the hovered one.
  if (const Button* b = At(hover_); b && b->Tip && b->Enabled)
    b->Tip->DrawF(0, originX_ + static_cast<float>(b->TipX), originY_ + static_cast<float>(b->TipY), 1.0f, 1.0f, 1.0f,
                  0.0f, 0);
}
