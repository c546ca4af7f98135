// CAdvScript: the scenario interpreter. One instance for the whole run. It
// reads the joined Shift-JIS scenario text token by token while it executes
// (no syntax tree), keeps its variables, labels and return entries in the
// symbol table of the game-state block, and drives the presentation objects
// it creates at construction (message window, backlog, system menus, effect
// controller, camera) through the interfaces of presentation_interfaces.h.
//
// Each frame the main object calls StepScript (or GetToken when the current
// token is 0, then ExecuteScript), which runs statements until one waits,
// the script stops, a system screen pauses it, the text ends, or the frame's
// statement budget is spent.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/game_state.h"
#include "engine/rand.h"
#include "script/keywords.h"
#include "script/lifesim_interfaces.h"
#include "script/presentation_interfaces.h"
#include "script/script_host.h"
#include "script/symbol_table.h"

class CGameData;
class ScriptArgs;
class CSurface;
class TiXmlElement;

class CAdvScript : public AdvScriptLink {
 public:
  // Capacity of the token text: 4,096 bytes and the terminator.
  static constexpr size_t kTokenTextSize = 4097;
  static constexpr size_t kTokenTextMax = 4096;
  // Zero bytes kept behind the scenario text, so that look-ahead past its end
  // reads zeros.
  static constexpr size_t kTextSlack = 10000;
  // Statements one frame may run before the frame ends anyway. A script that
  // loops without waiting (GOTO back to itself, FOR I = 3 TO 1 without STEP)
  // then keeps running across frames instead of freezing the program. At
  // about 6 million statements a second (release build, see
  // bench/script.cpp) the budget costs under 10 ms, so such a frame still
  // fits a 60 Hz frame; a real scene runs a few hundred statements between
  // two waits.
  static constexpr int kStatementBudgetPerFrame = 50000;
  // The longest joined text the reader takes (positions and read marks are
  // 32-bit); the rest of a longer text is dropped.
  static constexpr size_t kMaxTextSize = size_t(1) << 30;
  static constexpr int kLayerCount = 128;
  // Nesting of parentheses and array indices an expression may use.
  static constexpr int kMaxExpressionDepth = 256;

  // The block defaults to TheGameData's (an own block when there is none),
  // the host to a default ScriptHost, and without a factory no presentation
  // objects are made. Nothing is owned but the default block and host.
  explicit CAdvScript(GameStateBlock* block = nullptr, ScriptHost* host = nullptr,
                      AdvPresentationFactory* presentation = nullptr);
  virtual ~CAdvScript();
  CAdvScript(const CAdvScript&) = delete;
  CAdvScript& operator=(const CAdvScript&) = delete;

  // Run state: layer slots empty, skip and auto off, choice objects and SSG
  // effects deleted, cursor positions from the system settings.
  void ResetRunState();

  // ---- Scenario text ----
  // Takes a copy of the joined text with kTextSlack zero bytes behind it;
  // TextStart and MarkBase point at it, the read-mark bitmap is sized for
  // it (all unread), the line caches are emptied and the reader starts at
  // the first byte.
  void SetScenarioText(const char* text, size_t size);
  void SetScenarioText(const std::string& text) { SetScenarioText(text.data(), text.size()); }
  size_t TextSize() const { return textSize_; }

  // ---- Symbols ----
  ScriptSymbol* FindSymbol(const char* name, int mode);
  void InitKeywords(int mode);
  void SetVariable(const char* name, double value);  // name used as given
  double GetVariable(const char* name);              // name upper-cased first
  ScriptSymbolTable& Symbols() { return symbols_; }
  GameStateBlock& Block() { return *block_; }
  ScriptHost& Host() { return *host_; }

  // ---- Reader ----
  int GetToken();
  void StartAt(const char* position);
  int LineOfPosition(const char* position);
  const char* PositionOfLine(int line);
  // Address of the current character.
  const char* CurrentPosition() const { return ReadPos - 1; }
  // The scenario file and the line within it of the reader's position;
  // false when the position lies in no file (a text loaded without files).
  bool StatementPlace(std::string& fileSjis, int& line);
  // The reader stands on the zero byte that ends the text.
  bool AtEndOfText() const { return CurChar == '\0'; }

  // ---- Expressions ----
  ScriptSymbol* ResolveVariable();
  float EvalExpression();
  float EvalCompare();
  float EvalSum();
  float EvalTerm();
  float EvalFactor();

  // Shows the script error box and stops the script for good (the frames,
  // menus and system screens go on). The box keeps the system's Japanese
  // text and gives the English beside it (the player texts' English of the
  // message unless `english` is given); `hintJapanese` and `hintEnglish`,
  // when given, say in plain words what is wrong (a line each below the
  // system's text).
  void ReportError(const char* message, const std::string& hintJapanese = {}, const std::string& hintEnglish = {},
                   const std::string& english = {});
  void ReportError(const std::string& message) { ReportError(message.c_str()); }
  // The file name an error box shows before the line number (empty: none;
  // the line then counts over the whole joined text).
  std::string ErrorFileName;

  // ---- Statement loop ----
  // Reads a token when none is current, then runs ExecuteScript.
  bool StepScript();
  // True: stopped for this frame (waiting, paused, end of the text, budget
  // spent); false: not running.
  bool ExecuteScript();
  bool JumpToLabel(const std::string& label);
  bool CallLabel(const std::string& label);
  void ClearLayers();
  // ---- Layers (layer_commands.cpp) ----
  // Makes layer n from a file: record n in use with the name, the picture
  // registered as seen, the layer built at priority 3000 + n (the slot
  // stays null when none can be made), a remembered skeleton skin applied.
  void CreateLayer(int n, const std::string& file);
  // Deletes layer n (when there is one) and clears record n's in-use byte.
  void ReleaseLayer(int n);
  // Effects are shortened: instant skip, a fully black screen, or an
  // effect level below 2.
  bool IsEffectShortcut();
  // Every layer whose record is in use writes its record.
  void SaveLayerRecords();
  // Every record in use gets its layer back (built from the record's name
  // and flags, then the record applied); the other slots are emptied.
  void RestoreLayers();
  // Back to the title: the run state is reset and the script continues at
  // the label.
  void ResetToTitle(const std::string& label);

  // ---- Sounds (sound_commands.cpp) ----
  // Music: the record written (name lower-cased), then played (nothing when
  // the same name still plays). Fading or stopping clears the record and
  // the player's name.
  void Script_PlayBgm(Repeat repeat, int32_t loopStart, const std::string& name);
  void Script_FadeOutBgm();
  void Script_StopBgm();
  // Background loops: nothing when the record holds this name in use.
  void Script_PlayBgSe(uint8_t flag, const std::string& name);
  void Script_PlayBgHse(uint8_t flag, const std::string& name);
  void Script_StopBgSe();
  void Script_StopBgHse();
  // Effect slots 0..15 (others: nothing); count plays in all, 0 looped.
  void PlaySeSlot(int slot, Repeat repeat, int count, const std::string& name);
  void PlayHseSlot(int slot, Repeat repeat, int count, const std::string& name);
  void StopSeSlot(int slot);
  void StopHseSlot(int slot);
  // Voices; `volume` is the factor GetVoiceVolume gives.
  void PlayVoiceFile(float volume, const std::string& file);
  void StopCurrentVoice();
  void Script_PlayBgVoice(float volume, uint8_t flag, const std::string& file);
  void Script_StopBgVoice();
  // The screen clear's end of the scene's sounds: the music, the voice, the
  // background voice and loops (their records marked not playing) and the
  // first effect slot of each kind, at once.
  void StopSceneSounds();
  // The factor of the first character whose keyword occurs in the file's
  // lower-cased name (0 when muted); 1 when none matches.
  float GetVoiceVolume(const std::string& file) const;
  void PlayVoiceSample(const std::string& file);
  // Plays the now-playing records in use again (after a load); the others
  // fall silent.
  void RestoreSounds();
  struct VoiceCharacter {
    std::string keyword;    // lower case
    float volume = 100.0f;  // percent
  };
  std::array<VoiceCharacter, 20> VoiceCharacters;

  // ---- Members ----
  bool ScriptMode = false;  // a scene replay runs
  bool AlreadyRead = true;  // the text at the current position was passed before
  Task* EffectController = nullptr;
  AdvMessageWindow* MessageWindow = nullptr;
  AdvSystemMenu* TopMenu = nullptr;
  AdvSystemMenu* BottomMenu = nullptr;
  AdvBacklog* BacklogWindow = nullptr;
  // What the message window's buttons act on (given to the window).
  std::unique_ptr<AdvSystemActions> SystemActions;
  bool Active = true;

  char* ReadPos = nullptr;  // the character after the current one
  char* TextStart = nullptr;
  const char* StatementPos = nullptr;
  const char* MessageStart = nullptr;
  char TokenText[kTokenTextSize] = {};
  char CurChar = 0;
  char NextChar = 0;
  char PrevChar = 0;
  int32_t CurrentToken = 0;
  float TokenNumber = 0.0f;
  const char* MarkBase = nullptr;
  bool RunFlag = true;

  uint8_t* ReadMarks = nullptr;
  int32_t ReadMarksSize = 0;
  const char* LastMarkedPos = nullptr;

  // The read marks file in the save folder, and the name an earlier version
  // wrote at the end of a run (read once, merged in, removed once the marks
  // are kept under the one name).
  static constexpr const char* kReadMarkFile = "zorbe.read";
  static constexpr const char* kOldReadMarkFile = "kestrover.mfl";
  // Reads the marks of the loaded text: a file of exactly ReadMarksSize
  // bytes counts, one of another size (the scenario changed, or the file is
  // damaged) leaves every line unread and is kept aside as ".bad" with the
  // player told once. A file that is there but cannot be read, or is no file,
  // is reported once and never written over in this run. Until this has
  // run, no marks are written (they would replace the player's).
  void LoadReadMarks();
  // Writes the marks to the save folder crash-safely; false (after a box
  // naming the file and the cause) when the write failed, false silently
  // when nothing may be written (no save folder, no marks loaded, a file
  // that could not be read).
  bool WriteReadMarks();

  CRand ScriptRand;
  bool SkipMode = false;
  int32_t SkipHoldFrames = 0;
  bool AutoMode = false;
  int32_t AutoFrames = 0;
  int32_t WaitFrames = 0;

  std::array<AdvLayer*, kLayerCount> Layers{};
  int32_t BgLayer = 0;
  int32_t CgLayer = 0;
  int32_t CharaLayerBase = 0;
  int32_t TextColor = 0;
  std::string PrivateFontFile;
  ScriptSymbol* ResultVariable = nullptr;
  // The entry ADDGALLERYDATA fills next.
  int32_t GalleryAddIndex = 0;
  // The cgmode gallery GALLERYOPEN holds (null: none); see the held lists
  // below.
  AdvHeldScreen* GalleryScreen = nullptr;
  Task* ButtonControl = nullptr;
  Task* SelectPanel = nullptr;
  int32_t SelectTopX = 0;
  int32_t SelectTopY = 0;
  int32_t ChoiceCounter = 0;
  bool ChoiceFlag = false;
  std::string NameMark;
  bool CgCloseWindow = true;
  bool BgCloseWindow = true;
  std::vector<std::pair<std::string, std::string>> TextReplaceList;
  Task* Glass = nullptr;
  Task* ItemScreen = nullptr;
  bool AutoAdvanceNow = false;
  std::array<std::pair<std::string, std::string>, kLayerCount> LayerSkins;
  // The token after a CG or BG statement, put back when its wait ends.
  int32_t ResumeToken = 0;
  // The layer whose movie the MOVIE wait watches.
  int32_t MovieLayer = 0;

  // ---- Life simulation: money, items, date, status bars (lifesim_commands.cpp) ----
  // Panels the commands opened (null: none); status bar n exists once
  // LIFEBAR_LOAD made it (LifeBarMade), with or without a panel object.
  AdvLifeSimPanel* MoneyPanel = nullptr;
  AdvLifeSimPanel* MiniMoneyPanel = nullptr;
  AdvLifeSimPanel* DatePanel = nullptr;
  std::array<AdvLifeSimPanel*, 16> LifeBars{};
  std::array<bool, 16> LifeBarMade{};
  // Writes _YEAR, _MONTH, _DAY and _WEEK from the game state.
  void SetDateVariables();
  // The calendars, schedule, shop, icon picker and click map
  // (lifesim_commands.cpp; null: none open).
  AdvCalendarPage* Calendar = nullptr;
  AdvLifeSimPanel* CalendarPage = nullptr;
  AdvLifeSimScreen* Schedule = nullptr;
  AdvIconPicker* IconPicker = nullptr;
  std::unique_ptr<AdvClickMap> ClickMap;
  // What the open shop handed back (shared with the shop's sink).
  std::shared_ptr<std::array<int32_t, 3>> ShopChoice;
  // The screen clear deletes every life-simulation widget at once; the
  // restore after a load rebuilds the ones the game state records.
  void ClearLifeSim();
  void RestoreLifeSim();
  // The calendar buttons (message window, system menus): hide or show the
  // hanging page when there is one.
  bool HasCalendar() const { return Calendar != nullptr; }
  void ToggleCalendar();

  // ---- Meters, glass mode, item screen, medal and staff roll (meter_commands.cpp) ----
  // The objects the commands keep (null: none). Each clears its own pointer
  // when it is deleted, whoever deletes it.
  AdvVibeMeter* VibeMeter = nullptr;
  AdvOtokogiMeter* OtokogiMeter = nullptr;
  AdvStaffRoll* StaffRoll = nullptr;
  // What the meters and the item screen ask of the interpreter.
  GameStateBlock& StateBlock() override { return *block_; }
  float ReadVariable(const std::string& name) override;
  void JumpTo(const std::string& label) override { JumpToLabel(label); }
  void CallTo(const std::string& label) override { CallLabel(label); }
  void PrepareMeterJump() override;
  // The meters deleted (the run-state reset and a load's screen clear).
  void ClearMeterObjects();
  // Before a save: the meters' and the glass's fields of the block.
  void StoreMeterState();
  // After a load: the meters, the glass and the item screen rebuilt from
  // the block.
  void RestoreMeterObjects();

  // ---- Scene and medal lists, scene marks, the end of play (scene_commands.cpp) ----
  // The lists SCENEOPEN and MEDALOPEN hold (null: none open). Each clears
  // its pointer when it is deleted, whoever deletes it.
  AdvHeldScreen* SceneScreen = nullptr;
  AdvHeldScreen* MedalScreen = nullptr;
  // Where replays chosen from SCENEREPLAYSYSTEM's list come back to: taken
  // at the first SCENEREPLAYSYSTEM of the run and kept.
  int32_t SceneReplayMenuLine = 0;
  bool SceneReplayMenuLineSet = false;
  // Holds a new screen in `held` (which it clears as it goes); closes a
  // held screen (its own closing: a cross-fade or at once) and forgets it.
  void HoldScreen(AdvHeldScreen*& held, AdvHeldScreen* screen);
  static void CloseHeldScreen(AdvHeldScreen*& held);
  // A screen clear takes the held screens away at once.
  void CloseHeldScreens();
  // The held screens no longer reach this interpreter (its end).
  void ReleaseHeldScreens();

  // Statements the current frame may still run (reset by ExecuteScript).
  int StatementBudget = kStatementBudgetPerFrame;

  // ---- Scenario and system settings (scenario_loader.cpp) ----
  struct ScenarioFileRecord {
    std::string Path;  // data folder + name, as joined
    std::string Name;  // the name as the system settings give it (below the data folder)
    int32_t FirstLine = 0;
    int32_t EndLine = 0;
    size_t Offset = 0;  // first byte of the file in the joined text
    size_t Size = 0;    // bytes of the file
  };
  struct SceneEntry {
    std::string Name;  // empty: free
    int32_t Line = 0;
  };
  struct NamePlate {
    std::string Name, File, Face, LogName;
    int32_t Colour = 0;
    int32_t FaceX = 0, FaceY = 0;
  };
  static constexpr int kSceneCount = 500;
  static constexpr int kGaijiCount = 20;
  static constexpr int kDlcCount = 10;
  // Reads the system settings file at `path`, joins the scenario files and
  // the DLC scripts present, loads the read marks and pre-scans the text.
  bool LoadAdvSystem(const std::string& path);
  bool PreScanLabels(int mode);
  bool AddDlcScripts();
  void AddScene(const std::string& name, int32_t line);
  int32_t FindScene(const std::string& name) const;
  std::vector<std::string> ScenarioFiles;
  int32_t ScenarioFileCount = 0;
  std::vector<ScenarioFileRecord> ScenarioRecords;
  // The game's scenarios are UTF-8 (the definition file's "scriptencoding"):
  // each file is converted to Shift-JIS as it is read. Otherwise a file that
  // looks like UTF-8 is read as it is, with a warning naming it.
  bool ScenarioUtf8 = false;
  // Applies the rule above to one file's text.
  void ReadScenarioEncoding(const std::string& name, std::string& text) const;
  // ---- The authors' debug mode (script_debug.cpp) ----
  // On only when the program was started with --debug: each scenario file
  // and label the script reaches is written to DebugOut (stderr, "zorbe:
  // [debug] ..." in UTF-8, unless a test sets its own).
  bool DebugTrace = false;
  std::function<void(const std::string& utf8)> DebugOut;
  // The label the script last reached (where a reload starts again).
  std::string LastLabelReached;
  // What the statements leave unused, which the system passes over in
  // silence (games may rely on it): a token after a statement's last
  // argument (`BG "x.png" 10` without its ','), a file name or text that is
  // not there. The debug mode says so, with the file and line.
  void DebugWatchToken(int32_t token);
  // In the debug mode, after the labels are registered: a warning for each
  // GOTO, GOSUB or macro call whose label the text does not have (the jump
  // stops the story only when it is taken). Leaves the reader at the start.
  void DebugCheckJumps();
  // A token as a warning shows it.
  std::string DebugShownToken(int32_t token) const;
  // In the debug mode, for a statement that goes on with the token after
  // its line: a warning when something stands after its arguments.
  void DebugRestOfLinePassedOver();
  // `at`: the place the warning names (the reader's position by default).
  void DebugNote(const std::string& utf8, const char* at = nullptr);
  // In the debug mode: a warning with the statement's file and line when
  // the sound `name` (under the data folder) is not there to be played.
  void DebugCheckSound(const std::string& name, const char* at = nullptr);
  // Before the first frame: continues at the first line of a scenario file
  // (as the system settings name it; '/' or '\', any letter case) or, with
  // a label, at the label. False, with the reason, when there is no such
  // file or label.
  bool StartAtScenario(const std::string& file, const std::string& label, std::string* error);
  // Reads the scenario files again and starts over at the last label
  // reached (or the beginning): the stage is cleared, the variables keep
  // their values. False, with the reason, when a file cannot be read (the
  // running text is kept).
  bool ReloadScenario(std::string* error);
  // The variables and their values, one "NAME = value" line each, sorted by
  // name (UTF-8). Reading them changes nothing.
  std::string VariablesText();
  // The file that holds a byte offset of the joined text (null: none).
  const ScenarioFileRecord* RecordOfOffset(size_t offset) const;
  // Reads the scenario files in order into one text and fills the records;
  // false after the failure box of the file that cannot be read.
  bool ReadScenarioFiles(std::string& joined);
  // The file that holds a (1-based) line of the joined text; null when the
  // text came from no file.
  const ScenarioFileRecord* RecordOfLine(int line) const;
  std::vector<SceneEntry> Scenes = std::vector<SceneEntry>(kSceneCount);
  std::array<bool, kDlcCount> DlcPresent{};
  std::array<std::string, kGaijiCount> GaijiFiles;  // the pictures of the GAIJI tag
  // The picture of gaiji `number` (0..19) from the table above, loaded under
  // the data folder when first asked for; null when the number has no file,
  // lies outside the table or its picture does not load (tried once).
  CSurface* GaijiSurface(int number);
  std::vector<NamePlate> NamePlates;
  int32_t FontSize = 24;
  // The system sounds by index: 0..2 system over, click, cancel; 3..5 button
  // over, click, cancel; 6..10 select open, close, over, click, cancel;
  // 11..15 dialog open, close, click, over, cancel. Empty: none.
  static constexpr int kSystemSoundCount = 16;
  static constexpr int kSelectCloseSound = 7;
  static constexpr int kSystemClickSound = 1, kSystemCancelSound = 2;
  std::array<std::string, kSystemSoundCount> SystemSoundFiles;
  // Plays system sound `index` on the system-sound player; false when the
  // index is outside the table, it has no file or the file does not play.
  bool PlaySystemSound(int index);
  struct MedalHolderEntry {
    bool Present = false;  // the element existed
    std::string File, Title, On, Off, Data;
  };
  static constexpr int kMedalHolderCount = 100;
  std::vector<MedalHolderEntry> MedalHolders = std::vector<MedalHolderEntry>(kMedalHolderCount);
  // The dvs meter's layout (dvs > base).
  std::string DvsBaseImage, DvsEffect;
  int32_t DvsX = 0, DvsY = 0;
  // The system-menu dialog as given to the window and both menus.
  MenuDialogLayout MenuDialog;
  // Adds the private font file (once per interpreter; removed again when
  // the interpreter ends). False when it could not be added.
  bool AddPrivateFont();
  void RemovePrivateFont();
  bool PrivateFontAdded = false;

  // ---- Message lines, advance, skip and waits (message_commands.cpp) ----
  void ShowMessageLine(const std::string& name, const std::string& message, const std::string& voice);
  bool IsAdvanceRequested();
  bool IsSkipping();
  bool IsSkipHeld();
  // The script skips and skipping is instant (SKIPSPEED 100).
  bool IsInstantSkip();
  std::string GetSpeakerPlate(const std::string& name) const;
  int32_t GetSpeakerColor(const std::string& name) const;
  std::string GetSpeakerFace(const std::string& name) const;
  int32_t GetSpeakerFaceX(const std::string& name) const;
  int32_t GetSpeakerFaceY(const std::string& name) const;
  std::string GetSpeakerLogName(const std::string& name) const;
  void CloseMessageWindow();
  void SuspendMessageWindow();
  void ResumeMessageWindow();
  // A dialog or a system screen holds the game: the script's choice buttons
  // pause and the bottom system menu is suspended, its sliders set from the
  // user settings; ResumeMenus gives both back and sets the sliders again
  // (the screen may have changed the settings).
  void PauseMenus();
  void ResumeMenus();
  std::string LastVoice;

  // ---- Saving and loading the script state (script_save.cpp) ----
  // The slot files are read and written through this object (null: the
  // program's TheGameData).
  CGameData* GameData = nullptr;
  // Fills the block's position fields and layer records and writes slot n.
  bool SaveGameState(int slot);
  // Reads slot n, checks it, and continues the script at the saved
  // statement. False (nothing changed) when the slot is missing or refused.
  bool LoadGameState(int slot);
  // The block-level halves of the two: the position fields and layer
  // records filled in; a block read from a slot checked and taken over
  // (false, with a message and nothing changed, when it is refused).
  void FillSaveState();
  // The message window's save and load buttons: the save or load screen
  // ("save"/"load") over a fresh thumbnail; false when the presentation
  // makes none.
  bool OpenSaveLoadScreen(const std::string& mode);
  // The message window hides until the next click (the hide buttons of the
  // window and the menus); false when the presentation makes no such state.
  bool HideWindowUntilClick();
  // CONFIGSYSTEM, SAVESYSTEM, LOADSYSTEM and the system menus' buttons: the
  // settings screen on page `mode` ("mainconfig", "saveconfig",
  // "loadconfig"), the scene's thumbnail taken first or not.
  enum class Thumbnail : bool { Keep, Capture };
  bool OpenSettingsScreen(const std::string& mode, Thumbnail thumbnail);
  bool LoadGameStateBlock(GameStateBlock& candidate);
  // The two steps of taking a block over: the checks (false, with a
  // message, when it is refused) and the teardown and rebuild (layers,
  // sounds) with the reader on the saved statement.
  bool AcceptLoadedBlock(GameStateBlock& candidate);
  void TakeOverBlock(const GameStateBlock& candidate);
  // GLOBAL(i) := global flag byte i as a signed byte, DLC(j) := 1 for each
  // DLC present (else 0), DLCON := 1 when any is.
  void LoadGlobalFlags();
  // The records of the variables LoadGlobalFlags sets, made before the
  // labels are scanned: a table the scenario fills is then full at the
  // scenario's own line, which the error names.
  void EnterEngineVariables();
  // Global flag byte i := GLOBAL(i) truncated, its low 8 bits; the flags
  // file is written.
  void StoreGlobalFlags();
  // What must outlive the run (the read marks, the global flags), stored now:
  // the interpreter's end and the program's fatal stop call it. The global
  // flags only once LoadGlobalFlags gave the script the player's flags.
  void StoreLastingProgress();
  // A save the player confirmed in the message window, made now when it
  // still waits for its question to go (the run ends before); false when it
  // could not be written (the failure has been shown).
  bool FinishConfirmedSave();
  // The quick save, the start-up snapshot that the title return loads.
  static constexpr int kQuickSaveSlot = 100;
  static constexpr int kStartupSlot = 999;
  // With autosave on in the user settings, the menus on and no scene
  // replay running: the notice, the thumbnail and the autosave slot
  // written. True when it saved.
  bool AutoSave();
  // The system menus are on (ADVMENUON / ADVMENUOFF); the autosave needs them.
  bool MenusEnabled = true;
  // Scene replay: the screen fades out, the script goes on after the
  // scene's SCENE statement in replay mode and the screen fades back in.
  // An unknown scene changes nothing but fades the screen back in.
  void StartSceneReplay(const std::string& scene, int32_t returnLine);
  // Back from a replay to the line StartSceneReplay was given.
  void EndSceneReplay();
  int32_t ReplayReturnLine = 0;
  // The position fields of the block from the current statement.
  void SnapshotPosition();
  // Labels registered again over the whole text, keyword codes again, and
  // the reader put on the saved statement.
  void RelinkAfterLoad();
  // Layers, choice objects and run state cleared before a load.
  void ClearScreen();
  // The reader at the start of line `line` (1 = first) of scenario file
  // `file` (an index into ScenarioRecords); false when there is no such file.
  bool StartAtFileLine(size_t file, int32_t line);
  // The transition TRANSITION holds until the next one (or null).
  Task* HeldTransition = nullptr;

  // ---- Choices and buttons (choice_commands.cpp) ----
  // The select layout of the system settings file (select > base, text, bar).
  std::string SelectBaseImage, SelectBarImage, SelectBarOverImage;
  int32_t SelectBaseX = 0, SelectBaseY = 0, SelectStepX = 0, SelectStepY = 0;
  int32_t SelectTextX = 0, SelectTextY = 0, SelectTextSize = 0;
  int32_t SelectTextColor = 0;  // 0x00BBGGRR as parsed
  void ReadSelectLayout(const TiXmlElement* base, const TiXmlElement* text, const TiXmlElement* bar);
  // Choice records of the game-state block (an index outside 0..199 writes
  // nothing and reads as a free record).
  void SetChoiceRecord(int index, int kind, int state, const std::string& image, const std::string& over, int x, int y);
  int32_t ChoiceKind(int index) const;
  int32_t ChoiceState(int index) const;
  int32_t ChoiceX(int index) const;
  int32_t ChoiceY(int index) const;
  std::string ChoiceImage(int index) const;
  std::string ChoiceOverImage(int index) const;
  void SetChoicePosition(int index, int x, int y);
  // The text fields of a record, each with its place: a mission button's
  // title, its description panel's text, title and picture, and a mark.
  enum class ChoiceText { Title, Description, DescriptionTitle, DescriptionBack, Mark };
  struct ChoiceTextField {
    std::string Text;
    int32_t X = 0, Y = 0;
  };
  // Sets one text field (cut to 255 bytes) and its place. An index outside
  // 0..199 writes nothing and shows the box "SELECTエラー" (false).
  bool SetChoiceText(int index, ChoiceText field, int x, int y, const std::string& text);
  ChoiceTextField ChoiceTextOf(int index, ChoiceText field) const;
  void ClearChoiceRecords();
  int CountChoiceRecords() const;
  // Turns the records into a new button group (ButtonControl) and puts the
  // cursor back at the top position. Missions and arc choices get the full
  // button set (titles, description panels, marks, scroll bar, flight);
  // other lists the light choice group.
  void BuildSelectButtons();

 public:
  // ---- Statements and their tables ----
  // How a statement ends: Poll (input polled, the loop goes on with the
  // current token), Wait (the frame's run ends; the statement's token, or
  // its resume code, is dispatched again next frame), Continue (the loop
  // goes on at once, without the poll).
  enum class Exit { Poll, Wait, Continue };
  using Handler = Exit (CAdvScript::*)(int32_t token);
  // One entry of a command family's table: the token it runs on (a
  // keyword's code, or the resume code a waiting statement leaves behind),
  // the handler, the arguments and what the command does, in one line.
  //
  // Args lists the arguments in order, separated by ", ", each as
  // name:kind with kind one of int (a number truncated toward zero),
  // number, string (a string literal), text (a name or string taken as
  // written), variable (a variable reference, array elements allowed) or
  // label (a label name); "=value" after the kind gives an optional
  // argument's default; "[...]" holds what may be left out (nested for
  // what follows only after it); "..." after a group repeats it. A
  // keyword that does nothing has no arguments ("") and the effect "No
  // effect": what follows it on the line is read as statements of its own.
  struct Command {
    int32_t Token;
    Handler Run;
    const char* Args;
    const char* Effect;
  };
  struct CommandFamily {
    const char* Name;
    std::span<const Command> Commands;
  };
  // Every family's table, in the order of the families' files.
  static std::span<const CommandFamily> CommandFamilies();
  // The entry of a statement token (null: no statement runs on it).
  static const Command* FindCommand(int32_t token);

 private:
  // The families' tables (each in the file of its handlers).
  static std::span<const Command> ControlCommands();
  static std::span<const Command> MessageCommands();
  static std::span<const Command> SystemScreenCommands();
  static std::span<const Command> LifeSimCommands();
  static std::span<const Command> ChoiceCommands();
  static std::span<const Command> LayerCommands();
  static std::span<const Command> PictureCommands();
  static std::span<const Command> ScreenCommands();
  static std::span<const Command> SoundCommands();
  static std::span<const Command> MeterCommands();

  // Debug mode: the file and label a statement stands in.
  void TraceStatement(int32_t token);
  // `labelLine`: the label statement's line in the joined text when known
  // (a jump lands on the line after it); else the line of `position`.
  void TraceLabel(const std::string& name, const char* position, int labelLine = 0);
  void TraceFileAt(const char* position);
  void DebugLine(const std::string& utf8);
  const ScenarioFileRecord* tracedFile_ = nullptr;
  // A reload of the debug mode is reading the scenario files.
  bool reloading_ = false;
  // The debug mode's name of the statement running on this line (empty at
  // the start of a line).
  std::string debugStatement_;

  // A keyword that does nothing by itself: the next token is read.
  Exit StmtPassOver(int32_t token);

  // ---- Message statements (message_commands.cpp) ----
  Exit StmtMessage(int32_t token);
  Exit StmtMessageWait(int32_t token);
  // WAIT, WAITMS and their resume; KWAIT, KWAITMS and theirs.
  Exit StmtWait(int32_t token);
  Exit StmtWaitResume(int32_t token);
  // WAITBGM: waits while the music plays (not when skipping instantly or on
  // cancel); NTEXT: a comment line running across the screen.
  Exit StmtWaitBgm(int32_t token);
  // The 60-frame cross-fade of LAYER_LOAD_OVERLAP and LAYER_FADEOUT.
  void StartLayerCrossFade();
  Exit StmtScrollComment(int32_t token);
  Exit StmtClearScrollComment(int32_t token);
  Exit StmtKWait(int32_t token);
  Exit StmtKWaitResume(int32_t token);
  Exit StmtKeyWait(int32_t token);
  // WINDOWOPEN, WINDOWCLOSE.
  Exit StmtWindowOpen(int32_t token);
  Exit StmtWindowLoad(int32_t token);
  Exit StmtSetReplaceText(int32_t token);
  Exit StmtRemoveReplaceText(int32_t token);
  Exit StmtTransition(int32_t token);
  // Copies `text` into TokenText, cut to its capacity (never half a
  // double-byte character).
  void SetTokenText(const std::string& text);

  void Advance() {
    PrevChar = CurChar;
    CurChar = *ReadPos;
    ++ReadPos;
    NextChar = *ReadPos;
  }
  void ReadMessageToken();
  void ReadStringToken();
  void UpdateReadMarks();
  float SignedFactor();

  // ---- Control flow and general statements (statements.cpp) ----
  Exit Dispatch(int32_t token);
  Exit NextTokenExit();
  Exit StmtAssign(int32_t token);
  Exit StmtIf(int32_t token);
  Exit StmtGoto(int32_t token);
  Exit StmtGosub(int32_t token);
  Exit StmtReturn(int32_t token);
  Exit StmtFor(int32_t token);
  Exit StmtNext(int32_t token);
  Exit StmtMacroDefinition(int32_t token);
  Exit StmtMacroCall(int32_t token);
  Exit StmtEndMacro(int32_t token);
  Exit StmtRand(int32_t token);
  Exit StmtWww(int32_t token);
  Exit StmtSceneTitle(int32_t token);
  Exit StmtGetUserConfig(int32_t token);
  // LABEL, END, QUIT, RESET, MOUSECURSOR_RESET, ADVMENUON/OFF and the
  // save, load and settings screens: statements of a line or two.
  Exit StmtGeneral(int32_t token);
  // Gallery, scene and medal tables (system_screen_commands.cpp).
  Exit StmtSystemScreenTables(int32_t token);
  // GALLERYSYSTEM, GALLERYOPEN, GALLERYCLOSE.
  Exit StmtGallery(int32_t token);
  std::vector<std::string> ReadStringList(const char* name);
  Exit StmtMouseCursorSet(int32_t token);
  Exit StmtDebugVariable(int32_t token);
  Exit StmtDebugKamisama(int32_t token);
  Exit StmtGossamorik(int32_t token);
  Exit StmtScoreResume(int32_t token);
  // SCENEOPEN ... PLAYEND: the scene and medal lists, the scene marks and
  // the end of play (scene_commands.cpp).
  Exit StmtSceneCommand(int32_t token);
  // The life-simulation commands (lifesim_commands.cpp): money and items,
  // the date, the status bars, the calendars, and the screens that wait
  // (schedule, shop, icon picker and click map).
  Exit StmtMoney(int32_t token);
  Exit StmtDate(int32_t token);
  Exit StmtLifeBar(int32_t token);
  Exit StmtCalendar(int32_t token);
  Exit StmtLifeSimScreen(int32_t token);
  // The meter, glass, item-screen, medal and staff-roll commands
  // (meter_commands.cpp).
  Exit StmtMeter(int32_t token);
  Exit StmtGlass(int32_t token);
  Exit StmtMedalAndStaffRoll(int32_t token);
  // The kept object's pointer is cleared when it goes; the interpreter's
  // end detaches the ones still alive.
  void Keep(AdvKeptTask* task);
  void DetachKeptObjects();
  // The layer, layer path and work-block commands (layer_commands.cpp).
  Exit StmtLayerLoad(int32_t token);
  Exit StmtLayerLife(int32_t token);
  Exit StmtLayerLook(int32_t token);
  Exit StmtLayerPicture(int32_t token);
  Exit StmtLayerTween(int32_t token);
  Exit StmtLayerPath(int32_t token);
  Exit StmtLayerBlock(int32_t token);
  Exit StmtLayerBlockPath(int32_t token);
  Exit StmtLayerBlockAnime(int32_t token);
  // ---- Pictures, characters and screen filters (picture_commands.cpp) ----
  // CG, CGFAST, BG, BGFAST and their settings, the picture wait, CHARA and
  // its record texts, CHARAOFF, and the SCREENFILTER commands.
  Exit StmtPicture(int32_t token);
  // The optional ", x, y[, zoom x, zoom y]" after a picture's file name
  // (CG, BG, MOVIE): the place and the zoom in percent of the layer just
  // made (null: the values are read and dropped).
  void ReadPicturePlace(ScriptArgs& args, AdvLayer* layer);
  Exit StmtPictureWait(int32_t token);
  // MOVIE and its wait (movie_commands.cpp).
  Exit StmtMovie(int32_t token);
  Exit StmtMovieWait(int32_t token);
  // The log's warning (and the debug mode's, with the line) for a MOVIE
  // file that exists and is not started because of its name.
  void WarnOfStillMovie(const std::string& file);
  Exit StmtChara(int32_t token);
  Exit StmtCharaOff(int32_t token);
  Exit StmtCharaText(int32_t token);
  Exit StmtScreenFilter(int32_t token);
  // FACE, FACELOAD, FACEANIMATION, FACEADDANIMATION, FACESKIN and
  // WINDOWPARTSLOAD; EFFECT and SETEFFECTLAYER (picture_commands.cpp).
  Exit StmtFace(int32_t token);
  Exit StmtEffect(int32_t token);
  // The screen effect and camera commands (screen_commands.cpp): fades,
  // tint and shakes; the screen's and the camera's positions and paths.
  Exit StmtScreen(int32_t token);
  Exit StmtCamera(int32_t token);
  // Characters (PlaceMode 1) placed side by side across the screen; all
  // but `current` slide from where they stood.
  void ArrangeCharacters(AdvLayer* current);
  // The sound commands (sound_commands.cpp).
  Exit StmtSound(int32_t token);
  Exit StmtVoiceTable(int32_t token);
  // The choice and button commands and their waits (choice_commands.cpp):
  // the statements that open a choice, the records that build one, and the
  // waits for the player's pick.
  Exit StmtChoice(int32_t token);
  Exit StmtPictureChoice(int32_t token);
  Exit StmtChoiceRecord(int32_t token);
  Exit StmtChoiceText(int32_t token);
  Exit StmtChoicePosition(int32_t token);
  Exit StmtChoiceWait(int32_t token);
  // Arc places of the kind-4 records and the moves that part records on the
  // same spot (the first step of a build).
  void PlaceChoiceRecords();
  // The second step: one button per defined record.
  void AddChoiceButtons(AdvChoiceButtons& group, AdvRecordButtons* full);
  // Looks up name + ":" (mode 0) and continues on the line after the label;
  // false when the label is missing (the look-up reported it).
  bool JumpToNamedLabel(const char* name);
  // The return entry "<prefix>:<depth>" ("GS", "FS", "MS") in the given
  // look-up mode.
  ScriptSymbol* ReturnEntry(const char* prefix, int32_t depth, int mode);
  // One level deeper on the GOSUB, FOR or macro stack: the new level's
  // return entry, found or made.
  ScriptSymbol* PushReturnEntry(int32_t GameStateBlock::*depth, const char* prefix);
  // Continues at the label named by the current token; without a name the
  // message is reported and the statement ends.
  Exit JumpToTokenLabel(const char* missing_message);
  // GOSUB and macro call: records the line after the call, then jumps to the
  // label named by the next token.
  Exit CallTokenLabel(int32_t GameStateBlock::*depth, const char* prefix, const char* missing_message);
  // RETURN and ENDMACRO: back to the line the innermost call recorded.
  Exit ReturnToCaller(int32_t GameStateBlock::*depth, const char* prefix, const char* unmatched_message);
  // The variable named by the next token, kept as the statement's result;
  // nullptr (reported) when no name follows.
  ScriptSymbol* NextResultVariable();

  std::unique_ptr<GameStateBlock> ownBlock_;
  std::unique_ptr<ScriptHost> ownHost_;
  GameStateBlock* block_;
  ScriptHost* host_;
  AdvPresentationFactory* presentation_;
  ScriptSymbolTable symbols_;

  std::vector<char> text_;
  size_t textSize_ = 0;
  std::vector<uint8_t> readMarkStorage_;
  bool readMarksLoaded_ = false;     // LoadReadMarks ran for this text
  bool readMarksBlocked_ = false;    // the file could not be read: left alone
  bool oldReadMarksMerged_ = false;  // the earlier name's marks are in ours
  void KeepWrongSizedReadMarks(const std::string& path, const std::string& why);
  bool globalFlagsLoaded_ = false;  // GLOBAL(i) hold the player's flags
  // The gaiji pictures, loaded on demand; a table read again drops them.
  std::array<std::unique_ptr<CSurface>, kGaijiCount> gaijiImages_;
  std::array<bool, kGaijiCount> gaijiTried_{};
  std::unordered_map<const char*, int> lineCache_;
  std::unordered_map<int, const char*> posCache_;
  // How far LineOfPosition has counted the line feeds of the text, and how
  // many it found: the next position counts on (or back) from there, so the
  // pre-scan, which asks in the text's order, counts the text once instead
  // of once a label.
  const char* countedTo_ = nullptr;
  int countedLineFeeds_ = 0;
  int expressionDepth_ = 0;
};

// Appends text to a 128-byte name buffer. When the result would be longer
// than 127 bytes the box "名前が長すぎます\n%s%s\n" shows the name and the
// text, and only what fits is appended (never a lone lead byte).
void StrCatChecked(char (&name)[128], const char* text);
// The text without its tags: a "<", what follows and the next ">" are left
// out (a "<" without a ">" drops the rest). At most 4,095 bytes.
std::string StripTextTags(const std::string& text);
std::string IntToString(int value);
std::string Int64ToText(int64_t value);
// float to int, truncated toward zero; NaN gives 0 and values beyond the
// int range the nearest end.
int TruncateToInt(float value);
