// The X11 look-up check on small trees made here: each case writes a few
// sources into a fresh tree and runs tools/check-x11-calls over it.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/check_tree.h"

namespace {

using X11Check = zorbe_test::CheckRun;

// Gives small trees to the script named by ZORBE_CHECK_X11_CALLS and checks that libX11 may be
// named in the program's code only in platform/sdl/x11_calls.cpp. CheckX11Tree ties that script to
// the shared runner, and the test compares the status and output it returns with each row of a
// table.
X11Check CheckX11Tree(const std::vector<std::pair<std::string, std::string>>& files) {
  return zorbe_test::RunCheckOnTree(ZORBE_CHECK_X11_CALLS, "x11calls", files);
}

struct X11Case {
  const char* what;
  std::vector<std::pair<std::string, std::string>> files;
  const char* fault;  // a part of the fault line; null: the tree passes
};

TEST(CheckX11Calls, OnlyTheTableOpensTheXLibrary) {
  const std::vector<X11Case> cases = {
      {"the table opens it",
       {{"platform/sdl/x11_calls.cpp", "void* l = ::dlopen(\"libX11.so.6\", RTLD_NOW | RTLD_NOLOAD);\n"}},
       nullptr},
      {"another platform source opens it",
       {{"platform/sdl/display_loss_x11.cpp", "int a;\nvoid* x11 = dlopen(\"libX11.so.6\", RTLD_NOW);\n"}},
       "platform/sdl/display_loss_x11.cpp:2: opens libX11"},
      {"the name kept in a constant first",
       {{"platform/sdl/gpu_sdl.cpp", "constexpr char kLib[] = \"libX11.so\";\nvoid* h = dlopen(kLib, 0);\n"}},
       "platform/sdl/gpu_sdl.cpp:1: opens libX11"},
      {"a library folder opens it",
       {{"lib/base/window.cpp", "void F() {\n  auto* h = dlopen(\n      \"libX11.so.6\", RTLD_LAZY);\n}\n"}},
       "lib/base/window.cpp:3: opens libX11"},
      {"its xcb bridge too", {{"engine/x.cpp", "void* h = dlopen(\"libX11-xcb.so.1\", 0);\n"}}, "engine/x.cpp:1"},
      {"comments and other libraries are no look-up",
       {{"platform/sdl/gl_visual_x11.cpp",
         "// SDL loads \"libX11.so.6\" itself\n/* dlopen(\"libX11.so.6\")\n */\nvoid* h = dlopen(\"libXext.so.6\", "
         "0);\n"}},
       nullptr},
      {"a string that only looks like a comment",
       {{"platform/sdl/x11_window_picture.cpp", "const char* s = \"// libX11\";\nvoid* h = dlopen(s, 0);\n"}},
       "platform/sdl/x11_window_picture.cpp:1"},
      {"tests, benches and tools may load it",
       {{"tests/e2e/e2e_harness.h", "x11 = dlopen(\"libX11.so.6\", RTLD_NOW);\n"},
        {"bench/b.cpp", "dlopen(\"libX11.so.6\", RTLD_NOW);\n"},
        {"tools/t.cpp", "dlopen(\"libX11.so.6\", RTLD_NOW);\n"}},
       nullptr},
  };
  for (const X11Case& c : cases) {
    SCOPED_TRACE(c.what);
    const X11Check r = CheckX11Tree(c.files);
    // Rows that should pass stop here, as there is no text to search for and find must not get a
    // null pointer.
    if (!c.fault) {
      EXPECT_EQ(r.status, 0) << r.output;
      continue;
    }
    EXPECT_EQ(r.status, 1) << r.output;
    EXPECT_NE(r.output.find(c.fault), std::string::npos) << r.output;
  }
}

}  // namespace
