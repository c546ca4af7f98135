// What the frame loop keeps of the frames it drew: the shown tasks' draw
// records and the main object's part of the frame drawn last (to find where
// the next one differs), the description of the frame shown (to leave a
// still frame out), the draws hidden under a picture above them, the damage
// the frame was drawn in and the counts of the checks of what was left out.
// The switches that change how frames are drawn or checked are read once
// into FrameOptions.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "engine/draw_key.h"
#include "engine/frame_damage.h"
#include "engine/task.h"

// The frame switches of the environment, each on when set to "1"
// (DaDor::Switch_IsOn).
struct FrameOptions {
  // ZORBE_DRAW_EVERY_FRAME: every frame is drawn and presented whole.
  bool DrawEveryFrame = false;
  // ZORBE_CHECK_STILL_FRAMES: every frame found still is drawn anyway and
  // compared with the frame presented last; the run's counts are written
  // to stderr at its end.
  bool CheckStillFrames = false;
  // ZORBE_TRACE_DAMAGE: the frames drawn in part and their dots are
  // written to stderr at the run's end.
  bool TraceDamage = false;
  // ZORBE_CHECK_DAMAGE_FRAMES: every frame drawn in part is drawn again
  // whole and compared; the run's counts are written to stderr at its end.
  bool CheckDamageFrames = false;
  // ZORBE_WHOLE_FRAMES: every frame drawn is drawn whole, never only where
  // it changed (to compare with the frames drawn in part).
  bool WholeFrames = false;
  // ZORBE_FRAMES_IN_MAIN_SCREEN: every frame is drawn into the main screen
  // and copied into the back buffer (to compare with frames drawn in place).
  bool FramesInMainScreen = false;
  // ZORBE_DRAW_HIDDEN: draws hidden under a picture above them are made
  // all the same (to measure what leaving them out saves).
  bool DrawHidden = false;
  // ZORBE_CHECK_HIDDEN_DRAWS: every frame drawn with draws left out is
  // drawn again whole and compared; the run's counts are written to stderr
  // at its end.
  bool CheckHiddenDraws = false;

  // The switches as `read` (the environment's, DaDor::Switch_Value, when
  // null) gives them.
  static FrameOptions Read(const std::function<const char*(const char*)>& read = nullptr);
};

// One check of frames drawn with something left out (a still frame, a frame
// drawn only where it changed, one with hidden draws left out), compared dot
// for dot with the same frame drawn whole.
struct FrameCheck {
  uint64_t Checked = 0;
  uint64_t Differing = 0;
  // Frames that could not be compared: something in them moved on between
  // two draws of the one frame.
  uint64_t Unsteady = 0;
  // How the two dots of a difference are written: "(a shown, b drawn)" or
  // "(a against b)".
  enum class Dots { ShownDrawn, Against };
  // Counts the comparison of two readings of a screen `width` dots wide; on
  // a difference counts it and writes "zorbe: <what> at x,y (<dots>)" to
  // stderr. False on a difference.
  bool Compare(const std::vector<uint32_t>& left, const std::vector<uint32_t>& right, int width, const char* what,
               Dots dots);
};

class FrameRecord {
 public:
  // Frames drawn (and presented) and frames left out as still.
  uint64_t Drawn = 0;
  uint64_t LeftStill = 0;
  // Frames drawn only where they changed, and the dots they drew.
  uint64_t DrawnInPart = 0;
  uint64_t DotsDrawnInPart = 0;
  // Draws left out of frames drawn in part: nothing of them reached the
  // damage.
  uint64_t DrawsOutsideDamage = 0;
  // Draws the last scene draw left out (the black under the tasks counts as
  // one), and all of the run's drawn frames.
  int LeftOutOfLastDraw = 0;
  uint64_t DrawsLeftOut = 0;
  FrameCheck StillCheck;
  FrameCheck DamageCheck;
  FrameCheck HiddenCheck;
  // The frame in its screen was drawn only inside this damage (none: drawn
  // whole); the present shows it again only there.
  std::optional<TaskRect> PresentDamage;
  // The draws of the frame being drawn that a picture above hides.
  HiddenTasks Hidden;

  // Where the frame about to be drawn differs from the one drawn last
  // (`describeGlobals` gives the main object's part); false when the whole
  // frame is to be drawn. Keeps the frame's records for the next one.
  bool FindDamage(const std::function<bool(DrawKey&)>& describeGlobals, int width, int height, TaskRect& damage);
  // Whether the frame `describe` describes equals the frame described last
  // (false when either could not be described). Keeps the description for
  // the next frame's comparison.
  bool SameAsLast(const std::function<bool(DrawKey&)>& describe);
  // The frame drawn next does not follow the records kept (it goes to
  // another screen, or is drawn with every draw): it is drawn whole.
  void ForgetDrawn() { drawnRecordsValid_ = false; }
  // The frame shown is not the one described last: the next is drawn.
  void ForgetShown() { lastKeyValid_ = false; }

 private:
  DrawKey lastKey_, nextKey_;
  bool lastKeyValid_ = false;
  // The shown tasks' draws of the frame drawn last ([drawnRecords_]) and of
  // the one being drawn; the main object's part of both.
  std::vector<TaskDrawRecord> drawRecords_[2];
  size_t drawRecordCount_[2] = {0, 0};
  int drawnRecords_ = 0;
  bool drawnRecordsValid_ = false;
  DrawKey drawnGlobals_, nextGlobals_;
  FrameDifferenceScratch scratch_;
};
