/*
 * Makes the objects the interpreter asks for and hands them out as interface pointers, keeping
 * none of them. The objects that read the system settings file get its path from layoutPath_, so
 * SetLayoutPath must run before they are made. A save and load mode, settings mode or panel kind
 * that is not accepted gives null, which callers have to allow for. The life-simulation screen
 * maker differs from the rest: it is one static object, lent out again on each call.
 */
#include "app/presentation_factory.h"

#include "adv/adv_layer.h"
#include "adv/choice_panel.h"
#include "adv/message_window.h"
#include "adv/mouse_cursor.h"
#include "adv/screen_camera.h"
#include "adv/screen_filter.h"
#include "adv/scroll_comment.h"
#include "adv/system_menu.h"
#include "adv/transition.h"
#include "media_objects/surface.h"
#include "screens/backlog_window.h"
#include "screens/close_text_window.h"
#include "screens/gallery_screen.h"
#include "screens/game_data_selector.h"
#include "screens/lifesim_bar.h"
#include "screens/lifesim_panels.h"
#include "screens/medal_screen.h"
#include "screens/record_choice_buttons.h"
#include "screens/scene_screen.h"
#include "screens/settings_screen.h"

AdvBacklog* AdvScenePresentation::CreateBacklog() { return new CBacklogWindow(layoutPath_); }

AdvMessageWindow* AdvScenePresentation::CreateMessageWindow() { return new CAdvText(layoutPath_); }

AdvSystemMenu* AdvScenePresentation::CreateSystemMenu(const std::string& layoutElement) {
  return NewSystemMenu(layoutElement, layoutPath_);
}

Task* AdvScenePresentation::CreateMouseCursor(const std::string& file, int offsetX, int offsetY) {
  return new CAdvGraphicMouseCursor(file, static_cast<float>(offsetX), static_cast<float>(offsetY));
}

Task* AdvScenePresentation::CreateScreenCamera() { return new CScreenCamera(); }

Task* AdvScenePresentation::CreateTransition(const TransitionSetup& setup) { return new CTransition(setup); }

AdvLayer* AdvScenePresentation::CreateLayer(const std::string& file, LayerMovieFlags movie) {
  return NewAdvLayer(file, movie);
}

Task* AdvScenePresentation::CreateScreenFilter(int32_t token, const std::vector<float>& values) {
  return NewScreenFilter(token, values);
}

AdvChoiceButtons* AdvScenePresentation::CreateChoiceButtons() { return new CChoiceButtonGroup(); }

AdvRecordButtons* AdvScenePresentation::CreateRecordButtons() { return new CRecordChoiceButtons(); }

AdvChoicePanel* AdvScenePresentation::CreateChoicePanel(int x, int y, AdvChoicePanel::Backdrop backdrop,
                                                        const std::string& baseFile) {
  return new CAdvSelect(x, y, backdrop, baseFile);
}

Task* AdvScenePresentation::CreateScrollComment(const std::string& textSjis, CRand& rand) {
  // The screen size is read here, when the comment is made, and passed in with the text.
  return new CScrollCommentText(textSjis, GameScreenWidth(), GameScreenHeight(), rand);
}
Task* AdvScenePresentation::CreateSaveLoadScreen(const std::string& mode) {
  // The match is exact and case-sensitive: "save" and "load" pass, while "Save" or an empty string
  // gives null before anything is allocated.
  if (mode != "save" && mode != "load") return nullptr;
  return new CGameDataSelector(mode, layoutPath_);
}

Task* AdvScenePresentation::CreateCloseTextWindow(const std::string& clickSound, const std::string& cancelSound) {
  return new CCloseTextWindow(nullptr, clickSound, cancelSound);
}

Task* AdvScenePresentation::CreateSettingsScreen(const std::string& mode) {
  // Only an empty mode is refused; other strings reach the screen unchecked, unlike the save and
  // load mode above.
  return mode.empty() ? nullptr : new CSetting2(CSetting2::Entry::First(), mode);
}

Task* AdvScenePresentation::CreateModalGallery() { return new CGallerySystem(); }

AdvHeldScreen* AdvScenePresentation::CreateGalleryScreen() { return new CGallerySystem2(); }

AdvHeldScreen* AdvScenePresentation::CreateSceneScreen(int returnLine) {
  return new CSceneSystem2(returnLine, layoutPath_);
}

AdvHeldScreen* AdvScenePresentation::CreateMedalScreen() { return new CMedalSystem(layoutPath_); }

Task* AdvScenePresentation::CreateSceneReplayScreen(int returnLine) { return new CSceneReplaySystem(returnLine); }

AdvLifeSimPanel* LifeSimScenePresentation::CreateLifeSimPanel(LifeSimPanelKind kind, GameStateBlock& block, int index) {
  // Both money kinds share CMoney and differ only in size, and `index` matters to LifeBar alone.
  // Without a default label, compilers can warn when a new kind has no case.
  switch (kind) {
    case LifeSimPanelKind::Date: return new CDate(block);
    case LifeSimPanelKind::Money: return new CMoney(block, CMoney::Size::Full);
    case LifeSimPanelKind::MiniMoney: return new CMoney(block, CMoney::Size::Mini);
    case LifeSimPanelKind::LifeBar: return new CLifeBar(block, index);
  }
  // Reached only by a kind that none of the cases names.
  return nullptr;
}

LifeSimScreenMaker* LifeSimScenePresentation::LifeSimScreens() {
  // Built on the first call and shared by all factories, so callers must not delete it. The
  // leading :: is needed because this method's own name hides the class of the same name.
  static ::LifeSimScreens maker;
  return &maker;
}
