// Starting other programs (no shell is ever involved) and opening web links.
#pragma once
#include <string>
#include <vector>

namespace platform {

// Starts `program` (a native path, or a name looked up in PATH) with `args`
// (argv[1..]) without waiting. Returns the process id, or -1. The child's
// exit is collected in the background, so nobody needs to wait for it.
int spawnProcess(const std::string& program, const std::vector<std::string>& args);
// The same, with `workDir` (a native path) as the child's current folder.
int spawnProcessIn(const std::string& program, const std::vector<std::string>& args, const std::string& workDir);
// Starts the program file open as `programFd` (not the name it was opened
// by: what runs is the file already checked through that descriptor) with
// the folder open as `workDirFd` as its current folder, `argv0` as its own
// name and no arguments, without waiting. The process id, or -1 with the
// reason in `why`.
int spawnOpenProgram(int programFd, int workDirFd, const std::string& argv0, std::string* why);
// Starts a program and waits for it; returns its exit status or -1.
int runProcess(const std::string& program, const std::vector<std::string>& args);

class UrlOpener {
 public:
  virtual ~UrlOpener() = default;
  virtual bool open(const std::string& url) = 0;
};
// Opens a link (Shift-JIS, as the engine holds it) in the desktop's browser
// (xdg-open); tests install a recorder.
// The real opener takes only http:// and https:// links, so that a link
// written in game data cannot start a program or open a local file.
bool openUrl(const std::string& url);
void setUrlOpener(UrlOpener* opener);  // nullptr restores the real one
UrlOpener& realUrlOpener();
bool isWebUrl(const std::string& url);  // http:// or https://, no control characters

}  // namespace platform
