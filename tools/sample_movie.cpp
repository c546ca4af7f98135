// sample_movie: draws the sample game's short movie (three seconds of
// colour bands drifting across the picture, a white disc travelling along a
// curve and a bar that fills with the time, 30 frames a second, 512 x 288)
// with a soft two-note chime as its sound track, and writes it as Ogg Theora
// with Ogg Vorbis (libtheora, libvorbisenc).
//
//   sample_movie <output.ogv> [frames]
//
// The output is the same on every run (fixed stream serials, no randomness).
#include <ogg/ogg.h>
#include <theora/theoraenc.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tools/encode/vorbis_encoder.h"

namespace {

constexpr int kWidth = 512, kHeight = 288;  // multiples of 16
constexpr int kFps = 30;
constexpr int kSoundRate = 22050;
constexpr double kPi = 3.14159265358979323846;

struct Rgb {
  double r, g, b;
};

// A colour wheel position (0..1) as a soft, not too bright colour.
Rgb Hue(double h) {
  h -= std::floor(h);
  const double r = 0.5 + 0.35 * std::cos(2 * kPi * h);
  const double g = 0.5 + 0.35 * std::cos(2 * kPi * (h - 1.0 / 3));
  const double b = 0.5 + 0.35 * std::cos(2 * kPi * (h - 2.0 / 3));
  return {r, g, b};
}

uint8_t Byte(double v) { return static_cast<uint8_t>(std::clamp(static_cast<int>(std::lround(v)), 0, 255)); }

// The picture of frame f (time t of total seconds) in RGB, then converted
// to the encoder's Y and half-size U, V planes (studio range).
void DrawFrame(int f, int frames, std::vector<uint8_t>* y, std::vector<uint8_t>* u, std::vector<uint8_t>* v) {
  const double t = static_cast<double>(f) / kFps, total = static_cast<double>(frames) / kFps;
  std::vector<Rgb> rgb(static_cast<size_t>(kWidth) * kHeight);
  // The disc travels a figure of eight.
  const double cx = kWidth / 2.0 + kWidth * 0.32 * std::sin(2 * kPi * t / total);
  const double cy = kHeight / 2.0 + kHeight * 0.25 * std::sin(4 * kPi * t / total);
  const double radius = 34;
  for (int row = 0; row < kHeight; ++row)
    for (int x = 0; x < kWidth; ++x) {
      // Diagonal bands drifting to the right.
      Rgb c = Hue((x + row * 0.5) / 320.0 - t * 0.4);
      const double d = std::hypot(x - cx, row - cy);
      if (d < radius + 1) {
        const double a = std::clamp(radius + 1 - d, 0.0, 1.0);
        c = {c.r + (0.97 - c.r) * a, c.g + (0.97 - c.g) * a, c.b + (0.95 - c.b) * a};
      }
      // The time bar along the bottom.
      if (row >= kHeight - 16 && row < kHeight - 8 && x >= 16 && x < kWidth - 16) {
        const bool filled = x - 16 < (kWidth - 32) * (f + 1) / frames;
        c = filled ? Rgb{0.95, 0.85, 0.35} : Rgb{0.15, 0.15, 0.2};
      }
      rgb[static_cast<size_t>(row) * kWidth + x] = c;
    }
  for (int row = 0; row < kHeight; ++row)
    for (int x = 0; x < kWidth; ++x) {
      const Rgb& c = rgb[static_cast<size_t>(row) * kWidth + x];
      (*y)[static_cast<size_t>(row) * kWidth + x] = Byte(16 + 219 * (0.299 * c.r + 0.587 * c.g + 0.114 * c.b));
    }
  for (int row = 0; row < kHeight / 2; ++row)
    for (int x = 0; x < kWidth / 2; ++x) {
      Rgb s{0, 0, 0};
      for (int k = 0; k < 4; ++k) {
        const Rgb& c = rgb[static_cast<size_t>(2 * row + k / 2) * kWidth + 2 * x + k % 2];
        s = {s.r + c.r / 4, s.g + c.g / 4, s.b + c.b / 4};
      }
      const double luma = 0.299 * s.r + 0.587 * s.g + 0.114 * s.b;
      (*u)[static_cast<size_t>(row) * (kWidth / 2) + x] = Byte(128 + 224 * 0.564 * (s.b - luma));
      (*v)[static_cast<size_t>(row) * (kWidth / 2) + x] = Byte(128 + 224 * 0.713 * (s.r - luma));
    }
}

// Two bell notes (E5 then C5) with a quiet drone under them.
float Sample(long i, long total) {
  const double t = static_cast<double>(i) / kSoundRate, length = static_cast<double>(total) / kSoundRate;
  auto bell = [](double f, double s) {
    if (s < 0) return 0.0;
    return std::min(1.0, s / 0.01) * std::exp(-s * 2.2) * (std::sin(2 * kPi * f * s) + 0.3 * std::sin(4 * kPi * f * s));
  };
  double v = 0.28 * bell(659.26, t) + 0.28 * bell(523.25, t - length / 2);
  v += 0.06 * std::sin(2 * kPi * 130.81 * t);
  // The last tenth of a second fades out.
  v *= std::clamp((length - t) / 0.1, 0.0, 1.0);
  return static_cast<float>(v);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s <output.ogv> [frames]\n", argv[0]);
    return 2;
  }
  const int frames = argc > 2 ? std::max(1, std::atoi(argv[2])) : 90;
  std::FILE* out = std::fopen(argv[1], "wb");
  if (!out) {
    std::perror(argv[1]);
    return 1;
  }
  th_info ti;
  th_info_init(&ti);
  ti.frame_width = ti.pic_width = kWidth;
  ti.frame_height = ti.pic_height = kHeight;
  ti.fps_numerator = kFps;
  ti.fps_denominator = 1;
  ti.aspect_numerator = ti.aspect_denominator = 1;
  ti.colorspace = TH_CS_UNSPECIFIED;
  ti.pixel_fmt = TH_PF_420;
  ti.quality = 36;
  ti.keyframe_granule_shift = 6;
  th_enc_ctx* enc = th_encode_alloc(&ti);
  th_info_clear(&ti);
  if (!enc) {
    std::fprintf(stderr, "the Theora encoder did not start\n");
    return 1;
  }
  th_comment tc;
  th_comment_init(&tc);
  ogg_stream_state video;
  ogg_stream_init(&video, 0x6d6f7669);
  encode::VorbisSettings settings;
  settings.rate = kSoundRate;
  settings.serial = 0x736e6464;
  encode::VorbisEncoder sound(settings);
  if (!sound.Ok()) return 1;
  std::vector<uint8_t> bytes;
  ogg_packet op;
  // Each stream's first header alone on a page, the video's first.
  if (th_encode_flushheader(enc, &tc, &op) <= 0) return 1;
  ogg_stream_packetin(&video, &op);
  encode::AppendPages(video, encode::PageTake::Flush, bytes);
  sound.PutFirstHeader();
  encode::AppendPages(sound.Stream(), encode::PageTake::Flush, bytes);
  sound.PutOtherHeaders();
  while (th_encode_flushheader(enc, &tc, &op) > 0) ogg_stream_packetin(&video, &op);
  encode::AppendPages(video, encode::PageTake::Flush, bytes);
  encode::AppendPages(sound.Stream(), encode::PageTake::Flush, bytes);

  std::vector<uint8_t> y(static_cast<size_t>(kWidth) * kHeight), u(y.size() / 4), v(y.size() / 4);
  const long totalSamples = static_cast<long>(frames) * kSoundRate / kFps;
  const auto sample = [totalSamples](long frame, int) { return Sample(frame, totalSamples); };
  for (int f = 0; f < frames; ++f) {
    DrawFrame(f, frames, &y, &u, &v);
    th_ycbcr_buffer buffer;
    buffer[0] = {kWidth, kHeight, kWidth, y.data()};
    buffer[1] = {kWidth / 2, kHeight / 2, kWidth / 2, u.data()};
    buffer[2] = {kWidth / 2, kHeight / 2, kWidth / 2, v.data()};
    if (th_encode_ycbcr_in(enc, buffer) != 0) return 1;
    while (th_encode_packetout(enc, f == frames - 1 ? 1 : 0, &op) > 0) ogg_stream_packetin(&video, &op);
    encode::AppendPages(video, encode::PageTake::Full, bytes);
    // The sound of this frame's time goes beside it.
    sound.EncodeUntil(static_cast<long>(f + 1) * kSoundRate / kFps, sample);
    encode::AppendPages(sound.Stream(), encode::PageTake::Full, bytes);
  }
  encode::AppendPages(video, encode::PageTake::Flush, bytes);
  sound.End();
  encode::AppendPages(sound.Stream(), encode::PageTake::Flush, bytes);
  ogg_stream_clear(&video);
  th_comment_clear(&tc);
  th_encode_free(enc);
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
  return std::fclose(out) == 0 && written ? 0 : 1;
}
