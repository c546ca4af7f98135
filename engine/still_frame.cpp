// Frames that would show what the window shows already are left out: the
// main object describes its part of the frame and every task its draw, and
// the frame is drawn and presented only when the description changed. The
// checks of what is left out: still frames, and draws hidden under a
// picture above them.
#include <algorithm>
#include <cstdio>
#include <vector>

#include "engine/global_config.h"
#include "engine/main.h"
#include "engine/task.h"

bool CMain::DescribeFrameGlobals(DrawKey& key) {
  key.Clear();
  // The notice fades out as it is drawn.
  if (AutosaveNoticeFrames > 0) return false;
  EngineLibrary& lib = Lib();
  key.Add(static_cast<int64_t>(lib.ScreenContentsSerial()));
  lib.DescribeDrawSettings(key);
  key.Add(MainScreen);
  // A frame that would go to the other screen is drawn (whole).
  key.Add(NextFrameScreen());
  key.Add(ScreenWidth);
  key.Add(ScreenHeight);
  if (TheConfig) {
    key.Add(TheConfig->PresentOffsetX);
    key.Add(TheConfig->PresentOffsetY);
    key.AddFloat(TheConfig->PresentScale);
  }
  key.AddFloat(Fade.Value);
  key.Add(ShowMouseCoords);
  if (ShowMouseCoords) {
    key.Add(Input.MouseX);
    key.Add(Input.MouseY);
    key.Add(Camera.CenterX);
    key.Add(Camera.CenterY);
  }
  return true;
}

bool CMain::FrameIsStill() {
  if (Options.DrawEveryFrame) {
    Frame.ForgetShown();
    return false;
  }
  // The frame is drawn or stays shown as described: the next frame is
  // compared with it.
  // The main object's own part of the description, then every task's.
  const bool same = Frame.SameAsLast(
      [this](DrawKey& key) { return DescribeFrameGlobals(key) && DescribeAllTasks(key, ScreenWidth, ScreenHeight); });
  return same && !ForceDraw;
}

namespace {

// The dots of the screen the frame was drawn into (empty when the library
// cannot read it).
std::vector<uint32_t> ReadFrameScreen(const CMain& main) {
  std::vector<uint32_t> dots(static_cast<size_t>(main.ScreenWidth) * static_cast<size_t>(main.ScreenHeight));
  if (Lib().ReadGraphReduced(main.FrameScreen, 1, main.ScreenWidth, main.ScreenHeight, dots.data()) != 0) dots.clear();
  return dots;
}

// The frame's number in the messages of the checks.
unsigned long long FrameNumber(const CMain& main) { return static_cast<unsigned long long>(main.FramesStepped) + 1; }

}  // namespace

void CMain::CheckStillFrame() {
  if (ScreenWidth <= 0 || ScreenHeight <= 0) return;
  // Nothing has drawn into the frame's screen since it was presented: it
  // holds the frame the window shows.
  const std::vector<uint32_t> shown = ReadFrameScreen(*this);
  if (shown.empty()) return;
  DrawScene();
  const std::vector<uint32_t> drawn = ReadFrameScreen(*this);
  if (drawn.empty()) return;
  char what[96];
  std::snprintf(what, sizeof what, "still frame %llu differs from its full draw", FrameNumber(*this));
  if (Frame.StillCheck.Compare(shown, drawn, ScreenWidth, what, FrameCheck::Dots::ShownDrawn)) return;
  // What the window shows is wrong: it gets the frame as drawn.
  PresentScreen();
}

void CMain::CheckHiddenDraw() {
  // Drawn as usual, whole, and as usual again (the one presented). A task
  // whose picture moves on between two draws of one frame (a movie's next
  // picture decoded meanwhile, a draw that steps its own state) would make
  // the whole draw differ for a reason of its own: only a frame whose two
  // usual draws agree is compared. The notice counts down once for the
  // frame.
  const int32_t notice = AutosaveNoticeFrames;
  DrawScene();
  const int leftOut = Frame.LeftOutOfLastDraw;
  const std::vector<uint32_t> first = leftOut > 0 ? ReadFrameScreen(*this) : std::vector<uint32_t>();
  std::vector<uint32_t> whole;
  if (!first.empty()) {
    const bool drawHidden = Options.DrawHidden;
    Options.DrawHidden = true;
    AutosaveNoticeFrames = notice;
    DrawScene();
    Options.DrawHidden = drawHidden;
    whole = ReadFrameScreen(*this);
    AutosaveNoticeFrames = notice;
    DrawScene();
  }
  Frame.LeftOutOfLastDraw = leftOut;
  if (whole.empty()) return;
  const std::vector<uint32_t> drawn = ReadFrameScreen(*this);
  if (drawn.empty()) return;
  if (first != drawn) {
    ++Frame.HiddenCheck.Unsteady;
    return;
  }
  char what[128];
  std::snprintf(what, sizeof what, "frame %llu drawn with %d draws left out differs from its full draw",
                FrameNumber(*this), leftOut);
  Frame.HiddenCheck.Compare(drawn, whole, ScreenWidth, what, FrameCheck::Dots::Against);
}

void CMain::CheckDamageFrame() {
  const uint64_t inPart = Frame.DrawnInPart;
  DrawScene(true);
  if (Frame.DrawnInPart == inPart || ScreenWidth <= 0 || ScreenHeight <= 0) return;
  const std::vector<uint32_t> part = ReadFrameScreen(*this);
  // The same frame drawn whole, which is the one presented. A movie whose
  // time for its next picture came meanwhile (the read of the screen takes
  // a while) shows that picture in the whole draw alone.
  const uint64_t pictures = Lib().MoviePicturesWritten();
  DrawScene();
  const std::vector<uint32_t> whole = ReadFrameScreen(*this);
  if (part.empty() || whole.empty()) return;
  if (Lib().MoviePicturesWritten() != pictures) {
    ++Frame.DamageCheck.Unsteady;
    return;
  }
  char what[96];
  std::snprintf(what, sizeof what, "frame %llu drawn in part differs from its whole draw", FrameNumber(*this));
  Frame.DamageCheck.Compare(part, whole, ScreenWidth, what, FrameCheck::Dots::Against);
}
