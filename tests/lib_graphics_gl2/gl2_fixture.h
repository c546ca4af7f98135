// What the GL 2.1 back end's tests stand on: the GL back ends' fixtures
// (tests/support/gl_backend_fixture.h; Mesa held to GL 2.1, as CTest sets
// it) with the back end alone (Gl2DeviceTest) or the whole library started
// on it (Gl2LibraryTest), and the read-back of a target's dots
// (tests/support/mapped_dots.h).
#pragma once
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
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
#include "lib/graphics/backends/gl2/gl2_api.h"
#include "lib/graphics/backends/gl2/gl2_backend.h"
#include "lib/graphics/draw_state.h"
#include "lib/graphics/graph.h"
#include "lib/graphics/graph_load.h"
#include "lib/graphics/graphics_init.h"
#include "lib/graphics/present.h"
#include "lib/graphics/screen_mode.h"
#include "lib/graphics/vertical_blank.h"
#include "lib/image/base_image.h"
#include "platform/gpu.h"
#include "platform/text.h"
#include "platform/window.h"
#include "tests/lib_base/library_fixture.h"
#include "tests/support/gl_backend_fixture.h"
#include "tests/support/gl_object_reads.h"
#include "tests/support/gl_test_env.h"
#include "tests/support/mapped_dots.h"

namespace zorbe_test {

struct Gl2Traits {
  static constexpr const char* kName = "gl2";
  static constexpr platform::GlProfile kProfile = platform::GlProfile::Compat21;
  static DaDor::GraphicsBackend* Create() { return DaDor::Gl2Backend_Create(); }
  static void Destroy(DaDor::GraphicsBackend* b) { DaDor::Gl2Backend_Destroy(b); }
  static int Register() { return DaDor::Gl2Backend_Register(); }
  // Whether the screen is drawn straight into the window now.
  static bool DrawsIntoWindow() { return DaDor::Gl2Backend_DrawsIntoWindow(); }
  static void ResetLedger(bool counts) {
    DaDor::Gl2Api_ClearFailures();
    DaDor::Gl2Api_SetRecording(false);
    DaDor::Gl2Api_ClearRecorded();
    if (counts) DaDor::Gl2Api_ResetCounts();
  }
  // The GL objects the call layer holds, and those a program is made of.
  static int LiveObjects() { return DaDor::Gl2Api_TotalCount(); }
  static int ProgramObjects() { return DaDor::Gl2Api_Count(DaDor::Gl2Kind::Program); }
  // A model program in the back end's GLSL.
  static constexpr const char* kModelVertex = "#version 120\nvoid main() { gl_Position = vec4(0.0); }\n";
  static constexpr const char* kModelFragment = "#version 120\nvoid main() { gl_FragColor = vec4(1.0); }\n";
  // The GL errors the call layer reported, and the last of them.
  static int ErrorCount() { return DaDor::Gl2Api_ErrorCount(); }
  static std::string LastError() { return DaDor::Gl2Api_LastError(); }
  // The lines it logged for them (one for an error repeated every frame).
  static int ErrorLines() { return DaDor::Gl2Api_ErrorLines(); }
  static void ResetErrors() { DaDor::Gl2Api_ResetErrors(); }
  // The vertical-blank source lives beside the device.
  static void ResetDevices() { DaDor::DDraw_ResetForTest(); }
  // The draws' own scissor from now on (null: none), in a graph target's
  // dots (its rows lie from the top in GL's too), as a model draw's area.
  static void SetDrawScissor(const DaDor::GraphRect* rect) {
    if (!rect) {
      DaDor::Gl2Backend_Api()->Scissor(false, 0, 0, 0, 0);
      return;
    }
    DaDor::Gl2Backend_Api()->Scissor(true, rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top);
  }
  static void Record(bool on) {
    DaDor::Gl2Api_ClearRecorded();
    DaDor::Gl2Api_SetRecording(on);
  }
  static int DrawCalls() { return DaDor::Gl2Api_RecordedCount("glDrawArrays"); }
  // Calls of the call layer the thread cases make (gpu_device_cases.h): a
  // state call and how many of them reached GL, a query (-1 when refused),
  // a fragment shader made and released (0 / -1).
  static void StateCall() { DaDor::Gl2Backend_Api()->Viewport(0, 0, 1, 1); }
  static int StateCalls() { return DaDor::Gl2Api_RecordedCount("glViewport"); }
  static int AskMaxTextureSize() {
    const int size = DaDor::Gl2Backend_Api()->GetInteger(GL_MAX_TEXTURE_SIZE);
    return size > 0 ? size : -1;
  }
  static int MakeShader(GLuint* out, int onWorker = 0) {
    return DaDor::Gl2Backend_Api()->CreateShader(DaDor::Gl2Kind::FragmentShader, kModelFragment, out, onWorker);
  }
  static int ReleaseShader(GLuint shader, int onWorker) {
    return DaDor::Gl2Backend_Api()->ReleaseShader(DaDor::Gl2Kind::FragmentShader, shader, onWorker);
  }
  // The volume (asked for), the volume textures alive, and a failure of
  // the next one's creation made or taken away.
  static const void* Volume() { return DaDor::Gl2Backend_MaxBrightnessVolume(); }
  static int VolumeTextures() { return DaDor::Gl2Api_Count(DaDor::Gl2Kind::Texture3D); }
  static void FailVolume(bool on) {
    if (on)
      DaDor::Gl2Api_FailCreation(DaDor::Gl2Kind::Texture3D, 0);
    else
      DaDor::Gl2Api_ClearFailures();
  }
  // The maximum-brightness volume as the device holds it (made on this
  // ask): its side, and its texels in *rgba; -1 without one.
  static int ReadVolume(std::vector<uint8_t>* rgba) {
    const DaDor::Gl2Texture* v = DaDor::Gl2Backend_MaxBrightnessVolume();
    if (!v || !ReadGlVolume(v->name, v->width, rgba)) return -1;
    return v->width;
  }
  // The depth bits of a drawable graph's own depth buffer (0: none), and
  // the most a graph that asks for 32 gets (GL 2.1 need not render 32: 24
  // where the device does not).
  static int DepthBits(int graph) {
    const DaDor::Gl2Texture* t = DaDor::Gl2Backend_GraphTexture(graph);
    return t && t->depthBuffer ? GlRenderbufferDepthBits(t->depthBuffer) : 0;
  }
  static int DeepestDepthBits() { return DaDor::Gl2Backend_Api()->AcceptsFormat(GL_DEPTH_COMPONENT32, true) ? 32 : 24; }
};

class Gl2DeviceTest : public GlDeviceTest<Gl2Traits> {};
class Gl2LibraryTest : public GlLibraryTest<Gl2Traits> {
 protected:
  // The background colour outlives the library: every test starts from
  // none set (black), whatever the one before cleared with.
  void SetUp() override {
    GlLibraryTest<Gl2Traits>::SetUp();
    DaDor::DrawStateRecord.backgroundR = DaDor::DrawStateRecord.backgroundG = DaDor::DrawStateRecord.backgroundB = 0;
    DaDor::DrawStateRecord.backgroundSet = 0;
  }
};

}  // namespace zorbe_test
