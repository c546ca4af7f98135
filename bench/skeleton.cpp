// Skeleton runtime: parse of a 1 MB skeleton file by the runtime's own JSON
// parser beside nlohmann-json (Debian's nlohmann-json3-dev, used only here)
// on the same text, and the per-frame world-transform update of a 100-bone
// skeleton (with one two-bone IK and one transform constraint); and a frame of
// 20 skeleton sprites of 30 bones (30 region slots each, one additive slot
// in ten) animated and drawn on the software renderer at 1280 x 720, beside
// the reference of the same 600 textured quads drawn as plain quads.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <random>
#include <string>

#include "bench/bench_folder.h"
#include "engine/blend_cache.h"
#include "engine/startup.h"
#include "lib/base/library.h"
#include "lib/base/log.h"
#include "lib/base/window.h"
#include "lib/graphics/draw2d.h"
#include "lib/graphics/graphics_init.h"
#include "lib/graphics/screen_mode.h"
#include "lib/image/base_image.h"
#include "lib/image/image_save.h"
#include "media_objects/skeleton/json.h"
#include "media_objects/skeleton/skeleton.h"
#include "media_objects/skeleton_sprite.h"
#include "media_objects/surface.h"

namespace {

// A skeleton file as an exporter writes it: bones, slots, skins with meshes
// and long keyed animations, grown to at least `bytes`.
std::string SkeletonText(size_t bytes) {
  // The fixed seed makes every run of a build parse the same text.
  std::mt19937 rng(7);
  // The argument is ignored. Values run from -10000e-2 to 10000e-2, that is -100 to 100, and each
  // one makes the parser handle an exponent: "-1234e-2" is -12.34.
  auto num = [&rng](int) { return std::to_string(static_cast<int>(rng() % 20001) - 10000) + "e-2"; };
  std::string s = R"({"skeleton": {"hash": "a1b2c3", "version": "3.6", "width": 320, "height": 480}, "bones": [)";
  s += R"({"name": "root"})";
  // Bones 1 to 9 hang on the root and each later one on the bone nine before it (bone10 on bone1,
  // bone19 on bone10), which gives nine chains of eleven. A parent is always written before its
  // children.
  for (int i = 1; i < 100; ++i) {
    s += ", {\"name\": \"bone" + std::to_string(i) + "\", \"parent\": \"" +
         (i < 10 ? std::string("root") : "bone" + std::to_string(i - 9)) + "\", \"length\": " + num(0) +
         ", \"x\": " + num(0) + ", \"y\": " + num(0) + ", \"rotation\": " + num(0) + "}";
  }
  s += R"(], "slots": [)";
  // Slot i sits on bone i + 1, so the 60 slots use bone1 to bone60 and leave the root without one.
  for (int i = 0; i < 60; ++i) {
    s += std::string(i ? ", " : "") + "{\"name\": \"slot" + std::to_string(i) + "\", \"bone\": \"bone" +
         std::to_string(i + 1) + "\", \"color\": \"ffffffff\", \"attachment\": \"img" + std::to_string(i) + "\"}";
  }
  s += R"(], "animations": {)";
  // The size is tested only between animations, so the text stays complete JSON and runs past the
  // requested size by less than one animation plus the closing braces.
  for (int a = 0; s.size() < bytes; ++a) {
    s += std::string(a ? ", " : "") + "\"anim" + std::to_string(a) + "\": {\"bones\": {";
    for (int b = 1; b < 100; ++b) {
      s += std::string(b > 1 ? ", " : "") + "\"bone" + std::to_string(b) + "\": {\"rotate\": [";
      // Eight rotation keys a quarter of a second apart, from 0 to 1.75, each with a four-number
      // curve.
      for (int k = 0; k < 8; ++k) {
        s += std::string(k ? ", " : "") + "{\"time\": " + std::to_string(k * 0.25) + ", \"angle\": " + num(0) +
             ", \"curve\": [0.25, 0, 0.75, 1]}";
      }
      s += "], \"translate\": [{\"time\": 0, \"x\": " + num(0) + ", \"y\": " + num(0) + "}]}";
    }
    s += "}, \"events\": [{\"time\": 0.5, \"name\": \"step\", \"string\": \"\\u8db3\\u97f3\"}]}";
  }
  s += "}}";
  return s;
}

const std::string& Text() {
  // Built once, on the first call, which both parser benchmarks make before their timed loop. They
  // therefore parse the very same bytes.
  static const std::string text = SkeletonText(1 << 20);
  return text;
}

void BM_SkeletonJson_OwnParser(benchmark::State& state) {
  const std::string& text = Text();
  for (auto _ : state) {
    skel::Json* root = skel::Json::Parse(text.data(), text.size());
    benchmark::DoNotOptimize(root);
    // Freeing the tree is part of the timed work, as it is in the reference, where doc is
    // destroyed at the end of each iteration.
    skel::Json::Dispose(root);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_SkeletonJson_OwnParser)->Unit(benchmark::kMillisecond);

void BM_SkeletonJson_NlohmannReference(benchmark::State& state) {
  const std::string& text = Text();
  for (auto _ : state) {
    auto doc = nlohmann::json::parse(text.begin(), text.end());
    benchmark::DoNotOptimize(doc);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_SkeletonJson_NlohmannReference)->Unit(benchmark::kMillisecond);

// 100 bones: ten chains of ten under the root, every transform mode used,
// one two-bone IK and one transform constraint.
std::unique_ptr<skel::SkeletonData> HundredBones() {
  auto data = std::make_unique<skel::SkeletonData>();
  // Appends a bone whose index is the current count, so a parent has to be added before its
  // children. The returned pointer stays good while the vector grows, because the vector holds
  // unique_ptrs and the bones themselves do not move.
  auto add = [&data](const std::string& name, skel::BoneData* parent, float x, float rotation) {
    auto bone = std::make_unique<skel::BoneData>(static_cast<int32_t>(data->bones.size()), name, parent);
    bone->x = x;
    bone->rotation = rotation;
    bone->length = 10;
    // The count is read before the push, so the bone at index n gets mode n % 5: index 7 gets mode
    // 2.
    bone->transformMode = static_cast<skel::TransformMode>(data->bones.size() % 5);
    data->bones.push_back(std::move(bone));
    return data->bones.back().get();
  };
  skel::BoneData* root = add("root", nullptr, 0, 0);
  root->transformMode = skel::TransformMode::kNormal;
  // Ten chains of ten plus the root would make 101 bones. The size checks stop the last chain at
  // nine, so the total is exactly 100.
  for (int chain = 0; chain < 10 && data->bones.size() < 100; ++chain) {
    skel::BoneData* parent = root;
    for (int i = 0; i < 10 && data->bones.size() < 100; ++i) {
      std::string name = "b";
      name.append(std::to_string(chain)).append("_").append(std::to_string(i));
      // Chains start 36 degrees apart, a full turn over ten, and each bone adds its place in the
      // chain: chain 3, bone 4 gets 3 * 36 + 4 = 112. Assigning the result to parent makes the
      // next bone its child.
      parent = add(name, parent, 10, static_cast<float>(chain * 36 + i));
    }
  }
  auto ik = std::make_unique<skel::IkConstraintData>("ik");
  // The bone at place i of a chain has index 1 + chain * 10 + i. Indices 1 and 2 are thus b0_0 and
  // its child b0_1, and the target, index 50, is b4_9 in another chain. Changing the chain layout
  // above changes which bones these are.
  ik->bones = {data->bones[1].get(), data->bones[2].get()};
  ik->target = data->bones[50].get();
  ik->order = 0;
  data->ikConstraints.push_back(std::move(ik));
  auto tc = std::make_unique<skel::TransformConstraintData>("tc");
  // By the same count, index 30 is b2_9 and its target, index 70, is b6_9, so this constraint
  // shares no bone with the IK one.
  tc->bones = {data->bones[30].get()};
  tc->target = data->bones[70].get();
  tc->rotateMix = 0.5f;
  tc->order = 1;
  data->transformConstraints.push_back(std::move(tc));
  return data;
}

void BM_SkeletonWorldPose_100Bones(benchmark::State& state) {
  skel::YDownFlag = 1;
  auto data = HundredBones();
  // The skeleton is built on a raw pointer to data. Declaring data first means it is destroyed
  // after the skeleton.
  skel::Skeleton skeleton(data.get());
  skeleton.x = 640;
  skeleton.y = 600;
  float t = 0;
  for (auto _ : state) {
    skeleton.bones[1]->rotation = t;  // something changes every frame
    t += 0.5f;
    skeleton.ComputeWorldPose();
    benchmark::DoNotOptimize(skeleton.bones.back()->worldX);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(BM_SkeletonWorldPose_100Bones);

// ---------------------------------------------------------------------------
// Skeleton sprites on the software renderer.

constexpr int kScreenW = 1280, kScreenH = 720, kSprites = 20, kBones = 30;

// A fan of 30 bones (three arms of chains under the root), each showing a
// 32 x 32 region; one animation turns every bone back and forth in a second.
std::string FanSkeleton() {
  std::string s = R"({"bones": [{"name": "root"})";
  // Bones 1 to 3 start the arms at 0, 120 and 240 degrees. Each later bone hangs on the one three
  // before it (b4 on b1) with a rotation of 8, so the arms bend. The root counts as one of the 30,
  // which leaves arms of ten, ten and nine bones.
  for (int i = 1; i < kBones; ++i) {
    const std::string parent = i <= 3 ? "root" : "b" + std::to_string(i - 3);
    s += R"(, {"name": "b)" + std::to_string(i) + R"(", "parent": ")" + parent + R"(", "x": 18, "rotation": )" +
         std::to_string(i <= 3 ? (i - 1) * 120 : 8) + "}";
  }
  s += R"(], "slots": [)";
  for (int i = 0; i < kBones; ++i) {
    const std::string bone = i == 0 ? "root" : "b" + std::to_string(i);
    // The additive slots are 9, 19 and 29. All slots name the same attachment, "part", which the
    // skin below defines once per slot.
    s += std::string(i ? ", " : "") + R"({"name": "s)" + std::to_string(i) + R"(", "bone": ")" + bone +
         R"(", "attachment": "part")" + (i % 10 == 9 ? R"(, "blend": "additive")" : "") + "}";
  }
  s += R"(], "skins": {"default": {)";
  for (int i = 0; i < kBones; ++i)
    s += std::string(i ? ", " : "") + R"("s)" + std::to_string(i) + R"(": {"part": {"width": 32, "height": 32}})";
  // The first and last keys are both -15 degrees, so the looped animation comes round without a
  // jump. The root has no keys.
  s += R"(}}, "animations": {"turn": {"bones": {)";
  for (int i = 1; i < kBones; ++i)
    s += std::string(i > 1 ? ", " : "") + R"("b)" + std::to_string(i) +
         R"(": {"rotate": [{"time": 0, "angle": -15}, {"time": 0.5, "angle": 15}, {"time": 1, "angle": -15}]})";
  s += "}}}}";
  return s;
}

// Holds the started library, the temporary files and the loaded sprites for one benchmark run. A
// failed step in the constructor only clears ok, so a benchmark must test ok before it uses the
// sprites. The folder is a member, so it is destroyed after the destructor body has released the
// sprites and shut the library down.
class SpriteStage {
 public:
  SpriteStage() {
    // A driver already set in the environment is kept. This has to come before Library_Startup, as
    // the video driver is chosen when SDL's video starts.
    setenv("SDL_VIDEODRIVER", std::getenv("SDL_VIDEODRIVER") ? std::getenv("SDL_VIDEODRIVER") : "offscreen", 1);
    DaDor::Log_SetEnabled(0);
    DaDor::Window_SetClassName(u"zorbe-bench-skeleton");
    DaDor::Window_SetRunWhileInactive(1);
    DaDor::Screen_SetWaitVBlank(0);
    DaDor::Screen_SetMode(kScreenW, kScreenH, 32, 0);
    DaDor::Graphics_RegisterModule();
    ok = DaDor::Library_Startup() == 0;
    if (!folder_.Ok()) ok = false;
    // DataPath is a global, so the old value is kept for the destructor to put back.
    savedData_ = DataPath;
    DataPath = folder_.String() + "/";
    SetGameScreenSize(kScreenW, kScreenH);
    // The picture is an opaque gradient: red grows with x and green with y, from 0 to 31 * 8 =
    // 248, over a constant blue of 160.
    DaDor::BASEIMAGE image{};
    if (DaDor::BaseImage_CreateArgb8(32, 32, &image) == 0) {
      for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) DaDor::BaseImage_SetDotRgba(&image, x, y, x * 8, y * 8, 160, 255);
      const std::string path = folder_.String() + "/page.png";
      const std::u16string wide(path.begin(), path.end());
      DaDor::BaseImage_SavePng(wide.c_str(), &image, 1);
      DaDor::BaseImage_Release(&image);
    }
    // Both streams are temporaries that close at the end of their statement, so the files are
    // complete on disk before the sprites load them.
    std::ofstream(folder_.String() + "/fan.atlas")
        << "page.png\nsize: 32,32\nformat: RGBA8888\nfilter: Linear,Linear\n"
           "repeat: none\npart\n  rotate: false\n  xy: 0, 0\n  size: 32, 32\n"
           "  orig: 32, 32\n  offset: 0, 0\n  index: -1\n";
    std::ofstream(folder_.String() + "/fan.json") << FanSkeleton();
    // Stops after the first sprite that fails to load, since ok is part of the loop condition.
    for (int i = 0; i < kSprites && ok; ++i) {
      auto sprite = std::make_unique<CSkeletonSprite>();
      ok = sprite->Load(folder_.String() + "/fan.atlas", 1.0f);
      sprite->SetAnimation("turn", 0, Repeat::Loop);
      // Five columns by four rows: sprite 7 is in column 2 and row 1, at 120 + 2 * 260 = 640 and
      // 100 + 170 = 270.
      sprite->x = 120 + (i % 5) * 260;
      sprite->y = 100 + (i / 5) * 170;
      // A different first step for each sprite keeps the twenty from all showing the same pose.
      sprite->Update(static_cast<float>(i));
      sprites.push_back(std::move(sprite));
    }
    page.Load("page.png");
  }
  ~SpriteStage() {
    // Sprites and page go before Library_Shutdown, while the library that draws their pictures is
    // still running.
    sprites.clear();
    page.Release();
    DataPath = savedData_;
    SetGameScreenSize(0, 0);
    DaDor::Library_Shutdown();
  }
  bool ok = false;
  std::vector<std::unique_ptr<CSkeletonSprite>> sprites;
  CSurface page;

 private:
  BenchFolder folder_{"skeleton"};
  std::string savedData_;
};

void BM_SkeletonSprites20x30Bones_Frame(benchmark::State& state) {
  // Start-up and loading happen here, outside the timed loop.
  SpriteStage stage;
  if (!stage.ok) return state.SkipWithError("library start or skeleton load failed");
  for (auto _ : state) {
    for (auto& s : stage.sprites) s->Update(1.0f);
    for (auto& s : stage.sprites) s->Draw(1.0f, 0);
  }
}
// Process CPU time also counts work done on other threads, which the main thread's CPU time alone
// would leave out.
BENCHMARK(BM_SkeletonSprites20x30Bones_Frame)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

// The same stage without the Draw calls; the gap to the frame benchmark is roughly the cost of
// drawing.
void BM_SkeletonSprites20x30Bones_UpdateOnly(benchmark::State& state) {
  SpriteStage stage;
  if (!stage.ok) return state.SkipWithError("library start or skeleton load failed");
  for (auto _ : state)
    for (auto& s : stage.sprites) s->Update(1.0f);
}
BENCHMARK(BM_SkeletonSprites20x30Bones_UpdateOnly)->Unit(benchmark::kMicrosecond)->MeasureProcessCPUTime();

// The reference: the same 600 quads, as posed, drawn one by one as plain
// picture quads (no skeleton work, one library call per quad).
void BM_Reference_600PlainQuads(benchmark::State& state) {
  SpriteStage stage;
  if (!stage.ok) return state.SkipWithError("library start or skeleton load failed");
  std::vector<skel::SkeletonBatch> batches;
  // Eight floats for each quad, an x and y for each of four corners, so 600 quads take 4800.
  std::vector<float> corners;
  for (auto& s : stage.sprites) {
    batches.clear();
    skel::BuildSkeletonTriangles(*s->Skeleton(), 0, 24000, &batches);
    // A region comes as six vertices, two triangles. Its four corners are read from vertices 1, 2,
    // 0 and 5, as k = 3 is turned into 5; the others repeat corners already taken.
    for (const auto& b : batches)
      for (size_t i = 0; i + 5 < b.vertices.size(); i += 6)
        for (size_t k : {1, 2, 0, 3})  // top-left, top-right, bottom-left, bottom-right of the region
          corners.insert(corners.end(), {b.vertices[i + (k == 3 ? 5 : k)].x, b.vertices[i + (k == 3 ? 5 : k)].y});
  }
  const int graph = stage.page.Graph();
  for (auto _ : state) {
    // One blend setting serves all the quads, so here the additive slots are drawn like the rest.
    SetBlendModeCached(0, 255);
    // The corners were stored row by row, while the call takes them around the edge. That is why
    // the bottom-right pair (q + 6, q + 7) is passed before the bottom-left one (q + 4, q + 5).
    for (size_t q = 0; q + 7 < corners.size(); q += 8)
      DaDor::Draw2D_GraphQuadF(corners[q], corners[q + 1], corners[q + 2], corners[q + 3], corners[q + 6],
                               corners[q + 7], corners[q + 4], corners[q + 5], graph, 1);
  }
}
BENCHMARK(BM_Reference_600PlainQuads)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

}  // namespace
