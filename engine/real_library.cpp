// The engine's library over the media library's functions.
#include "engine/draw_key.h"
#include "engine/interfaces.h"
#include "lib/base/archive.h"
#include "lib/base/base.h"
#include "lib/base/dialog.h"
#include "lib/base/file.h"
#include "lib/base/file_path.h"
#include "lib/base/input.h"
#include "lib/base/library.h"
#include "lib/base/log.h"
#include "lib/base/pump.h"
#include "lib/base/system.h"
#include "lib/base/window.h"
#include "lib/font/font.h"
#include "lib/graphics/backend_registry.h"
#include "lib/graphics/backends/gl2/gl2_backend.h"
#include "lib/graphics/backends/gl3/gl3_backend.h"
#include "lib/graphics/device.h"
#include "lib/graphics/draw2d.h"
#include "lib/graphics/draw_state.h"
#include "lib/graphics/graph.h"
#include "lib/graphics/graph_filter.h"
#include "lib/graphics/graph_load.h"
#include "lib/graphics/graph_save.h"
#include "lib/graphics/graphics_init.h"
#include "lib/graphics/present.h"
#include "lib/graphics/screen_mode.h"
#include "lib/image/base_image.h"
#include "lib/image/soft_image.h"
#include "lib/model/model.h"
#include "lib/movie/movie.h"
#include "lib/movie/movie_graph.h"
#include "lib/net/network_module.h"
#include "lib/sound/sound_module.h"

// SetDrawTarget hands its argument on untranslated, and start-up passes kBackScreen through it, so
// the two constants have to be the same number; if either changes alone, the build stops here.
static_assert(kBackScreen == DaDor::kScreenBack, "the engine's back buffer is the library's back screen");

namespace {

// Not owned, and null until SetCursorImageService is called. CursorCreate, CursorSet and
// CursorFree test it on each call, so they may run before a service is set or after it is taken
// away.
CursorImageService* g_cursorImages = nullptr;

// Holds no state of its own: what lasts between calls lives in the library or in g_cursorImages.
// Most methods pass arguments and result straight through; the ones with bodies of several lines
// add a check, a conversion or a fixed set of arguments.
class RealLibrary final : public EngineLibrary {
 public:
  void LogSetEnabled(int on) override { DaDor::Log_SetEnabled(on); }
  void WindowSetCaption(const std::string& t) override { DaDor::Window_SetCaption(t.c_str()); }
  void WindowSetIcon(int id) override { DaDor::Window_SetIconResource(id); }
  int GraphicsSetUseHardware(int flag) override { return DaDor::Graphics_SetUseHardware(flag); }
  // Start-up reads this back after its GraphicsSetUseHardware calls and sets the configuration's
  // VsyncWait to 0 when the answer is 0.
  int GraphicsGetUseHardware() override { return DaDor::Graphics_GetUseHardware(); }
  // Three answers, which callers must keep apart: 1 for a device that is ready, -1 while the
  // renderer is still unknown, 0 for no device. Start-up shows its notice about missing hardware
  // on 0 only, but drops the software present wait on both 0 and -1, so testing this as a plain
  // truth value would take -1 for a device.
  int GraphicsDeviceActive() override {
    if (DaDor::GraphicsDevice_IsReady() == 1) return 1;
    return DaDor::GraphicsBackend_RendererUnknown() ? -1 : 0;
  }
  // The library takes every window size the monitor can show: there is no
  // monitor-size check to switch.
  int ScreenSetIgnoreMonitorSize(int) override { return 0; }
  int GraphicsSetDisableDesktopComposition(int flag) override {
    return DaDor::Graphics_SetDisableDesktopComposition(flag);
  }
  int WindowSetRunWhileInactive(int on) override { return DaDor::Window_SetRunWhileInactive(on); }
  int WindowSetResizable(int on, int stretch) override { return DaDor::Window_SetResizable(on, stretch); }
  int ArchiveSetKeyString(const char* key) override { return DaDor::Archive_SetKeyString(key); }
  int ArchiveSetExtension(const char* e) override { return DaDor::Archive_SetExtension(e); }
  int ScreenSetWaitVBlank(int flag) override { return DaDor::Screen_SetWaitVBlank(flag); }
  int ScreenSetSoftwarePresentWait(int flag) override { return DaDor::Screen_SetSoftwarePresentWait(flag); }
  int ScreenSetRestartGraphicsOnModeChange(int flag) override {
    return DaDor::Screen_SetRestartGraphicsOnModeChange(flag);
  }
  int InputSetUseJoypadVibration(int on) override { return DaDor::Input_SetUseJoypadVibration(on); }
  int ScreenSetClearColor(int r, int g, int b) override { return DaDor::Screen_SetClearColor(r, g, b); }
  int ScreenSetMode(int w, int h, int bits, int rate) override { return DaDor::Screen_SetMode(w, h, bits, rate); }
  int ChangeWindowMode(int windowed) override { return DaDor::ChangeWindowMode(windowed); }
  uint64_t ScreenContentsSerial() override { return DaDor::Screen_ContentsSerial(); }
  uint64_t MoviePicturesWritten() override { return DaDor::GraphMovie_PicturesWritten(); }
  // Feeds the current drawing settings into the key one after another. The values carry no labels,
  // so the order is part of their meaning: keys to be compared must be built in the same order.
  // The drawing area goes in as its empty flag and its four edges. A setting that is not added
  // here cannot make two keys differ.
  void DescribeDrawSettings(DrawKey& key) override {
    const DaDor::DRAWSTATE& s = DaDor::DrawStateRecord;
    key.Add(DaDor::DrawState_BrightRgb());
    key.Add(s.drawMode);
    key.Add(s.maxAnisotropy);
    key.Add(s.alphaTestMode);
    key.Add(s.alphaTestParam);
    key.Add(s.areaEmpty);
    key.Add(s.area.left);
    key.Add(s.area.top);
    key.Add(s.area.right);
    key.Add(s.area.bottom);
  }
  int ScreenSelectFullScreenMode(int mode) override { return DaDor::Screen_SelectFullScreenMode(mode); }
  // Modules are registered and the two window and present options set before Library_Startup runs.
  // The old error is cleared first so that, after a -1, LibraryFailureText does not report
  // something left from earlier.
  int LibraryStartup() override {
    RegisterLibraryModules();
    DaDor::System_SetLastError(0, nullptr);  // a failure's cause is its own
    // The program's frames are presented only where they changed: a frame
    // that waits for the player costs no present.
    DaDor::Screen_SetSkipUnchangedPresents(1);
    // The window appears with the first frame (PresentGraph), not empty
    // while the game loads.
    DaDor::Window_SetShowWithFirstFrame(1);
    return DaDor::Library_Startup();
  }
  int LibraryShutdown() override { return DaDor::Library_Shutdown(); }
  int PumpMessages() override { return DaDor::Library_PumpMessages(); }
  int BaseSetCurrentCharCode(int cp) override { return DaDor::Base_SetCurrentCharCode(cp); }
  int CreateRenderTarget(int w, int h, int alpha) override {
    return DaDor::GraphHandle_CreateRenderTarget(w, h, alpha);
  }
  int DeleteGraph(int handle) override { return DaDor::GraphHandle_Delete(handle); }
  int SetDrawTarget(int target) override { return DaDor::DrawState_SetTarget(target); }
  int SetFilterMode(int mode) override { return DaDor::DrawState_SetFilterMode(mode); }
  int SetBlendMode(int mode, int param) override { return DaDor::DrawState_SetBlendMode(mode, param); }
  int DrawBox(int x1, int y1, int x2, int y2, uint32_t colour) override {
    return DaDor::Draw2D_BoxFilled(x1, y1, x2, y2, colour);
  }
  int DrawStringDefaultFont(int x, int y, const std::string& t, uint32_t colour, uint32_t edge) override {
    return DaDor::Font_DrawStringDefaultFont(x, y, t.c_str(), colour, edge);
  }
  int DrawCircle(int x, int y, int radius, uint32_t colour, int fill, int thickness) override {
    return DaDor::Draw2D_Circle(x, y, radius, colour, fill, thickness);
  }
  int WaitVerticalBlank(int count) override { return DaDor::Screen_WaitVerticalBlank(count); }
  int ScreenPresent() override { return DaDor::Screen_Present(); }
  // Filters a whole graph in place: it is both source and destination, and the rectangle is its
  // full size. A 640 x 480 graph gives the corners 0, 0 and 640, 480 with the result written at 0,
  // 0.
  int GraphFilter(int graph, int kind, const std::vector<int32_t>& params) override {
    int w = 0, h = 0;
    // Fills w and h for the call below and also requires a valid handle; either failure returns -1
    // before any filter runs.
    if (DaDor::GraphHandle_GetSize(graph, &w, &h) < 0 || !DaDor::GraphHandle_IsValid(graph)) return -1;
    // The leading 0 selects the plain filter, as opposed to the 1 in GraphBlendRect; the -1 stands
    // where that call passes its second graph, and the ratio is 0.
    return DaDor::GraphFx_Run(0, graph, -1, graph, 0, kind, 0, 0, w, h, 0, 0, 0, 0, 0, params.data(),
                              static_cast<int>(params.size()));
  }
  // The part to filter is given by two corners, not by a corner and a size, while the destination
  // needs only its top left point. Unlike GraphFilter, source and destination may be different
  // graphs, and the result of GraphFx_Run is the only report of failure.
  int GraphFilterRect(int source, int dest, int x1, int y1, int x2, int y2, int destX, int destY, int kind,
                      const std::vector<int32_t>& params) override {
    return DaDor::GraphFx_Run(0, source, -1, dest, 0, kind, x1, y1, x2, y2, 0, 0, 0, destX, destY, params.data(),
                              static_cast<int>(params.size()));
  }
  // The two-graph form: blendX and blendY give the position in the second graph, and ratio goes
  // along with them. The source corners and the destination point are passed as in
  // GraphFilterRect.
  int GraphBlendRect(int source, int blend, int dest, int x1, int y1, int x2, int y2, int blendX, int blendY, int destX,
                     int destY, int ratio, int kind, const std::vector<int32_t>& params) override {
    return DaDor::GraphFx_Run(1, source, blend, dest, ratio, kind, x1, y1, x2, y2, blendX, blendY, 1, destX, destY,
                              params.data(), static_cast<int>(params.size()));
  }
  int SetDamageClip(int graph, const DaDor::GraphRect* rect) override {
    return DaDor::Screen_SetDamageClip(graph, rect);
  }
  // Passes null where PresentGraphPart passes its damage rectangle; otherwise the two make the
  // same call.
  int PresentGraph(int graph, int x, int y, int w, int h) override {
    return DaDor::Screen_PresentGraph(graph, x, y, w, h, nullptr);
  }
  // Decides the first draw target at start-up: when true, drawing goes to kBackScreen, otherwise
  // to the separate main screen.
  bool BackScreenTakesFrame(int width, int height) override { return DaDor::Screen_TakesFrameInPlace(width, height); }
  bool BackScreenKept() override { return DaDor::Screen_BackScreenKept(); }
  int PresentGraphPart(int graph, int x, int y, int w, int h, const DaDor::GraphRect& damage) override {
    return DaDor::Screen_PresentGraph(graph, x, y, w, h, &damage);
  }
  int InputSetJoypadKeyMap(int pad, uint32_t mask, int k1, int k2, int k3, int k4) override {
    return DaDor::Input_SetJoypadKeyMap(pad, mask, k1, k2, k3, k4);
  }
  int InputReadJoypadBits(int padType) override { return DaDor::Input_ReadJoypadBits(padType); }
  int InputReadJoypadAxes(int* x, int* y, int pad) override { return DaDor::Input_ReadJoypadAxes(x, y, pad); }
  int InputGetMouseButtons() override { return DaDor::Input_GetMouseButtonBits(); }
  int InputGetMouseWheel(int clear) override { return DaDor::Window_GetMouseWheelRotation(clear); }
  int InputReadAllKeys(uint8_t* keys) override { return DaDor::Input_ReadAllKeys(keys); }
  int InputGetMousePosition(int* x, int* y) override { return DaDor::Input_GetMousePosition(x, y); }
  int WindowIsActive() override { return DaDor::Window_GetActiveFlag(); }
  int WindowTakeFullScreenKeys() override { return DaDor::Window_TakeFullScreenKeys(); }
  // Sends one request to all pads and returns 0 if at least one took it, otherwise -1, which is
  // also the answer when there are no pads. With two pads where the first returns -1 and the
  // second 0, the result is 0. A power of 0 or less stops the vibration, and milliseconds is then
  // ignored.
  int InputVibratePads(int power, int milliseconds) override {
    int result = -1;
    // Pads are numbered from 1, so the count itself is the last valid number.
    for (int pad = 1; pad <= DaDor::Input_GetPadCount(); ++pad) {
      const int r =
          power > 0 ? DaDor::Input_StartVibration(pad, power, milliseconds, 0) : DaDor::Input_StopVibration(pad, -1);
      if (r == 0) result = 0;
    }
    return result;
  }
  // Without a service the answer is 0, and CursorSet and CursorFree do nothing. CursorShow does
  // not depend on the service, since it goes to the window directly.
  int CursorCreate(const uint32_t* argb, int w, int h, int hx, int hy) override {
    return g_cursorImages ? g_cursorImages->Create(argb, w, h, hx, hy) : 0;
  }
  void CursorSet(int id) override {
    if (g_cursorImages) g_cursorImages->Set(id);
  }
  void CursorShow(int visible) override { DaDor::Window_SetMouseCursorVisible(visible); }
  void CursorFree(int id) override {
    if (g_cursorImages) g_cursorImages->Free(id);
  }
  // Gives the library's last error as Shift-JIS text, or an empty string when there is none;
  // start-up then shows its general message alone.
  std::string LibraryFailureText() override {
    const char16_t* text = DaDor::System_GetLastErrorText();
    // The code is tested as well as the pointer: text that comes with code 0 is not a failure.
    if (!text || DaDor::System_GetLastErrorCode() == 0) return {};
    // Line ends are then cut from the back, so "text\r\n" becomes "text". Working byte by byte
    // cannot split a character, because the second byte of a Shift-JIS pair is never a carriage
    // return or line feed.
    std::string out = DaDor::File_Utf16ToSjis(text);
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
    return out;
  }
  // There is no default case, so a new BoxKind shows nothing until it gets a case here.
  void MessageBox(BoxKind kind, const std::string& t) override {
    switch (kind) {
      case BoxKind::Fatal: DaDor::Dialog_ShowFatal(t); break;
      case BoxKind::Error: DaDor::Dialog_ShowError(t); break;
      case BoxKind::Information: DaDor::Dialog_ShowInformation(t); break;
      case BoxKind::ScriptStopped: DaDor::Dialog_ShowScriptError(t); break;
    }
  }
  void MissingFileBox(const std::string& path, const std::string& t) override {
    DaDor::Dialog_ShowMissingFile(path, t);
  }
  // An empty result means that no damaged archive was found for the path. The path is converted to
  // UTF-16 for the question and the archive's name back to Shift-JIS for the answer.
  std::string DamagedArchiveFor(const std::string& path) override {
    std::u16string archive;
    if (!DaDor::Archive_DamagedFor(DaDor::File_SjisToUtf16(path).c_str(), &archive)) return {};
    return DaDor::File_Utf16ToSjis(archive);
  }
  // Calls come in pairs: StartEngine switches gathering on before the run and off after it,
  // whatever the run returned.
  void GatherMessages(bool on) override {
    if (on)
      DaDor::Dialog_BeginGathering();
    else
      DaDor::Dialog_EndGathering();
  }
  void LogWarning(const std::string& t) override { DaDor::Dialog_LogWarning(t); }
  // Writes w * h pixels to xrgb, row after row without gaps, so the caller must provide that much
  // room. With w = 160, row 2 starts at element 320. On any result other than 0 the buffer is left
  // as it was.
  int ReadGraphReduced(int graph, int divisor, int w, int h, uint32_t* xrgb) override {
    if (w <= 0 || h <= 0 || !xrgb) return -1;
    DaDor::BASEIMAGE image{};
    if (DaDor::BaseImage_CreateXrgb8(w, h, &image) != 0) return -1;
    // Gives each pixel a defined value first: whatever the reduced read does not cover comes out
    // black.
    DaDor::BaseImage_FillColor(&image, 0, 0, 0, 255);
    // The result is kept rather than returned at once, so that the temporary image is released
    // after a failed read too.
    const int r = DaDor::GraphHandle_ReadReduced(graph, &image, divisor);
    // An XRGB image reads with its top byte 0.
    if (r == 0)
      for (int y = 0; y < h; ++y)
        DaDor::BaseImage_ReadArgbRow(&image, y, xrgb + static_cast<size_t>(y) * static_cast<size_t>(w));
    DaDor::BaseImage_Release(&image);
    return r;
  }
};

}  // namespace

// Has to run before Library_Startup, as LibraryStartup does it. The calls are in dependency order,
// so a new module belongs after those it builds on.
void RegisterLibraryModules() {
  // The fonts sit above the graphics layer: their start, end and restore ride
  // on the graphics start-up through its hook slots.
  DaDor::Font_RegisterGraphicsHooks();
  // The GPU back ends the device chain may start: the primary on GL 3.3,
  // then the fallback on GL 2.1.
  DaDor::Gl3Backend_Register();
  DaDor::Gl2Backend_Register();
  DaDor::Graphics_RegisterModule();
  // The 3D models start after the graphics layer (with a GPU device only)
  // and end before it; their hooks flush a pending pack draw and rebuild
  // their buffers around a device reset.
  DaDor::Model_RegisterModule();
  // A module that is registered already answers -1: nothing to do.
  DaDor::Library_RegisterModule(DaDor::SoftImage_Module());
  DaDor::Sound_RegisterModule();
  // Movies open as graphs and keep a sound track: after both.
  DaDor::Movie_RegisterModule();
  // The network module's housekeeping and its end (connections and TLS).
  DaDor::Network_RegisterModule();
}

EngineLibrary& RealEngineLibrary() {
  // Built on the first call and kept until the program ends; each caller gets the same object and
  // must not delete it.
  static RealLibrary library;
  return library;
}

// Only the pointer is stored, so the service must stay alive until another one or null is set
// here. Cursor ids are not carried over: after a change, the new service receives ids that the
// earlier one handed out.
void SetCursorImageService(CursorImageService* service) { g_cursorImages = service; }
