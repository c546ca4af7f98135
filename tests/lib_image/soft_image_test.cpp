// Soft images: set-up and end of the handle type, load, read a dot, delete,
// and the handle limit.
#include "lib/image/soft_image.h"

#include <string>

#include "lib/base/async_load.h"
#include "lib/base/file_path.h"
#include "lib/base/library.h"
#include "lib/base/log.h"
#include "platform/thread.h"
#include "tests/lib_image/read_fixture.h"

namespace DaDor {
namespace {
using namespace imagetest;

class SoftImage : public ScratchDir {
 protected:
  // The base set-up comes first because Put needs the folder's path. Every test starts with the
  // handle type set up and the log off.
  void SetUp() override {
    ScratchDir::SetUp();
    Log_SetEnabled(0);
    ASSERT_EQ(SoftImage_Initialize(), 0);
    // 2 x 1: opaque red, half-transparent blue.
    Put("p.bgra",
        Writer().str("BGRA").u32(0x08080808).u32(2).u32(1).u8(0).u8(0).u8(255).u8(255).u8(255).u8(0).u8(0).u8(128).b);
  }
  // Also removes the handles a test left behind. The result is not checked, since a test that
  // stopped early may already have ended the handle type.
  void TearDown() override {
    SoftImage_Terminate();
    ScratchDir::TearDown();
  }
  std::string Narrow(const std::string& name) { return Native(name); }
};

TEST_F(SoftImage, SetUpAndEnd) {
  EXPECT_EQ(SoftImage_Initialize(), -1);
  EXPECT_EQ(SoftImage_Terminate(), 0);
  EXPECT_EQ(SoftImage_Terminate(), -1);
  EXPECT_EQ(SoftImage_LoadFile(Narrow("p.bgra").c_str()), -1) << "not set up";
  // Set up again, so that TearDown finds the state SetUp left.
  EXPECT_EQ(SoftImage_Initialize(), 0);
}

TEST_F(SoftImage, ModuleRecordEndsEverything) {
  const LibraryModule* m = SoftImage_Module();
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->shutdownSlot, kEndSoftImages);
  ASSERT_GE(SoftImage_LoadFile(Narrow("p.bgra").c_str()), 0);
  // The record's shutdown does the same work as SoftImage_Terminate: the loaded image was never
  // deleted, yet the count drops to 0 and a second end fails.
  EXPECT_EQ(m->shutdown(), 0);
  EXPECT_EQ(Handle_GetCount(kHandleTypeSoftImage), 0);
  EXPECT_EQ(SoftImage_Terminate(), -1) << "already ended";
  EXPECT_EQ(m->startup(), 0);
}

TEST_F(SoftImage, LoadReadDelete) {
  const int h = SoftImage_LoadFile(Narrow("p.bgra").c_str());
  ASSERT_GE(h, 0);
  EXPECT_EQ(Handle_TypeOf(h), kHandleTypeSoftImage);
  int r = -1, g = -1, b = -1, a = -1;
  EXPECT_EQ(SoftImage_ReadColor(h, 0, 0, &r, &g, &b, &a), 0);
  EXPECT_EQ((std::vector<int>{r, g, b, a}), (std::vector<int>{255, 0, 0, 255}));
  // Channels the caller does not want may be null.
  EXPECT_EQ(SoftImage_ReadColor(h, 1, 0, nullptr, nullptr, &b, &a), 0);
  EXPECT_EQ(b, 255);
  EXPECT_EQ(a, 128);
  EXPECT_EQ(SoftImage_ReadColor(h, 2, 0, &r, &g, &b, &a), -1) << "outside the image";
  EXPECT_EQ(SoftImage_Delete(h), 0);
  EXPECT_EQ(SoftImage_Delete(h), -1);
  EXPECT_EQ(SoftImage_ReadColor(h, 0, 0, &r, &g, &b, &a), -1);
  EXPECT_EQ(SoftImage_ReadColor(-1, 0, 0, &r, &g, &b, &a), -1);
  // A number with type 1 in its type bits is refused for its type, before any question of which
  // image it names.
  EXPECT_EQ(SoftImage_ReadColor(1 << kHandleTypeShift, 0, 0, &r, &g, &b, &a), -1) << "another type";
}

TEST_F(SoftImage, FailedLoadsLeaveNoHandle) {
  // A load that fails has to give back its handle, so the count is compared at the end.
  const int before = Handle_GetCount(kHandleTypeSoftImage);
  EXPECT_EQ(SoftImage_LoadFile(Narrow("missing.png").c_str()), -1);
  Put("junk.png", Bytes(40, 'j'));
  EXPECT_EQ(SoftImage_LoadFile(Narrow("junk.png").c_str()), -1);
  // A long path (past the stack buffer) that does not exist.
  EXPECT_EQ(SoftImage_LoadFile((Narrow("") + std::string(600, 'q')).c_str()), -1);
  EXPECT_EQ(Handle_GetCount(kHandleTypeSoftImage), before);
}

TEST_F(SoftImage, LongPathsLoad) {
  // 497 units and more take the heap buffer. Folders of 100 characters
  // keep every component within the file system's limit.
  std::string rel;
  // Each turn adds 101 characters and one folder, as create_directory makes a single level. The
  // loop ends with 387 to 487 characters used, which leaves 5 to 105 for the name in front of the
  // 5 of ".bgra".
  while (dir_.size() + 1 + rel.size() + 100 < 497 - 10) {
    rel += std::string(100, 'd') + "/";
    std::filesystem::create_directory(Native(rel));
  }
  const size_t used = dir_.size() + 1 + rel.size();
  rel += std::string(497 - used - 5, 'n') + ".bgra";
  Put(rel, Get("p.bgra"));
  // The length has to be exactly 497, the first that takes the heap buffer; a shorter path would
  // pass without testing it.
  ASSERT_EQ(Narrow(rel).size(), 497u);
  const int h = SoftImage_LoadFile(Narrow(rel).c_str());
  EXPECT_GE(h, 0);
  SoftImage_DeleteAll();
  EXPECT_EQ(Handle_GetCount(kHandleTypeSoftImage), 0);
}

TEST_F(SoftImage, TheLimitIs8192) {
  const std::u16string path = W("p.bgra");
  const int first = SoftImage_LoadCore(path.c_str(), 0);
  ASSERT_GE(first, 0);
  // The other 8,191 places are taken directly (loading them all would only
  // make the test slow).
  for (int i = 1; i < kSoftImageMax; ++i) ASSERT_GE(Handle_Add(kHandleTypeSoftImage, 0, -1), 0) << i;
  // With every place taken the load fails and leaves the count as it was. Deleting one image frees
  // exactly the place the next load needs.
  EXPECT_EQ(SoftImage_LoadCore(path.c_str(), 0), -1);
  EXPECT_EQ(Handle_GetCount(kHandleTypeSoftImage), kSoftImageMax);
  EXPECT_EQ(SoftImage_Delete(first), 0);
  EXPECT_GE(SoftImage_LoadCore(path.c_str(), 0), 0);
  SoftImage_DeleteAll();
  EXPECT_EQ(Handle_GetCount(kHandleTypeSoftImage), 0);
}

TEST_F(SoftImage, AsynchronousLoadsAreRefusedUntilDone) {
  // Makes this thread the one that serves main-thread requests, which is why the loop below runs
  // them.
  ASSERT_EQ(ASyncLoad_Initialize(platform::currentThreadId()), 0);
  // Queued before any worker runs: the handles exist but are still loading.
  const int good = SoftImage_LoadCore(W("p.bgra").c_str(), 1);
  // A missing file still gets a handle, because the file is found missing only once a worker gets
  // to it.
  const int bad = SoftImage_LoadCore(W("missing.bgra").c_str(), 1);
  ASSERT_GE(good, 0);
  ASSERT_GE(bad, 0);
  int r = -1;
  EXPECT_EQ(SoftImage_ReadColor(good, 0, 0, &r, nullptr, nullptr, nullptr), -1);
  EXPECT_EQ(SoftImage_Delete(good), -1);
  ASSERT_EQ(ASyncLoad_SetupThreads(2), 0);
  // Waits for both loads: the good handle to stop loading and the bad one to vanish. Each turn
  // serves the main-thread requests, so that a worker waiting for one can go on.
  while (Handle_IsAsyncLoading(good) > 0 || Handle_GetEntry(bad) != nullptr) {
    ASyncLoad_ProcessMainThreadRequests();
    platform::yieldThread();
  }
  EXPECT_EQ(SoftImage_ReadColor(good, 0, 0, &r, nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(r, 255);
  EXPECT_EQ(SoftImage_ReadColor(bad, 0, 0, &r, nullptr, nullptr, nullptr), -1) << "a failed load deletes its handle";
  EXPECT_EQ(Handle_GetCount(kHandleTypeSoftImage), 1);
  // The workers stop before the loader is ended. The good image stays loaded and goes with
  // SoftImage_Terminate in TearDown.
  ASyncLoad_StopThreads();
  ASyncLoad_Terminate();
}

}  // namespace
}  // namespace DaDor
