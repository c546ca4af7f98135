// The authors' command reference: written from the command tables, complete,
// and the committed copy in docs/authoring/ matches the program.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "script/adv_script.h"
#include "script/command_reference.h"
#include "script/keywords.h"

namespace {

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(CommandReference, CommittedCopyIsCurrent) {
  const std::string path = std::string(ZORBE_SOURCE_DIR) + "/docs/authoring/commands.md";
  const std::string committed = ReadFile(path);
  ASSERT_FALSE(committed.empty()) << path << " is missing";
  EXPECT_TRUE(committed == CommandReferenceMarkdown())
      << path << " is stale: rewrite it with `cmake --build <build> --target authoring_docs`";
}

TEST(CommandReference, EveryCommandAScenarioCanWriteHasARow) {
  const std::string doc = CommandReferenceMarkdown();
  for (const CAdvScript::CommandFamily& family : CAdvScript::CommandFamilies()) {
    for (const CAdvScript::Command& command : family.Commands) {
      const std::string effect = command.Effect;
      for (const std::string& name : CommandNames(command.Token)) {
        // Joining words are listed together; every other name has its row.
        const std::string row = effect == "No effect" ? "`" + name + "`" : "| `" + name + "`";
        const std::string alias = "(also `" + name + "`)";
        EXPECT_TRUE(doc.find(row) != std::string::npos || doc.find(alias) != std::string::npos)
            << name << " has no entry";
      }
    }
  }
  EXPECT_NE(doc.find("*NAME* = value"), std::string::npos);
  EXPECT_NE(doc.find("*message text*"), std::string::npos);
}

// The example shows the command with every argument that may not be left
// out, in order, and nothing that may.
struct ExampleCase {
  const char* keyword;
  const char* args;
  const char* family;
  const char* example;
};

class CommandExampleTest : public ::testing::TestWithParam<ExampleCase> {};

TEST_P(CommandExampleTest, RequiredArgumentsOnly) {
  EXPECT_EQ(CommandExample(GetParam().keyword, GetParam().args, GetParam().family), GetParam().example);
}

INSTANTIATE_TEST_SUITE_P(
    Table, CommandExampleTest,
    ::testing::Values(ExampleCase{"RETURN", "", "control", "RETURN"},
                      ExampleCase{"BGM", "file:string, [loopstart:int=0]", "sound", "BGM \"bgm\\theme.ogg\""},
                      ExampleCase{"BG", "file:string, [frames:int=0]", "pictures", "BG \"bg\\room.png\""},
                      ExampleCase{"VOICETABLE", "index:int, file:string, [file:string]...", "sound",
                                  "VOICETABLE 0, \"voice\\line01.ogg\""},
                      ExampleCase{"LMOVE", "layer:int, [x:number, y:number, [angle:number]], frames:int", "layers",
                                  "LMOVE 1, 30"},
                      ExampleCase{"RAND", "variable:text, low:int, high:int", "control", "RAND V, 1, 6"},
                      ExampleCase{"GOTO", "name:label", "control", "GOTO START"},
                      ExampleCase{"FOR", "variable:variable, start:number, end:number", "control", "FOR I = 1 TO 3"}));

// Each example starts with its command: a scenario line written from it is
// read as that statement.
TEST(CommandReference, ExamplesStartWithTheirCommand) {
  for (const CAdvScript::CommandFamily& family : CAdvScript::CommandFamilies()) {
    for (const CAdvScript::Command& command : family.Commands) {
      const std::vector<std::string> names = CommandNames(command.Token);
      if (names.empty() || std::string(command.Effect) == "No effect") continue;
      const std::string example = CommandExample(names[0], command.Args, family.Name);
      CAdvScript script;
      script.SetScenarioText(example + "\r\n");
      script.StartAt(script.TextStart);
      EXPECT_EQ(script.CurrentToken, command.Token) << example;
    }
  }
}

}  // namespace
