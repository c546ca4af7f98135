/*
 * Answers the lists' questions from the program's global objects, with a neutral result (false,
 * null, 0 or an empty string) where the object asked is absent, and builds the medal list on those
 * answers. The list's constructor makes a picker, reads its layout, adds a cell for each medal
 * record in use and then builds the page. After that Update only passes on the pause, discards
 * selections and turns a cancel into the script's back button. The list owns the picker through a
 * pointer that the picker clears when it goes.
 */
#include "screens/medal_screen.h"

#include <tinyxml.h>

#include <utility>

#include "adv/system_menu.h"
#include "adv/transition.h"
#include "engine/default_settings.h"
#include "engine/global_config.h"
#include "engine/global_flag.h"
#include "engine/input.h"
#include "engine/main.h"
#include "engine/xml_reader.h"
#include "screens/button_controller.h"
#include "screens/settings_controls.h"
#include "screens/thumbnail_picker.h"

namespace {

// The description panel of a won medal: its title and its text.
constexpr int kMedalTitleX = 260, kMedalTitleY = 450;
constexpr int kMedalTextX = 350, kMedalTextY = 500;

}  // namespace

// ---------------------------------------------------------------------------
// The program's services

CInput* ListScreenServices::Input() { return nullptr; }

bool ListScreenServices::SystemPaused() { return TheMain && TheMain->SystemScreenOpen; }

void ListScreenServices::SetSystemPause(bool on) {
  if (TheMain) TheMain->SystemScreenOpen = on ? 1 : 0;
}

CGlobalFlag* ListScreenServices::GlobalFlags() { return TheMain ? &TheMain->GlobalFlag : nullptr; }

bool ListScreenServices::Medal(int index, ScriptScreenHost::MedalRecord& out) {
  return TheScriptScreenHost && TheScriptScreenHost->Medal(index, out);
}

std::string ListScreenServices::SystemSound(int index) {
  return TheScriptScreenHost ? TheScriptScreenHost->SystemSoundFile(index) : std::string();
}

int32_t ListScreenServices::StoredScenePage() { return TheConfig ? TheConfig->SceneReplayPage : 0; }

void ListScreenServices::StoreScenePage(int32_t page) {
  if (TheConfig) TheConfig->SceneReplayPage = page;
}

void ListScreenServices::StartSceneReplay(const std::string& scene, int returnLine) {
  if (TheScriptScreenHost) TheScriptScreenHost->StartSceneReplay(scene, returnLine);
}

bool ListScreenServices::InSceneReplay() { return TheScriptScreenHost && TheScriptScreenHost->InSceneReplay(); }

void ListScreenServices::StartCrossfade() { new CTransition({.Frames = 60}); }

FadeState* ListScreenServices::Fade() { return TheMain ? &TheMain->Fade : nullptr; }

bool ListScreenServices::PickScriptsBackButton() {
  return TheScriptScreenHost && TheScriptScreenHost->PickScriptsBackButton();
}

// Goes through the virtual Input(), so a replaced input is asked first and the main object's only
// when that is null. With neither, nothing counts as pressed.
bool ListScreenServices::CancelPressed() {
  CInput* in = Input();
  if (!in && TheMain) in = &TheMain->Input;
  return in && in->Pressed(INPUT_CANCEL);
}

void ListScreenServices::ReportLayoutError(const std::string& path) { ReportLayoutFileError(path); }

// The picker keeps `link` to clear it later, so the pointer it refers to must stay in place as
// long as the picker lives; the medal list passes its own member. The caller still has to read the
// layout, add items and build the page.
CThumbnailSelect* NewListPicker(ListScreenServices& services, CThumbnailSelect** link, int stepX, int stepY,
                                int originX, int originY) {
  auto* picker = new CThumbnailSelect();
  if (!picker) return nullptr;
  picker->SetOwnerLink(link);
  picker->SetInput(services.Input());
  picker->SetGrid(stepX, stepY, originX, originY);
  picker->SetSounds(services.SystemSound(0), services.SystemSound(1), services.SystemSound(2));
  return picker;
}

// ---------------------------------------------------------------------------
// The medal list

CMedalSystem::CMedalSystem(const std::string& layoutPath, std::shared_ptr<ListScreenServices> services)
    : AdvHeldScreen(kPriority), services_(services ? std::move(services) : std::make_shared<ListScreenServices>()) {
  Key = kTaskKey;
  picker_ = NewListPicker(*services_, &picker_, 100, 120, 320, 32);
  if (!picker_) return;
  TiXmlDocument doc;
  // On failure picker_ stays set but has no cells, and Update goes on running with it.
  if (!picker_->ReadLayout(layoutPath, "medalmode", doc)) {
    services_->ReportLayoutError(layoutPath);
    return;  // an empty list
  }
  // Without global flags every medal is listed as not won.
  const CGlobalFlag* flags = services_->GlobalFlags();
  // The same index reads the record and its won flag, so an unused record leaves no gap on screen
  // and doesn't shift the flags of those after it.
  for (int i = 0; i < kMedals; ++i) {
    ScriptScreenHost::MedalRecord m;
    if (!services_->Medal(i, m)) continue;  // a record not in use leaves no cell
    const bool won = flags && flags->Data.Medals[i] != 0;
    // A medal not won passes just its "off" picture; the remaining fields, texts and unlocking
    // included, keep their defaults.
    if (won)
      picker_->AddItem({.Picture = m.On,
                        .Unlocked = true,
                        .DescriptionTitle = m.Title,
                        .DescriptionTitleX = kMedalTitleX,
                        .DescriptionTitleY = kMedalTitleY,
                        .Description = m.Data,
                        .DescriptionX = kMedalTextX,
                        .DescriptionY = kMedalTextY});
    else
      picker_->AddItem({.Picture = m.Off});
  }
  // Comes after the last AddItem, so that the page is built from the full list.
  picker_->BuildPage();
}

// The member is cleared before the delete, and the copy is what gets deleted. If the picker has
// gone earlier, its link has already set picker_ to null and nothing is deleted twice.
CMedalSystem::~CMedalSystem() {
  if (CThumbnailSelect* p = picker_) {
    picker_ = nullptr;
    DeleteTask(p);  // its controller and buttons with it
  }
}

// The destructor takes the picker along, so nothing else needs closing here.
void CMedalSystem::Close() { DeleteTask(this); }

void CMedalSystem::Update() {
  // Another screen holds the game: the list stands still and takes no click.
  const bool paused = services_->SystemPaused();
  // Passed on every frame, false as well as true, so the picker moves again once the pause ends.
  if (picker_) picker_->HoldStill(paused);
  if (paused) return;
  // Counts unpaused frames only. The cancel below does not delete the list: it picks the script's
  // back button, and the trace is written only if that succeeded.
  ++frames_;
  // A won medal can be clicked, and the click means nothing.
  if (picker_ && picker_->SelectedEntry() >= 0) picker_->ClearSelection();
  // A cancel goes back as the script's back button does.
  if (services_->CancelPressed() && services_->PickScriptsBackButton()) TraceSystemScreen("medals closed by cancel");
}
