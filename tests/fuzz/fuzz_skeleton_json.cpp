// Fuzz target: the skeleton runtime's JSON parser over arbitrary bytes (no
// terminating zero byte), with lookups and the error text of a failure.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "media_objects/skeleton/json.h"

namespace {

// Walks the tree the way the skeleton reader does: members by name, values
// through the accessors.
void Walk(const skel::Json* node, int depth) {
  for (; node; node = node->next) {
    if (node->hasName) {
      skel::Json::GetString(node, "name", "");
      skel::Json::GetFloat(node, "x", 0);
      skel::Json::GetInt(node, "order", 0);
    }
    if (depth < 64) Walk(node->child, depth + 1);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // An exact-size copy: a read past the end is caught by the sanitizer.
  std::vector<char> text(data, data + size);
  skel::Json* root = skel::Json::Parse(text.data(), text.size());
  if (root) {
    Walk(root, 0);
    skel::Json::Item(root, "skeleton");
    skel::Json::Dispose(root);
  } else {
    skel::JsonErrorText("Invalid skeleton JSON: ", text.data(), text.size(), skel::Json::ErrorOffset());
  }
  return 0;
}

extern "C" void ZorbeFuzzSeeds(std::vector<std::vector<uint8_t>>* seeds) {
  const char* texts[] = {
      R"({"skeleton": {"hash": "x", "tool": "3"}, "bones": [{"name": "root"}, {"name": "a", "parent": "root",)"
      R"( "length": 12.5, "rotation": -90, "transform": "noScale"}], "slots": [{"name": "s", "bone": "a",)"
      R"( "color": "ff00ffcc", "attachment": "img"}], "animations": {"walk": {"bones": {"a": {"rotate":)"
      R"( [{"time": 0, "angle": 10, "curve": [0.25, 0, 0.75, 1]}, {"time": 1.5e0, "angle": -1e-2}]}}}}})",
      R"(["\u00e9\uD83D\uDE00\n\t\"\\", true, false, null, -0.5, [], {}])",
      R"({"A": {"b": [[[[1]]]]}, "a": "\u0000"})",
  };
  for (const char* t : texts) seeds->emplace_back(t, t + std::strlen(t));
}
