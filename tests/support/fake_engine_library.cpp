/*
 * Stands in for the media library by turning calls into text lines and answering from public
 * fields. Setup calls go through Record, while most drawing and input calls go through
 * RecordFrame, which recordPerFrameCalls can silence. Counters and text lists are updated outside
 * that switch, so they stay right when the lines are left out. A little state links calls: started
 * follows LibraryStartup and LibraryShutdown, and the kept back screen follows PresentGraph and
 * SetDrawTarget.
 */
#include "tests/support/fake_engine_library.h"

#include <cstring>

namespace zorbe_test {

namespace {
// Joins with single spaces: "SetBlendMode" with {1, 128} gives "SetBlendMode 1 128". The values
// are long long so that a uint32_t colour keeps its value: 0xFFFFFFFF is written as 4294967295,
// not -1.
std::string Join(const char* name, std::initializer_list<long long> values) {
  std::string s = name;
  for (long long v : values) {
    s += ' ';
    s += std::to_string(v);
  }
  return s;
}
}  // namespace

FakeEngineLibrary::FakeEngineLibrary(bool install) : installed_(install) {
  if (install) SetEngineLibrary(this);
}
// Passes null whatever was installed before, so an installed fake that is nested in another does
// not bring the outer one back.
FakeEngineLibrary::~FakeEngineLibrary() {
  if (installed_) SetEngineLibrary(nullptr);
}

// A plain text prefix, not a match of whole numbers: "DeleteGraph 1" also finds "DeleteGraph 12".
// An empty prefix finds the first call, if there is one.
int FakeEngineLibrary::IndexOf(const std::string& prefix) const {
  for (size_t i = 0; i < calls.size(); ++i)
    if (calls[i].compare(0, prefix.size(), prefix) == 0) return static_cast<int>(i);
  return -1;
}

void FakeEngineLibrary::LogSetEnabled(int on) { Record(Join("LogSetEnabled", {on})); }
void FakeEngineLibrary::WindowSetCaption(const std::string& t) { Record("WindowSetCaption " + t); }
void FakeEngineLibrary::WindowSetIcon(int id) { Record(Join("WindowSetIcon", {id})); }
int FakeEngineLibrary::GraphicsSetUseHardware(int flag) {
  Record(Join("GraphicsSetUseHardware", {flag}));
  // Read back by both GraphicsGetUseHardware and GraphicsDeviceActive, so switching hardware off
  // also makes the device report itself inactive.
  useHardware = flag;
  return 0;
}
int FakeEngineLibrary::GraphicsGetUseHardware() { return useHardware; }
int FakeEngineLibrary::ScreenSetIgnoreMonitorSize(int flag) {
  Record(Join("ScreenSetIgnoreMonitorSize", {flag}));
  return 0;
}
int FakeEngineLibrary::GraphicsSetDisableDesktopComposition(int flag) {
  Record(Join("GraphicsSetDisableDesktopComposition", {flag}));
  return 0;
}
int FakeEngineLibrary::WindowSetRunWhileInactive(int on) {
  Record(Join("WindowSetRunWhileInactive", {on}));
  return 0;
}
int FakeEngineLibrary::WindowSetResizable(int on, int stretch) {
  Record(Join("WindowSetResizable", {on, stretch}));
  return 0;
}
// The key must not be null: it is appended as a C string.
int FakeEngineLibrary::ArchiveSetKeyString(const char* key) {
  Record(std::string("ArchiveSetKeyString ") + key);
  return 0;
}
int FakeEngineLibrary::ArchiveSetExtension(const char* e) {
  Record(std::string("ArchiveSetExtension ") + e);
  return 0;
}
int FakeEngineLibrary::ScreenSetSoftwarePresentWait(int flag) {
  Record(Join("ScreenSetSoftwarePresentWait", {flag}));
  return 0;
}
int FakeEngineLibrary::ScreenSetWaitVBlank(int flag) {
  Record(Join("ScreenSetWaitVBlank", {flag}));
  return started ? -1 : 0;  // as the library: before its start only
}
int FakeEngineLibrary::ScreenSetRestartGraphicsOnModeChange(int flag) {
  Record(Join("ScreenSetRestartGraphicsOnModeChange", {flag}));
  return 0;
}
int FakeEngineLibrary::InputVibratePads(int power, int milliseconds) {
  Record(Join("InputVibratePads", {power, milliseconds}));
  return 0;
}
int FakeEngineLibrary::InputSetUseJoypadVibration(int on) {
  Record(Join("InputSetUseJoypadVibration", {on}));
  return 0;
}
int FakeEngineLibrary::ScreenSetClearColor(int r, int g, int b) {
  Record(Join("ScreenSetClearColor", {r, g, b}));
  return 0;
}
int FakeEngineLibrary::ScreenSetMode(int w, int h, int bits, int rate) {
  Record(Join("ScreenSetMode", {w, h, bits, rate}));
  return 0;
}
int FakeEngineLibrary::ChangeWindowMode(int windowed) {
  Record(Join("ChangeWindowMode", {windowed}));
  return 0;
}
int FakeEngineLibrary::ScreenSelectFullScreenMode(int mode) {
  Record(Join("ScreenSelectFullScreenMode", {mode}));
  return 0;
}
int FakeEngineLibrary::LibraryStartup() {
  Record("LibraryStartup");
  // A failed startup leaves started false, so ScreenSetWaitVBlank goes on answering 0 afterwards.
  started = startupResult == 0;
  return startupResult;
}
int FakeEngineLibrary::LibraryShutdown() {
  Record("LibraryShutdown");
  started = false;
  return 0;
}
int FakeEngineLibrary::PumpMessages() {
  // n is the count before this call. With pumpStopAfter 2 the first two calls answer 0, and the
  // third and later ones answer 1; a negative value never stops the loop.
  const int n = pumpCount++;
  RecordFrame("PumpMessages");
  return (pumpStopAfter >= 0 && n >= pumpStopAfter) ? 1 : 0;
}
int FakeEngineLibrary::BaseSetCurrentCharCode(int cp) {
  Record(Join("BaseSetCurrentCharCode", {cp}));
  return 0;
}
int FakeEngineLibrary::CreateRenderTarget(int w, int h, int alpha) {
  Record(Join("CreateRenderTarget", {w, h, alpha}));
  // The same handle for each call, whatever size was asked for; DeleteGraph does not retire it.
  return renderTarget;
}
int FakeEngineLibrary::DeleteGraph(int handle) {
  Record(Join("DeleteGraph", {handle}));
  return 0;
}
int FakeEngineLibrary::SetDrawTarget(int target) {
  RecordFrame(Join("SetDrawTarget", {target}));
  // A negative target means the back buffer, and choosing it ends the promise that its picture is
  // kept. Drawing to another graph leaves the flag alone.
  if (target < 0) backScreenKept_ = false;
  return 0;
}
int FakeEngineLibrary::SetFilterMode(int mode) {
  Record(Join("SetFilterMode", {mode}));
  return 0;
}
int FakeEngineLibrary::SetBlendMode(int mode, int param) {
  RecordFrame(Join("SetBlendMode", {mode, param}));
  return 0;
}
int FakeEngineLibrary::DrawBox(int x1, int y1, int x2, int y2, uint32_t colour) {
  // Counted before the recording switch is looked at, so tests can count boxes with the per-frame
  // lines off.
  ++drawBoxes;
  RecordFrame(Join("DrawBox", {x1, y1, x2, y2, static_cast<long long>(colour)}));
  return 0;
}
int FakeEngineLibrary::DrawStringDefaultFont(int x, int y, const std::string& t, uint32_t colour, uint32_t edge) {
  texts.push_back(t);
  RecordFrame(Join("DrawString", {x, y, static_cast<long long>(colour), static_cast<long long>(edge)}) + " " + t);
  return 0;
}
int FakeEngineLibrary::WaitVerticalBlank(int count) {
  RecordFrame(Join("WaitVerticalBlank", {count}));
  return 0;
}
int FakeEngineLibrary::ScreenPresent() {
  // Recorded even with per-frame calls off; it changes neither presents nor the kept flag, which
  // belong to PresentGraph.
  Record("ScreenPresent");
  return 0;
}
int FakeEngineLibrary::SetDamageClip(int graph, const DaDor::GraphRect* rect) {
  // Turning the clip off succeeds even when damageClips is false; only setting a rectangle can be
  // refused, and the refused call is still recorded.
  if (!rect) {
    RecordFrame(Join("SetDamageClip", {graph}) + " off");
    return 0;
  }
  RecordFrame(Join("SetDamageClip", {graph, rect->left, rect->top, rect->right, rect->bottom}));
  return damageClips ? 0 : -1;
}
int FakeEngineLibrary::PresentGraph(int graph, int x, int y, int w, int h) {
  ++presents;
  RecordFrame(Join("PresentGraph", {graph, x, y, w, h}));
  // Holds until SetDrawTarget gets a negative target; BackScreenKept reports it.
  backScreenKept_ = true;
  return 0;
}
namespace {
// Appends a list of any length: "GraphFilter 3 1" with {8, 100} becomes "GraphFilter 3 1 8 100",
// and an empty list leaves the line as it was.
std::string WithParams(std::string line, const std::vector<int32_t>& params) {
  for (int32_t p : params) line += " " + std::to_string(p);
  return line;
}
}  // namespace
int FakeEngineLibrary::GraphFilter(int graph, int kind, const std::vector<int32_t>& params) {
  Record(WithParams(Join("GraphFilter", {graph, kind}), params));
  return 0;
}
int FakeEngineLibrary::GraphFilterRect(int source, int dest, int x1, int y1, int x2, int y2, int destX, int destY,
                                       int kind, const std::vector<int32_t>& params) {
  Record(WithParams(Join("GraphFilterRect", {source, dest, x1, y1, x2, y2, destX, destY, kind}), params));
  return 0;
}
int FakeEngineLibrary::GraphBlendRect(int source, int blend, int dest, int x1, int y1, int x2, int y2, int blendX,
                                      int blendY, int destX, int destY, int ratio, int kind,
                                      const std::vector<int32_t>& params) {
  Record(WithParams(
      Join("GraphBlendRect", {source, blend, dest, x1, y1, x2, y2, blendX, blendY, destX, destY, ratio, kind}),
      params));
  return 0;
}
int FakeEngineLibrary::InputSetJoypadKeyMap(int pad, uint32_t mask, int k1, int k2, int k3, int k4) {
  Record(Join("InputSetJoypadKeyMap", {pad, mask, k1, k2, k3, k4}));
  return 0;
}
int FakeEngineLibrary::InputReadJoypadBits(int padType) {
  RecordFrame(Join("InputReadJoypadBits", {padType}));
  return joypadBits;
}
// Both axes are written even when axesResult reports failure, and the call leaves no line in the
// record.
int FakeEngineLibrary::InputReadJoypadAxes(int* x, int* y, int) {
  *x = axisX;
  *y = axisY;
  return axesResult;
}
int FakeEngineLibrary::InputGetMouseButtons() { return mouseButtons; }
int FakeEngineLibrary::InputGetMouseWheel(int clear) {
  const int w = wheel;
  // Reading with clear takes the movement: a wheel of 120 is answered once and then 0. Without
  // clear it stays for the next reader.
  if (clear) wheel = 0;
  return w;
}
int FakeEngineLibrary::InputReadAllKeys(uint8_t* k) {
  // Copies the full table, so the caller's buffer must hold 256 bytes.
  std::memcpy(k, keys, 256);
  return 0;
}
int FakeEngineLibrary::InputGetMousePosition(int* x, int* y) {
  *x = mouseX;
  *y = mouseY;
  return 0;
}
int FakeEngineLibrary::WindowIsActive() { return active; }
int FakeEngineLibrary::CursorCreate(const uint32_t*, int w, int h, int hx, int hy) {
  Record(Join("CursorCreate", {w, h, hx, hy}));
  // Ids only count up and CursorFree gives none back, so a test can tell a new cursor from a freed
  // one.
  return nextCursorId++;
}
void FakeEngineLibrary::CursorSet(int id) { RecordFrame(Join("CursorSet", {id})); }
void FakeEngineLibrary::CursorShow(int visible) { RecordFrame(Join("CursorShow", {visible})); }
void FakeEngineLibrary::CursorFree(int id) { Record(Join("CursorFree", {id})); }
void FakeEngineLibrary::MessageBox(BoxKind kind, const std::string& t) {
  // A kind outside the three named here is labelled "info".
  const char* label = kind == BoxKind::Fatal           ? "fatal"
                      : kind == BoxKind::Error         ? "error"
                      : kind == BoxKind::ScriptStopped ? "script"
                                                       : "info";
  boxes.push_back(std::string(label) + ": " + t);
  // This line has no colon after the label: boxes holds "error: text" where calls holds
  // "MessageBox error text".
  Record(std::string("MessageBox ") + label + " " + t);
}
void FakeEngineLibrary::LogWarning(const std::string& t) {
  // Shares the list with the message boxes, which keeps the order in which the two kinds appeared.
  boxes.push_back("warning: " + t);
  Record("LogWarning " + t);
}
int FakeEngineLibrary::ReadGraphReduced(int graph, int divisor, int w, int h, uint32_t* xrgb) {
  Record(Join("ReadGraphReduced", {graph, divisor, w, h}));
  // On failure the caller's buffer is left untouched. On success it must have room for w * h dots;
  // the divisor is recorded but does not change the fill.
  if (readGraphResult != 0) return readGraphResult;
  for (int i = 0; i < w * h; ++i) xrgb[i] = screenDots;
  return 0;
}

}  // namespace zorbe_test
