// The GL window under X11 (run on a private Xvfb with Composite, which
// offers depth-32 visuals with alpha): the window the GL back ends draw into
// has a depth-24 visual while its GL framebuffer keeps alpha, so a
// compositing desktop never shows through it; and the fill that gives a
// window whose visual carries alpha all the same full alpha in every dot.
// clang-format off
#include "platform/gpu.h"
#include "platform/window.h"
#include "platform/sdl/gl_visual_x11.h"
#include "platform/sdl/gl_window_alpha.h"
#include <gtest/gtest.h>
#include <SDL.h>
#include <SDL_syswm.h>
#include <epoxy/gl.h>
#include <epoxy/glx.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
// clang-format on

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/gl_test_env.h"

namespace zorbe_test {
namespace {

class GlWindowVisualTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(platform::windowBackend().start()) << platform::windowBackend().startFailure();
    started_ = true;
  }
  void TearDown() override {
    // Pin Mesa's drivers while the context still holds them: once the window
    // closes they are unloaded, and what they keep for the whole process can
    // no longer be told apart by the leak check's suppressions.
    PinGlDrivers();
    context_.reset();
    if (started_) platform::windowBackend().stop();
  }

  void MakeGlWindow() {
    platform::WindowCreateInfo info;
    info.titleUtf8 = "visual";
    info.clientWidth = 64;
    info.clientHeight = 48;
    info.openGl = true;
    ASSERT_TRUE(platform::windowBackend().create(info));
  }

  SDL_Window* Window() { return static_cast<SDL_Window*>(platform::windowBackend().nativeHandle()); }

  // Every dot of the window as the X server holds it (alpha in the top
  // byte where the visual has one).
  static bool OnX11() {
    const char* driver = std::getenv("SDL_VIDEODRIVER");
    return driver && std::strcmp(driver, "x11") == 0;
  }

  std::vector<unsigned long> WindowPixels(int* depth) {
    std::vector<unsigned long> out;
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(Window(), &info)) return out;
    ::Display* display = info.info.x11.display;
    XSync(display, False);
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display, info.info.x11.window, &attributes)) return out;
    *depth = attributes.depth;
    XImage* image = XGetImage(display, info.info.x11.window, 0, 0, static_cast<unsigned>(attributes.width),
                              static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap);
    if (!image) return out;
    for (int y = 0; y < attributes.height; ++y)
      for (int x = 0; x < attributes.width; ++x) out.push_back(XGetPixel(image, x, y));
    XDestroyImage(image);
    return out;
  }

  static int AlphaBits(platform::GlProfile profile) {
    GLint alpha = 0;
    if (profile == platform::GlProfile::Compat21) {
      glGetIntegerv(GL_ALPHA_BITS, &alpha);
    } else {
      glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
      glGetFramebufferAttachmentParameteriv(GL_DRAW_FRAMEBUFFER, GL_BACK_LEFT, GL_FRAMEBUFFER_ATTACHMENT_ALPHA_SIZE,
                                            &alpha);
    }
    return alpha;
  }

  static bool OffersDeepGlVisual() {
    ::Display* display = XOpenDisplay(nullptr);
    if (!display) return false;
    int count = 0;
    bool deep = false;
    GLXFBConfig* configs = glXGetFBConfigs(display, DefaultScreen(display), &count);
    for (int i = 0; configs && i < count && !deep; ++i) {
      XVisualInfo* visual = glXGetVisualFromFBConfig(display, configs[i]);
      int alpha = 0;
      glXGetFBConfigAttrib(display, configs[i], GLX_ALPHA_SIZE, &alpha);
      deep = visual && visual->depth == 32 && alpha >= 8;
      if (visual) XFree(visual);
    }
    if (configs) XFree(configs);
    XCloseDisplay(display);
    return deep;
  }

  // The X visual of the configuration the current GLX context was made on.
  static unsigned long ContextVisual() {
    ::Display* display = glXGetCurrentDisplay();
    GLXContext context = glXGetCurrentContext();
    int id = 0, screen = 0, count = 0, visual = 0;
    if (!display || !context || glXQueryContext(display, context, GLX_FBCONFIG_ID, &id) != Success) return 0;
    glXQueryContext(display, context, GLX_SCREEN, &screen);
    const int attributes[] = {GLX_FBCONFIG_ID, id, None};
    GLXFBConfig* configs = glXChooseFBConfig(display, screen, attributes, &count);
    if (configs && count > 0) glXGetFBConfigAttrib(display, configs[0], GLX_VISUAL_ID, &visual);
    if (configs) XFree(configs);
    return static_cast<unsigned long>(visual);
  }

  unsigned long WindowVisual() {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    XWindowAttributes attributes;
    if (!SDL_GetWindowWMInfo(Window(), &info) ||
        !XGetWindowAttributes(info.info.x11.display, info.info.x11.window, &attributes))
      return 0;
    return XVisualIDFromVisual(attributes.visual);
  }

  bool started_ = false;
  std::unique_ptr<platform::GpuContext> context_;
};

TEST_F(GlWindowVisualTest, TheGlWindowHasADepth24VisualAndKeepsItsAlphaOnEachProfile) {
  if (!OnX11()) GTEST_SKIP() << "needs SDL's X11 driver (an Xvfb display)";
  // The display offers GL visuals with alpha too: a window could get one.
  EXPECT_TRUE(OffersDeepGlVisual()) << "the display offers no depth-32 GL visual (Xvfb without Composite?)";

  for (platform::GlProfile profile : {platform::GlProfile::Core33, platform::GlProfile::Compat21}) {
    SCOPED_TRACE(profile == platform::GlProfile::Core33 ? "GL 3.3" : "GL 2.1");
    MakeGlWindow();
    EXPECT_EQ(platform::x11WindowDepth(Window()), 24);
    std::string why;
    context_ = platform::gpuBackend().createContext(profile, &why);
    ASSERT_TRUE(context_) << why;
    EXPECT_GE(AlphaBits(profile), 8);
    EXPECT_EQ(ContextVisual(), WindowVisual());
    // The context draws into the window it was made for (a configuration
    // that does not fit the window's visual would end in an X error).
    glClearColor(0.2f, 0.4f, 0.6f, 0.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    ASSERT_TRUE(context_->swap());
    int depth = 0;
    const std::vector<unsigned long> pixels = WindowPixels(&depth);
    ASSERT_FALSE(pixels.empty());
    EXPECT_EQ(pixels[0] & 0xFFFFFF, 0x336699u);
    context_.reset();
    platform::windowBackend().destroy();
  }
}

// The fill a window whose visual carries alpha gets before each swap.
TEST_F(GlWindowVisualTest, TheOpaqueFillGivesFullAlphaAndLeavesTheStateAsItWas) {
  MakeGlWindow();
  std::string why;
  context_ = platform::gpuBackend().createContext(platform::GlProfile::Core33, &why);
  ASSERT_TRUE(context_) << why;
  if (AlphaBits(platform::GlProfile::Core33) < 8) GTEST_SKIP() << "the window's framebuffer has no alpha";
  glClearColor(0.2f, 0.4f, 0.6f, 0.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  // The state a back end may leave: an offscreen target bound, a scissor,
  // a partial mask.
  GLuint target = 0, colour = 0;
  glGenTextures(1, &colour);
  glBindTexture(GL_TEXTURE_2D, colour);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 4, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  glGenFramebuffers(1, &target);
  glBindFramebuffer(GL_FRAMEBUFFER, target);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, colour, 0);
  glEnable(GL_SCISSOR_TEST);
  glScissor(0, 0, 1, 1);
  glColorMask(GL_TRUE, GL_FALSE, GL_TRUE, GL_TRUE);
  glClearColor(0.5f, 0.5f, 0.5f, 0.25f);

  platform::glMakeWindowOpaque();

  GLint bound = 0;
  glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &bound);
  EXPECT_EQ(static_cast<GLuint>(bound), target);
  GLboolean mask[4];
  glGetBooleanv(GL_COLOR_WRITEMASK, mask);
  EXPECT_TRUE(mask[0] && !mask[1] && mask[2] && mask[3]);
  GLfloat clear[4];
  glGetFloatv(GL_COLOR_CLEAR_VALUE, clear);
  EXPECT_EQ(clear[3], 0.25f);
  EXPECT_TRUE(glIsEnabled(GL_SCISSOR_TEST));

  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  std::vector<unsigned char> dots(64 * 48 * 4);
  glReadPixels(0, 0, 64, 48, GL_RGBA, GL_UNSIGNED_BYTE, dots.data());
  size_t seeThrough = 0;
  for (size_t i = 0; i < dots.size(); i += 4) seeThrough += dots[i + 3] != 255;
  EXPECT_EQ(seeThrough, 0u);
  EXPECT_EQ(dots[0], 0x33);
  EXPECT_EQ(dots[1], 0x66);
  EXPECT_EQ(dots[2], 0x99);
  glDeleteFramebuffers(1, &target);
  glDeleteTextures(1, &colour);
}

}  // namespace
}  // namespace zorbe_test
