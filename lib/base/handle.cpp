/*
 * Keeps one table of records per handle type and gives out integers that combine a type, a slot
 * index and a check number. A lookup takes the number apart and compares the check number with the
 * record in the slot, so an old handle does not reach a newer record until check numbers repeat. A
 * type has to be set up with Handle_InitTypeManager before its handles can be made, and
 * Handle_TermTypeManager frees what is left. Changes to a table run under the type's lock, while
 * plain lookups take none. Deletion works together with the asynchronous loads: a record whose
 * load count is not 0 is waited for.
 */
#include "lib/base/handle.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <unordered_set>

#include "lib/base/async_load.h"
#include "lib/base/host_memory.h"
#include "lib/base/log.h"
#include "lib/base/memory.h"

namespace DaDor {
namespace {

// The state of one handle type. lowestIndex and highestIndex enclose the used slots and mean
// something only while count is above 0. listHead and listTail are fixed end nodes, so the live
// records in between always have neighbours.
struct HandleManager {
  std::atomic<int> initialized{0};
  HandleEntryHeader** entries = nullptr;
  HandleListNode listHead{};
  HandleListNode listTail{};
  int typeBits = 0;
  int entrySize = 0;
  int maxCount = 0;
  int count = 0;
  int lowestIndex = 0;
  int highestIndex = 0;
  // Survives Handle_TermTypeManager, so a type set up again continues numbering and does not
  // repeat the last handles of its earlier use.
  int lastCheck = 0;
  CritSect lock;
  HandleInitCallback initCallback = nullptr;
  HandleDeleteCallback deleteCallback = nullptr;
  char16_t name[64] = {};
};

HandleManager g_managers[kHandleTypeCount];

HandleManager* managerOf(int type) {
  if (type < 0 || type >= kHandleTypeCount) return nullptr;
  HandleManager* m = &g_managers[type];
  // The acquire load pairs with the release store in Handle_InitTypeManager: whoever sees 1 also
  // sees the finished table.
  return m->initialized.load(std::memory_order_acquire) ? m : nullptr;
}

// The record of `handle`, or null. Takes no lock.
HandleEntryHeader* lookup(int handle) {
  if (handle < 0) return nullptr;
  HandleManager* m = managerOf(Handle_TypeOf(handle));
  if (!m) return nullptr;
  if ((handle & kHandleTypeBits) != m->typeBits) return nullptr;
  int index = Handle_IndexOf(handle);
  if (index >= m->maxCount) return nullptr;
  HandleEntryHeader* rec = m->entries[index];
  if (!rec) return nullptr;
  // If slot 3 held check number 5 and was reused with 6, a handle still carrying 5 stops here. The
  // pointer returned below is good only until the record is deleted or resized.
  if ((rec->checkNumber << 16) != (handle & kHandleCheckBits)) return nullptr;
  return rec;
}

// Holds a type's lock for a scope. held_ allows the lock to be given up early, for logging or
// waiting, without the destructor leaving it a second time.
struct HandleTableLock {
  explicit HandleTableLock(HandleManager* m) : m_(m) { CritSect_Enter(&m_->lock, __FILE__, __LINE__); }
  ~HandleTableLock() { unlock(); }
  void lock() {
    if (!held_) CritSect_Enter(&m_->lock, __FILE__, __LINE__);
    held_ = true;
  }
  void unlock() {
    if (held_) CritSect_Leave(&m_->lock);
    held_ = false;
  }
  HandleManager* m_;
  bool held_ = true;
};

void listInsertAfter(HandleListNode* after, HandleListNode* node) {
  node->prev = after;
  node->next = after->next;
  if (after->next) after->next->prev = node;
  after->next = node;
}

void listRemove(HandleListNode* node) {
  if (node->prev) node->prev->next = node->next;
  if (node->next) node->next->prev = node->prev;
  // With both links cleared, removing the same node again does nothing.
  node->prev = node->next = nullptr;
}

// Handle tables and records of this size and more (a font's glyph lookup, a
// table of tens of thousands of slots) are mapped from the system rather
// than taken from the heap and cleared: their pages are zero until touched,
// so the parts never used (most of a lookup table, the slots past the
// handles made) take no memory.
constexpr size_t kMappedBlockMinimum = size_t(64) << 10;

void* allocZeroed(size_t size, int line) {
  // Size alone decides where the block comes from: 65536 bytes or more are mapped. A table of
  // 8-byte pointers reaches that at 8192 slots.
  if (size >= kMappedBlockMinimum) return HostMemory_Map(size);
  return Memory_AllocZero(size, __FILE__, line);
}

// size must be the one used for the allocation, since it selects the matching way to free. This is
// why records carry allocSize.
void freeZeroed(void* p, size_t size) {
  if (!p) return;
  if (size >= kMappedBlockMinimum)
    HostMemory_Unmap(p, size);
  else
    Memory_Free(p);
}

size_t tableBytes(int maxCount) {
  // NOLINTNEXTLINE(bugprone-sizeof-expression): a table of pointers
  return sizeof(HandleEntryHeader*) * size_t(maxCount);
}

// Frees the record of slot `index` (lock held).
void freeRecord(HandleManager* m, HandleEntryHeader* rec, int index) {
  // Tells the owner that its handle is gone. The int registered by Handle_SetDeleteNotify must
  // therefore stay valid as long as the record does.
  if (rec->deleteNotify) *rec->deleteNotify = -1;
  // The list node lies inside the record, so it has to be unlinked before the memory goes.
  listRemove(&rec->listNode);
  freeZeroed(rec, size_t(rec->allocSize));
  m->entries[index] = nullptr;
  m->count -= 1;
  if (m->count == 0) {
    m->lowestIndex = m->highestIndex = 0;
    return;
  }
  // Moves the bound down to the next used slot: with 2, 5 and 9 in use, freeing 9 gives 5. Another
  // record exists at this point, so the search ends on a used slot.
  if (index == m->highestIndex) {
    int i = index - 1;
    while (i > 0 && !m->entries[i]) --i;
    m->highestIndex = i;
  }
  if (index == m->lowestIndex) {
    int i = index + 1;
    while (i < m->maxCount - 1 && !m->entries[i]) ++i;
    m->lowestIndex = i;
  }
}

// Kept means that the delete callback refused. Handle_DeleteAllOfType needs to tell this from
// Invalid, while Handle_Delete reports it as success.
enum class DeleteResult { Deleted, Kept, Invalid };

// Looks the record up under the lock, waits for its loads to end, asks the delete callback and
// then frees the slot. The callback runs with the lock held.
DeleteResult deleteHandle(int handle) {
  HandleManager* m = handle >= 0 ? managerOf(Handle_TypeOf(handle)) : nullptr;
  if (!m) return DeleteResult::Invalid;
  HandleTableLock lock(m);
  HandleEntryHeader* rec = lookup(handle);
  if (!rec) return DeleteResult::Invalid;
  if (rec->asyncLoadCount != 0) {
    bool wait = true;
    if (rec->asyncJobIndex >= 0) {
      int r = ASyncLoad_DeleteJob(rec->asyncJobIndex, 1);
      // After either of these results the deletion goes ahead without waiting for the load count
      // to reach 0.
      if (r == 0 || r == -1) wait = false;
    }
    if (wait) {
      // Never wait holding the type's lock, and serve the workers meanwhile:
      // a job may be parked on a main-thread request.
      for (;;) {
        lock.unlock();
        ASyncLoad_ProcessMainThreadRequests();
        Thread_Sleep(0);
        lock.lock();
        // The record may have been deleted (and its slot reused) meanwhile.
        rec = lookup(handle);
        // The record was deleted by someone else during the wait, so there is nothing left to do
        // here.
        if (!rec) return DeleteResult::Invalid;
        if (rec->asyncLoadCount == 0) break;
      }
    }
  }
  // A callback result of 1 leaves the record in its slot and the handle valid.
  if (m->deleteCallback && m->deleteCallback(rec) == 1) return DeleteResult::Kept;
  freeRecord(m, rec, Handle_IndexOf(handle));
  return DeleteResult::Deleted;
}

void logWide(const char16_t* format, const char16_t* name, int value) { Log_FormatLine(format, name, value); }

}  // namespace

// Returns -1 for a type that is already set up, so changing its sizes or callbacks requires
// Handle_TermTypeManager first.
int Handle_InitTypeManager(int type, int entrySize, int maxCount, HandleInitCallback initCallback,
                           HandleDeleteCallback deleteCallback, const char16_t* name) {
  if (type < 0 || type >= kHandleTypeCount) return -1;
  HandleManager* m = &g_managers[type];
  if (m->initialized.load()) return -1;
  // Each record starts with the header, so it cannot be smaller. The limit on maxCount keeps the
  // highest index within the index bits of a handle.
  if (entrySize < int(sizeof(HandleEntryHeader)) || maxCount <= 0 || maxCount > kHandleIndexBits + 1) return -1;
  int lastCheck = m->lastCheck;
  m->entries = nullptr;
  m->count = m->lowestIndex = m->highestIndex = 0;
  m->lastCheck = lastCheck;
  m->typeBits = type << kHandleTypeShift;
  m->entrySize = entrySize;
  m->maxCount = maxCount;
  m->initCallback = initCallback;
  m->deleteCallback = deleteCallback;
  std::memset(m->name, 0, sizeof m->name);
  if (name) {
    // Names are cut to 63 units; the memset above leaves the terminating 0.
    size_t n = 0;
    while (name[n] && n + 1 < sizeof m->name / sizeof m->name[0]) ++n;
    std::memcpy(m->name, name, n * sizeof(char16_t));
  }
  m->entries = static_cast<HandleEntryHeader**>(allocZeroed(tableBytes(maxCount), __LINE__));
  if (!m->entries) return -1;
  m->listHead = HandleListNode{-1, nullptr, nullptr, &m->listTail};
  m->listTail = HandleListNode{-1, nullptr, &m->listHead, nullptr};
  CritSect_Init(&m->lock);
  // Must come last: from here on other threads can find the manager.
  m->initialized.store(1, std::memory_order_release);
  return 0;
}

// Deletes through the callbacks first, then frees by force whatever they kept, this time without
// asking. Must not run while others still use the type's records or lock.
int Handle_TermTypeManager(int type) {
  HandleManager* m = managerOf(type);
  if (!m) return -1;
  Handle_DeleteAllOfType(type, nullptr);
  {
    HandleTableLock lock(m);
    // Records whose delete callback kept them still own memory: free them
    // with the table.
    for (int i = 0; i < m->maxCount && m->count > 0; ++i)
      if (m->entries[i]) freeRecord(m, m->entries[i], i);
    // Cleared before the table is freed, so later calls already find no manager.
    m->initialized.store(0, std::memory_order_release);
    freeZeroed(m->entries, tableBytes(m->maxCount));
    m->entries = nullptr;
    m->maxCount = 0;
    m->count = m->lowestIndex = m->highestIndex = 0;
    m->initCallback = nullptr;
    m->deleteCallback = nullptr;
  }
  // Done outside the block above, because the lock must have been left before it is destroyed.
  CritSect_Delete(&m->lock);
  return 0;
}

// Creates a zeroed record and returns its handle, or -1. wantedHandle asks for a certain slot and
// check number; if the slot is taken, another is used with the same check number, so callers must
// go by the returned value.
int Handle_Add(int type, int async, int wantedHandle) {
  HandleManager* m = managerOf(type);
  if (!m) return -1;
  HandleTableLock lock(m);
  if (m->count >= m->maxCount) {
    // The message is written after leaving the lock, so logging does not hold up other users of
    // the type.
    lock.unlock();
    logWide(u"%sハンドルの数が限界数( %d )に達していて新たなハンドルを作成できません", m->name, m->maxCount);
    return -1;
  }
  int index = -1;
  if (wantedHandle >= 0) {
    int wanted = Handle_IndexOf(wantedHandle);
    if (wanted < m->maxCount && !m->entries[wanted]) index = wanted;
  }
  if (index < 0) {
    // Tries the slot above the used range, then the one below it, and searches for a gap last.
    // With 8 slots and 3 to 7 in use, slot 2 is taken. The search must find a gap because count is
    // below maxCount.
    if (m->count == 0)
      index = 0;
    else if (m->highestIndex + 1 < m->maxCount)
      index = m->highestIndex + 1;
    else if (m->lowestIndex - 1 >= 1)
      index = m->lowestIndex - 1;
    else
      for (index = 0; m->entries[index]; ++index) {}
  }
  auto* rec = static_cast<HandleEntryHeader*>(allocZeroed(size_t(m->entrySize), __LINE__));
  if (!rec) {
    lock.unlock();
    Log_FormatLine(u"%sハンドルのデータを格納するメモリ領域の確保に失敗しました", m->name);
    return -1;
  }
  int check;
  if (wantedHandle >= 0) {
    check = Handle_CheckOf(wantedHandle);
  } else {
    check = m->lastCheck + 1;
    // Check numbers start again at 0 past the maximum, so they always fit their bits in the
    // handle.
    if (check > kHandleCheckMax) check = 0;
    m->lastCheck = check;
  }
  rec->checkNumber = check;
  rec->allocSize = m->entrySize;
  rec->deleteRequested = 0;
  rec->asyncJobIndex = -1;
  // The record starts as loading, with no job index yet. One Handle_DecAsyncLoadCount must follow,
  // or deleting the handle would wait without end.
  if (async) rec->asyncLoadCount = 1;
  rec->handle = (check << 16) | m->typeBits | index;
  m->entries[index] = rec;
  m->count += 1;
  if (m->count == 1) {
    m->lowestIndex = m->highestIndex = index;
  } else {
    if (index > m->highestIndex) m->highestIndex = index;
    if (index < m->lowestIndex) m->lowestIndex = index;
  }
  rec->listNode.handle = rec->handle;
  rec->listNode.record = rec;
  // New records go right behind the head, so a walk through the list meets the newest first.
  listInsertAfter(&m->listHead, &rec->listNode);
  // Called last, with the lock held, when the record can already be found by its handle.
  if (m->initCallback) m->initCallback(rec);
  return rec->handle;
}

int Handle_Delete(int handle) { return deleteHandle(handle) == DeleteResult::Invalid ? -1 : 0; }

// A filter result other than 0 spares the record; a null filter selects all of them.
int Handle_DeleteAllOfType(int type, HandleFilter filter) {
  HandleManager* m = managerOf(type);
  if (!m) return -1;
  // Sweep upwards from a cursor; a record whose delete callback keeps it is
  // not tried again. Records that callbacks add behind the cursor are found
  // by another pass, which runs while the previous one deleted something.
  std::unordered_set<int> kept;
  int cursor = -1;
  bool deletedThisPass = false;
  for (;;) {
    int handle = -1;
    {
      // The lock covers only the search. It is released before deleteHandle, which may have to
      // wait for a load.
      HandleTableLock lock(m);
      if (m->count == 0) break;
      if (cursor < 0) cursor = m->lowestIndex;
      for (int i = cursor; i <= m->highestIndex && i < m->maxCount; ++i) {
        HandleEntryHeader* rec = m->entries[i];
        // kept stores handles, not slots, so a new record in the slot of a kept one is still
        // tried.
        if (!rec || kept.count(rec->handle)) continue;
        if (filter && filter(rec) != 0) continue;
        handle = rec->handle;
        cursor = i + 1;
        break;
      }
    }
    if (handle < 0) {
      // A whole pass without a deletion ends the sweep; otherwise it starts again from the lowest
      // slot.
      if (!deletedThisPass) break;
      deletedThisPass = false;
      cursor = -1;
      continue;
    }
    DeleteResult r = deleteHandle(handle);
    if (r == DeleteResult::Kept)
      kept.insert(handle);
    else if (r == DeleteResult::Deleted)
      deletedThisPass = true;
  }
  return 0;
}

HandleEntryHeader* Handle_GetEntry(int handle) { return lookup(handle); }

int Handle_SetDeleteNotify(int handle, int* notify) {
  HandleEntryHeader* rec = lookup(handle);
  if (!rec) return -1;
  // A record has one notify pointer, so a second call replaces the first, and null turns the
  // notice off.
  rec->deleteNotify = notify;
  return 0;
}

// Changes a record's size while its handle stays the same. The record may move, so pointers
// obtained earlier from Handle_GetEntry must be fetched again.
int Handle_ResizeEntry(int handle, int newSize) {
  HandleManager* m = handle >= 0 ? managerOf(Handle_TypeOf(handle)) : nullptr;
  if (!m) return -1;
  HandleTableLock lock(m);
  HandleEntryHeader* rec = lookup(handle);
  if (!rec) return -1;
  if (newSize == rec->allocSize) return 0;
  if (newSize < int(sizeof(HandleEntryHeader))) return -1;
  // A job may hold the record's address; it must not move under it.
  if (rec->asyncLoadCount != 0) return -1;
  HandleEntryHeader* moved = nullptr;
  // Reallocation works only while both sizes belong to the heap. Going from 1000 to 70000 bytes
  // takes a new mapped block, copies 1000 bytes and frees the old one by its old size.
  if (size_t(rec->allocSize) < kMappedBlockMinimum && size_t(newSize) < kMappedBlockMinimum) {
    moved = static_cast<HandleEntryHeader*>(Memory_Realloc(rec, size_t(newSize), __FILE__, __LINE__));
  } else if ((moved = static_cast<HandleEntryHeader*>(allocZeroed(size_t(newSize), __LINE__))) != nullptr) {
    std::memcpy(moved, rec, size_t(std::min(rec->allocSize, newSize)));
    freeZeroed(rec, size_t(rec->allocSize));
  }
  if (!moved) return -1;
  m->entries[Handle_IndexOf(handle)] = moved;
  // The list node moved along with the record, so its own pointer and both neighbours must be
  // given the new address.
  moved->listNode.record = moved;
  if (moved->listNode.prev) moved->listNode.prev->next = &moved->listNode;
  if (moved->listNode.next) moved->listNode.next->prev = &moved->listNode;
  moved->allocSize = newSize;
  return 0;
}

// Only the index of the latest job is kept, though the count covers all loads under way. Each call
// needs a matching Handle_DecAsyncLoadCount.
int Handle_IncAsyncLoadCount(int handle, int jobIndex) {
  HandleManager* m = handle >= 0 ? managerOf(Handle_TypeOf(handle)) : nullptr;
  if (!m) return -1;
  HandleTableLock lock(m);
  HandleEntryHeader* rec = lookup(handle);
  if (!rec) return -1;
  rec->asyncLoadCount += 1;
  rec->asyncJobIndex = jobIndex;
  return 0;
}

int Handle_DecAsyncLoadCount(int handle) {
  HandleManager* m = handle >= 0 ? managerOf(Handle_TypeOf(handle)) : nullptr;
  if (!m) return -1;
  HandleTableLock lock(m);
  HandleEntryHeader* rec = lookup(handle);
  if (!rec) return -1;
  if (rec->asyncLoadCount > 0) rec->asyncLoadCount -= 1;
  if (rec->asyncLoadCount == 0) {
    rec->asyncJobIndex = -1;
    // The count is 0, so deleteHandle does not enter its wait. It does enter the type's lock again
    // on this thread, which the lock has to allow.
    if (rec->deleteRequested) deleteHandle(handle);
  }
  return 0;
}

// Only sets a mark; the deletion happens in Handle_DecAsyncLoadCount when the count is 0.
int Handle_RequestDeleteAfterLoad(int handle) {
  HandleManager* m = handle >= 0 ? managerOf(Handle_TypeOf(handle)) : nullptr;
  if (!m) return -1;
  HandleTableLock lock(m);
  HandleEntryHeader* rec = lookup(handle);
  if (!rec) return -1;
  rec->deleteRequested = 1;
  return 0;
}

int Handle_IsAsyncLoading(int handle) {
  HandleManager* m = handle >= 0 ? managerOf(Handle_TypeOf(handle)) : nullptr;
  if (!m) return -1;
  HandleTableLock lock(m);
  HandleEntryHeader* rec = lookup(handle);
  if (!rec) return -1;
  return rec->asyncLoadCount != 0 ? 1 : 0;
}

// Returns 0 once no load is left, or -1 if the handle is or becomes invalid during the wait.
int Handle_WaitAsyncLoad(int handle) {
  HandleManager* m = handle >= 0 ? managerOf(Handle_TypeOf(handle)) : nullptr;
  if (!m) return -1;
  HandleTableLock lock(m);
  for (;;) {
    HandleEntryHeader* rec = lookup(handle);
    if (!rec) return -1;
    if (rec->asyncLoadCount == 0) return 0;
    // The lock is given up in each round because the loading side needs it to lower the count.
    lock.unlock();
    ASyncLoad_ProcessMainThreadRequests();
    Thread_Sleep(0);
    lock.lock();
  }
}

int HandleList_Init(HandleListNode* head, HandleListNode* tail) {
  *head = HandleListNode{-1, nullptr, nullptr, tail};
  *tail = HandleListNode{-1, nullptr, head, nullptr};
  return 0;
}

// For lists whose nodes the caller owns; it links the node and allocates nothing. Set up the two
// ends with HandleList_Init first.
int Handle_ListInsert(HandleListNode* after, HandleListNode* node, int handle, void* record) {
  node->handle = handle;
  node->record = record;
  listInsertAfter(after, node);
  return 0;
}

int Handle_ListRemove(HandleListNode* node) {
  listRemove(node);
  return 0;
}

// A type that is not set up counts as having no handles, not as an error.
int Handle_GetCount(int type) {
  HandleManager* m = managerOf(type);
  if (!m) return 0;
  HandleTableLock lock(m);
  return m->count;
}

// Returns the fixed head node, so the first record is at its next, and the end node carries handle
// -1. Hold Handle_LockType during a walk, or records may vanish from under it.
HandleListNode* Handle_GetListHead(int type) {
  HandleManager* m = managerOf(type);
  return m ? &m->listHead : nullptr;
}

// Each successful call needs one Handle_UnlockType. While it is held, other threads cannot add or
// delete handles of this type.
int Handle_LockType(int type, const char* path, int line) {
  HandleManager* m = managerOf(type);
  if (!m) return -1;
  return CritSect_Enter(&m->lock, path, line);
}

int Handle_UnlockType(int type) {
  HandleManager* m = managerOf(type);
  if (!m) return -1;
  return CritSect_Leave(&m->lock);
}

}  // namespace DaDor
