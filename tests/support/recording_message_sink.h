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
  void ShowError(const std::string& text) override { errors.push_back(text); }
  void ShowInfo(const std::string& text) override { info.push_back(text); }
  void ShowWarning(const std::string& text) override { warnings.push_back(text); }
  // Also an error: the path goes to `missingFiles`, the text to `errors`.
  void ShowMissingFile(const std::string& path, const std::string& text) override {
    missingFiles.push_back(path);
    errors.push_back(text);
  }
  std::vector<std::string> fatal;
  std::vector<std::string> errors;
  std::vector<std::string> missingFiles;
  std::vector<std::string> info;
  std::vector<std::string> warnings;
};

}  // namespace zorbe_test
