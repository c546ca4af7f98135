// A link opener that records the links instead of starting a browser;
// installs itself while alive.
#pragma once
#include <string>
#include <vector>

#include "platform/process.h"

namespace zorbe_test {

class RecordingUrlOpener final : public platform::UrlOpener {
 public:
  explicit RecordingUrlOpener(bool install = true);
  ~RecordingUrlOpener() override;
  bool open(const std::string& url) override;

  void setResult(bool ok) { result_ = ok; }
  const std::vector<std::string>& urls() const { return urls_; }

 private:
  std::vector<std::string> urls_;
  bool result_ = true;
  bool installed_;
};

}  // namespace zorbe_test
