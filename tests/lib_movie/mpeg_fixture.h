// MPEG-1, MPEG-4 and Motion JPEG clips written with libavformat/libavcodec for the
// stream-player tests: frame n is one flat grey of OgvLevelOfFrame(n).
#pragma once
#include <string>

namespace zorbe_test {

struct MpegClip {
  std::string codec = "mpeg4";  // or "mpeg1video"
  int width = 64, height = 48;
  int fps = 25;
  int frames = 20;
  // "mjpeg" clips are full-range (YUVJ 4:2:0); every dot's chroma is (u, v).
  int u = 128, v = 128;
  int luma = -1;  // every frame's luma; -1: OgvLevelOfFrame(n)
};

// Writes the clip to `path` (the container follows its extension: ".mp4",
// ".mpg", ".avi"); false when a library refuses.
bool WriteMpegClip(const std::string& path, const MpegClip& clip);

}  // namespace zorbe_test
