// The gallery, scene and medal table commands: lists that append or
// replace, lists broken after a comma, the tables' bounds (reported and
// ignored), the medal count, and the reset of the add index.
#include <gtest/gtest.h>

#include <filesystem>

#include "engine/global_flag.h"
#include "tests/script/script_fixture.h"

namespace {

// Hands the interpreter a flag set that the test owns, so what the commands write can be read back
// directly.
class FlagsHost : public script_test::TestHost {
 public:
  CGlobalFlag* GlobalFlags() override { return &flags; }
  CGlobalFlag flags{"/nonexistent-zorbe-folder/"};
};

class TableCommands : public script_test::ScriptFixture {
 protected:
  void SetUp() override {
    ScriptFixture::SetUp();
    flagsHost.flags.Data.SaveEnabled = 0;
    // Replaces the interpreter of the base fixture with one over the same block that talks to
    // flagsHost.
    script = std::make_unique<CAdvScript>(block.get(), &flagsHost);
  }
  void TearDown() override {
    // `script` belongs to the base class and flagsHost to this one, and derived members are
    // destroyed first. Without the reset the interpreter would outlive its host.
    script.reset();  // before its host goes
    ScriptFixture::TearDown();
  }
  // The tables live in the host and are not cleared between calls, so a second RunText in a test
  // builds on the results of the first.
  void RunText(const std::string& text) {
    Load(text);
    RunToEnd(400);
  }
  CGlobalFlag& Flags() { return flagsHost.flags; }
  FlagsHost flagsHost;
};

TEST_F(TableCommands, GalleryListsAppendReplaceAndBreakAfterAComma) {
  // The n-th string goes to entry n. The first statement gives entry 0 "a.png" and entry 1
  // "b.png"; the second appends "c.png" and "d.png" to them. File names are stored in lower case.
  RunText("SETGALLERYDATAALL \"A.png\", \"b.png\"\r\nSETGALLERYDATAALL \"c.png\",\r\n \"d.png\"\r\n");
  EXPECT_EQ(Flags().GalleryEntries[0].pictures, (std::vector<std::string>{"a.png", "c.png"}));
  EXPECT_EQ(Flags().GalleryEntries[1].pictures, (std::vector<std::string>{"b.png", "d.png"}));
  // The highest entry in use, not the number of entries.
  EXPECT_EQ(Flags().GalleryEntryMax, 1);
  // Here the whole list goes to the one entry named, and replaces its pictures.
  RunText("SETGALLERYDATA 1, \"e.png\", \"f.png\"\r\nx = 5\r\n");
  EXPECT_EQ(Flags().GalleryEntries[1].pictures, (std::vector<std::string>{"e.png", "f.png"}));
  EXPECT_EQ(Var("x"), 5.0f) << "the statement after the list runs";
}

TEST_F(TableCommands, AddIndexStartsAgainAfterAReset) {
  // RESETSCENEDATA sets the add index back to 0 but leaves the gallery entries alone: "c.png"
  // replaces "a.png" in entry 0, and "b.png" stays in entry 1.
  RunText("ADDGALLERYDATA \"a.png\"\r\nADDGALLERYDATA \"b.png\"\r\nRESETSCENEDATA\r\nADDGALLERYDATA \"c.png\"\r\n");
  EXPECT_EQ(Flags().GalleryEntries[0].pictures, (std::vector<std::string>{"c.png"}));
  EXPECT_EQ(Flags().GalleryEntries[1].pictures, (std::vector<std::string>{"b.png"}));
  RunText("RESETGALLERYDATA\r\n");
  EXPECT_TRUE(Flags().GalleryEntries[1].pictures.empty());
  EXPECT_EQ(Flags().GalleryEntryMax, 0);
}

TEST_F(TableCommands, OutOfRangeEntriesAreReportedAndIgnored) {
  struct Case {
    const char* text;
  };
  const Case cases[] = {{"SETGALLERYDATA 256, \"x.png\"\r\ny = 1\r\n"},
                        {"SETGALLERYDATA -1, \"x.png\"\r\ny = 1\r\n"},
                        {"MEDAL 100\r\ny = 1\r\n"},
                        {"MEDAL -3\r\ny = 1\r\n"}};
  for (const Case& k : cases) {
    dialogs.clear();
    // Each case needs a new interpreter, since the report of the last one stopped it. The flags
    // are shared, so the checks after the loop cover all four cases.
    script = std::make_unique<CAdvScript>(block.get(), &flagsHost);
    RunText(k.text);
    EXPECT_EQ(dialogs.boxes().size(), 1u) << k.text << ": reported (the error report stops the script)";
  }
  for (uint8_t m : Flags().Data.Medals) EXPECT_EQ(m, 0);
  for (const auto& e : Flags().GalleryEntries) EXPECT_TRUE(e.pictures.empty());
  // Scene entries: the 129th is reported, the 128 kept.
  std::string text;
  // Adds s0 to s128: s127 fills the last of the 128 places, and s128 is the one reported.
  for (int i = 0; i < 129; ++i) text += "ADDSCENEDATA \"s" + std::to_string(i) + "\", \"f.png\"\r\n";
  dialogs.clear();
  script = std::make_unique<CAdvScript>(block.get(), &flagsHost);
  RunText(text);
  EXPECT_EQ(Flags().SceneEntryCount, 128);
  EXPECT_EQ(Flags().SceneEntries[127].label, "s127");
  EXPECT_EQ(dialogs.boxes().size(), 1u);
}

TEST_F(TableCommands, SceneReplayPairsAndTheMedalCount) {
  // Strings are taken in pairs of label and file name, so four strings make two entries. The label
  // also becomes the scene name.
  RunText("SETSCENEREPLAYDATAALL \"one\", \"1.png\", \"two\", \"2.png\"\r\n");
  ASSERT_EQ(Flags().SceneEntryCount, 2);
  EXPECT_EQ(Flags().SceneEntries[1].label, "two");
  EXPECT_EQ(Flags().SceneEntries[1].fileName, "2.png");
  EXPECT_EQ(Flags().SceneEntries[1].sceneName, "two");
  Flags().Data.Medals[0] = 1;
  Flags().Data.Medals[99] = 1;
  script->MedalHolders[5].Present = true;
  // Medals 0 and 99 are already set and medal 5 is added, which makes 3. Medal 4 is within the
  // table but is left at 0.
  RunText("MEDAL 4\r\nMEDAL 5\r\nGETMEDALNUMBER n\r\n");
  EXPECT_EQ(Var("n"), 3.0f) << "medal 5 has a holder entry, medal 4 none";
  EXPECT_EQ(Flags().Data.Medals[4], 0);
}

}  // namespace
