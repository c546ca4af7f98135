/*
 * Turns the item text into definitions, draws the shown ones as cards and runs the shop window,
 * six cards to a page. The window's constructor picks the listing, works out the page count and
 * builds the first page. From then on Update moves the slide, reads input and either turns the
 * page, which rebuilds the card buttons, or ends in Commit. Commit hands the choice to the sink
 * and starts the closing slide, at whose end the window deletes itself. Prices, flags and owned
 * ids are read from the shared game-state block, and the current page is written back to it.
 */
#include "screens/lifesim_shop.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "adv/system_menu.h"
#include "engine/cfile.h"
#include "engine/dot_math.h"
#include "engine/global_config.h"
#include "engine/main.h"
#include "engine/startup.h"
#include "lib/graphics/draw_state.h"
#include "lib/image/color_format.h"
#include "media_objects/text_object.h"
#include "screens/lifesim_layout.h"
#include "screens/lifesim_panels.h"
#include "script/lifesim_model.h"

namespace {

constexpr char kFace[] = "\x8c\xb9\x9d\xf3\x83\x89\x83\x65\x83\x7e\x83\x93";  // 源暎ラテミン
constexpr char kYen[] = "\x81\x8f";                                           // ￥
constexpr int32_t kPriceLimit = 999999999;

// A whole number of a field, or false.
bool ParseInt(const std::string& s, int32_t& out) {
  // An empty field needs its own test: strtoll would stop at the terminator at once and look like
  // a clean 0.
  if (s.empty()) return false;
  char* end = nullptr;
  const long long v = std::strtoll(s.c_str(), &end, 10);
  // Rejects trailing characters ("12a") and values outside 32 bits. A number too long even for
  // strtoll comes back as its limit, which this range test also refuses. `out` is written only on
  // success.
  if (*end != '\0' || v < INT32_MIN || v > INT32_MAX) return false;
  out = static_cast<int32_t>(v);
  return true;
}

}  // namespace

// Splits on bytes, which suits Shift-JIS because the second byte of a character is 0x40 or higher
// and so can't be a comma or a line feed. Duplicate ids are kept; the lookup by id later takes the
// first.
std::vector<ItemDefinition> ParseItemDefinitions(const std::string& text) {
  std::vector<ItemDefinition> out;
  size_t at = 0;
  while (at < text.size() && static_cast<int>(out.size()) < kItemDefinitionMax) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(at, end - at);
    at = end + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    std::array<std::string, 5> f;
    size_t p = 0;
    bool ok = true;
    // Each of the five leading fields must end in a comma, so a line without the comma before its
    // description is dropped. The description is whatever remains and may hold commas itself:
    // "7,500,0,3,Name,A, B" gives the description "A, B".
    for (std::string& field : f) {
      const size_t comma = line.find(',', p);
      if (comma == std::string::npos) {
        ok = false;
        break;
      }
      field = line.substr(p, comma - p);
      p = comma + 1;
    }
    ItemDefinition d;
    int32_t flags = 0;
    if (!ok || !ParseInt(f[0], d.Id) || !ParseInt(f[1], d.Price) || !ParseInt(f[2], d.Kind) || !ParseInt(f[3], flags) ||
        d.Id == 0)
      continue;
    // Keeps the three low bits, the ones the card draws as icons: 11 (binary 1011) becomes 3.
    d.Flags = static_cast<uint8_t>(flags & 7);
    d.Name = f[4];
    d.Description = line.substr(p);
    out.push_back(std::move(d));
  }
  return out;
}

std::vector<ItemDefinition> LoadItemDefinitions() {
  if (!FileExists(DataPath + kItemDefinitionFile)) return {};
  CFile file;
  if (file.Load(DataPath + kItemDefinitionFile, 1 << 20) != 0 || !file.Buffer) return {};
  return ParseItemDefinitions(std::string(reinterpret_cast<const char*>(file.Buffer), static_cast<size_t>(file.Size)));
}

// Buying and using scale by the factor and drop the fraction, so 333 at 1.5 is 499.5 and becomes
// 499. Selling ignores the factor.
int32_t ItemCardPrice(int32_t basePrice, float factor, bool selling) {
  double price =
      selling ? static_cast<double>(HalfDown(basePrice)) : std::trunc(static_cast<double>(basePrice) * factor);
  // Written as a negated test because NaN fails every comparison; `price < 0` would let it through
  // to the integer conversion, which is undefined for it.
  if (!(price >= 0)) price = 0;  // negative or not a number
  return static_cast<int32_t>(std::min(price, static_cast<double>(kPriceLimit)));
}

const char* ItemKindPicture(int32_t kind) {
  switch (kind) {
    case 0: return "Parts\\item\\item_recovery.png";
    case 1:
    case 2: return "Parts\\item\\item_training.png";
    case 4: return "Parts\\item\\item_sell.png";
    case 5: return "Parts\\item\\item_special.png";
    case 6: return "Parts\\item\\item_key.png";
    default: return "Parts\\item\\item_reception.png";
  }
}

int32_t CountOwnedItems(const GameStateBlock& block) {
  int32_t n = 0;
  for (int i = 0; i < lifesim::kOwnedItemCount; ++i) n += block.OwnedItems[i] != 0;
  return n;
}

// Id 0 would match a record whose ItemId is 0, so the card checks for a non-zero id beside this
// call.
uint8_t FindItemFlag(const GameStateBlock& block, int32_t id) {
  for (const ItemStateRecord& r : block.ItemStates)
    if (r.ItemId == id) return r.SoldOut;
  return 0;
}

// ---- CADVItem ----

CADVItem::CADVItem(const GameStateBlock& block, const ItemDefinition& item, ShopMode mode, bool draw) {
  // An item without a state record sells at its plain base price, hence the factor of 1.
  float factor = 1.0f;
  for (const ItemStateRecord& r : block.ItemStates)
    if (r.ItemId == item.Id && item.Id != 0) {
      factor = r.PriceFactor;
      break;
    }
  price_ = ItemCardPrice(item.Price, factor, mode == ShopMode::Sell);
  // What blocks a card depends on the listing: the flag blocks buying, with a sold-out mark, and
  // selling, without a mark; in use mode the flag is ignored and any kind but 0 is blocked.
  const bool flagged = FindItemFlag(block, item.Id) != 0 && item.Id != 0;
  if (mode == ShopMode::Buy && flagged) {
    mark_ = "Parts\\item\\soldout.png";
    selectable_ = false;
  } else if (mode == ShopMode::Sell && flagged) {
    selectable_ = false;
  } else if (mode == ShopMode::Use && item.Kind != 0) {
    mark_ = "Parts\\item\\notuse.png";
    selectable_ = false;
  }
  // Price and selectability are settled by now, so a click can be judged with draw = false without
  // loading a picture.
  if (!draw) return;
  kind_.Load(ItemKindPicture(item.Kind));
  // A kind picture with no size still gets a card of at least 1 by 1.
  card_.CreateScreen(std::max(kind_.Width(), 1), std::max(kind_.Height(), 1));
  // Everything drawn from here to the restore at the end lands on the card instead of the current
  // target. A return in between would leave later drawing going to the card.
  const int saved = DaDor::DrawState_GetTarget();
  DaDor::DrawState_SetTarget(card_.Graph());
  DrawPicture(0, 0, "");
  DrawText(225, 21, 16, 0x000000, 0x808080, item.Name);
  if (mode != ShopMode::Use) {
    DrawPicture(256, 104, "Parts\\item\\icon_price.png");
    const bool sell = mode == ShopMode::Sell;
    DrawText(262, 110, 16, sell ? 0x000080 : 0x000000, 0x9f9cf2, kYen + FormatInteger(price_));
  }
  DrawText(64, 56, 16, 0x000000, 0x9f9cf2, item.Description);
  if (item.Flags & 1) DrawPicture(100, 134, "Parts\\item\\icon_tolva.png");
  if (item.Flags & 2) DrawPicture(180, 134, "Parts\\item\\icon_surelo.png");
  if (item.Flags & 4) DrawPicture(260, 134, "Parts\\item\\icon_bepta.png");
  // The mark comes last so that it lies over the texts and icons. Selling sets no mark, so the
  // second position serves use mode only.
  if (!mark_.empty()) DrawPicture(mode == ShopMode::Buy ? 96 : 12, mode == ShopMode::Buy ? 24 : 107, mark_);
  DaDor::DrawState_SetTarget(saved);
}

// Without a file name the card's kind picture is drawn at the origin and x and y are ignored. A
// file that fails to load leaves its place unchanged.
void CADVItem::DrawPicture(int x, int y, const std::string& file) {
  if (file.empty()) {
    kind_.Draw(0, 0, 1.0f, 0);
    return;
  }
  CSurface picture;
  if (picture.Load(file)) picture.Draw(static_cast<float>(x), static_cast<float>(y), 1.0f, 0);
}

// A size outside 1..255 leaves the text object's own default. Colours are split byte by byte:
// 0x9f9cf2 gives 159, 156, 242.
void CADVItem::DrawText(int x, int y, int size, uint32_t colour, uint32_t shadow, const std::string& text) {
  if (text.empty()) return;
  CText t;
  t.faceName = kFace;
  if (size >= 1 && size <= 255) t.fontSize = size;
  t.colour = DaDor::ScreenColor_FromRgb(colour >> 16 & 255, colour >> 8 & 255, colour & 255);
  t.shadow = true;
  t.shadowColour = DaDor::ScreenColor_FromRgb(shadow >> 16 & 255, shadow >> 8 & 255, shadow & 255);
  t.SetupFont();
  t.SetText(text);
  t.DrawAll(static_cast<float>(x), static_cast<float>(y), 1.0f);
}

// ---- CShopWindow ----

CShopWindow::CShopWindow(GameStateBlock& block, ShopMode mode, ShopChoiceSink sink,
                         std::vector<ItemDefinition> definitions)
    : AdvLifeSimScreen(kPriority),
      block_(block),
      mode_(mode),
      sink_(std::move(sink)),
      items_def_(std::move(definitions)) {
  Key = kTaskKey;
  shown_.fill(-1);
  const char* over = "system\\Item\\over.wav";
  const char* click = "system\\Item\\click.wav";
  back_.LoadImages(544, 495, 0, over, click, "Parts\\Item\\back_game.png",
                   "\x83\x51\x81\x5b\x83\x80\x82\xc9\x96\xdf\x82\xe8\x82\xdc\x82\xb7\x81\x42");  // ゲームに戻ります。
  left_.LoadImages(187, 101, 2, over, click, "Parts\\Item\\button_left.png",
                   "\x83\x79\x81\x5b\x83\x57\x82\xf0\x8c\xb8\x82\xe7\x82\xb5\x82\xdc\x82\xb7");  // ページを減らします
  right_.LoadImages(324, 101, 2, over, click, "Parts\\Item\\button_right.png",
                    "\x83\x79\x81\x5b\x83\x57\x82\xf0\x91\x9d\x82\xe2\x82\xb5\x82\xdc\x82\xb7");  // ページを増やします
  pageFigure_.Load("Parts\\Item\\");
  countFigure_.Load("Parts\\Item\\");
  pageFigure_.x = 278;
  pageFigure_.y = 113;
  countFigure_.x = 302;
  countFigure_.y = 113;
  open_.Load("Parts\\item\\open.wav");
  close_.Load("Parts\\item\\close.wav");
  soldOut_.Load("Parts\\item\\soldout.wav");
  // The listing and its first page.
  int32_t count = 0;
  if (mode_ == ShopMode::Buy) {
    background_.Load("Parts\\item\\itemshop.png");
    // The remembered page may come from a damaged save: never below 0.
    const int32_t remembered = block_.ShopState[0];
    // The upper bound keeps later sums within 32 bits: the largest page, 357913940, times 6 plus
    // card 5 is 2147483645.
    page_ = std::clamp(remembered, 0, INT32_MAX / kPerPage - 1);
    for (const ItemDefinition& d : items_def_) count += d.Price != 0;
  } else {
    background_.Load("Parts\\item\\item.png");
    page_ = 0;
    count = CountOwnedItems(block_);
  }
  // Pages count from 0: 6 items give last page 0, 7 give 1. An empty list gives -1 / 6, which
  // truncates to 0, so the figures still read 1 of 1.
  lastPage_ = (count - 1) / kPerPage;
  if (lastPage_ < 0) lastPage_ = 0;
  open_.PlayOneShot(0);
  BuildPage();
  pageFigure_.SetValue(page_ + 1);
  countFigure_.SetValue(lastPage_ + 1);
  // Starts one full screen height above, out of view, until Update brings it down.
  slide_ = -LifesimScreenHeight();
}

CShopWindow::~CShopWindow() = default;

// An owned id without a definition falls back to the first definition; -1 is returned only when
// there are no definitions at all.
int32_t CShopWindow::DefinitionForOwned(int32_t id) const {
  for (size_t k = 0; k < items_def_.size(); ++k)
    if (items_def_[k].Id == id) return static_cast<int32_t>(k);
  return items_def_.empty() ? -1 : 0;
}

// Releases all six buttons before refilling from slot 0, so slots left over on a short page stay
// empty with -1 in shown_. Cards run left to right and wrap when the next would cross the right
// edge: with a 1280 screen and 480-wide cards they stand at x 170 and 680, then at 170 one row
// (170) lower.
void CShopWindow::BuildPage() {
  for (CPlainButton& b : items_) b.Release();
  shown_.fill(-1);
  int x = 170, y = 150;
  size_t next = 0;
  auto place = [&](int32_t def) {
    // Only cards that are shown are drawn; the others are never made.
    CADVItem card(block_, items_def_[static_cast<size_t>(def)], mode_);
    ++cardsBuilt_;
    CPlainButton& b = items_[next];
    b.LoadCopy(x, y, 2, "Parts\\Item\\over.wav", "Parts\\Item\\click.wav", card.Card(), "");
    shown_[next++] = def;
    x += 510;
    if (x > LifesimScreenWidth() - b.Width()) {
      x = 170;
      y += 170;
    }
  };
  // Widened before multiplying, so a remembered page far past the list just starts beyond its end
  // and builds no card.
  const int64_t first = static_cast<int64_t>(page_) * kPerPage;
  if (mode_ == ShopMode::Buy) {
    for (int64_t k = first; k < static_cast<int64_t>(items_def_.size()) && next < kPerPage; ++k) {
      const ItemDefinition& d = items_def_[static_cast<size_t>(k)];
      if (d.Price != 0 && d.Kind != 4) place(static_cast<int32_t>(k));
    }
  } else {
    const int64_t owned = CountOwnedItems(block_);
    for (int64_t k = first; k < owned && k < lifesim::kOwnedItemCount && next < kPerPage; ++k) {
      const int32_t id = block_.OwnedItems[k];
      if (id == 0) continue;
      const int32_t def = DefinitionForOwned(id);
      if (def >= 0) place(def);
    }
  }
}

// Wraps at both ends: with last page 2, left from 0 goes to 2 and right from 2 goes to 0.
void CShopWindow::TurnPage(int direction) {
  if (direction < 0)
    page_ = page_ <= 0 ? lastPage_ : page_ - 1;
  else
    page_ = page_ < lastPage_ ? page_ + 1 : 0;
  pageFigure_.SetValue(page_ + 1);
  BuildPage();
}

// Serves both choosing and leaving; the chosen fields tell them apart, being zero unless a card
// was accepted. The sink runs at once, while the shop is still on screen. State 1 keeps Update
// from reading input again, so it is called once per window.
void CShopWindow::Commit() {
  TraceSystemScreen("shop chose " + std::to_string(chosenId_));
  state_ = 1;
  close_.PlayOneShot(0);
  counter_ = 0;
  if (sink_) sink_(chosenId_, chosenNumber_, chosenPrice_);
}

void CShopWindow::Update() {
  counter_ = std::min(counter_ + 1, kFrames);
  const int64_t t = counter_, H = LifesimScreenHeight();
  // The rise speeds up by triangular numbers: 1, 3, 6 and so on up to 33 * 34 / 2 = 561, where the
  // offset is exactly -H. With H = 720, frame 10 gives 55 * 720 / 561, so -70.
  if (state_ == 1) {
    // Closing: the shop rises away and takes no more input.
    slide_ = static_cast<int32_t>(-(t * (t + 1) / 2) * H / 561);
    if (t == kFrames) DeleteTask(this);
    return;
  }
  // The drop is the mirror image, slowing down: steps of 33, 32 down to 1, again 561 in total, so
  // frame 33 lands on 0. With H = 720, frame 10 gives 285 and an offset of -355.
  const int64_t E = (67 - t) * t / 2;
  slide_ = static_cast<int32_t>(-H + E * H / 561);
  if (t == kFrames && !shownTraced_) {
    shownTraced_ = true;
    TraceSystemScreen("shop shown");
  }
  const CInput* in = LifeSimInput();
  if (in && in->Pressed(INPUT_CANCEL)) {
    Commit();
    return;
  }
  if (back_.Update(0, 0, in)) {
    Commit();
    return;
  }
  const int sy = slide_;
  // The arrows light the cards as the pointer does and Enter takes the lit
  // one; left past the page's first card and right past its last turn the
  // page, once a press (held, the input's repeat goes on).
  if (in) {
    std::vector<LifeSimKeys::Entry> cards;
    cards.reserve(kPerPage);
    for (int i = 0; i < kPerPage; ++i)
      cards.push_back({&items_[static_cast<size_t>(i)], 0, sy, shown_[static_cast<size_t>(i)] >= 0});
    if (const int dir = keys_.PastTheEnd(*in, cards)) {
      TurnPage(dir);
      keys_.LightEnd(cards, dir);
      // The return below skips the store at the end of Update, so the new page is stored here.
      block_.ShopState[0] = page_;
      return;
    }
    keys_.Update(*in, cards);
  }
  if (left_.Update(0, sy, in))
    TurnPage(-1);
  else if (right_.Update(0, sy, in))
    TurnPage(1);
  int clicked = -1;
  // No break on a hit: every card button must get its update each frame. If two report a click,
  // the later one wins.
  for (int i = 0; i < kPerPage; ++i)
    if (items_[static_cast<size_t>(i)].Update(0, sy, in)) clicked = i;
  if (clicked >= 0 && shown_[static_cast<size_t>(clicked)] >= 0) {
    const ItemDefinition& d = items_def_[static_cast<size_t>(shown_[static_cast<size_t>(clicked)])];
    // Judged afresh against the block as it is now, without drawing.
    const CADVItem card(block_, d, mode_, false);
    chosenId_ = d.Id;
    chosenPrice_ = card.Price();
    chosenNumber_ = page_ * kPerPage + clicked;
    if (card.Selectable()) {
      Commit();
    } else {
      soldOut_.PlayOneShot(0);
      // Back to zeros, or a later cancel would hand the refused item to the script.
      chosenId_ = chosenNumber_ = chosenPrice_ = 0;
    }
  }
  block_.ShopState[0] = page_;
}

void CShopWindow::Draw() {
  // Background and controls share the one offset set by Update, so the shop moves as a single
  // sheet. The background goes first because the rest lies on it.
  const int sy = slide_;
  background_.Draw(0, static_cast<float>(sy), 1.0f, 0);
  left_.Draw(0, sy);
  right_.Draw(0, sy);
  pageFigure_.Draw(0, slide_);
  countFigure_.Draw(0, slide_);
  for (CPlainButton& b : items_) b.Draw(0, sy);
  back_.Draw(0, sy);
}
