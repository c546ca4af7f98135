// The save-slot thumbnail kept as a base image and saved with the media
// library's JPEG writer (baseline; the slots use quality 80). The reduction
// of the main screen comes from a screen source that the graphics side
// supplies; without one the thumbnail stays blank.
#pragma once
#include <functional>
#include <string>

#include "engine/game_data.h"
#include "lib/image/base_image.h"

class JpegSlotThumbnail : public SlotThumbnail {
 public:
  // Draws the main screen, reduced by `divisor`, into `dest` (already made
  // at the thumbnail's size).
  using ScreenSource = std::function<void(DaDor::BASEIMAGE* dest, int divisor)>;

  JpegSlotThumbnail(int screenWidth, int screenHeight, ScreenSource source = nullptr);
  ~JpegSlotThumbnail() override;
  JpegSlotThumbnail(const JpegSlotThumbnail&) = delete;
  JpegSlotThumbnail& operator=(const JpegSlotThumbnail&) = delete;

  void Reset(int divisor) override;
  bool Exists() const override;
  void Capture(int divisor) override;
  // `path` is an engine path (Shift-JIS, either separator).
  bool SaveJpeg(const std::string& path, int quality) override;

  const DaDor::BASEIMAGE& Surface() const { return surface_; }

 private:
  int screenWidth_;
  int screenHeight_;
  ScreenSource source_;
  int divisor_ = 0;
  DaDor::BASEIMAGE surface_{};
};
