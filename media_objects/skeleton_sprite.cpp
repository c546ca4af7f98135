/*
 * Plays a skeletal animation as a screen sprite: atlas and skeleton file become a posed instance,
 * which is stepped and turned into textured triangles. Loading runs in a fixed order, because the
 * reader needs the atlas, and the instance needs the parsed data and the mix table. Update writes
 * the pose that Draw, DrawBounds and HitTest then read, so those three show the state of the last
 * step. The raw pointers to the root bone and the hit page refer to objects owned here and are
 * cleared when their owners go.
 */
#include "media_objects/skeleton_sprite.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "engine/default_settings.h"
#include "engine/path_util.h"
#include "engine/text_scan.h"
#include "media_objects/skeleton/skeleton_json.h"
#include "media_objects/surface.h"

namespace {

// Lets the atlas own a CSurface through its own texture interface; SkeletonPageSurface casts back
// to this type to reach the picture.
class PageSurface : public skel::AtlasPageTexture {
 public:
  explicit PageSurface(const std::string& path) { surface.Load(path, {.dataFolder = false}); }
  int Width() const override { return surface.Width(); }
  int Height() const override { return surface.Height(); }
  CSurface surface;
};

constexpr float kMixSeconds = 0.4f;

// Installed as a pair, since memory handed out by one must be given back through the other.
void* StandardAlloc(size_t size) { return std::malloc(size); }
void StandardFree(void* p) { std::free(p); }

// Every ".atlas" (any case) replaced by ".json".
std::string SkeletonFileOf(const std::string& atlasPath) {
  // Works on a copy: "hero.ATLAS" gives "hero.json", and a path without ".atlas" comes back
  // unchanged.
  std::string path = atlasPath;
  ReplaceAll(path, ".atlas", ".json", LetterCase::Ignore);
  return path;
}

}  // namespace

std::unique_ptr<skel::AtlasPageTexture> LoadSkeletonPageSurface(const std::string& path) {
  return std::make_unique<PageSurface>(path);
}

CSurface* SkeletonPageSurface(const skel::AtlasImage* page) {
  // A null page, an empty texture and a texture of another type all end as null, so callers need a
  // single check.
  auto* texture = page ? dynamic_cast<PageSurface*>(page->texture.get()) : nullptr;
  return texture ? &texture->surface : nullptr;
}

CSkeletonSprite::CSkeletonSprite() {
  // These hooks are shared by all sprites. They are set here, ahead of any load, because
  // LoadSkeleton frees the file text through SkeletonFree.
  skel::SkeletonAlloc = StandardAlloc;
  skel::SkeletonFree = StandardFree;
}

CSkeletonSprite::~CSkeletonSprite() { Release(); }

void CSkeletonSprite::Release() {
  // The state and the instance point into the mix table and the data; they go first.
  state_.reset();
  skeleton_.reset();
  root_ = nullptr;
  rootData_ = nullptr;
  bounds_.reset();
  mix_.reset();
  data_.reset();
  // Points at a surface inside the atlas, so it is dropped before the atlas.
  pastePage_ = nullptr;
  atlas_.reset();
  batches_.clear();
  vertices_.clear();
  // clear() keeps the allocation; this asks for the memory back as well.
  vertices_.shrink_to_fit();
  capacity_ = 0;
}

bool CSkeletonSprite::LoadAtlas(const std::string& path) {
  // The assignment below destroys the old pages, and with them the surface this points at. A
  // failed read leaves atlas_ null, which makes LoadSkeleton refuse.
  pastePage_ = nullptr;
  atlas_ = skel::Atlas::LoadFile(path, LoadSkeletonPageSurface);
  if (!atlas_) {
    ReportMissingFile(path, "Unable to read atlas file: " + DisplayPath(path));
    return false;
  }
  return true;
}

bool CSkeletonSprite::LoadSkeleton(const std::string& path, float scale) {
  if (!atlas_) return false;
  // Torn down from user to owner, as in Release, but the atlas stays because the reader needs it.
  // No instance exists afterwards until CreateInstance runs.
  state_.reset();
  skeleton_.reset();
  root_ = nullptr;
  rootData_ = nullptr;
  mix_.reset();
  data_.reset();
  bounds_.reset();
  skel::SkeletonJson reader(atlas_.get());
  reader.scale = scale;
  int length = 0;
  // A read hook that is not set counts as an unreadable file.
  char* text = skel::SkeletonReadFile ? skel::SkeletonReadFile(path.c_str(), &length) : nullptr;
  std::string error;
  if (text) {
    // A negative length is raised to 0; cast directly to size_t it would become a huge size.
    data_ = reader.Parse(text, static_cast<size_t>(std::max(length, 0)));
    skel::SkeletonFree(text);
    if (!data_) error = reader.Error();
  } else {
    error = "Unable to read skeleton file: " + path;
  }
  if (!data_) {
    ShowErrorMessage(error + "\n");
    return false;
  }
  bounds_ = std::make_unique<skel::SkeletonBounds>();
  return true;
}

// Needs data_. With 10 slots the capacity is 8000 vertices; the buffer holds at least one triangle
// even for a skeleton without slots. An existing mix table is kept, so durations already entered
// in it survive.
void CSkeletonSprite::CreateInstance() {
  capacity_ = data_->slots.size() * static_cast<size_t>(kVerticesPerSlot);
  vertices_.assign(std::max<size_t>(capacity_, 3), DaDor::ScreenVertex{});
  skel::YDownFlag = 1;
  skeleton_ = std::make_unique<skel::Skeleton>(data_.get());
  if (!mix_) mix_ = std::make_unique<skel::AnimationStateData>(data_.get());
  state_ = std::make_unique<skel::AnimationState>(mix_.get());
}

bool CSkeletonSprite::Load(const std::string& atlasPath, float scale) {
  Release();
  if (!LoadAtlas(atlasPath) || !LoadSkeleton(SkeletonFileOf(atlasPath), scale)) {
    // The atlas may have loaded before the skeleton failed; releasing again leaves nothing half
    // loaded.
    Release();
    return false;
  }
  mix_ = std::make_unique<skel::AnimationStateData>(data_.get());
  CreateInstance();
  skeleton_->flipX = skeleton_->flipY = false;
  skeleton_->ResetBones();
  skeleton_->ResetSlots();
  skeleton_->x = skeleton_->y = 0;
  // Computed once here so that the sprite has a world pose before its first Update.
  skeleton_->ComputeWorldPose();
  if (const skel::Skin* normal = data_->SkinByName("normal")) {
    skeleton_->ChangeSkin(normal);
    skeleton_->ResetSlots();
  }
  // A skeleton without a "root" bone is placed through its first bone.
  root_ = skeleton_->BoneByName("root");
  if (!root_ && !skeleton_->bones.empty()) root_ = skeleton_->bones.front().get();
  // Update writes into this bone's setup data, so the pointer is fetched from data_, which owns
  // it, by the bone's index.
  if (root_) rootData_ = data_->bones[static_cast<size_t>(root_->data->index)].get();
  return true;
}

// Mixes have a direction. After "a", "b" and "c" were started in turn, this sets b to c and then a
// to c. A current or previous name the skeleton lacks leaves the table untouched.
void CSkeletonSprite::SetMix(float duration) {
  if (!data_ || !mix_ || previousName.empty()) return;
  const skel::Animation* current = data_->AnimationByName(currentName);
  const skel::Animation* previous = data_->AnimationByName(previousName);
  if (!current || !previous) return;
  mix_->SetMixDuration(previous, current, duration);
  if (olderName.empty()) return;
  if (const skel::Animation* older = data_->AnimationByName(olderName)) mix_->SetMixDuration(older, current, duration);
}

void CSkeletonSprite::SetAnimation(const std::string& name, int track, Repeat repeat) {
  // state_ exists only while data_ does, so this check covers the lookups below too. The name
  // comparison ignores the track: the current name is not restarted on another one.
  if (!state_ || name == currentName) return;
  olderName = previousName;
  previousName = currentName;
  currentName = name;
  // The mix is entered before the start, so the table already holds it when the track changes. The
  // very first animation has nothing to mix from.
  if (!previousName.empty()) SetMix(kMixSeconds);
  // A name the skeleton does not hold leaves the track as it is.
  if (const skel::Animation* animation = data_->AnimationByName(name)) state_->StartAnimation(track, animation, repeat);
}

void CSkeletonSprite::AddAnimation(const std::string& name, int track, Repeat repeat, float delay) {
  if (!state_) return;
  // The names shift when the animation is queued, not when it begins to play. Queueing the current
  // name again makes previous and current equal, and the mix is then set from that animation to
  // itself.
  olderName = previousName;
  previousName = currentName;
  currentName = name;
  if (!previousName.empty()) SetMix(kMixSeconds);
  if (const skel::Animation* animation = data_->AnimationByName(name))
    state_->QueueAnimation(track, animation, repeat, delay);
}

bool CSkeletonSprite::SetSkin(const std::string& name) {
  if (name == skinName_) return true;
  if (skeleton_) {
    const skel::Skin* skin = data_->SkinByName(name);
    // An unknown skin changes nothing: the shown skin and the remembered name both stay.
    if (!skin) return false;
    skeleton_->ChangeSkin(skin);
    skeleton_->ResetSlots();
  }
  skinName_ = name;
  return true;
}

void CSkeletonSprite::Update(float step) {
  if (!skeleton_ || !state_) return;
  skeleton_->x = static_cast<float>(x);
  skeleton_->y = static_cast<float>(y);
  if (root_ && rootData_) {
    // Angle and scale go into the root's setup data as well as the live bone, so both agree when
    // the state poses the skeleton. They replace the rotation and scale the file gave this bone,
    // with the angle's sign turned: 30 becomes -30.
    rootData_->rotation = -angle;
    // The sign of a scale becomes a flip of the whole skeleton and the root keeps the size: scaleX
    // -0.5 gives flipX and 0.5.
    skeleton_->flipX = scaleX < 0;
    skeleton_->flipY = scaleY < 0;
    rootData_->scaleX = std::fabs(scaleX);
    rootData_->scaleY = std::fabs(scaleY);
    // Reset on each step, so that what the animation did to the root last time does not carry
    // over.
    root_->x = rootData_->x;
    root_->y = rootData_->y;
    root_->rotation = rootData_->rotation;
    root_->scaleX = rootData_->scaleX;
    root_->scaleY = rootData_->scaleY;
    root_->shearX = rootData_->shearX;
    root_->shearY = rootData_->shearY;
  }
  // The skeleton's clock runs in step units, the state's in seconds: at speed 1 and timeScale
  // 0.01, a step of 16 adds 16 here and 0.16 below.
  skeleton_->time += speed * step;
  state_->Advance(timeScale * step * speed);
  state_->PoseSkeleton(*skeleton_);
  // Has to follow the posing, which supplies the bone values it works from; the bounds come last
  // because they are taken from the finished pose.
  skeleton_->ComputeWorldPose();
  if (bounds_) bounds_->Refresh(*skeleton_);
}

void CSkeletonSprite::Draw(float alpha, EngineBlendMode blend) {
  // Cleared before the check, so an unloaded sprite reports no draw calls.
  lastDraw_.clear();
  if (!skeleton_) return;
  SetBlendModeCached(blend, static_cast<int>(alpha));
  batches_.clear();
  skel::BuildSkeletonTriangles(*skeleton_, blend, capacity_, &batches_);
  // Opacity 0.5 becomes 127, the fraction being cut off.
  const int param = static_cast<int>(alpha * 255);
  for (const skel::SkeletonBatch& batch : batches_) {
    CSurface* page = SkeletonPageSurface(batch.page);
    // A batch whose picture did not load is skipped and gets no entry in lastDraw_.
    if (!page || !page->IsLoaded()) continue;
    const size_t n = std::min(batch.vertices.size(), vertices_.size());
    for (size_t i = 0; i < n; ++i) {
      const skel::SkeletonVertex& v = batch.vertices[i];
      DaDor::ScreenVertex& out = vertices_[i];
      out.x = v.x;
      out.y = v.y;
      // The vertices are already in screen coordinates, so depth and perspective stay neutral.
      out.z = 0;
      out.rhw = 1;
      // The colour is packed with alpha in the top byte: 0x80FF4020 gives a 128, r 255, g 64, b
      // 32.
      out.a = static_cast<uint8_t>(v.color >> 24);
      out.r = static_cast<uint8_t>(v.color >> 16);
      out.g = static_cast<uint8_t>(v.color >> 8);
      out.b = static_cast<uint8_t>(v.color);
      out.u = v.u;
      out.v = v.v;
    }
    SetBlendModeCached(batch.blend, param);
    DaDor::Draw2D_PrimitiveList(vertices_.data(), static_cast<int>(n), DaDor::kTriangleList, page->Graph(), 1);
    lastDraw_.push_back({batch.blend, static_cast<int>(n)});
  }
}

// Corners from 10.2 to 20.5 give left 9 and right 22. Batches whose picture is not loaded count
// too, though Draw skips them, so the box can be larger than what appears. The outputs are written
// only when the result is true.
bool CSkeletonSprite::DrawBounds(int* left, int* top, int* right, int* bottom) const {
  if (!skeleton_) return false;
  // The triangles Draw builds (the blend does not move them).
  boundsBatches_.clear();
  skel::BuildSkeletonTriangles(*skeleton_, 0, capacity_, &boundsBatches_);
  float x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  bool any = false;
  for (const skel::SkeletonBatch& batch : boundsBatches_)
    for (const skel::SkeletonVertex& v : batch.vertices) {
      // A corner that is not a finite number has no dot position, so the whole box is given up.
      if (!std::isfinite(v.x) || !std::isfinite(v.y)) return false;
      // The first corner starts the box; starting from 0, 0 would stretch it to the screen's
      // origin.
      if (!any) {
        x1 = x2 = v.x;
        y1 = y2 = v.y;
        any = true;
        continue;
      }
      x1 = std::min(x1, v.x);
      x2 = std::max(x2, v.x);
      y1 = std::min(y1, v.y);
      y2 = std::max(y2, v.y);
    }
  if (!any) return false;
  // A dot is drawn when its centre lies in a triangle: every such dot is
  // inside the corners' box, which a dot more on each side leaves room for
  // however the library places dot centres.
  constexpr float kMost = 1 << 24;
  *left = static_cast<int>(std::floor(std::max(x1, -kMost))) - 1;
  *top = static_cast<int>(std::floor(std::max(y1, -kMost))) - 1;
  *right = static_cast<int>(std::ceil(std::min(x2, kMost))) + 1;
  *bottom = static_cast<int>(std::ceil(std::min(y2, kMost))) + 1;
  return true;
}

bool CSkeletonSprite::HitTest(int px, int py) {
  if (!skeleton_) return false;
  skel::SkeletonHit hit;
  // A miss returns before the assignments, so the page and origin of the previous hit remain
  // readable.
  if (!skel::SkeletonHitTest(*skeleton_, static_cast<float>(px), static_cast<float>(py), &hit)) return false;
  pastePage_ = SkeletonPageSurface(hit.page);
  pasteX_ = hit.originX;
  pasteY_ = hit.originY;
  return true;
}
