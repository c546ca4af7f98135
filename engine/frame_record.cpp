/*
 * Finds what changed between frames by comparing a new description with the one kept from the
 * previous call. FindDamage and SameAsLast each fill a spare buffer, compare, then make it the
 * kept one, so a second call for the same frame would compare that frame with itself. A flag
 * beside each kept description says whether it may be compared.
 */
#include "engine/frame_record.h"

#include <algorithm>
#include <cstdio>

#include "lib/base/library_options.h"

FrameOptions FrameOptions::Read(const std::function<const char*(const char*)>& read) {
  const auto on = [&read](const char* name) {
    return DaDor::Switch_IsOn(read ? read(name) : DaDor::Switch_Value(name));
  };
  FrameOptions o;
  o.DrawEveryFrame = on("ZORBE_DRAW_EVERY_FRAME");
  o.CheckStillFrames = on("ZORBE_CHECK_STILL_FRAMES");
  o.TraceDamage = on("ZORBE_TRACE_DAMAGE");
  o.CheckDamageFrames = on("ZORBE_CHECK_DAMAGE_FRAMES");
  o.WholeFrames = on("ZORBE_WHOLE_FRAMES");
  o.FramesInMainScreen = on("ZORBE_FRAMES_IN_MAIN_SCREEN");
  o.DrawHidden = on("ZORBE_DRAW_HIDDEN");
  o.CheckHiddenDraws = on("ZORBE_CHECK_HIDDEN_DRAWS");
  return o;
}

bool FrameCheck::Compare(const std::vector<uint32_t>& left, const std::vector<uint32_t>& right, int width,
                         const char* what, Dots dots) {
  ++Checked;
  // Stops at the end of the shorter reading, so readings of unequal length also count as
  // differing; the side that ran out is reported as 0.
  const auto [at, other] = std::mismatch(left.begin(), left.end(), right.begin(), right.end());
  if (at == left.end() && other == right.end()) return true;
  ++Differing;
  const auto i = static_cast<size_t>(at - left.begin());
  // At least 1, as it divides below: with width 640, index 1285 is reported as 5,2.
  const auto w = static_cast<size_t>(std::max(width, 1));
  const uint32_t l = at != left.end() ? *at : 0, r = other != right.end() ? *other : 0;
  if (dots == Dots::ShownDrawn)
    std::fprintf(stderr, "zorbe: %s at %zu,%zu (%06x shown, %06x drawn)\n", what, i % w, i / w, l, r);
  else
    std::fprintf(stderr, "zorbe: %s at %zu,%zu (%06x against %06x)\n", what, i % w, i / w, l, r);
  return false;
}

bool FrameRecord::FindDamage(const std::function<bool(DrawKey&)>& describeGlobals, int width, int height,
                             TaskRect& damage) {
  const int next = 1 - drawnRecords_;
  const bool recorded = describeGlobals(nextGlobals_) &&
                        RecordShownTaskDraws(Hidden, width, height, drawRecords_[next], drawRecordCount_[next]);
  const bool bounded = recorded && drawnRecordsValid_ && nextGlobals_ == drawnGlobals_ &&
                       FrameDifference(drawRecords_[drawnRecords_].data(), drawRecordCount_[drawnRecords_],
                                       drawRecords_[next].data(), drawRecordCount_[next], damage, &scratch_);
  // The new records become the kept ones even when no damage was found. If recording failed, the
  // flag also makes the next frame whole, since it has nothing to be compared with.
  drawnRecords_ = next;
  drawnRecordsValid_ = recorded;
  drawnGlobals_.swap(nextGlobals_);
  return bounded;
}

bool FrameRecord::SameAsLast(const std::function<bool(DrawKey&)>& describe) {
  const bool described = describe(nextKey_);
  const bool same = described && lastKeyValid_ && nextKey_ == lastKey_;
  lastKey_.swap(nextKey_);
  lastKeyValid_ = described;
  return same;
}
