// The start-up trace: with ZORBE_TRACE_STARTUP set, each step on the way to
// the first frame writes one line on stderr,
//   "zorbe: start-up <step> at <µs> us monotonic, <ms> ms after main"
// so that a person (or the start-up bench) sees where the time before the
// first frame goes. Without the variable a mark costs one branch.
#pragma once

namespace DaDor {

// Reads ZORBE_TRACE_STARTUP and takes the process's first mark ("main").
void StartupTrace_Begin();
// One line for `step` when the trace is on.
void StartupTrace_Mark(const char* step);

}  // namespace DaDor
