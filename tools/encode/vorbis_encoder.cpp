/*
 * Turns sample values from a callback into Vorbis packets and gathers them into Ogg pages in a
 * byte vector. The encoder queues packets in its own Ogg stream, and AppendPages drains that
 * stream whenever the caller chooses. The three headers must go in first, in order, then the
 * sound, then End. If libvorbisenc refuses the settings, the encoding methods return without doing
 * anything.
 */
#include "tools/encode/vorbis_encoder.h"

#include <vorbis/vorbisenc.h>

#include <algorithm>

namespace encode {

namespace {
// The frames handed to the analysis at a time.
constexpr long kChunk = 1024;
}  // namespace

void AppendPages(ogg_stream_state& stream, PageTake take, std::vector<uint8_t>& out, int fill) {
  ogg_page page;
  const auto next = [&] {
    if (take == PageTake::Flush) return ogg_stream_flush(&stream, &page) > 0;
    return (fill > 0 ? ogg_stream_pageout_fill(&stream, &page, fill) : ogg_stream_pageout(&stream, &page)) > 0;
  };
  while (next()) {
    // The page points into the stream's own buffers, so both parts are copied before the next call
    // can reuse them.
    out.insert(out.end(), page.header, page.header + page.header_len);
    out.insert(out.end(), page.body, page.body + page.body_len);
  }
}

VorbisEncoder::VorbisEncoder(const VorbisSettings& settings) : channels_(settings.channels) {
  vorbis_info_init(&info_);
  vorbis_comment_init(&comment_);
  ogg_stream_init(&stream_, settings.serial);
  if (vorbis_encode_init_vbr(&info_, settings.channels, settings.rate, settings.quality) != 0) return;
  for (const std::string& c : settings.comments) vorbis_comment_add(&comment_, c.c_str());
  vorbis_analysis_init(&dsp_, &info_);
  vorbis_block_init(&dsp_, &block_);
  ok_ = true;
}

VorbisEncoder::~VorbisEncoder() {
  ogg_stream_clear(&stream_);
  // The block and analysis state exist only if setup succeeded; the block is cleared before the
  // state it was made from.
  if (ok_) {
    vorbis_block_clear(&block_);
    vorbis_dsp_clear(&dsp_);
  }
  vorbis_comment_clear(&comment_);
  vorbis_info_clear(&info_);
}

void VorbisEncoder::PutFirstHeader() {
  if (!ok_) return;
  vorbis_analysis_headerout(&dsp_, &comment_, &headers_[0], &headers_[1], &headers_[2]);
  ogg_stream_packetin(&stream_, &headers_[0]);
}

void VorbisEncoder::PutOtherHeaders() {
  if (!ok_) return;
  // These packets were filled in by PutFirstHeader, which therefore has to run first.
  ogg_stream_packetin(&stream_, &headers_[1]);
  ogg_stream_packetin(&stream_, &headers_[2]);
}

void VorbisEncoder::EncodeUntil(long until, const SampleSource& source) {
  if (!ok_) return;
  while (done_ < until) {
    // From 0 to 2500 the steps are 1024, 1024 and 452 frames.
    const int n = static_cast<int>(std::min(kChunk, until - done_));
    float** buffer = vorbis_analysis_buffer(&dsp_, n);
    for (int i = 0; i < n; ++i)
      for (int ch = 0; ch < channels_; ++ch) buffer[ch][i] = source(done_ + i, ch);
    vorbis_analysis_wrote(&dsp_, n);
    done_ += n;
    PutFinishedPackets();
  }
}

void VorbisEncoder::End() {
  if (!ok_) return;
  // Zero frames tells libvorbis that the input has ended, so it releases the remaining blocks and
  // marks the last packet.
  vorbis_analysis_wrote(&dsp_, 0);
  PutFinishedPackets();
}

void VorbisEncoder::PutFinishedPackets() {
  // A chunk may complete no block or several, so this drains whatever is ready.
  while (vorbis_analysis_blockout(&dsp_, &block_) == 1) {
    vorbis_analysis(&block_, nullptr);
    vorbis_bitrate_addblock(&block_);
    ogg_packet packet;
    while (vorbis_bitrate_flushpacket(&dsp_, &packet)) ogg_stream_packetin(&stream_, &packet);
  }
}

std::vector<uint8_t> EncodeVorbis(const VorbisSettings& settings, long frames, const SampleSource& source) {
  std::vector<uint8_t> out;
  VorbisEncoder encoder(settings);
  if (!encoder.Ok()) return out;
  encoder.PutFirstHeader();
  encoder.PutOtherHeaders();
  // Flushing here makes the sound start on a fresh page, as Ogg Vorbis requires; libogg puts the
  // first header on its own page.
  AppendPages(encoder.Stream(), PageTake::Flush, out);
  // Full pages as the sound goes; the last one at the end.
  for (long at = 0; at < frames;) {
    at = std::min(frames, at + kChunk);
    encoder.EncodeUntil(at, source);
    AppendPages(encoder.Stream(), PageTake::Full, out);
  }
  encoder.End();
  AppendPages(encoder.Stream(), PageTake::Full, out);
  AppendPages(encoder.Stream(), PageTake::Flush, out);
  return out;
}

}  // namespace encode
