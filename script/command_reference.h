// The scenario command reference for game authors, written from the
// interpreter's own command tables: every command with its arguments, what
// it does and a one-line example. tools/command_reference writes it to
// docs/authoring/commands.md; a test compares the committed file with it.
#pragma once
#include <string>
#include <vector>

// The whole reference as Markdown (UTF-8, line feeds).
std::string CommandReferenceMarkdown();

// The one-line example of a command as the reference shows it ("" for a
// keyword that has none): written for what the command does, so that it runs
// in a game that has the files it names.
std::string CommandExample(const std::string& keyword);

// The names a scenario may write for a statement code (aliases included).
std::vector<std::string> CommandNames(int code);
