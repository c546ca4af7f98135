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

// Every command a scenario can write has an example written for it (none
// is made up from the argument list), and only commands have one.
TEST(CommandReference, EveryCommandHasAWrittenExample) {
  size_t commands = 0;
  for (const CAdvScript::CommandFamily& family : CAdvScript::CommandFamilies()) {
    for (const CAdvScript::Command& command : family.Commands) {
      const std::vector<std::string> names = CommandNames(command.Token);
      if (names.empty() || std::string(command.Effect) == "No effect") continue;
      ++commands;
      EXPECT_FALSE(CommandExample(names[0]).empty()) << names[0] << " has no example";
    }
  }
  EXPECT_GT(commands, 250u);
  EXPECT_EQ(CommandExample("NOSUCHCOMMAND"), "");
}

// Each example starts with its command: a scenario line written from it is
// read as that statement.
TEST(CommandReference, ExamplesStartWithTheirCommand) {
  for (const CAdvScript::CommandFamily& family : CAdvScript::CommandFamilies()) {
    for (const CAdvScript::Command& command : family.Commands) {
      const std::vector<std::string> names = CommandNames(command.Token);
      if (names.empty() || std::string(command.Effect) == "No effect") continue;
      const std::string example = CommandExample(names[0]);
      CAdvScript script;
      script.SetScenarioText(example + "\r\n");
      script.StartAt(script.TextStart);
      EXPECT_EQ(script.CurrentToken, command.Token) << example;
    }
  }
}

}  // namespace
