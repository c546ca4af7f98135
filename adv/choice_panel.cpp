/*
 * Shows a set of choice buttons that slides in from the left, takes one pick and slides out to the
 * right. The panel drives a separate button group: it sets the group's origin and pause flag each
 * update and copies the group's selection into ChosenId. The group does its own hit testing, key
 * focus, sounds and drawing, and once a selection is set it takes no other. The panel must drop
 * its pointer when it closes the group, because closing hands the group to DeleteTask.
 */
#include "adv/choice_panel.h"

#include <algorithm>

#include "adv/button_title.h"
#include "adv/system_menu.h"
#include "adv/yes_no_dialog.h"
#include "engine/draw_key.h"
#include "engine/input.h"
#include "engine/main.h"
#include "lib/image/color_format.h"
#include "media_objects/engine_media.h"
#include "media_objects/sound_players.h"
#include "media_objects/surface.h"

namespace {

// The sum of the steps 1 to 30, which both slides cover, so part / 465 grows to exactly 1 at frame
// 30.
constexpr int kChoiceSlideParts = 465;  // 30 × 31 / 2

bool ValidId(int id) { return id >= 0 && id < CChoiceButtonGroup::kMaxButtons; }

void ProgramChoiceSound(const std::string& file) { TheMediaObjects().Sounds().PlaySystemSound(file); }

}  // namespace

// ---------------------------------------------------------------------------
// Button group

CChoiceButtonGroup::CChoiceButtonGroup() : AdvChoiceButtons(kPriority) {}

CChoiceButtonGroup::~CChoiceButtonGroup() = default;

// The id must have passed ValidId, as it indexes the array directly. A button already under that
// id is replaced and freed.
void CChoiceButtonGroup::Place(int id, std::unique_ptr<Button> b) {
  // A picture that failed to load leaves the button without a size: it is
  // invisible and no click reaches it.
  auto shows = [](const CSprite* s) {
    if (!s || !s->IsLoaded()) return false;
    const CSurface* picture = s->Kind() == kSpritePicture ? s->Surface(0) : nullptr;
    // For a plain picture the sprite being loaded is not enough, its surface must be loaded too;
    // other kinds need only the sprite.
    return s->Kind() != kSpritePicture || (picture && picture->IsLoaded());
  };
  // The normal picture gives the size, and the over picture stands in when the normal one does not
  // show.
  const CSprite* size = shows(b->Normal.get()) ? b->Normal.get() : shows(b->Over.get()) ? b->Over.get() : nullptr;
  if (size) {
    b->Width = size->GetWidth();
    b->Height = size->GetHeight();
  }
  buttons_[static_cast<size_t>(id)] = std::move(b);
}

void CChoiceButtonGroup::AddButton(int id, const std::string& normal, const std::string& over, int x, int y,
                                   ButtonState state) {
  if (ValidId(id)) Place(id, NewPictureButton<Button>(x, y, state == ButtonState::Enabled, normal, over));
}

void CChoiceButtonGroup::AddTextButton(int id, const std::string& bar, const std::string& barOver,
                                       const std::string& textSjis, int textX, int textY, int size, int x, int y,
                                       ButtonState state) {
  if (!ValidId(id)) return;
  // Placing comes before the title because the title is centred with the Width and Height that
  // Place takes from the picture. Centred placement works out both coordinates itself, so textX
  // and textY do not affect the result.
  Place(id, NewPictureButton<Button>(x, y, state == ButtonState::Enabled, bar, barOver));
  // White with an edge, centred on the bar, as a button's title.
  Button& b = *buttons_[static_cast<size_t>(id)];
  b.Text = std::make_unique<CText>();
  const ButtonTitleSpot spot =
      SetButtonTitle(*b.Text, textSjis, textX, textY, size, DaDor::ScreenColor_FromRgb(255, 255, 255),
                     TextEdge::Outlined, TextPlace::Centred, b.Width, b.Height);
  b.TextX = spot.X;
  b.TextY = spot.Y;
}

void CChoiceButtonGroup::SetSounds(const std::string& over, const std::string& click, const std::string& cancel) {
  overSound_ = over;
  clickSound_ = click;
  cancelSound_ = cancel;
}

void CChoiceButtonGroup::PlaySound(const std::string& file) const {
  // An empty name means no sound. A playSound_ that is set takes the place of the program's own
  // player.
  if (file.empty()) return;
  (playSound_ ? playSound_ : ProgramChoiceSound)(file);
}

int CChoiceButtonGroup::ButtonCount() const {
  return static_cast<int>(std::count_if(buttons_.begin(), buttons_.end(), [](const auto& b) { return b != nullptr; }));
}

// Uses the same conditions as Usable, so the two have to change together. ButtonCount also counts
// disabled buttons and those without a size.
int CChoiceButtonGroup::ClickableButtons() const {
  return static_cast<int>(std::count_if(buttons_.begin(), buttons_.end(), [](const auto& b) {
    return b != nullptr && b->Enabled && b->Width > 0 && b->Height > 0;
  }));
}

int CChoiceButtonGroup::ButtonX(int id) const {
  return ValidId(id) && buttons_[static_cast<size_t>(id)] ? buttons_[static_cast<size_t>(id)]->X : -1;
}

int CChoiceButtonGroup::ButtonY(int id) const {
  return ValidId(id) && buttons_[static_cast<size_t>(id)] ? buttons_[static_cast<size_t>(id)]->Y : -1;
}

const CText* CChoiceButtonGroup::ButtonText(int id) const {
  return ValidId(id) && buttons_[static_cast<size_t>(id)] ? buttons_[static_cast<size_t>(id)]->Text.get() : nullptr;
}

int CChoiceButtonGroup::ButtonTextX(int id) const {
  // ButtonText has already checked the id and the button, so the index is valid whenever it gives
  // a text.
  return ButtonText(id) ? buttons_[static_cast<size_t>(id)]->TextX : 0;
}

int CChoiceButtonGroup::ButtonTextY(int id) const {
  return ButtonText(id) ? buttons_[static_cast<size_t>(id)]->TextY : 0;
}

void CChoiceButtonGroup::SetButtonSize(int id, int width, int height) {
  if (!ValidId(id) || !buttons_[static_cast<size_t>(id)]) return;
  buttons_[static_cast<size_t>(id)]->Width = width;
  buttons_[static_cast<size_t>(id)]->Height = height;
}

void CChoiceButtonGroup::SetBackground(const std::string& file) { background_ = LoadButtonPicture(file); }

int CChoiceButtonGroup::HitTest(int x, int y) const {
  // Buttons are stored relative to the group's origin, so the pointer is moved into that frame and
  // hits stay right while the group slides. Where buttons overlap, the lowest id wins.
  const float fx = static_cast<float>(x) - originX_;
  const float fy = static_cast<float>(y) - originY_;
  for (int i = 0; i < kMaxButtons; ++i) {
    const Button* b = buttons_[static_cast<size_t>(i)].get();
    if (b && b->Contains(fx, fy, hitMargin_)) return i;
  }
  return -1;
}

void CChoiceButtonGroup::Close() {
  if (closed_) return;
  // A pick sounded as a pick (its click, or the cancel of a pick by the
  // cancel key); only a group closed without one sounds as a cancel.
  if (selection_ == -1) PlaySound(cancelSound_);
  CloseQuietly();
}

void CChoiceButtonGroup::CloseQuietly() {
  if (closed_) return;
  // Set before anything is released, so a second call to either close returns early and DeleteTask
  // is not called twice.
  closed_ = true;
  for (auto& b : buttons_) b.reset();
  background_.reset();
  DeleteTask(this);
}

void CChoiceButtonGroup::Update() {
  if (closed_) return;
  // An input given to the group comes before the program's own; with neither, the update does
  // nothing.
  CInput* input = input_ ? input_ : TheMain ? &TheMain->Input : nullptr;
  if (!input) return;
  CInput& in = *input;
  // Taken before the pause and selection checks, so the hover keeps following the pointer while
  // the group is paused or after a pick.
  hover_ = HitTest(in.MouseX, in.MouseY);
  // (In the walk that made it, the presses read came before it.)
  if (Paused || selection_ != -1 || making_.Now()) return;
  // The keys (and the pad) go by the buttons' places on the screen, around.
  ButtonFocus::Keys keys;
  keys.Where = [this](int i) {
    const Button* b = buttons_[static_cast<size_t>(i)].get();
    // A missing button gets an empty place; the Usable test passed to the focus is what rules it
    // out.
    if (!b) return ButtonFocus::Place{};
    return ButtonFocus::Place{static_cast<float>(b->X), static_cast<float>(b->Y), static_cast<float>(b->Width),
                              static_cast<float>(b->Height)};
  };
  keys.Cancel = cancelButton_;
  focus_.Update(
      in, hover_, kMaxButtons, [this](int i) { return Usable(i); }, keys);
  const int lit = focus_.Lit();
  if (lit != tracedLit_ && lit != -1) TraceSystemScreen("choice lit " + std::to_string(lit));
  tracedLit_ = lit;
  // A button the pointer or the keys reach sounds once.
  if (lit != soundedLit_ && lit != -1 && Usable(lit)) PlaySound(overSound_);
  // Stored also when nothing is lit, so leaving a button and coming back to it sounds again. It is
  // kept apart from tracedLit_, which LightButton sets as well: a button lit from there can still
  // sound in the next update.
  soundedLit_ = lit;
  const int pick = focus_.Picked(in);
  if (pick != -1 && Usable(pick)) {
    // From here on the early return above keeps later presses from changing the selection, and
    // Close no longer plays the cancel sound.
    selection_ = pick;
    // The press is the pick's: nothing under the group takes it too.
    in.TakePresses();
    PlaySound(clickSound_);
    TraceSystemScreen("choice picked " + std::to_string(pick));
  }
}

void CChoiceButtonGroup::LightButton(int id) {
  if (closed_ || !Usable(id)) return;
  // Only the focus moves: nothing is selected, and an unusable id leaves the focus where it was.
  focus_.SetFocus(id);
  if (id != tracedLit_) TraceSystemScreen("choice lit " + std::to_string(id));
  tracedLit_ = id;
}

bool CChoiceButtonGroup::PickBackButton() {
  if (closed_ || Paused || selection_ != -1) return false;
  // The last usable button: the lone one, or, among several, the way back.
  int back = -1;
  // No break, so the highest usable id is kept: with 0, 1 and 3 usable the result is 3.
  for (int i = 0; i < kMaxButtons; ++i)
    if (Usable(i)) back = i;
  if (back == -1) return false;
  selection_ = back;
  PlaySound(cancelSound_);
  TraceSystemScreen("choice picked " + std::to_string(back) + " by cancel");
  return true;
}

// The zero-size test is what keeps a button whose pictures failed to load away from the keys,
// which do not go through HitTest.
bool CChoiceButtonGroup::Usable(int id) const {
  const Button* b = ValidId(id) ? buttons_[static_cast<size_t>(id)].get() : nullptr;
  return b && b->Enabled && b->Width > 0 && b->Height > 0;
}

// What Draw below would show.
bool CChoiceButtonGroup::ReachOfDraw(const TaskRect& target, TaskDrawReach& reach) {
  reach = TaskDrawReach{};
  // Claims the whole target instead of working out the area of the buttons, which changes as the
  // group slides.
  reach.bounds = target;
  return true;
}

// Goes through the same parts as Draw in the same order, with the same lit and opacity rules, so a
// change to what Draw shows has to be made here too. False is passed on as soon as one picture or
// text cannot be described.
bool CChoiceButtonGroup::DescribeDraw(DrawKey& key) {
  key.Add(closed_);
  if (closed_) return true;
  key.AddTag(background_.get());
  if (background_ && !background_->DescribeDraw(key, static_cast<int>(originX_), static_cast<int>(originY_), 1.0f, 1.0f,
                                                1.0f, 0.0f, 0))
    return false;
  for (int i = 0; i < kMaxButtons; ++i) {
    const Button* b = buttons_[static_cast<size_t>(i)].get();
    // The tag goes in before the null test, so an empty place is part of the key as well.
    key.AddTag(b);
    if (!b) continue;
    const bool lit = b->Enabled && (i == focus_.Lit() || i == selection_ || (LightsHover && i == hover_));
    CSprite* pic = b->Picture(lit);
    const float x = originX_ + static_cast<float>(b->X), y = originY_ + static_cast<float>(b->Y);
    const float alpha = b->Enabled ? 1.0f : 0.5f;
    key.AddTag(pic);
    if (pic && !pic->DescribeDraw(key, static_cast<int>(x), static_cast<int>(y), alpha, 1.0f, 1.0f, 0.0f, 0))
      return false;
    key.AddTag(b->Text.get());
    if (b->Text &&
        !b->Text->DescribeLine(key, x + static_cast<float>(b->TextX), y + static_cast<float>(b->TextY), 9999, alpha))
      return false;
  }
  return true;
}

void CChoiceButtonGroup::Draw() {
  if (closed_) return;
  if (background_) background_->DrawF(0, originX_, originY_, 1.0f, 1.0f, 1.0f, 0.0f, 0);
  for (int i = 0; i < kMaxButtons; ++i) {
    const Button* b = buttons_[static_cast<size_t>(i)].get();
    if (!b) continue;
    // The picked button stays lit through the slide out, since selection_ is kept. A disabled
    // button does not light and is drawn at half opacity.
    const bool lit = b->Enabled && (i == focus_.Lit() || i == selection_ || (LightsHover && i == hover_));
    CSprite* pic = b->Picture(lit);
    const float x = originX_ + static_cast<float>(b->X), y = originY_ + static_cast<float>(b->Y);
    const float alpha = b->Enabled ? 1.0f : 0.5f;
    if (pic) pic->DrawF(0, x, y, alpha, 1.0f, 1.0f, 0.0f, 0);
    if (b->Text) b->Text->DrawLine(x + static_cast<float>(b->TextX), y + static_cast<float>(b->TextY), 9999, alpha);
  }
}

// ---------------------------------------------------------------------------
// Choice panel

CAdvSelect::CAdvSelect(int x, int y, Backdrop backdrop, const std::string& baseFile, int screenWidth)
    : AdvChoicePanel(kPriority),
      x_(static_cast<float>(x)),
      y_(static_cast<float>(y)),
      backdrop_(backdrop),
      width_(screenWidth > 0 ? screenWidth : GameScreenWidth()) {
  Key = kTaskKey;
  // The group is a task of its own, not a member. Later uses test the pointer for null, and
  // without a group ChosenId stays -1.
  buttons_ = new CChoiceButtonGroup();
  if (buttons_ && !baseFile.empty()) buttons_->SetBackground(baseFile);
  // Starts one screen width to the left, so the buttons are out of view until the first update
  // moves them.
  if (buttons_) buttons_->SetOrigin(static_cast<float>(-width_), y_);
}

// The group stays: it is closed by the panel's end or by CloseNow.
CAdvSelect::~CAdvSelect() = default;

// The counter moves on with each call, but AddButton with an id of its own does not move it.
// Mixing the two can put a new button in the place of an earlier one.
void CAdvSelect::AddNextButton(const std::string& normal, const std::string& over, int x, int y) {
  AddButton(nextId_, normal, over, x, y);
  ++nextId_;
}

void CAdvSelect::AddButton(int id, const std::string& normal, const std::string& over, int x, int y) {
  if (buttons_) buttons_->AddButton(id, normal, over, x, y, ButtonState::Enabled);
}

void CAdvSelect::SetSounds(const ChoiceSounds& sounds) {
  if (buttons_) {
    buttons_->SetSounds(sounds.Over, sounds.Click, sounds.Cancel);
    // The opening sound plays at once, while the other three are stored for later.
    buttons_->PlaySound(sounds.Open);
  }
}

// Ends the panel without the slide out. Close plays the cancel sound when nothing was picked,
// unlike the quiet close after a slide.
void CAdvSelect::CloseNow() {
  Closing = true;
  if (buttons_) buttons_->Close();
  buttons_ = nullptr;
  DeleteTask(this);
}

void CAdvSelect::Update() {
  if (Deleted) return;
  // Done while the count is still 0, so it uses the priority the panel has when it starts to run.
  if (frames_ == 0 && buttons_) buttons_->SetPriority(Priority + 1.0f);
  if (TheDialogState.Modal) {
    // Returning before the count goes up freezes the slide and the fade under a modal dialog; they
    // go on from the same frame afterwards.
    if (buttons_) buttons_->Paused = true;
    return;
  }
  if (buttons_) buttons_->Paused = false;
  const int t = ++frames_;
  const float w = static_cast<float>(width_);
  if (Closing) {
    fade_ = 0.5f - 0.5f * static_cast<float>(t) / kSlideFrames;
    // Sums of 1, 2, 3 and so on: 1, 3, 6, up to 465 at frame 30. The steps grow, so the buttons
    // leave slowly at first and then faster, ending one width to the right of x_.
    const int part = t * (t + 1) / 2;
    if (buttons_) buttons_->SetOrigin(static_cast<float>(part) * w / kChoiceSlideParts + x_, y_);
    if (t >= kSlideFrames) {
      if (buttons_) buttons_->CloseQuietly();  // the pick took them away
      buttons_ = nullptr;
      DeleteTask(this);
    }
    return;
  }
  if (opening_) {
    fade_ = 0.5f * static_cast<float>(t) / kSlideFrames;
    // The same steps in reverse, 30, 29, 28 and so on: frame 1 gives 30, frame 2 gives 59 and
    // frame 30 gives 465. The buttons come in fast and settle at x_.
    const int part = ((61 - t) * t) >> 1;
    if (buttons_) buttons_->SetOrigin(-w + w * static_cast<float>(part) / kChoiceSlideParts + x_, y_);
    if (t >= kSlideFrames) opening_ = false;
  }
  // A pick counts at once, also one made while the bars still come in: the
  // game goes on with the keys that follow it.
  ChosenId = buttons_ ? buttons_->Selection() : -1;
  if (ChosenId != -1) {
    opening_ = false;
    Closing = true;
    // The count restarts so that the slide out begins at its frame 1 in the next update, also when
    // the pick cut the slide in short.
    frames_ = 0;
  }
}

void CAdvSelect::Draw() {
  // Black at no more than half opacity, the peak of fade_. The buttons are not drawn here, since
  // the group draws itself.
  if (backdrop_ == Backdrop::Dimmed && fade_ > 0) DrawScreenOverlay(0x000000u, fade_);
}
