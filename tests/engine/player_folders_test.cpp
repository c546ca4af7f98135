// Where the player's files go, and the files of earlier layouts moved once:
// a save folder named after the engine is not nested in the engine's folder
// a second time, and the files that the nested layout (and the one before
// it) left are found and moved without losing any.
#include "engine/player_folders.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using Outcome = EarlierFilesMove::Outcome;

// The first part of the save folder is compared as a whole and by exact case; unless it is
// "zorbe", that name is put in front. The result is relative, uses forward slashes and ends in
// one, ready to be appended to a base folder.
TEST(GameFolderPart, TheEnginesNameIsNotRepeated) {
  const struct {
    const char* saveFolder;
    const char* part;
  } cases[] = {
      {"\\zorbe\\sample\\", "zorbe/sample/"},
      {"\\fern\\game\\", "zorbe/fern/game/"},
      {"fern", "zorbe/fern/"},
      {"\\zorbe\\", "zorbe/"},
      {"\\zorbesque\\game\\", "zorbe/zorbesque/game/"},  // a longer name is another folder
      {"\\Zorbe\\game\\", "zorbe/Zorbe/game/"},          // the user's folders tell case apart
      {"", "zorbe/"},
  };
  for (const auto& c : cases) EXPECT_EQ(GameFolderPart(c.saveFolder), c.part) << c.saveFolder;
}

// Points the three XDG base folders into a temporary folder, so that the moves under test cannot
// reach the real files of whoever runs them. The environment belongs to the whole process, so the
// old values are put back after each test.
class PlayerFoldersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A failure here leaves SetUp before anything is saved or changed, and TearDown then finds
    // saved_ empty and restores nothing.
    ASSERT_TRUE(tmp_.ok());
    root_ = tmp_.path();
    for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"}) {
      const char* old = std::getenv(name);
      // The value is copied because setenv may invalidate the pointer from getenv. An unset
      // variable is kept as nullopt, apart from an empty one, so that TearDown can unset it again.
      saved_.push_back({name, old ? std::optional<std::string>(old) : std::nullopt});
    }
    setenv("XDG_CONFIG_HOME", (root_ / "config").c_str(), 1);
    setenv("XDG_DATA_HOME", (root_ / "data").c_str(), 1);
    setenv("XDG_CACHE_HOME", (root_ / "cache").c_str(), 1);
  }
  void TearDown() override {
    for (const auto& [name, value] : saved_)
      if (value)
        setenv(name.c_str(), value->c_str(), 1);
      else
        unsetenv(name.c_str());
  }
  // Creates the missing parent folders first, since ofstream does not, and replaces the content of
  // a file already there.
  void Write(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
  }
  // A missing file reads as an empty string, so comparing the result with a non-empty text also
  // checks that the file exists.
  static std::string Read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }

  zorbe_test::TempDir tmp_{"player_folders"};
  fs::path root_;
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
  std::error_code ec_;  // a folder that is not there is walked as empty
};

// The nested fields are filled only for a save folder that starts with the engine's name, as no
// other game was ever nested. The earlier folder lies directly under the data base:
// data/fern/game/ against the present data/zorbe/fern/game/. The paths are compared as strings,
// final slash included.
TEST_F(PlayerFoldersTest, AnEngineNamedSaveFolderLivesOneLevelDown) {
  const PlayerFolders f = PlayerFoldersFor("\\zorbe\\sample\\");
  EXPECT_EQ(f.settings, (root_ / "config/zorbe/sample/").string());
  EXPECT_EQ(f.data, (root_ / "data/zorbe/sample/").string());
  EXPECT_EQ(f.cache, (root_ / "cache/zorbe/sample/").string());
  EXPECT_EQ(f.nestedSettings, (root_ / "config/zorbe/zorbe/sample/").string());
  EXPECT_EQ(f.nestedData, (root_ / "data/zorbe/zorbe/sample/").string());

  const PlayerFolders other = PlayerFoldersFor("\\fern\\game\\");
  EXPECT_EQ(other.data, (root_ / "data/zorbe/fern/game/").string());
  EXPECT_EQ(other.earlier, (root_ / "data/fern/game/").string());
  EXPECT_TRUE(other.nestedSettings.empty() && other.nestedData.empty()) << "never nested";
}

TEST_F(PlayerFoldersTest, TheNestedLayoutIsMovedOnceAndItsFoldersGo) {
  Write(root_ / "config/zorbe/zorbe/sample/zorbe.ini", "[SOUND]\nVOLUME=40\n");
  Write(root_ / "data/zorbe/zorbe/sample/zorbe.global", "progress");
  Write(root_ / "data/zorbe/zorbe/sample/zorbe.read", "read marks");
  Write(root_ / "data/zorbe/zorbe/sample/SaveData/slot003.kstrvr", "slot three");
  const PlayerFolders f = PlayerFoldersFor("\\zorbe\\sample\\");

  // The result has one entry for each layout looked at, the nested one first. Settings and saves
  // of a layout share an entry although they lie under different base folders.
  const std::vector<EarlierFilesMove> moved = MoveEarlierFiles(f);
  ASSERT_FALSE(moved.empty());
  EXPECT_EQ(moved[0].outcome, Outcome::Moved) << moved[0].reason;
  // One settings file and three from the data folder, the slot in its SaveData subfolder included.
  EXPECT_EQ(moved[0].files, 4);
  for (const EarlierFilesMove& m : moved) EXPECT_NE(m.outcome, Outcome::Failed) << m.reason;
  EXPECT_EQ(Read(root_ / "config/zorbe/sample/zorbe.ini"), "[SOUND]\nVOLUME=40\n");
  EXPECT_EQ(Read(root_ / "data/zorbe/sample/zorbe.global"), "progress");
  EXPECT_EQ(Read(root_ / "data/zorbe/sample/zorbe.read"), "read marks");
  EXPECT_EQ(Read(root_ / "data/zorbe/sample/SaveData/slot003.kstrvr"), "slot three");
  // The check is on the inner "zorbe", not on "sample": the emptied parent must go too, while the
  // outer "zorbe" stays because it holds the new place.
  EXPECT_FALSE(fs::exists(root_ / "config/zorbe/zorbe")) << "the emptied nested folders go";
  EXPECT_FALSE(fs::exists(root_ / "data/zorbe/zorbe"));

  // Once: the next start finds nothing to move and changes nothing.
  for (const EarlierFilesMove& m : MoveEarlierFiles(f)) EXPECT_EQ(m.outcome, Outcome::Nothing);
  EXPECT_EQ(Read(root_ / "data/zorbe/sample/SaveData/slot003.kstrvr"), "slot three");
}

TEST_F(PlayerFoldersTest, NestedFilesAreNotMergedOverTheOnesInTheNewPlace) {
  Write(root_ / "data/zorbe/zorbe/sample/SaveData/slot001.kstrvr", "nested slot");
  Write(root_ / "data/zorbe/sample/SaveData/slot001.kstrvr", "newer slot");
  Write(root_ / "data/zorbe/zorbe/sample/zorbe.global", "nested progress");
  const std::vector<EarlierFilesMove> moved = MoveEarlierFiles(PlayerFoldersFor("\\zorbe\\sample\\"));
  ASSERT_FALSE(moved.empty());
  EXPECT_EQ(moved[0].outcome, Outcome::LeftBehind);
  EXPECT_EQ(Read(root_ / "data/zorbe/sample/SaveData/slot001.kstrvr"), "newer slot");
  EXPECT_EQ(Read(root_ / "data/zorbe/zorbe/sample/SaveData/slot001.kstrvr"), "nested slot") << "left, not lost";
  EXPECT_EQ(Read(root_ / "data/zorbe/zorbe/sample/zorbe.global"), "nested progress");
  EXPECT_FALSE(fs::exists(root_ / "data/zorbe/sample/zorbe.global")) << "nothing of the layout moved";
}

// The earliest layout kept everything in $XDG_DATA_HOME/<save folder>/: for
// a save folder named after the engine that is the data folder now, so only
// the settings file has somewhere to go.
TEST_F(PlayerFoldersTest, TheEarliestLayoutKeepsItsSavesInPlaceAndGivesUpItsSettings) {
  Write(root_ / "data/zorbe/sample/zorbe.ini", "settings");
  Write(root_ / "data/zorbe/sample/zorbe.global", "progress");
  Write(root_ / "data/zorbe/sample/SaveData/slot002.kstrvr", "slot two");
  const std::vector<EarlierFilesMove> moved = MoveEarlierFiles(PlayerFoldersFor("\\zorbe\\sample\\"));
  // The nested layout is reported even when it is empty, so it takes the first entry and the
  // earliest layout the second. For this save folder the earlier and the present data folder are
  // the same path, so the saves are neither moved nor counted.
  ASSERT_EQ(moved.size(), 2u);
  EXPECT_EQ(moved[0].outcome, Outcome::Nothing) << "no nested files";
  EXPECT_EQ(moved[1].outcome, Outcome::Moved) << moved[1].reason;
  EXPECT_EQ(moved[1].files, 1);
  EXPECT_EQ(Read(root_ / "config/zorbe/sample/zorbe.ini"), "settings");
  EXPECT_EQ(Read(root_ / "data/zorbe/sample/zorbe.global"), "progress");
  EXPECT_EQ(Read(root_ / "data/zorbe/sample/SaveData/slot002.kstrvr"), "slot two");
  EXPECT_FALSE(fs::exists(root_ / "data/zorbe/sample/zorbe.ini"));
}

TEST_F(PlayerFoldersTest, TheEarliestLayoutOfAnotherGameMovesWhole) {
  Write(root_ / "data/fern/game/zorbe.ini", "settings");
  Write(root_ / "data/fern/game/zorbe.global", "progress");
  Write(root_ / "data/fern/game/SaveData/slot001.kstrvr", "slot one");
  const std::vector<EarlierFilesMove> moved = MoveEarlierFiles(PlayerFoldersFor("\\fern\\game\\"));
  // A game that was never nested gets no entry for that layout, so the earliest one comes first
  // here.
  ASSERT_EQ(moved.size(), 1u);
  EXPECT_EQ(moved[0].outcome, Outcome::Moved) << moved[0].reason;
  EXPECT_EQ(moved[0].files, 3);
  // One earlier folder is split over two bases: the settings file goes under config and the rest
  // under data, keeping its subfolders. All three files count towards the same entry.
  EXPECT_EQ(Read(root_ / "config/zorbe/fern/game/zorbe.ini"), "settings");
  EXPECT_EQ(Read(root_ / "data/zorbe/fern/game/zorbe.global"), "progress");
  EXPECT_EQ(Read(root_ / "data/zorbe/fern/game/SaveData/slot001.kstrvr"), "slot one");
  EXPECT_FALSE(fs::exists(root_ / "data/fern/game"));
}

TEST_F(PlayerFoldersTest, TheNestedCacheMovesOnceWithItsFolders) {
  Write(root_ / "cache/zorbe/zorbe/sample/a1b2c3", "cached file");
  Write(root_ / "cache/zorbe/zorbe/sample/updater/list.txt", "update list");
  const PlayerFolders f = PlayerFoldersFor("\\zorbe\\sample\\");
  EXPECT_EQ(f.nestedCache, (root_ / "cache/zorbe/zorbe/sample/").string());

  const std::vector<EarlierFilesMove> moved = MoveEarlierFiles(f);
  ASSERT_FALSE(moved.empty());
  // The cache has an entry of its own, placed last and told apart by a filled cacheFrom.
  const EarlierFilesMove& cache = moved.back();
  EXPECT_EQ(cache.cacheFrom, f.nestedCache);
  EXPECT_EQ(cache.outcome, Outcome::Moved) << cache.reason;
  EXPECT_EQ(cache.files, 2);
  EXPECT_EQ(Read(root_ / "cache/zorbe/sample/a1b2c3"), "cached file");
  EXPECT_EQ(Read(root_ / "cache/zorbe/sample/updater/list.txt"), "update list");
  EXPECT_FALSE(fs::exists(root_ / "cache/zorbe/zorbe")) << "the emptied nested folders go";

  // With no nested cache left there is no cache entry at all, rather than one with Nothing, so the
  // test looks at cacheFrom instead of the outcome.
  for (const EarlierFilesMove& m : MoveEarlierFiles(f)) EXPECT_TRUE(m.cacheFrom.empty()) << "once";
  EXPECT_EQ(Read(root_ / "cache/zorbe/sample/updater/list.txt"), "update list");
}

// The cache follows the same all-or-nothing rule as the saves: a1b2c3 exists on both sides, so
// d4e5f6 stays behind too, although nothing is in its way.
TEST_F(PlayerFoldersTest, TheNestedCacheIsNotMergedOverTheNewOne) {
  Write(root_ / "cache/zorbe/zorbe/sample/a1b2c3", "earlier");
  Write(root_ / "cache/zorbe/zorbe/sample/d4e5f6", "earlier too");
  Write(root_ / "cache/zorbe/sample/a1b2c3", "newer");
  const std::vector<EarlierFilesMove> moved = MoveEarlierFiles(PlayerFoldersFor("\\zorbe\\sample\\"));
  ASSERT_FALSE(moved.empty());
  EXPECT_EQ(moved.back().outcome, Outcome::LeftBehind);
  EXPECT_EQ(Read(root_ / "cache/zorbe/sample/a1b2c3"), "newer");
  EXPECT_EQ(Read(root_ / "cache/zorbe/zorbe/sample/a1b2c3"), "earlier");
  EXPECT_FALSE(fs::exists(root_ / "cache/zorbe/sample/d4e5f6")) << "nothing of it moved";
}

// A move that the system refuses halfway (the second file) undoes the
// first: every file stays in its earlier place and the new ones hold none.
TEST_F(PlayerFoldersTest, AFailedMoveIsUndone) {
  const struct {
    const char* name;
    std::vector<const char*> files;  // below the root, each with its own text
    std::vector<const char*> targets;
    bool cache;
  } cases[] = {
      {"player files",
       {"data/zorbe/zorbe/sample/zorbe.global", "data/zorbe/zorbe/sample/zorbe.read",
        "data/zorbe/zorbe/sample/SaveData/slot001.kstrvr"},
       {"data/zorbe/sample/zorbe.global", "data/zorbe/sample/zorbe.read", "data/zorbe/sample/SaveData/slot001.kstrvr"},
       false},
      {"cache",
       {"cache/zorbe/zorbe/sample/a1b2c3", "cache/zorbe/zorbe/sample/updater/list.txt"},
       {"cache/zorbe/sample/a1b2c3", "cache/zorbe/sample/updater/list.txt"},
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases share one root, so leftovers of the case before would show up as clashes or as
    // extra files.
    for (const char* top : {"config", "data", "cache"}) fs::remove_all(root_ / top);
    // Each file holds its own path as text, so a file put back under the wrong name would be
    // noticed.
    for (const char* file : c.files) Write(root_ / file, file);
    int calls = 0;
    // Stands in for the system's move. Only the second call is refused; the first really moves a
    // file, so there is something to undo, and later calls work again. The caller may pass a null
    // reason, hence the check before it is written.
    const FileMove failSecond = [&calls](const std::string& from, const std::string& to, std::string* reason) {
      if (++calls == 2) {
        if (reason) *reason = "refused";
        return DaDor::HostMoveStatus::Failed;
      }
      return DaDor::HostFile_MoveNoReplace(from, to, reason);
    };
    const std::vector<EarlierFilesMove> moved = MoveEarlierFiles(PlayerFoldersFor("\\zorbe\\sample\\"), failSecond);
    bool failed = false;
    for (const EarlierFilesMove& m : moved)
      if (m.outcome == Outcome::Failed) {
        failed = true;
        // A filled cacheFrom marks the cache entry, so this checks that the failure is reported
        // for the kind of files the case is about.
        EXPECT_EQ(!m.cacheFrom.empty(), c.cache);
        EXPECT_NE(m.reason.find("refused"), std::string::npos) << m.reason;
      }
    EXPECT_TRUE(failed);
    for (const char* file : c.files) EXPECT_EQ(Read(root_ / file), file) << "back in its place";
    // Checking only the earlier places would miss a file that was copied back but also left at its
    // target.
    for (const char* target : c.targets) EXPECT_FALSE(fs::exists(root_ / target)) << target;
  }
}

// The move never follows a symbolic link: an earlier folder that is a link
// (or lies behind one), and links among its files, lead to files that are
// not the program's. They stay where they are, and so do the links.
TEST_F(PlayerFoldersTest, LinksAreNeverFollowed) {
  // Each case puts one link at a different depth: on the layout's folder, above it, on a
  // subfolder, or on a single file. The foreign file has a name the move would pick up if it went
  // through a folder link.
  const struct {
    const char* name;
    const char* saveFolder;
    const char* link;           // below the root, pointing to the foreign folder (or file)
    bool file;                  // the link points at the foreign file itself
    const char* insideForeign;  // a file of the foreign folder named like a player's file
    const char* own;            // a file of the player's beside it (so there is a move to make), or none
  } cases[] = {
      {"nested data folder", "\\zorbe\\sample\\", "data/zorbe/zorbe/sample", false, "zorbe.global",
       "config/zorbe/zorbe/sample/zorbe.ini"},
      {"folder above the nested one", "\\zorbe\\sample\\", "data/zorbe/zorbe", false, "sample/zorbe.global",
       "config/zorbe/zorbe/sample/zorbe.ini"},
      {"nested settings folder", "\\zorbe\\sample\\", "config/zorbe/zorbe/sample", false, "zorbe.ini",
       "data/zorbe/zorbe/sample/zorbe.read"},
      {"nested save slots", "\\zorbe\\sample\\", "data/zorbe/zorbe/sample/SaveData", false, "slot001.kstrvr",
       "data/zorbe/zorbe/sample/zorbe.read"},
      {"earliest folder", "\\fern\\game\\", "data/fern/game", false, "zorbe.global", nullptr},
      {"nested cache folder", "\\zorbe\\sample\\", "cache/zorbe/zorbe/sample", false, "a1b2c3", nullptr},
      {"folder in the nested cache", "\\zorbe\\sample\\", "cache/zorbe/zorbe/sample/updater", false, "list.txt",
       "cache/zorbe/zorbe/sample/a1b2c3"},
      {"a progress file", "\\zorbe\\sample\\", "data/zorbe/zorbe/sample/zorbe.global", true, "precious",
       "data/zorbe/zorbe/sample/zorbe.read"},
      {"a save slot", "\\zorbe\\sample\\", "data/zorbe/zorbe/sample/SaveData/slot001.kstrvr", true, "precious",
       "data/zorbe/zorbe/sample/zorbe.read"},
      {"a cache file", "\\zorbe\\sample\\", "cache/zorbe/zorbe/sample/a1b2c3", true, "precious",
       "cache/zorbe/zorbe/sample/d4e5f6"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // remove_all deletes a link itself and not what it points to, so the previous case's link goes
    // without its target being emptied through it.
    for (const char* top : {"config", "data", "cache", "foreign"}) fs::remove_all(root_ / top);
    const fs::path foreign = root_ / "foreign";
    // The name is chosen so that the path through the link is one the move looks for. With
    // data/zorbe/zorbe linked to foreign, foreign/sample/zorbe.global is also
    // data/zorbe/zorbe/sample/zorbe.global.
    const fs::path foreignFile = foreign / c.insideForeign;
    Write(foreignFile, "not the player's");
    if (c.own) Write(root_ / c.own, "the player's");
    // create_symlink does not make parent folders, and a case without an own file has none yet.
    fs::create_directories((root_ / c.link).parent_path());
    fs::create_symlink(c.file ? foreignFile : foreign, root_ / c.link);

    // A link left alone is not an error, so no entry may say Failed.
    for (const EarlierFilesMove& m : MoveEarlierFiles(PlayerFoldersFor(c.saveFolder)))
      EXPECT_NE(m.outcome, Outcome::Failed) << m.reason;
    EXPECT_EQ(Read(foreignFile), "not the player's") << "the foreign file stays";
    EXPECT_TRUE(fs::is_symlink(root_ / c.link)) << "the link stays";
    // Looks for a copy of the foreign file anywhere in the three trees. The iterator does not
    // enter linked folders by default, but is_regular_file follows a link to a file, so without
    // the is_symlink test the untouched link would count as a copy. Through ec_, a base folder
    // that was never made gives an empty walk instead of an exception.
    for (const char* top : {"config", "data", "cache"})
      for (const auto& e : fs::recursive_directory_iterator(root_ / top, std::filesystem::directory_options{}, ec_))
        if (!e.is_symlink() && e.is_regular_file()) {
          EXPECT_NE(Read(e.path()), "not the player's") << e.path();
        }
    if (c.own) {
      const std::string own = c.own;
      // Builds the new path from the base folder and the file name:
      // data/zorbe/zorbe/sample/zorbe.read becomes data/zorbe/sample/zorbe.read. This holds only
      // while each own file lies directly in its sample folder; one in SaveData would lose that
      // part.
      const std::string moved = own.substr(0, own.find('/')) + "/zorbe/sample/" + own.substr(own.rfind('/') + 1);
      EXPECT_EQ(Read(root_ / moved), "the player's") << "the player's own file still moves";
    }
  }
}

// Links to the folder itself inside the earlier cache (which used to make
// the move walk for ever) are left alone, and the move ends; so does one
// through a folder chain deeper than the cache ever holds.
TEST_F(PlayerFoldersTest, TheCacheMoveEndsWhateverTheFolderHolds) {
  const fs::path earlier = root_ / "cache/zorbe/zorbe/sample";
  Write(earlier / "a1b2c3", "cached file");
  // A link to "." leads back to the folder that holds it. With two of them, a walk that followed
  // links would double its paths at each level, so the test would appear to hang rather than fail
  // quickly.
  fs::create_directory_symlink(".", earlier / "loop1");
  fs::create_directory_symlink(".", earlier / "loop2");
  fs::path deep = earlier / "deep";
  // Together with "deep" itself this puts the file 41 folders below the cache folder.
  for (int i = 0; i < 40; ++i) deep /= "d";
  Write(deep / "far", "far below");

  const std::vector<EarlierFilesMove> moved = MoveEarlierFiles(PlayerFoldersFor("\\zorbe\\sample\\"));
  ASSERT_FALSE(moved.empty());
  // Links and files below the depth limit do not turn the outcome into LeftBehind; the entry still
  // says Moved for what could be moved.
  EXPECT_EQ(moved.back().outcome, Outcome::Moved) << moved.back().reason;
  EXPECT_EQ(Read(root_ / "cache/zorbe/sample/a1b2c3"), "cached file");
  EXPECT_TRUE(fs::is_symlink(earlier / "loop1")) << "the links stay where they were";
  EXPECT_FALSE(fs::exists(root_ / "cache/zorbe/sample/loop1"));
  EXPECT_EQ(Read(deep / "far"), "far below") << "too deep to be looked at: left in place";
}

}  // namespace
