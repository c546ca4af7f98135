// A GPU back end over the real one whose contexts can be made to report
// that the driver lost them, as a robust context with reset notification
// reports a driver reset: the contexts draw as the real ones do, say they
// were granted the lose-context-on-reset strategy (whatever the real
// driver granted), and after LoseCurrentContext() the last context made
// says it was reset. Installed for its lifetime (platform::setGpuBackend). It also
// counts the swaps of its contexts (the frames that reached the window).
#pragma once
#include <memory>
#include <string>
#include <utility>

#include "platform/gpu.h"

namespace zorbe_test {

class ResettableGpuBackend final : public platform::GpuBackend {
 public:
  ResettableGpuBackend() : real_(&platform::gpuBackend()) { platform::setGpuBackend(this); }
  ~ResettableGpuBackend() override { platform::setGpuBackend(nullptr); }
  ResettableGpuBackend(const ResettableGpuBackend&) = delete;
  ResettableGpuBackend& operator=(const ResettableGpuBackend&) = delete;

  std::unique_ptr<platform::GpuContext> createContext(platform::GlProfile profile, std::string* why) override {
    std::unique_ptr<platform::GpuContext> real = real_->createContext(profile, why);
    if (!real) return nullptr;
    ++made_;
    auto context = std::make_unique<Context>(std::move(real), this);
    latest_ = context.get();
    return context;
  }

  // The last context made reports a reset from now on; false without one.
  bool LoseCurrentContext() {
    if (!latest_) return false;
    latest_->lost = true;
    return true;
  }
  // Contexts made so far.
  int Made() const { return made_; }
  // Swaps asked of any of its contexts so far.
  int Swaps() const { return swaps_; }

 private:
  struct Context final : platform::GpuContext {
    Context(std::unique_ptr<platform::GpuContext> r, ResettableGpuBackend* o) : real(std::move(r)), owner(o) {}
    ~Context() override {
      if (owner->latest_ == this) owner->latest_ = nullptr;
    }
    bool makeCurrent() override { return real->makeCurrent(); }
    bool swap() override {
      ++owner->swaps_;
      return real->swap();
    }
    bool setSwapInterval(int interval) override { return real->setSwapInterval(interval); }
    void drawableSize(int* width, int* height) override { real->drawableSize(width, height); }
    std::string renderer() override { return real->renderer(); }
    std::string version() override { return real->version(); }
    int versionNumber() override { return real->versionNumber(); }
    bool swapKeepsPicture() override { return real->swapKeepsPicture(); }
    bool wasReset() override { return lost || real->wasReset(); }
    bool reportsReset() override { return true; }

    std::unique_ptr<platform::GpuContext> real;
    ResettableGpuBackend* owner;
    bool lost = false;
  };

  platform::GpuBackend* real_;
  Context* latest_ = nullptr;
  int made_ = 0;
  int swaps_ = 0;
};

// A fixture whose contexts are granted reset notification: a loss can be
// seen there (the device publishes deviceLoss), so the front end asks about
// one and a loss forced by a test hook is found and restored.
template <class Base>
class ResettableContextsTest : public Base {
 protected:
  ResettableGpuBackend resettableGpu;
};

}  // namespace zorbe_test
