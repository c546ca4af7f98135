#include "lib/base/library.h"

#include <algorithm>
#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "lib/base/apilock.h"
#include "lib/base/archive.h"
#include "lib/base/async_load.h"
#include "lib/base/base.h"
#include "lib/base/file.h"
#include "lib/base/file_path.h"
#include "lib/base/host_files.h"
#include "lib/base/input.h"
#include "lib/base/log.h"
#include "lib/base/math.h"
#include "lib/base/memory.h"
#include "lib/base/player_text.h"
#include "lib/base/pump.h"
#include "lib/base/startup_trace.h"
#include "lib/base/system.h"
#include "lib/base/text_input.h"
#include "lib/base/window_internal.h"
#include "platform/clock.h"
#include "platform/display_loss.h"
#include "platform/folder_lock.h"
#include "platform/fs.h"
#include "platform/sysinfo.h"
#include "platform/termination.h"
#include "platform/text.h"
#include "platform/thread.h"
#include "platform/window.h"

namespace DaDor {

namespace {

struct LibraryState {
  int started = 0;
  int starting = 0;
  int closing = 0;
  std::u16string savedCurrentDir;
  int comInitialized = 0;
  int processorCount = 1;
  int osCode = 268;
};

LibraryState g_libraries;

struct Registered {
  LibraryModule module;
  std::string name;
  int up = 0;
};
std::vector<Registered> g_modules;

// What came up, in order; a failed start ends it from the back.
struct UpEntry {
  std::string name;
  std::function<void()> end;
};
std::vector<UpEntry> g_up;

// The folders the program writes, locked against a second copy, and the
// player's text of the refusal when the lock was refused (empty otherwise).
platform::FolderLock g_folders;
std::string g_lockRefusal;
int g_injectedStep = 0;

void markUp(const std::string& name, std::function<void()> end) { g_up.push_back(UpEntry{name, std::move(end)}); }

void endNamed(const std::string& name) {
  for (size_t i = g_up.size(); i-- > 0;) {
    if (g_up[i].name != name) continue;
    UpEntry e = std::move(g_up[i]);
    g_up.erase(g_up.begin() + static_cast<long>(i));
    if (e.end) e.end();
    return;
  }
}

void endAllReverse() {
  while (!g_up.empty()) {
    UpEntry e = std::move(g_up.back());
    g_up.pop_back();
    if (e.end) e.end();
  }
}

bool injected(int step) {
  if (g_injectedStep != step) return false;
  g_injectedStep = 0;
  return true;
}

// Brings up the registered modules of one stage in order. A negative
// result fails the stage unless `ignoreResults`.
bool startStage(int stage, bool ignoreResults) {
  std::vector<Registered*> list;
  for (Registered& r : g_modules)
    if (r.module.stage == stage) list.push_back(&r);
  std::stable_sort(list.begin(), list.end(),
                   [](const Registered* a, const Registered* b) { return a->module.order < b->module.order; });
  for (Registered* r : list) {
    int result = r->module.startup ? r->module.startup() : 0;
    if (result < 0) {
      if (ignoreResults) continue;
      return false;
    }
    r->up = 1;
    std::string name = r->name;
    markUp(name, [name] {
      for (Registered& m : g_modules)
        if (m.name == name && m.up) {
          m.up = 0;
          if (m.module.shutdown) m.module.shutdown();
        }
    });
  }
  return true;
}

void logSystemInfo() {
  Log_IndentIn();
  Log_AddTextWide(u"システムの情報を出力します\n");
  Log_FormatLine(u"VEvorur Ver%s\n", u"1.02a");
  g_libraries.processorCount = std::max(1, platform::processorCount());
  Log_FormatLine(u"論理プロセッサの数 : %d", g_libraries.processorCount);
  // A current Linux counts as the newest system the library knows.
  g_libraries.osCode = 268;
  std::u16string os = u"ＯＳ  " + platform::utf8ToUtf16(platform::osDescription());
  Log_FormatLine(u"%s", os.c_str());
  // The system says the clock: no counter is timed for it.
  if (const int mhz = platform::cpuSpeedMhz(); mhz > 0)
    Log_FormatLine(u"現時点のＣＰＵ動作速度：大体%.2fGHz", static_cast<double>(mhz) / 1000.0);
  if (!platform::cpuHasMmx()) {
    Log_AddTextWide(u"ＭＭＸは使えません\n");
  } else {
    Log_AddTextWide(u"ＭＭＸ命令を使用します\n");
    System_SetUseMmx(1);
    Log_AddTextWide(u"ＳＳＥ命令が使用可能です\n");
    if (platform::cpuHasSse2()) Log_AddTextWide(u"ＳＳＥ２命令が使用可能です\n");
  }
  std::string vendor = platform::cpuVendor();
  if (!vendor.empty()) {
    std::u16string line = u"ＣＰＵベンダ：" + platform::utf8ToUtf16(vendor) + u"\n";
    Log_AddTextWide(line.c_str());
  }
  std::string cpu = platform::cpuDescription();
  if (!cpu.empty()) {
    std::u16string name = platform::utf8ToUtf16(cpu);
    Log_FormatLine(u"ＣＰＵ名：%s", name.c_str());
  }
  Log_IndentOut();
}

void timerTest() {
  platform::Clock& clock = platform::clock();
  Log_AddTextWide(u"タイマーの精度を検査します\n");
  uint32_t startMs = clock.milliseconds(), lastMs = startMs;
  uint64_t lastUs = clock.microseconds();
  int msChanges = 0, usChanges = 0;
  // At most a second, and a bounded number of looks for a clock that stands.
  for (int i = 0; i < 200000 && msChanges < 60 && usChanges < 60; ++i) {
    uint32_t ms = clock.milliseconds();
    uint64_t us = clock.microseconds();
    if (ms != lastMs) ++msChanges, lastMs = ms;
    if (us != lastUs) ++usChanges, lastUs = us;
    if (ms - startMs >= 1000) break;
  }
  Log_FormatLine(u"精度結果 更新回数 マルチメディアタイマー：%d  パフォーマンスカウンター：%d", msChanges, usChanges);
  if (msChanges > usChanges)
    Log_FormatLine(u"Multi Media Timer を使用します Timer 精度 : %d.00 ms ", 1);
  else
    Log_FormatLine(u"パフォーマンスカウンターを使用します タイマー精度 : %lf KHz ", 1000.0);
}

int windowStartupSystem() {
  platform::WindowBackend& backend = platform::windowBackend();
  Window_ClearStateKeepSettings();
  WindowState& w = Window_State();
  w.mainThreadId = platform::currentThreadId();
  if (ASyncLoad_Initialize(w.mainThreadId) == 0) markUp("async_load", [] { ASyncLoad_Terminate(); });
  if (File_Initialize() == 0) markUp("file", [] { File_Terminate(); });
  if (w.className.empty()) w.className = w.windowTextSet && !w.windowText.empty() ? w.windowText : u"D123987X";
  Log_FormatLine(u"メモリ総量:%.2fMB  空きメモリ領域:%.2fMB ", double(platform::totalMemoryBytes()) / 1048576.0,
                 double(platform::freeMemoryBytes()) / 1048576.0);
  timerTest();
  Random_Seed(static_cast<uint32_t>(System_GetMilliCount()));
  backend.enableScreenSaver(false);
  markUp("screen_saver", [] { platform::windowBackend().enableScreenSaver(true); });

  // The program locked its folders before it read anything in them
  // (Library_LockFolders); a copy that was refused there goes no further.
  Log_AddTextWide(u"ソフトの二重起動検査... ");
  if (injected(8) || !g_lockRefusal.empty()) {
    Log_AddTextWithErrorCode(0x01010002, u"二重起動されています、ソフトを終了します\n");
    const std::string cause = g_lockRefusal.empty() ? PlayerText_Get(PlayerText::AnotherCopyRunning) : g_lockRefusal;
    System_SetLastError(0x01010002, File_SjisToUtf16(cause).c_str());
    Pump_SetEnd();
    return -1;
  }
  Log_AddTextWide(u"二重起動はされていませんでした\n");

  if (injected(9) || Window_Create() != 0) {
    Log_AddTextWithErrorCode(0x01010003, u"ウインドウの作成に失敗しました\n");
    Pump_SetEnd();
    return -1;
  }
  markUp("window", [] { Window_Terminate(); });

  if (injected(10) || ASyncLoad_SetupThreads(g_libraries.processorCount) != 0) {
    Log_AddTextWithErrorCode(0x01010004, u"非同期読み込み処理を行うスレッドの立ち上げに失敗しました\n");
    Pump_SetEnd();
    return -1;
  }
  markUp("async_workers", [] { ASyncLoad_StopThreads(); });
  return 0;
}

int startupCore() {
  Log_AddTextWide(u"VEvorurの初期化処理開始");
  Log_IndentIn();
  g_libraries.starting = 1;
  Pump_State().endFlag = 0;
  System_ClearEndRequest();

  // Step 3: code tables, archive, stream table, directory, log.
  CharCode_InitDefault();
  Math_InitSinTable();
  if (Archive_Initialize() == 0) markUp("archive", [] { Archive_Terminate(); });
  File_SetStreamFunctions(nullptr);
  {
    char16_t dir[1536] = {};
    File_GetCurrentDir(dir, sizeof dir);
    g_libraries.savedCurrentDir = dir;
  }
  Log_MakeFileName();
  if (injected(3)) return -1;

  // Step 4: the requested full-screen mode is used as asked (the display's
  // mode list belongs to the screen module).
  int sw, sh, bits;
  Window_GetScreenSize(&sw, &sh, &bits);
  if (!Window_State().windowMode) {
    const ScreenHooks* hooks = Window_GetScreenHooks();
    for (int tries = 0; tries < 2; ++tries) {
      Log_FormatLine(u"設定されている画面設定 %dx%d %dbit color", sw, sh, bits);
      if (!hooks || !hooks->hasDisplayMode || hooks->hasDisplayMode(sw, sh, bits)) break;
      Log_AddTextWide(u"対応している画面モードなし");
      // 640 x 480 x 16 is tried again with 32 bits; any other mode is used
      // as asked.
      if (!(sw == 640 && sh == 480 && bits == 16) || !hooks->setScreenMode) break;
      hooks->setScreenMode(640, 480, 32);
      Window_GetScreenSize(&sw, &sh, &bits);
    }
  }

  // Step 5: the video system, and the 24-bit refusal before any window.
  platform::WindowBackend& backend = platform::windowBackend();
  bool video = backend.start();
  StartupTrace_Mark("video system started");
  if (video) {
    markUp("video", [] { platform::windowBackend().stop(); });
    // A display that goes away ends the run through the library, which
    // keeps the player's progress first.
    platform::watchDisplayConnection([] { System_DisplayLost(); });
  }
  int desktop = video ? backend.desktopBitsPerPixel() : 32;
  if ((desktop == 24 && Window_State().windowMode) || bits == 24) {
    Log_AddTextWide(u"VEvorurは２４ビットカラーモードに対応していません\n");
    Log_IndentOut();
    endAllReverse();
    System_SetLastError(0x01010001, u"VEvorurの初期化処理失敗");
    g_libraries.starting = 0;
    return -2;
  }

  logSystemInfo();
  Window_State().restoreCallbackSet = 1;

  if (!video || windowStartupSystem() != 0) {
    if (!video) {
      // The box the program shows names the cause the video system gave.
      std::u16string text = u"ウインドウの作成に失敗しました";
      const std::string why = backend.startFailure();
      if (!why.empty()) text += u": " + platform::utf8ToUtf16(why);
      text += u"\n";
      Log_AddTextWithErrorCode(0x01010003, text.c_str());
    }
    return -1;
  }
  StartupTrace_Mark("window made");
  if (injected(11) || Input_InitJoypad() != 0) return -1;
  markUp("input", [] { Input_TermJoypad(); });
  StartupTrace_Mark("pads opened");
  startStage(kStageSound, true);
  StartupTrace_Mark("sound started");
  if (injected(13) || !startStage(kStageGraphics, false)) return -1;
  StartupTrace_Mark("graphics started");
  if (injected(14)) return -1;
  InputString_Initialize();
  markUp("text_input", [] { InputString_Terminate(); });
  g_libraries.started = 1;
  if (!Window_State().windowMode) platform::windowBackend().raise();
  if (!startStage(kStageModels, false)) {
    g_libraries.started = 0;
    return -1;
  }
  g_libraries.starting = 0;
  Log_IndentOut();
  Log_AddTextWide(u"VEvorurの初期化処理終了");
  return 0;
}

void shutdownRegisteredBelow(int slotLimit, int slotFrom) {
  std::vector<Registered*> list;
  for (Registered& r : g_modules)
    if (r.up && r.module.shutdownSlot >= slotFrom && r.module.shutdownSlot < slotLimit) list.push_back(&r);
  std::stable_sort(list.begin(), list.end(), [](const Registered* a, const Registered* b) {
    return a->module.shutdownSlot < b->module.shutdownSlot;
  });
  for (Registered* r : list) endNamed(r->name);
}

}  // namespace

int Library_RegisterModule(const LibraryModule* module) {
  if (!module || !module->name || g_libraries.started || g_libraries.starting) return -1;
  if (static_cast<int>(g_modules.size()) >= kLibraryMaxModules) return -1;
  for (const Registered& r : g_modules)
    if (r.name == module->name) return -1;
  Registered r;
  r.module = *module;
  r.name = module->name;
  r.module.name = nullptr;  // the copy keeps its own name
  g_modules.push_back(std::move(r));
  return 0;
}

int Library_UnregisterModule(const char* name) {
  if (!name || g_libraries.started || g_libraries.starting) return -1;
  for (size_t i = 0; i < g_modules.size(); ++i)
    if (g_modules[i].name == name) {
      g_modules.erase(g_modules.begin() + static_cast<long>(i));
      return 0;
    }
  return -1;
}

int Library_IsModuleUp(const char* name) {
  if (!name) return 0;
  for (const UpEntry& e : g_up)
    if (e.name == name) return 1;
  return 0;
}

int Library_RunningModuleCount() { return static_cast<int>(g_up.size()); }

int System_StartupCore() {
  if (g_libraries.started) return 0;
  int r = startupCore();
  if (r == -2) return -1;  // refused before anything came up
  if (r != 0) {
    // End exactly what came up, newest first.
    g_libraries.closing = 1;
    endAllReverse();
    g_libraries.started = 0;
    g_libraries.closing = 0;
    Log_IndentOut();
    Log_AddTextWide(u"VEvorurの初期化処理失敗");
    g_libraries.starting = 0;
    return -1;
  }
  return 0;
}

int System_ShutdownCore() {
  if (!g_libraries.started) return 0;
  g_libraries.closing = 1;
  // Modules in the end's order: those before input (slots below 20, then
  // 20..79), input, the rest.
  shutdownRegisteredBelow(20, -0x7fffffff);
  shutdownRegisteredBelow(80, 20);
  endNamed("input");
  shutdownRegisteredBelow(0x7fffffff, 80);
  // The window, then the workers, the file layer and the asynchronous-load
  // layer that came up with it.
  endNamed("window");
  endNamed("async_workers");
  endNamed("file");
  endNamed("async_load");
  g_libraries.started = 0;
  for (int i = 0; i < 100; ++i) {
    if (System_PumpMessagesCore() != 0 || Pump_State().endFlag || Window_State().destroyed) break;
  }
  endNamed("screen_saver");
  endNamed("video");
  File_SetCurrentDir(g_libraries.savedCurrentDir.c_str());
  endNamed("archive");
  Memory_DumpAll();
  endNamed("text_input");
  endAllReverse();
  // The heaps are given back only when nothing lives in them any more:
  // blocks still held by the program stay valid.
  if (Memory_GetAllocCount() == 0) Memory_Terminate();
  g_libraries.closing = 0;
  return 0;
}

static_assert(std::string_view(kFolderLockFileName) == platform::FolderLock::kFileName);

namespace {

// The folders along a folder's path (Shift-JIS, '/' separators) that do not
// exist, outermost first.
std::vector<std::string> missingFoldersAlong(const std::string& folderSjis) {
  std::vector<std::string> missing;
  for (size_t i = 1; i <= folderSjis.size(); ++i) {
    if (i < folderSjis.size() && folderSjis[i] != '/') continue;
    const std::string prefix = folderSjis.substr(0, i);
    if (prefix.back() != '/' && !HostFile_IsFolder(prefix)) missing.push_back(prefix);
  }
  return missing;
}

// Removes the folders made for a lock that was not taken (those still empty),
// innermost first.
void removeMadeFolders(std::vector<std::string> made) {
  std::sort(made.begin(), made.end(), [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
  for (const std::string& folder : made) HostFile_RemoveEmptyFolder(folder);
}

}  // namespace

int Library_LockFolders(const std::vector<std::string>& foldersSjis, std::string* causeSjis) {
  // A folder made here can be removed again by a copy refused at the same
  // moment (it takes away what it made): it is made and locked anew.
  for (int round = 0;; ++round) {
    std::vector<std::string> existing, missing, made;
    for (const std::string& folder : foldersSjis) {
      if (folder.empty()) continue;
      if (!HostFile_IsFolder(folder)) {
        missing.push_back(folder);
      } else if (const auto native = platform::toNativePath(folder)) {
        existing.push_back(*native);
      }
    }
    // The folders that exist first: only they can be held by another copy,
    // so a copy refused there has made nothing.
    bool held = g_folders.acquire(existing);
    if (held) {
      std::vector<std::string> fresh;
      for (const std::string& folder : missing) {
        const std::vector<std::string> along = missingFoldersAlong(folder);
        made.insert(made.end(), along.begin(), along.end());
        const auto native = platform::toNativePath(folder);
        if (HostFile_MakeFolders(folder) && native) fresh.push_back(*native);
      }
      held = g_folders.acquire(fresh);
    }
    if (held) {
      g_lockRefusal.clear();
      return 0;
    }
    removeMadeFolders(made);
    if (g_folders.refusal() == platform::FolderLockRefusal::Vanished && round < 3) continue;
    g_lockRefusal = g_folders.refusal() == platform::FolderLockRefusal::AnotherCopy
                        ? PlayerText_Get(PlayerText::AnotherCopyRunning)
                        : PlayerText_Get(PlayerText::NoInstanceLock, {platform::utf8ToSjis(g_folders.reason())});
    g_folders.release();
    System_SetLastError(0x01010002, File_SjisToUtf16(g_lockRefusal).c_str());
    if (causeSjis) *causeSjis = g_lockRefusal;
    return -1;
  }
}

void Library_UnlockFolders() {
  g_folders.release();
  g_lockRefusal.clear();
}

int Library_LockedFolderCount() { return static_cast<int>(g_folders.count()); }

int Library_Startup() {
  ApiLock_Enter();
  int r = System_StartupCore();
  ApiLock_Leave();
  return r;
}

int Library_Shutdown() {
  if (!g_libraries.started) return 0;
  ApiLock_Enter();
  System_ShutdownCore();
  ApiLock_Leave();
  ApiLock_Close();
  return 0;
}

int Library_PumpMessages() {
  ApiLock_Enter();
  int r = System_PumpMessagesCore();
  ApiLock_Leave();
  return r;
}

int Library_IsStarted() { return g_libraries.started; }
int Library_IsStarting() { return g_libraries.starting; }
int Library_GetClosing() { return g_libraries.closing; }
void Library_SetClosing(int value) { g_libraries.closing = value; }
int Library_GetProcessorCount() { return g_libraries.processorCount; }

void Library_CallHousekeeping() {
  for (Registered& r : g_modules)
    if (r.up && r.module.housekeeping) r.module.housekeeping();
}

void Library_CallFrameUpdate() {
  for (Registered& r : g_modules)
    if (r.up && r.module.frameUpdate) r.module.frameUpdate();
}

void Library_CallActivation(int active, int windowMode) {
  for (Registered& r : g_modules)
    if (r.up && r.module.activation) r.module.activation(active, windowMode);
}

namespace {
std::atomic<FatalStopHook> g_fatalStopHook{nullptr};

// Says why the run stops (in the log and on stderr) and lets the program
// keep what the player did.
void announceStopAndKeep(const char16_t* text) {
  std::u16string line = text ? text : u"";
  line += u"\n";
  Log_AddTextWide(line.c_str());
  // The library's log may be off: the cause also goes where a player who
  // started the game from a terminal sees it.
  std::fprintf(stderr, "zorbe: fatal: %s", platform::utf16ToUtf8(line).c_str());
  std::fflush(stderr);
  if (FatalStopHook hook = g_fatalStopHook.exchange(nullptr)) hook();
  // Everything is stored: the folders are let go of (their lock files taken
  // away) before the process ends.
  g_folders.release();
}

}  // namespace

void System_SetFatalStopHook(FatalStopHook hook) { g_fatalStopHook.store(hook); }

void System_ErrorExit(const char16_t* text) {
  announceStopAndKeep(text);
  System_ShutdownCore();
  ApiLock_Close();
  std::fflush(nullptr);
  // At once: the objects of the stopped run are not torn down (they may be
  // what failed), and nothing that runs at a normal exit runs.
  std::_Exit(1);
}

void System_DisplayLost() {
  announceStopAndKeep(u"The connection to the display was lost.");
  std::fflush(nullptr);
  // Nothing of the library is ended: its window, input and devices would
  // talk to the dead connection.
  std::_Exit(1);
}

void Library_InstallTerminationHandlers() { platform::installTerminationHandlers(); }

int Library_TerminationRequested() { return platform::terminationRequested(); }

int System_ErrorExitFormat(const char* formatCurrentCode, ...) {
  char buffer[2048];
  va_list ap;
  va_start(ap, formatCurrentCode);
  std::vsnprintf(buffer, sizeof buffer, formatCurrentCode ? formatCurrentCode : "", ap);
  va_end(ap);
  std::u16string text = platform::codePageToUtf16(Base_GetCurrentCharCode(), buffer);
  System_ErrorExit(text.c_str());
}

void Library_InjectStartupFailure(int step) { g_injectedStep = step; }

}  // namespace DaDor
