#include "screens/scene_screen.h"

#include <tinyxml.h>

#include <algorithm>
#include <utility>

#include "adv/system_menu.h"
#include "engine/global_flag.h"
#include "engine/input.h"
#include "engine/main.h"
#include "screens/button_controller.h"
#include "screens/thumbnail_picker.h"

namespace {

constexpr char kThumbnailFolder[] = "thumbnail\\";
constexpr char kSceneLockedThumbnail[] = "thumbnail\\empty.png";
constexpr float kSceneFadeStep = 0.02f;

void FadeTowards(ListScreenServices& services, float target) {
  if (FadeState* f = services.Fade()) {
    f->Target = target;
    f->Step = kSceneFadeStep;
  }
}

// The scene a choice names, when it is one the player has seen; -1
// otherwise (nothing chosen, a page button, a locked cell).
int ChosenScene(const CThumbnailSelect* picker, const CGlobalFlag* flags) {
  if (!picker || !flags) return -1;
  const int entry = picker->SelectedEntry();
  return entry >= 0 && flags->IsSceneSeen(entry) ? entry : -1;
}

}  // namespace

void AddSceneEntries(CThumbnailSelect& picker, const CGlobalFlag* flags) {
  if (!flags) return;
  const int count = std::clamp(flags->SceneEntryCount, 0, CGlobalFlag::kSceneEntries);
  for (int i = 0; i < count; ++i) {
    if (flags->IsSceneSeen(i))
      picker.AddItem({.Picture = kThumbnailFolder + flags->GetSceneFileName(i), .Unlocked = true});
    else
      picker.AddItem({.Picture = kSceneLockedThumbnail});
  }
}

// ---------------------------------------------------------------------------
// The scene list beside the script

CSceneSystem2::CSceneSystem2(int returnLine, const std::string& layoutPath,
                             std::shared_ptr<ListScreenServices> services)
    : AdvHeldScreen(kPriority),
      services_(services ? std::move(services) : std::make_shared<ListScreenServices>()),
      returnLine_(returnLine) {
  Key = kTaskKey;
  picker_ = NewListPicker(*services_, &picker_, 150, 120, 150, 32);
  if (!picker_) return;
  TiXmlDocument doc;
  if (!picker_->ReadLayout(layoutPath, "scenemode", doc)) {
    services_->ReportLayoutError(layoutPath);
    return;  // an empty list
  }
  AddSceneEntries(*picker_, services_->GlobalFlags());
  // The player's settings file may hold any page: the list opens on one
  // that exists.
  picker_->SetPage(std::clamp(services_->StoredScenePage(), 0, picker_->LastPage()));
  picker_->BuildPage();
}

CSceneSystem2::~CSceneSystem2() { DropPicker(); }

void CSceneSystem2::DropPicker() {
  CThumbnailSelect* p = picker_;
  if (!p) return;
  picker_ = nullptr;
  services_->StoreScenePage(p->Page());
  DeleteTask(p);  // its controller and buttons with it
}

void CSceneSystem2::Close() {
  if (picker_) {
    services_->StartCrossfade();
    DropPicker();
  }
  DeleteTask(this);
}

void CSceneSystem2::Update() {
  // Another screen holds the game: the list stands still and takes no click.
  const bool paused = services_->SystemPaused();
  if (picker_) picker_->HoldStill(paused);
  if (paused) return;
  ++frames_;
  // A cancel goes back as the script's back button does.
  if (services_->CancelPressed() && services_->PickScriptsBackButton()) {
    TraceSystemScreen("scenes closed by cancel");
    return;
  }
  // A page button is the picker's (it turns the page next frame); only a
  // seen scene's cell starts a replay.
  const CGlobalFlag* flags = services_->GlobalFlags();
  const int scene = ChosenScene(picker_, flags);
  if (scene < 0) return;
  state_ = 1;
  const std::string label = flags->GetSceneLabel(scene);
  // The replay clears the screen this list stands on: the interpreter lets
  // go of it first, and it deletes itself after.
  LeaveHolder();
  DropPicker();
  if (!label.empty()) services_->StartSceneReplay(label, returnLine_);
  FadeTowards(*services_, 0.0f);
  DeleteTask(this);
}

// ---------------------------------------------------------------------------
// The modal scene list

CSceneReplaySystem::CSceneReplaySystem(int returnLine, std::shared_ptr<ListScreenServices> services)
    : Task(kPriority),
      services_(services ? std::move(services) : std::make_shared<ListScreenServices>()),
      returnLine_(returnLine) {
  Key = kTaskKey;
  services_->SetSystemPause(true);
  // From black into the list.
  if (FadeState* f = services_->Fade()) {
    f->Value = -1.0f;
    f->Target = 0.0f;
    f->Step = kSceneFadeStep;
  }
  // The modal list plays no sounds of its own.
  picker_ = NewListPicker(*services_, &picker_, 180, 130, 150, 32);
  if (!picker_) return;
  picker_->SetSounds("", "", "");
  AddSceneEntries(*picker_, services_->GlobalFlags());
  // The first page shows at once (not only after the first page turn).
  picker_->SetPage(0);
  picker_->BuildPage();
}

CSceneReplaySystem::~CSceneReplaySystem() {
  DropPicker();
  services_->SetSystemPause(false);
}

void CSceneReplaySystem::DropPicker() {
  CThumbnailSelect* p = picker_;
  if (!p) return;
  picker_ = nullptr;
  DeleteTask(p);
}

void CSceneReplaySystem::Update() {
  ++frames_;
  switch (state_) {
    case 0: {
      CInput* in = services_->Input();
      if (!in && TheMain) in = &TheMain->Input;
      if (in && in->Pressed(INPUT_CANCEL)) {
        state_ = 3;
        FadeTowards(*services_, -1.0f);
        DropPicker();
        return;
      }
      if (ChosenScene(picker_, services_->GlobalFlags()) < 0) return;
      state_ = 1;
      [[fallthrough]];
    }
    case 1: {
      const CGlobalFlag* flags = services_->GlobalFlags();
      const int scene = ChosenScene(picker_, flags);
      DropPicker();
      if (scene >= 0) services_->StartSceneReplay(flags->GetSceneLabel(scene), returnLine_);
      state_ = 3;
      FadeTowards(*services_, -1.0f);
      return;
    }
    default: {
      // Black at last: a replay fades in; after a cancel the fade is the
      // script's.
      const FadeState* f = services_->Fade();
      if (f && f->Value > -1.0f) return;
      if (services_->InSceneReplay()) FadeTowards(*services_, 0.0f);
      DeleteTask(this);
      return;
    }
  }
}
