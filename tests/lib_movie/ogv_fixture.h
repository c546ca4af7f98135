// Ogg Theora clips made with libtheora, libvorbis and libogg for the movie
// tests, the bench and the sample's tools. Frame n of a clip is one flat
// grey whose level names n (OgvFrameOfRed reads it back from a shown dot);
// with right-half alpha the right half holds a flat alpha mask.
#pragma once
#include <cstdint>
#include <string>

namespace zorbe_test {

struct OgvClip {
  int width = 64, height = 32;  // multiples of 16
  int fps = 30;
  int frames = 100;
  double soundSeconds = -1;  // < 0: as long as the pictures; 0: no sound track
  int soundRate = 22050;
  bool rightHalfAlpha = false;  // right half: grey `alphaLevel`
  int alphaLevel = 128;
  bool patterned = false;  // a moving pattern instead of flat frames (bench)
  int keyframeEvery = 0;   // > 0: a keyframe at least this often (at most 32)
  bool fullPages = false;  // video pages of 255 segments, splitting packets across pages
};

// The clip's bytes (empty when an encoder fails).
std::string MakeOgv(const OgvClip& clip);

// The luma level of frame n and the frame whose level a red (or any)
// channel of a shown dot is nearest to.
int OgvLevelOfFrame(int frame);
int OgvFrameOfRed(int red);

}  // namespace zorbe_test
