/*
 * Runs the scene's visual effects as tasks: Update advances counters, positions and opacity, and
 * Draw paints from those same fields. The glass adds a ghost line on each unpaused update and the
 * medal banner a sparkle on every fourth; these helpers are not tracked by their maker and delete
 * themselves when faded. The glass mirrors its target colour and opacity into the game-state
 * block, while the banner reads and marks the shared medal bytes. The banner, unlike the other
 * effects, does not check EffectsPaused().
 */
#include "adv/scene_effects.h"

#include <tinyxml.h>

#include <cmath>
#include <cstdio>
#include <vector>

#include "adv/effect_controller.h"
#include "engine/blend_cache.h"
#include "engine/dot_math.h"
#include "engine/fast_sin.h"
#include "engine/global_config.h"
#include "engine/interfaces.h"
#include "engine/main.h"
#include "engine/xml_reader.h"
#include "media_objects/text_transcode.h"

namespace {

// 0..16 from the main object's generator.
int UpTo16() { return static_cast<int>(EffectRand().Next() % 17u); }

// Graph filter kind of the library: two colours split at a threshold.
constexpr int kFilterTwoColour = 8;

}  // namespace

// ---------------------------------------------------------------------------
// CNormalEffect

CNormalEffect::CNormalEffect(CSprite* sprite, int motion, float x, float y, float alpha, float scaleX, float scaleY)
    : Task(kPriority), sprite_(sprite), x_(x), y_(y), scaleX_(scaleX), scaleY_(scaleY), alpha_(alpha), motion_(motion) {
  Key = kTaskKey;
}

CNormalEffect::~CNormalEffect() {
  // ownsSprite_ starts out false, and then the sprite belongs to someone else and must outlive
  // this task.
  if (ownsSprite_) delete sprite_;
}

void CNormalEffect::Update() {
  if (EffectsPaused() || EffectsFrozen()) return;
  ++frame_;
  if (!sprite_) {
    delete this;
    return;
  }
  // The motion is selected before it is queried, because the end test below asks about the
  // sprite's current motion. A plain picture goes in the update that brings frame_ to 31.
  sprite_->SelectMotion(motion_);
  if (sprite_->Kind() == kSpriteSkeleton) return;  // its owner deletes it
  // A sprite without a motion (a plain picture) shows for a fixed time.
  const bool over = HasCurrentMotion(*sprite_) ? IsMotionPastEnd(*sprite_, frame_) : frame_ > kPictureFrames;
  if (over) delete this;
}

void CNormalEffect::Draw() {
  if (!sprite_) return;
  // Selected again because the sprite is held by pointer, so another user may have switched its
  // motion since Update.
  sprite_->SelectMotion(motion_);
  sprite_->Draw(frame_, EffectTrunc(x_), EffectTrunc(y_), alpha_, scaleX_, scaleY_, 0.0f, 0);
}

// ---------------------------------------------------------------------------
// CAdvEffectGhostLine

CAdvEffectGhostLine::CAdvEffectGhostLine(float x1, float y1, float x2, float y2, uint32_t colour, int blend,
                                         float alpha)
    : Task(3181.0f), x1_(x1), y1_(y1), x2_(x2), y2_(y2), blend_(blend), alpha_(alpha), colour_(colour) {
  Key = kTaskKey;
}

// Starting at alpha 1 the line lasts about twenty updates, rising one pixel in each. Nothing may
// touch a member after the delete, hence the early return.
void CAdvEffectGhostLine::Update() {
  if (EffectsPaused()) return;
  alpha_ -= 0.05f;
  if (alpha_ < 0.0f) {
    delete this;
    return;
  }
  y1_ -= 1.0f;
  y2_ -= 1.0f;
}

void CAdvEffectGhostLine::Draw() {
  // DrawBox takes no opacity, so the alpha goes in through the blend state first; 0.5 gives 127.
  SetBlendModeCached(static_cast<EngineBlendMode>(blend_), EffectTrunc(alpha_ * 255.0f));
  Lib().DrawBox(EffectTrunc(x1_), EffectTrunc(y1_), EffectTrunc(x2_), EffectTrunc(y2_), colour_);
}

// ---------------------------------------------------------------------------
// CAdvEffectSynesthesiaGlass

CAdvEffectSynesthesiaGlass::CAdvEffectSynesthesiaGlass(GameStateBlock& block) : AdvGlass(kPriority), block_(&block) {
  Key = kTaskKey;
}

CAdvEffectSynesthesiaGlass::~CAdvEffectSynesthesiaGlass() {
  // After Detach the block is null and its flag stays as it was, so a detached glass can be
  // deleted without touching the game state.
  if (block_) block_->GlassActive = 0;
}

int CAdvEffectSynesthesiaGlass::ScreenHeight() { return GameScreenHeight(); }

// Sets only the target; the visible colour follows in Update. The block receives the new target at
// once, but its active flag, alpha and priority change only in StoreState.
void CAdvEffectSynesthesiaGlass::SetColor(int red, int green, int blue) {
  target_[0] = red;
  target_[1] = green;
  target_[2] = blue;
  if (!block_) return;
  // Blue comes before green in the block.
  block_->GlassColor[0] = red;
  block_->GlassColor[1] = blue;
  block_->GlassColor[2] = green;
}

// Saves the target colour, not the drifting one, in the same red, blue, green order that SetColor
// uses.
void CAdvEffectSynesthesiaGlass::StoreState() {
  if (!block_) return;
  block_->GlassActive = 1;
  block_->GlassAlpha = alpha_;
  block_->GlassColor[0] = target_[0];
  block_->GlassColor[1] = target_[2];
  block_->GlassColor[2] = target_[1];
  block_->GlassPriority = GlassPriorityField(Priority);
}

void CAdvEffectSynesthesiaGlass::Update() {
  if (EffectsPaused()) return;
  const float width = static_cast<float>(GameScreenWidth());
  auto* line = new CAdvEffectGhostLine(0.0f, static_cast<float>(scanY_ + 2), width, static_cast<float>(scanY_ + 3),
                                       EffectColour(255, 0, 0), 1, 1.0f);
  // Replaces the line's own priority of 3181, so that the lines stay just after the glass when the
  // glass has been given another priority.
  if (line) line->SetPriority(Priority + 0.2f);
  scanY_ += 4;
  // The wrap comes only past the height: with a height of 720, 720 itself is still used and 724
  // becomes 0.
  if (scanY_ > ScreenHeight()) scanY_ = 0;
  // Each channel moves one step per update, so from black the default target takes 160 updates for
  // red, 44 for green and 55 for blue. The second test cannot undo the first, which stops at the
  // target.
  for (int i = 0; i < 3; ++i) {
    if (current_[i] < target_[i]) ++current_[i];
    if (current_[i] > target_[i]) --current_[i];
  }
  ++frame_;
}

void CAdvEffectSynesthesiaGlass::Draw() {
  const uint32_t c = EffectColour(current_[0], current_[1], current_[2]);
  const int effectMode = TheConfig ? TheConfig->EffectMode : 0;
  // Modes up to 2, and a missing configuration, get the tint alone at two thirds of the alpha.
  // Higher modes add the rippling copy below.
  if (effectMode <= 2) {
    DrawScreenOverlay(c, alpha_ / 1.5f);
    return;
  }
  // Captured before the overlay is drawn, so the copy does not contain this frame's tint. If the
  // capture fails, the overlay still appears and the strips are skipped.
  work_.CaptureScreen();
  if (work_.Graph() != -1)
    Lib().GraphFilter(work_.Graph(), kFilterTwoColour, {100, 0, 255, static_cast<int32_t>(c), 255});
  DrawScreenOverlay(c, alpha_);
  if (work_.Graph() == -1) return;
  const int w = work_.Width();
  const int h = GameScreenHeight();
  // The copy is drawn in strips four rows high, each shifted sideways by up to 8 pixels. Because
  // the phase is frame_ + t, a strip takes over the shift of the one below it four updates later,
  // and the wave travels upward.
  for (int t = 0; t < h; t += 4) {
    const float s = FastSin(static_cast<float>(frame_ + t) / 64.0f);
    const float o = 8.0f * s;
    SurfaceRect dst{EffectTrunc(o), t, EffectTrunc(static_cast<float>(w) + o), t + 4};
    // About one strip in 17 gets an extra jump of -8 to 8 pixels. Both edges move together, so its
    // width is kept.
    if (UpTo16() == 0) {
      const int u = UpTo16() - 8;
      dst.left += u;
      dst.right += u;
    }
    const SurfaceRect src{0, t, w, t + 4};
    work_.DrawRect(alpha_, dst, &src, 0);
  }
}

// ---------------------------------------------------------------------------
// CStarEffect2, CSmallFlashEffect

CStarEffect2::CStarEffect2(CSprite* sprite, float x, float y, float vx, float vy, float scaleX, float scaleY)
    : Task(kPriority), sprite_(sprite), x_(x), y_(y), vx_(vx), vy_(vy), scaleX_(scaleX), scaleY_(scaleY) {
  Key = kTaskKey;
}

void CStarEffect2::Update() {
  if (EffectsPaused()) return;
  angle_ += 0.01f;
  alpha_ -= 0.04f;
  ++frame_;
  x_ += vx_;
  y_ += vy_;
  if (alpha_ <= 0.0f) delete this;
}

void CStarEffect2::Draw() {
  if (!sprite_) return;
  sprite_->SelectMotion(motion_);
  sprite_->Draw(frame_, EffectTrunc(x_), EffectTrunc(y_), alpha_, scaleX_, scaleY_, angle_, 0);
}

void CSmallFlashEffect::Update() {
  if (EffectsPaused()) return;
  alpha_ -= 0.05f;
  ++frame_;
  angle_ += 0.01f;
  x_ += vx_;
  y_ += vy_;
  // Update never changes scaleX_, so this test removes a sparkle that was made with a zero or
  // negative width.
  if (scaleX_ <= 0.0f || alpha_ <= 0.0f) delete this;
}

void CSmallFlashEffect::Draw() {
  if (!sprite_) return;
  sprite_->SelectMotion(motion_);
  sprite_->Draw(frame_, EffectTrunc(x_), EffectTrunc(y_), alpha_, scaleX_, scaleY_, angle_, 1);
}

// ---------------------------------------------------------------------------
// CGetMedal

namespace {
uint8_t* g_medalBytes = nullptr;
}

// Installed bytes win over the main object's, and without either a zeroed static array serves. The
// choice is made anew on each call, so a kept pointer may go stale.
uint8_t* MedalBytes() {
  if (g_medalBytes) return g_medalBytes;
  if (TheMain) return TheMain->GlobalFlag.Data.Medals;
  static uint8_t own[CGetMedal::kMedalCount] = {};
  return own;
}

// Only the pointer is kept: the array must stay alive while installed and hold kMedalCount bytes.
void SetMedalBytes(uint8_t* bytes) { g_medalBytes = bytes; }

CGetMedal* CGetMedal::Create(int medal, const std::string& imageFile, const std::string& captionSjis) {
  if (medal < 0 || medal >= kMedalCount) return nullptr;
  uint8_t* medals = MedalBytes();
  // Any nonzero byte counts as won, so a second award of the same medal returns null.
  if (medals[medal] != 0) return nullptr;
  auto* banner = new CGetMedal(imageFile, captionSjis);
  // Without a task block there is no banner, and the medal stays unwon so
  // that a later award can still show it.
  if (banner) medals[medal] = 2;
  return banner;
}

CGetMedal::CGetMedal(const std::string& imageFile, const std::string& captionSjis) : Task(kPriority) {
  Key = kTaskKey;
  image_.Load(imageFile, {.loop = true});
  text_.SetText(captionSjis);
  // The font fields are set before SetupFont and the width is measured after it; Draw centres the
  // caption with that stored width.
  text_.fontSize = 12;
  text_.edgeColour = 0;
  text_.edge = true;
  text_.SetupFont();
  textWidth_ = text_.GetFirstLineWidth();
  if (jingle_.Load("bgm\\jingle03.ogg")) jingle_.PlayOneShot();
}

CGetMedal::~CGetMedal() = default;

void CGetMedal::Update() {
  // The drop slows by a constant ratio. From -100 with a speed of 8 the steps add up to about 160
  // pixels, so the banner settles near y = 60.
  vy_ = vy_ / 1.05f;
  ++frame_;
  y_ += vy_;
  x_ += vx_;
  if (frame_ % 4 == 0) {
    const int w = image_.Width(), h = image_.Height();
    CRand& rand = EffectRand();
    // The size tests avoid a remainder by zero when the picture has no width or height.
    const uint32_t ry = h > 0 ? rand.Next() % static_cast<uint32_t>(h) : 0;
    const uint32_t rx = w > 0 ? rand.Next() % static_cast<uint32_t>(w) : 0;
    new CStarEffect2(EffectMaterialSprite(EffectMaterial::SmallFlash),
                     x_ - static_cast<float>(HalfDown(w)) + static_cast<float>(rx), y_ + static_cast<float>(ry), 0.0f,
                     1.0f, 0.1f, 0.1f);
  }
  if (frame_ > 240) {
    alpha_ = static_cast<float>(static_cast<double>(alpha_) - 0.05);
    vy_ = vy_ / 1.01f;
    if (alpha_ <= 0.0f) delete this;
  }
}

void CGetMedal::Draw() {
  // The angle grows ever more slowly: 25 at t = 50 and 37.5 at t = 150, where it is held. In
  // radians that is just short of six turns, so the cosine rests at about 0.98 and the medal stays
  // almost full width.
  const int t = frame_ < 150 ? frame_ : 150;
  const double s = static_cast<double>(t) / (static_cast<double>(t) / 50.0 + 1.0);
  const float c = FastCos(static_cast<float>(s));
  const int w = image_.Width();
  if (image_.IsLoaded())
    image_.DrawScaled(x_ - static_cast<float>(HalfDown(w)) * c, y_, c, 1.0f, alpha_, CSurface::ScaleAbout::TopLeft);
  text_.DrawAll(x_ - static_cast<float>(HalfDown(textWidth_)), y_ + static_cast<float>(image_.Height()), alpha_);
}

Task* NewMedalBanner(int medal, const std::string& layoutPath) {
  if (medal < 0 || medal >= CGetMedal::kMedalCount) return nullptr;
  // The definition: medalholder > medalNN of the system settings.
  TiXmlDocument doc;
  if (!LoadXmlFile(doc, layoutPath)) return nullptr;
  const TiXmlElement* holder = doc.FirstChildElement("medalholder");
  char tag[16];
  // Two digits with a leading zero: medal 7 looks up "medal07".
  std::snprintf(tag, sizeof tag, "medal%02d", medal);
  const TiXmlElement* e = holder ? holder->FirstChildElement(tag) : nullptr;
  if (!e) return nullptr;
  const char* image = e->Attribute("file");
  const char* title = e->Attribute("title");
  // The title is converted because the brackets and ending around it are Shift-JIS bytes. A
  // missing title leaves the brackets empty.
  const std::string caption =
      "\x81\x75" /* 「 */ + Utf8ToSjisString(title ? title : "") +
      "\x81\x76\x82\xf0\x8e\xe8\x82\xc9\x93\xfc\x82\xea\x82\xdc\x82\xb5\x82\xbd" /* 」を手に入れました */;
  return CGetMedal::Create(medal, image ? image : "", caption);
}
