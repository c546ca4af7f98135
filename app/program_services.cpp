#include "app/program_services.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "adv/message_window.h"
#include "adv/system_menu.h"
#include "adv/yes_no_dialog.h"
#include "app/presentation_factory.h"
#include "engine/game_data.h"
#include "engine/global_flag.h"
#include "engine/input.h"
#include "engine/interfaces.h"
#include "engine/main.h"
#include "engine/network.h"
#include "engine/path_util.h"
#include "engine/startup.h"
#include "engine/task.h"
#include "lib/base/library.h"
#include "lib/base/library_options.h"
#include "lib/base/window.h"
#include "media_objects/engine_media.h"
#include "media_objects/showcase.h"
#include "media_objects/sound_objects.h"
#include "media_objects/text_transcode.h"
#include "screens/lifesim_panels.h"
#include "screens/screen_host.h"
#include "script/adv_script.h"
#include "script/script_text_tags.h"

namespace {

ProgramDebugOptions g_debug;

// The switches the services were installed with.
ProgramSwitches& ProgramSwitchesInstalled() {
  static ProgramSwitches switches;
  return switches;
}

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
  // A system screen, or a modal overlay (a dialog, the emergency screen):
  // the script stands still.
  bool SystemScreenOpen() override { return (TheMain && TheMain->SystemScreenOpen) || TheDialogState.Modal; }
  void RequestQuit() override {
    if (TheMain) TheMain->QuitRequested = 1;
  }
  bool QuitRequested() const override { return TheMain && TheMain->QuitRequested; }
  // The story stops; the frames, the menus and the system screens go on,
  // so the player can still load a save or quit (and the progress is
  // stored on the way out as always). The run's exit status then says that
  // a script error stopped it.
  void ScriptFailed() override {
    ScriptHost::ScriptFailed();
    if (!TheMain) return;
    TheMain->ScriptFailed = 1;
    if (g_debug.enabled) {
      // The author fixes the file and reloads; the game stays.
      std::fprintf(stderr, "zorbe: [debug] the script stopped; fix the scenario and press F5 to reload it\n");
      std::fflush(stderr);
    }
  }
  CRand& Rand() override { return TheMain ? TheMain->Rand : ScriptHost::Rand(); }
  void PollInput() override {
    if (TheMain) TheMain->Input.UsePresses();
  }
  uint32_t HiScore() override { return TheMain ? TheMain->GlobalFlag.Data.HiScore : 0; }
  std::string SaveFolder() override { return SaveBasePath; }
  CInput* Input() override { return TheMain ? &TheMain->Input : nullptr; }
  void ForceDraw() override {
    if (TheMain) TheMain->ForceDraw = 1;
  }
  // The line's voice through the program's voice player (VOICE category;
  // `volume` 0..255 becomes its factor).
  void PlayVoice(const std::string& file, int volume) override {
    TheMediaObjects().Sounds().PlayVoice(file, static_cast<float>(volume) / 255.0f);
  }
  void StopVoice() override { TheMediaObjects().Sounds().StopVoice(); }
  bool IsVoicePlaying() override { return TheMediaObjects().Sounds().VoicePlaying(); }
  bool ShowStartProgress(float fraction) override { return ShowDownloadProgress("start", fraction); }
  // Loads and scene replays: 60 draw-only frames to black, then a fade in.
  void FadeOutScreen() override {
    if (!TheMain) return;
    for (int i = 0; i < 60; ++i) {
      TheMain->Fade.Step = 0.02f;
      TheMain->Fade.Target = -1.0f;
      TheMain->StepFrame(false);
    }
  }
  void FadeInScreen() override {
    if (!TheMain) return;
    FadeState& f = TheMain->Fade;
    f.Value = f.Target = -1.0f;
    f.Step = 0.02f;
    f.Target = 0.0f;
  }
  void ShowAutosaveNotice() override {
    if (TheMain) {
      TheMain->NoticeText = "Autosaved...";
      TheMain->AutosaveNoticeFrames = 255;
    }
    if (trace_) {
      std::fprintf(stderr, "zorbe: autosaved\n");
      std::fflush(stderr);
    }
  }
  void ShowSavedNotice() override {
    if (TheMain) {
      TheMain->NoticeText = "Saved";
      TheMain->AutosaveNoticeFrames = 255;
    }
    if (trace_) {
      std::fprintf(stderr, "zorbe: quick saved\n");
      std::fflush(stderr);
    }
  }
  // ZORBE_TRACE_MESSAGES=1 writes each line shown to stderr (the end-to-end
  // tests follow the scenario this way).
  void MessageShown(const std::string& nameSjis, const std::string& textSjis) override {
    ++shown_;
    if (trace_) {
      std::fprintf(stderr, "zorbe: message %d [%s] %s\n", shown_, SjisToUtf8(nameSjis).c_str(),
                   SjisToUtf8(textSjis).c_str());
      std::fflush(stderr);
    }
    // ZORBE_FATAL_AFTER_MESSAGE=n: a fatal error in the middle of the game.
    if (shown_ == fatalAfter_) DaDor::System_ErrorExitFormat("stopped after message %d as asked", shown_);
  }

 private:
  bool trace_ = ProgramSwitchesInstalled().traceMessages;
  int fatalAfter_ = ProgramSwitchesInstalled().fatalAfterMessage;
  int shown_ = 0;
};

// The program's one presentation factory: the message window, cursor,
// transitions and scene layers the interpreter makes.
AdvScenePresentation& ProgramScenePresentation() {
  // With the life-simulation panels (date, money).
  static LifeSimScenePresentation presentation;
  return presentation;
}

// The factory, reading the main object's system settings file.
AdvScenePresentation& PresentationForTheMainObject() {
  AdvScenePresentation& p = ProgramScenePresentation();
  p.SetLayoutPath(TheMain ? TheMain->GetLayoutPath() : std::string());
  return p;
}

// What the system screens (backlog, save and load) ask of the interpreter.
class InterpreterScreenHost final : public ScriptScreenHost {
 public:
  explicit InterpreterScreenHost(CAdvScript& script) : script_(script) {}
  bool SuspendMessageWindow() override {
    const auto* window = dynamic_cast<const CAdvText*>(script_.MessageWindow);
    const bool open = window && (window->State() == CAdvText::kOpening || window->State() == CAdvText::kOpen);
    script_.SuspendMessageWindow();
    return open;
  }
  // A screen still open when the run ends goes with the task list, after
  // the menus and the message window it would give back (tasks too, gone
  // already): nothing of the scene is left to resume.
  void ResumeMessageWindow() override {
    if (!TaskSystemEnding()) script_.ResumeMessageWindow();
  }
  void PauseMenus() override { script_.PauseMenus(); }
  void ResumeMenus() override {
    if (!TaskSystemEnding()) script_.ResumeMenus();
  }
  bool SaveGameState(int slot) override { return script_.SaveGameState(slot); }
  bool LoadGameState(int slot) override { return script_.LoadGameState(slot); }
  bool InSceneReplay() override { return script_.ScriptMode; }
  std::string SystemSoundFile(int index) override {
    return index >= 0 && index < CAdvScript::kSystemSoundCount ? script_.SystemSoundFiles[static_cast<size_t>(index)]
                                                               : std::string();
  }
  void PlayVoiceFile(const std::string& file) override { script_.PlayVoiceFile(script_.GetVoiceVolume(file), file); }
  void PlayVoiceSample(const std::string& file) override { script_.PlayVoiceSample(file); }
  void SetMessageFont(const std::string& faceSjis) override {
    if (auto* window = dynamic_cast<CAdvText*>(script_.MessageWindow)) window->SetFontFace(faceSjis);
  }
  void ReturnToTitle() override {
    script_.CloseMessageWindow();
    script_.ResetToTitle("TITLE");
  }
  bool PickScriptsBackButton() override {
    auto* buttons = static_cast<AdvChoiceButtons*>(script_.ButtonControl);
    return buttons && buttons->PickBackButton();
  }
  // The scene and medal lists.
  bool Medal(int index, MedalRecord& out) override {
    if (index < 0 || index >= CAdvScript::kMedalHolderCount) return false;
    const CAdvScript::MedalHolderEntry& m = script_.MedalHolders[static_cast<size_t>(index)];
    if (!m.Present) return false;
    out = {m.Title, m.On, m.Off, m.Data};
    return true;
  }
  void StartSceneReplay(const std::string& scene, int returnLine) override {
    script_.StartSceneReplay(scene, returnLine);
  }

 private:
  CAdvScript& script_;
};

// What the dialogs ask of the interpreter: its dialog sounds (system sounds
// 11..15: open, close, click, over, cancel) and the hold on its choice
// buttons and bottom menu.
class InterpreterDialogHost final : public AdvDialogHost {
 public:
  explicit InterpreterDialogHost(CAdvScript& script) : script_(script) {}
  void PlayDialogSound(Sound sound) override { script_.PlaySystemSound(11 + static_cast<int>(sound)); }
  void HoldMenus() override { script_.PauseMenus(); }
  void ReleaseMenus() override {
    if (!TaskSystemEnding()) script_.ResumeMenus();  // as the screens' host: the menus may be gone
  }

 private:
  CAdvScript& script_;
};

// Sound and shake tags of every text go to the program's players; the
// music and background loops through the running interpreter, which notes
// them in the game state, and a GAIJI tag draws the interpreter's picture of
// its number (null between runs: the players alone).
ScriptTextTags g_textTags;

// The interpreter behind the frame loop's narrow interface: the scenario
// of the system settings file, shown through the scene presentation.
class ScenarioScript final : public EngineScript {
 public:
  ScenarioScript() : script_(TheGameData ? &TheGameData->State() : nullptr, &host_, &PresentationForTheMainObject()) {
    TheScriptScreenHost = &screens_;
    TheDialogHost = &dialogs_;
    g_textTags.SetScript(&script_);
  }
  ~ScenarioScript() override {
    if (TheScriptScreenHost == &screens_) TheScriptScreenHost = nullptr;
    if (TheDialogHost == &dialogs_) TheDialogHost = nullptr;
    if (g_textTags.Script() == &script_) g_textTags.SetScript(nullptr);
  }
  bool LoadAdvSystem(const std::string& layoutPath) override {
    script_.DebugTrace = g_debug.enabled;
    if (!script_.LoadAdvSystem(layoutPath)) return false;
    if (g_debug.startFile.empty() && g_debug.startLabel.empty()) return true;
    std::string why;
    if (script_.StartAtScenario(g_debug.startFile, g_debug.startLabel, &why)) return true;
    // A start that names nothing there: the game cannot run as asked.
    std::fprintf(stderr, "zorbe: --start: %s\n", why.c_str());
    return false;
  }
  bool IsActive() override { return script_.Active; }
  void Step() override {
    if (g_debug.enabled && TheMain) {
      if (TheMain->Input.IsKeyPressed(KeyCode::F5)) {
        std::string why;
        if (!script_.ReloadScenario(&why))
          std::fprintf(stderr, "zorbe: [debug] %s\n", why.c_str());
        else
          TheMain->ScriptFailed = 0;  // the reloaded script runs
      }
      if (TheMain->Input.IsKeyPressed(KeyCode::F6))
        std::fprintf(stderr, "zorbe: [debug] variables:\n%s", script_.VariablesText().c_str());
      std::fflush(stderr);
    }
    script_.StepScript();
  }
  bool IsSkipping() override { return script_.IsSkipping(); }
  void ToggleAutoMode() override { script_.AutoMode = !script_.AutoMode; }
  void StoreLastingProgress() override { script_.StoreLastingProgress(); }
  bool FinishConfirmedSave() override { return script_.FinishConfirmedSave(); }

 private:
  MainScriptHost host_;
  CAdvScript script_;
  InterpreterScreenHost screens_{script_};
  InterpreterDialogHost dialogs_{script_};
};

// ZORBE_TRACE_MESSAGES=1: what the system menus do, one line each.
void TraceMenu(const std::string& line) {
  std::fprintf(stderr, "zorbe: %s\n", line.c_str());
  std::fflush(stderr);
}

// ZORBE_TRACE_MESSAGES=1: every sound started, "zorbe: sound <name>".
void TraceSound(const std::string& name) {
  std::fprintf(stderr, "zorbe: sound %s\n", name.c_str());
  std::fflush(stderr);
}

// One line on stderr: "zorbe: first frame presented at <µs> us monotonic".
void StampFirstFrame() {
  const auto us =
      std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch());
  std::fprintf(stderr, "zorbe: first frame presented at %lld us monotonic\n", static_cast<long long>(us.count()));
  std::fflush(stderr);
}

// ZORBE_TRACE_INPUT=1: every press, key and wheel turn a poll sees, one
// line each, e.g. "zorbe: input left press at 640,372 frame 812", with
// " inactive" when the poll kept it from the game (the end-to-end tests wait
// for their clicks this way).
void TraceInput(const InputTraceEvent& e) {
  std::string what;
  switch (e.kind) {
    case InputTraceEvent::Kind::LeftPress: what = "left press"; break;
    case InputTraceEvent::Kind::RightPress: what = "right press"; break;
    case InputTraceEvent::Kind::KeyPress: what = "key " + std::to_string(e.key) + " press"; break;
    case InputTraceEvent::Kind::Wheel: what = e.wheel < 0 ? "wheel down" : "wheel up"; break;
  }
  const unsigned long long frame = TheMain ? TheMain->FramesStepped : 0;
  std::fprintf(stderr, "zorbe: input %s at %d,%d frame %llu%s\n", what.c_str(), e.x, e.y, frame,
               e.inactive ? " inactive" : "");
  std::fflush(stderr);
}

// ZORBE_FRAME_STAMP=<file>: the number of frames stepped so far, rewritten
// in place after every frame (a fixed-width decimal line), so that a test
// can wait a number of the program's own frames.
class FrameStamp {
 public:
  void Open(const char* path) {
    Close();
    if (path && *path) file_ = std::fopen(path, "wb");
  }
  void Close() {
    if (file_) std::fclose(file_);
    file_ = nullptr;
  }
  void Write(unsigned long long frames) {
    if (!file_) return;
    std::rewind(file_);
    std::fprintf(file_, "%020llu\n", frames);
    std::fflush(file_);
  }

 private:
  std::FILE* file_ = nullptr;
};
FrameStamp g_frameStamp;

ProgramCursorImages g_cursors;

}  // namespace

AdvPresentationFactory& ProgramPresentation() { return ProgramScenePresentation(); }

ProgramSwitches ProgramSwitches::Read(const std::function<const char*(const char*)>& read) {
  const auto get = [&read](const char* name) { return read ? read(name) : DaDor::Switch_Value(name); };
  const auto on = [&get](const char* name) { return DaDor::Switch_IsOn(get(name)); };
  ProgramSwitches s;
  if (const char* n = get("ZORBE_EXIT_AFTER_FRAMES")) s.exitAfterFrames = std::strtoull(n, nullptr, 10);
  s.traceMessages = on("ZORBE_TRACE_MESSAGES");
  if (const char* n = get("ZORBE_FATAL_AFTER_MESSAGE")) s.fatalAfterMessage = std::atoi(n);
  s.traceInput = on("ZORBE_TRACE_INPUT");
  if (const char* file = get("ZORBE_FRAME_STAMP")) s.frameStamp = file;
  s.stampFirstFrame = on("ZORBE_STAMP_FIRST_FRAME");
  return s;
}

void InstallProgramServices(unsigned long long exitAfterFrames) {
  ProgramSwitches switches = ProgramSwitches::Read();
  switches.exitAfterFrames = exitAfterFrames;
  InstallProgramServices(switches);
}

void InstallProgramServices(const ProgramSwitches& switches) {
  ProgramSwitchesInstalled() = switches;
  const unsigned long long exitAfterFrames = switches.exitAfterFrames.value_or(0);
  SetCursorImageService(&g_cursors);
  SetEngineScriptFactory([] { return std::make_unique<ScenarioScript>(); });
  InstallMediaObjects();
  SetTextTagActions(&g_textTags);
  if (switches.traceMessages) {
    SetSystemMenuTrace(&TraceMenu);
    SetSoundPlayTrace(&TraceSound);
  }
  if (switches.traceInput) SetInputTrace(&TraceInput);
  g_frameStamp.Open(switches.frameStamp ? switches.frameStamp->c_str() : nullptr);
  // ZORBE_STAMP_FIRST_FRAME: the first presented frame says when it was
  // shown on the monotonic clock (what a start-up measurement from exec reads).
  const bool stampFirstFrame = switches.stampFirstFrame;
  SetFrameObserver([exitAfterFrames, stampFirstFrame, closeAsked = false](CMain& main) mutable {
    if (main.FramesStepped == 1 && stampFirstFrame) StampFirstFrame();
    // The start-up snapshot waited for the first frame.
    if (main.FramesStepped == 1) GameData_WritePendingSlot();
    // The showcase belongs to the sample: a game of its own (without the
    // showcase picture) sees only its own scenes.
    if (main.FramesStepped == 1 && PlainFileExists(DataPath + "showcase.png")) new ShowcaseTask(DataPath);
    // Counted in every frame stepped: a scenario that loads over and over
    // steps a fade's 60 frames inside each of the run loop's.
    if (exitAfterFrames && !closeAsked && main.StepsTaken >= exitAfterFrames) {
      closeAsked = true;
      DaDor::Window_RequestClose();
    }
    g_frameStamp.Write(main.FramesStepped);
  });
}

void RemoveProgramServices() {
  SetFrameObserver(nullptr);
  g_frameStamp.Close();
  SetInputTrace(nullptr);
  SetSystemMenuTrace(nullptr);
  SetTextTagActions(nullptr);
  RemoveMediaObjects();
  SetEngineScriptFactory(nullptr);
  SetCursorImageService(nullptr);
}

void SetProgramDebugOptions(const ProgramDebugOptions& options) { g_debug = options; }
