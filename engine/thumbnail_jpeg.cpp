/*
 * Owns one base image that Reset allocates as a black picture of the reduced screen size, Capture
 * has the screen source draw into, and SaveJpeg writes out. A null data pointer in the surface
 * means there is no thumbnail.
 */
#include "engine/thumbnail_jpeg.h"

#include <algorithm>
#include <cstring>

#include "lib/base/file_path.h"
#include "lib/image/image_save.h"

JpegSlotThumbnail::JpegSlotThumbnail(int screenWidth, int screenHeight, ScreenSource source)
    : screenWidth_(screenWidth), screenHeight_(screenHeight), source_(std::move(source)) {
  std::memset(&surface_, 0, sizeof surface_);
}

JpegSlotThumbnail::~JpegSlotThumbnail() { DaDor::BaseImage_Release(&surface_); }

void JpegSlotThumbnail::Reset(int divisor) {
  DaDor::BaseImage_Release(&surface_);
  divisor_ = divisor > 0 ? divisor : 1;
  // A screen narrower or lower than the divisor still gets a thumbnail of
  // one dot in that direction.
  const int w = std::max(1, screenWidth_ / divisor_), h = std::max(1, screenHeight_ / divisor_);
  if (DaDor::BaseImage_CreateXrgb8(w, h, &surface_) != 0) {
    // Zeroing after a failed creation makes Exists report false, so Capture and SaveJpeg skip the
    // surface.
    std::memset(&surface_, 0, sizeof surface_);
    return;
  }
  DaDor::BaseImage_FillColor(&surface_, 0, 0, 0, 255);
}

bool JpegSlotThumbnail::Exists() const { return surface_.data != nullptr; }

void JpegSlotThumbnail::Capture(int divisor) {
  if (divisor != divisor_ || !Exists()) Reset(divisor);
  // Passes divisor_, not the argument, because Reset turns zero or a negative value into 1.
  if (Exists() && source_) source_(&surface_, divisor_);
}

bool JpegSlotThumbnail::SaveJpeg(const std::string& path, int quality) {
  if (!Exists()) return false;
  const std::u16string wide = DaDor::File_SjisToUtf16(path);
  return DaDor::BaseImage_SaveJpeg(wide.c_str(), &surface_, quality, 0) == 0;
}
