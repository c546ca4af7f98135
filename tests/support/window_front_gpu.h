// A GPU back end over the one installed before it whose contexts keep a
// copy of what their window shows: a swap shows the whole back buffer, a
// part present (presentRegion, offered or not at the test's choice) only
// its rectangle. A test compares that copy with the back buffer to see
// that the window shows every frame the back end presented. It also says
// whether the driver takes the wait for the vertical blank, and counts the
// swaps and the parts shown. Installed for its lifetime (the back end
// before it comes back after).
#pragma once
#include <epoxy/gl.h>

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/gpu.h"

namespace zorbe_test {

class WindowFrontGpuBackend final : public platform::GpuBackend {
 public:
  WindowFrontGpuBackend() : under_(&platform::gpuBackend()) { platform::setGpuBackend(this); }
  ~WindowFrontGpuBackend() override { platform::setGpuBackend(under_); }
  WindowFrontGpuBackend(const WindowFrontGpuBackend&) = delete;
  WindowFrontGpuBackend& operator=(const WindowFrontGpuBackend&) = delete;

  std::unique_ptr<platform::GpuContext> createContext(platform::GlProfile profile, std::string* why) override {
    std::unique_ptr<platform::GpuContext> real = under_->createContext(profile, why);
    if (!real) return nullptr;
    return std::make_unique<Context>(std::move(real), this);
  }

  // Whether the contexts' part present shows anything (else it says none
  // is offered, as EGL's contexts do).
  bool offersParts = true;
  // Whether a context takes the wait for the vertical blank when asked.
  bool grantsVBlank = false;

  int Swaps() const { return swaps_; }
  int Parts() const { return parts_; }
  // The last part shown: x, y (its bottom-left corner), width, height.
  std::vector<int> LastPart() const { return lastPart_; }
  // The whole window as a part: 0, 0, its width, its height.
  std::vector<int> WholeWindow() const { return {0, 0, width_, height_}; }
  // The window shows what the back buffer holds, dot for dot (false, with
  // the first differing dot in *where, when it does not).
  bool WindowShowsBackBuffer(std::string* where) const {
    const std::vector<uint32_t> back = ReadBack(0, 0, width_, height_);
    if (back.size() != front_.size() || back.empty()) {
      *where = "nothing shown yet";
      return false;
    }
    for (size_t i = 0; i < back.size(); ++i)
      if (back[i] != front_[i]) {
        *where = "dot (" + std::to_string(i % width_) + ", " + std::to_string(height_ - 1 - i / width_) + ")";
        return false;
      }
    return true;
  }

 private:
  // The default framebuffer's rectangle as RGBA words, rows from the bottom
  // (the binding and packing the back end set come back afterwards).
  static std::vector<uint32_t> ReadBack(int x, int y, int width, int height) {
    std::vector<uint32_t> dots(static_cast<size_t>(width) * height);
    if (dots.empty()) return dots;
    GLint readFramebuffer = 0, packBuffer = 0, alignment = 4;
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &readFramebuffer);
    glGetIntegerv(GL_PIXEL_PACK_BUFFER_BINDING, &packBuffer);
    glGetIntegerv(GL_PACK_ALIGNMENT, &alignment);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glReadPixels(x, y, width, height, GL_RGBA, GL_UNSIGNED_BYTE, dots.data());
    glPixelStorei(GL_PACK_ALIGNMENT, alignment);
    glBindBuffer(GL_PIXEL_PACK_BUFFER, static_cast<GLuint>(packBuffer));
    glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(readFramebuffer));
    return dots;
  }
  void Show(platform::GpuContext& context, int x, int y, int width, int height) {
    int w = 0, h = 0;
    context.drawableSize(&w, &h);
    if (w != width_ || h != height_) {
      // A window of a new size shows nothing of the old one.
      width_ = w;
      height_ = h;
      front_.assign(static_cast<size_t>(w) * h, 0xDEADBEEFu);
    }
    const std::vector<uint32_t> part = ReadBack(x, y, width, height);
    for (int row = 0; row < height; ++row)
      for (int col = 0; col < width; ++col)
        front_[static_cast<size_t>(y + row) * width_ + x + col] = part[static_cast<size_t>(row) * width + col];
  }

  struct Context final : platform::GpuContext {
    Context(std::unique_ptr<platform::GpuContext> r, WindowFrontGpuBackend* o) : real(std::move(r)), owner(o) {}
    bool makeCurrent() override { return real->makeCurrent(); }
    bool swap() override {
      ++owner->swaps_;
      int w = 0, h = 0;
      real->drawableSize(&w, &h);
      owner->Show(*real, 0, 0, w, h);
      return real->swap();
    }
    bool offersRegionPresent() override { return owner->offersParts; }
    bool presentRegion(int x, int y, int width, int height) override {
      if (!owner->offersParts) return false;
      ++owner->parts_;
      owner->lastPart_ = {x, y, width, height};
      owner->Show(*real, x, y, width, height);
      return true;
    }
    bool setSwapInterval(int interval) override {
      real->setSwapInterval(interval);
      return interval == 0 || owner->grantsVBlank;
    }
    void drawableSize(int* width, int* height) override { real->drawableSize(width, height); }
    std::string renderer() override { return real->renderer(); }
    std::string version() override { return real->version(); }
    int versionNumber() override { return real->versionNumber(); }
    bool swapKeepsPicture() override { return real->swapKeepsPicture(); }
    bool wasReset() override { return real->wasReset(); }
    bool reportsReset() override { return real->reportsReset(); }

    std::unique_ptr<platform::GpuContext> real;
    WindowFrontGpuBackend* owner;
  };

  platform::GpuBackend* under_;
  int swaps_ = 0;
  int parts_ = 0;
  std::vector<int> lastPart_;
  int width_ = 0, height_ = 0;
  std::vector<uint32_t> front_;
};

}  // namespace zorbe_test
