// CBacklogWindow: the history of the message lines shown so far. One for the
// whole run (the interpreter makes it through the presentation factory and
// feeds it every line); hidden until opened, it then slides in from the
// right over a darkened screen, lets the player scroll back (wheel, up and
// down keys, the scroll bar's knob), replay the voice of a line with its
// voice button, and closes with the back button, a right click or Esc.
// At most 2,000 lines are kept; dropping the oldest never moves the others,
// each keeps the position it was given when it was added.
#pragma once
#include <cstdint>
#include <deque>
#include <memory>
#include <string>

#include "adv/button_widget.h"
#include "media_objects/sprite.h"
#include "media_objects/text_object.h"
#include "script/presentation_interfaces.h"

class CInput;

// What the window needs of the program around it; the default answers from
// the main object and the program's sound players.
class BacklogServices {
 public:
  virtual ~BacklogServices() = default;
  virtual CInput* Input();
  // The system pause that stops the scenario while the window is open.
  virtual void SetSystemPause(bool on);
  // Replays a line's voice through the voice player (its volume and the
  // character mutes of the user settings apply).
  virtual void PlayVoice(const std::string& file);
  virtual void StopVoice();
  virtual void PlaySound(const std::string& file);
  // Hides the message window while the backlog is open; true when it was
  // opening or open (it comes back on closing only then).
  virtual bool SuspendMessageWindow();
  virtual void ResumeMessageWindow();
};

struct BacklogEntry {
  std::string Voice;
  std::string Name;
  std::string Text;
  int32_t Y = 0;
  int32_t Colour = 0;
};

class CBacklogWindow : public AdvBacklog {
 public:
  static constexpr int kTaskKey = 49;
  static constexpr float kPriority = 5500.0f;
  static constexpr size_t kMaxEntries = 2000;
  static constexpr int kSlideFrames = 30;
  static constexpr int32_t kTopMargin = 64;  // the content height after a clear
  static constexpr int32_t kEntryGap = 16;
  static constexpr int kCancelBit = 0x20;

  // Reads the backlogwindow element of the system settings file at
  // `layoutPath` (an empty path or an unreadable file keeps the defaults).
  // `services` null: the program's own.
  explicit CBacklogWindow(const std::string& layoutPath, std::unique_ptr<BacklogServices> services = nullptr);
  ~CBacklogWindow() override;

  void AddMessage(int32_t colour, const std::string& nameSjis, const std::string& textSjis,
                  const std::string& voiceFile) override;
  void AddText(int32_t colour, const std::string& textSjis) override;
  void Clear() override;
  void Open() override;
  void Close();

  void Update() override;
  void Draw() override;
  // Hidden it draws nothing; shown it is drawn every frame.
  bool DescribeDraw(DrawKey& key) override;
  // Anywhere on the screen, blending its pictures, letters, lines and its dimming over what is
  // there (it copies nothing).
  bool ReachOfDraw(const TaskRect& target, TaskDrawReach& reach) override;

  bool IsVisible() const { return visible_; }
  bool IsClosing() const { return state_ == 1; }
  int WindowX() const { return windowX_; }
  float Dim() const { return dim_; }
  float Alpha() const { return alpha_; }
  const std::deque<BacklogEntry>& Entries() const { return entries_; }
  int32_t ContentHeight() const { return contentHeight_; }
  const ScrollBar& Scroll() const { return bar_; }
  ScrollBar& Scroll() { return bar_; }
  int32_t FontSize() const { return fontSize_; }
  int32_t FontX() const { return fontX_; }
  int32_t MessageX() const { return messageX_; }
  // The voice button of an entry drawn at on-screen y: its box.
  ButtonBox VoiceButtonBox(int32_t screenY) const;
  ButtonBox BackButtonBox() const;
  // The scroll bar's track as a box on the screen.
  ButtonBox TrackBox() const;
  // Dots a wheel notch or an up or down key scrolls.
  int32_t ScrollStep() const { return fontSize_ * 2; }

 private:
  void AddEntry(int32_t colour, const std::string& name, const std::string& text, const std::string& voice);
  void ReadLayout(const std::string& layoutPath);
  void HandleInput(CInput& input);

  std::unique_ptr<BacklogServices> services_;
  bool visible_ = false;
  int state_ = 1;  // 1 closing or hidden, 0 opening or open
  int counter_ = 0;
  int windowX_ = 0;
  float alpha_ = 0.0f;
  float dim_ = 0.0f;
  int32_t fontX_ = 64;
  int32_t fontSize_ = 20;
  int32_t messageX_ = 0;
  bool messageXRead_ = false;  // the layout gave the message x
  // The names' column without a layout: this many font sizes wide (six
  // full-width characters and a space).
  static constexpr int32_t kNameColumnCharacters = 7;
  CText text_;
  std::unique_ptr<CSprite> voiceNormal_, voiceOver_;
  std::unique_ptr<CSprite> backNormal_, backOver_;
  std::unique_ptr<CSprite> barSprite_, knobSprite_, knobOver_;
  std::string openSound_, closeSound_;
  std::string clickSound_;  // the system click, played with a voice replay
  int32_t backX_ = 0, backY_ = 0;
  int32_t barX_ = 0, barY_ = 0, knobDX_ = 0;
  bool draggingKnob_ = false;
  bool windowWasOpen_ = false;
  std::deque<BacklogEntry> entries_;
  int32_t contentHeight_ = kTopMargin;
  ScrollBar bar_;
};
