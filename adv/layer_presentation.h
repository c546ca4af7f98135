// The presentation factory of the scene layers alone: it makes CAdvLayer
// tasks and nothing else (the other objects stay null, which the
// interpreter runs without). The program's interpreter uses it until a
// factory of every presentation object takes its place, which then makes
// its layers with NewAdvLayer.
#pragma once
#include <string>

#include "script/presentation_interfaces.h"

class LayerPresentationFactory : public AdvPresentationFactory {
 public:
  AdvBacklog* CreateBacklog() override { return nullptr; }
  AdvMessageWindow* CreateMessageWindow() override { return nullptr; }
  AdvSystemMenu* CreateSystemMenu(const std::string&) override { return nullptr; }
  Task* CreateEffectController() override { return nullptr; }
  Task* CreateScreenCamera() override { return nullptr; }
  Task* CreateMouseCursor(const std::string&, int, int) override { return nullptr; }
  AdvLayer* CreateLayer(bool loopFlag, bool alphaMovie, const std::string& file) override;
};
