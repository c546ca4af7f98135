/*
 * Builds an Ogg file in memory with a Theora picture track and, optionally, a Vorbis tone. MakeOgv
 * writes the headers of both tracks first, then for each frame encodes the picture and the sound
 * up to that frame's end, so the pages of the two interleave. A flat frame's luma names its
 * number, which lets a test tell from a shown colour which frame it sees. An encoder that refuses
 * its settings or a frame yields an empty string.
 */
#include "tests/lib_movie/ogv_fixture.h"

#include <ogg/ogg.h>
#include <theora/theoraenc.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <vector>

#include "tools/encode/vorbis_encoder.h"

namespace zorbe_test {

// Runs from 16 to 214 in steps of 2; frame 100 has the level of frame 0 again.
int OgvLevelOfFrame(int frame) { return 16 + (frame % 100) * 2; }

// Inverts the level for frames 0 to 99: red 35 / 1.164 is about 30 above black, and two levels per
// frame make that frame 15.
int OgvFrameOfRed(int red) {
  // Grey: red = (Y - 16) x 1.164.
  return static_cast<int>(std::lround(red / 1.164 / 2.0));
}

std::string MakeOgv(const OgvClip& c) {
  std::vector<uint8_t> out;
  th_info ti;
  th_info_init(&ti);
  // Theora wants the coded size in multiples of 16; as no separate picture size is set, the clip's
  // own size must be one.
  ti.frame_width = static_cast<ogg_uint32_t>(c.width);
  ti.frame_height = static_cast<ogg_uint32_t>(c.height);
  ti.pic_width = ti.frame_width;
  ti.pic_height = ti.frame_height;
  ti.fps_numerator = static_cast<ogg_uint32_t>(c.fps);
  ti.fps_denominator = 1;
  ti.aspect_numerator = ti.aspect_denominator = 1;
  ti.colorspace = TH_CS_UNSPECIFIED;
  ti.pixel_fmt = TH_PF_420;
  ti.quality = c.patterned ? 48 : 63;
  // Five bits of the granule position count the frames since the last keyframe, which limits
  // keyframe spacing to 32.
  ti.keyframe_granule_shift = 5;
  th_enc_ctx* enc = th_encode_alloc(&ti);
  th_info_clear(&ti);
  if (!enc) return {};
  if (c.keyframeEvery > 0) {
    ogg_uint32_t every = static_cast<ogg_uint32_t>(c.keyframeEvery);
    th_encode_ctl(enc, TH_ENCCTL_SET_KEYFRAME_FREQUENCY_FORCE, &every, sizeof every);
  }
  th_comment tc;
  th_comment_init(&tc);
  ogg_stream_state to;
  // The serial must differ from the sound stream's, as it is what tells their pages apart.
  ogg_stream_init(&to, 0x5151);
  ogg_packet op;
  // Theora's first header alone on the first page.
  if (th_encode_flushheader(enc, &tc, &op) <= 0) return {};
  ogg_stream_packetin(&to, &op);
  encode::AppendPages(to, encode::PageTake::Flush, out);

  // A negative length makes the sound as long as the pictures; zero leaves the track out.
  const double seconds = c.soundSeconds < 0 ? static_cast<double>(c.frames) / c.fps : c.soundSeconds;
  const bool sound = seconds > 0;
  std::unique_ptr<encode::VorbisEncoder> vorbis;
  if (sound) {
    encode::VorbisSettings settings;
    settings.rate = c.soundRate;
    settings.quality = 0.2f;
    settings.serial = 0x7272;
    vorbis = std::make_unique<encode::VorbisEncoder>(settings);
    if (!vorbis->Ok()) return {};
    // Its first header alone on the second page.
    vorbis->PutFirstHeader();
    encode::AppendPages(vorbis->Stream(), encode::PageTake::Flush, out);
    vorbis->PutOtherHeaders();
  }
  while (th_encode_flushheader(enc, &tc, &op) > 0) ogg_stream_packetin(&to, &op);
  // Flushed so that the remaining headers of both tracks precede all data and the first frame
  // starts on a fresh page.
  encode::AppendPages(to, encode::PageTake::Flush, out);
  if (sound) encode::AppendPages(vorbis->Stream(), encode::PageTake::Flush, out);

  const int cw = c.width / 2, ch = c.height / 2;
  std::vector<unsigned char> y(static_cast<size_t>(c.width) * c.height), u(static_cast<size_t>(cw) * ch),
      v(static_cast<size_t>(cw) * ch);
  const long totalSamples = sound ? static_cast<long>(seconds * c.soundRate) : 0;
  const int steps = c.frames;
  for (int f = 0; f < steps; ++f) {
    const int level = OgvLevelOfFrame(f);
    for (int row = 0; row < c.height; ++row)
      for (int x = 0; x < c.width; ++x) {
        int value = level;
        if (c.patterned) value = 16 + ((x + f * 4) ^ (row * 3)) % 220;
        // Comes after the pattern so that the mask replaces it in the right half.
        if (c.rightHalfAlpha && x >= c.width / 2) value = c.alphaLevel;
        y[static_cast<size_t>(row) * c.width + x] = static_cast<unsigned char>(value);
      }
    for (size_t i = 0; i < u.size(); ++i) {
      u[i] = c.patterned ? static_cast<unsigned char>(64 + (i + f) % 128) : 128;
      v[i] = c.patterned ? static_cast<unsigned char>(64 + (i * 7 + f) % 128) : 128;
    }
    th_ycbcr_buffer buffer;
    buffer[0] = {c.width, c.height, c.width, y.data()};
    buffer[1] = {cw, ch, cw, u.data()};
    buffer[2] = {cw, ch, cw, v.data()};
    if (th_encode_ycbcr_in(enc, buffer) != 0) return {};
    while (th_encode_packetout(enc, f == steps - 1 ? 1 : 0, &op) > 0) ogg_stream_packetin(&to, &op);
    encode::AppendPages(to, encode::PageTake::Full, out, c.fullPages ? 1 << 24 : 0);
    // At 8000 Hz and 25 fps, frame 0 takes the sound to sample 320 and frame 1 to 640, never past
    // the total.
    if (sound) {
      // The sound of this frame's time (all the rest after the last frame).
      long until = f == steps - 1
                       ? totalSamples
                       : std::min(totalSamples, static_cast<long>((f + 1) * static_cast<double>(c.soundRate) / c.fps));
      // A 440 Hz sine computed from the absolute sample number, so it runs on without a jump
      // between frames; the channel is ignored.
      vorbis->EncodeUntil(until, [&c](long frame, int) {
        return 0.3f * static_cast<float>(std::sin(frame * 2 * M_PI * 440.0 / c.soundRate));
      });
      encode::AppendPages(vorbis->Stream(), encode::PageTake::Full, out);
    }
  }
  encode::AppendPages(to, encode::PageTake::Flush, out);
  if (sound) {
    vorbis->End();
    encode::AppendPages(vorbis->Stream(), encode::PageTake::Flush, out);
  }
  ogg_stream_clear(&to);
  th_comment_clear(&tc);
  th_encode_free(enc);
  return std::string(out.begin(), out.end());
}

}  // namespace zorbe_test
