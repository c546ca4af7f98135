// The media library's own switches of the environment, read once into one
// record: the first time anything asks (LibraryOptions_Get), which for the
// kernel level is the library's load. Nothing else in the program reads a
// ZORBE_ variable of the environment: the engine's own switches
// (FrameOptions, ProgramSwitches) are read through Switch_Value, and
// tools/check-rules fails on a getenv of a ZORBE_ name anywhere else in the
// program's folders, written out or held in a variable. Every on/off switch,
// the library's and the engine's, is on by one rule (Switch_IsOn): its
// value is exactly "1".
//
// Tests that change a switch at run time set the variable and call
// LibraryOptions_Reload(); without it the library keeps what it read.
#pragma once
#include <functional>
#include <string>

namespace DaDor {

// The one rule for an on/off switch of the environment: on when its value
// is exactly "1"; unset, empty, "0" or any other value is off.
bool Switch_IsOn(const char* value);
// The environment's value of a ZORBE_ switch, null when it is unset: the
// program's one reading of them.
const char* Switch_Value(const char* name);

struct LibraryOptions {
  // ZORBE_LOG_STDERR=1: every log line is also written to stderr, also
  // while the program keeps no log file.
  bool logToStderr = false;
  // ZORBE_TRACE_STARTUP=1: each step on the way to the first frame writes
  // one line on stderr (lib/base/startup_trace.h).
  bool traceStartup = false;
  // ZORBE_SOFT_KERNEL: "scalar", "sse2" or "avx2" forces the kernels' vector
  // level (never above what the processor runs); anything else, or unset,
  // leaves the best (lib/base/vector_level.h).
  std::string softKernel;
  // ZORBE_GPU_BACKEND: a back end's name ("gl3", "gl2") or "software" asks
  // for that one; empty (unset or set empty) lets the chain choose
  // (lib/graphics/backend_registry.h).
  std::string gpuBackend;
  // ZORBE_GL_ALLOW_SOFTWARE=1: a GL whose renderer is a rasteriser on the
  // processor (llvmpipe) counts as a GPU.
  bool glAllowSoftware = false;
  // ZORBE_GL3_NO_DIRECT=1: the GL 3.3 back end draws the screen into its
  // texture, never straight into the window's framebuffer.
  bool gl3NoDirect = false;
  // ZORBE_GL2_NO_DIRECT=1: the same for the GL 2.1 back end.
  bool gl2NoDirect = false;
  // ZORBE_GL3_PRESENT_BLIT=1: the GL 3.3 back end shows the screen with a
  // framebuffer blit, not its screen quad (the bench's blit row).
  bool gl3PresentBlit = false;
  // ZORBE_GL_NO_PART_PRESENT=1: the GPU back ends swap every frame whole,
  // never show only the part that changed (to compare).
  bool glNoPartPresent = false;
  // ZORBE_RENDERER_PROBE_HANGS=1 (for tests): the renderer probe's process
  // never answers.
  bool rendererProbeHangs = false;

  // The switches as `read` (the environment's getenv when null) gives them.
  static LibraryOptions Read(const std::function<const char*(const char*)>& read = nullptr);
};

// The switches, read from the environment the first time this is asked.
const LibraryOptions& LibraryOptions_Get();
// Reads the environment again (tests that change a switch; not while
// another thread of the library runs).
void LibraryOptions_Reload();

}  // namespace DaDor
