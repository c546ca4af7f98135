// The scheduler over a block source that poisons every freed block, so a walk
// or a delete that touches a freed task shows up (0xDD bytes, and AddressSanitizer).
#include "engine/task.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/task_heap.h"

namespace {

// Takes each block from malloc so that AddressSanitizer tracks it separately. The live map holds
// the blocks not yet returned with their sizes, and freedAt the frame in which an address was last
// freed, which lets tests check both leaks and the timing of deferred frees.
class PoisoningSource : public TaskBlockSource {
 public:
  void* Allocate(size_t size) override {
    void* p = std::malloc(size);
    std::memset(p, 0xAB, size);  // the scheduler must zero-fill
    // Free receives a bare pointer, so the size needed for poisoning has to be remembered here.
    live[p] = size;
    return p;
  }
  void Free(void* block) override {
    auto it = live.find(block);
    // A failed ASSERT returns from this void function, so the end iterator is never dereferenced
    // below.
    ASSERT_NE(it, live.end()) << "block freed twice or never allocated";
    std::memset(block, 0xDD, it->second);
    live.erase(it);
    std::free(block);
    freedAt[block] = *frame;
  }
  std::map<void*, size_t> live;
  std::map<void*, int> freedAt;
  // Points at the fixture's counter and must be set before the first Free, which reads through it.
  int* frame = nullptr;
};

class TaskTest : public ::testing::Test {
 protected:
  // The source is installed before the task system starts, so the blocks of the whole test come
  // from it.
  void SetUp() override {
    source.frame = &frame;
    SetTaskBlockSource(&source);
    InitTaskSystem();
    ASSERT_NE(TaskHeap, nullptr);
  }
  // Shutdown must run while the source is still installed, since it returns the remaining blocks
  // through it; the leak check makes sense only after that. Tests that have already shut down rely
  // on a second shutdown doing nothing.
  void TearDown() override {
    ShutdownTaskSystem();
    SetTaskBlockSource(nullptr);
    EXPECT_TRUE(source.live.empty()) << source.live.size() << " task blocks leaked";
  }
  // The start of a frame: its free step.
  void BeginFrame() {
    // Counted before the free step, so blocks released by that step are stamped with the number of
    // the frame it opens.
    ++frame;
    FreeDeferredTasks();
  }
  std::vector<std::string> ListNames();

 public:
  // Public because RecordingTask, which is not derived from the fixture, writes to the log and the
  // destroyed counter.
  PoisoningSource source;
  int frame = 0;
  std::vector<std::string> log;
  int destroyed = 0;
};

// Writes its life into the fixture's log as a letter and its name: u for update, d for draw, ~ for
// destruction. Tests then compare one sequence that shows calls and deletions in their true order.
class RecordingTask : public Task {
 public:
  RecordingTask(TaskTest* t, float prio, std::string n) : Task(prio), owner(t), name(std::move(n)) {
    // A heap-held member: destroying it twice is a double free.
    payload = std::string(64, 'x') + name;
  }
  ~RecordingTask() override {
    owner->destroyed++;
    owner->log.push_back("~" + name);
  }
  void Update() override {
    // Logged before the callback, because the callback may delete this task; so a self-deleting b
    // reads as ub, ~b.
    owner->log.push_back("u" + name);
    if (onUpdate) onUpdate(this);
  }
  void Draw() override { owner->log.push_back("d" + name); }

  TaskTest* owner;
  std::string name;
  std::string payload;
  std::function<void(RecordingTask*)> onUpdate;
};

// Walks the ring once from the head, checking at each step that the back link agrees with the
// forward link. The cap on names ends the walk if a broken ring never returns to the head. The
// cast requires that the list hold nothing but RecordingTask objects.
std::vector<std::string> TaskTest::ListNames() {
  std::vector<std::string> names;
  Task* h = TaskListHead;
  if (!h) return names;
  Task* t = h;
  do {
    names.push_back(static_cast<RecordingTask*>(t)->name);
    EXPECT_EQ(t->Next->Prev, t);
    t = t->Next;
  } while (t != h && names.size() < 100000);
  return names;
}

using Names = std::vector<std::string>;

// The creation order 5a, 1, 5b, 3 differs from the expected list, so sorting happens at linking:
// 5b goes behind the earlier 5a, and 3 goes between 1 and the fives.
TEST_F(TaskTest, LinksInPriorityOrderEqualsAfterEarlier) {
  new RecordingTask(this, 5, "5a");
  new RecordingTask(this, 1, "1");
  new RecordingTask(this, 5, "5b");
  auto* three = new RecordingTask(this, 3, "3");
  EXPECT_EQ(ListNames(), (Names{"1", "3", "5a", "5b"}));
  UpdateAllTasks();
  EXPECT_EQ(log, (Names{"u1", "u3", "u5a", "u5b"}));
  EXPECT_EQ(three->Alive, 1);
  EXPECT_EQ(three->Deleted, 0);
  EXPECT_EQ(three->SizeValue, 128);
  EXPECT_EQ(three->Key, 0);
}

TEST_F(TaskTest, BlocksAreZeroFilledBeforeConstruction) {
  struct Plain : Task {
    Plain() : Task(0) {}
    int untouched;  // left to the zero fill on purpose
  };
  auto* p = new Plain;
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->untouched, 0);
}

// Each case starts from 1, 3, 5a, 5b, 7 and moves one task. Setting the value a task already has
// must leave it in place; relinking 5a at 5 would put it behind 5b. A real change puts the task
// after its new equals, so 1 moved to 5 lands between 5b and 7.
TEST_F(TaskTest, SetPriorityTable) {
  struct Case {
    const char* what;
    std::string mover;
    float to;
    Names expect;
  } cases[] = {
      {"same value keeps its place among equals", "5a", 5, {"1", "3", "5a", "5b", "7"}},
      {"equal to others goes after them", "1", 5, {"3", "5a", "5b", "1", "7"}},
      {"new lowest becomes head", "7", 0, {"7", "1", "3", "5a", "5b"}},
      {"head moves to the end", "1", 9, {"3", "5a", "5b", "7", "1"}},
      {"middle to middle", "5b", 2, {"1", "5b", "3", "5a", "7"}},
      {"last to the end stays", "7", 8, {"1", "3", "5a", "5b", "7"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ShutdownTaskSystem();
    InitTaskSystem();
    std::map<std::string, RecordingTask*> by;
    for (auto [p, n] : std::vector<std::pair<float, std::string>>{{1, "1"}, {3, "3"}, {5, "5a"}, {5, "5b"}, {7, "7"}})
      by[n] = new RecordingTask(this, p, n);
    by[c.mover]->SetPriority(c.to);
    EXPECT_EQ(ListNames(), c.expect);
    EXPECT_EQ(by[c.mover]->Priority, c.to);
  }
}

TEST_F(TaskTest, RandomLinksDeletesAndMovesMatchAStableSortedModel) {
  // Model: a vector in list order; a task goes after every task whose
  // priority is not greater than its own.
  std::vector<RecordingTask*> model;
  // Inserts before the first task of greater priority, or at the end. With 1, 2.5, 4 in the model,
  // a new 2.5 goes right before the 4.
  auto place = [&](RecordingTask* t) {
    auto it = std::find_if(model.begin(), model.end(), [&](RecordingTask* m) { return m->Priority > t->Priority; });
    model.insert(it, t);
  };
  std::mt19937 rng(5);
  for (int step = 0; step < 3000; ++step) {
    // Values 0 to 3 create, 4 to 6 delete and 7 to 9 move, so the list grows by about one task in
    // ten steps, to around 300.
    int op = static_cast<int>(rng() % 10);
    if (model.empty() || op < 4) {
      // Twelve possible priorities, 0 to 5.5 in halves, make ties frequent, which is where the
      // stable order can go wrong.
      auto* t = new RecordingTask(this, static_cast<float>(rng() % 12) / 2, "t");
      place(t);
    } else if (op < 7) {
      size_t i = rng() % model.size();
      RecordingTask* t = model[i];
      model.erase(model.begin() + static_cast<long>(i));
      delete t;
    } else {
      size_t i = rng() % model.size();
      RecordingTask* t = model[i];
      float p = static_cast<float>(rng() % 12) / 2;
      if (p != t->Priority) {
        model.erase(model.begin() + static_cast<long>(i));
        // The new priority must be stored before place runs, since place reads it from the task.
        t->SetPriority(p);
        place(t);
      } else {
        t->SetPriority(p);
      }
    }
    // Freeing now and then lets dead blocks pile up in between and lets malloc hand old addresses
    // out again.
    if (step % 50 == 0) BeginFrame();
    std::vector<RecordingTask*> list;
    if (Task* h = TaskListHead) {
      Task* t = h;
      do {
        list.push_back(static_cast<RecordingTask*>(t));
        ASSERT_EQ(t->Next->Prev, t);
        t = t->Next;
      } while (t != h);
    }
    // Compares pointers, so a swap of two equal-priority tasks is caught even though all share the
    // name t.
    ASSERT_EQ(list, model) << "step " << step;
  }
}

// Every ordering comparison with NaN is false, so a sorted insert gets no useful answer from such
// a task. What must hold is that the ring stays whole, the other tasks stay sorted, and the NaN
// task can still be moved and deleted.
TEST_F(TaskTest, NanPriorityKeepsTheListWhole) {
  new RecordingTask(this, 2, "b");
  auto* n = new RecordingTask(this, NAN, "nan");
  new RecordingTask(this, 1, "a");
  new RecordingTask(this, 3, "c");
  // Where a NaN task sits is unspecified; the others keep their order.
  Names names = ListNames();
  names.erase(std::find(names.begin(), names.end(), "nan"));
  EXPECT_EQ(names, (Names{"a", "b", "c"}));
  n->SetPriority(0);
  EXPECT_EQ(ListNames(), (Names{"nan", "a", "b", "c"}));
  n->SetPriority(NAN);
  EXPECT_EQ(ListNames().size(), 4u);
  delete n;
  EXPECT_EQ(ListNames(), (Names{"a", "b", "c"}));
}

// A lone task is its own neighbour in the ring, so moving it must neither empty the list nor lose
// the head.
TEST_F(TaskTest, SetPriorityOnOnlyTask) {
  auto* a = new RecordingTask(this, 1, "a");
  a->SetPriority(4);
  EXPECT_EQ(ListNames(), (Names{"a"}));
  EXPECT_EQ(TaskListHead, a);
  EXPECT_EQ(a->Priority, 4);
}

TEST_F(TaskTest, SelfDeleteDuringUpdateKeepsWalking) {
  auto* b = new RecordingTask(this, 2, "b");
  new RecordingTask(this, 1, "a");
  new RecordingTask(this, 3, "c");
  b->onUpdate = [](RecordingTask* self) { delete self; };
  UpdateAllTasks();
  DrawAllTasks();
  EXPECT_EQ(log, (Names{"ua", "ub", "~b", "uc", "da", "dc"}));
}

// Here a is still alive when b goes, so unlinking b points a's Next at c and the walk goes
// straight there.
TEST_F(TaskTest, DeletingSuccessorSkipsIt) {
  auto* a = new RecordingTask(this, 1, "a");
  new RecordingTask(this, 2, "b");
  new RecordingTask(this, 3, "c");
  a->onUpdate = [](RecordingTask* self) { delete self->Next; };
  UpdateAllTasks();
  EXPECT_EQ(log, (Names{"ua", "~b", "uc"}));
}

TEST_F(TaskTest, DeletedTaskReachedThroughStaleLinkIsNotCalled) {
  // a deletes itself, then its old successor b: a's links still point at b,
  // which is dead; the walk must skip b and go on to c.
  auto* a = new RecordingTask(this, 1, "a");
  new RecordingTask(this, 2, "b");
  new RecordingTask(this, 3, "c");
  a->onUpdate = [](RecordingTask* self) {
    Task* next = self->Next;
    delete self;
    delete next;
  };
  UpdateAllTasks();
  EXPECT_EQ(log, (Names{"ua", "~a", "~b", "uc"}));
  EXPECT_EQ(ListNames(), (Names{"c"}));
}

// The walk ends on coming back to the head, so deleting the head can end it wrongly. If a deletes
// itself, b becomes head, and a plain comparison with the head would stop before b runs. If c
// deletes a, a walk waiting for the old head would never meet it and would go round again.
TEST_F(TaskTest, HeadDeletedDuringWalkTable) {
  struct Case {
    const char* what;
    std::function<void(RecordingTask*)> aUpdate, cUpdate;
    Names expect;
  } cases[] = {
      {"head deletes itself: the rest still run once",
       [](RecordingTask* s) { delete s; },
       nullptr,
       {"ua", "~a", "ub", "uc", "ud"}},
      {"a later task deletes the head: one pass only",
       nullptr,
       [](RecordingTask*) { delete TaskListHead; },
       {"ua", "ub", "uc", "~a", "ud"}},
      {"the last task deletes the head", nullptr, nullptr, {"ua", "ub", "uc", "ud", "~a"}},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.what);
    ShutdownTaskSystem();
    InitTaskSystem();
    log.clear();
    auto* a = new RecordingTask(this, 1, "a");
    new RecordingTask(this, 2, "b");
    auto* cc = new RecordingTask(this, 3, "c");
    auto* d = new RecordingTask(this, 4, "d");
    a->onUpdate = c.aUpdate;
    cc->onUpdate = c.cUpdate;
    // The table has callbacks for a and c only; a case with neither means that d, the last task,
    // deletes the head.
    if (!c.aUpdate && !c.cUpdate) d->onUpdate = [](RecordingTask*) { delete TaskListHead; };
    UpdateAllTasks();
    EXPECT_EQ(log, c.expect);
    EXPECT_EQ(ListNames(), (Names{"b", "c", "d"}));
  }
}

// The new b is linked between a and c while a is updating, so the walk meets it next. The new z
// goes in front of a, which has already been passed, and gets no update in this walk.
TEST_F(TaskTest, TaskCreatedAheadOfTheWalkRunsInTheSameFrame) {
  auto* a = new RecordingTask(this, 1, "a");
  new RecordingTask(this, 3, "c");
  a->onUpdate = [this](RecordingTask* self) {
    new RecordingTask(this, 2, "b");
    new RecordingTask(this, 0, "z");  // behind the walk: next frame
    self->onUpdate = nullptr;
  };
  UpdateAllTasks();
  EXPECT_EQ(log, (Names{"ua", "ub", "uc"}));
  EXPECT_EQ(ListNames(), (Names{"z", "a", "b", "c"}));
}

// A task's destructor can tell an ordinary delete from the end of the task
// system, where the tasks it would reach may be gone already.
TEST_F(TaskTest, DestructorsSeeTheTaskSystemEndingOnlyWhileItEnds) {
  std::vector<bool> seen;
  new RecordingTask(this, 1, "a");
  struct Watcher : RecordingTask {
    Watcher(TaskTest* t, std::vector<bool>& s) : RecordingTask(t, 3, "w"), seen(s) {}
    ~Watcher() override { seen.push_back(TaskSystemEnding()); }
    std::vector<bool>& seen;
  };
  // Destroyed at once by an ordinary delete, this one records false; the second Watcher is left
  // for the shutdown and records true.
  DeleteTask(new Watcher(this, seen));
  new Watcher(this, seen);
  EXPECT_FALSE(TaskSystemEnding());
  ShutdownTaskSystem();
  EXPECT_EQ(seen, (std::vector<bool>{false, true}));
  EXPECT_FALSE(TaskSystemEnding());
  InitTaskSystem();
}

TEST_F(TaskTest, DeleteTwiceRunsDestructorOnce) {
  Task* a = new RecordingTask(this, 1, "a");
  Task* b = new RecordingTask(this, 2, "b");
  delete a;
  delete a;  // harmless: already deleted, block not freed yet
  DeleteTask(b);
  DeleteTask(b);
  EXPECT_EQ(destroyed, 2);
  // Four delete calls leave two destructor runs and two queued blocks, so a repeated delete
  // neither destroys nor queues again.
  EXPECT_EQ(PendingTaskFrees(), 2u);
  EXPECT_EQ(TaskListHead, nullptr);
}

// With the delete in frame 1, the free step of frame 2 must keep the block and that of frame 3
// must release it. Waiting for one step more gives a walk that still holds a link to the dead task
// time to finish.
TEST_F(TaskTest, BlockIsFreedAtTheSecondFreeStep) {
  BeginFrame();  // frame 1 starts with its free step
  Task* a = new RecordingTask(this, 1, "a");
  void* block = a;
  delete a;  // during frame 1, after its free step
  EXPECT_EQ(a->Deleted, 1);
  EXPECT_EQ(a->Alive, 0);
  BeginFrame();  // frame 2
  EXPECT_TRUE(source.live.count(block));
  BeginFrame();  // frame 3 = N + 2
  EXPECT_FALSE(source.live.count(block));
  EXPECT_EQ(source.freedAt[block], 3);
}

TEST_F(TaskTest, ManyDeletesInOneFrameAreAllDeferred) {
  const int n = 2049;
  std::vector<RecordingTask*> victims;
  auto* killer = new RecordingTask(this, 0, "killer");
  for (int i = 0; i < n; ++i) victims.push_back(new RecordingTask(this, 1 + (i % 7), "v"));
  BeginFrame();
  killer->onUpdate = [&](RecordingTask* self) {
    for (RecordingTask* v : victims) delete v;  // the walk stands right before them
    self->onUpdate = nullptr;
  };
  UpdateAllTasks();
  EXPECT_EQ(destroyed, n);
  EXPECT_EQ(ListNames(), (Names{"killer"}));
  // Destructors run at once but memory stays: 2049 dead blocks plus the killer make 2050, through
  // the next free step as well. The second one leaves the killer alone.
  EXPECT_EQ(source.live.size(), static_cast<size_t>(n + 1)) << "a block was freed early";
  BeginFrame();
  EXPECT_EQ(source.live.size(), static_cast<size_t>(n + 1));
  BeginFrame();
  EXPECT_EQ(source.live.size(), 1u);
}

TEST_F(TaskTest, NestedDrawOnlyFramesDuringUpdateFreeNothing) {
  // A task that runs a loop of its own (a load fade) inside its update: each
  // draw-only frame runs the free step and a draw walk.
  auto* a = new RecordingTask(this, 1, "a");
  new RecordingTask(this, 2, "b");
  new RecordingTask(this, 3, "c");
  new RecordingTask(this, 4, "d");
  BeginFrame();
  a->onUpdate = [this](RecordingTask* self) {
    Task* b = self->Next;
    delete self;
    delete b;
    for (int i = 0; i < 4; ++i) {
      BeginFrame();
      DrawAllTasks();
    }
  };
  // Four free steps run while a's update is still on the stack, yet all four blocks remain,
  // because the walk still needs the links in a and then b to reach c. Had the nested steps
  // counted, the second would have poisoned a. Two free steps after the walk release both blocks,
  // leaving c and d.
  UpdateAllTasks();
  EXPECT_EQ(log, (Names{"ua", "~a", "~b", "dc", "dd", "dc", "dd", "dc", "dd", "dc", "dd", "uc", "ud"}));
  EXPECT_EQ(source.live.size(), 4u);
  BeginFrame();
  BeginFrame();
  EXPECT_EQ(source.live.size(), 2u);
}

// The matches cover the whole list, alternate places, the head, the last place, no place and an
// empty list, since removing a task can move the head or empty the ring during the search.
TEST_F(TaskTest, DeleteTasksByKeyTable) {
  struct Case {
    std::vector<int> keys;
    int del;
    size_t left;
  } cases[] = {
      {{7, 7, 7, 7}, 7, 0}, {{1, 7, 1, 7}, 7, 2}, {{7, 1, 1, 1}, 7, 3},
      {{1, 1, 1, 7}, 7, 3}, {{1, 2}, 7, 2},       {{}, 7, 0},
  };
  for (auto& c : cases) {
    ShutdownTaskSystem();
    InitTaskSystem();
    // Using the index as priority keeps the list in the same order as the keys in the table.
    for (size_t i = 0; i < c.keys.size(); ++i) (new RecordingTask(this, float(i), "t"))->Key = c.keys[i];
    DeleteTasksByKey(c.del);
    EXPECT_EQ(ListNames().size(), c.left);
    EXPECT_FALSE(FindTaskByKey(c.del));
  }
}

TEST_F(TaskTest, DeleteByKeySparesTheCaller) {
  auto* a = new RecordingTask(this, 1, "a");
  auto* b = new RecordingTask(this, 2, "b");
  auto* c = new RecordingTask(this, 3, "c");
  new RecordingTask(this, 4, "d");
  a->Key = b->Key = c->Key = 9;
  // The caller has key 9 too but survives its own call; a and c go, and d stays because its key is
  // still 0.
  b->DeleteByKey(9);
  EXPECT_EQ(ListNames(), (Names{"b", "d"}));
}

TEST_F(TaskTest, KeyQueries) {
  EXPECT_FALSE(FindTaskByKey(64));
  EXPECT_EQ(CountKey64Tasks(), 0);
  for (int i = 0; i < 3; ++i) (new RecordingTask(this, 1, "k"))->Key = 64;
  (new RecordingTask(this, 1, "r"))->Key = 20;
  EXPECT_TRUE(FindTaskByKey(20));
  EXPECT_EQ(CountKey64Tasks(), 3);
  log.clear();
  DrawTasksByKey(20);
  EXPECT_EQ(log, (Names{"dr"}));
}

TEST_F(TaskTest, ShutdownDeletesEverythingAndTwiceIsHarmless) {
  new RecordingTask(this, 1, "a");
  delete new RecordingTask(this, 2, "b");  // queued, not freed yet
  new RecordingTask(this, 3, "c");
  ShutdownTaskSystem();
  // The shutdown destroys a and c; b was destroyed by its delete, so the shutdown just returns its
  // queued block without running the destructor again.
  EXPECT_EQ(destroyed, 3);
  EXPECT_EQ(TaskHeap, nullptr);
  EXPECT_TRUE(source.live.empty());
  ShutdownTaskSystem();
  EXPECT_EQ(destroyed, 3);
  // When a non-throwing operator new returns null, the language skips the constructor and the
  // whole expression yields null.
  EXPECT_EQ(new RecordingTask(this, 1, "late"), nullptr);  // no heap: nothing is created
  UpdateAllTasks();
}

TEST_F(TaskTest, ThrowingConstructorLeavesTheListIntact) {
  struct Throws : Task {
    Throws() : Task(2) { throw std::runtime_error("no"); }
  };
  new RecordingTask(this, 1, "a");
  new RecordingTask(this, 3, "c");
  // The Task base is complete when the body throws, so the language runs its destructor, which has
  // to take the task out of the list, and then passes the block to operator delete. The leak check
  // in TearDown covers that block.
  EXPECT_THROW(new Throws, std::runtime_error);
  EXPECT_EQ(ListNames(), (Names{"a", "c"}));
}

// Runs without the fixture, so no test source is installed and the tasks come from the real pool.
// Deleting every second of 500 tasks leaves 250, and the two free steps return the dead blocks
// before the shutdown.
TEST(TaskOnPool, TasksLiveInTheRealHeapAligned) {
  InitTaskSystem();
  struct T : Task {
    explicit T(float p) : Task(p) {}
    char body[300];
  };
  std::vector<Task*> ts;
  for (int i = 0; i < 500; ++i) ts.push_back(new T(float(i % 13)));
  for (Task* t : ts) EXPECT_EQ(reinterpret_cast<uintptr_t>(t) % 128, 0u);
  for (int i = 0; i < 500; i += 2) delete ts[i];
  FreeDeferredTasks();
  FreeDeferredTasks();
  EXPECT_EQ(CountTasks(), 250);
  ShutdownTaskSystem();
  EXPECT_EQ(TaskHeap, nullptr);
}

}  // namespace
