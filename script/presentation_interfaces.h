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

#include "engine/task.h"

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
  std::string FontFile;
  int32_t EdgeColour = -1;    // -1: no edge
  int32_t ShadowColour = -1;  // -1: no shadow
  std::string PromptFile;
  int32_t PromptX = 0, PromptY = 0;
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

  bool VoiceWait = false;  // a voiced line in dramatic mode waits for its voice
  int32_t FaceOffsetX = 0;
  int32_t FaceOffsetY = 0;
  int32_t AutoWait = 0;
};

// A system menu (CAdvMenu): "advtopmenu" or "advbottommenu".
class AdvSystemMenu : public Task {
 public:
  explicit AdvSystemMenu(float priority) : Task(priority) {}

  // Sets the volume and window-alpha sliders from the user settings.
  virtual void RefreshSliders() = 0;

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

// A script layer (CAdvLayer).
class AdvLayer : public Task {
 public:
  explicit AdvLayer(float priority) : Task(priority) {}

  // Alpha from 1 to 0 over the frames (a playing movie pauses); the layer
  // deletes itself when the fade ends.
  virtual void StartFadeOut(int frames) = 0;
};

// Builds the presentation objects. Each returns a task from the task pool,
// or null when it cannot be made.
class AdvPresentationFactory {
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
  // CTransition (group key 45): the current screen fades out over the
  // frames, evenly or through the rule picture (a name under the data
  // folder; empty: a cross-fade). Kept ones stay until deleted.
  virtual Task* CreateTransition(int frames, int range, bool keep, const std::string& ruleFile) {
    (void)frames;
    (void)range;
    (void)keep;
    (void)ruleFile;
    return nullptr;
  }
};

// Group keys the interpreter draws or deletes by.
constexpr int kTransitionTaskKey = 45;
constexpr int kLayerTaskKey = 53;
constexpr int kScreenFilterTaskKey = 58;

// Group key of the sprite mouse cursor.
constexpr int kMouseCursorTaskKey = 59;
