// The life-simulation commands: money and repayment, items and their price
// states, the calendar date and its panels, and the 16 status bars. The
// values live in the game-state block (so every save keeps them); the panels
// only show them. Every command changes the state itself, so the values are
// final when the statement ends whether a panel is open or not.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "engine/input.h"
#include "script/adv_script.h"
#include "script/lifesim_model.h"
#include "script/script_messages.h"

namespace {

constexpr float kMaxPriceFactor = 2000000000.0f;

// Script value for a bar number: 0..15, else -1 (negatives included).
int BarIndex(int n) { return n >= 0 && n < lifesim::kLifeBarCount ? n : -1; }

}  // namespace

void CAdvScript::SetDateVariables() {
  SetVariable("_YEAR", block_->GameYear);
  SetVariable("_MONTH", block_->GameMonth);
  SetVariable("_DAY", block_->GameDay);
  SetVariable("_WEEK", block_->GameWeekday);
}

CAdvScript::Exit CAdvScript::StmtLifeSim(int32_t token) {
  GameStateBlock& b = *block_;
  // Reads one number argument (the reader stands on its first token).
  auto number = [this] { return TruncateToInt(EvalExpression()); };
  // After an argument: a comma is required before the next one.
  auto comma = [this] {
    if (CurrentToken != ',') {
      ReportError(kMsgMissingComma);
      return false;
    }
    GetToken();
    return true;
  };
  auto makePanel = [&](AdvLifeSimPanel*& slot, LifeSimPanelKind kind, int index) {
    if (!slot && presentation_) slot = presentation_->CreateLifeSimPanel(kind, b, index);
    return slot;
  };
  auto closePanel = [](AdvLifeSimPanel*& slot) {
    if (slot) slot->Close();
    slot = nullptr;
  };
  // MONEY_ADD / MONEY_SUB and the repayment and small-panel forms: the
  // state changes clamped; an open panel counts toward the new amount.
  auto changeAmount = [&](AdvLifeSimPanel* panel, bool repayment, int64_t n) {
    if (repayment)
      lifesim::AddRepayment(b, n);
    else
      lifesim::AddMoney(b, n);
    if (panel && n != 0) panel->ShowChange(repayment ? kLifeSimRepayment : kLifeSimMoney, n);
    if (repayment)
      SetVariable("_REPAYMENT", b.Repayment);
    else
      SetVariable("_MONEY", b.Money);
  };

  switch (token) {
    case TK_MONEY_OPEN:
    case TK_MINIMONEY_OPEN: {
      const bool mini = token == TK_MINIMONEY_OPEN;
      AdvLifeSimPanel*& slot = mini ? MiniMoneyPanel : MoneyPanel;
      if (makePanel(slot, mini ? LifeSimPanelKind::MiniMoney : LifeSimPanelKind::Money, 0)) slot->Open();
      (mini ? b.MiniMoneyOpen : b.MoneyPanelOpen) = 1;
      return NextTokenExit();
    }
    case TK_MONEY_CLOSE:
    case TK_MINIMONEY_CLOSE: {
      const bool mini = token == TK_MINIMONEY_CLOSE;
      closePanel(mini ? MiniMoneyPanel : MoneyPanel);
      (mini ? b.MiniMoneyOpen : b.MoneyPanelOpen) = 0;
      return NextTokenExit();
    }
    case TK_MONEY_SET: {
      GetToken();
      const int money = number();
      if (!comma()) return Exit::Poll;
      const int repayment = number();
      b.Money = money;
      b.Repayment = repayment;
      SetVariable("_MONEY", b.Money);
      SetVariable("_REPLAYMENT", b.Repayment);
      return Exit::Poll;
    }
    case TK_MONEY_ADD:
    case TK_MONEY_SUB:
    case TK_MINIMONEY_ADD:
    case TK_MINIMONEY_SUB:
    case TK_REPAYMENT_ADD:
    case TK_REPAYMENT_SUB: {
      GetToken();
      int64_t n = number();
      if (token == TK_MONEY_SUB || token == TK_MINIMONEY_SUB || token == TK_REPAYMENT_SUB) n = -n;
      const bool mini = token == TK_MINIMONEY_ADD || token == TK_MINIMONEY_SUB;
      const bool repayment = token == TK_REPAYMENT_ADD || token == TK_REPAYMENT_SUB;
      changeAmount(mini ? MiniMoneyPanel : MoneyPanel, repayment, n);
      return Exit::Poll;
    }

    case TK_ITEM_SOLDOUT: {
      GetToken();
      const int id = number();
      if (!comma()) return Exit::Poll;
      const int flag = number();
      lifesim::SetItemSoldOut(b, id, flag != 0);
      return Exit::Poll;
    }
    case TK_ITEM_PRICEUP: {
      GetToken();
      const int id = number();
      // Doubled in double precision and capped before it is stored.
      const double factor = std::min(2.0 * lifesim::ItemPriceFactor(b, id), double(kMaxPriceFactor));
      lifesim::SetItemPriceFactor(b, id, static_cast<float>(factor));
      return Exit::Poll;
    }
    case TK_ITEM_GET: {
      GetToken();
      const int id = number();
      lifesim::AddOwnedItem(b, id);
      char name[32];
      std::snprintf(name, sizeof name, "_ITEM(%d)", id);
      SetVariable(name, 1);
      return Exit::Poll;
    }
    case TK_ITEM_DELETE: {
      GetToken();
      lifesim::RemoveOwnedItem(b, number());
      return Exit::Poll;
    }

    case TK_DATE_SET: {
      GetToken();
      const int year = number();
      if (!comma()) return Exit::Poll;
      const int month = number();
      if (!comma()) return Exit::Poll;
      const int day = number();
      b.GameYear = year;
      b.GameMonth = month;
      b.GameDay = day;
      SetDateVariables();
      if (DatePanel) DatePanel->Refresh();
      return Exit::Poll;
    }
    case TK_DATE_OPEN: {
      if (makePanel(DatePanel, LifeSimPanelKind::Date, 0)) DatePanel->Open();
      b.CalendarOpen = 1;
      const lifesim::Date d = lifesim::StoredDate(b);
      char title[32];
      // "%d月%d日"
      std::snprintf(title, sizeof title, "%d\x8c\x8e%d\x93\xfa", d.Month, d.Day);
      CopyTextField(b.SceneTitle, sizeof b.SceneTitle, title);
      return NextTokenExit();
    }
    case TK_DATE_CLOSE:
      closePanel(DatePanel);
      b.CalendarOpen = 0;
      std::memset(b.SceneTitle, 0, sizeof b.SceneTitle);
      return NextTokenExit();
    case TK_DATE_ADD: {
      GetToken();
      const int days = number();
      makePanel(DatePanel, LifeSimPanelKind::Date, 0);
      lifesim::AddDays(b, days);
      if (DatePanel) DatePanel->Refresh();
      if (MoneyPanel) MoneyPanel->Refresh();
      SetDateVariables();
      return Exit::Poll;
    }

    case TK_LIFEBAR_LOAD: {
      GetToken();
      const int n = BarIndex(number());
      if (!comma()) return Exit::Poll;
      if (CurrentToken != TK_STRING) {
        ReportError(kMsgFileNameMissing);
        return Exit::Poll;
      }
      if (n >= 0) {
        if (LifeBars[n]) DeleteTask(LifeBars[n]);
        LifeBars[n] = nullptr;
        lifesim::ResetLifeBar(b, n);
        uint8_t* r = lifesim::LifeBarBytes(b, n);
        // The name is cut to the 128-byte field, terminator included.
        CopyTextField(reinterpret_cast<char*>(r + lifesim::LifeBarField::File), lifesim::LifeBarField::FileSize,
                      TokenText);
        r[lifesim::LifeBarField::Loaded] = 1;
        LifeBarMade[n] = true;
        makePanel(LifeBars[n], LifeSimPanelKind::LifeBar, n);
      }
      return NextTokenExit();
    }
    case TK_LIFEBAR_POSITION: {
      GetToken();
      const int n = BarIndex(number());
      if (!comma()) return Exit::Poll;
      const int x = number();
      if (!comma()) return Exit::Poll;
      const int y = number();
      if (n >= 0 && LifeBarMade[n]) {
        SetLe32(lifesim::LifeBarBytes(b, n), lifesim::LifeBarField::X, x);
        SetLe32(lifesim::LifeBarBytes(b, n), lifesim::LifeBarField::Y, y);
      }
      return Exit::Poll;
    }
    case TK_LIFEBAR_SET:
    case TK_LIFEBAR_SETDIRECT:
    case TK_LIFEBAR_SETAUTO:
    case TK_LIFEBAR_SETMAX:
    case TK_LIFEBAR_SETLEVEL:
    case TK_LIFEBAR_ADD:
    case TK_LIFEBAR_SUB:
    case TK_LIFEBAR_LEVELMODE:
    case TK_LIFEBAR_SOUNDMODE: {
      GetToken();
      const int n = BarIndex(number());
      if (!comma()) return Exit::Poll;
      const int v = number();
      if (n < 0 || !LifeBarMade[n]) return Exit::Poll;
      using F = lifesim::LifeBarField;
      uint8_t* r = lifesim::LifeBarBytes(b, n);
      const int32_t maximum = GetLe32(r, F::Maximum);
      const int32_t value = GetLe32(r, F::Value);
      AdvLifeSimPanel* bar = LifeBars[n];
      auto addValue = [&](int64_t d) {
        if (d == 0) return;
        SetLe32(r, F::Value, lifesim::AddClamped(value, d, maximum));
        if (bar) bar->ShowChange(kLifeSimBarValue, d);
      };
      switch (token) {
        case TK_LIFEBAR_SET:
        case TK_LIFEBAR_SETDIRECT:
          SetLe32(r, F::Value, std::min(v, maximum));
          // SET counts the shown value toward the new one; SETDIRECT jumps.
          if (bar && token == TK_LIFEBAR_SET)
            bar->ShowChange(kLifeSimBarCount, 0);
          else if (bar)
            bar->Refresh();
          break;
        case TK_LIFEBAR_SETAUTO: {
          const int32_t target = std::min(std::max(v, 0), maximum);
          addValue(int64_t(target) - value);
          break;
        }
        case TK_LIFEBAR_SETMAX: {
          const int32_t m = std::min(v, lifesim::kLifeBarMaxLimit);
          SetLe32(r, F::Maximum, m);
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
        case TK_LIFEBAR_LEVELMODE: r[F::LevelMode] = v != 0; break;
        case TK_LIFEBAR_SOUNDMODE: r[F::SoundMode] = v != 0; break;
      }
      return Exit::Poll;
    }
    case TK_LIFEBAR_OPEN:
    case TK_LIFEBAR_CLOSE: {
      GetToken();
      const int n = BarIndex(number());
      if (n < 0 || !LifeBarMade[n]) return Exit::Poll;
      using F = lifesim::LifeBarField;
      uint8_t* r = lifesim::LifeBarBytes(b, n);
      if (token == TK_LIFEBAR_OPEN) {
        if (!r[F::Shown] || r[F::Closing]) {
          r[F::Closing] = 0;
          r[F::Shown] = 1;
          const int32_t m = std::min(GetLe32(r, F::Maximum), lifesim::kLifeBarMaxLimit);
          SetLe32(r, F::Maximum, m);
          SetLe32(r, F::Value, std::min(GetLe32(r, F::Value), m));
          if (LifeBars[n]) LifeBars[n]->Open();
        }
      } else if (r[F::Shown] && !r[F::Closing]) {
        r[F::Closing] = 1;
        if (LifeBars[n]) LifeBars[n]->Close();
      }
      return Exit::Poll;
    }
    default: return NextTokenExit();
  }
}

// ---------------------------------------------------------------------------
// Calendars, schedule, shop, icon picker and click map

namespace {
// Resume codes of the waits below (none of them is a keyword).
constexpr int32_t kResumeMouseClick = TK_SELECT_MOUSECLICK + 1;
constexpr int32_t kResumeShop = 4190;
constexpr int32_t kResumeItems = 4192;
}  // namespace

void CAdvScript::ClearLifeSim() {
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
  DeleteTasksByKey(kShopTaskKey);
}

void CAdvScript::ToggleCalendar() {
  if (Calendar) Calendar->ToggleVisible();
}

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
    LifeBarMade[n] = true;
    if (!LifeBars[n] && presentation_) LifeBars[n] = presentation_->CreateLifeSimPanel(LifeSimPanelKind::LifeBar, b, n);
    if (LifeBars[n] && r[F::Shown] && !r[F::Closing]) LifeBars[n]->Open();
  }
  LifeSimScreenMaker* maker = presentation_ ? presentation_->LifeSimScreens() : nullptr;
  const std::string page(b.CalendarFile, TextFieldLength(b.CalendarFile, sizeof b.CalendarFile));
  if (maker && !page.empty() && !Calendar) {
    Calendar = maker->CreateCalendarPage(b.CalendarX, b.CalendarY, page);
    const std::string date(b.CalendarTimeFile, TextFieldLength(b.CalendarTimeFile, sizeof b.CalendarTimeFile));
    if (Calendar && !date.empty()) Calendar->SetDate(b.CalendarTimeA, b.CalendarTimeB, date);
  }
}

CAdvScript::Exit CAdvScript::StmtLifeSimScreen(int32_t token) {
  GameStateBlock& b = *block_;
  LifeSimScreenMaker* maker = presentation_ ? presentation_->LifeSimScreens() : nullptr;
  auto number = [this] { return TruncateToInt(EvalExpression()); };
  auto comma = [this] {
    if (CurrentToken != ',') {
      ReportError(kMsgMissingComma);
      return false;
    }
    GetToken();
    return true;
  };
  // The separator before a number is passed over unread; at the end of the
  // line a missing number counts as 0 and nothing past the line is read.
  auto nextNumber = [&] {
    if (CurrentToken == TK_LINE_END || CurrentToken == TK_EOF) return 0;
    GetToken();
    if (CurrentToken == TK_LINE_END || CurrentToken == TK_EOF) return 0;
    return number();
  };
  auto closeCalendar = [this] {
    if (Calendar) Calendar->Close();
    Calendar = nullptr;
  };

  switch (token) {
    case TK_CALENDAR:
    case TK_CALENDARTIME: {
      GetToken();
      if (CurrentToken != TK_STRING) return Exit::Poll;  // not a name: nothing
      const std::string file = TokenText;
      if (file.empty()) {
        // An empty name removes the page and its records, so that a load
        // does not bring back a page the script took away.
        closeCalendar();
        std::memset(b.CalendarFile, 0, sizeof b.CalendarFile);
        std::memset(b.CalendarTimeFile, 0, sizeof b.CalendarTimeFile);
        return NextTokenExit();
      }
      GetToken();
      const int x = nextNumber();
      const int y = nextNumber();
      if (token == TK_CALENDAR) {
        if (Calendar) DeleteTask(Calendar);
        Calendar = maker ? maker->CreateCalendarPage(x, y, file) : nullptr;
        // Names longer than the field are cut (never half a character).
        CopyTextField(b.CalendarFile, sizeof b.CalendarFile, file.c_str());
        b.CalendarX = x;
        b.CalendarY = y;
        // A new page starts without a date.
        std::memset(b.CalendarTimeFile, 0, sizeof b.CalendarTimeFile);
      } else if (Calendar || (!maker && b.CalendarFile[0])) {
        if (Calendar) Calendar->SetDate(x, y, file);
        CopyTextField(b.CalendarTimeFile, sizeof b.CalendarTimeFile, file.c_str());
        b.CalendarTimeA = x;
        b.CalendarTimeB = y;
      }
      return Exit::Poll;
    }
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
      CalendarPage = maker ? maker->CreateMonthSheet(b) : nullptr;
      if (CalendarPage) CalendarPage->Open();
      return NextTokenExit();
    case TK_CALENDAR_CLOSE:
      if (CalendarPage) CalendarPage->Close();
      CalendarPage = nullptr;
      return NextTokenExit();

    case TK_SCHEDULE: {
      SkipMode = false;
      if (!Schedule) {
        GetToken();
        std::array<int32_t, 5> counts{};
        for (size_t i = 0; i < counts.size(); ++i) {
          if (i > 0 && !comma()) return Exit::Poll;
          counts[i] = number();
        }
        Schedule = maker ? maker->CreateSchedule(b, counts) : nullptr;
        // The message window steps aside while the screen is up.
        if (Schedule) SuspendMessageWindow();
      }
      CurrentToken = TK_SCHEDULE2;
      return Exit::Continue;
    }
    case TK_SCHEDULE2: {
      // Without a schedule there is nothing to wait for: the statement ends.
      if (Schedule && !Schedule->Done()) return Exit::Wait;
      if (Schedule) {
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
      ShopChoice = std::make_shared<std::array<int32_t, 3>>();
      SetVariable("_ITEM", 0);
      SetVariable("_PRICE", 0);
      SetVariable("_ITEMNO", 0);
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
      if (IconPicker)
        IconPicker->Clear();
      else
        for (IconSlotRecord& r : b.IconSlots) r.Used = 0;
      return NextTokenExit();
    case TK_SELECT_ICON_ADD: {
      GetToken();
      const int n = number();
      if (!comma()) return Exit::Poll;
      if (CurrentToken != TK_STRING) {
        ReportError(kMsgFileNameMissing);
        return Exit::Poll;
      }
      const std::string picture = TokenText;
      GetToken();
      if (!comma()) return Exit::Poll;
      if (CurrentToken != TK_STRING) {
        ReportError(kMsgFileNameMissing);
        return Exit::Poll;
      }
      const std::string name = TokenText;
      if (!IconPicker && maker) IconPicker = maker->CreateIconPicker(b);
      if (IconPicker) IconPicker->AddIcon(n, picture, name);
      return NextTokenExit();
    }
    case TK_SELECT_MOUSECLICK: {
      SkipMode = false;
      if (!ClickMap && maker) ClickMap.reset(maker->CreateClickMap());
      GetToken();
      if (CurrentToken == TK_STRING) {
        const std::string file = TokenText;
        GetToken();
        const int x = nextNumber();
        const int y = nextNumber();
        if (ClickMap) ClickMap->Load(x, y, file);
      }
      ResumeToken = CurrentToken;
      CurrentToken = kResumeMouseClick;
      return Exit::Wait;
    }
    case kResumeMouseClick: {
      CInput* input = host_->Input();
      const bool picked = IconPicker && IconPicker->Selection() != -1;
      if (!picked && !(input && input->Pressed(INPUT_DECIDE))) return Exit::Wait;
      int32_t mx = 0, my = 0;
      host_->MousePosition(mx, my);
      SetVariable("_X", mx);
      SetVariable("_Y", my);
      SetVariable("_LAYER", -1);
      SetVariable("_COLOR", ClickMap ? ClickMap->RedAt(mx, my) : 0);
      ClickMap.reset();
      if (IconPicker) SetVariable("_SELECT", IconPicker->Selection());
      host_->PollInput();
      CurrentToken = ResumeToken;
      return Exit::Poll;
    }
    default: return NextTokenExit();
  }
}
