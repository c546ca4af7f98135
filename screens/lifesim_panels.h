// The life-simulation panels: the date panel (CDate) at the top left and
// the money panels (CMoney, CMiniMoney) at the right edge. Each reads its
// values from the game-state block; the interpreter changes the values and
// tells the panel, which counts its shown number toward the new one. Open
// slides a panel in, Close slides it out, after which it deletes itself.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "media_objects/figure.h"
#include "media_objects/sound_objects.h"
#include "media_objects/surface.h"
#include "media_objects/text_object.h"
#include "script/lifesim_interfaces.h"
#include "script/lifesim_model.h"
#include "script/presentation_interfaces.h"

// "1,234,567"; "-5"; "0".
std::string FormatInteger(int64_t value);

// The date panel.
class CDate : public AdvLifeSimPanel {
 public:
  static constexpr float kPriority = 3190;
  static constexpr int kTaskKey = 56;
  explicit CDate(GameStateBlock& block);
  void Open() override;
  void Close() override;
  void Refresh() override;
  bool IsClosing() const override { return state_ == 2; }
  void Update() override;
  void Draw() override;

  // Slide offset, state (0 not shown, 1 open, 2 closing), the text it shows.
  float SlideX() const { return slideX_; }
  float SlideY() const { return slideY_; }
  int State() const { return state_; }
  bool Active() const { return active_; }
  const std::string& DateText() const { return dateText_.Text(); }
  const std::string& WeekdayText() const { return weekText_.Text(); }
  // The pictures of the date: "Parts\calendar\day_%02d.png" of the day and
  // of the month, and the weekday's (or the holiday's) picture. Where the
  // game has no picture the panel writes that part as text.
  const std::string& DayImageFile() const { return dayFile_; }
  const std::string& MonthImageFile() const { return monthFile_; }
  const std::string& WeekdayImageFile() const { return weekdayFile_; }
  void LoadMonthImage();
  void LoadDayImage();
  void UpdateWeekday();

 private:
  GameStateBlock& block_;
  CSurface base_;
  CSurface day_, month_, weekday_;
  std::string dayFile_, monthFile_, weekdayFile_;
  CText dateText_, weekText_;
  float width_ = 220, height_ = 150;
  float slideX_ = 0, slideY_ = 0;
  int state_ = 0;
  bool active_ = false;
  int counter_ = 0;
  int frames_ = 0;
};

// The money panel (full: the money and the repayment on a plate at
// (930, 180) with a calendar leaf above its left corner showing the days
// left in the month) or the small money panel (the money alone on a plate
// at (930, 8)). The amounts are number figures: digits of the folder's ten
// pictures, 4 apart, a gap of 26 after every four digits from the right
// and the leftmost digit 1.2 times the size; a change counts the figure
// toward the new amount. The panels slide with the game: a system screen
// that pauses it holds them.
class CMoney : public AdvLifeSimPanel {
 public:
  static constexpr int kTaskKey = 56;
  static constexpr char kMoneyDigits[] = "Parts\\figure\\g\\";
  static constexpr char kRepaymentDigits[] = "Parts\\figure\\r\\";
  enum class Size { Full, Mini };
  CMoney(GameStateBlock& block, Size size);
  void Open() override;
  void Close() override;
  void ShowChange(int32_t which, int64_t delta) override;
  void Refresh() override;
  bool IsClosing() const override { return closed_; }
  void Update() override;
  void Draw() override;
  // The days-left picture "Parts\money\day_%02d.png" of n held to 1..31.
  void LoadDayImage(int32_t n);

  int Slide() const { return slide_; }
  bool Active() const { return active_; }
  // The numbers the figures show now (counting toward their amounts).
  int64_t ShownMoney() const { return Shown(money_); }
  int32_t DaysLeft() const { return daysLeft_; }
  const std::string& DayImageFile() const { return dayImageFile_; }
  const CFigure& MoneyFigure() const { return money_; }
  const CFigure& RepaymentFigure() const { return repayment_; }

 private:
  static int64_t Shown(const CFigure& f);
  void RefreshDaysLeft();
  GameStateBlock& block_;
  bool mini_;
  CSurface plate_, leaf_, day_;
  std::string dayImageFile_;
  CSystemSound chime_;
  CFigure money_, repayment_;
  int slide_ = 0;
  int counter_ = 0;
  int frames_ = 0;
  bool active_ = false;
  bool closed_ = true;
  int32_t lastDay_ = -1;
  int32_t daysLeft_ = 0;
};

// The program's maker of the life-simulation screens (calendars, schedule,
// shop, icon picker, click map).
class LifeSimScreens : public LifeSimScreenMaker {
 public:
  AdvCalendarPage* CreateCalendarPage(int x, int y, const std::string& file) override;
  AdvLifeSimPanel* CreateMonthSheet(GameStateBlock& block) override;
  AdvLifeSimScreen* CreateSchedule(GameStateBlock& block, const std::array<int32_t, 5>& counts) override;
  AdvLifeSimScreen* CreateShop(GameStateBlock& block, ShopMode mode, ShopChoiceSink sink) override;
  AdvIconPicker* CreateIconPicker(GameStateBlock& block) override;
  AdvClickMap* CreateClickMap() override;
};
