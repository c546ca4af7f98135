// Fuzz target: the SSAD motion reader over arbitrary bytes, and the bake,
// the single-frame bake and the draw order of what it accepts.
#include <cstdint>
#include <vector>

#include "media_objects/ssad.h"
#include "media_objects/ssad_bake.h"
#include "tests/media_objects/ssad_builder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  int status = 0;
  auto motion = SsadParse(data, size, &status);
  if (motion) {
    size_t keys = 0;
    for (const SsadPart& p : motion->parts) keys += p.children.size() + p.userData.keys.size();
    (void)keys;
    // Small motions only: the bake's own limit lets large ones take seconds.
    if (static_cast<int64_t>(motion->parts.size()) * (motion->lastFrame + 1) <= 4096) {
      auto baked = SsadBakeAll(*motion, 1);
      if (baked) SsadBuildDrawOrder(*baked, motion->lastFrame);
    }
    SsadBakeFrame(*motion, motion->lastFrame / 2);
    SsadBuildDrawOrder(*motion, 0);
  }
  return 0;
}

extern "C" void ZorbeFuzzSeeds(std::vector<std::vector<uint8_t>>* seeds) {
  zorbe_test::SsadBuilder b;
  b.Part(1).Chunk("MYID", {-1}).Chunk("PAID", {-1}).Chunk("AREA", {0, 0, 32, 32});
  b.Part(0).Chunk("MYID", {0}).Chunk("PAID", {-1}).Chunk("SUCD", {1}).Chunk("CHID", {1, 0});
  b.Track("POSX", 2, {0, 0, 1, 0, 0, 0, 0, 30, 1000, 2, 1, 2, 3, 4}, 1);
  b.Track("HIDE", 1, {0, 1});
  seeds->push_back(b.bytes);
}
