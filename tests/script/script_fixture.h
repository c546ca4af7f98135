// A small interpreter fixture: an own game-state block, a host that counts
// input polls and answers the user settings, a recording dialog sink, and
// helpers that load a scenario text (pre-scanning LABEL and MACRO lines the
// way the loader does) and run frames.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "script/adv_script.h"
#include "script/message_settings.h"
#include "tests/support/recording_dialog.h"

namespace script_test {

class TestHost : public ScriptHost {
 public:
  bool SystemScreenOpen() override { return systemScreen; }
  void PollInput() override { ++polls; }
  int32_t UserSetting01() override { return user01; }
  void SetStorySkip(bool on) override { storySkip = on; }
  uint32_t HiScore() override { return hiScore; }
  void ShowAutosaveNotice() override { ++autosaveNotices; }

  bool systemScreen = false;
  int autosaveNotices = 0;
  int polls = 0;
  int32_t user01 = 0;
  bool storySkip = false;
  uint32_t hiScore = 0;
};

// The system's Japanese text of a script error box: what stands before the
// English that follows it outside a Japanese locale.
inline std::string JapanesePart(const std::string& box) {
  const size_t english = box.find("\n\nScript error in ");
  return english == std::string::npos ? box : box.substr(0, english + 1);
}

class ScriptFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    block = std::make_unique<GameStateBlock>();
    std::memset(block.get(), 0, sizeof(GameStateBlock));
    script = std::make_unique<CAdvScript>(block.get(), &host);
  }

  // Loads the text, registers its labels and macros, and stands on the first
  // token.
  void Load(const std::string& text) {
    script->SetScenarioText(text);
    PreScan();
  }

  void PreScan() {
    CAdvScript& s = *script;
    s.StartAt(s.TextStart);
    while (s.CurrentToken != TK_EOF && s.RunFlag) {
      if (std::strcmp(s.TokenText, "LABEL") == 0 || std::strcmp(s.TokenText, "MACRO") == 0) {
        s.GetToken();
        char name[128];
        CopyTextField(name, sizeof name, s.TokenText);
        StrCatChecked(name, ":");
        ScriptSymbol* r = s.FindSymbol(name, kSymbolCreate);
        r->Value = static_cast<float>(s.LineOfPosition(s.ReadPos - 1) + 2);
      }
      s.GetToken();
    }
    block->GosubDepth = block->ForDepth = block->MacroDepth = 0;
    s.StartAt(s.TextStart);
  }

  void TearDown() override { SetMessageSettingsOverride(nullptr); }

  // Message lines wait for the player; with skipping on (also over unread
  // text, at skip speed 100) each line passes in a frame of its own and a
  // wait in one frame.
  void PassMessages() {
    static MessageSettings skipping;
    skipping.SkipMode = true;
    skipping.SkipSpeed = 100;  // waits pass at once too
    SetMessageSettingsOverride(&skipping);
    script->SkipMode = true;
  }

  // One frame of the main loop's script step; returns ExecuteScript's result.
  bool Frame() { return script->StepScript(); }
  // Runs frames until the reader stands at the end of the text (or the
  // script stops, or the limit is reached); returns the frames run.
  int RunToEnd(int limit = 100) {
    int n = 0;
    while (n < limit && script->RunFlag && !(script->CurrentToken == TK_EOF && script->AtEndOfText())) {
      Frame();
      ++n;
    }
    return n;
  }

  float Var(const char* name) { return static_cast<float>(script->GetVariable(name)); }

  // Texts of the boxes shown so far.
  std::vector<std::string> Boxes() const {
    std::vector<std::string> out;
    for (const auto& b : dialogs.boxes()) out.push_back(b.textSjis);
    return out;
  }
  bool AnyBoxContains(const char* text) const {
    for (const auto& b : dialogs.boxes()) {
      if (b.textSjis.find(text) != std::string::npos) return true;
    }
    return false;
  }

  zorbe_test::RecordingDialogSink dialogs;
  TestHost host;
  std::unique_ptr<GameStateBlock> block;
  std::unique_ptr<CAdvScript> script;
};

}  // namespace script_test
