// Reading and setting an environment variable, where "not set" is a value of
// its own (std::nullopt) that a test saves and puts back.
#pragma once
#include <stdlib.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace zorbe_test {

inline std::optional<std::string> GetEnv(const char* name) {
  const char* v = std::getenv(name);
  return v ? std::optional<std::string>(v) : std::nullopt;
}

inline void SetEnv(const char* name, const std::optional<std::string>& value) {
  if (value)
    ::setenv(name, value->c_str(), 1);
  else
    ::unsetenv(name);
}

}  // namespace zorbe_test
