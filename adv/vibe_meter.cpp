/*
 * Runs the clickable "dvs" meter and the two value bars that slide in when a watched script
 * variable changes. A state number drives it: Update advances the state's counters, works out the
 * icon's position, and turns a button pick or an icon click into a script jump, while Draw only
 * paints what Update left. The jump labels, the chosen index and the goto/gosub flag live in the
 * script's state block, not here, so a missing link disables everything that touches them. The
 * frame counters are separate: a motion change restarts stateFrames_ but leaves the slide and the
 * bobbing alone.
 */
#include "adv/vibe_meter.h"

#include <tinyxml.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "adv/choice_panel.h"
#include "adv/effect_controller.h"
#include "adv/scene_effects.h"
#include "engine/default_settings.h"
#include "engine/dot_math.h"
#include "engine/fast_sin.h"
#include "engine/main.h"
#include "engine/xml_attributes.h"
#include "engine/xml_reader.h"
#include "script/loader_messages.h"

namespace {

// The order must match the enum below, which indexes the loaded pictures.
const char* const kImages[7] = {
    "updates\\bar\\otomebar_icon_zelumi.png", "updates\\bar\\otomebar_icon_mohtari.png",
    "updates\\bar\\otomebar_min_left.png",    "updates\\bar\\otomebar_min_right.png",
    "updates\\bar\\otomebar_max_left.png",    "updates\\bar\\otomebar_max_right.png",
    "updates\\bar\\otomebar_icon.png",
};
enum { kIconZelumi, kIconMohtari, kMinLeft, kMinRight, kMaxLeft, kMaxRight, kBarIcon };
// The order must match the name list NewVibeMeter passes, since ReadMeterLayout stores the sound
// files by position.
enum { kSoundOn, kSoundOff, kSoundEnable, kSoundDisable, kSoundOver, kSoundClick };

}  // namespace

// Loaded is set once the file itself is read, so a file without the element still returns Loaded
// with empty names and zero positions. The constructor then still loads the bar pictures, whose
// paths are fixed.
MeterLayout ReadMeterLayout(const std::string& layoutPath, const char* element, const char* const (&sounds)[6]) {
  MeterLayout layout;
  TiXmlDocument doc;
  if (!LoadLayoutXml(doc, layoutPath)) return layout;
  layout.Loaded = true;
  const TiXmlElement* root = doc.FirstChildElement(element);
  if (!root) return layout;
  const TiXmlElement* base = root->FirstChildElement("base");
  layout.BaseFile = TextAttribute(base, "file");
  layout.BaseEffect = TextAttribute(base, "effect");
  layout.BaseGauge = TextAttribute(base, "gauge");
  layout.BaseX = IntAttribute(base, "x");
  layout.BaseY = IntAttribute(base, "y");
  const TiXmlElement* sound = root->FirstChildElement("sound");
  // A null entry in `sounds` skips that slot and leaves its file name empty, so the constructor
  // loads nothing for it.
  for (size_t i = 0; i < 6; ++i)
    if (sounds[i]) layout.Sounds[i] = TextAttribute(sound, sounds[i]);
  const char* const buttons[2] = {"button01", "button02"};
  for (size_t i = 0; i < 2; ++i) {
    const TiXmlElement* b = root->FirstChildElement(buttons[i]);
    layout.Buttons[i].On = TextAttribute(b, "on");
    layout.Buttons[i].Off = TextAttribute(b, "off");
    layout.Buttons[i].X = IntAttribute(b, "x");
    layout.Buttons[i].Y = IntAttribute(b, "y");
  }
  // This order must match the CharacterBars enum: the first two belong to bar 0 and the last two
  // to bar 1. A missing attribute keeps the default name.
  const char* const vars[4] = {"k_mohtari", "j_mohtari", "k_zelumi", "j_zelumi"};
  for (size_t i = 0; i < 4; ++i) {
    std::string v = TextAttribute(root, vars[i]);
    if (v.empty()) continue;
    // Only ASCII a to z are raised, so an attribute value "k_abc" is looked up as "K_ABC".
    for (char& c : v)
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    layout.Variables[i] = v;
  }
  return layout;
}

// ---------------------------------------------------------------------------
// CharacterBars

void CharacterBars::Start(AdvScriptLink* link, const std::array<std::string, 4>& names) {
  // Dividing by 50 here and by 40 in Step makes the first comparison differ on purpose: a variable
  // of 20 gives 0.4 now and 0.5 there, which starts its bar. At 0, or at 50 and above, both give
  // the same value and nothing starts.
  for (size_t i = 0; i < 4; ++i) Values[i] = link ? std::min(1.0f, link->ReadVariable(names[i]) / 50.0f) : 0.0f;
}

// The random numbers pick a point within half the icon's size. With an icon 40 wide and r1 = 47,
// rx is 7: KMohtari and KZelumi land at barX + 27, in the right half, and the two J values at barX
// + 7, in the left half. Only KZelumi uses r2 and the bar's y.
void CharacterBars::SparklePlace(int which, int barX, int barY, int iconW, int iconH, uint32_t r1, uint32_t r2, int& x,
                                 int& y, float& drift) {
  // Half sizes of 0 (a missing icon, the gauge's 1 x 1) give offset 0.
  const int halfW = iconW / 2, halfH = iconH / 2;
  const int rx = halfW > 0 ? static_cast<int>(r1 % static_cast<uint32_t>(halfW)) : 0;
  if (which == KZelumi) {
    const int ry = halfH > 0 ? static_cast<int>(r2 % static_cast<uint32_t>(halfH)) : 0;
    x = barX + halfW + rx;
    y = barY + ry;
    drift = 1.0f;
    return;
  }
  x = barX + rx + (which == KMohtari ? halfW : 0);
  y = 1;
  drift = 0.0f;
}

void CharacterBars::Step(AdvScriptLink* link, const std::array<std::string, 4>& names, int baseX, int tick, int iconW,
                         int iconH) {
  // The counters drop before the values are compared, so a bar started in this update still has
  // its full 320 frames when its position is worked out below.
  for (int32_t& b : Bar)
    if (b > 0) --b;
  for (int32_t& s : Sparkle)
    if (s > 0) --s;
  for (size_t i = 0; i < 4; ++i) {
    // Compared once clamped: a value above 40 fills its bar once instead of
    // restarting it (and its sparkles) every frame.
    const float v = std::min(1.0f, link ? link->ReadVariable(names[i]) / 40.0f : 0.0f);
    if (v != Values[i]) {
      // Both values of a character share one bar, so a change of either restarts the whole slide,
      // but only the changed value throws sparkles.
      Bar[i < 2 ? 0 : 1] = kBarFrames;
      Sparkle[i] = kSparkleFrames;
    }
    Values[i] = v;
  }
  for (size_t c = 0; c < 2; ++c) {
    int x = baseX;
    const int u = Bar[c];
    // Slide in, slowing down: at 320 the offset is +240, and at 261 the product is 62 * 59 = 3658,
    // half of it 1829, which leaves an offset of 0 after truncation. From 260 down to 60 the bar
    // rests at baseX.
    if (u > 260) {
      const float a = static_cast<float>(HalfDown((u - 199) * (320 - u))) * 240.0f / 1830.0f;
      x -= EffectTrunc(a - 240.0f);
    } else if (u > 0 && u < 60) {
      // Slide out, speeding up: about +0 at 59 frames left and +232 at 1. The divisor 1830 is 60 *
      // 61 / 2, the sum of 1 to 60.
      x += EffectTrunc(static_cast<float>(TriangularNumber(60 - u)) * 240.0f / 1830.0f);
    }
    BarX[c] = x;
    BarY[c] = 350;
  }
  if (tick % 4 != 0) return;
  for (int i = 0; i < 4; ++i) {
    if (Sparkle[static_cast<size_t>(i)] <= 0) continue;
    CRand& rand = EffectRand();
    const uint32_t r1 = rand.Next();
    const uint32_t r2 = rand.Next();
    const size_t c = i < 2 ? 0 : 1;
    int x = 0, y = 0;
    float drift = 0;
    SparklePlace(i, BarX[c], BarY[c], iconW, iconH, r1, r2, x, y, drift);
    new CStarEffect2(EffectMaterialSprite(EffectMaterial::Star), static_cast<float>(x), static_cast<float>(y), 0.0f,
                     drift, 0.1f, 0.1f);
  }
}

// ---------------------------------------------------------------------------
// The meters' shared effect sprite

CSprite* MeterEffectSprite(const std::string& file) {
  // The first call with a file name decides the sprite for all meters; later names are ignored.
  // SpawnEffect passes an empty name just to fetch it.
  static std::unique_ptr<CSprite> shared;
  if (!shared && !file.empty()) {
    shared = std::make_unique<CSprite>();
    shared->Load(file, {.motionOption = 1, .loop = true});
  }
  return shared.get();
}

// ---------------------------------------------------------------------------
// CAdvVibeButton

CAdvVibeButton::CAdvVibeButton(AdvScriptLink* link, const MeterLayout& layout)
    : AdvVibeMeter(kPriority), link_(link), layout_(layout) {
  // The sprite must be loaded before Appear at the end, because Select refuses a motion the sprite
  // does not have. state_ still being -1 is what lets Appear run.
  Key = kTaskKey;
  x_ = static_cast<float>(layout.BaseX);
  y_ = static_cast<float>(layout.BaseY);
  if (!layout.BaseFile.empty()) meterSprite_.Load(layout.BaseFile, {.motionOption = 1, .loop = true});
  MeterEffectSprite(layout.BaseEffect);
  for (size_t i = 0; i < sounds_.size(); ++i)
    if (!layout.Sounds[i].empty()) sounds_[i].Load(layout.Sounds[i]);
  if (layout.Loaded)
    for (size_t i = 0; i < images_.size(); ++i) images_[i].Load(kImages[i], {.loop = true});
  bars_.Start(link_, layout_.Variables);
  Appear();
}

CAdvVibeButton::~CAdvVibeButton() {
  DeleteButtons();
  // A closing meter cleared the slots when it was closed; by the end of its
  // slide they may hold the labels of the next meter.
  if (state_ != 3) ClearLabels();
}

CInput* CAdvVibeButton::Input() const {
  if (input_) return input_;
  return TheMain ? &TheMain->Input : nullptr;
}

// A motion above 100 or one the sprite lacks changes nothing, not even stateFrames_. Callers whose
// timing depends on that counter therefore also reset it themselves.
void CAdvVibeButton::Select(int motion) {
  if (motion > 100 || !meterSprite_.Motion(motion)) return;
  meterSprite_.SelectMotion(motion);
  motion_ = motion;
  stateFrames_ = 0;
}

void CAdvVibeButton::Sound(int which) {
  CSystemSound& s = sounds_[static_cast<size_t>(which)];
  s.PlayOneShot();
}

// The offset 72, 112 is half of kHitWidth and kHitHeight, the middle of the icon. The counter goes
// up even when there is no shared sprite and nothing is made.
void CAdvVibeButton::SpawnEffect(int motion, float scale) {
  ++effectsSpawned_;
  CSprite* sprite = MeterEffectSprite("");
  if (!sprite) return;
  new CNormalEffect(sprite, motion, iconX_ + 72.0f, iconY_ + 112.0f, 1.0f, scale, scale);
}

void CAdvVibeButton::SpawnLevelEffects() {
  SpawnEffect(0, 5.0f);
  SpawnEffect(1, 2.0f);
}

void CAdvVibeButton::DeleteButtons() {
  if (!buttons_) return;
  DeleteTask(buttons_);
  buttons_ = nullptr;
}

void CAdvVibeButton::ClearLabels() {
  if (!link_) return;
  GameStateBlock& b = link_->StateBlock();
  std::memset(b.WorkTexts[0], 0, sizeof b.WorkTexts[0]);
  std::memset(b.WorkTexts[1], 0, sizeof b.WorkTexts[1]);
}

// Ignored while the meter is sliding in (2) or already resting (0), so a repeated call does not
// restart the slide.
void CAdvVibeButton::Appear() {
  if (state_ == 0 || state_ == 2) return;
  state_ = 2;
  tick_ = stateFrames_ = slideFrames_ = 0;
  Select(1);
  stateFrames_ = 0;
}

// The labels and buttons go at once so nothing can be clicked during the slide out. Update deletes
// the object when the slide reaches 60 frames, so a pointer to it must not be kept past that.
void CAdvVibeButton::Close() {
  state_ = 3;
  slideFrames_ = 0;
  DeleteButtons();
  ClearLabels();
}

void CAdvVibeButton::TurnOn() {
  Select(3);
  Sound(kSoundOn);
  SpawnEffect(1, 2.0f);
}

// Enters the same state 4 as Enable, but with another sound and no effect. A repeated call is
// dropped so the sound is not played again.
void CAdvVibeButton::TurnOff() {
  if (state_ == 4) return;
  state_ = 4;
  Select(4);
  Sound(kSoundOff);
}

void CAdvVibeButton::Enable() {
  if (state_ == 4) return;
  state_ = 4;
  stateFrames_ = 0;
  Select(4);
  Sound(kSoundEnable);
  SpawnEffect(1, 2.0f);
}

// Also empties both labels, so a later Enable has no jump target until the script sets labels
// again.
void CAdvVibeButton::Disable() {
  state_ = 6;
  stateFrames_ = 0;
  Select(1);
  Sound(kSoundDisable);
  DeleteButtons();
  ClearLabels();
}

// The states 9, 10 and 11 are high, mid and low. Coming from low or mid picks a motion for that
// change, and any state outside the levels uses 6. When already high the motion goes on, but the
// effects and the sound are repeated.
void CAdvVibeButton::SetLevelHigh() {
  if (state_ == 11)
    Select(13);
  else if (state_ == 10)
    Select(12);
  else if (state_ != 9)
    Select(6);
  SpawnLevelEffects();
  state_ = 9;
  stateFrames_ = 0;
  Sound(kSoundOn);
}

// Coming down from high uses motion 8, the same as coming from outside the levels; only the step
// up from low has its own motion, 11.
void CAdvVibeButton::SetLevelMid() {
  if (state_ == 11)
    Select(11);
  else if (state_ != 10)
    Select(8);
  SpawnLevelEffects();
  state_ = 10;
  stateFrames_ = 0;
  Sound(kSoundOn);
}

void CAdvVibeButton::SetLevelLow() {
  if (state_ == 11) return;
  Select(10);
  SpawnLevelEffects();
  state_ = 11;
  stateFrames_ = 0;
  Sound(kSoundOn);
}

// `call` is stored once for both slots, so the last label set decides whether either one is a jump
// or a call. Setting a label also resets the choice to the first button.
void CAdvVibeButton::SetLabel(int slot, const std::string& label, uint8_t call) {
  // Only the two text slots exist; another slot changes nothing.
  if (slot < 0 || slot > 1 || !link_) return;
  GameStateBlock& b = link_->StateBlock();
  b.JumpMode = 0;
  b.MeterFlag = call;
  std::memset(b.WorkTexts[slot], 0, sizeof b.WorkTexts[slot]);
  // Copies at most one byte less than the field, which the memset has zeroed, so a long label is
  // cut but stays terminated.
  std::memcpy(b.WorkTexts[slot], label.data(), std::min(label.size(), sizeof b.WorkTexts[slot] - 1));
  if (b.WorkTexts[0][0] && b.WorkTexts[1][0]) CreateButtons();
}

void CAdvVibeButton::SetGotoLabel(int slot, const std::string& label) { SetLabel(slot, label, 0); }
void CAdvVibeButton::SetGosubLabel(int slot, const std::string& label) { SetLabel(slot, label, 1); }

void CAdvVibeButton::SetMotion(int motion) { Select(motion); }

// Several states share a code: sliding in and resting give 1, enabled and hovered give 2. The
// level codes run from low (4) to high (6), opposite to the state numbers. A closing meter gives
// 0.
int32_t CAdvVibeButton::GetSaveState() const {
  switch (state_) {
    case 0:
    case 2: return 1;
    case 4:
    case 5: return 2;
    case 6: return 3;
    case 9: return 6;
    case 10: return 5;
    case 11: return 4;
    default: return 0;
  }
}

// Codes 0 and 1 need nothing, as the constructor has already started the slide in. The state
// block's texts must be in place beforehand, since the buttons are rebuilt from them; code 3
// clears them through Disable and so ends without buttons.
void CAdvVibeButton::RestoreState(int32_t code) {
  switch (code) {
    case 2: Enable(); break;
    case 3: Disable(); break;
    case 4: SetLevelLow(); break;
    case 5: SetLevelMid(); break;
    case 6: SetLevelHigh(); break;
    default: break;
  }
  if (link_) {
    GameStateBlock& b = link_->StateBlock();
    if (b.WorkTexts[0][0] && b.WorkTexts[1][0]) CreateButtons();
  }
}

// Replaces the whole group, so a pointer taken from Buttons() earlier is stale. The chosen button
// gets its "on" picture as its normal one too; with JumpMode 1, button 1 looks lit and button 0
// lights only under the mouse.
void CAdvVibeButton::CreateButtons() {
  DeleteButtons();
  auto* group = new CChoiceButtonGroup();
  if (!group) return;
  buttons_ = group;
  group->SetHitMargins();
  const int32_t chosen = link_ ? link_->StateBlock().JumpMode : 0;
  for (size_t i = 0; i < 2; ++i) {
    const MeterLayout::Button& b = layout_.Buttons[i];
    const std::string& normal = static_cast<int32_t>(i) == chosen ? b.On : b.Off;
    group->AddButton(static_cast<int>(i), normal, b.On, b.X, b.Y, ButtonState::Enabled);
  }
  group->SetOrigin(iconX_, iconY_);
  group->SetPriority(Priority + 1.0f);
  if (input_) group->SetInput(input_);
}

// Needs a label in the chosen slot, so an icon without a target does not react. The area uses x_
// and y_, not the drawn position, so bobbing and the hover bump cannot move it from under the
// mouse. The edges are excluded: with x_ = 100 and y_ = 50, the mouse must be within 101..243 and
// 83..273.
bool CAdvVibeButton::IsHotspotHovered() const {
  if (!link_) return false;
  const GameStateBlock& b = link_->StateBlock();
  const int32_t index = b.JumpMode == 1 ? 1 : 0;
  if (!b.WorkTexts[index][0]) return false;
  const CInput* in = Input();
  if (!in) return false;
  const float mx = static_cast<float>(in->MouseX), my = static_cast<float>(in->MouseY);
  return x_ < mx && mx < x_ + kHitWidth && y_ + 32 < my && my < y_ + kHitHeight;
}

bool CAdvVibeButton::IsJumpRequested() const {
  const CInput* in = Input();
  if (!in || !IsHotspotHovered()) return false;
  const int32_t bits = INPUT_DECIDE | INPUT_PKEY;
  // True only on the frame a button goes down, so holding it does not jump again.
  return (in->Buttons & bits & ~in->PrevButtons) != 0;
}

void CAdvVibeButton::Update() {
  // While effects are paused no counter moves, and the group is paused too so it cannot take a
  // click.
  if (EffectsPaused()) {
    if (buttons_) buttons_->Paused = true;
    return;
  }
  if (buttons_) buttons_->Paused = false;
  ++tick_;
  ++stateFrames_;
  ++slideFrames_;
  const int iconW = images_[kBarIcon].Width(), iconH = images_[kBarIcon].Height();
  // The slide and bump used here and for the icon are those of the previous update; the switch
  // below changes them for the next one.
  bars_.Step(link_, layout_.Variables, EffectTrunc(x_ + slideX_ - bumpX_ - 64.0f), tick_, iconW, iconH);
  iconX_ = x_ + slideX_ - bumpX_;
  iconY_ = y_ + slideY_ - bumpY_ + 4.0f * FastSin(static_cast<float>(tick_) / 20.0f);

  const int f = slideFrames_;
  switch (state_) {
    case 2:
      if (slideFrames_ > 60) slideFrames_ = 60;
      // Slides in from 256 to 0, slowing down: 1 frame gives 247.6, and 60 frames give 61 * 60 / 2
      // = 1830, so exactly 0. The clamp above holds it there, because beyond 61 the curve would
      // move back out.
      slideX_ = 256.0f - static_cast<float>(HalfDown((121 - slideFrames_) * slideFrames_)) * 256.0f / 1830.0f;
      if (stateFrames_ >= 240) {
        state_ = 0;
        Select(0);
      }
      break;
    case 3:
      slideX_ = static_cast<float>(TriangularNumber(f)) * 256.0f / 1830.0f;
      if (f >= 60) {
        // Nothing of the object may be touched after this, hence the immediate return.
        delete this;
        return;
      }
      break;
    case 4:
      slideX_ = slideY_ = 0;
      clickable_ = true;
      // Select resets stateFrames_, so the idle motion is restarted every 240 frames.
      if (stateFrames_ % 240 == 0) Select(2);
      if (IsHotspotHovered()) {
        if (TheMain) TheMain->MouseCursor.State = 2;
        Select(3);
        state_ = 5;
        // The icon jumps to 110 percent, shifted 10 dots left and up, and the steps below bring
        // both back in about ten updates.
        scaleX_ = scaleY_ = 1.1f;
        bumpX_ = bumpY_ = 10.0f;
        Sound(kSoundOver);
      }
      break;
    case 5:
      if (IsHotspotHovered()) {
        if (TheMain) TheMain->MouseCursor.State = 2;
      } else {
        Select(2);
        state_ = 4;
      }
      break;
    case 6:
      slideX_ = slideY_ = 0;
      clickable_ = false;
      if (stateFrames_ >= 240) {
        state_ = 0;
        Select(0);
      }
      break;
    case 9:
    case 10:
    case 11:
      slideX_ = slideY_ = 0;
      // After 120 frames the change motion gives way to the level's resting one: 5 for high, 7 for
      // mid, 9 for low. clickable_ is not touched here, so a level keeps what the state before it
      // set.
      if (stateFrames_ == 120) Select(state_ == 9 ? 5 : state_ == 10 ? 7 : 9);
      break;
    default: break;
  }
  if (state_ == 4 || state_ == 5) {
    scaleX_ = std::max(1.0f, scaleX_ - 0.01f);
    scaleY_ = std::max(1.0f, scaleY_ - 0.01f);
    bumpX_ = std::max(0.0f, bumpX_ - 1.0f);
    bumpY_ = std::max(0.0f, bumpY_ - 1.0f);
  }

  // The buttons are served before the icon, so a pick made in this update already decides which
  // label a jump uses.
  if (buttons_) {
    buttons_->SetOrigin(iconX_, iconY_);
    const int chosen = buttons_->Selection();
    if (chosen == 0 || chosen == 1) {
      // (The buttons took the press when they picked.)
      if (link_) link_->StateBlock().JumpMode = chosen;
      CreateButtons();  // the chosen button shows its "on" picture
    }
  }

  if (IsJumpRequested() && clickable_ && link_) {
    GameStateBlock& b = link_->StateBlock();
    const int32_t index = b.JumpMode == 1 ? 1 : 0;
    // The label is copied out because the state block's text is wiped below. strnlen keeps the
    // read inside the field.
    const std::string label(b.WorkTexts[index], ::strnlen(b.WorkTexts[index], sizeof b.WorkTexts[index]));
    if (!label.empty()) {
      const bool call = b.MeterFlag == 1;
      link_->PrepareMeterJump();
      if (call)
        link_->CallTo(label);
      else
        link_->JumpTo(label);
      // With the labels gone the icon stops reacting until the script sets new ones, so one click
      // gives one jump.
      ClearLabels();
      DeleteButtons();
      SpawnLevelEffects();
      Sound(kSoundClick);
      // Takes the press so that whatever reads this input later does not act on the same click.
      if (CInput* in = Input()) in->TakePresses();
    }
  }
}

void CAdvVibeButton::Draw() {
  int shake = 0;
  CRand& rand = EffectRand();
  // The shake is vertical only and grows with the level: -3 to 2 for high, -2 to 1 for mid, -1 to
  // 0 for low.
  if (state_ == 9) shake = static_cast<int>(rand.Next() % 6u) - 3;
  if (state_ == 10) shake = static_cast<int>(rand.Next() % 4u) - 2;
  if (state_ == 11) shake = static_cast<int>(rand.Next() % 2u) - 1;
  meterSprite_.Draw(stateFrames_, EffectTrunc(iconX_), EffectTrunc(iconY_) + shake, 1.0f, scaleX_, scaleY_, 0.0f, 0);
  for (size_t c = 0; c < 2; ++c) {
    if (bars_.Bar[c] < 1) continue;
    const float bx = static_cast<float>(bars_.BarX[c]), by = static_cast<float>(bars_.BarY[c]);
    const float j = bars_.Values[c == 0 ? CharacterBars::JMohtari : CharacterBars::JZelumi];
    const float k = bars_.Values[c == 0 ? CharacterBars::KMohtari : CharacterBars::KZelumi];
    images_[kMinLeft].Draw(bx, by, 1.0f, 0);
    CSurface& maxLeft = images_[kMaxLeft];
    // The left half shows the J value and fills from the middle outwards. With a picture 100 wide
    // and a value of 0.25, lw is 25 and columns 75 to 100 are drawn at their own place. A negative
    // value counts as 0.
    const int lw = EffectTrunc(static_cast<float>(maxLeft.Width()) * std::max(0.0f, j));
    if (lw > 0) {
      const SurfaceRect src{maxLeft.Width() - lw, 0, maxLeft.Width(), maxLeft.Height()};
      const SurfaceRect dst{EffectTrunc(bx) + src.left, EffectTrunc(by), EffectTrunc(bx) + src.right,
                            EffectTrunc(by) + maxLeft.Height()};
      maxLeft.DrawRect(1.0f, dst, &src, 0);
    }
    images_[kMinRight].Draw(bx + 100.0f, by, 1.0f, 0);
    CSurface& maxRight = images_[kMaxRight];
    // The right half shows the K value and fills from its left edge, so both halves grow away from
    // the centre.
    const int rw = EffectTrunc(static_cast<float>(maxRight.Width()) * std::max(0.0f, k));
    if (rw > 0) {
      const SurfaceRect src{0, 0, rw, maxRight.Height()};
      const SurfaceRect dst{EffectTrunc(bx) + 100, EffectTrunc(by), EffectTrunc(bx) + 100 + rw,
                            EffectTrunc(by) + maxRight.Height()};
      maxRight.DrawRect(1.0f, dst, &src, 0);
    }
    images_[c == 0 ? kIconMohtari : kIconZelumi].Draw(bx + 70.0f, by - 12.0f, 1.0f, 0);
    images_[kBarIcon].Draw(bx - 16.0f, by - 16.0f, 1.0f, 0);
  }
}

// The meter keeps the address of `link`, so Detach must be called if the link goes away before the
// meter does.
CAdvVibeButton* NewVibeMeter(AdvScriptLink& link, const std::string& layoutPath) {
  static const char* const kSounds[6] = {"on", "off", "enable", "disable", "over", "click"};
  return new CAdvVibeButton(&link, ReadMeterLayout(layoutPath, "dvs", kSounds));
}
