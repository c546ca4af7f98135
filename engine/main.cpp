#include "engine/main.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "engine/blend_cache.h"
#include "engine/cursor.h"
#include "engine/default_settings.h"
#include "engine/game_data.h"
#include "engine/game_paths.h"
#include "engine/game_state.h"
#include "engine/global_config.h"
#include "engine/materials.h"
#include "engine/path_util.h"
#include "engine/physics.h"
#include "engine/task.h"
#include "engine/thumbnail_jpeg.h"
#include "lib/base/startup_trace.h"
#include "lib/image/draw_blend.h"

CMain* TheMain = nullptr;

namespace {

constexpr uint32_t kScreenWhite = 0xFFFFFFFFu;
constexpr uint32_t kScreenBlack = 0;
constexpr uint32_t kEdgeNearBlack = 0x010101u;

std::function<void(CMain&)>& FrameObserver() {
  static std::function<void(CMain&)> observer;
  return observer;
}

// The main screen reduced into the thumbnail's image (left as it is when
// the library cannot read the screen).
void ReadScreenInto(int screen, DaDor::BASEIMAGE* dest, int divisor) {
  if (!dest || dest->width <= 0 || dest->height <= 0) return;
  std::vector<uint32_t> dots(static_cast<size_t>(dest->width) * static_cast<size_t>(dest->height));
  if (Lib().ReadGraphReduced(screen, divisor, dest->width, dest->height, dots.data()) != 0) return;
  for (int y = 0; y < dest->height; ++y)
    for (int x = 0; x < dest->width; ++x) {
      const uint32_t c = dots[static_cast<size_t>(y) * static_cast<size_t>(dest->width) + static_cast<size_t>(x)];
      DaDor::BaseImage_SetDotRgba(dest, x, y, static_cast<int>(c >> 16 & 255), static_cast<int>(c >> 8 & 255),
                                  static_cast<int>(c & 255), 255);
    }
}

}  // namespace

void SetFrameObserver(std::function<void(CMain&)> observer) { FrameObserver() = std::move(observer); }

float CurveBuildFromPoints(CameraTrack& track, Repeat repeat, float start) {
  EngineMedia& media = Media();
  media.FreeCurve(track.Slot);
  track.Slot = -1;
  track.Frame = 0;
  track.EndFrame = 0;
  track.Loop = repeat == Repeat::Loop ? 1 : 0;
  if (track.Points.empty()) return 0.0f;
  const float last = track.Points.back().second;
  std::vector<float> times, values;
  float sum = 0;
  float largest = 0;
  for (size_t i = 0; i < track.Points.size(); ++i) {
    sum += track.Points[i].first;
    largest = std::max(largest, sum);
    times.push_back(sum);
    values.push_back((i == 0 ? start : track.Points[i].second) - last);
  }
  track.Slot = media.NewCurve(times.data(), values.data(), static_cast<int>(times.size()));
  track.EndFrame = static_cast<int32_t>(largest) - 1;
  return last;
}

// One track on a base/value pair of the main camera.
void StepCameraPairTrack(CameraTrack& t, CameraPair& pair) {
  if (t.Slot < 0) {
    pair.Value = 0;
    return;
  }
  const float v = Media().CurveEvaluate(t.Slot, t.Kind, static_cast<float>(t.Frame));
  if (t.Frame < t.EndFrame) {
    ++t.Frame;
    pair.Value = v;
  } else if (t.Loop) {
    pair.Base = CurveBuildFromPoints(t, Repeat::Loop, pair.Base + v);
    pair.Value = v;
  } else {
    pair.Value = 0;
  }
}

// One track on a single value (base and value in one field).
void StepCameraSingleTrack(CameraTrack& t, float& field) {
  if (t.Slot < 0) {
    field = 0;
    return;
  }
  const float v = Media().CurveEvaluate(t.Slot, t.Kind, static_cast<float>(t.Frame));
  if (t.Frame < t.EndFrame) {
    ++t.Frame;
    field = v;
  } else if (t.Loop) {
    field = CurveBuildFromPoints(t, Repeat::Loop, field + v);
    field = v;
  } else {
    field = 0;
  }
}

// One track of the second camera: an inactive one writes nothing.
void StepScreenPairTrack(CameraTrack& t, CameraPair& pair) {
  if (t.Slot < 0) return;
  const float v = Media().CurveEvaluate(t.Slot, t.Kind, static_cast<float>(t.Frame));
  pair.Value = v;
  if (t.Frame < t.EndFrame) {
    ++t.Frame;
  } else if (t.Loop) {
    pair.Base = CurveBuildFromPoints(t, Repeat::Loop, pair.Base + v);
  } else {
    pair.Value = 0;
  }
}

TaskRect ScreenOverlayRect() {
  const int w = TheMain ? TheMain->ScreenWidth : 0;
  const int h = TheMain ? TheMain->ScreenHeight : 0;
  return {0, 0, w, h};
}

void DrawScreenOverlay(uint32_t colour, float alpha) {
  if (!(alpha > 0)) return;
  const float a = std::min(1.0f, alpha);
  const TaskRect r = ScreenOverlayRect();
  SetBlendModeCached(0, static_cast<int>(a * 255.0f));
  Lib().DrawBox(r.left, r.top, r.right, r.bottom, colour);
}

void PresentScreen() {
  if (!TheMain) return;
  const float scale = TheConfig && TheConfig->PresentScale > 0 ? TheConfig->PresentScale : 1.0f;
  const int x = TheConfig ? TheConfig->PresentOffsetX : 0;
  const int y = TheConfig ? TheConfig->PresentOffsetY : 0;
  // The present draws with the library's blend at mode 0 with 255.
  SetBlendModeCached(0, 255);
  const int w = static_cast<int>(std::lround(TheMain->ScreenWidth * scale));
  const int h = static_cast<int>(std::lround(TheMain->ScreenHeight * scale));
  // The screen the frame was drawn into (presenting the back buffer itself
  // draws nothing).
  const int screen = TheMain->FrameScreen;
  if (const std::optional<TaskRect>& damage = TheMain->Frame.PresentDamage)
    Lib().PresentGraphPart(screen, x, y, w, h, *damage);
  else
    Lib().PresentGraph(screen, x, y, w, h);
}

CMain::CMain(int width, int height, int fps, int mainScreen) : Options(FrameOptions::Read()), GlobalFlag(SaveBasePath) {
  TheMain = this;
  MainScreen = mainScreen;
  FrameScreen = mainScreen;
  if (TheConfig) TheConfig->ApplyScreenMode();
  Lib().ScreenPresent();
  QuitRequested = 0;
  ShowMouseCoords = 0;
  ScreenWidth = width;
  ScreenHeight = height;
  FrameTimer.SetFps(fps);
  Camera = CameraState{};
  Camera.CenterX = width / 2;
  Camera.CenterY = height / 2;
  Camera2 = Camera2State{};
  Camera2.CenterX = width / 2;
  Camera2.CenterY = height / 2;
  CameraEnabled = 1;
  InitTaskSystem();
  Thumbnail = std::make_unique<JpegSlotThumbnail>(
      width, height, [this](DaDor::BASEIMAGE* dest, int divisor) { ReadScreenInto(FrameScreen, dest, divisor); });
  GameDataServices services;
  services.globalFlag = &GlobalFlag;
  services.thumbnail = Thumbnail.get();
  services.storeCamera = [this](CameraRecord& r) { StoreCamera(r); };
  GameData = new CGameData(SaveDataPath, std::move(services));
  TheGameData = GameData;
  Materials = new CMaterials();
  TheMaterials = Materials;
  Fade = FadeState{};
  SystemScreenOpen = 0;
  ShakeFrames = 0;
  ShakeAmplitude = 8;
  Lib().BaseSetCurrentCharCode(932);
}

CMain::~CMain() {
  // The run loop tears its part down; a main object that never ran (or whose
  // run was cut short) does the same here.
  TearDownRun();
  delete GameData;
  GameData = nullptr;
  TheGameData = nullptr;
  delete Materials;
  Materials = nullptr;
  TheMaterials = nullptr;
  // The global flags save themselves ("zorbe.global") as the members go.
  if (TheMain == this) TheMain = nullptr;
}

void CMain::StoreCamera(CameraRecord& out) const {
  out.X = static_cast<int32_t>(Camera.X.Base);
  out.Y = static_cast<int32_t>(Camera.Y.Base);
  out.ScaleX = Camera.ScaleX.Base;
  out.ScaleY = Camera.ScaleY.Base;
  out.CenterX = Camera.CenterX;
  out.CenterY = Camera.CenterY;
}

bool CMain::StoreProgress() {
  // A quick save the player confirmed just before the end is made first.
  const bool saved = !Script || Script->FinishConfirmedSave();
  if (Script) Script->StoreLastingProgress();
  GlobalFlag.Save();
  return saved;
}

void CMain::TearDownRun() {
  ShutdownTaskSystem();
  Script.reset();
  Physics.reset();
  if (CurvePoolUp) {
    Media().CurvePoolDestroy();
    CurvePoolUp = false;
  }
}

bool CMain::RunLoop() {
  // The update check has been made before the loop starts (StartEngine);
  // the player was told then, once per machine, when 3D drawing is missing.
  Media().CurvePoolCreate();
  CurvePoolUp = true;
  SkipCounter = 0;
  LayoutPath = GetFullPath(DataPath + (TheSettings ? TheSettings->GetSystemFile() : std::string()));
  Physics = std::make_unique<CPhysicsWorld>();
  Script = CreateEngineScript();
  DaDor::StartupTrace_Mark("scenario load begins");
  const bool loaded = Script->LoadAdvSystem(LayoutPath);
  DaDor::StartupTrace_Mark("scenario loaded");
  if (!loaded) {
    // A load cut short because the program was asked to end (a signal or the
    // window's close button while a box or the start's progress showed) is
    // an ordinary end, not a game that cannot run.
    const bool ending = Lib().PumpMessages() != 0;
    TearDownRun();
    return ending;
  }
  if (Lib().PumpMessages() == 0) {
    while (!QuitRequested) {
      StepFrame(true);
      ++FramesStepped;
      // The start is over: what it gathered is shown in one box, and later
      // boxes come one by one.
      if (FramesStepped == 1) {
        DaDor::StartupTrace_Mark("first frame stepped");
        Lib().GatherMessages(false);
      }
      if (FrameObserver()) FrameObserver()(*this);
      if (Lib().PumpMessages() != 0) break;
    }
  }
  // The player's progress goes first, before anything is taken down; a
  // confirmed save that could not be written makes the end a failure.
  const bool stored = StoreProgress();
  const auto n = [](uint64_t count) { return static_cast<unsigned long long>(count); };
  if (Options.CheckStillFrames)
    std::fprintf(stderr, "zorbe: frames drawn %llu, left still %llu, checked %llu, differing %llu\n", n(Frame.Drawn),
                 n(Frame.LeftStill), n(Frame.StillCheck.Checked), n(Frame.StillCheck.Differing));
  if (Options.TraceDamage || Options.CheckDamageFrames)
    std::fprintf(stderr,
                 "zorbe: frames drawn %llu, in part %llu, dots drawn in part %llu, draws outside the damage %llu, "
                 "checked %llu, differing %llu, unsteady %llu\n",
                 n(Frame.Drawn), n(Frame.DrawnInPart), n(Frame.DotsDrawnInPart), n(Frame.DrawsOutsideDamage),
                 n(Frame.DamageCheck.Checked), n(Frame.DamageCheck.Differing), n(Frame.DamageCheck.Unsteady));
  if (Options.CheckHiddenDraws)
    std::fprintf(stderr, "zorbe: draws left out %llu, frames with some compared %llu, differing %llu, unsteady %llu\n",
                 n(Frame.DrawsLeftOut), n(Frame.HiddenCheck.Checked), n(Frame.HiddenCheck.Differing),
                 n(Frame.HiddenCheck.Unsteady));
  TearDownRun();
  return ScriptFailed == 0 && stored;
}

void CMain::StepFade() {
  if (Fade.FramesLeft > 0) {
    Fade.Value =
        static_cast<float>(Fade.Frames - Fade.FramesLeft) * (Fade.To - Fade.From) / static_cast<float>(Fade.Frames) +
        Fade.From;
    --Fade.FramesLeft;
    if (Fade.FramesLeft == 0) Fade.Value = Fade.To;
    Fade.Target = Fade.Value;
  }
  if (Fade.Value != Fade.Target) {
    const float step = std::fabs(Fade.Step);
    if (Fade.Value < Fade.Target)
      Fade.Value = std::min(Fade.Value + step, Fade.Target);
    else
      Fade.Value = std::max(Fade.Value - step, Fade.Target);
  }
}

void CMain::StepCameraTracks() {
  StepCameraPairTrack(Camera.Tracks[0], Camera.X);
  StepCameraPairTrack(Camera.Tracks[1], Camera.Y);
  StepCameraPairTrack(Camera.Tracks[2], Camera.ScaleX);
  StepCameraPairTrack(Camera.Tracks[3], Camera.ScaleY);
  for (int i = 0; i < 4; ++i) StepCameraSingleTrack(Camera.Tracks[5 + i], Camera.Single[i]);

  StepScreenPairTrack(Camera2.Tracks[0], Camera2.X);
  StepScreenPairTrack(Camera2.Tracks[1], Camera2.Y);
  StepScreenPairTrack(Camera2.Tracks[2], Camera2.ScaleX);
  StepScreenPairTrack(Camera2.Tracks[3], Camera2.ScaleY);
}

bool CMain::HandleFullScreenKeys() {
  const bool alt = Input.Keys[KeyCode::LeftAlt] || Input.Keys[KeyCode::RightAlt];
  // The library takes an Alt+Enter as its keys come (its Enter never
  // reaches the game); two since the last frame switch there and back.
  const int taken = Lib().WindowTakeFullScreenKeys();
  const bool altEnter = alt && Input.IsKeyPressed(KeyCode::Enter);
  if (!Input.IsKeyPressed(KeyCode::F11) && !altEnter && taken == 0) return false;
  // The Enter of Alt+Enter decides nothing in the game.
  if (altEnter) Input.PrevButtons |= INPUT_DECIDE;
  if (!TheConfig) return true;
  const int switches = (Input.IsKeyPressed(KeyCode::F11) ? 1 : 0) + (altEnter ? 1 : 0) + taken;
  if (switches % 2 == 0) return true;
  const int mode = TheConfig->WindowMode == 0 ? 1 : 0;
  TheConfig->WindowMode = mode;
  if (!TheConfig->ApplyScreenMode() && mode != 0) {
    // Full screen could not be had: back to a window.
    TheConfig->WindowMode = 0;
    TheConfig->ApplyScreenMode();
  }
  return true;
}

int32_t CMain::NextFrameScreen() {
  if (Options.FramesInMainScreen || ScreenWidth <= 0 || ScreenHeight <= 0) return MainScreen;
  // The present places the frame at its offset and scale: only a frame
  // shown dot for dot at the back buffer's corner can be drawn there.
  if (TheConfig && ((TheConfig->PresentScale > 0 && TheConfig->PresentScale != 1.0f) ||
                    TheConfig->PresentOffsetX != 0 || TheConfig->PresentOffsetY != 0))
    return MainScreen;
  return Lib().BackScreenTakesFrame(ScreenWidth, ScreenHeight) ? kBackScreen : MainScreen;
}

void CMain::BeginFrameOutsideScene() {
  FrameScreen = NextFrameScreen();
  Frame.PresentDamage.reset();
  Frame.ForgetDrawn();
  Frame.ForgetShown();
  Lib().SetDrawTarget(FrameScreen);
}

void CMain::DrawScene(bool inPart) {
  EngineLibrary& lib = Lib();
  const int32_t screen = NextFrameScreen();
  // A frame whose screen does not hold the frame drawn last (it was drawn
  // in the other one, or something else drew into the back buffer since it
  // was presented) is drawn whole.
  if (screen != FrameScreen || (screen == kBackScreen && !lib.BackScreenKept())) Frame.ForgetDrawn();
  FrameScreen = screen;
  lib.SetDrawTarget(screen);
  // Library work outside the engine's draws (a device restore, the text
  // input's caret) may change the blend behind the cache: each frame's
  // first blend reaches the library.
  ResetBlendCache();
  Frame.LeftOutOfLastDraw = 0;
  bool clipped = false;
  Frame.PresentDamage.reset();
  HiddenTasks& hidden = Frame.Hidden;
  if (Options.DrawHidden) {
    Frame.ForgetDrawn();
    DrawScreenOverlay(kScreenBlack, 1.0f);
    DrawAllTasks();
  } else {
    // What a picture above covers is not drawn: neither the black under
    // the tasks nor a task that only paints there.
    FindHiddenTasks(ScreenWidth, ScreenHeight, hidden);
    // Only what changed since the last frame drawn is drawn again, where
    // the renderer keeps the draws to it; the frame is drawn whole when
    // the change cannot be bounded (a task that cannot say what it draws
    // or where, a fade, a notice, a new mode or device).
    TaskRect damage{};
    const auto describeGlobals = [this](DrawKey& key) { return DescribeFrameGlobals(key); };
    if (Frame.FindDamage(describeGlobals, ScreenWidth, ScreenHeight, damage) && inPart && !Options.WholeFrames &&
        !Options.DrawEveryFrame && !ForceDraw) {
      clipped = lib.SetDamageClip(screen, &damage) == 0;
      if (clipped) {
        // Draws that would all fall outside the clip are not made.
        hidden.LeaveOutOfDamage(damage);
        Frame.PresentDamage = damage;
        ++Frame.DrawnInPart;
        if (!damage.Empty())
          Frame.DotsDrawnInPart +=
              static_cast<uint64_t>(damage.right - damage.left) * static_cast<uint64_t>(damage.bottom - damage.top);
      }
    }
    if (hidden.HidesAtStart({0, 0, ScreenWidth, ScreenHeight}))
      ++Frame.LeftOutOfLastDraw;
    else
      DrawScreenOverlay(kScreenBlack, 1.0f);
    int outside = 0;
    Frame.LeftOutOfLastDraw += DrawShownTasks(hidden, &outside);
    Frame.DrawsOutsideDamage += static_cast<uint64_t>(outside);
  }
  if (Fade.Value > 0)
    DrawScreenOverlay(kScreenWhite, Fade.Value);
  else if (Fade.Value < 0)
    DrawScreenOverlay(kScreenBlack, -Fade.Value);

  const int alpha = std::clamp(AutosaveNoticeFrames, 0, 255);
  SetBlendModeCached(0, alpha);
  if (AutosaveNoticeFrames > 0) {
    lib.DrawStringDefaultFont(ScreenWidth / 2 - 64, ScreenHeight - 32, NoticeText, kScreenWhite, kEdgeNearBlack);
    --AutosaveNoticeFrames;
  }

  if (ShowMouseCoords) {
    SetBlendModeCached(0, 255);
    char text[64];
    std::snprintf(text, sizeof text, "(%d,%d)", Input.MouseX - Camera.CenterX, Input.MouseY - Camera.CenterY);
    const int x = Input.MouseX, y = Input.MouseY;
    lib.DrawStringDefaultFont(x - 1, y, text, kScreenBlack, 0);
    lib.DrawStringDefaultFont(x + 1, y, text, kScreenBlack, 0);
    lib.DrawStringDefaultFont(x, y - 1, text, kScreenBlack, 0);
    lib.DrawStringDefaultFont(x, y + 1, text, kScreenBlack, 0);
    lib.DrawStringDefaultFont(x, y, text, kScreenWhite, 0);
  }
  if (clipped) lib.SetDamageClip(screen, nullptr);
}

void CMain::StepFrame(bool full) {
  EngineLibrary& lib = Lib();
  ++StepsTaken;
  ForceDraw = 0;
  if (FreezeCounter > 0) --FreezeCounter;
  MouseCursor.Apply();
  MouseCursor.State = 1;

  // The keys of the last poll (a draw-only frame polls nothing, and its
  // keys were served by the frame that polled them).
  if (full) {
    if (Input.IsKeyPressed(KeyCode::F4) && Script) Script->ToggleAutoMode();
    if (Input.IsKeyPressed(KeyCode::F12)) ShowMouseCoords ^= 1;
    HandleFullScreenKeys();
  }

  FreeDeferredTasks();

  if (full && Script && Script->IsActive()) Script->Step();

  if (full)
    Input.Poll();
  else
    lib.PumpMessages();

  if (full) {
    UpdateAllTasks();
    if (Input.IsDecidePressed()) {
      EngineSprite* flash = Materials ? Materials->GetSprite(CMaterials::ClickFlash) : nullptr;
      const float mx = static_cast<float>(Input.MouseX);
      const float my = static_cast<float>(Input.MouseY);
      new CCursorEffect(mx, my, flash, 2.0f, 0.0f);
      for (int i = 0; i < 6; ++i) {
        const int delay = static_cast<int>(Rand.Next() & 15);
        const int dx = static_cast<int>(Rand.Next() & 63) - 32;
        const int dy = static_cast<int>(Rand.Next() & 63) - 32;
        new CCursorEffect(mx + static_cast<float>(dx), my + static_cast<float>(dy), flash, 0.5f,
                          static_cast<float>(delay));
      }
    }
  }

  StepFade();

  Media().SoundUpdateAll();
  Media().SoundRepeatAll();

  const int skipSpeed = TheConfig ? TheConfig->SkipSpeed : 0;
  const bool skipping = Script && Script->IsSkipping();
  bool draw = true;
  if (skipping && !ForceDraw && SkipCounter < skipSpeed / 5) {
    ++SkipCounter;
    draw = false;
  } else {
    FrameTimer.Wait();
    if (FrameTimer.Late && SkipCounter <= 1) {
      ++SkipCounter;
      draw = false;
    }
  }

  if (draw && FrameIsStill()) {
    // Nothing on screen changed: the frame shown stays.
    ++Frame.LeftStill;
    if (Options.CheckStillFrames) CheckStillFrame();
    SkipCounter = 0;
  } else if (draw) {
    if (Options.CheckHiddenDraws)
      CheckHiddenDraw();
    else if (Options.CheckDamageFrames)
      CheckDamageFrame();
    else
      DrawScene(true);
    Frame.DrawsLeftOut += static_cast<uint64_t>(Frame.LeftOutOfLastDraw);
    lib.WaitVerticalBlank(0);
    PresentScreen();
    ++Frame.Drawn;
    SkipCounter = 0;
  }

  float shakeX = 0, shakeY = 0;
  if (ShakeFrames > 0) {
    // A negative amplitude shakes as much as a positive one (as a range it
    // would wrap the unsigned arithmetic); the size is held to what a
    // screen can show.
    const int64_t a = std::min<int64_t>(std::llabs(static_cast<int64_t>(ShakeAmplitude)), 1 << 20);
    const uint32_t n1 = Rand.Next();
    const uint32_t n2 = Rand.Next();
    if (a > 0) {
      shakeX = static_cast<float>(static_cast<int64_t>(n1 % static_cast<uint32_t>(2 * a)) - a);
      shakeY = static_cast<float>(static_cast<int64_t>(n2 % static_cast<uint32_t>(2 * a)) - a);
    }
    --ShakeFrames;
  }
  Camera.X.Value = shakeX;
  Camera.Y.Value = shakeY;

  StepCameraTracks();
  // Tracks 1 and 2 write their values over the camera's x and y values; the
  // shake moves the picture on top of them, so that it shows whether a
  // camera path runs or not.
  Camera.X.Value += shakeX;
  Camera.Y.Value += shakeY;
}
