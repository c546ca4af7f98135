// Fuzz target: the skeleton file reader (on top of the JSON parser) over
// arbitrary bytes; whatever it accepts is posed, animated and measured.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "media_objects/skeleton/skeleton.h"
#include "media_objects/skeleton/skeleton_json.h"

namespace {

// One page with a plain region and a rotated one. The names matter: the mesh of the seed below has
// the path "a", so it finds its region here.
const char kAtlas[] =
    "page.png\nsize: 64,64\nformat: RGBA8888\nfilter: Linear,Linear\nrepeat: none\n"
    "a\n rotate: false\n xy: 0, 0\n size: 32, 32\n orig: 32, 32\n offset: 0, 0\n index: -1\n"
    "b\n rotate: true\n xy: 32, 0\n size: 16, 16\n orig: 16, 16\n offset: 0, 0\n index: -1\n";

const skel::Atlas& SharedAtlas() {
  // Parsed once, on the first input, and shared by the later ones. The length leaves out the
  // literal's closing zero, and no page gets a texture. The result is dereferenced unchecked, so
  // the text above must stay one that the atlas reader accepts.
  static std::unique_ptr<skel::Atlas> atlas = skel::Atlas::Parse(
      kAtlas, sizeof kAtlas - 1, "", [](const std::string&) { return std::unique_ptr<skel::AtlasPageTexture>(); });
  return *atlas;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<char> text(data, data + size);
  skel::SkeletonJson reader(&SharedAtlas());
  std::unique_ptr<skel::SkeletonData> skeletonData = reader.Parse(text.data(), text.size());
  if (!skeletonData) return 0;
  // The skeleton is given a bare pointer to the data, so the data is declared first and is
  // destroyed last.
  skel::Skeleton skeleton(skeletonData.get());
  std::vector<const skel::SkeletonEvent*> events;
  for (const auto& animation : skeletonData->animations) {
    // For the seed's keys at 0 and 1 these times are the first key, a point between, the last key
    // and far past the end. The pose is not reset between rounds, so each one starts from what the
    // round before left.
    for (const float t : {0.0f, 0.3f, 1.0f, 5.0f}) {
      // Each timeline gets the times t - 0.5 and t. At 0.3 that is -0.2 to 0.3, which takes in the
      // seed's event at 0.2; the first round begins before time 0.
      for (const auto& timeline : animation->timelines)
        timeline->Apply(skeleton, t - 0.5f, t, &events, 0.5f, true, false);
      skeleton.ComputeWorldPose();
    }
  }
  skel::SkeletonBounds bounds;
  bounds.Refresh(skeleton);
  for (const auto& slot : skeleton.slots) {
    // The cast below is unchecked and fits only attachments that hold a vertex list, so regions
    // must be left out before it.
    if (!slot->attachment || slot->attachment->kind == skel::AttachmentKind::kRegion) continue;
    const auto* list = static_cast<const skel::VertexListAttachment*>(slot->attachment);
    // The input decides this length. A negative one would become a huge size in the cast to
    // size_t, and the upper limit keeps the buffer to 65536 floats, or 256 KiB.
    if (list->worldVerticesLength <= 0 || list->worldVerticesLength > (1 << 16)) continue;
    std::vector<float> out(static_cast<size_t>(list->worldVerticesLength));
    // The buffer has room for exactly the floats asked for, so one written too many is caught by
    // the sanitizer.
    list->ToWorld(0, list->worldVerticesLength, *slot, out.data(), 0);
  }
  return 0;
}

extern "C" void ZorbeFuzzSeeds(std::vector<std::vector<uint8_t>>* seeds) {
  // The mesh has 3 vertices (6 uv numbers) and 15 vertex numbers, five for each: a bone count of
  // 1, the bone, x, y and the weight. The rotation from 350 to 10 crosses the full turn.
  const char* texts[] = {
      R"({"bones": [{"name": "root"}, {"name": "arm", "parent": "root", "length": 10, "rotation": 30},)"
      R"( {"name": "hand", "parent": "arm", "x": 10, "length": 5}, {"name": "t", "parent": "root", "x": 12}],)"
      R"( "slots": [{"name": "s", "bone": "arm", "attachment": "m"}, {"name": "box", "bone": "root", "attachment": "box"}],)"
      R"( "ik": [{"name": "ik", "bones": ["arm", "hand"], "target": "t"}],)"
      R"( "skins": {"default": {"s": {"m": {"type": "mesh", "path": "a", "uvs": [0, 0, 1, 0, 1, 1],)"
      R"( "vertices": [1, 0, 0, 0, 1, 1, 1, 10, 0, 1, 1, 2, 0, 5, 1], "triangles": [0, 1, 2]}},)"
      R"( "box": {"box": {"type": "boundingbox", "vertexCount": 3, "vertices": [0, 0, 5, 0, 5, 5]}}}},)"
      R"( "events": {"e": {"int": 1}},)"
      R"( "animations": {"go": {"bones": {"arm": {"rotate": [{"time": 0, "angle": 350}, {"time": 1, "angle": 10}]}},)"
      R"( "deform": {"default": {"s": {"m": [{"time": 0, "offset": 1, "vertices": [1, 2]}]}}},)"
      R"( "drawOrder": [{"time": 0.5, "offsets": [{"slot": "s", "offset": 1}]}],)"
      R"( "events": [{"time": 0.2, "name": "e"}]}}})",
  };
  for (const char* t : texts) seeds->emplace_back(t, t + std::strlen(t));
}
