// The GL 3.3 back end's packed shader store: the block layout the build
// writes (size table, codes back to back, empty slots), what the built-in
// store holds, and that a store which cannot expand or lacks a base shader
// fails the device's start with nothing left alive.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "lib/base/archive_codec.h"
#include "lib/graphics/backends/gl3/gl3_shader_store.h"
#include "lib/graphics/backends/gl3/gl3_shaders.h"
#include "tests/lib_graphics_gl3/gl3_fixture.h"

namespace zorbe_test {
namespace {

using DaDor::Gl3ShaderCode;

// A base block of the given codes ("" leaves a slot empty).
std::vector<uint8_t> BlockOf(const std::vector<std::string>& codes) {
  // The table comes first, two bytes a slot with the low byte leading, then the codes with no
  // separators. BlockOf({"vertex", ""}) gives 06 00 00 00 and the six letters. A size has only 16
  // bits, so a code must stay below 65536 bytes.
  std::vector<uint8_t> b;
  for (const std::string& c : codes) {
    b.push_back(static_cast<uint8_t>(c.size() & 0xFF));
    b.push_back(static_cast<uint8_t>(c.size() >> 8));
  }
  for (const std::string& c : codes) b.insert(b.end(), c.begin(), c.end());
  return b;
}

// A block as the build keeps it: compressed and in the text encoding.
std::vector<char> Encoded(const std::vector<uint8_t>& block) {
  const std::vector<uint8_t> packed = DaDor::Archive_Compress(block.data(), block.size());
  std::vector<char> text = DaDor::Archive_Encode128Text(packed.data(), packed.size());
  // UseBlocksForTest is handed a bare pointer with no length, so the text has to carry its own
  // end.
  text.push_back('\0');
  return text;
}

// Copies the bytes, so the string stays valid after the store is released; a slot with no code
// reads as the empty string.
std::string Text(const Gl3ShaderCode& c) { return c.code ? std::string(c.code, c.size) : std::string(); }

TEST(Gl3ShaderStoreBlock, SplitsTheTableIntoSlotsAndRefusesWhatRunsPastTheBlock) {
  // Four sizes take 8 bytes and the codes 6 + 12, so the whole block is 26 bytes. The damaged rows
  // below are measured against that.
  const std::vector<uint8_t> good = BlockOf({"vertex", "", "fragment one", ""});
  struct Row {
    const char* what;
    std::vector<uint8_t> block;
    int result;
  };
  std::vector<uint8_t> longCode = good;
  longCode[2] = 0xFF;  // slot 1 claims 255 bytes
  // 23 bytes remain, while slot 2's code still ends at 8 + 6 + 12 = 26.
  std::vector<uint8_t> cut(good.begin(), good.end() - 3);
  // Five bytes cannot hold the 8-byte table of four slots.
  const std::vector<uint8_t> shortTable(good.begin(), good.begin() + 5);
  const Row rows[] = {
      {"whole block", good, 0},
      {"a code running past the end", longCode, -1},
      {"the last code cut short", cut, -1},
      {"a table cut short", shortTable, -1},
      {"no bytes", {}, -1},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    Gl3ShaderCode slots[4];
    EXPECT_EQ(DaDor::Gl3ShaderStore_SplitBlock(r.block.data(), r.block.size(), 4, slots), r.result);
    if (r.result == 0) {
      EXPECT_EQ(Text(slots[0]), "vertex");
      EXPECT_EQ(slots[1].code, nullptr) << "a size of 0 leaves the slot empty";
      EXPECT_EQ(Text(slots[2]), "fragment one");
      EXPECT_EQ(slots[3].code, nullptr);
    } else {
      // This covers slot 0 too, whose own six bytes are in range in the row with the long code: a
      // refusal must not leave the slots before the bad one filled.
      for (const Gl3ShaderCode& s : slots) EXPECT_EQ(s.code, nullptr) << "a refused block leaves every slot empty";
    }
  }
}

TEST(Gl3ShaderStoreBlock, TheBuiltInStoreHoldsEveryShaderTheSelectionCanAskFor) {
  ASSERT_EQ(DaDor::Gl3ShaderStore_Expand(), 1);
  EXPECT_EQ(DaDor::Gl3ShaderStore_Expand(), 1) << "a second expansion finds it done";
  // rfind with position 0 can match only at the start, so this is a starts-with check.
  EXPECT_EQ(Text(DaDor::Gl3ShaderStore_Slot(DaDor::kGl3BaseSlotVertex2D)).rfind("#version 330 core", 0), 0u);
  int used = 0;
  for (int i = 0; i < DaDor::kGpuFragmentShaderCount; ++i) {
    SCOPED_TRACE(i);
    const std::string code = Text(DaDor::Gl3ShaderStore_Slot(DaDor::kGl3BaseSlotFragment0 + i));
    if (DaDor::GpuFragmentIndexUsed(i)) {
      ++used;
      EXPECT_EQ(code, DaDor::Gl3Shader_FragmentSource(i)) << "the slot is the family with the index's switches";
    } else {
      EXPECT_TRUE(code.empty());
    }
  }
  // 6 + 36 + 18 = 60 indices in use; the count catches a change to GpuFragmentIndexUsed that the
  // loop, which relies on it, would follow without failing.
  EXPECT_EQ(used, 3 * 2 + 3 * 4 * 3 + 3 * 3 * 2)
      << "3 untextured types, with and without the alpha test; textured: 3 types, 4 alpha pairs, 3 blend graphs; "
         "premultiplied with trans: 3 x 3, with and without the alpha test";
  for (const char* name : {DaDor::kGl3ShaderDraw2DVertex, DaDor::kGl3ShaderDraw2DFamily, DaDor::kGl3ShaderCopyVertex,
                           DaDor::kGl3ShaderCopyFragment}) {
    std::string text;
    EXPECT_TRUE(DaDor::Gl3ShaderStore_Find(name, &text)) << name;
    EXPECT_NE(text.find("void main()"), std::string::npos) << name;
  }
  std::string vertex;
  ASSERT_TRUE(DaDor::Gl3ShaderStore_Find(DaDor::kGl3ShaderDraw2DVertex, &vertex));
  // The lookup by name and the lookup by slot must reach the same text.
  EXPECT_EQ(vertex, Text(DaDor::Gl3ShaderStore_Slot(DaDor::kGl3BaseSlotVertex2D)));
  std::string none;
  EXPECT_FALSE(DaDor::Gl3ShaderStore_Find("Missing.pso", &none));
  // One release undoes both expansions above: they are not counted.
  DaDor::Gl3ShaderStore_Release();
  EXPECT_EQ(DaDor::Gl3ShaderStore_IsExpanded(), 0);
  EXPECT_EQ(DaDor::Gl3ShaderStore_Slot(DaDor::kGl3BaseSlotVertex2D).code, nullptr);
  ASSERT_EQ(DaDor::Gl3ShaderStore_Expand(), 1) << "the texts decoded once expand again";
  DaDor::Gl3ShaderStore_Release();
}

// The device's start on a store other than the built-in one.
class Gl3ShaderStoreStartTest : public Gl3DeviceTest {
 protected:
  void TearDown() override {
    // The override points at a text local to the test body, which is gone by now, so it is dropped
    // before the base class tears down.
    DaDor::Gl3ShaderStore_UseBlocksForTest(nullptr, nullptr);
    Gl3DeviceTest::TearDown();
  }
  // The built-in base block's codes with some slots emptied.
  static std::vector<std::string> BuiltInCodes() {
    EXPECT_EQ(DaDor::Gl3ShaderStore_Expand(), 1);
    std::vector<std::string> codes;
    for (int i = 0; i < DaDor::kGl3BaseSlotCount; ++i) codes.push_back(Text(DaDor::Gl3ShaderStore_Slot(i)));
    // An expanded store counts as done, so it is released here; otherwise a later start could keep
    // these codes and not read the row's block.
    DaDor::Gl3ShaderStore_Release();
    return codes;
  }
};

TEST_F(Gl3ShaderStoreStartTest, AStoreThatCannotExpandOrLacksABaseShaderFailsTheStart) {
  const std::vector<std::string> codes = BuiltInCodes();
  struct Row {
    const char* what;
    std::vector<char> base;
    bool starts;
    bool rareMade;
  };
  std::vector<char> corrupt = Encoded(BlockOf(codes));
  corrupt[corrupt.size() / 2] = '\x01';  // outside the encoding's characters
  // A cleared code becomes a size of 0 in a table of unchanged length, so these three blocks are
  // still well formed and differ only in the slot they lack.
  std::vector<std::string> noVertex = codes, noBase = codes, noRare = codes;
  noVertex[DaDor::kGl3BaseSlotVertex2D].clear();
  noBase[DaDor::kGl3BaseSlotFragment0].clear();
  // A textured index of type 2 with the alpha test; the start makes only the vertex shader and the
  // plain untextured and textured ones, so nothing asks for it until the check below.
  const int rare = DaDor::kGpuFsTextured | (2 << DaDor::kGpuFsTypeShift) | DaDor::kGpuFsAlphaTest;
  noRare[static_cast<size_t>(DaDor::kGl3BaseSlotFragment0 + rare)].clear();
  std::vector<uint8_t> truncated = BlockOf(codes);
  // The cut is made before packing, so the text still decodes and decompresses, and it is the
  // split that finds the last code running past the end.
  truncated.resize(truncated.size() - 10);
  const Row rows[] = {
      {"the built-in codes repacked", Encoded(BlockOf(codes)), true, true},
      {"a character outside the encoding", corrupt, false, false},
      {"the block cut short", Encoded(truncated), false, false},
      {"no 2D vertex shader", Encoded(BlockOf(noVertex)), false, false},
      {"no untextured base shader", Encoded(BlockOf(noBase)), false, false},
      {"an empty slot the start does not need", Encoded(BlockOf(noRare)), true, false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    // A writable copy for each row, since the rows are const. It must outlive the EndDevice call
    // below, because the store is given only its address.
    std::vector<char> text = r.base;
    DaDor::Gl3ShaderStore_UseBlocksForTest(text.data(), nullptr);
    DaDor::GraphicsDeviceCaps caps{};
    const int started = backend->StartDevice(StartOf(320, 240), &caps);
    EXPECT_EQ(started, r.starts ? 0 : -1);
    EXPECT_EQ(backend->IsReady(), r.starts ? 1 : 0);
    if (r.starts) {
      EXPECT_NE(DaDor::Gl3Backend_BaseShaders()->Fragment(DaDor::kGpuFsTextured), 0u);
      // Asking for the index is what makes its shader, so an empty slot shows up here as a 0 name
      // and not as a failed start.
      EXPECT_EQ(DaDor::Gl3Backend_BaseShaders()->Fragment(rare) != 0, r.rareMade) << "an empty slot makes no shader";
    }
    // Called after a failed start as well, so the two checks below hold for every row.
    backend->EndDevice();
    EXPECT_EQ(DaDor::Gl3Api_TotalCount(), 0);
    EXPECT_EQ(DaDor::Gl3ShaderStore_IsExpanded(), 0) << "the end frees the store";
  }
}

// Every index the shader choice can give compiles on GL 3.3: the GPU back
// ends' one 2D body behind gl3's prelude, its switches after the #version.
TEST_F(Gl3DeviceTest, EveryShaderOfThe2DFamilyCompiles) {
  DaDor::GraphicsDeviceCaps caps{};
  ASSERT_EQ(backend->StartDevice(StartOf(64, 64), &caps), 0);
  for (int index = 0; index < DaDor::kGpuFragmentShaderCount; ++index) {
    // Unused indices have empty slots in the built-in store, so there is no shader to expect for
    // them.
    if (!DaDor::GpuFragmentIndexUsed(index)) continue;
    SCOPED_TRACE(index);
    EXPECT_NE(DaDor::Gl3Backend_BaseShaders()->Fragment(index), 0u);
    const std::string source = DaDor::Gl3Shader_FragmentSource(index);
    // GLSL wants #version ahead of everything but comments and blanks, so the switches can only
    // follow it.
    EXPECT_EQ(source.rfind("#version 330 core\n#define TEXTURED ", 0), 0u);
    EXPECT_NE(source.find("FRAGMENT_COLOR = c;"), std::string::npos);
  }
  backend->EndDevice();
  EXPECT_EQ(DaDor::Gl3Api_TotalCount(), 0);
}

}  // namespace
}  // namespace zorbe_test
