// Presenting a main-memory frame through the SDL window's surface.
#include <SDL.h>

#include "platform/picture_shrink.h"
#include "platform/present.h"
#include "platform/sdl/present_fast.h"
#include "platform/sdl/program_window.h"

namespace platform {

namespace {

// Draws frames from main memory onto the SDL window's surface. begin() looks up the window and its
// surface, fill() and copy() write into that surface, and end() or endChanged() brings it to the
// display and forgets both pointers. Outside that span the size reads 0 and nothing is drawn.
// readBack() stands apart and looks the surface up for itself.
class SdlPresentTarget final : public PresentTarget {
 public:
  bool begin() override {
    window_ = programWindow();
    surface_ = window_ ? SDL_GetWindowSurface(window_) : nullptr;
    // Without a surface the window is dropped too, so a following end() updates nothing.
    if (!surface_) window_ = nullptr;
    return surface_ != nullptr;
  }
  int width() override { return surface_ ? surface_->w : 0; }
  int height() override { return surface_ ? surface_->h : 0; }

  void fill(const Rect& rect, uint32_t rgb) override {
    if (!surface_) return;
    SDL_Rect r{rect.left, rect.top, rect.width(), rect.height()};
    if (r.w <= 0 || r.h <= 0) return;
    // The colour is split as 0xRRGGBB: 0xFF8000 gives 255, 128, 0. SDL clips the rectangle to the
    // surface.
    SDL_FillRect(surface_, &r, SDL_MapRGB(surface_->format, (rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF));
  }

  bool copy(const PresentImage& image, const Rect& dest) override {
    if (!surface_ || !image.pixels || image.width <= 0 || image.height <= 0 || dest.width() <= 0 || dest.height() <= 0)
      return false;
    if (image.bitsPerPixel != 16 && image.bitsPerPixel != 32) return false;
    // A row must hold all its dots: 640 dots of 16 bits need a pitch of at least 1280. A negative
    // pitch is refused here as well.
    if (image.pitch < image.width * (image.bitsPerPixel / 8)) return false;
    // Our own exact copies where they apply, SDL's blit otherwise. A frame
    // shown smaller is shrunk, each dot the mean of the area it covers.
    const bool sameSize = dest.width() == image.width && dest.height() == image.height;
    const SDL_Rect rect{dest.left, dest.top, dest.width(), dest.height()};
    // Each of these attempts draws nothing when it returns false, so the next one starts on an
    // untouched surface. An image reaching past the surface fails here and is left to SDL's blit,
    // which clips it.
    if (sameSize && presentConvert565(image, surface_, dest.left, dest.top)) return true;
    if (pictureShrinks(image.width, image.height, rect.w, rect.h) && presentShrink(image, surface_, rect)) return true;
    if (!sameSize && presentStretch32(image, surface_, rect)) return true;
    // This surface borrows the frame's memory, so freeing it below leaves the dots alone.
    SDL_Surface* src =
        SDL_CreateRGBSurfaceFrom(const_cast<void*>(image.pixels), image.width, image.height, image.bitsPerPixel,
                                 image.pitch, image.redMask, image.greenMask, image.blueMask, 0);
    if (!src) return false;
    SDL_SetSurfaceBlendMode(src, SDL_BLENDMODE_NONE);
    // SDL writes the clipped rectangle back into this argument, so it gets a copy of its own.
    SDL_Rect d{dest.left, dest.top, dest.width(), dest.height()};
    int r = (d.w == image.width && d.h == image.height) ? SDL_BlitSurface(src, nullptr, surface_, &d)
                                                        : SDL_BlitScaled(src, nullptr, surface_, &d);
    SDL_FreeSurface(src);
    return r == 0;
  }

  void end() override {
    if (window_ && surface_) SDL_UpdateWindowSurface(window_);
    window_ = nullptr;
    surface_ = nullptr;
  }

  void endChanged(const Rect& changed) override {
    if (window_ && surface_) {
      const SDL_Rect r{changed.left, changed.top, changed.width(), changed.height()};
      if (r.w > 0 && r.h > 0) SDL_UpdateWindowSurfaceRects(window_, &r, 1);
    }
    window_ = nullptr;
    surface_ = nullptr;
  }

  bool clientDots(PresentImage* out) override {
    // The caller receives a pointer into the surface itself, without a lock, so a surface that
    // needs locking is refused.
    if (!surface_ || !out || !surface_->pixels || SDL_MUSTLOCK(surface_)) return false;
    const SDL_PixelFormat* f = surface_->format;
    if (f->BitsPerPixel != 16 && f->BitsPerPixel != 32) return false;
    if (f->BytesPerPixel * 8 != f->BitsPerPixel) return false;
    out->pixels = surface_->pixels;
    out->width = surface_->w;
    out->height = surface_->h;
    out->pitch = surface_->pitch;
    out->bitsPerPixel = f->BitsPerPixel;
    out->redMask = f->Rmask;
    out->greenMask = f->Gmask;
    out->blueMask = f->Bmask;
    return true;
  }

  bool readBack(std::vector<uint32_t>* argb, int* w, int* h) override {
    SDL_Window* window = programWindow();
    SDL_Surface* s = window ? SDL_GetWindowSurface(window) : nullptr;
    if (!s || !argb) return false;
    // Rows are packed without padding. If the conversion fails, the vector is already resized and
    // zeroed, while w and h keep their old values.
    argb->assign(static_cast<size_t>(s->w) * static_cast<size_t>(s->h), 0);
    if (SDL_ConvertPixels(s->w, s->h, s->format->format, s->pixels, s->pitch, SDL_PIXELFORMAT_ARGB8888, argb->data(),
                          s->w * 4) != 0)
      return false;
    if (w) *w = s->w;
    if (h) *h = s->h;
    return true;
  }

 private:
  SDL_Window* window_ = nullptr;
  SDL_Surface* surface_ = nullptr;
};

SdlPresentTarget g_sdlPresentTarget;
// Not owned: a target set here must outlive its use. Null selects the SDL target.
PresentTarget* g_currentPresentTarget = nullptr;

}  // namespace

PresentTarget& realPresentTarget() { return g_sdlPresentTarget; }
PresentTarget& presentTarget() { return g_currentPresentTarget ? *g_currentPresentTarget : g_sdlPresentTarget; }
void setPresentTarget(PresentTarget* target) { g_currentPresentTarget = target; }

}  // namespace platform
