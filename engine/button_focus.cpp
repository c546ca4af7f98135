#include "engine/button_focus.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

#include "engine/input.h"

namespace {

// Every group in the order made, and the one the keys belong to.
std::vector<ButtonFocus*> g_groups;
ButtonFocus* g_owner = nullptr;
uint64_t g_updates = 0;  // updates of all groups so far

}  // namespace

ButtonFocus::ButtonFocus() { g_groups.push_back(this); }

ButtonFocus::~ButtonFocus() {
  g_groups.erase(std::remove(g_groups.begin(), g_groups.end(), this), g_groups.end());
  if (g_owner == this) g_owner = nullptr;
}

int ButtonFocus::Step(int from, int dir, int count, const std::function<bool(int)>& usable, bool wrap) {
  if (count <= 0 || (dir != 1 && dir != -1)) return -1;
  int i = from < 0 ? (dir > 0 ? -1 : count) : from;
  for (int n = 0; n < count; ++n) {
    i += dir;
    if (i < 0 || i >= count) {
      if (!wrap) return -1;
      i = i < 0 ? count - 1 : 0;
    }
    if (usable(i)) return i;
  }
  return -1;
}

int ButtonFocus::ReadingStep(int from, int dir, int count, const std::function<bool(int)>& usable,
                             const Places& where) {
  if (count <= 0 || (dir != 1 && dir != -1)) return -1;
  std::vector<int> slots;
  for (int i = 0; i < count; ++i)
    if (usable(i) || i == from) slots.push_back(i);
  // Top to bottom, then cut into rows and each row sorted left to right.
  std::stable_sort(slots.begin(), slots.end(), [&where](int a, int b) { return where(a).Y < where(b).Y; });
  for (size_t row = 0; row < slots.size();) {
    const Place first = where(slots[row]);
    size_t end = row + 1;
    while (end < slots.size() && where(slots[end]).Y < first.Y + first.H / 2) ++end;
    std::stable_sort(slots.begin() + static_cast<std::ptrdiff_t>(row), slots.begin() + static_cast<std::ptrdiff_t>(end),
                     [&where](int a, int b) { return where(a).X < where(b).X; });
    row = end;
  }
  const auto at = std::find(slots.begin(), slots.end(), from);
  if (at == slots.end()) {
    for (int k = 0; k < static_cast<int>(slots.size()); ++k) {
      const int i = slots[static_cast<size_t>(dir > 0 ? k : static_cast<int>(slots.size()) - 1 - k)];
      if (usable(i)) return i;
    }
    return -1;
  }
  for (auto it = at;;) {
    if (dir > 0) {
      if (++it == slots.end()) return -1;
    } else {
      if (it == slots.begin()) return -1;
      --it;
    }
    if (usable(*it)) return *it;
  }
}

int ButtonFocus::Toward(int from, Arrow arrow, int count, const std::function<bool(int)>& usable, const Places& where) {
  if (from < 0 || from >= count) return -1;
  const Place f = where(from);
  const bool across = arrow == Arrow::Left || arrow == Arrow::Right;
  const float sign = arrow == Arrow::Down || arrow == Arrow::Right ? 1.0f : -1.0f;
  struct Candidate {
    int slot;
    float along, aside, half;
  };
  std::vector<Candidate> candidates;
  for (int i = 0; i < count; ++i) {
    if (i == from || !usable(i)) continue;
    const Place c = where(i);
    const float dx = (c.X + c.W / 2) - (f.X + f.W / 2), dy = (c.Y + c.H / 2) - (f.Y + f.H / 2);
    const float along = sign * (across ? dx : dy), aside = std::abs(across ? dy : dx);
    if (along <= 0) continue;
    // Across, a button counts when it shares some of the height (a card's
    // delete button within the card's width is right of it); up and down,
    // when its middle lies past the edge (not a button level with it).
    if (across ? c.Y >= f.Y + f.H || f.Y >= c.Y + c.H : along <= f.H / 2) continue;
    candidates.push_back({i, along, aside, (across ? c.W : c.H) / 2});
  }
  if (candidates.empty() && across) {
    // None level with it: the nearest that way in the rows above and below,
    // within a narrow wedge (a button far up or down is no step across).
    for (int i = 0; i < count; ++i) {
      if (i == from || !usable(i)) continue;
      const Place c = where(i);
      const float along = sign * ((c.X + c.W / 2) - (f.X + f.W / 2));
      const float aside = std::abs((c.Y + c.H / 2) - (f.Y + f.H / 2));
      if (along > f.W / 2 && 2 * aside <= along) candidates.push_back({i, along, aside, c.W / 2});
    }
  }
  if (candidates.empty()) return -1;
  if (across) {
    // Level with it: the nearest, one further up or down weighing more.
    const auto best = std::min_element(candidates.begin(), candidates.end(), [](const auto& a, const auto& b) {
      return a.along + 2 * a.aside < b.along + 2 * b.aside;
    });
    return best->slot;
  }
  // Up and down go to the next row that way, however far aside its buttons
  // stand (a wide slider's row is not passed over for a narrow button further
  // down), and in it to the button nearest across.
  const auto nearest = std::min_element(candidates.begin(), candidates.end(),
                                        [](const auto& a, const auto& b) { return a.along < b.along; });
  const float rowEnd = nearest->along + nearest->half;
  int best = -1;
  float bestAside = 0, bestAlong = 0;
  for (const Candidate& c : candidates) {
    if (c.along > rowEnd) continue;
    if (best < 0 || c.aside < bestAside || (c.aside == bestAside && c.along < bestAlong)) {
      best = c.slot;
      bestAside = c.aside;
      bestAlong = c.along;
    }
  }
  return best;
}

int ButtonFocus::Next(int from, Arrow arrow, int count, const std::function<bool(int)>& usable, const Keys& keys) {
  const int dir = arrow == Arrow::Down || arrow == Arrow::Right ? 1 : -1;
  if (from < 0 && keys.Cancel >= 0 && keys.Cancel < count && usable(keys.Cancel)) {
    // Nothing lit: the cancel button is no place to start from.
    const Keys others(keys.Vertical, keys.Horizontal, keys.Wrap, keys.Where);
    const int next = Next(
        from, arrow, count, [&](int i) { return i != keys.Cancel && usable(i); }, others);
    if (next >= 0) return next;
  }
  if (!keys.Where) return Step(from, dir, count, usable, false);
  const int toward = Toward(from, arrow, count, usable, keys.Where);
  if (toward >= 0) return toward;
  // Nothing below (or above) a lit button: no step along its row.
  const bool vertical = arrow == Arrow::Down || arrow == Arrow::Up;
  if (vertical && from >= 0) return -1;
  return ReadingStep(from, dir, count, usable, keys.Where);
}

bool ButtonFocus::SeesLive(const ButtonFocus* other) const { return other->lastUpdate_ > previousUpdate_; }

bool ButtonFocus::PointerLights() const {
  return !g_owner || g_owner == this || !g_owner->keyMode_ || !SeesLive(g_owner);
}

bool ButtonFocus::HasKeys() const { return !g_owner || g_owner == this || !SeesLive(g_owner); }

ButtonFocus* ButtonFocus::NextGroup(int dir) const {
  const auto at = std::find(g_groups.begin(), g_groups.end(), this);
  if (at == g_groups.end()) return nullptr;
  const int n = static_cast<int>(g_groups.size());
  const int self = static_cast<int>(at - g_groups.begin());
  for (int k = 1; k < n; ++k) {
    ButtonFocus* other = g_groups[static_cast<size_t>(((self + dir * k) % n + n) % n)];
    if (SeesLive(other)) return other;
  }
  return nullptr;
}

void ButtonFocus::SetFocus(int slot) {
  focus_ = slot;
  keyMode_ = slot >= 0;
  // A group that lights a button of its own takes the keys with it: the
  // next arrow steps from that button.
  if (keyMode_) g_owner = this;
}

void ButtonFocus::TakeKeys() { g_owner = this; }

void ButtonFocus::Repair(int count, const std::function<bool(int)>& usable) {
  if (focus_ < 0 || (focus_ < count && usable(focus_))) return;
  int next = Step(focus_, -1, count, usable, false);
  if (next < 0) next = Step(focus_, 1, count, usable, false);
  focus_ = next;
  if (focus_ < 0) keyMode_ = false;
}

int ButtonFocus::Picked(const CInput& in) const {
  if (!in.IsConfirmPressed()) return -1;
  if (in.Pressed(INPUT_DECIDE) && (in.MouseButtons & 1)) return hovered_;
  return HasKeys() ? Lit() : -1;
}

bool ButtonFocus::Update(const CInput& in, int hovered, int count, const std::function<bool(int)>& usable,
                         const Keys& keys) {
  hovered_ = hovered;
  previousUpdate_ = lastUpdate_;
  lastUpdate_ = ++g_updates;
  Repair(count, usable);

  // The pointer: a move or a click of its own hands the light to it, and
  // the keys to the group it is over.
  const bool moved = !seenMouse_ || in.MouseX != lastX_ || in.MouseY != lastY_;
  const bool clicked = in.Pressed(INPUT_DECIDE) && (in.MouseButtons & 1) != 0;
  if (seenMouse_ && (moved || clicked)) {
    keyMode_ = false;
    focus_ = hovered >= 0 && usable(hovered) ? hovered : -1;
    if (focus_ >= 0) g_owner = this;
  }
  seenMouse_ = true;
  lastX_ = in.MouseX;
  lastY_ = in.MouseY;

  // Keys handed on by another group: its first (or last) button lights,
  // and the press that handed them on is not taken a second time.
  if (enterDir_ != 0) {
    const int next = Next(-1, enterDir_ > 0 ? Arrow::Down : Arrow::Up, count, usable, keys);
    enterDir_ = 0;
    ButtonFocus* giver = enteredFrom_;
    enteredFrom_ = nullptr;
    if (next >= 0) {
      SetFocus(next);
      return true;
    }
    if (giver && enteredFromSlot_ >= 0 && std::find(g_groups.begin(), g_groups.end(), giver) != g_groups.end()) {
      // Nothing here to light: the light stays where the press found it.
      giver->SetFocus(enteredFromSlot_);
      return false;
    }
  }

  int dir = 0;
  Arrow arrow = Arrow::Down;
  const auto press = [&](bool asked, int bit, Arrow a) {
    if (asked && in.Pressed(bit)) {
      arrow = a;
      dir = a == Arrow::Down || a == Arrow::Right ? 1 : -1;
    }
  };
  press(keys.Vertical, INPUT_DOWN, Arrow::Down);
  press(keys.Vertical, INPUT_UP, Arrow::Up);
  press(keys.Horizontal, INPUT_RIGHT, Arrow::Right);
  press(keys.Horizontal, INPUT_LEFT, Arrow::Left);
  if (dir == 0) return false;
  if (HasKeys() && g_owner != this) {
    // Nobody holds the keys: the first press goes to the first group made
    // that is running (a screen's own buttons before the ones it adds).
    for (ButtonFocus* group : g_groups)
      if (group == this || SeesLive(group)) {
        g_owner = group;
        break;
      }
  }
  if (g_owner != this) {
    keyMode_ = false;
    return false;
  }

  // A key steps from the lit button (the pointer's, when it was used
  // last); with none lit, down lights the first button and up the last.
  const int from = keyMode_ ? focus_ : (hovered >= 0 && usable(hovered) ? hovered : -1);
  int next = Next(from, arrow, count, usable, keys);
  if (next < 0) {
    // Past the end (or nothing here to light): the next group takes the
    // keys, else around or stay.
    if (ButtonFocus* other = NextGroup(dir)) {
      other->enterDir_ = dir;
      other->enteredFrom_ = this;
      other->enteredFromSlot_ = from;
      g_owner = other;
      keyMode_ = false;
      focus_ = -1;
      return true;
    }
    next = keys.Wrap && from >= 0 ? Next(-1, arrow, count, usable, keys) : from;
  }
  if (next < 0) return false;
  const bool changed = !keyMode_ || next != focus_;
  SetFocus(next);
  return changed;
}
