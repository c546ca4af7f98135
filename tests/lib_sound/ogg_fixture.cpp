/*
 * Builds complete Ogg files in memory from a generated sine, so decoded audio can be compared with
 * a signal that can be computed again. The Vorbis path hands a sample callback to the project's
 * encoder. The Opus path builds its two header packets by hand, encodes fixed blocks and pages
 * them through libogg. Both draw on the same tone function, which depends on nothing but frame,
 * channel and rate.
 */
#include "tests/lib_sound/ogg_fixture.h"

#include <ogg/ogg.h>
#include <opus/opus.h>

#include <cmath>
#include <cstring>

#include "tools/encode/vorbis_encoder.h"

namespace sound_test {
namespace {

// Appends the low byte first, as the Opus headers need on any host: 48000 (0xBB80) becomes 80 BB
// 00 00.
void PutLe32(std::vector<uint8_t>& v, uint32_t x) {
  for (int i = 0; i < 4; ++i) v.push_back(static_cast<uint8_t>(x >> (8 * i)));
}

}  // namespace

int16_t ToneSample(int frame, int channel, int rate) {
  const double t = static_cast<double>(frame) / rate;
  // The half radian per channel gives the channels different samples, so swapped or merged
  // channels show up in a comparison.
  return static_cast<int16_t>(16384.0 * std::sin(2.0 * M_PI * 441.0 * t + channel * 0.5));
}

std::vector<uint8_t> MakeVorbis(int channels, int rate, int frames, const std::vector<std::string>& comments) {
  encode::VorbisSettings settings;
  settings.channels = channels;
  settings.rate = rate;
  settings.quality = 0.4f;
  settings.serial = 12345;
  settings.comments = comments;
  return encode::EncodeVorbis(settings, frames, [rate](long frame, int channel) {
    // Dividing by 32768 maps the 16-bit tone to floats of at most 0.5 in size.
    return ToneSample(static_cast<int>(frame), channel, rate) / 32768.0f;
  });
}

std::vector<uint8_t> MakeOpus(int channels, int frames, const std::vector<std::string>& comments) {
  std::vector<uint8_t> out;
  int err = 0;
  OpusEncoder* enc = opus_encoder_create(48000, channels, OPUS_APPLICATION_AUDIO, &err);
  if (!enc) return out;
  opus_int32 preskip = 0;
  // The encoder's delay in samples. It goes into the header so that a decoder drops that many
  // samples at the start.
  opus_encoder_ctl(enc, OPUS_GET_LOOKAHEAD(&preskip));
  ogg_stream_state os;
  ogg_stream_init(&os, 54321);
  std::vector<uint8_t> head = {'O', 'p', 'u', 's', 'H', 'e', 'a', 'd', 1, static_cast<uint8_t>(channels)};
  head.push_back(static_cast<uint8_t>(preskip));
  head.push_back(static_cast<uint8_t>(preskip >> 8));
  PutLe32(head, 48000);
  head.push_back(0);
  head.push_back(0);
  head.push_back(0);  // mapping family 0
  std::vector<uint8_t> tags = {'O', 'p', 'u', 's', 'T', 'a', 'g', 's'};
  const std::string vendor = "zorbe test";
  PutLe32(tags, static_cast<uint32_t>(vendor.size()));
  tags.insert(tags.end(), vendor.begin(), vendor.end());
  PutLe32(tags, static_cast<uint32_t>(comments.size()));
  for (const std::string& c : comments) {
    PutLe32(tags, static_cast<uint32_t>(c.size()));
    tags.insert(tags.end(), c.begin(), c.end());
  }
  ogg_packet op{};
  op.packet = head.data();
  op.bytes = static_cast<long>(head.size());
  op.b_o_s = 1;
  ogg_stream_packetin(&os, &op);
  // Ogg Opus wants the identification header alone on the first page, so it is flushed before the
  // tags are queued.
  encode::AppendPages(os, encode::PageTake::Flush, out);
  op = ogg_packet{};
  op.packet = tags.data();
  op.bytes = static_cast<long>(tags.size());
  op.packetno = 1;
  ogg_stream_packetin(&os, &op);
  encode::AppendPages(os, encode::PageTake::Flush, out);
  const int packetFrames = 960;
  // The extra preskip frames push the end of the tone through the encoder's delay. Past `frames`
  // the input is silence.
  const int total = frames + preskip;
  std::vector<int16_t> pcm(static_cast<size_t>(packetFrames * channels));
  std::vector<unsigned char> packet(4000);
  int64_t granule = 0;
  int64_t packetno = 2;
  for (int done = 0; done < total; done += packetFrames) {
    for (int i = 0; i < packetFrames; ++i)
      for (int ch = 0; ch < channels; ++ch)
        pcm[static_cast<size_t>(i * channels + ch)] = done + i < frames ? ToneSample(done + i, ch, 48000) : 0;
    const int n = opus_encode(enc, pcm.data(), packetFrames, packet.data(), static_cast<opus_int32>(packet.size()));
    if (n < 0) break;
    const bool last = done + packetFrames >= total;
    // The last granule position is the true total, which lets a decoder trim the padding. With
    // 48000 frames and a preskip of 312, 51 packets cover 48960 samples, but the last one is
    // stamped 48312.
    granule = last ? total : granule + packetFrames;
    op = ogg_packet{};
    op.packet = packet.data();
    op.bytes = n;
    op.granulepos = granule;
    op.packetno = packetno++;
    op.e_o_s = last ? 1 : 0;
    ogg_stream_packetin(&os, &op);
    encode::AppendPages(os, encode::PageTake::Full, out);
  }
  encode::AppendPages(os, encode::PageTake::Flush, out);
  ogg_stream_clear(&os);
  opus_encoder_destroy(enc);
  return out;
}

}  // namespace sound_test
