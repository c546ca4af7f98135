// MPEG-1 and MPEG-4 clips written with libavformat/libavcodec for the
// stream-player tests: frame n is one flat grey of OgvLevelOfFrame(n).
#pragma once
#include <string>

namespace zorbe_test {

struct MpegClip {
  std::string codec = "mpeg4";  // or "mpeg1video"
  int width = 64, height = 48;
  int fps = 25;
  int frames = 20;
};

// Writes the clip to `path` (the container follows its extension: ".mp4",
// ".mpg"); false when a library refuses.
bool WriteMpegClip(const std::string& path, const MpegClip& clip);

}  // namespace zorbe_test
