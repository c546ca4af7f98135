// The GL-call check on small trees made here: each case writes a few sources
// into a fresh tree and runs tools/check-gl-calls over it.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/check_tree.h"

namespace {

using GlCheck = zorbe_test::CheckRun;

// Lays the given files out as a tree, runs the check program named by the build's macro over it,
// and returns its exit status with its output. The paths count as much as the texts, since the
// check judges a source by where it lies.
GlCheck CheckGlTree(const std::vector<std::pair<std::string, std::string>>& files) {
  return zorbe_test::RunCheckOnTree(ZORBE_CHECK_GL_CALLS, "glcalls", files);
}

// One small tree and the verdict expected for it. Each pair in files is a path inside the tree and
// the text of that file; a case may need several, such as a header that declares what a source
// uses.
struct GlCase {
  const char* what;
  std::vector<std::pair<std::string, std::string>> files;
  // It may be any piece of the output, so a case can name the path, the position and the call, or
  // just the call where the rest does not matter.
  const char* fault;  // a part of the fault line; null: the tree passes
};

// Runs the check over each case's tree: it passes, or fails naming the fault.
void ExpectGlCases(const std::vector<GlCase>& cases) {
  // The expectations below do not stop the function, so one failing case does not keep the later
  // ones from running.
  for (const GlCase& c : cases) {
    // All cases fail at the same few statements; the trace puts the case's description into the
    // message, which tells them apart.
    SCOPED_TRACE(c.what);
    const GlCheck r = CheckGlTree(c.files);
    // A tree without a fault must end with status 0. The loop moves on here because a null pointer
    // may not be passed to the search below.
    if (!c.fault) {
      EXPECT_EQ(r.status, 0) << r.output;
      continue;
    }
    // Exactly 1, not just any failure: a check that ends with some other status has not reported a
    // fault in the tree.
    EXPECT_EQ(r.status, 1) << r.output;
    // The status alone could come from a different fault, so the expected text must be found as
    // well; the whole output is shown when it is not.
    EXPECT_NE(r.output.find(c.fault), std::string::npos) << r.output;
  }
}

// Pins down which sources may call GL, epoxy, GLX or EGL directly, and what counts as a call at
// all.
TEST(CheckGlCalls, OnlyTheCallLayersCallGl) {
  // The path decides: gl3_api.cpp may call glUseProgram, while gl3_state.cpp in the same folder
  // may not. A fault gives the line of the call, so the state cache's call after the first line
  // break is reported at 2. The harder passing cases are a comment and a raw string that run over
  // a line break, a member call such as x.glFinish, and the program's own gl... functions, known
  // by their declarations. "return glGetError();" in a header resembles a declaration but must
  // still be reported.
  const std::vector<GlCase> cases = {
      {"the call layers and the platform's GL context call GL",
       {{"lib/graphics/backends/gl3/gl3_api.cpp", "void F() { glUseProgram(0); }\n"},
        {"lib/graphics/backends/gl2/gl2_api3d.cpp", "void F() { glDrawArrays(GL_TRIANGLES, 0, 3); }\n"},
        {"platform/sdl/gpu_sdl.cpp", "int V() { return epoxy_gl_version(); }\n"},
        {"platform/sdl/gl_buffer_age.cpp", "void A() { glXQueryDrawable(d, w, 0, &a); }\n"}},
       nullptr},
      {"a back end's state cache calls GL",
       {{"lib/graphics/backends/gl3/gl3_state.cpp", "void F() {\n  glUseProgram(program);\n}\n"}},
       "lib/graphics/backends/gl3/gl3_state.cpp:2: calls glUseProgram"},
      {"a back end asks epoxy",
       {{"lib/graphics/backends/gl3/gl3_backend.cpp", "bool s = epoxy_has_gl_extension(\"GL_X\");\n"}},
       "gl3_backend.cpp:1: calls epoxy_has_gl_extension"},
      {"a call after another call on one line",
       {{"lib/model/model_gl2.cpp", "void F() { if (Ready()) glEnable(GL_BLEND); }\n"}},
       "lib/model/model_gl2.cpp:1: calls glEnable"},
      {"the engine calls EGL", {{"engine/frame.cpp", "void F() { eglSwapBuffers(d, s); }\n"}}, "calls eglSwapBuffers"},
      {"comments, strings and GL constants are no calls",
       {{"lib/graphics/backends/gl3/gl3_filters.cpp",
         "// glUseProgram(0) is the layer's\n/* glClear(\n   GL_COLOR_BUFFER_BIT) */\n"
         "const char* k = \"glGetString(\";\nconst char* r = R\"(glFlush();\n)\";\nint n = GL_MAX_TEXTURE_SIZE;\n"
         "void F() { Gl3Api_UseProgram(0); x.glFinish(); }\n"}},
       nullptr},
      {"the program's own functions named gl... are no GL calls",
       {{"platform/sdl/x11_error_trap.h", "const std::string& glWindowRefusal();\n"},
        {"platform/sdl/gl_window_keep.h", "bool glWindowRetire(SDL_Window* window);\n"},
        {"platform/sdl/window_sdl.cpp", "void F() { if (!glWindowRetire(w)) Log(glWindowRefusal()); }\n"}},
       nullptr},
      {"a call in a header's inline function is no declaration",
       {{"lib/graphics/backends/gl3/gl3_formats.h", "inline int F() {\n  return glGetError();\n}\n"}},
       "lib/graphics/backends/gl3/gl3_formats.h:2: calls glGetError"},
      {"tests and tools look at what was drawn",
       {{"tests/lib_graphics_gl3/read_test.cpp", "void F() { glReadPixels(0, 0, 1, 1, f, t, p); }\n"},
        {"tools/gl_probe.cpp", "void F() { glGetString(GL_RENDERER); }\n"}},
       nullptr},
  };
  // A null fault among these cases marks a tree that has to pass, so a check that reports too much
  // fails here just as one that reports too little.
  ExpectGlCases(cases);
}

// The back ends' call layers open every entry point that reaches GL with
// the context-thread gate, so that nothing reaches GL off the context's
// thread whichever entry a caller takes.
TEST(CheckGlCalls, EveryEntryPointOfACallLayerThatReachesGlOpensWithTheThreadGate) {
  // Most cases put their source at this path, because the gate rule holds for call layers only:
  // the ungated Gl3Api_Like under platform/sdl passes.
  const std::string layer = "lib/graphics/backends/gl3/gl3_api.cpp";
  // A call layer's class as its header declares it: the public members are
  // entry points, the private ones file-local helpers.
  const char* const kLayerClass =
      "class Gl3Api {\n public:\n  Gl3Api();\n  void Use(GLuint p);\n  GLuint Program() const { return program_; }\n"
      "\n private:\n  class Keep;\n  void Send(GLuint p);\n  GLuint program_ = 0;\n};\n";
  // Four openings are accepted: an early return on OnContextThread, work posted through
  // RunOnContextThread, a hand-over to an entry point that is itself gated, and TakeContextThread.
  // The gate must be the first statement, so Gl2Api_Read fails for testing x before it. A fault
  // gives the line of the entry point, not of the GL call: Gl3Api_Flush is reported at 1 though
  // glFlush stands on 2, and Gl3Api_Viewport at 9 though the constructor of its local Keep makes
  // the call on 4.
  const std::vector<GlCase> cases = {
      {"gated entry points, a posted one, one that hands over, and the one that takes the thread",
       {{layer,
         "namespace DaDor {\nnamespace {\nvoid Bind(GLuint t) { glBindTexture(GL_TEXTURE_2D, t); }\n}  // namespace\n"
         "void Gl3Api_Bind(GLuint t) {\n  if (!OnContextThread(__func__)) return;\n  Bind(t);\n}\n"
         "int Gl3Api_Release(GLuint b, int onWorker) {\n  return Ledger().RunOnContextThread(__func__, onWorker, [&] "
         "{\n"
         "    glDeleteBuffers(1, &b);\n    return 0;\n  });\n}\n"
         "int Gl3Api_Again(GLuint b) { return Gl3Api_Release(b, 0); }\n"
         "void Gl3Api_Watch() {\n  if (!Ledger().TakeContextThread()) return;\n  glEnable(GL_DEBUG_OUTPUT);\n}\n"
         "int Gl3Api_Count(int kind) { return Ledger().Count(kind); }\n}  // namespace DaDor\n"},
        {"lib/graphics/backends/gl2/gl2_api3d.cpp",
         "void Gl2Api3D_Fog(bool on) {\n  if (!Gl2Api_OnContextThread(__func__)) return;\n  glEnable(GL_FOG);\n}\n"}},
       nullptr},
      {"an entry point calls GL before any gate",
       {{layer, "void Gl3Api_Flush() {\n  glFlush();\n}\n"}},
       "gl3_api.cpp:1: Gl3Api_Flush reaches GL without the context-thread gate"},
      {"an entry point reaches GL through a file-local helper",
       {{layer,
         "namespace {\nclass Keep {\n public:\n  Keep() { glGetIntegerv(GL_VIEWPORT, v); }\n  GLint v[4];\n};\n}\n"
         "\nvoid Gl3Api_Viewport(int w) {\n  Keep keep;\n  Note(\"Viewport\");\n}\n"}},
       "gl3_api.cpp:9: Gl3Api_Viewport reaches GL without"},
      {"the gate after the first statement",
       {{"lib/graphics/backends/gl2/gl2_api.cpp",
         "int Gl2Api_Read(int x) {\n  if (x < 0) return -1;\n  if (!Gl2Api_OnContextThread(__func__)) return -1;\n"
         "  glReadPixels(x, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);\n  return 0;\n}\n"}},
       "gl2_api.cpp:1: Gl2Api_Read reaches GL without"},
      {"a hand-over to a function that is not gated",
       {{layer,
         "namespace {\nint Make() { return glIsEnabled(GL_BLEND); }\n}\nint Gl3Api_Make() { return Make(); }\n"}},
       "Gl3Api_Make reaches GL without"},
      {"entry points without GL and other sources need no gate",
       {{layer, "int Gl3Api_Total() { return Ledger().Total(); }\n"},
        {"platform/sdl/gpu_sdl.cpp", "int Gl3Api_Like() { return epoxy_gl_version(); }\n"}},
       nullptr},
      {"the call layer's class: public members gated, its private helpers and record need none",
       {{"lib/graphics/backends/gl3/gl3_api.h", kLayerClass},
        {layer,
         "namespace DaDor {\nGl3Api::Gl3Api() {\n  if (!Ledger().TakeContextThread()) return;\n  Send(0);\n}\n"
         "void Gl3Api::Send(GLuint p) {\n  glUseProgram(p);\n  program_ = p;\n}\n"
         "void Gl3Api::Use(GLuint p) {\n  if (!OnContextThread(__func__)) return;\n  Send(p);\n}\n"
         "class Gl3Api::Keep {\n public:\n  explicit Keep(Gl3Api& gl) { glGetIntegerv(GL_VIEWPORT, v); }\n"
         "  GLint v[4];\n};\n}  // namespace DaDor\n"}},
       nullptr},
      {"a public member reaches GL through a private helper without the gate",
       {{"lib/graphics/backends/gl3/gl3_api.h", kLayerClass},
        {layer, "void Gl3Api::Use(GLuint p) {\n  Send(p);\n}\nvoid Gl3Api::Send(GLuint p) { glUseProgram(p); }\n"}},
       "gl3_api.cpp:1: Gl3Api::Use reaches GL without the context-thread gate"},
      {"a public member of the GL 2.1 layer's class that hands over to an ungated one",
       {{"lib/graphics/backends/gl2/gl2_api.h", "class Gl2Api {\n public:\n  int A();\n  int B();\n};\n"},
        {"lib/graphics/backends/gl2/gl2_api.cpp",
         "int Gl2Api::A() { return B(); }\nint Gl2Api::B() {\n  glFlush();\n  return 0;\n}\n"}},
       "Gl2Api::A reaches GL without"},
  };
  // In the class cases the header has to be in the tree, as only it tells public members from
  // private ones: Send may go without a gate, but Use, which calls it, may not.
  ExpectGlCases(cases);
}

}  // namespace
