// The argument lists of the command tables (and so of the authors' command
// reference written from them) against the handlers: every command is run on
// a line written from its table entry with every argument it can take (each
// optional one given, a repeated group once), and the arguments its handler
// reads, by the names the handler gives them, must be the table's, in the
// table's order and of its kind. Two arguments swapped in a table entry, or
// read in another order by a handler, fail here.
#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "script/adv_script.h"
#include "script/command_reference.h"
#include "script/keywords.h"
#include "script/script_args.h"
#include "tests/script/script_fixture.h"

namespace {

using script_test::ScriptFixture;

struct NamedArgument {
  std::string name, kind;
};

// Every argument of a table entry's list ("layer:int, [x:number, y:number]",
// "variable:variable, [text:string]..."), optional ones included and a
// repeated group once, in order.
std::vector<NamedArgument> EveryArgument(std::string_view list) {
  std::string plain;
  for (char c : list)
    if (c != '[' && c != ']' && c != '.') plain.push_back(c);
  std::vector<NamedArgument> out;
  std::stringstream items(plain);
  for (std::string item; std::getline(items, item, ',');) {
    while (!item.empty() && item.front() == ' ') item.erase(0, 1);
    const size_t colon = item.find(':');
    const size_t equals = item.find('=');
    out.push_back({item.substr(0, colon),
                   item.substr(colon + 1, equals == std::string::npos ? std::string::npos : equals - colon - 1)});
  }
  return out;
}

// What a read of that kind is: a number, a text or a variable.
std::string KindFamily(const std::string& kind) {
  if (kind == "int" || kind == "number") return "number";
  if (kind == "string" || kind == "text" || kind == "label") return "text";
  return kind;
}

// A value of the kind: numbers 1, a string literal, a name.
std::string ValueOf(const NamedArgument& a) {
  if (KindFamily(a.kind) == "number") return "1";
  if (a.kind == "string") return "\"a.png\"";
  return "V";
}

// The commands whose line is not the keyword and its arguments.
const std::map<int32_t, std::string>& WrittenLines() {
  static const std::map<int32_t, std::string> kLines = {
      {TK_NAME, "V = 1"},
      {TK_IF, "IF 1 THEN"},
      {TK_FOR, "FOR V = 1 TO 2 STEP 1"},
      {TK_DEBUGVARIABLE, "DEBUGVARIABLE V,, V"},
      {TK_MACRO_CALL, "@V"},
  };
  return kLines;
}

class ArgumentTrace final : public ScriptArgsWitness {
 public:
  void ArgumentRead(const char* name, ArgKind kind) override {
    reads.push_back({name ? name : "(no name)", ArgKindName(kind)});
  }
  std::vector<NamedArgument> reads;
};

std::string Listed(const std::vector<NamedArgument>& arguments) {
  std::string s;
  for (const NamedArgument& a : arguments) s += (s.empty() ? "" : ", ") + a.name + ":" + a.kind;
  return s;
}

class CommandArguments : public ScriptFixture {
 protected:
  void TearDown() override {
    SetScriptArgsWitness(nullptr);
    ScriptFixture::TearDown();
  }

  // The arguments the handler of `line`'s command reads.
  std::vector<NamedArgument> ReadBy(const std::string& line) {
    SetUp();
    Load(line + "\r\nLABEL V\r\nMACRO V\r\nENDMACRO\r\n");
    // The one statement, as the dispatcher runs it.
    const CAdvScript::Command* command = CAdvScript::FindCommand(script->CurrentToken);
    if (!command) return {};
    ArgumentTrace trace;
    SetScriptArgsWitness(&trace);
    (script.get()->*command->Run)(script->CurrentToken);
    SetScriptArgsWitness(nullptr);
    return trace.reads;
  }
};

TEST(CommandArgumentList, ExpandsOptionalAndRepeatedGroups) {
  EXPECT_EQ(Listed(EveryArgument("layer:int, file:string, [x:number, y:number, [angle:number=0]]")),
            "layer:int, file:string, x:number, y:number, angle:number");
  EXPECT_EQ(Listed(EveryArgument("variable:variable, [normal:string, over:string]...")),
            "variable:variable, normal:string, over:string");
  EXPECT_EQ(Listed(EveryArgument("")), "");
}

TEST_F(CommandArguments, EveryHandlerReadsItsTablesArgumentsInTheirOrder) {
  size_t checked = 0;
  for (const CAdvScript::CommandFamily& family : CAdvScript::CommandFamilies())
    for (const CAdvScript::Command& command : family.Commands) {
      const std::vector<NamedArgument> listed = EveryArgument(command.Args);
      if (listed.empty()) continue;
      const std::vector<std::string> names = CommandNames(command.Token);
      const auto written = WrittenLines().find(command.Token);
      std::string line;
      if (written != WrittenLines().end()) {
        line = written->second;
      } else {
        ASSERT_FALSE(names.empty()) << "code " << command.Token << " takes arguments but has no keyword";
        line = names[0];
        for (size_t i = 0; i < listed.size(); ++i) line += (i ? ", " : " ") + ValueOf(listed[i]);
      }
      SCOPED_TRACE(line);
      const std::vector<NamedArgument> read = ReadBy(line);
      std::vector<NamedArgument> readFamilies = read, listedFamilies = listed;
      for (NamedArgument& a : readFamilies) a.kind = KindFamily(a.kind);
      for (NamedArgument& a : listedFamilies) a.kind = KindFamily(a.kind);
      EXPECT_EQ(Listed(readFamilies), Listed(listedFamilies))
          << family.Name << ": the table lists " << Listed(listed) << "; the handler reads " << Listed(read);
      ++checked;
    }
  EXPECT_GT(checked, 240u);
}

}  // namespace
