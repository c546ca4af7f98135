// The GL 2.1 back end's device copies of vertex and index buffer handles:
// made on the first upload from the main-memory copy, written by range,
// made again from that copy after a reset, released with the handle and at
// the end.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "lib/base/handle.h"
#include "lib/base/log.h"
#include "lib/graphics/device.h"
#include "lib/graphics/vertex_buffer.h"
#include "tests/lib_graphics_gl2/gl2_fixture.h"
#include "tests/support/kept_log.h"

namespace zorbe_test {
namespace {

using namespace DaDor;

class Gl2BufferHandleTest : public KeptLogTest<Gl2LibraryTest> {};

std::vector<uint32_t> DeviceBufferWords(const GraphBufferRecord* b) {
  std::vector<uint32_t> out(static_cast<size_t>(b->elementCount * b->elementSize) / sizeof(uint32_t));
  glBindBuffer(GL_ARRAY_BUFFER, static_cast<GLuint>(reinterpret_cast<uintptr_t>(b->deviceBuffer)));
  glGetBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(out.size() * sizeof(uint32_t)), out.data());
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  return out;
}

int SetData(int type, int first, const void* data, int count, int handle) {
  return type == kHandleTypeVertexBuffer ? VertexBuffer_SetData(first, data, count, handle)
                                         : IndexBuffer_SetData(first, data, count, handle);
}

struct BufferKind {
  const char* name;
  int type;
  int elementType;
  bool onDevice;  // whether the device keeps a copy
  const char16_t* failure;
};

const BufferKind kBufferKinds[] = {
    {"vertices of type 0", kHandleTypeVertexBuffer, 0, true, u"頂点バッファの作成に失敗しました\n"},
    {"vertices of type 1", kHandleTypeVertexBuffer, 1, true, u"頂点バッファの作成に失敗しました\n"},
    {"vertices of type 2", kHandleTypeVertexBuffer, 2, false, nullptr},
    {"16-bit indices", kHandleTypeIndexBuffer, 0, true, u"インデックスバッファの作成に失敗しました\n"},
    {"32-bit indices", kHandleTypeIndexBuffer, 1, true, u"インデックスバッファの作成に失敗しました\n"},
};

TEST_F(Gl2BufferHandleTest, ABufferHandleHasItsDataOnTheDeviceAcrossAReset) {
  Start(320, 240);
  for (const BufferKind& kind : kBufferKinds) {
    SCOPED_TRACE(kind.name);
    const int buffers = Gl2Api_Count(Gl2Kind::Buffer);
    const int h = GraphBuffer_Create(kind.type, kind.elementType, 4, 12);
    ASSERT_GE(h, 0);
    const uint32_t five[5] = {1, 2, 3, 4, 5};
    EXPECT_EQ(SetData(kind.type, 10, five, 5, h), -1);  // past the end
    EXPECT_EQ(SetData(kind.type, -1, five, 1, h), -1);
    EXPECT_EQ(Gl2Api_Count(Gl2Kind::Buffer), buffers);
    ASSERT_EQ(SetData(kind.type, 7, five, 5, h), 0);
    const std::vector<uint32_t> expected = {0, 0, 0, 0, 0, 0, 0, 1, 2, 3, 4, 5};
    GraphBufferRecord* b = GraphBuffer_GetRecord(kind.type, h);
    ASSERT_NE(b, nullptr);
    if (!kind.onDevice) {
      EXPECT_EQ(b->deviceBuffer, nullptr);
      EXPECT_EQ(Gl2Api_Count(Gl2Kind::Buffer), buffers);
      EXPECT_EQ(std::vector<uint32_t>(static_cast<uint32_t*>(b->data), static_cast<uint32_t*>(b->data) + 12), expected);
      ASSERT_EQ(Handle_Delete(h), 0);
      continue;
    }
    EXPECT_EQ(Gl2Api_Count(Gl2Kind::Buffer), buffers + 1);
    ASSERT_NE(b->deviceBuffer, nullptr);
    EXPECT_EQ(DeviceBufferWords(b), expected);

    // A new device: the copy is made again from main memory without the
    // program uploading anything.
    ASSERT_EQ(GraphicsDevice_ResetDevice(0, -1, -1, -1, -1), 0);
    b = GraphBuffer_GetRecord(kind.type, h);
    ASSERT_NE(b->deviceBuffer, nullptr);
    EXPECT_EQ(DeviceBufferWords(b), expected);
    const uint32_t nine = 9;
    ASSERT_EQ(SetData(kind.type, 0, &nine, 1, h), 0);
    b = GraphBuffer_GetRecord(kind.type, h);
    const std::vector<uint32_t> again = {9, 0, 0, 0, 0, 0, 0, 1, 2, 3, 4, 5};
    EXPECT_EQ(DeviceBufferWords(b), again);
    const int withIt = Gl2Api_Count(Gl2Kind::Buffer);
    ASSERT_EQ(Handle_Delete(h), 0);
    EXPECT_EQ(Gl2Api_Count(Gl2Kind::Buffer), withIt - 1);
  }
}

// A device copy that cannot be made fails the upload with its message and
// leaves the main-memory copy as it was.
TEST_F(Gl2BufferHandleTest, ACopyTheDeviceCannotMakeFailsTheUploadWithItsMessage) {
  Start(320, 240);
  for (const BufferKind& kind : kBufferKinds) {
    if (!kind.onDevice) continue;
    SCOPED_TRACE(kind.name);
    const int before = Logged(kind.failure);
    const int h = GraphBuffer_Create(kind.type, kind.elementType, 4, 4);
    ASSERT_GE(h, 0);
    Gl2Api_FailCreation(Gl2Kind::Buffer, 0);
    const uint32_t seven = 7;
    EXPECT_EQ(SetData(kind.type, 1, &seven, 1, h), -1);
    const GraphBufferRecord* b = GraphBuffer_GetRecord(kind.type, h);
    EXPECT_EQ(b->deviceBuffer, nullptr);
    EXPECT_EQ(static_cast<const uint32_t*>(b->data)[1], 0u);
    EXPECT_EQ(Logged(kind.failure), before + 1);
    ASSERT_EQ(Handle_Delete(h), 0);
  }
}

// Buffer handles still alive at the end leave nothing on the device.
TEST_F(Gl2BufferHandleTest, TheEndReleasesTheCopiesOfLiveHandles) {
  Start(320, 240);
  const uint32_t one = 1;
  const int vb = GraphBuffer_Create(kHandleTypeVertexBuffer, 0, 4, 8);
  const int ib = GraphBuffer_Create(kHandleTypeIndexBuffer, 1, 4, 8);
  ASSERT_EQ(VertexBuffer_SetData(0, &one, 1, vb), 0);
  ASSERT_EQ(IndexBuffer_SetData(0, &one, 1, ib), 0);
  Library_Shutdown();
  EXPECT_EQ(Gl2Api_TotalCount(), 0);
}

}  // namespace
}  // namespace zorbe_test
