// The filter-shader store's expansion: the built-in blocks of both dialects
// open, and a block that is not a packed archive is refused with nothing
// kept, after which the built-in block (decoded once already) comes back.
#include "lib/graphics/backends/gpu_filter_store.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "lib/base/archive_codec.h"
#include "lib/graphics/backends/gpu_filter_shaders.h"

namespace {

using namespace DaDor;

// `bytes` packed and written in the store's text encoding, NUL-terminated.
std::vector<char> Encoded(const std::string& bytes) {
  const std::vector<uint8_t> packed = Archive_Compress(bytes.data(), bytes.size());
  std::vector<char> text = Archive_Encode128Text(packed.data(), packed.size());
  text.push_back('\0');
  return text;
}

class GpuFilterStore : public ::testing::TestWithParam<GpuFxDialect> {
 protected:
  void TearDown() override { GpuFxStore_UseBlockForTest(GetParam(), nullptr); }
};

TEST_P(GpuFilterStore, TheBuiltInBlockOpensAndABlockThatIsNoArchiveIsRefused) {
  const GpuFxDialect dialect = GetParam();
  std::string text;
  ASSERT_EQ(GpuFxStore_Expand(dialect), 1);
  EXPECT_TRUE(GpuFxStore_IsExpanded(dialect));
  EXPECT_TRUE(GpuFxStore_Find(dialect, kGpuFxVertexFile, &text));
  EXPECT_NE(text.find("main"), std::string::npos);
  EXPECT_FALSE(GpuFxStore_Find(dialect, "Missing.glsl", &text));

  std::vector<char> outside = Encoded(std::string(256, 'a'));
  outside[outside.size() / 2] = '\x01';  // no character of the encoding
  std::vector<char> cut = Encoded(std::string(4096, 'b'));
  cut.resize(cut.size() / 2);
  cut.back() = '\0';
  struct Case {
    const char* what;
    std::vector<char> block;
  };
  Case cases[] = {
      {"a character outside the encoding", outside},
      {"a packed block cut short", cut},
      {"packed bytes that are no archive", Encoded("these bytes hold no archive header at all")},
      {"nothing", {'\0'}},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.what);
    GpuFxStore_UseBlockForTest(dialect, c.block.data());
    EXPECT_FALSE(GpuFxStore_IsExpanded(dialect)) << "a new block releases the old";
    EXPECT_EQ(GpuFxStore_Expand(dialect), 0);
    EXPECT_FALSE(GpuFxStore_IsExpanded(dialect));
    EXPECT_FALSE(GpuFxStore_Find(dialect, kGpuFxVertexFile, &text));
  }
  // The built-in block was decoded in place once: it opens again as it is.
  GpuFxStore_UseBlockForTest(dialect, nullptr);
  ASSERT_EQ(GpuFxStore_Expand(dialect), 1);
  EXPECT_TRUE(GpuFxStore_Find(dialect, kGpuFxVertexFile, &text));
  GpuFxStore_Release(dialect);
  EXPECT_FALSE(GpuFxStore_IsExpanded(dialect));
}

INSTANTIATE_TEST_SUITE_P(Dialects, GpuFilterStore, ::testing::Values(GpuFxDialect::Glsl330, GpuFxDialect::Glsl120),
                         [](const auto& info) { return info.param == GpuFxDialect::Glsl330 ? "Glsl330" : "Glsl120"; });

}  // namespace
