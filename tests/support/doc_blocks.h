// The fenced blocks of a document in the source tree (README.md,
// docs/authoring.md), so that a test can run the examples the docs show and
// the two cannot drift apart.
#pragma once
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace zorbe_test {

// The whole file below the source tree ("" when it cannot be read).
inline std::string SourceFile(const std::string& relative) {
  std::ifstream in(std::string(ZORBE_SOURCE_DIR) + "/" + relative, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The text's fenced blocks, in order.
inline std::vector<std::string> FencedBlocks(const std::string& text) {
  std::vector<std::string> blocks;
  const std::regex fence("```[a-z]*\n([\\s\\S]*?)```");
  for (std::sregex_iterator it(text.begin(), text.end(), fence), end; it != end; ++it) blocks.push_back((*it)[1]);
  return blocks;
}

// The first of the blocks that holds `marker` ("" when none does).
inline std::string FirstBlockWith(const std::vector<std::string>& blocks, const std::string& marker) {
  for (const std::string& b : blocks)
    if (b.find(marker) != std::string::npos) return b;
  return {};
}

}  // namespace zorbe_test
