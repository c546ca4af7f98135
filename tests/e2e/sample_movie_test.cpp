// End to end: the sample's movie fills the screen where its scene puts it,
// and a MOVIE whose file is not started for its name tells the author so.
//
// The sample's first scene plays its movie with the MOVIE statement read
// here from the scene itself; a copy of the sample starting with that
// statement (and a long wait after it, no line: its last frame stays
// uncovered) shows the movie, whose time bar (along the bottom of each
// frame) must run along the bottom of the screen from edge to edge. A game
// whose scenario gives MOVIE an .mp4, an .avi and an .mkv file (the
// sample's movie under those names) and then its .ogv runs in the debug
// mode: each of the three is named in a warning line and in the debug
// mode's warning with its line; the .ogv plays without a word.
//
// Needs Xvfb, xwd and the X client libraries; without them it is skipped.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "tests/e2e/e2e_harness.h"
#include "tests/e2e/scenario_lines.h"

#ifndef ZORBE_PROGRAM
#error "ZORBE_PROGRAM names the program under test"
#endif

namespace {

using e2e::Count;
using e2e::Line;
using e2e::Screenshot;

// The sample's first scene's MOVIE statement, as the scene has it (its CR
// LF kept); empty when the scene has none.
std::string SampleMovieStatement() {
  std::ifstream in(e2e::SampleFolder() / "data/scenario/first_scene.txt", std::ios::binary);
  std::string line;
  while (std::getline(in, line))
    if (line.rfind("MOVIE ", 0) == 0) return line + "\n";
  return {};
}

bool NearColour(uint32_t c, uint32_t rgb, int tolerance) {
  return std::abs(Screenshot::R(c) - Screenshot::R(rgb)) <= tolerance &&
         std::abs(Screenshot::G(c) - Screenshot::G(rgb)) <= tolerance &&
         std::abs(Screenshot::B(c) - Screenshot::B(rgb)) <= tolerance;
}

// The movie's time bar: rows 272 to 279 of its 512 x 288 frame, from x 16
// to 495, dark blue-grey and filled with yellow from the left as it plays
// (the last frame, which stays, is yellow all along). Zoomed two and a half
// times over the 1280 x 720 screen it lies at y 680 to 699, x 40 to 1239:
// its middle row is yellow at its left end and every dot along it is
// yellow or dark.
bool TimeBarAlongTheBottom(const Screenshot& s) {
  constexpr uint32_t kFilled = 0xF2D959, kEmpty = 0x262633;
  if (!NearColour(s.At(56, 690), kFilled, 48)) return false;
  for (int x = 56; x < 1224; x += 8) {
    const uint32_t c = s.At(x, 690);
    if (!NearColour(c, kFilled, 48) && !NearColour(c, kEmpty, 48)) return false;
  }
  return true;
}

class SampleMovie : public e2e::SampleTest {
 protected:
  void TearDown() override {
    if (HasFailure()) run.KeepShot("e2e_sample_movie.xwd");
  }
};

TEST_F(SampleMovie, TheFirstScenesMovieFillsTheScreen) {
  const std::string movie = SampleMovieStatement();
  ASSERT_FALSE(movie.empty()) << "the first scene has a MOVIE statement";
  const std::filesystem::path game =
      run.CopySampleStartingWith("movie_place.txt", "LAYERLOAD 0, \"bg\\evening.png\"\r\n" + movie + "WAIT 6000\r\n");
  ASSERT_FALSE(game.empty());
  if (!Started(game)) return;
  EXPECT_TRUE(run.Until(TimeBarAlongTheBottom, 120))
      << movie << "the movie's time bar does not run along the bottom of the screen\n"
      << run.Log();
}

// A movie file under a name that is not started, and the line MOVIE names
// it on.
struct StillMovieCase {
  const char* name;
  int line;
};

TEST_F(SampleMovie, AMovieFileThatIsNotStartedIsNamedInTheLogAndTheDebugMode) {
  const StillMovieCase cases[] = {{"opening.mp4", 1}, {"opening.avi", 2}, {"opening.mkv", 3}};
  std::string scenario;
  for (const StillMovieCase& c : cases) scenario += std::string("MOVIE \"movie\\") + c.name + "\"\r\n";
  scenario += "MOVIE \"movie\\opening.ogv\"\r\n" + Line("After the movies.");
  const std::filesystem::path game = run.CopySampleStartingWith("still_movies.txt", scenario);
  ASSERT_FALSE(game.empty());
  for (const StillMovieCase& c : cases)
    std::filesystem::copy_file(game / "data/movie/opening.ogv", game / "data/movie" / c.name);
  run.ExtraArgs = {"--debug"};
  if (!Started(game)) return;
  ASSERT_TRUE(run.WaitFor("zorbe: message 1 ", 240)) << run.Log();

  const std::string log = run.Log();
  EXPECT_EQ(Count(log, "zorbe: [warning] MOVIE: "), 3) << "one warning a file\n" << log;
  for (const StillMovieCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string said = std::string(c.name) + " is not played";
    size_t at = log.find("zorbe: [warning] MOVIE: ");
    bool logged = false;
    for (; at != std::string::npos; at = log.find("zorbe: [warning] MOVIE: ", at + 1))
      logged = logged || log.substr(at, log.find('\n', at) - at).find(said) != std::string::npos;
    EXPECT_TRUE(logged) << "the log's warning\n" << log;
    const std::string debug =
        "zorbe: [debug] warning: scenario\\still_movies.txt:" + std::to_string(c.line) + ": MOVIE: ";
    const size_t note = log.find(debug);
    ASSERT_NE(note, std::string::npos) << "the debug mode's warning\n" << log;
    EXPECT_NE(log.substr(note, log.find('\n', note) - note).find(said), std::string::npos) << log;
  }
  EXPECT_EQ(log.find("opening.ogv is not played"), std::string::npos) << "the .ogv plays\n" << log;
}

}  // namespace
