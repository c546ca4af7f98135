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
  return DescribeAllTasks(key);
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

void CMain::KeepPresentedFrame() {
  if (!CheckStillFrames || ScreenWidth <= 0 || ScreenHeight <= 0) return;
  presented_.resize(static_cast<size_t>(ScreenWidth) * static_cast<size_t>(ScreenHeight));
  if (Lib().ReadGraphReduced(MainScreen, 1, ScreenWidth, ScreenHeight, presented_.data()) != 0) presented_.clear();
}

void CMain::CheckStillFrame() {
  if (presented_.empty()) return;
  const std::vector<uint32_t> shown = std::move(presented_);
  DrawScene();
  KeepPresentedFrame();
  if (presented_.size() != shown.size()) return;
  ++StillFramesChecked;
  for (size_t i = 0; i < shown.size(); ++i) {
    if (shown[i] == presented_[i]) continue;
    ++StillFrameMismatches;
    const size_t w = static_cast<size_t>(ScreenWidth);
    std::fprintf(stderr, "zorbe: still frame %llu differs from its full draw at %zu,%zu (%06x shown, %06x drawn)\n",
                 static_cast<unsigned long long>(FramesStepped + 1), i % w, i / w, shown[i], presented_[i]);
    // What the window shows is wrong: it gets the frame as drawn.
    PresentScreen();
    return;
  }
}
