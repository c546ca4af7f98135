// MPEG-1, MPEG-4 and Motion JPEG clips written with libavformat/libavcodec for the
// stream-player tests: frame n is one flat grey of OgvLevelOfFrame(n), or a
// moving pattern; a clip may carry a sound track of 16-bit PCM whose level
// names the second it plays in.
#pragma once
#include <cstdint>
#include <string>

namespace zorbe_test {

struct MpegClip {
  std::string codec = "mpeg4";  // or "mpeg1video", "mjpeg"
  int width = 64, height = 48;
  int fps = 25;
  int frames = 20;
  // "mjpeg" clips are full-range (YUVJ 4:2:0); every dot's chroma is (u, v).
  int u = 128, v = 128;
  int luma = -1;  // every frame's luma; -1: OgvLevelOfFrame(n)
  // A moving pattern of luma and chroma over the whole range instead of
  // flat frames.
  bool patterned = false;
  // The right half a flat grey of `alphaLevel` with neutral chroma (an
  // alpha mask for movies shown with their alpha in the right half).
  bool rightHalfAlpha = false;
  int alphaLevel = 128;
  // A mono sound track of `soundSeconds` (0: none) of 16-bit PCM at
  // `soundRate`, every sample of second s at MpegSoundLevel(s).
  int soundSeconds = 0;
  int soundRate = 8000;
};

inline int16_t MpegSoundLevel(int64_t second) { return static_cast<int16_t>(second % 1600 * 20); }

// Writes the clip to `path` (the container follows its extension: ".mp4",
// ".mpg", ".avi"); false when a library refuses.
bool WriteMpegClip(const std::string& path, const MpegClip& clip);

}  // namespace zorbe_test
