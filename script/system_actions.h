// What the message window's buttons (and the system menus' dialogs) ask of
// the game: skip and auto mode, the quick save and quick load, the return
// to the title, quitting, the backlog, and the save, load and settings
// screens. The interpreter answers through ScriptSystemActions; tests give
// the window a recording set of their own.
#pragma once

class CAdvScript;

// The system screens a button may open.
enum class SystemScreen { Save, Load, Config };

class AdvSystemActions {
 public:
  virtual ~AdvSystemActions() = default;
  // The interpreter's own skip test (skip held or skip mode in force).
  virtual bool IsSkipHeld() = 0;
  // Skip mode is on (the skip icon blinks).
  virtual bool IsSkipping() = 0;
  virtual void SetSkipMode(bool on) = 0;
  virtual bool AutoMode() = 0;
  virtual void ToggleAutoMode() = 0;
  // A scene replay runs: no quick save, no quick load, no save or load.
  virtual bool InSceneReplay() = 0;
  // The current screen becomes the save thumbnail.
  virtual void CaptureThumbnail() = 0;
  // The held thumbnail is dropped, so that the next save captures anew.
  virtual void DropThumbnail() = 0;
  // Slot 100: written, or read back and continued (false: nothing changed).
  virtual bool QuickSave() = 0;
  virtual bool QuickLoad() = 0;
  // Back to the start-up snapshot (the title).
  virtual void ReturnToTitle() = 0;
  // The run ends after this frame.
  virtual void Quit() = 0;
  virtual void OpenBacklog() = 0;
  virtual void ToggleCalendar() {}
  // False when no such screen could be opened (the caller then gives the
  // window back itself).
  virtual bool OpenSystemScreen(SystemScreen screen) = 0;
  // The interpreter runs statements (not stopped by PLAYEND, the schedule
  // or the shop): the window updates and draws only then.
  virtual bool InterpreterActive() { return true; }
  // The window opened (true) or closed (false): the character meter shows
  // or hides with it.
  virtual void ShowCharacterMeter(bool shown) { (void)shown; }
  // The interpreter's hidden-window state: the window hides until the next
  // click or key, with the system cancel and click sounds. False when there
  // is none (the window then hides itself).
  virtual bool HideWindowUntilClick() { return false; }
  // The story has stopped for good (a script error): no line will come to
  // open the window, and the system menu is reached without it.
  virtual bool StoryStopped() { return false; }
};

// The interpreter's answers.
class ScriptSystemActions final : public AdvSystemActions {
 public:
  explicit ScriptSystemActions(CAdvScript& script) : script_(script) {}
  bool IsSkipHeld() override;
  bool IsSkipping() override;
  void SetSkipMode(bool on) override;
  bool AutoMode() override;
  void ToggleAutoMode() override;
  bool InSceneReplay() override;
  void CaptureThumbnail() override;
  void DropThumbnail() override;
  bool QuickSave() override;
  bool QuickLoad() override;
  void ReturnToTitle() override;
  void Quit() override;
  void OpenBacklog() override;
  bool OpenSystemScreen(SystemScreen screen) override;
  void ToggleCalendar() override;
  bool InterpreterActive() override;
  bool StoryStopped() override;
  void ShowCharacterMeter(bool shown) override;
  bool HideWindowUntilClick() override;

  static constexpr int kQuickSlot = 100;

 private:
  CAdvScript& script_;
};
