#include "lib/net/net.h"

#include <sys/stat.h>
#include <unistd.h>

#include <climits>

#include "platform/dialog.h"
#include "platform/fs.h"
#include "platform/net.h"
#include "platform/process.h"

namespace DaDor {

namespace {

NetProgramStarter& Starter() {
  static NetProgramStarter starter;
  return starter;
}

}  // namespace

int Net_ResolveIpv4(const std::string& host, uint32_t* address) {
  uint32_t a = 0;
  if (!platform::network().resolveIpv4(host, &a)) return -1;
  if (address) *address = a;
  return 0;
}

int Net_Connect(uint32_t address, int port, int timeoutMs) {
  if (port <= 0 || port > 65535) return -1;
  return platform::network().connect(address, static_cast<uint16_t>(port), timeoutMs);
}

int Net_Send(int connection, const void* data, size_t size, int timeoutMs) {
  if (connection < 0) return -1;
  return platform::network().sendAll(connection, data, size, timeoutMs) ? 0 : -1;
}

long Net_Receive(int connection, void* out, size_t size, int timeoutMs) {
  if (connection < 0 || size == 0) return -1;
  return platform::network().receive(connection, out, size, timeoutMs);
}

void Net_Close(int connection) {
  if (connection >= 0) platform::network().close(connection);
}

bool Net_AskYesNo(const std::string& titleSjis, const std::string& textSjis) {
  return platform::askYesNo(titleSjis, textSjis);
}

bool Net_StartProgram(const std::string& programSjis, const std::string& folderSjis) {
  if (Starter()) return Starter()(programSjis, folderSjis);
  const auto program = platform::toNativePath(programSjis);
  const auto folder = platform::toNativePath(folderSjis);
  if (!program || !folder || program->empty()) return false;
  std::string path = *program;
  // The child changes into the folder before the program is looked up: a
  // relative path is made absolute here.
  if (path[0] != '/') {
    char cwd[PATH_MAX];
    if (!::getcwd(cwd, sizeof cwd)) return false;
    path = std::string(cwd) + "/" + path;
  }
  // A downloaded program arrives without the execute bit.
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  if (!(st.st_mode & S_IXUSR) && ::chmod(path.c_str(), (st.st_mode & 07777) | S_IXUSR) != 0) return false;
  return platform::spawnProcessIn(path, {}, folder->empty() ? std::string(".") : *folder) > 0;
}

void Net_SetProgramStarter(NetProgramStarter starter) { Starter() = std::move(starter); }

}  // namespace DaDor
