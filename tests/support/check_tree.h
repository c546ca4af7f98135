// Runs one of the source checks of tools/ over a small tree made here: the
// files are written into a fresh temporary tree, the check runs over it, and
// its exit status and output come back.
#pragma once

#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/temp_dir.h"

namespace zorbe_test {

struct CheckRun {
  int status = -1;
  std::string output;
};

// Runs a shell command, its standard error with its output.
inline CheckRun RunCommand(const std::string& command) {
  CheckRun r;
  FILE* pipe = popen((command + " 2>&1").c_str(), "r");
  if (!pipe) return r;
  char buffer[512];
  while (std::fgets(buffer, sizeof buffer, pipe)) r.output += buffer;
  const int status = pclose(pipe);
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

inline CheckRun RunCheckOnTree(const char* script, const char* tag,
                               const std::vector<std::pair<std::string, std::string>>& files) {
  TempDir dir(tag);
  CheckRun r;
  if (!dir.ok()) return r;
  namespace fs = std::filesystem;
  for (const auto& [path, text] : files) {
    fs::create_directories((fs::path(dir.path()) / path).parent_path());
    dir.Write(path, text);
  }
  return RunCommand(std::string("python3 ") + script + " " + dir.path());
}

}  // namespace zorbe_test
