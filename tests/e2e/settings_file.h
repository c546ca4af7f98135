// The player's settings file as the end-to-end tests read it: found
// anywhere below the run's home, one value of one section.
#pragma once
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>

namespace e2e {

// zorbe.ini below `home` ("" when there is none yet).
inline std::string ReadSettingsFile(const std::string& home) {
  std::error_code ec;
  for (const auto& e : std::filesystem::recursive_directory_iterator(home, ec))
    if (e.path().filename() == "zorbe.ini") {
      std::ifstream in(e.path());
      std::stringstream s;
      s << in.rdbuf();
      return s.str();
    }
  return "";
}

// The value of `key` in `section` (-1 when absent).
inline int IniValue(const std::string& ini, const std::string& section, const std::string& key) {
  const size_t at = ini.find("[" + section + "]");
  if (at == std::string::npos) return -1;
  const size_t end = ini.find("\n[", at + 1);
  const std::string body = ini.substr(at, end == std::string::npos ? std::string::npos : end - at);
  std::smatch m;
  if (!std::regex_search(body, m, std::regex("(^|\\n)" + key + "=(-?[0-9]+)"))) return -1;
  return std::stoi(m[2]);
}

}  // namespace e2e
