/*
 * Chooses which button of a screen the keys light, and passes that choice to the buttons
 * themselves. Each frame the owner hands over its entries; Update finds the one under the pointer,
 * lets the focus object weigh pointer against keys, and writes the result into each button. A lit
 * slot is an index into the entries, so their order has to stay the same between calls. PastTheEnd
 * and LightEnd use the same tests of use and place, which lets a paged screen carry the light from
 * one page to the next.
 */
#include "screens/lifesim_button.h"

#include <utility>

#include "adv/system_menu.h"
#include "engine/input.h"
#include "engine/main.h"
#include "screens/plain_button.h"

namespace {
const CInput* testInput = nullptr;
}

const CInput* LifeSimInput() { return testInput ? testInput : TheMain ? &TheMain->Input : nullptr; }
void SetLifeSimInput(const CInput* input) { testInput = input; }

LifeSimKeys::LifeSimKeys(std::string screen) : screen_(std::move(screen)) {
  // The screen opens over the game: the first arrow is its own.
  focus_.TakeKeys();
}

namespace {

bool LifeSimKeyUsable(const std::vector<LifeSimKeys::Entry>& entries, int i) {
  const LifeSimKeys::Entry& e = entries[static_cast<size_t>(i)];
  // The null test comes before the button is read. A button still in its delay, or with no size
  // yet, cannot be lit.
  return e.Usable && e.Button && e.Button->Active && !e.Button->Locked && e.Button->Delay == 0 &&
         e.Button->Width() > 0 && e.Button->Height() > 0;
}

ButtonFocus::Place LifeSimKeyPlace(const std::vector<LifeSimKeys::Entry>& entries, int i) {
  const LifeSimKeys::Entry& e = entries[static_cast<size_t>(i)];
  if (!e.Button) return ButtonFocus::Place{};
  return ButtonFocus::Place{static_cast<float>(e.Button->X + e.Button->OffsetX + e.OriginX),
                            static_cast<float>(e.Button->Y + e.Button->OffsetY + e.OriginY),
                            static_cast<float>(e.Button->Width()), static_cast<float>(e.Button->Height())};
}

}  // namespace

int LifeSimKeys::Update(const CInput& in, const std::vector<Entry>& entries) {
  const int count = static_cast<int>(entries.size());
  const auto usable = [&entries](int i) { return LifeSimKeyUsable(entries, i); };
  const auto where = [&entries](int i) { return LifeSimKeyPlace(entries, i); };
  int hovered = -1;
  for (int i = 0; i < count && hovered < 0; ++i) {
    if (!usable(i)) continue;
    const ButtonFocus::Place p = where(i);
    const float mx = static_cast<float>(in.MouseX), my = static_cast<float>(in.MouseY);
    // The edges themselves do not count, and the loop stops at the first match, so the lower slot
    // wins where buttons overlap.
    if (mx > p.X && mx < p.X + p.W && my > p.Y && my < p.Y + p.H) hovered = i;
  }
  focus_.Update(in, hovered, count, usable, ButtonFocus::Keys{true, true, false, where});
  const int f = focus_.Focus();
  // The focus may still name a slot whose button has since become unusable; nothing is lit then.
  lit_ = focus_.KeyMode() && f >= 0 && f < count && usable(f) ? f : -1;
  for (int i = 0; i < count; ++i)
    if (CPlainButton* b = entries[static_cast<size_t>(i)].Button) {
      b->ForcedHover = i == lit_;
      b->KeysLead = lit_ >= 0;
    }
  if (lit_ != traced_ && lit_ >= 0) TraceSystemScreen(screen_ + " lit " + std::to_string(lit_));
  // Stored even when it is -1, so lighting the same slot again later is traced again.
  traced_ = lit_;
  return lit_;
}

int LifeSimKeys::PastTheEnd(const CInput& in, const std::vector<Entry>& entries) const {
  // Right wins if both are pressed. The step is measured from the slot the last Update lit.
  const int dir = in.Pressed(INPUT_RIGHT) ? 1 : in.Pressed(INPUT_LEFT) ? -1 : 0;
  if (dir == 0 || lit_ < 0) return 0;
  const auto usable = [&entries](int i) { return LifeSimKeyUsable(entries, i); };
  const auto where = [&entries](int i) { return LifeSimKeyPlace(entries, i); };
  const int count = static_cast<int>(entries.size());
  return ButtonFocus::ReadingStep(lit_, dir, count, usable, where) < 0 ? dir : 0;
}

void LifeSimKeys::LightEnd(const std::vector<Entry>& entries, int dir) {
  const auto usable = [&entries](int i) { return LifeSimKeyUsable(entries, i); };
  const auto where = [&entries](int i) { return LifeSimKeyPlace(entries, i); };
  // Starting from -1 means from outside the list. Only the focus moves here; lit_ follows at the
  // next Update.
  focus_.SetFocus(ButtonFocus::ReadingStep(-1, dir, static_cast<int>(entries.size()), usable, where));
}
