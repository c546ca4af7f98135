// The system-screen commands: the settings screen (CONFIGSYSTEM and the
// menus' settings buttons).
#include "engine/game_data.h"
#include "script/adv_script.h"

void CAdvScript::OpenSettingsScreen(const std::string& mode, bool capture) {
  if (capture)
    if (CGameData* data = GameData ? GameData : TheGameData) data->CaptureThumbnail();
  if (presentation_) presentation_->CreateSettingsScreen(mode);
}

