// Skeleton runtime: parse of a 1 MB skeleton file by the runtime's own JSON
// parser beside nlohmann-json (Debian's nlohmann-json3-dev, used only here)
// on the same text, and the per-frame world-transform update of a 100-bone
// skeleton (with one two-bone IK and one transform constraint).
#include <benchmark/benchmark.h>

#include <memory>
#include <nlohmann/json.hpp>
#include <random>
#include <string>

#include "media_objects/skeleton/json.h"
#include "media_objects/skeleton/skeleton.h"

namespace {

// A skeleton file as an exporter writes it: bones, slots, skins with meshes
// and long keyed animations, grown to at least `bytes`.
std::string SkeletonText(size_t bytes) {
  std::mt19937 rng(7);
  auto num = [&rng](int) { return std::to_string(static_cast<int>(rng() % 20001) - 10000) + "e-2"; };
  std::string s = R"({"skeleton": {"hash": "a1b2c3", "version": "3.6", "width": 320, "height": 480}, "bones": [)";
  s += R"({"name": "root"})";
  for (int i = 1; i < 100; ++i) {
    s += ", {\"name\": \"bone" + std::to_string(i) + "\", \"parent\": \"" +
         (i < 10 ? std::string("root") : "bone" + std::to_string(i - 9)) + "\", \"length\": " + num(0) +
         ", \"x\": " + num(0) + ", \"y\": " + num(0) + ", \"rotation\": " + num(0) + "}";
  }
  s += R"(], "slots": [)";
  for (int i = 0; i < 60; ++i) {
    s += std::string(i ? ", " : "") + "{\"name\": \"slot" + std::to_string(i) + "\", \"bone\": \"bone" +
         std::to_string(i + 1) + "\", \"color\": \"ffffffff\", \"attachment\": \"img" + std::to_string(i) + "\"}";
  }
  s += R"(], "animations": {)";
  for (int a = 0; s.size() < bytes; ++a) {
    s += std::string(a ? ", " : "") + "\"anim" + std::to_string(a) + "\": {\"bones\": {";
    for (int b = 1; b < 100; ++b) {
      s += std::string(b > 1 ? ", " : "") + "\"bone" + std::to_string(b) + "\": {\"rotate\": [";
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
  static const std::string text = SkeletonText(1 << 20);
  return text;
}

void BM_SkeletonJson_OwnParser(benchmark::State& state) {
  const std::string& text = Text();
  for (auto _ : state) {
    skel::Json* root = skel::Json::Parse(text.data(), text.size());
    benchmark::DoNotOptimize(root);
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
  auto add = [&data](const std::string& name, skel::BoneData* parent, float x, float rotation) {
    auto bone = std::make_unique<skel::BoneData>(static_cast<int32_t>(data->bones.size()), name, parent);
    bone->x = x;
    bone->rotation = rotation;
    bone->length = 10;
    bone->transformMode = static_cast<skel::TransformMode>(data->bones.size() % 5);
    data->bones.push_back(std::move(bone));
    return data->bones.back().get();
  };
  skel::BoneData* root = add("root", nullptr, 0, 0);
  root->transformMode = skel::TransformMode::kNormal;
  for (int chain = 0; chain < 10 && data->bones.size() < 100; ++chain) {
    skel::BoneData* parent = root;
    for (int i = 0; i < 10 && data->bones.size() < 100; ++i) {
      parent =
          add("b" + std::to_string(chain) + "_" + std::to_string(i), parent, 10, static_cast<float>(chain * 36 + i));
    }
  }
  auto ik = std::make_unique<skel::IkConstraintData>("ik");
  ik->bones = {data->bones[1].get(), data->bones[2].get()};
  ik->target = data->bones[50].get();
  ik->order = 0;
  data->ikConstraints.push_back(std::move(ik));
  auto tc = std::make_unique<skel::TransformConstraintData>("tc");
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

}  // namespace
