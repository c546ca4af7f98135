/*
 * Keeps up to 16 clickable icons, whose file names and used flags live in the game-state block
 * while the loaded buttons live in the picker, and answers what red value a hidden picture has at
 * a point. Icon places are worked out afresh from the button sizes for each update and draw, so
 * clicks and pictures agree. A selection lasts until the next update, add or clear.
 */
#include "screens/lifesim_icons.h"
#include "screens/lifesim_layout.h"

#include <algorithm>
#include <cstring>

#include "engine/default_settings.h"

#include "engine/interfaces.h"
#include "engine/main.h"
#include "engine/startup.h"
#include "lib/base/player_text.h"
#include "lib/image/soft_image.h"

namespace {

// Cuts the text to size - 1 bytes and zeroes the rest, so the field ends in a zero and keeps no
// older bytes; size must be at least 1.
void CopyField(char* field, size_t size, const std::string& text) {
  const size_t n = std::min(text.size(), size - 1);
  std::memcpy(field, text.data(), n);
  std::memset(field + n, 0, size - n);
}
}  // namespace

std::array<IconPlace, 16> LayoutIcons(const std::array<int, 16>& widths, const std::array<int, 16>& heights,
                                      int screenWidth) {
  std::array<IconPlace, 16> out{};
  int x = 0, y = 0;
  for (size_t i = 0; i < 16; ++i) {
    if (widths[i] < 0) continue;
    out[i] = {x, y};
    x += widths[i];
    // The test comes after the step: at width 1280 the limit is 896, so icons 300 wide stand at 0,
    // 300 and 600, and the fourth starts a row lowered by the third's height.
    if (x > screenWidth - 384) {
      x = 0;
      y += heights[i];
    }
  }
  return out;
}

CIconSelect::CIconSelect(GameStateBlock& block) : AdvIconPicker(kPriority), block_(block) {
  Key = kTaskKey;
  Clear();
}

void CIconSelect::Clear() {
  for (IconSlotRecord& r : block_.IconSlots) r.Used = 0;
  selection_ = -1;
}

bool CIconSelect::AddIcon(int n, const std::string& picture, const std::string& name) {
  if (n < 0 || n > 15) {
    ShowErrorMessage(DaDor::PlayerText_Get(DaDor::PlayerText::IconRange, {"15"}));
    return false;
  }
  IconSlotRecord& r = block_.IconSlots[n];
  r.Used = 0;
  selection_ = -1;
  buttons_[static_cast<size_t>(n)].LoadImages(0, 0, 4, "Parts\\IconSelect\\over.wav", "Parts\\IconSelect\\click.wav",
                                              picture, name);
  r.Used = 1;
  CopyField(r.File1, sizeof r.File1, picture);
  CopyField(r.File2, sizeof r.File2, name);
  return true;
}

std::array<IconPlace, 16> CIconSelect::Places() const {
  std::array<int, 16> w{}, h{};
  for (size_t i = 0; i < 16; ++i) {
    w[i] = block_.IconSlots[i].Used ? buttons_[i].Width() : -1;
    h[i] = buttons_[i].Height();
  }
  return LayoutIcons(w, h, LifesimScreenWidth());
}

void CIconSelect::Update() {
  selection_ = -1;
  const std::array<IconPlace, 16> places = Places();
  const CInput* in = LifeSimInput();
  // There is no early exit: each used button gets its update, and the highest clicked index wins.
  for (size_t i = 0; i < 16; ++i)
    if (block_.IconSlots[i].Used && buttons_[i].Update(places[i].X, places[i].Y, in)) selection_ = static_cast<int>(i);
}

void CIconSelect::Draw() {
  const std::array<IconPlace, 16> places = Places();
  for (size_t i = 0; i < 16; ++i)
    if (block_.IconSlots[i].Used) buttons_[i].Draw(places[i].X, places[i].Y);
}

// ---- CClickMap ----

CClickMap::~CClickMap() {
  if (image_ != -1) DaDor::SoftImage_Delete(image_);
}

bool CClickMap::Load(int x, int y, const std::string& file) {
  // The old picture goes first, so after a failed load the map is empty and RedAt returns 0.
  if (image_ != -1) DaDor::SoftImage_Delete(image_);
  image_ = DaDor::SoftImage_LoadFile((DataPath + file).c_str());
  if (image_ == -1) return false;
  x_ = x;
  y_ = y;
  return true;
}

int CClickMap::RedAt(int x, int y) const {
  if (image_ == -1) return 0;
  int r = 0;
  if (DaDor::SoftImage_ReadColor(image_, x - x_, y - y_, &r, nullptr, nullptr, nullptr) != 0) return 0;
  return r;
}
