/*
 * Runs a small button that its owner lays out and then updates and draws with an origin passed in
 * each time. LoadImages and LoadCopy set the picture and end in SetLayout, which clears the state
 * and switches the button on; Release switches it off. Update turns the pointer, the decide input
 * and the Forced flags into Hovered, Pressed, Glow and the scales, and reports the click. Draw
 * only shows what the last Update left.
 */
#include "screens/plain_button.h"

#include <algorithm>

#include "engine/input.h"
#include "engine/main.h"
#include "media_objects/engine_media.h"
#include "media_objects/sound_players.h"

namespace {

std::unique_ptr<CSurface> LoadButtonSurface(const std::string& file) {
  if (file.empty()) return nullptr;
  auto s = std::make_unique<CSurface>();
  s->Load(file);
  return s;
}

void PlayButtonSound(const std::string& name) { TheMediaObjects().Sounds().PlaySystemSound(name); }

}  // namespace

void CPlainButton::LoadImages(int x, int y, int style, const std::string& overSound, const std::string& clickSound,
                              const std::string& normal, const std::string& name) {
  normal_ = LoadButtonSurface(normal);
  SetLayout(x, y, style, overSound, clickSound, name);
}

// Pictures, hover text and size stay as they are, but Locked, Delay, KeysLead and the offsets are
// cleared, so an owner sets those after this call.
void CPlainButton::SetLayout(int x, int y, int style, const std::string& overSound, const std::string& clickSound,
                             const std::string& name) {
  X = x;
  Y = y;
  Style = std::clamp(style, 0, 4);
  Glow = 0;
  ScaleX = ScaleY = 100;
  OffsetX = OffsetY = 0;
  Hovered = Pressed = ForcedHover = ForcedPress = KeysLead = false;
  Delay = 0;
  Locked = false;
  name_ = name;
  overSound_ = overSound;
  clickSound_ = clickSound;
  Active = true;
}

// Drops the over image, which LoadImages leaves in place, so LoadOverImage has to come after this
// call.
void CPlainButton::LoadCopy(int x, int y, int style, const std::string& overSound, const std::string& clickSound,
                            const CSurface& card, const std::string& name) {
  normal_ = std::make_unique<CSurface>();
  normal_->CopyFrom(card);
  over_.reset();
  SetLayout(x, y, style, overSound, clickSound, name);
}

void CPlainButton::LoadOverImage(const std::string& over) { over_ = LoadButtonSurface(over); }

// The position, the sound player and the size from SetSize survive; the hover text's style goes
// with text_ and has to be set again.
void CPlainButton::Release() {
  normal_.reset();
  over_.reset();
  text_.reset();
  hoverText_.clear();
  Active = false;
  Hovered = Pressed = ForcedHover = ForcedPress = KeysLead = false;
  Locked = false;
  Delay = 0;
  Glow = 0;
  ScaleX = ScaleY = 100;
}

// The words kept in hoverText_ are set again after the new font, so style and text can be given in
// either order.
void CPlainButton::SetHoverTextStyle(int size, uint32_t colour, const std::string& faceSjis) {
  if (!text_) text_ = std::make_unique<CText>();
  if (size >= 1 && size <= 255) text_->fontSize = size;
  text_->colour = colour;
  text_->faceName = faceSjis;
  text_->SetupFont();
  text_->SetText(hoverText_);
}

void CPlainButton::SetHoverText(int x, int y, const std::string& textSjis) {
  if (!text_) text_ = std::make_unique<CText>();
  text_->SetupFont();
  text_->SetText(textSjis);
  hoverText_ = textSjis;
  textX_ = x;
  textY_ = y;
}

int CPlainButton::Width() const { return width_ > 0 ? width_ : (normal_ ? normal_->Width() : 0); }
int CPlainButton::Height() const { return height_ > 0 ? height_ : (normal_ ? normal_->Height() : 0); }

void CPlainButton::Play(const std::string& sound) const {
  if (!sound.empty()) (play_ ? play_ : PlayButtonSound)(sound);
}

float CPlainButton::GlowAlpha() const { return std::clamp(static_cast<float>(Glow) / 255.0f, 0.0f, 1.0f); }

bool CPlainButton::Update(int originX, int originY, const CInput* input) {
  if (!Active) return false;
  // The state stands still during the delay, glow and scales included. A Delay of 3 skips three
  // calls; the fourth reads the input.
  if (Delay > 0) {
    --Delay;
    return false;
  }
  if (!input) input = TheMain ? &TheMain->Input : nullptr;
  if (!input) return false;
  const int left = X + OffsetX + originX, top = Y + OffsetY + originY;
  const int mx = input->MouseX, my = input->MouseY;
  const bool wasHovered = Hovered;
  const bool wasPressed = Pressed;
  // Both edges are excluded: with left 10 and width 20 the pointer hits from 11 to 29. The area
  // follows the offsets but not the scales.
  Hovered = !Locked && !KeysLead && mx > left && mx < left + Width() && my > top && my < top + Height();
  if (Hovered && TheMain) TheMain->MouseCursor.State = 2;
  // Lit by the pointer or by the keys (ForcedHover): the same sounds.
  const bool lit = Hovered || (ForcedHover && !Locked);
  if (lit && !wasHovered) Play(overSound_);
  if (input->Pressed(INPUT_DECIDE)) {
    Pressed = true;
    if (lit && !wasPressed) Play(clickSound_);
  } else {
    Pressed = false;
  }
  // The forced flags join after the sounds are chosen, and the next call reads the result as
  // wasHovered and wasPressed. So when the light of one button passes from the pointer to the
  // keys, the over sound does not play again.
  Hovered = Hovered || ForcedHover;
  Pressed = Pressed || ForcedPress;
  switch (Style) {
    case 0:
      if (Hovered) Glow = 255;
      Glow = static_cast<int>(static_cast<float>(std::clamp(Glow, 0, 255)) / 1.01f);
      break;
    case 1:
      if (Hovered) Glow = 255;
      if (Locked) {
        // A lock raises the glow against the decay below the switch: 100 becomes 150 here and 136
        // by the end of the call. A glow of 0 stays 0.
        Glow = std::min(static_cast<int>(static_cast<float>(Glow) * 1.5f), 256);
        ScaleX = std::min(static_cast<int>(static_cast<float>(ScaleX) * 1.5f), 125);
      } else {
        // No floor: the width is not drawn in this style (a lock widens
        // it again only from above 0).
        Glow = static_cast<int>(static_cast<float>(Glow) / 1.01f);
        ScaleX = static_cast<int>(static_cast<float>(ScaleX) / 1.5f);
      }
      break;
    case 2:
    case 4:
      if (Hovered) {
        Glow = 255;
        ScaleX = ScaleY = 108;
      } else if (Style == 4) {
        // The floor comes before the decay below, so an idle button is drawn with a glow of 116,
        // not 128.
        Glow = std::max(Glow, 128);
      }
      // A hover sets 108 and this makes it 107 in the same call; once the hover ends, seven calls
      // bring it back to 100.
      ScaleX = std::max(100, ScaleX - 1);
      ScaleY = std::max(100, ScaleY - 1);
      break;
    default: break;
  }
  Glow = static_cast<int>(static_cast<float>(Glow) / 1.1f);
  return (Hovered && Pressed) || (ForcedHover && ForcedPress);
}

void CPlainButton::Draw(int originX, int originY) {
  if (!Active) return;
  const float left = static_cast<float>(X + OffsetX + originX), top = static_cast<float>(Y + OffsetY + originY);
  const float a = GlowAlpha();
  switch (Style) {
    case 1:
      if (normal_) normal_->Draw(left, top, a, 0);
      break;
    case 2:
    case 4:
      if (normal_)
        normal_->DrawScaled(left, top, static_cast<float>(ScaleX) / 100.0f, static_cast<float>(ScaleY) / 100.0f,
                            Style == 2 ? 1.0f : a, CSurface::ScaleAbout::Centre);
      break;
    default:
      if (normal_) normal_->Draw(left, top, Locked ? a : 1.0f, 0);
      if (over_ && over_->IsLoaded()) over_->Draw(left, top, a, 0);
      break;
  }
  // The text's place counts from the origin and the offsets, not from X and Y.
  if (text_ && !hoverText_.empty() && Hovered)
    text_->DrawRevealed(static_cast<float>(textX_ + originX + OffsetX), static_cast<float>(textY_ + originY + OffsetY),
                        9999, 1.0f);
}
