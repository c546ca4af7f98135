/*
 * Moves two kinds of calendar by counting frames and working out each position from the count, not
 * by adding up speeds. The month sheet reads the stored date when it opens, rises for 80 frames,
 * stays, and after Close sinks for 80 more and deletes itself. The hanging page is a small state
 * machine: Enter restarts its counters, and Update runs each 60-frame move and picks the state
 * that follows. Both draw their second picture from the same offset as the page, so the two travel
 * together.
 */
#include "screens/lifesim_calendar.h"
#include "screens/lifesim_layout.h"

#include <algorithm>
#include <cstdio>

#include "engine/dot_math.h"
#include "engine/fast_sin.h"
#include "engine/global_config.h"
#include "engine/main.h"

namespace {
constexpr int32_t kCellWidth = 99, kCellHeight = 65;
}  // namespace

CalendarCell TodayCell(int32_t year, int32_t month, int32_t day) {
  // The stored date may be out of range: it is normalised before it places
  // the mark.
  const lifesim::Date date = lifesim::NormaliseDate(year, month, day);
  const int32_t w = lifesim::WeekdayOfMonthStart(date.Year, date.Month);
  const int32_t d = date.Day - 1;
  // With the 1st in column 3, day 15 gives d = 14: column (3 + 0) % 7 = 3 and row (14 + 3) / 7 =
  // 2, so X = 3 * 99 + 231 = 528 and Y = 2 * 65 + 246 = 376.
  return {((w + d % 7) % 7) * kCellWidth + 231, ((d + w) / 7) * kCellHeight + 246};
}

// ---- CCalender2 ----

CCalender2::CCalender2(GameStateBlock& block) : AdvLifeSimPanel(kPriority), block_(block) {
  Key = kTaskKey;
  mark_.Load("Parts\\calendar\\calendar_today.png");
}

void CCalender2::Open() {
  const lifesim::Date d = lifesim::StoredDate(block_);
  char name[64];
  std::snprintf(name, sizeof name, "Parts\\calendar\\calendar_%d.png", d.Month);
  monthFile_ = name;
  month_.Load(monthFile_);
  // Centring needs the size of the sheet just loaded, so it follows the load.
  pageX_ = LifesimScreenWidth() / 2 - month_.Width() / 2;
  pageY_ = LifesimScreenHeight() / 2 - month_.Height() / 2;
  counter_ = 0;
  today_ = TodayCell(d.Year, d.Month, d.Day);
  mode_ = 0;
  visible_ = true;
}

void CCalender2::Close() {
  mode_ = 1;
  counter_ = 0;
}

void CCalender2::Update() {
  if (!visible_) return;
  counter_ = std::min(counter_ + 1, 80);
  const int64_t t = counter_;
  const int64_t H = LifesimScreenHeight();
  if (mode_ == 0) {
    // Fast at first, then slowing: E is 80 at t = 1 and 81 * 80 / 2 = 3240 at t = 80, where the
    // scale reaches 400 - 300 = 100 and the slide 0.
    const int64_t E = HalfDown((161 - t) * t);
    // Scale and opacity step in whole units, as the slide does.
    const int64_t scale = 400 - E * 300 / 3240;
    const int64_t alpha = t * 255 / 80;
    slide_ = static_cast<int32_t>(H - E * H / 3240);
    scale_ = static_cast<float>(scale);
    alpha_ = static_cast<float>(alpha);
  } else {
    const int64_t alpha = 255 - t * 255 / 80;
    // The reverse, slow at first: the triangular number of 80 is 3240, so the sheet ends one full
    // screen height down.
    slide_ = static_cast<int32_t>(TriangularNumber(t) * H / 3240);
    alpha_ = static_cast<float>(alpha);
    if (t == 80) {
      // Once hidden, later Updates return at the top, so the deletion is asked for only once.
      visible_ = false;
      DeleteTask(this);
    }
  }
}

void CCalender2::Draw() {
  if (!visible_) return;
  const float a = alpha_ / 255.0f;
  if (month_.IsLoaded()) {
    month_.Draw(static_cast<float>(pageX_), static_cast<float>(pageY_ + slide_), a, 0);
  }
  if (mark_.IsLoaded()) {
    const float s = scale_ / 100.0f;
    // The cell gives the mark's corner; scaling about the centre keeps the mark on its cell while
    // it shrinks.
    const float cx = static_cast<float>(pageX_ + today_.X) + static_cast<float>(mark_.Width()) / 2;
    const float cy = static_cast<float>(pageY_ + slide_ + today_.Y) + static_cast<float>(mark_.Height()) / 2;
    mark_.DrawScaled(cx, cy, s, s, a, CSurface::ScaleAbout::Centre);
  }
}

// ---- CAdvCalendar ----

CAdvCalendar::CAdvCalendar(int x, int y, const std::string& file)
    : AdvCalendarPage(kPriority), x_(static_cast<float>(x)), y_(static_cast<float>(y)) {
  Key = kTaskKey;
  page_.Load(file, {.motionOption = 1, .loop = true});
  width_ = page_.GetWidth();
  height_ = page_.GetHeight();
  Enter(Appearing);
  offsetY_ = -2.0f * static_cast<float>(height_);  // above its place until it drops
}

void CAdvCalendar::Enter(int32_t state) {
  state_ = state;
  frame_ = 0;
  t_ = 0;
}

void CAdvCalendar::SetDate(int x, int y, const std::string& file) {
  date_.Release();
  hasDate_ = date_.Load(file, {.motionOption = 1, .loop = true});
  dateX_ = x;
  dateY_ = y;
}

void CAdvCalendar::Show() {
  // This also turns back a Close still under way, since Closing is not excluded.
  if (state_ != Appearing && state_ != Shown) Enter(Appearing);
}

void CAdvCalendar::Hide() {
  if (state_ != Closing && state_ != Hiding && state_ != Hidden) Enter(Hiding);
}

void CAdvCalendar::Close() {
  // A page already leaving or out of sight has no flight to show, so it goes at once.
  if (state_ == Closing || state_ == Hiding || state_ == Hidden) {
    DeleteTask(this);
    return;
  }
  Enter(Closing);
}

void CAdvCalendar::ToggleVisible() {
  if (state_ == Shown)
    Hide();
  else if (state_ == Hiding || state_ == Hidden)
    Show();
}

void CAdvCalendar::Update() {
  ++t_;
  ++frame_;
  const float u = static_cast<float>(t_) / 60.0f;
  const float H = static_cast<float>(height_);
  switch (state_) {
    case Appearing:
      offsetX_ = 0;
      // Starts at -2H, passes its place at t = 40, dips at most H / 12 below it and settles at 0.
      // With H = 400 it is at -100 for t = 30 and +25 for t = 45.
      offsetY_ = 2 * u * (1 - u) * (H / 2) - (1 - u) * (1 - u) * 2 * H;
      if (t_ >= 60) {
        offsetY_ = 0;
        // Set directly, not through Enter, so frame_ runs on and the swing does not jump.
        state_ = Shown;
      }
      break;
    case Closing:
      offsetX_ = 0;
      // The drop run backwards: a small dip until t = 20, then up to -2H.
      offsetY_ = 2 * u * (1 - u) * (H / 2) - u * u * 2 * H;
      if (t_ >= 60) {
        state_ = Hidden;
        DeleteTask(this);
      }
      break;
    case Hiding: {
      const int64_t t = t_;
      offsetX_ = 0;
      // 1830 is the triangular number of 60, so the move ends at exactly -2H.
      offsetY_ = -2.0f * static_cast<float>(page_.GetHeight()) * static_cast<float>(TriangularNumber(t)) / 1830.0f;
      if (t_ >= 60) state_ = Hidden;
      break;
    }
    default: break;
  }
}

void CAdvCalendar::Draw() {
  if (state_ == Hidden) return;
  const float f = static_cast<float>(frame_);
  if (hasDate_)
    date_.Draw(frame_, static_cast<int>(static_cast<float>(dateX_) + x_ + offsetX_),
               static_cast<int>(static_cast<float>(dateY_) + y_ + offsetY_), 1.0f, 1.0f, 1.0f, 0.0f, 0);
  page_.Draw(frame_, static_cast<int>(offsetX_ + x_), static_cast<int>(offsetY_ + y_), 1.0f, 1.0f, 1.0f,
             4.0f * FastSin(f / 50.0f), 0);
}
