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
#include "tests/e2e/sample_gallery.h"
#include "tests/e2e/sample_layout.h"

#ifndef ZORBE_PROGRAM
#error "ZORBE_PROGRAM names the program under test"
#endif

namespace {

using e2e::Screenshot;

using e2e::CellX;
using e2e::CloseButton;
using e2e::kCellY;
using e2e::Locked;
using e2e::ParkShown;
using e2e::ParkThumbnail;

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
  EXPECT_TRUE(e2e::PageHeadingShown(shot)) << "the gallery's heading";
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
