// The GL 2.1 back end's model path (Model3DBackend). Every group the model
// module draws comes one of two ways: from the model's vertex buffers with
// the GLSL 1.20 model programs, or from the processor's vertices through
// the fixed-function pipeline (lights, material, texture stages, fog and
// matrices of GL 2.1's compatibility profile), a stage of its own scaling
// by the factor alpha as the programs do at their end.
//
// The 3D state a draw needs is the state cache's: depth, fill, cull and
// material go into it and GL is set from what it holds. The programs'
// constants are the shader-constant cache's registers (ModelRegister): the
// library's set as the state cache wrote it, and what the model path writes
// itself (its matrices and premultiplied switch in set 0, the rest in set
// 2, the two sets in use while a model draws). The cache keeps only its
// device copy during the draw; each program is sent the registers of that
// copy that differ from what it holds (gl2_program_registers.h).
#pragma once
#include <functional>

#include "lib/graphics/backend_model3d.h"
#include "lib/graphics/backends/gl2/gl2_api.h"
#include "lib/graphics/backends/gl2/gl2_backend.h"
#include "lib/graphics/backends/gl2/gl2_program_registers.h"

namespace DaDor {

// The blend-table row (GpuBlend_Row) of a material blend mode, and of the
// outline pass; -1 leaves the blend as it is.
int Gl2Model3D_BlendRow(int mode, int premultiplied);
int Gl2Model3D_OutlineBlendRow(int mode);

class Gl2Model3D final : public Model3DBackend {
 public:
  // `hasContext`: whether the owner's GL context lives (the programs are
  // released only then; else they die with it).
  explicit Gl2Model3D(std::function<bool()> hasContext);
  ~Gl2Model3D() override;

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
  int UseProgram(int32_t variant) override;
  const char* NumberedCode(int32_t number) override;

 private:
  struct State;
  State& S() { return *state_; }
  void Wrap(GLuint unit, const Gl2Texture* texture, int addressU, int addressV);
  void Anisotropy(GLuint unit, const Gl2Texture* texture, int filterMode);
  void Bind(GLuint unit, const Gl2Texture* texture, bool linear);
  void ForgetBindings();
  void BindProgramTextures(bool outline);
  void WriteModelRegisters();
  void SetViewRegisters(bool identity);
  void SendRegisters(int variant, int matrices);
  void UseNoProgram();
  void FixedLights(const MaterialParams& material, bool vertexDiffuse);
  void LoadMatrices(const Model3DProcessorDraw& draw);
  GLuint FixedTextures(const Model3DProcessorDraw& draw);
  std::function<bool()> hasContext_;
  State* state_;
};

}  // namespace DaDor
