// Which vector width the library's hot kernels use (the software renderer's
// rows, colour conversion, archive unscrambling, movie colour). The level is
// chosen once from what the processor offers; ZORBE_SOFT_KERNEL=scalar, sse2
// or avx2 forces a lower one (the differential tests run every level against
// a plain reference). Every level gives the same bytes.
#pragma once

namespace DaDor {

enum class VectorLevel : int { Scalar = 0, Sse2 = 1, Avx2 = 2 };

// The level the kernels use now (read on every row: a plain load).
extern int g_vectorLevel;
inline VectorLevel Vector_Level() { return static_cast<VectorLevel>(g_vectorLevel); }

// The highest level this processor runs (asked of the processor once).
VectorLevel Vector_BestLevel();
// Whether this processor runs the level's instructions.
inline bool Vector_Runs(VectorLevel level) { return static_cast<int>(level) <= static_cast<int>(Vector_BestLevel()); }
// Sets the level; one above Vector_BestLevel() is refused (-1).
int Vector_SetLevel(VectorLevel level);
// The level ZORBE_SOFT_KERNEL names, else the best; never above the best.
VectorLevel Vector_LevelFromEnvironment();
const char* Vector_LevelName(VectorLevel level);

}  // namespace DaDor
