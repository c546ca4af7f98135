// Frames that would show what the window shows already are left out: the
// main object describes its part of the frame and every task its draw, and
// the frame is drawn and presented only when the description changed.
#include <cstdio>

#include "engine/global_config.h"
#include "engine/main.h"
#include "engine/task.h"

bool CMain::DescribeFrame(DrawKey& key) {
  key.Clear();
  // The notice fades out as it is drawn.
  if (AutosaveNoticeFrames > 0) return false;
  EngineLibrary& lib = Lib();
  key.Add(static_cast<int64_t>(lib.ScreenContentsSerial()));
  lib.DescribeDrawSettings(key);
  key.Add(MainScreen);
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
  return DescribeAllTasks(key, ScreenWidth, ScreenHeight);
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

void CMain::CheckStillFrame() {
  if (ScreenWidth <= 0 || ScreenHeight <= 0) return;
  // Nothing has drawn into the main screen since it was presented: it holds
  // the frame the window shows.
  const size_t dots = static_cast<size_t>(ScreenWidth) * static_cast<size_t>(ScreenHeight);
  std::vector<uint32_t> shown(dots), drawn(dots);
  EngineLibrary& lib = Lib();
  if (lib.ReadGraphReduced(MainScreen, 1, ScreenWidth, ScreenHeight, shown.data()) != 0) return;
  DrawScene();
  if (lib.ReadGraphReduced(MainScreen, 1, ScreenWidth, ScreenHeight, drawn.data()) != 0) return;
  ++StillFramesChecked;
  for (size_t i = 0; i < dots; ++i) {
    if (shown[i] == drawn[i]) continue;
    ++StillFrameMismatches;
    const size_t w = static_cast<size_t>(ScreenWidth);
    std::fprintf(stderr, "zorbe: still frame %llu differs from its full draw at %zu,%zu (%06x shown, %06x drawn)\n",
                 static_cast<unsigned long long>(FramesStepped) + 1, i % w, i / w, shown[i], drawn[i]);
    // What the window shows is wrong: it gets the frame as drawn.
    PresentScreen();
    return;
  }
}
