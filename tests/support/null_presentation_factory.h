// A presentation factory that makes nothing and a message window that does
// nothing: a test derives from them and overrides only what it watches.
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

// Every message is complete at once.
class NullMessageWindow : public AdvMessageWindow {
 public:
  explicit NullMessageWindow(float priority = 100) : AdvMessageWindow(priority) {}
  void Open() override {}
  void Close() override {}
  void HideByUser() override {}
  void Restore() override {}
  bool IsMessageComplete() override { return true; }
  void SetMessage(int32_t, const std::string&) override {}
  void RevealAll() override {}
  void ResetAutoWait() override {}
};
