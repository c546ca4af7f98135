// Where a frame differs from the frame drawn before it, found from what the
// tasks say of their draws: each shown task's description (DescribeDraw) and
// the rectangle its draw may change (ReachOfDraw). A dot that no changed,
// new, gone or moved task reaches is drawn by the same tasks, in the same
// order, the same way as before: it keeps its value, and only the damage
// needs drawing again (what lies outside stays as the last frame left it).
#pragma once
#include <cstddef>
#include <typeinfo>
#include <utility>
#include <vector>

#include "engine/draw_key.h"
#include "engine/task.h"

// One shown task's next draw.
struct TaskDrawRecord {
  const Task* task = nullptr;
  const std::type_info* kind = nullptr;
  DrawKey key;
  // The task described its draw in `key`; one that cannot (an animation
  // that moves every frame) counts as changed in every frame.
  bool described = false;
  TaskRect bounds{};  // within the target
};

// The shown tasks' next draws in list order (those `hidden` leaves out and
// those before the last task that covers the whole target are not shown);
// false when a shown task cannot say its reach. The records' keys keep
// their room from frame to frame.
bool RecordShownTaskDraws(const HiddenTasks& hidden, int targetWidth, int targetHeight,
                          std::vector<TaskDrawRecord>& out, size_t& used);

// The room FrameDifference works in, kept from frame to frame by its owner.
struct FrameDifferenceScratch {
  // Where each task of the earlier frame stood, by task.
  std::vector<std::pair<const Task*, size_t>> places;
  // The earlier frame's tasks still shown.
  std::vector<char> kept;
};

// The smallest rectangle holding every dot that may differ between a frame
// drawn from `before` and one drawn from `now` (empty: none); false when the
// change cannot be bounded (tasks shown in both changed their order).
// `scratch` (null: room of its own) keeps its room for the next call.
bool FrameDifference(const TaskDrawRecord* before, size_t beforeCount, const TaskDrawRecord* now, size_t nowCount,
                     TaskRect& damage, FrameDifferenceScratch* scratch = nullptr);

// The union of two rectangles (an empty one adds nothing).
TaskRect UniteRects(const TaskRect& a, const TaskRect& b);
