// Skeleton file reader: a small hand-written skeleton with every attachment
// and timeline kind, every error text, and the checks that keep malformed
// files from building data the runtime would read out of bounds.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>

#include "media_objects/skeleton/skeleton.h"
#include "media_objects/skeleton/skeleton_json.h"
#include "media_objects/skeleton/timelines.h"

namespace {

using skel::SkeletonData;
using skel::SkeletonJson;

// Runs a complete hand-written skeleton and its atlas through the JSON reader, then checks either
// the data that was built or the error text. Load does the work for each test: it parses the
// atlas, hands the reader a private copy of the text and returns atlas, data and error together.
// The failure tests start from the same skeleton and swap one fragment at a time, so each error
// has a single cause, and an edit to the skeleton's text can leave a fragment without a match. A
// failed load shows as null data plus an exact message.
const char kHeroAtlas[] =
    "hero.png\nsize: 64,64\nformat: RGBA8888\nfilter: Linear,Linear\nrepeat: none\n"
    "body\n rotate: false\n xy: 0, 0\n size: 32, 32\n orig: 32, 32\n offset: 0, 0\n index: -1\n"
    "head\n rotate: true\n xy: 32, 0\n size: 16, 16\n orig: 16, 16\n offset: 0, 0\n index: -1\n";

// A hand-written skeleton: a root, a body, a two-bone arm with IK, a head
// under a transform constraint; region, mesh, linked mesh, weighted bounding
// box and path attachments; two animations and an event.
const char kHero[] = R"({
  "skeleton": {"hash": "h1", "version": "3.6.0", "width": 64, "height": 96},
  "bones": [
    {"name": "root"},
    {"name": "body", "parent": "root", "y": 20, "length": 30, "rotation": 90},
    {"name": "upper", "parent": "body", "x": 25, "length": 12, "transform": "noScale"},
    {"name": "lower", "parent": "upper", "x": 12, "length": 12, "SCALEX": 2},
    {"name": "hand", "parent": "root", "x": 20, "y": 30},
    {"name": "head", "parent": "body", "x": 30, "shearY": 5}
  ],
  "slots": [
    {"name": "body", "bone": "body", "attachment": "body", "color": "ff800080"},
    {"name": "head", "bone": "head", "attachment": "head", "blend": "additive"},
    {"name": "glow", "bone": "head", "blend": "Additive"},
    {"name": "hitbox", "bone": "root", "attachment": "hitbox"},
    {"name": "rail", "bone": "root", "attachment": "rail"}
  ],
  "ik": [{"name": "arm", "bones": ["upper", "lower"], "target": "hand", "bendPositive": false, "mix": 0.5}],
  "transform": [{"name": "look", "order": 1, "bones": ["head"], "target": "hand", "rotation": 10, "x": 1,
                 "translateMix": 0}],
  "path": [{"name": "ride", "order": 2, "bones": ["hand"], "target": "rail", "positionMode": "fixed",
            "position": 5, "spacingMode": "percent", "spacing": 0.5, "rotateMode": "chainScale"}],
  "skins": {
    "default": {
      "body": {"body": {"x": 1, "width": 32, "height": 32},
               "cape": {"type": "mesh", "path": "body", "uvs": [0, 0, 1, 0, 1, 1],
                        "vertices": [0, 0, 10, 0, 10, 10], "triangles": [0, 1, 2], "hull": 3,
                        "edges": [0, 2, 2, 4]}},
      "head": {"head": {"width": 16, "height": 16}},
      "hitbox": {"hitbox": {"type": "boundingbox", "vertexCount": 2,
                            "vertices": [2, 0, 1, 1, 0.5, 1, 2, 2, 0.5, 1, 4, 5, 1, 1]}},
      "rail": {"rail": {"type": "path", "vertexCount": 6, "closed": false,
                        "vertices": [0, 0, 1, 0, 2, 0, 3, 0, 4, 0, 5, 0], "lengths": [10, 20]}}
    },
    "red": {
      "body": {"cape": {"type": "linkedmesh", "path": "head", "parent": "cape", "skin": "default", "deform": false}}
    }
  },
  "events": {"step": {"int": 3, "string": "tap"}},
  "animations": {
    "walk": {
      "bones": {
        "body": {"rotate": [{"time": 0, "angle": 350, "curve": [0.25, 0, 0.75, 1]}, {"time": 1, "angle": 10}],
                 "translate": [{"time": 0, "x": 1, "y": 2}, {"time": 0.5, "curve": "stepped"}],
                 "scale": [{"time": 0, "y": 2}],
                 "shear": [{"time": 0.25, "x": 5}]}
      },
      "slots": {"head": {"attachment": [{"time": 0, "name": null}, {"time": 0.5, "name": "head"}],
                         "color": [{"time": 0, "color": "ffffff00"}]}},
      "ik": {"arm": [{"time": 0, "mix": 1, "bendPositive": true}]},
      "transform": {"look": [{"time": 0.2, "rotateMix": 0.5}]},
      "paths": {"ride": {"position": [{"time": 0, "position": 2}], "spacing": [{"time": 0}],
                         "mix": [{"time": 0}], "wiggle": [{"time": 9}]}},
      "deform": {"default": {"body": {"cape": [{"time": 0}, {"time": 0.5, "offset": 2, "vertices": [1, 1]}]}}},
      "drawOrder": [{"time": 0, "offsets": [{"slot": "body", "offset": 2}]}, {"time": 1}],
      "events": [{"time": 0.95, "name": "step"}, {"time": 0.05, "name": "step", "int": 7, "string": "x"}]
    },
    "idle": {"bones": {"head": {"rotate": [{"time": 0, "angle": 0}, {"time": 2, "angle": 5}]}}}
  }
})";

// Keeps the atlas next to the data because attachments are followed to their region after Load has
// returned. Members are destroyed in reverse order, so the data goes before the atlas it was built
// from.
struct Loaded {
  std::unique_ptr<skel::Atlas> atlas;
  std::unique_ptr<SkeletonData> data;
  std::string error;
};

// The scale is set on the reader before Parse, since lengths are multiplied while the data is
// built. The default of 1 leaves the file's numbers as written.
Loaded Load(const std::string& json, float scale = 1) {
  Loaded out;
  // The length leaves out the literal's closing zero byte. The page loader returns no texture, as
  // these tests read only region names, sizes and rotation.
  out.atlas = skel::Atlas::Parse(kHeroAtlas, sizeof kHeroAtlas - 1, "",
                                 [](const std::string&) { return std::unique_ptr<skel::AtlasPageTexture>(); });
  SkeletonJson reader(out.atlas.get());
  reader.scale = scale;
  // The text is copied without a terminator, so the reader has to stop by the length it is given.
  // The copy is freed when Load returns, which means names and strings in the data must not point
  // into it.
  std::unique_ptr<char[]> copy(new char[json.size() + 1]);
  std::memcpy(copy.get(), json.data(), json.size());
  out.data = reader.Parse(copy.get(), json.size());
  out.error = reader.Error();
  return out;
}

TEST(SkeletonJsonReader, ReadsTheHandWrittenSkeleton) {
  // Loading at scale 2 separates lengths, which double, from angles, mix values and factors, which
  // must stay as written. At scale 1 a forgotten or doubled scaling would go unnoticed.
  Loaded hero = Load(kHero, 2);
  ASSERT_NE(hero.data, nullptr) << hero.error;
  const SkeletonData& d = *hero.data;
  EXPECT_EQ(d.hash, "h1");
  EXPECT_EQ(d.width, 64);  // not scaled
  ASSERT_EQ(d.bones.size(), 6u);
  EXPECT_EQ(d.bones[1]->parent, d.bones[0].get());
  EXPECT_EQ(d.bones[1]->y, 40);  // scaled
  EXPECT_EQ(d.bones[1]->rotation, 90);
  EXPECT_EQ(d.bones[2]->transformMode, skel::TransformMode::kNoScale);
  EXPECT_EQ(d.bones[3]->scaleX, 2);  // member names ignore case
  ASSERT_EQ(d.slots.size(), 5u);
  // The colour "ff800080" is read as pairs of hex digits, so green is 80, or 128 of 255.
  EXPECT_FLOAT_EQ(d.slots[0]->g, 128.0f / 255);
  EXPECT_EQ(d.slots[1]->blendMode, skel::BlendMode::kAdditive);
  EXPECT_EQ(d.slots[2]->blendMode, skel::BlendMode::kNormal);  // values compare with case
  // A false "bendPositive" becomes the sign -1 and not a zero.
  EXPECT_EQ(d.ikConstraints[0]->bendDirection, -1);
  EXPECT_EQ(d.ikConstraints[0]->mix, 0.5f);
  EXPECT_EQ(d.transformConstraints[0]->offsetX, 2);
  EXPECT_EQ(d.pathConstraints[0]->position, 10);   // fixed: a length
  EXPECT_EQ(d.pathConstraints[0]->spacing, 0.5f);  // percent: not scaled
  EXPECT_EQ(d.pathConstraints[0]->rotateMode, skel::RotateMode::kChainScale);

  ASSERT_NE(d.defaultSkin, nullptr);
  // The entry has no "type" and is read as a region. The static_cast here and those below check
  // nothing at run time, so they rely on the types written in kHero.
  auto* body = static_cast<skel::RegionAttachment*>(d.defaultSkin->AttachmentFor(0, "body"));
  ASSERT_NE(body, nullptr);
  EXPECT_EQ(body->region->name, "body");
  EXPECT_FLOAT_EQ(body->offset[0], -32 + 2);  // corners from width 64 (scaled) and x 2
  auto* cape = static_cast<skel::MeshAttachment*>(d.defaultSkin->AttachmentFor(0, "cape"));
  EXPECT_EQ(cape->triangles, (std::vector<uint16_t>{0, 1, 2}));
  EXPECT_EQ(cape->vertices[2], 20);
  EXPECT_EQ(cape->edges.size(), 4u);
  auto* linked = static_cast<skel::MeshAttachment*>(d.SkinByName("red")->AttachmentFor(0, "cape"));
  // The linked mesh points at the very object in the default skin, found through its "skin" and
  // "parent" names, while its triangles are an equal list of its own.
  EXPECT_EQ(linked->parentMesh, cape);
  EXPECT_FALSE(linked->inheritDeform);
  EXPECT_EQ(linked->triangles, cape->triangles);
  EXPECT_TRUE(linked->regionRotate);  // its own region: "head"
  auto* box = static_cast<skel::BoundingBoxAttachment*>(d.defaultSkin->AttachmentFor(3, "hitbox"));
  // The list reads vertex by vertex as a bone count, then bone, x, y and weight for each bone.
  // Here 2 bones (0 and 1) are followed by 1 bone (4), which gives 2, 0, 1, 1, 4. The x, y and
  // weight of the three influences go to the other list, hence 9 values, while the world length is
  // 2 vertices times 2.
  EXPECT_EQ(box->bones, (std::vector<int32_t>{2, 0, 1, 1, 4}));
  EXPECT_EQ(box->vertices.size(), 9u);  // a weighted list keeps its own value count
  EXPECT_EQ(box->worldVerticesLength, 4);
  auto* rail = static_cast<skel::PathAttachment*>(d.defaultSkin->AttachmentFor(4, "rail"));
  // Path lengths are distances and double too. The path has 6 vertices and 2 lengths, one for each
  // three vertices.
  EXPECT_EQ(rail->lengths, (std::vector<float>{20, 40}));
  EXPECT_FALSE(rail->closed);

  ASSERT_EQ(d.animations.size(), 2u);
  const skel::Animation& walk = *d.AnimationByName("walk");
  // Four for the body bone, two for the head slot, one IK, one transform, three path, one deform,
  // one draw order and one event timeline make 14.
  EXPECT_EQ(walk.timelines.size(), 14u);  // "wiggle" makes none
  // The duration is the latest frame time among the timelines kept. The ignored "wiggle" has a
  // frame at 9, which must not stretch it.
  EXPECT_EQ(walk.duration, 1);
  EXPECT_EQ(d.AnimationByName("idle")->duration, 2);
  // Timelines are found by their dynamic type, so the checks do not depend on the order in which
  // the reader adds them.
  for (const auto& t : walk.timelines) {
    if (auto* e = dynamic_cast<const skel::EventTimeline*>(t.get())) {
      // Events stay in file order although the first is at 0.95 and the second at 0.05. The first
      // gives no values and takes those of the definition; the second overrides them.
      EXPECT_EQ(e->events[0]->intValue, 3);  // the definition's
      EXPECT_EQ(e->events[0]->stringValue, "tap");
      EXPECT_EQ(e->events[1]->intValue, 7);
    }
    if (auto* o = dynamic_cast<const skel::DrawOrderTimeline*>(t.get())) {
      // Slot 0 moves 2 places to position 2, and the untouched slots fill the gaps in their own
      // order: 1, 2, then 0, then 3, 4. A frame without "offsets" stores a null order instead of a
      // list.
      EXPECT_EQ(*o->orders[0], (std::vector<int32_t>{1, 2, 0, 3, 4}));
      EXPECT_EQ(o->orders[1], nullptr);
    }
    if (auto* f = dynamic_cast<const skel::DeformTimeline*>(t.get())) {
      // Frames hold whole vertex lists and not differences. Without "vertices" the frame equals
      // the mesh's own list. The second frame starts at value 2 and adds 1 times the scale of 2 to
      // both values there, so 20, 0 becomes 22, 2.
      EXPECT_EQ(f->frameValues[0], cape->vertices);
      EXPECT_EQ(f->frameValues[1], (std::vector<float>{0, 0, 22, 2, 20, 20}));
    }
    // One class serves several kinds of bone timeline, so the kind must be tested as well. A scale
    // frame takes three floats: time, x and y.
    if (auto* b = dynamic_cast<const skel::BoneTimeline*>(t.get()); b && b->kind == skel::TimelineKind::kScale) {
      EXPECT_EQ(b->frames[1], 0);  // a frame without "x" reads 0
      EXPECT_EQ(b->frames[2], 2);
    }
  }

  // The data poses and animates.
  skel::Skeleton sk(hero.data.get());
  // Applying comes before composing because timelines change local values, and ComputeWorldPose
  // turns those into world ones. Bone 5 is the head, which hangs under the animated body and is
  // moved by the transform constraint, so a bad number from either would show in its position.
  for (const auto& t : walk.timelines) t->Apply(sk, 0, 0.5f, nullptr, 1, true, false);
  sk.ComputeWorldPose();
  EXPECT_TRUE(std::isfinite(sk.bones[5]->worldX));
}

// Each case breaks one reference or name and expects the whole load to fail with that name in the
// text. The first shows that a parent has to be listed before its child: "late" exists, but only
// after "x" asks for it.
TEST(SkeletonJsonReader, ErrorTexts) {
  const std::string hero = kHero;
  const struct {
    // The fragment must be long enough for its first match to be the intended one. "target":
    // "hand" occurs in both the IK and the transform constraint, so the IK case includes
    // "bendPositive" as well.
    const char* from;
    const char* to;
    const char* error;
  } cases[] = {
      {R"({"name": "root"},)", R"({"name": "root"}, {"name": "x", "parent": "late"}, {"name": "late"},)",
       "Parent bone not found: late"},
      {R"("bone": "root", "attachment": "rail")", R"("bone": "nobody")", "Slot bone not found: nobody"},
      {R"(["upper", "lower"])", R"(["upper", "elbow"])", "IK bone not found: elbow"},
      {R"("target": "hand", "bendPositive")", R"("target": "foot", "bendPositive")", "Target bone not found: foot"},
      {R"("bones": ["head"])", R"("bones": ["neck"])", "Transform bone not found: neck"},
      {R"("bones": ["hand"])", R"("bones": ["paw"])", "Path bone not found: paw"},
      {R"("target": "rail")", R"("target": "track")", "Target slot not found: track"},
      {R"("type": "boundingbox")", R"("type": "circle")", "Unknown attachment type: circle"},
      {R"("path": "body", "uvs")", R"("path": "tail", "uvs")", "Region not found: tail"},
      {R"("skin": "default")", R"("skin": "ghost")", "Skin not found: ghost"},
      {R"("parent": "cape")", R"("parent": "cloak")", "Parent mesh not found: cloak"},
      {R"("slots": {"head")", R"("slots": {"neck")", "Slot not found: neck"},
      {R"("color": [{"time": 0, "color": "ffffff00"}])", R"("wobble": [])", "Invalid timeline type for a slot: wobble"},
      {R"("bones": {
        "body")",
       R"("bones": {
        "tail")",
       "Bone not found: tail"},
      {R"("shear": [{"time": 0.25, "x": 5}])", R"("wobble": [])", "Invalid timeline type for a bone: wobble"},
      {R"("paths": {"ride")", R"("paths": {"drive")", "Path constraint not found: drive"},
      {R"({"body": {"cape": [{"time": 0})", R"({"body": {"coat": [{"time": 0})", "Attachment not found: coat"},
      {R"({"time": 0.95, "name": "step"})", R"({"time": 0.95, "name": "jump"})", "Event not found: jump"},
      {R"("bones": [
    {"name": "root"})",
       R"("bonez": [
    {"name": "root"})",
       "Missing or invalid member: bones"},
  };
  for (const auto& c : cases) {
    std::string text = hero;
    const size_t at = text.find(c.from);
    // Stops the test when kHero no longer contains the fragment; replace would throw on such a
    // position.
    ASSERT_NE(at, std::string::npos) << c.from;
    text.replace(at, std::strlen(c.from), c.to);
    Loaded l = Load(text);
    EXPECT_EQ(l.data, nullptr) << c.error;
    EXPECT_EQ(l.error, c.error);
  }
  // The first 40 bytes end right after "version", before its colon. The message quotes the text
  // from the failure on, and there is none left, so just the prefix remains.
  Loaded cut = Load(hero.substr(0, 40));
  EXPECT_EQ(cut.data, nullptr);
  EXPECT_EQ(cut.error, "Invalid skeleton JSON: ");  // failed at the end of the text
  // The prefix "Parent bone not found: " takes 23 bytes and the name 400, which is over the limit,
  // so the message is cut to 255.
  const std::string longName(400, 'n');
  Loaded longer = Load(R"({"bones": [{"name": "a", "parent": ")" + longName + R"("}]})");
  EXPECT_EQ(longer.error.size(), 255u);
}

// Checks that keep malformed files from building data that the runtime
// would read or write out of bounds.
TEST(SkeletonJsonReader, RejectsDataThatWouldOverrun) {
  // The weighted cases all alter one list of 14 values. A first count of 9 would need 36 values
  // where 13 follow, -1 is no count, bone 60 does not exist among 6 bones, and a vertex count of 3
  // asks for a vertex after the list has ended.
  const std::string hero = kHero;
  // The cape has 3 vertices, so index 3 is out of range and two indices make no triangle. Index
  // 65536 would become 0 in a 16-bit list, so it has to be tested before it is narrowed. Its 6
  // deform values leave no room for 2 values at offset 5.
  const struct {
    const char* from;
    const char* to;
    // Draw order offsets must land inside the 5 slots, come in rising slot order and never share a
    // position: body at 0 plus 1 and head at 1 plus 0 both claim position 1.
    const char* error;
  } cases[] = {
      {R"([2, 0, 1, 1, 0.5, 1, 2, 2, 0.5, 1, 4, 5, 1, 1])", R"([9, 0, 1, 1, 0.5, 1, 2, 2, 0.5, 1, 4, 5, 1, 1])",
       "Invalid weighted vertices: hitbox"},
      {R"([2, 0, 1, 1, 0.5, 1, 2, 2, 0.5, 1, 4, 5, 1, 1])", R"([2, 0, 1, 1, 0.5, 60, 2, 2, 0.5, 1, 4, 5, 1, 1])",
       "Invalid weighted vertices: hitbox"},
      {R"([2, 0, 1, 1, 0.5, 1, 2, 2, 0.5, 1, 4, 5, 1, 1])", R"([-1, 0, 1, 1, 0.5, 1, 2, 2, 0.5, 1, 4, 5, 1, 1])",
       "Invalid weighted vertices: hitbox"},
      {R"("vertexCount": 2,)", R"("vertexCount": 3,)", "Invalid weighted vertices: hitbox"},
      {R"("triangles": [0, 1, 2])", R"("triangles": [0, 1, 3])", "Invalid triangle index: cape"},
      {R"("triangles": [0, 1, 2])", R"("triangles": [0, 1, 65536])", "Invalid triangle index: cape"},
      {R"("triangles": [0, 1, 2])", R"("triangles": [0, 1])", "Invalid triangle index: cape"},
      {R"("triangles": [0, 1, 2], )", "", "Missing or invalid member: triangles"},
      {R"("lengths": [10, 20])", R"("lengths": [10])", "Missing or invalid member: lengths"},
      {R"("offset": 2, "vertices": [1, 1])", R"("offset": 5, "vertices": [1, 1])", "Invalid deform frame: cape"},
      {R"("offset": 2, "vertices": [1, 1])", R"("offset": -1, "vertices": [1, 1])", "Invalid deform frame: cape"},
      {R"({"slot": "body", "offset": 2})", R"({"slot": "body", "offset": 9})", "Invalid draw order offset: body"},
      {R"({"slot": "body", "offset": 2})", R"({"slot": "body", "offset": -1})", "Invalid draw order offset: body"},
      {R"({"slot": "body", "offset": 2})", R"({"slot": "head", "offset": 1}, {"slot": "body", "offset": 2})",
       "Invalid draw order offset: body"},
      {R"({"slot": "body", "offset": 2})", R"({"slot": "body", "offset": 1}, {"slot": "head", "offset": 0})",
       "Invalid draw order offset: head"},
      {R"("ik": [{"name": "arm")", R"("ikx": [{"name": "arm")", "IK constraint not found: arm"},
      {R"("transform": [{"name": "look")", R"("transformx": [{"name": "look")", "Transform constraint not found: look"},
      {R"({"time": 0.95, "name": "step"})", R"({"time": 0.95})", "Event not found: "},
      {R"("deform": {"default")", R"("deform": {"nobody")", "Skin not found: nobody"},
      {R"({"name": "hand", "parent": "root", "x": 20, "y": 30})", R"({"parent": "root"})",
       "Missing or invalid member: name"},
      {R"({"time": 0.5, "name": "head"})", R"({"time": 0.5})", "Missing or invalid member: name"},
  };
  for (const auto& c : cases) {
    std::string text = hero;
    const size_t at = text.find(c.from);
    ASSERT_NE(at, std::string::npos) << c.from;
    text.replace(at, std::strlen(c.from), c.to);
    Loaded l = Load(text);
    // Partly built data must not come back either, because the runtime indexes these lists without
    // knowing that a check failed.
    EXPECT_EQ(l.data, nullptr) << c.error;
    EXPECT_EQ(l.error, c.error);
  }
}

// An unknown slot in a skin does not fail the load, unlike an unknown slot in an animation, which
// ErrorTexts expects to be refused.
TEST(SkeletonJsonReader, SkinSlotWithoutASlotGetsIndexMinusOne) {
  std::string text = kHero;
  // The 6 characters replaced are the outer "head" with its quotes, so the slot name changes and
  // the attachment inside keeps its name.
  text.replace(text.find(R"("head": {"head": {"width")"), 6, R"("ghost")");
  Loaded l = Load(text);
  ASSERT_NE(l.data, nullptr) << l.error;
  EXPECT_NE(l.data->defaultSkin->AttachmentFor(-1, "head"), nullptr);
  // Nothing is filed under the real head slot any more, so its setup attachment finds no match and
  // the load still succeeds.
  EXPECT_EQ(l.data->defaultSkin->AttachmentFor(1, "head"), nullptr);
}

}  // namespace
