// The real program on game and save folders that someone else may have
// touched: its exit status says whether the game could run; files read at
// start that are no files, too large or nested too deep give a message and
// never hang it; nothing is written through a symbolic link; a damaged
// progress or settings file is set aside and the player told once.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "tests/app/program_run.h"
#include "tests/support/oversized_pictures.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// How a fatal box, an error box and an information box read on stderr in a
// headless run outside a Japanese locale (the runs have LC_ALL=C).
const std::string kFatal =
    "zorbe: [\xe8\x87\xb4\xe5\x91\xbd\xe7\x9a\x84\xe3\x82\xa8\xe3\x83\xa9\xe3\x83\xbc"  // 致命的エラー
    " / Fatal error (the game ends)] ";
const std::string kError = "zorbe: [\xe3\x82\xa8\xe3\x83\xa9\xe3\x83\xbc / Error (the game goes on)] ";  // エラー
const std::string kInfo = "zorbe: [\xe6\x83\x85\xe5\xa0\xb1 / Information] ";                            // 情報

int Count(const std::string& text, const std::string& what) {
  int n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// The lines that start with `head` and hold `part` somewhere after it.
int CountLines(const std::string& text, const std::string& head, const std::string& part) {
  int n = 0;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(start, end - start);
    if (line.rfind(head, 0) == 0 && line.find(part, head.size()) != std::string::npos) ++n;
    start = end + 1;
  }
  return n;
}

class HostileGame : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(home_.ok());
    game_ = fs::path(home_.path()) / "game";
    // The engine's folder, then the sample's save folder "\\zorbe\\sample\\".
    saves_ = fs::path(home_.path()) / ".local" / "share" / "zorbe" / "sample";
    settings_ = fs::path(home_.path()) / ".config" / "zorbe" / "sample";
  }
  // A fresh copy of the sample (the font stays a link to the system's).
  void FreshGame() {
    fs::remove_all(game_);
    fs::copy(fs::path(ZORBE_SOURCE_DIR) / "sample", game_,
             fs::copy_options::recursive | fs::copy_options::copy_symlinks);
  }
  // Runs the game for a few frames; its exit status (-2: it did not end).
  int Run() {
    const std::string err = home_.path() + "/stderr.txt";
    const pid_t pid = app_test::StartProgram(
        game_.string(), app_test::ProgramEnvironment(home_.path(), {"ZORBE_EXIT_AFTER_FRAMES=3", "LC_ALL=C"}), err);
    if (pid < 0) return -3;
    const int status = app_test::WaitForExitWithin(pid, 600);  // a sanitized start on a loaded machine
    said_ = app_test::Slurp(err);
    return status;
  }

  zorbe_test::TempDir home_{"zorbe_hostile"};
  fs::path game_, saves_, settings_;
  std::string said_;
};

// How a game folder is spoilt before a run, and what the run should say.
struct StartCase {
  const char* name;
  const char* file;  // in the game folder
  std::function<void(const fs::path&)> make;
  int status;
  const char* why;  // in the fatal box
  // Not in it: a cause that is not the one (the display, the window or the
  // graphics for a copy that could not hold its lock).
  const char* notWhy = nullptr;
};

void WriteBytes(const fs::path& p, const std::string& bytes) {
  fs::remove_all(p);
  std::ofstream(p, std::ios::binary) << bytes;
}

void MakeFifo(const fs::path& p) {
  fs::remove_all(p);
  ASSERT_EQ(::mkfifo(p.c_str(), 0644), 0);
}

std::string Nested200000() {
  std::string deep = "<script>";
  for (int i = 0; i < 200000; ++i) deep += "<a>";
  return deep;
}

// Deep only to a parser that reads the processing instruction's first '>'
// as its end, as TinyXML does.
std::string DeepInAProcessingInstruction(const std::string& root) {
  std::string deep = "<?x ";
  for (int i = 0; i < 200000; ++i) deep += "<a>";
  return deep + " ?><" + root + "/>";
}

// Deep only to a parser that reads the declared encoding as TinyXML does: it
// drops the '&' of "UTF&8" and so reads UTF-8, in which "\xe3'a" is one
// character and the attribute goes on past its first quote.
std::string DeepBehindADeclaredEncoding() {
  std::string deep = "<?xmlencoding='UTF&8'><a b='\xe3'a'>";
  for (int i = 0; i < 200000; ++i) deep += "<a>";
  return deep + "<a";
}

// No place for the lock against a second copy: a folder in the lock file's
// place in the save folder. The game is refused rather than run unguarded,
// with the reason.
void LeaveNoPlaceForTheLock(const fs::path& define) {
  const fs::path home = define.parent_path().parent_path();
  fs::create_directories(home / ".local" / "share" / "zorbe" / "sample" / "zorbe.lock");
}

std::string DefinitionWithDepth24() {
  std::string define = app_test::Slurp(ZORBE_SOURCE_DIR "/sample/zorbe.define");
  define.replace(define.find("bpp=\"32\""), 8, "bpp=\"24\"");
  return define;
}

// The file as an editor that writes the UTF-8 byte-order mark saves it.
void PrependByteOrderMark(const fs::path& file) {
  const std::string text = app_test::Slurp(file.string());
  WriteBytes(file, "\xef\xbb\xbf" + text);
}

// The sample's definition file without one of its elements.
void DropFromDefinition(const fs::path& define, const std::string& element) {
  std::string text = app_test::Slurp(define.string());
  const size_t at = text.find("<" + element);
  const size_t end = text.find('\n', at);
  ASSERT_NE(at, std::string::npos);
  text.erase(at, end - at);
  WriteBytes(define, text);
}

class HostileStart : public HostileGame, public ::testing::WithParamInterface<StartCase> {};

// 0 for a normal end; 1, after a fatal box naming the cause, when the game
// cannot run. Files read at start that are no files or nested too deep stop
// it with their reason instead of hanging or crashing it.
TEST_P(HostileStart, TheExitStatusSaysWhetherTheGameCouldRun) {
  const StartCase& c = GetParam();
  FreshGame();
  if (c.make) c.make(game_ / c.file);
  EXPECT_EQ(Run(), c.status) << said_;
  if (c.status == 0) {
    EXPECT_EQ(said_.find(kFatal), std::string::npos) << said_;
  } else {
    // One box says why, and nothing else is left for the player to click.
    EXPECT_EQ(Count(said_, kFatal), 1) << said_;
    EXPECT_EQ(Count(said_, kError), 0) << said_;
    const size_t at = said_.find(kFatal);
    ASSERT_NE(at, std::string::npos) << said_;
    EXPECT_NE(said_.find(c.why, at), std::string::npos) << said_;
    if (c.notWhy) {
      EXPECT_EQ(said_.find(c.notWhy), std::string::npos) << said_;
    }
  }
}

const StartCase kStartCases[] = {
    {"TheSample", nullptr, nullptr, 0, nullptr},
    {"NoSystemSettingsFile", "data/system.xml", [](const fs::path& p) { fs::remove(p); }, 1, "system.xml"},
    {"SystemSettingsNested200000Deep", "data/system.xml", [](const fs::path& p) { WriteBytes(p, Nested200000()); }, 1,
     "nested more than 64 levels deep"},
    {"SystemSettingsAFifo", "data/system.xml", MakeFifo, 1, "not a regular file"},
    {"SystemSettingsDeepInAProcessingInstruction", "data/system.xml",
     [](const fs::path& p) { WriteBytes(p, DeepInAProcessingInstruction("script")); }, 1,
     "nested more than 64 levels deep"},
    {"SystemSettingsDeepBehindADeclaredEncoding", "data/system.xml",
     [](const fs::path& p) { WriteBytes(p, DeepBehindADeclaredEncoding()); }, 1,
     "nested more than 64 levels deep (line 1)"},
    {"DefinitionDeepInAProcessingInstruction", "zorbe.define",
     [](const fs::path& p) { WriteBytes(p, DeepInAProcessingInstruction("game")); }, 1,
     "nested more than 64 levels deep"},
    {"NoPlaceForTheInstanceLock", "zorbe.define", LeaveNoPlaceForTheLock, 1, "no lock can be held",
     "the display, the window or the graphics"},
    // Files an editor saved with a UTF-8 byte-order mark read as without it.
    {"DefinitionWithAByteOrderMark", "zorbe.define", [](const fs::path& p) { PrependByteOrderMark(p); }, 0, nullptr},
    {"SystemSettingsWithAByteOrderMark", "data/system.xml", [](const fs::path& p) { PrependByteOrderMark(p); }, 0,
     nullptr},
    {"AScenarioFileMissing", "data/scenario/title.txt", [](const fs::path& p) { fs::remove(p); }, 1, "(missing)"},
    {"AScenarioFileAFifo", "data/scenario/title.txt", MakeFifo, 1, "title.txt"},
    {"NoDataFolder", "data", [](const fs::path& p) { fs::remove_all(p); }, 1, "system.xml"},
    // A missing key says which element to add.
    {"DefinitionWithoutTitle", "zorbe.define", [](const fs::path& p) { DropFromDefinition(p, "title>"); }, 1,
     "needs both <title>"},
    {"DefinitionWithoutWindowTitle", "zorbe.define", [](const fs::path& p) { DropFromDefinition(p, "windowtitle>"); },
     1, "<windowtitle>...</windowtitle>"},
    {"DefinitionWithoutTheSystemSettings", "zorbe.define", [](const fs::path& p) { DropFromDefinition(p, "system "); },
     1, "<system file="},
    {"AColourDepthThatCannotBeSet", "zorbe.define", [](const fs::path& p) { WriteBytes(p, DefinitionWithDepth24()); },
     1, "24 bits"},
};

INSTANTIATE_TEST_SUITE_P(GameFolders, HostileStart, ::testing::ValuesIn(kStartCases),
                         [](const ::testing::TestParamInfo<StartCase>& info) { return std::string(info.param.name); });

// A layout the game goes on without (the system menus', the questions')
// that is malformed or nested too deep: one error box gives the reason and
// its line, and the file is not listed as missing.
struct LayoutCase {
  const char* name;
  const char* file;  // in the data folder
  std::string bytes;
  const char* why;
};

class HostileLayout : public HostileGame, public ::testing::WithParamInterface<LayoutCase> {};

TEST_P(HostileLayout, SaysWhyAndWhere) {
  const LayoutCase& c = GetParam();
  FreshGame();
  WriteBytes(game_ / "data" / c.file, c.bytes);
  ASSERT_EQ(Run(), 0) << said_;
  EXPECT_EQ(Count(said_, kFatal), 0) << said_;
  ASSERT_EQ(Count(said_, kError), 1) << said_;
  const size_t box = said_.find(kError);
  const std::string line = said_.substr(box, said_.find('\n', box) - box);
  EXPECT_NE(line.find(std::string("data/") + c.file + " could not be read. (" + c.why + ")"), std::string::npos)
      << line;
  EXPECT_EQ(line.find("missing"), std::string::npos) << line;
}

const LayoutCase kLayoutCases[] = {
    {"MenuDeepBehindADeclaredEncoding", "menu.xml", DeepBehindADeclaredEncoding(),
     "nested more than 64 levels deep (line 1)"},
    {"MenuMalformed", "menu.xml", "<advtopmenu>\r\n<base file=\"x.png\">\r\n</advtopmenu>\r\n",
     "Error reading end tag. (line 3)"},
    {"DialogMalformed", "dialog.xml", "<dialog>\r\n<exit x=\"1\" x=\"2\"/>\r\n</dialog>\r\n",
     "Error parsing Element. (line 2)"},
};

INSTANTIATE_TEST_SUITE_P(GameFolders, HostileLayout, ::testing::ValuesIn(kLayoutCases),
                         [](const ::testing::TestParamInfo<LayoutCase>& info) { return std::string(info.param.name); });

// A script error names the file and its line and stops the story; the
// frames, the menus and the system screens go on until the player leaves
// (here: the window closes after 4 frames; the error comes in the first), the progress is stored on the
// way out, and the exit status says that the script failed.
TEST_F(HostileGame, AScriptErrorStopsTheStoryNotTheProgram) {
  FreshGame();
  WriteBytes(game_ / "data/scenario/title.txt", "A = 1\r\nB = 2 +\r\nC = 3\r\n");
  const std::string err = home_.path() + "/stderr.txt";
  const std::string stamp = home_.path() + "/frames.txt";
  const pid_t pid =
      app_test::StartProgram(game_.string(),
                             app_test::ProgramEnvironment(
                                 home_.path(), {"ZORBE_EXIT_AFTER_FRAMES=4", "ZORBE_FRAME_STAMP=" + stamp, "LC_ALL=C"}),
                             err);
  ASSERT_GE(pid, 0);
  EXPECT_EQ(app_test::WaitForExitWithin(pid, 600), 1);
  said_ = app_test::Slurp(err);
  const std::string box =
      "zorbe: ["
      "\xe3\x82\xb9\xe3\x82\xaf\xe3\x83\xaa\xe3\x83\x97\xe3\x83\x88\xe3\x82\xa8\xe3\x83\xa9"
      "\xe3\x83\xbc\xef\xbc\x88\xe7\x89\xa9\xe8\xaa\x9e\xe3\x81\xaf\xe6\xad\xa2\xe3\x81\xbe"
      "\xe3\x82\x8a\xe3\x81\xbe\xe3\x81\x99\xe3\x80\x82\xe3\x83\xa1\xe3\x83\x8b\xe3\x83\xa5"
      "\xe3\x83\xbc\xe3\x81\x8b\xe3\x82\x89\xe3\x82\xbb\xe3\x83\xbc\xe3\x83\x96\xe3\x83\xbb"
      "\xe3\x83\xad\xe3\x83\xbc\xe3\x83\x89\xe3\x83\xbb\xe7\xb5\x82\xe4\xba\x86\xe3\x81\xa7"
      "\xe3\x81\x8d\xe3\x81\xbe\xe3\x81\x99\xef\xbc\x89"  // スクリプトエラー（物語は止まります。メニューからセーブ・ロード・終了できます）
      " / Script error (the story stops; the menu still saves, loads and quits)] "
      "ERROR : scenario\\title.txt(2\xe8\xa1\x8c\xe7\x9b\xae)";  // 行目
  EXPECT_EQ(Count(said_, box), 1) << said_;
  EXPECT_NE(said_.find("Script error in scenario\\title.txt, line 2: This is not an expression."), std::string::npos)
      << said_;
  EXPECT_EQ(Count(said_, kFatal), 0) << said_;
  // The frames went on to the window's close.
  EXPECT_EQ(std::strtoll(app_test::Slurp(stamp).c_str(), nullptr, 10), 4) << said_;
  EXPECT_TRUE(fs::exists(saves_ / "zorbe.global")) << said_;
}

// The run writes no log file, so it takes none away: files of that name
// that the game ships or the player keeps are there after a normal end as
// they were.
TEST_F(HostileGame, TheGamesOwnLogFilesAreKept) {
  FreshGame();
  const std::vector<std::string> names = {"log.txt", "Log.txt", "LOG.TXT"};
  for (const std::string& name : names) WriteBytes(game_ / name, "kept by the game: " + name);
  ASSERT_EQ(Run(), 0) << said_;
  for (const std::string& name : names)
    EXPECT_EQ(app_test::Slurp((game_ / name).string()), "kept by the game: " + name) << name;
}

// Started where there is no game (as the desktop entry may be), the box
// says so and what to do.
TEST_F(HostileGame, WithoutAGameTheBoxSaysWhatToDo) {
  fs::remove_all(game_);
  fs::create_directories(game_);
  EXPECT_EQ(Run(), 1) << said_;
  EXPECT_EQ(Count(said_, kFatal), 1) << said_;
  EXPECT_NE(said_.find("No game found"), std::string::npos) << said_;
  EXPECT_NE(said_.find("To make a new game: zorbe --new FOLDER. To play a game: start zorbe in the game's folder"),
            std::string::npos)
      << said_;
}

// The pictures' folder stands as an archive that is damaged: the pictures
// that cannot be had are reported with the archive named as damaged, not as
// files simply missing, and the game goes on.
TEST_F(HostileGame, FilesBehindADamagedArchiveNameTheArchive) {
  FreshGame();
  fs::remove_all(game_ / "data" / "bg");
  WriteBytes(game_ / "data" / "bg.bin", std::string("DD\x05\x00", 4) + " the rest of this archive is lost");
  EXPECT_EQ(Run(), 0) << said_;
  EXPECT_NE(said_.find("/game/data/bg.bin is damaged and cannot be read."), std::string::npos) << said_;
  EXPECT_EQ(said_.find(kFatal), std::string::npos) << said_;
}

// Whoever reads a file behind a damaged archive names the archive as
// damaged and never calls the file missing: the scenario loader (the
// scenario folder packed), and the readers of the system settings and the
// rest (the whole data folder packed). Neither game can start.
TEST_F(HostileGame, EveryReaderNamesADamagedArchiveAsDamaged) {
  for (const char* folder : {"data/scenario", "data"}) {
    SCOPED_TRACE(folder);
    FreshGame();
    fs::remove_all(game_ / folder);
    WriteBytes(game_ / (std::string(folder) + ".bin"), std::string("DD\x05\x00", 4) + " the rest is lost");
    EXPECT_EQ(Run(), 1) << said_;
    EXPECT_NE(said_.find(kFatal), std::string::npos) << said_;
    EXPECT_NE(said_.find("/game/" + std::string(folder) + ".bin is damaged and cannot be read."), std::string::npos)
        << said_;
    EXPECT_EQ(said_.find("(missing)"), std::string::npos) << said_;
    EXPECT_EQ(said_.find("Files of the game are missing"), std::string::npos) << said_;
  }
}

// Every file the program writes in the save folder (settings, progress,
// read marks, the start-up snapshot's slot and its thumbnail) replaces a
// symbolic link in its place: what the link names, here or nowhere, is left
// as it was. Progress behind a link to a file that is not there (a folder
// elsewhere not mounted) is out of reach: the link stays, and the player is
// told.
TEST_F(HostileGame, NothingIsWrittenThroughALink) {
  FreshGame();
  const fs::path outside = fs::path(home_.path()) / "outside";
  fs::create_directories(outside);
  fs::create_directories(saves_ / "SaveData");
  fs::create_directories(settings_);
  const std::vector<std::string> written = {"zorbe.ini", "zorbe.global", "zorbe.read", "SaveData/slot999.kstrvr",
                                            "SaveData/slot999.jpg"};
  auto place = [&](const std::string& name) { return (name == "zorbe.ini" ? settings_ : saves_) / name; };
  int n = 0;
  for (const std::string& name : written) {
    const fs::path target = outside / ("file" + std::to_string(++n));
    if (n % 2) std::ofstream(target) << "not the game's";  // every other link dangles
    fs::create_symlink(target, place(name));
  }
  ASSERT_EQ(Run(), 0) << said_;
  n = 0;
  for (const std::string& name : written) {
    SCOPED_TRACE(name);
    const bool dangles = ++n % 2 == 0;
    std::error_code ec;
    const fs::file_status st = fs::symlink_status(place(name), ec);
    if (name == "zorbe.global" && dangles) {
      EXPECT_EQ(st.type(), fs::file_type::symlink) << "progress written over a link to nothing";
      EXPECT_EQ(CountLines(said_, kInfo, "zorbe.global"), 1) << said_;
    } else {
      EXPECT_EQ(st.type(), fs::file_type::regular) << "the link itself was replaced";
    }
  }
  n = 0;
  for (const std::string& name : written) {
    SCOPED_TRACE(name);
    const fs::path target = outside / ("file" + std::to_string(++n));
    if (n % 2)
      EXPECT_EQ(app_test::Slurp(target.string()), "not the game's");
    else
      EXPECT_FALSE(fs::exists(target));
  }
}

// Damaged progress and settings files are set aside (never deleted) and the
// player is told once, as information; read marks that are no file, or far
// too large, neither hang the start nor are read whole.
TEST_F(HostileGame, DamagedFilesAreSetAsideAndToldOnce) {
  FreshGame();
  fs::create_directories(saves_);
  fs::create_directories(settings_);
  const std::string damaged("tlz\0\0\0 cut short", 16);
  std::ofstream(saves_ / "zorbe.global", std::ios::binary) << damaged;
  std::ofstream(settings_ / "zorbe.ini", std::ios::binary) << std::string("[SYSTEM]\n\0\x01\x02", 12);
  ASSERT_EQ(::mkfifo((saves_ / "zorbe.read").c_str(), 0644), 0);
  ASSERT_EQ(Run(), 0) << said_;
  EXPECT_EQ(said_.find(kFatal), std::string::npos) << said_;
  EXPECT_EQ(CountLines(said_, kInfo, "The progress file is damaged"), 1) << said_;
  EXPECT_EQ(CountLines(said_, kInfo, "The settings file is damaged"), 1) << said_;
  EXPECT_EQ(CountLines(said_, kInfo, "The file of read text cannot be read"), 1) << said_;
  EXPECT_EQ(app_test::Slurp((saves_ / "zorbe.global.bad").string()), damaged);
  EXPECT_TRUE(fs::exists(settings_ / "zorbe.ini.bad"));
  struct stat st {};
  ASSERT_EQ(::lstat((saves_ / "zorbe.read").c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode)) << "left as it was";

  // A gigabyte of read marks is not read: the game starts as quickly as ever
  // and writes its own marks in their place at the end.
  fs::remove(saves_ / "zorbe.read");
  std::ofstream(saves_ / "zorbe.read") << "x";
  fs::resize_file(saves_ / "zorbe.read", uint64_t(1) << 30);
  ASSERT_EQ(Run(), 0) << said_;
  EXPECT_LT(fs::file_size(saves_ / "zorbe.read"), uint64_t(1) << 20);
}

// Files of the game missing at start (here the title's background and one
// of its buttons) come to the player as one error box listing them once the
// first frame is up, and the game goes on.
// Pictures whose headers claim far more dots than their files hold (the
// title's background, a PNG claiming 7300 x 7300 in 74 bytes; a title
// button, a BMP claiming 8000 x 6500 in 154 bytes) are refused as pictures
// with their reason, one warning each, and never opened as movies; the
// game plays on without them.
TEST_F(HostileGame, PicturesClaimingMoreThanTheyHoldAreWarnedOfAndTheGamePlaysOn) {
  FreshGame();
  WriteBytes(game_ / "data" / "bg" / "title.png", zorbe_test::AsString(zorbe_test::OversizedPng()));
  WriteBytes(game_ / "data" / "system" / "title" / "newgame.png", zorbe_test::AsString(zorbe_test::OversizedBmp()));
  const std::string err = home_.path() + "/stderr.txt";
  const std::string stamp = home_.path() + "/frames.txt";
  const pid_t pid = app_test::StartProgram(
      game_.string(),
      app_test::ProgramEnvironment(
          home_.path(), {"ZORBE_EXIT_AFTER_FRAMES=5", "ZORBE_FRAME_STAMP=" + stamp, "ZORBE_LOG_STDERR=1", "LC_ALL=C"}),
      err);
  ASSERT_GE(pid, 0);
  EXPECT_EQ(app_test::WaitForExitWithin(pid, 600), 0);
  said_ = app_test::Slurp(err);
  const std::string warning = "zorbe: [warning] ";
  EXPECT_EQ(CountLines(said_, warning,
                       "/data/bg/title.png: cannot be read as a picture (74 bytes): its header claims 7300 x 7300 "
                       "dots, more than its 74 bytes can hold"),
            1)
      << said_;
  EXPECT_EQ(CountLines(said_, warning,
                       "/data/system/title/newgame.png: cannot be read as a picture (154 bytes): its header claims "
                       "8000 x 6500 dots, more than its 154 bytes can hold"),
            1)
      << said_;
  EXPECT_EQ(Count(said_, "CSurface"), 0) << said_;
  // Read as pictures only: no movie was opened for them.
  EXPECT_NE(said_.find("Image File Load Error : "), std::string::npos) << said_;
  EXPECT_EQ(Count(said_, "Movie File Open Error"), 0) << said_;
  EXPECT_EQ(Count(said_, "\xe3\x83\xa0\xe3\x83\xbc\xe3\x83\x93\xe3\x83\xbc"), 0) << said_;  // ムービー
  EXPECT_EQ(Count(said_, kFatal), 0) << said_;
  EXPECT_EQ(std::strtoll(app_test::Slurp(stamp).c_str(), nullptr, 10), 5) << said_;
}

TEST_F(HostileGame, MissingFilesAtStartComeInOneBox) {
  FreshGame();
  fs::remove(game_ / "data" / "bg" / "title.png");
  fs::remove(game_ / "data" / "system" / "title" / "newgame.png");
  ASSERT_EQ(Run(), 0) << said_;
  EXPECT_EQ(Count(said_, kFatal), 0) << said_;
  ASSERT_EQ(Count(said_, kError), 1) << said_;
  const size_t box = said_.find(kError);
  const std::string line = said_.substr(box, said_.find('\n', box) - box);
  EXPECT_NE(line.find("Files of the game are missing or cannot be read:"), std::string::npos) << line;
  // Named once each, with the one separator style of the messages.
  EXPECT_EQ(Count(line, "data/bg/title."), 1) << line;
  EXPECT_EQ(Count(line, "data/system/title/newgame."), 1) << line;
  EXPECT_EQ(Count(line, "\\"), 0) << line;
}

}  // namespace
