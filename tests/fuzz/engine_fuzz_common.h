// Shared by the engine's fuzz targets: a message sink that drops the boxes
// (thousands of rejected inputs would flood stderr).
#pragma once
#include <string>

#include "engine/default_settings.h"

namespace zorbe_test {

class SilentMessages final : public EngineMessageSink {
 public:
  SilentMessages() { SetEngineMessageSink(this); }
  ~SilentMessages() override { SetEngineMessageSink(nullptr); }
  void ShowFatal(const std::string&) override {}
  void ShowError(const std::string&) override {}
  void ShowInfo(const std::string&) override {}
};

}  // namespace zorbe_test
