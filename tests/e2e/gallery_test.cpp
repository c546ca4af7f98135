// End to end: the sample's gallery. From the title, before any play, the
// gallery shows its three cells locked; the close button goes back to the
// title. New game shows the park (the first scene's background), and the
// seen pictures outlive the program: after a restart the park's cell shows
// its thumbnail, a click opens the park full screen, a click steps past its
// one picture, and the close button returns to the title.
//
// Needs Xvfb, xwd and the X client libraries; without them it is skipped.
#include <gtest/gtest.h>

#include <string>

#include "tests/e2e/e2e_harness.h"

#ifndef ZORBE_PROGRAM
#error "ZORBE_PROGRAM names the program under test"
#endif

namespace {

using e2e::Screenshot;

// The grid's first cells (system.xml "cgmode": 240, 340, step 220; 160 x 90).
constexpr int kCellY = 340;
int CellX(int n) { return 240 + 220 * n; }

// A locked cell: the dark plate of thumbnail/empty.png at half alpha, so
// its top row is darker than the sky just above the cell.
bool Locked(const Screenshot& shot, int n) {
  const auto light = [&shot](int x, int y) {
    const uint32_t c = shot.At(x, y);
    return Screenshot::R(c) + Screenshot::G(c) + Screenshot::B(c);
  };
  int darker = 0;
  for (int x = CellX(n) + 20; x < CellX(n) + 140; x += 4) darker += light(x, kCellY + 8) * 4 < light(x, kCellY - 8) * 3;
  return darker >= 28;
}
// The park's thumbnail: its blue sky over the cell's top.
bool ParkThumbnail(const Screenshot& shot) {
  int blue = 0;
  for (int x = CellX(0) + 6; x < CellX(0) + 150; x += 4) {
    const uint32_t c = shot.At(x, kCellY + 10);
    blue += Screenshot::B(c) > 190 && Screenshot::R(c) < 150;
  }
  return blue > 30;
}
// The park full screen: the sun (1040, 140) and the green ground.
bool ParkShown(const Screenshot& shot) {
  return shot.Near(1030, 130, 1050, 150, 0xFFF5BE, 24) > 300 && shot.Near(600, 600, 680, 620, 0x3C7F34, 30) > 1000;
}
// The gallery's close button (480, 600; 320 x 64) with its light frame.
bool CloseButton(const Screenshot& shot) {
  const uint32_t c = shot.At(481, 632);
  return Screenshot::R(c) > 200 && Screenshot::G(c) > 200 && Screenshot::B(c) > 230;
}

class SampleGallery : public e2e::SampleTest {};

TEST_F(SampleGallery, LockedBeforePlayUnlockedAfterItAndTheViewerShowsThePicture) {
  ASSERT_TRUE(StartAtTitle());

  // The title's Gallery button (840, 420): every cell locked.
  const auto lockedGallery = [](const Screenshot& s) {
    return CloseButton(s) && Locked(s, 0) && Locked(s, 1) && Locked(s, 2);
  };
  const bool opened = run.ClickUntil(1000, 452, lockedGallery, 120, 6);
  if (!opened) run.KeepShot("e2e_gallery_locked.xwd");
  ASSERT_TRUE(opened) << run.Log();
  // A locked cell opens nothing: once the grid takes clicks, a click on the
  // cell leaves the grid standing.
  ASSERT_TRUE(run.WaitFrames(e2e::SampleRun::kSettleFrames));
  ASSERT_TRUE(run.TapTaken(CellX(0) + 80, kCellY + 45)) << run.Log();
  ASSERT_TRUE(run.WaitFrames(90));
  Screenshot shot;
  ASSERT_TRUE(run.Shoot(shot));
  EXPECT_TRUE(lockedGallery(shot)) << "no viewer over a locked cell";
  ASSERT_TRUE(run.ClickUntil(640, 632, e2e::SampleRun::ShowsTitle, 120, 6)) << "close: the title\n" << run.Log();

  // Play: the first scene shows the park; the program ends and starts again.
  ASSERT_TRUE(run.NewGame(120)) << run.Log();
  ASSERT_TRUE(run.WaitFrames(60));
  run.RestartProgram();
  ASSERT_TRUE(run.UntilSettled(e2e::SampleRun::ShowsTitle, 120)) << run.Log();

  const auto unlocked = [](const Screenshot& s) { return CloseButton(s) && ParkThumbnail(s) && Locked(s, 1); };
  const bool again = run.ClickUntil(1000, 452, unlocked, 120, 6);
  if (!again) run.KeepShot("e2e_gallery_unlocked.xwd");
  ASSERT_TRUE(again) << "the park's cell is unlocked\n" << run.Log();
  ASSERT_TRUE(run.WaitFrames(e2e::SampleRun::kSettleFrames));  // past the buttons' first half second

  const bool viewer = run.ClickUntil(CellX(0) + 80, kCellY + 45, ParkShown, 120, 5);
  if (!viewer) run.KeepShot("e2e_gallery_viewer.xwd");
  ASSERT_TRUE(viewer) << "the viewer shows the park\n" << run.Log();
  // One picture: a click steps past it and the grid comes back.
  ASSERT_TRUE(run.ClickUntil(640, 200, unlocked, 120, 5)) << run.Log();
  ASSERT_TRUE(run.WaitFrames(e2e::SampleRun::kSettleFrames));
  ASSERT_TRUE(run.ClickUntil(640, 632, e2e::SampleRun::ShowsTitle, 120, 6)) << "close: the title\n" << run.Log();
}

}  // namespace
