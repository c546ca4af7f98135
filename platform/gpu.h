// What a GPU drawing back end needs of the system: an OpenGL context on the
// program's window (core 3.3 for the primary back end, 2.1 compatibility for
// the fallback), made current, swapped with or without waiting for the
// vertical blank, the size of the drawable in dots, whether a swap keeps
// the back buffer's picture, whether the driver lost the context (contexts
// are asked for with reset notification where the driver has it, and say
// whether they were granted it), and what
// the driver says it is (the renderer
// string, and whether that renderer is a rasteriser in software). GL's entry points themselves come through libepoxy;
// nothing here loads them.
//
// The real back end is SDL2's GL support (platform/sdl/gpu_sdl.cpp): the
// window must have been made for GL (WindowCreateInfo::openGl). It also works
// headless under SDL's offscreen video driver (an EGL pbuffer). Tests may
// install another back end with setGpuBackend.
#pragma once
#include <memory>
#include <string>

namespace platform {

enum class GlProfile {
  Core33,    // OpenGL 3.3 core profile
  Compat21,  // OpenGL 2.1 (compatibility)
};

// One live context on the program's window. Destroying it releases the
// context (and every GL object that lives in it).
class GpuContext {
 public:
  virtual ~GpuContext() = default;
  virtual bool makeCurrent() = 0;
  // Shows the default framebuffer.
  virtual bool swap() = 0;
  // 1 waits for the vertical blank at every swap, 0 does not; false when the
  // driver refuses (the swap then keeps its previous behaviour).
  virtual bool setSwapInterval(int interval) = 0;
  // The default framebuffer's size in dots.
  virtual void drawableSize(int* width, int* height) = 0;
  virtual std::string renderer() = 0;  // GL_RENDERER
  virtual std::string version() = 0;   // GL_VERSION
  // The GL version the context offers, as major * 10 + minor (33, 45 ...).
  virtual int versionNumber() = 0;
  // True when the back buffer still holds the frame the last swap showed
  // (the swap copies it out, or the drawable is a pbuffer a swap leaves
  // alone); false when its picture is undefined after a swap or when the
  // system does not say (before the first swap it may not know yet).
  virtual bool swapKeepsPicture() { return false; }
  // Shows only the rectangle (x, y: its bottom-left corner in the default
  // framebuffer's dots, GL's way) of the back buffer in the window, which
  // keeps the rest of what it showed; the back buffer stays as it is, and
  // nothing waits for the vertical blank. False, with nothing shown, where
  // the system has no such present (the caller swaps instead).
  // Whether presentRegion shows anything here.
  virtual bool offersRegionPresent() { return false; }
  virtual bool presentRegion(int x, int y, int width, int height) {
    (void)x;
    (void)y;
    (void)width;
    (void)height;
    return false;
  }
  // True once the driver has said that this context was lost (a robust
  // context with reset notification: a driver reset, a GPU hang); a lost
  // context draws nothing more and must be made again. A context without
  // reset notification never says so.
  virtual bool wasReset() { return false; }
  // Whether the driver says when this context is lost: it was made robust
  // and granted the lose-context-on-reset strategy. A driver that grants
  // none (GL_NO_RESET_NOTIFICATION, as Mesa does, or no robust context at
  // all) leaves a loss unseen: wasReset() then never turns true.
  virtual bool reportsReset() { return false; }
  // Whether the calling thread is the one that made the context: GL is
  // reached only from there. Off it, makeCurrent, swap, presentRegion and
  // setSwapInterval refuse (false) without reaching the context.
  virtual bool onOwnThread() { return true; }
};

class GpuBackend {
 public:
  virtual ~GpuBackend() = default;
  // A context of the profile on the program's window, made current; null
  // with the reason in `why` (plain words) when none can be made.
  virtual std::unique_ptr<GpuContext> createContext(GlProfile profile, std::string* why) = 0;
  // What is known of the display's GL before this process loaded anything
  // of it (startGlRendererProbe): the renderer string a GL context on a
  // window of this display has, as the renderer probe found it on an
  // earlier start (its kept verdict), or where the display offers no direct
  // rendering at all (an X server without DRI3, DRI2 or NVIDIA's GLX: Xvfb,
  // VNC and remote-desktop servers) a description of that. `software`: the
  // GL is a rasteriser on the processor, or no context can be made. False
  // when nothing is known (the renderer is then known only from a context
  // made here).
  virtual bool probedRenderer(std::string* renderer, bool* software) {
    (void)renderer;
    (void)software;
    return false;
  }
  // True when the display's GL could not be judged and no verdict is kept
  // for it: the renderer probe is to find it in the background
  // (startGlRendererProbeInBackground) for the next start, and this start
  // does not wait for it.
  virtual bool rendererUnknown() { return false; }
};

// Asks for the framebuffer a GL window is made with (double-buffered, 8 bits
// a channel with alpha, a depth buffer of 16 bits or more) before the window is made: on
// some systems the window's pixel format is fixed then.
void prepareGlWindow();

GpuBackend& gpuBackend();
void setGpuBackend(GpuBackend* backend);  // nullptr restores the real one

// The renderer probe. What decides the display's GL renderer is looked at
// without loading anything of GL, at the first question after the start
// (probedRenderer, rendererUnknown: the start itself only records its
// arguments, so a copy refused at the folder lock looks at nothing), once
// SDL's video system runs: an X server without direct rendering, asked on
// SDL's own connection, is known at once to offer only a software rasteriser;
// elsewhere the verdict an earlier start kept in `verdictFile` is used when
// it was made for the same GL driver, devices, display server and driver
// settings (platform/sdl/gl_renderer_verdict.h; a file that is not exactly
// such a verdict is ignored). Without one the renderer is unknown
// (rendererUnknown), and nothing waits for it: startGlRendererProbeInBackground
// starts `program` (this program's own executable, which answers `argument`
// with runGlRendererProbe) with that one argument, at a low priority, and a
// thread of this process collects its answer; the probe dies with that
// thread, so with the program however it ends. Once only.
void startGlRendererProbe(const std::string& program, const std::string& argument, const std::string& verdictFile);
// Starts the probe's process where the renderer is unknown (once; nothing
// otherwise, or without a verdict file).
void startGlRendererProbeInBackground();
// Why the kept verdict file was not used, when it is no verdict at all
// ("it is damaged", "it cannot be read as a file"): "" when there was none,
// it was used, or it was made for another driver (then simply made again).
std::string glRendererVerdictIgnored();
// The verdict the background probe came to, once: the file to keep it in and
// its text. False while there is none (the probe runs, hung, or was ended).
// The caller writes the file (atomically) only where it may write.
bool takeGlRendererVerdict(std::string* verdictFile, std::string* text);
// Ends a probe still running (its process is killed, its thread joined);
// what is known stays. resetGlRendererProbe also forgets everything, so that
// a new start begins afresh (for tests).
void endGlRendererProbe();
void resetGlRendererProbe();
// The probe's side: makes a hidden GL window and a context on it (core 3.3,
// else 2.1) as the program would, writes its renderer string and a newline
// on the standard output, and returns the exit status (0, or 1 with no
// context). `neverAnswer` (a test's probe: the library's
// ZORBE_RENDERER_PROBE_HANGS=1) makes it wait forever instead.
int runGlRendererProbe(bool neverAnswer);

// True for the renderer strings of GL rasterisers that run on the processor
// (Mesa's llvmpipe, softpipe and swrast): such a context counts as no
// graphics hardware.
bool isSoftwareRasterizer(const std::string& renderer);

}  // namespace platform
