// The life-simulation panels: the date panel (CDate) at the top left and
// the money panels (CMoney, CMiniMoney) at the right edge. Each reads its
// values from the game-state block; the interpreter changes the values and
// tells the panel, which counts its shown number toward the new one. Open
// slides a panel in, Close slides it out, after which it deletes itself.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "media_objects/sound_objects.h"
#include "media_objects/surface.h"
#include "media_objects/text_object.h"
#include "script/lifesim_interfaces.h"
#include "script/lifesim_model.h"
#include "script/presentation_interfaces.h"

// A shown number that runs toward its value: the remaining difference is
// divided by 1.08 at every step, and dropped once it is below one.
class CountingNumber {
 public:
  void Jump(int64_t value) {
    value_ = value;
    difference_ = 0;
  }
  void CountTo(int64_t value) {
    difference_ += static_cast<double>(value_ - value);
    value_ = value;
  }
  void Step() {
    difference_ /= 1.08;
    if (difference_ > -1.0 && difference_ < 1.0) difference_ = 0;
  }
  int64_t Shown() const { return value_ + static_cast<int64_t>(difference_); }
  bool Counting() const { return difference_ != 0; }

 private:
  int64_t value_ = 0;
  double difference_ = 0;
};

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

 private:
  GameStateBlock& block_;
  CSurface base_;
  CText dateText_, weekText_;
  float width_ = 220, height_ = 150;
  float slideX_ = 0, slideY_ = 0;
  int state_ = 0;
  bool active_ = false;
  int counter_ = 0;
  int frames_ = 0;
};

// The money panel (mini = false) or the small money panel.
class CMoney : public AdvLifeSimPanel {
 public:
  static constexpr int kTaskKey = 56;
  CMoney(GameStateBlock& block, bool mini);
  void Open() override;
  void Close() override;
  void ShowChange(int32_t which, int64_t delta) override;
  void Refresh() override;
  bool IsClosing() const override { return closed_; }
  void Update() override;
  void Draw() override;

  int Slide() const { return slide_; }
  bool Active() const { return active_; }
  int64_t ShownMoney() const { return money_.Shown(); }
  int64_t ShownRepayment() const { return repayment_.Shown(); }
  int32_t DaysLeft() const { return daysLeft_; }

 private:
  void RefreshDaysLeft();
  GameStateBlock& block_;
  bool mini_;
  CSurface plate_;
  CSystemSound chime_;
  CText moneyText_, repaymentText_, daysText_;
  CountingNumber money_, repayment_;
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
