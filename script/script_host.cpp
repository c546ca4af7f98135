#include "script/script_host.h"

#include "engine/global_config.h"

int32_t ScriptHost::UserSetting01() { return TheConfig ? TheConfig->User01 : 0; }

void ScriptHost::SetStorySkip(bool on) {
  if (TheConfig) TheConfig->StorySkip = on;
}
