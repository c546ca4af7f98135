// The program's presentation factory: the objects the interpreter creates
// and drives, from the scene presentation (message window, cursor,
// transitions, scene layers, menus, choices, meters and effects) to the
// system screens (backlog, save and load, settings, galleries, scene and
// medal lists) and, in LifeSimScenePresentation, the life-simulation panels.
// Objects not built yet are null, and the interpreter runs without them.
#pragma once
#include <string>
#include <utility>
#include <vector>

#include "script/lifesim_interfaces.h"
#include "script/presentation_interfaces.h"

class AdvScenePresentation : public AdvPresentationFactory {
 public:
  // `layoutPath`: the system settings file the message window reads.
  AdvScenePresentation() = default;
  explicit AdvScenePresentation(std::string layoutPath) : layoutPath_(std::move(layoutPath)) {}
  void SetLayoutPath(std::string layoutPath) { layoutPath_ = std::move(layoutPath); }

  AdvBacklog* CreateBacklog() override;
  AdvMessageWindow* CreateMessageWindow() override;
  // The menus of the definition file's menu layout (none without one).
  AdvSystemMenu* CreateSystemMenu(const std::string& layoutElement) override;
  Task* CreateEffectController() override;
  Task* CreateScreenCamera() override;
  Task* CreateMouseCursor(const std::string& file, int offsetX, int offsetY) override;
  Task* CreateTransition(const TransitionSetup& setup) override;
  AdvLayer* CreateLayer(const std::string& file, LayerMovieFlags movie) override;
  Task* CreateScreenFilter(int32_t token, const std::vector<float>& values) override;
  AdvChoiceButtons* CreateChoiceButtons() override;
  AdvRecordButtons* CreateRecordButtons() override;
  AdvChoicePanel* CreateChoicePanel(int x, int y, AdvChoicePanel::Backdrop backdrop,
                                    const std::string& baseFile) override;
  Task* CreateScrollComment(const std::string& textSjis, CRand& rand) override;
  // The save and load screen over the system settings file's layout.
  Task* CreateSaveLoadScreen(const std::string& mode) override;
  Task* CreateCloseTextWindow(const std::string& clickSound, const std::string& cancelSound) override;
  // Meters, glass mode, item screen, medal banner and staff roll
  // (app/presentation_effects.cpp).
  AdvVibeMeter* CreateVibeMeter(AdvScriptLink& link) override;
  AdvOtokogiMeter* CreateOtokogiMeter(AdvScriptLink& link) override;
  AdvGlass* CreateGlass(GameStateBlock& block) override;
  AdvItemScreen* CreateItemScreen(AdvScriptLink& link) override;
  Task* CreateItemNotice(int kind, int existing, const std::string& nameSjis) override;
  Task* CreateMedalBanner(int medal) override;
  AdvStaffRoll* CreateStaffRoll() override;
  // The settings screen over the definition file's configuration layout.
  Task* CreateSettingsScreen(const std::string& mode) override;
  // The galleries; the cgmode one over the system settings file's layout.
  Task* CreateModalGallery() override;
  AdvHeldScreen* CreateGalleryScreen() override;

  // The scene and medal lists over the system settings file's layout
  // (screens/scene_screen.h, screens/medal_screen.h).
  AdvHeldScreen* CreateSceneScreen(int returnLine) override;
  AdvHeldScreen* CreateMedalScreen() override;
  Task* CreateSceneReplayScreen(int returnLine) override;

 private:
  std::string layoutPath_;
};

// The program's presentation with the life-simulation panels.
class LifeSimScenePresentation : public AdvScenePresentation {
 public:
  using AdvScenePresentation::AdvScenePresentation;
  AdvLifeSimPanel* CreateLifeSimPanel(LifeSimPanelKind kind, GameStateBlock& block, int index) override;
  LifeSimScreenMaker* LifeSimScreens() override;
};
