// The GL 3.3 back end's model path (Model3DBackend), a member of the back
// end: the model's buffers, its programs by shader variant, a vertex array
// for each vertex layout, and each draw's depth, material, textures and
// matrices through the back end's state cache. What is drawn is the model
// module's choice; this only says it to GL.
//
// Its programs and vertex arrays live on the back end's context: they go
// with the device (Release while the context is current) and are made
// again on the first draw of the next one.
#pragma once
#include <cstdint>

#include "lib/graphics/backend_model3d.h"
#include "lib/graphics/backends/gl3/gl3_api.h"

namespace DaDor {

class Gl3StateCache;

// What the model path asks of the back end that owns it.
class Gl3Model3DOwner {
 public:
  // The maximum-brightness volume's sampled image; null without one.
  virtual const Gl3Image* MaxBrightnessVolume() = 0;

 protected:
  ~Gl3Model3DOwner() = default;
};

class Gl3Model3D final : public Model3DBackend {
 public:
  Gl3Model3D(Gl3StateCache& cache, Gl3Model3DOwner& owner) : cache_(cache), owner_(owner) {}
  Gl3Model3D(const Gl3Model3D&) = delete;
  Gl3Model3D& operator=(const Gl3Model3D&) = delete;

  Model3DCaps Caps() override;
  int CreateBuffer(const Model3DBufferCreation& creation, uint32_t* buffer) override;
  int UpdateBuffer(const Model3DBufferUpdate& update) override;
  void ReleaseBuffer(uint32_t buffer, int32_t onWorker) override;
  int ProgramState(int32_t variant) override;
  int MakeProgram(const Model3DProgramTexts& texts) override;
  void ReleasePrograms() override;
  int Begin(const Model3DBegin& begin, Model3DBeginAnswer* answer) override;
  int SetMaterial(const Model3DMaterial& material) override;
  int SetTextures(const Model3DTextures& textures) override;
  int Draw(const Model3DDraw& draw) override;
  int DrawProcessorVertices(const Model3DProcessorDraw& draw) override;
  int End(const Model3DEnd& end) override;

  static constexpr int kVariants = 1152;  // the model shader variants
  static constexpr int kLayouts = 3 * 2;  // weights x tangents

 private:
  void SamplerUnits(GLuint program);
  GLuint LayoutFor(int weights, int tangent, GLuint buffer, int stride);

  Gl3StateCache& cache_;
  Gl3Model3DOwner& owner_;
  GLuint vs_[kVariants] = {};
  GLuint fs_[kVariants] = {};
  int failed_[kVariants] = {};
  GLuint layouts_[kLayouts] = {};
  GLuint attached_[kLayouts] = {};
  int attachedStride_[kLayouts] = {};
  GLuint samplersSet_[64] = {};
  int samplersSetCount_ = 0;
  const char* const* samplerNames_ = nullptr;
  int samplerCount_ = 0;
  int premultiplied_ = 0;
};

}  // namespace DaDor
