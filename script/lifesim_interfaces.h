// The life-simulation screens the interpreter opens and waits on: the
// hanging calendar page of CALENDAR, the month sheet of CALENDAR_OPEN, the
// schedule screen, the item shop, the icon picker and the click map. The
// program's presentation makes them (AdvPresentationFactory::LifeSimScreens);
// without a maker the commands change the game state only and every wait
// ends at once.
#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include "engine/game_state.h"
#include "engine/task.h"

// The hanging calendar page (group key 56): drops in, swings, hides and
// shows again, flies up and deletes itself on Close.
class AdvCalendarPage : public Task {
 public:
  explicit AdvCalendarPage(float priority) : Task(priority) {}
  virtual void SetDate(int x, int y, const std::string& file) = 0;
  virtual void Show() = 0;
  virtual void Hide() = 0;
  // Starts the fly-out; a page already leaving or hidden is deleted at once.
  virtual void Close() = 0;
  virtual void ToggleVisible() = 0;
};

// A screen the interpreter waits on: the schedule (Done once OK's glide has
// ended) and the item shop (deletes itself when it has closed).
class AdvLifeSimScreen : public Task {
 public:
  explicit AdvLifeSimScreen(float priority) : Task(priority) {}
  virtual bool Done() const { return false; }
};

// What AdvLifeSimPanel::ShowChange names besides the money, repayment and
// bar value changes: a bar's value that counts toward its new value without
// a pop-up (LIFEBAR_SET).
constexpr int32_t kLifeSimBarCount = 3;

// The shop's three listings.
enum class ShopMode { Use = 0, Buy = 1, Sell = 2 };
// The shop's group key: the interpreter waits while a task of it lives.
constexpr int kShopTaskKey = 61;

// The icon picker (group key 56).
class AdvIconPicker : public Task {
 public:
  explicit AdvIconPicker(float priority) : Task(priority) {}
  virtual void Clear() = 0;
  // False (and nothing added) for n outside 0..15.
  virtual bool AddIcon(int n, const std::string& picture, const std::string& name) = 0;
  virtual int Selection() const = 0;  // -1: none
};

// The click map: a picture kept in memory whose dot under the mouse names
// the clicked region.
class AdvClickMap {
 public:
  virtual ~AdvClickMap() = default;
  virtual bool Load(int x, int y, const std::string& file) = 0;
  // The red of the map's dot under the game position; 0 with no map or
  // outside it.
  virtual int RedAt(int x, int y) const = 0;
};

// What a shop hands back when it commits: the chosen id, its number in the
// listing and its price (zeros when the player left without a choice).
using ShopChoiceSink = std::function<void(int32_t id, int32_t number, int32_t price)>;

class LifeSimScreenMaker {
 public:
  virtual ~LifeSimScreenMaker() = default;
  virtual AdvCalendarPage* CreateCalendarPage(int x, int y, const std::string& file) = 0;
  // CALENDAR_OPEN's month sheet: Open loads the month and rises, Close sinks.
  virtual class AdvLifeSimPanel* CreateMonthSheet(GameStateBlock& block) = 0;
  virtual AdvLifeSimScreen* CreateSchedule(GameStateBlock& block, const std::array<int32_t, 5>& counts) = 0;
  virtual AdvLifeSimScreen* CreateShop(GameStateBlock& block, ShopMode mode, ShopChoiceSink sink) = 0;
  virtual AdvIconPicker* CreateIconPicker(GameStateBlock& block) = 0;
  virtual AdvClickMap* CreateClickMap() = 0;
};
