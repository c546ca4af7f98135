// Task scheduler: every on-screen engine object is a Task in one global
// circular list kept in ascending priority order (lower priorities are updated
// and drawn first, that is further back). A deleted task is unlinked at once;
// its block goes back to the task heap only at the second free step after the
// deletion, so a walk standing on it can still follow its links.
//
// Tasks are created with `new` (which yields null when the task system is not
// running) and destroyed with `delete`. Deleting a task that is already
// deleted does nothing: its destructor is not run a second time.
#pragma once
#include <cstddef>
#include <cstdint>
#include <new>
#include <utility>
#include <vector>

#include "lib/graphics/graph_rect.h"

class DrawKey;
struct TaskPool;

class Task;

// A rectangle of draw-target dots: left and top inside, right and bottom
// outside. The graphics library's own rectangle, so that a frame's damage
// reaches the device in the shape the tasks gave it.
using TaskRect = DaDor::GraphRect;

// What a task's next draw does to the frame (Task::ReachOfDraw).
struct TaskDrawReach {
  // Every dot the draw may change lies inside (it may reach past the
  // target; empty when it draws nothing).
  TaskRect bounds{};
  // Dots the draw paints opaque whatever lay under them, so that nothing
  // drawn there before shows (empty: none).
  TaskRect cover{};
  // The draw has no effect but on the dots of `bounds`: its own state, other
  // objects, other draw targets and the library's draw settings are the
  // same whether it runs or not. Only such a draw is left out when nothing
  // of it would show.
  bool onlyPaints = false;
};

// The scheduler's bookkeeping at the start of every task. It is a plain base
// so that the scheduler can still read it after the task's destructors ran
// (the block stays allocated until its free step).
struct TaskHeader {
  uint8_t Alive = 0;    // 1 from linking until deletion
  uint8_t Deleted = 0;  // 1 from deletion until the block is freed
  int32_t SizeValue = 0;
  float Priority = 0;
  int32_t Key = 0;
  Task* Prev = nullptr;
  Task* Next = nullptr;

 private:
  friend struct TaskListAccess;
  uint8_t Linked_ = 0;          // in the list
  uint8_t UnlinkedAsHead_ = 0;  // was the head when it left the list
};

// Derived classes must keep Task as their first (and only polymorphic) base.
class Task : public TaskHeader {
 public:
  explicit Task(float priority);
  virtual ~Task();

  // 128 unless overridden; taken into SizeValue when the task is linked.
  virtual int GetSize();
  virtual void Update();
  virtual void Draw();
  // Adds to `key` everything the next Draw() would show, so that a frame
  // equal to the last one drawn can be left out; false when the task cannot
  // say (it is then drawn every frame). A Draw() that changes the task's
  // own state (an effect fired, a fade stepped) must answer false until the
  // draw would change nothing.
  virtual bool DescribeDraw(DrawKey& key);
  // What the next Draw() does to the draw target, whose dots are `target`
  // (from (0, 0)): true with `reach` filled when the task can say; false
  // when it cannot (the default). A task that says so changes no dot
  // outside reach.bounds and no dot from another one's value: each dot it
  // changes becomes a blend of that dot and what the task draws (a draw
  // that copies, filters or moves what was drawn before says false). A task
  // that cannot say is drawn always, and no cover after it hides what was
  // drawn before it (it may have read it).
  virtual bool ReachOfDraw(const TaskRect& target, TaskDrawReach& reach);

  // Moves the task to its place for a new priority: after every task of an
  // equal priority, unless the priority does not change at all.
  void SetPriority(float priority);
  // Deletes every other task with this key (never this one).
  void DeleteByKey(int key);

  // A zero-filled block from the task heap; null when the task system is not
  // running or the heap is exhausted (the new-expression then yields null).
  static void* operator new(size_t size) noexcept;
  // Deleting a task runs its destructors once, unlinks it and queues its
  // block; a second delete of the same task is ignored.
  static void operator delete(Task* task, std::destroying_delete_t);
  // Used only when a constructor throws: the block goes back at once.
  static void operator delete(void* block) noexcept;

 private:
  friend class TaskTombstone;
  struct TombstoneTag {};
  explicit Task(TombstoneTag) noexcept {}
};

// Deletes a task unless it is deleted already (its block not freed yet); the
// same as a plain `delete`, which is harmless a second time too: a deleted
// task's block holds an inert stand-in until it is freed.
void DeleteTask(Task* task);

// The first task (lowest priority), or null when the list is empty.
extern Task* TaskListHead;
// The private heap task blocks come from; null while the system is down.
extern TaskPool* TaskHeap;

// Starts the task system (shutting a running one down first).
void InitTaskSystem();
// Deletes every task, then the heap with all queued blocks. Does nothing
// when the system is not running.
void ShutdownTaskSystem();
// True while ShutdownTaskSystem deletes the tasks: a task's destructor then
// must not reach another task (it may be gone already, whatever pointer to
// it is still held), nor make new ones.
bool TaskSystemEnding();
// The per-frame free step: gives back the blocks deleted before the previous
// free step. While any walk over the list is running (a task update that runs
// nested frames) nothing is freed and the step is not counted.
void FreeDeferredTasks();
// Queues a deleted task's block for a later free step.
void QueueTaskFree(void* block);

// Walks. Each visits the tasks in list order, skips tasks deleted during the
// walk and keeps going when the task it stands on deletes itself or others.
void UpdateAllTasks();
// The update walk running now, a number of its own for every walk (0 while
// none runs). A walk follows the frame's input poll: a task made by another
// task's update reads, for the rest of that walk, the input of a poll made
// before it existed (the press that opened it).
uint64_t UpdateWalkNow();
// Kept by a task that takes presses: whether the walk that made it still
// runs, so that what it reads now came before it (made outside a walk, by the
// interpreter or a test, it is never so).
class WalkOfMaking {
 public:
  WalkOfMaking() : walk_(UpdateWalkNow()) {}
  bool Now() const { return walk_ != 0 && walk_ == UpdateWalkNow(); }

 private:
  uint64_t walk_;
};
void DrawAllTasks();
// Which tasks of a frame drawn into a target of width x height dots do not
// show: those whose whole reach lies under the cover of a task drawn after
// them, with no task that cannot say its reach in between.
struct HiddenTasks {
  // Tasks that only paint and whose dots a later cover hides (sorted).
  std::vector<const Task*> hidden;
  // Tasks before the last one whose cover is the whole target: whatever they
  // draw does not show (their draws may still have effects of their own).
  size_t beforeFullCover = 0;
  // What covers the target before the first task (with no task that cannot
  // say its reach in between): a draw made before the tasks and inside it
  // does not show.
  std::vector<TaskRect> coversAtStart;
  // Tasks that only paint, with where (those hidden above left out).
  std::vector<std::pair<const Task*, TaskRect>> painters;
  // Tasks that only paint and reach nothing of the frame's damage (sorted;
  // see LeaveOutOfDamage).
  std::vector<const Task*> outsideDamage;
  bool IsHidden(const Task* task) const;
  // A frame drawn only inside `damage` (draws clipped to it): the painters
  // that reach nothing of it are left out too. Nothing of theirs would show.
  void LeaveOutOfDamage(const TaskRect& damage);
  // A draw before the tasks changing only `area` would not show.
  bool HidesAtStart(const TaskRect& area) const;
};
void FindHiddenTasks(int targetWidth, int targetHeight, HiddenTasks& out);
// Every task but those `hidden` names or leaves out of the damage; the
// number left out as hidden (`outsideDamage`: those outside the damage).
int DrawShownTasks(const HiddenTasks& hidden, int* outsideDamage = nullptr);
// The description of every task's next draw in list order, each after its
// kind; false as soon as one task cannot describe its draw. With a screen
// size, tasks hidden in a frame of that size are left out (those before the
// last task that covers the whole screen, whatever they draw, and those that
// only paint where a later picture covers them).
bool DescribeAllTasks(DrawKey& key, int screenWidth = 0, int screenHeight = 0);
void DrawTasksByKey(int key);
void DeleteTasksByKey(int key);
bool FindTaskByKey(int key);
int CountKey64Tasks();
// Number of live tasks in the list.
int CountTasks();

// Where task blocks come from and go to. The default is the task heap;
// tests install a source that records and poisons blocks. nullptr restores
// the default. Install only while the task system is down.
class TaskBlockSource {
 public:
  virtual ~TaskBlockSource() = default;
  virtual void* Allocate(size_t size) = 0;
  virtual void Free(void* block) = 0;
};
void SetTaskBlockSource(TaskBlockSource* source);

// Deleted blocks waiting for a free step (both banks together).
size_t PendingTaskFrees();
