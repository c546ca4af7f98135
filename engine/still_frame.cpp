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

bool CMain::DescribeFrame(DrawKey& key) {
  return DescribeFrameGlobals(key) && DescribeAllTasks(key, ScreenWidth, ScreenHeight);
}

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
    key.Add(TheConfig->DrawOffsetX);
    key.Add(TheConfig->DrawOffsetY);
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
  if (DrawEveryFrame) {
    lastKeyValid_ = false;
    return false;
  }
  const bool described = DescribeFrame(nextKey_);
  const bool still = described && lastKeyValid_ && !ForceDraw && nextKey_ == lastKey_;
  // The frame is drawn or stays shown as described: the next frame is
  // compared with it.
  lastKey_.swap(nextKey_);
  lastKeyValid_ = described;
  return still;
}

namespace {

// The dots of the screen the frame was drawn into (empty when the library
// cannot read it).
std::vector<uint32_t> ReadFrameScreen(const CMain& main) {
  std::vector<uint32_t> dots(static_cast<size_t>(main.ScreenWidth) * static_cast<size_t>(main.ScreenHeight));
  if (Lib().ReadGraphReduced(main.FrameScreen, 1, main.ScreenWidth, main.ScreenHeight, dots.data()) != 0) dots.clear();
  return dots;
}

// The first dot where two readings of the screen differ, or -1.
ptrdiff_t FirstDifference(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
  const auto [at, other] = std::mismatch(a.begin(), a.end(), b.begin(), b.end());
  return at == a.end() && other == b.end() ? -1 : at - a.begin();
}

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
  ++StillFramesChecked;
  const ptrdiff_t i = FirstDifference(shown, drawn);
  if (i < 0) return;
  ++StillFrameMismatches;
  const auto at = static_cast<size_t>(i), w = static_cast<size_t>(ScreenWidth);
  std::fprintf(stderr, "zorbe: still frame %llu differs from its full draw at %zu,%zu (%06x shown, %06x drawn)\n",
               static_cast<unsigned long long>(FramesStepped) + 1, at % w, at / w, shown[at], drawn[at]);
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
  const int leftOut = LeftOutOfLastDraw;
  const std::vector<uint32_t> first = leftOut > 0 ? ReadFrameScreen(*this) : std::vector<uint32_t>();
  std::vector<uint32_t> whole;
  if (!first.empty()) {
    const bool drawHidden = DrawHidden;
    DrawHidden = true;
    AutosaveNoticeFrames = notice;
    DrawScene();
    DrawHidden = drawHidden;
    whole = ReadFrameScreen(*this);
    AutosaveNoticeFrames = notice;
    DrawScene();
  }
  LeftOutOfLastDraw = leftOut;
  if (whole.empty()) return;
  const std::vector<uint32_t> drawn = ReadFrameScreen(*this);
  if (drawn.empty()) return;
  if (FirstDifference(first, drawn) >= 0) {
    ++HiddenDrawsUnsteady;
    return;
  }
  ++HiddenDrawsChecked;
  const ptrdiff_t i = FirstDifference(drawn, whole);
  if (i < 0) return;
  ++HiddenDrawMismatches;
  const auto at = static_cast<size_t>(i), w = static_cast<size_t>(ScreenWidth);
  std::fprintf(stderr,
               "zorbe: frame %llu drawn with %d draws left out differs from its full draw at %zu,%zu (%06x against "
               "%06x)\n",
               static_cast<unsigned long long>(FramesStepped) + 1, leftOut, at % w, at / w, drawn[at], whole[at]);
}

void CMain::CheckDamageFrame() {
  const uint64_t inPart = FramesDrawnInPart;
  DrawScene(true);
  if (FramesDrawnInPart == inPart || ScreenWidth <= 0 || ScreenHeight <= 0) return;
  const std::vector<uint32_t> part = ReadFrameScreen(*this);
  // The same frame drawn whole, which is the one presented. A movie whose
  // time for its next picture came meanwhile (the read of the screen takes
  // a while) shows that picture in the whole draw alone.
  const uint64_t pictures = Lib().MoviePicturesWritten();
  DrawScene();
  const std::vector<uint32_t> whole = ReadFrameScreen(*this);
  if (part.empty() || whole.empty()) return;
  if (Lib().MoviePicturesWritten() != pictures) {
    ++DamageFramesUnsteady;
    return;
  }
  ++DamageFramesChecked;
  const ptrdiff_t i = FirstDifference(part, whole);
  if (i < 0) return;
  ++DamageFrameMismatches;
  const auto at = static_cast<size_t>(i), w = static_cast<size_t>(ScreenWidth);
  std::fprintf(stderr, "zorbe: frame %llu drawn in part differs from its whole draw at %zu,%zu (%06x against %06x)\n",
               static_cast<unsigned long long>(FramesStepped) + 1, at % w, at / w, part[at], whole[at]);
}
