// Vertex and index buffers: range checks, the device upload first, and the
// main-memory copy.
#include "lib/graphics/vertex_buffer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "lib/graphics/graph.h"
#include "tests/support/fake_graphics_device.h"

namespace DaDor {
namespace {

// Buffers are handles, so their types must be registered before a test can create one.
class BufferTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(GraphHandle_InitTypes(), 0); }
  void TearDown() override { GraphHandle_TermTypes(); }
};

TEST_F(BufferTest, RangesAreCheckedAgainstTheCapacity) {
  const int vb = GraphBuffer_Create(kHandleTypeVertexBuffer, 0, 4, 12);
  ASSERT_GE(vb, 0);
  std::vector<uint32_t> data = {1, 2, 3, 4, 5};
  // The buffer holds 12 elements of 4 bytes. Start and count are in elements: 10 + 5 = 15 is
  // refused, while 7 + 5 = 12 just fits.
  EXPECT_EQ(VertexBuffer_SetData(10, data.data(), 5, vb), -1);
  EXPECT_EQ(VertexBuffer_SetData(7, data.data(), 5, vb), 0);
  EXPECT_EQ(VertexBuffer_SetData(-1, data.data(), 2, vb), -1);
  EXPECT_EQ(VertexBuffer_SetData(0, data.data(), -1, vb), -1);
  GraphBufferRecord* r = GraphBuffer_GetRecord(kHandleTypeVertexBuffer, vb);
  ASSERT_NE(r, nullptr);
  // The slot points into its own record, so a plain copy of the record would still point at the
  // old one.
  EXPECT_EQ(r->deviceSlot, &r->deviceBuffer);
  const uint32_t* copy = static_cast<const uint32_t*>(r->data);
  // Element 6, just before the written range, still has the zero that a new buffer starts with.
  EXPECT_EQ(copy[6], 0u);
  EXPECT_EQ(copy[7], 1u);
  EXPECT_EQ(copy[11], 5u);
  // A buffer of the other type is not taken.
  EXPECT_EQ(IndexBuffer_SetData(0, data.data(), 1, vb), -1);
  EXPECT_EQ(VertexBuffer_SetData(0, data.data(), 1, -1), -1);
}

TEST_F(BufferTest, TheDeviceIsAskedFirstAndAFailedUploadKeepsTheCopy) {
  FakeGraphicsDevice dev(1);
  const int ib = GraphBuffer_Create(kHandleTypeIndexBuffer, 0, 2, 8);
  ASSERT_GE(ib, 0);
  const uint16_t first[3] = {7, 8, 9};
  ASSERT_EQ(IndexBuffer_SetData(2, first, 3, ib), 0);
  ASSERT_EQ(dev.Count("SetIndexBufferData"), 1);
  EXPECT_EQ(dev.Last("SetIndexBufferData")->args, (std::vector<int64_t>{2, 3}));
  // A refused upload must leave 7, 8, 9 in place, or the copy would hold data the device never
  // took.
  dev.bufferUploadAnswer = -1;
  const uint16_t second[3] = {1, 1, 1};
  EXPECT_EQ(IndexBuffer_SetData(2, second, 3, ib), -1);
  const uint16_t* copy = static_cast<const uint16_t*>(GraphBuffer_GetRecord(kHandleTypeIndexBuffer, ib)->data);
  EXPECT_EQ(copy[2], 7);
  EXPECT_EQ(copy[4], 9);
  // Deleted while dev still exists, so that the release is counted there.
  Handle_Delete(ib);
  EXPECT_EQ(dev.Count("ReleaseBufferHandle"), 1);
}

TEST_F(BufferTest, SoftwareModeOnlyUpdatesTheCopy) {
  // No fake device is made here, and a selector left over from another test would void the result.
  ASSERT_EQ(GraphicsApiSelector, 0);
  const int vb = GraphBuffer_Create(kHandleTypeVertexBuffer, 1, 8, 4);
  const uint64_t v[2] = {0x1122334455667788ull, 42};
  EXPECT_EQ(VertexBuffer_SetData(2, v, 2, vb), 0);
  // Two elements from start 2 fill 2 and 3, so 42 lands in element 3.
  EXPECT_EQ(static_cast<const uint64_t*>(GraphBuffer_GetRecord(kHandleTypeVertexBuffer, vb)->data)[3], 42u);
  // An element size of zero is refused, as is a handle type that is no buffer.
  EXPECT_EQ(GraphBuffer_Create(kHandleTypeVertexBuffer, 0, 0, 4), -1);
  EXPECT_EQ(GraphBuffer_Create(kHandleTypeGraph, 0, 4, 4), -1);
}

}  // namespace
}  // namespace DaDor
