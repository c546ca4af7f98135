// The authors' options: what each asks for, what goes on to the engine, and
// what is bad usage.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/command_line.h"

namespace {

struct OptionCase {
  std::vector<std::string> arguments;
  bool ok;
  bool version, makeNewGame, debug;
  std::string newFolder, startFile, startLabel;
  std::vector<std::string> engine;
};

TEST(AuthorOptions, EachOptionAndWhatGoesOnToTheEngine) {
  const OptionCase cases[] = {
      {{}, true, false, false, false, "", "", "", {}},
      {{"-safemode"}, true, false, false, false, "", "", "", {"-safemode"}},
      {{"--version"}, true, true, false, false, "", "", "", {}},
      {{"--new", "my game"}, true, false, true, false, "my game", "", "", {}},
      {{"--new=g"}, true, false, true, false, "g", "", "", {}},
      {{"--debug", "-safemode"}, true, false, false, true, "", "", "", {"-safemode"}},
      {{"--start", "scenario\\b.txt:SCENE2"}, true, false, false, true, "", "scenario\\b.txt", "SCENE2", {}},
      {{"--start=scenario/b.txt"}, true, false, false, true, "", "scenario/b.txt", "", {}},
      {{"--start", ":TITLE"}, true, false, false, true, "", "", "TITLE", {}},
      // Bad usage.
      {{"--new"}, false, false, false, false, "", "", "", {}},
      {{"--start"}, false, false, false, false, "", "", "", {}},
      {{"--start", ":"}, false, false, false, false, "", "", "", {}},
      {{"--debug=1"}, false, false, false, false, "", "", "", {}},
      {{"--new", "g", "--debug"}, false, false, false, false, "", "", "", {}},
  };
  for (const OptionCase& c : cases) {
    std::string joined;
    for (const std::string& a : c.arguments) joined += a + " ";
    SCOPED_TRACE(joined);
    AuthorOptions options;
    std::string why;
    ASSERT_EQ(ParseAuthorOptions(c.arguments, options, &why), c.ok) << why;
    if (!c.ok) {
      EXPECT_FALSE(why.empty());
      continue;
    }
    EXPECT_EQ(options.version, c.version);
    EXPECT_EQ(options.makeNewGame, c.makeNewGame);
    EXPECT_EQ(options.newGameFolder, c.newFolder);
    EXPECT_EQ(options.debug.enabled, c.debug);
    EXPECT_EQ(options.debug.startFile, c.startFile);
    EXPECT_EQ(options.debug.startLabel, c.startLabel);
    EXPECT_EQ(options.engineArguments, c.engine);
  }
}

}  // namespace
