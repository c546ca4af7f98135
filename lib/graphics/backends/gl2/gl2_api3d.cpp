/*
 * Sets OpenGL state and issues indexed triangle draws along two routes: generic vertex attributes
 * read from buffer objects, and the fixed-function pipeline fed from client memory. Every method
 * that changes GL state first asks Gl2Api_OnContextThread and returns early when it refuses. On
 * the fixed-function route, TextureStage records per-unit choices in units_, and DrawClient reads
 * them to pick coordinate arrays, so stages must be set before the draw. Light tracks enabled
 * lights in lightsOn_. EndModelState and EndFixedFunction bring the state back to a neutral
 * baseline for whatever draws next.
 */
#include "lib/graphics/backends/gl2/gl2_api.h"

#include <epoxy/gl.h>

#include <cstdint>

namespace DaDor {

// ---------------------------------------------------------------- raster state

void Gl2Api::DepthState(bool test, bool write, GLenum func, int bias) {
  if (!Gl2Api_OnContextThread(__func__)) return;
  Gl2Api_Note("glDepthFunc");
  if (test)
    glEnable(GL_DEPTH_TEST);
  else
    glDisable(GL_DEPTH_TEST);
  // GL writes depth only while the depth test is enabled, so write has no effect when test is
  // false. To write without comparing, pass test as true with GL_ALWAYS.
  glDepthMask(write ? GL_TRUE : GL_FALSE);
  glDepthFunc(func);
  // The bias goes in as constant units with a slope factor of 0, so every polygon shifts equally
  // whatever its tilt. A bias of -2 lowers depth by two of the smallest resolvable steps; 0 turns
  // the offset off so an earlier bias cannot linger.
  if (bias != 0) {
    glEnable(GL_POLYGON_OFFSET_FILL);
    glPolygonOffset(0.0f, static_cast<float>(bias));
  } else {
    glDisable(GL_POLYGON_OFFSET_FILL);
  }
}

// Mode 1 culls back faces, mode 2 culls front faces, and any other value turns culling off.
// Counter-clockwise winding counts as front in both culling modes.
void Gl2Api::CullMode(int mode) {
  if (!Gl2Api_OnContextThread(__func__)) return;
  Gl2Api_Note("glCullFace");
  if (mode != 1 && mode != 2) {
    glDisable(GL_CULL_FACE);
    return;
  }
  glEnable(GL_CULL_FACE);
  glCullFace(mode == 2 ? GL_FRONT : GL_BACK);
  glFrontFace(GL_CCW);
}

void Gl2Api::FillMode(bool wireframe) {
  if (!Gl2Api_OnContextThread(__func__)) return;
  Gl2Api_Note("glPolygonMode");
  glPolygonMode(GL_FRONT_AND_BACK, wireframe ? GL_LINE : GL_FILL);
}

void Gl2Api::Scissor(bool on, int x, int y, int width, int height) {
  if (!Gl2Api_OnContextThread(__func__)) return;
  if (!on) {
    ScissorTest(false);
    return;
  }
  ScissorTest(true);
  // Negative sizes become 0 because glScissor rejects them with GL_INVALID_VALUE.
  ScissorBox(x, y, width > 0 ? width : 0, height > 0 ? height : 0);
}

bool Gl2Api::HasAnisotropy() { return epoxy_has_gl_extension("GL_EXT_texture_filter_anisotropic"); }

// Returns -1 when called off the context thread, 1 when the extension is absent, and otherwise the
// driver's limit, never below 1.
float Gl2Api::MaxAnisotropy() {
  if (!Gl2Api_OnContextThread(__func__)) return -1.0f;
  if (!HasAnisotropy()) return 1.0f;
  GLfloat most = 1.0f;
  glGetFloatv(GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT, &most);
  return most > 1.0f ? most : 1.0f;
}

// Anisotropy belongs to the texture object, so the setting stays with the texture when it is later
// bound elsewhere. The unit merely gives it a place to be bound, and the texture replaces what
// that unit held.
void Gl2Api::TextureAnisotropy(GLuint unit, const Gl2Texture* texture, float value) {
  if (!Gl2Api_OnContextThread(__func__)) return;
  if (!texture || !HasAnisotropy()) return;
  Gl2Api_Note("glTexParameterf");
  SendTexture(unit, GL_TEXTURE_2D, texture->name);
  // glTexParameterf acts on the texture of the active unit, so the unit has to be selected first.
  SelectUnit(unit);
  glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MAX_ANISOTROPY_EXT, value < 1.0f ? 1.0f : value);
  // The clamped value is recorded, not the requested one: asking for 0.5 stores 1.0, matching what
  // GL received.
  texture->anisotropy = value < 1.0f ? 1.0f : value;
  SelectUnit(0);
}

void Gl2Api::TextureWrap(GLuint unit, const Gl2Texture* texture, GLenum s, GLenum t) {
  if (!Gl2Api_OnContextThread(__func__)) return;
  if (!texture) return;
  SendTexture(unit, GL_TEXTURE_2D, texture->name);
  SelectUnit(unit);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, static_cast<GLint>(s));
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, static_cast<GLint>(t));
  SelectUnit(0);
}

void Gl2Api::BindVolume(GLuint unit, const Gl2Texture* volume) {
  if (!Gl2Api_OnContextThread(__func__)) return;
  SendTexture(unit, GL_TEXTURE_3D, volume ? volume->name : 0);
  if (volume) {
    SelectUnit(unit);
    // GL's default minification filter expects mipmaps, and a volume with only its base level
    // would count as incomplete under it. GL_LINEAR removes that dependency.
    glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_WRAP_R, GL_CLAMP_TO_EDGE);
  }
  SelectUnit(0);
}

void Gl2Api::EndModelState() {
  if (!Gl2Api_OnContextThread(__func__)) return;
  glDisable(GL_DEPTH_TEST);
  // glClear obeys the depth mask, so leaving writes off would stop a later depth clear from
  // working.
  glDepthMask(GL_TRUE);
  glDisable(GL_POLYGON_OFFSET_FILL);
  glDisable(GL_CULL_FACE);
  glFrontFace(GL_CCW);
  glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
  ScissorTest(false);
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
  // Starts at 1, so unit 0 keeps its current 2D binding.
  for (GLuint unit = 1; unit < kGl2FixedTextureUnits; ++unit) SendTexture(unit, GL_TEXTURE_2D, 0);
  SelectUnit(0);
  SendProgram(0);
}

// ---------------------------------------------------------------- buffers and programs

GLint Gl2Api::AttribLocation(GLuint program, const char* name) {
  // glGetAttribLocation also answers -1 for an inactive name, so the two cases look alike to the
  // caller. DrawIndexed skips negative locations, so the result can be passed straight on.
  if (!Gl2Api_OnContextThread(__func__)) return -1;
  return glGetAttribLocation(program, name);
}

void Gl2Api::DrawIndexed(GLuint vertexBuffer, int stride, const Gl2VertexAttribute* attributes, int attributeCount,
                         GLuint indexBuffer, int firstIndex, int indexCount, int baseVertex) {
  if (!Gl2Api_OnContextThread(__func__)) return;
  if (!vertexBuffer || !indexBuffer || indexCount <= 0) return;
  Gl2Api_Note("glDrawElements");
  glBindBuffer(GL_ARRAY_BUFFER, vertexBuffer);
  // The base vertex is folded into the attribute pointers, as plain glDrawElements takes no such
  // argument. With baseVertex 100 and stride 32, base is 3200; an attribute at offset 12 starts at
  // byte 3212, and index 0 reads vertex 100.
  const uintptr_t base = static_cast<uintptr_t>(baseVertex) * static_cast<uintptr_t>(stride);
  for (int i = 0; i < attributeCount; ++i) {
    const Gl2VertexAttribute& a = attributes[i];
    if (a.location < 0) continue;
    const auto location = static_cast<GLuint>(a.location);
    // A negative offset means the attribute is not in the buffer. With its array disabled, GL uses
    // the constant for every vertex.
    if (a.offset < 0) {
      glDisableVertexAttribArray(location);
      glVertexAttrib4fv(location, a.constant);
      continue;
    }
    glEnableVertexAttribArray(location);
    // The pointer is tied to the GL_ARRAY_BUFFER bound at this moment, so vertexBuffer must be
    // bound before the loop.
    glVertexAttribPointer(location, a.components, a.type, a.normalised, stride,
                          reinterpret_cast<const void*>(base + static_cast<uintptr_t>(a.offset)));
  }
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, indexBuffer);
  SendDrawScissor();
  // Indices are 16-bit, so firstIndex 6 becomes byte offset 12 in the bound index buffer.
  glDrawElements(GL_TRIANGLES, indexCount, GL_UNSIGNED_SHORT,
                 reinterpret_cast<const void*>(static_cast<uintptr_t>(firstIndex) * 2));
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  // An array left enabled would still be fetched by later draws that use a different layout.
  for (int i = 0; i < attributeCount; ++i)
    if (attributes[i].location >= 0) glDisableVertexAttribArray(static_cast<GLuint>(attributes[i].location));
}

// ---------------------------------------------------------------- fixed function

void Gl2Api::LoadMatrices(const float projection[16], const float modelView[16]) {
  if (!Gl2Api_OnContextThread(__func__)) return;
  Gl2Api_Note("glLoadMatrixf");
  glMatrixMode(GL_PROJECTION);
  glLoadMatrixf(projection);
  // GL_MODELVIEW is left as the current matrix mode, which TextureMatrix and EndFixedFunction also
  // do.
  glMatrixMode(GL_MODELVIEW);
  glLoadMatrixf(modelView);
}

void Gl2Api::Lighting(bool on) {
  if (!Gl2Api_OnContextThread(__func__)) return;
  Gl2Api_Note("glLighting");
  if (on)
    glEnable(GL_LIGHTING);
  else
    glDisable(GL_LIGHTING);
  // One colour sum: the specular term is added after the texture, as the
  // shaders do.
  glLightModeli(GL_LIGHT_MODEL_COLOR_CONTROL, GL_SEPARATE_SPECULAR_COLOR);
  // Specular highlights use the real direction from each vertex to the eye instead of one fixed
  // direction.
  glLightModeli(GL_LIGHT_MODEL_LOCAL_VIEWER, GL_TRUE);
  // GL's default scene ambient is 0.2 grey; black leaves ambient light to the individual lights.
  const float none[4] = {0, 0, 0, 1};
  glLightModelfv(GL_LIGHT_MODEL_AMBIENT, none);
}

// Accepts indices 0 to 7 and ignores others; a null light switches that slot off. Bit index of
// lightsOn_ mirrors the enable, so light 3 is held as the value 8.
void Gl2Api::Light(int index, const Gl2FixedLight* l) {
  if (!Gl2Api_OnContextThread(__func__)) return;
  if (index < 0 || index >= 8) return;
  const GLenum light = GL_LIGHT0 + static_cast<GLenum>(index);
  Gl2Api_Note("glLightfv");
  if (!l) {
    glDisable(light);
    lightsOn_ &= ~(1 << index);
    return;
  }
  glEnable(light);
  lightsOn_ |= 1 << index;
  // GL transforms the position and spot direction by the modelview matrix current at this call.
  // The intended matrix must be loaded beforehand, and loading another one later does not move the
  // light.
  glLightfv(light, GL_POSITION, l->position);
  glLightfv(light, GL_SPOT_DIRECTION, l->spotDirection);
  glLightf(light, GL_SPOT_CUTOFF, l->spotCutoff);
  glLightf(light, GL_SPOT_EXPONENT, l->spotExponent);
  glLightfv(light, GL_DIFFUSE, l->diffuse);
  glLightfv(light, GL_SPECULAR, l->specular);
  glLightfv(light, GL_AMBIENT, l->ambient);
  glLightf(light, GL_CONSTANT_ATTENUATION, l->attenuation[0]);
  glLightf(light, GL_LINEAR_ATTENUATION, l->attenuation[1]);
  glLightf(light, GL_QUADRATIC_ATTENUATION, l->attenuation[2]);
}

void Gl2Api::Material(const float diffuse[4], const float ambient[4], const float specular[4], const float emissive[4],
                      float power, bool vertexDiffuse) {
  if (!Gl2Api_OnContextThread(__func__)) return;
  Gl2Api_Note("glMaterialfv");
  if (vertexDiffuse) {
    // The tracked properties are chosen before enabling, because enabling copies the current
    // colour into them at once.
    glColorMaterial(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE);
    glEnable(GL_COLOR_MATERIAL);
  } else {
    // Tracking must be off before the calls below, since GL does not let glMaterialfv override a
    // property that follows the vertex colour. With vertexDiffuse set, the diffuse and ambient
    // arguments therefore give way to the colour.
    glDisable(GL_COLOR_MATERIAL);
  }
  glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, diffuse);
  glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, ambient);
  glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, specular);
  glMaterialfv(GL_FRONT_AND_BACK, GL_EMISSION, emissive);
  // GL accepts shininess from 0 to 128 only, so 200 is sent as 128.
  glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, power < 0 ? 0.0f : (power > 128.0f ? 128.0f : power));
}

void Gl2Api::AlphaTest(bool on, GLenum func, float ref) {
  if (!Gl2Api_OnContextThread(__func__)) return;
  if (!on) {
    glDisable(GL_ALPHA_TEST);
    return;
  }
  glEnable(GL_ALPHA_TEST);
  glAlphaFunc(func, ref);
}

void Gl2Api::Fog(int mode, const float colour[4], float start, float end, float density) {
  if (!Gl2Api_OnContextThread(__func__)) return;
  Gl2Api_Note("glFog");
  if (mode < 1 || mode > 3) {
    glDisable(GL_FOG);
    return;
  }
  glEnable(GL_FOG);
  // Modes 1, 2 and 3 are exponential, squared exponential and linear. Start and end matter only to
  // linear fog and density only to the other two, so all can be sent unconditionally.
  glFogi(GL_FOG_MODE, mode == 1 ? GL_EXP : mode == 2 ? GL_EXP2 : GL_LINEAR);
  glFogfv(GL_FOG_COLOR, colour);
  glFogf(GL_FOG_START, start);
  glFogf(GL_FOG_END, end);
  glFogf(GL_FOG_DENSITY, density);
}

void Gl2Api::TextureStage(GLuint unit, const Gl2Texture* texture, bool linear, GLenum envMode, int coordSet,
                          bool sphereMap) {
  if (!Gl2Api_OnContextThread(__func__)) return;
  if (unit >= kGl2FixedTextureUnits) return;
  Gl2Api_Note("glTexEnvi");
  BindTexture2D(unit, texture, linear);
  SelectUnit(unit);
  UnitUse& u = units_[unit];
  // A null texture turns the unit off, and DrawClient then supplies no coordinates for it.
  u.on = texture != nullptr;
  u.coordSet = coordSet;
  u.sphereMap = sphereMap;
  if (u.on) {
    glEnable(GL_TEXTURE_2D);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, static_cast<GLint>(envMode));
  } else {
    glDisable(GL_TEXTURE_2D);
  }
  // Sphere mapping derives S and T from the eye-space position and normal, so DrawClient skips the
  // coordinate array. Otherwise generation must be off, or it would override the supplied
  // coordinates.
  if (u.on && sphereMap) {
    glTexGeni(GL_S, GL_TEXTURE_GEN_MODE, GL_SPHERE_MAP);
    glTexGeni(GL_T, GL_TEXTURE_GEN_MODE, GL_SPHERE_MAP);
    glEnable(GL_TEXTURE_GEN_S);
    glEnable(GL_TEXTURE_GEN_T);
  } else {
    glDisable(GL_TEXTURE_GEN_S);
    glDisable(GL_TEXTURE_GEN_T);
  }
  SelectUnit(0);
}

void Gl2Api::ConstantStage(GLuint unit, const Gl2Texture* white, const float colour[4]) {
  if (!Gl2Api_OnContextThread(__func__)) return;
  // The unit on with the white texture and no coordinates, then combined.
  TextureStage(unit, white, false, GL_COMBINE, -1, false);
  // TextureStage returns nothing, so its range check is repeated here; without a white texture the
  // unit stays off.
  if (unit >= kGl2FixedTextureUnits || !white) return;
  // TextureStage ends on unit 0, so the unit must be selected again before its environment is
  // changed.
  SelectUnit(unit);
  // The result is the previous stage times the constant, for colour and alpha alike: 0.5 with a
  // constant of 0.5 gives 0.25. The texture is not a source, but the unit needs one enabled for
  // its environment to run.
  glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_RGB, GL_MODULATE);
  glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE0_RGB, GL_PREVIOUS);
  glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND0_RGB, GL_SRC_COLOR);
  glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE1_RGB, GL_CONSTANT);
  glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND1_RGB, GL_SRC_COLOR);
  glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_ALPHA, GL_MODULATE);
  glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE0_ALPHA, GL_PREVIOUS);
  glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND0_ALPHA, GL_SRC_ALPHA);
  glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE1_ALPHA, GL_CONSTANT);
  glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND1_ALPHA, GL_SRC_ALPHA);
  glTexEnvfv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, colour);
  SelectUnit(0);
}

void Gl2Api::TextureMatrix(const float* m) {
  if (!Gl2Api_OnContextThread(__func__)) return;
  // The matrix applies to the active unit, which the texture methods here leave at 0. Null resets
  // it to identity.
  glMatrixMode(GL_TEXTURE);
  if (m)
    glLoadMatrixf(m);
  else
    glLoadIdentity();
  glMatrixMode(GL_MODELVIEW);
}

// Vertices are interleaved: position at byte 0, normal at 12, colour at 24, secondary colour at
// 28, then coordinate sets from 32. A non-null positions array replaces only the position, with
// its own stride.
void Gl2Api::DrawClient(const uint8_t* vertices, int stride, int textureSets, const float* positions,
                        int positionStride, bool colours, const float colour[4], const uint16_t* indices,
                        int indexCount) {
  if (!Gl2Api_OnContextThread(__func__)) return;
  if (!vertices || !indices || indexCount <= 0) return;
  Gl2Api_Note("glDrawElements");
  // While a buffer is bound, GL reads these pointers as offsets into it, so both bindings must be
  // cleared before passing client addresses.
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
  glEnableClientState(GL_VERTEX_ARRAY);
  if (positions)
    glVertexPointer(3, GL_FLOAT, positionStride, positions);
  else
    glVertexPointer(3, GL_FLOAT, stride, vertices);
  glEnableClientState(GL_NORMAL_ARRAY);
  glNormalPointer(GL_FLOAT, stride, vertices + 12);
  if (colours) {
    glEnableClientState(GL_COLOR_ARRAY);
    glColorPointer(4, GL_UNSIGNED_BYTE, stride, vertices + 24);
    glEnableClientState(GL_SECONDARY_COLOR_ARRAY);
    glSecondaryColorPointer(3, GL_UNSIGNED_BYTE, stride, vertices + 28);
  } else {
    glColor4fv(colour);
    glSecondaryColor3f(0, 0, 0);
  }
  for (GLuint unit = 0; unit < kGl2FixedTextureUnits; ++unit) {
    const UnitUse& u = units_[unit];
    glClientActiveTexture(GL_TEXTURE0 + unit);
    // Sets are 16 bytes apart and only two floats of each are read, so set 1 starts at byte 48.
    // With textureSets 1, sets 0 to 2 pass, and the stride must cover the chosen one.
    if (u.on && !u.sphereMap && u.coordSet >= 0 && u.coordSet < textureSets + 2) {
      glEnableClientState(GL_TEXTURE_COORD_ARRAY);
      glTexCoordPointer(2, GL_FLOAT, stride, vertices + 32 + 16 * u.coordSet);
    } else {
      glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    }
  }
  // The client-side active unit is separate from the one SelectUnit changes, so it is reset on its
  // own.
  glClientActiveTexture(GL_TEXTURE0);
  SendDrawScissor();
  glDrawElements(GL_TRIANGLES, indexCount, GL_UNSIGNED_SHORT, indices);
  glDisableClientState(GL_VERTEX_ARRAY);
  glDisableClientState(GL_NORMAL_ARRAY);
  glDisableClientState(GL_COLOR_ARRAY);
  glDisableClientState(GL_SECONDARY_COLOR_ARRAY);
  for (GLuint unit = 0; unit < kGl2FixedTextureUnits; ++unit) {
    glClientActiveTexture(GL_TEXTURE0 + unit);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
  }
  glClientActiveTexture(GL_TEXTURE0);
}

void Gl2Api::EndFixedFunction() {
  if (!Gl2Api_OnContextThread(__func__)) return;
  glDisable(GL_LIGHTING);
  for (int i = 0; i < 8; ++i)
    if (lightsOn_ & (1 << i)) glDisable(GL_LIGHT0 + static_cast<GLenum>(i));
  lightsOn_ = 0;
  glDisable(GL_COLOR_MATERIAL);
  glDisable(GL_FOG);
  glDisable(GL_ALPHA_TEST);
  for (GLuint unit = 0; unit < kGl2FixedTextureUnits; ++unit) {
    SelectUnit(unit);
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_TEXTURE_GEN_S);
    glDisable(GL_TEXTURE_GEN_T);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    // Clearing the record keeps the next DrawClient from enabling coordinates for a stage that is
    // no longer set.
    units_[unit] = UnitUse{};
  }
  // Unit 0 active again: its texture matrix.
  SelectUnit(0);
  glMatrixMode(GL_TEXTURE);
  glLoadIdentity();
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  // Drawing with a colour array leaves the current colour undefined; white makes later modulation
  // neutral.
  glColor4f(1, 1, 1, 1);
}

}  // namespace DaDor
