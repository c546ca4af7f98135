// A presentation factory that makes nothing: a test derives from it and
// overrides only the objects it watches.
#pragma once
#include <string>

#include "script/presentation_interfaces.h"

class NullPresentationFactory : public AdvPresentationFactory {
 public:
  AdvBacklog* CreateBacklog() override { return nullptr; }
  AdvMessageWindow* CreateMessageWindow() override { return nullptr; }
  AdvSystemMenu* CreateSystemMenu(const std::string&) override { return nullptr; }
  Task* CreateEffectController() override { return nullptr; }
  Task* CreateScreenCamera() override { return nullptr; }
  Task* CreateMouseCursor(const std::string&, int, int) override { return nullptr; }
};
