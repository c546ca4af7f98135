// The library's switches of the environment: each read by the one rule for
// "on" into its own field, and read once until the library is asked to read
// them again.
#include "lib/base/library_options.h"

#include <gtest/gtest.h>

#include <optional>
#include <sstream>
#include <string>

#include "tests/support/library_switch.h"

namespace zorbe_test {
namespace {

using DaDor::LibraryOptions;

// Every field, so that a switch read into the wrong field (or into two)
// shows as a difference.
std::string DescribeLibraryOptions(const LibraryOptions& o) {
  std::ostringstream s;
  s << "logToStderr=" << o.logToStderr << " traceStartup=" << o.traceStartup << " softKernel='" << o.softKernel
    << "' gpuBackend='" << o.gpuBackend << "' glAllowSoftware=" << o.glAllowSoftware << " gl3NoDirect=" << o.gl3NoDirect
    << " gl2NoDirect=" << o.gl2NoDirect << " gl3PresentBlit=" << o.gl3PresentBlit
    << " glNoPartPresent=" << o.glNoPartPresent << " rendererProbeHangs=" << o.rendererProbeHangs;
  return s.str();
}

TEST(LibraryOptions, EachSwitchIsReadIntoItsOwnField) {
  struct Row {
    const char* name;
    const char* value;
    void (*want)(LibraryOptions&);  // what differs from the defaults
  };
  const Row rows[] = {
      // On and off, each by the one rule: on when the value is exactly "1".
      {"ZORBE_LOG_STDERR", "1", [](LibraryOptions& o) { o.logToStderr = true; }},
      {"ZORBE_TRACE_STARTUP", "1", [](LibraryOptions& o) { o.traceStartup = true; }},
      {"ZORBE_GL_ALLOW_SOFTWARE", "1", [](LibraryOptions& o) { o.glAllowSoftware = true; }},
      {"ZORBE_GL3_NO_DIRECT", "1", [](LibraryOptions& o) { o.gl3NoDirect = true; }},
      {"ZORBE_GL2_NO_DIRECT", "1", [](LibraryOptions& o) { o.gl2NoDirect = true; }},
      {"ZORBE_GL3_PRESENT_BLIT", "1", [](LibraryOptions& o) { o.gl3PresentBlit = true; }},
      {"ZORBE_GL_NO_PART_PRESENT", "1", [](LibraryOptions& o) { o.glNoPartPresent = true; }},
      {"ZORBE_RENDERER_PROBE_HANGS", "1", [](LibraryOptions& o) { o.rendererProbeHangs = true; }},
      // Names, kept as given (their readers judge them).
      {"ZORBE_SOFT_KERNEL", "sse2", [](LibraryOptions& o) { o.softKernel = "sse2"; }},
      {"ZORBE_SOFT_KERNEL", "avx512", [](LibraryOptions& o) { o.softKernel = "avx512"; }},
      {"ZORBE_GPU_BACKEND", "gl2", [](LibraryOptions& o) { o.gpuBackend = "gl2"; }},
      {"ZORBE_GPU_BACKEND", "", [](LibraryOptions&) {}},
      // Not one of the library's.
      {"ZORBE_DRAW_EVERY_FRAME", "1", [](LibraryOptions&) {}},
  };
  EXPECT_EQ(DescribeLibraryOptions(LibraryOptions::Read([](const char*) -> const char* { return nullptr; })),
            DescribeLibraryOptions(LibraryOptions{}));
  const auto readWith = [](const char* name, const char* value) {
    return LibraryOptions::Read(
        [name, value](const char* asked) -> const char* { return std::string(asked) == name ? value : nullptr; });
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.name) + "=" + row.value);
    LibraryOptions want;
    row.want(want);
    EXPECT_EQ(DescribeLibraryOptions(readWith(row.name, row.value)), DescribeLibraryOptions(want));
    if (std::string(row.value) != "1") continue;
    // Any other value is off: empty, "0", one that only starts with 1, a word.
    for (const char* off : {"", "0", "10", "yes"}) {
      SCOPED_TRACE(std::string("=") + off);
      EXPECT_EQ(DescribeLibraryOptions(readWith(row.name, off)), DescribeLibraryOptions(LibraryOptions{}));
    }
  }
}

// The one rule, as the engine's switches read it too.
TEST(LibraryOptions, ASwitchIsOnOnlyWhenItsValueIsOne) {
  EXPECT_TRUE(DaDor::Switch_IsOn("1"));
  for (const char* off : {static_cast<const char*>(nullptr), "", "0", "10", "1 ", " 1", "yes", "on", "true"})
    EXPECT_FALSE(DaDor::Switch_IsOn(off)) << (off ? off : "(unset)");
}

// A switch changed after the library read its options changes nothing until
// it reads them again.
TEST(LibraryOptions, TheLibraryKeepsWhatItReadUntilItReadsAgain) {
  const ScopedLibrarySwitch first("ZORBE_GPU_BACKEND", "gl2");
  EXPECT_EQ(DaDor::LibraryOptions_Get().gpuBackend, "gl2");
  {
    const std::optional<std::string> kept = GetEnv("ZORBE_GPU_BACKEND");
    SetEnv("ZORBE_GPU_BACKEND", std::string("software"));
    EXPECT_EQ(DaDor::LibraryOptions_Get().gpuBackend, "gl2");
    DaDor::LibraryOptions_Reload();
    EXPECT_EQ(DaDor::LibraryOptions_Get().gpuBackend, "software");
    SetEnv("ZORBE_GPU_BACKEND", kept);
  }
  DaDor::LibraryOptions_Reload();
  EXPECT_EQ(DaDor::LibraryOptions_Get().gpuBackend, "gl2");
}

}  // namespace
}  // namespace zorbe_test
