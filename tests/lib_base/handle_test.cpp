// Typed handle managers: bits, slot choice, check numbers, callbacks,
// deletion while asynchronous work holds a record, resizing.
#include "lib/base/handle.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <set>
#include <vector>

#include "lib/base/async_load.h"
#include "lib/base/memory.h"
#include "platform/thread.h"
#include "tests/lib_base/log_capture.h"
#include "tests/lib_base/resident_pages.h"

namespace DaDor {
namespace {

struct TestRecord {
  HandleEntryHeader header;
  int value;
  int extra[4];
};

constexpr int kType = 20;  // not used by the library itself

// Callback state (callbacks are plain functions).
int g_inits = 0;
std::vector<int> g_deleted;
std::set<int> g_keep;  // handles whose delete callback refuses
int g_addDuringDelete = 0;

void onInit(HandleEntryHeader* rec) {
  ++g_inits;
  reinterpret_cast<TestRecord*>(rec)->value = 1234;
}
int onDelete(HandleEntryHeader* rec) {
  if (g_keep.count(rec->handle)) return 1;
  g_deleted.push_back(rec->handle);
  if (g_addDuringDelete > 0) {
    --g_addDuringDelete;
    Handle_Add(kType, 0, -1);
  }
  return 0;
}

class HandleTest : public ::testing::Test {
 protected:
  void SetUp() override { init(16); }
  void TearDown() override {
    g_keep.clear();
    g_addDuringDelete = 0;
    Handle_TermTypeManager(kType);
    EXPECT_EQ(Memory_GetAllocCount(), allocs0);
  }
  void init(int capacity) {
    g_inits = 0;
    g_deleted.clear();
    g_keep.clear();
    allocs0 = Memory_GetAllocCount();
    ASSERT_EQ(Handle_InitTypeManager(kType, sizeof(TestRecord), capacity, onInit, onDelete, u"Test"), 0);
  }
  void reinit(int capacity) {
    Handle_TermTypeManager(kType);
    init(capacity);
  }
  int add(int wanted = -1) { return Handle_Add(kType, 0, wanted); }
  // The handles of the type's list, newest first, each link checked back.
  static std::vector<int> listOrder() {
    std::vector<int> order;
    HandleListNode* head = Handle_GetListHead(kType);
    for (HandleListNode* n = head->next; n->handle != -1; n = n->next) {
      order.push_back(n->handle);
      EXPECT_EQ(n->next->prev, n);
    }
    return order;
  }

  int allocs0 = 0;
};

TEST_F(HandleTest, BitsNameTypeCheckAndIndex) {
  int h = add();
  ASSERT_GE(h, 0);
  EXPECT_EQ(Handle_TypeOf(h), kType);
  EXPECT_EQ(Handle_IndexOf(h), 0);
  auto* rec = Handle_GetEntryAs<TestRecord>(h);
  ASSERT_NE(rec, nullptr);
  EXPECT_EQ(rec->header.handle, h);
  EXPECT_EQ(Handle_CheckOf(h), rec->header.checkNumber);
  EXPECT_EQ(rec->header.allocSize, int(sizeof(TestRecord)));
  EXPECT_EQ(rec->value, 1234);  // init callback ran
  EXPECT_EQ(g_inits, 1);
  EXPECT_EQ(Handle_GetCount(kType), 1);
}

TEST_F(HandleTest, InvalidHandles) {
  int h = add();
  const int cases[] = {
      -1,
      -h,
      h ^ kHandleCheckBits,                 // another check number
      (h & ~kHandleIndexBits) | 15,         // empty slot
      (h & ~kHandleIndexBits) | 16,         // index at capacity
      (h & ~kHandleTypeBits) | (9 << 26),   // unregistered type
      (h & ~kHandleTypeBits) | (21 << 26),  // unregistered type
  };
  for (int bad : cases) {
    EXPECT_EQ(Handle_GetEntry(bad), nullptr) << std::hex << bad;
    EXPECT_EQ(Handle_Delete(bad), -1) << std::hex << bad;
    EXPECT_EQ(Handle_IsAsyncLoading(bad), -1) << std::hex << bad;
    EXPECT_EQ(Handle_SetDeleteNotify(bad, nullptr), -1) << std::hex << bad;
  }
  EXPECT_EQ(Handle_Add(9, 0, -1), -1);
  EXPECT_EQ(Handle_Add(32, 0, -1), -1);
  EXPECT_EQ(Handle_Add(-1, 0, -1), -1);
  EXPECT_EQ(Handle_InitTypeManager(kType, sizeof(TestRecord), 4, nullptr, nullptr, u"Again"), -1);
  EXPECT_EQ(Handle_InitTypeManager(kType + 1, 4, 4, nullptr, nullptr, u"Tiny"), -1);
}

TEST_F(HandleTest, CheckNumbersRunOneTo1022ThenZero) {
  // A type number of its own: its last check number outlives the type.
  constexpr int kFresh = 31;
  static bool firstRun = true;
  ASSERT_EQ(Handle_InitTypeManager(kFresh, sizeof(HandleEntryHeader), 8, nullptr, nullptr, u"Fresh"), 0);
  int first = Handle_CheckOf(Handle_Add(kFresh, 0, -1));
  if (firstRun) {
    EXPECT_EQ(first, 1);
  }
  firstRun = false;
  Handle_DeleteAllOfType(kFresh, nullptr);
  int prev = first;
  bool wrapped = false;
  for (int i = 0; i < 1023; ++i) {
    int h = Handle_Add(kFresh, 0, -1);
    int check = Handle_CheckOf(h);
    EXPECT_EQ(check, prev == 1022 ? 0 : prev + 1);
    if (check == 0) {
      wrapped = true;
      EXPECT_EQ(prev, 1022);
      EXPECT_EQ(h, kFresh << 26);  // check 0, index 0
    }
    prev = check;
    Handle_Delete(h);
  }
  EXPECT_TRUE(wrapped);
  // The numbering goes on after the type is set up again.
  Handle_TermTypeManager(kFresh);
  ASSERT_EQ(Handle_InitTypeManager(kFresh, sizeof(HandleEntryHeader), 8, nullptr, nullptr, u"Fresh"), 0);
  EXPECT_EQ(Handle_CheckOf(Handle_Add(kFresh, 0, -1)), prev == 1022 ? 0 : prev + 1);
  Handle_TermTypeManager(kFresh);
}

TEST_F(HandleTest, StaleHandleIsInvalidAfterItsSlotIsReused) {
  int old = add();
  ASSERT_EQ(Handle_Delete(old), 0);
  int fresh = add();
  EXPECT_EQ(Handle_IndexOf(fresh), Handle_IndexOf(old));
  EXPECT_NE(fresh, old);
  EXPECT_EQ(Handle_GetEntry(old), nullptr);
  EXPECT_EQ(Handle_Delete(old), -1);
  EXPECT_NE(Handle_GetEntry(fresh), nullptr);
}

TEST_F(HandleTest, SlotChoice) {
  std::vector<int> h;
  for (int i = 0; i < 10; ++i) h.push_back(add());
  for (int i = 0; i < 10; ++i) EXPECT_EQ(Handle_IndexOf(h[i]), i);
  // Deleting the highest and adding again reuses it.
  Handle_Delete(h[9]);
  h[9] = add();
  EXPECT_EQ(Handle_IndexOf(h[9]), 9);
  // Fill to the end of the table, free index 0: the scan from 0 finds it.
  for (int i = 10; i < 16; ++i) h.push_back(add());
  EXPECT_EQ(Handle_IndexOf(h.back()), 15);
  Handle_Delete(h[0]);
  EXPECT_EQ(Handle_IndexOf(add()), 0);
  // With the top taken, the slot below the lowest is used.
  Handle_Delete(h[1]);
  Handle_Delete(h[2]);
  Handle_Delete(h[3]);
  Handle_Delete(Handle_GetListHead(kType)->next->handle);  // the newest: index 0
  int below = add();
  EXPECT_EQ(Handle_IndexOf(below), 3);  // lowestIndex 4 - 1
}

TEST_F(HandleTest, WantedHandles) {
  int wanted = (77 << 16) | (kType << 26) | 5;
  int h = add(wanted);
  EXPECT_EQ(h, wanted);  // its index and its check number
  // A taken index falls back to the usual choice, keeping the check number.
  int again = add(wanted);
  EXPECT_NE(Handle_IndexOf(again), 5);
  EXPECT_EQ(Handle_CheckOf(again), 77);
  // An index beyond the table is not used.
  int beyond = add((3 << 16) | (kType << 26) | 0xFFFF);
  ASSERT_GE(beyond, 0);
  EXPECT_LT(Handle_IndexOf(beyond), 16);
  EXPECT_NE(Handle_GetEntry(beyond), nullptr);
}

TEST_F(HandleTest, FullTypeRefusesAndLogs) {
  reinit(4);
  LogCapture log;
  for (int i = 0; i < 4; ++i) ASSERT_GE(add(), 0);
  EXPECT_EQ(add(), -1);
  EXPECT_EQ(Handle_GetCount(kType), 4);
  EXPECT_NE(log.text().find(u"Testハンドルの数が限界数( 4 )に達していて新たなハンドルを作成できません\r\n"),
            std::u16string::npos);
}

TEST_F(HandleTest, DeleteNotifyAndList) {
  int a = add(), b = add(), c = add();
  // Newest first behind the head sentinel.
  HandleListNode* head = Handle_GetListHead(kType);
  std::vector<int> order;
  for (HandleListNode* n = head->next; n->handle != -1; n = n->next) order.push_back(n->handle);
  EXPECT_EQ(order, (std::vector<int>{c, b, a}));
  int notify = b;
  Handle_SetDeleteNotify(b, &notify);
  Handle_Delete(b);
  EXPECT_EQ(notify, -1);
  order.clear();
  for (HandleListNode* n = head->next; n->handle != -1; n = n->next) order.push_back(n->handle);
  EXPECT_EQ(order, (std::vector<int>{c, a}));
}

TEST_F(HandleTest, KeepingCallbackLeavesTheRecord) {
  int h = add();
  g_keep.insert(h);
  EXPECT_EQ(Handle_Delete(h), 0);
  EXPECT_NE(Handle_GetEntry(h), nullptr);
  g_keep.clear();
  EXPECT_EQ(Handle_Delete(h), 0);
  EXPECT_EQ(Handle_GetEntry(h), nullptr);
}

TEST_F(HandleTest, DeleteAllEndsWhenCallbacksKeepRecords) {
  std::vector<int> h;
  for (int i = 0; i < 10; ++i) h.push_back(add());
  for (int i = 0; i < 10; i += 2) g_keep.insert(h[i]);
  EXPECT_EQ(Handle_DeleteAllOfType(kType, nullptr), 0);
  EXPECT_EQ(Handle_GetCount(kType), 5);
  for (int i = 0; i < 10; ++i) EXPECT_EQ(Handle_GetEntry(h[i]) != nullptr, i % 2 == 0) << i;
}

TEST_F(HandleTest, DeleteAllWithFilter) {
  for (int i = 0; i < 6; ++i) add();
  EXPECT_EQ(Handle_DeleteAllOfType(kType, [](HandleEntryHeader*) { return 1; }), 0);
  EXPECT_EQ(Handle_GetCount(kType), 6);
  EXPECT_EQ(Handle_DeleteAllOfType(kType, [](HandleEntryHeader* r) { return Handle_IndexOf(r->handle) % 2; }), 0);
  EXPECT_EQ(Handle_GetCount(kType), 3);
  EXPECT_EQ(Handle_DeleteAllOfType(kType + 1, nullptr), -1);
}

TEST_F(HandleTest, DeleteAllFindsRecordsAddedDuringTheSweep) {
  for (int i = 0; i < 5; ++i) add();
  g_addDuringDelete = 3;
  Handle_DeleteAllOfType(kType, nullptr);
  EXPECT_EQ(Handle_GetCount(kType), 0);
  EXPECT_EQ(g_deleted.size(), 8u);
}

TEST_F(HandleTest, TermFreesEveryRecordEvenKeptOnes) {
  int h = add();
  add();
  g_keep.insert(h);
  int notify = 0;
  Handle_SetDeleteNotify(h, &notify);
  EXPECT_EQ(Handle_TermTypeManager(kType), 0);
  EXPECT_EQ(notify, -1);
  EXPECT_EQ(Handle_GetEntry(h), nullptr);
  EXPECT_EQ(Handle_TermTypeManager(kType), -1);
  init(16);  // for TearDown
}

TEST_F(HandleTest, ResizeMovesTheRecordAndRelinks) {
  int a = add(), b = add(), c = add();
  Handle_GetEntryAs<TestRecord>(b)->value = 99;
  // A block in between makes growing in place impossible for b.
  void* blocker = DD_ALLOC(64);
  ASSERT_EQ(Handle_ResizeEntry(b, 4096), 0);
  auto* rec = Handle_GetEntryAs<TestRecord>(b);
  EXPECT_EQ(rec->value, 99);
  EXPECT_EQ(rec->header.allocSize, 4096);
  EXPECT_EQ(rec->header.listNode.record, rec);
  EXPECT_EQ(listOrder(), (std::vector<int>{c, b, a}));
  EXPECT_EQ(Handle_ResizeEntry(b, 4096), 0);  // same size: nothing to do
  EXPECT_EQ(Handle_ResizeEntry(b, 8), -1);    // smaller than the header
  DD_FREE(blocker);
}

TEST_F(HandleTest, ResizeIsRefusedWhileJobsHoldTheRecord) {
  int h = Handle_Add(kType, 1, -1);
  EXPECT_EQ(Handle_IsAsyncLoading(h), 1);
  HandleEntryHeader* before = Handle_GetEntry(h);
  EXPECT_EQ(Handle_ResizeEntry(h, 1000), -1);
  EXPECT_EQ(Handle_GetEntry(h), before);
  Handle_DecAsyncLoadCount(h);
  EXPECT_EQ(Handle_IsAsyncLoading(h), 0);
  EXPECT_EQ(Handle_ResizeEntry(h, 1000), 0);
}

TEST_F(HandleTest, RequestedDeleteHappensAtTheLastDecrement) {
  int h = Handle_Add(kType, 1, -1);
  Handle_IncAsyncLoadCount(h, -1);
  Handle_GetEntry(h)->deleteRequested = 1;
  Handle_DecAsyncLoadCount(h);
  EXPECT_NE(Handle_GetEntry(h), nullptr);
  Handle_DecAsyncLoadCount(h);
  EXPECT_EQ(Handle_GetEntry(h), nullptr);
}

TEST_F(HandleTest, DeleteDropsAQueuedJobAtOnce) {
  ASSERT_EQ(ASyncLoad_Initialize(platform::currentThreadId()), 0);  // no workers: jobs stay queued
  int h = Handle_Add(kType, 1, -1);
  ASyncLoadJob* job = ASyncLoad_AllocJob(8);
  job->process = [](ASyncLoadJob*) { return 0; };
  ASSERT_EQ(ASyncLoad_AddJob(job), 0);
  Handle_IncAsyncLoadCount(h, job->index);
  EXPECT_EQ(Handle_Delete(h), 0);
  EXPECT_EQ(Handle_GetEntry(h), nullptr);
  EXPECT_EQ(ASyncLoad_GetStatus().jobCount, 0);
  ASyncLoad_Terminate();
}

TEST_F(HandleTest, DeleteWaitsForOtherThreadsWork) {
  int h = Handle_Add(kType, 1, -1);  // asyncLoadCount 1, no job index
  platform::Semaphore go;
  platform::Thread worker;
  worker.start([&] {
    go.wait();
    Handle_DecAsyncLoadCount(h);
  });
  go.signal();
  EXPECT_EQ(Handle_Delete(h), 0);  // returns only after the decrement
  EXPECT_EQ(Handle_GetEntry(h), nullptr);
  worker.join();
}

TEST_F(HandleTest, DeleteValidatesAgainAfterWaiting) {
  // The other thread's decrement carries out a requested delete while this
  // thread waits: the record is gone when the wait ends.
  int h = Handle_Add(kType, 1, -1);
  Handle_GetEntry(h)->deleteRequested = 1;
  platform::Semaphore go;
  platform::Thread worker;
  worker.start([&] {
    go.wait();
    Handle_DecAsyncLoadCount(h);
  });
  go.signal();
  EXPECT_EQ(Handle_Delete(h), -1);
  worker.join();
  EXPECT_EQ(Handle_GetEntry(h), nullptr);
  EXPECT_EQ(std::count(g_deleted.begin(), g_deleted.end(), h), 1);
}

TEST(HandleList, PrivateListDiscipline) {
  HandleListNode head, tail, a, b;
  HandleList_Init(&head, &tail);
  EXPECT_EQ(head.next, &tail);
  EXPECT_EQ(tail.prev, &head);
  EXPECT_EQ(head.handle, -1);
  EXPECT_EQ(tail.record, nullptr);
  Handle_ListInsert(&head, &a, 1, &a);
  Handle_ListInsert(&head, &b, 2, &b);
  EXPECT_EQ(head.next, &b);
  EXPECT_EQ(b.next, &a);
  EXPECT_EQ(a.next, &tail);
  Handle_ListRemove(&b);
  EXPECT_EQ(head.next, &a);
  EXPECT_EQ(a.prev, &head);
}

// Records are copied whole when they move between the heap and their own
// pages: sizes on both sides of the limit, growing and shrinking.
TEST_F(HandleTest, ResizeAcrossTheMappedSizeKeepsTheRecordAndItsLinks) {
  const int a = add(), b = add(), c = add();
  Handle_GetEntryAs<TestRecord>(b)->value = 99;
  Handle_GetEntryAs<TestRecord>(b)->extra[3] = 7;
  for (const int size : {4096, 256 << 10, 1 << 20, 2048, 100 << 10, 64 << 10, int(sizeof(TestRecord))}) {
    SCOPED_TRACE(size);
    ASSERT_EQ(Handle_ResizeEntry(b, size), 0);
    auto* rec = Handle_GetEntryAs<TestRecord>(b);
    ASSERT_NE(rec, nullptr);
    EXPECT_EQ(rec->value, 99);
    EXPECT_EQ(rec->extra[3], 7);
    EXPECT_EQ(rec->header.allocSize, size);
    EXPECT_EQ(rec->header.handle, b);
    EXPECT_EQ(rec->header.listNode.record, rec);
    // The far end of a grown record is there to be written.
    reinterpret_cast<unsigned char*>(rec)[size - 1] = 0x5A;
    EXPECT_EQ(listOrder(), (std::vector<int>{c, b, a}));
  }
  EXPECT_EQ(Handle_Delete(b), 0);
  EXPECT_EQ(Handle_GetEntry(b), nullptr);
}

// A type with a large record (a font's glyph lookup) and a long slot table
// holds memory only for the pages used: a record reads as zero and costs
// the pages written.
TEST(HandleLargeRecords, OnlyThePagesUsedAreHeldAndRecordsStartZero) {
  constexpr int kBig = 21;  // not used by the library itself
  constexpr int kRecordBytes = 1 << 20;
  constexpr int kSlots = 65536;
  ASSERT_EQ(Handle_InitTypeManager(kBig, kRecordBytes, kSlots, nullptr, nullptr, u"Big"), 0);
  struct Term {
    ~Term() { Handle_TermTypeManager(kBig); }
  } term;
  std::vector<int> handles;
  for (int i = 0; i < 3; ++i) {
    const int h = Handle_Add(kBig, 0, -1);
    ASSERT_NE(h, -1);
    handles.push_back(h);
    auto* bytes = reinterpret_cast<unsigned char*>(Handle_GetEntry(h));
    ASSERT_NE(bytes, nullptr);
    const unsigned char* end = bytes + kRecordBytes;
    EXPECT_TRUE(std::all_of(bytes + sizeof(HandleEntryHeader), bytes + 4096, [](unsigned char v) { return v == 0; }));
    EXPECT_EQ(end[-1], 0);
    bytes[kRecordBytes / 2] = 1;  // one page in the middle
    // The header's page, the middle one and the last one read above.
    EXPECT_LE(zorbe_test::ResidentPages(bytes, kRecordBytes), 4u);
  }
  // Deleting and adding again gives a zero record, not the old bytes.
  ASSERT_EQ(Handle_Delete(handles[1]), 0);
  const int again = Handle_Add(kBig, 0, -1);
  ASSERT_NE(again, -1);
  EXPECT_EQ(reinterpret_cast<unsigned char*>(Handle_GetEntry(again))[kRecordBytes / 2], 0);
}

}  // namespace
}  // namespace DaDor
