// zorbe: the program entry. Hands the command line (the arguments joined by
// single blanks) to the engine's start-up; the exit status is 0 for a normal
// end and 1 when start-up failed (the engine has said why).
// Here the program also plugs in what the engine reaches only through its
// interfaces: the scenario interpreter and the library's program cursors.
// On the first frame it starts the showcase scene (engine/showcase.h).
//
// ZORBE_EXIT_AFTER_FRAMES=n closes the window after n frames and shows the
// engine's message boxes on stderr (for headless runs, where nobody can
// close a window or a box).
#include <cstdlib>
#include <memory>
#include <string>

#include "engine/default_settings.h"
#include "engine/game_data.h"
#include "engine/global_flag.h"
#include "engine/interfaces.h"
#include "engine/main.h"
#include "engine/showcase.h"
#include "engine/startup.h"
#include "engine/task.h"
#include "lib/base/dialog.h"
#include "lib/base/window.h"
#include "script/adv_script.h"

// The system's D-Bus library keeps a buffer to the process's end (SDL uses
// it on X11 to hold off the screen saver); sanitizer builds are told so.
extern "C" const char* __lsan_default_suppressions() { return "leak:libdbus-1.so\n"; }

namespace {

class PlatformCursorImages final : public CursorImageService {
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
  AdvScriptAdapter() : script_(TheGameData ? &TheGameData->State() : nullptr, &host_) {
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

}  // namespace

int main(int argc, char** argv) {
  PlatformCursorImages cursors;
  SetCursorImageService(&cursors);
  SetEngineScriptFactory([] { return std::make_unique<AdvScriptAdapter>(); });

  unsigned long long exitAfter = 0;
  if (const char* s = std::getenv("ZORBE_EXIT_AFTER_FRAMES")) {
    exitAfter = std::strtoull(s, nullptr, 10);
    DaDor::Dialog_SetStderrOnly(true);
  }
  SetFrameObserver([exitAfter](CMain& main) {
    if (main.FramesStepped == 1) new ShowcaseTask(DataPath);
    if (exitAfter && main.FramesStepped == exitAfter) DaDor::Window_RequestClose();
  });

  const int result = StartEngine(JoinCommandLine(argc, argv).c_str());

  SetFrameObserver(nullptr);
  SetEngineScriptFactory(nullptr);
  SetCursorImageService(nullptr);
  DaDor::Dialog_SetStderrOnly(false);
  return result == 0 ? 0 : 1;
}
