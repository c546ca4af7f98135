// The layer check on small trees made here: each case writes a few sources
// into a fresh tree and runs tools/check-layers over it.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/temp_dir.h"

namespace {

// Builds small source trees on disk, runs the script named by ZORBE_CHECK_LAYERS over each one and
// compares its exit status and output with a table row. CheckTree does this for both tests: it
// turns lists of includes into files, starts python3 through a shell and returns what came back as
// a Result. The first test covers which folder may include which, the second covers include
// circles within a folder and also supplies a list of known ones. A row without a fault expects
// status 0; a row with one expects status 1 and that text somewhere in the output.
struct Result {
  int status = -1;
  std::string output;
};

// Writes each (path, includes) as a source that includes those headers (and
// every included header that is not written otherwise as an empty file), then
// runs the check over the tree; `circles`, when given, is the tree's list of
// known include circles.
Result CheckTree(const std::vector<std::pair<std::string, std::vector<std::string>>>& files,
                 const char* circles = nullptr) {
  zorbe_test::TempDir dir("layers");
  Result r;
  // A tree or pipe that could not be made returns the untouched Result. Its status of -1 is
  // neither 0 nor 1, so the row fails at its status check in either test instead of passing
  // unnoticed.
  if (!dir.ok()) return r;
  namespace fs = std::filesystem;
  auto write = [&](const std::string& path, const std::string& text) {
    const fs::path full = fs::path(dir.path()) / path;
    // Makes all missing parents and accepts folders that are already there, so a row may put
    // several files in one folder.
    fs::create_directories(full.parent_path());
    dir.Write(path, text);
  };
  // Empty headers come first and the listed files second, because a path can be both:
  // lib/image/dib.h is included by one file and listed with an include of its own. Its listed text
  // then has to replace the placeholder.
  for (const auto& [path, included] : files)
    for (const std::string& header : included)
      if (!fs::exists(fs::path(dir.path()) / header)) write(header, "#pragma once\n");
  for (const auto& [path, included] : files) {
    std::string text = "// made by the test\n";
    for (const std::string& header : included) text += "#include \"" + header + "\"\n";
    write(path, text);
  }
  if (circles) write("tools/include-circles.txt", circles);
  // popen reads only standard output, so standard error is folded in; a Python traceback then
  // shows up in the message of the failed expectation.
  const std::string command = std::string("python3 ") + ZORBE_CHECK_LAYERS + " " + dir.path() + " 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return r;
  char buffer[512];
  while (std::fgets(buffer, sizeof buffer, pipe)) r.output += buffer;
  // pclose waits for the script and gives a wait status, not the exit code, so the code has to be
  // taken out with WEXITSTATUS. A script ended by a signal has no exit code and counts as -1.
  const int status = pclose(pipe);
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

// The files are given in the form CheckTree takes, a path with the headers it includes; headers
// that are only included need no entry of their own.
struct Case {
  const char* what;
  std::vector<std::pair<std::string, std::vector<std::string>>> files;
  const char* fault;  // a part of the fault line; null: the tree passes
};

TEST(CheckLayers, RanksEveryFolderAndTheGraphicsBackEnds) {
  // A back end's rank does not follow from its path: lib/graphics/backends/gl lies above
  // lib/graphics, which may not include it, but below lib/font, which may. A suite takes the rank
  // of the layer its folder names, with underscores for slashes, so tests/lib_graphics_backends_gl
  // may include the gl back end while tests/lib_graphics may not. In the last row the helper
  // itself includes screens, yet the fault is expected at the adv suite that includes the helper.
  const std::vector<Case> cases = {
      {"each folder includes its own and lower layers",
       {{"engine/main.cpp", {"engine/main.h", "lib/base/log.h", "lib/graphics/graph.h"}},
        {"app/main.cpp", {"screens/s.h", "adv/a.h", "script/k.h", "media_objects/m.h", "engine/main.h"}},
        {"lib/base/log.cpp", {"platform/clock.h"}}},
       nullptr},
      {"the engine includes the media objects",
       {{"engine/main.cpp", {"media_objects/sprite.h"}}},
       "engine/main.cpp:2: includes media_objects/sprite.h from a higher layer (media_objects)"},
      {"adv includes screens", {{"adv/menu.cpp", {"screens/button.h"}}}, "from a higher layer (screens)"},
      {"the interpreter includes adv", {{"script/run.cpp", {"adv/layer.h"}}}, "from a higher layer (adv)"},
      {"screens include the program", {{"screens/s.cpp", {"app/factory.h"}}}, "from a higher layer (app)"},
      {"the engine includes the platform", {{"engine/file.cpp", {"platform/fs.h"}}}, "only lib/ talks to platform/"},
      {"a back end includes the front end and its own folder",
       {{"lib/graphics/backends/gl/gl_device.cpp",
         {"lib/graphics/backends/gl/gl_device.h", "lib/graphics/backend.h", "lib/soft/draw_blend.h"}}},
       nullptr},
      {"the fonts and the model include a back end",
       {{"lib/font/font.cpp", {"lib/graphics/backends/gl/gl_device.h"}},
        {"lib/model/model.cpp", {"lib/graphics/backends/gl/gl_device.h"}}},
       nullptr},
      {"the front end includes a back end",
       {{"lib/graphics/device.cpp", {"lib/graphics/backends/gl/gl_device.h"}}},
       "from a higher layer (lib/graphics/backends/gl)"},
      {"a back end includes another",
       {{"lib/graphics/backends/gl/gl_device.cpp", {"lib/graphics/backends/vk/vk_device.h"}}},
       "from a folder of the same rank (lib/graphics/backends/vk)"},
      {"a back end includes the fonts",
       {{"lib/graphics/backends/gl/gl_text.cpp", {"lib/font/font.h"}}},
       "from a higher layer (lib/font)"},
      {"a suite includes its own layer",
       {{"tests/adv/layer_test.cpp", {"adv/layer.h", "script/k.h"}},
        {"tests/lib_graphics_backends_gl/device_test.cpp", {"lib/graphics/backends/gl/gl_device.h"}}},
       nullptr},
      {"an adv suite includes screens",
       {{"tests/adv/menu_test.cpp", {"screens/button.h"}}},
       "tests/adv/menu_test.cpp:2: includes screens/button.h from a higher layer (screens)"},
      {"the front end's suite includes a back end",
       {{"tests/lib_graphics/device_test.cpp", {"lib/graphics/backends/gl/gl_device.h"}}},
       "from a higher layer (lib/graphics/backends/gl)"},
      {"the back ends' GLSL folders are the front end's",
       {{"lib/graphics/draw2d.cpp", {"lib/graphics/backends/shaders/family.h"}},
        {"lib/graphics/backends/gl/gl_filters.cpp", {"lib/graphics/backends/shaders/filters/kinds.h"}}},
       nullptr},
      {"a suite and a tool include the encoder, a tool any layer",
       {{"tests/lib_sound/ogg_fixture.cpp", {"tools/encode/vorbis_encoder.h", "lib/sound/sound.h"}},
        {"tools/title_melody.cpp", {"tools/encode/vorbis_encoder.h", "app/main.h", "platform/fs.h"}}},
       nullptr},
      {"the sound library includes the encoder",
       {{"lib/sound/ogg.cpp", {"tools/encode/vorbis_encoder.h"}}},
       "lib/sound/ogg.cpp:2: includes tools/encode/vorbis_encoder.h; the program includes no tool"},
      {"the encoder includes the base library",
       {{"tools/encode/vorbis_encoder.cpp", {"lib/base/log.h"}}},
       "tools/encode/vorbis_encoder.cpp:2: includes lib/base/log.h; the encoder includes no layer of the program"},
      {"a suite includes a helper of a higher layer",
       {{"tests/support/screen_helper.h", {"screens/button.h"}},
        {"tests/adv/menu_test.cpp", {"tests/support/screen_helper.h"}}},
       "tests/adv/menu_test.cpp:2: includes tests/support/screen_helper.h"},
  };
  for (const Case& c : cases) {
    const Result r = CheckTree(c.files);
    // A null fault has to leave the loop body here, since std::string::find must not be given a
    // null pointer.
    if (!c.fault) {
      EXPECT_EQ(r.status, 0) << c.what << "\n" << r.output;
      continue;
    }
    EXPECT_EQ(r.status, 1) << c.what << "\n" << r.output;
    // Python also exits with 1 on an uncaught exception, so the status alone does not show that
    // the fault was found; the text does.
    EXPECT_NE(r.output.find(c.fault), std::string::npos) << c.what << "\n" << r.output;
  }
}

// Inside a folder, modules (a header and its source) that include each
// other form a circle: a new one fails, one listed as known passes, and one
// that grows past its listed members fails.
TEST(CheckLayers, IncludeCirclesInsideAFolderFailUnlessListed) {
  // The list and the fault vary independently: a known circle has a list and no fault, while one
  // that has grown past its list has both.
  struct CircleCase {
    const char* what;
    std::vector<std::pair<std::string, std::vector<std::string>>> files;
    const char* circles;  // the list file; null: none
    const char* fault;    // a part of the fault line; null: the tree passes
  };
  // a.cpp uses b, b.cpp uses a.
  const std::vector<std::pair<std::string, std::vector<std::string>>> pair = {
      {"engine/a.cpp", {"engine/a.h", "engine/b.h"}}, {"engine/b.cpp", {"engine/b.h", "engine/a.h"}}};
  // Works on a copy, so the two-file circle in pair stays as it is for the other rows that use it.
  auto with = [&pair](std::pair<std::string, std::vector<std::string>> more) {
    auto files = pair;
    files.push_back(std::move(more));
    return files;
  };
  // A module is a path without its extension, so circles can exist where no file includes itself
  // in a ring: dib.h includes base_image.h, and base_image.cpp includes dib.h. The known list may
  // name members in another order than the fault line and may hold # lines. In the grown circle a
  // uses b, b uses a and c, and c uses a; the list covers only a and b, so all three are reported.
  const std::vector<CircleCase> cases = {
      {"modules ordered top to bottom",
       {{"engine/a.cpp", {"engine/a.h", "engine/b.h"}},
        {"engine/b.cpp", {"engine/b.h", "engine/c.h"}},
        {"engine/c.h", {"engine/d.h"}}},
       nullptr,
       nullptr},
      {"two modules using each other", pair, nullptr, "engine: an include circle among engine/a engine/b"},
      {"a header and a source of another module",
       {{"lib/image/dib.h", {"lib/image/base_image.h"}}, {"lib/image/base_image.cpp", {"lib/image/dib.h"}}},
       nullptr,
       "lib/image: an include circle among lib/image/base_image lib/image/dib"},
      {"three modules round",
       {{"adv/a.cpp", {"adv/b.h"}}, {"adv/b.cpp", {"adv/c.h"}}, {"adv/c.cpp", {"adv/a.h"}}},
       nullptr,
       "adv: an include circle among adv/a adv/b adv/c"},
      {"a circle listed as known", pair, "# known\nengine/b engine/a\n", nullptr},
      {"a module that uses a known circle from outside", with({"engine/c.cpp", {"engine/a.h"}}), "engine/a engine/b\n",
       nullptr},
      {"a known circle that took in another module",
       {{"engine/a.cpp", {"engine/a.h", "engine/b.h"}},
        {"engine/b.cpp", {"engine/b.h", "engine/a.h", "engine/c.h"}},
        {"engine/c.cpp", {"engine/c.h", "engine/a.h"}}},
       "engine/a engine/b\n",
       "engine: an include circle among engine/a engine/b engine/c"},
      {"modules of a folder and of its sub-folder that use each other are no circle of one folder",
       {{"media_objects/skeleton/x.cpp", {"media_objects/skeleton/x.h", "media_objects/y.h"}},
        {"media_objects/y.cpp", {"media_objects/y.h", "media_objects/skeleton/x.h"}}},
       nullptr,
       nullptr},
  };
  for (const CircleCase& c : cases) {
    const Result r = CheckTree(c.files, c.circles);
    if (!c.fault) {
      EXPECT_EQ(r.status, 0) << c.what << "\n" << r.output;
      continue;
    }
    EXPECT_EQ(r.status, 1) << c.what << "\n" << r.output;
    // The expected texts name a circle's members in alphabetical order, whatever order the row
    // lists its files in.
    EXPECT_NE(r.output.find(c.fault), std::string::npos) << c.what << "\n" << r.output;
  }
}

}  // namespace
