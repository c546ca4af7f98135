// The table of GPU back ends and the device chain that picks one.
//
// Each back end (lib/graphics/backends/<name>/, a library of its own above
// the front end) registers one entry: its name, the device slot the
// library's callers see it in, and the functions that make and destroy its
// object. Registration is an explicit call made where the modules are put
// together (the engine's library start-up), never a static initialiser.
//
// The device chain (Graphics_CreateDevice, screen_mode.h) walks the slots:
// the primary, then the fallback, then the software renderer. For each slot
// it starts the registered back end, or the one a test installed by hand
// with GraphicsDevice_SetBackend; a device that fails to start leaves
// nothing alive, and one that starts but should not be used is ended again
// and passed over:
//   - its renderer is a rasteriser on the processor (llvmpipe, softpipe,
//     swrast), unless ZORBE_GL_ALLOW_SOFTWARE=1: the program's own software
//     renderer does this work many times faster;
//   - it does not draw 2D yet (GraphicsDeviceCaps::draws2D), unless it was
//     asked for by name.
// ZORBE_GPU_BACKEND=<name> asks for one back end by name (the others are
// passed over); ZORBE_GPU_BACKEND=software asks for the software renderer.
// The log says which back end started and why each other was passed over.
#pragma once
#include <string>

#include "lib/graphics/backend.h"

namespace DaDor {

struct GraphicsBackendEntry {
  const char* name;  // "gl3", "gl2": what ZORBE_GPU_BACKEND names
  DeviceSlot slot;   // Primary or Fallback
  // A new back-end object (no device yet), and its end.
  GraphicsBackend* (*create)();
  void (*destroy)(GraphicsBackend* backend);
  // 1: the back end draws through GL, so the window is made for GL.
  int needsGlWindow;
};

// Adds the entry (one of the same name or slot is replaced); -1 for the
// software slot, a missing name or missing functions.
int GraphicsBackend_Register(const GraphicsBackendEntry& entry);
int GraphicsBackend_Unregister(const char* name);
const GraphicsBackendEntry* GraphicsBackend_ForSlot(DeviceSlot slot);
const GraphicsBackendEntry* GraphicsBackend_Named(const char* name);

// What the environment asks of the chain (the library's options:
// lib/base/library_options.h).
struct BackendChoice {
  std::string name;              // ZORBE_GPU_BACKEND: empty, a back end's name, or "software"
  bool allowSoftwareRasterizer;  // ZORBE_GL_ALLOW_SOFTWARE=1
};
BackendChoice GraphicsBackend_Choice();

// Whether the chain would try a GL back end with the settings now in force
// (hardware drawing allowed, a GL back end registered and not excluded by
// ZORBE_GPU_BACKEND): the window layer then makes its window for GL.
bool GraphicsBackend_WantsGlWindow();

// The renderer probe: where the chain would try GL with the settings of the
// environment (ZORBE_GPU_BACKEND not "software", no ZORBE_GL_ALLOW_SOFTWARE=1),
// what the display's GL is is looked at before anything of it is loaded
// (platform/gpu.h): an X server without direct rendering, or the verdict an
// earlier start kept in `verdictFileSjis` for the same driver and display.
// When that names a software rasteriser (or no GL at all), the window is
// made without GL and the chain passes over every GL back end before
// anything of them is built, so that nothing of GL (its driver, its
// threads, its memory) is ever loaded into the program. Where nothing is
// known yet the chain does the same, unless a back end was asked for by
// name (its first context then decides), and nothing waits for the GL: once
// the window shows its first frame, `program` (the program's own
// executable, which answers kGraphicsRendererProbeArgument with
// GraphicsBackend_RunRendererProbe) is started in the background to make a
// GL context on a hidden window of the display and say its renderer; its
// verdict is kept for the next start.
inline constexpr const char* kGraphicsRendererProbeArgument = "--gl-renderer-probe";
void GraphicsBackend_StartRendererProbe(const char* program, const std::string& verdictFileSjis);
int GraphicsBackend_RunRendererProbe();
// Starts the background probe where the GL is not known (once; only in a
// copy that holds the player's folders, Library_LockFolders).
void GraphicsBackend_ProbeRendererInBackground();
// Writes the verdict the background probe came to, once it has one (only in
// a copy that holds the player's folders); nothing otherwise. Cheap to ask.
void GraphicsBackend_KeepRendererVerdict();
// Ends a probe still running and keeps a verdict it came to (the graphics'
// end).
void GraphicsBackend_EndRendererProbe();
// True when this start draws without GL because the display's GL is not
// known yet.
bool GraphicsBackend_RendererUnknown();

// Asked by a GL device when its first context is made, before it builds
// anything on it: true (the device then ends at once) when the chain is
// starting a device that may not be a software rasteriser and `renderer`
// names one; the chain then passes over the other GL back ends too.
bool GraphicsBackend_RefusesRenderer(const std::string& renderer);

// Starts the device of `slot` for the chain (see above): 0 with the slot's
// back end started and its capabilities published, -1 when it failed or
// was passed over (the reason logged; nothing of it left alive).
int GraphicsBackend_StartSlot(DeviceSlot slot, const DeviceStart& start, const BackendChoice& choice);
// Ends the active slot's device (and destroys a back end the table made);
// the software slot becomes active. 0.
int GraphicsBackend_EndActive();

}  // namespace DaDor
