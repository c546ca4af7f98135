// The two calendars: the month sheet of CALENDAR_OPEN (CCalender2), which
// rises into the centre shrinking from four times its size with today's
// cell marked and sinks away on close, and the hanging calendar page of
// CALENDAR (CAdvCalendar), a page picture with a date picture on it that
// drops in, swings, can be hidden and shown, and flies up when removed.
#pragma once
#include <cstdint>
#include <string>

#include "media_objects/sprite.h"
#include "media_objects/surface.h"
#include "script/lifesim_interfaces.h"
#include "script/lifesim_model.h"
#include "script/presentation_interfaces.h"

// Today's cell in the month sheet: column (weekday) and row of the day, as
// dots from the sheet's corner.
struct CalendarCell {
  int32_t X = 0, Y = 0;
};
CalendarCell TodayCell(int32_t year, int32_t month, int32_t day);

class CCalender2 : public AdvLifeSimPanel {
 public:
  static constexpr int kTaskKey = 56;
  static constexpr float kPriority = 3190;
  explicit CCalender2(GameStateBlock& block);
  // LoadMonth: the page of the stored month, rising in.
  void Open() override;
  // Sinks away (keeping its scale) and deletes itself.
  void Close() override;
  bool IsClosing() const override { return mode_ == 1; }
  void Update() override;
  void Draw() override;

  bool Visible() const { return visible_; }
  int32_t SlideY() const { return slide_; }
  float Scale() const { return scale_; }
  float Alpha() const { return alpha_; }
  CalendarCell Today() const { return today_; }
  const std::string& MonthFile() const { return monthFile_; }

 private:
  GameStateBlock& block_;
  CSurface month_, mark_;
  std::string monthFile_;
  bool visible_ = false;
  int32_t mode_ = 1;
  int32_t counter_ = 0;
  int32_t pageX_ = 92, pageY_ = 208;
  int32_t slide_ = 0;
  CalendarCell today_;
  float scale_ = 400;
  float alpha_ = 0;
};

class CAdvCalendar : public AdvCalendarPage {
 public:
  static constexpr int kTaskKey = 56;
  static constexpr float kPriority = 3190;
  enum State { Appearing = 0, Shown = 1, Closing = 2, Hiding = 3, Hidden = 4 };
  CAdvCalendar(int x, int y, const std::string& file);
  void SetDate(int x, int y, const std::string& file) override;
  void Show() override;
  void Hide() override;
  void Close() override;
  void ToggleVisible() override;
  void Update() override;
  void Draw() override;

  int32_t State() const { return state_; }
  float OffsetY() const { return offsetY_; }
  int32_t PageHeight() const { return height_; }

 private:
  void Enter(int32_t state);
  CSprite page_, date_;
  int32_t frame_ = 0;
  float x_, y_;
  float offsetX_ = 0, offsetY_ = 0;
  int32_t width_ = 0, height_ = 0;
  int32_t state_ = Appearing;
  int32_t t_ = 0;
  int32_t dateX_ = 0, dateY_ = 0;
  bool hasDate_ = false;
};
