#include "tests/lib_movie/mpeg_fixture.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/log.h>
}

#include "tests/lib_movie/ogv_fixture.h"

namespace zorbe_test {
namespace {

bool Drain(AVCodecContext* c, AVFormatContext* fmt, AVStream* st, AVPacket* pkt) {
  for (;;) {
    const int r = avcodec_receive_packet(c, pkt);
    if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return true;
    if (r < 0) return false;
    av_packet_rescale_ts(pkt, c->time_base, st->time_base);
    pkt->stream_index = st->index;
    if (av_interleaved_write_frame(fmt, pkt) < 0) return false;
  }
}

}  // namespace

bool WriteMpegClip(const std::string& path, const MpegClip& clip) {
  av_log_set_level(AV_LOG_QUIET);
  AVFormatContext* fmt = nullptr;
  if (avformat_alloc_output_context2(&fmt, nullptr, nullptr, path.c_str()) < 0 || !fmt) return false;
  const AVCodec* codec = avcodec_find_encoder_by_name(clip.codec.c_str());
  AVStream* st = codec ? avformat_new_stream(fmt, nullptr) : nullptr;
  AVCodecContext* c = codec ? avcodec_alloc_context3(codec) : nullptr;
  AVFrame* frame = av_frame_alloc();
  AVPacket* pkt = av_packet_alloc();
  bool ok = st && c && frame && pkt;
  if (ok) {
    c->width = clip.width;
    c->height = clip.height;
    c->time_base = AVRational{1, clip.fps};
    c->framerate = AVRational{clip.fps, 1};
    const bool jpeg = clip.codec == "mjpeg";
    c->pix_fmt = jpeg ? AV_PIX_FMT_YUVJ420P : AV_PIX_FMT_YUV420P;
    if (jpeg) c->color_range = AVCOL_RANGE_JPEG;
    c->gop_size = 10;
    c->max_b_frames = 0;
    c->bit_rate = 400000;
    if (fmt->oformat->flags & AVFMT_GLOBALHEADER) c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    ok = avcodec_open2(c, codec, nullptr) >= 0 && avcodec_parameters_from_context(st->codecpar, c) >= 0;
    st->time_base = c->time_base;
  }
  if (ok && !(fmt->oformat->flags & AVFMT_NOFILE)) ok = avio_open(&fmt->pb, path.c_str(), AVIO_FLAG_WRITE) >= 0;
  if (ok) ok = avformat_write_header(fmt, nullptr) >= 0;
  if (ok) {
    frame->format = c->pix_fmt;
    frame->width = c->width;
    frame->height = c->height;
    ok = av_frame_get_buffer(frame, 0) >= 0;
  }
  for (int n = 0; ok && n < clip.frames; ++n) {
    ok = av_frame_make_writable(frame) >= 0;
    const int level = clip.luma >= 0 ? clip.luma : OgvLevelOfFrame(n);
    for (int y = 0; ok && y < clip.height; ++y)
      for (int x = 0; x < clip.width; ++x) frame->data[0][y * frame->linesize[0] + x] = static_cast<uint8_t>(level);
    for (int y = 0; ok && y < clip.height / 2; ++y)
      for (int x = 0; x < clip.width / 2; ++x) {
        frame->data[1][y * frame->linesize[1] + x] = static_cast<uint8_t>(clip.u);
        frame->data[2][y * frame->linesize[2] + x] = static_cast<uint8_t>(clip.v);
      }
    frame->pts = n;
    ok = ok && avcodec_send_frame(c, frame) >= 0 && Drain(c, fmt, st, pkt);
  }
  if (ok) ok = avcodec_send_frame(c, nullptr) >= 0 && Drain(c, fmt, st, pkt);
  if (ok) ok = av_write_trailer(fmt) >= 0;
  if (fmt->pb && !(fmt->oformat->flags & AVFMT_NOFILE)) avio_closep(&fmt->pb);
  av_packet_free(&pkt);
  av_frame_free(&frame);
  avcodec_free_context(&c);
  avformat_free_context(fmt);
  return ok;
}

}  // namespace zorbe_test
