/*
 * Keeps a bar's figures, fill and position in step with its record, which is read afresh on each
 * call, so the record must be changed before Open, ShowChange or Refresh is called. Those calls
 * hand the figures their new values. Update then compares the shown count with the previous
 * frame's to drive the ticks and the glow, and moves the slide. Draw turns the same count into the
 * fill's width and makes flashes while the glow lasts.
 */
#include "screens/lifesim_bar.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "engine/main.h"
#include "screens/lifesim_effects.h"
#include "screens/lifesim_layout.h"

namespace {
using F = lifesim::LifeBarField;

std::string RecordFile(const uint8_t* r) {
  const char* p = reinterpret_cast<const char*>(r + F::File);
  // The name sits in a field of fixed size, so the length is bounded in case no terminator is
  // found.
  return std::string(p, strnlen(p, F::FileSize));
}

// Sets a figure to v with no count.
void Jump(CFigure& f, int32_t v) {
  f.SetValue(v);
  // One call alone would start a count, as in Open; the repeat leaves no difference to count.
  f.SetValue(v);
}
}  // namespace

CLifeBar::CLifeBar(GameStateBlock& block, int n) : AdvLifeSimPanel(kPriority), block_(block), index_(n) {
  Key = kTaskKey;
  const std::string file = RecordFile(Record());
  if (!file.empty()) frame_.Load(file);
  fill_.Load("Parts\\lifebar\\status_bar.png");
  maximum_.Load("Parts\\figure\\gb\\");
  value_.Load("Parts\\figure\\gb\\");
  level_.Load("Parts\\figure\\q\\");
  maximum_.x = 280;
  maximum_.y = 10;
  value_.x = 200;
  value_.y = 10;
  level_.x = 140;
  level_.y = 3;
  tick_.Load("Parts\\lifebar\\po.wav");
  Refresh();
  // Taken after Refresh, so loading the first value is not seen by Update as a change.
  lastCount_ = ShownCount();
}

int32_t CLifeBar::ShownCount() const {
  // The remaining difference is cut toward 0 on its own: cutting the sum
  // would leave a count that ends a hair below its value one short forever.
  const float rest = value_.Remaining();
  const int64_t c = int64_t(value_.Value()) + (std::isfinite(rest) ? static_cast<int64_t>(rest) : 0);
  return static_cast<int32_t>(std::clamp<int64_t>(c, INT32_MIN, INT32_MAX));
}

int32_t CLifeBar::FillWidth(int32_t count, int32_t maximum, int32_t pictureWidth) {
  const float w = static_cast<float>(count) / static_cast<float>(maximum) * static_cast<float>(pictureWidth);
  // A maximum of 0 gives infinity or NaN and ends here. 50 of 200 on a picture 300 wide gives 75;
  // a count above the maximum gives more than the picture's width.
  if (!std::isfinite(w) || w <= 0.0f) return 0;
  return w >= static_cast<float>(INT32_MAX) ? INT32_MAX : static_cast<int32_t>(w);
}

bool CLifeBar::IsClosing() const { return Record()[F::Closing] != 0; }

void CLifeBar::Open() {
  slide_ = kStartSlide;
  Jump(maximum_, Field(F::Maximum));
  value_.SetValue(Field(F::Value));  // counts toward it
}

// 10 is the smallest start that grows: Update cuts to whole dots, so 9 * 1.1 = 9.9 would stay at
// 9. The direction comes from the record's closing byte.
void CLifeBar::Close() { slide_ = 10; }

void CLifeBar::ShowChange(int32_t which, int64_t delta) {
  if (which == kLifeSimBarCount) {
    value_.SetValue(Field(F::Value));
    return;
  }
  if (which != kLifeSimBarValue) return;
  value_.SetValue(Field(F::Value));
  const float x = static_cast<float>(Field(F::X) + 190), y = static_cast<float>(Field(F::Y));
  new CAdvAddScore(delta >= 0 ? kPopUpIncreaseDigits : kPopUpDecreaseDigits, delta, x, y);
}

void CLifeBar::Refresh() {
  Jump(maximum_, Field(F::Maximum));
  Jump(value_, Field(F::Value));
  Jump(level_, Field(F::Level));
}

void CLifeBar::Update() {
  uint8_t* r = Record();
  if (!r[F::Shown]) return;
  const int32_t c = ShownCount();
  if (c != lastCount_) {
    if (r[F::SoundMode]) {
      tick_.PlayOneShot(0);
      ++ticks_;
    }
    // A single changed frame gives 64, enough for eight frames of flashes at 8 a frame; steady
    // counting holds it at 128.
    glow_ = std::min(glow_ + 64, 128);
  } else {
    glow_ = std::max(glow_ - 8, 0);
  }
  lastCount_ = c;
  if (!r[F::Closing]) {
    slide_ = static_cast<int32_t>(slide_ / 1.1);
  } else {
    slide_ = static_cast<int32_t>(std::min(slide_ * 1.1, 1e9));
    if (slide_ > LifesimScreenWidth()) r[F::Shown] = 0;
  }
}

void CLifeBar::Draw() {
  const uint8_t* r = Record();
  if (!r[F::Shown]) return;
  const int32_t X = Field(F::X) + slide_, Y = Field(F::Y);
  frame_.Draw(static_cast<float>(X), static_cast<float>(Y), 1.0f, 0);
  maximum_.Draw(X, Y);
  value_.Draw(X, Y);
  if (r[F::LevelMode]) level_.Draw(X, Y);
  const int32_t w = FillWidth(ShownCount(), Field(F::Maximum), fill_.IsLoaded() ? fill_.Width() : 0);
  lastFill_ = w;
  if (w > 0 && fill_.IsLoaded()) {
    const SurfaceRect dst{X + 22, Y + 30, X + 22 + w, Y + 30 + fill_.Height()};
    fill_.DrawRect(1.0f, dst, nullptr, 0);
  }
  if (glow_ > 0)
    new CStarEffect(SmallFlashSprite(), 1.0f, -1.0f, 1.0f, static_cast<float>(X + 22 + w - 48),
                    static_cast<float>(Y + 30 - 48));
}
