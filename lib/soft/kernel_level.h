// Which vector width the software renderer's hot row kernels use. The level
// is chosen once from what the processor offers; ZORBE_SOFT_KERNEL=scalar,
// sse2 or avx2 forces a lower one (the differential tests run every level
// against the oracle). Every level gives the same dots to the bit.
#pragma once

namespace DaDor {
namespace soft {

enum class KernelLevel : int { Scalar = 0, Sse2 = 1, Avx2 = 2 };

// The level the kernels use now (read on every row: a plain load).
extern int g_kernelLevel;
inline KernelLevel SoftKernel_Level() { return static_cast<KernelLevel>(g_kernelLevel); }

// The highest level this processor runs.
KernelLevel SoftKernel_BestLevel();
// Sets the level; one above SoftKernel_BestLevel() is refused (-1).
int SoftKernel_SetLevel(KernelLevel level);
// The level ZORBE_SOFT_KERNEL names, else the best; never above the best.
KernelLevel SoftKernel_LevelFromEnvironment();
const char* SoftKernel_Name(KernelLevel level);

}  // namespace soft
}  // namespace DaDor
