#include "screens/lifesim_panels.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "engine/blend_cache.h"
#include "engine/fast_sin.h"
#include "engine/global_config.h"
#include "engine/interfaces.h"
#include "engine/main.h"
#include "lib/image/color_format.h"
#include "screens/lifesim_bar.h"
#include "screens/lifesim_calendar.h"
#include "screens/lifesim_effects.h"
#include "screens/lifesim_icons.h"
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

int ScreenWidth() { return TheMain && TheMain->ScreenWidth > 0 ? TheMain->ScreenWidth : 1280; }
int OffsetX() { return TheConfig ? TheConfig->DrawOffsetX : 0; }
int OffsetY() { return TheConfig ? TheConfig->DrawOffsetY : 0; }

void SetupText(CText& t, int size, int r, int g, int b) {
  t.faceName = kGothic;
  t.fontSize = size;
  t.colour = DaDor::ScreenColor_FromRgb(r, g, b);
  t.edge = true;
  t.edgeColour = DaDor::ScreenColor_FromRgb(0, 0, 0);
  t.SetupFont();
}

// A plate: the picture when it loaded, else a plain box of the size.
void DrawPlate(CSurface& plate, int x, int y, int w, int h, uint32_t colour) {
  if (plate.IsLoaded()) {
    plate.Draw(static_cast<float>(x), static_cast<float>(y), 1.0f, 0);
    return;
  }
  SetBlendModeCached(0, 255);
  Lib().DrawBox(x, y, x + w, y + h, colour);
}

// The holiday flags: one per day of the year; only entry 8 (9 January).
bool IsHoliday(const lifesim::Date& d) { return lifesim::HolidayIndex(d) == 8; }

}  // namespace

std::string FormatInteger(int64_t value) {
  const bool negative = value < 0;
  uint64_t u = negative ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
  std::string digits = std::to_string(u);
  std::string out;
  for (size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return negative ? "-" + out : out;
}

// ---- CDate ----

CDate::CDate(GameStateBlock& block) : AdvLifeSimPanel(kPriority), block_(block) {
  Key = kTaskKey;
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
  const lifesim::Date d = lifesim::StoredDate(block_);
  const int32_t weekday = lifesim::WeekdayOf(d);
  block_.GameWeekday = weekday;
  char text[32];
  std::snprintf(text, sizeof text, "%d%s%d%s", d.Month, kMonthSuffix, d.Day, kDaySuffix);
  dateText_.SetText(text);
  weekText_.SetText(IsHoliday(d) ? kHolidayName : kWeekdayNames[weekday]);
}

void CDate::Open() {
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
    const float e = static_cast<float>((201 - t) * t / 2);
    slideX_ = -width_ + e * width_ / 5050.0f;
    slideY_ = -height_ + e * height_ / 5050.0f;
  } else if (state_ == 2) {
    const float e = static_cast<float>(t * (t + 1) / 2);
    slideX_ = -e * width_ / 5050.0f;
    slideY_ = -e * height_ / 5050.0f;
    if (t == 100) {
      active_ = false;
      delete this;
    }
  }
}

void CDate::Draw() {
  if (!active_) return;
  const float f = static_cast<float>(frames_) / 20.0f;
  const int x = static_cast<int>(slideX_ + 16 + 5 * FastCos(f)) + OffsetX();
  const int y = static_cast<int>(5 * FastSin(f) + slideY_ + 16) + OffsetY();
  DrawPlate(base_, x, y, static_cast<int>(width_), static_cast<int>(height_), 0x203858);
  weekText_.DrawAll(static_cast<float>(x + 120), static_cast<float>(y + 12), 1.0f);
  dateText_.DrawAll(static_cast<float>(x + 20), static_cast<float>(y + 70), 1.0f);
}

// ---- CMoney ----

CMoney::CMoney(GameStateBlock& block, bool mini)
    : AdvLifeSimPanel(mini ? 3191.0f : 3190.0f), block_(block), mini_(mini) {
  Key = kTaskKey;
  plate_.Load(mini ? "Parts\\money\\status_money2.png" : "Parts\\money\\status_money.png");
  chime_.Load("Parts\\money\\up.wav");
  SetupText(moneyText_, 32, 255, 240, 160);
  SetupText(repaymentText_, 28, 255, 160, 160);
  SetupText(daysText_, 28, 255, 255, 255);
  money_.Jump(block_.Money);
  repayment_.Jump(block_.Repayment);
  slide_ = ScreenWidth() / 2;
  RefreshDaysLeft();
}

void CMoney::RefreshDaysLeft() {
  const lifesim::Date d = lifesim::StoredDate(block_);
  lastDay_ = block_.GameDay;
  daysLeft_ = std::clamp(lifesim::DaysInMonth(d.Year, d.Month) - d.Day, 1, 31);
}

void CMoney::Open() {
  if (!closed_) return;
  closed_ = false;
  money_.CountTo(block_.Money);
  if (!mini_) repayment_.CountTo(block_.Repayment);
  counter_ = 0;
  active_ = true;
}

void CMoney::Close() {
  if (closed_) return;
  closed_ = true;
  counter_ = 0;
}

void CMoney::ShowChange(int32_t which, int64_t delta) {
  const bool repayment = which == kLifeSimRepayment;
  if (repayment)
    repayment_.CountTo(block_.Repayment);
  else
    money_.CountTo(block_.Money);
  if (delta == 0) return;
  // A pop-up 16 dots up and left of the figure's right edge; good news
  // (money in, repayment down) also chimes.
  const float x = static_cast<float>((mini_ ? 1200 : 1198) + slide_ - 16 + OffsetX());
  const float y = static_cast<float>((mini_ ? 60 : repayment ? 298 : 232) - 16 + OffsetY());
  new CAdvAddScore(delta > 0 ? kPopUpIncreaseDigits : kPopUpDecreaseDigits, delta, x, y);
  if (repayment ? delta < 0 : delta > 0) chime_.PlayOneShot(0);
}

void CMoney::Refresh() { RefreshDaysLeft(); }

void CMoney::Update() {
  if (!active_) return;
  ++frames_;
  if (block_.GameDay != lastDay_) RefreshDaysLeft();
  counter_ = std::min(counter_ + 1, 80);
  const int64_t t = counter_;
  const int64_t d = ScreenWidth() / 2;
  if (!closed_) {
    const int64_t e = (161 - t) * t / 2;
    slide_ = static_cast<int>(d - e * d / 3240);
  } else {
    slide_ = static_cast<int>((t * (t + 1) / 2) * d / 3240);
    if (t == 80) {
      active_ = false;
      delete this;
    }
  }
}

void CMoney::Draw() {
  if (!active_) return;
  money_.Step();
  repayment_.Step();
  const int ox = OffsetX(), oy = OffsetY();
  const std::string money = FormatInteger(money_.Shown());
  if (mini_) {
    DrawPlate(plate_, 930 + slide_ + ox, 8 + oy, 340, 64, 0x303020);
    moneyText_.SetText(money);
    moneyText_.DrawAll(static_cast<float>(1200 + slide_ + ox - moneyText_.GetFirstLineWidth()),
                       static_cast<float>(24 + oy), 1.0f);
    return;
  }
  const int b = static_cast<int>(5 * FastSin(static_cast<float>(frames_) / 20.0f));
  DrawPlate(plate_, 930 + slide_ + ox, 180 + oy, 340, 160, 0x303020);
  DrawPlate(plate_, 866 + slide_ + ox, 116 + b + oy, 64, 64, 0xE0E0E0);
  char days[16];
  std::snprintf(days, sizeof days, "%d", daysLeft_);
  daysText_.SetText(days);
  daysText_.DrawAll(static_cast<float>(880 + slide_ + ox), static_cast<float>(130 + b + oy), 1.0f);
  moneyText_.SetText(money);
  moneyText_.DrawAll(static_cast<float>(1198 + slide_ + ox - moneyText_.GetFirstLineWidth()),
                     static_cast<float>(200 + oy), 1.0f);
  repaymentText_.SetText(FormatInteger(repayment_.Shown()));
  repaymentText_.DrawAll(static_cast<float>(1198 + slide_ + ox - repaymentText_.GetFirstLineWidth()),
                         static_cast<float>(270 + oy), 1.0f);
}

// ---- The maker of the life-simulation screens ----

AdvCalendarPage* LifeSimScreens::CreateCalendarPage(int x, int y, const std::string& file) {
  return new CAdvCalendar(x, y, file);
}
AdvLifeSimPanel* LifeSimScreens::CreateMonthSheet(GameStateBlock& block) { return new CCalender2(block); }
AdvLifeSimScreen* LifeSimScreens::CreateSchedule(GameStateBlock& block, const std::array<int32_t, 5>& counts) {
  return new CSchedule(block, counts);
}
AdvLifeSimScreen* LifeSimScreens::CreateShop(GameStateBlock& block, ShopMode mode, ShopChoiceSink sink) {
  return new CShopWindow(block, mode, std::move(sink));
}
AdvIconPicker* LifeSimScreens::CreateIconPicker(GameStateBlock& block) { return new CIconSelect(block); }
AdvClickMap* LifeSimScreens::CreateClickMap() { return new CClickMap(); }
