// The life-simulation commands: money and repayment, items and their price
// states, the calendar date and its panels, and the 16 status bars. The
// values live in the game-state block (so every save keeps them); the panels
// only show them. Every command changes the state itself, so the values are
// final when the statement ends whether a panel is open or not.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <optional>
#include <span>
#include <string>

#include "engine/input.h"
#include "script/adv_script.h"
#include "script/lifesim_model.h"
#include "script/script_args.h"
#include "script/script_messages.h"

namespace {

// Repeated ITEM_PRICEUP stops at this factor: a stored 1.5e9 doubles to 3e9 and is brought back to
// 2e9. The value lies just under the largest 32-bit integer, 2147483647.
constexpr float kMaxPriceFactor = 2000000000.0f;

// Script value for a bar number: 0..15, else -1 (negatives included).
int BarIndex(int n) { return n >= 0 && n < lifesim::kLifeBarCount ? n : -1; }

// The name of a status bar command's value, as its table entry gives it.
const char* ValueName(int32_t token) {
  switch (token) {
    case TK_LIFEBAR_SETMAX: return "maximum";
    case TK_LIFEBAR_SETLEVEL: return "level";
    case TK_LIFEBAR_ADD:
    case TK_LIFEBAR_SUB: return "amount";
    case TK_LIFEBAR_LEVELMODE:
    case TK_LIFEBAR_SOUNDMODE: return "on";
    default: return "value";
  }
}

// The schedule's command groups, in the order SCHEDULE takes their counts.
constexpr const char* kScheduleGroups[] = {"study", "work", "reception", "rest", "lesson"};

}  // namespace

// The script variables are copies, so code that changes the date fields has to call this
// afterwards; DATE_SET and DATE_ADD do.
void CAdvScript::SetDateVariables() {
  SetVariable("_YEAR", block_->GameYear);
  SetVariable("_MONTH", block_->GameMonth);
  SetVariable("_DAY", block_->GameDay);
  SetVariable("_WEEK", block_->GameWeekday);
}

// Each row gives a token, its handler, the argument list and a help text. Many tokens share a
// handler that switches on the token, so a new row needs its own case there: without one it lands
// in the default branch, which in StmtMoney would read an amount and change the money. Rows marked
// as waits, such as TK_SCHEDULE2, are for codes that a handler puts in CurrentToken itself.
std::span<const CAdvScript::Command> CAdvScript::LifeSimCommands() {
  static constexpr Command kTable[] = {
      // ---- Money and items ----
      {TK_MONEY_OPEN, &CAdvScript::StmtMoney, "", "Shows the money panel"},
      {TK_MONEY_CLOSE, &CAdvScript::StmtMoney, "", "Hides the money panel"},
      {TK_MONEY_SET, &CAdvScript::StmtMoney, "money:int, repayment:int", "Sets the money and the repayment"},
      {TK_MONEY_ADD, &CAdvScript::StmtMoney, "amount:int", "Adds to the money (the panel counts up)"},
      {TK_MONEY_SUB, &CAdvScript::StmtMoney, "amount:int", "Takes from the money"},
      {TK_REPAYMENT_ADD, &CAdvScript::StmtMoney, "amount:int", "Adds to the repayment"},
      {TK_REPAYMENT_SUB, &CAdvScript::StmtMoney, "amount:int", "Takes from the repayment"},
      {TK_MINIMONEY_OPEN, &CAdvScript::StmtMoney, "", "Shows the small money panel"},
      {TK_MINIMONEY_CLOSE, &CAdvScript::StmtMoney, "", "Hides the small money panel"},
      {TK_MINIMONEY_ADD, &CAdvScript::StmtMoney, "amount:int", "Adds to the money on the small panel"},
      {TK_MINIMONEY_SUB, &CAdvScript::StmtMoney, "amount:int", "Takes from the money on the small panel"},
      {TK_MONEY, &CAdvScript::StmtPassOver, "", "No effect"},
      {TK_ITEM_SOLDOUT, &CAdvScript::StmtMoney, "item:int, soldout:int", "Marks a shop item sold out (0: for sale)"},
      {TK_ITEM_PRICEUP, &CAdvScript::StmtMoney, "item:int", "Doubles a shop item's price"},
      {TK_ITEM_GET, &CAdvScript::StmtMoney, "item:int", "Gives the player an item (_ITEM(item) := 1)"},
      {TK_ITEM_DELETE, &CAdvScript::StmtMoney, "item:int", "Takes an item from the player"},
      // ---- The date ----
      {TK_DATE_SET, &CAdvScript::StmtDate, "year:int, month:int, day:int", "Sets the game's date"},
      {TK_DATE_OPEN, &CAdvScript::StmtDate, "", "Shows the date panel"},
      {TK_DATE_CLOSE, &CAdvScript::StmtDate, "", "Hides the date panel"},
      {TK_DATE_ADD, &CAdvScript::StmtDate, "days:int", "Moves the date on by some days"},
      // ---- Status bars ----
      {TK_LIFEBAR_LOAD, &CAdvScript::StmtLifeBar, "bar:int, file:string", "Makes status bar 0..15 from a picture"},
      {TK_LIFEBAR_POSITION, &CAdvScript::StmtLifeBar, "bar:int, x:int, y:int", "Places a status bar"},
      {TK_LIFEBAR_SET, &CAdvScript::StmtLifeBar, "bar:int, value:int", "Sets a bar's value (the bar counts to it)"},
      {TK_LIFEBAR_SETAUTO, &CAdvScript::StmtLifeBar, "bar:int, value:int",
       "Moves a bar's value to a value within its range"},
      {TK_LIFEBAR_SETDIRECT, &CAdvScript::StmtLifeBar, "bar:int, value:int", "Sets a bar's value at once"},
      {TK_LIFEBAR_SETMAX, &CAdvScript::StmtLifeBar, "bar:int, maximum:int", "Sets a bar's maximum"},
      {TK_LIFEBAR_SETLEVEL, &CAdvScript::StmtLifeBar, "bar:int, level:int", "Sets a bar's level"},
      {TK_LIFEBAR_ADD, &CAdvScript::StmtLifeBar, "bar:int, amount:int", "Adds to a bar's value"},
      {TK_LIFEBAR_SUB, &CAdvScript::StmtLifeBar, "bar:int, amount:int", "Takes from a bar's value"},
      {TK_LIFEBAR_OPEN, &CAdvScript::StmtLifeBar, "bar:int", "Shows a status bar"},
      {TK_LIFEBAR_CLOSE, &CAdvScript::StmtLifeBar, "bar:int", "Hides a status bar"},
      {TK_LIFEBAR_LEVELMODE, &CAdvScript::StmtLifeBar, "bar:int, on:int", "Shows a bar's level (0: off)"},
      {TK_LIFEBAR_SOUNDMODE, &CAdvScript::StmtLifeBar, "bar:int, on:int", "Lets a bar sound as it counts (0: off)"},
      // ---- Calendars ----
      {TK_CALENDAR, &CAdvScript::StmtCalendar, "file:string, [x:int, y:int]",
       "Hangs a calendar page (an empty name takes it away)"},
      {TK_CALENDARTIME, &CAdvScript::StmtCalendar, "file:string, [x:int, y:int]",
       "Puts a date picture on the calendar page"},
      {TK_CALENDARSHOW, &CAdvScript::StmtCalendar, "", "Shows the calendar page"},
      {TK_CALENDARHIDE, &CAdvScript::StmtCalendar, "", "Hides the calendar page"},
      {TK_CALENDAR_OPEN, &CAdvScript::StmtCalendar, "", "Opens the month sheet"},
      {TK_CALENDAR_CLOSE, &CAdvScript::StmtCalendar, "", "Closes the month sheet"},
      {TK_CALENDAROFF, &CAdvScript::StmtPassOver, "", "No effect"},
      {TK_CALENDAR_SET, &CAdvScript::StmtPassOver, "", "No effect"},
      // ---- Screens that wait ----
      {TK_SCHEDULE, &CAdvScript::StmtLifeSimScreen, "study:int, work:int, reception:int, rest:int, lesson:int",
       "Opens the week's schedule and waits for it (_SCHEDULE_COMMAND(0..4))"},
      {TK_SCHEDULE2, &CAdvScript::StmtLifeSimScreen, "", "(wait of SCHEDULE)"},
      {TK_SHOPMODE_BUY, &CAdvScript::StmtLifeSimScreen, "", "Opens the shop to buy and waits (_ITEM, _ITEMNO, _PRICE)"},
      {TK_SHOPMODE_SELL, &CAdvScript::StmtLifeSimScreen, "", "Opens the shop to sell and waits"},
      {TK_SHOPMODE_SELL + 1, &CAdvScript::StmtLifeSimScreen, "", "(wait of the shop)"},
      {TK_ITEMMODE, &CAdvScript::StmtLifeSimScreen, "", "Opens the item list and waits"},
      {TK_ITEMMODE + 1, &CAdvScript::StmtLifeSimScreen, "", "(wait of the item list)"},
      {TK_SELECT_ICON_INIT, &CAdvScript::StmtLifeSimScreen, "", "Empties the icon picker"},
      {TK_SELECT_ICON_ADD, &CAdvScript::StmtLifeSimScreen, "slot:int, picture:string, over:string",
       "Adds an icon to the icon picker"},
      {TK_SELECT_MOUSECLICK, &CAdvScript::StmtLifeSimScreen, "[map:string, [x:int, y:int]]",
       "Waits for a click (_X, _Y, _COLOR of the map, _SELECT of the icon picker)"},
      {TK_SELECT_MOUSECLICK + 1, &CAdvScript::StmtLifeSimScreen, "", "(wait of SELECT_MOUSECLICK)"},
  };
  // The table is static, so the returned span stays valid after the call.
  return kTable;
}

namespace {

// Fills the caller's slot only when it is empty, so an existing panel is reused. The result is
// null when there is no presentation or the factory gives no panel, and callers must test it. The
// panel is made here but not opened.
AdvLifeSimPanel* MakePanel(AdvPresentationFactory* presentation, AdvLifeSimPanel*& slot, LifeSimPanelKind kind,
                           GameStateBlock& b, int index) {
  if (!slot && presentation) slot = presentation->CreateLifeSimPanel(kind, b, index);
  return slot;
}

// The slot is emptied after Close, so the next MakePanel builds a new panel instead of reusing the
// closing one.
void ClosePanel(AdvLifeSimPanel*& slot) {
  if (slot) slot->Close();
  slot = nullptr;
}

}  // namespace

// Arguments are read in the order of the a.Int calls, which must match the order in the command
// table. Commands without arguments leave through NextTokenExit, those with arguments through
// Exit::Poll.
CAdvScript::Exit CAdvScript::StmtMoney(int32_t token) {
  GameStateBlock& b = *block_;
  ScriptArgs a(*this, ArgSeparator::RequiredOrStop);
  switch (token) {
    case TK_MONEY_OPEN:
    case TK_MINIMONEY_OPEN: {
      const bool mini = token == TK_MINIMONEY_OPEN;
      // A reference to the member pointer, so that MakePanel stores the new panel in the member
      // itself.
      AdvLifeSimPanel*& slot = mini ? MiniMoneyPanel : MoneyPanel;
      // The open flag below is set even if no panel could be made; RestoreLifeSim goes by that
      // flag, not by the pointer.
      if (MakePanel(presentation_, slot, mini ? LifeSimPanelKind::MiniMoney : LifeSimPanelKind::Money, b, 0))
        slot->Open();
      (mini ? b.MiniMoneyOpen : b.MoneyPanelOpen) = 1;
      return NextTokenExit();
    }
    case TK_MONEY_CLOSE:
    case TK_MINIMONEY_CLOSE: {
      const bool mini = token == TK_MINIMONEY_CLOSE;
      ClosePanel(mini ? MiniMoneyPanel : MoneyPanel);
      (mini ? b.MiniMoneyOpen : b.MoneyPanelOpen) = 0;
      return NextTokenExit();
    }
    case TK_MONEY_SET: {
      const int money = a.Int("money");
      const int repayment = a.Int("repayment");
      // Both numbers are read before either is stored, so a bad second argument leaves the old
      // money and repayment in place.
      if (!a.Ok()) return Exit::Poll;
      b.Money = money;
      b.Repayment = repayment;
      SetVariable("_MONEY", b.Money);
      SetVariable("_REPLAYMENT", b.Repayment);
      return Exit::Poll;
    }
    case TK_ITEM_SOLDOUT: {
      const int id = a.Int("item");
      const int flag = a.Int("soldout");
      if (a.Ok()) lifesim::SetItemSoldOut(b, id, flag != 0);
      return Exit::Poll;
    }
    case TK_ITEM_PRICEUP: {
      const int id = a.Int("item");
      // Doubled in double precision and capped before it is stored.
      const double factor = std::min(2.0 * lifesim::ItemPriceFactor(b, id), double(kMaxPriceFactor));
      lifesim::SetItemPriceFactor(b, id, static_cast<float>(factor));
      return Exit::Poll;
    }
    case TK_ITEM_GET: {
      const int id = a.Int("item");
      lifesim::AddOwnedItem(b, id);
      // The element's name carries the item number, so item 12 gives "_ITEM(12)". The longest int
      // takes 11 characters, which makes 19 bytes with the terminator, well within 32.
      char name[32];
      std::snprintf(name, sizeof name, "_ITEM(%d)", id);
      SetVariable(name, 1);
      return Exit::Poll;
    }
    case TK_ITEM_DELETE: lifesim::RemoveOwnedItem(b, a.Int("item")); return Exit::Poll;
    default: {
      // MONEY_ADD / MONEY_SUB and the repayment and small-panel forms: the
      // state changes clamped; an open panel counts toward the new amount.
      int64_t n = a.Int("amount");
      // The amount is held in 64 bits so that negating -2147483648 cannot overflow.
      if (token == TK_MONEY_SUB || token == TK_MINIMONEY_SUB || token == TK_REPAYMENT_SUB) n = -n;
      const bool mini = token == TK_MINIMONEY_ADD || token == TK_MINIMONEY_SUB;
      const bool repayment = token == TK_REPAYMENT_ADD || token == TK_REPAYMENT_SUB;
      // Repayment commands have mini false, so their change shows on the main money panel.
      AdvLifeSimPanel* panel = mini ? MiniMoneyPanel : MoneyPanel;
      if (repayment)
        lifesim::AddRepayment(b, n);
      else
        lifesim::AddMoney(b, n);
      // The state is already changed at this point. The panel receives the signed amount asked
      // for, and an amount of 0 starts no count.
      if (panel && n != 0) panel->ShowChange(repayment ? kLifeSimRepayment : kLifeSimMoney, n);
      if (repayment)
        SetVariable("_REPAYMENT", b.Repayment);
      else
        SetVariable("_MONEY", b.Money);
      return Exit::Poll;
    }
  }
}

// The date lives in the state block; the panel, the scene title and the script variables all
// follow from it. That is why each change writes the block first and only then refreshes the panel
// and calls SetDateVariables.
CAdvScript::Exit CAdvScript::StmtDate(int32_t token) {
  GameStateBlock& b = *block_;
  switch (token) {
    case TK_DATE_SET: {
      ScriptArgs a(*this, ArgSeparator::RequiredOrStop);
      const int year = a.Int("year");
      const int month = a.Int("month");
      const int day = a.Int("day");
      // A date is taken whole or not at all: if one number is bad, the year, month and day all
      // stay as they were.
      if (!a.Ok()) return Exit::Poll;
      b.GameYear = year;
      b.GameMonth = month;
      b.GameDay = day;
      SetDateVariables();
      if (DatePanel) DatePanel->Refresh();
      return Exit::Poll;
    }
    case TK_DATE_OPEN: {
      if (MakePanel(presentation_, DatePanel, LifeSimPanelKind::Date, b, 0)) DatePanel->Open();
      b.CalendarOpen = 1;
      const lifesim::Date d = lifesim::StoredDate(b);
      // Two ints of up to 11 characters, two 2-byte characters and the terminator need 27 bytes at
      // most. April 12 gives the digits 4 and 12, each followed by its Shift-JIS character. The
      // hex escapes end at the percent sign and the closing quote; a hex digit placed right after
      // one would be read as part of it.
      char title[32];
      // "%d月%d日"
      std::snprintf(title, sizeof title, "%d\x8c\x8e%d\x93\xfa", d.Month, d.Day);
      CopyTextField(b.SceneTitle, sizeof b.SceneTitle, title);
      return NextTokenExit();
    }
    case TK_DATE_CLOSE:
      ClosePanel(DatePanel);
      b.CalendarOpen = 0;
      // The whole field is zeroed, not just its first byte, so nothing of the old title stays in
      // the state block.
      std::memset(b.SceneTitle, 0, sizeof b.SceneTitle);
      return NextTokenExit();
    default: {  // DATE_ADD
      ScriptArgs a(*this, ArgSeparator::RequiredOrStop);
      const int days = a.Int("days");
      // The panel is made while the block still holds the old date, and refreshed after the days
      // are added. It is not opened here and CalendarOpen is left alone, so DATE_ADD by itself
      // does not make RestoreLifeSim bring a date panel back.
      MakePanel(presentation_, DatePanel, LifeSimPanelKind::Date, b, 0);
      lifesim::AddDays(b, days);
      if (DatePanel) DatePanel->Refresh();
      if (MoneyPanel) MoneyPanel->Refresh();
      SetDateVariables();
      return Exit::Poll;
    }
  }
}

// Each bar has a byte record in the state block, reached through LifeBarBytes and the field
// offsets, and perhaps a panel in LifeBars. LIFEBAR_LOAD must come first: until it sets
// LifeBarMade, the other commands read their arguments and change nothing. The panel may be null,
// and the record is changed all the same.
CAdvScript::Exit CAdvScript::StmtLifeBar(int32_t token) {
  GameStateBlock& b = *block_;
  using F = lifesim::LifeBarField;
  ScriptArgs a(*this, ArgSeparator::RequiredOrStop);
  // A bad number such as 16 becomes -1 and is acted on only after the other arguments are read, so
  // the script's position stays right.
  const int n = BarIndex(a.Int("bar"));
  switch (token) {
    case TK_LIFEBAR_LOAD: {
      const std::optional<std::string> file = a.String("file", kMsgFileNameMissing);
      if (!file) return Exit::Poll;
      if (n >= 0) {
        // Loading over an existing bar deletes its panel at once. The slot must also be emptied,
        // because MakePanel would otherwise keep the old pointer.
        if (LifeBars[n]) DeleteTask(LifeBars[n]);
        LifeBars[n] = nullptr;
        // The reset comes before the file name and Loaded are written, so the new bar starts from
        // a reset record and these two fields are set on top of it.
        lifesim::ResetLifeBar(b, n);
        uint8_t* r = lifesim::LifeBarBytes(b, n);
        // The name is cut to the 128-byte field, terminator included.
        CopyTextField(reinterpret_cast<char*>(r + F::File), F::FileSize, file->c_str());
        r[F::Loaded] = 1;
        // Set whether or not a panel can be made, so the value commands also work on the record
        // alone.
        LifeBarMade[n] = true;
        MakePanel(presentation_, LifeBars[n], LifeSimPanelKind::LifeBar, b, n);
      }
      return Exit::Poll;
    }
    case TK_LIFEBAR_POSITION: {
      const int x = a.Int("x");
      const int y = a.Int("y");
      if (a.Ok() && n >= 0 && LifeBarMade[n]) {
        SetLe32(lifesim::LifeBarBytes(b, n), F::X, x);
        SetLe32(lifesim::LifeBarBytes(b, n), F::Y, y);
      }
      return Exit::Poll;
    }
    case TK_LIFEBAR_OPEN:
    case TK_LIFEBAR_CLOSE: {
      if (n < 0 || !LifeBarMade[n]) return Exit::Poll;
      uint8_t* r = lifesim::LifeBarBytes(b, n);
      if (token == TK_LIFEBAR_OPEN) {
        // Opening also works on a bar that is still closing: it clears Closing and opens the same
        // panel again. A bar already open is left as it is.
        if (!r[F::Shown] || r[F::Closing]) {
          r[F::Closing] = 0;
          r[F::Shown] = 1;
          // The maximum is limited first, because the value is then limited to that result. With a
          // maximum of 100, a value of 130 becomes 100 before the bar is shown.
          const int32_t m = std::min(GetLe32(r, F::Maximum), lifesim::kLifeBarMaxLimit);
          SetLe32(r, F::Maximum, m);
          SetLe32(r, F::Value, std::min(GetLe32(r, F::Value), m));
          if (LifeBars[n]) LifeBars[n]->Open();
        }
      } else if (r[F::Shown] && !r[F::Closing]) {
        // Shown stays 1 while Closing marks the bar as on its way out. Unlike the money and date
        // panels, the slot keeps its pointer, so a later LIFEBAR_OPEN can use the same panel.
        r[F::Closing] = 1;
        if (LifeBars[n]) LifeBars[n]->Close();
      }
      return Exit::Poll;
    }
    default: break;
  }
  // The value commands: bar, value.
  const int v = a.Int(ValueName(token));
  if (!a.Ok() || n < 0 || !LifeBarMade[n]) return Exit::Poll;
  uint8_t* r = lifesim::LifeBarBytes(b, n);
  // The maximum and value are read once, before any change; the cases and addValue below all work
  // from these old values.
  const int32_t maximum = GetLe32(r, F::Maximum);
  const int32_t value = GetLe32(r, F::Value);
  AdvLifeSimPanel* bar = LifeBars[n];
  // Shared by ADD, SUB and SETAUTO: it stores the clamped sum and lets the panel count by d. The
  // difference is 64 bits wide, so neither a negated int nor a difference of two ints can
  // overflow.
  const auto addValue = [&](int64_t d) {
    if (d == 0) return;
    SetLe32(r, F::Value, lifesim::AddClamped(value, d, maximum));
    if (bar) bar->ShowChange(kLifeSimBarValue, d);
  };
  switch (token) {
    case TK_LIFEBAR_SET:
    case TK_LIFEBAR_SETDIRECT:
      // Only the upper end is limited here: with a maximum of 100, 150 is stored as 100, while -5
      // is stored as -5.
      SetLe32(r, F::Value, std::min(v, maximum));
      // SET counts the shown value toward the new one; SETDIRECT jumps.
      if (bar && token == TK_LIFEBAR_SET)
        bar->ShowChange(kLifeSimBarCount, 0);
      else if (bar)
        bar->Refresh();
      break;
    // The target is limited first and then turned into a difference. With a maximum of 100 and a
    // value of 30, SETAUTO 150 aims at 100 and adds 70.
    case TK_LIFEBAR_SETAUTO: addValue(int64_t(std::min(std::max(v, 0), maximum)) - value); break;
    case TK_LIFEBAR_SETMAX: {
      const int32_t m = std::min(v, lifesim::kLifeBarMaxLimit);
      SetLe32(r, F::Maximum, m);
      // Lowering the maximum pulls the value down with it: a value of 80 under a new maximum of 50
      // becomes 50. Raising the maximum leaves the value alone.
      if (value > m) SetLe32(r, F::Value, m);
      if (bar) bar->Refresh();
      break;
    }
    case TK_LIFEBAR_SETLEVEL:
      SetLe32(r, F::Level, std::min(v, lifesim::kLifeBarLevelLimit));
      if (bar) bar->Refresh();
      break;
    case TK_LIFEBAR_ADD: addValue(v); break;
    case TK_LIFEBAR_SUB: addValue(-int64_t(v)); break;
    // Stored as 1 or 0, whatever non-zero number the script gives.
    case TK_LIFEBAR_LEVELMODE: r[F::LevelMode] = v != 0; break;
    default: r[F::SoundMode] = v != 0; break;  // LIFEBAR_SOUNDMODE
  }
  return Exit::Poll;
}

// ---------------------------------------------------------------------------
// Calendars, schedule, shop, icon picker and click map

namespace {
// Resume codes of the waits below (none of them is a keyword).
constexpr int32_t kResumeMouseClick = TK_SELECT_MOUSECLICK + 1;
constexpr int32_t kResumeShop = 4190;
constexpr int32_t kResumeItems = 4192;

// The layer under a click: the highest of 127 down to 1 (layer 0, the
// background, is never taken) that is in use and whose picture is opaque
// there; 0 when none is.
int LayerUnderPoint(CAdvScript& s, int x, int y) {
  // Searching from the top down means the first hit is the layer seen at that point. The pointer
  // and the Used flag are both tested before the picture is asked, since the two are kept in
  // different places.
  for (int n = CAdvScript::kLayerCount - 1; n >= 1; --n) {
    AdvLayer* layer = s.Layers[static_cast<size_t>(n)];
    if (layer && s.Block().LayerRecords[n].Used && layer->OpaqueAt(x, y)) return n;
  }
  return 0;
}
}  // namespace

// Deletes the screen objects at once instead of closing them, and leaves the state block
// untouched. RestoreLifeSim can therefore rebuild the panels from the block afterwards.
void CAdvScript::ClearLifeSim() {
  // Takes any task pointer type by reference, so the member is emptied together with the deletion
  // and no dangling pointer is left.
  auto drop = [](auto*& task) {
    if (task) DeleteTask(task);
    task = nullptr;
  };
  drop(MoneyPanel);
  drop(MiniMoneyPanel);
  drop(DatePanel);
  drop(CalendarPage);
  drop(Calendar);
  drop(Schedule);
  drop(IconPicker);
  for (AdvLifeSimPanel*& bar : LifeBars) drop(bar);
  LifeBarMade.fill(false);
  ClickMap.reset();
  // No member points to the shop or item list; it is found by its task key, here and in the wait
  // below.
  DeleteTasksByKey(kShopTaskKey);
}

// Calendar is the page hung by TK_CALENDAR; the month sheet is a separate object, held in
// CalendarPage.
void CAdvScript::ToggleCalendar() {
  if (Calendar) Calendar->ToggleVisible();
}

// Rebuilds panels, status bars and the calendar page from the flags and names in the state block.
// Slots already filled are kept, so to get fresh objects ClearLifeSim has to run first. The month
// sheet, schedule, shop and icon picker are not brought back here.
void CAdvScript::RestoreLifeSim() {
  GameStateBlock& b = *block_;
  auto reopen = [&](AdvLifeSimPanel*& slot, LifeSimPanelKind kind, uint8_t flag) {
    if (!flag || slot || !presentation_) return;
    slot = presentation_->CreateLifeSimPanel(kind, b, 0);
    if (slot) slot->Open();
  };
  reopen(MoneyPanel, LifeSimPanelKind::Money, b.MoneyPanelOpen);
  reopen(MiniMoneyPanel, LifeSimPanelKind::MiniMoney, b.MiniMoneyOpen);
  reopen(DatePanel, LifeSimPanelKind::Date, b.CalendarOpen);
  using F = lifesim::LifeBarField;
  for (int n = 0; n < lifesim::kLifeBarCount; ++n) {
    const uint8_t* r = lifesim::LifeBarBytes(b, n);
    if (!r[F::Loaded]) continue;
    // Follows the Loaded byte, not the panel, so the bar commands work again even without a
    // presentation.
    LifeBarMade[n] = true;
    if (!LifeBars[n] && presentation_) LifeBars[n] = presentation_->CreateLifeSimPanel(LifeSimPanelKind::LifeBar, b, n);
    // A bar stored while it was closing gets its panel back but stays hidden.
    if (LifeBars[n] && r[F::Shown] && !r[F::Closing]) LifeBars[n]->Open();
  }
  LifeSimScreenMaker* maker = presentation_ ? presentation_->LifeSimScreens() : nullptr;
  const std::string page(b.CalendarFile, TextFieldLength(b.CalendarFile, sizeof b.CalendarFile));
  // An empty file name in the block means that no page was hung. The date picture comes after the
  // page because it is set on the page object.
  if (maker && !page.empty() && !Calendar) {
    Calendar = maker->CreateCalendarPage(b.CalendarX, b.CalendarY, page);
    const std::string date(b.CalendarTimeFile, TextFieldLength(b.CalendarTimeFile, sizeof b.CalendarTimeFile));
    if (Calendar && !date.empty()) Calendar->SetDate(b.CalendarTimeA, b.CalendarTimeB, date);
  }
}

CAdvScript::Exit CAdvScript::StmtCalendar(int32_t token) {
  GameStateBlock& b = *block_;
  LifeSimScreenMaker* maker = presentation_ ? presentation_->LifeSimScreens() : nullptr;
  switch (token) {
    case TK_CALENDAR:
    case TK_CALENDARTIME: {
      // The numbers are looked for on the statement's line only; a missing
      // one counts as 0.
      ScriptArgs a(*this, ArgSeparator::Skipped);
      const std::optional<std::string> name = a.String("file");
      if (!name) return Exit::Poll;  // not a name: nothing
      const std::string& file = *name;
      // This holds for CALENDARTIME too: an empty date name takes away the whole page, not only
      // its date.
      if (file.empty()) {
        // An empty name removes the page and its records, so that a load
        // does not bring back a page the script took away.
        if (Calendar) Calendar->Close();
        Calendar = nullptr;
        std::memset(b.CalendarFile, 0, sizeof b.CalendarFile);
        std::memset(b.CalendarTimeFile, 0, sizeof b.CalendarTimeFile);
        return Exit::Poll;
      }
      const int x = a.IntOnLine("x");
      const int y = a.IntOnLine("y");
      if (token == TK_CALENDAR) {
        // A page being replaced is deleted at once, while one taken away by an empty name is
        // closed.
        if (Calendar) DeleteTask(Calendar);
        Calendar = maker ? maker->CreateCalendarPage(x, y, file) : nullptr;
        // Names longer than the field are cut (never half a character).
        CopyTextField(b.CalendarFile, sizeof b.CalendarFile, file.c_str());
        b.CalendarX = x;
        b.CalendarY = y;
        // A new page starts without a date.
        std::memset(b.CalendarTimeFile, 0, sizeof b.CalendarTimeFile);
      } else if (Calendar || (!maker && b.CalendarFile[0])) {
        // A date needs a page to sit on: either a live one or, when there is no screen maker, a
        // page name in the block. In the second case only the record is written.
        if (Calendar) Calendar->SetDate(x, y, file);
        CopyTextField(b.CalendarTimeFile, sizeof b.CalendarTimeFile, file.c_str());
        b.CalendarTimeA = x;
        b.CalendarTimeB = y;
      }
      return Exit::Poll;
    }
    // Showing and hiding act on the live page only; neither is written to the state block.
    case TK_CALENDARSHOW:
      if (Calendar) Calendar->Show();
      return NextTokenExit();
    case TK_CALENDARHIDE:
      if (Calendar) Calendar->Hide();
      return NextTokenExit();
    case TK_CALENDAR_OPEN:
      // A sheet still open sinks away first: forgotten while open, it would
      // stay on the screen for good.
      if (CalendarPage) CalendarPage->Close();
      // The sheet is built anew from the state block at each opening.
      CalendarPage = maker ? maker->CreateMonthSheet(b) : nullptr;
      if (CalendarPage) CalendarPage->Open();
      return NextTokenExit();
    default:  // CALENDAR_CLOSE
      if (CalendarPage) CalendarPage->Close();
      CalendarPage = nullptr;
      return NextTokenExit();
  }
}

// The waiting commands work in two steps. The first opens the screen and puts a resume code in
// CurrentToken; that code's case then returns Exit::Wait until the screen is finished, copies the
// results to script variables and lets the script go on. Without a maker no screen is made, and
// the schedule and shop waits end at once unless one is still up.
CAdvScript::Exit CAdvScript::StmtLifeSimScreen(int32_t token) {
  GameStateBlock& b = *block_;
  LifeSimScreenMaker* maker = presentation_ ? presentation_->LifeSimScreens() : nullptr;
  switch (token) {
    case TK_SCHEDULE: {
      SkipMode = false;
      if (!Schedule) {
        ScriptArgs a(*this, ArgSeparator::RequiredOrStop);
        std::array<int32_t, 5> counts{};
        for (size_t i = 0; i < counts.size(); ++i) counts[i] = a.Int(kScheduleGroups[i]);
        if (!a.Ok()) return Exit::Poll;
        Schedule = maker ? maker->CreateSchedule(b, counts) : nullptr;
        // The message window steps aside while the screen is up.
        if (Schedule) SuspendMessageWindow();
      }
      // Set even when no schedule could be made; the TK_SCHEDULE2 case then finds none and ends
      // the statement.
      CurrentToken = TK_SCHEDULE2;
      return Exit::Continue;
    }
    case TK_SCHEDULE2: {
      // Without a schedule there is nothing to wait for: the statement ends.
      if (Schedule && !Schedule->Done()) return Exit::Wait;
      if (Schedule) {
        // The choices are read from the state block, which the schedule was given when it was
        // made. The message window is resumed only in this branch, matching the suspend that was
        // done only when a schedule existed.
        for (int i = 0; i < 5; ++i) {
          char name[40];
          std::snprintf(name, sizeof name, "_SCHEDULE_COMMAND(%d)", i);
          SetVariable(name, b.ScheduleCommands[i]);
        }
        DeleteTask(Schedule);
        Schedule = nullptr;
        ResumeMessageWindow();
      }
      return NextTokenExit();
    }

    case TK_SHOPMODE_BUY:
    case TK_SHOPMODE_SELL:
    case TK_ITEMMODE: {
      const ShopMode mode = token == TK_SHOPMODE_BUY    ? ShopMode::Buy
                            : token == TK_SHOPMODE_SELL ? ShopMode::Sell
                                                        : ShopMode::Use;
      // The array starts as three zeros, so leaving the shop without a choice reports 0 for all
      // three.
      ShopChoice = std::make_shared<std::array<int32_t, 3>>();
      SetVariable("_ITEM", 0);
      SetVariable("_PRICE", 0);
      SetVariable("_ITEMNO", 0);
      // The callback holds its own share of the array, so it can still write to it after
      // ShopChoice is reset. The order id, number, price must match the indexes 0, 1 and 2 read
      // back in the resume case.
      std::shared_ptr<std::array<int32_t, 3>> choice = ShopChoice;
      if (maker && maker->CreateShop(b, mode, [choice](int32_t id, int32_t number, int32_t price) {
            *choice = {id, number, price};
          }))
        SuspendMessageWindow();
      CurrentToken = token == TK_ITEMMODE ? kResumeItems : kResumeShop;
      return Exit::Continue;
    }
    case kResumeShop:
    case kResumeItems: {
      // The screen counts as open for as long as a task with the shop's key exists.
      if (FindTaskByKey(kShopTaskKey)) return Exit::Wait;
      if (ShopChoice) {
        StopCurrentVoice();
        SetVariable("_ITEM", (*ShopChoice)[0]);
        SetVariable("_ITEMNO", (*ShopChoice)[1]);
        SetVariable("_PRICE", (*ShopChoice)[2]);
        ShopChoice.reset();
        ResumeMessageWindow();
      }
      return NextTokenExit();
    }

    case TK_SELECT_ICON_INIT:
      if (!IconPicker && maker) IconPicker = maker->CreateIconPicker(b);
      // The picker empties itself; without one, the slots in the state block are marked unused
      // directly.
      if (IconPicker)
        IconPicker->Clear();
      else
        for (IconSlotRecord& r : b.IconSlots) r.Used = 0;
      return NextTokenExit();
    case TK_SELECT_ICON_ADD: {
      ScriptArgs a(*this, ArgSeparator::RequiredOrStop);
      const int n = a.Int("slot");
      const std::optional<std::string> picture = a.String("picture", kMsgFileNameMissing);
      if (!picture) return Exit::Poll;
      const std::optional<std::string> name = a.String("over", kMsgFileNameMissing);
      if (!name) return Exit::Poll;
      // Makes the picker when needed, so icons can be added without SELECT_ICON_INIT before them.
      if (!IconPicker && maker) IconPicker = maker->CreateIconPicker(b);
      if (IconPicker) IconPicker->AddIcon(n, *picture, *name);
      return Exit::Poll;
    }
    case TK_SELECT_MOUSECLICK: {
      SkipMode = false;
      if (!ClickMap && maker) ClickMap.reset(maker->CreateClickMap());
      // The numbers are looked for on the statement's line only.
      ScriptArgs a(*this, ArgSeparator::Skipped);
      // The map is optional: without a name the statement still waits for a click, and no picture
      // is loaded.
      if (const std::optional<std::string> file = a.String("map")) {
        const int x = a.IntOnLine("x");
        const int y = a.IntOnLine("y");
        if (ClickMap) ClickMap->Load(x, y, *file);
      }
      // Saved after the arguments are read, because the resume code is about to overwrite
      // CurrentToken. The resume case puts it back when the click has come.
      ResumeToken = CurrentToken;
      CurrentToken = kResumeMouseClick;
      return Exit::Wait;
    }
    case kResumeMouseClick: {
      CInput* input = host_->Input();
      // A selection of -1 means that no icon is picked. Either a picked icon or the decide button
      // ends the wait.
      const bool picked = IconPicker && IconPicker->Selection() != -1;
      if (!picked && !(input && input->Pressed(INPUT_DECIDE))) return Exit::Wait;
      int32_t mx = 0, my = 0;
      host_->MousePosition(mx, my);
      SetVariable("_X", mx);
      SetVariable("_Y", my);
      SetVariable("_LAYER", LayerUnderPoint(*this, mx, my));
      // The colour is the map's red value at the mouse position, so it has to be read before the
      // map is released below. Without a map it is 0.
      SetVariable("_COLOR", ClickMap ? ClickMap->RedAt(mx, my) : 0);
      ClickMap.reset();
      // A click beside the icons gives -1 here. Without an icon picker, _SELECT keeps its earlier
      // value.
      if (IconPicker) SetVariable("_SELECT", IconPicker->Selection());
      host_->PollInput();
      CurrentToken = ResumeToken;
      return Exit::Poll;
    }
    default: return NextTokenExit();
  }
}
