// The save and load cards of the settings screen: one column of the slots
// 0..100, each a picture with a click and a delete button and, for a used
// slot, its thumbnail, label, date, scene title and last message.
#include <tinyxml.h>

#include <algorithm>
#include <memory>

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
int CardTextRight(CSpriteButtonCtrl& controller, int clickButton, const TiXmlElement* del) {
  constexpr int kAir = 8;
  if (del) return IntAttribute(del, "x") - kAir;
  const CButton* c = controller.Button(clickButton);
  return (c ? c->GetImageWidth() : 0) - kAir;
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
  for (int k = 0; k < kCards; ++k) {
    const int y = baseY + k * stepY;
    const int clickButton = kCardButtonBase + 2 * k, deleteButton = clickButton + 1;
    controller_->AddButton(clickButton, TextAttribute(click, "file"), TextAttribute(click, "over"),
                           static_cast<float>(IntAttribute(click, "x")), static_cast<float>(IntAttribute(click, "y")),
                           ButtonState::Enabled);
    controller_->AddButton(deleteButton, TextAttribute(del, "file"), TextAttribute(del, "over"),
                           static_cast<float>(IntAttribute(del, "x")), static_cast<float>(IntAttribute(del, "y")),
                           ButtonState::Enabled);
    controller_->AddSprite(baseX, y, picture);
    controller_->ContentExtent = std::max(controller_->ContentExtent, y);
    controller_->SetButtonPosition(clickButton, baseX, y);
    controller_->SetButtonPosition(deleteButton, baseX, y);
    const std::string label = CardLabel(k);
    const int titleX = baseX + IntAttribute(title, "x"), titleY = y + IntAttribute(title, "y");
    // The texts end short of the delete button, else of the click area.
    const int right = CardTextRight(*controller_, clickButton, del);
    const int titleWidth = right - IntAttribute(title, "x");
    const int messageWidth = right - IntAttribute(message, "x");
    std::unique_ptr<CGameData> data = services_->ReadSlot(k);
    if (data) {
      const std::string thumbnail = services_->ThumbnailPath(k);
      if (!thumbnail.empty())
        controller_->AddStretchedSprite(baseX + IntAttribute(thumb, "x"), y + IntAttribute(thumb, "y"),
                                        IntAttribute(thumb, "width"), IntAttribute(thumb, "height"), thumbnail,
                                        /*dataFolder=*/false);
      const GameStateBlock& b = data->State();
      // The label and date on the first line, the scene title on the second,
      // each cut alone.
      controller_->AddBoxedLabel(titleX, titleY, titleWidth, 2, IntAttribute(title, "size"), kCardWhite,
                                 label + data->GetSaveDate() + "\n" + CardField(b.SceneTitle, sizeof b.SceneTitle),
                                 BoxFit::EachLine);
      controller_->AddBoxedLabel(baseX + IntAttribute(message, "x"), y + IntAttribute(message, "y"), messageWidth,
                                 std::max(1, IntAttribute(message, "height")), IntAttribute(message, "size"), kBlack,
                                 CardField(b.MessageText, sizeof b.MessageText), BoxFit::Wrap);
    } else {
      controller_->AddBoxedLabel(titleX, titleY, titleWidth, 1, IntAttribute(title, "size"), kCardWhite, label,
                                 BoxFit::EachLine);
      if (mode == "loadconfig")
        if (CButton* c = controller_->Button(clickButton)) c->Selectable = false;
      if (CButton* d = controller_->Button(deleteButton)) d->Selectable = false;
    }
  }
  cardsBuilt_ = true;
  return true;
}

void CSetting2::ReloadPage() {
  if (!controller_) return;
  controller_->ClearDecorations();
  const std::string path = services_->SettingsLayoutPath();
  TiXmlDocument doc;
  if (!settings::LoadXml(path, doc)) {
    services_->ReportLayoutError(path);
    return;
  }
  const float scroll = controller_->ScrollY;
  BuildDataCards(doc, mode_);
  controller_->ScrollY = scroll;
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
