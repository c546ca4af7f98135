// A movie whose stream claims a frame larger than the library opens is
// refused at open, with a line in the log, before the renderer or the
// decoder makes room for its frames: a stream read by a movie source and an
// Ogg Theora stream alike. Frames at the bound still open.
#include <gtest/gtest.h>

#include <string>

#include "lib/movie/movie_player.h"
#include "tests/lib_base/log_capture.h"
#include "tests/lib_movie/movie_fixture.h"
#include "tests/support/fake_movie_source.h"

using namespace DaDor;

namespace {

using zorbe_test::FakeMovieClip;
using zorbe_test::MovieSourceScope;

class MovieFrameBoundTest : public zorbe_test::MovieLibraryTest {
 protected:
  static std::string Narrow(const std::u16string& text) { return std::string(text.begin(), text.end()); }
};

TEST_F(MovieFrameBoundTest, AStreamClaimingAHugeFrameIsRefusedBeforeItsFramesAreRead) {
  struct Case {
    int width, height;
    bool opens;
  };
  const Case cases[] = {
      {8000, 6500, false},  // more dots than a full 8K frame
      {8193, 16, false},    // a side above 8192
      {8192, 16, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
    MovieSourceScope scope(FakeMovieClip{.width = c.width, .height = c.height, .frames = 2, .audioRate = 0});
    LogCapture log;
    const int g = LoadGraph(Write("big.mpg", "any bytes"));
    const std::string said = Narrow(log.text());
    if (c.opens) {
      EXPECT_NE(g, -1) << said;
      EXPECT_EQ(said.find("Movie frame too large"), std::string::npos) << said;
      if (g != -1) GraphHandle_Delete(g);
      continue;
    }
    EXPECT_EQ(g, -1);
    EXPECT_EQ(scope.Log().Count("video"), 0) << "no frame was read";
    EXPECT_NE(said.find("Movie frame too large : "), std::string::npos) << said;
    EXPECT_NE(said.find("big.mpg (" + std::to_string(c.width) + " x " + std::to_string(c.height) + ")"),
              std::string::npos)
        << said;
  }
}

TEST_F(MovieFrameBoundTest, ATheoraStreamWithAFrameTooWideIsRefused) {
  MovieSourceScope noOtherPlayer;
  LogCapture log;
  const std::string clip = zorbe_test::MakeOgv({.width = 8208, .height = 16, .frames = 2, .soundSeconds = 0});
  ASSERT_FALSE(clip.empty());
  EXPECT_EQ(LoadGraph(Write("wide.ogv", clip)), -1);
  const std::string said = Narrow(log.text());
  EXPECT_NE(said.find("Movie frame too large : Theora stream (8208 x 16)"), std::string::npos) << said;
  // The same stream within the bound plays.
  const std::string fits = zorbe_test::MakeOgv({.width = 64, .height = 16, .frames = 2, .soundSeconds = 0});
  const int g = LoadGraph(Write("fits.ogv", fits));
  EXPECT_NE(g, -1);
  if (g != -1) GraphHandle_Delete(g);
}

}  // namespace
