// A media library for the engine's start-up, frame and input code: records
// every call as one text line ("ScreenSetMode 1280 720 32 60") and answers
// from fields the test sets. Installs itself while alive.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/interfaces.h"

namespace zorbe_test {

class FakeEngineLibrary final : public EngineLibrary {
 public:
  explicit FakeEngineLibrary(bool install = true);
  ~FakeEngineLibrary() override;

  // --- answers ---
  int startupResult = 0;
  std::string failureText;  // what LibraryFailureText says
  int renderTarget = 7;     // -1 fails the main screen
  int useHardware = 1;      // kept by GraphicsSetUseHardware
  bool started = false;     // LibraryStartup succeeded (until LibraryShutdown)
  int pumpStopAfter = -1;   // PumpMessages answers 1 from this call on (counted from 0)
  int joypadBits = 0;
  int axesResult = -1;  // 0: the stick is delivered
  int axisX = 0, axisY = 0;
  int mouseButtons = 0;
  int wheel = 0;
  int mouseX = 0, mouseY = 0;
  int active = 1;
  uint8_t keys[256] = {};
  int nextCursorId = 1;
  uint32_t screenDots = 0x00336699;  // every dot ReadGraphReduced delivers
  int readGraphResult = 0;
  uint64_t contentsSerial = 0;  // what ScreenContentsSerial says
  uint64_t moviePictures = 0;   // what MoviePicturesWritten says

  // --- records ---
  std::vector<std::string> calls;
  int pumpCount = 0;
  int presents = 0;
  int drawBoxes = 0;
  std::vector<std::string> texts;  // DrawStringDefaultFont texts
  std::vector<std::string>
      boxes;  // message boxes: "fatal: ...", "error: ...", "info: ...", "script: ...", warnings "warning: ..."
  bool recordPerFrameCalls = true;  // false: input and draw calls are not recorded
  // Called with each recorded line (after it is recorded).
  std::function<void(const std::string&)> onRecord;

  // Index of the first recorded call that starts with `prefix`; -1 if none.
  int IndexOf(const std::string& prefix) const;
  bool Called(const std::string& prefix) const { return IndexOf(prefix) >= 0; }

  void LogSetEnabled(int on) override;
  void WindowSetCaption(const std::string& textSjis) override;
  void WindowSetIcon(int resourceId) override;
  int GraphicsSetUseHardware(int flag) override;
  int GraphicsGetUseHardware() override;
  int GraphicsDeviceActive() override { return useHardware; }
  int ScreenSetIgnoreMonitorSize(int flag) override;
  int GraphicsSetDisableDesktopComposition(int flag) override;
  int WindowSetRunWhileInactive(int on) override;
  int WindowSetResizable(int on, int stretch) override;
  int ArchiveSetKeyString(const char* key) override;
  int ArchiveSetExtension(const char* extension) override;
  int ScreenSetWaitVBlank(int flag) override;
  int ScreenSetSoftwarePresentWait(int flag) override;
  int ScreenSetRestartGraphicsOnModeChange(int flag) override;
  int InputSetUseJoypadVibration(int on) override;
  int InputVibratePads(int power, int milliseconds) override;
  int ScreenSetClearColor(int r, int g, int b) override;
  int ScreenSetMode(int width, int height, int bits, int refreshRate) override;
  int ChangeWindowMode(int windowed) override;
  int ScreenSelectFullScreenMode(int mode) override;
  int LibraryStartup() override;
  std::string LibraryFailureText() override { return failureText; }
  int LibraryShutdown() override;
  int PumpMessages() override;
  int BaseSetCurrentCharCode(int codePage) override;
  int CreateRenderTarget(int width, int height, int alpha) override;
  int DeleteGraph(int handle) override;
  int SetDrawTarget(int target) override;
  int SetFilterMode(int mode) override;
  int SetBlendMode(int mode, int param) override;
  int DrawBox(int x1, int y1, int x2, int y2, uint32_t colour) override;
  int DrawStringDefaultFont(int x, int y, const std::string& textSjis, uint32_t colour, uint32_t edgeColour) override;
  int WaitVerticalBlank(int count) override;
  int ScreenPresent() override;
  int PresentGraph(int graph, int x, int y, int width, int height) override;
  // Recorded as "SetDamageClip graph left top right bottom" or
  // "SetDamageClip graph off"; kept to (0) only with `damageClips`.
  int SetDamageClip(int graph, const DaDor::GraphRect* rect) override;
  bool damageClips = false;
  // Frames may be drawn in the back buffer itself (BackScreenTakesFrame) at
  // this size; the back buffer is kept from a present until the draw target
  // is set to it again, as the library keeps it.
  int inPlaceWidth = 0, inPlaceHeight = 0;
  bool BackScreenTakesFrame(int width, int height) override {
    return width > 0 && width == inPlaceWidth && height == inPlaceHeight;
  }
  bool BackScreenKept() override { return backScreenKept_; }
  uint64_t ScreenContentsSerial() override { return contentsSerial; }
  uint64_t MoviePicturesWritten() override { return moviePictures; }
  int GraphFilter(int graph, int kind, const std::vector<int32_t>& params) override;
  int GraphFilterRect(int source, int dest, int x1, int y1, int x2, int y2, int destX, int destY, int kind,
                      const std::vector<int32_t>& params) override;
  int GraphBlendRect(int source, int blend, int dest, int x1, int y1, int x2, int y2, int blendX, int blendY, int destX,
                     int destY, int ratio, int kind, const std::vector<int32_t>& params) override;
  int InputSetJoypadKeyMap(int padId, uint32_t mask, int key1, int key2, int key3, int key4) override;
  int InputReadJoypadBits(int padType) override;
  int InputReadJoypadAxes(int* x, int* y, int padId) override;
  int InputGetMouseButtons() override;
  int InputGetMouseWheel(int clear) override;
  int InputReadAllKeys(uint8_t* keys256) override;
  int InputGetMousePosition(int* x, int* y) override;
  int WindowIsActive() override;
  int CursorCreate(const uint32_t* argb, int width, int height, int hotX, int hotY) override;
  void CursorSet(int id) override;
  void CursorShow(int visible) override;
  void CursorFree(int id) override;
  void MessageBox(BoxKind kind, const std::string& textSjis) override;
  void LogWarning(const std::string& textSjis) override;
  int ReadGraphReduced(int graph, int divisor, int width, int height, uint32_t* xrgb) override;

 private:
  void Record(const std::string& line) {
    calls.push_back(line);
    if (onRecord) onRecord(line);
  }
  void RecordFrame(const std::string& line) {
    if (recordPerFrameCalls) Record(line);
  }
  bool installed_;
  bool backScreenKept_ = false;
};

}  // namespace zorbe_test
