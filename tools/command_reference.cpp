// command_reference: writes the scenario command reference (Markdown) from
// the interpreter's command tables, to the file named on the command line
// or to standard output.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>

#include "script/command_reference.h"

int main(int argc, char** argv) {
  if (argc > 2 || (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0))) {
    std::printf(
        "Usage: command_reference [FILE]\nWrites the scenario command reference (Markdown) to FILE, or to "
        "standard output.\n");
    return argc > 2 ? 2 : 0;
  }
  const std::string text = CommandReferenceMarkdown();
  if (argc < 2) {
    std::cout << text;
    return std::cout.good() ? 0 : 1;
  }
  std::ofstream file(argv[1], std::ios::binary | std::ios::trunc);
  file << text;
  file.close();
  if (!file) {
    std::fprintf(stderr, "command_reference: cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
