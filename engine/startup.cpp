#include "engine/startup.h"

#include <clocale>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "engine/builtin_materials.h"
#include "engine/default_settings.h"
#include "engine/global_config.h"
#include "engine/interfaces.h"
#include "engine/main.h"
#include "engine/path_util.h"
#include "engine/system_folders.h"
#include "engine/text_scan.h"
#include "engine/update_check.h"
#include "lib/base/host_files.h"
#include "lib/base/library.h"
#include "lib/base/startup_trace.h"

std::string DataPath;
std::string UpdatePath;
std::string SaveBasePath;
std::string SaveDataPath;
std::string CachePath;
std::string NetworkCachePath;

namespace {

// "メインスクリーンの生成に失敗しました"
const char kMainScreenFailed[] =
    "\x83\x81\x83\x43\x83\x93\x83\x58\x83\x4e\x83\x8a\x81\x5b\x83\x93\x82\xcc\x90\xb6\x90\xac\x82\xc9\x8e\xb8\x94"
    "\x73\x82\xb5\x82\xdc\x82\xb5\x82\xbd";
// "フォルダを作成できませんでした"
const char kFolderFailed[] =
    "\x83\x74\x83\x48\x83\x8b\x83\x5f\x82\xf0\x8d\xec\x90\xac\x82\xc5\x82\xab\x82\xdc\x82\xb9\x82\xf1\x82\xc5\x82"
    "\xb5\x82\xbd";

// The media library refused to start. The library's log says more, but the
// engine switches it off: the box is all the player sees.
// A folder of the definition file leaves the game or data folder.
const char kFolderOutside[] = "A data or save folder in it leaves the game's folders.";
const char kLibraryFailed[] =
    "The program could not start: the display, the window or the graphics could not be set up "
    "(another copy already running, no usable display, or a screen size the system cannot make).";

// The definition file's screen cannot be made (a colour depth other than
// 8, 16 or 32, a size below one dot).
const char kScreenModeRefused[] = "The screen of the definition file cannot be set up:";

// A fatal stop of the media library ends the process at once: what the
// player did since the last save is stored first.
void KeepProgressBeforeFatalStop() {
  if (TheMain) {
    if (TheMain->Script) TheMain->Script->StoreLastingProgress();
    TheMain->GlobalFlag.Save();
  }
  if (TheConfig) TheConfig->Save();
}

class LibraryMessageSink final : public EngineMessageSink {
 public:
  void ShowFatal(const std::string& text) override { Lib().MessageBox(EngineLibrary::BoxKind::Fatal, text); }
  void ShowInfo(const std::string& text) override { Lib().MessageBox(EngineLibrary::BoxKind::Information, text); }
  void ShowWarning(const std::string& text) override { Lib().LogWarning(text); }
};

}  // namespace

bool StaysInsideFolder(const std::string& relative, bool mayBeRooted) {
  const unsigned char c0 = relative.empty() ? 0 : static_cast<unsigned char>(relative[0]);
  if (!mayBeRooted) {
    if (c0 == '\\' || c0 == '/') return false;
    if (relative.size() >= 2 && relative[1] == ':') return false;  // a drive
  }
  std::string component;
  auto dotDot = [&component] { return component == ".."; };
  for (size_t i = 0; i <= relative.size(); ++i) {
    const unsigned char c = i < relative.size() ? static_cast<unsigned char>(relative[i]) : '\\';
    if (IsSjisLeadByte(c) && i + 1 < relative.size()) {
      component += relative.substr(i, 2);
      ++i;
      continue;
    }
    if (c == '\\' || c == '/') {
      if (dotDot()) return false;
      component.clear();
    } else {
      component += static_cast<char>(c);
    }
  }
  return true;
}

void InstallEngineMessageBoxes() {
  static LibraryMessageSink sink;
  SetEngineMessageSink(&sink);
}

void RefreshMonitorTable() {
  ScreenModeBackend* backend = GetScreenModeBackend();
  if (!backend) return;
  TheMonitors = MonitorTable{};
  backend->EnumerateMonitors(&MonitorEnumProc);
}

int StartEngine(const char* commandLine) {
  StartOptions options;
  options.software = commandLine && std::strcmp(commandLine, "-safemode") == 0;
  return StartEngine(options);
}

int StartEngine(const StartOptions& options) {
  EngineLibrary& lib = Lib();
  InstallEngineMessageBoxes();

  lib.LogSetEnabled(0);
  const bool safeMode = options.software;
  lib.WindowSetCaption("ZORBE");
  std::setlocale(LC_CTYPE, "jpn");

  auto settings = std::make_unique<CDefaultSettings>("zorbe.define");
  TheSettings = settings.get();
  if (!settings->loaded) {  // the loader showed why
    TheSettings = nullptr;
    SetEngineMessageSink(nullptr);
    return -1;
  }
  // The definition file names folders below the game folder and below the
  // player's data folder; one that climbs out of them is refused.
  if (!StaysInsideFolder(settings->GetDataFolder(), false) || !StaysInsideFolder(settings->GetSaveFolder(), true)) {
    ShowFatalError(LoadFailedMessage("zorbe.define") + "\n" + kFolderOutside + "\n" + settings->GetDataFolder() + "\n" +
                   settings->GetSaveFolder());
    TheSettings = nullptr;
    SetEngineMessageSink(nullptr);
    return -1;
  }
  DaDor::StartupTrace_Mark("definition file read");
  lib.WindowSetCaption(settings->GetWindowTitle());
  lib.WindowSetIcon(103);

  DataPath = settings->GetDataFolder() + "\\";
  UpdatePath = settings->GetDataFolder() + "\\update\\";

  SaveBasePath = DaDor::HostFile_SpecialFolder(DaDor::HostFolder::ApplicationData) + settings->GetSaveFolder();
  SaveDataPath = SaveBasePath + "SaveData\\";

  CachePath = GetTemporaryFolder() + settings->GetSaveFolder() + "cache\\";
  ReplaceAll(CachePath, "\\\\", "\\", true);
  ReplaceAll(CachePath, "/\\", "/", true);
  NetworkCachePath = CachePath;

  for (const std::string* folder : {&SaveBasePath, &SaveDataPath, &CachePath}) {
    std::string why;
    if (!CreateDirectories(*folder, &why)) ShowFatalError("%s\n%s", kFolderFailed, folder->c_str());
  }
  // Writes killed part-way leave their temporary files behind.
  for (const std::string* folder : {&SaveBasePath, &SaveDataPath}) DaDor::HostFile_RemoveStaleTemporaries(*folder);

  InstallScreenModeBackend();
  auto config = std::make_unique<CGlobalConfig>(SaveBasePath);
  TheConfig = config.get();

  if (safeMode) {
    lib.GraphicsSetUseHardware(0);
    config->WindowMode = 0;
    lib.ScreenSetIgnoreMonitorSize(0);
  } else if (config->Accelerator == 1 && config->UseVram == 1) {
    lib.ScreenSetIgnoreMonitorSize(0);
  } else if (config->Accelerator == 1) {
    lib.GraphicsSetUseHardware(0);
  } else {
    lib.GraphicsSetUseHardware(0);
    lib.ScreenSetIgnoreMonitorSize(0);
    lib.GraphicsSetUseHardware(0);
    config->WindowMode = 0;
  }
  if (lib.GraphicsGetUseHardware() == 0) config->VsyncWait = 0;
  // A window or the full screen asked for on the command line holds for this
  // run; the settings keep the player's own choice unless it changes while
  // the game runs.
  const int storedWindowMode = config->WindowMode;
  if (options.window != StartOptions::Window::AsSettings)
    config->WindowMode = options.window == StartOptions::Window::FullScreen ? 1 : 0;
  const int startWindowMode = config->WindowMode;

  if (config->Aero == 0) lib.GraphicsSetDisableDesktopComposition(1);
  lib.WindowSetRunWhileInactive(1);
  lib.WindowSetResizable(0, 1);
  lib.ArchiveSetKeyString("_zzoorrbbee_");
  lib.ArchiveSetExtension("bin");
  lib.ScreenSetWaitVBlank(config->VsyncWait);
  // The script's screen vibration also rumbles the pads.
  lib.InputSetUseJoypadVibration(1);
  lib.ScreenSetClearColor(0, 0, 0);
  const bool screenModeSet =
      lib.ScreenSetMode(settings->screenWidth, settings->screenHeight, settings->screenBits, 60) == 0;
  lib.ChangeWindowMode(1);
  lib.ScreenSelectFullScreenMode(0);

  int result = 0;
  if (!screenModeSet) {
    // The game cannot be shown as its definition file asks.
    ShowFatalError("%s %d x %d, %d bits\n%s", kScreenModeRefused, settings->screenWidth, settings->screenHeight,
                   settings->screenBits, LoadFailedMessage("zorbe.define").c_str());
    result = -1;
  } else if (lib.LibraryStartup() == -1) {
    // The library's own cause, when it gave one, follows the general text.
    const std::string cause = lib.LibraryFailureText();
    if (cause.empty())
      ShowFatalError(kLibraryFailed);
    else
      ShowFatalError("%s\n%s", kLibraryFailed, cause.c_str());
    result = -1;
  } else {
    DaDor::StartupTrace_Mark("library started");
    // The displays are known once the library is up: the settings' monitor
    // table (where a window saved on another monitor goes back) is filled now.
    RefreshMonitorTable();
    const int mainScreen = lib.CreateRenderTarget(settings->screenWidth, settings->screenHeight, 0);
    if (mainScreen == -1) {
      ShowFatalError(kMainScreenFailed);
      result = -1;
    } else {
      lib.SetDrawTarget(mainScreen);
      lib.SetFilterMode(1);
      // The engine's material the game does not carry comes from the program.
      ProvideBuiltinMaterials(DataPath, UpdatePath, NetworkCachePath);
      DaDor::StartupTrace_Mark("main screen made");
      {
        auto main =
            std::make_unique<CMain>(settings->screenWidth, settings->screenHeight, settings->frameRate, mainScreen);
        main->SafeMode = safeMode ? 1 : 0;
        // Before the first frame: the update check (only with the network
        // setting on and update addresses in the definition file). When it
        // started the updater, the game ends here so that it can replace it.
        // A scenario or system settings file that cannot be loaded means the
        // game cannot run.
        DaDor::System_SetFatalStopHook(&KeepProgressBeforeFatalStop);
        if (CheckForUpdate() && !main->RunLoop()) result = -1;
        DaDor::System_SetFatalStopHook(nullptr);
      }
      lib.LibraryShutdown();
      settings.reset();
      TheSettings = nullptr;
      DeleteFilePath("log.txt");
    }
  }

  // The window mode asked for on the command line was for this run only.
  if (config->WindowMode == startWindowMode) config->WindowMode = storedWindowMode;
  // The user settings outlive everything else: "zorbe.ini" is written last.
  TheSettings = nullptr;
  config.reset();
  TheConfig = nullptr;
  // No window any more: later messages go to stderr.
  SetEngineMessageSink(nullptr);
  return result;
}
