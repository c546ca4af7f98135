// Fuzz target: the sprite profile parser over arbitrary text, with queries
// of the keys the sprite loader reads.
#include <cstdint>
#include <string>
#include <vector>

#include "media_objects/sprite_profile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  SpriteProfileParse(reinterpret_cast<const char*>(data), size);
  for (const char* section : {"Source", "Motion"}) {
    const int n = SpriteProfileGetListMax(section);
    for (int i = 0; i <= 3 && i <= n; ++i) (void)SpriteProfileGetValue(section, std::to_string(i));
  }
  SpriteProfileFree();
  return 0;
}

extern "C" void ZorbeFuzzSeeds(std::vector<std::vector<uint8_t>>* seeds) {
  for (const std::string& s :
       {std::string("[Source]\r\nlist_max=2\r\n1=.\\a.png\r\n2=\"b c.png\"\r\n[Motion]\r\nlist_max=1\r\n1=m.ssa\r\n"),
        std::string("# comment\n[ Source ]\nlist_max = \"3\"\n[x] \n=\n[]\n"), std::string(300, '[')})
    seeds->emplace_back(s.begin(), s.end());
}
