/*
 * Runs an item list on a picture that swings in and out, and the banners for gained items. Both
 * are small state machines: Update counts frames, eases positions with SsgEase over 30 frames and
 * finally deletes the object. For the list, BuildItemButtons turns the records of the script's
 * state block into buttons, Update reads the pick, and Close starts the way out. Both stand still
 * while effects are paused.
 */
#include "adv/ssg_item_screen.h"

#include <cmath>
#include <cstring>

#include "adv/choice_panel.h"
#include "adv/effect_controller.h"
#include "engine/blend_cache.h"
#include "engine/dot_math.h"

namespace {

// Item screens alive: one leaving after SSGITEMCLOSE may still be there
// when the next opens.
int g_liveScreens = 0;

// A fixed-size field may be filled to its last byte without a terminator, so the length is bounded
// by the field size.
std::string Field(const char* text, size_t size) { return std::string(text, ::strnlen(text, size)); }

}  // namespace

CAdvEffectSSGItem::CAdvEffectSSGItem(AdvScriptLink* link) : AdvItemScreen(kPriority), link_(link) {
  Key = kTaskKey;
  phone_.Load("parts\\ssg\\smartphone_base.png", {.loop = true});
  dark_.Load("parts\\ssg\\smartphone_base_black.png", {.loop = true});
  open_.Load("parts\\ssg\\clothing 54.ogg");
  close_.Load("parts\\ssg\\clothing 55.ogg");
  click_.Load("parts\\ssg\\click.ogg");
  open_.PlayOneShot();
  ++g_liveScreens;
  if (link_) link_->StateBlock().SsgItemOpen = 1;
}

CAdvEffectSSGItem::~CAdvEffectSSGItem() {
  if (buttons_) DeleteTask(buttons_);
  buttons_ = nullptr;
  // The byte stays set while another screen is open.
  if (--g_liveScreens == 0 && link_) link_->StateBlock().SsgItemOpen = 0;
}

// Removes the list at once and restarts the frame counter, so the leaving states time from here.
// It does not delete the screen; Update does that after two more stretches of 30 frames.
void CAdvEffectSSGItem::Close() {
  if (buttons_) DeleteTask(buttons_);
  buttons_ = nullptr;
  state_ = 2;
  counter_ = 0;
  close_.PlayOneShot();
  click_.PlayOneShot();
}

void CAdvEffectSSGItem::BuildItemButtons() {
  if (buttons_) DeleteTask(buttons_);
  buttons_ = new CChoiceButtonGroup();
  if (!buttons_ || !link_) return;
  const GameStateBlock& b = link_->StateBlock();
  int y = 8;
  for (int n = 0; n < 128; ++n) {
    const SsgItemRecord& r = b.SsgItems[n];
    // Unused and unnamed records are skipped without leaving a gap, as y grows just for those
    // added. The button id stays the record index, which lets Update use the selection directly on
    // SsgItems.
    if (!r.Used || !r.Name[0]) continue;
    const std::string name = Field(r.Name, sizeof r.Name);
    buttons_->AddTextButton(n, "parts\\ssg\\item_g_base.png", "parts\\ssg\\item_g_base_over.png", name, 80, 8, 18, 0, y,
                            ButtonStateOf(r.Flag != 0));
    y += 62;
  }
  buttons_->SetOrigin(static_cast<float>(kBaseX + offsetX_ + 27), static_cast<float>(kBaseY + offsetY_ + 128));
  // The control sits at the screen's priority + 1 and its buttons at + 2,
  // above the phone; this group draws nothing but its buttons, so it takes
  // their place.
  buttons_->SetPriority(Priority + 1.0f + 1.0f);
}

void CAdvEffectSSGItem::Update() {
  if (EffectsPaused()) return;
  const int d = ++counter_;
  const float e = static_cast<float>(SsgEase(d));
  switch (state_) {
    case 0:
      angle_ = 1.0f - e / 465.0f;
      offsetX_ = EffectTrunc(128.0f - e * 128.0f / 465.0f);
      offsetY_ = EffectTrunc(256.0f - e * 256.0f / 465.0f);
      // At frame 30 e is 31 * 30 / 2 = 465, so angle and offsets are 0 and the buttons are placed
      // at x 962 + 27 = 989, y 128.
      if (d == 30) {
        state_ = 1;
        BuildItemButtons();
        click_.PlayOneShot();
      }
      break;
    case 1: {
      const int s = buttons_ ? buttons_->Selection() : -1;
      if (s < 0 || s > 127 || !link_) break;
      GameStateBlock& b = link_->StateBlock();
      SsgItemRecord& r = b.SsgItems[s];
      const std::string label = r.Used ? Field(r.Label, sizeof r.Label) : std::string();
      if (!label.empty()) {
        r.Used = 0;  // the item is used up
        Close();
        link_->JumpTo(label);
      } else if (b.SsgTitle[0]) {
        Close();
        link_->JumpTo(Field(b.SsgTitle, sizeof b.SsgTitle));
      } else {
        // Neither label: the pick is forgotten and the list stays.
        BuildItemButtons();
      }
      break;
    }
    case 2:
      if (d == 30) {
        // Back to 0 so that the swing out starts at d = 1 on the next update.
        counter_ = 0;
        state_ = 4;
      }
      break;
    case 4:
      angle_ = static_cast<float>(TriangularNumber(d)) / 465.0f;
      offsetX_ = EffectTrunc(e * 128.0f / 465.0f);
      offsetY_ = EffectTrunc(e * 256.0f / 465.0f);
      if (d == 30) delete this;
      break;
    default: break;
  }
}

void CAdvEffectSSGItem::Draw() {
  const int px = kBaseX + offsetX_, py = kBaseY + offsetY_;
  if (state_ == 1) {
    phone_.Draw(static_cast<float>(px), static_cast<float>(py), 1.0f, 0);
    return;
  }
  if (state_ == 2) {
    dark_.Draw(static_cast<float>(px), static_cast<float>(py), 1.0f, 0);
    return;
  }
  // States 0 and 4 turn the dark picture about the middle of its bottom edge; at angle 0 it covers
  // the same place as the upright draws above.
  const int w = dark_.Width(), h = dark_.Height();
  dark_.DrawRectRotated(px + w / 2, py + h, SurfaceRect{0, 0, w, h}, angle_, w / 2, h, 1.0f, 1.0f, 1.0f, 0);
}

// ---------------------------------------------------------------------------
// Notices

CAdvEffectSSGItemView::CAdvEffectSSGItemView(float x, float y, int textX, int textY, int fontSize, uint32_t colour,
                                             const std::string& textSjis, const std::string& imageFile)
    : Task(kPriority), x_(x), y_(y), colour_(colour), textX_(textX), textY_(textY) {
  Key = kTaskKey;
  image_.Load(imageFile, {.loop = true});
  text_.SetText(textSjis);
  // A size outside 1 to 255 leaves the text object's own default.
  if (fontSize >= 1 && fontSize <= 255) text_.fontSize = fontSize;
  text_.colour = colour;
  text_.faceName = kEffectFaceName;
  text_.areaWidth = 1024;
  text_.areaHeight = 576;
  text_.SetupFont();
}

CAdvEffectSSGItemView::~CAdvEffectSSGItemView() = default;

void CAdvEffectSSGItemView::Update() {
  if (EffectsPaused()) return;
  const int k = ++counter_;
  switch (state_) {
    case 0:
      // With a distance of 300 the banner moves from 1280 to 980, as SsgEase(30) / 465 is 1. OutX
      // then starts from that same place, so an override of one needs a matching override of the
      // other.
      x_ = 1280.0f - static_cast<float>(SsgEase(k)) * static_cast<float>(InDistance()) / 465.0f;
      if (k == 30) {
        state_ = 1;
        counter_ = 0;
      }
      break;
    case 1:
      if (k >= Hold()) {
        state_ = 3;
        counter_ = 0;
      }
      break;
    case 3:
      x_ = OutX(k);
      if (k == 30) delete this;
      break;
    default: break;
  }
}

void CAdvEffectSSGItemView::Draw() {
  if (image_.IsLoaded()) {
    SetBlendModeCached(0, 255);
    image_.Draw(static_cast<float>(EffectTrunc(x_)), static_cast<float>(EffectTrunc(y_)), 1.0f, 0);
  }
  text_.DrawLine(x_ + static_cast<float>(textX_), y_ + static_cast<float>(textY_), 9999, 1.0f);
}

Task* NewItemNotice(int kind, int existing, const std::string& nameSjis) {
  if (kind == 2)
    return new CAdvEffectSSGItemView2(800.0f, 220.0f, 100, 80, 32, EffectColour(255, 255, 255), nameSjis,
                                      "parts\\ssg\\itemget_syougen.png");
  // Banners are 80 dots apart: with two already shown the new one sits at y 32 + 160 = 192.
  return new CAdvEffectSSGItemView(1280.0f, static_cast<float>(32 + 80 * existing), 80, 10, 16,
                                   EffectColour(160, 44, 55), nameSjis, "parts\\ssg\\item_g_base_over.png");
}
