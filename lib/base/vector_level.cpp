/*
 * Picks the vector level at start-up, with the processor's best level as the cap on the one named
 * in the options, and lets Vector_SetLevel change it later under the same cap.
 */
#include "lib/base/vector_level.h"

#include <string>

#include "lib/base/library_options.h"

namespace DaDor {

VectorLevel Vector_BestLevel() {
  // Worked out on the first call and then reused.
  static const VectorLevel best = [] {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx2")) return VectorLevel::Avx2;
#endif
#if defined(__SSE2__)
    return VectorLevel::Sse2;
#endif
    return VectorLevel::Scalar;
  }();
  return best;
}

VectorLevel Vector_LevelFromEnvironment() {
  const VectorLevel best = Vector_BestLevel();
  const std::string& v = LibraryOptions_Get().softKernel;
  // An unknown name leaves the best level. With "avx2" on an SSE2 processor, 2 is above 1 and the
  // result is Sse2.
  VectorLevel want = best;
  if (v == "scalar") want = VectorLevel::Scalar;
  if (v == "sse2") want = VectorLevel::Sse2;
  if (v == "avx2") want = VectorLevel::Avx2;
  return static_cast<int>(want) <= static_cast<int>(best) ? want : best;
}

int g_vectorLevel = static_cast<int>(Vector_LevelFromEnvironment());

int Vector_SetLevel(VectorLevel level) {
  // A refused level leaves the current one in force.
  if (static_cast<int>(level) < 0 || !Vector_Runs(level)) return -1;
  g_vectorLevel = static_cast<int>(level);
  return 0;
}

const char* Vector_LevelName(VectorLevel level) {
  switch (level) {
    case VectorLevel::Scalar: return "scalar";
    case VectorLevel::Sse2: return "sse2";
    case VectorLevel::Avx2: return "avx2";
  }
  return "?";
}

}  // namespace DaDor
