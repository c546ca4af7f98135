// The skeleton file reader.
#include "media_objects/skeleton/skeleton_json.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "media_objects/skeleton/json.h"
#include "media_objects/skeleton/timelines.h"

namespace skel {

namespace {

// A failure inside the reader: message and detail of the error text.
struct ReadFailure {
  std::string message, detail;
};

// Declared noreturn so callers may use it as the last branch of a choice: in ReadAttachment the
// variable kind stays unset there, and control never reaches its use. The exception is caught in
// Parse, which joins the two strings into the error text.
[[noreturn]] void Fail(const std::string& message, const std::string& detail) { throw ReadFailure{message, detail}; }

// Lets a unique_ptr own the parsed tree, so it is released through Json::Dispose on an early
// return as well as when a ReadFailure unwinds Parse.
struct TreeDeleter {
  void operator()(Json* j) const { Json::Dispose(j); }
};

// Accepts null and hands null back, so a loop over Child(Optional(...)) simply runs zero times
// when the section is absent.
const Json* Child(const Json* j) { return j ? j->child : nullptr; }

// A member that must be there with the given kind.
const Json* Required(const Json* object, const char* name, JsonKind kind) {
  const Json* item = Json::Item(object, name);
  // A member of the wrong kind fails with the same text as a missing one, so callers may use the
  // typed value straight away.
  if (!item || item->kind != kind) Fail("Missing or invalid member: ", name);
  return item;
}

std::string RequiredString(const Json* object, const char* name) {
  return Required(object, name, JsonKind::kString)->stringValue;
}

// A member of the wrong kind counts as absent here and yields null. A "slots" member that is an
// object, for example, is passed over without an error.
const Json* Optional(const Json* object, const char* name, JsonKind kind) {
  const Json* item = Json::Item(object, name);
  return item && item->kind == kind ? item : nullptr;
}

// Turns the two hex digits at i and i + 1 into 0..1, or gives -1 if either is not a hex digit.
// "80" is 128, so the result is 128 / 255, about 0.502. The caller must make sure both positions
// exist.
float HexPair(const std::string& s, size_t i) {
  char pair[3] = {s[i], s[i + 1], 0};
  // Both digits are tested first because strtoul would stop quietly at a bad character: "1g" would
  // read as 1. The casts to unsigned char are needed since isxdigit is undefined for negative
  // values.
  if (!std::isxdigit(static_cast<unsigned char>(pair[0])) || !std::isxdigit(static_cast<unsigned char>(pair[1])))
    return -1;
  return static_cast<float>(std::strtoul(pair, nullptr, 16)) / 255.0f;
}

// RRGGBBAA; a text of another length gives -1 for all four.
void ReadColor(const Json* object, float* r, float* g, float* b, float* a) {
  const Json* color = Json::Item(object, "color");
  // With no colour text the outputs stay untouched, so whatever the caller had in them serves as
  // the default.
  if (!color || color->kind != JsonKind::kString) return;
  const std::string& s = color->stringValue;
  // The length test also keeps the four HexPair calls inside the string, as the last one reads
  // positions 6 and 7.
  if (s.size() != 8) {
    *r = *g = *b = *a = -1;
    return;
  }
  *r = HexPair(s, 0);
  *g = HexPair(s, 2);
  *b = HexPair(s, 4);
  *a = HexPair(s, 6);
}

// Null and unknown names both end as kNormal, so a misspelt mode is accepted rather than reported.
TransformMode TransformModeOf(const char* s) {
  if (!s) return TransformMode::kNormal;
  if (!std::strcmp(s, "onlyTranslation")) return TransformMode::kOnlyTranslation;
  if (!std::strcmp(s, "noRotationOrReflection")) return TransformMode::kNoRotationOrReflection;
  if (!std::strcmp(s, "noScale")) return TransformMode::kNoScale;
  if (!std::strcmp(s, "noScaleOrReflection")) return TransformMode::kNoScaleOrReflection;
  return TransformMode::kNormal;
}

BlendMode BlendModeOf(const char* s) {
  if (!s) return BlendMode::kNormal;
  if (!std::strcmp(s, "additive")) return BlendMode::kAdditive;
  if (!std::strcmp(s, "multiply")) return BlendMode::kMultiply;
  if (!std::strcmp(s, "screen")) return BlendMode::kScreen;
  return BlendMode::kNormal;
}

// A null s matches nothing, which lets the result of Json::GetString be compared without a check
// of its own.
bool Is(const char* s, const char* value) { return s && !std::strcmp(s, value); }

}  // namespace

// State for one Parse call. It only refers to the owner and the data being built, so it must not
// outlive either. The read methods find earlier objects by name in data, which is why the order in
// which Parse calls them matters.
struct SkeletonJson::Reader {
  SkeletonJson& owner;
  SkeletonData& data;
  float scale;

  // A mesh that borrows from a parent mesh. The parent may sit in a skin that is read later, so
  // ReadAttachment only notes the names here and ReadSkins resolves them at the end. hasSkin tells
  // "no skin given", which means the default skin, from a skin whose name is empty.
  struct PendingLinkedMesh {
    std::string parent;
    bool hasSkin;
    std::string skin;
    int slotIndex;
    MeshAttachment* mesh;
  };
  std::vector<PendingLinkedMesh> pending;

  // Resolves a required bone name. The error argument is the message for an unknown bone, and the
  // name is appended to it; a missing member is reported by RequiredString instead.
  BoneData* BoneNamed(const Json* object, const char* member, const char* error) {
    const std::string name = RequiredString(object, member);
    BoneData* bone = data.BoneByName(name);
    if (!bone) Fail(error, name);
    return bone;
  }

  // Parents are looked up among the bones stored so far, so a parent has to be listed before its
  // children; a bone that names itself or a later bone as parent fails. This gives a parent a
  // smaller index than its children.
  void ReadBones(const Json* root) {
    for (const Json* b = Child(Required(root, "bones", JsonKind::kArray)); b; b = b->next) {
      const std::string name = RequiredString(b, "name");
      BoneData* parent = nullptr;
      if (const Json* p = Json::Item(b, "parent")) {
        if (p->kind != JsonKind::kString) Fail("Parent bone not found: ", "");
        parent = data.BoneByName(p->stringValue);
        if (!parent) Fail("Parent bone not found: ", p->stringValue);
      }
      // The index is the size before the push, so it equals the bone's place in data.bones.
      // Weighted vertices refer to bones by that same number.
      auto bone = std::make_unique<BoneData>(static_cast<int32_t>(data.bones.size()), name, parent);
      // Lengths and positions are multiplied by scale, while angles, scale factors and shear are
      // not. With scale 0.5 a bone at x 40 and rotation 90 ends at x 20 and still rotation 90.
      bone->length = Json::GetFloat(b, "length", 0) * scale;
      bone->x = Json::GetFloat(b, "x", 0) * scale;
      bone->y = Json::GetFloat(b, "y", 0) * scale;
      bone->rotation = Json::GetFloat(b, "rotation", 0);
      bone->scaleX = Json::GetFloat(b, "scaleX", 1);
      bone->scaleY = Json::GetFloat(b, "scaleY", 1);
      bone->shearX = Json::GetFloat(b, "shearX", 0);
      bone->shearY = Json::GetFloat(b, "shearY", 0);
      bone->transformMode = TransformModeOf(Json::GetString(b, "transform", "normal"));
      data.bones.push_back(std::move(bone));
    }
  }

  // Needs the bones to be loaded, since a slot must name one. The order of the list gives the slot
  // index, which the draw order offsets in ReadAnimation count from.
  void ReadSlots(const Json* root) {
    for (const Json* s = Child(Optional(root, "slots", JsonKind::kArray)); s; s = s->next) {
      const std::string name = RequiredString(s, "name");
      BoneData* bone = BoneNamed(s, "bone", "Slot bone not found: ");
      auto slot = std::make_unique<SlotData>(static_cast<int32_t>(data.slots.size()), name, bone);
      ReadColor(s, &slot->r, &slot->g, &slot->b, &slot->a);
      if (const Json* a = Optional(s, "attachment", JsonKind::kString)) slot->SetAttachmentName(a->stringValue.c_str());
      slot->blendMode = BlendModeOf(Json::GetString(s, "blend", nullptr));
      data.slots.push_back(std::move(slot));
    }
  }

  // Turns the required "bones" array into pointers in the listed order. An entry that is not a
  // string or names no bone fails with the caller's message; an empty array gives an empty list.
  std::vector<BoneData*> ConstrainedBones(const Json* c, const char* error) {
    std::vector<BoneData*> bones;
    for (const Json* b = Child(Required(c, "bones", JsonKind::kArray)); b; b = b->next) {
      if (b->kind != JsonKind::kString) Fail(error, "");
      BoneData* bone = data.BoneByName(b->stringValue);
      if (!bone) Fail(error, b->stringValue);
      bones.push_back(bone);
    }
    return bones;
  }

  // Reads the three constraint lists, each of them optional. Bones and slots must be in place
  // first: IK and transform constraints target a bone, a path constraint targets a slot. The place
  // in each list matters later, because animation timelines refer to constraints by index.
  void ReadConstraints(const Json* root) {
    for (const Json* c = Child(Optional(root, "ik", JsonKind::kArray)); c; c = c->next) {
      auto ik = std::make_unique<IkConstraintData>(RequiredString(c, "name"));
      ik->order = Json::GetInt(c, "order", 0);
      ik->bones = ConstrainedBones(c, "IK bone not found: ");
      ik->target = BoneNamed(c, "target", "Target bone not found: ");
      // Stored as a sign: a missing member or any value but zero gives 1, and zero gives -1. The
      // IK timeline in ReadAnimation uses the same mapping.
      ik->bendDirection = Json::GetInt(c, "bendPositive", 1) ? 1 : -1;
      ik->mix = Json::GetFloat(c, "mix", 1);
      data.ikConstraints.push_back(std::move(ik));
    }
    for (const Json* c = Child(Optional(root, "transform", JsonKind::kArray)); c; c = c->next) {
      auto t = std::make_unique<TransformConstraintData>(RequiredString(c, "name"));
      t->order = Json::GetInt(c, "order", 0);
      t->bones = ConstrainedBones(c, "Transform bone not found: ");
      t->target = BoneNamed(c, "target", "Target bone not found: ");
      t->offsetRotation = Json::GetFloat(c, "rotation", 0);
      t->offsetX = Json::GetFloat(c, "x", 0) * scale;
      t->offsetY = Json::GetFloat(c, "y", 0) * scale;
      t->offsetScaleX = Json::GetFloat(c, "scaleX", 0);
      t->offsetScaleY = Json::GetFloat(c, "scaleY", 0);
      t->offsetShearY = Json::GetFloat(c, "shearY", 0);
      t->rotateMix = Json::GetFloat(c, "rotateMix", 1);
      t->translateMix = Json::GetFloat(c, "translateMix", 1);
      t->scaleMix = Json::GetFloat(c, "scaleMix", 1);
      t->shearMix = Json::GetFloat(c, "shearMix", 1);
      data.transformConstraints.push_back(std::move(t));
    }
    for (const Json* c = Child(Optional(root, "path", JsonKind::kArray)); c; c = c->next) {
      auto p = std::make_unique<PathConstraintData>(RequiredString(c, "name"));
      p->order = Json::GetInt(c, "order", 0);
      p->bones = ConstrainedBones(c, "Path bone not found: ");
      const std::string target = RequiredString(c, "target");
      p->target = data.SlotByName(target);
      if (!p->target) Fail("Target slot not found: ", target);
      const char* pm = Json::GetString(c, "positionMode", "percent");
      // An absent mode means percent, but a text other than "percent" is taken as fixed. The
      // spacing and rotate modes below instead fall back to their own defaults, length and
      // tangent.
      p->positionMode = Is(pm, "percent") ? PositionMode::kPercent : PositionMode::kFixed;
      const char* sm = Json::GetString(c, "spacingMode", "length");
      p->spacingMode = Is(sm, "fixed")     ? SpacingMode::kFixed
                       : Is(sm, "percent") ? SpacingMode::kPercent
                                           : SpacingMode::kLength;
      const char* rm = Json::GetString(c, "rotateMode", "tangent");
      p->rotateMode = Is(rm, "chain")        ? RotateMode::kChain
                      : Is(rm, "chainScale") ? RotateMode::kChainScale
                                             : RotateMode::kTangent;
      p->offsetRotation = Json::GetFloat(c, "rotation", 0);
      p->position = Json::GetFloat(c, "position", 0);
      // The mode must be known before this step, because only a fixed position is a distance. With
      // scale 0.5 a fixed position of 40 becomes 20, while a percent position of 0.25 stays 0.25.
      if (p->positionMode == PositionMode::kFixed) p->position *= scale;
      p->spacing = Json::GetFloat(c, "spacing", 0);
      // Spacing is a distance in two of its modes, so only percent spacing is left unscaled. The
      // spacing timeline applies the same test.
      if (p->spacingMode == SpacingMode::kLength || p->spacingMode == SpacingMode::kFixed) p->spacing *= scale;
      p->rotateMix = Json::GetFloat(c, "rotateMix", 1);
      p->translateMix = Json::GetFloat(c, "translateMix", 1);
      data.pathConstraints.push_back(std::move(p));
    }
  }

  // n floats of world vertices (two per vertex).
  void ReadVertices(const Json* map, VertexListAttachment& attachment, int n, const std::string& name) {
    if (n < 0 || (n & 1)) Fail("Invalid vertex count: ", name);
    attachment.worldVerticesLength = n;
    const Json* vertices = Required(map, "vertices", JsonKind::kArray);
    std::vector<float> values;
    values.reserve(static_cast<size_t>(vertices->size));
    for (const Json* v = vertices->child; v; v = v->next) values.push_back(v->floatValue);
    // The number of values alone tells the two layouts apart. For n = 4, four values are two plain
    // x, y pairs; ten values can be two vertices with one bone each, as 1 + 4 numbers are spent
    // per vertex.
    if (static_cast<int>(values.size()) == n) {
      for (float& v : values) v *= scale;
      attachment.vertices = std::move(values);
      attachment.bones.clear();
      return;
    }
    // Weighted: per vertex a bone count b, then b × (bone index, x, y, weight).
    const int boneTotal = static_cast<int>(data.bones.size());
    // The weighted list is split in two: bones receives the count followed by the bone indices,
    // and vertices receives x, y, weight per bone. The ten values 1, 0, x, y, w, 1, 0, x, y, w
    // leave bones as 1, 0, 1, 0 and six floats in vertices.
    size_t i = 0;
    int vertexCount = 0;
    while (i < values.size()) {
      const float count = values[i++];
      // Checks the count against what is left before any entry is read, so the inner loop can't
      // run past the end. With 9 values left at most 2 bones fit. The negated comparison also
      // rejects NaN, which must not reach the cast to int.
      if (!(count >= 0) || count > static_cast<float>((values.size() - i) / 4))
        Fail("Invalid weighted vertices: ", name);
      const int b = static_cast<int>(count);
      attachment.bones.push_back(b);
      for (int k = 0; k < b; ++k, i += 4) {
        const float index = values[i];
        // The range is tested on the float, before the cast, for the same reason as the count. The
        // bones must have been read already, or no index would pass.
        if (!(index >= 0) || index >= static_cast<float>(boneTotal)) Fail("Invalid weighted vertices: ", name);
        attachment.bones.push_back(static_cast<int32_t>(index));
        attachment.vertices.push_back(values[i + 1] * scale);
        attachment.vertices.push_back(values[i + 2] * scale);
        // The weight is a share and not a length, so it is the one value of the three that isn't
        // scaled.
        attachment.vertices.push_back(values[i + 3]);
      }
      ++vertexCount;
    }
    // The list must describe exactly n / 2 vertices, otherwise the vertex count promised by the
    // caller, such as the one taken from a mesh's uvs, would not match the data.
    if (vertexCount * 2 != n) Fail("Invalid weighted vertices: ", name);
  }

  // Builds one attachment and stores it in the skin under its entry name. The name defaults to the
  // entry name and the path to the name: an entry "head" with name "h2" and no path gets path
  // "h2", yet is still found as "head".
  void ReadAttachment(Skin& skin, int slotIndex, const Json* map) {
    const std::string entryName = map->name;
    const char* nameValue = Json::GetString(map, "name", entryName.c_str());
    const std::string name = nameValue ? nameValue : entryName;
    const char* pathValue = Json::GetString(map, "path", name.c_str());
    const std::string path = pathValue ? pathValue : name;
    const char* type = Json::GetString(map, "type", "region");
    AttachmentKind kind;
    if (Is(type, "region"))
      kind = AttachmentKind::kRegion;
    else if (Is(type, "boundingbox"))
      kind = AttachmentKind::kBoundingBox;
    else if (Is(type, "mesh"))
      kind = AttachmentKind::kMesh;
    else if (Is(type, "linkedmesh"))
      kind = AttachmentKind::kLinkedMesh;
    else if (Is(type, "path"))
      kind = AttachmentKind::kPath;
    else
      Fail("Unknown attachment type: ", type ? type : "");

    // Cleared before the call so that hasError afterwards speaks of this attachment only.
    owner.loader_.ClearError();
    std::unique_ptr<Attachment> attachment = owner.loader_.CreateAttachment(&skin, kind, name, path);
    // Null from the loader has two meanings. With an error set the whole read fails; without one
    // the entry is left out of the skin and reading goes on.
    if (!attachment) {
      if (owner.loader_.hasError) Fail(owner.loader_.error1, owner.loader_.error2);
      return;
    }
    // The choice rests on the kind of the object the loader returned, not on the kind asked for,
    // because the casts below must fit the real object.
    switch (attachment->kind) {
      case AttachmentKind::kRegion: {
        auto& r = static_cast<RegionAttachment&>(*attachment);
        r.path = path;
        r.x = Json::GetFloat(map, "x", 0) * scale;
        r.y = Json::GetFloat(map, "y", 0) * scale;
        r.scaleX = Json::GetFloat(map, "scaleX", 1);
        r.scaleY = Json::GetFloat(map, "scaleY", 1);
        r.rotation = Json::GetFloat(map, "rotation", 0);
        r.width = Json::GetFloat(map, "width", 32) * scale;
        r.height = Json::GetFloat(map, "height", 32) * scale;
        ReadColor(map, &r.r, &r.g, &r.b, &r.a);
        // Called last, once position, scale, rotation and size have been filled in.
        r.ComputeCorners();
        break;
      }
      case AttachmentKind::kBoundingBox: {
        auto& box = static_cast<BoundingBoxAttachment&>(*attachment);
        // The weighted list keeps its own value count.
        ReadVertices(map, box, Json::GetInt(map, "vertexCount", 0) * 2, name);
        break;
      }
      case AttachmentKind::kMesh: {
        auto& mesh = static_cast<MeshAttachment&>(*attachment);
        mesh.path = path;
        ReadColor(map, &mesh.r, &mesh.g, &mesh.b, &mesh.a);
        mesh.width = Json::GetFloat(map, "width", 32) * scale;
        mesh.height = Json::GetFloat(map, "height", 32) * scale;
        // The presence of "parent", not the type text, makes this a linked mesh. It then needs no
        // uvs, vertices or triangles of its own, so the case ends early. The noted pointer stays
        // good when the attachment moves into the skin, since moving a unique_ptr does not move
        // the object.
        if (const Json* parent = Json::Item(map, "parent")) {
          if (parent->kind != JsonKind::kString) Fail("Parent mesh not found: ", "");
          mesh.inheritDeform = Json::GetInt(map, "deform", 1) != 0;
          const Json* skinName = Optional(map, "skin", JsonKind::kString);
          pending.push_back(PendingLinkedMesh{parent->stringValue, skinName != nullptr,
                                              skinName ? skinName->stringValue : std::string(), slotIndex, &mesh});
          break;
        }
        const Json* uvs = Required(map, "uvs", JsonKind::kArray);
        for (const Json* v = uvs->child; v; v = v->next) mesh.regionUVs.push_back(v->floatValue);
        // The uvs hold two numbers per vertex, so their count is also the count of world vertex
        // floats. Eight uvs mean n = 8 and four vertices, and the triangle indices may then run
        // from 0 to 3. ReadVertices rejects an odd count.
        const int n = uvs->size;
        ReadVertices(map, mesh, n, name);
        const int vertexCount = n / 2;
        const Json* triangles = Required(map, "triangles", JsonKind::kArray);
        if (triangles->size % 3) Fail("Invalid triangle index: ", name);
        for (const Json* t = triangles->child; t; t = t->next) {
          // An index must name an existing vertex and also fit in 16 bits, as the cast below would
          // otherwise silently wrap 65536 to 0.
          if (t->kind != JsonKind::kNumber || t->intValue < 0 || t->intValue >= vertexCount || t->intValue > 0xFFFF)
            Fail("Invalid triangle index: ", name);
          mesh.triangles.push_back(static_cast<uint16_t>(t->intValue));
        }
        mesh.ComputeTexCoords();
        mesh.hullLength = Json::GetInt(map, "hull", 0);
        for (const Json* e = Child(Optional(map, "edges", JsonKind::kArray)); e; e = e->next)
          mesh.edges.push_back(e->intValue);
        break;
      }
      case AttachmentKind::kPath: {
        auto& p = static_cast<PathAttachment&>(*attachment);
        p.closed = Json::GetInt(map, "closed", 0) != 0;
        p.constantSpeed = Json::GetInt(map, "constantSpeed", 1) != 0;
        const int vertexCount = Json::GetInt(map, "vertexCount", 0);
        // The upper limit keeps the doubling in the next call well inside the range of int.
        if (vertexCount < 0 || vertexCount > (1 << 24)) Fail("Invalid vertex count: ", name);
        ReadVertices(map, p, vertexCount * 2, name);
        const Json* lengths = Required(map, "lengths", JsonKind::kArray);
        // One length is needed per three vertices, so 12 vertices take 4 lengths. Fewer is an
        // error, as the loop below follows next without a null check; extra ones are ignored.
        const int count = vertexCount / 3;
        if (lengths->size < count) Fail("Missing or invalid member: ", "lengths");
        const Json* l = lengths->child;
        for (int i = 0; i < count; ++i, l = l->next) p.lengths.push_back(l->floatValue * scale);
        break;
      }
      default: break;
    }
    // Ownership passes to the skin only after the fields are read. If a step above fails, the
    // unique_ptr frees the half-read attachment.
    skin.AddEntry(slotIndex, entryName, std::move(attachment));
  }

  // Works in two passes. The first builds the skins with their attachments and collects linked
  // meshes in pending; the second links those, when any skin in the text can be found whatever its
  // place. Slots must be loaded before.
  void ReadSkins(const Json* root) {
    for (const Json* s = Child(Optional(root, "skins", JsonKind::kObject)); s; s = s->next) {
      data.skins.push_back(std::make_unique<Skin>(s->name));
      Skin& skin = *data.skins.back();
      // Linked meshes that give no skin depend on this pointer. If there is no skin named
      // "default", such a link fails below.
      if (s->name == "default") data.defaultSkin = &skin;
      for (const Json* slot = s->child; slot; slot = slot->next) {
        const int slotIndex = data.SlotIndexByName(slot->name);
        for (const Json* a = slot->child; a; a = a->next) {
          if (a->kind != JsonKind::kObject) Fail("Missing or invalid member: ", a->name);
          ReadAttachment(skin, slotIndex, a);
        }
      }
    }
    for (const PendingLinkedMesh& link : pending) {
      Skin* skin = link.hasSkin ? data.SkinByName(link.skin) : data.defaultSkin;
      if (!skin) Fail("Skin not found: ", link.skin);
      Attachment* parent = skin->AttachmentFor(link.slotIndex, link.parent);
      // The kind must be checked before the cast to MeshAttachment, and a mesh may not be its own
      // parent.
      if (!parent || parent->kind != AttachmentKind::kMesh || parent == link.mesh)
        Fail("Parent mesh not found: ", link.parent);
      link.mesh->LinkTo(static_cast<MeshAttachment*>(parent));
    }
  }

  // These values are the defaults for the event keys in ReadAnimation, so events have to be read
  // before the animations. hasString keeps "no string" apart from an empty one.
  void ReadEvents(const Json* root) {
    for (const Json* e = Child(Optional(root, "events", JsonKind::kObject)); e; e = e->next) {
      auto event = std::make_unique<EventData>(e->name);
      event->intValue = Json::GetInt(e, "int", 0);
      event->floatValue = Json::GetFloat(e, "float", 0);
      if (const char* s = Json::GetString(e, "string", nullptr)) {
        event->hasString = true;
        event->stringValue = s;
      }
      data.events.push_back(std::move(event));
    }
  }

  // Sets how the timeline runs on from frame index. Without a curve, or with a text other than
  // "stepped", the timeline is left as it was. An array gives the four Bezier numbers; missing
  // ones count as 0 and those after the fourth are ignored.
  static void ReadCurve(const Json* frame, CurveTimeline& timeline, int index) {
    const Json* curve = Json::Item(frame, "curve");
    if (!curve) return;
    if (curve->kind == JsonKind::kString && curve->stringValue == "stepped") {
      timeline.SetStepped(index);
    } else if (curve->kind == JsonKind::kArray) {
      float c[4] = {};
      int i = 0;
      for (const Json* v = curve->child; v && i < 4; v = v->next) c[i++] = v->floatValue;
      timeline.SetBezier(index, c[0], c[1], c[2], c[3]);
    }
  }

  static float Time(const Json* frame) { return Json::GetFloat(frame, "time", 0); }

  // Call this after the frames are filled in, because the duration is raised to the last frame's
  // time here. Timelines ending at 1.2 and 0.8 give 1.2. The time has to be read before the move,
  // which leaves the pointer null.
  void Add(Animation& animation, std::unique_ptr<Timeline> timeline) {
    animation.duration = std::max(animation.duration, timeline->LastFrameTime());
    animation.timelines.push_back(std::move(timeline));
  }

  // Builds a timeline whose frames are the time followed by plain numbers. The three lists run in
  // parallel and must have equal length, with at most four members, since values has room for the
  // time and four more. With scale 0.5, a translate frame of time 1 and x 10 without y is stored
  // as 1, 5, 0.
  template <class T>
  std::unique_ptr<T> Curved(const Json* frames, TimelineKind kind, const std::initializer_list<const char*>& members,
                            const std::initializer_list<float>& defaults, const std::initializer_list<float>& scales) {
    auto t = std::make_unique<T>(kind, frames->size);
    int i = 0;
    for (const Json* f = frames->child; f; f = f->next, ++i) {
      float values[5] = {Time(f)};
      size_t k = 1;
      auto d = defaults.begin();
      auto s = scales.begin();
      for (const char* member : members) values[k++] = Json::GetFloat(f, member, *d++) * *s++;
      // Frames lie one after another in a flat array, entries floats apart, so a kind's entries
      // must be at least one more than its number of members.
      for (size_t e = 0; e < k; ++e) t->frames[static_cast<size_t>(i * t->entries) + e] = values[e];
      ReadCurve(f, *t, i);
    }
    return t;
  }

  // Turns one animation into timelines, appended in the order of the blocks below. Names are
  // resolved to indices or pointers here, so bones, slots, constraints, skins and events must all
  // be loaded. Unknown slot and bone timelines fail, whereas unknown path timelines are skipped.
  std::unique_ptr<Animation> ReadAnimation(const Json* map) {
    auto animation = std::make_unique<Animation>(map->name);
    // Slots.
    for (const Json* s = Child(Optional(map, "slots", JsonKind::kObject)); s; s = s->next) {
      const int slotIndex = data.SlotIndexByName(s->name);
      if (slotIndex == -1) Fail("Slot not found: ", s->name);
      for (const Json* tl = s->child; tl; tl = tl->next) {
        if (tl->kind != JsonKind::kArray) Fail("Missing or invalid member: ", tl->name);
        if (tl->name == "attachment") {
          auto t = std::make_unique<AttachmentTimeline>(tl->size);
          t->slotIndex = slotIndex;
          int i = 0;
          for (const Json* f = tl->child; f; f = f->next, ++i) {
            const Json* name = Json::Item(f, "name");
            // The member must be present, but JSON null is a valid value and is passed on as a
            // null name. That keeps "no attachment from here on" apart from a forgotten member.
            if (!name || (name->kind != JsonKind::kString && name->kind != JsonKind::kNull))
              Fail("Missing or invalid member: ", "name");
            t->SetFrame(i, Time(f), name->kind == JsonKind::kString ? name->stringValue.c_str() : nullptr);
          }
          Add(*animation, std::move(t));
        } else if (tl->name == "color") {
          auto t = std::make_unique<ColorTimeline>(tl->size);
          t->slotIndex = slotIndex;
          int i = 0;
          for (const Json* f = tl->child; f; f = f->next, ++i) {
            // Called only for its check: ReadColor would leave the ones in c without complaint if
            // the text were missing.
            RequiredString(f, "color");
            float c[4] = {1, 1, 1, 1};
            ReadColor(f, &c[0], &c[1], &c[2], &c[3]);
            t->SetFrame(i, {Time(f), c[0], c[1], c[2], c[3]});
            ReadCurve(f, *t, i);
          }
          Add(*animation, std::move(t));
        } else {
          Fail("Invalid timeline type for a slot: ", tl->name);
        }
      }
    }
    // Bones.
    for (const Json* b = Child(Optional(map, "bones", JsonKind::kObject)); b; b = b->next) {
      const int boneIndex = data.BoneIndexByName(b->name);
      if (boneIndex == -1) Fail("Bone not found: ", b->name);
      for (const Json* tl = b->child; tl; tl = tl->next) {
        if (tl->kind != JsonKind::kArray) Fail("Missing or invalid member: ", tl->name);
        std::unique_ptr<BoneTimeline> t;
        if (tl->name == "rotate")
          t = Curved<BoneTimeline>(tl, TimelineKind::kRotate, {"angle"}, {0}, {1});
        else if (tl->name == "translate")
          t = Curved<BoneTimeline>(tl, TimelineKind::kTranslate, {"x", "y"}, {0, 0}, {scale, scale});
        else if (tl->name == "scale")
          t = Curved<BoneTimeline>(tl, TimelineKind::kScale, {"x", "y"}, {0, 0}, {1, 1});
        else if (tl->name == "shear")
          t = Curved<BoneTimeline>(tl, TimelineKind::kShear, {"x", "y"}, {0, 0}, {1, 1});
        else
          Fail("Invalid timeline type for a bone: ", tl->name);
        t->boneIndex = boneIndex;
        Add(*animation, std::move(t));
      }
    }
    // IK and transform constraints: the index of the named constraint, 0
    // when the name matches none; a skeleton without such constraints fails.
    for (const Json* c = Child(Optional(map, "ik", JsonKind::kObject)); c; c = c->next) {
      if (data.ikConstraints.empty()) Fail("IK constraint not found: ", c->name);
      if (c->kind != JsonKind::kArray) Fail("Missing or invalid member: ", c->name);
      auto t = std::make_unique<ConstraintTimeline>(TimelineKind::kIk, c->size);
      int i = 0;
      for (const Json* f = c->child; f; f = f->next, ++i) {
        // The bend direction is kept as 1 or -1 in a float, since a frame holds floats only.
        t->SetFrame(i, {Time(f), Json::GetFloat(f, "mix", 1), Json::GetInt(f, "bendPositive", 1) ? 1.0f : -1.0f});
        ReadCurve(f, *t, i);
      }
      const IkConstraintData* found = data.IkConstraintByName(c->name);
      // The lookup gives a pointer but the timeline stores an index, so the list is searched for
      // the same object.
      for (size_t k = 0; k < data.ikConstraints.size(); ++k)
        if (data.ikConstraints[k].get() == found) t->constraintIndex = static_cast<int>(k);
      Add(*animation, std::move(t));
    }
    for (const Json* c = Child(Optional(map, "transform", JsonKind::kObject)); c; c = c->next) {
      if (data.transformConstraints.empty()) Fail("Transform constraint not found: ", c->name);
      if (c->kind != JsonKind::kArray) Fail("Missing or invalid member: ", c->name);
      auto t =
          Curved<ConstraintTimeline>(c, TimelineKind::kTransform, {"rotateMix", "translateMix", "scaleMix", "shearMix"},
                                     {1, 1, 1, 1}, {1, 1, 1, 1});
      const TransformConstraintData* found = data.TransformConstraintByName(c->name);
      for (size_t k = 0; k < data.transformConstraints.size(); ++k)
        if (data.transformConstraints[k].get() == found) t->constraintIndex = static_cast<int>(k);
      Add(*animation, std::move(t));
    }
    // Path constraints.
    for (const Json* c = Child(Optional(map, "paths", JsonKind::kObject)); c; c = c->next) {
      const PathConstraintData* pc = data.PathConstraintByName(c->name);
      if (!pc) Fail("Path constraint not found: ", c->name);
      int index = 0;
      for (size_t k = 0; k < data.pathConstraints.size(); ++k)
        if (data.pathConstraints[k].get() == pc) index = static_cast<int>(k);
      for (const Json* tl = c->child; tl; tl = tl->next) {
        if (tl->kind != JsonKind::kArray) continue;
        std::unique_ptr<ConstraintTimeline> t;
        if (tl->name == "position") {
          // Follows the scaling of the setup value in ReadConstraints, so that keyed and setup
          // positions are in the same units.
          const float s = pc->positionMode == PositionMode::kFixed ? scale : 1;
          t = Curved<ConstraintTimeline>(tl, TimelineKind::kPathPosition, {"position"}, {0}, {s});
        } else if (tl->name == "spacing") {
          const float s = pc->spacingMode == SpacingMode::kLength || pc->spacingMode == SpacingMode::kFixed ? scale : 1;
          t = Curved<ConstraintTimeline>(tl, TimelineKind::kPathSpacing, {"spacing"}, {0}, {s});
        } else if (tl->name == "mix") {
          t = Curved<ConstraintTimeline>(tl, TimelineKind::kPathMix, {"rotateMix", "translateMix"}, {1, 1}, {1, 1});
        } else {
          continue;
        }
        t->constraintIndex = index;
        Add(*animation, std::move(t));
      }
    }
    // Deform.
    for (const Json* s = Child(Optional(map, "deform", JsonKind::kObject)); s; s = s->next) {
      const Skin* skin = data.SkinByName(s->name);
      if (!skin) Fail("Skin not found: ", s->name);
      for (const Json* slot = s->child; slot; slot = slot->next) {
        const int slotIndex = data.SlotIndexByName(slot->name);
        if (slotIndex == -1) Fail("Slot not found: ", slot->name);
        for (const Json* tl = slot->child; tl; tl = tl->next) {
          const Attachment* found = skin->AttachmentFor(slotIndex, tl->name);
          // Regions are turned away because the cast below treats the attachment as a vertex list,
          // which a region is not.
          if (!found || found->kind == AttachmentKind::kRegion) Fail("Attachment not found: ", tl->name);
          if (tl->kind != JsonKind::kArray) Fail("Missing or invalid member: ", tl->name);
          const auto* list = static_cast<const VertexListAttachment*>(found);
          const bool weighted = !list->bones.empty();
          // Weighted vertices hold x, y, weight per bone, and only x and y can be deformed. Two
          // vertices with one bone each have 6 floats, hence 4 deform values.
          const int valueCount =
              weighted ? static_cast<int>(list->vertices.size()) / 3 * 2 : static_cast<int>(list->vertices.size());
          auto t = std::make_unique<DeformTimeline>(tl->size, valueCount);
          t->slotIndex = slotIndex;
          t->attachment = list;
          int i = 0;
          for (const Json* f = tl->child; f; f = f->next, ++i) {
            std::vector<float> values(static_cast<size_t>(valueCount), 0.0f);
            const Json* vertices = Optional(f, "vertices", JsonKind::kArray);
            // A frame without vertices means no deformation. For weighted lists that is all zeros,
            // for plain ones the setup positions.
            if (!vertices) {
              if (!weighted) values = list->vertices;
            } else {
              const int start = Json::GetInt(f, "offset", 0);
              // Only a run of values starting at offset needs to be listed. With 8 values and
              // offset 4, four may follow but not five. Subtracting start, already known not to be
              // negative, avoids the overflow that adding it to the size could cause.
              if (start < 0 || vertices->size > valueCount - start) Fail("Invalid deform frame: ", tl->name);
              size_t k = static_cast<size_t>(start);
              for (const Json* v = vertices->child; v; v = v->next) values[k++] = v->floatValue * scale;
              // Plain lists store final positions: a setup x of 10 with a change of 2 after
              // scaling gives 12. Weighted lists store the bare change. The setup vertices were
              // scaled when they were read, so both terms are in the same units.
              if (!weighted)
                for (size_t j = 0; j < values.size(); ++j) values[j] += list->vertices[j];
            }
            t->SetFrameValues(i, Time(f), std::move(values));
            ReadCurve(f, *t, i);
          }
          Add(*animation, std::move(t));
        }
      }
    }
    // Draw order.
    if (const Json* orders = Json::Item(map, "drawOrder")) {
      if (orders->kind != JsonKind::kArray) Fail("Missing or invalid member: ", "drawOrder");
      const int slotCount = static_cast<int>(data.slots.size());
      auto t = std::make_unique<DrawOrderTimeline>(orders->size, slotCount);
      int i = 0;
      for (const Json* f = orders->child; f; f = f->next, ++i) {
        const Json* offsets = Optional(f, "offsets", JsonKind::kArray);
        if (!offsets) {
          t->SetFrame(i, Time(f), nullptr);
          continue;
        }
        // Maps a draw place to a slot index, with -1 for a place still free. Example with 4 slots
        // and slot 0 moved by 2: order[2] becomes 0, unchanged is 1, 2, 3, and filling from the
        // back gives 1, 2, 0, 3.
        std::vector<int32_t> order(static_cast<size_t>(slotCount), -1);
        std::vector<int32_t> unchanged;
        int original = 0;
        for (const Json* o = offsets->child; o; o = o->next) {
          const std::string slotName = RequiredString(o, "slot");
          const int slotIndex = data.SlotIndexByName(slotName);
          if (slotIndex == -1) Fail("Slot not found: ", slotName);
          // Listed in setup order, each slot once, onto a free place.
          const int64_t to = static_cast<int64_t>(slotIndex) + Json::GetInt(o, "offset", 0);
          // original is one past the last listed slot, so the first test refuses both a repeated
          // slot and one out of setup order.
          if (slotIndex < original || to < 0 || to >= slotCount || order[static_cast<size_t>(to)] != -1)
            Fail("Invalid draw order offset: ", slotName);
          while (original != slotIndex) unchanged.push_back(original++);
          // After the loop above original equals slotIndex, so this stores the moved slot and
          // steps past it.
          order[static_cast<size_t>(to)] = original++;
        }
        while (original < slotCount) unchanged.push_back(original++);
        // There are as many free places as unchanged slots, so back() is never called on an empty
        // list. Going backwards on both sides keeps the unchanged slots in their setup order.
        for (int k = slotCount - 1; k >= 0; --k) {
          if (order[static_cast<size_t>(k)] == -1) {
            order[static_cast<size_t>(k)] = unchanged.back();
            unchanged.pop_back();
          }
        }
        t->SetFrame(i, Time(f), &order);
      }
      Add(*animation, std::move(t));
    }
    // Events.
    if (const Json* events = Json::Item(map, "events")) {
      if (events->kind != JsonKind::kArray) Fail("Missing or invalid member: ", "events");
      auto t = std::make_unique<EventTimeline>(events->size);
      int i = 0;
      for (const Json* f = events->child; f; f = f->next, ++i) {
        const char* name = Json::GetString(f, "name", nullptr);
        const EventData* def = name ? data.EventByName(name) : nullptr;
        if (!def) Fail("Event not found: ", name ? name : "");
        auto event = std::make_unique<SkeletonEvent>();
        event->data = def;
        event->time = Time(f);
        event->intValue = Json::GetInt(f, "int", def->intValue);
        event->floatValue = Json::GetFloat(f, "float", def->floatValue);
        // A string on the key wins, and a missing one is taken from the event's definition. A
        // member of another kind, such as null, leaves the key without a string even if the
        // definition has one.
        const Json* s = Json::Item(f, "string");
        if (s && s->kind == JsonKind::kString) {
          event->hasString = true;
          event->stringValue = s->stringValue;
        } else if (!s && def->hasString) {
          event->hasString = true;
          event->stringValue = def->stringValue;
        }
        t->SetFrame(i, std::move(event));
      }
      Add(*animation, std::move(t));
    }
    return animation;
  }
};

SkeletonJson::SkeletonJson(const Atlas* atlas) : loader_(atlas) {}
SkeletonJson::~SkeletonJson() = default;

// Returns the finished skeleton, or null with error_ set. A ReadFailure does not leave this
// method, and the partly filled data is dropped with it. The error of an earlier call is cleared
// first.
std::unique_ptr<SkeletonData> SkeletonJson::Parse(const char* text, size_t length) {
  error_.clear();
  std::unique_ptr<Json, TreeDeleter> tree(Json::Parse(text, length));
  if (!tree) {
    error_ = JsonErrorText("Invalid skeleton JSON: ", text, length, Json::ErrorOffset());
    return nullptr;
  }
  auto data = std::make_unique<SkeletonData>();
  // Takes the scale as it is now, so it has to be set before Parse is called.
  Reader reader{*this, *data, scale, {}};
  try {
    const Json* root = tree.get();
    if (root->kind != JsonKind::kObject) Fail("Invalid skeleton JSON: ", "");
    if (const Json* skeleton = Optional(root, "skeleton", JsonKind::kObject)) {
      if (const Json* v = Optional(skeleton, "version", JsonKind::kString)) {
        data->hasVersion = true;
        data->version = v->stringValue;
      }
      if (const Json* h = Optional(skeleton, "hash", JsonKind::kString)) {
        data->hasHash = true;
        data->hash = h->stringValue;
      }
      // Width and height are kept as written, without the scale that bones and attachments get.
      data->width = Json::GetFloat(skeleton, "width", 0);
      data->height = Json::GetFloat(skeleton, "height", 0);
    }
    // The order is fixed by the lookups: slots name bones, constraints name bones and slots, skins
    // use slot indices and the bone count, and animations refer to all of these and to events.
    reader.ReadBones(root);
    reader.ReadSlots(root);
    reader.ReadConstraints(root);
    reader.ReadSkins(root);
    reader.ReadEvents(root);
    for (const Json* a = Child(Optional(root, "animations", JsonKind::kObject)); a; a = a->next) {
      data->animations.push_back(reader.ReadAnimation(a));
    }
  } catch (const ReadFailure& failure) {
    error_ = failure.message + failure.detail;
    // The text is capped at 255 bytes, as names from the input are part of it and may be of any
    // length.
    if (error_.size() > 255) error_.resize(255);
    return nullptr;
  }
  return data;
}

}  // namespace skel
