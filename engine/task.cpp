#include "engine/task.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <map>
#include <typeinfo>
#include <vector>

#include "engine/draw_key.h"
#include "engine/task_heap.h"

Task* TaskListHead = nullptr;
TaskPool* TaskHeap = nullptr;

namespace {
// For every priority in the list, the last task (in list order) that has it:
// a new task goes right after the last task whose priority is not greater
// than its own, found here in logarithmic time instead of walking the list.
// Tasks with a NaN priority are not indexed (they compare with nothing).
std::map<float, Task*> gLastOfPriority;
}  // namespace

// All list work goes through the header, which stays readable after a
// task's destructors have run.
struct TaskListAccess {
  static TaskHeader* H(Task* t) { return t; }
  static bool linked(Task* t) { return H(t)->Linked_ != 0; }
  static bool unlinkedAsHead(Task* t) { return H(t)->UnlinkedAsHead_ != 0; }

  static void insertBefore(Task* t, Task* before) {
    H(t)->Prev = H(before)->Prev;
    H(t)->Next = before;
    H(H(before)->Prev)->Next = t;
    H(before)->Prev = t;
  }

  // Links t (not in the list) after every task whose priority is not greater
  // than p; it becomes the head when every task's priority is greater.
  static void insertAfterEquals(Task* t, float p) {
    Task* head = TaskListHead;
    if (!head) {
      H(t)->Prev = H(t)->Next = t;
      TaskListHead = t;
    } else if (std::isnan(p)) {
      insertBefore(t, head);  // at the end
    } else {
      auto it = gLastOfPriority.upper_bound(p);
      if (it == gLastOfPriority.begin()) {
        // Nothing indexed is <= p: in front of the first task greater than p.
        Task* before = head;
        while (!(H(before)->Priority > p) && H(before)->Next != head) before = H(before)->Next;
        if (!(H(before)->Priority > p)) before = head;  // only unindexed tasks: the end
        insertBefore(t, before);
        if (before == head && H(head)->Priority > p) TaskListHead = t;
      } else {
        insertBefore(t, H(std::prev(it)->second)->Next);
      }
    }
    if (!std::isnan(p)) gLastOfPriority[p] = t;
  }

  // Drops t from the priority index (t is still linked).
  static void unindex(Task* t) {
    float p = H(t)->Priority;
    if (std::isnan(p)) return;
    auto it = gLastOfPriority.find(p);
    if (it == gLastOfPriority.end() || it->second != t) return;
    Task* prev = H(t)->Prev;
    if (t != TaskListHead && prev != t && H(prev)->Priority == p)
      it->second = prev;
    else
      gLastOfPriority.erase(it);
  }

  static void detach(Task* t) {
    TaskHeader* h = H(t);
    if (TaskListHead == t) TaskListHead = h->Next == t ? nullptr : h->Next;
    if (h->Next != t) {
      H(h->Prev)->Next = h->Next;
      H(h->Next)->Prev = h->Prev;
    }
  }

  static void link(Task* t, float priority) {
    TaskHeader* h = H(t);
    h->Priority = priority;
    h->Key = 0;
    h->Deleted = 0;
    h->Alive = 1;
    h->Linked_ = 1;
    h->UnlinkedAsHead_ = 0;
    insertAfterEquals(t, priority);
  }

  static void unlink(Task* t) {
    TaskHeader* h = H(t);
    if (!h->Linked_) return;
    unindex(t);
    h->Linked_ = 0;
    h->UnlinkedAsHead_ = TaskListHead == t ? 1 : 0;
    detach(t);
    // Prev and Next stay as they were, for a walk standing on this task.
  }

  static void setPriority(Task* t, float p) {
    TaskHeader* h = H(t);
    if (p == h->Priority) return;
    if (!h->Linked_) {
      h->Priority = p;
      return;
    }
    unindex(t);
    detach(t);
    h->Priority = p;
    insertAfterEquals(t, p);
  }

  static void clearIndex() { gLastOfPriority.clear(); }
};

// What a deleted task's block holds until its free step: the dead task's
// header under a valid object, so a walk standing on it, or a second delete,
// meets a live object whose Alive flag is 0.
class TaskTombstone final : public Task {
 public:
  explicit TaskTombstone(const TaskHeader& header) noexcept : Task(TombstoneTag{}) {
    static_cast<TaskHeader&>(*this) = header;
  }
};

namespace {

using TLA = TaskListAccess;

// Blocks deleted since the last free steps. The bank that the next free step
// empties is (parity & 1); deletions go to the other one. The banks grow as
// needed: a block is never given back while a walk might stand on it.
std::vector<void*> gBanks[2];
int gFrameParity = 0;
int gWalkDepth = 0;
TaskBlockSource* gSource = nullptr;
// Set while ShutdownTaskSystem deletes the tasks.
bool gEnding = false;

void* allocBlock(size_t n) { return gSource ? gSource->Allocate(n) : PoolAlloc(TaskHeap, n); }

void freeBlock(void* block) {
  if (gSource)
    gSource->Free(block);
  else
    PoolFree(TaskHeap, block);
}

struct WalkGuard {
  WalkGuard() { ++gWalkDepth; }
  ~WalkGuard() { --gWalkDepth; }
  WalkGuard(const WalkGuard&) = delete;
  WalkGuard& operator=(const WalkGuard&) = delete;
};

// Visits every task in list order. Tasks deleted during the walk are skipped,
// but their links (left as they were when they left the list) are followed,
// so the walk goes on whichever tasks the visited ones delete. The walk ends
// when it would step onto the head again, unless the task it stands on was
// itself the head when it was deleted (its successor is then the new head and
// has not been visited yet).
template <class F>
void walkTasks(F&& visit) {
  Task* t = TaskListHead;
  if (!t) return;
  WalkGuard guard;
  for (;;) {
    if (TLA::H(t)->Alive) visit(t);
    Task* head = TaskListHead;
    if (!head) return;
    Task* next = TLA::H(t)->Next;
    if (next == head && (TLA::linked(t) || !TLA::unlinkedAsHead(t))) return;
    t = next;
  }
}

}  // namespace

Task::Task(float priority) {
  SizeValue = GetSize();
  TLA::link(this, priority);
}

// The list bookkeeping is done by the destroying delete after the destructor
// has run, never here.
Task::~Task() = default;

int Task::GetSize() { return 128; }
void Task::Update() {}
void Task::Draw() {}
bool Task::DescribeDraw(DrawKey& key) {
  (void)key;
  return false;
}

bool Task::ReachOfDraw(const TaskRect& target, TaskDrawReach& reach) {
  (void)target;
  (void)reach;
  return false;
}

void Task::SetPriority(float priority) { TLA::setPriority(this, priority); }

void Task::DeleteByKey(int key) {
  WalkGuard guard;
  for (Task* t = TLA::H(this)->Next; t != this && TLA::linked(this); t = TLA::H(t)->Next) {
    if (TLA::H(t)->Alive && TLA::H(t)->Key == key) delete t;
  }
}

void* Task::operator new(size_t size) noexcept {
  if (!TaskHeap) return nullptr;
  void* block = allocBlock(size);
  if (block) std::memset(block, 0, size);
  return block;
}

void Task::operator delete(Task* task, std::destroying_delete_t) {
  if (!task) return;
  TaskHeader* h = task;
  if (!h->Alive) return;  // a second delete: nothing to destroy
  h->Alive = 0;
  h->Deleted = 1;
  task->~Task();
  TaskHeader saved = *h;
  saved.Alive = 0;
  saved.Deleted = 1;
  task = ::new (static_cast<void*>(task)) TaskTombstone(saved);
  TLA::unlink(task);
  QueueTaskFree(task);
}

void Task::operator delete(void* block) noexcept {
  // A constructor threw after the task was linked; its destructors have run.
  if (!block) return;
  TaskHeader saved = *static_cast<TaskHeader*>(static_cast<Task*>(block));
  saved.Alive = 0;
  saved.Deleted = 1;
  Task* task = ::new (block) TaskTombstone(saved);
  TLA::unlink(task);
  QueueTaskFree(block);
}

void DeleteTask(Task* task) {
  if (!task) return;
  const TaskHeader* h = task;
  if (h->Alive) delete task;
}

void QueueTaskFree(void* block) {
  if (!block) return;
  gBanks[(gFrameParity + 1) & 1].push_back(block);
}

void FreeDeferredTasks() {
  if (gWalkDepth > 0) return;
  std::vector<void*>& bank = gBanks[gFrameParity & 1];
  for (void* block : bank) freeBlock(block);
  bank.clear();
  ++gFrameParity;
}

size_t PendingTaskFrees() { return gBanks[0].size() + gBanks[1].size(); }

void InitTaskSystem() {
  ShutdownTaskSystem();
  TaskHeap = PoolCreate();
  TaskListHead = nullptr;
  TLA::clearIndex();
  gFrameParity = 0;
  for (auto& bank : gBanks) {
    bank.clear();
    bank.reserve(2048);
  }
}

bool TaskSystemEnding() { return gEnding; }

void ShutdownTaskSystem() {
  if (!TaskHeap) return;
  gEnding = true;
  while (Task* head = TaskListHead) {
    delete head;
    if (TaskListHead == head) break;  // a destructor is deleting it already
  }
  gEnding = false;
  // With the task heap the queued blocks simply go with it; another source
  // gets each of them back.
  for (auto& bank : gBanks) {
    if (gSource)
      for (void* block : bank) gSource->Free(block);
    bank.clear();
  }
  PoolDestroy(TaskHeap);
  TaskHeap = nullptr;
  TaskListHead = nullptr;
  TLA::clearIndex();
  gFrameParity = 0;
}

namespace {
uint64_t gUpdateWalks = 0;  // update walks so far
uint64_t gUpdateWalkNow = 0;
}  // namespace

uint64_t UpdateWalkNow() { return gUpdateWalkNow; }

void UpdateAllTasks() {
  if (!TaskHeap) return;
  const uint64_t outer = gUpdateWalkNow;
  gUpdateWalkNow = ++gUpdateWalks;
  walkTasks([](Task* t) { t->Update(); });
  gUpdateWalkNow = outer;
}

void DrawAllTasks() {
  walkTasks([](Task* t) { t->Draw(); });
}

namespace {

// Covers kept at once while the tasks are walked from the front: a cover
// inside another is dropped, and past this many the smallest goes (a
// task under it is then drawn, which is always right).
constexpr size_t kMostCovers = 8;

bool anyContains(const std::vector<TaskRect>& covers, const TaskRect& area) {
  return std::any_of(covers.begin(), covers.end(), [&](const TaskRect& c) { return c.Contains(area); });
}

void addCover(std::vector<TaskRect>& covers, const TaskRect& cover) {
  if (cover.Empty() || anyContains(covers, cover)) return;
  std::erase_if(covers, [&](const TaskRect& c) { return cover.Contains(c); });
  if (covers.size() == kMostCovers) {
    const auto area = [](const TaskRect& r) {
      return static_cast<int64_t>(r.right - r.left) * static_cast<int64_t>(r.bottom - r.top);
    };
    covers.erase(std::min_element(covers.begin(), covers.end(),
                                  [&](const TaskRect& a, const TaskRect& b) { return area(a) < area(b); }));
  }
  covers.push_back(cover);
}

}  // namespace

bool HiddenTasks::IsHidden(const Task* task) const { return std::binary_search(hidden.begin(), hidden.end(), task); }

bool HiddenTasks::HidesAtStart(const TaskRect& area) const { return anyContains(coversAtStart, area); }

void HiddenTasks::LeaveOutOfDamage(const TaskRect& damage) {
  outsideDamage.clear();
  for (const auto& [task, bounds] : painters)
    if (bounds.Intersect(damage).Empty()) outsideDamage.push_back(task);
  std::sort(outsideDamage.begin(), outsideDamage.end());
}

void FindHiddenTasks(int targetWidth, int targetHeight, HiddenTasks& out) {
  out.hidden.clear();
  out.beforeFullCover = 0;
  out.coversAtStart.clear();
  out.painters.clear();
  out.outsideDamage.clear();
  if (targetWidth <= 0 || targetHeight <= 0) return;
  const TaskRect target{0, 0, targetWidth, targetHeight};
  struct Entry {
    const Task* task;
    bool said;
    TaskDrawReach reach;
  };
  static std::vector<Entry> entries;
  entries.clear();
  walkTasks([&](Task* t) {
    Entry e{t, false, {}};
    e.said = t->ReachOfDraw(target, e.reach);
    if (e.said) {
      e.reach.bounds = e.reach.bounds.Intersect(target);
      e.reach.cover = e.reach.cover.Intersect(target);
      if (e.reach.cover.Contains(target)) out.beforeFullCover = entries.size();
    }
    entries.push_back(e);
  });
  // From the front to the back: a task is hidden when a cover drawn after it
  // holds everything it may change; a task that cannot say what it does may
  // read what is under it, so covers after it hide nothing before it.
  std::vector<TaskRect>& covers = out.coversAtStart;
  for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
    if (!it->said) {
      covers.clear();
      continue;
    }
    if (it->reach.onlyPaints && (it->reach.bounds.Empty() || anyContains(covers, it->reach.bounds))) {
      out.hidden.push_back(it->task);
      continue;
    }
    if (it->reach.onlyPaints) out.painters.emplace_back(it->task, it->reach.bounds);
    addCover(covers, it->reach.cover);
  }
  std::sort(out.hidden.begin(), out.hidden.end());
}

int DrawShownTasks(const HiddenTasks& hidden, int* outsideDamage) {
  int left = 0, outside = 0;
  const auto& skipped = hidden.outsideDamage;
  walkTasks([&](Task* t) {
    if (hidden.IsHidden(t))
      ++left;
    else if (!skipped.empty() && std::binary_search(skipped.begin(), skipped.end(), t))
      ++outside;
    else
      t->Draw();
  });
  if (outsideDamage) *outsideDamage = outside;
  return left;
}

bool DescribeAllTasks(DrawKey& key, int screenWidth, int screenHeight) {
  static HiddenTasks hidden;
  FindHiddenTasks(screenWidth, screenHeight, hidden);
  key.Add(static_cast<int64_t>(hidden.beforeFullCover > 0));
  bool described = true;
  size_t at = 0;
  walkTasks([&](Task* t) {
    if (!described || at++ < hidden.beforeFullCover || hidden.IsHidden(t)) return;
    key.AddTag(&typeid(*t));
    described = t->DescribeDraw(key);
  });
  return described;
}

void DrawTasksByKey(int key) {
  walkTasks([key](Task* t) {
    if (t->Key == key) t->Draw();
  });
}

void DeleteTasksByKey(int key) {
  walkTasks([key](Task* t) {
    if (t->Key == key) delete t;
  });
}

namespace {
template <class F>
int countTasks(F&& match) {
  Task* head = TaskListHead;
  if (!head) return 0;
  int n = 0;
  Task* t = head;
  do {
    if (TLA::H(t)->Alive && match(t)) ++n;
    t = TLA::H(t)->Next;
  } while (t != head);
  return n;
}
}  // namespace

bool FindTaskByKey(int key) {
  return countTasks([key](Task* t) { return t->Key == key; }) > 0;
}

int CountKey64Tasks() {
  return countTasks([](Task* t) { return t->Key == 64; });
}

int CountTasks() {
  return countTasks([](Task*) { return true; });
}

void SetTaskBlockSource(TaskBlockSource* source) { gSource = source; }
