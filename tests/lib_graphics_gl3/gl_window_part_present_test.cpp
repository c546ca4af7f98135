// Part presents of the GL window under X11 (run on a private Xvfb, where
// Mesa's GLX offers the copy of a part of the back buffer): a part shows
// its dots and costs the X server no more than the driver's own copy asks
// of it, one round trip, and asks GLX nothing of the current context (its
// drawable was asked once and kept); a part of a window whose size changed behind the
// driver's back is refused without ending the program, and the parts after
// it show again; an X error of another request still reaches the handler
// that was there before. And the context's gate: off the thread that made
// it, nothing makes it current or shows a part of it, even where the driver
// would take the call.
// clang-format off
#include "platform/gpu.h"
#include "platform/window.h"
#include "platform/sdl/gl_back_buffer.h"
#include <gtest/gtest.h>
#include <SDL.h>
#include <SDL_syswm.h>
#include <epoxy/gl.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
// clang-format on

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "tests/support/gl_context_elsewhere.h"
#include "tests/support/gl_test_env.h"

namespace zorbe_test {
namespace {

// The X errors the test's own handler was given.
int g_partTestErrors = 0;
int CountPartTestError(Display*, XErrorEvent*) {
  ++g_partTestErrors;
  return 0;
}

class GlWindowPartPresentTest : public ::testing::TestWithParam<platform::GlProfile> {
 protected:
  void SetUp() override {
    const char* driver = std::getenv("SDL_VIDEODRIVER");
    if (!driver || std::strcmp(driver, "x11") != 0) GTEST_SKIP() << "needs SDL's X11 driver (an Xvfb display)";
    ASSERT_TRUE(platform::windowBackend().start()) << platform::windowBackend().startFailure();
    started_ = true;
    platform::WindowCreateInfo info;
    info.titleUtf8 = "parts";
    info.clientWidth = kWidth;
    info.clientHeight = kHeight;
    info.openGl = true;
    ASSERT_TRUE(platform::windowBackend().create(info));
    SDL_SysWMinfo wm;
    SDL_VERSION(&wm.version);
    ASSERT_TRUE(SDL_GetWindowWMInfo(Window(), &wm));
    display_ = wm.info.x11.display;
    xwindow_ = wm.info.x11.window;
    std::string why;
    context_ = platform::gpuBackend().createContext(GetParam(), &why);
    ASSERT_NE(context_, nullptr) << why;
    if (!context_->offersRegionPresent()) GTEST_SKIP() << "this GL offers no part present";
    SDL_ShowWindow(Window());
  }
  void TearDown() override {
    PinGlDrivers();
    context_.reset();
    if (started_) platform::windowBackend().stop();
  }

  SDL_Window* Window() { return static_cast<SDL_Window*>(platform::windowBackend().nativeHandle()); }

  // Fills the back buffer with one colour.
  static void Fill(float r, float g, float b) {
    glViewport(0, 0, 4096, 4096);
    glClearColor(r, g, b, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glFinish();
  }

  // The window's dot at (x, y) from the top left, as the X server holds it.
  unsigned long Dot(int x, int y) {
    XSync(display_, False);
    XImage* image = XGetImage(display_, xwindow_, x, y, 1, 1, AllPlanes, ZPixmap);
    if (!image) return ~0ul;
    const unsigned long dot = XGetPixel(image, 0, 0) & 0xFFFFFFul;
    XDestroyImage(image);
    return dot;
  }

  // The requests sent on SDL's connection while `step` runs (the connection
  // waited on first, so that nothing earlier is counted).
  template <typename Step>
  unsigned long RequestsOf(Step step) {
    XSync(display_, False);
    const unsigned long before = XNextRequest(display_);
    step();
    return XNextRequest(display_) - before;
  }

  static constexpr int kWidth = 64, kHeight = 48;
  bool started_ = false;
  Display* display_ = nullptr;
  ::Window xwindow_ = 0;
  std::unique_ptr<platform::GpuContext> context_;
};

TEST_P(GlWindowPartPresentTest, APartShowsItsDotsForNoMoreThanTheDriversCopy) {
  Fill(0.0f, 0.0f, 1.0f);
  ASSERT_TRUE(context_->swap());
  Fill(1.0f, 0.0f, 0.0f);
  // The driver's copy of a part, alone, then through the part present.
  const unsigned long copy = RequestsOf([] { EXPECT_TRUE(platform::glCopyBackRegionToWindow(0, 0, 8, 8)); });
  bool shown = false;
  const unsigned long asked = platform::glCurrentContextQueries();
  const unsigned long part = RequestsOf([&] { shown = context_->presentRegion(0, kHeight - 16, 16, 16); });
  EXPECT_TRUE(shown);
  // Nor does a frame's question of whether a swap keeps the picture.
  context_->swapKeepsPicture();
  EXPECT_EQ(platform::glCurrentContextQueries(), asked)
      << "the part present asked GLX again for the current context, display or drawable";
  EXPECT_EQ(part, copy) << "the part present sends requests of its own beside the driver's copy (a round trip)";
  // Its top-left 16 x 16 dots are the new frame's, the rest the old one's.
  EXPECT_EQ(Dot(2, 2), 0xFF0000ul);
  EXPECT_EQ(Dot(15, 15), 0xFF0000ul);
  EXPECT_EQ(Dot(20, 20), 0x0000FFul);
}

TEST_P(GlWindowPartPresentTest, APartOfAWindowResizedBehindTheDriverIsRefusedAndTheNextPartsShow) {
  Fill(0.0f, 0.0f, 1.0f);
  ASSERT_TRUE(context_->swap());
  // The window grows under the driver, which knows it at its old size until
  // a frame is drawn at the new one.
  XResizeWindow(display_, xwindow_, 2 * kWidth, 2 * kHeight);
  XSync(display_, False);
  int parts = 0, refused = 0;
  for (int i = 0; i < 3; ++i) {
    ++parts;
    if (!context_->presentRegion(0, 0, 2 * kWidth, 2 * kHeight)) ++refused;
  }
  EXPECT_GE(refused, 1) << "a part the drawable does not hold was taken for shown";
  // A whole frame at the new size, then parts again.
  Fill(0.0f, 1.0f, 0.0f);
  ASSERT_TRUE(context_->swap());
  Fill(1.0f, 0.0f, 0.0f);
  EXPECT_TRUE(context_->presentRegion(0, 2 * kHeight - 16, 16, 16));
  EXPECT_TRUE(context_->presentRegion(0, 2 * kHeight - 16, 16, 16)) << "an old error was told twice";
  EXPECT_EQ(Dot(4, 4), 0xFF0000ul);
}

TEST_P(GlWindowPartPresentTest, AnErrorOfAnotherRequestReachesTheHandlerThatWasThereBefore) {
  // The test's handler was there before the context's watch: it gets the
  // error of a request the program did not send for a part.
  context_.reset();
  g_partTestErrors = 0;
  const XErrorHandler before = XSetErrorHandler(&CountPartTestError);
  std::string why;
  context_ = platform::gpuBackend().createContext(GetParam(), &why);
  ASSERT_NE(context_, nullptr) << why;
  XFreePixmap(display_, 0x7FFFFF);  // no such pixmap
  XSync(display_, False);
  EXPECT_EQ(g_partTestErrors, 1);
  context_.reset();
  XSetErrorHandler(before);
}

// An error of a request sent before a part began, which comes in while the
// part's copy waits for the server, is not the part's: the part shows, and
// the error goes to the handler that was there before. (Taken by its
// display alone, not by its request's number, it failed the part and never
// reached that handler.)
TEST_P(GlWindowPartPresentTest, AnErrorOfARequestBeforeAPartIsNotThePartsAndReachesTheHandlerBefore) {
  context_.reset();
  g_partTestErrors = 0;
  const XErrorHandler before = XSetErrorHandler(&CountPartTestError);
  std::string why;
  context_ = platform::gpuBackend().createContext(GetParam(), &why);
  ASSERT_NE(context_, nullptr) << why;
  Fill(0.0f, 0.0f, 1.0f);
  ASSERT_TRUE(context_->swap());
  Fill(1.0f, 0.0f, 0.0f);
  XSync(display_, False);
  XFreePixmap(display_, 0x7FFFFF);  // no such pixmap; its error not waited for
  EXPECT_TRUE(context_->presentRegion(0, kHeight - 16, 16, 16))
      << "the earlier request's error was taken for the part's";
  XSync(display_, False);
  EXPECT_EQ(g_partTestErrors, 1) << "the earlier request's error did not reach the handler that was there before";
  EXPECT_EQ(Dot(2, 2), 0xFF0000ul);
  context_.reset();
  XSetErrorHandler(before);
}

// Another thread asks the context for what the driver would give it there:
// to be made current where no thread holds it, and, while that thread holds
// it (taken through SDL, as the driver lets any thread), a part shown. The
// context refuses both, and nothing happens: the thread holds no context,
// the window shows the frame it showed. The driver's own copy made on that
// thread is taken, so the refusals are the context's. (The swap interval,
// which Mesa's GLX here does not set at all, is the offscreen case's:
// gl3_thread_gate_test.cpp.)
TEST_P(GlWindowPartPresentTest, OffItsThreadTheContextRefusesWhatTheDriverWouldTake) {
  SDL_GLContext mine = SDL_GL_GetCurrentContext();
  ASSERT_NE(mine, nullptr);
  Fill(0.0f, 0.0f, 1.0f);
  ASSERT_TRUE(context_->swap());
  Fill(1.0f, 0.0f, 0.0f);
  bool partShown = true, copyTaken = false;
  unsigned long dotAfterPart = 0, dotAfterCopy = 0;
  const ContextAskedElsewhere asked = AskContextElsewhere(*context_, Window(), mine, [&] {
    partShown = context_->presentRegion(0, kHeight - 16, 16, 16);
    dotAfterPart = Dot(2, 2);
    copyTaken = platform::glCopyBackRegionToWindow(0, kHeight - 16, 16, 16);
    dotAfterCopy = Dot(2, 2);
  });
  ASSERT_TRUE(context_->makeCurrent()) << "its own thread takes it back";
  ASSERT_TRUE(asked.taken) << "the driver gave the context to the other thread";
  EXPECT_FALSE(asked.madeCurrent);
  EXPECT_FALSE(asked.currentThere) << "the other thread took the context through it";
  EXPECT_FALSE(partShown);
  EXPECT_EQ(dotAfterPart, 0x0000FFul) << "a part was shown from the other thread";
  EXPECT_TRUE(copyTaken);
  EXPECT_EQ(dotAfterCopy, 0xFF0000ul) << "the driver's copy on that thread";
}

INSTANTIATE_TEST_SUITE_P(Profiles, GlWindowPartPresentTest,
                         ::testing::Values(platform::GlProfile::Core33, platform::GlProfile::Compat21),
                         [](const ::testing::TestParamInfo<platform::GlProfile>& info) {
                           return std::string(info.param == platform::GlProfile::Core33 ? "Core33" : "Compat21");
                         });

}  // namespace
}  // namespace zorbe_test
