/*
 * Wraps the OpenGL calls of a context and keeps a record of the bindings and scissor it last sent,
 * so that repeated binds can be skipped. GL objects are made, counted, and released through a
 * ledger shared by the whole process, which also gathers errors and can make a creation fail.
 * Bindings must go through SendFramebuffer, SendProgram, SendTexture and SelectUnit, or the record
 * no longer matches GL. Multisampled targets are drawn in a work framebuffer, and Resolve copies
 * that to the texture before it is sampled or read. Draws fit the scissor last, once their target
 * is bound.
 */
#include "lib/graphics/backends/gl2/gl2_api.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "lib/base/log.h"
#include "lib/graphics/backends/gpu_gl_channels.h"
#include "lib/graphics/device_object_ledger.h"

namespace DaDor {

namespace {

// The constant arrays of the programs (Gl2Api::UploadConstants), by kind.
const char* const kConstantArrays[6] = {"uVertexF", "uVertexI", "uVertexB", "uFragmentF", "uFragmentI", "uFragmentB"};

// K turns a Gl2Kind into the index used with this table, so the order of the names must follow the
// order of the enum.
const char* const kKindNames[kGl2KindCount] = {"Buffer",      "Texture2D",    "Texture3D",      "Renderbuffer",
                                               "Framebuffer", "VertexShader", "FragmentShader", "Program"};

// The ledger is built at its first use, so it does not depend on the order in which static objects
// are constructed. It belongs to no single Gl2Api, which is why counts and errors can be read
// through free functions.
DeviceObjectLedger& Ledger() {
  static DeviceObjectLedger ledger(kGl2KindCount, kKindNames);
  return ledger;
}

int K(Gl2Kind kind) { return static_cast<int>(kind); }

// True when this creation is to fail (injected).
bool Injected(Gl2Kind kind) { return Ledger().Injected(K(kind)); }
// Creations are counted only once GL has accepted them, and each release takes the same kind off
// again. A count that stays above zero after teardown therefore tells which kind leaked.
void Made(Gl2Kind kind) { Ledger().Add(K(kind), 1); }
void Gone(Gl2Kind kind) { Ledger().Add(K(kind), -1); }
// Called just before the GL call it names. A method that returns early, such as UseProgram with
// the program already in use, leaves no name behind.
void Note(const char* name) { Ledger().Note(name); }

// Takes every error GL holds, each reported (logged once with the call it
// followed); the first comes back.
GLenum DropErrors() {
  // GL may hold more than one error flag, so a single glGetError need not empty it. Creations call
  // DropErrors first, so that the glGetError at their end speaks only of their own calls.
  return Ledger().TakeErrors([]() -> unsigned { return glGetError(); });
}

#ifndef NDEBUG
// A shader that does not compile is the compile's own answer (its log is
// kept with the failure), not an error of a call.
void GLAPIENTRY Gl2DebugMessage(GLenum source, GLenum type, GLuint id, GLenum, GLsizei, const GLchar* message,
                                const void*) {
  if (type == GL_DEBUG_TYPE_ERROR && source != GL_DEBUG_SOURCE_SHADER_COMPILER) Ledger().ReportError(id, message);
}
#endif

}  // namespace

// ---------------------------------------------------------------- the layer of one context

Gl2Api::Gl2Api(const GpuDamageClip& damage) : damage_(damage) {
  // If the ledger does not grant this thread the context, construction ends before the first GL
  // call.
  if (!Ledger().TakeContextThread()) return;
  // The errors a new context holds before the first call of ours go.
  for (int i = 0; i < 16 && glGetError() != GL_NO_ERROR; ++i) {}
#ifndef NDEBUG
  // Debug and test builds hear of an error from the driver at the call
  // that raised it, in the driver's words.
  if (epoxy_has_gl_extension("GL_KHR_debug")) {
    // In a context that was not created as a debug context, debug output starts disabled.
    glEnable(GL_DEBUG_OUTPUT);
    // Makes the driver run the callback inside the call that raised the error, on the same thread,
    // so the call stack still shows where it came from.
    glEnable(GL_DEBUG_OUTPUT_SYNCHRONOUS);
    glDebugMessageCallback(Gl2DebugMessage, nullptr);
    // Everything is turned off first and errors are turned on again after. A later control call
    // overrides an earlier one for the messages it matches, so the reverse order would silence the
    // errors too.
    glDebugMessageControl(GL_DONT_CARE, GL_DONT_CARE, GL_DONT_CARE, 0, nullptr, GL_FALSE);
    glDebugMessageControl(GL_DONT_CARE, GL_DEBUG_TYPE_ERROR, GL_DONT_CARE, 0, nullptr, GL_TRUE);
  }
#endif
}

// Makes no GL call of its own: objects still alive must be given back through the release methods
// while the context exists.
Gl2Api::~Gl2Api() = default;

// State queries are counted because a glGet can make the driver wait for queued work. Pixel reads
// such as ReadTarget do not enter this count.
void Gl2Api::ReadInteger(GLenum name, GLint* value) {
  ++readBacks_;
  glGetIntegerv(name, value);
}

// What constantArrays_ holds of a program, asked of GL the first time.
uint8_t Gl2Api::DeclaredConstantArrays(GLuint program) {
  // Bit k of the answer stands for kConstantArrays[k]: a program with uVertexF and uFragmentF
  // gives 1 | 8 = 9. An array the linker dropped as unused has no location either, so it counts as
  // not declared.
  const auto known = constantArrays_.find(program);
  if (known != constantArrays_.end()) return known->second;
  uint8_t declared = 0;
  for (int k = 0; k < 6; ++k)
    if (glGetUniformLocation(program, (std::string(kConstantArrays[k]) + "[0]").c_str()) >= 0)
      declared = static_cast<uint8_t>(declared | (1u << k));
  // The link fixes which uniforms are active, so the answer holds for the life of the program;
  // ReleaseProgram erases the entry.
  constantArrays_.emplace(program, declared);
  return declared;
}

void Gl2Api_Note(const char* name) { Note(name); }
bool Gl2Api_OnContextThread(const char* call) { return Ledger().OnContextThread(call); }

// CreateProgram binds these names to these locations, and Gl2Attributes2D fills the same numbers
// by hand: 0 position, 1 colour, 2 and 3 texture coordinates. A change here needs the same change
// there.
const Gl2AttributeBinding kGl2Attributes[] = {{"aPosition", 0}, {"aColor", 1}, {"aTexCoord0", 2}, {"aTexCoord1", 3}};

// This and the functions below go straight to the ledger, without a context-thread check of their
// own.
const char* Gl2Kind_Name(Gl2Kind kind) { return Ledger().KindName(K(kind)); }
int Gl2Api_Count(Gl2Kind kind) { return Ledger().Count(K(kind)); }
int Gl2Api_TotalCount() { return Ledger().Total(); }
void Gl2Api_DumpObjectCounts() { Ledger().DumpToLog(); }
void Gl2Api_ResetCounts() { Ledger().ResetCounts(); }
// The create methods ask for an injected failure before they make a GL name and then answer -1, so
// a caller's failure path can be run without exhausting the driver.
void Gl2Api_FailCreation(Gl2Kind kind, int nth) { Ledger().FailCreation(K(kind), nth); }
void Gl2Api_ClearFailures() { Ledger().ClearFailures(); }
void Gl2Api_SetRecording(bool on) { Ledger().SetRecording(on); }
const std::vector<std::string>& Gl2Api_Recorded() { return Ledger().Recorded(); }
void Gl2Api_ClearRecorded() { Ledger().ClearRecorded(); }
int Gl2Api_RecordedCount(const char* name) { return Ledger().RecordedCount(name); }

bool Gl2Api::HasFramebuffers() {
  if (!Gl2Api_OnContextThread(__func__)) return false;
  // epoxy gives the version as ten times the major number plus the minor, so 30 is GL 3.0, where
  // framebuffer objects became part of the core.
  return epoxy_gl_version() >= 30 || epoxy_has_gl_extension("GL_ARB_framebuffer_object");
}

// ---------------------------------------------------------------- creation and release

int Gl2Api::CreateBuffer(GLenum target, GLsizeiptr size, const void* data, GLenum usage, GLuint* out) {
  // On the wrong thread the method leaves before *out is written. A failure after that leaves 0 in
  // *out.
  if (!Gl2Api_OnContextThread(__func__)) return -1;
  *out = 0;
  if (Injected(Gl2Kind::Buffer)) return -1;
  // Errors left by earlier calls must go now, or the check after the upload would blame this
  // buffer for them.
  DropErrors();
  GLuint name = 0;
  glGenBuffers(1, &name);
  glBindBuffer(target, name);
  glBufferData(target, size, data, usage);
  // Buffer bindings are not in the record, so they go back to 0 after use. A buffer left on
  // GL_ARRAY_BUFFER would make GL take the client vertex pointers of a later draw for offsets into
  // it.
  glBindBuffer(target, 0);
  // glBufferData reports a lack of memory only as an error, so a name alone does not prove
  // success. The name is deleted here and was never counted.
  if (!name || glGetError() != GL_NO_ERROR) {
    if (name) glDeleteBuffers(1, &name);
    return -1;
  }
  Made(Gl2Kind::Buffer);
  *out = name;
  return 0;
}

int Gl2Api::ReleaseBuffer(GLuint buffer) {
  if (!Gl2Api_OnContextThread(__func__)) return -1;
  // Name 0 counts as already released and leaves the ledger alone, so the 0 of a failed creation
  // can be passed here without upsetting the count.
  if (!buffer) return 0;
  glDeleteBuffers(1, &buffer);
  Gone(Gl2Kind::Buffer);
  return 0;
}

// The range offset to offset + size must lie within the storage made by CreateBuffer. Otherwise GL
// writes nothing and raises an error, which waits for TakeError.
void Gl2Api::BufferSubData(GLenum target, GLuint buffer, GLintptr offset, GLsizeiptr size, const void* data) {
  if (!Gl2Api_OnContextThread(__func__)) return;
  if (!buffer || size <= 0) return;
  Note("glBufferSubData");
  glBindBuffer(target, buffer);
  glBufferSubData(target, offset, size, data);
  glBindBuffer(target, 0);
}

int Gl2Api::CreateTexture2D(int width, int height, GLenum internalFormat, Gl2Texture** out, int onWorker) {
  return CreateTexture(width, height, internalFormat, 1, false, out, onWorker);
}

// Makes a 2D or cube texture with all its levels. The work is a lambda that holds references to
// the arguments, *out among them, so these must live until it has run.
int Gl2Api::CreateTexture(int width, int height, GLenum internalFormat, int levels, bool cube, Gl2Texture** out,
                          int onWorker) {
  return Ledger().RunOnContextThread(__func__, onWorker, [&]() -> int {
    *out = nullptr;
    // GL demands square cube faces. Injected is asked last, so a call refused for its size does
    // not reach the failure injection.
    if (width <= 0 || height <= 0 || levels < 1 || (cube && width != height) || Injected(Gl2Kind::Texture2D)) return -1;
    DropErrors();
    const GLenum target = cube ? GL_TEXTURE_CUBE_MAP : GL_TEXTURE_2D;
    GLuint name = 0;
    glGenTextures(1, &name);
    // Puts the texture on unit 0 through the record. A texture the caller had bound there for a
    // draw has to be bound again afterwards.
    WorkOn(target, name);
    // The filter kept in the Gl2Texture has to agree with what is set here, because BindTexture2D
    // sends a filter only when it differs from that field.
    glTexParameteri(target, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(target, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(target, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(target, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    // GL's default is 1000. With a shorter chain than that allows, a mipmapped filter would find
    // the texture incomplete. Three levels give a last level of 2.
    glTexParameteri(target, GL_TEXTURE_MAX_LEVEL, levels - 1);
    // Transparent black, as the software images start: every level of
    // every face.
    std::vector<uint32_t> zero(static_cast<size_t>(width) * static_cast<size_t>(height), 0u);
    // The buffer sized for level 0 is large enough for the smaller levels too. An 8x2 texture with
    // four levels gets 8x2, 4x1, 2x1 and 1x1, as max keeps a side from reaching 0. The six cube
    // face targets are consecutive numbers from POSITIVE_X.
    for (int face = 0; face < (cube ? 6 : 1); ++face)
      for (int level = 0; level < levels; ++level)
        glTexImage2D(cube ? GL_TEXTURE_CUBE_MAP_POSITIVE_X + static_cast<GLenum>(face) : GL_TEXTURE_2D, level,
                     static_cast<GLint>(internalFormat), std::max(1, width >> level), std::max(1, height >> level), 0,
                     GL_BGRA, GL_UNSIGNED_BYTE, zero.data());
    if (!name || glGetError() != GL_NO_ERROR) {
      if (name) glDeleteTextures(1, &name);
      // GL may hand the deleted name out again. If the record still held it, SendTexture would
      // take the new texture for bound and skip the bind.
      ForgetTexture(name);
      return -1;
    }
    Made(Gl2Kind::Texture2D);
    *out = new Gl2Texture{name, target, width, height, 1, internalFormat, 0};
    (*out)->levels = levels;
    return 0;
  });
}

// rgba8 supplies width x height x depth dots of four bytes, red first: 2x2x2 takes 32 bytes. A
// null pointer gives storage with undefined contents.
int Gl2Api::CreateTexture3D(int width, int height, int depth, const void* rgba8, Gl2Texture** out) {
  if (!Gl2Api_OnContextThread(__func__)) return -1;
  *out = nullptr;
  if (Injected(Gl2Kind::Texture3D)) return -1;
  DropErrors();
  GLuint name = 0;
  glGenTextures(1, &name);
  WorkOn(GL_TEXTURE_3D, name);
  glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_MAX_LEVEL, 0);
  glTexImage3D(GL_TEXTURE_3D, 0, GL_RGBA8, width, height, depth, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba8);
  if (!name || glGetError() != GL_NO_ERROR) {
    if (name) glDeleteTextures(1, &name);
    ForgetTexture(name);
    return -1;
  }
  Made(Gl2Kind::Texture3D);
  *out = new Gl2Texture{name, GL_TEXTURE_3D, width, height, depth, GL_RGBA8, 0};
  return 0;
}

// Frees the framebuffers and work buffers first, then the texture, then the record itself. The
// depth buffer given to MakeDrawable or AttachDepth is not freed here: it stays with its owner,
// who returns it through ReleaseDepthBuffer.
int Gl2Api::ReleaseTexture(Gl2Texture* texture, int onWorker) {
  return Ledger().RunOnContextThread(__func__, onWorker, [&]() -> int {
    if (!texture) return 0;
    if (texture->framebuffer) {
      glDeleteFramebuffers(1, &texture->framebuffer);
      Gone(Gl2Kind::Framebuffer);
    }
    if (texture->workFramebuffer) {
      glDeleteFramebuffers(1, &texture->workFramebuffer);
      Gone(Gl2Kind::Framebuffer);
      // workDepth is 0 when the work surface was made without a depth format, so each name is
      // tested before it is deleted and counted off.
      for (GLuint buffer : {texture->workColour, texture->workDepth})
        if (buffer) {
          glDeleteRenderbuffers(1, &buffer);
          Gone(Gl2Kind::Renderbuffer);
        }
    }
    // A view's texture is its texture's.
    if (!texture->view) {
      glDeleteTextures(1, &texture->name);
      ForgetTexture(texture->name);
      // Cube textures are counted as Texture2D, as CreateTexture counted them.
      Gone(texture->target == GL_TEXTURE_3D ? Gl2Kind::Texture3D : Gl2Kind::Texture2D);
    }
    delete texture;
    return 0;
  });
}

// The storage has one sample per dot, so it suits a texture's own framebuffer. A multisampled work
// surface gets its depth buffer from MakeWorkSurface instead.
int Gl2Api::CreateDepthBuffer(int width, int height, GLuint* out, GLenum format) {
  if (!Gl2Api_OnContextThread(__func__)) return -1;
  *out = 0;
  if (Injected(Gl2Kind::Renderbuffer)) return -1;
  DropErrors();
  GLuint name = 0;
  glGenRenderbuffers(1, &name);
  glBindRenderbuffer(GL_RENDERBUFFER, name);
  glRenderbufferStorage(GL_RENDERBUFFER, format, width, height);
  glBindRenderbuffer(GL_RENDERBUFFER, 0);
  if (!name || glGetError() != GL_NO_ERROR) {
    if (name) glDeleteRenderbuffers(1, &name);
    return -1;
  }
  Made(Gl2Kind::Renderbuffer);
  *out = name;
  return 0;
}

int Gl2Api::ReleaseDepthBuffer(GLuint renderbuffer) {
  if (!Gl2Api_OnContextThread(__func__)) return -1;
  if (!renderbuffer) return 0;
  glDeleteRenderbuffers(1, &renderbuffer);
  Gone(Gl2Kind::Renderbuffer);
  return 0;
}

int Gl2Api::MakeDrawable(Gl2Texture* texture, GLuint depth) {
  if (!Gl2Api_OnContextThread(__func__)) return -1;
  if (!texture || texture->target != GL_TEXTURE_2D) return -1;
  // A second call succeeds without looking at `depth`; AttachDepth is the way to change the depth
  // buffer of a texture that is already drawable.
  if (texture->framebuffer) return 0;
  if (Injected(Gl2Kind::Framebuffer)) return -1;
  DropErrors();
  GLuint name = 0;
  glGenFramebuffers(1, &name);
  SendFramebuffer(GL_FRAMEBUFFER, name);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture->name, 0);
  if (depth) glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth);
  // A driver may refuse a combination of formats without raising an error, so completeness has to
  // be asked for while the framebuffer is bound.
  const GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
  // Leaves framebuffer 0 bound rather than the previous one, so a caller in the middle of drawing
  // has to bind its target again.
  SendFramebuffer(GL_FRAMEBUFFER, 0);
  if (!name || status != GL_FRAMEBUFFER_COMPLETE || glGetError() != GL_NO_ERROR) {
    if (name) glDeleteFramebuffers(1, &name);
    return -1;
  }
  Made(Gl2Kind::Framebuffer);
  texture->framebuffer = name;
  // depthBuffer follows what is attached now. ownDepth keeps the buffer given at creation, and
  // AttachDepth does not change it.
  texture->depthBuffer = texture->ownDepth = depth;
  return 0;
}

// Makes a drawable record for one face and level of an existing texture. The view has its own
// framebuffer but shares the texture's GL name, so the texture must outlive it. A view of a view
// is refused.
int Gl2Api::CreateDrawView(const Gl2Texture* texture, int face, int level, GLuint depth, Gl2Texture** out) {
  if (!Gl2Api_OnContextThread(__func__)) return -1;
  *out = nullptr;
  const bool cube = texture && texture->target == GL_TEXTURE_CUBE_MAP;
  if (!texture || texture->view || (texture->target != GL_TEXTURE_2D && !cube) || face < 0 || face >= (cube ? 6 : 1) ||
      level < 0 || level >= texture->levels)
    return -1;
  if (Injected(Gl2Kind::Framebuffer)) return -1;
  DropErrors();
  const GLenum image = cube ? GL_TEXTURE_CUBE_MAP_POSITIVE_X + static_cast<GLenum>(face) : GL_TEXTURE_2D;
  // The framebuffer bound before comes back at the end, so a view can be made between draws.
  const GLuint previous = drawFramebuffer_;
  GLuint name = 0;
  glGenFramebuffers(1, &name);
  SendFramebuffer(GL_FRAMEBUFFER, name);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, image, texture->name, level);
  if (depth) glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth);
  const GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
  SendFramebuffer(GL_FRAMEBUFFER, previous);
  if (!name || status != GL_FRAMEBUFFER_COMPLETE || glGetError() != GL_NO_ERROR) {
    if (name) glDeleteFramebuffers(1, &name);
    return -1;
  }
  Made(Gl2Kind::Framebuffer);
  // The view's size is that of its level: level 3 of a 256x64 texture is 32x8.
  auto* v = new Gl2Texture{texture->name,
                           texture->target,
                           std::max(1, texture->width >> level),
                           std::max(1, texture->height >> level),
                           1,
                           texture->internalFormat,
                           name};
  v->depthBuffer = v->ownDepth = depth;
  v->view = true;
  // AttachDrawTargets needs these two to attach this very face and level beside another target.
  v->image = image;
  v->level = level;
  *out = v;
  return 0;
}

// Exchanges the depth buffer of a drawable texture; 0 detaches it. Nothing is sent when that
// buffer is already attached.
int Gl2Api::AttachDepth(const Gl2Texture* texture, GLuint depth) {
  if (!Gl2Api_OnContextThread(__func__)) return -1;
  if (!texture || !texture->framebuffer) return -1;
  if (texture->depthBuffer == depth) return 0;
  Note("glFramebufferRenderbuffer");
  const GLuint previous = drawFramebuffer_;
  SendFramebuffer(GL_FRAMEBUFFER, texture->framebuffer);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth);
  int result = 0;
  if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
    // The old buffer goes back on and depthBuffer keeps its value, so after a refusal the target
    // can still be drawn and the record still matches GL.
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, texture->depthBuffer);
    result = -1;
  } else {
    texture->depthBuffer = depth;
  }
  SendFramebuffer(GL_FRAMEBUFFER, previous);
  return result;
}

// GL's first row of `height` rows from row `y` (from the top) of a window
// target `targetHeight` rows high.
int Gl2Api::WindowRowOf(int targetHeight, int y, int height) const {
  // A drawable 600 rows high with the target 50 rows from its top puts 100 rows from row 10 at 600
  // - 50 - 10 - 100 = 440. With no drawable height known, a 480-row target fills the window and
  // the answer is 480 - 10 - 100 = 370.
  const WindowPlacement& p = windowPlacement_;
  const int drawable = p.drawableHeight > 0 ? p.drawableHeight : targetHeight;
  return drawable - p.top - y - height;
}

// Whether a window target of `width` x `height` leaves margins of the
// framebuffer around it.
bool Gl2Api::WindowHasMargins(int width, int height) const {
  // A drawableHeight of 0 means no placement is known, hence no margins. A 640x480 target at 0,0
  // of an 800x600 drawable has them; in a 640x480 drawable it has none.
  const WindowPlacement& p = windowPlacement_;
  return p.drawableHeight > 0 && (p.left != 0 || p.top != 0 || p.drawableWidth != width || p.drawableHeight != height);
}

// The scissor box of the rectangle x1..x2, y1..y2 (rows from the top) of a
// window target, cut to it.
void Gl2Api::ScissorWindowRect(const Gl2Texture* window, int x1, int y1, int x2, int y2) {
  x1 = std::max(x1, 0);
  y1 = std::max(y1, 0);
  x2 = std::min(x2, window->width);
  y2 = std::min(y2, window->height);
  // A rectangle wholly outside becomes an empty box, which lets nothing through. A negative size
  // would make GL raise an error and keep the old box.
  const int w = std::max(0, x2 - x1), h = std::max(0, y2 - y1);
  ScissorBox(WindowColumnOf(x1), WindowRowOf(window->height, y1, h), w, h);
}

bool Gl2Api::WindowFramebufferUsable(int* alphaBits, int* depthBits) {
  if (!Gl2Api_OnContextThread(__func__)) return false;
  const GLuint previous = drawFramebuffer_;
  GLint alpha = 0, depth = 0;
  // The bit queries answer for the bound framebuffer, so the window's has to be bound while they
  // run.
  SendFramebuffer(GL_FRAMEBUFFER, 0);
  ReadInteger(GL_ALPHA_BITS, &alpha);
  ReadInteger(GL_DEPTH_BITS, &depth);
  SendFramebuffer(GL_FRAMEBUFFER, previous);
  // An error voids both numbers, so a half-answered query cannot pass the test below. Either out
  // pointer may be null.
  if (glGetError() != GL_NO_ERROR) alpha = depth = 0;
  if (alphaBits) *alphaBits = alpha;
  if (depthBits) *depthBits = depth;
  return alpha >= 8 && depth >= 16;
}

// Copies the screen's part of the window into a drawable texture of exactly the same size, without
// the margins.
int Gl2Api::CopyWindowToTexture(const Gl2Texture* window, const Gl2Texture* texture) {
  if (!Gl2Api_OnContextThread(__func__)) return -1;
  if (!window || !window->window || !texture || !texture->framebuffer || texture->width != window->width ||
      texture->height != window->height)
    return -1;
  Note("glBlitFramebuffer");
  const GLuint previous = drawFramebuffer_;
  // Read and draw bindings part here: the blit takes from the window and writes to the texture's
  // framebuffer.
  SendFramebuffer(GL_READ_FRAMEBUFFER, 0);
  SendFramebuffer(GL_DRAW_FRAMEBUFFER, texture->framebuffer);
  // A blit obeys the scissor test, so a box left on would cut the copy.
  ScissorTest(false);
  // The window's bottom row is the frame's last: the copy turns the rows.
  const int left = WindowColumnOf(0), bottom = WindowRowOf(window->height, 0, window->height);
  glBlitFramebuffer(left, bottom, left + window->width, bottom + window->height, 0, window->height, window->width, 0,
                    GL_COLOR_BUFFER_BIT, GL_NEAREST);
  // GL_FRAMEBUFFER sets both bindings, which brings read and draw together again.
  SendFramebuffer(GL_FRAMEBUFFER, previous);
  return 0;
}

int Gl2Api::MaxSamples() {
  if (!Gl2Api_OnContextThread(__func__)) return -1;
  GLint samples = 0;
  ReadInteger(GL_MAX_SAMPLES, &samples);
  return samples;
}

// Gives a drawable texture a multisampled framebuffer to be drawn in, with a depth buffer of its
// own when depthFormat is not 0. The texture then receives the picture through Resolve.
int Gl2Api::MakeWorkSurface(Gl2Texture* texture, int samples, GLenum depthFormat) {
  if (!Gl2Api_OnContextThread(__func__)) return -1;
  if (!texture || !texture->framebuffer) return -1;
  // A request for 8 on a driver that allows 4 becomes 4. Below 2 there is nothing to gain, so the
  // texture stays as it is and the call still succeeds, as it does when a work surface exists.
  samples = std::min(samples, MaxSamples());
  if (samples < 2 || texture->workFramebuffer) return 0;
  if (Injected(Gl2Kind::Renderbuffer)) return -1;
  DropErrors();
  GLuint buffers[2] = {0, 0}, framebuffer = 0;
  glGenRenderbuffers(depthFormat ? 2 : 1, buffers);
  glBindRenderbuffer(GL_RENDERBUFFER, buffers[0]);
  // The colour buffer takes the texture's own format and size, so that Resolve can copy dot for
  // dot.
  glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, texture->internalFormat, texture->width, texture->height);
  if (depthFormat) {
    glBindRenderbuffer(GL_RENDERBUFFER, buffers[1]);
    glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, depthFormat, texture->width, texture->height);
  }
  glBindRenderbuffer(GL_RENDERBUFFER, 0);
  const GLuint previous = drawFramebuffer_;
  glGenFramebuffers(1, &framebuffer);
  SendFramebuffer(GL_FRAMEBUFFER, framebuffer);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, buffers[0]);
  if (depthFormat) glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, buffers[1]);
  const GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
  SendFramebuffer(GL_FRAMEBUFFER, previous);
  // Colour and depth must agree in their sample count for the framebuffer to be complete. On
  // failure all names go back, and none has been counted yet.
  if (status != GL_FRAMEBUFFER_COMPLETE || glGetError() != GL_NO_ERROR) {
    glDeleteFramebuffers(1, &framebuffer);
    glDeleteRenderbuffers(depthFormat ? 2 : 1, buffers);
    return -1;
  }
  Made(Gl2Kind::Renderbuffer);
  if (depthFormat) Made(Gl2Kind::Renderbuffer);
  Made(Gl2Kind::Framebuffer);
  texture->workFramebuffer = framebuffer;
  texture->workColour = buffers[0];
  // Stays 0 when no depth format was given, which is how HasDepth and ReleaseTexture know there is
  // no such buffer.
  texture->workDepth = buffers[1];
  texture->samples = samples;
  // Nothing has been drawn in the new surface, so Resolve must not copy its undefined contents
  // over the texture.
  texture->workDirty = false;
  return 0;
}

// A null texture stands for framebuffer 0, the window's. A texture with a work surface is drawn
// there, and its own framebuffer only receives the result.
GLuint Gl2Api_DrawFramebuffer(const Gl2Texture* texture) {
  if (!texture) return 0;
  return texture->workFramebuffer ? texture->workFramebuffer : texture->framebuffer;
}

// Averages the samples of the work surface into the texture. workDirty spares the copy when
// nothing has changed since the last one, so binding the same texture again costs no blit.
void Gl2Api::Resolve(const Gl2Texture* texture) {
  if (!Gl2Api_OnContextThread(__func__)) return;
  if (!texture || !texture->workFramebuffer || !texture->workDirty) return;
  Note("glBlitFramebuffer");
  const GLuint previous = drawFramebuffer_;
  SendFramebuffer(GL_READ_FRAMEBUFFER, texture->workFramebuffer);
  SendFramebuffer(GL_DRAW_FRAMEBUFFER, texture->framebuffer);
  ScissorTest(false);
  // Both rectangles are the same: GL does not combine resolving samples with scaling in a plain
  // blit.
  glBlitFramebuffer(0, 0, texture->width, texture->height, 0, 0, texture->width, texture->height, GL_COLOR_BUFFER_BIT,
                    GL_NEAREST);
  SendFramebuffer(GL_FRAMEBUFFER, previous);
  texture->workDirty = false;
}

int Gl2Api::CreateShader(Gl2Kind kind, const char* source, GLuint* out, int onWorker) {
  return Ledger().RunOnContextThread(__func__, onWorker, [&]() -> int {
    *out = 0;
    if (Injected(kind)) return -1;
    // A kind other than VertexShader is compiled as a fragment shader. The source must end in a
    // null character, as no length is passed below.
    const GLuint shader = glCreateShader(kind == Gl2Kind::VertexShader ? GL_VERTEX_SHADER : GL_FRAGMENT_SHADER);
    if (!shader) return -1;
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    GLint ok = 0;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (!ok) {
      // One byte less than the array is offered, so the text stays terminated; a longer log is
      // cut.
      char log[1024] = {};
      glGetShaderInfoLog(shader, sizeof log - 1, nullptr, log);
      Log_FormatWide(u"シェーダーのコンパイルに失敗しました:%s", log);
      glDeleteShader(shader);
      return -1;
    }
    Made(kind);
    *out = shader;
    return 0;
  });
}

// `kind` must be the one given at creation, or the wrong count goes down. GL keeps a deleted
// shader alive while a program has it attached, so programs already linked go on working.
int Gl2Api::ReleaseShader(Gl2Kind kind, GLuint shader, int onWorker) {
  return Ledger().RunOnContextThread(__func__, onWorker, [&]() -> int {
    if (!shader) return 0;
    glDeleteShader(shader);
    Gone(kind);
    return 0;
  });
}

int Gl2Api::CreateProgram(GLuint vertexShader, GLuint fragmentShader, GLuint* out) {
  if (!Gl2Api_OnContextThread(__func__)) return -1;
  *out = 0;
  if (!vertexShader || !fragmentShader || Injected(Gl2Kind::Program)) return -1;
  const GLuint program = glCreateProgram();
  if (!program) return -1;
  glAttachShader(program, vertexShader);
  glAttachShader(program, fragmentShader);
  // Locations bound by name take effect only at the link, so this has to come before
  // glLinkProgram.
  for (int i = 0; i < kGl2AttributeCount; ++i)
    glBindAttribLocation(program, kGl2Attributes[i].location, kGl2Attributes[i].name);
  glLinkProgram(program);
  GLint ok = 0;
  glGetProgramiv(program, GL_LINK_STATUS, &ok);
  if (!ok) {
    char log[1024] = {};
    glGetProgramInfoLog(program, sizeof log - 1, nullptr, log);
    Log_FormatWide(u"シェーダーのリンクに失敗しました:%s", log);
    glDeleteProgram(program);
    return -1;
  }
  Made(Gl2Kind::Program);
  *out = program;
  return 0;
}

int Gl2Api::ReleaseProgram(GLuint program) {
  if (!Gl2Api_OnContextThread(__func__)) return -1;
  if (!program) return 0;
  // GL may give the same name to a later program, which would otherwise inherit this one's answer
  // about its constant arrays.
  constantArrays_.erase(program);
  // The program in use goes out of use with its name: a new program may
  // get the name, and the record must not take it for the one in use.
  if (program == program_) SendProgram(0);
  glDeleteProgram(program);
  Gone(Gl2Kind::Program);
  return 0;
}

// ---------------------------------------------------------------- state and transfer calls

void Gl2Api::UseProgram(GLuint program) {
  if (!Gl2Api_OnContextThread(__func__)) return;
  // A program already in use is neither sent nor noted, so the recorded calls show real changes
  // only.
  if (program == program_) return;
  Note("glUseProgram");
  SendProgram(program);
}

void Gl2Api::BindTexture(GLuint unit, GLenum target, GLuint texture) {
  if (!Gl2Api_OnContextThread(__func__)) return;
  SendTexture(unit, target, texture);
  // Unit 0 is left active, as the texture methods leave it on their way out, so the next one can
  // count on it.
  SelectUnit(0);
}

void Gl2Api::BindFramebuffer(GLuint framebuffer) {
  if (!Gl2Api_OnContextThread(__func__)) return;
  // Both bindings are compared, because a copy may have set read and draw apart; a match of the
  // draw side alone is not enough.
  if (framebuffer == drawFramebuffer_ && framebuffer == readFramebuffer_) return;
  Note("glBindFramebuffer");
  SendFramebuffer(GL_FRAMEBUFFER, framebuffer);
}

void Gl2Api::SetWindowPlacement(const Gl2Texture* window, int left, int top, int drawableWidth, int drawableHeight,
                                bool screenInWindow) {
  if (!Gl2Api_OnContextThread(__func__)) return;
  // The window's size is copied, so a later change of it counts only after the next call. A null
  // window puts the default placement back. The next draw's scissor is worked out from what is
  // stored here.
  windowPlacement_ =
      window ? WindowPlacement{window->width, window->height, left, top, drawableWidth, drawableHeight, screenInWindow}
             : WindowPlacement{};
}

namespace {
// The framebuffer the draws into a target go to.
GLuint TargetFramebuffer(const Gl2Texture* texture) { return texture->window ? 0 : Gl2Api_DrawFramebuffer(texture); }
}  // namespace

// Sends only what differs from scissorSent_. With the test off, the box is neither sent nor
// recorded, so the record keeps the box GL really holds. scissorOwn_ is not touched, which makes a
// clip sent here last only until the next draw decides anew.
void Gl2Api::SendScissor(const ScissorState& want) {
  if (want.on != scissorSent_.on) {
    if (want.on)
      glEnable(GL_SCISSOR_TEST);
    else
      glDisable(GL_SCISSOR_TEST);
    scissorSent_.on = want.on;
  }
  if (want.on && !std::equal(want.box, want.box + 4, scissorSent_.box)) {
    glScissor(want.box[0], want.box[1], want.box[2], want.box[3]);
    std::copy(want.box, want.box + 4, scissorSent_.box);
  }
}

// Sets the caller's own scissor as well as the one sent. A clear, copy or resolve that uses this
// leaves the own scissor off, so a caller who needs one sets it again afterwards.
void Gl2Api::ScissorTest(bool on) {
  if (on)
    glEnable(GL_SCISSOR_TEST);
  else
    glDisable(GL_SCISSOR_TEST);
  scissorSent_.on = on;
  // The box comes along from scissorSent_, which may still be the clip of the last draw. After
  // ScissorTest(true), ScissorBox must therefore follow.
  scissorOwn_ = scissorSent_;
}

void Gl2Api::ScissorBox(GLint x, GLint y, GLsizei width, GLsizei height) {
  glScissor(x, y, width, height);
  const GLint box[4] = {x, y, width, height};
  std::copy(box, box + 4, scissorSent_.box);
  scissorOwn_ = scissorSent_;
}

// GL_FRAMEBUFFER sets both bindings, so both tests pass for it; the two narrower targets change
// just their own side of the record.
void Gl2Api::SendFramebuffer(GLenum target, GLuint framebuffer) {
  glBindFramebuffer(target, framebuffer);
  if (target != GL_READ_FRAMEBUFFER) drawFramebuffer_ = framebuffer;
  if (target != GL_DRAW_FRAMEBUFFER) readFramebuffer_ = framebuffer;
}

// Sends without comparing; UseProgram does that. UploadConstants relies on program_ to know which
// program its values go to.
void Gl2Api::SendProgram(GLuint program) {
  glUseProgram(program);
  program_ = program;
}

namespace {
// The column of bound_ of a texture target.
int BoundColumn(GLenum target) { return target == GL_TEXTURE_CUBE_MAP ? 1 : target == GL_TEXTURE_3D ? 2 : 0; }
}  // namespace

// GL keeps one binding per target on each unit, hence the columns. When the texture is already
// bound the method returns before it selects the unit, so a caller about to set parameters must
// call SelectUnit itself. Units beyond kBoundUnits have no record and are always sent.
void Gl2Api::SendTexture(GLuint unit, GLenum target, GLuint texture) {
  const bool recorded = unit < kBoundUnits;
  if (recorded && bound_[unit][BoundColumn(target)] == texture) return;
  Note("glBindTexture");
  SelectUnit(unit);
  glBindTexture(target, texture);
  if (recorded) bound_[unit][BoundColumn(target)] = texture;
}

void Gl2Api::SelectUnit(GLuint unit) {
  if (unit == activeUnit_) return;
  glActiveTexture(GL_TEXTURE0 + unit);
  activeUnit_ = unit;
}

void Gl2Api::WorkOn(GLenum target, GLuint texture) {
  SendTexture(0, target, texture);
  // SendTexture may have returned without selecting the unit, and the calls that follow act on
  // whichever unit is active.
  SelectUnit(0);
}

// Marks a deleted name as unknown wherever it was bound, so that the next bind there is sent
// whatever its name. Name 0 is left out, or units with nothing bound would be marked too.
void Gl2Api::ForgetTexture(GLuint texture) {
  if (!texture) return;
  for (GLuint(&unit)[3] : bound_)
    for (GLuint& held : unit)
      if (held == texture) held = kUnknownTexture;
}

// Works out the scissor for the draw about to be sent: the damage clip if its target is bound, or
// the screen's area if margins surround it, cut by the caller's own box. It compares against the
// bound framebuffer, so it has to run after the target is set.
void Gl2Api::SendDrawScissor() {
  // The device's damage clip holds while its target's framebuffer is bound.
  const auto* c = static_cast<const Gl2Texture*>(damage_.target);
  const WindowPlacement& p = windowPlacement_;
  // A draw into the window while the screen lies in it with margins around
  // it stays inside the screen (a line or point may reach a dot beyond its
  // viewport). The present's own draws come while the screen is elsewhere.
  const bool damage = c && drawFramebuffer_ == TargetFramebuffer(c);
  const bool confined = p.screenInWindow && WindowHasMargins(p.width, p.height) && drawFramebuffer_ == 0;
  if (!damage && !confined) {
    // Neither limit applies, so the caller's scissor comes back and undoes a clip sent for an
    // earlier draw.
    SendScissor(scissorOwn_);
    return;
  }
  // The whole screen is the starting limit; a damage rectangle, when it applies, replaces it
  // together with the size it is cut to.
  int x1 = 0, y1 = 0, x2 = p.width, y2 = p.height;
  int width = p.width, height = p.height;
  if (damage) {
    x1 = damage_.rect.left;
    y1 = damage_.rect.top;
    x2 = damage_.rect.right;
    y2 = damage_.rect.bottom;
    width = c->width;
    height = c->height;
  }
  // A texture target skips this part: its rows are stored from the top in GL's own order, so its
  // rectangle needs no turn.
  if (!damage || c->window) {
    // Cut to the window target (nothing reaches the margins around it),
    // then in the window's rows, which count from GL's bottom, and its
    // columns, which count from the framebuffer's left.
    x1 = std::max(x1, 0);
    y1 = std::max(y1, 0);
    x2 = std::min(x2, width);
    y2 = std::min(y2, height);
    const int rows = std::max(0, y2 - y1);
    // A 480-row screen 60 rows below the top of a 600-row drawable, with damage rows 50 to 150,
    // gives y1 = 600 - 60 - 50 - 100 = 390 and y2 = 490.
    y1 = WindowRowOf(height, y1, rows);
    y2 = y1 + rows;
    x1 = WindowColumnOf(x1);
    x2 = WindowColumnOf(x2);
  }
  // Within the draw's own scissor, which the clip narrows, never widens.
  const ScissorState& own = scissorOwn_;
  // The own box is already in GL's rows and columns, which is why it is applied only after the
  // turn above.
  if (own.on) {
    x1 = std::max(x1, own.box[0]);
    y1 = std::max(y1, own.box[1]);
    x2 = std::min(x2, own.box[0] + own.box[2]);
    y2 = std::min(y2, own.box[1] + own.box[3]);
  }
  ScissorState want;
  want.on = true;
  // Boxes that do not meet give an empty one: a clip of 0 to 40 and an own box of 60 to 100 yield
  // 60 to 40, so width 0, and the draw leaves nothing.
  const GLint box[4] = {x1, y1, std::max(0, x2 - x1), std::max(0, y2 - y1)};
  std::copy(box, box + 4, want.box);
  SendScissor(want);
}

// The numbers go to GL as they are. For the window, y counts from the bottom, so the caller has to
// turn the rows first.
void Gl2Api::Viewport(int x, int y, int width, int height) {
  if (!Gl2Api_OnContextThread(__func__)) return;
  Note("glViewport");
  glViewport(x, y, width, height);
}

// The factors serve colour and alpha alike. The blend equation is not touched, so one set by
// BlendRow stays in force.
void Gl2Api::Blend(bool on, GLenum src, GLenum dest) {
  if (!Gl2Api_OnContextThread(__func__)) return;
  Note("glBlendFunc");
  if (on) {
    glEnable(GL_BLEND);
    glBlendFunc(src, dest);
  } else {
    glDisable(GL_BLEND);
  }
}

void Gl2Api::BlendRow(const Gl2BlendDesc& b) {
  if (!Gl2Api_OnContextThread(__func__)) return;
  Note("glBlendFuncSeparate");
  // With blending off, the factors and equations in the row are not read, and those in GL stay as
  // they were.
  if (!b.enable) {
    glDisable(GL_BLEND);
    return;
  }
  glEnable(GL_BLEND);
  glBlendFuncSeparate(b.srcColor, b.destColor, b.srcAlpha, b.destAlpha);
  glBlendEquationSeparate(b.colorOp, b.alphaOp);
}

void Gl2Api::BindTexture2D(GLuint unit, const Gl2Texture* texture, bool linear) {
  if (!Gl2Api_OnContextThread(__func__)) return;
  // What a multisampled target drew reaches its texture first.
  Resolve(texture);
  SendTexture(unit, GL_TEXTURE_2D, texture ? texture->name : 0);
  if (texture) {
    const GLint filter = linear ? GL_LINEAR : GL_NEAREST;
    // Filters belong to the texture in GL, not to the unit, so the last one sent is kept with the
    // texture and holds whichever unit it is bound to next.
    if (texture->filter != filter) {
      // The bind above may have been skipped with unit 0 active; without this the filter would go
      // to the texture on that unit.
      SelectUnit(unit);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
      texture->filter = filter;
    }
  }
  SelectUnit(0);
}

void Gl2Api::BindTexture2DFiltered(GLuint unit, const Gl2Texture* texture, int mode, float anisotropy) {
  if (!Gl2Api_OnContextThread(__func__)) return;
  Resolve(texture);
  SendTexture(unit, GL_TEXTURE_2D, texture ? texture->name : 0);
  if (texture) {
    // Mode 0 is nearest and mode 2 blends between levels, but only where there are some: a
    // one-level texture in mode 2 gets plain GL_LINEAR, as in the remaining modes.
    const GLint minFilter = mode == 0                          ? GL_NEAREST
                            : mode == 2 && texture->levels > 1 ? GL_LINEAR_MIPMAP_LINEAR
                                                               : GL_LINEAR;
    // Comparing the min filter is enough, since the mag filter follows from it: nearest goes with
    // nearest, and either linear kind with linear.
    if (texture->filter != minFilter) {
      SelectUnit(unit);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, minFilter);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, mode == 0 ? GL_NEAREST : GL_LINEAR);
      texture->filter = minFilter;
    }
    // GL refuses values below 1. Mode 1 with an anisotropy of 16 still gets 1, which also takes
    // back what an earlier mode 2 left on the texture.
    const float most = mode == 2 && anisotropy > 1.0f ? anisotropy : 1.0f;
    if (texture->anisotropy != most && epoxy_has_gl_extension("GL_EXT_texture_filter_anisotropic")) {
      Note("glTexParameterf");
      SelectUnit(unit);
      glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MAX_ANISOTROPY_EXT, most);
      texture->anisotropy = most;
    }
  }
  SelectUnit(0);
}

namespace {
// What a filter read answers when it reads nothing.
void Gl2NoTextureFilter(GLint* minFilter, GLint* magFilter, float* anisotropy) {
  *minFilter = *magFilter = 0;
  *anisotropy = 1.0f;
}
}  // namespace

void Gl2Api::ReadTextureFilter(const Gl2Texture* texture, GLint* minFilter, GLint* magFilter, float* anisotropy) {
  if (!Gl2Api_OnContextThread(__func__)) return Gl2NoTextureFilter(minFilter, magFilter, anisotropy);
  // Set before the null test and the extension test, so all three outputs hold a value on each way
  // out.
  Gl2NoTextureFilter(minFilter, magFilter, anisotropy);
  if (!texture) return;
  // The answer is asked of GL and not taken from texture->filter, so it can show whether that
  // field is right.
  WorkOn(GL_TEXTURE_2D, texture->name);
  readBacks_ += 2;
  glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, minFilter);
  glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, magFilter);
  if (epoxy_has_gl_extension("GL_EXT_texture_filter_anisotropic")) {
    ++readBacks_;
    glGetTexParameterfv(GL_TEXTURE_2D, GL_TEXTURE_MAX_ANISOTROPY_EXT, anisotropy);
  }
}

// Depth test and culling have no record here, so they are sent on each call, and whoever needs
// them must enable them again.
void Gl2Api::PlainState() {
  if (!Gl2Api_OnContextThread(__func__)) return;
  ScissorTest(false);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_CULL_FACE);
}

void Gl2Api::ScissorWindowPart(const GraphRect& part, int drawableHeight) {
  if (!Gl2Api_OnContextThread(__func__)) return;
  ScissorTest(true);
  // The part's rows count from the top: rows 50 to 150 in a drawable of 600 become y = 450 with
  // height 100. The scissor stays on until the caller turns it off.
  ScissorBox(part.left, drawableHeight - part.bottom, part.right - part.left, part.bottom - part.top);
}

// A name that is missing or was dropped as unused gives -1, which the glUniform calls ignore
// without an error.
GLint Gl2Api::UniformLocation(GLuint program, const char* name) {
  if (!Gl2Api_OnContextThread(__func__)) return -1;
  return glGetUniformLocation(program, name);
}

// Goes to the program in use, so UseProgram comes first. `count` is in vectors, not floats: 2
// reads 8 floats from v.
void Gl2Api::Uniform4f(GLint location, const float* v, int count) {
  if (!Gl2Api_OnContextThread(__func__)) return;
  Note("glUniform4fv");
  glUniform4fv(location, count, v);
}

void Gl2Api::Uniform1i(GLint location, int value) {
  if (!Gl2Api_OnContextThread(__func__)) return;
  Note("glUniform1i");
  glUniform1i(location, value);
}

void Gl2Api::Uniform4i(GLint location, const int32_t* v, int count) {
  if (!Gl2Api_OnContextThread(__func__)) return;
  Note("glUniform4iv");
  glUniform4iv(location, count, v);
}

namespace {
// Whether the framebuffer draws go to holds a depth buffer (the window's
// has one wherever the screen is drawn into it).
bool HasDepth(const Gl2Texture* texture) {
  if (texture->window) return true;
  // Draws go to the work surface when there is one, so its own depth buffer decides, not the one
  // on the texture's framebuffer.
  return texture->workFramebuffer ? texture->workDepth != 0 : texture->depthBuffer != 0;
}
}  // namespace

// Clears a whole target and binds the previous framebuffer again. glClear obeys the scissor test
// and the depth write mask, so the scissor is set here, while depth writes must already be on for
// a depth clear.
void Gl2Api::ClearTarget(const Gl2Texture* texture, const float rgba[4], bool depth) {
  if (!Gl2Api_OnContextThread(__func__)) return;
  if (!texture || (!texture->framebuffer && !texture->window)) return;
  Note("glClear");
  const GLuint previous = drawFramebuffer_;
  SendFramebuffer(GL_FRAMEBUFFER, Gl2Api_DrawFramebuffer(texture));
  // The window target with margins around it: they stay as they are.
  const bool margins = texture->window && WindowHasMargins(texture->width, texture->height);
  if (margins) {
    ScissorTest(true);
    ScissorWindowRect(texture, 0, 0, texture->width, texture->height);
  } else {
    ScissorTest(false);
  }
  glClearColor(rgba[0], rgba[1], rgba[2], rgba[3]);
  glClearDepth(1.0);
  glClear(GL_COLOR_BUFFER_BIT | (depth && HasDepth(texture) ? GL_DEPTH_BUFFER_BIT : 0));
  if (margins) ScissorTest(false);
  // The clear reached only the work surface, so the texture is out of date until Resolve runs.
  if (texture->workFramebuffer) texture->workDirty = true;
  SendFramebuffer(GL_FRAMEBUFFER, previous);
}

void Gl2Api::ClearTargetRect(const Gl2Texture* texture, const float rgba[4], int x1, int y1, int x2, int y2,
                             bool depth) {
  if (!Gl2Api_OnContextThread(__func__)) return;
  if (!texture || (!texture->framebuffer && !texture->window)) return;
  x1 = std::max(x1, 0), y1 = std::max(y1, 0);
  x2 = std::min(x2, texture->width), y2 = std::min(y2, texture->height);
  // Cut to a 100x100 target, -10..20 by 90..130 becomes 0..20 by 90..100. An empty result ends the
  // call before any state is changed.
  if (x2 <= x1 || y2 <= y1) return;
  Note("glClear");
  const GLuint previous = drawFramebuffer_;
  SendFramebuffer(GL_FRAMEBUFFER, Gl2Api_DrawFramebuffer(texture));
  // glClear has no rectangle of its own; the scissor box is what limits it.
  ScissorTest(true);
  // The window's rows count from GL's bottom.
  if (texture->window)
    ScissorWindowRect(texture, x1, y1, x2, y2);
  else
    ScissorBox(x1, y1, x2 - x1, y2 - y1);
  glClearColor(rgba[0], rgba[1], rgba[2], rgba[3]);
  glClearDepth(1.0);
  glClear(GL_COLOR_BUFFER_BIT | (depth && HasDepth(texture) ? GL_DEPTH_BUFFER_BIT : 0));
  if (texture->workFramebuffer) texture->workDirty = true;
  ScissorTest(false);
  SendFramebuffer(GL_FRAMEBUFFER, previous);
}

// Clears depth and leaves colour alone, so workDirty stays as it is: Resolve copies only colour.
// The coordinates count only when `rect` is true.
void Gl2Api::ClearTargetDepth(const Gl2Texture* texture, bool rect, int x1, int y1, int x2, int y2) {
  if (!Gl2Api_OnContextThread(__func__)) return;
  if (!texture || (!texture->framebuffer && !texture->window) || !HasDepth(texture)) return;
  if (rect) {
    x1 = std::max(x1, 0), y1 = std::max(y1, 0);
    x2 = std::min(x2, texture->width), y2 = std::min(y2, texture->height);
    if (x2 <= x1 || y2 <= y1) return;
  }
  Note("glClear");
  const GLuint previous = drawFramebuffer_;
  SendFramebuffer(GL_FRAMEBUFFER, Gl2Api_DrawFramebuffer(texture));
  if (texture->window) {
    // The screen's part of the window only, its rows from GL's bottom.
    ScissorTest(true);
    if (rect)
      ScissorWindowRect(texture, x1, y1, x2, y2);
    else
      ScissorWindowRect(texture, 0, 0, texture->width, texture->height);
  } else if (rect) {
    ScissorTest(true);
    ScissorBox(x1, y1, x2 - x1, y2 - y1);
  } else {
    ScissorTest(false);
  }
  glClearDepth(1.0);
  glClear(GL_DEPTH_BUFFER_BIT);
  ScissorTest(false);
  SendFramebuffer(GL_FRAMEBUFFER, previous);
}

// Attaches further textures beside the first one for drawing into several at once; a count of 0
// goes back to the first alone. GL keeps attachments and draw buffers with the framebuffer, so
// they stay after the previous one is bound again.
int Gl2Api::AttachDrawTargets(const Gl2Texture* first, const Gl2Texture* const* extra, int count) {
  if (!Gl2Api_OnContextThread(__func__)) return -1;
  if (!first || !first->framebuffer || count < 0 || count > 7) return -1;
  Note("glFramebufferTexture2D");
  const GLuint previous = drawFramebuffer_;
  SendFramebuffer(GL_FRAMEBUFFER, first->framebuffer);
  const int limit = MaxDrawTargets() - 1;
  // Walks all slots up to the limit, not just the n wanted, so that targets left by an earlier
  // call with more of them are detached. A null entry leaves its slot empty.
  const auto attach = [&](int n) {
    GLenum buffers[8] = {GL_COLOR_ATTACHMENT0};
    for (int i = 1; i <= limit; ++i) {
      const Gl2Texture* t = i <= n ? extra[i - 1] : nullptr;
      glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0 + static_cast<GLenum>(i),
                             t ? t->image : GL_TEXTURE_2D, t ? t->name : 0, t ? t->level : 0);
      buffers[i] = t ? GL_COLOR_ATTACHMENT0 + static_cast<GLenum>(i) : GL_NONE;
    }
    glDrawBuffers(n + 1, buffers);
  };
  // On a driver with 4 targets, limit is 3: a count of 5 attaches the first three extras and
  // passes over the rest.
  attach(std::min(count, limit));
  int result = 0;
  if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
    // Back to the first target alone, so the framebuffer can still be drawn into after a refusal.
    attach(0);
    result = -1;
  }
  SendFramebuffer(GL_FRAMEBUFFER, previous);
  return result;
}

// Clears the window with its margins, where ClearTarget would spare them, and leaves framebuffer 0
// bound and the scissor off.
void Gl2Api::ClearWindow(const float rgba[4]) {
  if (!Gl2Api_OnContextThread(__func__)) return;
  Note("glClear");
  SendFramebuffer(GL_FRAMEBUFFER, 0);
  ScissorTest(false);
  glClearColor(rgba[0], rgba[1], rgba[2], rgba[3]);
  glClear(GL_COLOR_BUFFER_BIT);
}

// Copies a part of a drawable texture to level 0 of another without a draw. Both rectangles must
// lie inside their textures. Source and dest must differ, as GL leaves a copy from a texture to
// itself undefined.
int Gl2Api::CopyTarget(const Gl2Texture* source, int x, int y, int width, int height, const Gl2Texture* dest, int destX,
                       int destY) {
  if (!Gl2Api_OnContextThread(__func__)) return -1;
  if (!source || !source->framebuffer || !dest || width <= 0 || height <= 0 || x < 0 || y < 0 || destX < 0 ||
      destY < 0 || x + width > source->width || y + height > source->height || destX + width > dest->width ||
      destY + height > dest->height)
    return -1;
  // The copy reads the texture's own framebuffer, so what is still in the work surface has to
  // reach it first.
  Resolve(source);
  Note("glCopyTexSubImage2D");
  const GLuint previous = drawFramebuffer_;
  SendFramebuffer(GL_FRAMEBUFFER, source->framebuffer);
  WorkOn(GL_TEXTURE_2D, dest->name);
  // Rows count from the top in every target: no turn.
  glCopyTexSubImage2D(GL_TEXTURE_2D, 0, destX, destY, x, y, width, height);
  SendFramebuffer(GL_FRAMEBUFFER, previous);
  return 0;
}

namespace {
// The GL target of a face of a texture (face 0 of a 2D texture).
GLenum FaceTarget(const Gl2Texture* texture, int face) {
  // Cube textures are bound as a whole, but the image calls want one face as their target. The
  // face is not checked here, so callers must pass 0 to 5.
  return texture->target == GL_TEXTURE_CUBE_MAP ? GL_TEXTURE_CUBE_MAP_POSITIVE_X + static_cast<GLenum>(face)
                                                : texture->target;
}
}  // namespace

// Writes level 0 only; the smaller levels keep their old picture until MakeLevels runs.
void Gl2Api::WriteTexture(const Gl2Texture* texture, int x, int y, int width, int height, const uint32_t* argb,
                          int face) {
  if (!Gl2Api_OnContextThread(__func__)) return;
  if (!texture || width <= 0 || height <= 0) return;
  Note("glTexSubImage2D");
  WorkOn(texture->target, texture->name);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  // Row length 0 means rows lie `width` dots apart, so argb must be packed without gaps.
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  // 0xAARRGGBB in memory on a little-endian machine: B, G, R, A.
  glTexSubImage2D(FaceTarget(texture, face), 0, x, y, width, height, GL_BGRA, GL_UNSIGNED_BYTE, argb);
}

void Gl2Api::WriteCompressed(const Gl2Texture* texture, int face, int level, int x, int y, int width, int height,
                             int bytes, const void* blocks) {
  if (!Gl2Api_OnContextThread(__func__)) return;
  if (!texture || width <= 0 || height <= 0 || bytes <= 0) return;
  Note("glCompressedTexSubImage2D");
  WorkOn(texture->target, texture->name);
  // `bytes` must match the blocks covered, at 8 bytes for each 4x4 block in DXT1 and 16 in DXT3
  // and DXT5: 8x8 dots of DXT1 are 4 blocks, 32 bytes. GL refuses a wrong size or a format that is
  // not the texture's.
  glCompressedTexSubImage2D(FaceTarget(texture, face), level, x, y, width, height, texture->internalFormat, bytes,
                            blocks);
}

// AcceptsFormat tests for the same three formats in its own list, so a format added here belongs
// there too.
bool Gl2Api_IsCompressedFormat(GLenum internalFormat) {
  return internalFormat == GL_COMPRESSED_RGBA_S3TC_DXT1_EXT || internalFormat == GL_COMPRESSED_RGBA_S3TC_DXT3_EXT ||
         internalFormat == GL_COMPRESSED_RGBA_S3TC_DXT5_EXT;
}

void Gl2Api::MakeLevels(const Gl2Texture* texture) {
  if (!Gl2Api_OnContextThread(__func__)) return;
  // Levels of block-compressed textures are not generated here; their data has to come in through
  // WriteCompressed, level by level.
  if (texture && Gl2Api_IsCompressedFormat(texture->internalFormat)) return;
  if (!texture || texture->levels < 2) return;
  Note("glGenerateMipmap");
  WorkOn(texture->target, texture->name);
  // Fills the levels from level 0 downwards and stops at the GL_TEXTURE_MAX_LEVEL that
  // CreateTexture set.
  glGenerateMipmap(texture->target);
}

// Sends the dots by way of a pixel buffer, from which GL then fills the texture. The buffer must
// already have room for width x height x 4 bytes.
void Gl2Api::WriteTextureThrough(GLuint pixelBuffer, const Gl2Texture* texture, int x, int y, int width, int height,
                                 const uint32_t* argb, int face) {
  if (!Gl2Api_OnContextThread(__func__)) return;
  if (!texture || width <= 0 || height <= 0) return;
  Note("glTexSubImage2D");
  // The cast comes first so the product is worked out in the wider type: 64x32 dots give 8192
  // bytes.
  const GLsizeiptr bytes = static_cast<GLsizeiptr>(width) * height * 4;
  glBindBuffer(GL_PIXEL_UNPACK_BUFFER, pixelBuffer);
  glBufferSubData(GL_PIXEL_UNPACK_BUFFER, 0, bytes, argb);
  WorkOn(texture->target, texture->name);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  // While a buffer is bound to GL_PIXEL_UNPACK_BUFFER the last argument is an offset into it, so
  // nullptr means its start.
  glTexSubImage2D(FaceTarget(texture, face), 0, x, y, width, height, GL_BGRA, GL_UNSIGNED_BYTE, nullptr);
  // Left bound, it would make GL take the pointer of the next WriteTexture for an offset.
  glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
}

// ReadTarget and ReadTextureLevel take these formats as floats and turn them into bytes
// themselves; the rest are read as BGRA bytes directly.
bool Gl2Api_IsChannelFormat(GLenum internalFormat) {
  switch (internalFormat) {
    case GL_R8:
    case GL_RG8:
    case GL_R16:
    case GL_RG16:
    case GL_RGBA16:
    case GL_R16F:
    case GL_RG16F:
    case GL_RGBA16F:
    case GL_R32F:
    case GL_RG32F:
    case GL_RGBA32F: return true;
    default: return false;
  }
}

namespace {

// The channels a read of the texture gives: one or two for the channel
// kinds, else four.
int ReadChannelCount(GLenum internalFormat) {
  const int channels = GpuGl_ChannelCount(internalFormat);
  return channels ? channels : 4;
}

uint32_t ReadChannelByte(float v) {
  // Written as a negation so that NaN, which fails every comparison, also gives 0. Values from 1
  // upwards give 255, so only numbers inside the range are rounded: 0.5 becomes 127.5 and then
  // 128.
  if (!(v > 0.0f)) return 0;
  if (v >= 1.0f) return 255;
  return static_cast<uint32_t>(std::lround(v * 255.0f));
}

}  // namespace

// Fills `out` with width x height dots as 0xAARRGGBB, top row first, whichever kind of target it
// is.
int Gl2Api::ReadTarget(const Gl2Texture* texture, int x, int y, int width, int height, uint32_t* out) {
  if (!Gl2Api_OnContextThread(__func__)) return -1;
  if (!texture || (!texture->framebuffer && !texture->window) || x < 0 || y < 0 || width <= 0 || height <= 0 ||
      x + width > texture->width || y + height > texture->height)
    return -1;
  // glReadPixels cannot read a multisampled framebuffer, so the samples are resolved and the
  // texture's own framebuffer is read.
  Resolve(texture);
  const GLuint previous = drawFramebuffer_;
  SendFramebuffer(GL_FRAMEBUFFER, texture->framebuffer);
  glPixelStorei(GL_PACK_ALIGNMENT, 4);
  if (texture->window) {
    // The window's rows come bottom-up: read in place, then turned.
    glReadPixels(WindowColumnOf(x), WindowRowOf(texture->height, y, height), width, height, GL_BGRA, GL_UNSIGNED_BYTE,
                 out);
    // Swaps rows from both ends towards the middle: with 5 rows, 0 and 4, then 1 and 3, and row 2
    // stays.
    for (int top = 0, bottom = height - 1; top < bottom; ++top, --bottom)
      std::swap_ranges(out + static_cast<ptrdiff_t>(top) * width, out + static_cast<ptrdiff_t>(top + 1) * width,
                       out + static_cast<ptrdiff_t>(bottom) * width);
  } else if (Gl2Api_IsChannelFormat(texture->internalFormat)) {
    // Float and 16-bit channels are read as they are, and the channels the
    // format lacks read full, as a colour-format record without them does.
    const size_t dots = static_cast<size_t>(width) * static_cast<size_t>(height);
    std::vector<float> rgba(dots * 4);
    glReadPixels(x, y, width, height, GL_RGBA, GL_FLOAT, rgba.data());
    const int channels = ReadChannelCount(texture->internalFormat);
    for (size_t i = 0; i < dots; ++i) {
      float* d = &rgba[i * 4];
      // A one-channel dot of 0.5 becomes 0.5, 1, 1, 1 and is packed as 0xFF80FFFF.
      for (int c = channels; c < 4; ++c) d[c] = 1.0f;
      out[i] = ReadChannelByte(d[3]) << 24 | ReadChannelByte(d[0]) << 16 | ReadChannelByte(d[1]) << 8 |
               ReadChannelByte(d[2]);
    }
  } else {
    glReadPixels(x, y, width, height, GL_BGRA, GL_UNSIGNED_BYTE, out);
  }
  SendFramebuffer(GL_FRAMEBUFFER, previous);
  return glGetError() == GL_NO_ERROR ? 0 : -1;
}

// Reads part of any face and level, and needs no framebuffer. It does not call Resolve, so for a
// multisampled target it shows the texture as last resolved.
int Gl2Api::ReadTextureLevel(const Gl2Texture* texture, int face, int level, int x, int y, int width, int height,
                             uint32_t* out) {
  if (!Gl2Api_OnContextThread(__func__)) return -1;
  if (!texture || level < 0 || level >= texture->levels || face < 0 ||
      face >= (texture->target == GL_TEXTURE_CUBE_MAP ? 6 : 1))
    return -1;
  const int lw = std::max(1, texture->width >> level), lh = std::max(1, texture->height >> level);
  if (x < 0 || y < 0 || width <= 0 || height <= 0 || x + width > lw || y + height > lh) return -1;
  const size_t dots = static_cast<size_t>(lw) * static_cast<size_t>(lh);
  // glGetTexImage always returns a whole level, so the level is read into `all` and the part is
  // copied from it.
  std::vector<uint32_t> all(dots);
  WorkOn(texture->target, texture->name);
  glPixelStorei(GL_PACK_ALIGNMENT, 4);
  if (Gl2Api_IsChannelFormat(texture->internalFormat)) {
    std::vector<float> rgba(dots * 4);
    glGetTexImage(FaceTarget(texture, face), level, GL_RGBA, GL_FLOAT, rgba.data());
    const int channels = ReadChannelCount(texture->internalFormat);
    for (size_t i = 0; i < dots; ++i) {
      float* d = &rgba[i * 4];
      for (int c = channels; c < 4; ++c) d[c] = 1.0f;
      all[i] = ReadChannelByte(d[3]) << 24 | ReadChannelByte(d[0]) << 16 | ReadChannelByte(d[1]) << 8 |
               ReadChannelByte(d[2]);
    }
  } else {
    glGetTexImage(FaceTarget(texture, face), level, GL_BGRA, GL_UNSIGNED_BYTE, all.data());
  }
  for (int row = 0; row < height; ++row) {
    // With a level 16 dots wide, x = 3, y = 2 and row 1 start at dot (2 + 1) * 16 + 3 = 51.
    const uint32_t* from = all.data() + static_cast<ptrdiff_t>(y + row) * lw + x;
    std::copy(from, from + width, out + static_cast<ptrdiff_t>(row) * width);
  }
  return glGetError() == GL_NO_ERROR ? 0 : -1;
}

// Reads one dot of the depth buffer on the texture's own framebuffer, not that of a work surface.
// Depth lies between 0 and 1, so -1 can stand for failure.
float Gl2Api::ReadDepth(const Gl2Texture* texture, int x, int y) {
  if (!Gl2Api_OnContextThread(__func__)) return -1.0f;
  if (!texture || !texture->framebuffer || !texture->depthBuffer || x < 0 || y < 0 || x >= texture->width ||
      y >= texture->height)
    return -1.0f;
  const GLuint previous = drawFramebuffer_;
  SendFramebuffer(GL_FRAMEBUFFER, texture->framebuffer);
  float value = -1.0f;
  glReadPixels(x, y, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &value);
  SendFramebuffer(GL_FRAMEBUFFER, previous);
  return value;
}

namespace {
// The 2D attributes (position, colour, two texture coordinates) from client
// memory; an offset below 0 leaves that attribute out.
void Gl2Attributes2D(const void* vertices, int stride, int positionOffset, int colorOffset, int texOffset,
                     int tex1Offset, int positionComponents) {
  const auto* base = static_cast<const uint8_t*>(vertices);
  // With no buffer bound, GL takes the pointers below as client memory. It reads them only at the
  // draw, so `vertices` must stay valid until then.
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  const auto attribute = [&](GLuint location, int offset, GLint components, GLenum type, GLboolean normalised) {
    if (offset < 0) {
      // A disabled attribute gives every vertex the same current value instead of reading memory.
      glDisableVertexAttribArray(location);
      return;
    }
    glEnableVertexAttribArray(location);
    glVertexAttribPointer(location, components, type, normalised, stride, base + offset);
  };
  attribute(0, positionOffset, positionComponents, GL_FLOAT, GL_FALSE);
  // Normalised, so the shader sees bytes as 0 to 1, with 255 as 1.0.
  attribute(1, colorOffset, 4, GL_UNSIGNED_BYTE, GL_TRUE);
  attribute(2, texOffset, 2, GL_FLOAT, GL_FALSE);
  attribute(3, tex1Offset, 2, GL_FLOAT, GL_FALSE);
}
}  // namespace

void Gl2Api::DrawArrays(GLenum mode, const void* vertices, int count, int stride, int positionOffset, int colorOffset,
                        int texOffset, int tex1Offset, int positionComponents) {
  if (!Gl2Api_OnContextThread(__func__)) return;
  Note("glDrawArrays");
  Gl2Attributes2D(vertices, stride, positionOffset, colorOffset, texOffset, tex1Offset, positionComponents);
  // Comes right before the draw, since it depends on the framebuffer bound at that moment.
  // Program, textures and viewport are the caller's to set beforehand.
  SendDrawScissor();
  glDrawArrays(mode, 0, count);
  // The pointers lead to the caller's memory, which may be gone by the next draw; an array left
  // enabled would make GL read it.
  for (GLuint i = 0; i < 4; ++i) glDisableVertexAttribArray(i);
}

void Gl2Api::DrawIndexed2D(GLenum mode, const void* vertices, int stride, int positionOffset, int colorOffset,
                           int texOffset, int tex1Offset, const uint16_t* indices, int indexCount,
                           int positionComponents) {
  if (!Gl2Api_OnContextThread(__func__)) return;
  Note("glDrawElements");
  Gl2Attributes2D(vertices, stride, positionOffset, colorOffset, texOffset, tex1Offset, positionComponents);
  // Without an element buffer bound, `indices` is a pointer to client memory. Indices have 16
  // bits, so a draw reaches at most vertex 65535.
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
  SendDrawScissor();
  glDrawElements(mode, indexCount, GL_UNSIGNED_SHORT, indices);
  for (GLuint i = 0; i < 4; ++i) glDisableVertexAttribArray(i);
}

// Sets `count` constants from index `start` in one of the program's arrays. Kinds 0 to 2 are the
// vertex arrays and 3 to 5 the fragment arrays, each in the order float, integer, boolean.
void Gl2Api::UploadConstants(int kind, int start, const void* values, int count) {
  if (!Gl2Api_OnContextThread(__func__)) return;
  if (kind < 0 || kind >= 6 || count <= 0) return;
  const GLuint program = program_;
  // Tested before the name is built, so arrays the program lacks cost neither a string nor a query
  // to GL.
  if (!program || (DeclaredConstantArrays(program) & (1u << kind)) == 0) return;
  const std::string name = std::string(kConstantArrays[kind]) + "[" + std::to_string(start) + "]";
  // Kind 3 with start 5 and count 2 asks for uFragmentF[5] and then reads 8 floats. An index past
  // the active part of the array has no location, and the upload is dropped.
  const GLint location = glGetUniformLocation(program, name.c_str());
  if (location < 0) return;
  Note("glUniform");
  if (kind == 0 || kind == 3)
    glUniform4fv(location, count, static_cast<const GLfloat*>(values));
  else if (kind == 1 || kind == 4)
    glUniform4iv(location, count, static_cast<const GLint*>(values));
  else
    glUniform1iv(location, count, static_cast<const GLint*>(values));
}

// Empties GL's errors and answers with the first. Off the context's thread it also answers
// GL_NO_ERROR, so that value alone does not prove a call succeeded.
GLenum Gl2Api::TakeError() {
  if (!Gl2Api_OnContextThread(__func__)) return GL_NO_ERROR;
  return DropErrors();
}

int Gl2Api_ErrorCount() { return Ledger().ErrorCount(); }
int Gl2Api_ErrorLines() { return Ledger().ErrorLines(); }
std::string Gl2Api_LastError() { return Ledger().LastError(); }
void Gl2Api_ResetErrors() { Ledger().ResetErrors(); }

// ---------------------------------------------------------------- queries

bool Gl2Api::HasExtension(const char* name) {
  if (!Gl2Api_OnContextThread(__func__)) return false;
  return epoxy_has_gl_extension(name);
}

int Gl2Api::GetInteger(GLenum name) {
  if (!Gl2Api_OnContextThread(__func__)) return -1;
  GLint value = 0;
  ReadInteger(name, &value);
  // A name GL does not know leaves the 0 set above, while -1 tells of the wrong thread.
  return value;
}

std::string Gl2Api::GetString(GLenum name) {
  if (!Gl2Api_OnContextThread(__func__)) return {};
  const auto* text = reinterpret_cast<const char*>(glGetString(name));
  // glGetString gives null for a name it refuses, and a std::string must not be built from null.
  return text ? text : "";
}

int Gl2Api::MaxTextureSize() {
  if (!Gl2Api_OnContextThread(__func__)) return -1;
  GLint size = 0;
  ReadInteger(GL_MAX_TEXTURE_SIZE, &size);
  return size;
}

int Gl2Api::MaxDrawTargets() {
  if (!Gl2Api_OnContextThread(__func__)) return -1;
  GLint buffers = 1, attachments = 1;
  ReadInteger(GL_MAX_DRAW_BUFFERS, &buffers);
  ReadInteger(GL_MAX_COLOR_ATTACHMENTS, &attachments);
  // Both limits bind: 8 draw buffers with 4 attachments allow 4 targets. The upper bound of 8
  // keeps the `buffers` array of AttachDrawTargets within its size.
  return std::clamp(std::min(buffers, attachments), 1, 8);
}

// Finds out by trial whether the driver takes a format, using a 4x4 texture and, for a draw
// target, a framebuffer around it. The trial changes the texture on unit 0 and may leave
// framebuffer 0 bound, so it belongs before the targets of a draw are set.
bool Gl2Api::AcceptsFormat(GLenum format, bool drawTarget) {
  if (!Gl2Api_OnContextThread(__func__)) return false;
  DropErrors();
  // What the driver refuses answers with an error: a probe.
  Ledger().ExpectErrors(1);
  struct Expected {
    // Runs on every return below and so takes back the count raised above. It comes after the last
    // DropErrors, so errors gathered there still pass as expected.
    ~Expected() { Ledger().ExpectErrors(-1); }
  } expected;
  const bool compressed = format == GL_COMPRESSED_RGBA_S3TC_DXT1_EXT || format == GL_COMPRESSED_RGBA_S3TC_DXT3_EXT ||
                          format == GL_COMPRESSED_RGBA_S3TC_DXT5_EXT;
  // Answered before any name is generated, so nothing has to be cleaned up.
  if (compressed && !epoxy_has_gl_extension("GL_EXT_texture_compression_s3tc")) return false;
  const bool depth = format == GL_DEPTH_COMPONENT16 || format == GL_DEPTH_COMPONENT24 || format == GL_DEPTH_COMPONENT32;
  GLuint texture = 0;
  glGenTextures(1, &texture);
  WorkOn(GL_TEXTURE_2D, texture);
  if (depth && drawTarget) {
    // A draw target's depth buffer: a renderbuffer of the format beside a
    // colour texture, complete, with the bits the format names (a driver
    // may store fewer than it was asked for).
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 4, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    GLuint renderbuffer = 0, framebuffer = 0;
    glGenRenderbuffers(1, &renderbuffer);
    glBindRenderbuffer(GL_RENDERBUFFER, renderbuffer);
    glRenderbufferStorage(GL_RENDERBUFFER, format, 4, 4);
    GLint bits = 0;
    glGetRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_DEPTH_SIZE, &bits);
    glBindRenderbuffer(GL_RENDERBUFFER, 0);
    const int wanted = format == GL_DEPTH_COMPONENT16 ? 16 : format == GL_DEPTH_COMPONENT24 ? 24 : 32;
    // A driver that stores 24 bits when asked for 32 raises no error, yet the format counts as
    // refused.
    bool ok = glGetError() == GL_NO_ERROR && bits == wanted;
    if (ok) {
      glGenFramebuffers(1, &framebuffer);
      SendFramebuffer(GL_FRAMEBUFFER, framebuffer);
      glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
      glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, renderbuffer);
      ok = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
      SendFramebuffer(GL_FRAMEBUFFER, 0);
      glDeleteFramebuffers(1, &framebuffer);
    }
    glDeleteRenderbuffers(1, &renderbuffer);
    glDeleteTextures(1, &texture);
    ForgetTexture(texture);
    DropErrors();
    return ok;
  }
  if (compressed) {
    const uint8_t block[16] = {};
    // One 4x4 block is the smallest whole compressed image: 8 bytes in DXT1, 16 in the two others.
    glCompressedTexImage2D(GL_TEXTURE_2D, 0, format, 4, 4, 0, format == GL_COMPRESSED_RGBA_S3TC_DXT1_EXT ? 8 : 16,
                           block);
  } else {
    // GL refuses a depth format paired with a colour transfer format even when no data is passed,
    // so format and type follow the kind.
    glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(format), 4, 4, 0, depth ? GL_DEPTH_COMPONENT : GL_RGBA,
                 depth ? GL_UNSIGNED_INT : GL_UNSIGNED_BYTE, nullptr);
  }
  bool ok = glGetError() == GL_NO_ERROR;
  if (ok && drawTarget) {
    GLuint framebuffer = 0;
    glGenFramebuffers(1, &framebuffer);
    SendFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
    // A format may be fine to sample and still not be drawable; only the completeness check tells
    // the two apart.
    ok = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    SendFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteFramebuffers(1, &framebuffer);
  }
  glDeleteTextures(1, &texture);
  // The trial's name will be free for the next texture, so it must leave the record before that
  // one is bound.
  ForgetTexture(texture);
  DropErrors();
  return ok;
}

DeviceObjectLedger& Gl2Api_Ledger() { return Ledger(); }
bool Gl2Api_IsContextThread() { return Ledger().IsOwnerThread(); }

}  // namespace DaDor
