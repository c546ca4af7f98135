// An engine message sink that keeps every message instead of showing it.
// Header only: for the engine's tests.
#pragma once
#include <string>
#include <vector>

#include "engine/default_settings.h"

namespace zorbe_test {

class RecordingSink : public EngineMessageSink {
 public:
  void ShowFatal(const std::string& text) override { fatal.push_back(text); }
  void ShowInfo(const std::string& text) override { info.push_back(text); }
  void ShowWarning(const std::string& text) override { warnings.push_back(text); }
  std::vector<std::string> fatal;
  std::vector<std::string> info;
  std::vector<std::string> warnings;
};

}  // namespace zorbe_test
