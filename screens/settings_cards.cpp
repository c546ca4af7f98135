// The save and load cards of the settings screen: one column of the slots
// 0..100, each a picture with a click and a delete button and, for a used
// slot, its thumbnail, label, date, scene title and last message. Every
// card's buttons are there from the start (the keys walk them all); the
// pictures are one copy for all the cards, and a card's texts and thumbnail
// are made while it is in view.
#include <tinyxml.h>

#include <algorithm>
#include <memory>
#include <string>

#include "engine/game_data.h"
#include "engine/game_state.h"
#include "screens/button_controller.h"
#include "screens/settings_controls.h"
#include "screens/settings_screen.h"

using settings::IntAttribute;
using settings::TextAttribute;

namespace {

std::string CardField(const char* text, size_t size) {
  size_t n = 0;
  while (n < size && text[n]) ++n;
  return std::string(text, n);
}

constexpr int32_t kCardWhite = 0xFFFFFF;
constexpr int32_t kBlack = 0x000000;

// Where a card's texts must end, relative to the card: the delete button's
// left edge when the card has one, else the click area's right edge, less
// a little air.
int CardTextRight(const CSprite* clickPicture, const TiXmlElement* del) {
  constexpr int kAir = 8;
  if (del) return IntAttribute(del, "x") - kAir;
  return (clickPicture ? std::max(1, clickPicture->GetWidth()) : 0) - kAir;
}

// A card's click and delete buttons (slots 150 + 2k and 151 + 2k) placed
// on the card at (x, y); those of an empty card that takes no click are
// dimmed.
struct CardButtons {
  std::string click, clickOver, del, delOver;
  float clickX = 0, clickY = 0, delX = 0, delY = 0;
  void Add(CSpriteButtonCtrl& c, int slot, int x, int y, bool clickable, bool deletable) const {
    const int clickButton = CSetting2::kCardButtonBase + 2 * slot, deleteButton = clickButton + 1;
    c.AddButton(clickButton, click, clickOver, clickX, clickY, ButtonState::Enabled);
    c.AddButton(deleteButton, del, delOver, delX, delY, ButtonState::Enabled);
    c.SetButtonPosition(clickButton, x, y);
    c.SetButtonPosition(deleteButton, x, y);
    if (CButton* b = c.Button(clickButton); b && !clickable) b->Selectable = false;
    if (CButton* b = c.Button(deleteButton); b && !deletable) b->Selectable = false;
  }
};

// The numbers of a card's layout that its decorations take.
struct CardLayout {
  std::string picture;
  int thumbX = 0, thumbY = 0, thumbW = 0, thumbH = 0;
  int titleX = 0, titleY = 0, titleSize = 0;
  int messageX = 0, messageY = 0, messageLines = 1, messageSize = 0;
};

// What one card shows of its slot, read when the page is built.
struct CardFace {
  int slot = 0, x = 0, y = 0;
  int titleWidth = 0, messageWidth = 0;
  bool used = false;
  // The card's buttons come and go with the card (an empty card of the load
  // page, which the keys never light).
  bool buttonsInView = false;
  std::string title, message, thumbnail;
};

// A card's decorations: its picture, and for a used slot its thumbnail
// (read from the save folder, a host path), its label, date and scene title
// and its last message; an empty slot shows its label.
void MakeCard(CSpriteButtonCtrl& c, const CardLayout& l, const CardButtons& buttons, const CardFace& f) {
  if (f.buttonsInView) buttons.Add(c, f.slot, f.x, f.y, false, false);
  c.AddSprite(f.x, f.y, l.picture);
  const int titleX = f.x + l.titleX, titleY = f.y + l.titleY;
  if (!f.used) {
    c.AddBoxedLabel(titleX, titleY, f.titleWidth, 1, l.titleSize, kCardWhite, f.title, BoxFit::EachLine);
    return;
  }
  if (!f.thumbnail.empty())
    c.AddStretchedSprite(f.x + l.thumbX, f.y + l.thumbY, l.thumbW, l.thumbH, f.thumbnail, /*dataFolder=*/false);
  c.AddBoxedLabel(titleX, titleY, f.titleWidth, 2, l.titleSize, kCardWhite, f.title, BoxFit::EachLine);
  c.AddBoxedLabel(f.x + l.messageX, f.y + l.messageY, f.messageWidth, l.messageLines, l.messageSize, kBlack, f.message,
                  BoxFit::Wrap);
}

}  // namespace

bool CSetting2::BuildDataCards(const TiXmlDocument& doc, const std::string& mode) {
  const TiXmlElement* page = doc.FirstChildElement(mode.c_str());
  const TiXmlElement* card = page ? page->FirstChildElement("datacard") : nullptr;
  if (!card || !controller_) return false;
  const int baseX = IntAttribute(card, "basex"), baseY = IntAttribute(card, "basey");
  const int stepY = IntAttribute(card, "stepy");
  const std::string picture = TextAttribute(card, "file");
  const TiXmlElement* click = card->FirstChildElement("click");
  const TiXmlElement* del = card->FirstChildElement("delete");
  const TiXmlElement* thumb = card->FirstChildElement("thumbnail");
  const TiXmlElement* title = card->FirstChildElement("title");
  const TiXmlElement* message = card->FirstChildElement("message");
  // The card's picture and the buttons' pictures are one copy for all the
  // cards (the group shares them); a card's texts and thumbnail are made
  // while it is in view, and so are the buttons of an empty card on the
  // load page, which take no click and no key. The other cards' buttons are
  // there from the start: the keys walk them all.
  const std::shared_ptr<CSprite> cardPicture = controller_->Picture(picture);
  const int cardHeight = cardPicture ? std::max(1, cardPicture->GetHeight()) : 1;
  CardButtons buttons;
  buttons.click = TextAttribute(click, "file");
  buttons.clickOver = TextAttribute(click, "over");
  buttons.del = TextAttribute(del, "file");
  buttons.delOver = TextAttribute(del, "over");
  buttons.clickX = static_cast<float>(IntAttribute(click, "x"));
  buttons.clickY = static_cast<float>(IntAttribute(click, "y"));
  buttons.delX = static_cast<float>(IntAttribute(del, "x"));
  buttons.delY = static_cast<float>(IntAttribute(del, "y"));
  // The texts end short of the delete button, else of the click area.
  const int right = CardTextRight(controller_->Picture(buttons.click).get(), del);
  CardLayout layout;
  layout.picture = picture;
  layout.thumbX = IntAttribute(thumb, "x");
  layout.thumbY = IntAttribute(thumb, "y");
  layout.thumbW = IntAttribute(thumb, "width");
  layout.thumbH = IntAttribute(thumb, "height");
  layout.titleX = IntAttribute(title, "x");
  layout.titleY = IntAttribute(title, "y");
  layout.titleSize = IntAttribute(title, "size");
  layout.messageX = IntAttribute(message, "x");
  layout.messageY = IntAttribute(message, "y");
  layout.messageLines = std::max(1, IntAttribute(message, "height"));
  layout.messageSize = IntAttribute(message, "size");
  for (int k = 0; k < kCards; ++k) {
    const int y = baseY + k * stepY;
    // The content reaches past the card's picture as a decoration's does.
    controller_->ContentExtent = std::max(controller_->ContentExtent, y + cardHeight + 16);
    CardFace face;
    face.slot = k;
    face.x = baseX;
    face.y = y;
    face.titleWidth = right - layout.titleX;
    face.messageWidth = right - layout.messageX;
    const std::string label = CardLabel(k);
    if (std::unique_ptr<CGameData> data = services_->ReadSlot(k)) {
      face.used = true;
      face.thumbnail = services_->ThumbnailPath(k);
      const GameStateBlock& b = data->State();
      // The label and date on the first line, the scene title on the
      // second, each cut alone.
      face.title = label + data->GetSaveDate() + "\n" + CardField(b.SceneTitle, sizeof b.SceneTitle);
      face.message = CardField(b.MessageText, sizeof b.MessageText);
    } else {
      face.title = label;
    }
    // An empty card saves into its slot on the save page; nothing is there
    // to load or delete.
    face.buttonsInView = !face.used && mode == "loadconfig";
    if (!face.buttonsInView) buttons.Add(*controller_, k, baseX, y, true, face.used);
    controller_->AddRow(y, y + std::max(stepY, cardHeight),
                        [c = controller_, layout, buttons, face] { MakeCard(*c, layout, buttons, face); });
  }
  cardsBuilt_ = true;
  return true;
}

void CSetting2::ReloadPage() {
  if (!controller_) return;
  const std::string path = services_->SettingsLayoutPath();
  TiXmlDocument doc;
  if (!settings::LoadXml(path, doc)) {
    services_->ReportLayoutError(path);
    return;
  }
  const float scroll = controller_->ScrollY;
  controller_->ClearRows();
  BuildDataCards(doc, mode_);
  controller_->ScrollY = scroll;
  controller_->ShowRowsInView();
}

bool CSetting2::HandleCardClick(int selection) {
  if (selection < kCardButtonBase || selection >= kCardButtonBase + 2 * kCards) return false;
  const int k = (selection - kCardButtonBase) / 2;
  const bool isDelete = (selection - kCardButtonBase) % 2 == 1;
  int action = kNone;
  if (isDelete)
    action = OpenConfirmDialog("delete") ? kDelete : kNone;
  else if (savePage_)
    action = OpenConfirmDialog("save") ? kSave : kNone;
  else
    action = OpenConfirmDialog("load") ? kLoad : kNone;
  // No dialog could be put up: nothing waits for an answer.
  pending_ = action;
  pendingSlot_ = k;
  return true;
}
