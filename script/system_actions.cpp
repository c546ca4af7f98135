/*
 * Carries out the message window's and menus' requests by forwarding them to one CAdvScript, held
 * by reference, which must outlive this object. No state is kept here: skip and auto mode are read
 * and written directly in the interpreter's fields, so the script and the buttons see the same
 * values. Calls that return bool pass on the interpreter's own answer, and the thumbnail, backlog
 * and meter calls do nothing when their object is null.
 */
#include "script/system_actions.h"

#include "engine/game_data.h"
#include "script/adv_script.h"

bool ScriptSystemActions::IsSkipHeld() { return script_.IsSkipHeld(); }
bool ScriptSystemActions::IsSkipping() { return script_.SkipMode; }
void ScriptSystemActions::SetSkipMode(bool on) { script_.SkipMode = on; }
bool ScriptSystemActions::AutoMode() { return script_.AutoMode; }
void ScriptSystemActions::ToggleAutoMode() { script_.AutoMode = !script_.AutoMode; }
bool ScriptSystemActions::InSceneReplay() { return script_.ScriptMode; }

void ScriptSystemActions::CaptureThumbnail() {
  // The interpreter's own GameData comes first and the global TheGameData is the fallback; with
  // neither, no thumbnail is taken.
  if (CGameData* data = script_.GameData ? script_.GameData : TheGameData) data->CaptureThumbnail();
}

void ScriptSystemActions::DropThumbnail() {
  if (CGameData* data = script_.GameData ? script_.GameData : TheGameData) data->DropThumbnail();
}

bool ScriptSystemActions::QuickSave() { return script_.SaveGameState(kQuickSlot); }
bool ScriptSystemActions::QuickLoad() { return script_.LoadGameState(kQuickSlot); }
void ScriptSystemActions::ReturnToTitle() { script_.ResetToTitle("TITLE"); }
void ScriptSystemActions::Quit() { script_.Host().RequestQuit(); }

void ScriptSystemActions::OpenBacklog() {
  if (script_.BacklogWindow) script_.BacklogWindow->Open();
}

// The save, load and settings screens are the interpreter's own.
bool ScriptSystemActions::OpenSystemScreen(SystemScreen screen) {
  if (screen == SystemScreen::Save) return script_.OpenSaveLoadScreen("save");
  if (screen == SystemScreen::Load) return script_.OpenSaveLoadScreen("load");
  // Config is what remains after the two tests above. Keep means the settings screen opens without
  // capturing a new thumbnail.
  return script_.OpenSettingsScreen("mainconfig", CAdvScript::Thumbnail::Keep);
}

void ScriptSystemActions::ToggleCalendar() { script_.ToggleCalendar(); }

bool ScriptSystemActions::InterpreterActive() { return script_.Active; }

bool ScriptSystemActions::StoryStopped() { return !script_.RunFlag; }

bool ScriptSystemActions::HideWindowUntilClick() { return script_.HideWindowUntilClick(); }

void ScriptSystemActions::ShowCharacterMeter(bool shown) {
  AdvOtokogiMeter* meter = script_.OtokogiMeter;
  if (!meter) return;
  if (shown)
    meter->Show();
  else
    meter->Hide();
}
