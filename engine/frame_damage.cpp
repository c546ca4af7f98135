/*
 * Finds the part of the target to redraw by comparing two lists of task draws.
 * RecordShownTaskDraws walks the circular task list and fills one record per shown task;
 * FrameDifference matches two such lists by task pointer and unites the bounds of whatever
 * changed. Either returns false when the damage cannot be bounded, and its output is then not to
 * be used.
 */
#include "engine/frame_damage.h"

#include <algorithm>
#include <utility>

TaskRect UniteRects(const TaskRect& a, const TaskRect& b) {
  if (a.Empty()) return b.Empty() ? TaskRect{} : b;
  if (b.Empty()) return a;
  return {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right), std::max(a.bottom, b.bottom)};
}

bool RecordShownTaskDraws(const HiddenTasks& hidden, int targetWidth, int targetHeight,
                          std::vector<TaskDrawRecord>& out, size_t& used) {
  used = 0;
  Task* head = TaskListHead;
  if (!head) return true;
  const TaskRect target{0, 0, targetWidth, targetHeight};
  size_t at = 0;
  Task* t = head;
  // Describing a draw changes nothing of the list: a plain walk will do.
  do {
    if (t->Alive) {
      // The position counts live tasks only, hidden ones included, so it must advance for each of
      // them.
      const bool shown = at >= hidden.beforeFullCover && !hidden.IsHidden(t);
      ++at;
      if (shown) {
        // Records are reused and the vector never shrinks; entries from `used` on are left from
        // earlier frames.
        if (used == out.size()) out.emplace_back();
        TaskDrawRecord& r = out[used++];
        r.task = t;
        r.kind = &typeid(*t);
        r.key.Clear();
        TaskDrawReach reach;
        r.described = t->DescribeDraw(r.key);
        if (!t->ReachOfDraw(target, reach)) return false;
        r.bounds = reach.bounds.Intersect(target);
        // Empty results become all zeros, so two empty bounds compare equal edge by edge in
        // FrameDifference.
        if (r.bounds.Empty()) r.bounds = {};
      }
    }
    t = t->Next;
  } while (t != head);
  return true;
}

bool FrameDifference(const TaskDrawRecord* before, size_t beforeCount, const TaskDrawRecord* now, size_t nowCount,
                     TaskRect& damage, FrameDifferenceScratch* scratch) {
  damage = {};
  FrameDifferenceScratch own;
  FrameDifferenceScratch& room = scratch ? *scratch : own;
  auto& places = room.places;
  places.clear();
  for (size_t i = 0; i < beforeCount; ++i) places.emplace_back(before[i].task, i);
  std::sort(places.begin(), places.end());
  auto& kept = room.kept;
  kept.assign(beforeCount, 0);
  size_t lastPlace = 0;
  bool anyKept = false;
  for (size_t i = 0; i < nowCount; ++i) {
    const TaskDrawRecord& n = now[i];
    // Index 0 sorts before any other pair of the same task, so the search lands on that task's
    // entry.
    const auto it = std::lower_bound(places.begin(), places.end(), std::make_pair(n.task, size_t{0}));
    if (it == places.end() || it->first != n.task) {
      damage = UniteRects(damage, n.bounds);  // a task shown anew
      continue;
    }
    const size_t place = it->second;
    // Tasks shown in both frames keep their order, or where they overlap
    // the other one is on top now.
    if (anyKept && place < lastPlace) return false;
    anyKept = true;
    lastPlace = place;
    kept[place] = 1;
    const TaskDrawRecord& b = before[place];
    const bool same = b.described && n.described && b.kind == n.kind && b.bounds.left == n.bounds.left &&
                      b.bounds.top == n.bounds.top && b.bounds.right == n.bounds.right &&
                      b.bounds.bottom == n.bounds.bottom && b.key == n.key;
    // Both bounds count: the old place must be cleared and the new one drawn.
    if (!same) damage = UniteRects(damage, UniteRects(b.bounds, n.bounds));
  }
  for (size_t i = 0; i < beforeCount; ++i)
    if (!kept[i]) damage = UniteRects(damage, before[i].bounds);  // a task no longer shown
  return true;
}
