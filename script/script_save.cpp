// Saving and loading the script state: the reading position as (scenario
// file, line in that file), the symbol table and the layer records all travel
// in the game-state block that a slot file stores.
#include "script/script_save.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "engine/game_data.h"
#include "engine/global_config.h"
#include "engine/global_flag.h"
#include "engine/interfaces.h"
#include "engine/path_util.h"
#include "lib/base/host_files.h"
#include "lib/base/player_text.h"
#include "script/adv_script.h"
#include "script/lifesim_model.h"
#include "script/system_actions.h"

namespace {

template <size_t N>
bool Terminated(const char (&field)[N]) {
  return TextFieldLength(field, N) < N;
}

template <size_t N>
void Terminate(char (&field)[N]) {
  field[N - 1] = '\0';
}

// The game goes on where it was.
void Refuse(const std::string& why) {
  Lib().MessageBox(EngineLibrary::BoxKind::Error, DaDor::PlayerText_Get(DaDor::PlayerText::SaveNotLoaded) + "\n" + why);
}

}  // namespace

bool CheckLoadedBlock(GameStateBlock& b, std::string* why) {
  auto fail = [why](const char* text) {
    if (why) *why = text;
    return false;
  };
  // Symbols: names end inside their field; every chain link is inside the
  // table and no chain loops (each record has one successor, so a walk that
  // meets a record of its own walk has found a loop).
  std::vector<uint8_t> state(kScriptSymbolCount, 0);  // 0 unseen, 1 on this walk, 2 done
  for (int i = 0; i < kScriptSymbolCount; ++i) {
    const uint8_t* r = b.Symbols[i];
    if (::strnlen(reinterpret_cast<const char*>(r), 128) >= 128) return fail("A variable name is not terminated.");
    int32_t next = 0;
    std::memcpy(&next, r + 136, sizeof next);
    if (next < 0 || next >= kScriptSymbolCount) return fail("A variable link is out of range.");
  }
  const auto linkOf = [&b](int k) {
    int32_t next = 0;
    std::memcpy(&next, b.Symbols[k] + 136, sizeof next);
    return next;
  };
  for (int i = 0; i < kScriptSymbolCount; ++i) {
    int k = i;
    while (k != 0 && state[static_cast<size_t>(k)] == 0) {
      state[static_cast<size_t>(k)] = 1;
      k = linkOf(k);
    }
    if (k != 0 && state[static_cast<size_t>(k)] == 1) return fail("The variable links form a loop.");
    // The walk again, from its start to where it ended: done.
    for (int w = i; w != 0 && state[static_cast<size_t>(w)] == 1; w = linkOf(w)) state[static_cast<size_t>(w)] = 2;
  }
  b.SymbolOverflowNext = std::clamp(b.SymbolOverflowNext, 0, kScriptSymbolCount - 1);
  for (int32_t depth : {b.GosubDepth, b.ForDepth, b.MacroDepth})
    if (depth < 0 || depth > kScriptSymbolCount) return fail("A call depth is out of range.");
  if (!Terminated(b.ResumeFile)) return fail("The saved scenario file name is not terminated.");
  if (b.ResumeFileLine < 1) return fail("The saved line is out of range.");
  for (const LayerRecord& r : b.LayerRecords)
    if (r.Used && !Terminated(r.FileName)) return fail("A layer file name is not terminated.");

  // Texts that are only shown or passed on: cut at their field's end.
  Terminate(b.SceneTitle);
  Terminate(b.MessageText);
  for (CharaRecord& c : b.CharaRecords)
    for (auto& t : c.Texts) Terminate(t);
  for (IconSlotRecord& r : b.IconSlots) {
    Terminate(r.File1);
    Terminate(r.File2);
  }
  for (LayerRecord& r : b.LayerRecords) Terminate(r.FileName);
  Terminate(b.BgmPlaying.File);
  Terminate(b.NowPlaying1.File);
  Terminate(b.NowPlaying2.File);
  Terminate(b.NowPlaying3.File);
  for (auto& choice : b.ChoiceRecords) choice[kChoiceRecordSize - 1] = 0;
  Terminate(b.CalendarFile);
  Terminate(b.CalendarTimeFile);
  Terminate(b.FaceFile);
  for (auto& t : b.WorkTexts) Terminate(t);
  for (ReplacePairRecord& r : b.ReplacePairs) {
    Terminate(r.From);
    Terminate(r.To);
  }
  for (SsgItemRecord& r : b.SsgItems) {
    Terminate(r.Name);
    Terminate(r.Label);
  }
  Terminate(b.SsgTitle);
  return true;
}

void CAdvScript::SnapshotPosition() {
  const char* p = StatementPos ? StatementPos : CurrentPosition();
  if (!TextStart || p < TextStart) p = TextStart;
  if (p > TextStart + textSize_) p = TextStart + textSize_;
  const size_t offset = static_cast<size_t>(p - TextStart);

  // The file that holds the byte; the end of the text belongs to the last.
  size_t begin = 0;
  int32_t firstLine = 0;
  const ScenarioFileRecord* file = nullptr;
  const size_t count = std::min(ScenarioRecords.size(), static_cast<size_t>(std::max(ScenarioFileCount, 0)));
  for (size_t i = 0; i < count; ++i) {
    const ScenarioFileRecord& r = ScenarioRecords[i];
    if (offset >= r.Offset && (offset < r.Offset + r.Size || (i + 1 == count && offset == r.Offset + r.Size))) {
      file = &r;
      break;
    }
  }
  if (file) {
    begin = file->Offset;
    firstLine = file->FirstLine;
  }
  const int32_t line =
      1 + static_cast<int32_t>(std::count(TextStart + begin, TextStart + offset, '\n'));  // 1 = the file's first
  block_->ResumeLine = firstLine + line;
  std::memset(block_->ResumeFile, 0, sizeof block_->ResumeFile);
  if (file) CopyTextField(block_->ResumeFile, sizeof block_->ResumeFile, file->Path.c_str());
  // Stored one above the line, as slot files have always held it.
  block_->ResumeFileLine = line + 1;
}

bool CAdvScript::StartAtFileLine(size_t file, int32_t line) {
  size_t begin = 0, end = textSize_;
  if (file < ScenarioRecords.size()) {
    begin = ScenarioRecords[file].Offset;
    end = std::min(begin + ScenarioRecords[file].Size, textSize_);
  } else if (!ScenarioRecords.empty()) {
    return false;
  }
  if (begin > end) return false;
  const char* p = TextStart + begin;
  const char* stop = TextStart + end;
  for (int32_t i = 1; i < line; ++i) {
    const void* lf = std::memchr(p, '\n', static_cast<size_t>(stop - p));
    if (!lf) return false;  // the file has fewer lines now
    p = static_cast<const char*>(lf) + 1;
  }
  StartAt(p);
  return true;
}

void CAdvScript::RelinkAfterLoad() {
  // Labels get the line numbers of the text as it is now, from its start, so
  // an edited scenario moves none of them; the reader comes back after.
  StartAt(TextStart);
  PreScanLabels(kSymbolFindOrCreate);
  InitKeywords(kSymbolFindOrCreate);
  const std::string name(block_->ResumeFile, TextFieldLength(block_->ResumeFile, sizeof block_->ResumeFile));
  const int32_t line = block_->ResumeFileLine - 1;
  if (name.empty()) {
    StartAtFileLine(ScenarioRecords.size(), line);
    return;
  }
  for (size_t i = 0; i < ScenarioRecords.size(); ++i)
    if (ScenarioRecords[i].Path == name && StartAtFileLine(i, line)) return;
}

void CAdvScript::ClearScreen() {
  for (int n = 0; n < kLayerCount; ++n) ReleaseLayer(n);
  // Layers fading out on their own and screen filters. The sprite cursor
  // stays: it is the game's pointer until MOUSECURSOR_RESET, and nothing in
  // a save would make it again (without it the player would be left with no
  // pointer, or the system's, for the rest of the play).
  DeleteTasksByKey(kLayerTaskKey);
  DeleteTasksByKey(kScreenFilterTaskKey);
  // A choice panel still up closes with the choice close sound and takes its
  // buttons with it (deleting it alone would leave them on the screen).
  if (SelectPanel) {
    PlaySystemSound(kSelectCloseSound);
    if (auto* panel = dynamic_cast<AdvChoicePanel*>(SelectPanel))
      panel->CloseNow();
    else
      DeleteTask(SelectPanel);
  }
  SelectPanel = nullptr;
  // The life-simulation widgets go; a load makes them again from its block.
  ClearLifeSim();
  // The scene and medal lists the script holds go with the screen.
  CloseHeldScreens();
  // The per-game values start over (the life-simulation records, items and
  // money; a blank thumbnail), so that a scene replay starts from a clean
  // state and leaves none of its own behind.
  if (CGameData* data = GameData ? GameData : TheGameData) {
    GameData_WritePendingSlot();  // a slot waiting for the thumbnail held now
    data->ResetState();
  }
  CGameData::ResetGameState(*block_);
  // The credits end with the screen (they would scroll over a loaded game,
  // the title or a replay).
  if (StaffRoll) DeleteTask(StaffRoll);
  StaffRoll = nullptr;
  ResetRunState();
  LastVoice.clear();
  StopSceneSounds();
  if (MessageWindow) {
    MessageWindow->SetFaceSprite("");
    MessageWindow->SetMessage(0xffffff, "");
    MessageWindow->Close();
  }
  block_->SceneTitle[0] = '\0';
  block_->MessageText[0] = '\0';
  // LayerTint is a packed field: each element is written on its own.
  block_->LayerTint[0] = 1.0f;
  block_->LayerTint[1] = 1.0f;
  block_->LayerTint[2] = 1.0f;
  ClearChoiceRecords();
  StatementPos = nullptr;
  MessageStart = nullptr;
}

void CAdvScript::FillSaveState() {
  SnapshotPosition();
  SaveLayerRecords();
  StoreMeterState();
}

bool CAdvScript::OpenSaveLoadScreen(const std::string& mode) {
  // The screen the player left is already held: the window's menu button
  // and Escape captured it before the system-menu dialog came up. Taken
  // again here, the thumbnail would be the last frame drawn, which shows
  // the dialog going away (or, where frames were left out on a slow
  // renderer, still in its place).
  CGameData* data = GameData ? GameData : TheGameData;
  if (data && !data->ThumbnailCaptured) data->CaptureThumbnail();
  return presentation_ && presentation_->CreateSaveLoadScreen(mode) != nullptr;
}

bool CAdvScript::HideWindowUntilClick() {
  return presentation_ && presentation_->CreateCloseTextWindow(SystemSoundFiles[kSystemClickSound],
                                                               SystemSoundFiles[kSystemCancelSound]) != nullptr;
}

bool CAdvScript::SaveGameState(int slot) {
  CGameData* data = GameData ? GameData : TheGameData;
  if (!data) return false;
  // The read marks go with every save, so that a load never marks text as
  // unread that the player has passed; a failure is shown and the slot is
  // still written.
  WriteReadMarks();
  StoreGlobalFlags();
  FillSaveState();
  if (&data->State() != block_) std::memcpy(&data->State(), block_, sizeof(GameStateBlock));
  if (!data->SaveSlot(slot)) return false;
  // The player sees that a quick save (the window's button, the menu's,
  // a key) was written.
  if (slot == ScriptSystemActions::kQuickSlot && host_) host_->ShowSavedNotice();
  return true;
}

bool CAdvScript::LoadGameState(int slot) {
  CGameData* data = GameData ? GameData : TheGameData;
  if (!data) return false;
  // The slot is read aside; only a usable one replaces the game, and a
  // missing or refused one changes nothing (no fade, the backlog kept).
  CGameData probe(data->saveDataPath());
  std::string unusable;
  if (!probe.LoadSlot(slot, &unusable)) {
    // A missing slot is nothing to load; one that is there but damaged (or
    // of another version) is said, never passed over in silence.
    if (!unusable.empty()) Refuse(unusable);
    return false;
  }
  if (!AcceptLoadedBlock(probe.State())) return false;
  if (BacklogWindow) BacklogWindow->Clear();
  host_->FadeOutScreen();
  TakeOverBlock(probe.State());
  if (&data->State() != block_) std::memcpy(&data->State(), block_, sizeof(GameStateBlock));
  host_->FadeInScreen();
  return true;
}

bool CAdvScript::LoadGameStateBlock(GameStateBlock& candidate) {
  if (!AcceptLoadedBlock(candidate)) return false;
  if (BacklogWindow) BacklogWindow->Clear();
  TakeOverBlock(candidate);
  return true;
}

bool CAdvScript::AcceptLoadedBlock(GameStateBlock& candidate) {
  std::string why;
  if (!CheckLoadedBlock(candidate, &why)) {
    Refuse(why);
    return false;
  }
  const std::string name(candidate.ResumeFile, TextFieldLength(candidate.ResumeFile, sizeof candidate.ResumeFile));
  bool known = name.empty() && ScenarioRecords.empty();
  for (const ScenarioFileRecord& r : ScenarioRecords) known = known || r.Path == name;
  if (!known) {
    Refuse("Its scenario file is not part of this game: " + name);
    return false;
  }
  return true;
}

void CAdvScript::TakeOverBlock(const GameStateBlock& candidate) {
  // The global flags of the running game are kept before the slot's
  // variables replace them, and given back to the script after.
  StoreGlobalFlags();
  ClearScreen();
  if (&candidate != block_) std::memcpy(block_, &candidate, sizeof(GameStateBlock));
  // The overflow index stays as saved (clamped by the check).
  RelinkAfterLoad();
  LoadGlobalFlags();
  RestoreLayers();
  RestoreSounds();
  RestoreLifeSim();
  RestoreMeterObjects();
  host_->RestoreCamera(block_->CameraState);
  MenusEnabled = true;
  StatementPos = nullptr;
}

namespace {
std::string ElementName(const char* array, int index) { return std::string(array) + "(" + std::to_string(index) + ")"; }
}  // namespace

void CAdvScript::EnterEngineVariables() {
  if (host_->GlobalFlags())
    for (int i = 0; i < 256; ++i) FindSymbol(ElementName("GLOBAL", i).c_str(), kSymbolFindOrCreate);
  bool any = false;
  for (int j = 0; j < kDlcCount; ++j) {
    FindSymbol(ElementName("DLC", j).c_str(), kSymbolFindOrCreate);
    any = any || DlcPresent[static_cast<size_t>(j)];
  }
  if (any) FindSymbol("DLCON", kSymbolFindOrCreate);
}

void CAdvScript::LoadGlobalFlags() {
  globalFlagsLoaded_ = true;
  if (const CGlobalFlag* flags = host_->GlobalFlags())
    for (int i = 0; i < 256; ++i)
      FindSymbol(ElementName("GLOBAL", i).c_str(), kSymbolFindOrCreate)->Value =
          static_cast<float>(static_cast<int8_t>(flags->Data.GlobalFlags[i]));
  bool any = false;
  for (int j = 0; j < kDlcCount; ++j) {
    const bool present = DlcPresent[static_cast<size_t>(j)];
    FindSymbol(ElementName("DLC", j).c_str(), kSymbolFindOrCreate)->Value = present ? 1.0f : 0.0f;
    any = any || present;
  }
  if (any) FindSymbol("DLCON", kSymbolFindOrCreate)->Value = 1.0f;
}

void CAdvScript::StoreGlobalFlags() {
  CGlobalFlag* flags = host_->GlobalFlags();
  if (!flags) return;
  for (int i = 0; i < 256; ++i)
    flags->Data.GlobalFlags[i] = static_cast<uint8_t>(
        static_cast<uint32_t>(TruncateToInt(FindSymbol(ElementName("GLOBAL", i).c_str(), kSymbolFindOrCreate)->Value)) &
        0xFF);
  flags->Save();
}

bool CAdvScript::AutoSave() {
  if (!TheConfig || !TheConfig->AutoSave || !MenusEnabled || ScriptMode) return false;
  if (CGameData* data = GameData ? GameData : TheGameData) data->CaptureThumbnail();
  // "Autosaved..." only for a save that was written.
  if (!SaveGameState(TheConfig->AutoSaveNo)) return false;
  host_->ShowAutosaveNotice();
  return true;
}

void CAdvScript::ResetToTitle(const std::string& label) {
  // The start-up snapshot puts the game where it began; without one (a run
  // that could not write it) the run state is reset and the script goes on
  // at the label.
  if (LoadGameState(kStartupSlot)) return;
  ResetRunState();
  JumpToLabel(label);
}

void CAdvScript::StartSceneReplay(const std::string& scene, int32_t returnLine) {
  host_->FadeOutScreen();
  ReplayReturnLine = returnLine;
  const int32_t line = FindScene(scene);
  if (line != 0) {
    ClearScreen();
    StartAt(PositionOfLine(line));
    ScriptMode = true;
    MenusEnabled = true;
  }
  // An unknown scene leaves the game as it was: the screen comes back too.
  host_->FadeInScreen();
}

void CAdvScript::EndSceneReplay() {
  host_->FadeOutScreen();
  ClearScreen();
  ScriptMode = false;
  if (MessageWindow) MessageWindow->Close();
  SkipMode = false;
  StartAt(PositionOfLine(ReplayReturnLine));
  MenusEnabled = false;
  host_->FadeInScreen();
}
