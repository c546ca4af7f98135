// The scenario command reference for game authors, written from the
// interpreter's own command tables: every command with its arguments, what
// it does and a one-line example. tools/command_reference writes it to
// docs/authoring/commands.md; a test compares the committed file with it.
#pragma once
#include <string>
#include <vector>

// The whole reference as Markdown (UTF-8, line feeds).
std::string CommandReferenceMarkdown();

// A one-line example of a command written from its argument signature:
// the keyword followed by a plausible value for each argument that may not
// be left out. `family` picks the kind of file a file argument names.
std::string CommandExample(const std::string& keyword, const std::string& args, const std::string& family);

// The names a scenario may write for a statement code (aliases included).
std::vector<std::string> CommandNames(int code);
