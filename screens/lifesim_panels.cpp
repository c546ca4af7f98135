/*
 * Draws the date panel and the money panels from values in the game-state block, and creates the
 * other life-simulation screens. Open and Close pick the direction and restart a frame counter;
 * Update turns that counter into a slide offset, which Draw adds to each place. A panel draws
 * nothing before its first Open and deletes itself in the Update that ends its closing slide, so
 * its pointer is dead from then on. Changed values reach the date through Refresh and the amounts
 * through ShowChange or Open.
 */
#include "screens/lifesim_panels.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "engine/blend_cache.h"
#include "engine/cfile.h"
#include "engine/dot_math.h"
#include "engine/fast_sin.h"
#include "engine/global_config.h"
#include "engine/interfaces.h"
#include "engine/main.h"
#include "engine/startup.h"
#include "lib/image/color_format.h"
#include "screens/lifesim_bar.h"
#include "screens/lifesim_calendar.h"
#include "screens/lifesim_effects.h"
#include "screens/lifesim_icons.h"
#include "screens/lifesim_layout.h"
#include "screens/lifesim_schedule.h"
#include "screens/lifesim_shop.h"

namespace {

constexpr char kGothic[] = "\x82\x6c\x82\x72 \x83\x53\x83\x56\x83\x62\x83\x4e";  // ＭＳ ゴシック
// Weekday names 日 月 火 水 木 金 土 and 祝 (holiday), Shift-JIS.
constexpr const char* kWeekdayNames[7] = {"\x93\xfa", "\x8c\x8e", "\x89\xce", "\x90\x85",
                                          "\x96\xd8", "\x8b\xe0", "\x93\x79"};
constexpr char kHolidayName[] = "\x8f\x6a";
constexpr char kMonthSuffix[] = "\x8c\x8e";  // 月
constexpr char kDaySuffix[] = "\x93\xfa";    // 日

void SetupText(CText& t, int size, int r, int g, int b) {
  t.faceName = kGothic;
  t.fontSize = size;
  t.colour = DaDor::ScreenColor_FromRgb(r, g, b);
  t.edge = true;
  t.edgeColour = DaDor::ScreenColor_FromRgb(0, 0, 0);
  t.SetupFont();
}

// The holiday flags: one per day of the year; only entry 8 (9 January).
bool IsHoliday(const lifesim::Date& d) { return lifesim::HolidayIndex(d) == 8; }

}  // namespace

std::string FormatInteger(int64_t value) {
  const bool negative = value < 0;
  // Negating in unsigned arithmetic also works for the lowest int64_t, where -value would
  // overflow.
  uint64_t u = negative ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
  std::string digits = std::to_string(u);
  std::string out;
  for (size_t i = 0; i < digits.size(); ++i) {
    // Looks at the digits still to come: in 1234567 a comma goes in at i = 1 (6 left) and i = 4 (3
    // left), giving 1,234,567.
    if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return negative ? "-" + out : out;
}

// ---- CDate ----

CDate::CDate(GameStateBlock& block) : AdvLifeSimPanel(kPriority), block_(block) {
  Key = kTaskKey;
  // Without the base picture the header's 220 by 150 stands, which then sizes both the slide and
  // the box drawn in its place.
  if (base_.Load("Parts\\calendar\\base.png")) {
    width_ = static_cast<float>(base_.Width());
    height_ = static_cast<float>(base_.Height());
  }
  SetupText(dateText_, 40, 255, 255, 255);
  SetupText(weekText_, 32, 255, 220, 120);
  slideX_ = -width_;
  slideY_ = -height_;
  Refresh();
}

void CDate::Refresh() {
  LoadMonthImage();
  LoadDayImage();
  UpdateWeekday();
}

namespace {

std::string NumberPicture(int32_t n) {
  // One set of number pictures serves months and days alike: 9 gives day_09.png for either.
  char name[64];
  std::snprintf(name, sizeof name, "Parts\\calendar\\day_%02d.png", n);
  return name;
}

constexpr const char* kWeekdayPictures[7] = {
    "Parts\\calendar\\day_youbi_nichi.png", "Parts\\calendar\\day_youbi_getsu.png",
    "Parts\\calendar\\day_youbi_ka.png",    "Parts\\calendar\\day_youbi_sui.png",
    "Parts\\calendar\\day_youbi_moku.png",  "Parts\\calendar\\day_youbi_kin.png",
    "Parts\\calendar\\day_youbi_do.png"};
constexpr char kHolidayPicture[] = "Parts\\calendar\\day_youbi_syuku.png";

// A picture the game may leave out: loaded only when it is there, so that a
// missing one is no error (the panel writes that part instead).
void LoadOptional(CSurface& surface, const std::string& name) {
  if (FileExists(DataPath + name))
    surface.Load(name);
  else
    surface.Release();
}

}  // namespace

void CDate::LoadMonthImage() {
  const lifesim::Date d = lifesim::StoredDate(block_);
  monthFile_ = NumberPicture(d.Month);
  LoadOptional(month_, monthFile_);
  // This and LoadDayImage both write the whole date, so the text is right whichever of the two is
  // called.
  char text[32];
  std::snprintf(text, sizeof text, "%d%s%d%s", d.Month, kMonthSuffix, d.Day, kDaySuffix);
  dateText_.SetText(text);
}

void CDate::LoadDayImage() {
  const lifesim::Date d = lifesim::StoredDate(block_);
  dayFile_ = NumberPicture(d.Day);
  LoadOptional(day_, dayFile_);
  char text[32];
  std::snprintf(text, sizeof text, "%d%s%d%s", d.Month, kMonthSuffix, d.Day, kDaySuffix);
  dateText_.SetText(text);
}

void CDate::UpdateWeekday() {
  const lifesim::Date d = lifesim::StoredDate(block_);
  const int32_t weekday = lifesim::WeekdayOf(d);
  // Writes the weekday back into the block. A holiday changes just the picture and the text, not
  // this value. The weekday also indexes two tables of seven, so it must be 0 to 6.
  block_.GameWeekday = weekday;
  const bool holiday = IsHoliday(d);
  weekdayFile_ = holiday ? kHolidayPicture : kWeekdayPictures[weekday];
  LoadOptional(weekday_, weekdayFile_);
  weekText_.SetText(holiday ? kHolidayName : kWeekdayNames[weekday]);
}

void CDate::Open() {
  // A repeated Open must not reset the counter, or a panel already in place would slide in again.
  if (state_ == 1) return;
  state_ = 1;
  counter_ = 0;
  active_ = true;
}

void CDate::Close() {
  if (state_ == 2) return;
  state_ = 2;
  counter_ = 0;
}

void CDate::Update() {
  if (!active_) return;
  counter_ = std::min(counter_ + 1, 100);
  ++frames_;
  const int t = counter_;
  if (state_ == 1) {
    // Slows toward its resting place. 5050 is 100 * 101 / 2: at t = 100, half of 101 * 100 gives
    // 5050 and the offset is 0. The counter is held at 100, so the panel then stays put.
    const float e = static_cast<float>(HalfDown((201 - t) * t));
    slideX_ = -width_ + e * width_ / 5050.0f;
    slideY_ = -height_ + e * height_ / 5050.0f;
  } else if (state_ == 2) {
    // Speeds up from rest: t = 50 gives 1275, about a quarter of the way, and t = 100 gives 5050,
    // the panel's full size.
    const float e = static_cast<float>(TriangularNumber(t));
    slideX_ = -e * width_ / 5050.0f;
    slideY_ = -e * height_ / 5050.0f;
    if (t == 100) {
      active_ = false;
      // Must stay the last act of this call: no member may be touched after it.
      delete this;
    }
  }
}

void CDate::Draw() {
  if (!active_) return;
  const float f = static_cast<float>(frames_) / 20.0f;
  const float X = slideX_ + 16 + 5 * FastCos(f);
  const float Y = 5 * FastSin(f) + slideY_ + 16;
  // Each place is truncated after its offset is added.
  auto at = [](float v) { return static_cast<float>(static_cast<int>(v)); };
  if (base_.IsLoaded()) {
    base_.Draw(at(X), at(Y), 1.0f, 0);
  } else {
    SetBlendModeCached(0, 255);
    const int x = static_cast<int>(X), y = static_cast<int>(Y);
    Lib().DrawBox(x, y, x + static_cast<int>(width_), y + static_cast<int>(height_),
                  DaDor::ScreenColor_FromRgb(0x20, 0x38, 0x58));
  }
  if (weekday_.IsLoaded())
    weekday_.Draw(at(X + 120), at(Y + 12), 1.0f, 0);
  else
    weekText_.DrawAll(at(X + 120), at(Y + 12), 1.0f);
  // Both number pictures are needed. If either is absent the whole date is written as text, so a
  // picture of the day never stands beside a written month.
  if (day_.IsLoaded() && month_.IsLoaded()) {
    day_.Draw(at(X + 80), at(Y + 112), 1.0f, 0);
    month_.Draw(at(X + 36), at(Y + 44), 1.0f, 0);
  } else {
    // Without the number pictures the date is written out.
    dateText_.DrawAll(at(X + 20), at(Y + 70), 1.0f);
  }
}

// ---- CMoney ----

namespace {

// Every figure of the money panels: digits 4 apart, grouped by four from the
// right with a gap of 26, the leftmost digit at 1.2 times the size.
void SetupAmountFigure(CFigure& f, const char* digits) {
  f.Load(digits);
  f.spacing = 4;
  f.groupSize = 4;
  f.groupGap = 26;
  f.lastDigitScaleOn = true;
  f.lastDigitScale = 1.2f;
}

}  // namespace

CMoney::CMoney(GameStateBlock& block, Size size)
    : AdvLifeSimPanel(size == Size::Mini ? 3191.0f : 3190.0f), block_(block), mini_(size == Size::Mini) {
  Key = kTaskKey;
  plate_.Load(mini_ ? "Parts\\money\\status_money2.png" : "Parts\\money\\status_money_nocalendar.png");
  chime_.Load("Parts\\money\\up.wav");
  SetupAmountFigure(money_, kMoneyDigits);
  money_.ShowValue(block_.Money);
  if (mini_) {
    money_.x = 1200;
    money_.y = 60;
  } else {
    leaf_.Load("Parts\\money\\status_money_calendar.png");
    SetupAmountFigure(repayment_, kRepaymentDigits);
    repayment_.ShowValue(block_.Repayment);
    // Where the figures stand until the first draw places them.
    money_.x = 1250;
    money_.y = 244;
    repayment_.x = 1250;
    repayment_.y = 291;
    RefreshDaysLeft();
  }
  // Half a screen to the right, the place from which Update's opening slide sets out.
  slide_ = LifesimScreenWidth() / 2;
}

int64_t CMoney::Shown(const CFigure& f) {
  const float rest = f.Remaining();
  // A rest that is not finite counts as 0, because converting it to an integer would be undefined.
  return int64_t{f.Value()} + (std::isfinite(rest) ? static_cast<int64_t>(rest) : 0);
}

void CMoney::LoadDayImage(int32_t n) {
  char name[64];
  std::snprintf(name, sizeof name, "Parts\\money\\day_%02d.png", std::clamp(n, 1, 31));
  dayImageFile_ = name;
  day_.Load(dayImageFile_);
}

void CMoney::RefreshDaysLeft() {
  const lifesim::Date d = lifesim::StoredDate(block_);
  // Update compares GameDay with this, so a new day is picked up without a call to Refresh.
  lastDay_ = block_.GameDay;
  // Day 10 of a 30-day month gives 20. The last day gives 0, which is raised to 1, the lowest
  // number the day picture is loaded for.
  daysLeft_ = std::clamp(lifesim::DaysInMonth(d.Year, d.Month) - d.Day, 1, 31);
  LoadDayImage(daysLeft_);
}

void CMoney::Open() {
  if (!closed_) return;
  closed_ = false;
  // The amounts are handed over again because the block may have changed while the panel was
  // closed.
  money_.SetValue(block_.Money);
  if (!mini_) repayment_.SetValue(block_.Repayment);
  counter_ = 0;
  active_ = true;
}

void CMoney::Close() {
  if (closed_) return;
  closed_ = true;
  counter_ = 0;
}

void CMoney::ShowChange(int32_t which, int64_t delta) {
  // The small panel has no repayment figure in use, so there every change goes to the money
  // figure.
  const bool repayment = which == kLifeSimRepayment && !mini_;
  CFigure& figure = repayment ? repayment_ : money_;
  // The figure takes its amount from the block, not from delta, so the block must be changed
  // before this call. delta decides just the pop-up and the chime.
  figure.SetValue(repayment ? block_.Repayment : block_.Money);
  if (delta == 0) return;
  // A pop-up 16 dots up and left of the figure's right edge; good news
  // (money in, repayment down) also chimes.
  new CAdvAddScore(delta > 0 ? kPopUpIncreaseDigits : kPopUpDecreaseDigits, delta, static_cast<float>(figure.x - 16),
                   static_cast<float>(figure.y - 16));
  if (repayment ? delta < 0 : delta > 0) chime_.PlayOneShot(0);
}

void CMoney::Refresh() {
  if (!mini_) RefreshDaysLeft();
}

void CMoney::Update() {
  // A system screen holds the panels where they are.
  if (!active_ || (TheMain && TheMain->SystemScreenOpen)) return;
  ++frames_;
  if (!mini_ && block_.GameDay != lastDay_) RefreshDaysLeft();
  counter_ = std::min(counter_ + 1, 80);
  const int64_t t = counter_;
  const int64_t d = LifesimScreenWidth() / 2;
  if (!closed_) {
    // 3240 is 80 * 81 / 2, and (161 - t) * t is even for every whole t, so the halving is exact.
    // At width 1280, d is 640: t = 1 gives 640 - 80 * 640 / 3240 = 625, and t = 80 gives 0.
    const int64_t e = (161 - t) * t / 2;
    slide_ = static_cast<int>(d - e * d / 3240);
  } else {
    // The reverse, gaining speed: with d = 640, t = 40 gives 820 * 640 / 3240 = 161, and t = 80
    // gives the full 640.
    slide_ = static_cast<int>((t * (t + 1) / 2) * d / 3240);
    if (t == 80) {
      active_ = false;
      // As in CDate, nothing may use the object after this, so no code may follow the branch.
      delete this;
    }
  }
}

void CMoney::Draw() {
  if (!active_) return;
  // The surfaces and figures add the screen offset themselves.
  const float s = static_cast<float>(slide_);
  if (mini_) {
    plate_.Draw(930 + s, 8, 1.0f, 0);
    money_.x = 1200;
    money_.y = 60;
    money_.Draw(slide_, 0);
    return;
  }
  // The leaf bobs by 5 sin(f / 20), added before the place is truncated.
  const float b = 5 * FastSin(static_cast<float>(frames_) / 20.0f);
  plate_.Draw(930 + s, 180, 1.0f, 0);
  leaf_.Draw(866 + s, static_cast<float>(static_cast<int>(116 + b)), 1.0f, 0);
  day_.Draw(898 + s, static_cast<float>(static_cast<int>(172 + b)), 1.0f, 0);
  // The slide goes into x itself here. ShowChange reads figure.x, so on this panel its pop-up
  // follows the figure to where it was last drawn.
  money_.x = 1198 + slide_;
  money_.y = 232;
  money_.Draw(0, 0);
  repayment_.x = 1198 + slide_;
  repayment_.y = 298;
  repayment_.Draw(0, 0);
}

// ---- The maker of the life-simulation screens ----

AdvCalendarPage* LifeSimScreens::CreateCalendarPage(int x, int y, const std::string& file) {
  // The functions from here on each return a new object and keep no pointer to it, so the caller
  // has to keep track of it.
  return new CAdvCalendar(x, y, file);
}
AdvLifeSimPanel* LifeSimScreens::CreateMonthSheet(GameStateBlock& block) { return new CCalender2(block); }
AdvLifeSimScreen* LifeSimScreens::CreateSchedule(GameStateBlock& block, const std::array<int32_t, 5>& counts) {
  return new CSchedule(block, counts);
}
AdvLifeSimScreen* LifeSimScreens::CreateShop(GameStateBlock& block, ShopMode mode, ShopChoiceSink sink) {
  // The sink arrives by value, so it can be moved on without another copy.
  return new CShopWindow(block, mode, std::move(sink));
}
AdvIconPicker* LifeSimScreens::CreateIconPicker(GameStateBlock& block) { return new CIconSelect(block); }
AdvClickMap* LifeSimScreens::CreateClickMap() { return new CClickMap(); }
