#include "app/program_services.h"

#include <memory>
#include <string>

#include "adv/layer_presentation.h"
#include "engine/game_data.h"
#include "engine/global_flag.h"
#include "engine/interfaces.h"
#include "engine/main.h"
#include "engine/startup.h"
#include "engine/task.h"
#include "lib/base/window.h"
#include "media_objects/engine_media.h"
#include "media_objects/showcase.h"
#include "script/adv_script.h"

namespace {

class ProgramCursorImages final : public CursorImageService {
 public:
  int Create(const uint32_t* argb, int w, int h, int hx, int hy) override {
    return DaDor::Window_CreateProgramCursor(argb, w, h, hx, hy);
  }
  void Set(int id) override { DaDor::Window_UseProgramCursor(id); }
  void Free(int id) override { DaDor::Window_FreeProgramCursor(id); }
};

// What the interpreter asks of the main object.
class MainScriptHost final : public ScriptHost {
 public:
  bool SystemScreenOpen() override { return TheMain && TheMain->SystemScreenOpen; }
  void RequestQuit() override {
    if (TheMain) TheMain->QuitRequested = 1;
  }
  bool QuitRequested() const override { return TheMain && TheMain->QuitRequested; }
  CRand& Rand() override { return TheMain ? TheMain->Rand : ScriptHost::Rand(); }
  void PollInput() override {
    if (TheMain) TheMain->Input.Poll();
  }
  uint32_t HiScore() override { return TheMain ? TheMain->GlobalFlag.Data.HiScore : 0; }
  std::string SaveFolder() override { return SaveBasePath; }
};

// The interpreter behind the frame loop's narrow interface. The scenario
// loader is not part of the interpreter yet: the set loads as an empty
// scenario, which runs no statement.
class AdvScriptAdapter final : public EngineScript {
 public:
  AdvScriptAdapter() : script_(TheGameData ? &TheGameData->State() : nullptr, &host_, &ProgramPresentation()) {
    script_.SetScenarioText("", 0);
  }
  bool LoadAdvSystem(const std::string&) override { return true; }
  bool IsActive() override { return script_.Active; }
  void Step() override { script_.StepScript(); }
  bool IsSkipping() override { return script_.SkipMode; }
  void ToggleAutoMode() override { script_.AutoMode = !script_.AutoMode; }

 private:
  MainScriptHost host_;
  CAdvScript script_;
};

ProgramCursorImages g_cursors;

}  // namespace

AdvPresentationFactory& ProgramPresentation() {
  static LayerPresentationFactory factory;
  return factory;
}

void InstallProgramServices(unsigned long long exitAfterFrames) {
  SetCursorImageService(&g_cursors);
  SetEngineScriptFactory([] { return std::make_unique<AdvScriptAdapter>(); });
  InstallMediaObjects();
  SetFrameObserver([exitAfterFrames](CMain& main) {
    if (main.FramesStepped == 1) new ShowcaseTask(DataPath);
    if (exitAfterFrames && main.FramesStepped == exitAfterFrames) DaDor::Window_RequestClose();
  });
}

void RemoveProgramServices() {
  SetFrameObserver(nullptr);
  RemoveMediaObjects();
  SetEngineScriptFactory(nullptr);
  SetCursorImageService(nullptr);
}
