// The narrow services the engine's start-up, frame loop and input polling
// call in the media library and in the engine objects that other folders
// build (the scenario interpreter, the media objects). The frame loop only
// sees these interfaces: the real ones are installed at start-up (the media
// library by default, the interpreter through a factory the program
// installs), tests install fakes that record every call.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "lib/graphics/graph_rect.h"

// ---------------------------------------------------------------------------
// The media library, as far as start-up, the frame and input use it.
class DrawKey;
struct TaskDrawReach;
// The draw target and graph that stand for the library's back buffer.
constexpr int kBackScreen = -2;
class EngineLibrary {
 public:
  virtual ~EngineLibrary() = default;

  // Options handed over before the library starts.
  virtual void LogSetEnabled(int on) = 0;
  virtual void WindowSetCaption(const std::string& textSjis) = 0;
  virtual void WindowSetIcon(int resourceId) = 0;
  virtual int GraphicsSetUseHardware(int flag) = 0;
  virtual int GraphicsGetUseHardware() = 0;
  // 1 when the library started a GPU device (what GraphicsGetUseHardware
  // says is only what was asked for); 0 when it did not, -1 when it did not
  // because the display's GL is not known yet (the library finds it out for
  // the next start).
  virtual int GraphicsDeviceActive() = 0;
  virtual int ScreenSetIgnoreMonitorSize(int flag) = 0;
  // 0: a change of the screen mode (window and full screen) resets the
  // device in place, keeping every graph and font handle.
  virtual int ScreenSetRestartGraphicsOnModeChange(int flag) = 0;
  virtual int GraphicsSetDisableDesktopComposition(int flag) = 0;
  virtual int WindowSetRunWhileInactive(int on) = 0;
  virtual int WindowSetResizable(int on, int stretch) = 0;
  virtual int ArchiveSetKeyString(const char* key) = 0;
  virtual int ArchiveSetExtension(const char* extension) = 0;
  virtual int ScreenSetWaitVBlank(int flag) = 0;
  // At any time: whether the software present waits for the blank.
  virtual int ScreenSetSoftwarePresentWait(int flag) = 0;
  virtual int InputSetUseJoypadVibration(int on) = 0;
  virtual int ScreenSetClearColor(int r, int g, int b) = 0;
  virtual int ScreenSetMode(int width, int height, int bits, int refreshRate) = 0;
  virtual int ChangeWindowMode(int windowed) = 0;
  virtual int ScreenSelectFullScreenMode(int mode) = 0;

  // Start, pump, end.
  virtual int LibraryStartup() = 0;  // 0, -1
  virtual int LibraryShutdown() = 0;
  // Why the last LibraryStartup failed, as the library says it (Shift-JIS);
  // empty when it gave no reason.
  virtual std::string LibraryFailureText() { return {}; }
  virtual int PumpMessages() = 0;  // 0 go on, non-zero stop
  virtual int BaseSetCurrentCharCode(int codePage) = 0;

  // Screens and drawing.
  virtual int CreateRenderTarget(int width, int height, int alpha) = 0;  // handle, -1
  virtual int DeleteGraph(int handle) = 0;
  virtual int SetDrawTarget(int target) = 0;
  virtual int SetFilterMode(int mode) = 0;
  virtual int SetBlendMode(int mode, int param) = 0;
  // A filled box in the current draw target (colour 0xRRGGBB).
  virtual int DrawBox(int x1, int y1, int x2, int y2, uint32_t colour) = 0;
  virtual int DrawStringDefaultFont(int x, int y, const std::string& textSjis, uint32_t colour,
                                    uint32_t edgeColour) = 0;
  // A circle at (x, y) in the current draw target (colour 0xRRGGBB): filled,
  // or its outline `thickness` dots wide (the progress screens). -1 unless
  // the library draws it.
  virtual int DrawCircle(int x, int y, int radius, uint32_t colour, int fill, int thickness) {
    (void)x, (void)y, (void)radius, (void)colour, (void)fill, (void)thickness;
    return -1;
  }
  virtual int WaitVerticalBlank(int count) = 0;
  // Shows the back buffer.
  virtual int ScreenPresent() = 0;
  // Ends a frame: draws `graph` stretched into the back buffer at
  // (x, y) with the given size, then shows it.
  virtual int PresentGraph(int graph, int x, int y, int width, int height) = 0;
  // The same for a frame drawn only inside `damage` (dots of the graph):
  // where the back buffer still holds the rest of the frame presented last,
  // only the damage goes into it again.
  virtual int PresentGraphPart(int graph, int x, int y, int width, int height, const DaDor::GraphRect& damage) {
    (void)damage;
    return PresentGraph(graph, x, y, width, height);
  }
  // Whether a frame of width x height may be drawn straight into the back
  // buffer (target kBackScreen) and presented from there with
  // PresentGraphPart(kBackScreen, ...): the renderer keeps the back buffer
  // between presents, takes a damage clip on it and shows it dot for dot.
  // A frame drawn there skips the copy from the main screen.
  virtual bool BackScreenTakesFrame(int width, int height) {
    (void)width, (void)height;
    return false;
  }
  // The back buffer still holds the frame presented from it last (nothing
  // has drawn into it since and the window kept it): a frame drawn there
  // may be drawn only where it changed.
  virtual bool BackScreenKept() { return false; }
  // From now on the draws into `graph` change only the dots inside `rect`,
  // each as the same draw without it would; a null rect ends it. -1 where
  // the renderer cannot keep to it: the frame is then drawn whole.
  virtual int SetDamageClip(int graph, const DaDor::GraphRect* rect) {
    (void)graph, (void)rect;
    return -1;
  }
  // Changes whenever the window may no longer show the last frame presented
  // (an expose, a resize, a mode or device change): a frame left out
  // because nothing in it changed is then drawn and presented after all.
  virtual uint64_t ScreenContentsSerial() { return 0; }
  // Changes whenever a draw brings a movie's picture to a new frame: two
  // draws of one frame with a change between them may differ for it.
  virtual uint64_t MoviePicturesWritten() { return 0; }
  // Adds the draw settings a frame's draws find and do not set themselves
  // (bright colour, sampling, alpha test, draw area) to its description.
  virtual void DescribeDrawSettings(DrawKey& key) { (void)key; }
  // Graph filters and blends (kinds and parameters as the media library's
  // GraphFx_ entries take them; missing parameters count as 0): a filter of
  // the whole graph onto itself, a filter of a rectangle of `source` into
  // `dest` at (destX, destY), and a blend of a rectangle of `source` with
  // the same-sized rectangle at (blendX, blendY) of `blend` into `dest`.
  // 0, -1.
  virtual int GraphFilter(int graph, int kind, const std::vector<int32_t>& params) = 0;
  virtual int GraphFilterRect(int source, int dest, int x1, int y1, int x2, int y2, int destX, int destY, int kind,
                              const std::vector<int32_t>& params) = 0;
  virtual int GraphBlendRect(int source, int blend, int dest, int x1, int y1, int x2, int y2, int blendX, int blendY,
                             int destX, int destY, int ratio, int kind, const std::vector<int32_t>& params) = 0;

  // Input.
  virtual int InputSetJoypadKeyMap(int padId, uint32_t mask, int key1, int key2, int key3, int key4) = 0;
  virtual int InputReadJoypadBits(int padType) = 0;
  virtual int InputReadJoypadAxes(int* x, int* y, int padId) = 0;  // 0 when delivered
  virtual int InputGetMouseButtons() = 0;
  virtual int InputGetMouseWheel(int clear) = 0;
  virtual int InputReadAllKeys(uint8_t* keys256) = 0;
  virtual int InputGetMousePosition(int* x, int* y) = 0;
  virtual int WindowIsActive() = 0;
  // The presses of Alt+Enter since the last call (which takes them): the
  // library recognises the key as it comes and keeps its Enter from the
  // game.
  virtual int WindowTakeFullScreenKeys() { return 0; }
  // Every pad rumbles at `power` (0..10,000) for `milliseconds` (power 0
  // stops them); 0, -1 when no pad takes it.
  virtual int InputVibratePads(int power, int milliseconds) {
    (void)power, (void)milliseconds;
    return -1;
  }

  // The mouse cursor: a program cursor made from 32-bit ARGB dots (an id
  // above 0; 0 when none can be made), shown by id; hidden by ShowCursor(0).
  virtual int CursorCreate(const uint32_t* argb, int width, int height, int hotX, int hotY) = 0;
  virtual void CursorSet(int id) = 0;
  virtual void CursorShow(int visible) = 0;
  virtual void CursorFree(int id) = 0;

  // Engine message boxes, titled by what happens next (fatal: the program
  // ends; error: it goes on; information: nothing failed; script stopped:
  // the story stops, the menus and system screens go on).
  enum class BoxKind { Fatal, Error, Information, ScriptStopped };
  virtual void MessageBox(BoxKind kind, const std::string& textSjis) = 0;
  // A missing or unreadable file of the game (`pathSjis` as it is shown):
  // an error box, or a line of the one start-up box while messages are
  // gathered.
  virtual void MissingFileBox(const std::string& pathSjis, const std::string& textSjis) {
    (void)pathSjis;
    MessageBox(BoxKind::Error, textSjis);
  }
  // The archive that stands for a folder of `pathSjis` but was found
  // damaged when a file was looked for in it; empty when none was.
  virtual std::string DamagedArchiveFor(const std::string& pathSjis) {
    (void)pathSjis;
    return {};
  }
  // On: error boxes are gathered into one (start-up); off: what was
  // gathered is shown in one box.
  virtual void GatherMessages(bool on) { (void)on; }
  // A warning: one line in the log (stderr), no box.
  virtual void LogWarning(const std::string& textSjis) { (void)textSjis; }

  // --- Wiring of the run: save thumbnails, the window's present. ---
  // Reads `graph` reduced by `divisor` (each dot the mean of a divisor x
  // divisor block) into width x height XRGB dots, row after row. 0, -1.
  virtual int ReadGraphReduced(int graph, int divisor, int width, int height, uint32_t* xrgb) = 0;
};
// The installed library (the real one unless a test installed another).
EngineLibrary& Lib();
// Installs `library` (not owned); nullptr restores the real one.
void SetEngineLibrary(EngineLibrary* library);
// The real library over the media library's functions.
EngineLibrary& RealEngineLibrary();
// Registers the library's modules that are built apart from its base (the
// graphics, the soft images, the sound, the fonts' graphics hooks); the real library's
// LibraryStartup does this first.
void RegisterLibraryModules();

// The program cursor service the real library uses for cursor images; the
// media library's window owns no cursor images, so the program installs the
// platform's. Without one, cursor images are not shown (visibility still is).
class CursorImageService {
 public:
  virtual ~CursorImageService() = default;
  virtual int Create(const uint32_t* argb, int width, int height, int hotX, int hotY) = 0;
  virtual void Set(int id) = 0;
  virtual void Free(int id) = 0;
};
void SetCursorImageService(CursorImageService* service);

// ---------------------------------------------------------------------------
// The scenario interpreter as the frame loop drives it.
class EngineScript {
 public:
  virtual ~EngineScript() = default;
  // Loads the system settings file and the scenario set; false when it fails
  // (the loader reports its own errors).
  virtual bool LoadAdvSystem(const std::string& layoutPath) = 0;
  virtual bool IsActive() = 0;
  // Reads a token when none is current, then runs statements until one waits.
  virtual void Step() = 0;
  virtual bool IsSkipping() = 0;
  virtual void ToggleAutoMode() = 0;
  // Stores what must outlive the run (read marks, global flags) now: the
  // program's fatal stop calls it before the process ends.
  virtual void StoreLastingProgress() {}
  // Makes a save the player has confirmed but that still waits for its
  // question to go (the run is ending); false when it could not be written
  // (the failure has been shown).
  virtual bool FinishConfirmedSave() { return true; }
};
using EngineScriptFactory = std::function<std::unique_ptr<EngineScript>()>;
// Installs the factory the run loop creates its interpreter with; an empty
// one restores the default, an interpreter that loads nothing and runs no
// statement.
void SetEngineScriptFactory(EngineScriptFactory factory);
std::unique_ptr<EngineScript> CreateEngineScript();

// ---------------------------------------------------------------------------
// Media objects the main object uses: sprites for the materials and the click
// ripple, the curve pool for the camera tracks, the sound holders' steps.
class EngineSprite {
 public:
  virtual ~EngineSprite() = default;
  virtual bool Load(const std::string& fileSjis) = 0;
  virtual bool IsLoaded() const = 0;
  virtual void SetCentre(bool centre) = 0;
  virtual bool Centre() const = 0;
  virtual void Draw(int frame, float x, float y, float alpha, float scaleX, float scaleY) = 0;
  // What that Draw would show (Task::DescribeDraw) and what it would do to
  // the draw target (Task::ReachOfDraw); false where the sprite cannot say
  // (the default: it is then drawn in every frame, whole).
  virtual bool DescribeDraw(DrawKey& key, int frame, float x, float y, float alpha, float scaleX, float scaleY) {
    (void)key, (void)frame, (void)x, (void)y, (void)alpha, (void)scaleX, (void)scaleY;
    return false;
  }
  virtual bool ReachOfDraw(int frame, float x, float y, float alpha, float scaleX, float scaleY, TaskDrawReach& reach) {
    (void)frame, (void)x, (void)y, (void)alpha, (void)scaleX, (void)scaleY, (void)reach;
    return false;
  }
  // Skeletal animations: the named animation plays, looping, unless it is
  // already the current one. Other sprites ignore it.
  virtual void SetAnimation(const std::string& name) { (void)name; }
  // One step made by hand outside the frame loop, the sprite placed at
  // (x, y) with the scale (a skeleton is drawn as this step posed it).
  virtual void AdvanceManual(float x, float y, float scale) {
    (void)x;
    (void)y;
    (void)scale;
  }
  // The picture's size (1 x 1 when there is none).
  virtual int Width() const { return 1; }
  virtual int Height() const { return 1; }
  // The left `fraction` (0..1) of the picture, unscaled, top-left at (x, y).
  virtual void DrawLeftPart(float x, float y, float fraction) {
    (void)x;
    (void)y;
    (void)fraction;
  }
};

class EngineMedia {
 public:
  virtual ~EngineMedia() = default;
  virtual std::unique_ptr<EngineSprite> MakeSprite() = 0;
  // The curve pool.
  virtual void CurvePoolCreate() = 0;
  virtual void CurvePoolDestroy() = 0;
  // A new curve of `count` keys (time, value); its slot, or -1 when the pool
  // is full. FreeCurve(-1) does nothing.
  virtual int NewCurve(const float* times, const float* values, int count) = 0;
  virtual void FreeCurve(int slot) = 0;
  virtual float CurveEvaluate(int slot, int kind, float time) = 0;
  // The sound holders' per-frame steps.
  virtual void SoundUpdateAll() = 0;
  virtual void SoundRepeatAll() = 0;
};
EngineMedia& Media();
// Installs `media` (not owned); nullptr restores the default: sprites that
// load nothing and draw nothing, a curve pool of 1,024 curves with step
// (kind 0) and linear (other kinds) keys, no sounds.
void SetEngineMedia(EngineMedia* media);
