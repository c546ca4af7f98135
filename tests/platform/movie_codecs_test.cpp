// The movie codecs are loaded with the first movie source, not at start-up,
// and a codec library that cannot be loaded is named rather than fatal.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/ffmpeg/ffmpeg_calls.h"
#include "platform/movie_source.h"

namespace {

bool Loaded(const char* name) {
  void* h = ::dlopen(name, RTLD_NOW | RTLD_NOLOAD);
  if (h) ::dlclose(h);
  return h != nullptr;
}

// In a process of its own (the death-test child runs the test binary
// afresh), so no other case can have loaded the codecs before.
TEST(MovieCodecs, AreLoadedWithTheFirstMovieSourceAndNotBefore) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        const platform::FfmpegLibraryNames names = platform::systemFfmpegLibraryNames();
        for (const char* name : {names.avutil, names.avcodec, names.avformat, names.swscale, names.swresample})
          if (Loaded(name)) std::_Exit(10);
        auto source = platform::createSystemMovieSource();
        if (!source) std::_Exit(11);
        for (const char* name : {names.avutil, names.avcodec, names.avformat, names.swscale, names.swresample})
          if (!Loaded(name)) std::_Exit(12);
        // A missing file is refused through the loaded calls.
        if (source->open({"/nonexistent/zorbe_movie.mpg"})) std::_Exit(13);
        std::_Exit(0);
      },
      testing::ExitedWithCode(0), "");
}

TEST(MovieCodecs, SystemLibrariesResolveEveryCall) {
  platform::FfmpegCalls calls;
  std::string error;
  ASSERT_TRUE(platform::loadFfmpegCalls(platform::systemFfmpegLibraryNames(), &calls, &error)) << error;
#define ZORBE_EXPECT_RESOLVED(library, function) EXPECT_NE(calls.function, nullptr) << #function;
  ZORBE_FFMPEG_CALLS(ZORBE_EXPECT_RESOLVED)
#undef ZORBE_EXPECT_RESOLVED
}

TEST(MovieCodecs, AMissingLibraryOrFunctionIsNamedAndNothingIsFilled) {
  const platform::FfmpegLibraryNames system = platform::systemFfmpegLibraryNames();
  struct Case {
    const char* label;
    const char* platform::FfmpegLibraryNames::*slot;
    const char* name;
    const char* expected;  // in the error
  };
  const Case cases[] = {
      {"avutil missing", &platform::FfmpegLibraryNames::avutil, "libzorbe_absent_util.so.1",
       "libzorbe_absent_util.so.1"},
      {"avcodec missing", &platform::FfmpegLibraryNames::avcodec, "libzorbe_absent_codec.so.1",
       "libzorbe_absent_codec.so.1"},
      {"avformat missing", &platform::FfmpegLibraryNames::avformat, "libzorbe_absent_format.so.1",
       "libzorbe_absent_format.so.1"},
      {"no name", &platform::FfmpegLibraryNames::swscale, nullptr, "(no name)"},
      // A library that loads but is not the one asked for: the first call it
      // lacks is named.
      {"wrong library", &platform::FfmpegLibraryNames::avformat, system.avutil, "has no av_find_best_stream"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    platform::FfmpegLibraryNames names = system;
    names.*c.slot = c.name;
    platform::FfmpegCalls calls;
    std::string error;
    EXPECT_FALSE(platform::loadFfmpegCalls(names, &calls, &error));
    EXPECT_NE(error.find(c.expected), std::string::npos) << error;
    EXPECT_EQ(calls.av_frame_alloc, nullptr);
    EXPECT_EQ(calls.avformat_open_input, nullptr);
  }
}

}  // namespace
