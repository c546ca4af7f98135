// Which vector width the software renderer's hot row kernels use: the
// library's one level (lib/base/vector_level.h), under the renderer's names.
// ZORBE_SOFT_KERNEL=scalar, sse2 or avx2 forces a lower one (the differential
// tests run every level against the oracle). Every level gives the same dots
// to the bit.
#pragma once

#include "lib/base/vector_level.h"

namespace DaDor {
namespace soft {

using KernelLevel = VectorLevel;

inline KernelLevel SoftKernel_Level() { return Vector_Level(); }
// The highest level this processor runs.
inline KernelLevel SoftKernel_BestLevel() { return Vector_BestLevel(); }
// Sets the level; one above SoftKernel_BestLevel() is refused (-1).
inline int SoftKernel_SetLevel(KernelLevel level) { return Vector_SetLevel(level); }
// The level ZORBE_SOFT_KERNEL names, else the best; never above the best.
inline KernelLevel SoftKernel_LevelFromEnvironment() { return Vector_LevelFromEnvironment(); }
inline const char* SoftKernel_Name(KernelLevel level) { return Vector_LevelName(level); }

}  // namespace soft
}  // namespace DaDor
