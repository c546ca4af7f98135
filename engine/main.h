// CMain: the engine's one main object. It owns input, the global flags, the
// frame timer, the mouse cursor, the random generator, the screen fade, the
// camera with its tween tracks, the physics world and pointers to the
// interpreter, the game data and the effect materials. RunLoop starts the
// game and steps frames until the quit flag is set or the window closes.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/draw_key.h"
#include "engine/frame_record.h"
#include "engine/frame_timer.h"
#include "engine/global_flag.h"
#include "engine/input.h"
#include "engine/interfaces.h"
#include "engine/rand.h"
#include "engine/repeat.h"
#include "engine/task.h"

class CGameData;
class SlotThumbnail;
class CMaterials;
class CPhysicsWorld;
struct CameraRecord;

struct CameraTrack {
  int32_t Slot = -1;                            // curve slot; -1 inactive
  std::vector<std::pair<float, float>> Points;  // (frame step, value)
  int32_t Kind = 0;
  int32_t Frame = 0;
  int32_t EndFrame = 0;
  uint8_t Loop = 0;
};

struct CameraPair {
  float Base = 0;
  float Value = 0;
};

struct CameraState {
  CameraPair X{0.0f, 0.0f};
  CameraPair ScaleX{1.0f, 0.0f};
  CameraPair Y{0.0f, 0.0f};
  CameraPair ScaleY{1.0f, 0.0f};
  float Single[4] = {};
  int32_t CenterX = 0;
  int32_t CenterY = 0;
  CameraTrack Tracks[9];  // tracks 1 … 9 at 0 … 8
  float Distance = 1024.0f;
  // Layer positions name the picture's centre: the layers take their
  // centre times their drawn scale off (off at start).
  uint8_t CenterCorrection = 0;
};

struct Camera2State {
  CameraPair X{0.0f, 0.0f};
  CameraPair ScaleX{1.0f, 0.0f};
  CameraPair Y{0.0f, 0.0f};
  CameraPair ScaleY{1.0f, 0.0f};
  int32_t CenterX = 0;
  int32_t CenterY = 0;
  CameraTrack Tracks[5];
};

struct FadeState {
  float Step = 0;
  float Target = 0;
  int32_t FramesLeft = 0;
  int32_t Frames = 0;
  float From = 0;
  float To = 0;
  float Value = 0;
};

// Builds a track's curve from its points (one of the curve pool's
// services): the old curve is freed; key i has the summed frame steps of the
// first i + 1 points and the point's value minus the last point's value,
// the first point's value replaced by `start`; the track restarts at frame 0
// and ends at the largest summed step - 1. Returns the last point's value.
// A full pool leaves the track inactive.
float CurveBuildFromPoints(CameraTrack& track, Repeat repeat, float start);
// One frame's step of a track, as the frame loop makes it after drawing: a
// track on a base/value pair of the main camera, on a single value (the
// shake tracks) and on a pair of the second camera (screen position and
// zoom, where an inactive track writes nothing).
void StepCameraPairTrack(CameraTrack& track, CameraPair& pair);
void StepCameraSingleTrack(CameraTrack& track, float& field);
void StepScreenPairTrack(CameraTrack& track, CameraPair& pair);

class CMain {
 public:
  CMain(int width, int height, int fps, int mainScreen);
  virtual ~CMain();
  CMain(const CMain&) = delete;
  CMain& operator=(const CMain&) = delete;

  // False when the game could not run (its scenario or system settings
  // could not be loaded, after the loader's message) or a script error
  // stopped it (after the error box; the player's progress is stored as on
  // any other end).
  bool RunLoop();
  // One frame: with `full` the interpreter's step, the input's poll and the
  // tasks' updates, then the draw. Without (the draw-only frames of a fade,
  // a load or a save screen runs by itself) the window's events are served
  // but the input is not read: a press made meanwhile waits, latched, for
  // the next full frame's poll, where something looks at it.
  void StepFrame(bool full);
  // Alt+Enter or F11 in the last poll: switches between a window and the
  // full screen through the settings' window mode (kept in "zorbe.ini" as
  // the settings screen keeps it); a full screen that cannot be had leaves
  // the window. True when the keys asked for it.
  bool HandleFullScreenKeys();
  std::string GetLayoutPath() const { return LayoutPath; }
  void StoreCamera(CameraRecord& out) const;

  // Steps the camera tracks (the last part of a frame).
  void StepCameraTracks();
  // Advances the screen fade by one frame.
  void StepFade();
  // Draws the frame into its screen (FrameScreen): the tasks, the fade, the
  // notices. `inPart`: only where it differs from the frame drawn last,
  // when that can be bounded and the renderer can keep its draws to it (the
  // rest of the screen keeps the last frame's dots); otherwise whole.
  void DrawScene(bool inPart = false);
  // The screen the next frame is drawn into: the library's back buffer
  // (kBackScreen) where the renderer takes the frame there as it is and
  // the present places it dot for dot; else the main screen, copied into
  // the back buffer by the present.
  int32_t NextFrameScreen();
  // A frame drawn outside the scene (the download progress) starts: it is
  // drawn whole into the frame's screen, made the draw target, and the
  // scene's next frame is drawn and presented whole over it.
  void BeginFrameOutsideScene();
  // True when the frame about to be drawn would show what is shown already
  // (every task described its draw and the description equals the last
  // drawn frame's, the window kept its contents, no redraw was asked for):
  // the draw and the present are then left out. Keeps the description for
  // the next frame's comparison.
  bool FrameIsStill();
  // The main object's own part of a frame's description (a frame is its
  // own part, then every task's); false when it cannot be described.
  bool DescribeFrameGlobals(DrawKey& key);
  // A still frame drawn all the same and compared dot for dot with the one
  // presented last, which the main screen still holds (CheckStillFrames); a
  // difference is counted, written to stderr and presented.
  void CheckStillFrame();
  // DrawScene checked (CheckHiddenDraws): when the frame leaves draws out
  // (hidden under a picture above them) it is drawn again with every draw
  // and once more as usual, which is the one presented; when the two usual
  // draws agree, the whole one is compared with them dot for dot, and a
  // difference is counted and written to stderr (otherwise the frame is
  // counted as unsteady).
  void CheckHiddenDraw();
  // DrawScene(true) checked (CheckDamageFrames): a frame drawn only where
  // it changed is read, drawn again whole (the one presented) and compared
  // dot for dot; a difference is counted and written to stderr. A frame in
  // whose whole draw a movie moved on to its next picture is counted as
  // unsteady instead.
  void CheckDamageFrame();
  // The run loop's end: tasks, interpreter, world, curve pool.
  void TearDownRun();
  // Stores what the player did that outlives a run (the script's read marks
  // and global flags, the system-wide progress); files that already hold it
  // are not written again. The first thing done on every way out; a quick
  // save the player confirmed but the window has not made yet is made first.
  // False when that save could not be written (the failure has been shown).
  bool StoreProgress();

  int32_t MainScreen = -1;
  // Where the frame drawn last is (NextFrameScreen): the main screen or the
  // library's back buffer. What reads the frame shown (the save slots'
  // thumbnail, the checks of frames left out) reads it there.
  int32_t FrameScreen = -1;
  // The frame switches, read once from the environment as the object is
  // made (tests set them after).
  FrameOptions Options;
  // The frames drawn: records, damage, hidden draws, checks.
  FrameRecord Frame;
  std::unique_ptr<EngineScript> Script;
  CInput Input;
  CGlobalFlag GlobalFlag;
  CFrameTimer FrameTimer;
  CMouseCursor MouseCursor;
  CRand Rand;
  std::unique_ptr<CPhysicsWorld> Physics;
  FadeState Fade;
  int32_t SkipCounter = 0;
  uint8_t ForceDraw = 0;
  CameraState Camera;
  Camera2State Camera2;
  uint8_t CameraEnabled = 1;
  uint8_t QuitRequested = 0;
  // A script error stopped the scenario (the menus and screens went on):
  // the run reports failure when it ends.
  uint8_t ScriptFailed = 0;
  int32_t ShakeFrames = 0;
  int32_t ShakeAmplitude = 8;
  int32_t DownloadProgress = 0;
  int32_t ScreenWidth = 0;
  int32_t ScreenHeight = 0;
  uint8_t SystemScreenOpen = 0;
  // Frames the scene effects stand still for; every frame lowers it while
  // it is above 0 (nothing in the engine raises it yet).
  int32_t FreezeCounter = 0;
  std::string LayoutPath;
  uint8_t ShowMouseCoords = 0;
  uint8_t SafeMode = 0;
  CGameData* GameData = nullptr;
  // The save slots' thumbnail: the main screen reduced, saved as JPEG.
  std::unique_ptr<SlotThumbnail> Thumbnail;
  CMaterials* Materials = nullptr;
  int32_t AutosaveNoticeFrames = 0;
  // The notice's words: "Autosaved..." after an autosave, "Saved" after a
  // quick save.
  const char* NoticeText = "Autosaved...";

  // Frames stepped by the run loop.
  uint64_t FramesStepped = 0;
  // Every frame stepped: the run loop's and those stepped inside one of
  // them (a load's fade, a screen revealing its cards).
  uint64_t StepsTaken = 0;
  bool CurvePoolUp = false;
};

extern CMain* TheMain;

// Fills the whole game screen with a colour at alpha min(1, alpha); nothing
// when alpha is 0 or below.
void DrawScreenOverlay(uint32_t colour, float alpha);
// The rectangle DrawScreenOverlay fills (empty without a main object).
TaskRect ScreenOverlayRect();
// Ends a frame: the main screen stretched into the back buffer at the user
// settings' present offset and scale, then shown; a frame drawn in the back
// buffer itself is shown as it is.
void PresentScreen();

// Called after every frame the run loop steps (the program uses it to end
// headless runs); empty: none.
void SetFrameObserver(std::function<void(CMain&)> observer);
