// What the interpreter needs of the scene presentation (message window,
// system menus, backlog, layers, effect controller, camera, cursor): each
// object is a Task, and the interpreter talks to it through the small
// abstract Task classes below. The presentation classes derive from them
// (Task stays their first and only polymorphic base) and an
// AdvPresentationFactory builds them. Without a factory every object is
// left null and the interpreter runs without it (as it does when the task
// pool cannot allocate one).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "engine/button_state.h"
#include "engine/button_text.h"
#include "engine/game_state.h"
#include "engine/rand.h"
#include "engine/repeat.h"
#include "engine/task.h"
#include "script/transition_setup.h"

// A picture button of the system settings file: its name (the element's),
// position and the pictures of its states ("on" only for the two switches).
struct LayoutButton {
  std::string Name;
  int32_t X = 0, Y = 0;
  std::string On, Over, Normal;
};

// The system-menu dialog (dialog > systemmenu and its close, title, save,
// load, config and exit buttons, those present in that order).
struct MenuDialogLayout {
  bool Present = false;
  int32_t X = 0, Y = 0;
  std::string File;
  std::vector<LayoutButton> Buttons;
};

class CAdvScript;
class AdvSystemActions;

// What the system settings file's name and messagewindow > font and prompt
// elements give the message window (positions relative to the window).
struct MessageWindowLayout {
  int32_t NameX = 0, NameY = 0;          // name plate
  std::string NamePlateSprite;           // default plate drawn under a name
  int32_t NameTextX = 0, NameTextY = 0;  // name text, relative to the plate
  int32_t NameFontSize = 0;              // 1..255, else unchanged
  int32_t NameColour = 0;                // 0x00BBGGRR
  int32_t TextX = 0, TextY = 0;          // message text
  int32_t TextWidth = 0;                 // maximum line bytes (0: unchanged)
  int32_t TextHeight = 0;
  int32_t FontSize = 0;  // 1..255, else unchanged
  int32_t FontWeight = 0;
  int32_t FontNumber = 0;     // above 0, else unchanged
  std::string FontFile;       // the message font's data file (data folder)
  int32_t EdgeColour = -1;    // -1: no edge
  int32_t ShadowColour = -1;  // -1: no shadow
  std::string PromptFile;
  int32_t PromptX = 0, PromptY = 0;
  // messagewindow > button: the buttons present (quicksave, quickload,
  // backlog, systemmenu, soundvolume, alphavolume, color, calendar, skip,
  // automode, in that order) and the sounds of button > sound.
  std::vector<LayoutButton> Buttons;
  std::string ButtonSoundCancel, ButtonSoundOver, ButtonSoundClick;
  MenuDialogLayout MenuDialog;
};

// The message window (CAdvText).
class AdvMessageWindow : public Task {
 public:
  explicit AdvMessageWindow(float priority) : Task(priority) {}

  virtual void Open() = 0;        // a closing window is cleared and opened, a hidden one starts opening
  virtual void Close() = 0;       // an opening window is hidden at once, an open one starts closing
  virtual void HideByUser() = 0;  // hide without clearing
  virtual void Restore() = 0;     // undo HideByUser
  virtual bool IsMessageComplete() = 0;
  // Text colour and message text; the reveal restarts. Empty text clears.
  virtual void SetMessage(int32_t colour, const std::string& textSjis) = 0;
  virtual void RevealAll() = 0;
  virtual void ResetAutoWait() = 0;

  // Speaker, face and layout (the defaults do nothing).
  virtual bool LoadWindow(const std::string& file) {
    (void)file;
    return true;
  }
  // A name shows the default plate with the name; empty: the plate fades.
  virtual void SetSpeakerName(const std::string& nameSjis) { (void)nameSjis; }
  // A plate picture of its own (empty: none, the plate fades).
  virtual void SetNamePlateImage(const std::string& file) { (void)file; }
  virtual void SetFaceSprite(const std::string& file) { (void)file; }
  virtual void ApplyLayout(const MessageWindowLayout& layout) { (void)layout; }
  // Skin and animations of a skeleton face (UTF-8 names). Without a face
  // the skin counts as set; a face that is no skeleton takes no animation.
  virtual bool SetFaceSkin(const std::string& utf8Name) {
    (void)utf8Name;
    return true;
  }
  virtual void SetFaceAnimation(const std::string& utf8Name, Repeat repeat) {
    (void)utf8Name;
    (void)repeat;
  }
  virtual void AddFaceAnimation(const std::string& utf8Name, Repeat repeat, float delay) {
    (void)utf8Name;
    (void)repeat;
    (void)delay;
  }
  // The window's decorative parts sprite (empty: none).
  virtual void LoadWindowParts(const std::string& file) { (void)file; }
  // What the window's buttons act on (the interpreter's system actions).
  virtual void SetSystemActions(AdvSystemActions* actions) { (void)actions; }
  // The run ends: a save the player has confirmed but that waits for its
  // question to go is made now. False when it could not be written.
  virtual bool FinishConfirmedSave() { return true; }

  bool VoiceWait = false;  // a voiced line in dramatic mode waits for its voice
  int32_t FaceOffsetX = 0;
  int32_t FaceOffsetY = 0;
  int32_t AutoWait = 0;
  // The face's place in the window and its scale (FACE; a new face sprite
  // starts at scale 1), and the offset of the parts sprite (WINDOWPARTSLOAD).
  int32_t FaceX = 0, FaceY = 0;
  float FaceZoomX = 1.0f, FaceZoomY = 1.0f;
  int32_t PartsX = 0, PartsY = 0;
};

// A system menu (CAdvMenu): "advtopmenu" or "advbottommenu".
class AdvSystemMenu : public Task {
 public:
  explicit AdvSystemMenu(float priority) : Task(priority) {}

  // Sets the volume and window-alpha sliders from the user settings.
  virtual void RefreshSliders() = 0;
  // The system-menu dialog's base and buttons (the default keeps its own).
  virtual void ApplyMenuDialog(const MenuDialogLayout& dialog) { (void)dialog; }
  // The interpreter whose modes, slots and sounds the menu's buttons work
  // on (given once it has made both menus).
  virtual void SetInterpreter(CAdvScript* script) { (void)script; }

  bool Enabled = true;    // ADVMENUON / ADVMENUOFF: a disabled menu slides away
  bool MenuOpen = false;  // a menu or its dialog is open
  bool Paused = false;
  int32_t State = 0;  // bottom menu: 0..6
  int32_t Counters[2] = {0, 0};
};

// The backlog window (CBacklogWindow).
class AdvBacklog : public Task {
 public:
  explicit AdvBacklog(float priority) : Task(priority) {}

  virtual void AddMessage(int32_t colour, const std::string& nameSjis, const std::string& textSjis,
                          const std::string& voiceFile) = 0;
  virtual void AddText(int32_t colour, const std::string& textSjis) = 0;
  virtual void Clear() = 0;
  virtual void Open() = 0;
};

// How a layer's movie plays: the loop and "(a)" (alpha movie) flags a
// restored layer record carries; a new layer has neither.
struct LayerMovieFlags {
  bool Loop = false;
  bool AlphaMovie = false;
};

// The work block of a LAYER_LOAD layer (CAdvLayerSub): up to 16 part
// pictures drawn on top of each other, 16 move and 16 scale paths with a
// queue of current paths, and 16 part animations. Indices outside the
// tables are ignored (the interpreter refuses them before it calls).
class AdvLayerBlock {
 public:
  static constexpr int kParts = 16;
  static constexpr int kPaths = 16;
  static constexpr int kAnimations = 16;

  virtual ~AdvLayerBlock() = default;
  // False (nothing changed) for a part outside 0..15; else the load result.
  virtual bool LoadPart(int part, const std::string& file) = 0;
  virtual void ReleasePart(int part) = 0;
  virtual void PasteImage(int x, int y, const std::string& file) = 0;
  virtual void SetPosition(float x, float y) = 0;
  // Families: 0 move paths, 1 scale paths.
  virtual void PushPath(int family, int path, int mode) = 0;
  virtual void AddPathPoint(int family, int path, float time, float x, float y) = 0;
  virtual void SetPathState(int family, int path, int state) = 0;
  virtual void SetPathInterpolation(int family, int path, int type) = 0;
  // Point count := 0; with stop also the state := 0.
  virtual void ClearPath(int family, int path, bool stop) = 0;
  virtual void PushAnimation(int animation, int mode) = 0;
  virtual void AddAnimationFrame(int animation, int part, float duration) = 0;
  virtual void SetAnimationMode(int animation, int mode) = 0;
  virtual void ClearAnimation(int animation) = 0;
  virtual void SetLipSync(int animation, bool on) = 0;

  double SpeedFactor = 1.0;  // time added per update to playing paths
  bool FollowMouse = false;
  int32_t ReferenceLayer = -1;
};

// A script layer (CAdvLayer). The interpreter writes the attributes below
// directly; the layer animates and draws from them every frame. The
// operations do nothing by default (a layer without pictures).
class AdvLayer : public Task {
 public:
  explicit AdvLayer(float priority) : Task(priority) {}

  // ---- Pictures ----
  // A cross-fade (mode 3) from the shown picture to the file's; the same
  // skeleton file keeps its state.
  virtual void Change(int, const std::string&) {}
  // Alpha factor from 0 to 1 over the frames (at least one frame).
  virtual void StartFadeIn(float) {}
  // Alpha from 1 to 0 over the frames (a playing movie pauses); the layer
  // deletes itself when the fade ends.
  virtual void StartFadeOut(int frames) = 0;
  virtual void SetCenter(int, int) {}
  virtual void SetPlaySpeed(float) {}
  virtual bool IsMoviePlaying() { return false; }
  virtual bool IsSkeleton() { return false; }
  // The loaded name, lower-cased.
  virtual std::string GetFileName() { return {}; }
  virtual void FitToScreen() {}
  virtual bool SetSkin(const std::string&) { return false; }
  virtual void SetAnimation(const std::string&, Repeat) {}
  virtual void AddAnimation(const std::string&, Repeat, float) {}
  virtual bool HitTestSkeleton(int, int) { return false; }
  // The layer's picture is opaque at the screen point (x, y), the picture
  // standing where the layer draws it this frame: its place and running
  // move, centred, zoomed and turned, through the camera (false: no
  // picture).
  virtual bool OpaqueAt(int, int) { return false; }
  virtual void PasteImage(int, int, float, const std::string&) {}
  virtual void PasteHitImage(int, int, const std::string&) {}
  // Replaces the work block by a new one whose part 0 is the file.
  virtual void CreateSub(const std::string&) {}
  virtual AdvLayerBlock* Block() { return nullptr; }

  // ---- Save record (LayerRecord of the game-state block) ----
  virtual void SaveRecord(LayerRecord&) {}
  virtual void LoadRecord(const LayerRecord&) {}

  // ---- Tweens and paths ----
  virtual void MoveTo(int, int, float, float) {}
  virtual void ZoomTo(int, int, float, float) {}
  virtual void RotateTo(int, int, float) {}
  virtual void StartSlide(int, float, float) {}
  virtual void FinishSlide() {}
  // LAYERPOSITION: the move channel stops where it is.
  virtual void StopMove() {}
  // Paths: 0 move (t, x, y), 1 zoom (t, zx, zy), 2 angle (t, a), 3 alpha
  // (t, a). The list is emptied, the points appended, and the path built
  // with the interpolation type, once or repeating.
  virtual void ClearPathPoints(int) {}
  virtual void AddPathPoint(int, float, float, float) {}
  virtual void BuildPath(int, int, Repeat) {}

  // ---- Attributes the commands set ----
  float X = 0, Y = 0, Z = 1024.0f;
  float OffsetX = 0, OffsetY = 0, OffsetZ = 0;
  float ZoomX = 1.0f, ZoomY = 1.0f;
  float Angle = 0;
  float BaseAlpha = 1.0f;
  int32_t LayerType = 0;  // 0 plain, 1 centred horizontally, 2 follows the mouse
  int32_t BlendMode = 0;  // EngineBlendMode
  float ColorR = 1.0f, ColorG = 1.0f, ColorB = 1.0f;
  int32_t Motion = 0;
  int32_t Frame = 0;
  int32_t ShakeFrames = 0, ShakeAmplitude = 0;
  uint8_t CameraEnabled = 1;
  uint8_t ThreeD = 0;
  int32_t EffectKind = 0, EffectParam = 0;
  float EffectFactor = 0;
  int32_t PlaceMode = 0;  // 1: a character, arranged side by side by CHARA
  // Moves the layer's slide offset by (dx, dy) (a character that is
  // re-arranged keeps its place on the screen until its slide starts).
  virtual void ShiftSlide(float dx, float dy) {
    (void)dx;
    (void)dy;
  }
};

// A group of choice buttons (CSpriteButtonCtrl): picture buttons with ids
// 0..499 at positions relative to the group's origin. The mouse (or the
// up/down keys and decide) picks one; the selection is then its id.
class AdvChoiceButtons : public Task {
 public:
  explicit AdvChoiceButtons(float priority) : Task(priority) {}

  // A missing picture leaves an invisible button that cannot be clicked.
  virtual void AddButton(int id, const std::string& normal, const std::string& over, int x, int y,
                         ButtonState state) = 0;
  // The bar pictures with a text on them (the text at (textX, textY) of
  // the bar, `size` dots high).
  virtual void AddTextButton(int id, const std::string& bar, const std::string& barOver, const std::string& textSjis,
                             int textX, int textY, int size, int x, int y, ButtonState state) = 0;
  virtual int ButtonCount() const = 0;
  virtual int Selection() const = 0;  // -1 while nothing is chosen
  // Sound files of the mouse (or the keys) reaching a button, a pick and
  // the close (empty: silent; silent until set).
  virtual void SetSounds(const std::string& over, const std::string& click, const std::string& cancel) = 0;
  // The buttons go (the close sound plays); the group deletes itself.
  virtual void Close() = 0;
  virtual void SetOrigin(float x, float y) = 0;
  // A cancel over a screen the script closes through this group's buttons
  // (a gallery beside its close button, the scene list beside its medals and
  // back buttons): picks the group's way back, as a click on it does: its
  // one usable button, or among several the last (the highest number; the
  // README asks authors to give the way back the last number). False, and
  // nothing picked, when the group has none, has picked already or is
  // paused.
  virtual bool PickBackButton() { return false; }
  // Clicks are ignored while paused (a dialog is up).
  bool Paused = false;
};

// The full button set (CSpriteButtonCtrl with CButton) a recorded list gets
// when it holds missions or arc choices: besides the plain buttons, a title
// on a button, a description panel that slides in while the button is under
// the mouse, a mark, a scroll bar, and buttons that fly to their place and
// float there. Operations on an id without a button do nothing. Colours are
// 0x00BBGGRR.
class AdvRecordButtons : public AdvChoiceButtons {
 public:
  explicit AdvRecordButtons(float priority) : AdvChoiceButtons(priority) {}

  virtual bool HasButton(int id) const = 0;
  // The title over the button at (x, y) of its picture, or centred on it.
  virtual void SetTitle(int id, int x, int y, int size, int32_t colour, TextEdge edge, TextPlace place,
                        const std::string& textSjis) = 0;
  // The description panel: its texts at (x, y) of the panel, its picture
  // at (x, y) of the screen.
  virtual void SetDescription(int id, int x, int y, int size, int32_t colour, TextEdge edge,
                              const std::string& textSjis) = 0;
  virtual void SetDescriptionTitle(int id, int x, int y, int size, int32_t colour, TextEdge edge,
                                   const std::string& textSjis) = 0;
  virtual void SetDescriptionBack(int id, int x, int y, const std::string& file) = 0;
  // A picture at (x, y) of the button.
  virtual void SetMark(int id, int x, int y, const std::string& file) = 0;
  // The scroll bar at (x, y): its track, knob and lit knob, the knob `knobX`
  // to the right of the track and `cap` dots from its ends.
  virtual void SetScrollbar(int x, int y, int knobX, int cap, const std::string& track, const std::string& knob,
                            const std::string& knobOver) = 0;
  // The wheel, the up and down keys and a drag scroll the buttons.
  virtual void SetScrolling(bool on) = 0;
  // The button is drawn (dx, dy) away from its place and reaches it in
  // `frames` frames; from then on it floats, its swing starting at `phase`
  // (0..199).
  virtual void FlyIn(int id, int dx, int dy, int frames, int phase) = 0;
};

// The sound files of a choice (the select sounds of the system settings);
// empty names are silent.
struct ChoiceSounds {
  std::string Open, Close, Over, Click, Cancel;
};

// A choice panel (CAdvSelect): buttons on a base picture that slide in,
// report the clicked id, slide out and delete themselves.
class AdvChoicePanel : public Task {
 public:
  // Whether the screen behind the panel darkens while it is open.
  enum class Backdrop : bool { AsIs, Dimmed };

  explicit AdvChoicePanel(float priority) : Task(priority) {}
  // Adds a button with the next id (0, 1, 2 ...).
  virtual void AddNextButton(const std::string& normal, const std::string& over, int x, int y) = 0;
  // A button with an explicit id; an empty `over` makes a one-picture button.
  virtual void AddButton(int id, const std::string& normal, const std::string& over, int x, int y) = 0;
  // Slides out at once and is deleted (the screen is cleared).
  virtual void CloseNow() = 0;
  // The panel's sounds; the open sound plays at once (the panel is opening).
  virtual void SetSounds(const ChoiceSounds& sounds) = 0;
  int32_t ChosenId = -1;
  bool Closing = false;
};

// The interpreter's layer slots while an interpreter lives (null
// otherwise), so that a work block can follow another layer's block.
inline AdvLayer* const* ScriptLayerSlots = nullptr;
inline int ScriptLayerSlotCount = 0;

// A life-simulation panel (money, small money, date panel, status bar).
// The interpreter changes the game-state values itself and tells the panel
// what changed, so the state is final when a command ends whether a panel
// is open or not. Close hands the panel to its closing slide, after which it
// deletes itself.
class AdvLifeSimPanel : public Task {
 public:
  explicit AdvLifeSimPanel(float priority) : Task(priority) {}
  virtual void Open() = 0;
  virtual void Close() = 0;
  // A value the panel shows changed by `delta` (the state holds the new
  // value): the shown number counts toward it.
  virtual void ShowChange(int32_t which, int64_t delta) {
    (void)which;
    (void)delta;
  }
  // The state's values changed without a count (a new date, a new maximum).
  virtual void Refresh() {}
  virtual bool IsClosing() const { return false; }
};
enum class LifeSimPanelKind { Money, MiniMoney, Date, LifeBar };
// What ShowChange names.
constexpr int32_t kLifeSimMoney = 0;
constexpr int32_t kLifeSimRepayment = 1;
constexpr int32_t kLifeSimBarValue = 2;

// ---- Meters, glass mode, item screen, staff roll and effects ----

// What the meters and the item screen ask of the interpreter.
class AdvScriptLink {
 public:
  virtual ~AdvScriptLink() = default;
  virtual GameStateBlock& StateBlock() = 0;
  // The value of a script variable (the name upper-cased; 0 when absent).
  virtual float ReadVariable(const std::string& name) = 0;
  virtual void JumpTo(const std::string& label) = 0;
  virtual void CallTo(const std::string& label) = 0;
  // Before a meter's jump: the message window closed, the voices stopped, a
  // 60-frame transition started and every layer but layer 0 cleared.
  virtual void PrepareMeterJump() = 0;
};

// A task the interpreter keeps a pointer to. Whoever keeps it sets Forget;
// the destructor calls it, so a task that deletes itself (or is deleted by
// a task sweep) never leaves the keeper with a dangling pointer.
class AdvKeptTask : public Task {
 public:
  explicit AdvKeptTask(float priority) : Task(priority) {}
  ~AdvKeptTask() override {
    if (Forget) Forget(this);
  }
  // The keeper goes first: the task must not reach it any more.
  virtual void Detach() {}
  void (*Forget)(AdvKeptTask* self) = nullptr;
  void* Keeper = nullptr;  // the keeper's context for Forget
};

// The "dvs" meter (CAdvVibeButton).
class AdvVibeMeter : public AdvKeptTask {
 public:
  explicit AdvVibeMeter(float priority) : AdvKeptTask(priority) {}
  virtual void Appear() = 0;
  virtual void Close() = 0;
  virtual void TurnOn() = 0;
  virtual void TurnOff() = 0;
  virtual void Enable() = 0;
  virtual void Disable() = 0;
  virtual void SetLevelHigh() = 0;
  virtual void SetLevelMid() = 0;
  virtual void SetLevelLow() = 0;
  // Slot 0 or 1 (others change nothing).
  virtual void SetGotoLabel(int slot, const std::string& label) = 0;
  virtual void SetGosubLabel(int slot, const std::string& label) = 0;
  virtual void SetMotion(int motion) = 0;
  // The saved state code (0..6) and its restore after a load.
  virtual int32_t GetSaveState() const = 0;
  virtual void RestoreState(int32_t code) = 0;
};

// The otokogi gauge (CAdvOtokogiMeter).
class AdvOtokogiMeter : public AdvKeptTask {
 public:
  explicit AdvOtokogiMeter(float priority) : AdvKeptTask(priority) {}
  virtual void Appear() = 0;
  virtual void Show() = 0;
  virtual void Hide() = 0;
  virtual void Close() = 0;
  virtual void SetLevel(float level) = 0;
  // The level at once, without sound, glow or move (a load).
  virtual void RestoreLevel(float level) = 0;
  // Out of sight at once, as a hidden meter stands (a load).
  virtual void RestoreHidden() = 0;
  virtual int32_t State() const = 0;  // 1 idle, 2 closing, 3 appearing, 5 hidden, 6 showing
  virtual float Level() const = 0;
};

// The glass mode's tint (CAdvEffectSynesthesiaGlass).
class AdvGlass : public AdvKeptTask {
 public:
  explicit AdvGlass(float priority) : AdvKeptTask(priority) {}
  virtual void SetColor(int red, int green, int blue) = 0;
  virtual void SetAlpha(float alpha) = 0;
  // The six glass fields of the game-state block (active := 1).
  virtual void StoreState() = 0;
};

// The glass mode's item screen (CAdvEffectSSGItem).
class AdvItemScreen : public AdvKeptTask {
 public:
  explicit AdvItemScreen(float priority) : AdvKeptTask(priority) {}
  virtual void Close() = 0;
};

// The staff roll (CStaffRoll).
class AdvStaffRoll : public AdvKeptTask {
 public:
  explicit AdvStaffRoll(float priority) : AdvKeptTask(priority) {}
  virtual void AddName(const std::string& nameSjis, const std::string& roleSjis) = 0;
  virtual void AddCategory(const std::string& file) = 0;
  virtual void AddSpacer(int frames) = 0;
};

// What the factory's meters and screens are made of.
class AdvEffectFactory {
 public:
  virtual ~AdvEffectFactory() = default;
  // The dvs meter from the system settings' dvs element (null: none).
  virtual AdvVibeMeter* CreateVibeMeter(AdvScriptLink& link) {
    (void)link;
    return nullptr;
  }
  virtual AdvOtokogiMeter* CreateOtokogiMeter(AdvScriptLink& link) {
    (void)link;
    return nullptr;
  }
  virtual AdvGlass* CreateGlass(GameStateBlock& block) {
    (void)block;
    return nullptr;
  }
  virtual AdvItemScreen* CreateItemScreen(AdvScriptLink& link) {
    (void)link;
    return nullptr;
  }
  // A notice of a gained item: kind 1 (SSGITEMADD) at the right edge, below
  // `existing` notices; kind 2 (SSGITEMADD2) in the middle.
  virtual Task* CreateItemNotice(int kind, int existing, const std::string& nameSjis) {
    (void)kind;
    (void)existing;
    (void)nameSjis;
    return nullptr;
  }
  // The medal banner of MEDAL n: null when the medal has no definition in
  // the system settings, lies outside 0..99 or was won already.
  virtual Task* CreateMedalBanner(int medal) {
    (void)medal;
    return nullptr;
  }
  virtual AdvStaffRoll* CreateStaffRoll() { return nullptr; }
};

// ---- Scene and medal lists ----

// A system screen the interpreter holds open (the cgmode gallery of
// GALLERYOPEN, the scene list of SCENEOPEN, the medal list of MEDALOPEN). The screen may go without the interpreter
// (a replay it starts, a screen clear, the end of the program): it clears
// the holder's pointer as it is deleted, so the holder never keeps a
// dangling one.
class AdvHeldScreen : public Task {
 public:
  explicit AdvHeldScreen(float priority) : Task(priority) {}
  ~AdvHeldScreen() override {
    if (ownerLink_ && *ownerLink_ == this) *ownerLink_ = nullptr;
  }
  // The gallery and the scene list cross-fade away (the scene list keeps
  // its page); the medal list goes at once. Either way the screen is deleted.
  virtual void Close() = 0;
  // The pointer the screen clears when it goes (null: none).
  void SetOwnerLink(AdvHeldScreen** link) { ownerLink_ = link; }

 protected:
  // The holder lets go of the screen before the screen acts on it (a
  // replay it starts clears the screen it stands on).
  void LeaveHolder() {
    if (ownerLink_ && *ownerLink_ == this) *ownerLink_ = nullptr;
    ownerLink_ = nullptr;
  }

 private:
  AdvHeldScreen** ownerLink_ = nullptr;
};

// Builds the presentation objects. Each returns a task from the task pool,
// or null when it cannot be made.
class AdvPresentationFactory : public AdvEffectFactory {
 public:
  virtual ~AdvPresentationFactory() = default;
  virtual AdvBacklog* CreateBacklog() = 0;
  virtual AdvMessageWindow* CreateMessageWindow() = 0;
  virtual AdvSystemMenu* CreateSystemMenu(const std::string& layoutElement) = 0;
  // CAdvEffectControler: 50 empty effect slots; its update counts frames.
  virtual Task* CreateEffectController() = 0;
  // CScreenCamera with its surface, priority 3155, group key 40; the
  // interpreter keeps no pointer to it.
  virtual Task* CreateScreenCamera() = 0;
  // CAdvGraphicMouseCursor (group key 59): the sprite of the file as the
  // mouse cursor, drawn at the mouse plus the offsets.
  virtual Task* CreateMouseCursor(const std::string& file, int offsetX, int offsetY) = 0;
  // CAdvLayer: the defaults, then the file loaded (an empty name makes a
  // bare layer) with the movie flags of a restore; priority 3000.
  // Null by default: a factory without layers.
  virtual AdvLayer* CreateLayer(const std::string& file, LayerMovieFlags movie) {
    (void)file;
    (void)movie;
    return nullptr;
  }
  // CTransition (group key 45): the current screen fades out as `setup`
  // says.
  // A screen filter task (group key kScreenFilterTaskKey) of a SCREENFILTER
  // command: `token` names the kind, `values` its arguments as the command
  // gives them (percentages already divided by 100). Null: none made.
  virtual Task* CreateScreenFilter(int32_t token, const std::vector<float>& values) {
    (void)token;
    (void)values;
    return nullptr;
  }
  virtual Task* CreateTransition(const TransitionSetup& setup) {
    (void)setup;
    return nullptr;
  }
  // The life-simulation panels (null by default: the commands then change
  // the game state only). `index` is the status bar's number.
  virtual AdvLifeSimPanel* CreateLifeSimPanel(LifeSimPanelKind kind, GameStateBlock& block, int index) {
    (void)kind;
    (void)block;
    (void)index;
    return nullptr;
  }
  // The calendar, schedule, shop, icon and click-map screens (null by
  // default: their commands change the game state only).
  virtual class LifeSimScreenMaker* LifeSimScreens() { return nullptr; }
  // The save and load screen (CGameDataSelector), `mode` "save" or "load";
  // it runs and closes on its own (null by default: no screen).
  virtual Task* CreateSaveLoadScreen(const std::string& mode) {
    (void)mode;
    return nullptr;
  }
  // The settings screen (CSetting2) on page `mode` ("mainconfig",
  // "saveconfig", ...); it runs and closes on its own (null by default).
  virtual Task* CreateSettingsScreen(const std::string& mode) {
    (void)mode;
    return nullptr;
  }
  // The galleries: the modal one of GALLERYSYSTEM (CGallerySystem, it runs
  // and closes on its own) and the cgmode one of GALLERYOPEN, which the
  // interpreter keeps (null by default: no gallery).
  virtual Task* CreateModalGallery() { return nullptr; }
  virtual AdvHeldScreen* CreateGalleryScreen() { return nullptr; }

  // The scene list (CSceneSystem2) whose replays come back to `returnLine`,
  // the medal list (CMedalSystem) and the modal scene list
  // (CSceneReplaySystem) of SCENEREPLAYSYSTEM, which runs and closes on its
  // own (null by default: no screen).
  virtual AdvHeldScreen* CreateSceneScreen(int returnLine) {
    (void)returnLine;
    return nullptr;
  }
  virtual AdvHeldScreen* CreateMedalScreen() { return nullptr; }
  virtual Task* CreateSceneReplayScreen(int returnLine) {
    (void)returnLine;
    return nullptr;
  }
  // The hidden-window state (CCloseTextWindow) of the hide buttons: the
  // message window comes back at the next click or key (null by default).
  // It plays the interpreter's system cancel sound when it starts and its
  // system click sound when the window comes back (files; empty: none).
  virtual Task* CreateCloseTextWindow(const std::string& clickSound, const std::string& cancelSound) {
    (void)clickSound, (void)cancelSound;
    return nullptr;
  }
  // A choice button group at priority 3160 (null by default).
  virtual AdvChoiceButtons* CreateChoiceButtons() { return nullptr; }
  // The full button set at priority 3160, its buttons at 3161 (null by
  // default).
  virtual AdvRecordButtons* CreateRecordButtons() { return nullptr; }
  // A choice panel at (x, y) with its base picture (empty: none), dimming
  // the screen when asked (null by default).
  virtual AdvChoicePanel* CreateChoicePanel(int x, int y, AdvChoicePanel::Backdrop backdrop,
                                            const std::string& baseFile) {
    (void)x;
    (void)y;
    (void)backdrop;
    (void)baseFile;
    return nullptr;
  }
  // CScrollCommentText (group key 48): a comment line that runs across the
  // screen, its height and size drawn from `rand`. Null by default.
  virtual Task* CreateScrollComment(const std::string& textSjis, CRand& rand) {
    (void)textSjis;
    (void)rand;
    return nullptr;
  }
};

// Group keys the interpreter draws or deletes by.
constexpr int kTransitionTaskKey = 45;
constexpr int kScrollCommentTaskKey = 48;
constexpr int kLayerTaskKey = 53;
constexpr int kScreenFilterTaskKey = 58;

// Group key of the sprite mouse cursor.
constexpr int kMouseCursorTaskKey = 59;
