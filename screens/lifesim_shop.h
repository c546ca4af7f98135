// The item shop (CShopWindow): a paged list of item cards that drops in from
// the top for buying (the shop's stock), selling or using (the owned items).
// A card allowed in the current listing closes the shop and hands its id,
// number and price to the script; leaving (back button or cancel) hands back
// zeros. Each card is drawn once into a picture (CADVItem) from the item's
// definition and its state in the game-state block.
//
// The item definitions are the game's own list, read from
// "Parts\item\items.txt": one item a line, "id,price,kind,flags,name,
// description" (Shift-JIS; a line starting with '#' is a comment). Bad lines
// are passed over; at most 128 items are kept.
#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "media_objects/figure.h"
#include "media_objects/sound_objects.h"
#include "media_objects/surface.h"
#include "screens/lifesim_button.h"
#include "screens/plain_button.h"
#include "script/lifesim_interfaces.h"

struct ItemDefinition {
  int32_t Id = 0;
  std::string Name, Description;
  int32_t Price = 0;
  int32_t Kind = 0;  // 0 recovery, 1 and 2 training, 3 reception, 4 sell, 5 special, 6 key
  uint8_t Flags = 0;
};
constexpr int kItemDefinitionMax = 128;
constexpr char kItemDefinitionFile[] = "Parts\\item\\items.txt";
std::vector<ItemDefinition> ParseItemDefinitions(const std::string& text);
std::vector<ItemDefinition> LoadItemDefinitions();

// A card's price: half the base price when selling, else the base price
// times the factor; clamped to 0..999,999,999 before it becomes an integer.
int32_t ItemCardPrice(int32_t basePrice, float factor, bool selling);
// The kind picture of a kind.
const char* ItemKindPicture(int32_t kind);
// The number of non-zero entries of the owned list.
int32_t CountOwnedItems(const GameStateBlock& block);
// First item record with the id: its sold-out flag (0 when none).
uint8_t FindItemFlag(const GameStateBlock& block, int32_t id);

// One card: its picture and what it stands for.
class CADVItem {
 public:
  CADVItem(const GameStateBlock& block, const ItemDefinition& item, ShopMode mode, bool draw = true);
  virtual ~CADVItem() = default;
  int32_t Price() const { return price_; }
  bool Selectable() const { return selectable_; }
  const std::string& Mark() const { return mark_; }
  const CSurface& Card() const { return card_; }

 private:
  void DrawPicture(int x, int y, const std::string& file);
  // Colours 0xRRGGBB.
  void DrawText(int x, int y, int size, uint32_t colour, uint32_t shadow, const std::string& text);
  CSurface card_, kind_;
  int32_t price_ = 0;
  bool selectable_ = true;
  std::string mark_;
};

class CShopWindow : public AdvLifeSimScreen {
 public:
  static constexpr int kTaskKey = kShopTaskKey;
  static constexpr float kPriority = 3190;
  static constexpr int kPerPage = 6;
  static constexpr int kFrames = 33;
  CShopWindow(GameStateBlock& block, ShopMode mode, ShopChoiceSink sink,
              std::vector<ItemDefinition> definitions = LoadItemDefinitions());
  ~CShopWindow() override;
  void Update() override;
  void Draw() override;

  int32_t Page() const { return page_; }
  int32_t LastPage() const { return lastPage_; }
  int32_t Slide() const { return slide_; }
  bool Closing() const { return state_ == 1; }
  // The definition index each shown button stands for (-1: empty).
  const std::array<int32_t, kPerPage>& Shown() const { return shown_; }
  int32_t CardsBuilt() const { return cardsBuilt_; }
  const CPlainButton& ItemButton(int i) const { return items_[static_cast<size_t>(i)]; }
  const CPlainButton& BackButton() const { return back_; }
  const CPlainButton& LeftButton() const { return left_; }
  const CPlainButton& RightButton() const { return right_; }
  void TurnPage(int direction);
  // The card the keys lit (-1: none).
  int KeyLit() const { return keys_.Lit(); }

 private:
  void BuildPage();
  void Commit();
  int32_t DefinitionForOwned(int32_t id) const;
  GameStateBlock& block_;
  ShopMode mode_;
  ShopChoiceSink sink_;
  std::vector<ItemDefinition> items_def_;
  CSurface background_;
  std::array<CPlainButton, kPerPage> items_;
  std::array<int32_t, kPerPage> shown_{};
  CPlainButton back_, left_, right_;
  LifeSimKeys keys_{"shop"};  // slots: the cards 0..5
  CFigure pageFigure_, countFigure_;
  CSystemSound open_, close_, soldOut_;
  int32_t page_ = 0, lastPage_ = 0;
  int32_t chosenId_ = 0, chosenNumber_ = 0, chosenPrice_ = 0;
  int32_t state_ = 0;
  int32_t counter_ = 0;
  int32_t slide_ = 0;
  int32_t cardsBuilt_ = 0;
  bool shownTraced_ = false;
};
