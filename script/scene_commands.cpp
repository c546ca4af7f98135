// The scene and medal lists (SCENEOPEN, SCENECLOSE, SCENEREPLAYSYSTEM,
// MEDALOPEN, MEDALCLOSE), the scene marks (SCENE, SCENEEND, GETSCENEREPLAY),
// the load of the auto save (AUTOLOADSYSTEM) and the end of play (PLAYEND).
//
// The interpreter holds the two lists the script closes again (the scene
// list and the medal list); each clears the held pointer when it goes,
// whether the script, a screen clear, a replay it starts or the end of the
// program deletes it.
#include <cstring>
#include <initializer_list>
#include <string>

#include "engine/global_config.h"
#include "engine/global_flag.h"
#include "engine/path_util.h"
#include "script/adv_script.h"
#include "script/script_args.h"
#include "script/script_messages.h"

namespace {

// The first `limit` bytes of a Shift-JIS text, never half a double-byte
// character.
std::string CutSjisBytes(const char* text, size_t limit) {
  const size_t len = std::strlen(text);
  size_t n = 0;
  while (n < len) {
    const size_t step = IsSjisLeadByte(static_cast<unsigned char>(text[n])) && n + 1 < len ? 2 : 1;
    if (n + step > limit) break;
    n += step;
  }
  return std::string(text, n);
}

}  // namespace

void CAdvScript::HoldScreen(AdvHeldScreen*& held, AdvHeldScreen* screen) {
  held = screen;
  if (screen) screen->SetOwnerLink(&held);
}

void CAdvScript::CloseHeldScreen(AdvHeldScreen*& held) {
  AdvHeldScreen* screen = held;
  if (!screen) return;
  held = nullptr;
  screen->SetOwnerLink(nullptr);
  screen->Close();
}

void CAdvScript::CloseHeldScreens() {
  for (AdvHeldScreen** held : {&GalleryScreen, &SceneScreen, &MedalScreen}) {
    AdvHeldScreen* screen = *held;
    if (!screen) continue;
    *held = nullptr;
    screen->SetOwnerLink(nullptr);
    DeleteTask(screen);
  }
}

void CAdvScript::ReleaseHeldScreens() {
  for (AdvHeldScreen** held : {&GalleryScreen, &SceneScreen, &MedalScreen}) {
    if (*held) (*held)->SetOwnerLink(nullptr);
    *held = nullptr;
  }
}

CAdvScript::Exit CAdvScript::StmtSceneCommand(int32_t token) {
  switch (token) {
    case TK_SCENEOPEN: {
      GetToken();
      TellArgumentRead("name", ArgKind::Text);
      if (CurrentToken != TK_NAME) {
        ReportError(kMsgLabelMissing);
        return NextTokenExit();
      }
      char label[128];
      CopyTextField(label, sizeof label, TokenText);
      StrCatChecked(label, ":");
      // An unknown label is reported by the look-up; no list opens.
      if (ScriptSymbol* r = FindSymbol(label, kSymbolMustExist)) {
        CloseHeldScreen(SceneScreen);
        HoldScreen(SceneScreen, presentation_ ? presentation_->CreateSceneScreen(TruncateToInt(r->Value)) : nullptr);
      }
      return NextTokenExit();
    }
    case TK_SCENECLOSE: CloseHeldScreen(SceneScreen); return NextTokenExit();
    case TK_MEDALOPEN:
      CloseHeldScreen(MedalScreen);
      HoldScreen(MedalScreen, presentation_ ? presentation_->CreateMedalScreen() : nullptr);
      return NextTokenExit();
    case TK_MEDALCLOSE: CloseHeldScreen(MedalScreen); return NextTokenExit();
    case TK_SCENEREPLAYSYSTEM:
      // The line a replay chosen here comes back to: three lines above the
      // first SCENEREPLAYSYSTEM of the run, kept for the rest of it.
      if (!SceneReplayMenuLineSet) {
        SceneReplayMenuLine = LineOfPosition(CurrentPosition()) - 2;
        SceneReplayMenuLineSet = true;
      }
      // The list holds the system pause: the script waits until it goes.
      if (presentation_) presentation_->CreateSceneReplayScreen(SceneReplayMenuLine);
      GetToken();
      return Exit::Wait;
    case TK_AUTOLOADSYSTEM:
      // As the quick load: the saved statement runs next frame; without an
      // auto save the script goes on.
      return LoadGameState(TheConfig ? TheConfig->AutoSaveNo : 0) ? Exit::Wait : NextTokenExit();
    case TK_SCENE: {
      const int32_t line = LineOfPosition(CurrentPosition()) + 1;
      GetToken();
      TellArgumentRead("name", ArgKind::Text);
      // Without a name the error is reported and the token's text (what
      // there is) is still taken.
      if (CurrentToken != TK_STRING) ReportError(kMsgSceneTitleMissing);
      const std::string name = TokenText;
      if (CGlobalFlag* flags = host_->GlobalFlags()) {
        // Seen at once, and kept at once: a replay list after a crash or a
        // quit still shows the scene.
        flags->RegisterScene(name, line);
        flags->Save();
      }
      std::memset(block_->SceneTitle, 0, sizeof block_->SceneTitle);
      const std::string title = CutSjisBytes(name.c_str(), 32);
      std::memcpy(block_->SceneTitle, title.data(), title.size());
      return NextTokenExit();
    }
    case TK_SCENEEND:
      if (ScriptMode) {
        EndSceneReplay();
        return Exit::Wait;
      }
      std::memset(block_->SceneTitle, 0, sizeof block_->SceneTitle);
      return NextTokenExit();
    case TK_GETSCENEREPLAY: {
      ScriptSymbol* v = NextResultVariable();
      if (!v) return Exit::Poll;
      v->Value = ScriptMode ? 1.0f : 0.0f;
      return NextTokenExit();
    }
    case TK_PLAYEND:
      // No statement runs any more in this run; the screen and the tasks
      // go on.
      Active = false;
      return Exit::Wait;
    default: return NextTokenExit();
  }
}
