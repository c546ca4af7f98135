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
    std::unique_ptr<CGameData> data = services_->ReadSlot(k);
    if (data) {
      const std::string thumbnail = services_->ThumbnailPath(k);
      if (!thumbnail.empty())
        controller_->AddStretchedSprite(baseX + IntAttribute(thumb, "x"), y + IntAttribute(thumb, "y"),
                                        IntAttribute(thumb, "width"), IntAttribute(thumb, "height"), thumbnail,
                                        /*dataFolder=*/false);
      const GameStateBlock& b = data->State();
      controller_->AddLabel(titleX, titleY, IntAttribute(title, "size"), kCardWhite,
                            label + data->GetSaveDate() + "\n" + CardField(b.SceneTitle, sizeof b.SceneTitle));
      controller_->AddWrappedLabel(baseX + IntAttribute(message, "x"), y + IntAttribute(message, "y"),
                                   IntAttribute(message, "width"), IntAttribute(message, "height"),
                                   IntAttribute(message, "size"), kBlack,
                                   CardField(b.MessageText, sizeof b.MessageText));
    } else {
      controller_->AddLabel(titleX, titleY, IntAttribute(title, "size"), kCardWhite, label);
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
