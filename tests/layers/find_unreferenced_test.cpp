// The finder of functions nothing names, on small trees made here: each case
// compiles a few sources as the build lays out its objects (a library of the
// program under CMakeFiles/zorbe_<name>.dir, a test program's under
// tests/CMakeFiles) and runs tools/find-unreferenced with --fail over them.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/check_tree.h"
#include "tests/support/temp_dir.h"

namespace {

struct ObjectSource {
  std::string object;  // its path under the tree, as the build names it
  std::string text;
};

struct UnreferencedCase {
  const char* what;
  std::vector<ObjectSource> objects;
  std::string keep;   // the keep list's lines
  const char* found;  // a part of the output; null: none needed
  int status;         // the finder's exit status
};

TEST(FindUnreferenced, FailsOnAFunctionNothingNamesAndOnAStaleKeepLine) {
  const ObjectSource library = {"CMakeFiles/zorbe_demo.dir/demo.cpp.o",
                                "int Helper(int v) { return v + 1; }\n"
                                "int Used(int v) { return Helper(v); }\n"
                                "struct Shape { virtual ~Shape(); virtual int Sides() const; };\n"
                                "Shape::~Shape() {}\nint Shape::Sides() const { return 3; }\n"
                                "Shape* MakeShape() { return new Shape; }\n"
                                "int (*Pick())(int) { return &Helper; }\n"};
  const ObjectSource caller = {"tests/CMakeFiles/test_demo.dir/demo_test.cpp.o",
                               "int Used(int);\nstruct Shape;\nShape* MakeShape();\nint (*Pick())(int);\n"
                               "int main() { return Used(1) + (MakeShape() != nullptr) + Pick()(2); }\n"};
  const ObjectSource forgotten = {"CMakeFiles/zorbe_other.dir/other.cpp.o", "int Forgotten() { return 7; }\n"};
  const ObjectSource testHelper = {"tests/CMakeFiles/zorbe_test_helper.dir/helper.cpp.o",
                                   "extern \"C\" int zorbe_loaded_by_name() { return 1; }\n"};
  const std::vector<UnreferencedCase> cases = {
      {"called, through a vtable, by address, a test helper's", {library, caller, testHelper}, "", nullptr, 0},
      {"a function nothing names", {library, caller, forgotten}, "", "Forgotten()\tzorbe_other", 1},
      {"kept with its reason",
       {library, caller, forgotten},
       "Forgotten # the reason\n",
       "kept: Forgotten()\tzorbe_other\t# the reason",
       0},
      {"a keep line whose function went",
       {library, caller},
       "Forgotten # the reason\n",
       "stale keep line: Forgotten",
       1},
  };
  namespace fs = std::filesystem;
  for (const UnreferencedCase& c : cases) {
    SCOPED_TRACE(c.what);
    zorbe_test::TempDir tree("unreferenced");
    ASSERT_TRUE(tree.ok());
    for (const ObjectSource& o : c.objects) {
      const fs::path object = fs::path(tree.path()) / o.object;
      fs::create_directories(object.parent_path());
      const std::string source = object.string() + ".cpp";
      ASSERT_TRUE(tree.Write(fs::relative(source, tree.path()).string(), o.text));
      const zorbe_test::CheckRun built =
          zorbe_test::RunCommand(std::string(ZORBE_CXX) + " -std=c++20 -O0 -c " + source + " -o " + object.string());
      ASSERT_EQ(built.status, 0) << built.output;
    }
    ASSERT_TRUE(tree.Write("keep.txt", c.keep));
    const zorbe_test::CheckRun run =
        zorbe_test::RunCommand(std::string("python3 ") + ZORBE_FIND_UNREFERENCED + " " + tree.path() + " --keep " +
                               tree.file("keep.txt") + " --fail");
    EXPECT_EQ(run.status, c.status) << run.output;
    if (c.found) {
      EXPECT_NE(run.output.find(c.found), std::string::npos) << run.output;
    }
  }
}

}  // namespace
