// What the GL suites read of a back end's objects straight from GL (tests
// may call GL to look at what a back end made): a 3D texture's texels, the
// bits of a depth texture or depth render buffer, and the reset strategy
// the driver granted the current context. Each leaves the bindings it used
// as it found them.
#pragma once
#include <epoxy/gl.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace zorbe_test {

// The RGBA bytes of level 0 of a side x side x side 3D texture (x fastest);
// false when GL answered with an error.
inline bool ReadGlVolume(GLuint texture, int side, std::vector<uint8_t>* rgba) {
  while (glGetError() != GL_NO_ERROR) {}
  rgba->assign(static_cast<size_t>(side) * side * side * 4, 0);
  GLint previous = 0, alignment = 4;
  glGetIntegerv(GL_TEXTURE_BINDING_3D, &previous);
  glGetIntegerv(GL_PACK_ALIGNMENT, &alignment);
  glBindTexture(GL_TEXTURE_3D, texture);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glGetTexImage(GL_TEXTURE_3D, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba->data());
  glPixelStorei(GL_PACK_ALIGNMENT, alignment);
  glBindTexture(GL_TEXTURE_3D, static_cast<GLuint>(previous));
  return glGetError() == GL_NO_ERROR;
}

// The depth bits of level 0 of a 2D texture.
inline int GlTextureDepthBits(GLuint texture) {
  GLint previous = 0, bits = 0;
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &previous);
  glBindTexture(GL_TEXTURE_2D, texture);
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_DEPTH_SIZE, &bits);
  glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(previous));
  return bits;
}

// The depth bits of a render buffer.
inline int GlRenderbufferDepthBits(GLuint renderbuffer) {
  GLint previous = 0, bits = 0;
  glGetIntegerv(GL_RENDERBUFFER_BINDING, &previous);
  glBindRenderbuffer(GL_RENDERBUFFER, renderbuffer);
  glGetRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_DEPTH_SIZE, &bits);
  glBindRenderbuffer(GL_RENDERBUFFER, static_cast<GLuint>(previous));
  return bits;
}

// Whether the current context's driver says when it loses the context (the
// reset strategy it granted is lose-context-on-reset).
inline bool GlContextReportsReset() {
  if (epoxy_gl_version() < 45 && !epoxy_has_gl_extension("GL_KHR_robustness") &&
      !epoxy_has_gl_extension("GL_ARB_robustness"))
    return false;
  GLint strategy = GL_NO_RESET_NOTIFICATION;
  glGetIntegerv(GL_RESET_NOTIFICATION_STRATEGY, &strategy);
  return strategy == GL_LOSE_CONTEXT_ON_RESET;
}

}  // namespace zorbe_test

// The first `size` bytes of a buffer object.
inline std::vector<uint8_t> ReadGlBuffer(GLuint buffer, int size) {
  std::vector<uint8_t> bytes(static_cast<size_t>(size), 0);
  GLint previous = 0;
  glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &previous);
  glBindBuffer(GL_ARRAY_BUFFER, buffer);
  glGetBufferSubData(GL_ARRAY_BUFFER, 0, size, bytes.data());
  glBindBuffer(GL_ARRAY_BUFFER, static_cast<GLuint>(previous));
  return bytes;
}
