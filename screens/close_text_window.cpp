/*
 * Keeps the program paused while the message window is away and waits for a press to end that. The
 * constructor raises the system pause, suspends the window and plays the cancel sound; Update
 * polls the input and, on a press, drops the pause and either restores the window or ends a scene
 * replay. The program is reached through CloseTextServices, whose defaults guard against a missing
 * main object or script screen host.
 */
#include "screens/close_text_window.h"

#include <utility>

#include "adv/system_menu.h"
#include "engine/input.h"
#include "engine/main.h"
#include "media_objects/engine_media.h"
#include "media_objects/sound_players.h"
#include "screens/screen_host.h"

CInput* CloseTextServices::Input() { return TheMain ? &TheMain->Input : nullptr; }

void CloseTextServices::SetSystemPause(bool on) {
  if (TheMain) TheMain->SystemScreenOpen = on ? 1 : 0;
}

void CloseTextServices::SuspendMessageWindow() {
  if (TheScriptScreenHost) TheScriptScreenHost->SuspendMessageWindow();
}

void CloseTextServices::RestoreMessageWindow() {
  if (TheScriptScreenHost) TheScriptScreenHost->ResumeMessageWindow();
}

bool CloseTextServices::InSceneReplay() { return TheScriptScreenHost && TheScriptScreenHost->InSceneReplay(); }

bool CloseTextServices::EndSceneReplay() { return TheScriptScreenHost && TheScriptScreenHost->EndSceneReplay(); }

void CloseTextServices::PlaySound(const std::string& file) {
  if (!file.empty()) TheMediaObjects().Sounds().PlaySystemSound(file);
}

// A null services argument is replaced by the default object, so the rest of the class uses
// services_ without a check.
CCloseTextWindow::CCloseTextWindow(std::unique_ptr<CloseTextServices> services, std::string clickSound,
                                   const std::string& cancelSound)
    : Task(kPriority),
      services_(services ? std::move(services) : std::make_unique<CloseTextServices>()),
      clickSound_(std::move(clickSound)) {
  Key = kTaskKey;
  services_->SetSystemPause(true);
  services_->SuspendMessageWindow();
  services_->PlaySound(cancelSound);
}

void CCloseTextWindow::Update() {
  ++frames_;
  CInput* in = services_->Input();
  if (!in) return;
  const bool cancel = in->Pressed(INPUT_CANCEL);
  if (!cancel && !in->Pressed(INPUT_DECIDE) && !in->Pressed(INPUT_PKEY) && !in->AnyKeyPressed()) return;
  services_->PlaySound(clickSound_);
  services_->SetSystemPause(false);
  // EndSceneReplay is reached only for a cancel inside a replay. When it returns false the window
  // is restored after all, so a refused end does not leave it hidden.
  if (!(cancel && services_->InSceneReplay() && services_->EndSceneReplay())) {
    services_->RestoreMessageWindow();
    TraceSystemScreen("text window back");
  }
  in->TakePresses();
  DeleteTask(this);
}
