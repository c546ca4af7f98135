/*
 * Keeps a copy of the GL state the draws need, so that GL is called for what differs. Setters of
 * raster, depth, blend and sampler state store the value and mark it dirty; fog, light, material
 * and matrix setters write into uniform blocks in memory. ApplyPending turns dirty records into GL
 * objects and uploads the blocks, while textures, buffers, targets and the viewport go to GL from
 * their own setters. Create comes first, then CreateUniformBuffers, then InitDefaults, since
 * writes to a block that does not exist are dropped. A force flag makes setters resend values they
 * already hold.
 */
#include "lib/graphics/backends/gl3/gl3_state.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <functional>
#include <map>
#include <utility>
#include <vector>

#include "lib/base/log.h"
#include "lib/graphics/backends/gpu_draw2d.h"
#include "lib/graphics/backends/gpu_filters.h"
#include "lib/graphics/shader.h"
#include "lib/graphics/transform.h"

namespace DaDor {

namespace {

// The objects one cache keeps at most: past it, those no slot holds go
// before the next is made (a program that keeps changing a value, a level
// bias say, would otherwise pile them up).
constexpr size_t kStateObjectLimit = 64;

// GL's state objects by the state they hold, made on first use and kept
// to the end of the device: one object for each distinct state that a draw
// needed.
template <class Desc, class Object>
class StateObjects {
 public:
  // The object of `desc` (null when it cannot be made). `inUse` tells the
  // objects that may not go to make room.
  template <class InUse>
  Object* Get(Gl3Api& gl, const Desc& desc, int (Gl3Api::*create)(const Desc&, Object**),
              void (Gl3Api::*release)(Object*), InUse inUse) {
    // A linear search is enough here, as the limit below keeps the list short.
    for (const Entry& e : entries_)
      if (Same(e.desc, desc)) return e.object;
    // The limit is soft. With 64 raster objects and one of them current, 63 are released before
    // the next is made; objects in use stay even if that leaves the list at its limit.
    if (entries_.size() >= kStateObjectLimit) {
      std::erase_if(entries_, [&](const Entry& e) {
        if (inUse(e.object)) return false;
        (gl.*release)(e.object);
        return true;
      });
    }
    Object* made = nullptr;
    // A failed creation adds no entry, so the next Get with the same description tries again.
    if ((gl.*create)(desc, &made) != 0) return nullptr;
    entries_.push_back({desc, made});
    return made;
  }
  // Releases the objects whether in use or not, so it belongs to the end of the device, when
  // nothing will be drawn with them any more.
  void Clear(Gl3Api& gl, void (Gl3Api::*release)(Object*)) {
    for (const Entry& e : entries_) (gl.*release)(e.object);
    entries_.clear();
  }
  int Count() const { return static_cast<int>(entries_.size()); }

 private:
  // The description is the search key and must stay as it was when the object was made. The object
  // is owned by this list and is released by Get or Clear.
  struct Entry {
    Desc desc;
    Object* object;
  };
  // Byte for byte (the records have no padding): a NaN finds its own object.
  static bool Same(const Desc& a, const Desc& b) {
    // NOLINTNEXTLINE(bugprone-suspicious-memory-comparison): 4-byte fields, no padding; a NaN must match itself.
    return std::memcmp(&a, &b, sizeof a) == 0;
  }
  std::vector<Entry> entries_;
};

// What the front end sets of a sampler slot, in its own codes: the filter
// code (bit 0 linear between mip levels, bit 2 linear magnification, bit 4
// linear minification, 0x40 anisotropic, 0x80 comparison), the address
// modes (1 wrap, 2 mirror, 3 clamp, 4 border, 5 mirror once) and the
// comparison function (1 never ... 8 always).
struct SamplerSettings {
  int filter;
  int addressU, addressV, addressW;
  float mipLodBias;
  int maxAnisotropy;
  int compareFunc;
  float border[4];
  float minLod, maxLod;
};

// Mode 3 and any code not listed, 0 included, clamp to the edge. GL_MIRROR_CLAMP_TO_EDGE is core
// from GL 4.4, so a version of 33 gets GL_MIRRORED_REPEAT for mode 5, which gives the same picture
// for coordinates from -1 to 1 and repeats beyond them.
GLenum WrapOf(int mode, int glVersion) {
  switch (mode) {
    case 1: return GL_REPEAT;
    case 2: return GL_MIRRORED_REPEAT;
    case 4: return GL_CLAMP_TO_BORDER;
    case 5: return glVersion >= 44 ? GL_MIRROR_CLAMP_TO_EDGE : GL_MIRRORED_REPEAT;
    default: return GL_CLAMP_TO_EDGE;
  }
}

// The GL sampler a slot's settings need.
Gl3SamplerDesc SamplerDescOf(const SamplerSettings& s, int glVersion) {
  // The anisotropic bit makes all three filters linear whatever the other bits say. Code 0x15 has
  // bits 0x01, 0x04 and 0x10, so it gives GL_LINEAR_MIPMAP_LINEAR with linear magnification; 0x14
  // lacks the mip bit and gives GL_LINEAR_MIPMAP_NEAREST.
  const bool anisotropic = (s.filter & 0x40) != 0;
  const bool mipLinear = anisotropic || (s.filter & 0x01);
  const bool magLinear = anisotropic || (s.filter & 0x04);
  const bool minLinear = anisotropic || (s.filter & 0x10);
  Gl3SamplerDesc d{};
  d.minFilter = minLinear ? (mipLinear ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR_MIPMAP_NEAREST)
                          : (mipLinear ? GL_NEAREST_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_NEAREST);
  d.magFilter = magLinear ? GL_LINEAR : GL_NEAREST;
  d.wrapS = WrapOf(s.addressU, glVersion);
  d.wrapT = WrapOf(s.addressV, glVersion);
  d.wrapR = WrapOf(s.addressW, glVersion);
  d.lodBias = s.mipLodBias;
  // GL takes no anisotropy below 1, and 1 means none, so that is the value for the other filters.
  // It also lets slots that differ just in an unused anisotropy share one sampler object.
  d.maxAnisotropy = anisotropic ? static_cast<float>(std::max(1, s.maxAnisotropy)) : 1.0f;
  // Without the comparison bit the stored function is ignored, so changing it then leads to the
  // same sampler object.
  d.compareFunc = (s.filter & 0x80) ? GpuCompare_Gl(s.compareFunc) : GL_NONE;
  std::memcpy(d.border, s.border, sizeof d.border);
  d.minLod = s.minLod;
  d.maxLod = s.maxLod;
  return d;
}

// The GL blend of a blend-table row (the GPU back ends' table).
Gl3BlendDesc BlendDescOf(int row) {
  const GpuBlendGl r = GpuBlend_Gl(row);
  return Gl3BlendDesc{r.enable, r.srcColor, r.destColor, r.colorOp, r.srcAlpha, r.destAlpha, r.alphaOp, 0xF};
}

}  // namespace

// The whole mutable state of the cache. Create and Release assign a fresh Data, so each member's
// initialiser is its value for a device on which nothing has been set yet; a new member needs one
// too.
struct Gl3StateCache::Data {
  // Set as the last step of Create that can fail. The setters test this and not `gl`, which is
  // already set while Create is still running.
  bool device = false;
  // The call layer of the device's context (between Create and Release),
  // and its GL version.
  Gl3Api* gl = nullptr;
  int glVersion = 0;
  // While 1, the setters go past their test for unchanged values and the Apply methods past their
  // dirty flags.
  int force = 0;
  // Raised by the setters through Changed and lowered by ClearSettingsChanged alone, apart from a
  // reset of the whole record; sending the state does not lower it.
  int settingsChanged = 0;
  int (*flush)() = nullptr;
  GLuint targetFramebuffer = 0;
  int textureUnits = 16;

  Gl3RasterDesc raster{};
  bool rasterDirty = true;
  // The object last applied by ApplyRaster, null before the first. It may lag behind `raster`
  // while rasterDirty is set. The object cache must not release it, because DrawWindowQuad applies
  // it again; the depth and blend pointers below follow the same rule.
  Gl3RasterState* rasterCurrent = nullptr;
  StateObjects<Gl3RasterDesc, Gl3RasterState> rasterObjects;

  Gl3DepthDesc depth{};
  bool depthDirty = true;
  Gl3DepthState* depthCurrent = nullptr;
  StateObjects<Gl3DepthDesc, Gl3DepthState> depthObjects;

  int blend = 0;
  bool blendDirty = true;
  Gl3BlendState* blendCurrent = nullptr;
  StateObjects<Gl3BlendDesc, Gl3BlendState> blendObjects;

  SamplerSettings samplers[kGl3SamplerSlots] = {};
  // One flag for each slot that needs a new sampler. samplersDirty is the quick test over all of
  // them: a setter that raises a slot's flag has to raise it as well, or ApplySamplers returns
  // before looking at the slots.
  bool samplerDirty[kGl3SamplerSlots] = {};
  bool samplersDirty = true;
  Gl3Sampler* samplerCurrent[kGl3SamplerSlots] = {};
  StateObjects<Gl3SamplerDesc, Gl3Sampler> samplerObjects;
  // The draw mode that all slots' filters stand for, or -1 when they were set in another way and
  // no single mode is known to describe them.
  int drawMode = -1;
  // The anisotropy last given to all slots at once, or -1 after one slot was set alone.
  int maxAnisotropyAll = -1;

  GLenum primitiveMode = GL_TRIANGLES;
  GLuint vertexArray = 0;
  GLuint vertexShader = 0, fragmentShader = 0;
  int vertexShaderByBackend = 0, fragmentShaderByBackend = 0;
  GLuint vertexBuffer = 0;
  int stride = 0;
  GLuint indexBuffer = 0;
  int indexFormat = 0;
  GLuint vertexUniforms[kGl3UniformSlots] = {};
  GLuint fragmentUniforms[kGl3UniformSlots] = {};
  const Gl3Image* textures[kGl3TextureSlots] = {};
  const Gl3Image* targets[kGl3TargetSlots] = {};
  const Gl3Image* depthAttachment = nullptr;
  // 1 when the last ApplyTargets bound the attachments, 0 when their sizes or samples did not
  // match and nothing was bound.
  int targetsSent = 0;
  Gl3Viewport viewport{};
  // Where the screen lay in the window's framebuffer when the viewport last
  // sent was put there (WindowOrigin), {-1, -1} when it was a texture's.
  std::pair<int, int> viewportWindowOrigin{-1, -1};

  int fogOn = 0, fogMode = 0;
  uint32_t fogRgb = 0;
  float fogStart = 0, fogEnd = 1, fogDensity = 1;
  int lighting = 0;
  LightParams lights[kGl3LightCount] = {};
  int lightOn[kGl3LightCount] = {};
  // The upper end of the loop over lights. It is 0 both when only light 0 is on and when none is,
  // so lightOn still has to be checked.
  int highestLight = 0;
  float globalAmbient[4] = {};
  MaterialParams material{};
  float materialExtra[4] = {};
  int specular = 0, useVertexDiffuse = 0, useVertexSpecular = 0;
  int textureTransformOn = 0;
  float textureTransform[16] = {};
  // No reference from 0 to 255 equals -1, so the first SetAlphaTestRef with such a value is never
  // taken for unchanged.
  int alphaFunc = 8, alphaRef = -1;
  // Kept because light positions are stored in view space: a light set after the camera needs the
  // matrix again.
  float view[16] = {};

  // Owned here from CreateUniformBuffers to ReleaseUniformBuffers and null outside that time.
  Gl3UniformBuffer* constants[kGl3BlockCount] = {};
  // Linked programs by the serials of their shaders (a released shader's
  // name may come back for another shader: its serial does not).
  struct LinkedProgram {
    GLuint program, vertexShader, fragmentShader;
  };
  std::map<std::pair<uint64_t, uint64_t>, LinkedProgram> programs;
};

namespace {

constexpr float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// Runs before a value is replaced, so that what the callback sends still finds the old state. The
// setters ignore its result and go on.
int Flush(Gl3StateCache::Data& c) { return c.flush ? c.flush() : 0; }

void Changed(Gl3StateCache::Data& c) { c.settingsChanged = 1; }

// The setter pattern: no device -1; unchanged and not forced 0 (`skip`);
// else flush, then the caller stores.
#define GL3_SETTER_PROLOGUE(d, unchanged)    \
  do {                                       \
    if (!(d).device) return -1;              \
    if ((unchanged) && !(d).force) return 0; \
    Flush(d);                                \
  } while (0)

Gl3UniformBuffer* Cb(Gl3StateCache::Data& c, Gl3Block which) { return c.constants[static_cast<int>(which)]; }

// Values the block already holds leave it as it is (unless forced): a block
// is uploaded again only when something in it changed, not each time a
// setter repeats what it holds (the frame's 3D settings and the 2D
// projection are written at every frame's start and again by its draws).
void WriteFloats(Gl3StateCache::Data& c, Gl3Block which, size_t offset, const float* v, int n) {
  Gl3UniformBuffer* b = Cb(c, which);
  // Without its block a value is dropped here, although the setter has already cached it. That is
  // why the blocks are created before the defaults are set.
  if (!b) return;
  const size_t bytes = sizeof(float) * static_cast<size_t>(n);
  // NOLINTNEXTLINE(bugprone-suspicious-memory-comparison): the bytes to be uploaded, compared as bytes
  if (!c.force && std::memcmp(b->data + offset, v, bytes) == 0) return;
  Gl3UniformBuffer_Write(b, offset, v, bytes);
  // Under force the bytes may be the same as before, so the block is marked by hand to make sure
  // that it is uploaded again.
  if (c.force) Gl3UniformBuffer_MarkUnsent(b);
}
void WriteFloat(Gl3StateCache::Data& c, Gl3Block which, size_t offset, float v) {
  WriteFloats(c, which, offset, &v, 1);
}

// Rows of the transposed matrix: row i holds column i of the original.
void WriteTransposedRows(Gl3StateCache::Data& c, Gl3Block which, size_t offset, const float m[16], int rows) {
  float t[16];
  // The matrices here multiply row vectors and keep their translation in m[12] to m[14]. After the
  // swap m[12] lands in t[3], the end of the first row, so a row can be used as a dot product with
  // (x, y, z, 1).
  for (int r = 0; r < 4; ++r)
    for (int col = 0; col < 4; ++col) t[r * 4 + col] = m[col * 4 + r];
  // The row count decides how much is sent: 2 rows are 8 floats, 3 are 12 and 4 are 16. The rows
  // left out come from the last columns of the original.
  WriteFloats(c, which, offset, t, rows * 4);
}

// Treats the point as a row vector with w = 1. With an identity matrix whose m[12] is 5, the point
// (1, 2, 3) becomes (6, 2, 3). The resulting w is not computed, so the matrix must not be a
// perspective one.
void TransformPoint(const float m[16], const float p[3], float out[3]) {
  for (int i = 0; i < 3; ++i) out[i] = p[0] * m[0 * 4 + i] + p[1] * m[1 * 4 + i] + p[2] * m[2 * 4 + i] + m[3 * 4 + i];
}
// As TransformPoint but with w = 0: a direction turns with the matrix and is not moved by its
// translation. The length is not normalised.
void TransformDirection(const float m[16], const float d[3], float out[3]) {
  for (int i = 0; i < 3; ++i) out[i] = d[0] * m[0 * 4 + i] + d[1] * m[1 * 4 + i] + d[2] * m[2 * 4 + i];
}

// Takes the light's position and direction from world into view space. SetLight and SetViewMatrix
// both call it, so the block is right whichever of the two comes last.
void WriteLightPlacement(Gl3StateCache::Data& c, int index) {
  const LightParams& l = c.lights[index];
  const size_t base = gl3block::kLightBlock * static_cast<size_t>(index);
  float p[3], d[3];
  TransformPoint(c.view, l.position, p);
  TransformDirection(c.view, l.direction, d);
  WriteFloats(c, Gl3Block::Common, base + gl3block::kLightPosition, p, 3);
  WriteFloats(c, Gl3Block::Common, base + gl3block::kLightDirection, d, 3);
}

// The ambient terms are products of light and material, so they are worked out again when either
// side changes. A light ambient of 0.5 with a material ambient of 0.4 is stored as 0.2. Lights
// that are off are skipped and get their product when SetLightEnable turns them on.
void UpdateLightColors(Gl3StateCache::Data& c) {
  if (!c.device) return;
  for (int i = 0; i <= c.highestLight && i < kGl3LightCount; ++i) {
    if (!c.lightOn[i]) continue;
    float a[4];
    for (int k = 0; k < 4; ++k) a[k] = c.lights[i].ambient[k] * c.material.ambient[k];
    WriteFloats(c, Gl3Block::Common, gl3block::kLightBlock * static_cast<size_t>(i) + gl3block::kLightAmbient, a, 4);
  }
  float e[4];
  // The part that depends on no light: with a global ambient of 0.2, a material ambient of 0.5 and
  // an emissive of 0.1 the sum is 0.2.
  for (int k = 0; k < 4; ++k) e[k] = c.globalAmbient[k] * c.material.ambient[k] + c.material.emissive[k];
  WriteFloats(c, Gl3Block::Common, gl3block::kMaterialAmbientEmissive, e, 4);
}

void UploadFogParams(Gl3StateCache::Data& c) {
  // A range of 0 would divide by zero: it counts as the smallest range, so
  // the fog steps from none to full at the end distance.
  float range = c.fogEnd - c.fogStart;
  if (std::fabs(range) < 1e-6f) range = range < 0 ? -1e-6f : 1e-6f;
  // The two values turn linear fog into one multiply and one add. For start 100 and end 300 the
  // range is 200, giving 1.5 and -0.005: at distance 100 the sum is 1.5 - 0.5 = 1, no fog, and at
  // 300 it is 0, full fog.
  WriteFloat(c, Gl3Block::Common, gl3block::kFogEndOverRange, c.fogEnd / range);
  WriteFloat(c, Gl3Block::Common, gl3block::kFogMinusOneOverRange, -1.0f / range);
  WriteFloat(c, Gl3Block::Common, gl3block::kFogDensity, c.fogDensity);
  WriteFloat(c, Gl3Block::Common, gl3block::kFogE, 2.7182817f);
}

// Two rows are enough, since they yield the two texture coordinates u and v.
void UploadTextureTransform(Gl3StateCache::Data& c) {
  WriteTransposedRows(c, Gl3Block::VertexOther, gl3block::kTextureTransform, c.textureTransform, 2);
}

// Sizes of an image's mip level.
void ImageSize(const Gl3Image* v, int* w, int* h) {
  *w = std::max(1, v->texture->width >> v->mipLevel);
  *h = std::max(1, v->texture->height >> v->mipLevel);
}

// While target 0 is the window's framebuffer, where the screen's top-left
// dot lies in GL's columns and rows of it (the rows count from GL's
// bottom); else {-1, -1}.
std::pair<int, int> WindowOrigin(Gl3StateCache::Data& c) {
  if (!Gl3Image_IsWindow(c.targets[0])) return {-1, -1};
  return {c.gl->WindowColumn(0), c.gl->WindowRow(c.targets[0], 0, 0)};
}

// The cached viewport to GL: on the window, where the screen lies in it,
// its rows counted from GL's bottom row.
void SendViewport(Gl3StateCache::Data& c) {
  const Gl3Viewport& v = c.viewport;
  // The fractions are cut off, not rounded: a width of 99.9 becomes 99.
  int x = static_cast<int>(v.x), y = static_cast<int>(v.y);
  const int w = static_cast<int>(v.width), h = static_cast<int>(v.height);
  if (Gl3Image_IsWindow(c.targets[0])) {
    x = c.gl->WindowColumn(x);
    // The height goes in as well because GL places a viewport by its bottom edge, while the cached
    // y is the top edge.
    y = c.gl->WindowRow(c.targets[0], y, h);
  }
  c.gl->Viewport(x, y, w, h);
  // Remembered so that ApplyTargets can tell whether a change of target has moved the screen's
  // place and the viewport has to be sent again.
  c.viewportWindowOrigin = WindowOrigin(c);
}

// Checks the attachments against each other before binding them. The first target that is set
// gives the size and sample count the others must have. It runs after every change of a slot, so a
// mismatch can be a passing state, as when slot 0 already has its new size and slot 1 still has
// the old one.
void ApplyTargets(Gl3StateCache::Data& c) {
  bool depthFits = true;
  int first = -1;
  for (int i = 0; i < kGl3TargetSlots; ++i)
    if (c.targets[i]) {
      first = i;
      break;
    }
  // With no colour target at all there is nothing to compare with, and the depth attachment is
  // bound as it is.
  if (first >= 0) {
    int w, h;
    ImageSize(c.targets[first], &w, &h);
    // Targets drawn at once share their size and their samples.
    const int samples = c.targets[first]->texture->samples;
    for (int i = first + 1; i < kGl3TargetSlots; ++i) {
      if (!c.targets[i]) continue;
      int tw, th;
      ImageSize(c.targets[i], &tw, &th);
      if (tw != w || th != h || c.targets[i]->texture->samples != samples) {
        // Nothing is bound, so GL keeps the former attachments; TargetsSent tells the caller that
        // the recorded ones are not in effect.
        c.targetsSent = 0;
        return;
      }
    }
    // A depth buffer smaller than the targets or of other samples is not
    // drawn with (GL draws where the attachments meet: a larger one serves).
    if (c.depthAttachment) {
      int dw, dh;
      ImageSize(c.depthAttachment, &dw, &dh);
      // For targets of 800 x 600 a depth buffer of 1024 x 1024 fits, and one of 1024 x 512 does
      // not. One that does not fit is left out of the binding but stays recorded, so it comes back
      // with targets it suits.
      depthFits = dw >= w && dh >= h && c.depthAttachment->texture->samples == samples;
    }
  }
  Gl3Image* colours[kGl3TargetSlots];
  for (int i = 0; i < kGl3TargetSlots; ++i) colours[i] = const_cast<Gl3Image*>(c.targets[i]);
  c.gl->BindTargets(c.targetFramebuffer, colours, depthFits ? c.depthAttachment : nullptr);
  c.targetsSent = 1;
  // The same viewport lies elsewhere in GL's rows on the window.
  if (WindowOrigin(c) != c.viewportWindowOrigin) SendViewport(c);
}

// The member pointer lets one body serve U, V and W. Slot -1 means all slots; a slot below that or
// past the end is refused with -1.
int SetAddress(Gl3StateCache::Data& c, int SamplerSettings::*field, int mode, int slot) {
  if (!c.device) return -1;
  if (slot < -1 || slot >= kGl3SamplerSlots) return -1;
  const int first = slot < 0 ? 0 : slot, last = slot < 0 ? kGl3SamplerSlots - 1 : slot;
  bool same = true;
  // The whole range is compared before anything is flushed, so repeating a mode does not break up
  // the draws that are waiting.
  for (int i = first; i <= last; ++i) same = same && c.samplers[i].*field == mode;
  if (same && !c.force) return 0;
  Flush(c);
  for (int i = first; i <= last; ++i) {
    // Slots that already have the mode are not marked, which saves them a lookup and a bind in
    // ApplySamplers.
    if (c.samplers[i].*field == mode && !c.force) continue;
    c.samplers[i].*field = mode;
    c.samplerDirty[i] = true;
  }
  c.samplersDirty = true;
  Changed(c);
  return 0;
}

// Shared by both stages: `cache` is the stage's table and `bindingBase` the place where its slots
// begin among GL's binding points. Fragment slot 1 goes to kGl3FragmentBindingBase + 1, the point
// that CurrentProgram gives to PsBase. There is no flush here.
int SetUniformBuffers(Gl3StateCache::Data& c, GLuint* cache, int bindingBase, int start, int count,
                      const GLuint* buffers) {
  if (!c.device) return -1;
  if (start < 0 || count < 0 || start + count > kGl3UniformSlots) return -1;
  bool same = true;
  for (int i = 0; i < count; ++i) same = same && cache[start + i] == buffers[i];
  if (same && !c.force) return 0;
  // One differing buffer rebinds the whole range given, not that slot alone.
  for (int i = 0; i < count; ++i) {
    cache[start + i] = buffers[i];
    c.gl->BindUniformBuffer(static_cast<GLuint>(bindingBase + start + i), buffers[i]);
  }
  return 0;
}

}  // namespace

// ---------------------------------------------------------------- life

Gl3StateCache::Gl3StateCache() : data_(std::make_unique<Data>()), c_(*data_) {}
// Defined here because the unique_ptr needs the complete Data to delete it. It makes no GL calls,
// so Release has to run earlier, while the context still exists.
Gl3StateCache::~Gl3StateCache() = default;

int Gl3StateCache::Create(Gl3Api& gl) {
  // Resets everything, the flush callback and the force flag included, so SetFlush and SetForce
  // have to come after Create. Objects of an earlier device would be forgotten, not freed; Release
  // has to come first.
  c_ = Data{};
  c_.gl = &gl;
  c_.glVersion = gl.Version();
  // GL 3.3 promises at least 16 units for the fragment stage, so 16 also serves as the starting
  // value for the query.
  GLint units = 16;
  c_.gl->GetInteger(GL_MAX_TEXTURE_IMAGE_UNITS, &units);
  // The upper limit keeps every unit index within the `textures` table.
  c_.textureUnits = std::clamp<int>(units, 1, kGl3TextureSlots);
  if (c_.gl->CreateFramebuffer(&c_.targetFramebuffer) != 0) return -1;
  // From here on the setters accept calls. If the framebuffer failed, `device` stays false, but
  // `gl` is set so that Release can still clean up.
  c_.device = true;
  // Until a view matrix is set, light positions pass through unchanged.
  std::memcpy(c_.view, kIdentity, sizeof c_.view);
  return 0;
}

void Gl3StateCache::Release() {
  // Tests `gl` and not `device`, so it also cleans up after a Create that failed half way. A
  // second call finds null and returns.
  if (!c_.gl) return;
  for (auto& [serials, linked] : c_.programs) c_.gl->ReleaseProgram(linked.program);
  c_.programs.clear();
  c_.rasterObjects.Clear(*c_.gl, &Gl3Api::ReleaseRasterState);
  c_.depthObjects.Clear(*c_.gl, &Gl3Api::ReleaseDepthState);
  c_.blendObjects.Clear(*c_.gl, &Gl3Api::ReleaseBlendState);
  c_.samplerObjects.Clear(*c_.gl, &Gl3Api::ReleaseSampler);
  ReleaseUniformBuffers();
  c_.gl->ReleaseFramebuffer(c_.targetFramebuffer);
  // Comes last, since every release above needs `gl` and the lists that this clears.
  c_ = Data{};
}

int Gl3StateCache::CreateUniformBuffers() {
  Log_AddTextWide(u"各種シェーダー用定数バッファの作成.... ");
  for (int i = 0; i < kGl3BlockCount; ++i) {
    // On a failure at block i, the blocks before it are released again and the call fails as a
    // whole, so a device has either all blocks or none.
    c_.constants[i] = Gl3UniformBuffer_Create(*c_.gl, kGl3BlockSize[i]);
    if (!c_.constants[i]) {
      Log_AddTextWide(u"失敗\n");
      ReleaseUniformBuffers();
      return -1;
    }
  }
  Log_AddTextWide(u"成功\n");
  return 0;
}

void Gl3StateCache::ReleaseUniformBuffers() {
  // The exchange empties the entry before the release runs, so anything that looks up the block
  // from then on finds null instead of a dying one.
  for (Gl3UniformBuffer*& b : c_.constants) Gl3UniformBuffer_Release(*c_.gl, std::exchange(b, nullptr), this);
}

// Clears the record without telling GL. It is for when the objects named here are no longer valid:
// the next setter with a real object then sees a difference and binds it, even if the new object
// has the same name as an old one.
void Gl3StateCache::ForgetObjects() {
  std::fill(std::begin(c_.textures), std::end(c_.textures), nullptr);
  std::fill(std::begin(c_.targets), std::end(c_.targets), nullptr);
  c_.depthAttachment = nullptr;
  c_.vertexArray = 0;
  c_.vertexShader = c_.fragmentShader = 0;
  c_.vertexBuffer = c_.indexBuffer = 0;
  std::fill(std::begin(c_.vertexUniforms), std::end(c_.vertexUniforms), 0u);
  std::fill(std::begin(c_.fragmentUniforms), std::end(c_.fragmentUniforms), 0u);
}

// Create and Release clear the callback, so it has to be set again for each device. Null means
// that there is nothing to flush.
void Gl3StateCache::SetFlush(int (*flush)()) { c_.flush = flush; }
bool Gl3StateCache::HasDevice() const { return c_.device; }
Gl3Api* Gl3StateCache::Api() const { return c_.device ? c_.gl : nullptr; }
void Gl3StateCache::SetForce(int on) { c_.force = on ? 1 : 0; }
int Gl3StateCache::Force() const { return c_.force; }
int Gl3StateCache::SettingsChanged() const { return c_.settingsChanged; }
void Gl3StateCache::ClearSettingsChanged() { c_.settingsChanged = 0; }

// ---------------------------------------------------------------- raster, depth, blend

int Gl3StateCache::SetFillMode(int fill) {
  // The code is translated before the comparison, so two codes with the same meaning count as
  // unchanged: 0 and 3 both give GL_FILL.
  const GLenum mode = fill == 2 ? GL_LINE : GL_FILL;
  GL3_SETTER_PROLOGUE(c_, c_.raster.polygonMode == mode);
  c_.raster.polygonMode = mode;
  c_.rasterDirty = true;
  Changed(c_);
  return 0;
}

int Gl3StateCache::SetDepthBias(int bias) {
  GL3_SETTER_PROLOGUE(c_, c_.raster.depthBias == bias);
  c_.raster.depthBias = bias;
  c_.rasterDirty = true;
  Changed(c_);
  return 0;
}

int Gl3StateCache::SetCullMode(int mode) {
  // 1 culls back faces, 2 front faces, and any other value culls none.
  const GLenum face = mode == 1 ? GL_BACK : mode == 2 ? GL_FRONT : GL_NONE;
  GL3_SETTER_PROLOGUE(c_, c_.raster.cullFace == face);
  c_.raster.cullFace = face;
  c_.rasterDirty = true;
  Changed(c_);
  return 0;
}

int Gl3StateCache::SetZEnable(int on) {
  // Any nonzero value counts as on; reducing it to 1 keeps 1 and 2 from looking like a change. It
  // also keeps the description's bytes alike, by which the state objects are found.
  GL3_SETTER_PROLOGUE(c_, c_.depth.depthEnable == (on ? 1 : 0));
  c_.depth.depthEnable = on ? 1 : 0;
  c_.depthDirty = true;
  Changed(c_);
  return 0;
}

int Gl3StateCache::SetZFunc(int func) {
  // The codes are those of the sampler comparison: 1 never, 2 less, 4 less or equal. 8 and every
  // code outside 1 to 7 give GL_ALWAYS.
  const GLenum f = func == 1   ? GL_NEVER
                   : func == 2 ? GL_LESS
                   : func == 3 ? GL_EQUAL
                   : func == 4 ? GL_LEQUAL
                   : func == 5 ? GL_GREATER
                   : func == 6 ? GL_NOTEQUAL
                   : func == 7 ? GL_GEQUAL
                               : GL_ALWAYS;
  GL3_SETTER_PROLOGUE(c_, c_.depth.func == f);
  c_.depth.func = f;
  c_.depthDirty = true;
  Changed(c_);
  return 0;
}

int Gl3StateCache::SetZWriteEnable(int on) {
  GL3_SETTER_PROLOGUE(c_, c_.depth.depthWrite == (on ? 1 : 0));
  c_.depth.depthWrite = on ? 1 : 0;
  c_.depthDirty = true;
  Changed(c_);
  return 0;
}

int Gl3StateCache::SetBlendMode(int index) {
  // The index selects a row of the blend table, so a bad one is refused here and never reaches
  // BlendDescOf.
  if (index < 0 || index >= kGl3BlendModes) return -1;
  GL3_SETTER_PROLOGUE(c_, c_.blend == index);
  c_.blend = index;
  c_.blendDirty = true;
  Changed(c_);
  return 0;
}

int Gl3StateCache::ApplyBlend() {
  if (!c_.device) return -1;
  // Called before draws, so the usual case is this early return with no lookup and no GL call.
  if (!c_.blendDirty && !c_.force) return 0;
  c_.blendDirty = false;
  // Just the current object is protected from removal, because DrawWindowQuad goes back to it
  // after its own draw.
  Gl3BlendState* s =
      c_.blendObjects.Get(*c_.gl, BlendDescOf(c_.blend), &Gl3Api::CreateBlendState, &Gl3Api::ReleaseBlendState,
                          [&](const Gl3BlendState* o) { return o == c_.blendCurrent; });
  if (!s) {
    Log_AddTextWide(u"ブレンドステートの作成に失敗しました\n");
    return -1;
  }
  c_.blendCurrent = s;
  c_.gl->ApplyBlendState(*s);
  return 0;
}

int Gl3StateCache::ApplyDepth() {
  if (!c_.device) return -1;
  if (!c_.depthDirty && !c_.force) return 0;
  c_.depthDirty = false;
  // Going back to an earlier setting finds the object made for it then, so switching between a few
  // depth modes creates nothing new. ApplyRaster works the same way.
  Gl3DepthState* s = c_.depthObjects.Get(*c_.gl, c_.depth, &Gl3Api::CreateDepthState, &Gl3Api::ReleaseDepthState,
                                         [&](const Gl3DepthState* o) { return o == c_.depthCurrent; });
  if (!s) {
    Log_AddTextWide(u"深度ステートの作成に失敗しました\n");
    return -1;
  }
  c_.depthCurrent = s;
  c_.gl->ApplyDepthState(*s);
  return 0;
}

int Gl3StateCache::ApplyRaster() {
  if (!c_.device) return -1;
  if (!c_.rasterDirty && !c_.force) return 0;
  c_.rasterDirty = false;
  Gl3RasterState* s = c_.rasterObjects.Get(*c_.gl, c_.raster, &Gl3Api::CreateRasterState, &Gl3Api::ReleaseRasterState,
                                           [&](const Gl3RasterState* o) { return o == c_.rasterCurrent; });
  if (!s) {
    Log_AddTextWide(u"ラスタライザステートの作成に失敗しました　箇所１\n");
    return -1;
  }
  c_.rasterCurrent = s;
  c_.gl->ApplyRasterState(*s);
  return 0;
}

// ---------------------------------------------------------------- samplers

int Gl3StateCache::SetSamplerFilter(int code, int slot) {
  if (!c_.device) return -1;
  if (slot >= kGl3SamplerSlots) return 0;
  // Any negative slot means all slots. A slot past the end is ignored with 0, where the address
  // setters report -1.
  if (slot < 0) {
    // These three codes are the ones SetDrawMode sends, and it stores its mode after this call
    // returns. When such a code comes from elsewhere the mode is left unknown.
    if (code == 0x00 || code == 0x15 || code == 0x55) c_.drawMode = -1;
    bool same = true;
    for (const SamplerSettings& d : c_.samplers) same = same && d.filter == code;
    if (same && !c_.force) return 0;
    Flush(c_);
    for (int i = 0; i < kGl3SamplerSlots; ++i) {
      if (c_.samplers[i].filter == code && !c_.force) continue;
      c_.samplers[i].filter = code;
      c_.samplerDirty[i] = true;
    }
  } else {
    // One slot set alone can differ from the others, so no draw mode describes them all any more.
    c_.drawMode = -1;
    if (c_.samplers[slot].filter == code && !c_.force) return 0;
    Flush(c_);
    c_.samplers[slot].filter = code;
    c_.samplerDirty[slot] = true;
  }
  c_.samplersDirty = true;
  Changed(c_);
  return 0;
}

int Gl3StateCache::SetDrawMode(int mode) {
  if (!c_.device) return -1;
  if (mode < 0 || mode > 2) return -1;
  if (c_.drawMode == mode && !c_.force) return 0;
  // Draw mode 0 is nearest throughout, 1 is linear with linear mip levels, and 2 adds the
  // anisotropic bit.
  static const int kCodes[3] = {0x00, 0x15, 0x55};
  SetSamplerFilter(kCodes[mode], -1);
  // Must follow SetSamplerFilter, which has just reset the mode to -1 for these codes.
  c_.drawMode = mode;
  return 0;
}

int Gl3StateCache::SetMaxAnisotropy(int value, int slot) {
  if (!c_.device) return -1;
  // 0 and negative values become 1 before the comparison, so they count as the same setting.
  value = std::max(1, value);
  if (slot >= kGl3SamplerSlots) return 0;
  if (slot < 0) {
    // The remembered value stands for all slots, which saves looking at each. It is valid only
    // because setting a single slot resets it to -1.
    if (c_.maxAnisotropyAll == value && !c_.force) return 0;
    Flush(c_);
    for (int i = 0; i < kGl3SamplerSlots; ++i) {
      if (c_.samplers[i].maxAnisotropy == value && !c_.force) continue;
      c_.samplers[i].maxAnisotropy = value;
      c_.samplerDirty[i] = true;
    }
    c_.maxAnisotropyAll = value;
  } else {
    c_.maxAnisotropyAll = -1;
    if (c_.samplers[slot].maxAnisotropy == value && !c_.force) return 0;
    Flush(c_);
    c_.samplers[slot].maxAnisotropy = value;
    c_.samplerDirty[slot] = true;
  }
  c_.samplersDirty = true;
  Changed(c_);
  return 0;
}

int Gl3StateCache::SetTextureAddressU(int mode, int slot) {
  return SetAddress(c_, &SamplerSettings::addressU, mode, slot);
}
int Gl3StateCache::SetTextureAddressV(int mode, int slot) {
  return SetAddress(c_, &SamplerSettings::addressV, mode, slot);
}
int Gl3StateCache::SetTextureAddressW(int mode, int slot) {
  return SetAddress(c_, &SamplerSettings::addressW, mode, slot);
}
int Gl3StateCache::SetTextureAddressUVW(int mode, int slot) {
  // All three are called whatever the first returns, and the results are combined afterwards.
  const int u = SetTextureAddressU(mode, slot);
  const int v = SetTextureAddressV(mode, slot);
  const int w = SetTextureAddressW(mode, slot);
  return u < 0 || v < 0 || w < 0 ? -1 : 0;
}
int Gl3StateCache::SetTextureAddress(int u, int v, int w, int slot) {
  // SetAddress fails only for a missing device or a bad slot, which are the same for all three
  // axes. A failure therefore shows at U, before anything has been changed.
  if (SetTextureAddressU(u, slot) < 0) return -1;
  if (SetTextureAddressV(v, slot) < 0) return -1;
  if (SetTextureAddressW(w, slot) < 0) return -1;
  return 0;
}

int Gl3StateCache::TextureAddressU(int slot) const {
  // 0 is none of the address codes, so it can be told from a real mode.
  return slot >= 0 && slot < kGl3SamplerSlots ? c_.samplers[slot].addressU : 0;
}
int Gl3StateCache::TextureAddressV(int slot) const {
  return slot >= 0 && slot < kGl3SamplerSlots ? c_.samplers[slot].addressV : 0;
}
int Gl3StateCache::TextureAddressW(int slot) const {
  return slot >= 0 && slot < kGl3SamplerSlots ? c_.samplers[slot].addressW : 0;
}

int Gl3StateCache::ApplySamplers() {
  if (!c_.device) return -1;
  if (!c_.samplersDirty && !c_.force) return 0;
  c_.samplersDirty = false;
  for (int slot = 0; slot < kGl3SamplerSlots; ++slot) {
    if (!c_.samplerDirty[slot] && !c_.force) continue;
    c_.samplerDirty[slot] = false;
    // A sampler held by any slot stays, not just that of the slot being handled, because it is
    // still bound to another unit. Slots with equal settings get the same object, as GL lets one
    // sampler serve several units.
    Gl3Sampler* made = c_.samplerObjects.Get(
        *c_.gl, SamplerDescOf(c_.samplers[slot], c_.glVersion), &Gl3Api::CreateSampler, &Gl3Api::ReleaseSampler,
        [&](const Gl3Sampler* o) { return std::ranges::find(c_.samplerCurrent, o) != std::end(c_.samplerCurrent); });
    c_.samplerCurrent[slot] = made;
    if (!made) {
      Log_AddTextWide(u"サンプラーステートの作成に失敗しました　箇所１\n");
      return -1;
    }
    c_.gl->BindSampler(static_cast<GLuint>(slot), c_.samplerCurrent[slot]);
  }
  return 0;
}

// ---------------------------------------------------------------- vertex arrays, buffers and shaders

int Gl3StateCache::SetPrimitiveMode(GLenum mode) {
  if (!c_.device) return -1;
  // Makes no GL call: GL takes the primitive mode with each draw, which can read it through
  // PrimitiveMode.
  c_.primitiveMode = mode;
  return 0;
}

int Gl3StateCache::SetVertexArray(GLuint vertexArray) {
  if (!c_.device) return -1;
  if (c_.vertexArray == vertexArray && !c_.force) return 0;
  c_.vertexArray = vertexArray;
  // 0 is recorded but not bound, so GL keeps the last array until a real one is set.
  if (vertexArray) c_.gl->BindVertexArray(vertexArray);
  return 0;
}

int Gl3StateCache::SetVertexBuffer(GLuint buffer, int stride) {
  if (!c_.device) return -1;
  if (c_.vertexBuffer == buffer && c_.stride == stride && !c_.force) return 0;
  c_.vertexBuffer = buffer;
  c_.stride = stride;
  if (buffer) c_.gl->BindArrayBuffer(buffer);
  return 0;
}

int Gl3StateCache::SetIndexBuffer(GLuint buffer, int format) {
  if (!c_.device) return -1;
  if (c_.indexBuffer == buffer && !c_.force) return 0;
  c_.indexBuffer = buffer;
  c_.indexFormat = format;
  if (buffer) c_.gl->BindElementBuffer(buffer);
  return 0;
}

// Records the shader without a GL call; CurrentProgram later turns the pair of shaders into a
// linked program.
int Gl3StateCache::SetVertexShader(GLuint shader, int setByBackend) {
  if (!c_.device) return -1;
  // A shader that the back end did not choose itself counts as a changed setting even when it is
  // the same one as before, so this comes ahead of the early return.
  if (!setByBackend) Changed(c_);
  if (c_.vertexShader == shader && c_.vertexShaderByBackend == setByBackend && !c_.force) return 0;
  c_.vertexShader = shader;
  c_.vertexShaderByBackend = setByBackend;
  return 0;
}

int Gl3StateCache::SetFragmentShader(GLuint shader, int setByBackend) {
  if (!c_.device) return -1;
  if (!setByBackend) Changed(c_);
  if (c_.fragmentShader == shader && c_.fragmentShaderByBackend == setByBackend && !c_.force) return 0;
  c_.fragmentShader = shader;
  c_.fragmentShaderByBackend = setByBackend;
  return 0;
}

namespace {

// The device shader of a ready Shader handle of the stage asked for (0
// for anything else): a handle being deleted or still loading is refused.
GLuint ShaderOfHandle(int handle, bool vertex) {
  const ShaderRecord* s = ShaderHandle_GetRecord(handle, 0);
  if (!s || s->header.deleteRequested || (s->vertexFlag != 0) != vertex) return 0;
  // The record's own flag and the one in the back end's store must both name the stage asked for;
  // if they disagree the handle gives 0.
  if ((s->backendStore[kGpuShaderStoreVertex] != 0) != vertex) return 0;
  return static_cast<GLuint>(s->backendStore[kGpuShaderStoreShader]);
}

}  // namespace

int Gl3StateCache::SetVertexShaderFromHandle(int handle) {
  // A refused handle gives -1 and leaves the current shader in place.
  const GLuint shader = ShaderOfHandle(handle, true);
  return shader ? SetVertexShader(shader, 0) : -1;
}

int Gl3StateCache::SetFragmentShaderFromHandle(int handle) {
  const GLuint shader = ShaderOfHandle(handle, false);
  return shader ? SetFragmentShader(shader, 0) : -1;
}

GLuint Gl3StateCache::FragmentShader() const { return c_.fragmentShader; }
int Gl3StateCache::VertexShaderByBackend() const { return c_.vertexShaderByBackend; }
int Gl3StateCache::FragmentShaderByBackend() const { return c_.fragmentShaderByBackend; }

// Returns the linked program of the two current shaders, linking it when the pair is first used,
// and 0 when a shader is not set or the link fails. It does not make the program current.
GLuint Gl3StateCache::CurrentProgram() {
  if (!c_.device || !c_.vertexShader || !c_.fragmentShader) return 0;
  // Serials are the key because GL may give a released shader's name to a new one. With names as
  // the key, the new shader would find a program linked from the old code.
  const std::pair<uint64_t, uint64_t> key{c_.gl->ShaderSerial(c_.vertexShader), c_.gl->ShaderSerial(c_.fragmentShader)};
  auto it = c_.programs.find(key);
  if (it != c_.programs.end()) return it->second.program;
  // Programs whose shaders were released go before a new one is linked.
  for (auto i = c_.programs.begin(); i != c_.programs.end();) {
    // If a name now has another serial, the shader this program was linked from is gone and its
    // key cannot come up again. The sweep runs only when a lookup has missed, so the usual draw
    // does not pay for it.
    if (c_.gl->ShaderSerial(i->second.vertexShader) != i->first.first ||
        c_.gl->ShaderSerial(i->second.fragmentShader) != i->first.second) {
      c_.gl->ReleaseProgram(i->second.program);
      i = c_.programs.erase(i);
    } else {
      ++i;
    }
  }
  GLuint program = 0;
  if (c_.gl->CreateProgram(c_.vertexShader, c_.fragmentShader, kGl3Semantics, kGl3SemanticCount, &program) != 0)
    return 0;
  // Each uniform block is bound by its name to the binding of its buffer.
  static const char* const kBlocks[kGl3BlockCount] = {"Common", "VsBase",      "VsOther", "VsLocalWorld",
                                                      "PsBase", "PsShadowMap", "PsFilter"};
  // In the same order as kBlocks. GLSL 330 has no binding qualifier for uniform blocks, so they
  // are tied by name after linking. Common is a single block of the linked program whichever stage
  // reads it, and so it has one binding, 0.
  static const int kBindings[kGl3BlockCount] = {
      0, 1, 2, 3, kGl3FragmentBindingBase + 1, kGl3FragmentBindingBase + 2, kGl3FragmentBindingBase + 3};
  for (int i = 0; i < kGl3BlockCount; ++i)
    c_.gl->BindUniformBlock(program, kBlocks[i], static_cast<GLuint>(kBindings[i]));
  // The 2D shaders' textures: the graph on unit 0, the blend graph on unit 1.
  static const char* const kSamplers[2] = {"uTexture", "uBlendTexture"};
  // Sampler units are part of a program's state, so setting them once after the link lasts as long
  // as the program.
  c_.gl->SetSamplerUnits(program, kSamplers, 2);
  c_.programs[key] = {program, c_.vertexShader, c_.fragmentShader};
  return program;
}

// ---------------------------------------------------------------- uniform buffers and textures

int Gl3StateCache::SetVertexUniformBuffers(int start, int count, const GLuint* buffers) {
  return SetUniformBuffers(c_, c_.vertexUniforms, 0, start, count, buffers);
}

int Gl3StateCache::SetFragmentUniformBuffers(int start, int count, const GLuint* buffers) {
  return SetUniformBuffers(c_, c_.fragmentUniforms, kGl3FragmentBindingBase, start, count, buffers);
}

int Gl3StateCache::SetFragmentUniformRecords(int start, int count, Gl3UniformBuffer* const* records) {
  // Checked here as well as in SetUniformBuffers, because the local array is filled first and has
  // kGl3UniformSlots entries.
  if (start < 0 || count < 0 || start + count > kGl3UniformSlots) return -1;
  GLuint buffers[kGl3UniformSlots];
  // A null record becomes buffer 0, which unbinds the slot.
  for (int i = 0; i < count; ++i) buffers[i] = records[i] ? records[i]->buffer : 0;
  return SetFragmentUniformBuffers(start, count, buffers);
}

// For a buffer that is being released. GL may hand out its name again; if the old name stayed in
// the tables, the new buffer would look bound already and its bind would be skipped.
void Gl3StateCache::ForgetUniformBuffer(GLuint buffer) {
  for (int i = 0; i < kGl3UniformSlots; ++i) {
    if (c_.vertexUniforms[i] == buffer) {
      c_.vertexUniforms[i] = 0;
      if (c_.device) c_.gl->BindUniformBuffer(static_cast<GLuint>(i), 0);
    }
    if (c_.fragmentUniforms[i] == buffer) {
      c_.fragmentUniforms[i] = 0;
      if (c_.device) c_.gl->BindUniformBuffer(static_cast<GLuint>(kGl3FragmentBindingBase + i), 0);
    }
  }
}

GLuint Gl3StateCache::FragmentUniformBuffer(int slot) const {
  return slot >= 0 && slot < kGl3UniformSlots ? c_.fragmentUniforms[slot] : 0;
}

int Gl3StateCache::SetTextures(int start, int count, const Gl3Image* const* images) {
  if (!c_.device) return -1;
  if (count <= 0) return 0;
  // The limit is the device's unit count found by Create, which may be lower than the size of the
  // table.
  if (start < 0 || start + count > c_.textureUnits) return -1;
  for (int i = 0; i < count; ++i) {
    // Compared image by image, so one new texture among several costs one bind. There is no flush
    // here: draws that are still waiting for the old texture have to be sent before the call.
    if (c_.textures[start + i] == images[i] && !c_.force) continue;
    c_.textures[start + i] = images[i];
    c_.gl->BindTexture(static_cast<GLuint>(start + i), images[i]);
  }
  return 0;
}

// ---------------------------------------------------------------- attachments and viewport

int Gl3StateCache::SetColorAttachment(const Gl3Image* image, int slot) {
  if (!c_.device) return -1;
  if (slot < 0 || slot >= kGl3TargetSlots) return -1;
  if (c_.targets[slot] == image && !c_.force) return 0;
  Flush(c_);
  // Stored before the viewport is set, since SendViewport looks at target 0 to decide whether the
  // rows have to be counted from the window's bottom.
  c_.targets[slot] = image;
  // A new image in slot 0 resets the viewport to the whole of its mip level: level 1 of a 256 x
  // 256 texture gives 128 x 128. Other slots, and clearing slot 0, leave the viewport alone.
  if (slot == 0 && image) {
    int w, h;
    ImageSize(image, &w, &h);
    SetViewport({0, 0, static_cast<float>(w), static_cast<float>(h), 0, 1});
  }
  ApplyTargets(c_);
  Changed(c_);
  return 0;
}

int Gl3StateCache::SetDepthAttachment(const Gl3Image* image) {
  if (!c_.device) return -1;
  if (c_.depthAttachment == image && !c_.force) return 0;
  Flush(c_);
  c_.depthAttachment = image;
  ApplyTargets(c_);
  Changed(c_);
  return 0;
}

// Exchanges an image wherever it is attached, in one step. Unlike SetColorAttachment it does not
// reset the viewport, and the attachments are checked once, after all places are changed. A null
// `to` detaches the image.
int Gl3StateCache::ReplaceAttachment(const Gl3Image* from, const Gl3Image* to) {
  if (!c_.device) return -1;
  if (!from || from == to) return 0;
  bool found = c_.depthAttachment == from;
  for (const Gl3Image* t : c_.targets) found = found || t == from;
  // An image that is attached nowhere costs no flush.
  if (!found) return 0;
  Flush(c_);
  for (const Gl3Image*& t : c_.targets)
    if (t == from) t = to;
  if (c_.depthAttachment == from) c_.depthAttachment = to;
  ApplyTargets(c_);
  Changed(c_);
  return 0;
}

const Gl3Image* Gl3StateCache::DepthAttachment() const { return c_.depthAttachment; }

const Gl3Image* Gl3StateCache::ColorAttachment(int slot) const {
  return slot >= 0 && slot < kGl3TargetSlots ? c_.targets[slot] : nullptr;
}

int Gl3StateCache::SetViewport(const Gl3Viewport& v) {
  if (!c_.device) return -1;
  // Found out before anything is stored. Refresh passes the cached viewport itself, which always
  // compares as the same and gets through because force is on.
  const bool same =
      c_.viewport.x == v.x && c_.viewport.y == v.y && c_.viewport.width == v.width && c_.viewport.height == v.height;
  // The depth range is kept but not compared.
  c_.viewport.minDepth = v.minDepth;
  c_.viewport.maxDepth = v.maxDepth;
  if (same && !c_.force) return 0;
  Flush(c_);
  c_.viewport = v;
  SendViewport(c_);
  c_.gl->DepthRange(v.minDepth, v.maxDepth);
  Changed(c_);
  return 0;
}

int Gl3StateCache::SetViewportRect(float x1, float y1, float x2, float y2) {
  // Turns corners into a size: (10, 20) to (110, 70) becomes x 10, y 20, width 100 and height 50,
  // with the full depth range.
  return SetViewport({x1, y1, x2 - x1, y2 - y1, 0, 1});
}

// ---------------------------------------------------------------- fog, lights, material

int Gl3StateCache::SetFogSwitch(int on) {
  GL3_SETTER_PROLOGUE(c_, c_.fogOn == (on ? 1 : 0));
  // No uniform block holds the switch; it is only recorded, and Changed reports it. The fog mode
  // is handled the same way.
  c_.fogOn = on ? 1 : 0;
  Changed(c_);
  return 0;
}
int Gl3StateCache::FogSwitch() const { return c_.fogOn; }
int Gl3StateCache::FogMode() const { return c_.fogMode; }

int Gl3StateCache::SetFogMode(int mode) {
  GL3_SETTER_PROLOGUE(c_, c_.fogMode == mode);
  c_.fogMode = mode;
  Changed(c_);
  return 0;
}

int Gl3StateCache::SetFogRgb(uint32_t rgb) {
  // The top byte is ignored, so 0xFF102030 and 0x102030 are the same colour. The fourth component
  // sent is always 1.
  GL3_SETTER_PROLOGUE(c_, c_.fogRgb == (rgb & 0xFFFFFF));
  c_.fogRgb = rgb & 0xFFFFFF;
  // Red is in bits 16 to 23: 0xFF8000 becomes 1.0, 0.502 and 0.
  const float colour[4] = {static_cast<float>((rgb >> 16) & 0xFF) / 255.0f,
                           static_cast<float>((rgb >> 8) & 0xFF) / 255.0f, static_cast<float>(rgb & 0xFF) / 255.0f,
                           1.0f};
  WriteFloats(c_, Gl3Block::Common, gl3block::kFogColor, colour, 4);
  Changed(c_);
  return 0;
}

int Gl3StateCache::SetFogRange(float start, float end) {
  if (!c_.device) return -1;
  Flush(c_);
  const bool startChanged = c_.fogStart != start || c_.force;
  const bool endChanged = c_.fogEnd != end || c_.force;
  if (startChanged) c_.fogStart = start;
  if (endChanged) c_.fogEnd = end;
  if (startChanged || endChanged) UploadFogParams(c_);
  Changed(c_);
  return 0;
}

int Gl3StateCache::SetFogDensity(float density) {
  GL3_SETTER_PROLOGUE(c_, c_.fogDensity == density);
  c_.fogDensity = density;
  UploadFogParams(c_);
  Changed(c_);
  return 0;
}

int Gl3StateCache::SetLighting(int on) {
  GL3_SETTER_PROLOGUE(c_, c_.lighting == (on ? 1 : 0));
  c_.lighting = on ? 1 : 0;
  Changed(c_);
  return 0;
}

int Gl3StateCache::SetLightEnable(int index, int on) {
  if (!c_.device) return -1;
  if (index < 0 || index >= kGl3LightCount) return -1;
  const int flag = on ? 1 : 0;
  if (c_.lightOn[index] == flag && !c_.force) return 0;
  Flush(c_);
  c_.lightOn[index] = flag;
  // Keeps the loop in UpdateLightColors short. With lights 0, 2 and 5 on, turning 5 off searches
  // downwards and finds 2; turning off 2 instead leaves 5 as it is. When no light is left the
  // value is 0.
  if (flag && index > c_.highestLight) {
    c_.highestLight = index;
  } else if (!flag && index == c_.highestLight) {
    int h = 0;
    for (int i = index - 1; i >= 0; --i)
      if (c_.lightOn[i]) {
        h = i;
        break;
      }
    c_.highestLight = h;
  }
  // The material may have changed while the light was off, when its ambient product was not kept
  // up, so the product is made afresh now.
  UpdateLightColors(c_);
  Changed(c_);
  return 0;
}

int Gl3StateCache::HighestLight() const { return c_.highestLight; }
int Gl3StateCache::LightEnabled(int index) const {
  return index >= 0 && index < kGl3LightCount ? c_.lightOn[index] : 0;
}
int Gl3StateCache::Lighting() const { return c_.lighting; }
int Gl3StateCache::LightType(int index) const {
  return index >= 0 && index < kGl3LightCount ? c_.lights[index].type : 0;
}

int Gl3StateCache::SetLight(int index, const LightParams& l) {
  if (!c_.device) return -1;
  if (index < 0 || index >= kGl3LightCount) return -1;
  // The cache skips a call only when the bytes it would send (4-byte fields, no padding) are the ones it sent.
  // NOLINTNEXTLINE(bugprone-suspicious-memory-comparison)
  if (std::memcmp(&c_.lights[index], &l, sizeof l) == 0 && !c_.force) return 0;
  Flush(c_);
  c_.lights[index] = l;
  const size_t base = gl3block::kLightBlock * static_cast<size_t>(index);
  if (Gl3UniformBuffer* b = Cb(c_, Gl3Block::Common)) Gl3UniformBuffer_WriteInt(b, base + gl3block::kLightType, l.type);
  WriteLightPlacement(c_, index);
  // Stored squared, so a range of 10 is held as 100 and can be compared with a squared distance,
  // without a square root.
  WriteFloat(c_, Gl3Block::Common, base + gl3block::kLightRangeSq, l.range * l.range);
  WriteFloat(c_, Gl3Block::Common, base + gl3block::kLightFalloff, l.falloff);
  WriteFloats(c_, Gl3Block::Common, base + gl3block::kLightDiffuse, l.diffuse, 3);
  // Phi and theta are whole cone angles in radians, so half of each is the angle from the axis.
  // For 90 and 60 degrees the cosines are 0.707 and 0.866; their difference of 0.159 gives a scale
  // of about 6.29 below, which takes the falloff from 0 at the outer edge to 1 at the inner one.
  const float cosPhi = std::cos(l.phi / 2), cosTheta = std::cos(l.theta / 2);
  WriteFloat(c_, Gl3Block::Common, base + gl3block::kLightCosHalfPhi, cosPhi);
  WriteFloats(c_, Gl3Block::Common, base + gl3block::kLightSpecular, l.specular, 3);
  // Equal cone angles would divide by zero: the cone then has a hard edge.
  const float spread = cosTheta - cosPhi;
  WriteFloat(c_, Gl3Block::Common, base + gl3block::kLightSpotScale, std::fabs(spread) < 1e-6f ? 1e6f : 1.0f / spread);
  // For a light that is on, UpdateLightColors below replaces this plain value with the product of
  // light and material, so it has to come after this write.
  WriteFloats(c_, Gl3Block::Common, base + gl3block::kLightAmbient, l.ambient, 4);
  const float att[3] = {l.attenuation0, l.attenuation1, l.attenuation2};
  WriteFloats(c_, Gl3Block::Common, base + gl3block::kLightAttenuation, att, 3);
  UpdateLightColors(c_);
  Changed(c_);
  return 0;
}

int Gl3StateCache::SetMaterial(const MaterialParams& m, const float extra[4]) {
  if (!c_.device) return -1;
  // The cache skips a call only when the bytes it would send (4-byte fields, no padding) are the ones it sent.
  // NOLINTNEXTLINE(bugprone-suspicious-memory-comparison)
  const bool sameMaterial = std::memcmp(&c_.material, &m, sizeof m) == 0;
  // NOLINTNEXTLINE(bugprone-suspicious-memory-comparison)
  const bool sameExtra = std::memcmp(c_.materialExtra, extra, sizeof c_.materialExtra) == 0;
  if (sameMaterial && sameExtra && !c_.force) return 0;
  Flush(c_);
  c_.material = m;
  std::memcpy(c_.materialExtra, extra, sizeof c_.materialExtra);
  WriteFloats(c_, Gl3Block::Common, gl3block::kMaterialDiffuse, m.diffuse, 4);
  WriteFloats(c_, Gl3Block::Common, gl3block::kMaterialSpecular, m.specular, 4);
  // A power of 0 is kept just above it, because GLSL leaves pow(0, 0) undefined.
  WriteFloat(c_, Gl3Block::Common, gl3block::kMaterialPower, std::max(m.power, 1e-11f));
  // Three of the four extra values are sent, though all four are cached and compared.
  WriteFloats(c_, Gl3Block::Common, gl3block::kMaterialExtra, extra, 3);
  UpdateLightColors(c_);
  Changed(c_);
  return 0;
}

int Gl3StateCache::SetMaterial(const MaterialParams& m) {
  // A copy, because the other overload copies `extra` into c_.materialExtra with memcpy, which
  // must not be given overlapping memory.
  const float extra[4] = {c_.materialExtra[0], c_.materialExtra[1], c_.materialExtra[2], c_.materialExtra[3]};
  return SetMaterial(m, extra);
}

namespace {

// Serves three switches: `cached` points to the switch's own record and `offset` to its place in
// the block, where on is 1.0 and off is 0.0.
int SetSwitchFloat(Gl3StateCache::Data& c, int* cached, int on, size_t offset) {
  GL3_SETTER_PROLOGUE(c, *cached == (on ? 1 : 0));
  *cached = on ? 1 : 0;
  WriteFloat(c, Gl3Block::VertexBase, offset, on ? 1.0f : 0.0f);
  Changed(c);
  return 0;
}

}  // namespace

int Gl3StateCache::SetSpecular(int on) { return SetSwitchFloat(c_, &c_.specular, on, gl3block::kSpecularOn); }
int Gl3StateCache::SetUseVertexDiffuse(int on) {
  return SetSwitchFloat(c_, &c_.useVertexDiffuse, on, gl3block::kUseVertexDiffuse);
}
int Gl3StateCache::SetUseVertexSpecular(int on) {
  return SetSwitchFloat(c_, &c_.useVertexSpecular, on, gl3block::kUseVertexSpecular);
}

int Gl3StateCache::SetOutlineParam(float value) {
  if (!c_.device) return -1;
  float current = 0;
  // There is no separate copy of this value: the block's own bytes tell what was set last. Reading
  // the first float is enough, as all four are written alike.
  if (Gl3UniformBuffer* b = Cb(c_, Gl3Block::VertexBase))
    std::memcpy(&current, b->data + gl3block::kOutline, sizeof current);
  if (current == value && !c_.force) return 0;
  Flush(c_);
  const float v[4] = {value, value, value, value};
  WriteFloats(c_, Gl3Block::VertexBase, gl3block::kOutline, v, 4);
  Changed(c_);
  return 0;
}

int Gl3StateCache::SetPremultipliedAlpha(int on) {
  if (!c_.device) return -1;
  Flush(c_);
  WriteFloat(c_, Gl3Block::FragmentBase, gl3block::kPremultipliedAlpha, on ? 1.0f : 0.0f);
  Changed(c_);
  return 0;
}

int Gl3StateCache::SetAlphaTestFunc(int func) {
  GL3_SETTER_PROLOGUE(c_, c_.alphaFunc == func);
  c_.alphaFunc = func;
  if (Gl3UniformBuffer* b = Cb(c_, Gl3Block::FragmentBase))
    Gl3UniformBuffer_WriteInt(b, gl3block::kAlphaTestFunc, func);
  Changed(c_);
  return 0;
}

int Gl3StateCache::SetAlphaTestRef(int ref) {
  GL3_SETTER_PROLOGUE(c_, c_.alphaRef == ref);
  c_.alphaRef = ref;
  // The reference is given in 0 to 255 and stored in 0 to 1: 128 becomes 0.502.
  WriteFloat(c_, Gl3Block::FragmentBase, gl3block::kAlphaTestRef, static_cast<float>(ref) / 255.0f);
  Changed(c_);
  return 0;
}

int Gl3StateCache::SetFactorColor(const float rgba[4]) {
  if (!c_.device) return -1;
  float current[4] = {};
  // As with the outline, the block itself is the record of the last value; without a block the
  // comparison is with zeros.
  if (Gl3UniformBuffer* b = Cb(c_, Gl3Block::FragmentBase))
    std::memcpy(current, b->data + gl3block::kFactorColor, sizeof current);
  // The cache skips a call only when the bytes it would send (4-byte fields, no padding) are the ones it sent.
  // NOLINTNEXTLINE(bugprone-suspicious-memory-comparison)
  if (std::memcmp(current, rgba, sizeof current) == 0 && !c_.force) return 0;
  Flush(c_);
  WriteFloats(c_, Gl3Block::FragmentBase, gl3block::kFactorColor, rgba, 4);
  Changed(c_);
  return 0;
}

int Gl3StateCache::SetTextureTransform(int on, const float matrix[16]) {
  if (!c_.device) return -1;
  // Only the step from off to off is skipped. While the transform is on each call goes through, as
  // the new matrix may differ and is not compared here. Just the value 1 turns it on.
  if (!c_.textureTransformOn && on != 1 && !c_.force) return 0;
  Flush(c_);
  c_.textureTransformOn = on == 1 ? 1 : 0;
  // Off, or on without a matrix, stores the identity, so applying the block's matrix then changes
  // no coordinate.
  std::memcpy(c_.textureTransform, on == 1 && matrix ? matrix : kIdentity, sizeof c_.textureTransform);
  UploadTextureTransform(c_);
  Changed(c_);
  return 0;
}

int Gl3StateCache::SetWorldMatrix(const float m[16]) {
  if (!c_.device) return -1;
  // Three rows are enough for a matrix whose last column is 0, 0, 0, 1, as a world or view matrix
  // has. The matrix setters neither flush nor call Changed, so draws waiting for the old matrix
  // have to be sent before them.
  WriteTransposedRows(c_, Gl3Block::VertexBase, gl3block::kWorld, m, 3);
  return 0;
}

int Gl3StateCache::SetViewMatrix(const float m[16]) {
  if (!c_.device) return -1;
  std::memcpy(c_.view, m, sizeof c_.view);
  // Lights that are off are moved too, because SetLightEnable does not write their placement again
  // when it turns them on.
  for (int i = 0; i < kGl3LightCount; ++i) WriteLightPlacement(c_, i);
  WriteTransposedRows(c_, Gl3Block::VertexBase, gl3block::kView, m, 3);
  return 0;
}

int Gl3StateCache::SetProjectionMatrix(const float m[16]) {
  if (!c_.device) return -1;
  // All four rows are needed here: the last one makes the w by which a perspective projection
  // divides.
  WriteTransposedRows(c_, Gl3Block::VertexBase, gl3block::kProjection, m, 4);
  return 0;
}

int Gl3StateCache::SetProjection2D(const float m[16]) {
  if (!c_.device) return -1;
  WriteTransposedRows(c_, Gl3Block::VertexBase, gl3block::kProjection2D, m, 4);
  return 0;
}

// ---------------------------------------------------------------- sending

int Gl3StateCache::ApplyStates() {
  if (!c_.device) return -1;
  int r = 0;
  // A failure does not stop the others: each kind of state is still applied, and the result only
  // tells that one of them went wrong.
  if (ApplySamplers() < 0) r = -1;
  if (ApplyRaster() < 0) r = -1;
  if (ApplyDepth() < 0) r = -1;
  if (ApplyBlend() < 0) r = -1;
  return r;
}

int Gl3StateCache::ApplyPending() {
  const int r = ApplyStates();
  if (!c_.device) return -1;
  // The blocks are uploaded even when a state could not be applied. This comes after the flushes
  // that the setters made, so each group of draws sees the values set for it.
  for (Gl3UniformBuffer* b : c_.constants) Gl3UniformBuffer_Upload(*c_.gl, b);
  return r;
}

// Draws one textured quad through `draw` in the middle of other work and puts the state back. The
// raster, depth and blend objects are applied past the cache, whose records and dirty flags keep
// describing the ordinary draws.
int Gl3StateCache::DrawWindowQuad(GLuint vertexArray, const Gl3Image* image, const std::function<void()>& draw) {
  if (!c_.device) return -1;
  // The draws' own state as held, with nothing but the colour written.
  Gl3RasterDesc raster = c_.raster;
  raster.cullFace = GL_NONE;
  raster.polygonMode = GL_FILL;
  Gl3DepthDesc depth = c_.depth;
  // With the depth test off GL writes no depth either, so the write flag need not be changed.
  depth.depthEnable = 0;
  Gl3BlendDesc blend = BlendDescOf(c_.blend);
  blend.enable = 0;
  Gl3RasterState* r = c_.rasterObjects.Get(*c_.gl, raster, &Gl3Api::CreateRasterState, &Gl3Api::ReleaseRasterState,
                                           [&](const Gl3RasterState* o) { return o == c_.rasterCurrent; });
  Gl3DepthState* d = c_.depthObjects.Get(*c_.gl, depth, &Gl3Api::CreateDepthState, &Gl3Api::ReleaseDepthState,
                                         [&](const Gl3DepthState* o) { return o == c_.depthCurrent; });
  Gl3BlendState* b = c_.blendObjects.Get(*c_.gl, blend, &Gl3Api::CreateBlendState, &Gl3Api::ReleaseBlendState,
                                         [&](const Gl3BlendState* o) { return o == c_.blendCurrent; });
  // Leaves before the first GL call, so a failure here needs nothing put back. The three objects
  // come from separate caches, so getting one cannot release another.
  if (!r || !d || !b) return -1;
  // Taken before SetVertexArray and SetTextures overwrite the records, and handed back to the same
  // setters after the draw.
  const GLuint drawsArray = c_.vertexArray;
  const Gl3Image* drawsTexture = c_.textures[0];
  c_.gl->ApplyRasterState(*r);
  c_.gl->ApplyDepthState(*d);
  c_.gl->ApplyBlendState(*b);
  SetVertexArray(vertexArray);
  SetTextures(0, 1, &image);
  // The callback may bind its own sampler to unit 0 and set its own viewport directly in GL; these
  // two are restored below. Other state it changes would stay changed.
  draw();
  // Back to what the draws last sent (what they have yet to send stays
  // marked): the record matches GL again.
  if (c_.rasterCurrent)
    c_.gl->ApplyRasterState(*c_.rasterCurrent);
  else
    c_.rasterDirty = true;
  if (c_.depthCurrent)
    c_.gl->ApplyDepthState(*c_.depthCurrent);
  else
    c_.depthDirty = true;
  if (c_.blendCurrent)
    c_.gl->ApplyBlendState(*c_.blendCurrent);
  else
    c_.blendDirty = true;
  SetVertexArray(drawsArray);
  SetTextures(0, 1, &drawsTexture);
  // The quad's sampler on unit 0 and its viewport were its own.
  if (c_.samplerCurrent[0]) {
    c_.gl->BindSampler(0, c_.samplerCurrent[0]);
  } else {
    c_.samplerDirty[0] = true;
    c_.samplersDirty = true;
  }
  // Sent without a comparison, because the record still holds the draws' viewport and SetViewport
  // would take it for unchanged.
  SendViewport(c_);
  return 0;
}

// Sends the recorded state to GL again, for when GL may no longer match the record. Force carries
// the values past the tests for unchanged ones.
int Gl3StateCache::Refresh() {
  if (!c_.device) return 0;
  c_.force = 1;
  Changed(c_);
  SetFogSwitch(c_.fogOn);
  SetViewport(c_.viewport);
  ApplySamplers();
  ApplyRaster();
  ApplyDepth();
  ApplyBlend();
  if (c_.drawMode >= 0) SetDrawMode(c_.drawMode);
  SetPrimitiveMode(c_.primitiveMode);
  // The array comes before the index buffer: GL keeps the element buffer binding inside the vertex
  // array, so binding the array afterwards would bring in another one.
  SetVertexArray(c_.vertexArray);
  SetIndexBuffer(c_.indexBuffer, c_.indexFormat);
  SetVertexBuffer(c_.vertexBuffer, c_.stride);
  // Bound directly, and only where a texture is recorded; units without one are left as they are
  // in GL.
  for (int i = 0; i < c_.textureUnits; ++i)
    if (c_.textures[i]) c_.gl->BindTexture(static_cast<GLuint>(i), c_.textures[i]);
  for (Gl3UniformBuffer* b : c_.constants)
    if (b) {
      // Without the mark a block whose bytes have not changed would count as sent already and be
      // left out.
      Gl3UniformBuffer_MarkUnsent(b);
      Gl3UniformBuffer_Upload(*c_.gl, b);
    }
  // Common goes into slot 0 of both tables. A block that does not exist gives 0, which leaves its
  // slot unbound.
  const GLuint common = Cb(c_, Gl3Block::Common) ? Cb(c_, Gl3Block::Common)->buffer : 0;
  const GLuint vertexBuffers[4] = {common, Cb(c_, Gl3Block::VertexBase) ? Cb(c_, Gl3Block::VertexBase)->buffer : 0,
                                   Cb(c_, Gl3Block::VertexOther) ? Cb(c_, Gl3Block::VertexOther)->buffer : 0,
                                   Cb(c_, Gl3Block::VertexBones) ? Cb(c_, Gl3Block::VertexBones)->buffer : 0};
  const GLuint fragmentBuffers[4] = {
      common, Cb(c_, Gl3Block::FragmentBase) ? Cb(c_, Gl3Block::FragmentBase)->buffer : 0,
      Cb(c_, Gl3Block::FragmentShadowMap) ? Cb(c_, Gl3Block::FragmentShadowMap)->buffer : 0,
      Cb(c_, Gl3Block::FragmentFilter) ? Cb(c_, Gl3Block::FragmentFilter)->buffer : 0};
  SetVertexUniformBuffers(0, 4, vertexBuffers);
  SetFragmentUniformBuffers(0, 4, fragmentBuffers);
  ApplyTargets(c_);
  // Ends with force off even if SetForce had turned it on before, so a caller that still wants it
  // sets it again.
  c_.force = 0;
  return 0;
}

// Puts the record into its starting state and sends it with Refresh. Some values are assigned
// straight to the record; those that live in a uniform block go through a setter or an upload
// helper, because Refresh sends the blocks as they are and does not rebuild them from the record.
int Gl3StateCache::InitDefaults(const Gl3Image* screen, int screenWidth, int screenHeight) {
  if (!c_.device) return -1;
  // A default may equal what is already cached while the block does not hold it yet; force makes
  // the setters below write it all the same.
  c_.force = 1;
  c_.raster = Gl3RasterDesc{GL_NONE, GL_FILL, 0, 0, 0.0f, 0.0f, 1, 0, 1, 0};
  c_.rasterDirty = true;
  c_.depth = Gl3DepthDesc{0, 0, GL_LEQUAL};
  c_.depthDirty = true;
  for (int i = 0; i < kGl3SamplerSlots; ++i) {
    // Nearest filter, all three axes clamped, no level bias, anisotropy 16, comparison always, a
    // transparent black border and no limit on the levels.
    c_.samplers[i] = SamplerSettings{0x00, 3, 3, 3, 0.0f, 16, 8, {0, 0, 0, 0}, -FLT_MAX, FLT_MAX};
    c_.samplerDirty[i] = true;
  }
  c_.samplersDirty = true;
  // Has to agree with the filter 0x00 given to the slots above, as maxAnisotropyAll has to agree
  // with their 16; otherwise the first setter call could be skipped wrongly.
  c_.drawMode = 0;
  c_.maxAnisotropyAll = 16;
  c_.textureTransformOn = 0;
  std::memcpy(c_.textureTransform, kIdentity, sizeof c_.textureTransform);
  UploadTextureTransform(c_);
  c_.lighting = 1;
  MaterialParams m{};
  const float diffuse[4] = {0.8f, 0.8f, 0.8f, 1.0f}, specular[4] = {0.8f, 0.8f, 0.8f, 0.0f};
  std::memcpy(m.diffuse, diffuse, sizeof diffuse);
  std::memcpy(m.specular, specular, sizeof specular);
  m.power = 20.0f;
  const float noExtra[4] = {};
  SetMaterial(m, noExtra);
  SetUseVertexDiffuse(1);
  SetUseVertexSpecular(1);
  SetSpecular(1);
  c_.fogOn = 0;
  c_.fogMode = 0;
  SetFogRgb(0);
  c_.fogStart = 0.0f;
  c_.fogEnd = 1.0f;
  c_.fogDensity = 1.0f;
  // With start 0 and end 1 the block gets 1 and -1, so linear fog grows in step with the distance.
  UploadFogParams(c_);
  std::fill(std::begin(c_.globalAmbient), std::end(c_.globalAmbient), 0.0f);
  UpdateLightColors(c_);
  // Set directly, together with the target below, so that Refresh sends both once the record is
  // complete.
  c_.viewport = Gl3Viewport{0, 0, static_cast<float>(screenWidth), static_cast<float>(screenHeight), 0, 1};
  std::fill(std::begin(c_.targets), std::end(c_.targets), nullptr);
  c_.targets[0] = screen;
  c_.blend = 0;
  c_.blendDirty = true;
  c_.primitiveMode = GL_TRIANGLES;
  c_.force = 0;
  return Refresh();
}

Gl3UniformBuffer* Gl3StateCache::UniformBuffer(Gl3Block which) { return Cb(c_, which); }
int Gl3StateCache::BlendMode() const { return c_.blend; }
int Gl3StateCache::DrawMode() const { return c_.drawMode; }
int Gl3StateCache::MaxAnisotropyAll() const { return c_.maxAnisotropyAll; }
// The sampler last applied to the slot. Settings changed since then do not show until
// ApplySamplers has run.
const Gl3Sampler* Gl3StateCache::Sampler(int slot) const {
  return slot >= 0 && slot < kGl3SamplerSlots ? c_.samplerCurrent[slot] : nullptr;
}
int Gl3StateCache::SamplerCount() const { return c_.samplerObjects.Count(); }
int Gl3StateCache::RasterStateCount() const { return c_.rasterObjects.Count(); }
Gl3RasterDesc Gl3StateCache::Raster() const { return c_.raster; }
Gl3DepthDesc Gl3StateCache::Depth() const { return c_.depth; }
GLenum Gl3StateCache::PrimitiveMode() const { return c_.primitiveMode; }
GLuint Gl3StateCache::IndexBuffer() const { return c_.indexBuffer; }
int Gl3StateCache::IndexFormat() const { return c_.indexFormat; }
int Gl3StateCache::TextureTransformOn() const { return c_.textureTransformOn; }
// In the caller's own terms, with y counted from the top; the place in the window's GL rows is
// worked out only when it is sent.
Gl3Viewport Gl3StateCache::Viewport() const { return c_.viewport; }
int Gl3StateCache::TargetsSent() const { return c_.targetsSent; }

#undef GL3_SETTER_PROLOGUE

}  // namespace DaDor
