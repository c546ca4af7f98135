/*
 * Keeps the spoken lines as a deque of entries, shows them in a window that slides in from the
 * right, and turns wheel, keys and mouse into scrolling, voice replay or closing. The constructor
 * sets defaults, lets the layout file override them and then derives the text metrics, so adding
 * lines relies on a finished font setup. Adding a line fixes its vertical place from the running
 * content height; drawing and hit tests subtract the same scroll value from it. Opening and
 * closing just switch the state and notify the services, while the per-frame update moves the
 * slide, the dimming and the fade and reads input when the window is not closing. The box helpers
 * serve both input and drawing, so what lights up is also what reacts.
 */
#include "screens/backlog_window.h"

#include <tinyxml.h>

#include <algorithm>
#include <utility>

#include "adv/system_menu.h"
#include "engine/draw_key.h"
#include "engine/input.h"
#include "engine/main.h"
#include "engine/startup.h"
#include "engine/text_scan.h"
#include "engine/xml_attributes.h"
#include "engine/xml_reader.h"
#include "lib/graphics/draw2d.h"
#include "lib/image/color_format.h"
#include "media_objects/engine_media.h"
#include "media_objects/surface.h"
#include "screens/screen_host.h"

namespace {

// A colour token of the settings file ("#RRGGBB") as 0x00BBGGRR; false when
// the attribute is absent or not a colour.
bool BacklogColourAttribute(const TiXmlElement* e, const char* name, int& out) {
  const char* s = e ? e->Attribute(name) : nullptr;
  if (!s) return false;
  const char* cursor = s;
  int value = 0;
  // A result of 3 is taken as "no colour here"; `out` stays untouched then, so the caller keeps
  // its default.
  if (ParseColorToken(&cursor, value) == 3) return false;
  out = value;
  return true;
}

// Takes 0x00BBGGRR, red in the low byte: 0x0000FF gives red 255, green 0, blue 0.
uint32_t BacklogScreenColour(int32_t c) {
  const auto u = static_cast<uint32_t>(c);
  return DaDor::ScreenColor_FromRgb(static_cast<int>(u & 0xFF), static_cast<int>(u >> 8 & 0xFF),
                                    static_cast<int>(u >> 16 & 0xFF));
}

// Null stands for "no file named" and makes the draw helper skip the picture. A non-null result
// says that a name was given, not that the picture loaded.
std::unique_ptr<CSprite> LoadBacklogSprite(const std::string& file) {
  if (file.empty()) return nullptr;
  auto sprite = std::make_unique<CSprite>();
  sprite->Load(file);
  return sprite;
}

// At least 1, also for a missing picture, so that the boxes and the track height built from it
// never have a size of zero.
int SpriteWidth(const std::unique_ptr<CSprite>& s) { return s ? std::max(1, s->GetWidth()) : 1; }
int SpriteHeight(const std::unique_ptr<CSprite>& s) { return s ? std::max(1, s->GetHeight()) : 1; }

void DrawBacklogSprite(const std::unique_ptr<CSprite>& s, int x, int y, float alpha) {
  if (s) s->Draw(0, x, y, alpha, 1.0f, 1.0f, 0.0f, EngineBlendMode{});
}

constexpr char kBacklogMincho[] = "\x8c\xb9\x89\x66\x83\x89\x83\x65\x83\x7e\x83\x93";  // 源暎ラテミン

}  // namespace

// ---------------------------------------------------------------------------
// The program's services

CInput* BacklogServices::Input() { return TheMain ? &TheMain->Input : nullptr; }

void BacklogServices::SetSystemPause(bool on) {
  if (TheMain) TheMain->SystemScreenOpen = on ? 1 : 0;
}

void BacklogServices::PlayVoice(const std::string& file) { TheMediaObjects().Sounds().PlayVoice(file); }

void BacklogServices::StopVoice() { TheMediaObjects().Sounds().StopVoice(); }

void BacklogServices::PlaySound(const std::string& file) {
  if (!file.empty()) TheMediaObjects().Sounds().PlaySystemSound(file);
}

// Without a script screen host the answer is false, and Close() then has nothing to bring back.
bool BacklogServices::SuspendMessageWindow() {
  return TheScriptScreenHost && TheScriptScreenHost->SuspendMessageWindow();
}

void BacklogServices::ResumeMessageWindow() {
  if (TheScriptScreenHost) TheScriptScreenHost->ResumeMessageWindow();
}

// ---------------------------------------------------------------------------
// The window

CBacklogWindow::CBacklogWindow(const std::string& layoutPath, std::unique_ptr<BacklogServices> services)
    : AdvBacklog(kPriority), services_(services ? std::move(services) : std::make_unique<BacklogServices>()) {
  Key = kTaskKey;
  text_.faceName = kBacklogMincho;
  text_.fontType = 2;
  text_.fontSize = fontSize_;
  text_.maxLineBytes = 60;
  text_.colour = BacklogScreenColour(0xFFFFFF);
  // Defaults for a layout without a scroll bar: the bar stands 24 dots from the right edge and
  // runs the full screen height. ReadLayout() may replace the place and the track, but the view
  // stays the screen height.
  const int w = GameScreenWidth(), h = GameScreenHeight();
  barX_ = w - 24;
  barY_ = 0;
  bar_.Track = h;
  bar_.View = h;
  ReadLayout(layoutPath);
  // Without a layout's message x the text starts beside the names, which
  // get room for six full-width characters.
  if (!messageXRead_) messageX_ = fontSize_ * kNameColumnCharacters;
  // Set again because the layout may have changed the size. The pitch leaves room for ruby above a
  // row: size 20 gives 20 + int(20 * 0.6 + 2) = 34 dots. AddEntry() uses the same sum for its
  // rows, so change both together.
  text_.fontSize = fontSize_;
  text_.linePitch = fontSize_ + static_cast<int>(fontSize_ * 0.6f + 2);
  text_.SetupFont();
  Clear();
}

// A voice replayed from here must not outlive the window, even when the window goes without having
// been closed.
CBacklogWindow::~CBacklogWindow() {
  if (services_) services_->StopVoice();
}

// Reads the settings in place over the constructor's defaults; an absent element leaves its group
// of fields as it was. The click sound is read before the backlogwindow element is looked for, so
// it is found even in a file without that element.
void CBacklogWindow::ReadLayout(const std::string& layoutPath) {
  if (layoutPath.empty()) return;
  TiXmlDocument doc;
  if (!LoadXmlFile(doc, layoutPath)) return;  // the loader reports the file
  // The interpreter's system click (sound > system > click), which a voice
  // replay plays.
  if (const TiXmlElement* sound = doc.FirstChildElement("sound"))
    if (const TiXmlElement* system = sound->FirstChildElement("system"))
      clickSound_ = TextAttribute(system->FirstChildElement("click"), "file");
  const TiXmlElement* window = doc.FirstChildElement("backlogwindow");
  if (!window) return;
  if (const TiXmlElement* font = window->FirstChildElement("font")) {
    fontX_ = IntAttribute(font, "x", fontX_);
    // Presence is recorded apart from the value, so a layout that asks for 0 gets 0 and not the
    // constructor's column of 7 font sizes (140 dots at size 20).
    if (font->Attribute("messagex")) {
      messageX_ = IntAttribute(font, "messagex", messageX_);
      messageXRead_ = true;
    }
    if (const int words = IntAttribute(font, "words"); words > 0) text_.maxLineBytes = words;
    // A size outside 1 to 255 is ignored and the earlier one stays. It goes into fontSize_ first;
    // the constructor hands it to text_ after the layout is read.
    if (const int size = IntAttribute(font, "size"); size >= 1 && size <= 255) fontSize_ = size;
    int c = 0;
    if (BacklogColourAttribute(font, "color", c)) text_.colour = BacklogScreenColour(c);
    // Naming a valid edge colour is what switches the edge on; the shadow below works the same
    // way.
    if (BacklogColourAttribute(font, "edgecolor", c)) {
      text_.edgeColour = BacklogScreenColour(c);
      text_.edge = true;
    }
    if (BacklogColourAttribute(font, "shadowcolor", c)) {
      text_.shadowColour = BacklogScreenColour(c);
      text_.shadow = true;
    }
    if (const std::string f = TextAttribute(font, "file"); !f.empty()) text_.SetFontData(DataPath + f, 0);
  }
  if (const TiXmlElement* button = window->FirstChildElement("button")) {
    const TiXmlElement* voice = button->FirstChildElement("voiceswitch");
    voiceNormal_ = LoadBacklogSprite(TextAttribute(voice, "normal"));
    voiceOver_ = LoadBacklogSprite(TextAttribute(voice, "over"));
  }
  if (const TiXmlElement* sound = window->FirstChildElement("sound")) {
    openSound_ = TextAttribute(sound, "open");
    closeSound_ = TextAttribute(sound, "close");
  }
  if (const TiXmlElement* back = window->FirstChildElement("back")) {
    backX_ = IntAttribute(back, "x");
    backY_ = IntAttribute(back, "y");
    backNormal_ = LoadBacklogSprite(TextAttribute(back, "file"));
    backOver_ = LoadBacklogSprite(TextAttribute(back, "over"));
  }
  if (const TiXmlElement* sb = window->FirstChildElement("scrollbar")) {
    barX_ = IntAttribute(sb, "x", barX_);
    barY_ = IntAttribute(sb, "y", barY_);
    knobDX_ = IntAttribute(sb, "buttonx");
    // A negative cap is raised to 0.
    bar_.Cap = std::max(0, IntAttribute(sb, "buttony"));
    barSprite_ = LoadBacklogSprite(TextAttribute(sb, "file"));
    knobSprite_ = LoadBacklogSprite(TextAttribute(sb, "bar"));
    knobOver_ = LoadBacklogSprite(TextAttribute(sb, "barover"));
    // With a bar picture the knob's track is as long as the picture; without one it keeps the
    // screen height.
    if (barSprite_) bar_.Track = SpriteHeight(barSprite_);
  }
}

void CBacklogWindow::AddMessage(int32_t colour, const std::string& nameSjis, const std::string& textSjis,
                                const std::string& voiceFile) {
  AddEntry(colour, nameSjis, textSjis, voiceFile);
}

void CBacklogWindow::AddText(int32_t colour, const std::string& textSjis) { AddEntry(colour, "", textSjis, ""); }

// Gives the line its fixed place and grows the content by its laid-out height. At size 20 a line
// of two rows takes (20 + 14) * 2 + 16 = 84 dots, so after a clear the first entry stands at 64
// and the next at 148.
void CBacklogWindow::AddEntry(int32_t colour, const std::string& name, const std::string& text,
                              const std::string& voice) {
  BacklogEntry e;
  e.Voice = voice;
  e.Name = name;
  e.Text = text;
  e.Y = contentHeight_;
  e.Colour = colour;
  entries_.push_back(std::move(e));
  // Lay the line out once to count its rows.
  text_.SetText(text);
  // 9999 lets the layout run through the whole text, after which the index of the last row tells
  // how many rows there are. An empty text still counts as one row.
  text_.AdvanceLine(9999);
  const int rows = std::max(1, text_.LineIndex() + 1);
  const int ruby = static_cast<int>(static_cast<float>(fontSize_) * 0.6f + 2.0f);
  contentHeight_ += (fontSize_ + ruby) * rows + kEntryGap;
  bar_.Extent = contentHeight_;
  // Set past the end on purpose: Clamp() brings it back to the largest scroll, so a new line
  // leaves the history showing its newest end.
  bar_.Scroll = static_cast<float>(contentHeight_);
  bar_.Clamp();
  // The content height is not reduced here, because the remaining entries keep the Y values that
  // were counted from it.
  if (entries_.size() > kMaxEntries) entries_.pop_front();
}

void CBacklogWindow::Clear() {
  entries_.clear();
  contentHeight_ = kTopMargin;
  bar_.Extent = contentHeight_;
  bar_.Scroll = 0;
}

// Does nothing when already opening or open, but a window still sliding out can be opened again,
// and the slide then starts over from the right edge. Whether the message window was up is
// remembered for Close().
void CBacklogWindow::Open() {
  if (visible_ && state_ == 0) return;
  visible_ = true;
  state_ = 0;
  counter_ = 0;
  draggingKnob_ = false;
  windowWasOpen_ = services_->SuspendMessageWindow();
  services_->SetSystemPause(true);
  services_->PlaySound(openSound_);
  TraceSystemScreen("backlog opened");
}

// State 1 covers both closing and hidden, so a second call neither plays the sound nor resumes
// anything twice. The pause ends and the message window returns at the start of the slide;
// visible_ stays set until Update() has finished it.
void CBacklogWindow::Close() {
  if (state_ == 1) return;
  state_ = 1;
  counter_ = 0;
  draggingKnob_ = false;
  services_->SetSystemPause(false);
  if (windowWasOpen_) services_->ResumeMessageWindow();
  windowWasOpen_ = false;
  services_->PlaySound(closeSound_);
  TraceSystemScreen("backlog closed");
}

// The button sits left of the names with a gap of 8 dots: fontX_ 64 and a picture 32 wide put it
// at x = 24 once the window is fully in. It moves along with windowX_ during the slide.
ButtonBox CBacklogWindow::VoiceButtonBox(int32_t screenY) const {
  ButtonBox b;
  b.Width = SpriteWidth(voiceNormal_);
  b.Height = SpriteHeight(voiceNormal_);
  b.X = static_cast<float>(fontX_ + windowX_ - b.Width - 8);
  b.Y = static_cast<float>(screenY);
  return b;
}

ButtonBox CBacklogWindow::BackButtonBox() const {
  ButtonBox b;
  b.Width = SpriteWidth(backNormal_);
  b.Height = SpriteHeight(backNormal_);
  b.X = static_cast<float>(backX_ + windowX_);
  b.Y = static_cast<float>(backY_);
  b.Fixed = true;
  return b;
}

// The box is as wide as the bar or the shifted knob, whichever is wider, with a minimum of 16 dots
// so that a thin or missing picture can still be grabbed. One dot is added on each side: without
// pictures and with no knob shift it is 18 wide.
ButtonBox CBacklogWindow::TrackBox() const {
  ButtonBox b;
  b.Width = std::max(SpriteWidth(barSprite_), std::max(16, SpriteWidth(knobSprite_) + knobDX_));
  b.Height = std::max(1, bar_.Track);
  b.X = static_cast<float>(barX_ + windowX_ - 1);
  b.Y = static_cast<float>(barY_ - 1);
  b.Height += 2;
  b.Width += 2;
  b.Fixed = true;
  return b;
}

void CBacklogWindow::Update() {
  if (!visible_) return;
  const int w = GameScreenWidth();
  // Stops at kSlideFrames, so an open window stays at its final position however long it is shown.
  counter_ = std::min(counter_ + 1, kSlideFrames);
  const float c = static_cast<float>(counter_);
  if (state_ == 0) {
    // Slows down as it arrives. (61 - c) * c / 2 is 30 after the first frame and 465 at c = 30, so
    // the window moves by 30/465 of the width first and by 1/465 last, ending at 0.
    windowX_ = static_cast<int>((61.0f - c) * c / 2.0f * static_cast<float>(-w) / 465.0f + static_cast<float>(w));
    dim_ = 0.7f * c / 30.0f;
    alpha_ = c / 30.0f;
  } else {
    // The same path speeding up: c * (c + 1) / 2 goes 1, 3, 6 and so on to 465, which puts the
    // window a full screen width to the right.
    windowX_ = static_cast<int>(c * (c + 1.0f) / 2.0f * static_cast<float>(w) / 465.0f);
    dim_ = 0.7f - 0.7f * c / 30.0f;
    alpha_ = 1.0f - c / 30.0f;
    // Only now is the window hidden and a replayed voice cut; until then the voice goes on through
    // the slide.
    if (counter_ >= kSlideFrames) {
      visible_ = false;
      services_->StopVoice();
    }
    return;  // a closing window takes no input
  }
  if (CInput* input = services_->Input()) HandleInput(*input);
}

void CBacklogWindow::HandleInput(CInput& input) {
  // Cancel (right click, Escape, X, the pad's cancel button) and Backspace
  // close the window, as does the wheel turned down at the end of the
  // history: a layout without a back button never keeps the player here.
  const bool atEnd = bar_.Scroll >= static_cast<float>(bar_.MaxScroll());
  if (input.Pressed(kCancelBit) || input.IsKeyPressed(KeyCode::Backspace) || (input.Wheel < 0 && atEnd)) {
    Close();
    return;
  }
  const int mx = input.MouseX, my = input.MouseY;
  const bool decide = input.IsDecidePressed();
  if (decide && ButtonHitTest(BackButtonBox(), 0, 0, 0, mx, my)) {
    Close();
    return;
  }
  // Scrolling: the wheel and the up and down keys by a step, the knob by drag.
  const float step = static_cast<float>(ScrollStep());
  if (input.Wheel > 0 || input.IsUpPressed()) bar_.Scroll -= step;
  if (input.Wheel < 0 || input.Pressed(INPUT_DOWN)) bar_.Scroll += step;
  bar_.Clamp();
  const ButtonBox track = TrackBox();
  // A press anywhere on the track starts the drag and brings the knob there at once. The drag then
  // follows the mouse height alone, so the pointer may wander off the bar sideways.
  if (decide && ButtonHitTest(track, 0, 0, 0, mx, my)) draggingKnob_ = true;
  // The `!decide` keeps the drag for the update in which it began, even when the mouse button is
  // already up again.
  if (draggingKnob_ && (input.MouseButtons & 1) == 0 && !decide) draggingKnob_ = false;
  if (draggingKnob_) bar_.DragKnobTo(my - barY_);
  // Voice replay.
  const int h = GameScreenHeight();
  const int scroll = static_cast<int>(bar_.Scroll);
  for (const BacklogEntry& e : entries_) {
    const int y = e.Y - scroll;
    if (y < -255 || y > h - 1 || e.Voice.empty()) continue;
    if (!ButtonHitTest(VoiceButtonBox(y), 0, 0, 0, mx, my)) continue;
    if (TheMain) TheMain->MouseCursor.State = 2;
    if (decide) {
      services_->PlayVoice(e.Voice);
      services_->PlaySound(clickSound_);
      // One press replays one voice. Mere hovering does not stop the loop.
      break;
    }
  }
}

bool CBacklogWindow::ReachOfDraw(const TaskRect& target, TaskDrawReach& reach) {
  reach = TaskDrawReach{};
  reach.bounds = target;
  return true;
}

bool CBacklogWindow::DescribeDraw(DrawKey& key) {
  (void)key;
  // True with an empty key says that a hidden window shows nothing. False while it is shown means
  // its picture is not described, so it has to be drawn.
  return !visible_;
}

void CBacklogWindow::Draw() {
  if (!visible_) return;
  const int w = GameScreenWidth(), h = GameScreenHeight();
  if (dim_ > 0) DrawScreenOverlay(BacklogScreenColour(0), std::min(dim_, 1.0f));
  const CInput* input = services_->Input();
  // Without input the pointer counts as lying at (-1, -1).
  const int mx = input ? input->MouseX : -1, my = input ? input->MouseY : -1;
  const int scroll = static_cast<int>(bar_.Scroll);
  const uint32_t white = BacklogScreenColour(0xFFFFFF);
  for (size_t i = 0; i < entries_.size(); ++i) {
    const BacklogEntry& e = entries_[i];
    const int y = e.Y - scroll;
    if (y <= -256 || y >= h) continue;
    // One CText serves the names and texts of the whole history, so colour and text must be set
    // before each draw.
    text_.colour = BacklogScreenColour(e.Colour);
    if (!e.Name.empty()) {
      text_.SetText(e.Name);
      text_.DrawLine(static_cast<float>(fontX_ + windowX_), static_cast<float>(y), 9999, alpha_);
    }
    text_.SetText(e.Text);
    text_.DrawLine(static_cast<float>(fontX_ + windowX_ + messageX_), static_cast<float>(y), 9999, 1.0f);
    // A dashed line, 8 dots on and 8 off, at the top of the 16-dot gap between two entries. The
    // first entry has nothing above it to be parted from.
    if (i > 0 && alpha_ > 0)
      for (int k = 0; k < w; k += 16) DaDor::Draw2D_Line(k, y - 16, k + 8, y - 16, white, 1);
    if (!e.Voice.empty()) {
      const ButtonBox b = VoiceButtonBox(y);
      const bool over = ButtonHitTest(b, 0, 0, 0, mx, my);
      DrawBacklogSprite(over && voiceOver_ ? voiceOver_ : voiceNormal_, static_cast<int>(b.X), y, alpha_);
    }
  }
  const ButtonBox back = BackButtonBox();
  DrawBacklogSprite(ButtonHitTest(back, 0, 0, 0, mx, my) && backOver_ ? backOver_ : backNormal_,
                    static_cast<int>(back.X), static_cast<int>(back.Y), alpha_);
  DrawBacklogSprite(barSprite_, barX_ + windowX_, barY_, alpha_);
  // KnobOffset() gives the knob's middle, hence half the height is taken off. The plain knob's
  // height serves for both pictures, so the knob does not jump when a drag swaps them.
  DrawBacklogSprite(draggingKnob_ && knobOver_ ? knobOver_ : knobSprite_, barX_ + windowX_ + knobDX_,
                    barY_ + bar_.KnobOffset() - SpriteHeight(knobSprite_) / 2, alpha_);
}
