// What the GL 3.3 back end's tests stand on: the GL back ends' fixtures
// (tests/support/gl_backend_fixture.h; Xvfb for the window read-back) with
// the back end alone (Gl3DeviceTest) or the whole library started on it
// (Gl3LibraryTest).
#pragma once
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "lib/base/library.h"
#include "lib/base/log.h"
#include "lib/base/pump.h"
#include "lib/base/window_internal.h"
#include "lib/graphics/backend.h"
#include "lib/graphics/backend_registry.h"
#include "lib/graphics/backends/gl3/gl3_api.h"
#include "lib/graphics/backends/gl3/gl3_backend.h"
#include "lib/graphics/backends/gl3/gl3_pieces.h"
#include "lib/graphics/graphics_init.h"
#include "lib/graphics/present.h"
#include "lib/graphics/screen_mode.h"
#include "lib/image/base_image.h"
#include "platform/gpu.h"
#include "platform/window.h"
#include "tests/lib_base/library_fixture.h"
#include "tests/support/drawable_graph.h"
#include "tests/support/gl_backend_fixture.h"
#include "tests/support/gl_object_reads.h"
#include "tests/support/gl_test_env.h"
#include "tests/support/mapped_dots.h"

namespace zorbe_test {

struct Gl3Traits {
  static constexpr const char* kName = "gl3";
  static constexpr platform::GlProfile kProfile = platform::GlProfile::Core33;
  static DaDor::GraphicsBackend* Create() { return DaDor::Gl3Backend_Create(); }
  static void Destroy(DaDor::GraphicsBackend* b) { DaDor::Gl3Backend_Destroy(b); }
  static int Register() { return DaDor::Gl3Backend_Register(); }
  // Whether the screen is drawn straight into the window now.
  static bool DrawsIntoWindow() { return DaDor::Gl3Backend_DrawsIntoWindow(); }
  static void ResetLedger(bool counts) {
    DaDor::Gl3Api_ClearFailures();
    DaDor::Gl3Api_SetRecording(false);
    DaDor::Gl3Api_ClearRecorded();
    if (counts) DaDor::Gl3Api_ResetCounts();
  }
  // The GL objects the call layer holds, and those a program is made of.
  static int LiveObjects() { return DaDor::Gl3Api_TotalCount(); }
  static int ProgramObjects() {
    return DaDor::Gl3Api_Count(DaDor::Gl3Kind::VertexShader) + DaDor::Gl3Api_Count(DaDor::Gl3Kind::FragmentShader);
  }
  // A model program in the back end's GLSL.
  static constexpr const char* kModelVertex = "#version 330 core\nvoid main() { gl_Position = vec4(0.0); }\n";
  static constexpr const char* kModelFragment =
      "#version 330 core\nout vec4 colour;\nvoid main() { colour = vec4(1.0); }\n";
  // The GL errors the call layer reported, and the last of them.
  static int ErrorCount() { return DaDor::Gl3Api_ErrorCount(); }
  static std::string LastError() { return DaDor::Gl3Api_LastError(); }
  // The lines it logged for them (one for an error repeated every frame).
  static int ErrorLines() { return DaDor::Gl3Api_ErrorLines(); }
  static void ResetErrors() { DaDor::Gl3Api_ResetErrors(); }
  static void ResetDevices() {}
  // The draws' own scissor from now on (null: none), in the target's dots.
  static void SetDrawScissor(const DaDor::GraphRect* rect) { DaDor::Gl3Backend_Api()->SetDrawScissor(rect); }
  static void Record(bool on) {
    DaDor::Gl3Api_ClearRecorded();
    DaDor::Gl3Api_SetRecording(on);
  }
  static int DrawCalls() { return DaDor::Gl3Api_RecordedCount("DrawArrays"); }
  // Calls of the call layer the thread cases make (gpu_device_cases.h): a
  // state call and how many of them reached GL, a query (-1 when refused),
  // a fragment shader made and released (0 / -1).
  static void StateCall() { DaDor::Gl3Backend_Api()->Viewport(0, 0, 1, 1); }
  static int StateCalls() { return DaDor::Gl3Api_RecordedCount("Viewport"); }
  static int AskMaxTextureSize() {
    GLint size = -1;
    DaDor::Gl3Backend_Api()->GetInteger(GL_MAX_TEXTURE_SIZE, &size);
    return size;
  }
  static int MakeShader(GLuint* out, int onWorker = 0) {
    return DaDor::Gl3Backend_Api()->CreateShader(DaDor::Gl3Kind::FragmentShader, kModelFragment, out, onWorker);
  }
  static int ReleaseShader(GLuint shader, int onWorker) {
    return DaDor::Gl3Backend_Api()->ReleaseShader(DaDor::Gl3Kind::FragmentShader, shader, onWorker);
  }
  // The volume (asked for), the volume textures alive, and a failure of
  // the next one's creation made or taken away.
  static const void* Volume() { return DaDor::Gl3Backend_MaxBrightnessVolume(); }
  static int VolumeTextures() { return DaDor::Gl3Api_Count(DaDor::Gl3Kind::Texture3D); }
  static void FailVolume(bool on) {
    if (on)
      DaDor::Gl3Api_FailCreation(DaDor::Gl3Kind::Texture3D, 0);
    else
      DaDor::Gl3Api_ClearFailures();
  }
  // The maximum-brightness volume as the device holds it (made on this
  // ask): its side, and its texels in *rgba; -1 without one.
  static int ReadVolume(std::vector<uint8_t>* rgba) {
    const DaDor::Gl3Image* v = DaDor::Gl3Backend_MaxBrightnessVolume();
    if (!v || !ReadGlVolume(v->texture->name, v->texture->width, rgba)) return -1;
    return v->texture->width;
  }
  // The depth bits of a drawable graph's own depth buffer (0: none), and
  // the most a graph that asks for 32 gets.
  static int DepthBits(int graph) {
    const DaDor::PieceObjects* o = DaDor::ObjectsOf(FirstPieceOf(graph));
    return o && o->depthTexture ? GlTextureDepthBits(o->depthTexture->name) : 0;
  }
  static int DeepestDepthBits() { return 32; }
};

// The GL back end alone on a window of its own.
class Gl3DeviceTest : public GlDeviceTest<Gl3Traits> {};
// The library started on the real window back end with the gl3 device.
class Gl3LibraryTest : public GlLibraryTest<Gl3Traits> {};

// 0x00RRGGBB of a rectangle of a graph (or the screen, -1), face `face`.
inline std::vector<uint32_t> Dots(int graph, const DaDor::GraphRect& r, int face = 0) {
  return MappedColours(graph, r, face);
}

}  // namespace zorbe_test
