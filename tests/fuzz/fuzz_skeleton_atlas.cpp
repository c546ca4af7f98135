// Fuzz target: the skeleton atlas reader over arbitrary bytes (no terminating
// zero byte), with region lookups and attachment creation over the result.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "media_objects/skeleton/atlas.h"

namespace {

// A page texture without pixels: it only reports one number as both its width and its height,
// which is all the reader can ask of it here.
class FixedTexture : public skel::AtlasPageTexture {
 public:
  explicit FixedTexture(int size) : size_(size) {}
  int Width() const override { return size_; }
  int Height() const override { return size_; }

 private:
  int size_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The heap copy is exactly as long as the input, so a sanitizer build catches a parser that
  // reads on in search of a terminating zero.
  std::vector<char> text(data, data + size);
  // Alternate between a loaded picture and a missing one (size 0).
  const int pictureSize = size % 2 ? 64 : 0;
  // The callback hands over a new texture for each page the parser asks for, never null; an input
  // of 11 bytes gives a 64 x 64 picture, one of 10 bytes a picture of size 0.
  auto atlas = skel::Atlas::Parse(text.data(), text.size(), "folder", [pictureSize](const std::string&) {
    return std::make_unique<FixedTexture>(pictureSize);
  });
  if (atlas) {
    skel::AtlasAttachmentLoader loader(atlas.get());
    for (const auto& region : atlas->regions) {
      // The region's own name fills both text arguments, so the lookup has something to find
      // whichever of them the loader searches by.
      loader.CreateAttachment(nullptr, skel::AttachmentKind::kRegion, region->name, region->name);
      loader.CreateAttachment(nullptr, skel::AttachmentKind::kMesh, region->name, region->name);
    }
  }
  return 0;
}

extern "C" void ZorbeFuzzSeeds(std::vector<std::vector<uint8_t>>* seeds) {
  // The first text opens with a blank line and has split and pad lines; the second uses CRLF, has
  // no size line and stops right after its last value.
  const char* texts[] = {
      "\npage.png\nsize: 64,64\nformat: RGBA8888\nfilter: Linear,Linear\nrepeat: none\nhead\n  rotate: false\n"
      "  xy: 2, 2\n  size: 20, 30\n  split: 1, 2, 3, 4\n  pad: 0, 0, 0, 0\n  orig: 20, 30\n  offset: 0, 0\n"
      "  index: -1\narm\n  rotate: true\n  xy: 30, 2\n  size: 10, 20\n  orig: 10, 20\n  offset: 0, 0\n  index: -1\n",
      "p2.png\r\nformat: RGB565\r\nfilter: Nearest,Nearest\r\nrepeat: xy\r\nr\r\n rotate: true\r\n xy: 0, 0\r\n"
      " size: 1, 1\r\n orig: 1, 1\r\n offset: 0, 0\r\n index: 5",
  };
  for (const char* t : texts) seeds->emplace_back(t, t + std::strlen(t));
}
