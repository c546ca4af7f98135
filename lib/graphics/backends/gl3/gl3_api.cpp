/*
 * Carries out the back end's GL work for one context: it makes and releases objects, sends state,
 * draws, copies, clears, reads back and presents. Calls pass the ledger's thread gate first, and
 * most then note their name before they reach GL. The draw framebuffer, scissor, write masks and
 * program go out through small senders that also record the value, so that a clear or copy can put
 * them back without asking GL. A draw works out its scissor from what BindTargets, SetDrawScissor
 * and SetWindowPlacement left behind, so these come before it. Images keep their top row first
 * while the window counts rows from the bottom, and the window paths convert between the two.
 */
#include "lib/graphics/backends/gl3/gl3_api.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <unordered_map>
#include <utility>
#include <vector>

#include "lib/base/async_load.h"
#include "lib/base/log.h"
#include "lib/graphics/backends/gpu_draw2d.h"
#include "lib/graphics/device_object_ledger.h"

namespace DaDor {

namespace {

// The ledger is given a kind as its integer value, so these names have to stand in the order of
// Gl3Kind's values.
const char* const kKindNames[kGl3KindCount] = {"Buffer",          "Texture2D",       "Texture3D",   "SampledImage",
                                               "ColorAttachment", "DepthAttachment", "VertexArray", "VertexShader",
                                               "FragmentShader",  "Program",         "Framebuffer", "BlendState",
                                               "DepthState",      "RasterState",     "Sampler"};

// Made on first use and shared by every function here, the counts and errors belong to the program
// rather than to one Gl3Api, and can be asked for while none exists.
DeviceObjectLedger& Ledger() {
  static DeviceObjectLedger ledger(kGl3KindCount, kKindNames);
  return ledger;
}

// True when this creation of `kind` is to fail (an injected failure).
bool Injected(Gl3Kind kind) { return Ledger().Injected(static_cast<int>(kind)); }
void Count(Gl3Kind kind, int delta) { Ledger().Add(static_cast<int>(kind), delta); }
void Note(const char* name) { Ledger().Note(name); }

// The gate every call of the layer opens with (DeviceObjectLedger): GL
// only on the thread that owns the context.
bool OnContextThread(const char* call) { return Ledger().OnContextThread(call); }

#ifndef NDEBUG
// A shader that does not compile is the compile's own answer (its log is
// kept with the failure), not an error of a call.
void GLAPIENTRY Gl3DebugMessage(GLenum source, GLenum type, GLuint id, GLenum, GLsizei, const GLchar* message,
                                const void*) {
  if (type == GL_DEBUG_TYPE_ERROR && source != GL_DEBUG_SOURCE_SHADER_COMPILER) Ledger().ReportError(id, message);
}
#endif

// Each byte becomes one UTF-16 unit. The cast keeps bytes from 0x80 up from being sign-extended:
// 0xE9 gives 0x00E9, not 0xFFE9.
std::u16string Wide(const char* text) {
  std::u16string out;
  for (const char* p = text; *p; ++p) out.push_back(static_cast<unsigned char>(*p));
  return out;
}

}  // namespace

const Gl3AttributeBinding kGl3Semantics[kGl3SemanticCount] = {
    {"aPosition", 0}, {"aColor", 1},    {"aTexCoord0", 2},   {"aTexCoord1", 3},
    {"aNormal", 4},   {"aSpecular", 5}, {"aBlendWeight", 6}, {"aBlendIndices", 7}};

int Gl3Api_Count(Gl3Kind kind) { return Ledger().Count(static_cast<int>(kind)); }
int Gl3Api_TotalCount() { return Ledger().Total(); }
void Gl3Api_DumpObjectCounts() { Ledger().DumpToLog(); }
void Gl3Api_ResetCounts() { Ledger().ResetCounts(); }
void Gl3Api_FailCreation(Gl3Kind kind, int nth) { Ledger().FailCreation(static_cast<int>(kind), nth); }
void Gl3Api_ClearFailures() { Ledger().ClearFailures(); }
void Gl3Api_SetRecording(bool on) { Ledger().SetRecording(on); }
const std::vector<std::string>& Gl3Api_Recorded() { return Ledger().Recorded(); }
void Gl3Api_ClearRecorded() { Ledger().ClearRecorded(); }
int Gl3Api_RecordedCount(const char* name) { return Ledger().RecordedCount(name); }

// ---------------------------------------------------------------- the layer of one context

Gl3Api::Gl3Api(const GpuDamageClip& damage) : damage_(damage) {
  // When the ledger refuses the thread, the constructor leaves before any GL call, and the
  // capability flags and windowBuffer_ keep their initial values.
  if (!Ledger().TakeContextThread()) return;
  // The errors a new context holds before the first call of ours go.
  for (int i = 0; i < 16 && glGetError() != GL_NO_ERROR; ++i) {}
#ifndef NDEBUG
  // Debug and test builds hear of an error from the driver at the call
  // that raised it, in the driver's words.
  if (epoxy_gl_version() >= 43 || epoxy_has_gl_extension("GL_KHR_debug")) {
    glEnable(GL_DEBUG_OUTPUT);
    // Synchronous output makes the driver report inside the failing call, on its thread, so the
    // ledger can tie the message to that call.
    glEnable(GL_DEBUG_OUTPUT_SYNCHRONOUS);
    glDebugMessageCallback(Gl3DebugMessage, nullptr);
    // All messages are switched off first and errors alone switched on after; in the other order
    // the errors would be muted too.
    glDebugMessageControl(GL_DONT_CARE, GL_DONT_CARE, GL_DONT_CARE, 0, nullptr, GL_FALSE);
    glDebugMessageControl(GL_DONT_CARE, GL_DEBUG_TYPE_ERROR, GL_DONT_CARE, 0, nullptr, GL_TRUE);
  }
#endif
  // Without clip control SetClipTopDown does nothing and WindowFramebufferUsable answers false.
  clipControl_ = epoxy_gl_version() >= 45 || epoxy_has_gl_extension("GL_ARB_clip_control");
  // Where none of these holds, ApplySamplerDesc leaves the anisotropy parameter out, since GL
  // would answer an unknown name with an error.
  anisotropy_ = epoxy_gl_version() >= 46 || epoxy_has_gl_extension("GL_EXT_texture_filter_anisotropic") ||
                epoxy_has_gl_extension("GL_ARB_texture_filter_anisotropic");
  GLboolean doubleBuffered = GL_TRUE;
  ReadBoolean(GL_DOUBLEBUFFER, &doubleBuffered);
  // A single-buffered context has no back buffer to name, so drawing to and reading from the
  // window use the front one there.
  windowBuffer_ = doubleBuffered ? GL_BACK : GL_FRONT;
}

Gl3Api::~Gl3Api() = default;

// State queries can make a driver wait for its own queue, so those going through here and
// ReadBoolean are counted in readBacks_.
void Gl3Api::ReadInteger(GLenum name, GLint* value) {
  ++readBacks_;
  glGetIntegerv(name, value);
}
void Gl3Api::ReadBoolean(GLenum name, GLboolean* value) {
  ++readBacks_;
  glGetBooleanv(name, value);
}

// The record must follow GL: KeepDrawState sends it again later, so a draw framebuffer bound past
// this function would be lost at the next restore.
void Gl3Api::SendDrawFramebuffer(GLuint framebuffer) {
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, framebuffer);
  drawSent_.framebuffer = framebuffer;
}
void Gl3Api::SendColourMask(GLboolean red, GLboolean green, GLboolean blue, GLboolean alpha) {
  glColorMask(red, green, blue, alpha);
  drawSent_.colourMask[0] = red;
  drawSent_.colourMask[1] = green;
  drawSent_.colourMask[2] = blue;
  drawSent_.colourMask[3] = alpha;
}
void Gl3Api::SendDepthMask(GLboolean on) {
  glDepthMask(on);
  drawSent_.depthMask = on;
}
// program_ is what UseProgram compares with and what SetSamplerUnits puts back, so a lasting
// change of program has to come through here.
void Gl3Api::SendProgram(GLuint program) {
  glUseProgram(program);
  program_ = program;
}
// Sends without comparing; SendDrawScissor does the comparing for draws, while clears and copies
// send whatever they need.
void Gl3Api::SendScissorTest(bool on) {
  if (on)
    glEnable(GL_SCISSOR_TEST);
  else
    glDisable(GL_SCISSOR_TEST);
  scissorSent_.on = on;
}
void Gl3Api::SendScissorBox(const GLint box[4]) {
  glScissor(box[0], box[1], box[2], box[3]);
  std::copy(box, box + 4, scissorSent_.box);
}

// The device's largest anisotropy (asked once: it is the driver's).
float Gl3Api::MaxAnisotropy() {
  // A value of 0 or less means not asked yet. The result is kept at 1 or more, because
  // ApplySamplerDesc uses it as the upper bound of a clamp whose lower bound is 1.
  if (maxAnisotropy_ <= 0.0f) {
    GLfloat v = 1.0f;
    glGetFloatv(GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT, &v);
    maxAnisotropy_ = std::max(1.0f, v);
  }
  return maxAnisotropy_;
}

void Gl3Api::ApplySamplerDesc(GLuint sampler, const Gl3SamplerDesc& d) {
  glSamplerParameteri(sampler, GL_TEXTURE_MIN_FILTER, static_cast<GLint>(d.minFilter));
  glSamplerParameteri(sampler, GL_TEXTURE_MAG_FILTER, static_cast<GLint>(d.magFilter));
  glSamplerParameteri(sampler, GL_TEXTURE_WRAP_S, static_cast<GLint>(d.wrapS));
  glSamplerParameteri(sampler, GL_TEXTURE_WRAP_T, static_cast<GLint>(d.wrapT));
  glSamplerParameteri(sampler, GL_TEXTURE_WRAP_R, static_cast<GLint>(d.wrapR));
  glSamplerParameterf(sampler, GL_TEXTURE_LOD_BIAS, d.lodBias);
  glSamplerParameterf(sampler, GL_TEXTURE_MIN_LOD, d.minLod);
  glSamplerParameterf(sampler, GL_TEXTURE_MAX_LOD, d.maxLod);
  glSamplerParameterfv(sampler, GL_TEXTURE_BORDER_COLOR, d.border);
  // A new sampler has comparison off, so GL_NONE needs no call. This relies on the sampler being
  // fresh, as it is in CreateSampler.
  if (d.compareFunc != GL_NONE) {
    glSamplerParameteri(sampler, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
    glSamplerParameteri(sampler, GL_TEXTURE_COMPARE_FUNC, static_cast<GLint>(d.compareFunc));
  }
  // The wish is brought into the device's range: with a limit of 16, a request of 0 becomes 1 and
  // a request of 64 becomes 16.
  if (anisotropy_)
    glSamplerParameterf(sampler, GL_TEXTURE_MAX_ANISOTROPY_EXT, std::clamp(d.maxAnisotropy, 1.0f, MaxAnisotropy()));
}

// ---------------------------------------------------------------- creation and release

int Gl3Api::CreateBuffer(GLenum target, GLsizeiptr size, const void* data, GLenum usage, GLuint* out, int onWorker) {
  // The work goes to the ledger as one lambda that captures by reference, so `out` and the data
  // have to stay valid until it has run. The other creations with an onWorker argument follow the
  // same pattern.
  return Ledger().RunOnContextThread(__func__, onWorker, [&] {
    *out = 0;
    if (Injected(Gl3Kind::Buffer)) return -1;
    // Errors left by earlier calls are taken first, so the check after the upload judges this
    // creation alone.
    TakeError();
    GLuint name = 0;
    glGenBuffers(1, &name);
    glBindBuffer(target, name);
    glBufferData(target, size, data, usage);
    // The target ends with no buffer bound, not with the one it held before.
    glBindBuffer(target, 0);
    // A name alone does not prove success: glBufferData may have run out of memory, in which case
    // the name is deleted and nothing is counted.
    if (!name || TakeError() != GL_NO_ERROR) {
      if (name) glDeleteBuffers(1, &name);
      return -1;
    }
    *out = name;
    Count(Gl3Kind::Buffer, 1);
    return 0;
  });
}

int Gl3Api::ReleaseBuffer(GLuint buffer, int onWorker) {
  return Ledger().RunOnContextThread(__func__, onWorker, [&] {
    // Releasing 0 succeeds and leaves the count alone, so callers need not test for an object that
    // was not made.
    if (!buffer) return 0;
    Count(Gl3Kind::Buffer, -1);
    glDeleteBuffers(1, &buffer);
    return 0;
  });
}

namespace {

bool IsCompressedFormat(GLenum f) {
  return f == GL_COMPRESSED_RGBA_S3TC_DXT1_EXT || f == GL_COMPRESSED_RGBA_S3TC_DXT3_EXT ||
         f == GL_COMPRESSED_RGBA_S3TC_DXT5_EXT;
}

// The binding a texture target keeps while a call works on another texture.
GLenum BindingOf(GLenum target) {
  return target == GL_TEXTURE_CUBE_MAP ? GL_TEXTURE_BINDING_CUBE_MAP
         : target == GL_TEXTURE_3D     ? GL_TEXTURE_BINDING_3D
                                       : GL_TEXTURE_BINDING_2D;
}

// The image target of a face of a texture (cube faces in GL's order).
GLenum FaceTarget(const Gl3Texture* t, int face) {
  // The cube faces are consecutive values from positive X: face 3 is negative Y. For other targets
  // the face is ignored.
  return t->target == GL_TEXTURE_CUBE_MAP ? static_cast<GLenum>(GL_TEXTURE_CUBE_MAP_POSITIVE_X + face) : t->target;
}

}  // namespace

// Reads the texture bound to `target` on the active unit and binds it again when the scope ends,
// early returns included. The active unit must not change in between, or the old texture would
// land on another unit.
class Gl3Api::KeepBinding {
 public:
  KeepBinding(Gl3Api& gl, GLenum target) : target_(target) { gl.ReadInteger(BindingOf(target), &previous_); }
  ~KeepBinding() { glBindTexture(target_, static_cast<GLuint>(previous_)); }
  KeepBinding(const KeepBinding&) = delete;
  KeepBinding& operator=(const KeepBinding&) = delete;

 private:
  GLenum target_;
  GLint previous_ = 0;
};

int Gl3Api::CreateTexture(GLenum target, int width, int height, int mipLevels, GLenum internalFormat, Gl3Texture** out,
                          int onWorker) {
  return Ledger().RunOnContextThread(__func__, onWorker, [&] {
    *out = nullptr;
    if (width <= 0 || height <= 0 || mipLevels <= 0 || Injected(Gl3Kind::Texture2D)) return -1;
    // GL takes only square cube faces, so this is refused before anything is allocated.
    if (target == GL_TEXTURE_CUBE_MAP && width != height) return -1;
    auto* t = new (std::nothrow) Gl3Texture{0, target, width, height, 1, mipLevels, internalFormat, 1};
    if (!t) return -1;
    TakeError();
    // Declared before the new texture is bound, so it remembers the old one. Its destructor runs
    // on the failure path as well, after the new name has been deleted.
    KeepBinding keep(*this, target);
    glGenTextures(1, &t->name);
    glBindTexture(target, t->name);
    // Every level of every face (GL 3.3 has no immutable storage); the level
    // count bounds sampling so a texture without mips is complete.
    const bool depth = internalFormat == GL_DEPTH_COMPONENT16 || internalFormat == GL_DEPTH_COMPONENT24 ||
                       internalFormat == GL_DEPTH_COMPONENT32F;
    const bool compressed = IsCompressedFormat(internalFormat);
    const int faces = target == GL_TEXTURE_CUBE_MAP ? 6 : 1;
    for (int face = 0; face < faces; ++face)
      for (int level = 0; level < mipLevels; ++level) {
        // Each level halves the sides but stops at 1: for a 64 by 4 texture, level 3 is 8 by 1,
        // since 4 >> 3 gives 0.
        const int w = std::max(1, width >> level), h = std::max(1, height >> level);
        if (compressed) {
          // S3TC stores 4 by 4 blocks, and partial blocks count as whole. A 10 by 6 level has 3 *
          // 2 = 6 blocks: 48 bytes for DXT1, 96 for the others. GL rejects a size that does not
          // match.
          const int bytes = (w + 3) / 4 * ((h + 3) / 4) * (internalFormat == GL_COMPRESSED_RGBA_S3TC_DXT1_EXT ? 8 : 16);
          glCompressedTexImage2D(FaceTarget(t, face), level, internalFormat, w, h, 0, bytes, nullptr);
        } else {
          // The null pointer only reserves storage. Format and type still have to fit the internal
          // format, which is why depth textures name GL_DEPTH_COMPONENT although no pixels are
          // passed.
          glTexImage2D(FaceTarget(t, face), level, static_cast<GLint>(internalFormat), w, h, 0,
                       depth ? GL_DEPTH_COMPONENT : GL_RGBA,
                       !depth                                    ? GL_UNSIGNED_BYTE
                       : internalFormat == GL_DEPTH_COMPONENT32F ? GL_FLOAT
                                                                 : GL_UNSIGNED_SHORT,
                       nullptr);
        }
      }
    glTexParameteri(target, GL_TEXTURE_BASE_LEVEL, 0);
    glTexParameteri(target, GL_TEXTURE_MAX_LEVEL, mipLevels - 1);
    // Storage that could not be had shows up here as an error. Name and record are both dropped,
    // and the caller keeps the null already written to `out`.
    if (!t->name || TakeError() != GL_NO_ERROR) {
      if (t->name) glDeleteTextures(1, &t->name);
      delete t;
      return -1;
    }
    *out = t;
    Count(Gl3Kind::Texture2D, 1);
    return 0;
  });
}

int Gl3Api::CreateTexture2D(int width, int height, int mipLevels, GLenum internalFormat, Gl3Texture** out,
                            int onWorker) {
  return CreateTexture(GL_TEXTURE_2D, width, height, mipLevels, internalFormat, out, onWorker);
}

int Gl3Api::CreateTextureCube(int size, int mipLevels, GLenum internalFormat, Gl3Texture** out, int onWorker) {
  return CreateTexture(GL_TEXTURE_CUBE_MAP, size, size, mipLevels, internalFormat, out, onWorker);
}

int Gl3Api::CreateTexture2DMultisample(int width, int height, int samples, GLenum internalFormat, Gl3Texture** out,
                                       int onWorker) {
  return Ledger().RunOnContextThread(__func__, onWorker, [&] {
    *out = nullptr;
    // Fewer than two samples is refused; a plain texture comes from CreateTexture2D.
    if (width <= 0 || height <= 0 || samples < 2 || Injected(Gl3Kind::Texture2D)) return -1;
    auto* t = new (std::nothrow) Gl3Texture{0, GL_TEXTURE_2D_MULTISAMPLE, width, height, 1, 1, internalFormat, samples};
    if (!t) return -1;
    TakeError();
    GLint previous = 0;
    // The old binding is kept by hand, because BindingOf has no case for the multisample target.
    ReadInteger(GL_TEXTURE_BINDING_2D_MULTISAMPLE, &previous);
    glGenTextures(1, &t->name);
    glBindTexture(GL_TEXTURE_2D_MULTISAMPLE, t->name);
    // The last argument asks for fixed sample positions. GL wants that setting equal on all
    // attachments of a framebuffer, so the colour and depth textures made here can be used
    // together. Multisample textures have a single level and take no sampling parameters, so no
    // level bound follows.
    glTexImage2DMultisample(GL_TEXTURE_2D_MULTISAMPLE, samples, internalFormat, width, height, GL_TRUE);
    glBindTexture(GL_TEXTURE_2D_MULTISAMPLE, static_cast<GLuint>(previous));
    if (!t->name || TakeError() != GL_NO_ERROR) {
      if (t->name) glDeleteTextures(1, &t->name);
      delete t;
      return -1;
    }
    *out = t;
    Count(Gl3Kind::Texture2D, 1);
    return 0;
  });
}

// Whether `format` takes `samples` as a multisampled texture: from the
// device's list of sample counts where it gives one, else from its limits.
bool Gl3Api::TakesSamples(GLenum format, int samples) {
  const bool depth =
      format == GL_DEPTH_COMPONENT16 || format == GL_DEPTH_COMPONENT24 || format == GL_DEPTH_COMPONENT32F;
  const bool integer = format == GL_R8UI || format == GL_RG8UI || format == GL_RGBA8UI || format == GL_R16UI ||
                       format == GL_RG16UI || format == GL_RGBA16UI;
  GLint limit = 0;
  ReadInteger(depth     ? GL_MAX_DEPTH_TEXTURE_SAMPLES
              : integer ? GL_MAX_INTEGER_SAMPLES
                        : GL_MAX_COLOR_TEXTURE_SAMPLES,
              &limit);
  // The general limit is tested first; it is the only test where the device cannot list its
  // counts.
  if (samples > limit) return false;
  if (epoxy_gl_version() >= 42 || epoxy_has_gl_extension("GL_ARB_internalformat_query")) {
    GLint n = 0;
    glGetInternalformativ(GL_TEXTURE_2D_MULTISAMPLE, format, GL_NUM_SAMPLE_COUNTS, 1, &n);
    if (n > 0) {
      std::vector<GLint> counts(static_cast<size_t>(n));
      glGetInternalformativ(GL_TEXTURE_2D_MULTISAMPLE, format, GL_SAMPLES, n, counts.data());
      // The count must be in the list exactly. With 8, 4 and 2 listed, 6 is refused although it
      // lies below the limit.
      return std::find(counts.begin(), counts.end(), samples) != counts.end();
    }
  }
  return true;
}

int Gl3Api::CheckMultiSample(GLenum internalFormat, int* count, int* quality, int strict) {
  if (!OnContextThread(__func__)) return -1;
  // Zero and negative counts are taken as no multisampling and come back as 1.
  if (*count <= 1) {
    *count = 1;
    *quality = 0;
    return 0;
  }
  // The count has to suit the colour format and then a 16-bit depth buffer as well. Without
  // `strict` it steps down: 6 becomes 4 where the colour format takes 8, 4 and 2, then 2 if depth
  // takes only 2. At 1 the loop stops without asking. With `strict` the first refusal fails and
  // leaves the count as it was.
  for (const GLenum format : {internalFormat, static_cast<GLenum>(GL_DEPTH_COMPONENT16)}) {
    while (*count > 1 && !TakesSamples(format, *count)) {
      if (strict) {
        *quality = 0;
        return -1;
      }
      --*count;
    }
  }
  // An error raised by the format queries is taken here, so it is not put down to the next call.
  TakeError();
  *quality = 0;
  return 0;
}

int Gl3Api::CreateTexture3D(int width, int height, int depth, GLenum internalFormat, const void* rgba8,
                            Gl3Texture** out, int onWorker) {
  return Ledger().RunOnContextThread(__func__, onWorker, [&] {
    *out = nullptr;
    if (width <= 0 || height <= 0 || depth <= 0 || Injected(Gl3Kind::Texture3D)) return -1;
    auto* t = new (std::nothrow) Gl3Texture{0, GL_TEXTURE_3D, width, height, depth, 1, internalFormat, 1};
    if (!t) return -1;
    TakeError();
    glGenTextures(1, &t->name);
    glBindTexture(GL_TEXTURE_3D, t->name);
    // Texels are four bytes each, so rows are aligned to 4 whatever the width, and the data is
    // read without padding.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glTexImage3D(GL_TEXTURE_3D, 0, static_cast<GLint>(internalFormat), width, height, depth, 0, GL_RGBA,
                 GL_UNSIGNED_BYTE, rgba8);
    // Only level 0 exists. With GL's default bound, a mipmapping filter would find the texture
    // incomplete.
    glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_MAX_LEVEL, 0);
    glBindTexture(GL_TEXTURE_3D, 0);
    if (!t->name || TakeError() != GL_NO_ERROR) {
      if (t->name) glDeleteTextures(1, &t->name);
      delete t;
      return -1;
    }
    *out = t;
    Count(Gl3Kind::Texture3D, 1);
    return 0;
  });
}

// Images hold a bare pointer to their texture, so none made from this one may be bound or attached
// afterwards.
int Gl3Api::ReleaseTexture(Gl3Texture* texture, int onWorker) {
  return Ledger().RunOnContextThread(__func__, onWorker, [&] {
    if (!texture) return 0;
    // Cube and multisample textures were counted as Texture2D when made, so only a 3D target goes
    // to the other count.
    Count(texture->target == GL_TEXTURE_3D ? Gl3Kind::Texture3D : Gl3Kind::Texture2D, -1);
    glDeleteTextures(1, &texture->name);
    delete texture;
    return 0;
  });
}

namespace {

// An image is a record naming a texture, a level and a layer; no GL object is made. The level must
// exist in the texture. Attach reads the layer as a slice of a 3D texture or a face of a cube.
int CreateImage(Gl3Kind kind, Gl3Texture* texture, int mipLevel, int layer, Gl3Image** out) {
  if (!OnContextThread(__func__)) return -1;
  *out = nullptr;
  if (!texture || mipLevel < 0 || mipLevel >= texture->mipLevels || Injected(kind)) return -1;
  auto* v = new (std::nothrow) Gl3Image{texture, mipLevel, layer};
  if (!v) return -1;
  *out = v;
  Count(kind, 1);
  return 0;
}

}  // namespace

int Gl3Api::CreateSampledImage(Gl3Texture* texture, Gl3Image** out) {
  return CreateImage(Gl3Kind::SampledImage, texture, 0, 0, out);
}
int Gl3Api::CreateColorAttachment(Gl3Texture* texture, int mipLevel, int layer, Gl3Image** out) {
  return CreateImage(Gl3Kind::ColorAttachment, texture, mipLevel, layer, out);
}
int Gl3Api::CreateDepthAttachment(Gl3Texture* texture, Gl3Image** out, int mipLevel) {
  return CreateImage(Gl3Kind::DepthAttachment, texture, mipLevel, 0, out);
}

// `kind` must be the one the image was created as: the record does not carry it, and another kind
// would put two counts out of balance.
int Gl3Api::ReleaseImage(Gl3Kind kind, Gl3Image* image) {
  if (!OnContextThread(__func__)) return -1;
  if (!image) return 0;
  Count(kind, -1);
  delete image;
  return 0;
}

// Only the attribute switches are set here. Where the data lies is given later by
// AttachVertexBuffer, so the array cannot be drawn from until then.
int Gl3Api::CreateVertexArray(const Gl3VertexAttribute* elements, int count, GLuint* out) {
  if (!OnContextThread(__func__)) return -1;
  *out = 0;
  if (Injected(Gl3Kind::VertexArray)) return -1;
  GLuint vao = 0;
  glGenVertexArrays(1, &vao);
  if (!vao) return -1;
  glBindVertexArray(vao);
  for (int i = 0; i < count; ++i) glEnableVertexAttribArray(elements[i].location);
  glBindVertexArray(0);
  *out = vao;
  Count(Gl3Kind::VertexArray, 1);
  return 0;
}

// glVertexAttribPointer stores the buffer bound to GL_ARRAY_BUFFER at that moment in the bound
// vertex array, so both are bound before the loop. The array buffer binding is not part of a
// vertex array, and therefore the two are read and put back separately.
void Gl3Api::AttachVertexBuffer(GLuint vertexArray, GLuint buffer, GLsizei stride, const Gl3VertexAttribute* elements,
                                int count) {
  if (!OnContextThread(__func__)) return;
  Note("VertexAttribPointer");
  GLint previousArray = 0, previousBuffer = 0;
  ReadInteger(GL_VERTEX_ARRAY_BINDING, &previousArray);
  ReadInteger(GL_ARRAY_BUFFER_BINDING, &previousBuffer);
  glBindVertexArray(vertexArray);
  glBindBuffer(GL_ARRAY_BUFFER, buffer);
  for (int i = 0; i < count; ++i) {
    const Gl3VertexAttribute& e = elements[i];
    // With a buffer bound, the pointer argument is a byte offset into it, hence the cast from an
    // integer.
    glVertexAttribPointer(e.location, e.components, e.type, e.normalized, stride,
                          reinterpret_cast<const void*>(static_cast<uintptr_t>(e.offset)));
  }
  glBindVertexArray(static_cast<GLuint>(previousArray));
  glBindBuffer(GL_ARRAY_BUFFER, static_cast<GLuint>(previousBuffer));
}

int Gl3Api::ReleaseVertexArray(GLuint vertexArray) {
  if (!OnContextThread(__func__)) return -1;
  if (!vertexArray) return 0;
  Count(Gl3Kind::VertexArray, -1);
  glDeleteVertexArrays(1, &vertexArray);
  return 0;
}

// GL may give a deleted shader's name to a new one. The serial tells them apart, since each
// successful CreateShader takes the next number. An unknown name answers 0.
uint64_t Gl3Api::ShaderSerial(GLuint shader) {
  const auto it = shaderSerials_.find(shader);
  return it == shaderSerials_.end() ? 0 : it->second;
}

namespace {

// Compiles one shader; the compiler's log goes to the library log on
// failure (0 then).
GLuint CompileShader(GLenum type, const char* source) {
  GLuint shader = glCreateShader(type);
  if (!shader) return 0;
  glShaderSource(shader, 1, &source, nullptr);
  glCompileShader(shader);
  GLint ok = GL_FALSE;
  glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
  if (ok != GL_TRUE) {
    // The log is cut to what fits in the buffer; a longer one loses its end.
    char log[1024] = {};
    glGetShaderInfoLog(shader, sizeof log - 1, nullptr, log);
    Log_AddTextWide((u"シェーダーのコンパイルに失敗しました: " + Wide(log) + u"\n").c_str());
    glDeleteShader(shader);
    return 0;
  }
  return shader;
}

// Links two shaders (left unattached after), their attributes bound to the
// locations given; the linker's log goes to the library log on failure (0
// then).
GLuint LinkProgram(GLuint vertexShader, GLuint fragmentShader, const Gl3AttributeBinding* attributes,
                   int attributeCount) {
  GLuint program = glCreateProgram();
  if (!program) return 0;
  glAttachShader(program, vertexShader);
  glAttachShader(program, fragmentShader);
  // Attribute locations take effect when the program is linked, so they have to be bound before
  // glLinkProgram.
  for (int i = 0; i < attributeCount; ++i) glBindAttribLocation(program, attributes[i].location, attributes[i].name);
  glLinkProgram(program);
  GLint ok = GL_FALSE;
  glGetProgramiv(program, GL_LINK_STATUS, &ok);
  // A linked program no longer needs its shaders. Detached, they can be deleted at once by their
  // owner, and doing it before the status check covers the failure path too.
  glDetachShader(program, vertexShader);
  glDetachShader(program, fragmentShader);
  if (ok != GL_TRUE) {
    char log[1024] = {};
    glGetProgramInfoLog(program, sizeof log - 1, nullptr, log);
    Log_AddTextWide((u"シェーダーのリンクに失敗しました: " + Wide(log) + u"\n").c_str());
    glDeleteProgram(program);
    return 0;
  }
  return program;
}

}  // namespace

int Gl3Api::CreateShader(Gl3Kind kind, const char* source, GLuint* out, int onWorker) {
  return Ledger().RunOnContextThread(__func__, onWorker, [&] {
    *out = 0;
    // Any kind but the two shader kinds is refused, which lets the line below choose between just
    // two GL types.
    if ((kind != Gl3Kind::VertexShader && kind != Gl3Kind::FragmentShader) || !source || Injected(kind)) return -1;
    const GLuint shader = CompileShader(kind == Gl3Kind::VertexShader ? GL_VERTEX_SHADER : GL_FRAGMENT_SHADER, source);
    if (!shader) return -1;
    *out = shader;
    shaderSerials_[shader] = nextShaderSerial_++;
    Count(kind, 1);
    return 0;
  });
}

int Gl3Api::ReleaseShader(Gl3Kind kind, GLuint shader, int onWorker) {
  return Ledger().RunOnContextThread(__func__, onWorker, [&] {
    if (!shader) return 0;
    Count(kind, -1);
    // The entry goes with the name, so that ShaderSerial does not answer for a shader that is
    // gone. Programs already linked from it keep working.
    shaderSerials_.erase(shader);
    glDeleteShader(shader);
    return 0;
  });
}

int Gl3Api::CreateProgram(GLuint vertexShader, GLuint fragmentShader, const Gl3AttributeBinding* attributes,
                          int attributeCount, GLuint* out) {
  if (!OnContextThread(__func__)) return -1;
  *out = 0;
  if (!vertexShader || !fragmentShader || Injected(Gl3Kind::Program)) return -1;
  const GLuint program = LinkProgram(vertexShader, fragmentShader, attributes, attributeCount);
  if (!program) return -1;
  *out = program;
  Count(Gl3Kind::Program, 1);
  return 0;
}

int Gl3Api::ReleaseProgram(GLuint program) {
  if (!OnContextThread(__func__)) return -1;
  if (!program) return 0;
  Count(Gl3Kind::Program, -1);
  // The program in use goes out of use with its name: a new program may
  // get the name, and the record must not take it for the one in use.
  if (program == program_) SendProgram(0);
  glDeleteProgram(program);
  return 0;
}

int Gl3Api::CreateFramebuffer(GLuint* out) {
  if (!OnContextThread(__func__)) return -1;
  *out = 0;
  if (Injected(Gl3Kind::Framebuffer)) return -1;
  glGenFramebuffers(1, out);
  // `out` itself receives the name, so a failed glGenFramebuffers leaves the 0 written above.
  if (!*out) return -1;
  Count(Gl3Kind::Framebuffer, 1);
  return 0;
}

int Gl3Api::ReleaseFramebuffer(GLuint framebuffer) {
  if (!OnContextThread(__func__)) return -1;
  if (!framebuffer) return 0;
  Count(Gl3Kind::Framebuffer, -1);
  glDeleteFramebuffers(1, &framebuffer);
  return 0;
}

namespace {

// Blend, depth and raster states have no GL object behind them: the record only holds the
// description, which the matching Apply function turns into GL calls.
template <class State, class Desc>
int CreateRecord(Gl3Kind kind, const Desc& desc, State** out) {
  if (!OnContextThread(__func__)) return -1;
  *out = nullptr;
  if (Injected(kind)) return -1;
  auto* s = new (std::nothrow) State{desc};
  if (!s) return -1;
  *out = s;
  Count(kind, 1);
  return 0;
}

template <class State>
void ReleaseRecord(Gl3Kind kind, State* state) {
  if (!OnContextThread(__func__)) return;
  if (!state) return;
  Count(kind, -1);
  delete state;
}

}  // namespace

int Gl3Api::CreateBlendState(const Gl3BlendDesc& desc, Gl3BlendState** out) {
  return CreateRecord(Gl3Kind::BlendState, desc, out);
}
int Gl3Api::CreateDepthState(const Gl3DepthDesc& desc, Gl3DepthState** out) {
  return CreateRecord(Gl3Kind::DepthState, desc, out);
}
int Gl3Api::CreateRasterState(const Gl3RasterDesc& desc, Gl3RasterState** out) {
  return CreateRecord(Gl3Kind::RasterState, desc, out);
}
int Gl3Api::CreateSampler(const Gl3SamplerDesc& desc, Gl3Sampler** out) {
  if (!OnContextThread(__func__)) return -1;
  *out = nullptr;
  if (Injected(Gl3Kind::Sampler)) return -1;
  GLuint name = 0;
  glGenSamplers(1, &name);
  if (!name) return -1;
  // Parameters are stored in the sampler object once, here; binding it later is a single call.
  ApplySamplerDesc(name, desc);
  auto* s = new (std::nothrow) Gl3Sampler{name, desc};
  // Without a record nobody would know the GL name, so it is deleted before failing.
  if (!s) {
    glDeleteSamplers(1, &name);
    return -1;
  }
  *out = s;
  Count(Gl3Kind::Sampler, 1);
  return 0;
}
void Gl3Api::ReleaseBlendState(Gl3BlendState* state) { ReleaseRecord(Gl3Kind::BlendState, state); }
void Gl3Api::ReleaseDepthState(Gl3DepthState* state) { ReleaseRecord(Gl3Kind::DepthState, state); }
void Gl3Api::ReleaseRasterState(Gl3RasterState* state) { ReleaseRecord(Gl3Kind::RasterState, state); }
void Gl3Api::ReleaseSampler(Gl3Sampler* state) {
  if (!OnContextThread(__func__)) return;
  if (!state) return;
  // The name is read from the record, so GL's object goes before ReleaseRecord deletes the record
  // and lowers the count.
  glDeleteSamplers(1, &state->name);
  ReleaseRecord(Gl3Kind::Sampler, state);
}

// ---------------------------------------------------------------- state calls

void Gl3Api::ApplyBlendState(const Gl3BlendState& state) {
  if (!OnContextThread(__func__)) return;
  Note("BlendState");
  const Gl3BlendDesc& d = state.desc;
  // While blending is off, factors and equations stay as last sent; the next enabled state sends
  // its own in full.
  if (d.enable) {
    glEnable(GL_BLEND);
    glBlendFuncSeparate(d.srcColor, d.destColor, d.srcAlpha, d.destAlpha);
    glBlendEquationSeparate(d.colorOp, d.alphaOp);
  } else {
    glDisable(GL_BLEND);
  }
  // Bits 0 to 3 of the mask are red, green, blue and alpha: 7 writes the colours and leaves alpha
  // alone. The mask is sent with blending off too, because it applies to plain writes as well.
  SendColourMask(d.writeMask & 1, (d.writeMask >> 1) & 1, (d.writeMask >> 2) & 1, (d.writeMask >> 3) & 1);
}

void Gl3Api::ApplyDepthState(const Gl3DepthState& state) {
  if (!OnContextThread(__func__)) return;
  Note("DepthState");
  const Gl3DepthDesc& d = state.desc;
  if (d.depthEnable)
    glEnable(GL_DEPTH_TEST);
  else
    glDisable(GL_DEPTH_TEST);
  // GL writes no depth while the depth test is off, so the mask matters only together with the
  // test. It goes through its sender because the depth clears change it and put it back.
  SendDepthMask(d.depthWrite ? GL_TRUE : GL_FALSE);
  glDepthFunc(d.func);
}

void Gl3Api::ApplyRasterState(const Gl3RasterState& state) {
  if (!OnContextThread(__func__)) return;
  Note("RasterState");
  const Gl3RasterDesc& d = state.desc;
  if (d.cullFace == GL_NONE) {
    glDisable(GL_CULL_FACE);
  } else {
    glEnable(GL_CULL_FACE);
    glCullFace(d.cullFace);
  }
  // Targets keep their first row at the top, which mirrors every figure:
  // the winding that counts as front turns with it.
  glFrontFace(d.frontCounterClockwise ? GL_CW : GL_CCW);
  glPolygonMode(GL_FRONT_AND_BACK, d.polygonMode);
  if (d.depthBias != 0 || d.slopeScaledDepthBias != 0.0f) {
    // GL takes the slope factor first and the constant bias second. The switch used here affects
    // filled polygons, not ones drawn as lines or points.
    glEnable(GL_POLYGON_OFFSET_FILL);
    glPolygonOffset(d.slopeScaledDepthBias, static_cast<float>(d.depthBias));
  } else {
    glDisable(GL_POLYGON_OFFSET_FILL);
  }
  // The two are opposites: clamping depth is what turns clipping at the near and far planes off.
  if (d.depthClip)
    glDisable(GL_DEPTH_CLAMP);
  else
    glEnable(GL_DEPTH_CLAMP);
  // The scissor goes with each draw (SendDrawScissor).
  if (d.multisample)
    glEnable(GL_MULTISAMPLE);
  else
    glDisable(GL_MULTISAMPLE);
  if (d.antialiasedLine)
    glEnable(GL_LINE_SMOOTH);
  else
    glDisable(GL_LINE_SMOOTH);
}

void Gl3Api::BindSampler(GLuint unit, const Gl3Sampler* state) {
  if (!OnContextThread(__func__)) return;
  Note("BindSampler");
  // Sampler 0 makes the unit fall back to the parameters stored in the texture itself.
  glBindSampler(unit, state ? state->name : 0);
}

void Gl3Api::BindTexture(GLuint unit, const Gl3Image* image) {
  if (!OnContextThread(__func__)) return;
  Note("BindTexture");
  glActiveTexture(GL_TEXTURE0 + unit);
  if (image)
    glBindTexture(image->texture->target, image->texture->name);
  else
    glBindTexture(GL_TEXTURE_2D, 0);
  // Unit 0 is made active again because uploads and copies bind their texture, and save the old
  // one, on whichever unit is active.
  glActiveTexture(GL_TEXTURE0);
}

void Gl3Api::BindVertexArray(GLuint vertexArray) {
  if (!OnContextThread(__func__)) return;
  Note("BindVertexArray");
  glBindVertexArray(vertexArray);
}

void Gl3Api::BindArrayBuffer(GLuint buffer) {
  if (!OnContextThread(__func__)) return;
  Note("BindArrayBuffer");
  glBindBuffer(GL_ARRAY_BUFFER, buffer);
}

void Gl3Api::BindElementBuffer(GLuint buffer) {
  if (!OnContextThread(__func__)) return;
  Note("BindElementBuffer");
  // The element buffer binding is stored in the bound vertex array, so the array has to be bound
  // before this call.
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffer);
}

void Gl3Api::BindUniformBuffer(GLuint binding, GLuint buffer) {
  if (!OnContextThread(__func__)) return;
  Note("BindUniformBuffer");
  glBindBufferBase(GL_UNIFORM_BUFFER, binding, buffer);
}

void Gl3Api::UseProgram(GLuint program) {
  if (!OnContextThread(__func__)) return;
  // The program in use is neither sent nor noted again. This holds only while program_ matches GL,
  // so code that calls glUseProgram itself has to put program_ back.
  if (program == program_) return;
  Note("UseProgram");
  SendProgram(program);
}

void Gl3Api::Viewport(int x, int y, int width, int height) {
  if (!OnContextThread(__func__)) return;
  Note("Viewport");
  glViewport(x, y, width, height);
}

void Gl3Api::DepthRange(float nearZ, float farZ) {
  if (!OnContextThread(__func__)) return;
  Note("DepthRange");
  glDepthRange(nearZ, farZ);
}

void Gl3Api::SetClipTopDown(bool topDown) {
  // A value other than 0 or 1 in clipTopDown_ matches neither wish, so the first call does send.
  // The depth convention stays GL's usual -1 to 1 in both cases.
  if (!clipControl_ || clipTopDown_ == (topDown ? 1 : 0)) return;
  Note("ClipControl");
  glClipControl(topDown ? GL_UPPER_LEFT : GL_LOWER_LEFT, GL_NEGATIVE_ONE_TO_ONE);
  clipTopDown_ = topDown ? 1 : 0;
}

// GL's first row of a rectangle of a window image given from the top.
int Gl3Api::WindowRowOf(const Gl3Image* image, int y, int height) const {
  const WindowPlacement& p = windowPlacement_;
  const int drawable = p.drawableHeight > 0 ? p.drawableHeight : image->texture->height;
  // Counts down from the framebuffer's top to the rectangle's lower edge. With a drawable height
  // of 1080, a top margin of 60, y 100 and height 200, the row is 720. A height of 0 gives the
  // edge at y itself, as CopyImage uses it. Without a placement the image's own height stands for
  // the drawable's.
  return drawable - p.top - y - height;
}

// Whether a window image leaves margins of the framebuffer around it,
// which its draws and clears must not reach.
bool Gl3Api::WindowHasMargins(const Gl3Image* image) const {
  const WindowPlacement& p = windowPlacement_;
  // A drawable height of 0 means no placement is known; the image then counts as filling the
  // framebuffer.
  return p.drawableHeight > 0 && (p.left != 0 || p.top != 0 || p.drawableWidth != image->texture->width ||
                                  p.drawableHeight != image->texture->height);
}

// The scissor box of the rectangle x1..x2, y1..y2 of the window image
// `image` (rows from the top), cut to the image.
void Gl3Api::ScissorWindowRect(const Gl3Image* image, int x1, int y1, int x2, int y2) {
  // glScissor rejects negative sizes. A rectangle wholly outside, such as columns 900 to 950 of an
  // image 800 wide, would give 800 - 900 = -100 and is taken as width 0, so nothing is written.
  x1 = std::max(x1, 0);
  y1 = std::max(y1, 0);
  x2 = std::min(x2, image->texture->width);
  y2 = std::min(y2, image->texture->height);
  const GLint box[4] = {WindowColumnOf(x1), WindowRowOf(image, y1, std::max(0, y2 - y1)), std::max(0, x2 - x1),
                        std::max(0, y2 - y1)};
  SendScissorBox(box);
}

// Limits the scissor to the window image `image`, where it leaves margins
// (the scissor test on); else turns the test off, the image being the whole
// framebuffer.
void Gl3Api::ScissorToWindowImage(const Gl3Image* image) {
  // With no margins the test can go off: the framebuffer's own edge is the image's edge.
  if (!WindowHasMargins(image)) {
    SendScissorTest(false);
    return;
  }
  const int w = image->texture->width, h = image->texture->height;
  SendScissorTest(true);
  const GLint box[4] = {WindowColumnOf(0), WindowRowOf(image, 0, h), w, h};
  SendScissorBox(box);
}

// Keeps the draw framebuffer, the scissor and the write masks across a call
// that clears or copies outside the state cache: each as the layer last sent
// it, sent again after.
class Gl3Api::KeepDrawState {
 public:
  // Copies of both records are taken before the call changes anything, so its sends may overwrite
  // the live ones. It must be declared ahead of the first such send.
  explicit KeepDrawState(Gl3Api& gl) : gl_(gl), draw_(gl.drawSent_), scissor_(gl.scissorSent_) {}
  ~KeepDrawState() {
    gl_.SendDrawFramebuffer(draw_.framebuffer);
    gl_.SendScissorTest(scissor_.on);
    // A box never sent stays as the call left it: the next draw that needs
    // one sends it.
    if (scissor_.box[2] >= 0) gl_.SendScissorBox(scissor_.box);
    gl_.SendColourMask(draw_.colourMask[0], draw_.colourMask[1], draw_.colourMask[2], draw_.colourMask[3]);
    gl_.SendDepthMask(draw_.depthMask);
  }
  KeepDrawState(const KeepDrawState&) = delete;
  KeepDrawState& operator=(const KeepDrawState&) = delete;

 private:
  Gl3Api& gl_;
  const DrawTargetSent draw_;
  const ScissorSent scissor_;
};

// Binds the window's back buffer for drawing.
void Gl3Api::BindWindowForDrawing() {
  // The choice of draw buffer belongs to the bound framebuffer, so framebuffer 0 is bound before
  // it is made.
  SendDrawFramebuffer(0);
  glDrawBuffer(windowBuffer_);
}

namespace {

// Works on the framebuffer bound to `target`, which callers bind beforehand. A null image takes
// the attachment away. Each texture target needs its own form: a 3D texture names a slice, a cube
// the face its layer stands for, and a multisample texture has level 0 only.
void Attach(GLenum target, GLenum attachment, const Gl3Image* image) {
  if (Gl3Image_IsWindow(image)) return;  // the window's buffers belong to framebuffer 0
  if (!image) {
    glFramebufferTexture2D(target, attachment, GL_TEXTURE_2D, 0, 0);
  } else if (image->texture->target == GL_TEXTURE_3D) {
    glFramebufferTexture3D(target, attachment, GL_TEXTURE_3D, image->texture->name, image->mipLevel, image->layer);
  } else if (image->texture->target == GL_TEXTURE_2D_MULTISAMPLE) {
    glFramebufferTexture2D(target, attachment, GL_TEXTURE_2D_MULTISAMPLE, image->texture->name, 0);
  } else if (image->texture->target == GL_TEXTURE_CUBE_MAP) {
    glFramebufferTexture2D(target, attachment, static_cast<GLenum>(GL_TEXTURE_CUBE_MAP_POSITIVE_X + image->layer),
                           image->texture->name, image->mipLevel);
  } else {
    glFramebufferTexture2D(target, attachment, GL_TEXTURE_2D, image->texture->name, image->mipLevel);
  }
}

// Rectangles that do not meet give an inverted result: columns 0 to 10 and 20 to 30 give left 20
// and right 10. SendDrawScissor therefore cuts widths and heights at 0.
GraphRect Intersect(const GraphRect& a, const GraphRect& b) {
  return {std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right), std::min(a.bottom, b.bottom)};
}

}  // namespace

// The draws' scissor (Draw, DrawIndexed), worked out from the record and
// sent only when it changes: the draws' own scissor (SetDrawScissor), the
// device's damage clip while its image is the first colour image bound for
// drawing (BindTargets), and, on the window's image with margins around it,
// the image. Every other call that needs a scissor sends its own and puts
// back what the record held, so nothing is asked of GL.
void Gl3Api::SendDrawScissor() {
  // The image is compared by address only. The null test keeps an unset damage target from
  // matching when no colour image is bound.
  const bool damage = boundImage_ && damage_.target == boundImage_;
  const bool window = Gl3Image_IsWindow(&boundColour_);
  // A draw into a window image with margins around it stays inside the
  // image (a line or point may reach a dot beyond its viewport).
  const bool margins = window && WindowHasMargins(&boundColour_);
  const bool on = ownScissorOn_ || damage || margins;
  GLint box[4] = {0, 0, 0, 0};
  if (on) {
    // The damage within the draw's own scissor, in the image's dots.
    constexpr int kAll = 1 << 30;
    // Starts from a rectangle larger than any image. Its full width, 2^31, would not fit an int,
    // but the test is on only if at least one of the cuts below applies, and each limits all four
    // sides.
    GraphRect r{-kAll, -kAll, kAll, kAll};
    if (ownScissorOn_) r = Intersect(r, ownScissor_);
    if (damage) r = Intersect(r, damage_.rect);
    if (window) {
      // Cut to the image (nothing reaches the margins around it), then in
      // the window's rows, which count from GL's bottom, and its columns,
      // which count from the framebuffer's left.
      r = Intersect(r, {0, 0, boundColour_.texture->width, boundColour_.texture->height});
      // The height is settled before the row is worked out, since the row depends on it. Rows 100
      // to 150 of a 600-high image filling the window give a cut of 50 and GL row 600 - 100 - 50 =
      // 450.
      const int cut = std::max(0, r.bottom - r.top);
      box[0] = WindowColumnOf(r.left);
      box[1] = WindowRowOf(&boundColour_, r.top, cut);
      box[3] = cut;
    } else {
      box[0] = r.left;
      box[1] = r.top;
      box[3] = std::max(0, r.bottom - r.top);
    }
    box[2] = std::max(0, r.right - r.left);
  }
  // Switch and box are compared apart. With the test off the last box stays in the record, so
  // turning it on again with the same box sends only the switch.
  if (scissorSent_.on != on) SendScissorTest(on);
  if (on && !std::equal(box, box + 4, scissorSent_.box)) SendScissorBox(box);
}

void Gl3Api::SetDrawScissor(const GraphRect* rect) {
  if (!OnContextThread(__func__)) return;
  // Only the record changes; GL hears of it at the next Draw or DrawIndexed. Null ends the draws'
  // own scissor, though damage or window margins may still keep the test on.
  ownScissorOn_ = rect != nullptr;
  ownScissor_ = rect ? *rect : GraphRect{};
}

void Gl3Api::SetWindowPlacement(int left, int top, int drawableWidth, int drawableHeight) {
  if (!OnContextThread(__func__)) return;
  // Nothing is sent here. The margins and row conversion are worked out from this record each time
  // a window image is drawn to, cleared or read.
  windowPlacement_ = WindowPlacement{left, top, drawableWidth, drawableHeight};
}

void Gl3Api::BindTargets(GLuint framebuffer, Gl3Image* const colours[8], const Gl3Image* depth) {
  if (!OnContextThread(__func__)) return;
  Note("BindTargets");
  // The image is remembered by address for the damage test and by copy for its size and kind;
  // SendDrawScissor works from these two.
  boundImage_ = colours[0];
  boundColour_ = colours[0] ? *colours[0] : Gl3Image{};
  if (Gl3Image_IsWindow(colours[0])) {
    // The window's back buffer and its own depth buffer; it takes no other
    // colour target beside it.
    BindWindowForDrawing();
    SetClipTopDown(true);
    return;
  }
  // Off-screen images use GL's lower-left origin, so leaving the window has to undo the top-down
  // setting.
  SetClipTopDown(false);
  SendDrawFramebuffer(framebuffer);
  GLenum buffers[8];
  for (int i = 0; i < 8; ++i) {
    // All eight slots are written each time. A leftover image from the previous targets, perhaps
    // with another sample count, could make the framebuffer incomplete.
    Attach(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0 + i, colours[i]);
    // Slots without an image are set to GL_NONE, which discards what a fragment shader writes
    // there.
    buffers[i] = colours[i] ? GL_COLOR_ATTACHMENT0 + i : GL_NONE;
  }
  Attach(GL_DRAW_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, depth);
  glDrawBuffers(8, buffers);
}

void Gl3Api::BufferSubData(GLenum target, GLuint buffer, GLintptr offset, GLsizeiptr size, const void* data) {
  if (!OnContextThread(__func__)) return;
  Note("BufferSubData");
  glBindBuffer(target, buffer);
  // Overwrites part of the existing storage. GL keeps this in order with draws already issued, so
  // the driver may have to wait or copy when they still use the buffer.
  glBufferSubData(target, offset, size, data);
}

void Gl3Api::BufferAppend(GLenum target, GLuint buffer, GLintptr offset, GLsizeiptr size, const void* data) {
  if (!OnContextThread(__func__)) return;
  Note("MapBufferRange");
  glBindBuffer(target, buffer);
  // The unsynchronized flag drops the driver's wait for pending draws, so the caller must write
  // only a range that none of them still reads. The old contents of the range are given up as
  // well, so all of it has to be written, as the memcpy does.
  void* to = glMapBufferRange(target, offset, size,
                              GL_MAP_WRITE_BIT | GL_MAP_INVALIDATE_RANGE_BIT | GL_MAP_UNSYNCHRONIZED_BIT);
  if (to) {
    std::memcpy(to, data, static_cast<size_t>(size));
    if (glUnmapBuffer(target) == GL_TRUE) return;
  }
  // Not mapped, or its contents lost while mapped: written the waiting way.
  glBufferSubData(target, offset, size, data);
}

// Keeps unit 0's 2D texture binding across an upload or copy, so the state
// cache's record of it stays true.
class Gl3Api::KeepTexture2D {
 public:
  explicit KeepTexture2D(Gl3Api& gl) { gl.ReadInteger(GL_TEXTURE_BINDING_2D, &previous_); }
  ~KeepTexture2D() { glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(previous_)); }
  KeepTexture2D(const KeepTexture2D&) = delete;
  KeepTexture2D& operator=(const KeepTexture2D&) = delete;

 private:
  GLint previous_ = 0;
};

void Gl3Api::BufferReplace(GLenum target, GLuint buffer, GLsizeiptr size, const void* data) {
  if (!OnContextThread(__func__)) return;
  Note("BufferData");
  glBindBuffer(target, buffer);
  // Gives the buffer new storage, so its size may change and draws already issued keep the old
  // contents.
  glBufferData(target, size, data, GL_DYNAMIC_DRAW);
}

void Gl3Api::BufferOrphan(GLenum target, GLuint buffer, GLsizeiptr size) {
  if (!OnContextThread(__func__)) return;
  Note("BufferData");
  glBindBuffer(target, buffer);
  // New storage without contents: pending draws keep the old one, and BufferAppend may start at
  // offset 0 again without touching what they read.
  glBufferData(target, size, nullptr, GL_STREAM_DRAW);
}

void Gl3Api::Draw(GLenum mode, GLint first, GLsizei count) {
  if (!OnContextThread(__func__)) return;
  Note("DrawArrays");
  // Sent right before the draw, so changes of target, damage or scissor since the last draw are
  // all taken in at once.
  SendDrawScissor();
  glDrawArrays(mode, first, count);
}

void Gl3Api::DrawIndexed(GLenum mode, GLsizei count, GLint firstIndex, GLint baseVertex) {
  if (!OnContextThread(__func__)) return;
  Note("DrawElementsBaseVertex");
  SendDrawScissor();
  // Indices are 16-bit, so the first index is turned into bytes: 300 starts at byte 600.
  // baseVertex is added to each index read.
  glDrawElementsBaseVertex(mode, count, GL_UNSIGNED_SHORT,
                           reinterpret_cast<const void*>(static_cast<uintptr_t>(firstIndex) * 2), baseVertex);
}

void Gl3Api::BindUniformBlock(GLuint program, const char* name, GLuint binding) {
  if (!OnContextThread(__func__)) return;
  const GLuint block = glGetUniformBlockIndex(program, name);
  // A block the linker dropped as unused has no index; that is not taken as a failure.
  if (block != GL_INVALID_INDEX) glUniformBlockBinding(program, block, binding);
}

void Gl3Api::SetSamplerUnits(GLuint program, const char* const* names, int count) {
  if (!OnContextThread(__func__)) return;
  // The program in use for a while; the record's is put back.
  glUseProgram(program);
  // A name's place in the list is its unit. A null name leaves a gap without moving the rest, so
  // the third name reads unit 2 even when the second is null. Samplers the linker dropped have
  // location -1 and are passed over.
  for (int unit = 0; unit < count; ++unit)
    if (const GLint at = names[unit] ? glGetUniformLocation(program, names[unit]) : -1; at >= 0) glUniform1i(at, unit);
  glUseProgram(program_);
}

void Gl3Api::CopyImage(GLuint readFramebuffer, const Gl3Image* src, int sx, int sy, int width, int height,
                       const Gl3Image* dest, int dx, int dy) {
  if (!OnContextThread(__func__)) return;
  if (!src || !dest || width <= 0 || height <= 0) return;
  if (Gl3Image_IsWindow(src)) {
    // From the back buffer: a blit that turns its rows, into the image
    // attached to the read framebuffer (bound for drawing meanwhile).
    Note("BlitFramebuffer");
    KeepDrawState keep(*this);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    glReadBuffer(windowBuffer_);
    // The read framebuffer object serves as the draw side here, because the window has to be the
    // source. `keep` puts the former draw framebuffer back.
    SendDrawFramebuffer(readFramebuffer);
    Attach(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, dest);
    const GLenum buffer = GL_COLOR_ATTACHMENT0;
    glDrawBuffers(1, &buffer);
    // A blit obeys the scissor of the framebuffer it writes, so a box left by a draw would cut the
    // copy.
    SendScissorTest(false);
    // Height 0 gives the GL row of the rectangle's upper edge, and the source then runs downwards
    // from it, which is what turns the rows. In a 600-high window with sy 100 and height 50 it
    // runs from 500 to 450, so the top row lands at dy.
    const int top = WindowRowOf(src, sy, 0), left = WindowColumnOf(sx);
    glBlitFramebuffer(left, top, left + width, top - height, dx, dy, dx + width, dy + height, GL_COLOR_BUFFER_BIT,
                      GL_NEAREST);
    // The destination is taken off again, so its texture does not stay attached to a framebuffer
    // that serves other reads.
    Attach(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, nullptr);
    return;
  }
  Note("CopyTexSubImage");
  KeepTexture2D keep(*this);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, readFramebuffer);
  Attach(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, src);
  glReadBuffer(GL_COLOR_ATTACHMENT0);
  glBindTexture(GL_TEXTURE_2D, dest->texture->name);
  // Both images keep their top row first, so the rows are copied as they are. The texels go to the
  // 2D texture bound on the active unit, which `keep` puts back.
  glCopyTexSubImage2D(GL_TEXTURE_2D, dest->mipLevel, dx, dy, sx, sy, width, height);
  Attach(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, nullptr);
  // No record is kept of the read framebuffer: the reads and blits here bind their own and leave 0
  // behind.
  glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
}

void Gl3Api::GenerateMips(const Gl3Texture* texture) {
  if (!OnContextThread(__func__)) return;
  if (!texture || texture->mipLevels <= 1 || IsCompressedFormat(texture->internalFormat)) return;
  Note("GenerateMipmap");
  KeepBinding keep(*this, texture->target);
  glBindTexture(texture->target, texture->name);
  // Fills the levels above 0 from level 0, up to the bound that SetLevelCount last set, so level 0
  // has to be written first.
  glGenerateMipmap(texture->target);
}

// Binds `image` alone for a clear: the window's back buffer, or the only
// colour (with `depth`: the only depth) attachment of `framebuffer`; the
// scissor is the clear's to send.
void Gl3Api::BindForClear(GLuint framebuffer, const Gl3Image* image, bool depth) {
  if (Gl3Image_IsWindow(image)) {
    BindWindowForDrawing();
    return;
  }
  SendDrawFramebuffer(framebuffer);
  // The other slots are emptied, as images left from earlier targets could differ in sample count
  // and leave the framebuffer incomplete. For a depth clear slot 0 is emptied too.
  for (int i = 0; i < 8; ++i) Attach(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0 + i, i == 0 && !depth ? image : nullptr);
  Attach(GL_DRAW_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, depth ? image : nullptr);
  // A depth-only framebuffer has no colour buffer to draw to, and GL is told so with GL_NONE.
  const GLenum buffer = depth ? GL_NONE : GL_COLOR_ATTACHMENT0;
  glDrawBuffers(1, &buffer);
}

// The scissor of a clear of the rectangle x1..x2, y1..y2 (rows from the
// top) of the image bound for it, or of the whole image (`rect` false).
void Gl3Api::ScissorForClear(const Gl3Image* image, bool rect, int x1, int y1, int x2, int y2) {
  if (Gl3Image_IsWindow(image)) {
    // The helper sets the test on or off itself, so this path returns before the line that turns
    // it on.
    if (!rect) return ScissorToWindowImage(image);
    ScissorWindowRect(image, x1, y1, x2, y2);
  } else if (!rect) {
    return SendScissorTest(false);
  } else {
    // Image rows run the same way as GL's here, so the rectangle needs no turning. It is not cut
    // to the image, and its sides must not be negative; the rectangle clears return early on empty
    // ones.
    const GLint box[4] = {x1, y1, x2 - x1, y2 - y1};
    SendScissorBox(box);
  }
  SendScissorTest(true);
}

void Gl3Api::ClearColorImage(GLuint framebuffer, const Gl3Image* image, const float rgba[4]) {
  if (!OnContextThread(__func__)) return;
  Note("ClearColor");
  KeepDrawState keep(*this);
  BindForClear(framebuffer, image, false);
  ScissorForClear(image, false, 0, 0, 0, 0);
  // Clears obey the colour mask and the scissor, so a mask left by a blend state would hold back
  // channels. `keep` sends the old values again at the end.
  SendColourMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  // glClearBufferfv takes the colour as an argument, so GL's stored clear colour is not changed.
  glClearBufferfv(GL_COLOR, 0, rgba);
}

void Gl3Api::ClearColorRect(GLuint framebuffer, const Gl3Image* image, const float rgba[4], int x1, int y1, int x2,
                            int y2) {
  if (!OnContextThread(__func__)) return;
  // An empty or inverted rectangle ends here, before any state is sent; glScissor would reject its
  // negative size.
  if (x2 <= x1 || y2 <= y1) return;
  Note("ClearColor");
  KeepDrawState keep(*this);
  BindForClear(framebuffer, image, false);
  ScissorForClear(image, true, x1, y1, x2, y2);
  SendColourMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  glClearBufferfv(GL_COLOR, 0, rgba);
}

void Gl3Api::ClearDepthImage(GLuint framebuffer, const Gl3Image* image, float depth) {
  if (!OnContextThread(__func__)) return;
  Note("ClearDepth");
  KeepDrawState keep(*this);
  BindForClear(framebuffer, image, true);
  ScissorForClear(image, false, 0, 0, 0, 0);
  // With depth writes off a depth clear does nothing, so the mask is opened whatever the last
  // depth state asked for.
  SendDepthMask(GL_TRUE);
  glClearBufferfv(GL_DEPTH, 0, &depth);
}

void Gl3Api::ClearDepthRect(GLuint framebuffer, const Gl3Image* image, float depth, int x1, int y1, int x2, int y2) {
  if (!OnContextThread(__func__)) return;
  if (x2 <= x1 || y2 <= y1 || !image) return;
  Note("ClearDepth");
  KeepDrawState keep(*this);
  BindForClear(framebuffer, image, true);
  ScissorForClear(image, true, x1, y1, x2, y2);
  SendDepthMask(GL_TRUE);
  glClearBufferfv(GL_DEPTH, 0, &depth);
}

void Gl3Api::ResolveImage(GLuint readFramebuffer, GLuint drawFramebuffer, const Gl3Image* multisampled,
                          const Gl3Image* dest) {
  if (!OnContextThread(__func__)) return;
  if (!multisampled || !dest) return;
  Note("ResolveMultisample");
  KeepDrawState keep(*this);
  const int w = multisampled->texture->width, h = multisampled->texture->height;
  // Source and destination need separate framebuffers, since a blit reads one while it writes the
  // other.
  glBindFramebuffer(GL_READ_FRAMEBUFFER, readFramebuffer);
  Attach(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, multisampled);
  glReadBuffer(GL_COLOR_ATTACHMENT0);
  SendDrawFramebuffer(drawFramebuffer);
  for (int i = 0; i < 8; ++i) Attach(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0 + i, i == 0 ? dest : nullptr);
  Attach(GL_DRAW_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, nullptr);
  const GLenum buffer = GL_COLOR_ATTACHMENT0;
  glDrawBuffers(1, &buffer);
  SendScissorTest(false);
  SendColourMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  // Resolving needs source and destination rectangles of equal size, so `dest` is expected to be
  // as large as the multisampled image. The blit itself merges the samples of each pixel; the
  // filter plays no part as nothing is scaled.
  glBlitFramebuffer(0, 0, w, h, 0, 0, w, h, GL_COLOR_BUFFER_BIT, GL_NEAREST);
  Attach(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, nullptr);
  Attach(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, nullptr);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
}

int Gl3Api::ReadDepthImage(GLuint framebuffer, const Gl3Image* image, int x, int y, int width, int height, float* out) {
  if (!OnContextThread(__func__)) return -1;
  // GL cannot read pixels from a multisampled framebuffer, so such images are refused along with
  // the window's and empty sizes.
  if (!image || Gl3Image_IsWindow(image) || image->texture->samples > 1 || width <= 0 || height <= 0) return -1;
  Note("ReadPixels");
  glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer);
  for (int i = 0; i < 8; ++i) Attach(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0 + i, nullptr);
  Attach(GL_READ_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, image);
  // With no colour attachment the read buffer has to be GL_NONE, or the framebuffer could count as
  // incomplete.
  glReadBuffer(GL_NONE);
  glPixelStorei(GL_PACK_ALIGNMENT, 4);
  // A row length of 0 packs the rows tightly at `width` floats each, so `out` needs width * height
  // floats.
  glPixelStorei(GL_PACK_ROW_LENGTH, 0);
  TakeError();
  glReadPixels(x, y, width, height, GL_DEPTH_COMPONENT, GL_FLOAT, out);
  const bool ok = TakeError() == GL_NO_ERROR;
  // The depth image comes off again so that a later colour read through this framebuffer does not
  // meet an attachment that does not match its image.
  Attach(GL_READ_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, nullptr);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
  return ok ? 0 : -1;
}

// Answers rows from the top, packed at `width` dots. BGRA with the reversed 8-8-8-8 type puts blue
// in the lowest byte, so each dot reads as 0xAARRGGBB. Compressed images, the window and other
// images take three separate ways to that same layout.
int Gl3Api::ReadImage(GLuint framebuffer, const Gl3Image* image, int x, int y, int width, int height, uint32_t* out) {
  if (!OnContextThread(__func__)) return -1;
  if (!image || width <= 0 || height <= 0) return -1;
  if (IsCompressedFormat(image->texture->internalFormat)) {
    // Not a colour target: GL decodes the whole level, the rectangle is cut
    // out of it.
    const Gl3Texture* t = image->texture;
    const int lw = std::max(1, t->width >> image->mipLevel), lh = std::max(1, t->height >> image->mipLevel);
    // The rectangle must lie within the level, because the rows are cut out with memcpy and
    // nothing else bounds them.
    if (x < 0 || y < 0 || x + width > lw || y + height > lh) return -1;
    Note("GetTexImage");
    std::vector<uint32_t> level(static_cast<size_t>(lw) * static_cast<size_t>(lh));
    KeepBinding keep(*this, t->target);
    glBindTexture(t->target, t->name);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    TakeError();
    glGetTexImage(FaceTarget(t, image->layer), image->mipLevel, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, level.data());
    if (TakeError() != GL_NO_ERROR) return -1;
    // Rows are `lw` dots apart in the level but `width` apart in the output. In a level 64 wide, x
    // 8 and y 2 start at dot 2 * 64 + 8 = 136.
    for (int row = 0; row < height; ++row)
      std::memcpy(out + static_cast<size_t>(row) * static_cast<size_t>(width),
                  level.data() + static_cast<size_t>(y + row) * static_cast<size_t>(lw) + static_cast<size_t>(x),
                  static_cast<size_t>(width) * 4);
    return 0;
  }
  if (Gl3Image_IsWindow(image)) {
    // The back buffer's rows come bottom-up: read in place, then turned
    // (no second frame's worth of memory: the present reads the screen
    // back each frame it compares).
    Note("ReadPixels");
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    glReadBuffer(windowBuffer_);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    TakeError();
    glReadPixels(WindowColumnOf(x), WindowRowOf(image, y, height), width, height, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV,
                 out);
    if (TakeError() != GL_NO_ERROR) return -1;
    const size_t w = static_cast<size_t>(width);
    // Swaps rows from the outside inwards. With 5 rows it swaps 0 with 4 and 1 with 3, and the
    // middle one stays.
    for (int top = 0, bottom = height - 1; top < bottom; ++top, --bottom)
      std::swap_ranges(out + static_cast<size_t>(top) * w, out + static_cast<size_t>(top) * w + w,
                       out + static_cast<size_t>(bottom) * w);
    return 0;
  }
  Note("ReadPixels");
  glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer);
  Attach(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, image);
  glReadBuffer(GL_COLOR_ATTACHMENT0);
  glPixelStorei(GL_PACK_ALIGNMENT, 4);
  glPixelStorei(GL_PACK_ROW_LENGTH, 0);
  TakeError();
  glReadPixels(x, y, width, height, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, out);
  const bool ok = TakeError() == GL_NO_ERROR;
  Attach(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, nullptr);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
  return ok ? 0 : -1;
}

void Gl3Api::WriteTextureAs(const Gl3Texture* texture, int mipLevel, int face, int x, int y, int width, int height,
                            GLenum format, GLenum type, const void* data) {
  if (!OnContextThread(__func__)) return;
  Note("TexSubImage");
  KeepBinding keep(*this, texture->target);
  glBindTexture(texture->target, texture->name);
  // The data's rows follow one another without padding. At GL's default alignment of 4, a row of 3
  // one-byte texels would be read as 4 bytes and the picture would slant. The default goes back in
  // after the upload.
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  glTexSubImage2D(FaceTarget(texture, face), mipLevel, x, y, width, height, format, type, data);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
}

void Gl3Api::SetLevelCount(const Gl3Texture* texture, int levels) {
  if (!OnContextThread(__func__)) return;
  Note("TexParameter");
  KeepBinding keep(*this, texture->target);
  glBindTexture(texture->target, texture->name);
  // The storage stays; only the highest level sampled changes. With 5 levels stored, a request of
  // 0 gives bound 0 and a request of 10 gives bound 4.
  glTexParameteri(texture->target, GL_TEXTURE_MAX_LEVEL, std::clamp(levels, 1, texture->mipLevels) - 1);
}

void Gl3Api::WriteCompressed(const Gl3Texture* texture, int mipLevel, int face, int x, int y, int width, int height,
                             int bytes, const void* blocks) {
  if (!OnContextThread(__func__)) return;
  Note("CompressedTexSubImage");
  KeepBinding keep(*this, texture->target);
  glBindTexture(texture->target, texture->name);
  // GL wants the rectangle to start on a 4 by 4 block and to cover whole blocks except at the
  // level's edge, and `bytes` has to match the number of blocks.
  glCompressedTexSubImage2D(FaceTarget(texture, face), mipLevel, x, y, width, height, texture->internalFormat, bytes,
                            blocks);
}

// The present's quad: the vertex shader spans the viewport (set to the
// destination rectangle) with four vertices and no attribute, and carries
// the source rectangle's texture coordinates across it (the frame's first
// row is its top, GL's first row the window's bottom); the fragment shader
// takes the dot there. A plain interpolated coordinate and one sample: what
// a software rasteriser draws fastest.
// The quad draws with the blend, depth and raster state, vertex array and
// texture the state cache sent for it (Gl3StateCache::DrawWindowQuad),
// which sends the draws' own again after it, its program, sampler and
// viewport too: nothing is read back. Only the clip origin, kept here, is
// put back here.

int Gl3Api::CreatePresentObjects(const char* vertexSource, const char* fragmentSource, Gl3PresentObjects* out) {
  if (!OnContextThread(__func__)) return -1;
  *out = {};
  const GLuint vertex = CompileShader(GL_VERTEX_SHADER, vertexSource);
  // Each step runs only if the one before worked, so after a failure the remaining names are 0 and
  // one test of `program` covers all three.
  const GLuint fragment = vertex ? CompileShader(GL_FRAGMENT_SHADER, fragmentSource) : 0;
  const GLuint program = vertex && fragment ? LinkProgram(vertex, fragment, nullptr, 0) : 0;
  // LinkProgram has detached the shaders, so they go at once. They do not outlive this call and
  // are left out of the counts.
  if (vertex) glDeleteShader(vertex);
  if (fragment) glDeleteShader(fragment);
  if (!program) return -1;
  out->program = program;
  Count(Gl3Kind::Program, 1);
  // The sampler uniform keeps its first value, unit 0.
  out->source = glGetUniformLocation(program, "uSource");
  // The quad has no attributes, but a core profile refuses to draw without a vertex array bound,
  // so an empty one is made.
  glGenVertexArrays(1, &out->vertexArray);
  if (out->vertexArray) Count(Gl3Kind::VertexArray, 1);
  glGenSamplers(1, &out->sampler);
  if (out->sampler) {
    Count(Gl3Kind::Sampler, 1);
    // A new sampler's minifying filter expects mip levels; GL_NEAREST lets a texture with only one
    // be sampled.
    glSamplerParameteri(out->sampler, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glSamplerParameteri(out->sampler, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  }
  // The parts made so far are already in `out` and counted, so the release below takes back just
  // those.
  if (!out->vertexArray || !out->sampler || out->source < 0) {
    ReleasePresentObjects(out);
    return -1;
  }
  return 0;
}

void Gl3Api::ReleasePresentObjects(Gl3PresentObjects* objects) {
  if (!OnContextThread(__func__)) return;
  // Each part is tested by itself, so a half-made set can be released. The set is emptied at the
  // end, which makes a second call do nothing.
  if (objects->program) {
    Count(Gl3Kind::Program, -1);
    // As in ReleaseProgram, the program leaves use before its name can be given out again.
    if (objects->program == program_) SendProgram(0);
    glDeleteProgram(objects->program);
  }
  if (objects->vertexArray) {
    Count(Gl3Kind::VertexArray, -1);
    glDeleteVertexArrays(1, &objects->vertexArray);
  }
  if (objects->sampler) {
    Count(Gl3Kind::Sampler, -1);
    glDeleteSamplers(1, &objects->sampler);
  }
  *objects = {};
}

void Gl3Api::PresentImage(GLuint readFramebuffer, const Gl3Image* image, const GraphRect& src, const GraphRect& dest,
                          int drawableHeight, bool nearest, const GraphRect* part, const Gl3PresentObjects* drawn) {
  if (!OnContextThread(__func__)) return;
  Note("PresentImage");
  KeepDrawState keep(*this);
  // The quad serves unscaled or nearest copies from level 0 of a plain 2D texture, with both
  // rectangles upright and not empty. Anything else, such as linear filtering or absent objects,
  // goes through the blit.
  const bool quad = nearest && drawn && drawn->program && image->texture->target == GL_TEXTURE_2D &&
                    image->mipLevel == 0 && src.right > src.left && src.bottom > src.top && dest.right > dest.left &&
                    dest.bottom > dest.top;
  // The quad samples the texture directly, so the read framebuffer is set up for the blit alone.
  if (!quad) {
    glBindFramebuffer(GL_READ_FRAMEBUFFER, readFramebuffer);
    Attach(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, image);
    glReadBuffer(GL_COLOR_ATTACHMENT0);
  }
  SendDrawFramebuffer(0);
  glDrawBuffer(windowBuffer_);
  // `part` counts rows from the window's top and the scissor from its bottom: rows 100 to 150 of a
  // 600-high drawable give a box starting at 600 - 150 = 450 with height 50.
  if (part) {
    // The copy writes only inside the scissor box.
    const GLint box[4] = {part->left, drawableHeight - part->bottom, part->right - part->left,
                          part->bottom - part->top};
    SendScissorBox(box);
  }
  SendScissorTest(part != nullptr);
  SendColourMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  if (quad) {
    const int clipTopDown = clipTopDown_;
    // The quad's rows are laid out for the lower-left origin. A window drawn to directly may have
    // left the top-down setting, so the old value is kept above and put back after the draw.
    SetClipTopDown(false);
    glViewport(dest.left, drawableHeight - dest.bottom, dest.right - dest.left, dest.bottom - dest.top);
    // Going through the sender updates program_, so the next UseProgram sees the difference and
    // sends the draws' program again.
    SendProgram(drawn->program);
    glBindSampler(0, drawn->sampler);
    const float tw = static_cast<float>(image->texture->width), th = static_cast<float>(image->texture->height);
    // Dots become texture coordinates: columns 0 to 320 of a texture 640 wide give 0 to 0.5.
    glUniform4f(drawn->source, static_cast<float>(src.left) / tw, static_cast<float>(src.top) / th,
                static_cast<float>(src.right) / tw, static_cast<float>(src.bottom) / th);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    // A negative value means no origin had been sent before, so there is none to put back.
    if (clipTopDown >= 0) SetClipTopDown(clipTopDown == 1);
    return;
  }
  // The image's row 0 is the frame's top; the window's row 0 is its bottom.
  glBlitFramebuffer(src.left, src.top, src.right, src.bottom, dest.left, drawableHeight - dest.top, dest.right,
                    drawableHeight - dest.bottom, GL_COLOR_BUFFER_BIT, nearest ? GL_NEAREST : GL_LINEAR);
  Attach(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, nullptr);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
}

void Gl3Api::ClearDefaultFramebuffer(const float rgba[4]) {
  if (!OnContextThread(__func__)) return;
  Note("ClearDefault");
  KeepDrawState keep(*this);
  BindWindowForDrawing();
  // With the scissor off the whole framebuffer is cleared, margins around a placed image included;
  // ClearColorImage on a window image stays inside it.
  SendScissorTest(false);
  SendColourMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  glClearColor(rgba[0], rgba[1], rgba[2], rgba[3]);
  glClear(GL_COLOR_BUFFER_BIT);
}

void Gl3Api::GetInteger(GLenum name, GLint* value) {
  if (!OnContextThread(__func__)) return;
  ReadInteger(name, value);
}

int Gl3Api::Version() {
  if (!OnContextThread(__func__)) return 0;
  // The version is ten times the major number plus the minor one, so 3.3 answers 33.
  return epoxy_gl_version();
}

bool Gl3Api::HasExtension(const char* name) {
  if (!OnContextThread(__func__)) return false;
  return epoxy_has_gl_extension(name);
}

bool Gl3Api::WindowFramebufferUsable(int* alphaBits, int* depthBits) {
  if (!OnContextThread(__func__)) return false;
  // Taken from the record, so no query is needed to restore the binding at the end.
  const GLuint previous = drawSent_.framebuffer;
  GLint alpha = 0, depth = 0, type = GL_NONE;
  SendDrawFramebuffer(0);
  // Older errors are taken before the probe, so they are not mistaken for its answer.
  TakeError();
  // A window without these buffers answers with an error: a probe.
  Ledger().ExpectErrors(1);
  glGetFramebufferAttachmentParameteriv(GL_DRAW_FRAMEBUFFER, windowBuffer_ == GL_BACK ? GL_BACK_LEFT : GL_FRONT_LEFT,
                                        GL_FRAMEBUFFER_ATTACHMENT_ALPHA_SIZE, &alpha);
  glGetFramebufferAttachmentParameteriv(GL_DRAW_FRAMEBUFFER, GL_DEPTH, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE, &type);
  // Asking the depth size of a buffer that is not there is an error, so its type is asked first
  // and the size stays 0 without one.
  if (type != GL_NONE)
    glGetFramebufferAttachmentParameteriv(GL_DRAW_FRAMEBUFFER, GL_DEPTH, GL_FRAMEBUFFER_ATTACHMENT_DEPTH_SIZE, &depth);
  // Any error makes both sizes 0, which fails the test below.
  if (TakeError() != GL_NO_ERROR) alpha = depth = 0;
  // Takes back the allowance made before the queries. The two calls have to stay paired, with no
  // return between them, or later errors would pass as expected.
  Ledger().ExpectErrors(-1);
  SendDrawFramebuffer(previous);
  if (alphaBits) *alphaBits = alpha;
  if (depthBits) *depthBits = depth;
  // Drawing straight to the window needs the top-down origin as well as at least 8 alpha bits and
  // 16 depth bits. Both sizes are handed out even when the answer is no.
  return clipControl_ && alpha >= 8 && depth >= 16;
}

GLenum Gl3Api::TakeError() {
  // Off the context's thread this answers no error without asking GL, so the answer means
  // something only on that thread.
  if (!OnContextThread(__func__)) return GL_NO_ERROR;
  // A context may report several; take them all so the next call starts
  // clean. Each is reported (logged once with the call it followed).
  return Ledger().TakeErrors([]() -> unsigned { return glGetError(); });
}

int Gl3Api_ErrorCount() { return Ledger().ErrorCount(); }
int Gl3Api_ErrorLines() { return Ledger().ErrorLines(); }
std::string Gl3Api_LastError() { return Ledger().LastError(); }
void Gl3Api_ResetErrors() { Ledger().ResetErrors(); }

DeviceObjectLedger& Gl3Api_Ledger() { return Ledger(); }
bool Gl3Api_IsContextThread() { return Ledger().IsOwnerThread(); }

}  // namespace DaDor
