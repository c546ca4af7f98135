/*
 * Encodes generated pictures and, where asked, a mono PCM track into a container file chosen by
 * the path's extension. WriteMpegClip opens one encoder per track against a shared format context,
 * writes the header, then fills and sends frames in time order. Each frame sent is followed by a
 * drain that moves finished packets to the muxer. At the end both encoders are flushed before the
 * trailer is written. One success flag runs through all the steps, so a failure skips the rest but
 * still reaches the clean-up.
 */
#include "tests/lib_movie/mpeg_fixture.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/log.h>
}

#include <algorithm>

#include "tests/lib_movie/ogv_fixture.h"

namespace zorbe_test {
namespace {

// One encoder and the stream its packets go to.
struct Output {
  // Owned by the format context, so the destructor leaves it alone and frees just the frame and
  // the encoder.
  AVStream* stream = nullptr;
  AVCodecContext* codec = nullptr;
  AVFrame* frame = nullptr;
  ~Output() {
    av_frame_free(&frame);
    avcodec_free_context(&codec);
  }
};

// Moves every packet the encoder has ready into the file. EAGAIN (it wants another frame) and EOF
// (it is flushed) both count as success; other errors fail.
bool Drain(AVCodecContext* c, AVFormatContext* fmt, AVStream* st, AVPacket* pkt) {
  for (;;) {
    const int r = avcodec_receive_packet(c, pkt);
    if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return true;
    if (r < 0) return false;
    // The muxer may have replaced the stream's time base while writing the header, so timestamps
    // are converted from the encoder's units for each packet.
    av_packet_rescale_ts(pkt, c->time_base, st->time_base);
    pkt->stream_index = st->index;
    if (av_interleaved_write_frame(fmt, pkt) < 0) return false;
  }
}

// On failure `out` may be half filled; its destructor and the format context release what was
// made.
bool Open(AVFormatContext* fmt, const char* name, Output* out, void (*configure)(AVCodecContext*, const MpegClip&),
          const MpegClip& clip) {
  const AVCodec* codec = avcodec_find_encoder_by_name(name);
  out->stream = codec ? avformat_new_stream(fmt, nullptr) : nullptr;
  out->codec = codec ? avcodec_alloc_context3(codec) : nullptr;
  out->frame = av_frame_alloc();
  if (!out->stream || !out->codec || !out->frame) return false;
  configure(out->codec, clip);
  // Must be set before the encoder opens: it then puts its headers in extradata, which is copied
  // to the stream's parameters below.
  if (fmt->oformat->flags & AVFMT_GLOBALHEADER) out->codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  if (avcodec_open2(out->codec, codec, nullptr) < 0 ||
      avcodec_parameters_from_context(out->stream->codecpar, out->codec) < 0)
    return false;
  out->stream->time_base = out->codec->time_base;
  return true;
}

void ConfigureVideo(AVCodecContext* c, const MpegClip& clip) {
  c->width = clip.width;
  c->height = clip.height;
  // One tick is one picture, so a picture's number serves as its pts.
  c->time_base = AVRational{1, clip.fps};
  c->framerate = AVRational{clip.fps, 1};
  const bool jpeg = clip.codec == "mjpeg";
  c->pix_fmt = jpeg ? AV_PIX_FMT_YUVJ420P : AV_PIX_FMT_YUV420P;
  if (jpeg) c->color_range = AVCOL_RANGE_JPEG;
  c->gop_size = 10;
  // Without B-frames the packets leave the encoder in display order.
  c->max_b_frames = 0;
  c->bit_rate = clip.patterned ? 4000000 : 400000;
}

void ConfigureSound(AVCodecContext* c, const MpegClip& clip) {
  c->sample_fmt = AV_SAMPLE_FMT_S16;
  c->sample_rate = clip.soundRate;
  av_channel_layout_default(&c->ch_layout, 1);
  c->time_base = AVRational{1, clip.soundRate};
}

void FillPicture(AVFrame* frame, const MpegClip& clip, int n) {
  const int level = clip.luma >= 0 ? clip.luma : OgvLevelOfFrame(n);
  for (int y = 0; y < clip.height; ++y)
    for (int x = 0; x < clip.width; ++x) {
      const bool mask = clip.rightHalfAlpha && x >= clip.width / 2;
      // The mask wins over the pattern, and the pattern over the flat level. The pattern stays
      // within 16 to 235: x 10, y 2, n 1 gives 14 ^ 6 = 8, so 24.
      frame->data[0][y * frame->linesize[0] + x] =
          static_cast<uint8_t>(mask             ? clip.alphaLevel
                               : clip.patterned ? 16 + ((x + n * 4) ^ (y * 3)) % 220
                                                : level);
    }
  for (int y = 0; y < clip.height / 2; ++y)
    for (int x = 0; x < clip.width / 2; ++x) {
      const int i = y * clip.width / 2 + x;
      // Chroma has half the luma's width, so the mask starts at a quarter: for a 64 wide clip,
      // luma column 32 and chroma column 16.
      const bool mask = clip.rightHalfAlpha && x >= clip.width / 4;
      frame->data[1][y * frame->linesize[1] + x] = static_cast<uint8_t>(mask             ? 128
                                                                        : clip.patterned ? 64 + (i / 3 + y + n) % 128
                                                                                         : clip.u);
      frame->data[2][y * frame->linesize[2] + x] = static_cast<uint8_t>(mask             ? 128
                                                                        : clip.patterned ? 64 + (i * 7 / 5 + n) % 128
                                                                                         : clip.v);
    }
}

// Second `s` of the sound track.
bool WriteSoundSecond(const MpegClip& clip, Output* sound, AVFormatContext* fmt, AVPacket* pkt, int s) {
  AVFrame* f = sound->frame;
  f->nb_samples = clip.soundRate;
  // The encoder may still hold a reference to the last buffer; this gives the frame its own copy
  // before it is overwritten.
  if (av_frame_make_writable(f) < 0) return false;
  std::fill_n(reinterpret_cast<int16_t*>(f->data[0]), clip.soundRate, MpegSoundLevel(s));
  // Counted in samples: second 3 at 8000 Hz starts at 24000.
  f->pts = static_cast<int64_t>(s) * clip.soundRate;
  return avcodec_send_frame(sound->codec, f) >= 0 && Drain(sound->codec, fmt, sound->stream, pkt);
}

}  // namespace

bool WriteMpegClip(const std::string& path, const MpegClip& clip) {
  // Applies to the whole process and is not restored on return.
  av_log_set_level(AV_LOG_QUIET);
  AVFormatContext* fmt = nullptr;
  if (avformat_alloc_output_context2(&fmt, nullptr, nullptr, path.c_str()) < 0 || !fmt) return false;
  Output video, sound;
  AVPacket* pkt = av_packet_alloc();
  bool ok = pkt && Open(fmt, clip.codec.c_str(), &video, &ConfigureVideo, clip);
  if (ok && clip.soundSeconds > 0) ok = Open(fmt, "pcm_s16le", &sound, &ConfigureSound, clip);
  if (ok && !(fmt->oformat->flags & AVFMT_NOFILE)) ok = avio_open(&fmt->pb, path.c_str(), AVIO_FLAG_WRITE) >= 0;
  if (ok) ok = avformat_write_header(fmt, nullptr) >= 0;
  if (ok) {
    AVFrame* frame = video.frame;
    frame->format = video.codec->pix_fmt;
    frame->width = video.codec->width;
    frame->height = video.codec->height;
    ok = av_frame_get_buffer(frame, 0) >= 0;
  }
  if (ok && sound.codec) {
    AVFrame* f = sound.frame;
    f->format = AV_SAMPLE_FMT_S16;
    f->sample_rate = clip.soundRate;
    f->nb_samples = clip.soundRate;
    ok = av_channel_layout_copy(&f->ch_layout, &sound.codec->ch_layout) >= 0 && av_frame_get_buffer(f, 0) >= 0;
  }
  // The pictures, with the sound of each second before the second's first
  // picture, so the packets come in time order.
  int soundDone = 0;
  for (int n = 0; ok && n < clip.frames; ++n) {
    // At 25 fps second 1 goes out just before picture 25, as 1 * 25 <= 25.
    for (; ok && sound.codec && soundDone < clip.soundSeconds && soundDone * clip.fps <= n; ++soundDone)
      ok = WriteSoundSecond(clip, &sound, fmt, pkt, soundDone);
    ok = ok && av_frame_make_writable(video.frame) >= 0;
    if (!ok) break;
    FillPicture(video.frame, clip, n);
    video.frame->pts = n;
    ok = avcodec_send_frame(video.codec, video.frame) >= 0 && Drain(video.codec, fmt, video.stream, pkt);
  }
  // Sound that outlasts the pictures: 20 frames at 25 fps with 3 seconds of sound leave seconds 1
  // and 2 for here.
  for (; ok && sound.codec && soundDone < clip.soundSeconds; ++soundDone)
    ok = WriteSoundSecond(clip, &sound, fmt, pkt, soundDone);
  // A null frame tells the encoder that no more input comes, so it gives up the packets it held
  // back.
  for (const Output* o : {&video, &sound})
    if (ok && o->codec) ok = avcodec_send_frame(o->codec, nullptr) >= 0 && Drain(o->codec, fmt, o->stream, pkt);
  if (ok) ok = av_write_trailer(fmt) >= 0;
  // Runs after failures too, and before the context is freed, since freeing it does not close the
  // file.
  if (fmt->pb && !(fmt->oformat->flags & AVFMT_NOFILE)) avio_closep(&fmt->pb);
  av_packet_free(&pkt);
  avformat_free_context(fmt);
  return ok;
}

}  // namespace zorbe_test
