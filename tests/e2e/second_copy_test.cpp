// End to end: a second copy of the game started while the first one runs.
// Whenever it would write files the first one writes (its settings, its
// saves and progress, its cache), whatever its environment says about other
// places (its own runtime folder, none, another one), it is refused with the
// system's message and exit status 1, and leaves everything as it found it:
// the first copy's write in progress (a temporary file in the save folder)
// stays, no folder of its own is made, and the settings the first copy
// writes while the second is still starting are not overwritten by the
// second's on its way out. Its box gives that reason alone. A copy that
// shares none of those folders runs.
//
// Needs Xvfb, xwd and the X client libraries; without them it is skipped.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "tests/e2e/e2e_harness.h"
#include "tests/e2e/silent_display.h"

#ifndef ZORBE_PROGRAM
#error "ZORBE_PROGRAM names the program under test"
#endif

namespace {

namespace fs = std::filesystem;

// A fatal box on stderr (致命的エラー), and the refusal's own words
// (二重起動されています、ソフトを終了します).
const std::string kFatalBox = "zorbe: [\xe8\x87\xb4\xe5\x91\xbd\xe7\x9a\x84\xe3\x82\xa8\xe3\x83\xa9\xe3\x83\xbc";
const std::string kAnotherCopy =
    "\xe4\xba\x8c\xe9\x87\x8d\xe8\xb5\xb7\xe5\x8b\x95\xe3\x81\x95\xe3\x82\x8c\xe3\x81\xa6\xe3\x81\x84\xe3\x81\xbe"
    "\xe3\x81\x99\xe3\x80\x81\xe3\x82\xbd\xe3\x83\x95\xe3\x83\x88\xe3\x82\x92\xe7\xb5\x82\xe4\xba\x86\xe3\x81\x97"
    "\xe3\x81\xbe\xe3\x81\x99";

// The general text of a start that failed for the display, the window or
// the graphics (プログラムを開始できませんでした), which is not the reason here.
const std::string kCouldNotStart =
    "\xe3\x83\x97\xe3\x83\xad\xe3\x82\xb0\xe3\x83\xa9\xe3\x83\xa0\xe3\x82\x92\xe9\x96\x8b\xe5\xa7\x8b\xe3\x81\xa7"
    "\xe3\x81\x8d\xe3\x81\xbe\xe3\x81\x9b\xe3\x82\x93\xe3\x81\xa7\xe3\x81\x97\xe3\x81\x9f";

std::string SecondCopySlurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Every file and folder below the folders, with the files' sizes and a
// hash of their bytes.
std::vector<std::string> SecondCopyTree(const std::vector<fs::path>& roots) {
  std::vector<std::string> out;
  for (const fs::path& root : roots) {
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
      std::string entry = it->path().string();
      if (it->is_regular_file()) {
        const std::string bytes = SecondCopySlurp(it->path());
        entry += " " + std::to_string(bytes.size()) + " bytes, hash " + std::to_string(std::hash<std::string>{}(bytes));
      }
      out.push_back(entry);
    }
  }
  std::sort(out.begin(), out.end());
  return out;
}

class SecondCopyTest : public e2e::SampleTest {
 protected:
  fs::path Home() const { return run.Home(); }
  // The first copy's folders (its runtime folder "a-run"), and another set
  // ("b-...") for second copies.
  fs::path Config(char who) const { return Home() / (std::string(1, who) + "-config"); }
  fs::path Data(char who) const { return Home() / (std::string(1, who) + "-data"); }
  fs::path Cache(char who) const { return Home() / (std::string(1, who) + "-cache"); }
  fs::path Runtime(char who) const { return Home() / (std::string(1, who) + "-run"); }
  // The sample's save folder "\\zorbe\\sample\\" below a base folder.
  static fs::path Game(const fs::path& base) { return base / "zorbe" / "sample"; }
  std::vector<std::string> FoldersOf(char who) const {
    return {"XDG_CONFIG_HOME=" + Config(who).string(), "XDG_DATA_HOME=" + Data(who).string(),
            "XDG_CACHE_HOME=" + Cache(who).string()};
  }

  // Starts a second copy in the first one's environment changed by `env`,
  // with its boxes on stderr; it ends after three frames if it runs.
  bool StartSecond(e2e::Child& second, const std::vector<std::string>& env) {
    std::vector<std::string> all = run.WithExtraEnv();
    all.insert(all.end(), {"ZORBE_EXIT_AFTER_FRAMES=3", "ZORBE_FRAME_STAMP", "ZORBE_TRACE_INPUT"});
    all.insert(all.end(), env.begin(), env.end());
    return second.Start(run.Arguments(), all, e2e::SampleFolder().string(), true);
  }
  // Its exit status once it ended (-1 when it had to be stopped), and what
  // it said.
  static int WaitForEnd(e2e::Child& second, std::string& said) {
    const auto until = e2e::Clock::now() + std::chrono::seconds(e2e::SampleRun::kQuitPatience);
    while (second.Running() && e2e::Clock::now() < until) {
      said += second.ReadErr();
      e2e::SleepMs(e2e::kPollMs);
    }
    said += second.ReadErr();
    if (!second.Running()) return second.exitStatus;
    second.Stop(20);
    return -1;
  }
};

TEST_F(SecondCopyTest, ACopyThatWouldWriteTheSameFilesIsRefusedAndLeavesThemAlone) {
  ASSERT_EQ(::mkdir(Runtime('a').c_str(), 0700), 0);
  ASSERT_EQ(::mkdir(Runtime('b').c_str(), 0700), 0);
  run.ExtraEnv = FoldersOf('a');
  run.ExtraEnv.push_back("XDG_RUNTIME_DIR=" + Runtime('a').string());
  ASSERT_TRUE(StartAtTitle());

  // The first copy is writing its progress (a killed write's temporary
  // looks the same): no second copy may take it away.
  const fs::path inProgress = Game(Data('a')) / ".zorbe.global.tmp-zorbe-Q7w8E9";
  std::ofstream(inProgress) << "the first copy's write in progress";
  const std::vector<fs::path> firstFolders = {Config('a'), Data('a'), Cache('a')};
  const std::vector<std::string> before = SecondCopyTree(firstFolders);

  struct Case {
    const char* name;
    std::vector<std::string> env;
    bool refused;
  };
  const std::vector<std::string> others = FoldersOf('b');
  const Case cases[] = {
      {"the same environment", {}, true},
      {"no runtime folder", {"XDG_RUNTIME_DIR"}, true},
      {"another runtime folder", {"XDG_RUNTIME_DIR=" + Runtime('b').string()}, true},
      {"only the settings shared", {others[1], others[2], "XDG_RUNTIME_DIR"}, true},
      {"only the saves shared", {others[0], others[2], "XDG_RUNTIME_DIR=" + Runtime('b').string()}, true},
      {"only the cache shared", {others[0], others[1]}, true},
      {"nothing shared, the same runtime folder", others, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    e2e::Child second;
    ASSERT_TRUE(StartSecond(second, c.env));
    std::string said;
    const int status = WaitForEnd(second, said);
    if (c.refused) {
      EXPECT_EQ(status, 1) << said;
      EXPECT_NE(said.find(kFatalBox), std::string::npos) << said;
      EXPECT_NE(said.find(kAnotherCopy), std::string::npos) << said;
      EXPECT_EQ(said.find(kCouldNotStart), std::string::npos) << "a reason that is not the one: " << said;
      // Not even its own folders were made.
      for (const fs::path& own : {Config('b'), Data('b'), Cache('b')}) EXPECT_FALSE(fs::exists(own)) << own;
    } else {
      EXPECT_EQ(status, 0) << said;
      EXPECT_TRUE(fs::exists(Game(Config('b')) / "zorbe.ini")) << said;
    }
    EXPECT_EQ(SecondCopyTree(firstFolders), before) << "the second copy changed the first one's files";
  }
  EXPECT_TRUE(fs::exists(inProgress));
  fs::remove(inProgress);

  // A second copy that reaches its display start before it is refused
  // would be held there by a display that does not answer, while the first
  // copy ends and writes its settings; then it would write the settings it
  // read at its start over them on its way out. It is refused before it
  // reads them, and before it goes near its display.
  e2e::SilentDisplay display;
  ASSERT_TRUE(display.Open(180, 400));
  e2e::Child second;
  ASSERT_TRUE(StartSecond(second, {"DISPLAY=" + display.Name()}));
  bool held = false;
  const auto until = e2e::Clock::now() + std::chrono::seconds(e2e::SampleRun::kQuitPatience);
  while (second.Running() && !held && e2e::Clock::now() < until) held = display.Connected(e2e::kPollMs);
  ASSERT_EQ(run.Quit(), 0) << run.Log();
  const fs::path settings = Game(Config('a')) / "zorbe.ini";
  const std::string written = SecondCopySlurp(settings);
  ASSERT_FALSE(written.empty()) << "the first copy wrote no settings";
  display.Close();
  std::string said;
  EXPECT_EQ(WaitForEnd(second, said), 1) << said;
  EXPECT_NE(said.find(kAnotherCopy), std::string::npos) << said;
  EXPECT_FALSE(held) << "the second copy got as far as its display";
  EXPECT_EQ(SecondCopySlurp(settings), written) << "the second copy wrote its settings over the first one's";
  // The first copy's lock files went with it.
  for (const fs::path& folder : firstFolders) EXPECT_FALSE(fs::exists(Game(folder) / "zorbe.lock")) << folder;
}

}  // namespace
