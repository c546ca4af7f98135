/*
 * Runs the message window: it is built from the layout file, slides in and out, reveals the
 * current line and paints its parts. The setters put state in place, Update moves it on and then
 * hands over to ServePending, UpdateSliders and TakeInput, and Draw paints what they left. frame_
 * is shared: it counts the steps of a slide and is also the frame given to the sprites, so
 * whatever starts a slide sets it to 0. DescribeDraw repeats the choices and positions of Draw, so
 * a change to one needs the same change in the other.
 */
#include "adv/message_window.h"

#include <tinyxml.h>

#include <algorithm>

#include "adv/choice_panel.h"
#include "adv/system_menu.h"
#include "engine/draw_key.h"
#include "engine/input.h"
#include "engine/main.h"
#include "engine/startup.h"
#include "engine/xml_attributes.h"
#include "engine/xml_reader.h"
#include "lib/image/color_format.h"
#include "media_objects/skeleton_sprite.h"
#include "media_objects/sound_objects.h"
#include "media_objects/text_fit.h"
#include "script/message_settings.h"
#include "script/system_actions.h"

namespace {

// The reveal count that stands for the whole line: Update holds reveal_ here once it is reached,
// and RevealAll jumps straight to it.
constexpr float kRevealAll = 9999.0f;
// The sum of the steps 1 to 30, so it is tied to kSlideFrames and to the 61 (2 × 30 + 1) in
// Update. Change one and the slide no longer ends exactly at 0 or at half the screen.
constexpr int kMessageSlideParts = 465;  // 30 × 31 / 2

// The integer half of the screen height.
// NOLINTNEXTLINE(bugprone-integer-division): the half is an integer by design
float HalfScreenHeight() { return static_cast<float>(GameScreenHeight() / 2); }

// 0x00BBGGRR (the settings file's colours) to a screen colour.
uint32_t ScreenColour(int32_t c) {
  // The lowest byte is red: 0x00112233 gives red 0x33, green 0x22, blue 0x11.
  const auto u = static_cast<uint32_t>(c);
  return DaDor::ScreenColor_FromRgb(static_cast<int>(u & 0xFF), static_cast<int>(u >> 8 & 0xFF),
                                    static_cast<int>(u >> 16 & 0xFF));
}

constexpr char kMessageFont[] = "\x82\x6c\x82\x72 \x83\x53\x83\x56\x83\x62\x83\x4e";  // ＭＳ ゴシック
constexpr char kMincho[] = "\x82\x6c\x82\x72 \x96\xbe\x92\xa9";                       // ＭＳ 明朝

}  // namespace

// Everything up to the first return needs no file, so a missing or unreadable layout still leaves
// both texts with a font. Such a window has no sprite and no buttons.
CAdvText::CAdvText(const std::string& layoutPath) : AdvMessageWindow(kPriority) {
  Key = kTaskKey;
  // Matches the initial state kHidden: the window waits half a screen lower, where the closing
  // slide also ends.
  slide_ = HalfScreenHeight();
  const bool mincho = TheConfig && TheConfig->FontType != 0;
  for (CText* t : {&text_, &name_}) {
    t->faceName = mincho ? kMincho : kMessageFont;
    t->fontSize = 24;
    t->linePitch = 33;
    t->lineGap = 16;
    t->maxLineBytes = 44;
  }
  // The name has its edge from the start; the line gets one only when ApplyLayout finds an edge
  // colour.
  name_.edge = true;
  name_.edgeColour = ScreenColour(0);
  // SetupFont comes after the fields are filled in; ApplyLayout and SetFontFace keep the same
  // order when they change them.
  text_.SetupFont();
  name_.SetupFont();
  if (layoutPath.empty()) return;
  TiXmlDocument doc;
  if (!LoadXmlFile(doc, layoutPath)) return;  // the loader reports the file
  const TiXmlElement* window = doc.FirstChildElement("messagewindow");
  if (!window) return;
  if (const char* f = window->Attribute("file")) LoadWindow(f);
  x_ = static_cast<float>(IntAttribute(window, "x"));
  y_ = static_cast<float>(IntAttribute(window, "y"));
  // A width or height of zero or less keeps the text object's own area.
  if (const int w = IntAttribute(window, "width"); w > 0) text_.areaWidth = w;
  if (const int h = IntAttribute(window, "height"); h > 0) text_.areaHeight = h;
  if (const TiXmlElement* face = window->FirstChildElement("facewindow")) {
    FaceX = IntAttribute(face, "x");
    FaceY = IntAttribute(face, "y");
  }
  // The buttons sound as the system's own until messagewindow > button >
  // sound names sounds of their own.
  if (const TiXmlElement* sounds = doc.FirstChildElement("sound")) {
    const TiXmlElement* system = sounds->FirstChildElement("system");
    auto file = [system](const char* name) {
      const TiXmlElement* e = system ? system->FirstChildElement(name) : nullptr;
      return e ? TextAttribute(e, "file") : std::string();
    };
    // Must stay ahead of ReadButtons, which calls SetButtonSounds again when the button row has a
    // sound element. The other way round the system's sounds would replace the window's own.
    SetButtonSounds(file("click"), file("over"), file("cancel"));
  }
  ReadButtons(window, doc.FirstChildElement("dialog"));
}

// Defined here and not in the header, because the header only declares CSystemSound and the
// unique_ptr members need the full type to delete it.
CAdvText::~CAdvText() = default;

// The sprite is returned whatever Load makes of the file. A non-null pointer therefore means that
// a file was named, not that a picture is there; UpdateSliders asks IsLoaded for that.
std::unique_ptr<CSprite> CAdvText::LoadSprite(const std::string& file) {
  auto sprite = std::make_unique<CSprite>();
  sprite->Load(file, {.motionOption = 1, .loop = true});
  return sprite;
}

bool CAdvText::LoadWindow(const std::string& file) {
  window_ = LoadSprite(file);
  return true;
}

// Positions, the name's colour and the line's thickness are taken over as they come. Empty file
// names and sizes out of range leave the earlier value, so a second layout builds on the first.
void CAdvText::ApplyLayout(const MessageWindowLayout& l) {
  plateX_ = l.NameX;
  plateY_ = l.NameY;
  if (!l.NamePlateSprite.empty()) plateSprite_ = LoadSprite(l.NamePlateSprite);
  nameTextX_ = l.NameTextX;
  nameTextY_ = l.NameTextY;
  // Only 1 to 255 counts as a size: a 0 keeps the 24 of the constructor or the size of an earlier
  // layout.
  if (l.NameFontSize >= 1 && l.NameFontSize <= 255) name_.fontSize = l.NameFontSize;
  name_.colour = ScreenColour(l.NameColour);
  name_.SetupFont();
  textX_ = l.TextX;
  textY_ = l.TextY;
  if (l.TextWidth > 0) text_.maxLineBytes = l.TextWidth;
  if (l.FontSize >= 1 && l.FontSize <= 255) text_.fontSize = l.FontSize;
  text_.thickness = l.FontWeight;
  if (l.FontNumber > 0) text_.fontNumber = l.FontNumber;
  // The message font's data file, when the layout names one.
  if (!l.FontFile.empty()) text_.SetFontData(DataPath + l.FontFile, 0);
  // A negative colour means none is given. Edge and shadow are only switched on here, so a later
  // layout without them keeps those of an earlier one.
  if (l.EdgeColour >= 0) {
    text_.edge = true;
    text_.edgeColour = ScreenColour(l.EdgeColour);
  }
  if (l.ShadowColour >= 0) {
    text_.shadow = true;
    text_.shadowColour = ScreenColour(l.ShadowColour);
  }
  text_.SetupFont();
  if (!l.PromptFile.empty()) prompt_ = LoadSprite(l.PromptFile);
  promptX_ = l.PromptX;
  promptY_ = l.PromptY;
}

void CAdvText::ShowMeter(bool shown) {
  if (actions_) actions_->ShowCharacterMeter(shown);
}

// Without system actions the interpreter counts as running, so the window still updates and draws.
bool CAdvText::InterpreterActive() const { return !actions_ || actions_->InterpreterActive(); }

void CAdvText::ResetAutoWait() {
  AutoWait = 0;
  ShowMeter(true);
}

// Opening by the script starts without the old speaker. From kOpening or kOpen only the meter and
// the hidden flag change.
void CAdvText::Open() {
  hiddenByCancel_ = false;  // the script shows the window again itself
  ShowMeter(true);
  switch (state_) {
    // Caught on its way down, the window jumps back to its place without a new slide. The name is
    // cleared here because HideByUser, which may have begun the closing, keeps it.
    case kClosing:
      face_.reset();
      SetNamePlateImage("");
      slide_ = 0;
      state_ = kOpen;
      break;
    case kHidden:
      SetNamePlateImage("");
      frame_ = 0;
      state_ = kOpening;
      break;
    default: break;
  }
}

// Closing in the middle of the opening slide goes straight to kHidden; only an open window slides
// down.
void CAdvText::Close() {
  ShowMeter(false);
  if (state_ == kOpening) {
    state_ = kHidden;
  } else if (state_ == kOpen) {
    SetNamePlateImage("");
    frame_ = 0;
    state_ = kClosing;
  }
}

// Differs from Close in leaving the speaker's name and plate alone, so that Restore can bring back
// the same window.
void CAdvText::HideByUser() {
  ShowMeter(false);
  if (state_ == kOpening) {
    state_ = kHidden;
  } else if (state_ == kOpen) {
    frame_ = 0;
    state_ = kClosing;
  }
}

// The counterpart of HideByUser: face, name and line are untouched, where Open would clear the
// name. A window still closing jumps back; a hidden one slides in again.
void CAdvText::Restore() {
  ShowMeter(true);
  if (state_ == kClosing) {
    slide_ = 0;
    state_ = kOpen;
  } else if (state_ == kHidden) {
    frame_ = 0;
    state_ = kOpening;
  }
}

// An empty message never counts as complete, so no prompt is drawn for it.
bool CAdvText::IsMessageComplete() {
  if (message_.empty()) return false;
  return text_.AllShown();
}

// Takes the time of the last glyph or gaiji in layout order, passing over elements of other kinds
// that may follow it.
int CAdvText::LastRevealTime() const {
  int last = -1;
  for (const TextElement& e : text_.Elements())
    if (e.kind == kTextGlyph || e.kind == kTextGaiji) last = e.revealTime;
  return last;
}

void CAdvText::SetMessage(int32_t colour, const std::string& textSjis) {
  text_.colour = ScreenColour(colour);
  frame_ = 0;
  reveal_ = 0;
  text_.SetText(textSjis);
  text_.speedValue = CurrentMessageSettings().MessageSpeed;
  message_ = textSjis;
  // An empty line also takes the face away.
  if (textSjis.empty()) SetFaceSprite("");
}

// Ends a slide under way too, as frame_ is far beyond kSlideFrames at the next step of the slide.
void CAdvText::RevealAll() {
  if (!message_.empty() && !IsMessageComplete()) TraceSystemScreen("line shown whole");
  frame_ = 9999;
  reveal_ = kRevealAll;
  if (TheMain) TheMain->Input.UsePresses();  // the press that asked for it is used up
}

// An empty name does not touch plateImage_ or plateAlpha_: Update fades the plate picture out from
// there. The name itself goes at once, since Draw skips an empty speaker.
void CAdvText::SetSpeakerName(const std::string& nameSjis) {
  if (nameSjis.empty()) {
    speaker_.clear();
    name_.SetText("");
    plateShown_ = false;
    return;
  }
  plateImage_.reset();
  speaker_ = nameSjis;
  // The name stays on its plate, as far in from the right edge as from the
  // left (cut with an ellipsis); without a plate picture it stands alone.
  const int plateWidth = plateSprite_ ? plateSprite_->GetWidth() : 0;
  // A plate 200 wide with the name at 20 leaves 200 - 20 - 20 = 160. With the name at -10 the
  // right margin is 0, and 200 + 10 = 210 are left.
  if (plateWidth > 1)
    SetTextInBox(name_, nameSjis, plateWidth - nameTextX_ - std::max(nameTextX_, 0), 1, BoxFit::EachLine);
  else
    name_.SetText(nameSjis);
  plateAlpha_ = 1.0f;
  plateShown_ = true;
}

// Clearing the speaker first keeps the two kinds of plate apart: a picture has no name drawn with
// it, and SetSpeakerName drops the picture when a name comes. With an empty file only the clearing
// happens.
void CAdvText::SetNamePlateImage(const std::string& file) {
  SetSpeakerName("");
  if (file.empty()) return;
  plateImage_ = std::make_unique<CSurface>();
  plateImage_->Load(file, {.loop = true});
  plateAlpha_ = 1.0f;
  plateShown_ = true;
}

// The zoom goes back to 1 with each change, so a zoom meant for one face does not carry over; set
// it after this call.
void CAdvText::SetFaceSprite(const std::string& file) {
  face_.reset();
  FaceZoomX = FaceZoomY = 1.0f;
  if (!file.empty()) face_ = LoadSprite(file);
}

// Without a face there is nothing to fail, so the answer is true.
bool CAdvText::SetFaceSkin(const std::string& utf8Name) { return face_ ? face_->SetSkin(utf8Name) : true; }

// A skeleton face animates on its first track; other faces take no animation.
void CAdvText::SetFaceAnimation(const std::string& utf8Name, Repeat repeat) {
  if (CSkeletonSprite* skeleton = face_ ? face_->Skeleton() : nullptr) skeleton->SetAnimation(utf8Name, 0, repeat);
}

void CAdvText::AddFaceAnimation(const std::string& utf8Name, Repeat repeat, float delay) {
  if (CSkeletonSprite* skeleton = face_ ? face_->Skeleton() : nullptr)
    skeleton->AddAnimation(utf8Name, 0, repeat, delay);
}

void CAdvText::LoadWindowParts(const std::string& file) {
  parts_.reset();
  if (!file.empty()) parts_ = LoadSprite(file);
}

bool CAdvText::PKeyHeld() const {
  const CInput* in = CurrentInput();
  return in && (in->Buttons & INPUT_PKEY) != 0;
}

float CAdvText::FaceScreenX() const { return x_ + static_cast<float>(FaceX + FaceOffsetX); }
// Only the vertical position has the slide in it, as the window moves up and down alone.
float CAdvText::FaceScreenY() const { return y_ + static_cast<float>(FaceY + FaceOffsetY) + slide_; }

void CAdvText::Update() {
  // Counts on while P is held, although the slide stands still then: after the key is let go the
  // slide continues where it would have been by that time.
  ++frame_;
  // The face runs on where it is drawn (a skeleton face animates and moves
  // with the window), also while P is held.
  if (face_) face_->Advance(frame_, FaceScreenX(), FaceScreenY(), FaceZoomX, FaceZoomY, 0);
  if (PKeyHeld()) return;
  const float half = HalfScreenHeight();
  const int t = frame_;
  if (state_ == kOpening) {
    // The steps shrink from 30 parts to 1, so the window slows down as it arrives. At t = 10 this
    // is 51 × 10 / 2 = 255 of 465 parts, and at t = 30 it is 31 × 30 / 2 = 465, a slide of 0.
    const int parts = (61 - t) * t / 2;
    slide_ = half * (1.0f - static_cast<float>(parts) / static_cast<float>(kMessageSlideParts));
    if (t >= kSlideFrames) state_ = kOpen;
  } else if (state_ == kClosing) {
    // NOLINTNEXTLINE(bugprone-integer-division): t(t + 1) is even, the half exact
    slide_ = static_cast<float>(t * (t + 1) / 2) * half / static_cast<float>(kMessageSlideParts);
    // The closing runs the other way, with steps growing from 1 to 30. The end position is set
    // outright, because t may be far past 30 after RevealAll.
    if (t >= kSlideFrames) {
      slide_ = half;
      state_ = kHidden;
    }
  }
  // Needed after RevealAll during an opening: t is then about 10000 and the curve above gives a
  // useless position, which this replaces in the same update.
  if (state_ == kOpen && !TheDialogState.Modal) slide_ = 0;

  // The buttons follow the window. While a dialog, the emergency screen or
  // the hidden-window screen is up, or the interpreter is stopped, nothing
  // else runs: no click, no reveal (so no inline sound or shake fires).
  if (buttons_) buttons_->SetOrigin(x_, y_ + slide_);
  // Comes after the slide, so a window hidden by its own question still moves away behind the
  // dialog.
  if (TheDialogState.Modal) return;
  // A cleared plate fades over 20 updates, from 1 in steps of 0.05.
  if (!plateShown_ && plateAlpha_ > 0) plateAlpha_ = std::max(0.0f, plateAlpha_ - 0.05f);
  if (!InterpreterActive() || TheDialogState.DialogOpen) return;
  // Served ahead of TakeInput, so an action asked for by a click in this update is looked at in a
  // later one, when no modal dialog stops the update above.
  if (pending_ != 0) ServePending();
  // Also ahead of TakeInput, so that a drag on a slider can take the decide button out of the
  // input first.
  UpdateSliders();

  const int speed = CurrentMessageSettings().MessageSpeed;
  // Speed 60 adds 3 to the count in each update, speed 10 adds 0.5; above 97 the whole line shows
  // at once.
  reveal_ += static_cast<float>(speed * 5) / 100.0f;
  if (reveal_ >= kRevealAll || speed > 97) reveal_ = kRevealAll;

  TakeInput();
}

void CAdvText::Draw() {
  if (!InterpreterActive()) return;
  // The user's window alpha acts on the window sprite and its parts only; face, text and prompt
  // are drawn in full.
  const float a = static_cast<float>(CurrentMessageSettings().WindowAlpha) / 100.0f;
  const bool pHeld = PKeyHeld();
  const int wx = static_cast<int>(x_);
  const int wy = static_cast<int>(y_ + slide_);
  if (!pHeld && window_) window_->Draw(frame_, wx, wy, a, 1, 1, 0, 0);
  // The skip and auto icons blink also while P is held and in a dramatic line.
  DrawIcons();
  if (face_)
    face_->Draw(frame_, static_cast<int>(FaceScreenX()), static_cast<int>(FaceScreenY()), 1.0f, FaceZoomX, FaceZoomY, 0,
                0);
  if (parts_) {
    // A faint copy down and to the left, then the parts themselves.
    const float px = x_ + static_cast<float>(PartsX), py = y_ + static_cast<float>(PartsY) + slide_;
    parts_->Draw(frame_, static_cast<int>(px - 16), static_cast<int>(py + 16), a * 0.5f, 1, 1, 0, 0);
    // The parts stay stronger than the window: at alpha 0.4 they get 0.6 and their copy 0.2, at
    // 0.8 they are capped at 1 and the copy gets 0.4.
    parts_->Draw(frame_, static_cast<int>(px), static_cast<int>(py), std::min(1.0f, a * 1.5f), 1, 1, 0, 0);
  }
  // Holding P or waiting for a voice leaves out sliders, name, line and prompt. Face and parts are
  // already drawn by now and stay visible.
  if (pHeld || VoiceWait) return;
  DrawSliders();

  const float px = x_ + static_cast<float>(plateX_);
  const float py = y_ + static_cast<float>(plateY_) + slide_;
  if (plateImage_) plateImage_->Draw(px, py, plateAlpha_, 0);
  if (!speaker_.empty()) {
    if (plateSprite_) plateSprite_->Draw(0, static_cast<int>(px), static_cast<int>(py), plateAlpha_, 1, 1, 0, 0);
    // 9999 is beyond the typewriter's range: the name appears whole and only fades with its plate.
    name_.DrawLine(px + static_cast<float>(nameTextX_), py + static_cast<float>(nameTextY_), 9999, plateAlpha_);
  }
  // The count is cut to a whole number, so slow speeds need several updates for one unit of time.
  text_.DrawRevealed(x_ + static_cast<float>(textX_), y_ + static_cast<float>(textY_) + slide_,
                     static_cast<int>(reveal_), 1.0f);
  // Read only after DrawRevealed, which leaves the end position of the text just drawn.
  const int endX = text_.EndX(), endY = text_.EndY();
  if (prompt_ && IsMessageComplete()) {
    // A prompt position of 0, 0 means that the prompt follows the end of the text; any other is a
    // fixed place in the window.
    if (promptX_ == 0 && promptY_ == 0)
      prompt_->Draw(frame_, endX, static_cast<int>(static_cast<float>(endY) + slide_), 1.0f, 1.0f, 1.0f, 0.0f, 0);
    else
      prompt_->Draw(frame_, static_cast<int>(x_ + static_cast<float>(promptX_)),
                    static_cast<int>(y_ + static_cast<float>(promptY_) + slide_), 1.0f, 1.0f, 1.0f, 0.0f, 0);
  }
}

bool CAdvText::ReachOfDraw(const TaskRect& target, TaskDrawReach& reach) {
  reach = TaskDrawReach{};
  reach.bounds = target;
  return true;
}

// What Draw above would show, value for value.
bool CAdvText::DescribeDraw(DrawKey& key) {
  // Returns false as soon as one part cannot be described, since a key that lacks a part would not
  // tell two different pictures apart.
  const bool active = InterpreterActive();
  key.Add(active);
  if (!active) return true;
  const float a = static_cast<float>(CurrentMessageSettings().WindowAlpha) / 100.0f;
  const bool pHeld = PKeyHeld();
  const int wx = static_cast<int>(x_);
  const int wy = static_cast<int>(y_ + slide_);
  key.Add(pHeld);
  // Tags and flags go in for absent parts too, so a window without a part gets another key than
  // one with it.
  key.AddTag(window_.get());
  if (!pHeld && window_ && !window_->DescribeDraw(key, wx, wy, a, 1, 1, 0, 0)) return false;
  if (!DescribeIcons(key)) return false;
  key.AddTag(face_.get());
  if (face_ && !face_->DescribeDraw(key, static_cast<int>(FaceScreenX()), static_cast<int>(FaceScreenY()), 1.0f,
                                    FaceZoomX, FaceZoomY, 0, 0))
    return false;
  key.AddTag(parts_.get());
  if (parts_) {
    const float px = x_ + static_cast<float>(PartsX), py = y_ + static_cast<float>(PartsY) + slide_;
    if (!parts_->DescribeDraw(key, static_cast<int>(px - 16), static_cast<int>(py + 16), a * 0.5f, 1, 1, 0, 0) ||
        !parts_->DescribeDraw(key, static_cast<int>(px), static_cast<int>(py), std::min(1.0f, a * 1.5f), 1, 1, 0, 0))
      return false;
  }
  key.Add(VoiceWait);
  // The same way out as in Draw. Both conditions are in the key by now, so the shortened key
  // cannot be taken for that of a full window.
  if (pHeld || VoiceWait) return true;
  if (!DescribeSliders(key)) return false;

  const float px = x_ + static_cast<float>(plateX_);
  const float py = y_ + static_cast<float>(plateY_) + slide_;
  key.AddTag(plateImage_.get());
  if (plateImage_) {
    key.AddFloat(px);
    key.AddFloat(py);
    key.AddFloat(plateAlpha_);
    if (!plateImage_->DescribePicture(key)) return false;
  }
  key.Add(!speaker_.empty());
  if (!speaker_.empty()) {
    key.AddTag(plateSprite_.get());
    if (plateSprite_ &&
        !plateSprite_->DescribeDraw(key, static_cast<int>(px), static_cast<int>(py), plateAlpha_, 1, 1, 0, 0))
      return false;
    if (!name_.DescribeLine(key, px + static_cast<float>(nameTextX_), py + static_cast<float>(nameTextY_), 9999,
                            plateAlpha_))
      return false;
  }
  if (!text_.DescribeRevealed(key, x_ + static_cast<float>(textX_), y_ + static_cast<float>(textY_) + slide_,
                              static_cast<int>(reveal_), 1.0f))
    return false;
  // The click-wait prompt follows the text's end as the draw above left it
  // (the same text drawn the same way ends at the same place).
  const bool prompt = prompt_ && IsMessageComplete();
  // Whether the prompt shows is part of the key, as completing the line changes the picture even
  // when no further letter appears.
  key.Add(prompt);
  if (!prompt) return true;
  if (promptX_ == 0 && promptY_ == 0)
    return prompt_->DescribeDraw(key, text_.EndX(), static_cast<int>(static_cast<float>(text_.EndY()) + slide_), 1.0f,
                                 1.0f, 1.0f, 0.0f, 0);
  return prompt_->DescribeDraw(key, static_cast<int>(x_ + static_cast<float>(promptX_)),
                               static_cast<int>(y_ + static_cast<float>(promptY_) + slide_), 1.0f, 1.0f, 1.0f, 0.0f, 0);
}

// Changes the face name alone and makes both fonts again; sizes, colours and edges from the layout
// remain. The constructor reads the font setting just once, so a later switch has to come through
// here.
void CAdvText::SetFontFace(const std::string& faceSjis) {
  for (CText* t : {&text_, &name_}) {
    t->faceName = faceSjis;
    t->SetupFont();
  }
}
