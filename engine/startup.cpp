#include "engine/startup.h"

#include <clocale>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/builtin_materials.h"
#include "engine/cfile.h"
#include "engine/default_settings.h"
#include "engine/global_config.h"
#include "engine/interfaces.h"
#include "engine/main.h"
#include "engine/path_util.h"
#include "engine/player_folders.h"
#include "engine/system_folders.h"
#include "engine/text_scan.h"
#include "engine/update_check.h"
#include "lib/base/host_files.h"
#include "lib/base/library.h"
#include "lib/base/player_text.h"
#include "lib/base/startup_trace.h"

std::string DataPath;
std::string UpdatePath;
std::string SettingsPath;
std::string SaveBasePath;
std::string SaveDataPath;
std::string CachePath;
std::string NetworkCachePath;

namespace {

using DaDor::PlayerText;
using DaDor::PlayerText_Get;

// A fatal stop of the media library ends the process at once: what the
// player did since the last save is stored first.
void KeepProgressBeforeFatalStop() {
  if (TheMain) TheMain->StoreProgress();
  if (TheConfig) TheConfig->Save();
}

// Puts the player's folders in place: the files an earlier version kept in
// the data folder's save folder are moved to their own folders first; when
// that cannot be done they stay, and this run keeps using that place.
void SetPlayerFolders(const PlayerFolders& folders) {
  SettingsPath = folders.settings;
  SaveBasePath = folders.data;
  CachePath = folders.cache;
  for (const EarlierFilesMove& moved : MoveEarlierFiles(folders)) {
    if (!moved.cacheFrom.empty()) {
      // The cache: a failed move leaves the run using the earlier one.
      if (moved.outcome == EarlierFilesMove::Outcome::Failed) CachePath = moved.cacheFrom;
      if (moved.outcome != EarlierFilesMove::Outcome::Nothing)
        Lib().LogWarning("the cache of an earlier version in " + DisplayPath(moved.cacheFrom) +
                         (moved.outcome == EarlierFilesMove::Outcome::Moved ? " moved to " + DisplayPath(folders.cache)
                          : moved.outcome == EarlierFilesMove::Outcome::LeftBehind
                              ? " is left there: " + DisplayPath(folders.cache) + " holds files of that name"
                              : " stays in use: " + moved.reason));
      continue;
    }
    const std::string from = moved.settingsFrom == moved.dataFrom
                                 ? DisplayPath(moved.dataFrom)
                                 : DisplayPath(moved.settingsFrom) + " and " + DisplayPath(moved.dataFrom);
    switch (moved.outcome) {
      case EarlierFilesMove::Outcome::Nothing: break;
      case EarlierFilesMove::Outcome::Moved:
        Lib().LogWarning("moved " + std::to_string(moved.files) + " files of the player from " + from + " to " +
                         DisplayPath(folders.settings) + " and " + DisplayPath(folders.data));
        break;
      case EarlierFilesMove::Outcome::LeftBehind:
        Lib().LogWarning(std::to_string(moved.files) + " files of an earlier version are left in " + from + ": " +
                         DisplayPath(folders.data) + " holds the player's files");
        break;
      case EarlierFilesMove::Outcome::Failed:
        SettingsPath = moved.settingsFrom;
        SaveBasePath = moved.dataFrom;
        ShowErrorMessage(PlayerText_Get(PlayerText::SavesNotMoved) + "\n" + from + "\n" + moved.reason);
        break;
    }
  }
  SaveDataPath = SaveBasePath + "SaveData/";
  NetworkCachePath = CachePath;
}

// The lock of the folders the run writes, against a second copy of the
// program: taken before anything of the player's is read, moved or written
// there, and let go of when start-up returns, after the settings were
// written last of all.
class PlayerFoldersLock {
 public:
  PlayerFoldersLock() = default;
  PlayerFoldersLock(const PlayerFoldersLock&) = delete;
  PlayerFoldersLock& operator=(const PlayerFoldersLock&) = delete;
  ~PlayerFoldersLock() { DaDor::Library_UnlockFolders(); }
  // False, after the fatal box naming the cause, when another copy holds
  // one of them or no lock can be held in one: this copy has written
  // nothing and made no folder. The box says that cause alone: nothing is
  // wrong with the display, the window or the graphics.
  static bool Take(const std::vector<std::string>& folders) {
    std::string cause;
    if (DaDor::Library_LockFolders(folders, &cause) == 0) return true;
    ShowFatalError(cause.empty() ? PlayerText_Get(PlayerText::AnotherCopyRunning) : cause);
    return false;
  }
};

// The system settings file the definition file names must be there (in the
// data folder or its archive) before a window is opened for the game. A
// name that is there but no file the program can read (a folder, a FIFO)
// is left to the loader, which says what is wrong with it.
bool GameFilesPresent(const CDefaultSettings& settings) {
  const std::string system = DataPath + settings.GetSystemFile();
  if (FileExists(system) || PlainFileExists(system) || DaDor::HostFile_IsFolder(system)) return true;
  // Behind a damaged archive the file is not missing: the archive is named.
  const std::string damaged = DamagedArchiveNote(system);
  ShowFatalError((damaged.empty() ? PlayerText_Get(PlayerText::MissingFiles) + "\n  " + DisplayPath(system)
                                  : DisplayPath(system) + "\n" + damaged) +
                 "\n" + PlayerText_Get(PlayerText::GameCannotRun));
  return false;
}

// True when hardware drawing was asked for (not the player's choice of
// software: -safemode, --software, or the settings).
bool HardwareAsked(bool software, const CGlobalConfig& config) {
  return !software && config.Accelerator == 1 && config.UseVram == 1;
}

// The player learns once per machine that 3D drawing is not there.
void TellNoHardwareOnce() {
  const std::string marker = NoHardwareNoticeMarker();
  if (DaDor::HostFile_Exists(marker)) return;
  ShowInfoMessage(PlayerText_Get(PlayerText::NoHardware));
  std::string folder = marker.substr(0, marker.find_last_of('/') + 1);
  std::string why;
  static const char kNote[] = "The player was told that 3D drawing is not available here.\n";
  if (!DaDor::HostFile_MakeFolders(folder, &why) || !DaDor::HostFile_WriteAtomic(marker, kNote, sizeof kNote - 1, &why))
    ShowWarning(FileFailureLine(marker, why));
}

class LibraryMessageSink final : public EngineMessageSink {
 public:
  void ShowFatal(const std::string& text) override { Lib().MessageBox(EngineLibrary::BoxKind::Fatal, text); }
  void ShowError(const std::string& text) override { Lib().MessageBox(EngineLibrary::BoxKind::Error, text); }
  void ShowInfo(const std::string& text) override { Lib().MessageBox(EngineLibrary::BoxKind::Information, text); }
  void ShowMissingFile(const std::string& path, const std::string& text) override {
    // A file behind a damaged archive is not missing: the archive is named
    // as damaged (one line of the start-up list for all its files).
    const std::string damaged = DamagedArchiveNote(path);
    if (damaged.empty()) return Lib().MissingFileBox(DisplayPath(path), text);
    Lib().MissingFileBox(damaged, text + "\n" + damaged);
  }
  void ShowWarning(const std::string& text) override { Lib().LogWarning(text); }
};

}  // namespace

bool StaysInsideFolder(const std::string& relative, LeadingSeparator separator) {
  const unsigned char c0 = relative.empty() ? 0 : static_cast<unsigned char>(relative[0]);
  if (separator == LeadingSeparator::Refused) {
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

std::string NoHardwareNoticeMarker() {
  std::string folder = DaDor::HostFile_SpecialFolder(DaDor::HostFolder::Config);
  if (!folder.empty() && folder.back() != '/') folder += '/';
  return folder + kEngineFolderName + "/no-3d-notice";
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

namespace {

// The run itself (StartEngine wraps it in the gathering of its boxes).
int RunEngine(const StartOptions& options) {
  EngineLibrary& lib = Lib();
  // No log file this run: the library's log stays off. (So the run takes
  // none away either: a "log.txt" in the game's folder is the game's or the
  // player's.)
  lib.LogSetEnabled(0);
  const bool software = options.software;
  lib.WindowSetCaption("ZORBE");
  std::setlocale(LC_CTYPE, "jpn");

  auto settings = std::make_unique<CDefaultSettings>("zorbe.define");
  TheSettings = settings.get();
  if (!settings->loaded) {  // the loader showed why
    TheSettings = nullptr;
    return -1;
  }
  // The definition file names folders below the game folder and below the
  // player's data folder; one that climbs out of them is refused.
  if (!StaysInsideFolder(settings->GetDataFolder(), LeadingSeparator::Refused) ||
      !StaysInsideFolder(settings->GetSaveFolder(), LeadingSeparator::FromBase)) {
    ShowFatalError(LoadFailedMessage("zorbe.define") + "\n" + PlayerText_Get(PlayerText::FolderOutside) + "\n" +
                   settings->GetDataFolder() + "\n" + settings->GetSaveFolder());
    TheSettings = nullptr;
    return -1;
  }
  DaDor::StartupTrace_Mark("definition file read");
  lib.WindowSetCaption(settings->GetWindowTitle());
  lib.WindowSetIcon(103);

  DataPath = settings->GetDataFolder() + "\\";
  UpdatePath = settings->GetDataFolder() + "\\update\\";

  // A second copy is refused here, before it reads, moves or writes a file
  // of the player's: whatever its environment, a copy that would write the
  // same files meets the first one on the lock of their folder.
  const PlayerFolders folders = PlayerFoldersFor(settings->GetSaveFolder());
  PlayerFoldersLock lock;
  if (!PlayerFoldersLock::Take({folders.settings, folders.data, folders.cache})) {
    TheSettings = nullptr;
    return -1;
  }
  SetPlayerFolders(folders);
  // Earlier folders the run keeps using (their files could not be moved)
  // are its folders too.
  if (!PlayerFoldersLock::Take({SettingsPath, SaveBasePath, CachePath})) {
    TheSettings = nullptr;
    return -1;
  }

  for (const std::string* folder : {&SettingsPath, &SaveBasePath, &SaveDataPath, &CachePath}) {
    std::string why;
    // The game goes on; what cannot be written there says so when it fails.
    if (!CreateDirectories(*folder, &why))
      ShowErrorMessage(PlayerText_Get(PlayerText::FolderFailed) + "\n" + FileFailureLine(*folder, why));
  }
  // Writes killed part-way leave their temporary files behind. Only the
  // copy that holds the folders may take them away: another copy's write
  // in progress looks the same.
  for (const std::string* folder : {&SettingsPath, &SaveBasePath, &SaveDataPath})
    DaDor::HostFile_RemoveStaleTemporaries(*folder);

  InstallScreenModeBackend();
  auto config = std::make_unique<CGlobalConfig>(SettingsPath);
  TheConfig = config.get();

  if (software) {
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

  // F11, Alt+Enter and the settings switch between a window and the full
  // screen while the game runs: the device is reset in place, so the main
  // screen, every picture and every font keep their handles. (A restart of
  // the graphics layer would delete them all under the running game.)
  lib.ScreenSetRestartGraphicsOnModeChange(0);
  if (config->Aero == 0) lib.GraphicsSetDisableDesktopComposition(1);
  lib.WindowSetRunWhileInactive(1);
  // Made resizable, as the window mode leaves it: the frame a window
  // manager gives the window from the start (a resize handle at its bottom)
  // is the one it has in play, and the window's size is fitted to it.
  lib.WindowSetResizable(1, 1);
  lib.ArchiveSetKeyString("_zzoorrbbee_");
  lib.ArchiveSetExtension("bin");
  lib.ScreenSetWaitVBlank(config->VsyncWait);
  // No pad rumbles unless the player's settings switch it on; then the
  // script's screen vibration also rumbles the pads.
  lib.InputSetUseJoypadVibration(config->PadVibration ? 1 : 0);
  lib.ScreenSetClearColor(0, 0, 0);

  const bool filesPresent = GameFilesPresent(*settings);
  const bool screenModeSet =
      filesPresent && lib.ScreenSetMode(settings->screenWidth, settings->screenHeight, settings->screenBits, 60) == 0;
  lib.ChangeWindowMode(1);
  lib.ScreenSelectFullScreenMode(0);

  int result = 0;
  if (!filesPresent) {
    result = -1;
  } else if (!screenModeSet) {
    // The game cannot be shown as its definition file asks.
    ShowFatalError("%s %d x %d, %d bits\n%s", PlayerText_Get(PlayerText::ScreenModeRefused).c_str(),
                   settings->screenWidth, settings->screenHeight, settings->screenBits,
                   LoadFailedMessage("zorbe.define").c_str());
    result = -1;
  } else {
    if (lib.LibraryStartup() == -1) {
      // The library's own cause, when it gave one, follows the general text.
      const std::string cause = lib.LibraryFailureText();
      ShowFatalError(PlayerText_Get(PlayerText::LibraryFailed) + (cause.empty() ? "" : "\n" + cause));
      result = -1;
    } else {
      // The displays are known once the library is up: the settings' monitor
      // table (where a window saved on another monitor goes back) is filled now.
      DaDor::StartupTrace_Mark("library started");
      RefreshMonitorTable();
      // Hardware drawing was asked for and is not there: said once per
      // machine. A player who chose software drawing is not told, nor one
      // whose display's GL is still being found out (this start draws in
      // software while it is).
      if (HardwareAsked(software, *config) && lib.GraphicsDeviceActive() == 0) TellNoHardwareOnce();
      // Drawing in software after all (no device: 0, or the display's GL
      // not known yet: -1): frames are paced as with software chosen, by
      // the frame timer alone (the wait set before the start can no longer
      // change). The settings keep the player's choice for a device.
      if (lib.GraphicsDeviceActive() != 1) lib.ScreenSetSoftwarePresentWait(0);
      const int mainScreen = lib.CreateRenderTarget(settings->screenWidth, settings->screenHeight, 0);
      if (mainScreen == -1) {
        ShowFatalError(PlayerText_Get(PlayerText::MainScreenFailed));
        result = -1;
      } else {
        // Where frames go straight into the back screen, the main screen is
        // left untouched (its memory unused) until a frame needs it.
        lib.SetDrawTarget(lib.BackScreenTakesFrame(settings->screenWidth, settings->screenHeight) ? kBackScreen
                                                                                                  : mainScreen);
        lib.SetFilterMode(1);
        // The engine's material the game does not carry comes from the program.
        ProvideBuiltinMaterialsInBackground(DataPath, UpdatePath, NetworkCachePath);
        DaDor::StartupTrace_Mark("main screen made");
        {
          auto main =
              std::make_unique<CMain>(settings->screenWidth, settings->screenHeight, settings->frameRate, mainScreen);
          main->SafeMode = software ? 1 : 0;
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
        WaitForBuiltinMaterials();
        settings.reset();
        TheSettings = nullptr;
      }
    }
  }

  // The window mode asked for on the command line was for this run only.
  if (config->WindowMode == startWindowMode) config->WindowMode = storedWindowMode;
  // The user settings outlive everything else: "zorbe.ini" is written last.
  TheSettings = nullptr;
  config.reset();
  TheConfig = nullptr;
  return result;
}

}  // namespace

int StartEngine(const char* commandLine) {
  StartOptions options;
  options.software = commandLine && std::strcmp(commandLine, "-safemode") == 0;
  return StartEngine(options);
}

int StartEngine(const StartOptions& options) {
  EngineLibrary& lib = Lib();
  InstallEngineMessageBoxes();
  // Until the first frame, boxes the game goes on from come as one.
  lib.GatherMessages(true);
  const int result = RunEngine(options);
  lib.GatherMessages(false);
  // No window any more: later messages go to stderr.
  SetEngineMessageSink(nullptr);
  return result;
}
