/*
 * Picks the widest kernel level that both processor and build support, lets an environment
 * variable lower it once at start-up, and keeps the result in a global that can be changed later
 * within the same limit.
 */
#include "lib/soft/kernel_level.h"

#include <cstdlib>
#include <cstring>

namespace DaDor {
namespace soft {

KernelLevel SoftKernel_BestLevel() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_cpu_init();
  if (__builtin_cpu_supports("avx2")) return KernelLevel::Avx2;
#if defined(__SSE2__)
  return KernelLevel::Sse2;
#endif
#endif
  return KernelLevel::Scalar;
}

KernelLevel SoftKernel_LevelFromEnvironment() {
  const KernelLevel best = SoftKernel_BestLevel();
  const char* v = std::getenv("ZORBE_SOFT_KERNEL");
  KernelLevel want = best;
  if (v && std::strcmp(v, "scalar") == 0) want = KernelLevel::Scalar;
  if (v && std::strcmp(v, "sse2") == 0) want = KernelLevel::Sse2;
  if (v && std::strcmp(v, "avx2") == 0) want = KernelLevel::Avx2;
  // An unknown name leaves want at best, and a level above best falls back to it.
  return static_cast<int>(want) <= static_cast<int>(best) ? want : best;
}

int g_kernelLevel = static_cast<int>(SoftKernel_LevelFromEnvironment());

int SoftKernel_SetLevel(KernelLevel level) {
  // The lower bound matters too, as a cast integer can be negative.
  if (static_cast<int>(level) < 0 || static_cast<int>(level) > static_cast<int>(SoftKernel_BestLevel())) return -1;
  g_kernelLevel = static_cast<int>(level);
  return 0;
}

const char* SoftKernel_Name(KernelLevel level) {
  switch (level) {
    case KernelLevel::Scalar: return "scalar";
    case KernelLevel::Sse2: return "sse2";
    case KernelLevel::Avx2: return "avx2";
  }
  return "?";
}

}  // namespace soft
}  // namespace DaDor
