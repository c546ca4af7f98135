// Starting other programs (no shell is ever involved) and opening web links.
#pragma once
#include <string>
#include <vector>

namespace platform {

// Starts `program` (a native path, or a name looked up in PATH) with `args`
// (argv[1..]) without waiting. Returns the process id, or -1.
int spawnProcess(const std::string& program, const std::vector<std::string>& args);
// Starts a program and waits for it; returns its exit status or -1.
int runProcess(const std::string& program, const std::vector<std::string>& args);

class UrlOpener {
 public:
  virtual ~UrlOpener() = default;
  virtual bool open(const std::string& url) = 0;
};
// Opens a link in the desktop's browser (xdg-open); tests install a recorder.
bool openUrl(const std::string& url);
void setUrlOpener(UrlOpener* opener);  // nullptr restores the real one

}  // namespace platform
