#include "app/command_line.h"

namespace {

enum class Option { Version, New, Debug, Start };

struct OptionEntry {
  const char* name;
  Option option;
  bool takesValue;
};

constexpr OptionEntry kOptions[] = {
    {"--version", Option::Version, false},
    {"--new", Option::New, true},
    {"--debug", Option::Debug, false},
    {"--start", Option::Start, true},
};

const OptionEntry* FindOption(const std::string& name) {
  for (const OptionEntry& e : kOptions)
    if (name == e.name) return &e;
  return nullptr;
}

}  // namespace

bool ParseAuthorOptions(const std::vector<std::string>& arguments, AuthorOptions& out, std::string* error) {
  const auto fail = [error](const std::string& why) {
    if (error) *error = why;
    return false;
  };
  out = AuthorOptions();
  for (size_t i = 0; i < arguments.size(); ++i) {
    std::string name = arguments[i];
    std::string value;
    bool hasValue = false;
    if (const size_t eq = name.find('='); name.rfind("--", 0) == 0 && eq != std::string::npos) {
      value = name.substr(eq + 1);
      name = name.substr(0, eq);
      hasValue = true;
    }
    const OptionEntry* entry = FindOption(name);
    if (!entry) {
      out.engineArguments.push_back(arguments[i]);
      continue;
    }
    if (entry->takesValue && !hasValue) {
      if (i + 1 >= arguments.size()) return fail(name + " needs a value");
      value = arguments[++i];
      hasValue = true;
    }
    if (!entry->takesValue && hasValue) return fail(name + " takes no value");
    if (entry->takesValue && value.empty()) return fail(name + " needs a value");
    switch (entry->option) {
      case Option::Version: out.version = true; break;
      case Option::New:
        out.makeNewGame = true;
        out.newGameFolder = value;
        break;
      case Option::Debug: out.debug.enabled = true; break;
      case Option::Start: {
        out.debug.enabled = true;
        const size_t colon = value.rfind(':');
        out.debug.startFile = colon == std::string::npos ? value : value.substr(0, colon);
        out.debug.startLabel = colon == std::string::npos ? std::string() : value.substr(colon + 1);
        if (out.debug.startFile.empty() && out.debug.startLabel.empty()) return fail("--start needs FILE[:LABEL]");
        break;
      }
    }
  }
  if (out.makeNewGame && (out.version || out.debug.enabled || !out.engineArguments.empty()))
    return fail("--new FOLDER stands alone");
  return true;
}
