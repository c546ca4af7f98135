// What the program's own shaders and constant buffers do on the GL 3.3
// device: Shader handles set as the draws' programs through the state
// cache, a ShaderConstantBuffer handle's device buffer read by them, and a
// loader worker's flush of the 2D batch.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "lib/base/async_load.h"
#include "lib/base/handle.h"
#include "lib/graphics/backends/gl3/gl3_constants.h"
#include "lib/graphics/backends/gl3/gl3_state.h"
#include "lib/graphics/device.h"
#include "lib/graphics/draw2d.h"
#include "lib/graphics/draw_state.h"
#include "lib/graphics/graph_load.h"
#include "lib/graphics/shader.h"
#include "tests/lib_graphics_gl3/gl3_fixture.h"

namespace zorbe_test {
namespace {

using namespace DaDor;

constexpr char kUserVertex[] =
    "#version 330 core\nin vec3 aPosition;\nvoid main() { gl_Position = vec4(aPosition.xy, 0.0, 1.0); }\n";
constexpr char kUserFragment[] =
    "#version 330 core\nlayout(std140) uniform UserBlock { vec4 uColour; };\nout vec4 colour;\n"
    "void main() { colour = uColour; }\n";

int MakeShader(int kind, const char* code) {
  return Shader_CreateFromMemory(kind, code, static_cast<int>(std::strlen(code)), 0, 0, 0);
}

// Shader handles become the draws' vertex and fragment shaders (as user
// shaders, which mark the settings changed), each only of its own stage and
// while it lives; the fragment shader reads a constant buffer of the
// program's own, made for a ShaderConstantBuffer handle: what is written
// into the buffer and uploaded is what the draw shows, and the buffer goes
// with its handle.
TEST_F(Gl3LibraryTest, UserShadersFromHandlesDrawWithTheirOwnConstantBuffer) {
  Start(64, 64);
  const int vertex = MakeShader(1, kUserVertex);
  const int fragment = MakeShader(0, kUserFragment);
  ASSERT_GE(vertex, 0);
  ASSERT_GE(fragment, 0);
  const int target = GraphHandle_CreateRenderTarget(64, 64, 0);
  ASSERT_GE(target, 0);
  ASSERT_EQ(DrawState_SetTarget(target), 0);
  Gl3StateCache& state = Gl3Backend_StateCache();

  EXPECT_EQ(state.SetVertexShaderFromHandle(fragment), -1) << "a fragment shader is no vertex shader";
  EXPECT_EQ(state.SetFragmentShaderFromHandle(vertex), -1) << "nor the other way";
  EXPECT_EQ(state.SetFragmentShaderFromHandle(target), -1) << "a graph is no shader";
  EXPECT_EQ(state.SetFragmentShaderFromHandle(-1), -1);
  state.ClearSettingsChanged();
  ASSERT_EQ(state.SetVertexShaderFromHandle(vertex), 0);
  ASSERT_EQ(state.SetFragmentShaderFromHandle(fragment), 0);
  EXPECT_EQ(state.VertexShaderByBackend(), 0);
  EXPECT_EQ(state.FragmentShaderByBackend(), 0);
  EXPECT_EQ(state.SettingsChanged(), 1);

  // The constant buffer: whole 16-byte rows, one a handle.
  const int constants = Handle_Add(kHandleTypeShaderConstantBuffer, 0, -1);
  ASSERT_GE(constants, 0);
  auto* record = Handle_GetEntryAs<ShaderConstBufferRecord>(constants);
  const int buffers = Gl3Api_Count(Gl3Kind::Buffer);
  EXPECT_EQ(Gl3Backend_CreateShaderConstBuffer(record, 100), -1);
  ASSERT_EQ(Gl3Backend_CreateShaderConstBuffer(record, 16), 0);
  EXPECT_EQ(Gl3Backend_CreateShaderConstBuffer(record, 16), -1) << "one a handle";
  EXPECT_EQ(Gl3Api_Count(Gl3Kind::Buffer), buffers + 1);
  Gl3UniformBuffer* user = Gl3Backend_ShaderConstBuffer(record);
  ASSERT_NE(user, nullptr);
  const float green[4] = {0.0f, 1.0f, 0.0f, 1.0f};
  Gl3UniformBuffer_Write(user, 0, green, sizeof green);
  Gl3UniformBuffer_Upload(*Gl3Backend_Api(), user);
  ASSERT_EQ(state.SetFragmentUniformRecords(4, 1, &user), 0);

  // One triangle over the whole target with the program of the two.
  const GLuint program = state.CurrentProgram();
  ASSERT_NE(program, 0u);
  Gl3Backend_Api()->BindUniformBlock(program, "UserBlock", kGl3FragmentBindingBase + 4);
  const float corners[9] = {-1, -1, 0, 3, -1, 0, -1, 3, 0};
  GLuint vertices = 0, layout = 0;
  const Gl3VertexAttribute position{0, 3, GL_FLOAT, GL_FALSE, 0};
  ASSERT_EQ(Gl3Backend_Api()->CreateBuffer(GL_ARRAY_BUFFER, sizeof corners, corners, GL_STATIC_DRAW, &vertices), 0);
  ASSERT_EQ(Gl3Backend_Api()->CreateVertexArray(&position, 1, &layout), 0);
  Gl3Backend_Api()->AttachVertexBuffer(layout, vertices, 12, &position, 1);
  state.SetVertexArray(layout);
  state.SetVertexBuffer(vertices, 12);
  ASSERT_EQ(state.ApplyPending(), 0);
  GLint previous = 0;
  Gl3Backend_Api()->GetInteger(GL_CURRENT_PROGRAM, &previous);
  Gl3Backend_Api()->UseProgram(program);
  Gl3Backend_Api()->Draw(GL_TRIANGLES, 0, 3);
  Gl3Backend_Api()->UseProgram(static_cast<GLuint>(previous));
  // The 2D draws take the back end's own shaders again.
  state.SetVertexShader(0, 1);
  state.SetFragmentShader(0, 1);
  state.SetVertexArray(0);
  const std::vector<uint32_t> dots = Dots(target, {0, 0, 64, 64});
  ASSERT_EQ(dots.size(), 64u * 64u);
  EXPECT_EQ(dots[0], 0x00FF00u);
  EXPECT_EQ(dots[63 * 64 + 63], 0x00FF00u);
  Gl3Backend_Api()->ReleaseVertexArray(layout);
  Gl3Backend_Api()->ReleaseBuffer(vertices);

  // The buffer goes with its handle (its binding first); a handle that
  // went is no shader any more.
  const int bindings = Gl3Api_RecordedCount("BindUniformBuffer");
  Gl3Api_SetRecording(true);
  ASSERT_EQ(Handle_Delete(constants), 0);
  Gl3Api_SetRecording(false);
  EXPECT_EQ(Gl3Api_Count(Gl3Kind::Buffer), buffers);
  EXPECT_GT(Gl3Api_RecordedCount("BindUniformBuffer"), bindings) << "its binding was let go";
  ASSERT_EQ(Handle_Delete(fragment), 0);
  EXPECT_EQ(state.SetFragmentShaderFromHandle(fragment), -1);
  Handle_Delete(vertex);
  // Drawing goes on with the back end's shaders.
  ASSERT_EQ(DrawState_SetTarget(kScreenBack), 0);
  Draw2D_BoxFilled(0, 0, 8, 8, 0x3366CC);
  EXPECT_EQ(Dots(-1, {2, 2, 3, 3})[0], 0x3366CCu);
}

// A constant buffer made for a handle does not outlive its device: the
// device's end lets it go and the handle keeps none.
TEST_F(Gl3LibraryTest, AHandlesConstantBufferGoesWithTheDevice) {
  Start(64, 64);
  const int constants = Handle_Add(kHandleTypeShaderConstantBuffer, 0, -1);
  ASSERT_GE(constants, 0);
  auto* record = Handle_GetEntryAs<ShaderConstBufferRecord>(constants);
  ASSERT_EQ(Gl3Backend_CreateShaderConstBuffer(record, 32), 0);
  const GraphicsBackendParts parts = GraphicsDevice_GetBackendParts(DeviceSlot::Primary);
  ASSERT_EQ(parts.device->EndDevice(), 0);
  EXPECT_EQ(Gl3Backend_ShaderConstBuffer(record), nullptr);
  EXPECT_EQ(Gl3Api_TotalCount(), 0);
  EXPECT_EQ(Handle_Delete(constants), 0);
}

// A loader worker's flush of the 2D batch is carried out on the main
// thread, where the context is (GL is never called from the worker).
struct Gl3WorkerFlush {
  std::atomic<int> result{2};  // 2 until the worker is through
};

int FlushOnWorker(ASyncLoadJob* job) {
  Gl3WorkerFlush* w = nullptr;
  std::memcpy(&w, job->param(), sizeof w);
  w->result.store(GraphicsDevice_FlushBatch(1));
  return 0;
}

TEST_F(Gl3LibraryTest, ALoaderWorkersFlushIsCarriedOutOnTheMainThread) {
  Start(64, 64);
  Screen_SetClearColor(0, 0, 0);
  Screen_Clear();
  Gl3Api_ClearRecorded();
  Gl3Api_SetRecording(true);
  Draw2D_BoxFilled(0, 0, 16, 16, 0xFF0000);
  EXPECT_EQ(Gl3Api_RecordedCount("DrawArrays"), 0) << "queued";
  Gl3WorkerFlush flush;
  Gl3WorkerFlush* param = &flush;
  ASyncLoadJob* job = ASyncLoad_AllocJob(sizeof param);
  ASSERT_NE(job, nullptr);
  job->process = FlushOnWorker;
  std::memcpy(job->param(), &param, sizeof param);
  ASSERT_EQ(ASyncLoad_AddJob(job), 0);
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (flush.result.load() == 2 && std::chrono::steady_clock::now() < until) {
    ASyncLoad_ProcessMainThreadRequests();
    std::this_thread::yield();
  }
  EXPECT_EQ(flush.result.load(), 0);
  EXPECT_EQ(Gl3Api_RecordedCount("DrawArrays"), 1) << "the queued box was drawn";
  Gl3Api_SetRecording(false);
  EXPECT_EQ(Dots(-1, {4, 4, 5, 5})[0], 0xFF0000u);
}

}  // namespace
}  // namespace zorbe_test

namespace zorbe_test {
namespace {

// A device made again for a reset gives every Shader handle its shader
// again, from the code the handle keeps.
TEST_F(Gl3LibraryTest, AResetGivesShaderHandlesTheirShadersAgain) {
  Start(64, 64);
  const int fragment = MakeShader(0, kUserFragment);
  ASSERT_GE(fragment, 0);
  ASSERT_EQ(GraphicsDevice_ResetDevice(0, -1, -1, -1, -1), 0);
  Gl3StateCache& state = Gl3Backend_StateCache();
  ASSERT_EQ(state.SetFragmentShaderFromHandle(fragment), 0);
  EXPECT_NE(state.FragmentShader(), 0u);
  state.SetFragmentShader(0, 1);
  Handle_Delete(fragment);
}

}  // namespace
}  // namespace zorbe_test
