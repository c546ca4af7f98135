// The check of rules with one home on small trees made here: each case
// writes a few sources into a fresh tree and runs tools/check-rules over it.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/check_tree.h"
#include "tests/support/temp_dir.h"

namespace {

// Runs the script named by ZORBE_CHECK_RULES over small trees and compares its exit status and
// output with a table row. The first test covers the Shift-JIS lead-byte ranges, which the program
// may write out only in platform/text.h; the second covers ZORBE_ environment switches, which it
// may read only in lib/base/library_options.cpp. Rows carry the full text of each file, because
// the rules look at the code itself. The first test writes its tree and starts the script on its
// own, while the second leaves both to RunCheckOnTree.
struct RuleCase {
  const char* what;
  std::vector<std::pair<std::string, std::string>> files;
  const char* fault;  // a part of the fault line; null: the tree passes
};

// The passing row is made of near misses: 0xE0..0xEF and 0x81..0xFE each share just one bound with
// a lead-byte range, kFirst holds 0xE0 and 0xFC without comparing anything, and a comment names
// both ranges. The real range passes under tests/, but a tool gets no such exemption.
TEST(CheckRules, TheShiftJisLeadByteRuleIsWrittenOnlyInItsHome) {
  const std::string home =
      "inline bool isSjisLeadByte(unsigned char c) { return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC); }\n";
  // For whole numbers, > 0x80 and < 0xA0 is the same range as 0x81..0x9F, and the fault goes to
  // the line where the comparison starts. The branch-free form joins both ranges: XOR with 0x20
  // turns them into 0xA1..0xBF and 0xC0..0xDC, and adding 0x5F modulo 256 moves these to 0..0x3B.
  // So 0x81 gives 0 and 0xFC gives 0x3B, both below 0x3C, while 0xFD gives 0x3C and is out.
  const std::vector<RuleCase> cases = {
      {"the home, asking callers, other ranges, comments and tests",
       {{"platform/text.h", home},
        {"engine/path_util.cpp", "bool L(unsigned char c) { return DaDor::Sjis_IsLeadByte(c); }\n"},
        {"script/scenario_encoding.cpp", "bool U(int b) { return b >= 0xE0 && b <= 0xEF; }\n"},
        {"lib/base/system.cpp", "bool G(int c) { return c >= 0x81 && c <= 0xFE; }\n"},
        {"media_objects/text_transcode.cpp", "// lead bytes 0x81..0x9F and 0xE0..0xFC\nint k = 0;\n"},
        {"lib/base/charcode.cpp", "const unsigned char kFirst[7] = {0, 0x00, 0xC0, 0xE0, 0xF0, 0xF8, 0xFC};\n"},
        {"tests/platform/text_test.cpp", "bool T(int c) { return c >= 0x81 && c <= 0x9F; }\n"}},
       nullptr},
      {"the first range again",
       {{"platform/text.h", home},
        {"engine/text_scan.cpp", "int n = 1;\nbool L(int c) { return c >= 0x81 && c <= 0x9F; }\n"}},
       "engine/text_scan.cpp:2: writes out the Shift-JIS lead-byte range 0x81..0x9F"},
      {"the second range alone, the bound first, in a tool",
       {{"tools/gen/tables.cpp", "bool L(unsigned b) { return 0xE0 <= b && b <= 0xFC; }\n"}},
       "tools/gen/tables.cpp:1: writes out the Shift-JIS lead-byte range 0xE0..0xFC"},
      {"a range over two lines, written with other bounds",
       {{"lib/base/archive.cpp", "bool lead = codePage == 932 ? (p[0] > 0x80 &&\n    p[0] < 0xA0) : false;\n"}},
       "lib/base/archive.cpp:1: writes out the Shift-JIS lead-byte range 0x81..0x9F"},
      {"the branch-free form",
       {{"lib/base/charcode_internal.h",
         "inline bool L(unsigned b) { return ((b ^ 0x20u) + 0x5Fu) % 256u < 0x3Cu; }\n"}},
       "lib/base/charcode_internal.h:1: writes out the Shift-JIS lead-byte rule"},
  };
  namespace fs = std::filesystem;
  for (const RuleCase& c : cases) {
    SCOPED_TRACE(c.what);
    // A new tree for each row, so that no file of an earlier row can cause or hide a fault.
    zorbe_test::TempDir dir("rules");
    ASSERT_TRUE(dir.ok());
    for (const auto& [path, text] : c.files) {
      fs::create_directories((fs::path(dir.path()) / path).parent_path());
      dir.Write(path, text);
    }
    const std::string command = std::string("python3 ") + ZORBE_CHECK_RULES + " " + dir.path() + " 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    // Unlike the EXPECT checks below, a failed ASSERT leaves the whole test, so the remaining rows
    // do not run.
    ASSERT_NE(pipe, nullptr);
    std::string output;
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, pipe)) output += buffer;
    const int status = pclose(pipe);
    // An end by signal becomes -1, which matches neither expected status.
    const int code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    if (!c.fault) {
      EXPECT_EQ(code, 0) << output;
      continue;
    }
    EXPECT_EQ(code, 1) << output;
    EXPECT_NE(output.find(c.fault), std::string::npos) << output;
  }
}

TEST(CheckRules, TheLibrarysSwitchesAreReadOnlyByItsOptions) {
  // Holds both NO_DIRECT names, one read by getenv and one through a helper, but not
  // ZORBE_TEST_DATA. In the rows a plain ScopedEnv on ZORBE_GL2_NO_DIRECT is a fault, while one on
  // ZORBE_TEST_DATA passes.
  const std::string home =
      "LibraryOptions Read() {\n  o.gl3NoDirect = std::getenv(\"ZORBE_GL3_NO_DIRECT\");\n"
      "  o.gl2NoDirect = set(\"ZORBE_GL2_NO_DIRECT\");\n}\n";
  const std::vector<RuleCase> cases = {
      {"the home, other variables, comments, and tests, tools and benches of their own",
       {{"lib/base/library_options.cpp", home},
        {"platform/posix/fs_posix.cpp", "const char* h = std::getenv(\"HOME\");\n"},
        {"lib/base/log.cpp", "// ZORBE_LOG_STDERR: once was std::getenv(\"ZORBE_LOG_STDERR\")\nint k = 0;\n"},
        {"engine/frame_record.cpp", "const char* v = std::getenv(name);  // \"ZORBE_DRAW_EVERY_FRAME\"\n"},
        {"tests/support/golden_image.cpp", "const char* d = std::getenv(\"ZORBE_TEST_DATA\");\n"},
        {"bench/bench_smoke.h", "const char* v = std::getenv(\"ZORBE_BENCH_SMOKE\");\n"},
        {"tools/pack.cpp", "const char* v = getenv(\"ZORBE_PACK_LEVEL\");\n"},
        {"tests/lib_graphics_gl3/direct_test.cpp",
         "ScopedLibrarySwitch path{\"ZORBE_GL3_NO_DIRECT\", \"1\"};\nScopedEnv data{\"ZORBE_TEST_DATA\", dir};\n"
         "ScopedEnv driver{\"SDL_VIDEODRIVER\", \"offscreen\"};  // not ScopedEnv(\"ZORBE_GL2_NO_DIRECT\")\n"}},
       nullptr},
      {"a test that sets a library switch the library will not read again",
       {{"lib/base/library_options.cpp", home},
        {"tests/lib_graphics_gl2/present_test.cpp",
         "int n = 1;\n  ScopedEnv path{\"ZORBE_GL2_NO_DIRECT\", row.direct ? nullptr : \"1\"};\n"}},
       "tests/lib_graphics_gl2/present_test.cpp:2: sets the library switch ZORBE_GL2_NO_DIRECT with a plain ScopedEnv"},
      {"a back end reading its own switch",
       {{"lib/base/library_options.cpp", home},
        {"lib/graphics/backends/gl3/gl3_backend.cpp",
         "int n = 1;\nbool d = !std::getenv(\"ZORBE_GL3_NO_DIRECT\") && usable;\n"}},
       "lib/graphics/backends/gl3/gl3_backend.cpp:2: reads a ZORBE_ switch of the environment"},
      {"the platform, without std::, the name on the next line",
       {{"platform/sdl/gpu_sdl.cpp", "static const bool swapsOnly = getenv(\n    \"ZORBE_GL_NO_PART_PRESENT\");\n"}},
       "platform/sdl/gpu_sdl.cpp:1: reads a ZORBE_ switch of the environment"},
      {"the engine through SDL's getenv",
       {{"app/main.cpp", "if (SDL_getenv(\"ZORBE_EXIT_AFTER_FRAMES\")) return 0;\n"}},
       "app/main.cpp:1: reads a ZORBE_ switch of the environment"},
      {"names read through the one reader, other names through a variable, a switch named in a comment",
       {{"lib/base/library_options.cpp", home},
        {"engine/frame_record.cpp",
         "bool On(const char* n) { return Switch_IsOn(Switch_Value(n)); }\nbool d = On(\"ZORBE_DRAW_HIDDEN\");\n"},
        {"lib/base/player_text.cpp", "for (const char* name : {\"LC_ALL\", \"LANG\"}) v = std::getenv(name);\n"},
        {"platform/sdl/gpu_sdl.cpp",
         "const char* v = getenv(SDL_HINT_VIDEO_X11_WINDOW_VISUALID);  // not \"ZORBE_GL3_NO_DIRECT\"\n"}},
       nullptr},
      {"a switch handed to a helper that reads it",
       {{"lib/base/library_options.cpp", home},
        {"engine/frame_record.cpp",
         "const auto on = [](const char* name) {\n  const char* v = std::getenv(name);\n  return v && *v == '1';\n};\n"
         "bool d = on(\"ZORBE_DRAW_HIDDEN\");\n"}},
       "engine/frame_record.cpp:2: reads a ZORBE_ switch of the environment through the name name"},
      {"a switch's name held in a constant of another source",
       {{"lib/base/library_options.cpp", home},
        {"lib/graphics/switches.h", "constexpr char kNoDirect[] = \"ZORBE_GL3_NO_DIRECT\";\n"},
        {"lib/graphics/backends/gl3/gl3_backend.cpp", "int n = 1;\nbool d = getenv(kNoDirect) != nullptr;\n"}},
       "lib/graphics/backends/gl3/gl3_backend.cpp:2: reads a ZORBE_ switch of the environment through the name "
       "kNoDirect"},
  };
  for (const RuleCase& c : cases) {
    // Adds the row's description to every failure below, which the messages themselves leave out.
    SCOPED_TRACE(c.what);
    const zorbe_test::CheckRun run = zorbe_test::RunCheckOnTree(ZORBE_CHECK_RULES, "switches", c.files);
    if (!c.fault) {
      EXPECT_EQ(run.status, 0) << run.output;
      continue;
    }
    EXPECT_EQ(run.status, 1) << run.output;
    // Checked besides the status because a script that breaks off with an uncaught exception also
    // exits with 1.
    EXPECT_NE(run.output.find(c.fault), std::string::npos) << run.output;
  }
}

}  // namespace
