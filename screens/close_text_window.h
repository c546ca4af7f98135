// CCloseTextWindow: stands while the player has hidden the message window
// to look at the picture (the hide buttons of the message window and the
// system menu make it). It holds the system pause; the first click, cancel
// or P key brings the window back (or, with cancel during a scene replay,
// ends the replay), consumes the input and deletes the object.
//
// The window-hidden flag the layer records carry for this state is read by
// nothing, so it is not kept: no layer is written while the window is away.
#pragma once
#include <memory>
#include <string>

#include "engine/task.h"

class CInput;

class CloseTextServices {
 public:
  virtual ~CloseTextServices() = default;
  virtual CInput* Input();
  virtual void SetSystemPause(bool on);
  virtual void SuspendMessageWindow();
  // Restore and reset the automatic wait.
  virtual void RestoreMessageWindow();
  virtual bool InSceneReplay();
  virtual bool EndSceneReplay();
  virtual void PlaySound(const std::string& file);
};

class CCloseTextWindow : public Task {
 public:
  static constexpr int kTaskKey = 54;
  static constexpr float kPriority = 15000.0f;

  // `clickSound`, `cancelSound`: the interpreter's system sounds (empty:
  // silent). `services` null: the program's own.
  explicit CCloseTextWindow(std::unique_ptr<CloseTextServices> services = nullptr, std::string clickSound = "",
                            const std::string& cancelSound = "");
  ~CCloseTextWindow() override = default;

  void Update() override;
  void Draw() override {}

  int Frames() const { return frames_; }

 private:
  std::unique_ptr<CloseTextServices> services_;
  std::string clickSound_;
  int frames_ = 0;
};
