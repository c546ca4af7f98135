// The script's screen effect and camera commands: fades to and from black
// and white and flashes (BLACK … FLASH, SCREENWHITEOUT … SCREENFLASHMS),
// the tint of every layer (SCREENCOLOR), the screen shake and the pads'
// rumble (SHAKE, SCREENVIBRATION, SCREENVIBRATIONMS), and the key-frame
// paths of the camera and of the screen (CAMERA…PASS, SCREEN…PASS,
// CAMERASHAKE, CAMERALOOPSHAKE, SCREENPOSITION, SETCAMERACENTER). They
// write the main object's screen state (through the host); its frame step
// moves the fade and runs the tracks. None of them waits.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <span>

#include "media_objects/curve_pool.h"
#include "media_objects/surface.h"
#include "script/adv_script.h"
#include "script/screen_effects.h"
#include "script/script_args.h"

namespace {

// At 2 percent a frame, a whole fade between clear (0) and black (-1) or white (1) takes 50
// frames.
constexpr float kDefaultFadeStep = 0.02f;
constexpr float kFlashFadeStep = 0.05f;
// Used in whole-number division, so 1000 ms gives 66 frames and anything under 15 ms gives 0,
// which SetScreenFade takes as "at once".
constexpr int kMillisecondsPerFrame = 15;
constexpr int kDefaultShakeFrames = 60;
constexpr int kShakeAmplitude = 8;
// The random shake steps follow curve kind 7; the zoom pulse is linear.
constexpr int kShakeCurveKind = 7;
constexpr int kLinearCurveKind = 1;
// The pads rumble with the screen: an amplitude of 16 dots or more at full
// power (10,000), 8 at half.
constexpr int kRumblePowerPerDot = 625;
constexpr int kFullRumble = 10000;

// A shake amplitude as the distance the generator draws within: negative
// amplitudes shake as much as positive ones (as a range they would wrap
// the generator's unsigned arithmetic), and the size is held to what a
// screen can show.
int ShakeDistance(int64_t amplitude) {
  return static_cast<int>(std::min<int64_t>(amplitude < 0 ? -amplitude : amplitude, 1 << 20));
}

// Numbers 1 to 4 are the same as the track numbers of MainCameraTrack. Null for any other number
// is how BuildCameraTrackPath tells the shake tracks, which have no pair, from the rest.
CameraPair* MainCameraPair(CameraState& camera, int number) {
  switch (number) {
    case 1: return &camera.X;
    case 2: return &camera.Y;
    case 3: return &camera.ScaleX;
    case 4: return &camera.ScaleY;
    default: return nullptr;
  }
}

// Uses the numbering of ScreenCameraTrack, so one number finds both a track and the pair it
// drives.
CameraPair* ScreenCameraPair(Camera2State& screen, int number) {
  switch (number) {
    case 1: return &screen.X;
    case 2: return &screen.Y;
    case 3: return &screen.ScaleX;
    case 4: return &screen.ScaleY;
    default: return nullptr;
  }
}

// A pair's path: the base takes the last point, the value the curve's first
// value, so base + value stays where it was; the path's first frame is
// applied at once (as the frame loop's step would), so the frame that draws
// the start is followed by the path's second frame, not by the start again.
void BuildPairPath(CameraTrack& track, CameraPair& pair, Repeat repeat, void (*firstStep)(CameraTrack&, CameraPair&)) {
  // With base 100, value 20 and a last point of 300, start is 120, the base becomes 300 and the
  // value -180, and the sum is still 120. The start must be taken before the base is overwritten.
  const float start = pair.Base + pair.Value;
  pair.Base = CurveBuildFromPoints(track, repeat, start);
  pair.Value = start - pair.Base;
  firstStep(track, pair);
}

// Drops the points of an earlier path, so a new command does not append to them, and puts in the
// opening point at frame 0. Must run before the first AddTrackPoint of a new path; a null track is
// left alone.
void RestartTrack(CameraTrack* track) {
  if (!track) return;
  track->Points.clear();
  AddTrackPoint(*track, 0.0f, 0.0f);
}

// A step fade toward `target`; a running timed fade stops (it would set
// the target back each frame).
void StartStepFade(FadeState& fade, float step, float target) {
  fade.FramesLeft = 0;
  fade.Step = step;
  fade.Target = target;
}

}  // namespace

// The fade value runs from -1 (black) through 0 (clear) to 1 (white). A positive frame count
// starts a timed fade from the present value; zero or a negative count sets the value at once and
// ends a running timed fade.
void SetScreenFade(FadeState& fade, float value, int frames) {
  if (frames > 0) {
    // Both counters start equal: Frames keeps the whole length while FramesLeft says that a timed
    // fade is running.
    fade.FramesLeft = fade.Frames = frames;
    fade.To = value;
    fade.From = fade.Value;
    return;
  }
  fade.FramesLeft = 0;
  // Value and target are set together, so a step fade still under way has no distance left to
  // cover and cannot pull the screen back.
  fade.Value = fade.Target = value;
}

void SetScreenBlack(FadeState& fade) { SetScreenFade(fade, -1.0f, 0); }

// The place shown is base plus value, so the values are cleared as well; otherwise the offset left
// by a path would be added to the new position.
void SetScreenPosition(Camera2State& screen, float x, float y) {
  screen.X.Base = x;
  screen.Y.Base = y;
  screen.X.Value = 0;
  screen.Y.Value = 0;
}

// The frame count runs from the point before, not from the start of the path: CAMERASHAKE gives
// every shake point the same count, so with a step of 5 the points fall on frames 5, 10, 15 and so
// on.
void AddTrackPoint(CameraTrack& track, float frames, float value) { track.Points.emplace_back(frames, value); }

// Tracks 1 and 2 move the camera, 3 and 4 scale it, and 6 to 9 belong to CAMERASHAKE. Number 5 is
// refused like one out of range, and callers with a number they did not choose themselves must
// check for null.
CameraTrack* MainCameraTrack(CameraState& camera, int number) {
  if (number < 1 || number > 9 || number == 5) return nullptr;
  return &camera.Tracks[number - 1];
}

CameraTrack* ScreenCameraTrack(Camera2State& screen, int number) {
  if (number < 1 || number > 4) return nullptr;
  return &screen.Tracks[number - 1];
}

// Turns the points gathered in a track into a running path. The points and the track's Kind must
// be set before the call, because the curve is built and its first frame applied here.
void BuildCameraTrackPath(CameraState& camera, int number, Repeat repeat) {
  CameraTrack* track = MainCameraTrack(camera, number);
  if (!track) return;
  if (CameraPair* pair = MainCameraPair(camera, number)) {
    BuildPairPath(*track, *pair, repeat, StepCameraPairTrack);
    return;
  }
  // Shake tracks: base and value are one field.
  float& field = camera.Single[number - 6];
  // Only numbers 6 to 9 get this far, so the index into Single is 0 to 3. The repeat argument is
  // not used for them: a shake track plays once.
  const float start = field;
  // The last point is taken off the start value. CAMERASHAKE ends its tracks on 0, so there the
  // field keeps its start value until the first step is applied.
  field = start - CurveBuildFromPoints(*track, Repeat::Once, start);
  StepCameraSingleTrack(*track, field);
}

// Takes no repeat argument, as screen paths play once; a number outside 1 to 4 does nothing.
void BuildScreenTrackPath(Camera2State& screen, int number) {
  CameraTrack* track = ScreenCameraTrack(screen, number);
  CameraPair* pair = ScreenCameraPair(screen, number);
  if (track && pair) BuildPairPath(*track, *pair, Repeat::Once, StepScreenPairTrack);
}

// Ties each token to its handler, its argument pattern and a help text. The table is static, so
// the span stays valid after the return. A token listed with StmtScreen needs its own case there,
// since that switch treats an unknown token as SHAKE.
std::span<const CAdvScript::Command> CAdvScript::ScreenCommands() {
  static constexpr Command kTable[] = {
      // ---- Fades ----
      {TK_BLACK, &CAdvScript::StmtScreen, "", "Closes the message window and turns the screen black at once"},
      {TK_BLACKOUT, &CAdvScript::StmtScreen, "[speed:number]",
       "Closes the message window and fades to black (speed: percent a frame)"},
      {TK_BLACKIN, &CAdvScript::StmtScreen, "[speed:number]", "Fades in from black"},
      {TK_WHITEOUT, &CAdvScript::StmtScreen, "[speed:number]", "Closes the message window and fades to white"},
      {TK_WHITEIN, &CAdvScript::StmtScreen, "[speed:number]", "Fades in from white"},
      {TK_FLASH, &CAdvScript::StmtScreen, "[speed:number]", "Flashes the screen white"},
      {TK_SCREENWHITEOUT, &CAdvScript::StmtScreen, "frames:int", "Fades to white over some frames"},
      {TK_SCREENBLACKOUT, &CAdvScript::StmtScreen, "frames:int", "Fades to black over some frames"},
      {TK_SCREENWHITEIN, &CAdvScript::StmtScreen, "frames:int", "Fades in over some frames"},
      {TK_SCREENBLACKIN, &CAdvScript::StmtScreen, "frames:int", "Fades in over some frames"},
      {TK_SCREENFLASH, &CAdvScript::StmtScreen, "frames:int", "Flashes white, fading over some frames"},
      {TK_SCREENWHITEOUTMS, &CAdvScript::StmtScreen, "ms:int", "Fades to white over some milliseconds"},
      {TK_SCREENBLACKOUTMS, &CAdvScript::StmtScreen, "ms:int", "Fades to black over some milliseconds"},
      {TK_SCREENWHITEINMS, &CAdvScript::StmtScreen, "ms:int", "Fades in from white over some milliseconds"},
      {TK_SCREENBLACKINMS, &CAdvScript::StmtScreen, "ms:int", "Fades in from black over some milliseconds"},
      {TK_SCREENFLASHMS, &CAdvScript::StmtScreen, "ms:int", "Flashes white, fading over some milliseconds"},
      // ---- Tint and shakes ----
      {TK_SCREENCOLOR, &CAdvScript::StmtScreen, "red:number, green:number, blue:number",
       "Tints every layer (percent per channel)"},
      {TK_SCREENCOLORPASS, &CAdvScript::StmtPassOver, "", "No effect"},
      {TK_SCREENVIBRATION, &CAdvScript::StmtScreen, "frames:int, amplitude:int",
       "Shakes the screen and rumbles the pads"},
      {TK_SCREENVIBRATIONMS, &CAdvScript::StmtScreen, "ms:int, amplitude:int",
       "Shakes the screen and rumbles the pads for some milliseconds"},
      {TK_SHAKE, &CAdvScript::StmtScreen, "[frames:int=60]", "Shakes the screen"},
      // ---- Screen and camera ----
      {TK_SCREENPOSITION, &CAdvScript::StmtCamera, "x:number, [y:number]", "Moves the whole screen"},
      {TK_SETCAMERACENTER, &CAdvScript::StmtCamera, "x:int, [y:int]", "Sets the point the camera zooms about"},
      {TK_SCREENMOVEPASS, &CAdvScript::StmtCamera, "curve:int, [frames:number, x:number, y:number]...",
       "Moves the screen along points"},
      {TK_SCREENZOOMPASS, &CAdvScript::StmtCamera, "curve:int, [frames:number, zoomx:number, zoomy:number]...",
       "Zooms the screen along points (percent)"},
      {TK_SCREENLOOPMOVEPASS, &CAdvScript::StmtPassOver, "", "No effect"},
      {TK_SCREENLOOPZOOMPASS, &CAdvScript::StmtPassOver, "", "No effect"},
      {TK_CAMERAMOVEPASS, &CAdvScript::StmtCamera, "curve:int, [frames:number, x:number, y:number]...",
       "Moves the camera along points"},
      {TK_CAMERALOOPMOVEPASS, &CAdvScript::StmtCamera, "curve:int, [frames:number, x:number, y:number]...",
       "Moves the camera along points, over and over"},
      {TK_CAMERAZOOMPASS, &CAdvScript::StmtCamera, "curve:int, [frames:number, zoomx:number, zoomy:number]...",
       "Zooms the camera along points (percent)"},
      {TK_CAMERALOOPZOOMPASS, &CAdvScript::StmtCamera, "curve:int, [frames:number, zoomx:number, zoomy:number]...",
       "Zooms the camera along points, over and over"},
      {TK_CAMERASHAKE, &CAdvScript::StmtCamera, "frames:int, step:int, x:int, y:int",
       "Shakes the camera with a zoom pulse"},
      {TK_CAMERALOOPSHAKE, &CAdvScript::StmtCamera, "frames:int, step:int, x:int, y:int",
       "Shakes the camera, over and over"},
  };
  return kTable;
}

namespace {

// The screen shakes; the pads rumble with it (an amplitude of 16 dots or
// more at full power).
void ShakeScreen(ScriptHost& host, const ScreenEffectTargets& screen, int frames, int amplitude, int milliseconds) {
  *screen.ShakeFrames = frames;
  *screen.ShakeAmplitude = amplitude;
  // An amplitude of 4 gives 2500 and one of -8 gives 5000; 20 would give 12,500 and is held to
  // 10,000.
  const int power =
      static_cast<int>(std::min<int64_t>(int64_t{ShakeDistance(amplitude)} * kRumblePowerPerDot, kFullRumble));
  // With no frames or no amplitude the pads are given zero power and time, so a command such as
  // SCREENVIBRATION 0, 0 also replaces an earlier rumble.
  if (frames > 0 && power > 0)
    host.VibratePads(power, milliseconds);
  else
    host.VibratePads(0, 0);
}

// The optional speed of a step fade: only a number literal other than 0 is
// taken (in percent a frame).
float FadeSpeed(ScriptArgs& a, float fallback) {
  // A speed of 5 becomes a step of 0.05, so a full fade takes 20 frames; without a speed the
  // caller's fallback is used, which is already a fraction and not a percentage.
  const std::optional<float> value = a.NumberLiteral("speed");
  return value ? *value / 100.0f : fallback;
}

}  // namespace

CAdvScript::Exit CAdvScript::StmtScreen(int32_t token) {
  const ScreenEffectTargets screen = host_->ScreenEffects();
  FadeState& fade = *screen.Fade;
  ScriptArgs a(*this, ArgSeparator::Skipped);
  switch (token) {
    // ---- Fades ----
    case TK_BLACK:
      if (MessageWindow) MessageWindow->Close();
      SetScreenBlack(fade);
      return NextTokenExit();
    case TK_BLACKOUT:
      if (MessageWindow) MessageWindow->Close();
      // The fade starts from whatever value the screen has now, so a half-dark screen reaches
      // black sooner.
      StartStepFade(fade, FadeSpeed(a, kDefaultFadeStep), -1.0f);
      return Exit::Poll;
    case TK_BLACKIN: {
      const float step = FadeSpeed(a, kDefaultFadeStep);
      // Black must be set before the step fade starts: SetScreenBlack also sets the target to -1
      // and would cancel the fade toward 0 if it came second.
      SetScreenBlack(fade);
      StartStepFade(fade, step, 0.0f);
      return Exit::Poll;
    }
    case TK_WHITEOUT:
      if (MessageWindow) MessageWindow->Close();
      StartStepFade(fade, FadeSpeed(a, kDefaultFadeStep), 1.0f);
      return Exit::Poll;
    case TK_WHITEIN:
    case TK_FLASH: {
      // FLASH is a white-in at a higher default speed: 20 frames instead of 50.
      const float step = FadeSpeed(a, token == TK_FLASH ? kFlashFadeStep : kDefaultFadeStep);
      SetScreenFade(fade, 1.0f, 0);
      StartStepFade(fade, step, 0.0f);
      return Exit::Poll;
    }
    case TK_SCREENWHITEOUT: SetScreenFade(fade, 1.0f, a.Int("frames")); return Exit::Poll;
    case TK_SCREENBLACKOUT: SetScreenFade(fade, -1.0f, a.Int("frames")); return Exit::Poll;
    // These two share one path because neither sets a colour first: they clear the screen from its
    // present value. The millisecond forms below jump to full black or white before they fade.
    case TK_SCREENWHITEIN:
    case TK_SCREENBLACKIN: SetScreenFade(fade, 0.0f, a.Int("frames")); return Exit::Poll;
    case TK_SCREENFLASH: {
      const int frames = a.Int("frames");
      // The jump to white has to come first, since the timed fade takes its start from the present
      // value. With 0 frames the second call clears the screen at once and no white is left to
      // see.
      SetScreenFade(fade, 1.0f, 0);
      SetScreenFade(fade, 0.0f, frames);
      return Exit::Poll;
    }
    case TK_SCREENWHITEOUTMS: SetScreenFade(fade, 1.0f, a.Int("ms") / kMillisecondsPerFrame); return Exit::Poll;
    case TK_SCREENBLACKOUTMS: SetScreenFade(fade, -1.0f, a.Int("ms") / kMillisecondsPerFrame); return Exit::Poll;
    case TK_SCREENWHITEINMS:
    case TK_SCREENBLACKINMS:
    case TK_SCREENFLASHMS: {
      // 500 ms gives 33 frames. The length is read before the screen changes colour.
      const int frames = a.Int("ms") / kMillisecondsPerFrame;
      // Only the black-in starts from black; the white-in and the flash both start from white and
      // are the same from here on.
      if (token == TK_SCREENBLACKINMS)
        SetScreenBlack(fade);
      else
        SetScreenFade(fade, 1.0f, 0);
      SetScreenFade(fade, 0.0f, frames);
      return Exit::Poll;
    }

    // ---- Tint ----
    case TK_SCREENCOLOR: {
      // 100 percent is stored as 1.0. The tint goes into block_ and not into the host's screen
      // state, unlike the fades and shakes.
      const float r = a.Number("red"), g = a.Number("green"), b = a.Number("blue");
      block_->LayerTint[0] = r / 100.0f;
      block_->LayerTint[1] = g / 100.0f;
      block_->LayerTint[2] = b / 100.0f;
      return NextTokenExit();
    }

    // ---- Shake and rumble ----
    case TK_SCREENVIBRATION: {
      const int frames = a.Int("frames");
      const int amplitude = a.Int("amplitude");
      // Frames are turned into rumble time at 60 a second, so 30 frames rumble for 500 ms. The
      // product is formed in 64 bits and capped, as a large frame count times 1000 would overflow
      // an int.
      ShakeScreen(*host_, screen, frames, amplitude,
                  static_cast<int>(std::min<int64_t>(int64_t{frames} * 1000 / 60, INT32_MAX)));
      return Exit::Poll;
    }
    case TK_SCREENVIBRATIONMS: {
      const int ms = a.Int("ms");
      const int amplitude = a.Int("amplitude");
      // The pads get the time as given, while the shake is rounded down to whole frames. Below 15
      // ms the frame count is 0, so there is neither shake nor rumble.
      ShakeScreen(*host_, screen, ms / kMillisecondsPerFrame, amplitude, ms);
      return Exit::Poll;
    }
    default: {  // SHAKE
      // SHAKE sets the shake fields directly instead of through ShakeScreen, so the pads stay as
      // they are; the amplitude is fixed and only the length can be given.
      const std::optional<float> frames = a.NumberLiteral("frames");
      *screen.ShakeFrames = TruncateToInt(frames ? *frames : static_cast<float>(kDefaultShakeFrames));
      *screen.ShakeAmplitude = kShakeAmplitude;
      return Exit::Poll;
    }
  }
}

// The path and shake commands share one order: restart the tracks, add the points, set the curve
// kind, then build. Building last matters because it computes the curve from what the track holds
// at that moment.
CAdvScript::Exit CAdvScript::StmtCamera(int32_t token) {
  const ScreenEffectTargets screen = host_->ScreenEffects();
  CameraState& camera = *screen.Camera;
  Camera2State& screen2 = *screen.Camera2;
  ScriptArgs a(*this, ArgSeparator::Skipped);
  switch (token) {
    // ---- Screen and camera positions ----
    case TK_SCREENPOSITION: {
      const float x = a.Number("x");
      // The fallback is the base without the value, which after a path was built is the path's
      // last point and not the place reached so far.
      const float y = a.OptionalNumber("y", screen2.Y.Base);  // one value moves x only
      a.SkipRest();
      SetScreenPosition(screen2, x, y);
      return Exit::Poll;
    }
    case TK_SETCAMERACENTER: {
      const int cx = a.Int("x");
      // Leaving out y keeps the present centre height. Both arguments are read before either field
      // is written.
      const int cy = a.OptionalInt("y", camera.CenterY);
      a.SkipRest();
      camera.CenterX = cx;
      camera.CenterY = cy;
      return Exit::Poll;
    }
    case TK_SCREENMOVEPASS:
    case TK_SCREENZOOMPASS:
    case TK_CAMERAMOVEPASS:
    case TK_CAMERALOOPMOVEPASS:
    case TK_CAMERAZOOMPASS:
    case TK_CAMERALOOPZOOMPASS: {
      const bool onScreen = token == TK_SCREENMOVEPASS || token == TK_SCREENZOOMPASS;
      const bool zoom = token == TK_SCREENZOOMPASS || token == TK_CAMERAZOOMPASS || token == TK_CAMERALOOPZOOMPASS;
      const Repeat repeat = RepeatOf(token == TK_CAMERALOOPMOVEPASS || token == TK_CAMERALOOPZOOMPASS);
      // Position uses tracks 1 and 2, zoom tracks 3 and 4. Both look-ups accept these numbers, so
      // ta and tb are never null below.
      const int first = zoom ? 3 : 1;
      CameraTrack* ta = onScreen ? ScreenCameraTrack(screen2, first) : MainCameraTrack(camera, first);
      CameraTrack* tb = onScreen ? ScreenCameraTrack(screen2, first + 1) : MainCameraTrack(camera, first + 1);
      const int kind = a.Int("curve");
      RestartTrack(ta);
      RestartTrack(tb);
      // Zoom points are given in percent and stored as factors, so 150 becomes 1.5; positions stay
      // in the script's units.
      const float scale = zoom ? 100.0f : 1.0f;
      // One frame count serves both axes: the group 30, 100, 50 adds (30, 100) to the first track
      // and (30, 50) to the second, which keeps the two in step.
      while (a.More()) {
        const float t = a.Number("frames");
        const float va = a.Number(zoom ? "zoomx" : "x") / scale;
        const float vb = a.Number(zoom ? "zoomy" : "y") / scale;
        AddTrackPoint(*ta, t, va);
        AddTrackPoint(*tb, t, vb);
      }
      ta->Kind = tb->Kind = kind;
      if (onScreen) {
        BuildScreenTrackPath(screen2, first);
        BuildScreenTrackPath(screen2, first + 1);
      } else {
        BuildCameraTrackPath(camera, first, repeat);
        BuildCameraTrackPath(camera, first + 1, repeat);
      }
      return Exit::Poll;
    }
    case TK_CAMERASHAKE: {
      const int total = a.Int("frames"), step = a.Int("step");
      const int ax = ShakeDistance(a.Int("x")), ay = ShakeDistance(a.Int("y"));
      // All four shake tracks start afresh, so a shake still running is replaced rather than added
      // to.
      for (int n = 6; n <= 9; ++n) RestartTrack(MainCameraTrack(camera, n));
      CameraTrack& sx = *MainCameraTrack(camera, 6);
      CameraTrack& sy = *MainCameraTrack(camera, 7);
      CameraTrack& zx = *MainCameraTrack(camera, 8);
      CameraTrack& zy = *MainCameraTrack(camera, 9);
      const float dt = static_cast<float>(step);
      // A step below 1 gives no random points and avoids a division by zero. With 60 frames and a
      // step of 4 there are 15 random points, and the closing one makes the shake last 64 frames.
      const int count = step >= 1 ? total / step : 0;
      CRand& rand = host_->Rand();
      for (int i = 0; i < count; ++i) {
        // The limit of the random draw is worked out anew for each point from its place in the
        // run, whereas CAMERALOOPSHAKE draws within the full distance throughout.
        const int vx = TruncateToInt(EaseTriangular(count, i, static_cast<float>(ax), 1.0f));
        const int vy = TruncateToInt(EaseTriangular(count, i, static_cast<float>(ay), 1.0f));
        AddTrackPoint(sx, dt, static_cast<float>(rand.NextInRange(-vx, vx)));
        AddTrackPoint(sy, dt, static_cast<float>(rand.NextInRange(-vy, vy)));
      }
      // The closing point at 0 brings the camera back to rest instead of leaving it at the last
      // random offset.
      AddTrackPoint(sx, dt, 0.0f);
      AddTrackPoint(sy, dt, 0.0f);
      sx.Kind = sy.Kind = kShakeCurveKind;
      BuildCameraTrackPath(camera, 6, Repeat::Once);
      BuildCameraTrackPath(camera, 7, Repeat::Once);
      // The zoom pulse: up within 10 frames, back over total + 30.
      const int w = GameScreenWidth(), h = GameScreenHeight();
      // The zoom is stored as an offset from normal size: a width of 1280 and a distance of 20
      // give 1340 / 1280 - 1, about 0.047. A screen size of 0 gives no zoom and no division by
      // zero.
      AddTrackPoint(zx, 10.0f, w > 0 ? static_cast<float>(w + 3 * ax) / static_cast<float>(w) - 1.0f : 0.0f);
      AddTrackPoint(zy, 10.0f, h > 0 ? static_cast<float>(h + 3 * ay) / static_cast<float>(h) - 1.0f : 0.0f);
      // The count runs from the peak, so with 60 frames the whole pulse lasts 10 + 90 = 100 frames
      // and outlasts the shake.
      AddTrackPoint(zx, static_cast<float>(total) + 30.0f, 0.0f);
      AddTrackPoint(zy, static_cast<float>(total) + 30.0f, 0.0f);
      zx.Kind = zy.Kind = kLinearCurveKind;
      BuildCameraTrackPath(camera, 8, Repeat::Once);
      BuildCameraTrackPath(camera, 9, Repeat::Once);
      return Exit::Poll;
    }
    case TK_CAMERALOOPSHAKE: {
      const int total = a.Int("frames"), step = a.Int("step");
      const int ax = ShakeDistance(a.Int("x")), ay = ShakeDistance(a.Int("y"));
      // This shake runs on the position tracks 1 and 2, not on 6 to 9, so it replaces a camera
      // move path, and a later move path replaces it.
      CameraTrack& tx = *MainCameraTrack(camera, 1);
      CameraTrack& ty = *MainCameraTrack(camera, 2);
      RestartTrack(&tx);
      RestartTrack(&ty);
      const float dt = static_cast<float>(step);
      const int count = step >= 1 ? total / step : 0;
      CRand& rand = host_->Rand();
      for (int i = 0; i < count; ++i) {
        // Position tracks hold absolute places, so the base is added to each offset. The base does
        // not change until the path is built, so all random points lie around the same centre.
        AddTrackPoint(tx, dt, camera.X.Base + static_cast<float>(rand.NextInRange(-ax, ax)));
        AddTrackPoint(ty, dt, camera.Y.Base + static_cast<float>(rand.NextInRange(-ay, ay)));
      }
      AddTrackPoint(tx, dt, 0.0f);
      AddTrackPoint(ty, dt, 0.0f);
      tx.Kind = ty.Kind = kShakeCurveKind;
      BuildCameraTrackPath(camera, 1, Repeat::Loop);
      BuildCameraTrackPath(camera, 2, Repeat::Loop);
      return Exit::Poll;
    }
    default: return NextTokenExit();
  }
}
