// Memory streams and the stream-function table.
#include <gtest/gtest.h>

#include <cstring>

#include "lib/base/archive.h"
#include "lib/base/file.h"

namespace {
using namespace DaDor;

TEST(MemStreamTest, PartialElementsAndEnd) {
  const char data[] = "0123456789AB";  // 12 bytes used
  MemStream* m = MemStream_Open(data, 12);
  ASSERT_NE(m, nullptr);
  char buf[16];
  ASSERT_EQ(MemStream_Seek(m, 6, 0), 0);
  // 3 elements of 4 bytes with 6 bytes left: one whole element.
  EXPECT_EQ(MemStream_Read(buf, 4, 3, m), 1u);
  EXPECT_EQ(std::string(buf, 4), "6789");
  // The last 2 bytes come as one partial element.
  std::memset(buf, '#', sizeof buf);
  // The element count is rounded up, so 2 bytes of a 4-byte element still answer 1; the caller
  // can't tell from the count that the element is short. The '#' shows that nothing was written
  // behind the two bytes.
  EXPECT_EQ(MemStream_Read(buf, 4, 3, m), 1u);
  EXPECT_EQ(std::string(buf, 3), "AB#");
  // Unlike C's feof, a short read does not raise the end mark; it takes a read that starts at the
  // end and gets nothing.
  EXPECT_EQ(MemStream_Eof(m), 0);
  EXPECT_EQ(MemStream_Read(buf, 4, 3, m), 0u);
  EXPECT_EQ(MemStream_Eof(m), -1) << "end of file answers -1, as every stream does";
  EXPECT_EQ(MemStream_Tell(m), 12);
  // Seeking lowers the end mark again; origin 1 is the current position, so 12 - 2 gives 10.
  EXPECT_EQ(MemStream_Seek(m, -2, 1), 0);
  EXPECT_EQ(MemStream_Eof(m), 0);
  EXPECT_EQ(MemStream_Tell(m), 10);
  EXPECT_EQ(MemStream_Close(m), 0);
}

TEST(MemStreamTest, ZeroCountWritesNothingAndSeekClamps) {
  const char data[] = "abcdef";
  MemStream* m = MemStream_Open(data, 6);
  char buf[4] = {'#', '#', '#', '#'};
  EXPECT_EQ(MemStream_Read(buf, 4, 0, m), 0u);
  ASSERT_EQ(MemStream_Seek(m, 4, 0), 0);
  EXPECT_EQ(MemStream_Read(buf, 4, 0, m), 0u) << "zero elements with a partial one left";
  EXPECT_EQ(std::string(buf, 4), "####");
  // An element size of 0 is answered with 0 elements, before any division by it.
  EXPECT_EQ(MemStream_Read(buf, 0, 5, m), 0u);
  EXPECT_EQ(MemStream_Seek(m, -100, 0), 0);
  EXPECT_EQ(MemStream_Tell(m), 0);
  EXPECT_EQ(MemStream_Seek(m, 100, 2), 0);
  EXPECT_EQ(MemStream_Tell(m), 6);
  EXPECT_EQ(MemStream_Seek(m, 3, 7), 0) << "unknown origin: position 0";
  EXPECT_EQ(MemStream_Tell(m), 0);
  // Added to the end position 6 this offset would overflow 64 bits, so the clamp has to work
  // without forming that sum.
  EXPECT_EQ(MemStream_Seek(m, INT64_MAX, 2), 0);
  EXPECT_EQ(MemStream_Tell(m), 6);
  MemStream_Close(m);
  EXPECT_EQ(MemStream_Open(nullptr, 5), nullptr);
  EXPECT_EQ(MemStream_Open(data, -1), nullptr);
}

TEST(StreamDataFuncsTest, MemoryInstanceDrivesMemStream) {
  const char data[] = "xyz";
  MemStream* m = MemStream_Open(data, 3);
  const StreamDataFuncs* f = File_GetMemStreamFuncs();
  // The table's functions take the stream as an integer handle, which for memory streams is the
  // MemStream pointer itself.
  auto s = reinterpret_cast<intptr_t>(m);
  char buf[3];
  EXPECT_EQ(f->Read(buf, 1, 3, s), 3u);
  EXPECT_EQ(f->Read(buf, 1, 1, s), 0u);
  EXPECT_EQ(f->Eof(s), -1);
  EXPECT_EQ(f->Tell(s), 3);
  EXPECT_EQ(f->Seek(s, 0, 0), 0);
  EXPECT_EQ(f->IdleCheck(s), 1);
  EXPECT_EQ(f->Close(s), 0);
}

int g_opens = 0;
int CountingOpen(const char16_t*, int, int, int) {
  ++g_opens;
  return 0;
}

TEST(StreamFunctionTableTest, ReplacedSlotsAndDefaults) {
  g_opens = 0;
  StreamFunctionTable t = {};
  t.Open = CountingOpen;
  ASSERT_EQ(File_SetStreamFunctions(&t), 0);
  EXPECT_EQ(FileStream_Open(u"whatever", 0, 1, 0), 0);
  EXPECT_EQ(g_opens, 1);
  EXPECT_EQ(File_GetStreamOps()->Close, Archive_CloseFile) << "empty slots keep the default";
  // The table is shared by the whole process: without this reset later opens would still land in
  // CountingOpen.
  ASSERT_EQ(File_SetStreamFunctions(nullptr), 0);
  EXPECT_EQ(File_GetStreamOps()->Open, Archive_OpenFile);
  char16_t small[2];
  // Sizes are in bytes: 4 bytes hold one unit and the terminator, enough for the root directory
  // only.
  EXPECT_EQ(File_GetCurrentDir(small, sizeof small), -1) << "a directory longer than the buffer";
  char16_t dir[1024];
  EXPECT_EQ(File_GetCurrentDir(dir, sizeof dir), 0);
  EXPECT_EQ(dir[0], u'/');
}

}  // namespace
