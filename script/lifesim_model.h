// The life-simulation values of the game-state block: the calendar date,
// money and repayment with their maxima, owned items, item price states and
// status-bar records. Plain functions over the block, shared by the script
// commands and the panels that show the values.
//
// Stored values may come from an old or damaged save, so every reader here
// normalises what it reads: months outside 1..12 and days outside the month
// never index the month table, and amounts are added in 64-bit arithmetic
// before they are clamped.
#pragma once
#include <algorithm>
#include <cstdint>

#include "engine/game_state.h"

namespace lifesim {

inline bool IsLeapYear(int32_t year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

// Days of the month (1..12); 0 for a month outside 1..12.
inline int32_t DaysInMonth(int32_t year, int32_t month) {
  static constexpr int32_t kLengths[13] = {0, 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month < 1 || month > 12) return 0;
  if (month == 2 && IsLeapYear(year)) return 29;
  return kLengths[month];
}

// Weekday (0 Sunday .. 6 Saturday) of the first day of the month, by the
// proleptic Gregorian count with 1 January of year 1 a Monday. A month
// outside 1..12 is taken as 1. Counted in 64 bits so no year overflows.
inline int32_t WeekdayOfMonthStart(int32_t year, int32_t month) {
  if (month < 1 || month > 12) month = 1;
  int64_t sum = 0;
  for (int32_t m = 1; m < month; ++m) sum += DaysInMonth(year, m);
  const int64_t y = year;
  int64_t days = y * 365 + sum + (y - 1) / 4 + (y - 1) / 400 - (y - 1) / 100;
  int64_t w = days % 7;
  if (w < 0) w += 7;
  return static_cast<int32_t>(w);
}

// 0-based day of the year of a valid date (0..365).
inline int32_t DayOfYear(int32_t year, int32_t month, int32_t day) {
  int32_t n = 0;
  for (int32_t m = 1; m < month && m <= 12; ++m) n += DaysInMonth(year, m);
  return n + day - 1;
}

struct Date {
  int32_t Year = 2000, Month = 1, Day = 1;
};

// A date that can index the tables: month clamped to 1..12, day to
// 1..days of that month.
inline Date NormaliseDate(int32_t year, int32_t month, int32_t day) {
  Date d;
  d.Year = year;
  d.Month = std::clamp(month, 1, 12);
  d.Day = std::clamp(day, 1, DaysInMonth(d.Year, d.Month));
  return d;
}

inline Date StoredDate(const GameStateBlock& b) { return NormaliseDate(b.GameYear, b.GameMonth, b.GameDay); }

// Weekday of a date (0..6).
inline int32_t WeekdayOf(const Date& d) { return (WeekdayOfMonthStart(d.Year, d.Month) + (d.Day - 1) % 7) % 7; }

// The date panel's day step: day += n; past the month's end the date goes
// to day 1 of the next month (the surplus is not carried). The stored date
// is normalised first, a negative step stops at day 1, and the weekday
// field is rewritten.
inline void AddDays(GameStateBlock& b, int32_t n) {
  Date d = StoredDate(b);
  int64_t day = static_cast<int64_t>(d.Day) + n;
  if (day < 1) day = 1;
  if (day > DaysInMonth(d.Year, d.Month)) {
    day = 1;
    if (++d.Month > 12) {
      d.Month = 1;
      if (d.Year < INT32_MAX) ++d.Year;
    }
  }
  d.Day = static_cast<int32_t>(day);
  b.GameYear = d.Year;
  b.GameMonth = d.Month;
  b.GameDay = d.Day;
  b.GameWeekday = WeekdayOf(d);
}

// The holiday table has one flag per day of a 365-day year; a date's index
// is its day of the year (29 February and 31 December of a leap year share
// the last entry).
constexpr int32_t kHolidayCount = 365;
inline int32_t HolidayIndex(const Date& d) { return std::min(DayOfYear(d.Year, d.Month, d.Day), kHolidayCount - 1); }

// amount + n, clamped to 0..maximum (a negative maximum counts as 0), in
// 64-bit arithmetic so that nothing overflows before the clamp.
inline int32_t AddClamped(int32_t amount, int64_t n, int32_t maximum) {
  const int64_t top = std::max<int32_t>(maximum, 0);
  return static_cast<int32_t>(std::clamp<int64_t>(static_cast<int64_t>(amount) + n, 0, top));
}

inline void AddMoney(GameStateBlock& b, int64_t n) { b.Money = AddClamped(b.Money, n, b.MoneyMax); }
inline void AddRepayment(GameStateBlock& b, int64_t n) { b.Repayment = AddClamped(b.Repayment, n, b.RepaymentMax); }

// ---- Items ----
constexpr int kOwnedItemCount = 594;
constexpr int kItemStateCount = 128;

// The state record of an item; null when it has none.
inline ItemStateRecord* FindItemState(GameStateBlock& b, int32_t id) {
  for (auto& r : b.ItemStates)
    if (r.ItemId == id) return &r;
  return nullptr;
}
// The state record of an item, a free one taken (sold out off, price factor
// 1) when it has none yet; null when every record is taken.
inline ItemStateRecord* FindOrTakeItemState(GameStateBlock& b, int32_t id) {
  if (ItemStateRecord* r = FindItemState(b, id)) return r;
  for (auto& r : b.ItemStates)
    if (r.ItemId == 0) {
      r.ItemId = id;
      r.SoldOut = 0;
      r.PriceFactor = 1.0f;
      return &r;
    }
  return nullptr;
}
inline void SetItemSoldOut(GameStateBlock& b, int32_t id, bool flag) {
  if (id == 0) return;  // id 0 marks a free record
  if (ItemStateRecord* r = FindOrTakeItemState(b, id)) r->SoldOut = flag ? 1 : 0;
}
inline void SetItemPriceFactor(GameStateBlock& b, int32_t id, float factor) {
  if (id == 0) return;
  if (ItemStateRecord* r = FindOrTakeItemState(b, id)) r->PriceFactor = factor;
}
inline float ItemPriceFactor(GameStateBlock& b, int32_t id) {
  ItemStateRecord* r = id == 0 ? nullptr : FindItemState(b, id);
  return r ? static_cast<float>(r->PriceFactor) : 1.0f;
}
inline void AddOwnedItem(GameStateBlock& b, int32_t id) {
  for (int i = 0; i < kOwnedItemCount; ++i)
    if (b.OwnedItems[i] == 0) {
      b.OwnedItems[i] = id;
      return;
    }
}
// Removes entry i (0..593); the rest move down and the last becomes 0.
// Indexes outside the list change nothing.
inline void RemoveOwnedItem(GameStateBlock& b, int32_t i) {
  if (i < 0 || i >= kOwnedItemCount) return;
  for (int k = i; k + 1 < kOwnedItemCount; ++k) b.OwnedItems[k] = b.OwnedItems[k + 1];
  b.OwnedItems[kOwnedItemCount - 1] = 0;
}

// ---- Status-bar records (165 bytes each) ----
constexpr int kLifeBarCount = 16;
constexpr int kLifeBarMaxLimit = 9999;
constexpr int kLifeBarLevelLimit = 99;
struct LifeBarField {
  static constexpr size_t Loaded = 0, File = 1, FileSize = 128, Shown = 129, Closing = 130, SoundMode = 131,
                          Maximum = 132, Value = 136, Level = 148, LevelMode = 152, X = 157, Y = 161;
};

// The record's bytes (Used is byte 0).
inline uint8_t* LifeBarBytes(GameStateBlock& b, int n) { return reinterpret_cast<uint8_t*>(&b.LifeBarRecords[n]); }

// A new bar's record: position (0, 0), maximum 64, value 0, level 1, sound
// and level mode on, not shown; the file name is kept.
inline void ResetLifeBar(GameStateBlock& b, int n) {
  uint8_t* r = LifeBarBytes(b, n);
  SetLe32(r, LifeBarField::X, 0);
  SetLe32(r, LifeBarField::Y, 0);
  SetLe32(r, LifeBarField::Maximum, 64);
  SetLe32(r, LifeBarField::Value, 0);
  SetLe32(r, LifeBarField::Level, 1);
  r[LifeBarField::SoundMode] = 1;
  r[LifeBarField::LevelMode] = 1;
  r[LifeBarField::Closing] = 0;
  r[LifeBarField::Shown] = 0;
}

}  // namespace lifesim
