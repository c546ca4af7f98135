// The clickable pictures of the system screens and the group controller
// that runs them.
//
// CButton is one picture button (normal, over and selected picture, hover
// icon, mark, title, description panel) that fades in over 15 frames, glows
// or lifts while hovered and fades out over 30 frames when its group closes;
// CVolumeButton2 and CVVolumeButton turn it into a horizontal or vertical
// slider. Buttons never stand alone: each lives in one of the 500 slots of a
// CSpriteButtonCtrl, which decides every frame which one is hovered (mouse,
// or the keyboard and pad focus), reports a click in its Selection field
// (the owner polls and clears it), scrolls its content and closes the whole
// group after a decision unless told otherwise. A press counts from the
// group's first update (while it fades in too): the press that picks is
// the group's (CInput::TakePresses), and only the presses read in the walk
// of updates that made it, which came before it, are not its own.
//
// Every alpha handed to a draw stays in 0..1, every division checks its
// denominator, the keyboard focus only ever rests on a filled slot, and a
// task that deletes itself returns at once.
//
// A group holds what it shows: the buttons and decorations of one group
// share one copy of each still picture, and decorations of a scrolled row
// (a save card's texts and thumbnail) can be made only while the row is in
// view. The buttons and the group describe their draws and say what their
// draws reach, so that a group that stands still costs no drawing and a
// frame where one button glows is drawn only there.
#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/button_focus.h"
#include "engine/button_state.h"
#include "engine/button_text.h"
#include "engine/task.h"
#include "media_objects/sprite.h"
#include "media_objects/surface.h"
#include "media_objects/text_fit.h"
#include "media_objects/text_object.h"

class CInput;
class CSpriteButtonCtrl;
class TiXmlElement;

// Set while a slider follows the mouse (the owner of the drag clears it).
inline bool SliderDragActive = false;

class CButton : public Task {
 public:
  static constexpr float kPriority = 7000.0f;
  static constexpr int kTaskKey = 1;
  static constexpr int kAppearFrames = 15;
  static constexpr int kVanishFrames = 30;
  static constexpr int kPanelFrames = 15;
  enum State { kNormal = 0, kOver = 1, kChosen = 2, kClosing = 3 };

  CButton(float x, float y, CSpriteButtonCtrl* owner);
  ~CButton() override;

  void Update() override;
  void Draw() override;
  // What the next Draw shows (false while it would change the button's own
  // state: a lift or a description panel on its way) and where: its
  // pictures and the keys' ring, the whole target when it shows a text.
  bool DescribeDraw(DrawKey& key) override;
  bool ReachOfDraw(const TaskRect& target, TaskDrawReach& reach) override;

  // Position and size on the screen.
  float BaseX() const;
  float BaseY() const;
  virtual float GetScreenX() const;
  virtual float GetScreenY() const;
  virtual int GetImageWidth() const;
  virtual int GetImageHeight() const;
  // Slider value (plain buttons: 0 and nothing).
  virtual float GetValue() const { return 0.0f; }
  virtual void SetValue(float) {}
  virtual void SetMax(float) {}
  virtual void AddValue(float) {}
  virtual void Drag(int, int) {}

  void Enable() { Enabled = true; }
  void Disable() { Enabled = false; }
  void SetMargin(int margin) { Margin = margin; }
  void SetImages(const std::string& normal, const std::string& over);
  void SetSelectedImage(const std::string& normal, const std::string& over, const std::string& selected);
  void SetImage(const std::string& file);
  void SetFillImage(const std::string& file);
  void SetTitle(int x, int y, int size, int32_t colour, TextEdge edge, TextPlace place, const std::string& textSjis);
  void SetDescription(int dx, int dy, int size, int32_t colour, TextEdge edge, const std::string& textSjis);
  void SetDescriptionTitle(int dx, int dy, int size, int32_t colour, TextEdge edge, const std::string& textSjis);
  // The description panel's place on the screen and its picture.
  void SetDescriptionBack(int x, int y, const std::string& file);
  // A picture drawn at (x, y) of the button.
  void SetMark(int x, int y, const std::string& file);
  // The hover icon: drawn at (x, y) of the button while it is hovered
  // (state 1); the old one goes.
  void SetIcon(const std::string& file, int x, int y);
  const CSprite* Icon() const { return icon_.get(); }
  void SetExtraText(int x, int y, int size, int32_t colour, TextEdge edge, TextPlace place,
                    const std::string& textSjis);
  // A size for a button without pictures (tests, invisible hit areas).
  void SetImageSize(int width, int height) {
    sizeW_ = width;
    sizeH_ = height;
  }

  // True when (x, y) lies strictly inside the button (stored as Hovered).
  bool HitTest(int x, int y);

  // The owner's writes: a state change restarts the frame counter on
  // entering 1, 2 or 3; closing also starts the fade-out.
  void SetState(int state);
  void StartClosing();
  // The controller went first: the button goes at its next update.
  void DetachOwner() { owner_ = nullptr; }
  CSpriteButtonCtrl* Owner() const { return owner_; }

  const std::string& TitleText() const { return titleText_; }
  int TitleSize() const { return title_.fontSize; }
  // The title's place on the picture and its face (tests).
  int TitleX() const { return titleX_; }
  int TitleY() const { return titleY_; }
  const std::string& TitleFace() const { return title_.faceName; }
  int PanelState() const { return panelState_; }
  // The description panel's x this frame (W the game screen width).
  int PanelX(int screenWidth) const;

  int ImageOffsetX = 0, ImageOffsetY = 0;
  int FrameCounter = 0;
  int AnimCounter = 0;
  float X, Y;
  float LiftX = 0, LiftY = 0;
  bool Hovered = false;
  int StateValue = kNormal;
  float Alpha = 1.0f;  // kept in 0..1
  bool Appearing = true;
  bool Disappearing = false;
  bool Selectable = true;  // a disabled button is drawn at half strength and takes no click
  bool Centred = false;
  bool Toggled = false;
  bool FrameFlag = true;
  int HitInset = 0;
  bool Enabled = true;
  int Margin = 0;
  bool Fixed = false;
  bool Dragging = false;
  bool Slider = false;
  // Flying in: the button is drawn (and hit) MoveCounter / MoveFrames of
  // (MoveX, MoveY) away from its place; the counter falls by one each
  // update. Floating: it bobs up and down by up to kFloatHeight dots once
  // every kFloatFrames frames, its swing starting at FloatPhase.
  static constexpr int kFloatFrames = 200;
  static constexpr float kFloatHeight = 4.0f;
  int MoveCounter = 0, MoveFrames = 0;
  float MoveX = 0, MoveY = 0;
  bool Floating = false;
  int FloatPhase = 0;

 protected:
  // The drawing point (base point minus the lift) and the alpha drawn.
  float DrawAlpha() const;
  CSprite* Normal() const { return normal_.get(); }
  CSprite* OverImage() const { return over_.get(); }
  CSprite* SelectedImage() const { return selected_.get(); }
  CSprite* FillImage() const { return fill_.get(); }
  CText extraText_;
  bool extraOn_ = false;
  int extraX_ = 0, extraY_ = 0;
  float reveal_ = 0;

  // The keys' light around the button drawn at (x, y), when the keys (not
  // the pointer) light it.
  void DrawKeyRing(float x, float y) const;
  bool KeyRingShown() const;
  void DescribeKeyRing(DrawKey& key, float x, float y) const;
  // Whether the button draws anything at all, and the rectangle of its
  // pictures and ring drawn at (x, y) (a centred one about that point);
  // `onlyPaints` false when a picture's draw does more than paint.
  bool Drawn() const;
  TaskRect PictureReach(float x, float y, bool& onlyPaints) const;
  // The picture shown now (and whether the over picture glows on it), and
  // the glow's strength at the draw's alpha.
  CSprite* ShownImage(bool& glow) const;
  float Light(float alpha) const;
  // The next draw leaves the lift and the panel as they are.
  bool LiftSteady() const;
  bool PanelSteady() const;

 private:
  void DrawPanel();
  // The panel's state and counter after the next DrawPanel.
  void NextPanel(int& state, int& counter) const;
  // A picture of the file: the owner's shared one, else one of its own.
  std::shared_ptr<CSprite> LoadPicture(const std::string& file) const;

  // The fly-in's and the float's offset this frame.
  float FlightX() const;
  float FlightY() const;

  CSpriteButtonCtrl* owner_;
  int floatClock_ = 0;
  std::shared_ptr<CSprite> normal_, over_, selected_, fill_, mark_, panelBack_, icon_;
  int markX_ = 0, markY_ = 0;
  int iconX_ = 0, iconY_ = 0;
  int sizeW_ = 0, sizeH_ = 0;
  CText title_;
  std::string titleText_;
  int titleX_ = 0, titleY_ = 0;
  bool titleShown_ = false;
  CText description_, descriptionTitle_;
  int descX_ = 0, descY_ = 0, descTitleX_ = 0, descTitleY_ = 0;
  int panelX_ = 0, panelY_ = 0, panelCounter_ = 0, panelState_ = 0;
};

// A slider's value, kept in 0..maximum (0 with no maximum); the value it
// shows is SliderShownValue's.
class CSliderButton : public CButton {
 public:
  CSliderButton(float x, float y, CSpriteButtonCtrl* owner);
  float GetValue() const override;
  void SetValue(float v) override;
  void SetMax(float v) override { max_ = v; }
  void AddValue(float d) override { SetValue(value_ + d); }
  float RawValue() const { return value_; }

 protected:
  float value_ = 50.0f, max_ = 100.0f;
};

// Horizontal slider: the bar, the fill cut at the value, the knob, and the
// value as a percentage.
class CVolumeButton2 : public CSliderButton {
 public:
  CVolumeButton2(float x, float y, CSpriteButtonCtrl* owner);
  void Draw() override;
  bool DescribeDraw(DrawKey& key) override;
  void SetValue(float v) override;
  void Drag(int mx, int my) override;
  const std::string& Label() const { return label_; }

 private:
  std::string label_;
  CText labelText_;
};

// Vertical slider: fill and knob measured from the top.
class CVVolumeButton : public CSliderButton {
 public:
  CVVolumeButton(float x, float y, CSpriteButtonCtrl* owner);
  void Draw() override;
  bool DescribeDraw(DrawKey& key) override;
  void Drag(int mx, int my) override;
};

// The value a slider shows: 0 below 2, the maximum above maximum - 3.
float SliderShownValue(float value, float maximum);

class CSpriteButtonCtrl : public Task {
 public:
  static constexpr int kSlots = 500;
  static constexpr float kPriority = 7000.0f;
  static constexpr int kTaskKey = 1;
  static constexpr int kFadeFrames = 30;
  static constexpr int kFadeEndFrames = 50;
  static constexpr int kCloseCountdown = 120;
  static constexpr int kScrollMargin = 120;

  explicit CSpriteButtonCtrl(float priority = kPriority);
  ~CSpriteButtonCtrl() override;

  void Update() override;
  void Draw() override;
  bool DescribeDraw(DrawKey& key) override;
  bool ReachOfDraw(const TaskRect& target, TaskDrawReach& reach) override;

  // Whether the group's frame picture is drawn over a one-picture button.
  enum class Frame : bool { None, Drawn };

  // Adding replaces (deletes) the button in the slot and raises the content
  // extent to the button's y. Null for a slot outside 0..499 or when the
  // task pool is empty.
  CButton* AddButton(int index, const std::string& normal, const std::string& over, float x, float y,
                     ButtonState state);
  CButton* AddImageButton(int index, const std::string& file, float x, float y, ButtonState state, Frame frame);
  // A button with a picture of its own for a lit (toggled) rest.
  CButton* AddButton3(int index, const std::string& normal, const std::string& over, const std::string& selected,
                      float x, float y, ButtonState state);
  CButton* AddSlider(int index, const std::string& track, const std::string& knob, float x, float y, ButtonState state);
  CButton* AddVSlider(int index, const std::string& track, const std::string& knob, const std::string& fill, float x,
                      float y, ButtonState state);
  // An enabled button from the child element's "x", "y", "file", "over"
  // (absent child: nothing); it scrolls with the content.
  CButton* AddButtonFromXml(const TiXmlElement* parent, const char* child, int index);
  void AddSprite(int x, int y, const std::string& file);
  // A decoration picture drawn into the rectangle; `dataFolder` false reads
  // `file` as a path of the host (a save's thumbnail in the save folder).
  void AddStretchedSprite(int x, int y, int width, int height, const std::string& file, bool dataFolder = true);
  // A label in the message font (edge off, area 1024 x 576) that breaks
  // past `lineBytes` and stops after `lines` lines (0: no limit).
  void AddWrappedLabel(int x, int y, int lineBytes, int lines, int size, int32_t colour, const std::string& textSjis);
  // A label kept inside a box `boxWidth` dots across and `lines` lines deep:
  // broken at blanks and line feeds, the last line cut with an ellipsis
  // when the text runs on (media_objects/text_fit.h).
  void AddBoxedLabel(int x, int y, int boxWidth, int lines, int size, int32_t colour, const std::string& textSjis,
                     BoxFit fit);
  // A row of the scrolled content (content y top..bottom, as ContentExtent)
  // whose decorations and buttons `make` adds (AddSprite, AddStretchedSprite,
  // the labels, AddButton) only while the row lies on the screen: after
  // every scroll the rows coming into view are made (their buttons shown at
  // once once the group has come up) and those more than a screen away go
  // with their buttons. `make` keeps its own copies of what it needs (the
  // group may outlive its owner) and adds no row. The rows stay until
  // ClearRows.
  void AddRow(int top, int bottom, std::function<void()> make);
  void ClearRows();
  // Makes and drops rows for the scroll as it is now (the group does this
  // itself after its update; an owner that set ScrollY calls it).
  void ShowRowsInView();

  // The still picture of the file that the group's buttons and decorations
  // share (loaded at its first use, kept while the group lives); a sprite
  // of its own for anything that steps as it is drawn (profile sprites,
  // skeletons, movies), and null for an empty name.
  std::shared_ptr<CSprite> Picture(const std::string& file);
  size_t LabelCount() const { return labels_.size(); }
  const CText* LabelText(size_t i) const { return i < labels_.size() ? labels_[i].Text.get() : nullptr; }
  size_t StretchedCount() const { return stretched_.size(); }
  const CSurface* StretchedSurface(size_t i) const {
    return i < stretched_.size() ? stretched_[i].Surface.get() : nullptr;
  }

  CButton* Button(int index) const;
  // Deletes the button in the slot at once (nothing for an empty slot).
  void RemoveButton(int index);
  void SetButtonPosition(int index, int x, int y);
  void SetButtonValue(int index, float value);
  float GetButtonValue(int index) const;
  void SetButtonText(int index, int x, int y, int size, int32_t colour, TextEdge edge, TextPlace place,
                     const std::string& textSjis);
  void SetButtonFillImage(int index, const std::string& file);
  // The slot's hover icon (CButton::SetIcon).
  void SetButtonIcon(int index, const std::string& file, int x, int y);
  // A slider's empty length at each end of its bar (CButton::Margin).
  void SetButtonMargin(int index, int margin);
  // The slot's button neither updates, draws nor hits until enabled again.
  void DisableButton(int index);
  // Every button, those in the slots now and those added later, hits only
  // kHitMargin dots inside its picture's edges.
  static constexpr int kHitMargin = 8;
  void SetHitMargins();
  // Whether the slot's button (any button) is under the mouse now; false
  // for an empty slot.
  bool IsButtonHit(int index);
  bool IsAnyButtonHit();
  // The picture under the decorations, drawn at the origin less the
  // scroll; the origin becomes (x, y).
  void SetBackground(float x, float y, const std::string& file);
  const CSurface* Background() const { return background_.get(); }
  void SetScrollbar(int barX, int barY, int knobDX, int cap, const std::string& track, const std::string& knob,
                    const std::string& knobOver);
  void SetFrameImage(const std::string& file);
  // The controller, then every button, to that priority.
  void SetAllPriority(float priority);
  // Cancel sound; every button fades out; the controller follows.
  void Close();
  // Every button deleted at once; the controller fades out.
  void Clear();

  // The input read (null: the main object's).
  void SetInput(CInput* input) { input_ = input; }
  // A pointer the controller clears when it is deleted, so that its one
  // owner never deletes it twice nor reads it after it went.
  void SetOwnerLink(CSpriteButtonCtrl** link) { ownerLink_ = link; }
  // Sound player (empty names are silent); null: the program's.
  void SetSoundPlayer(void (*play)(const std::string&)) { playSound_ = play; }

  // The content's scroll limit: extent + 120 - screen height (at least 0).
  float ScrollLimit() const;
  // The scroll the bar gives under the mouse, -1 when the mouse is off it.
  int ScrollUnderMouse(int mx, int my) const;
  // The knob's y offset on the track.
  int KnobOffset() const;

  int Focus() const { return focus_.Focus(); }
  // Traces "<screen> lit <slot>" when the keys light another button (the
  // controller ran first in the frame).
  void TraceKeyLight(const std::string& screen);
  int Hover() const { return hover_; }
  int Frames() const { return frames_; }
  bool IsClosing() const { return closing_ != 0; }
  int InputMode() const { return inputMode_; }
  float AlphaValue() const { return alpha_; }
  bool Dragging() const { return dragScrolling_; }

  int Selection = -1;
  bool Decided = false;
  bool HorizontalKeys = true, VerticalKeys = true;
  bool KeyboardFocus = true;
  bool Continuous = false;
  bool ScrollEnabled = false;
  bool CloseOnDecision = true;
  bool Paused = false;
  bool Blocked = false;
  std::string OverSound, ClickSound, CancelSound;
  float OriginX = 0, OriginY = 0;
  float ScrollX = 0, ScrollY = 0;
  float VelocityX = 0, VelocityY = 0;
  float ChosenRect[4] = {0, 0, 0, 0};
  int ContentExtent = 0;
  bool HasFrameImage() const { return frame_ != nullptr; }
  CSurface* FrameImage() const { return frame_.get(); }

 private:
  friend class CButton;
  CButton* Place(int index, CButton* button, float y);
  // A new button of the kind in the slot: `pictures` gives it its pictures.
  template <typename Kind>
  CButton* Add(int index, float x, float y, ButtonState state, const std::function<void(CButton&)>& pictures);
  void Forget(CButton* released);
  // Scrolls the content so that the button lies on the screen.
  void ScrollIntoView(int index);
  void PlaySound(const std::string& name) const;
  void DeleteSelf();
  // Every button in a slot deleted at once.
  void DeleteButtons();
  CInput* InputState() const;

  std::array<CButton*, kSlots> buttons_{};
  std::vector<CButton*> released_;  // closing buttons out of their slots
  int frames_ = 0;
  WalkOfMaking making_;
  ButtonFocus focus_;  // the keys' and pad's focus, or the pointer's
  int hover_ = -1, prevHover_ = -1;
  int closing_ = 0;
  int inputMode_ = 0;  // 1 keyboard (the focus decides the hover), 0 mouse
  int tracedKeyLit_ = -1;
  int countdown_ = 0;
  float alpha_ = 1.0f;
  bool fadingOut_ = false, fadingIn_ = true;
  bool dragScrolling_ = false;
  std::unique_ptr<CSurface> frame_;
  std::unique_ptr<CSurface> background_;
  // Decorations carry the row that made them (-1: the group's own).
  struct Decoration {
    int X, Y;
    std::shared_ptr<CSprite> Sprite;
    int Row = -1;
  };
  std::vector<Decoration> sprites_;
  struct Stretched {
    int X, Y, W, H;
    std::unique_ptr<CSurface> Surface;
    int Row = -1;
  };
  std::vector<Stretched> stretched_;
  struct Label {
    int X, Y;
    std::unique_ptr<CText> Text;
    int Row = -1;
  };
  std::vector<Label> labels_;
  struct Row {
    int Top, Bottom;
    std::function<void()> Make;
    bool Made = false;
    std::vector<int> Buttons;  // the slots it filled
  };
  std::vector<Row> rows_;
  int makingRow_ = -1;  // the row whose decorations are being added
  void DropRow(int row);
  std::map<std::string, std::shared_ptr<CSprite>> pictures_;
  std::unique_ptr<CSurface> track_, knob_, knobOver_;
  int barX_ = 0, barY_ = 0, knobDX_ = 0, cap_ = 0;
  bool barShown_ = false, barDragging_ = false;
  int hitInset_ = 0;  // given to every button placed
  CInput* input_ = nullptr;
  CSpriteButtonCtrl** ownerLink_ = nullptr;
  void (*playSound_)(const std::string&) = nullptr;
};
