/*
 * Runs groups of sprite buttons and sliders: hit tests, key focus, picks, slider drags, scrolling
 * and the fades in and out. The group and its buttons are separate tasks: the group's update reads
 * input and sets each slotted button's state, while the button's own update and draw advance its
 * animation from that state. Buttons hold a pointer back to the group for origin, scroll and
 * pause; whichever goes first cuts the link, and a button left without a group deletes itself. For
 * each kind of draw there is a description of what it shows and, for the base button and the
 * group, of where it reaches. These repeat the draw's arithmetic and conditions, so a change to a
 * draw must be carried over to them.
 */
#include "screens/button_controller.h"

#include <tinyxml.h>

#include <algorithm>
#include <cmath>
#include <tuple>

#include "adv/button_title.h"
#include "adv/system_menu.h"
#include "engine/blend_cache.h"
#include "engine/dot_math.h"
#include "engine/draw_key.h"
#include "engine/fast_sin.h"
#include "engine/frame_damage.h"
#include "engine/global_config.h"
#include "engine/input.h"
#include "engine/interfaces.h"
#include "engine/main.h"
#include "engine/text_scan.h"
#include "lib/image/color_format.h"
#include "media_objects/engine_media.h"
#include "media_objects/sound_players.h"
#include "media_objects/text_fit.h"

namespace {

constexpr char kMincho[] = "\x8c\xb9\x89\x66\x83\x89\x83\x65\x83\x7e\x83\x93";  // 源暎ラテミン
constexpr EngineBlendMode kNormalBlend = 0;

// NaN needs its own case: std::clamp compares with `<`, which is false for NaN, and would hand it
// back unchanged.
float Clamp01(float a) { return std::isnan(a) ? 0.0f : std::clamp(a, 0.0f, 1.0f); }

std::unique_ptr<CSprite> LoadSprite(const std::string& file) {
  if (file.empty()) return nullptr;
  auto sprite = std::make_unique<CSprite>();
  sprite->Load(file);
  return sprite;
}

std::unique_ptr<CSurface> LoadSurface(const std::string& file, bool dataFolder = true) {
  if (file.empty()) return nullptr;
  auto s = std::make_unique<CSurface>();
  s->Load(file, {.dataFolder = dataFolder});
  return s;
}

// Positions are cut to whole dots toward zero and a fully transparent sprite is not drawn.
// DescribeSprite() and AddSpriteReach() make the same cuts, so they match what appears.
void DrawSprite(CSprite* s, float x, float y, float alpha, EngineBlendMode blend = kNormalBlend) {
  const float a = Clamp01(alpha);
  if (s && a > 0) s->Draw(0, static_cast<int>(x), static_cast<int>(y), a, 1.0f, 1.0f, 0.0f, blend);
}

// Centred by the drawing position: half of each side, as HalfDown gives it, is taken off before
// the cut to whole dots.
void DrawSpriteCentred(CSprite* s, float x, float y, float alpha, EngineBlendMode blend = kNormalBlend) {
  if (!s) return;
  DrawSprite(s, x - static_cast<float>(HalfDown(s->GetWidth())), y - static_cast<float>(HalfDown(s->GetHeight())),
             alpha, blend);
}

// What DrawSprite and DrawSpriteCentred with these values show, and where.
bool DescribeSprite(DrawKey& key, const CSprite* s, float x, float y, float alpha,
                    EngineBlendMode blend = kNormalBlend) {
  // A sprite that would not show adds a null tag and no position, so an invisible sprite that
  // moves leaves the key the same. False means that the sprite could not describe itself and the
  // caller must give up on the key.
  const float a = Clamp01(alpha);
  const bool drawn = s && a > 0;
  key.AddTag(drawn ? s : nullptr);
  return !drawn || s->DescribeDraw(key, static_cast<int>(x), static_cast<int>(y), a, 1.0f, 1.0f, 0.0f, blend);
}

bool DescribeSpriteCentred(DrawKey& key, const CSprite* s, float x, float y, float alpha) {
  if (!s) return DescribeSprite(key, s, x, y, alpha);
  return DescribeSprite(key, s, x - static_cast<float>(HalfDown(s->GetWidth())),
                        y - static_cast<float>(HalfDown(s->GetHeight())), alpha);
}

// Where they draw: the reach of the sprite's own draw added to `reach`.
void AddSpriteReach(TaskDrawReach& reach, const CSprite* s, float x, float y, float alpha) {
  const float a = Clamp01(alpha);
  if (!s || a <= 0) return;
  const TaskDrawReach r = s->ReachOfDraw(static_cast<int>(x), static_cast<int>(y), a, 1.0f, 1.0f, 0.0f, kNormalBlend);
  // Bounds grow to hold each sprite added, while onlyPaints holds just as long as every sprite
  // added so far merely paints.
  reach.bounds = UniteRects(reach.bounds, r.bounds);
  reach.onlyPaints = reach.onlyPaints && r.onlyPaints;
}

void AddSpriteCentredReach(TaskDrawReach& reach, const CSprite* s, float x, float y, float alpha) {
  if (!s) return;
  AddSpriteReach(reach, s, x - static_cast<float>(HalfDown(s->GetWidth())),
                 y - static_cast<float>(HalfDown(s->GetHeight())), alpha);
}

// What CSurface::Draw at (x, y) shows.
bool DescribeSurfaceDraw(DrawKey& key, const CSurface* s, float x, float y, float alpha) {
  const bool drawn = s && s->IsLoaded();
  key.AddTag(drawn ? s : nullptr);
  if (!drawn) return true;
  // The floats go in uncut, because CSurface::Draw is given them that way too.
  key.AddFloat(x);
  key.AddFloat(y);
  key.AddFloat(alpha);
  return s->DescribePicture(key);
}

// What CSurface::DrawRect into `dst` from `src` (null: all of it) shows.
bool DescribeSurfaceRect(DrawKey& key, const CSurface* s, float alpha, const SurfaceRect& dst, const SurfaceRect* src) {
  const bool drawn = s && s->IsLoaded() && s->Graph() != -1;
  key.AddTag(drawn ? s : nullptr);
  if (!drawn) return true;
  key.AddFloat(alpha);
  for (int32_t v : {dst.left, dst.top, dst.right, dst.bottom}) key.Add(v);
  // Whether there is a source rectangle goes in first, so "the whole picture" and a given part
  // make different keys.
  key.Add(src != nullptr);
  if (src)
    for (int32_t v : {src->left, src->top, src->right, src->bottom}) key.Add(v);
  return s->DescribePicture(key);
}

int SpriteW(const CSprite* s) { return s ? std::max(1, s->GetWidth()) : 1; }
int SpriteH(const CSprite* s) { return s ? std::max(1, s->GetHeight()) : 1; }

// Swaps red and blue: the colour arrives as 0x00BBGGRR and leaves as 0x00RRGGBB, so 0x0000FF (red)
// becomes 0xFF0000.
uint32_t TextColour(int32_t bgr) {
  const auto u = static_cast<uint32_t>(bgr);
  return ((u & 0xFF) << 16) | (u & 0xFF00) | ((u >> 16) & 0xFF);
}

// Style first, then SetupFont(), then the text, so that the text is laid out with the finished
// font. A size outside 1 to 255 leaves the size the object had.
void StyleText(CText& t, int size, int32_t colour, TextEdge edge, const std::string& text) {
  t.faceName = kMincho;
  if (size >= 1 && size <= 255) t.fontSize = size;
  t.colour = TextColour(colour);
  t.edge = edge == TextEdge::Outlined;
  t.areaWidth = 1024;
  t.areaHeight = 576;
  t.SetupFont();
  t.SetText(text);
}

void ProgramSound(const std::string& name) {
  if (!name.empty()) TheMediaObjects().Sounds().PlaySystemSound(name);
}

}  // namespace

// The ends snap, so that a slider dragged nearly to an end counts as being there. With a maximum
// of 100, 1.9 gives 0 and 97.5 gives 100, while 2 and 97 stay as they are.
float SliderShownValue(float value, float maximum) {
  if (value < 2.0f) return 0.0f;
  if (value > maximum - 3.0f) return maximum;
  return value;
}

// ---------------------------------------------------------------------------
// CButton

CButton::CButton(float x, float y, CSpriteButtonCtrl* owner) : Task(kPriority), X(x), Y(y), owner_(owner) {
  // A button starts out invisible; its fade in Update() raises Alpha, unless Place() shows it at
  // once.
  Key = kTaskKey;
  Alpha = 0.0f;
  title_.faceName = kMincho;
}

// Has the group drop its pointers to this button. A button already detached from its group skips
// this.
CButton::~CButton() {
  if (owner_) owner_->Forget(this);
}

// What is left of the way to the button's place; it shrinks to 0 as Update() counts MoveCounter
// down. MoveX 100 over 20 frames with 5 to go gives 25 dots.
float CButton::FlightX() const {
  return MoveCounter > 0 && MoveFrames > 0 ? MoveX * static_cast<float>(MoveCounter) / static_cast<float>(MoveFrames)
                                           : 0.0f;
}

float CButton::FlightY() const {
  float y = MoveCounter > 0 && MoveFrames > 0 ? MoveY * static_cast<float>(MoveCounter) / static_cast<float>(MoveFrames)
                                              : 0.0f;
  if (Floating) {
    // In C++ the remainder of a negative number is negative, hence the second addition and
    // remainder: a phase of -3 becomes kFloatFrames - 3.
    const int t = ((FloatPhase + floatClock_) % kFloatFrames + kFloatFrames) % kFloatFrames;
    y += kFloatHeight * FastSin(6.2831855f * static_cast<float>(t) / kFloatFrames);
  }
  return y;
}

// The place without the hover lift. HitTest() works from it, so a button that lifts under the
// pointer does not slip away from it.
float CButton::BaseX() const {
  float x = X + static_cast<float>(ImageOffsetX) + FlightX();
  if (owner_) x += owner_->OriginX - owner_->ScrollX;
  return x;
}

float CButton::BaseY() const {
  float y = Y + static_cast<float>(ImageOffsetY) + FlightY();
  // A fixed button keeps still while the page scrolls up and down; it still follows ScrollX
  // through BaseX().
  if (owner_) y += owner_->OriginY - (Fixed ? 0.0f : owner_->ScrollY);
  return y;
}

// The left edge as shown: lift taken off and, for a centred button, half the width too. The group
// uses it for key focus and for the rectangle of a pick.
float CButton::GetScreenX() const {
  float x = BaseX() - LiftX;
  if (Centred) x -= static_cast<float>(GetImageWidth()) / 2;
  return x;
}

float CButton::GetScreenY() const {
  float y = BaseY() - LiftY;
  if (Centred) y -= static_cast<float>(GetImageHeight()) / 2;
  return y;
}

// An explicit size wins over the picture's; without either the width is 1.
int CButton::GetImageWidth() const { return sizeW_ > 0 ? sizeW_ : SpriteW(normal_.get()); }
int CButton::GetImageHeight() const { return sizeH_ > 0 ? sizeH_ : SpriteH(normal_.get()); }

// Through the group a still picture is shared by the buttons that name the same file. Without a
// group the button loads its own copy.
std::shared_ptr<CSprite> CButton::LoadPicture(const std::string& file) const {
  if (owner_) return owner_->Picture(file);
  return LoadSprite(file);
}

// An empty `over` keeps the over picture set before.
void CButton::SetImages(const std::string& normal, const std::string& over) {
  SetImage(normal);
  if (!over.empty()) over_ = LoadPicture(over);
}

void CButton::SetSelectedImage(const std::string& normal, const std::string& over, const std::string& selected) {
  SetImages(normal, over);
  selected_ = LoadPicture(selected);
}

void CButton::SetImage(const std::string& file) { normal_ = LoadPicture(file); }

void CButton::SetFillImage(const std::string& file) { fill_ = LoadPicture(file); }

void CButton::SetMark(int x, int y, const std::string& file) {
  mark_ = LoadPicture(file);
  markX_ = x;
  markY_ = y;
}

void CButton::SetIcon(const std::string& file, int x, int y) {
  icon_ = LoadPicture(file);
  iconX_ = x;
  iconY_ = y;
}

// The place depends on the image size, so the pictures must be set before the title.
void CButton::SetTitle(int x, int y, int size, int32_t colour, TextEdge edge, TextPlace place,
                       const std::string& textSjis) {
  const ButtonTitleSpot spot =
      SetButtonTitle(title_, textSjis, x, y, size, TextColour(colour), edge, place, GetImageWidth(), GetImageHeight());
  titleText_ = textSjis;
  titleX_ = spot.X;
  titleY_ = spot.Y;
  titleShown_ = true;
  // Laid out now: its draws change nothing of it.
  title_.AdvanceLine(9999);
}

void CButton::SetDescription(int dx, int dy, int size, int32_t colour, TextEdge edge, const std::string& textSjis) {
  StyleText(description_, size, colour, edge, textSjis);
  description_.AdvanceLine(9999);
  descX_ = dx;
  descY_ = dy;
}

void CButton::SetDescriptionTitle(int dx, int dy, int size, int32_t colour, TextEdge edge,
                                  const std::string& textSjis) {
  StyleText(descriptionTitle_, size, colour, edge, textSjis);
  descriptionTitle_.AdvanceLine(9999);
  descTitleX_ = dx;
  descTitleY_ = dy;
}

void CButton::SetDescriptionBack(int x, int y, const std::string& file) {
  panelX_ = x;
  panelY_ = y;
  panelBack_ = LoadPicture(file);
}

void CButton::SetExtraText(int x, int y, int size, int32_t colour, TextEdge edge, TextPlace place,
                           const std::string& textSjis) {
  StyleText(extraText_, size, colour, edge, textSjis);
  extraX_ = place == TextPlace::Centred ? GetImageWidth() / 2 - extraText_.GetFirstLineWidth() / 2 : x;
  extraY_ = y;
  extraOn_ = true;
  // A new text is typed out from its start.
  reveal_ = 0;
}

// Also writes Hovered, clearing it first, so a button that cannot be chosen or whose group is
// blocked does not stay hovered. The borders are outside: an image 50 wide at x = 100 without
// inset is hit from 101 to 149. HitInset narrows only buttons that are not centred.
bool CButton::HitTest(int x, int y) {
  Hovered = false;
  if (!Selectable || !Enabled || (owner_ && owner_->Blocked)) return false;
  const int w = GetImageWidth(), h = GetImageHeight();
  const float bx = BaseX(), by = BaseY();
  float left, right, top, bottom;
  if (Centred) {
    left = bx - static_cast<float>(HalfDown(w));
    right = bx + static_cast<float>(HalfDown(w));
    top = by - static_cast<float>(HalfDown(h));
    bottom = by + static_cast<float>(HalfDown(h));
  } else {
    left = bx + static_cast<float>(HitInset);
    right = bx + static_cast<float>(w - HitInset);
    top = by + static_cast<float>(HitInset);
    bottom = by + static_cast<float>(h - HitInset);
  }
  const float fx = static_cast<float>(x), fy = static_cast<float>(y);
  Hovered = fx > left && fx < right && fy > top && fy < bottom;
  return Hovered;
}

// The group calls this on each update with the state it wants, so the counter restarts only on a
// change. A button lit anew thus begins its light pulse from the start; going back to normal
// leaves the counter running.
void CButton::SetState(int state) {
  if (state != StateValue && state != kNormal) FrameCounter = 0;
  StateValue = state;
}

// A repeated call must not restart the fade, which is counted from AnimCounter = 0. Appearing is
// cleared so that the two fades do not both write Alpha.
void CButton::StartClosing() {
  if (StateValue == kClosing) return;
  StateValue = kClosing;
  FrameCounter = 0;
  AnimCounter = 0;
  Appearing = false;
  Disappearing = true;
}

void CButton::Update() {
  // The group's destructor and DeleteButtons() cut this link; without a group there is nothing to
  // draw against and no one else to remove a released button.
  if (!owner_) {  // its group went first
    DeleteTask(this);
    return;
  }
  // A paused group freezes its buttons' fades, flights and counters; a disabled button stands
  // still too.
  if (owner_->Paused || !Enabled) return;
  ++FrameCounter;
  ++AnimCounter;
  ++panelCounter_;
  if (MoveCounter > 0) --MoveCounter;
  if (Floating) floatClock_ = (floatClock_ + 1) % kFloatFrames;
  if (extraOn_) {
    // Message speed 50 adds 2.5 to the reveal per update. Above 97, and without a configuration,
    // the whole text is there at once.
    const float speed = TheConfig ? static_cast<float>(TheConfig->MessageSpeed) : 100.0f;
    reveal_ += speed / 100.0f * 5.0f;
    if (speed > 97.0f || reveal_ >= 9999.0f) reveal_ = 9999.0f;
  }
  if (Appearing) {
    Alpha = Clamp01(static_cast<float>(AnimCounter) / kAppearFrames);
    if (AnimCounter >= kAppearFrames) Appearing = false;
  }
  if (Disappearing) Alpha = Clamp01(1.0f - static_cast<float>(AnimCounter) / kVanishFrames);
  // The picked button fades more slowly than the fixed vanish count would say: 0.02 per update
  // takes it from full to nothing in about 50 updates.
  if (StateValue == kChosen) Alpha = Clamp01(Alpha - 0.02f);
  // A closing button removes itself once it is invisible; its destructor then takes it off the
  // group's released list.
  if (StateValue == kClosing && Alpha <= 0.0f) {
    DeleteTask(this);
    return;
  }
}

// A button that cannot be chosen is drawn at half strength.
float CButton::DrawAlpha() const { return Clamp01(Selectable ? Alpha : Alpha * 0.5f); }

// State 2 slides the panel in from the right, slowing down, and state 3 slides it out, speeding
// up. Both paths use triangular sums that reach 120 at c = 15: (31 - 15) * 15 / 2 brings the panel
// to panelX_, and 15 * 16 / 2 takes it a whole screen width away.
int CButton::PanelX(int screenWidth) const {
  const int c = std::min(panelCounter_, kPanelFrames);
  const float w = static_cast<float>(screenWidth);
  switch (panelState_) {
    case 2: return panelX_ + static_cast<int>(static_cast<float>((31 - c) * c) / 2.0f * -w / 120.0f + w);
    case 3: return panelX_ + static_cast<int>(static_cast<float>(c * (c + 1)) / 2.0f * w / 120.0f);
    default: return panelX_;
  }
}

// States are 0 hidden, 1 open, 2 sliding in and 3 sliding out. The step is worked out into the
// caller's variables, so DrawPanel() can take it while PanelSteady() only asks what it would be. A
// panel sliding out finishes that slide before hovering can bring it in again.
void CButton::NextPanel(int& state, int& counter) const {
  state = panelState_;
  counter = panelCounter_;
  if (StateValue == kOver) {
    if (state == 0) {
      state = 2;
      counter = 0;
    }
  } else if (state == 1 || state == 2) {
    state = 3;
    counter = 0;
  }
  if (counter >= kPanelFrames) {
    if (state == 2) state = 1;
    if (state == 3) state = 0;
  }
}

void CButton::DrawPanel() {
  // The state advances here in the draw, while its counter is raised in Update(). DescribeDraw()
  // therefore checks first whether this step would change anything.
  NextPanel(panelState_, panelCounter_);
  if (panelState_ == 0 || !panelBack_) return;
  const float px = static_cast<float>(PanelX(GameScreenWidth())), py = static_cast<float>(panelY_);
  DrawSprite(panelBack_.get(), px, py, 1.0f);
  if (!descriptionTitle_.Text().empty())
    descriptionTitle_.DrawLine(px + static_cast<float>(descTitleX_), py + static_cast<float>(descTitleY_), 9999, 1.0f);
  if (!description_.Text().empty())
    description_.DrawLine(px + static_cast<float>(descX_), py + static_cast<float>(descY_), 9999, 1.0f);
}

bool CButton::KeyRingShown() const {
  // The ring belongs to the key focus: under the mouse the over state alone does not bring it.
  return StateValue == kOver && owner_ && owner_->InputMode() == 1 && GetImageWidth() > 0 && GetImageHeight() > 0;
}

void CButton::DescribeKeyRing(DrawKey& key, float x, float y) const {
  const bool shown = KeyRingShown();
  key.Add(shown);
  if (!shown) return;
  // Cut to whole dots as in DrawKeyRing(), so movement within one dot does not count as a change.
  key.Add(static_cast<int>(x));
  key.Add(static_cast<int>(y));
  key.Add(Centred);
  key.Add(GetImageWidth());
  key.Add(GetImageHeight());
}

void CButton::DrawKeyRing(float x, float y) const {
  if (!KeyRingShown()) return;
  const int w = GetImageWidth(), h = GetImageHeight();
  int left = static_cast<int>(x), top = static_cast<int>(y);
  if (Centred) {
    left -= HalfDown(w);
    top -= HalfDown(h);
  }
  // DrawBox takes no blending of its own, so the mode is set first; otherwise the ring would come
  // out with whatever an earlier draw left.
  SetBlendModeCached(0, 255);
  EngineLibrary& lib = Lib();
  // A light ring three dots wide, a dark one around it: seen on any picture.
  const auto ring = [&lib](int l, int t, int r, int b, int width, uint32_t colour) {
    lib.DrawBox(l, t, r, t + width, colour);
    lib.DrawBox(l, b - width, r, b, colour);
    lib.DrawBox(l, t + width, l + width, b - width, colour);
    lib.DrawBox(r - width, t + width, r, b - width, colour);
  };
  // The dark ring covers 5 to 3 dots outside the image and the light one the 3 dots next to it.
  // PictureReach() counts on these 5 dots.
  ring(left - 5, top - 5, left + w + 5, top + h + 5, 2, DaDor::ScreenColor_FromRgb(0x10, 0x10, 0x18));
  ring(left - 3, top - 3, left + w + 3, top + h + 3, 3, DaDor::ScreenColor_FromRgb(0xFF, 0xF4, 0xC0));
}

CSprite* CButton::ShownImage(bool& glow) const {
  CSprite* image = normal_.get();
  // A switched-on button shows its on picture whether it is lit or not.
  if (Toggled && (StateValue == kNormal || StateValue == kOver))
    image = selected_ ? selected_.get() : (over_ ? over_.get() : normal_.get());
  // The over picture is laid on as a glow above the image in the over state. A chosen button shows
  // it as the image itself, without the pulse.
  glow = StateValue == kOver && over_;
  if (StateValue == kChosen && over_) image = over_.get();
  return image;
}

float CButton::Light(float alpha) const {
  // The light pulses but never goes out: a lit button always shows lit,
  // between three quarters and all of its over picture over the image (a
  // faint glow that went out for a third of each pulse left the keys' light
  // unseen).
  return (0.875f + 0.125f * FastSin(static_cast<float>(FrameCounter) / 10.0f)) * alpha;
}

bool CButton::Drawn() const { return owner_ && !owner_->Paused && Enabled; }

// Repeats the lift step of Draw() without storing it. A hovered button without an over picture
// goes 0, 1, 2, 3 and settles at 3, since 3 + 2 is cut to 4 and then loses 1; a button that is not
// lit settles at 0.
bool CButton::LiftSteady() const {
  if (Slider) return true;  // a slider's draw lifts nothing
  float x = LiftX, y = LiftY;
  if (StateValue == kOver && !over_) {
    x = std::min(x + 2, 4.0f);
    y = std::min(y + 2, 4.0f);
  }
  if (x > 0) x -= 1;
  if (y > 0) y -= 1;
  return x == LiftX && y == LiftY;
}

bool CButton::PanelSteady() const {
  // Without a panel picture its state shows nothing; a slider's draw shows
  // no panel.
  if (!panelBack_ || Slider) return true;
  int state = 0, counter = 0;
  NextPanel(state, counter);
  // A panel in mid-slide counts as steady here: Update() moves its counter, and DescribeDraw()
  // puts the resulting position into the key.
  return state == panelState_ && counter == panelCounter_;
}

// Adds what Draw() would show, in the same order and under the same conditions. False means
// "cannot tell, draw it"; a button that is not drawn gives a complete key of one entry.
bool CButton::DescribeDraw(DrawKey& key) {
  key.Add(Drawn());
  if (!Drawn()) return true;
  // A lift or a panel on its way is stepped by the draw itself.
  if (!LiftSteady() || !PanelSteady()) return false;
  const float alpha = DrawAlpha();
  const float bx = BaseX(), by = BaseY();
  const float dx = bx - LiftX, dy = by - LiftY;
  const CSurface* frame = owner_->FrameImage();
  key.Add(frame && FrameFlag);
  if (frame && FrameFlag) {
    const float fx = bx + 4 + LiftX, fy = by + 4 + LiftY;
    // The same position draws differently centred and not, so the flag is part of the key.
    key.Add(Centred);
    if (!DescribeSurfaceDraw(key, frame, fx, fy, Clamp01(Alpha))) return false;
  }
  bool glow = false;
  const CSprite* image = ShownImage(glow);
  const float light = Light(alpha);
  key.Add(Centred);
  key.Add(glow);
  if (Centred) {
    if (!DescribeSpriteCentred(key, image, dx, dy, alpha)) return false;
    if (glow && !DescribeSpriteCentred(key, over_.get(), dx, dy, light)) return false;
  } else {
    if (!DescribeSprite(key, image, dx, dy, alpha)) return false;
    if (glow && !DescribeSprite(key, over_.get(), dx, dy, light)) return false;
    // The title belongs to the branch that is not centred, as in Draw().
    key.Add(titleShown_);
    if (titleShown_ &&
        !title_.DescribeLine(key, dx + static_cast<float>(titleX_), dy + static_cast<float>(titleY_), 9999, alpha))
      return false;
  }
  // The position is cut before the mark's offset is added, just as the draw does it. Adding first
  // could land a dot away for a negative position.
  if (!DescribeSprite(key, mark_.get(), static_cast<float>(static_cast<int>(dx) + markX_),
                      static_cast<float>(static_cast<int>(dy) + markY_), alpha))
    return false;
  key.Add(StateValue == kOver);
  if (StateValue == kOver &&
      !DescribeSprite(key, icon_.get(), dx + static_cast<float>(iconX_), dy + static_cast<float>(iconY_), alpha))
    return false;
  DescribeKeyRing(key, dx, dy);
  const bool panel = panelState_ != 0 && panelBack_;
  key.Add(panel);
  if (panel) {
    const float px = static_cast<float>(PanelX(GameScreenWidth())), py = static_cast<float>(panelY_);
    if (!DescribeSprite(key, panelBack_.get(), px, py, 1.0f)) return false;
    for (const auto& [text, tx, ty] :
         {std::tuple{&descriptionTitle_, descTitleX_, descTitleY_}, std::tuple{&description_, descX_, descY_}}) {
      key.Add(!text->Text().empty());
      if (!text->Text().empty() &&
          !text->DescribeLine(key, px + static_cast<float>(tx), py + static_cast<float>(ty), 9999, 1.0f))
        return false;
    }
  }
  key.Add(extraOn_);
  // The revealed text depends on FrameCounter, which is why the counter is handed in here as in
  // the draw.
  return !extraOn_ || extraText_.DescribeRevealed(key, dx + static_cast<float>(extraX_),
                                                  dy + static_cast<float>(extraY_), FrameCounter, 1.0f);
}

TaskRect CButton::PictureReach(float x, float y, bool& onlyPaints) const {
  TaskDrawReach reach;
  reach.onlyPaints = true;
  const float alpha = DrawAlpha();
  // Counts the normal, over and selected pictures whether or not they show now, so the area holds
  // whichever one ShownImage() picks.
  for (const CSprite* s : {normal_.get(), over_.get(), selected_.get()}) {
    if (Centred)
      AddSpriteCentredReach(reach, s, x, y, alpha);
    else
      AddSpriteReach(reach, s, x, y, alpha);
  }
  AddSpriteReach(reach, mark_.get(), static_cast<float>(static_cast<int>(x) + markX_),
                 static_cast<float>(static_cast<int>(y) + markY_), alpha);
  if (StateValue == kOver)
    AddSpriteReach(reach, icon_.get(), x + static_cast<float>(iconX_), y + static_cast<float>(iconY_), alpha);
  if (KeyRingShown()) {
    const int w = GetImageWidth(), h = GetImageHeight();
    int left = static_cast<int>(x), top = static_cast<int>(y);
    if (Centred) {
      left -= HalfDown(w);
      top -= HalfDown(h);
    }
    reach.bounds = UniteRects(reach.bounds, TaskRect{left - 5, top - 5, left + w + 5, top + h + 5});
  }
  onlyPaints = reach.onlyPaints;
  return reach.bounds;
}

bool CButton::ReachOfDraw(const TaskRect& target, TaskDrawReach& reach) {
  reach = TaskDrawReach{};
  reach.onlyPaints = true;
  if (!Drawn()) return true;
  // A draw that steps a lift or a panel changes more than dots, and so does not count as painting
  // only; neither does one with a revealed text.
  reach.onlyPaints = LiftSteady() && PanelSteady() && !extraOn_;
  // Texts (a title, a revealed text, a description panel's) may reach past
  // the pictures.
  const bool panelMayShow = panelBack_ && (panelState_ != 0 || StateValue == kOver);
  // With texts that may show, and for the sliders with their own draws, the whole target is given
  // instead of a computed area.
  if (titleShown_ || extraOn_ || panelMayShow || Slider) {
    reach.bounds = target;
    return true;
  }
  const float bx = BaseX(), by = BaseY();
  // A button scrolled well off the screen (a card of a long page) changes
  // no dot: its pictures, its ring and the frame lie within a band of twice
  // its tallest picture about its place.
  int tall = GetImageHeight();
  for (const CSprite* sprite : {normal_.get(), over_.get(), selected_.get()})
    if (sprite) tall = std::max(tall, sprite->GetHeight());
  if (mark_) tall = std::max(tall, std::abs(markY_) + mark_->GetHeight());
  if (icon_) tall = std::max(tall, std::abs(iconY_) + icon_->GetHeight());
  if (const CSurface* frame = owner_->FrameImage()) tall = std::max(tall, frame->Height() + 8);
  // With a tallest picture of 100 the band is 216 dots: a button placed at -216 or higher cannot
  // touch a target whose top is 0.
  const float placeY = by - LiftY, band = static_cast<float>(2 * tall + 16);
  if (placeY + band <= static_cast<float>(target.top) || placeY - band >= static_cast<float>(target.bottom))
    return true;
  // At the lift this draw uses (it steps the lift after drawing).
  bool onlyPaints = true;
  reach.bounds = PictureReach(bx - LiftX, by - LiftY, onlyPaints);
  reach.onlyPaints = reach.onlyPaints && onlyPaints;
  // The frame lies 4 dots right and down and moves against the lift, so it needs its own rectangle
  // beside the pictures'.
  if (const CSurface* frame = owner_->FrameImage(); frame && FrameFlag && frame->IsLoaded()) {
    const int w = frame->Width(), h = frame->Height();
    float fx = bx + 4 + LiftX, fy = by + 4 + LiftY;
    if (Centred) {
      fx -= static_cast<float>(frame->CentreX());
      fy -= static_cast<float>(frame->CentreY());
    }
    // (A dot more each way for the draw's rounding.)
    const int left = static_cast<int>(fx), top = static_cast<int>(fy);
    reach.bounds = UniteRects(reach.bounds, TaskRect{left - 1, top - 1, left + w + 1, top + h + 1});
  }
  return true;
}

void CButton::Draw() {
  if (!Drawn()) return;
  const float alpha = DrawAlpha();
  const float bx = BaseX(), by = BaseY();
  // Taken before the lift is stepped below. DescribeDraw() and ReachOfDraw() use the same values,
  // so moving the step up would make them describe a different place.
  const float dx = bx - LiftX, dy = by - LiftY;
  if (CSurface* frame = owner_->FrameImage(); frame && FrameFlag) {
    const float fx = bx + 4 + LiftX, fy = by + 4 + LiftY;
    if (Centred)
      frame->DrawCentered(fx, fy, Clamp01(Alpha), kNormalBlend);
    else
      frame->Draw(fx, fy, Clamp01(Alpha), kNormalBlend);
  }
  bool glow = false;
  CSprite* image = ShownImage(glow);
  // A button without an over picture answers hovering by rising. Each draw adds 2 up to 4 and
  // takes 1 off again at the end, so it settles at 3 and sinks by 1 per draw after the pointer
  // leaves.
  if (StateValue == kOver && !over_) {
    LiftX = std::min(LiftX + 2, 4.0f);
    LiftY = std::min(LiftY + 2, 4.0f);
  }
  const float light = Light(alpha);
  if (Centred) {
    DrawSpriteCentred(image, dx, dy, alpha);
    if (glow) DrawSpriteCentred(over_.get(), dx, dy, light);
  } else {
    DrawSprite(image, dx, dy, alpha);
    if (glow) DrawSprite(over_.get(), dx, dy, light);
    if (titleShown_) title_.DrawLine(dx + static_cast<float>(titleX_), dy + static_cast<float>(titleY_), 9999, alpha);
  }
  DrawSprite(mark_.get(), static_cast<float>(static_cast<int>(dx) + markX_),
             static_cast<float>(static_cast<int>(dy) + markY_), alpha);
  if (StateValue == kOver)
    DrawSprite(icon_.get(), dx + static_cast<float>(iconX_), dy + static_cast<float>(iconY_), alpha);
  // The keys' light also rings the button: a button that is switched on
  // shows its over picture already, and the player must see which one the
  // keys are on.
  DrawKeyRing(dx, dy);
  if (LiftX > 0) LiftX -= 1;
  if (LiftY > 0) LiftY -= 1;
  DrawPanel();
  if (extraOn_)
    extraText_.DrawRevealed(dx + static_cast<float>(extraX_), dy + static_cast<float>(extraY_), FrameCounter, 1.0f);
}

// ---------------------------------------------------------------------------
// Sliders

CSliderButton::CSliderButton(float x, float y, CSpriteButtonCtrl* owner) : CButton(x, y, owner) {
  // This flag sends a hovered button's input to Drag() instead of a pick. Centring is off because
  // the sliders' draws show nothing for a centred one.
  Slider = true;
  Centred = false;
}

// Callers get the value with its ends snapped, while value_ keeps the exact one: 98.5 of 100 reads
// as 100.
float CSliderButton::GetValue() const { return SliderShownValue(value_, max_); }

// The stored value stays within 0 and the maximum: NaN becomes 0, and so does any value when the
// maximum is not positive.
void CSliderButton::SetValue(float v) { value_ = max_ > 0 ? std::clamp(std::isnan(v) ? 0.0f : v, 0.0f, max_) : 0.0f; }

CVolumeButton2::CVolumeButton2(float x, float y, CSpriteButtonCtrl* owner) : CSliderButton(x, y, owner) {
  labelText_.faceName = "\x8c\xb9\x89\x66\x83\x89\x83\x65\x83\x7e\x83\x93";
}

void CVolumeButton2::SetValue(float v) {
  CSliderButton::SetValue(v);
  // Built from the clamped value and cut to a whole number: 42.7 gives "42%".
  label_ = std::to_string(static_cast<int>(value_)) + "%";
  labelText_.SetText(label_);
}

// Maps the pointer to a value between the two margins. A track 220 wide with margin 10 at x = 100
// has a span of 200, so a pointer at 160 gives (160 - 110) * 100 / 200 = 25. Beyond the ends
// SetValue() clamps; a track with no span between its margins is left alone so as not to divide by
// zero.
void CVolumeButton2::Drag(int mx, int) {
  const int span = GetImageWidth() - 2 * Margin;
  if (span <= 0) return;
  SetValue((static_cast<float>(mx) - (BaseX() + static_cast<float>(Margin))) * max_ / static_cast<float>(span));
}

void CVolumeButton2::Draw() {
  if (!Owner() || Owner()->Paused || !Enabled || Centred) return;
  const float alpha = DrawAlpha();
  const int w = GetImageWidth(), h = GetImageHeight();
  const int left = static_cast<int>(BaseX()), top = static_cast<int>(BaseY());
  // The share of the width that is filled: 25 of 100 on a track 220 wide gives 55 dots. A maximum
  // of 0 shows an empty track.
  const int fill = max_ > 0 ? static_cast<int>(value_ / max_ * static_cast<float>(w)) : 0;
  DrawSprite(Normal(), static_cast<float>(left), static_cast<float>(top), alpha);
  if (CSprite* f = FillImage(); f && fill > 0) {
    if (CSurface* s = f->Surface(0)) {
      // Source and target have the same size, so the fill picture is uncovered from the left and
      // not stretched.
      const SurfaceRect src{0, 0, fill, h};
      const SurfaceRect dst{left, top, left + fill, top + h};
      s->DrawRect(alpha, dst, &src, kNormalBlend);
    }
  }
  // The over picture serves as the knob, with its middle on the edge of the fill.
  if (CSprite* knob = OverImage())
    DrawSprite(knob, static_cast<float>(left + fill - HalfDown(knob->GetWidth())), static_cast<float>(top), alpha);
  if (extraOn_)
    extraText_.DrawLine(BaseX() + static_cast<float>(extraX_), BaseY() + static_cast<float>(extraY_),
                        static_cast<int>(reveal_), alpha);
  DrawKeyRing(static_cast<float>(left), static_cast<float>(top));
}

bool CVolumeButton2::DescribeDraw(DrawKey& key) {
  const bool drawn = Owner() && !Owner()->Paused && Enabled && !Centred;
  key.Add(drawn);
  if (!drawn) return true;
  const float alpha = DrawAlpha();
  const int w = GetImageWidth(), h = GetImageHeight();
  const int left = static_cast<int>(BaseX()), top = static_cast<int>(BaseY());
  // Must stay the same sum as in Draw(), since the fill and the knob both follow from it.
  const int fill = max_ > 0 ? static_cast<int>(value_ / max_ * static_cast<float>(w)) : 0;
  if (!DescribeSprite(key, Normal(), static_cast<float>(left), static_cast<float>(top), alpha)) return false;
  const CSurface* f = FillImage() && fill > 0 ? FillImage()->Surface(0) : nullptr;
  key.AddTag(f);
  if (f) {
    const SurfaceRect src{0, 0, fill, h};
    if (!DescribeSurfaceRect(key, f, alpha, SurfaceRect{left, top, left + fill, top + h}, &src)) return false;
  }
  if (const CSprite* knob = OverImage();
      knob && !DescribeSprite(key, knob, static_cast<float>(left + fill - HalfDown(knob->GetWidth())),
                              static_cast<float>(top), alpha))
    return false;
  key.Add(extraOn_);
  if (extraOn_ && !extraText_.DescribeLine(key, BaseX() + static_cast<float>(extraX_),
                                           BaseY() + static_cast<float>(extraY_), static_cast<int>(reveal_), alpha))
    return false;
  DescribeKeyRing(key, static_cast<float>(left), static_cast<float>(top));
  return true;
}

CVVolumeButton::CVVolumeButton(float x, float y, CSpriteButtonCtrl* owner) : CSliderButton(x, y, owner) {}

bool CVVolumeButton::DescribeDraw(DrawKey& key) {
  // The maximum is part of the test because the share below divides by it.
  const bool drawn = Owner() && !Owner()->Paused && Enabled && !Centred && max_ > 0;
  key.Add(drawn);
  if (!drawn) return true;
  const float alpha = DrawAlpha();
  const int w = GetImageWidth(), h = GetImageHeight(), m = Margin;
  const int left = static_cast<int>(BaseX()), top = static_cast<int>(BaseY());
  const float share = (max_ - value_) / max_;
  const int e = static_cast<int>(share * static_cast<float>(h - m));
  if (!DescribeSprite(key, Normal(), static_cast<float>(left), static_cast<float>(top), alpha)) return false;
  const CSprite* f = SelectedImage();
  const CSurface* fs = f ? f->Surface(0) : nullptr;
  key.AddTag(fs);
  if (fs) {
    // The selected picture is the fill; its part from `e` down is described at the place where the
    // draw puts it.
    const SurfaceRect src{0, e, w, f->GetHeight()};
    if (!DescribeSurfaceRect(key, fs, alpha, SurfaceRect{left, top + e, left + w, top + f->GetHeight()}, &src))
      return false;
  }
  if (const CSprite* knob = OverImage()) {
    const int span = h - 2 * m;
    return DescribeSprite(
        key, knob, static_cast<float>(left),
        static_cast<float>(top + m + static_cast<int>(static_cast<float>(span) * share) - HalfDown(knob->GetHeight())),
        alpha);
  }
  return true;
}

void CVVolumeButton::Drag(int, int my) {
  if (!Enabled) return;
  const int span = GetImageHeight() - 2 * Margin;
  if (span <= 0) return;
  // Up means more. With a maximum of 100, a slider 220 high at y = 100 and margin 10, a pointer at
  // 160 gives 100 - (160 - 110) * 100 / 200 = 75.
  SetValue(max_ - (static_cast<float>(my) - (BaseY() + static_cast<float>(Margin))) * max_ / static_cast<float>(span));
}

void CVVolumeButton::Draw() {
  if (!Owner() || Owner()->Paused || !Enabled || Centred || max_ <= 0) return;
  const float alpha = DrawAlpha();
  const int w = GetImageWidth(), h = GetImageHeight(), m = Margin;
  const int left = static_cast<int>(BaseX()), top = static_cast<int>(BaseY());
  // The empty share, counted from the top. 75 of 100 gives 0.25: on a height of 220 with margin 10
  // the fill starts int(0.25 * 210) = 52 dots down, and the knob's middle lies 10 + 50 = 60 dots
  // down, where Drag() reads 75 again.
  const float share = (max_ - value_) / max_;
  const int e = static_cast<int>(share * static_cast<float>(h - m));
  DrawSprite(Normal(), static_cast<float>(left), static_cast<float>(top), alpha);
  if (CSprite* f = SelectedImage()) {
    if (CSurface* s = f->Surface(0)) {
      const SurfaceRect src{0, e, w, f->GetHeight()};
      const SurfaceRect dst{left, top + e, left + w, top + f->GetHeight()};
      s->DrawRect(alpha, dst, &src, kNormalBlend);
    }
  }
  if (CSprite* knob = OverImage()) {
    const int span = h - 2 * m;
    DrawSprite(
        knob, static_cast<float>(left),
        static_cast<float>(top + m + static_cast<int>(static_cast<float>(span) * share) - HalfDown(knob->GetHeight())),
        alpha);
  }
}

// ---------------------------------------------------------------------------
// CSpriteButtonCtrl

CSpriteButtonCtrl::CSpriteButtonCtrl(float priority) : Task(priority) {
  Key = kTaskKey;
  alpha_ = 0.0f;
}

CSpriteButtonCtrl::~CSpriteButtonCtrl() {
  // Buttons in slots are deleted with the group. Released ones are only detached; they find no
  // owner on their next update and delete themselves.
  DeleteButtons();
  for (CButton* b : released_) b->DetachOwner();
  released_.clear();
  // The outside pointer is cleared only if it still means this group, so that a successor already
  // stored there is kept.
  if (ownerLink_ && *ownerLink_ == this) *ownerLink_ = nullptr;
  // Reset in case the group goes while a slider is being dragged.
  SliderDragActive = false;
}

void CSpriteButtonCtrl::DeleteButtons() {
  for (CButton*& b : buttons_) {
    if (!b) continue;
    CButton* gone = b;
    b = nullptr;
    // Slot emptied and owner cut before the deletion, so that the button's destructor does not
    // call back into Forget() while this loop runs.
    gone->DetachOwner();
    DeleteTask(gone);
  }
}

CInput* CSpriteButtonCtrl::InputState() const {
  if (input_) return input_;
  return TheMain ? &TheMain->Input : nullptr;
}

void CSpriteButtonCtrl::PlaySound(const std::string& name) const {
  if (name.empty()) return;
  (playSound_ ? playSound_ : ProgramSound)(name);
}

// Called from the button's destructor: a button may sit in a slot or, once closing, in the
// released list, so both are searched.
void CSpriteButtonCtrl::Forget(CButton* b) {
  for (CButton*& slot : buttons_)
    if (slot == b) slot = nullptr;
  released_.erase(std::remove(released_.begin(), released_.end(), b), released_.end());
}

// Puts a finished button into its slot, deleting the one that was there. The index is not checked
// here; Add() has done it.
CButton* CSpriteButtonCtrl::Place(int index, CButton* button, float y) {
  if (!button) return nullptr;
  if (CButton* old = buttons_[static_cast<size_t>(index)]) {
    old->DetachOwner();
    buttons_[static_cast<size_t>(index)] = nullptr;
    DeleteTask(old);
  }
  buttons_[static_cast<size_t>(index)] = button;
  button->HitInset = hitInset_;
  ContentExtent = std::max(ContentExtent, static_cast<int>(y));
  if (makingRow_ >= 0) {
    // The row remembers the slot number, so that DropRow() can remove the button again.
    rows_[static_cast<size_t>(makingRow_)].Buttons.push_back(index);
    // A row coming into view after the group came up shows at once, as the
    // rest of the group does.
    if (!fadingIn_) {
      button->Alpha = 1.0f;
      button->Appearing = false;
      button->AnimCounter = CButton::kAppearFrames;
    }
  }
  return button;
}

// Makes a button of the wanted kind, lets `pictures` dress it and places it. An index outside the
// slots gives null before anything is made. The returned pointer is the group's, not the caller's
// to delete.
template <typename Kind>
CButton* CSpriteButtonCtrl::Add(int index, float x, float y, ButtonState state,
                                const std::function<void(CButton&)>& pictures) {
  if (index < 0 || index >= kSlots) return nullptr;
  auto* b = new Kind(x, y, this);
  if (!b) return nullptr;
  pictures(*b);
  b->Selectable = state == ButtonState::Enabled;
  return Place(index, b, y);
}

CButton* CSpriteButtonCtrl::AddButton(int index, const std::string& normal, const std::string& over, float x, float y,
                                      ButtonState state) {
  return Add<CButton>(index, x, y, state, [&](CButton& b) { b.SetImages(normal, over); });
}

CButton* CSpriteButtonCtrl::AddImageButton(int index, const std::string& file, float x, float y, ButtonState state,
                                           Frame frame) {
  return Add<CButton>(index, x, y, state, [&](CButton& b) {
    b.SetImage(file);
    b.FrameFlag = frame == Frame::Drawn;
  });
}

CButton* CSpriteButtonCtrl::AddButton3(int index, const std::string& normal, const std::string& over,
                                       const std::string& selected, float x, float y, ButtonState state) {
  return Add<CButton>(index, x, y, state, [&](CButton& b) { b.SetSelectedImage(normal, over, selected); });
}

// The knob travels as the over picture, which is where CVolumeButton2 looks for it.
CButton* CSpriteButtonCtrl::AddSlider(int index, const std::string& track, const std::string& knob, float x, float y,
                                      ButtonState state) {
  return Add<CVolumeButton2>(index, x, y, state, [&](CButton& b) { b.SetImages(track, knob); });
}

// The fill goes in as the selected picture and the knob as the over picture, the roles
// CVVolumeButton draws them in.
CButton* CSpriteButtonCtrl::AddVSlider(int index, const std::string& track, const std::string& knob,
                                       const std::string& fill, float x, float y, ButtonState state) {
  return Add<CVVolumeButton>(index, x, y, state, [&](CButton& b) { b.SetSelectedImage(track, knob, fill); });
}

CButton* CSpriteButtonCtrl::AddButtonFromXml(const TiXmlElement* parent, const char* child, int index) {
  const TiXmlElement* e = parent ? parent->FirstChildElement(child) : nullptr;
  if (!e) return nullptr;
  // TinyXML leaves the variable alone when the attribute is missing, so a button without x or y
  // lands at 0.
  int x = 0, y = 0;
  e->QueryIntAttribute("x", &x);
  e->QueryIntAttribute("y", &y);
  const char* file = e->Attribute("file");
  const char* over = e->Attribute("over");
  return AddButton(index, file ? file : "", over ? over : "", static_cast<float>(x), static_cast<float>(y),
                   ButtonState::Enabled);
}

std::shared_ptr<CSprite> CSpriteButtonCtrl::Picture(const std::string& file) {
  if (file.empty()) return nullptr;
  if (auto it = pictures_.find(file); it != pictures_.end()) return it->second;
  std::shared_ptr<CSprite> sprite = LoadSprite(file);
  // Only a still picture looks the same wherever and however often it is
  // drawn.
  const CSurface* picture = sprite->Surface(0);
  // A movie or another kind of sprite is handed out without being kept, so each caller gets its
  // own.
  if (sprite->Kind() == kSpritePicture && !(picture && picture->IsMovie())) pictures_.emplace(file, sprite);
  return sprite;
}

void CSpriteButtonCtrl::AddSprite(int x, int y, const std::string& file) {
  // makingRow_ is -1 outside a row's making, which marks the picture as belonging to the page
  // itself; DropRow() then leaves it.
  Decoration d{x, y, Picture(file), makingRow_};
  ContentExtent = std::max(ContentExtent, y + SpriteH(d.Sprite.get()) + 16);
  sprites_.push_back(std::move(d));
}

void CSpriteButtonCtrl::AddStretchedSprite(int x, int y, int width, int height, const std::string& file,
                                           bool dataFolder) {
  stretched_.push_back({x, y, width, height, LoadSurface(file, dataFolder), makingRow_});
}

// Only records the row. ShowRowsInView() calls `make` when it comes into view, and again after it
// was dropped, so the function must be able to run more than once.
void CSpriteButtonCtrl::AddRow(int top, int bottom, std::function<void()> make) {
  rows_.push_back({top, bottom, std::move(make), false, {}});
}

// Removes what the row's function added: pictures and labels by their row tag, buttons by slot
// number. The row's range and function stay, so it can be made again.
void CSpriteButtonCtrl::DropRow(int row) {
  const auto ofRow = [row](const auto& d) { return d.Row == row; };
  std::erase_if(sprites_, ofRow);
  std::erase_if(stretched_, ofRow);
  std::erase_if(labels_, ofRow);
  Row& r = rows_[static_cast<size_t>(row)];
  for (int index : r.Buttons) RemoveButton(index);
  r.Buttons.clear();
  r.Made = false;
}

void CSpriteButtonCtrl::ClearRows() {
  // Each row is emptied before the list is, because the tags on pictures and labels are positions
  // in that list.
  for (size_t i = 0; i < rows_.size(); ++i) DropRow(static_cast<int>(i));
  rows_.clear();
}

void CSpriteButtonCtrl::ShowRowsInView() {
  // Content y shown on the screen (a decoration is drawn at OriginY -
  // ScrollY + its y).
  const int screenH = GameScreenHeight();
  // The content range now on the screen. With a screen of 720, origin 0 and scroll 1000 it is 1000
  // to 1720: rows touching it are made, and made ones are dropped once they end at 280 or above or
  // start at 2440 or below. The spare screen on either side keeps small scrolls from remaking
  // rows.
  const int top = static_cast<int>(ScrollY - OriginY), bottom = top + screenH;
  for (size_t i = 0; i < rows_.size(); ++i) {
    Row& r = rows_[i];
    if (!r.Made && r.Bottom > top && r.Top < bottom) {
      // While this is set, whatever the function adds is tagged with the row. It must go back to
      // -1 afterwards, or later additions would vanish with the row.
      makingRow_ = static_cast<int>(i);
      r.Make();
      makingRow_ = -1;
      r.Made = true;
    } else if (r.Made && (r.Bottom <= top - screenH || r.Top >= bottom + screenH)) {
      DropRow(static_cast<int>(i));
    }
  }
}

void CSpriteButtonCtrl::AddWrappedLabel(int x, int y, int lineBytes, int lines, int size, int32_t colour,
                                        const std::string& textSjis) {
  auto t = std::make_unique<CText>();
  const std::string font = GetAdvFontPath();
  if (!font.empty()) t->SetFontData(font, 0);
  if (size >= 1 && size <= 255) t->fontSize = size;
  t->colour = TextColour(colour);
  t->edge = false;
  t->areaWidth = 1024;
  t->areaHeight = 576;
  // Zero for the line length or the number of lines leaves the text object's own limit.
  if (lineBytes > 0) t->maxLineBytes = lineBytes;
  if (lines > 0) t->maxLines = lines;
  t->SetupFont();
  t->SetText(textSjis);
  // Laid out now: its draws change nothing of it.
  t->AdvanceLine(9999);
  labels_.push_back({x, y, std::move(t), makingRow_});
}

void CSpriteButtonCtrl::AddBoxedLabel(int x, int y, int boxWidth, int lines, int size, int32_t colour,
                                      const std::string& textSjis, BoxFit fit) {
  // The label is first made empty to get its font, then filled through the box fit. It must be the
  // last in the list, and needs laying out again because its text changed.
  AddWrappedLabel(x, y, 0, lines, size, colour, "");
  CText& t = *labels_.back().Text;
  SetTextInBox(t, textSjis, boxWidth, lines, fit);
  t.AdvanceLine(9999);
}

void CSpriteButtonCtrl::SetButtonText(int index, int x, int y, int size, int32_t colour, TextEdge edge, TextPlace place,
                                      const std::string& textSjis) {
  if (CButton* b = Button(index)) b->SetExtraText(x, y, size, colour, edge, place, textSjis);
}

void CSpriteButtonCtrl::SetButtonFillImage(int index, const std::string& file) {
  if (CButton* b = Button(index)) b->SetFillImage(file);
}

void CSpriteButtonCtrl::SetButtonIcon(int index, const std::string& file, int x, int y) {
  if (CButton* b = Button(index)) b->SetIcon(file, x, y);
}

void CSpriteButtonCtrl::SetButtonMargin(int index, int margin) {
  if (CButton* b = Button(index)) b->SetMargin(margin);
}

void CSpriteButtonCtrl::DisableButton(int index) {
  if (CButton* b = Button(index)) b->Disable();
}

void CSpriteButtonCtrl::SetHitMargins() {
  // Kept for buttons placed later as well; the loop brings those already there into line.
  hitInset_ = kHitMargin;
  for (CButton* b : buttons_)
    if (b) b->HitInset = kHitMargin;
}

// Asks anew with the current mouse position and, through HitTest(), also rewrites the button's
// Hovered flag.
bool CSpriteButtonCtrl::IsButtonHit(int index) {
  CButton* b = Button(index);
  const CInput* in = InputState();
  return b && in && b->HitTest(in->MouseX, in->MouseY);
}

bool CSpriteButtonCtrl::IsAnyButtonHit() {
  const CInput* in = InputState();
  if (!in) return false;
  for (CButton* b : buttons_)
    if (b && b->HitTest(in->MouseX, in->MouseY)) return true;
  return false;
}

void CSpriteButtonCtrl::SetBackground(float x, float y, const std::string& file) {
  // The background's place is the origin of the whole page: buttons, pictures, labels and the
  // scroll bar are counted from it.
  OriginX = x;
  OriginY = y;
  background_ = LoadSurface(file);
}

// A number outside the slots gives null just as an empty slot does, so the methods that pass on to
// a button need one test.
CButton* CSpriteButtonCtrl::Button(int index) const {
  return index >= 0 && index < kSlots ? buttons_[static_cast<size_t>(index)] : nullptr;
}

void CSpriteButtonCtrl::RemoveButton(int index) {
  CButton* b = Button(index);
  if (!b) return;
  buttons_[static_cast<size_t>(index)] = nullptr;
  b->DetachOwner();
  DeleteTask(b);
}

void CSpriteButtonCtrl::SetButtonPosition(int index, int x, int y) {
  if (CButton* b = Button(index)) {
    // Sets an offset on top of the place the button was made with, not a new place: made at x 100
    // and given 20, it stands at 120 from the origin.
    b->ImageOffsetX = x;
    b->ImageOffsetY = y;
    ContentExtent = std::max(ContentExtent, y);
  }
}

void CSpriteButtonCtrl::SetButtonValue(int index, float value) {
  if (CButton* b = Button(index)) b->SetValue(value);
}

float CSpriteButtonCtrl::GetButtonValue(int index) const {
  const CButton* b = Button(index);
  return b ? b->GetValue() : 0.0f;
}

void CSpriteButtonCtrl::SetScrollbar(int barX, int barY, int knobDX, int cap, const std::string& track,
                                     const std::string& knob, const std::string& knobOver) {
  barX_ = barX;
  barY_ = barY;
  knobDX_ = knobDX;
  cap_ = cap;
  track_ = LoadSurface(track);
  knob_ = LoadSurface(knob);
  knobOver_ = LoadSurface(knobOver);
  barShown_ = true;
}

void CSpriteButtonCtrl::SetFrameImage(const std::string& file) { frame_ = LoadSurface(file); }

void CSpriteButtonCtrl::SetAllPriority(float priority) {
  SetPriority(priority);
  for (CButton* b : buttons_)
    if (b) b->SetPriority(priority);
}

void CSpriteButtonCtrl::Close() {
  // A pick sounded as a pick (its click); only a group closed without one
  // sounds as a cancel.
  if (!Decided) PlaySound(CancelSound);
  Selection = -1;
  for (CButton*& b : buttons_) {
    if (!b) continue;
    b->StartClosing();
    // The buttons fade on their own from here. The list keeps hold of them so that the group's
    // destructor can detach them if they are still there.
    released_.push_back(b);
    b = nullptr;
  }
  closing_ = 1;
  countdown_ = kCloseCountdown;
  fadingOut_ = true;
  fadingIn_ = false;
  Decided = true;
  // The fade out is counted from this frame number, so it must restart at 0.
  frames_ = 0;
}

// Ends the group without a sound and without fading its buttons, which are deleted at once. The
// group's own pictures still fade out before it deletes itself.
void CSpriteButtonCtrl::Clear() {
  DeleteButtons();
  closing_ = 1;
  countdown_ = kCloseCountdown;
  fadingOut_ = true;
  fadingIn_ = false;
  Decided = true;
  frames_ = 0;
}

void CSpriteButtonCtrl::DeleteSelf() { DeleteTask(this); }

void CSpriteButtonCtrl::TraceKeyLight(const std::string& screen) {
  // Writes a trace line when the light moves to another button. Losing the light is remembered but
  // not traced, so lighting the same button again is written once more.
  const int lit = inputMode_ == 1 ? focus_.Focus() : -1;
  if (lit != tracedKeyLit_ && lit != -1) TraceSystemScreen(screen + " lit " + std::to_string(lit));
  tracedKeyLit_ = lit;
}

void CSpriteButtonCtrl::ScrollIntoView(int index) {
  const CButton* b = Button(index);
  if (!b || b->Fixed || !ScrollEnabled) return;
  // These are screen positions with the scroll already in them, so the overhang is the distance to
  // scroll: a top at -30 moves the page by 30, as does a bottom at 750 on a screen of 720.
  const float top = b->GetScreenY(), bottom = top + static_cast<float>(b->GetImageHeight());
  const float screenH = static_cast<float>(GameScreenHeight());
  if (top < 0)
    ScrollY += top;
  else if (bottom > screenH)
    ScrollY += bottom - screenH;
  ScrollY = std::clamp(ScrollY, 0.0f, ScrollLimit());
  // A glide still running would carry the button out of view again.
  VelocityY = 0;
}

float CSpriteButtonCtrl::ScrollLimit() const {
  // Zero when the content and its margin fit on the screen, which keeps the page at the top.
  return std::max(0.0f, static_cast<float>(ContentExtent + kScrollMargin - GameScreenHeight()));
}

// The scroll value that the pointer's place on the bar stands for, or -1 when it is off the bar
// and no drag is on. A track of 400 with caps of 20 has a span of 360: with a limit of 900, a
// pointer 180 below the upper cap gives 450. During a drag the pointer may leave the track, and
// the result is clamped.
int CSpriteButtonCtrl::ScrollUnderMouse(int mx, int my) const {
  if (!barShown_ || !track_) return -1;
  const int bx = static_cast<int>(OriginX) + barX_ + knobDX_;
  const int by = static_cast<int>(OriginY + static_cast<float>(barY_ + cap_));
  const int th = track_->Height();
  const bool on = bx < mx && mx < bx + track_->Width() && by < my && my < by + th - cap_;
  if (!on && !barDragging_) return -1;
  const int span = th - 2 * cap_;
  if (span <= 0) return 0;
  const float limit = ScrollLimit();
  const float p = static_cast<float>(my - by) / static_cast<float>(span) * limit;
  return static_cast<int>(std::clamp(p, 0.0f, limit));
}

// The reverse way, with the knob's own height taken off its travel: a track of 400, knob of 40 and
// caps of 20 leave 320 dots, so scroll 450 of 900 gives 20 + 160 = 180. With nothing to scroll the
// knob rests at the cap.
int CSpriteButtonCtrl::KnobOffset() const {
  if (!track_) return cap_;
  const float limit = ScrollLimit();
  const int knobH = knob_ ? knob_->Height() : 0;
  const int span = track_->Height() - knobH - 2 * cap_;
  if (limit <= 0 || span <= 0) return cap_;
  return cap_ + static_cast<int>(std::clamp(ScrollY / limit, 0.0f, 1.0f) * static_cast<float>(span));
}

void CSpriteButtonCtrl::Update() {
  // A paused or blocked group stops here entirely: its fades and its closing countdown wait too.
  if (Paused || Blocked) return;
  // A continuous group reports a pick for one update; the caller has to read it before the next.
  if (Continuous) Selection = -1;
  ++frames_;
  if (fadingIn_) {
    alpha_ = Clamp01(static_cast<float>(frames_) / kFadeFrames);
    if (frames_ >= kFadeEndFrames) fadingIn_ = false;
  }
  if (fadingOut_) {
    alpha_ = Clamp01(1.0f - static_cast<float>(frames_) / kFadeFrames);
    if (frames_ >= kFadeEndFrames) {
      DeleteSelf();
      return;
    }
  }
  // A closing group takes no more input. It goes at the end of the countdown or of the fade above,
  // whichever comes first.
  if (closing_) {
    if (--countdown_ <= 0) DeleteSelf();
    return;
  }
  CInput* in = InputState();
  if (!in) return;
  const int screenH = GameScreenHeight();
  int cursor = 1;

  prevHover_ = hover_;
  // The pointer's button: every button at least partly on the screen
  // vertically is hit-tested; a later slot overrides an earlier one.
  int pointed = -1;
  // Runs through to the last slot even after a hit, because each button's Hovered has to be
  // brought up to date.
  for (int i = 0; i < kSlots; ++i) {
    CButton* b = buttons_[static_cast<size_t>(i)];
    if (!b) continue;
    const float sy = b->GetScreenY();
    const bool visible = sy + static_cast<float>(b->GetImageHeight()) > 0 && sy < static_cast<float>(screenH);
    b->Hovered = visible && b->HitTest(in->MouseX, in->MouseY);
    if (b->Hovered) pointed = i;
  }
  // The keys and the pad: down / up (and right / left, unless the focused
  // button is a slider, which they turn) move the focus over the buttons
  // that can be chosen, in the direction pressed, without wrapping; the
  // mouse takes the light back.
  const auto usable = [this](int i) {
    const CButton* b = buttons_[static_cast<size_t>(i)];
    return b && b->Enabled && b->Selectable;
  };
  bool keyMoved = false;
  if (KeyboardFocus) {
    // Read before the focus moves, so that left and right turn the slider that is lit now; they
    // are then withheld from the focus below. Held keys change it by 1 per update.
    CButton* focused = focus_.KeyMode() ? Button(focus_.Focus()) : nullptr;
    const bool sliderKeys = focused && focused->Slider;
    if (sliderKeys) {
      if (in->Buttons & INPUT_RIGHT) focused->AddValue(1.0f);
      if (in->Buttons & INPUT_LEFT) focused->AddValue(-1.0f);
    }
    // The arrows go the way pressed over the buttons as they stand on the
    // page (scrolled content as if unscrolled, so that a button scrolled
    // away is reached too).
    const auto where = [this](int i) {
      const CButton* b = buttons_[static_cast<size_t>(i)];
      if (!b) return ButtonFocus::Place{};
      return ButtonFocus::Place{b->GetScreenX() + ScrollX, b->GetScreenY() + (b->Fixed ? 0.0f : ScrollY),
                                static_cast<float>(b->GetImageWidth()), static_cast<float>(b->GetImageHeight())};
    };
    keyMoved = focus_.Update(*in, pointed, kSlots, usable,
                             ButtonFocus::Keys{VerticalKeys, HorizontalKeys && !sliderKeys, false, where});
  } else {
    focus_.SetFocus(-1);
  }
  inputMode_ = focus_.KeyMode() ? 1 : 0;
  if (keyMoved) ScrollIntoView(focus_.Focus());

  if (inputMode_ == 1) {
    hover_ = Button(focus_.Focus()) ? focus_.Focus() : -1;
    for (int i = 0; i < kSlots; ++i)
      if (CButton* b = buttons_[static_cast<size_t>(i)]) b->SetState(i == hover_ ? CButton::kOver : CButton::kNormal);
  } else {
    // The keys may light a button of another group: then the pointer's
    // button here stays dark until the pointer moves.
    const bool pointerLights = !KeyboardFocus || focus_.PointerLights();
    hover_ = pointerLights ? pointed : -1;
    // The hand shape follows the pointer even when the keys hold the light elsewhere.
    if (pointed != -1) cursor = 2;
    for (int i = 0; i < kSlots; ++i)
      if (CButton* b = buttons_[static_cast<size_t>(i)])
        b->SetState(b->Hovered && pointerLights ? CButton::kOver : CButton::kNormal);
  }
  // Sounds when the light reaches another button, not when it leaves one for empty ground.
  if (hover_ != prevHover_ && hover_ != -1) PlaySound(OverSound);

  CButton* hovered = Button(hover_);
  // Presses count from the group's first update on; only in the walk of
  // updates that made it (after the frame's poll) were they made before it.
  const bool afterMaking = !making_.Now();
  if (afterMaking && hovered && hovered->Selectable && !dragScrolling_) {
    if (!hovered->Slider) {
      // (A key's decide belongs to the group that holds the keys.)
      if (in->IsConfirmPressed() && (!KeyboardFocus || focus_.Picked(*in) == hover_)) {
        in->TakePresses();
        // The picked button's rectangle on the screen, stored before the group starts to close.
        ChosenRect[0] = hovered->GetScreenX();
        ChosenRect[1] = hovered->GetScreenY();
        ChosenRect[2] = static_cast<float>(hovered->GetImageWidth());
        ChosenRect[3] = static_cast<float>(hovered->GetImageHeight());
        PlaySound(ClickSound);
        Selection = hover_;
        Decided = true;
        // A group for one choice closes itself: the picked button stays in its slot with its slow
        // fade, the others are released to vanish. A continuous group, or one without
        // CloseOnDecision, stays open with Selection set.
        if (!Continuous && CloseOnDecision) {
          closing_ = 1;
          hovered->SetState(CButton::kChosen);
          for (int i = 0; i < kSlots; ++i) {
            CButton*& b = buttons_[static_cast<size_t>(i)];
            if (!b || i == hover_) continue;
            b->StartClosing();
            released_.push_back(b);
            b = nullptr;
          }
          countdown_ = kCloseCountdown;
          fadingOut_ = true;
          fadingIn_ = false;
          frames_ = 0;
        }
      }
    } else if (in->Buttons & INPUT_DECIDE) {
      if (!hovered->Dragging) {
        // A drag starts with a press on the slider (not with a button held
        // down since before).
        if (in->Pressed(INPUT_DECIDE) && hovered->HitTest(in->MouseX, in->MouseY)) {
          hovered->Drag(in->MouseX, in->MouseY);
          PlaySound(ClickSound);
          hovered->Dragging = true;
          SliderDragActive = true;
        }
      } else {
        hovered->Drag(in->MouseX, in->MouseY);
      }
    } else if (hovered->Dragging) {
      hovered->Dragging = false;
      SliderDragActive = false;
    }
  } else if (afterMaking && (!hovered || dragScrolling_)) {
    // A drag of the content starts with a press, and goes on while it is
    // held.
    if ((in->Buttons & INPUT_DECIDE) && ScrollEnabled && (dragScrolling_ || in->Pressed(INPUT_DECIDE))) {
      cursor = 4;
      // The first update of a drag only marks it; from the next one the mouse movement becomes the
      // speed of the page.
      if (!dragScrolling_)
        dragScrolling_ = true;
      else
        VelocityY = static_cast<float>(in->MouseDeltaY);
    } else {
      dragScrolling_ = false;
      if (ScrollEnabled) cursor = 3;
    }
  }

  const int p = ScrollUnderMouse(in->MouseX, in->MouseY);
  if (barDragging_) {
    if (p >= 0) ScrollY = static_cast<float>(p);
    if (!(in->Buttons & INPUT_DECIDE)) barDragging_ = false;
  } else if ((in->Buttons & INPUT_DECIDE) && p != -1) {
    // The page jumps to the place pressed on the track; from then on the pointer may leave the bar
    // until the button is let go.
    barDragging_ = true;
    ScrollY = static_cast<float>(p);
  }

  if (ScrollEnabled) {
    // (A key that moved the focus has scrolled it into view already.)
    if (!keyMoved && in->Buttons != in->PrevButtons) {
      if (in->Buttons & INPUT_UP) VelocityY = -8.0f;
      if (in->Buttons & INPUT_DOWN) VelocityY = 8.0f;
    }
    // Wheel and keys give speed, not distance. A Wheel of 1 changes it by 8 dots; as each update
    // moves the page and then divides the speed by 1.2, a page at rest glides 8 * 6 = 48 dots in
    // all, unless an end stops it.
    VelocityY -= in->Wheel * 8.0f;
    ScrollX += VelocityX;
    ScrollY += VelocityY;
    VelocityX /= 1.2f;
    VelocityY /= 1.2f;
    const float limit = ScrollLimit();
    // At either end the speed is dropped too, so that turning back works at once. The limit is
    // never below 0, so the two tests cannot pull against each other.
    if (ScrollY > limit) {
      ScrollY = limit;
      VelocityY = 0;
    }
    if (ScrollY < 0) {
      ScrollY = 0;
      VelocityY = 0;
    }
  }
  // Shape 1 is not written, so a shape that another part set in this frame is left standing.
  if (cursor != 1 && TheMain) TheMain->MouseCursor.State = cursor;
  // Comes after the scrolling so that the rows made match the position about to be drawn.
  ShowRowsInView();
}

// Draws the page from back to front; the buttons are tasks and draw themselves. The origin is cut
// to whole dots before each offset is added, so pictures and labels keep their distances while the
// page glides.
void CSpriteButtonCtrl::Draw() {
  if (Paused) return;
  const float ox = OriginX - ScrollX, oy = OriginY - ScrollY;
  if (background_) background_->Draw(ox, oy, alpha_, kNormalBlend);
  for (const Decoration& d : sprites_)
    DrawSprite(d.Sprite.get(), static_cast<float>(static_cast<int>(ox) + d.X),
               static_cast<float>(static_cast<int>(oy) + d.Y), alpha_);
  for (const Stretched& d : stretched_) {
    if (!d.Surface || !d.Surface->IsLoaded()) continue;
    const int left = static_cast<int>(ox) + d.X, top = static_cast<int>(oy) + d.Y;
    const SurfaceRect dst{left, top, left + d.W, top + d.H};
    d.Surface->DrawRect(alpha_, dst, nullptr, kNormalBlend);
  }
  for (const Label& l : labels_)
    l.Text->DrawLine(static_cast<float>(static_cast<int>(ox) + l.X), static_cast<float>(static_cast<int>(oy) + l.Y),
                     9999, alpha_);
  if (barShown_ && track_) {
    // Counted from the origin without the scroll: the bar stays in place while the page moves.
    const float bx = OriginX + static_cast<float>(barX_), by = OriginY + static_cast<float>(barY_);
    track_->Draw(bx, by, alpha_, kNormalBlend);
    const CInput* in = InputState();
    const bool over = in && ScrollUnderMouse(in->MouseX, in->MouseY) != -1;
    CSurface* knob = over && knobOver_ ? knobOver_.get() : knob_.get();
    if (knob) knob->Draw(bx + static_cast<float>(knobDX_), by + static_cast<float>(KnobOffset()), alpha_, kNormalBlend);
  }
}

bool CSpriteButtonCtrl::DescribeDraw(DrawKey& key) {
  key.Add(Paused);
  if (Paused) return true;
  const float ox = OriginX - ScrollX, oy = OriginY - ScrollY;
  const int ix = static_cast<int>(ox), iy = static_cast<int>(oy);
  if (!DescribeSurfaceDraw(key, background_.get(), ox, oy, alpha_)) return false;
  // The number of entries goes in before them, so that a picture moving from one list to the next
  // cannot yield the same key.
  key.Add(static_cast<int64_t>(sprites_.size()));
  for (const Decoration& d : sprites_)
    if (!DescribeSprite(key, d.Sprite.get(), static_cast<float>(ix + d.X), static_cast<float>(iy + d.Y), alpha_))
      return false;
  key.Add(static_cast<int64_t>(stretched_.size()));
  for (const Stretched& d : stretched_) {
    const int left = ix + d.X, top = iy + d.Y;
    if (!DescribeSurfaceRect(key, d.Surface.get(), alpha_, SurfaceRect{left, top, left + d.W, top + d.H}, nullptr))
      return false;
  }
  key.Add(static_cast<int64_t>(labels_.size()));
  for (const Label& l : labels_)
    if (!l.Text->DescribeLine(key, static_cast<float>(ix + l.X), static_cast<float>(iy + l.Y), 9999, alpha_))
      return false;
  key.Add(barShown_ && track_);
  if (!barShown_ || !track_) return true;
  const float bx = OriginX + static_cast<float>(barX_), by = OriginY + static_cast<float>(barY_);
  if (!DescribeSurfaceDraw(key, track_.get(), bx, by, alpha_)) return false;
  // The knob's look depends on the mouse, so the pointer is asked here exactly as in Draw().
  const CInput* in = InputState();
  const bool over = in && ScrollUnderMouse(in->MouseX, in->MouseY) != -1;
  const CSurface* knob = over && knobOver_ ? knobOver_.get() : knob_.get();
  return DescribeSurfaceDraw(key, knob, bx + static_cast<float>(knobDX_), by + static_cast<float>(KnobOffset()),
                             alpha_);
}

bool CSpriteButtonCtrl::ReachOfDraw(const TaskRect& target, TaskDrawReach& reach) {
  // Pictures and labels anywhere on the screen; nothing but dots changes.
  reach = TaskDrawReach{};
  // A paused group draws nothing and therefore reaches nothing.
  reach.bounds = Paused ? TaskRect{} : target;
  reach.onlyPaints = true;
  return true;
}
