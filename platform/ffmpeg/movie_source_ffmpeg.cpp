// Movie sources on FFmpeg: libavformat demultiplexes, libavcodec decodes,
// libswscale converts the pictures and libswresample the sound (loaded with
// the first source, platform/ffmpeg/ffmpeg_calls.h). The picture
// and the sound are read through two demultiplexers of their own, so either
// can be read ahead of the other without queueing packets.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "platform/ffmpeg/ffmpeg_calls.h"
#include "platform/movie_source.h"

namespace platform {
namespace {

constexpr int kMaxDimension = 16384;

// The channels handed out for a sound of `in`: up to eight on speakers a
// WAVE channel mask names (the 18 lowest bits, which FFmpeg's speaker bits
// share) as they are, a sound of no stated speakers on the usual ones of its
// channel count, anything else as stereo (mono as mono), mixed down here.
void HandedOutLayout(const FfmpegCalls& ff, const AVChannelLayout& in, AVChannelLayout* out) {
  const int channels = in.nb_channels;
  constexpr uint64_t kWaveSpeakers = (uint64_t{1} << 18) - 1;
  if (channels >= 3 && channels <= 8) {
    if (in.order == AV_CHANNEL_ORDER_NATIVE && (in.u.mask & ~kWaveSpeakers) == 0 &&
        ff.av_channel_layout_copy(out, &in) == 0)
      return;
    if (in.order == AV_CHANNEL_ORDER_UNSPEC) {
      ff.av_channel_layout_default(out, channels);
      return;
    }
  }
  ff.av_channel_layout_default(out, channels >= 2 ? 2 : 1);
}

// The YUV layout of a decoded frame that the library takes as it is: a
// full-range BT.601 frame of even size in one of the layouts it knows, and
// with `videoRangeToo` a video-range BT.601 4:2:0 frame of even size
// (`*videoRange` then true). Bgrx8: none of them (the scaler converts it).
MovieFrameFormat OwnYuvLayout(const AVFrame* f, bool videoRangeToo, bool* videoRange) {
  *videoRange = false;
  const bool fullRange = f->color_range == AVCOL_RANGE_JPEG || f->format == AV_PIX_FMT_YUVJ420P;
  const bool bt601 = f->colorspace == AVCOL_SPC_UNSPECIFIED || f->colorspace == AVCOL_SPC_BT470BG ||
                     f->colorspace == AVCOL_SPC_SMPTE170M;
  if (!bt601 || f->width % 2 != 0 || f->height % 2 != 0) return MovieFrameFormat::Bgrx8;
  if (!fullRange) {
    if (!videoRangeToo) return MovieFrameFormat::Bgrx8;
    *videoRange = true;
    switch (f->format) {
      case AV_PIX_FMT_NV12: return MovieFrameFormat::Nv12;
      case AV_PIX_FMT_YUV420P: return MovieFrameFormat::Yv12;
      default: *videoRange = false; return MovieFrameFormat::Bgrx8;
    }
  }
  switch (f->format) {
    case AV_PIX_FMT_NV12: return MovieFrameFormat::Nv12;
    case AV_PIX_FMT_YUV420P:
    case AV_PIX_FMT_YUVJ420P: return MovieFrameFormat::Yv12;
    case AV_PIX_FMT_YUYV422: return MovieFrameFormat::Yuy2;
    case AV_PIX_FMT_UYVY422: return MovieFrameFormat::Uyvy;
    case AV_PIX_FMT_YVYU422: return MovieFrameFormat::Yvyu;
    default: return MovieFrameFormat::Bgrx8;
  }
}

// `rows` rows of `bytes` from a plane with its line size, packed one after
// another from `out` on; returns the byte after them.
uint8_t* CopyPlane(uint8_t* out, const uint8_t* plane, int lineSize, int bytes, int rows) {
  for (int y = 0; y < rows; ++y, out += bytes) std::copy_n(plane + static_cast<ptrdiff_t>(y) * lineSize, bytes, out);
  return out;
}

// The frame in its own layout, rows exactly as long as their samples.
void CopyYuv(const AVFrame* f, MovieFrameFormat layout, uint8_t* out) {
  const int w = f->width, h = f->height;
  switch (layout) {
    case MovieFrameFormat::Nv12:
      out = CopyPlane(out, f->data[0], f->linesize[0], w, h);
      CopyPlane(out, f->data[1], f->linesize[1], w, h / 2);
      break;
    case MovieFrameFormat::Yv12:  // V before U
      out = CopyPlane(out, f->data[0], f->linesize[0], w, h);
      out = CopyPlane(out, f->data[2], f->linesize[2], w / 2, h / 2);
      CopyPlane(out, f->data[1], f->linesize[1], w / 2, h / 2);
      break;
    default: CopyPlane(out, f->data[0], f->linesize[0], 2 * w, h); break;
  }
}

// One demultiplexer with the decoder of one of its streams.
struct Track {
  explicit Track(const FfmpegCalls& calls) : ff(calls) {}
  Track(const Track&) = delete;
  Track& operator=(const Track&) = delete;

  const FfmpegCalls& ff;
  AVFormatContext* format = nullptr;
  AVCodecContext* codec = nullptr;
  int stream = -1;
  AVPacket* packet = nullptr;
  AVFrame* frame = nullptr;
  bool flushed = false;  // the decoder was told the data ended
  bool fresh = false;    // nothing read since it was opened: at the start
  bool held = false;     // `frame` holds a decoded frame that next() gives first
  std::string path;
  AVMediaType type = AVMEDIA_TYPE_UNKNOWN;
  int64_t maxPixels = 0;  // the decoders' bound on a picture's dots (0: FFmpeg's own)

  // The streams' parameters, read by decoding the start of the file; the
  // decoders it opens take the bound on a picture's dots.
  bool findStreamInfo() {
    if (maxPixels <= 0) return ff.avformat_find_stream_info(format, nullptr) >= 0;
    std::vector<AVDictionary*> options(format->nb_streams, nullptr);
    for (AVDictionary*& o : options) ff.av_dict_set_int(&o, "max_pixels", maxPixels, 0);
    const int r = ff.avformat_find_stream_info(format, options.empty() ? nullptr : options.data());
    for (AVDictionary*& o : options) ff.av_dict_free(&o);
    return r >= 0;
  }

  ~Track() { close(); }
  void close() {
    ff.av_frame_free(&frame);
    ff.av_packet_free(&packet);
    ff.avcodec_free_context(&codec);
    if (format) ff.avformat_close_input(&format);
    stream = -1;
    flushed = false;
    held = false;
  }

  bool open(const std::string& file, AVMediaType kind) {
    close();
    path = file;
    type = kind;
    fresh = true;
    if (ff.avformat_open_input(&format, path.c_str(), nullptr, nullptr) < 0) return false;
    if (!findStreamInfo()) return false;
    const AVCodec* decoder = nullptr;
    stream = ff.av_find_best_stream(format, type, -1, -1, &decoder, 0);
    if (stream < 0 || !decoder) return false;
    codec = ff.avcodec_alloc_context3(decoder);
    if (!codec) return false;
    if (ff.avcodec_parameters_to_context(codec, format->streams[stream]->codecpar) < 0) return false;
    codec->thread_count = 1;
    if (maxPixels > 0) codec->max_pixels = maxPixels;
    if (ff.avcodec_open2(codec, decoder, nullptr) < 0) return false;
    packet = ff.av_packet_alloc();
    frame = ff.av_frame_alloc();
    return packet && frame;
  }

  // The next decoded frame into `frame`: 1, 0 at the end, -1 on an error.
  int next() {
    if (held) {
      held = false;
      return 1;
    }
    for (;;) {
      const int r = ff.avcodec_receive_frame(codec, frame);
      if (r == 0) return 1;
      if (r == AVERROR_EOF) return 0;
      if (r != AVERROR(EAGAIN)) return -1;
      if (flushed) return 0;
      fresh = false;
      const int read = ff.av_read_frame(format, packet);
      if (read < 0) {
        flushed = true;
        ff.avcodec_send_packet(codec, nullptr);
        continue;
      }
      if (packet->stream_index == stream) {
        const int sent = ff.avcodec_send_packet(codec, packet);
        // A damaged packet is skipped; the decoder goes on with the next.
        if (sent < 0 && sent != AVERROR(EAGAIN) && sent != AVERROR_INVALIDDATA) {
          ff.av_packet_unref(packet);
          return -1;
        }
      }
      ff.av_packet_unref(packet);
    }
  }

  int64_t ptsUs() const {
    const int64_t pts = frame->best_effort_timestamp != AV_NOPTS_VALUE ? frame->best_effort_timestamp : frame->pts;
    if (pts == AV_NOPTS_VALUE) return -1;
    const AVStream* s = format->streams[stream];
    const int64_t start = s->start_time != AV_NOPTS_VALUE ? s->start_time : 0;
    return ff.av_rescale_q(pts - start, s->time_base, AVRational{1, 1000000});
  }

  // Back to the first packet. A seek to the start time is not enough: some
  // demultiplexers (MPEG program streams) land on the second key frame. A
  // track that has read nothing is there already; another is opened again.
  bool rewind() { return fresh || open(std::string(path), type); }

  // To the last frame at or before `us` (the caller drops what comes
  // before it). Demultiplexers that seek by the time stamps of their packets
  // (MPEG program streams) may land on a key frame after the target, or on
  // one whose frames carry no time: the first frame decoded tells, and while
  // it is not at or before the target the seek goes further back, in the end
  // to the first packet. That frame is kept for the next read.
  bool seek(int64_t us) {
    if (us <= 0) return rewind();
    for (const int64_t back : {int64_t{0}, int64_t{1000000}, int64_t{5000000}, int64_t{30000000}}) {
      if (us - back <= 0) break;
      if (!seekPackets(us - back)) break;
      const int got = next();
      if (got < 0) return false;
      if (got == 1) {
        const int64_t at = ptsUs();
        if (at >= 0 && at <= us) {
          held = true;
          return true;
        }
        ff.av_frame_unref(frame);
      }
    }
    return rewind();
  }

  // The demultiplexer to the key frame it finds for `us`, the decoder
  // emptied.
  bool seekPackets(int64_t us) {
    const AVStream* s = format->streams[stream];
    int64_t target = ff.av_rescale_q(us, AVRational{1, 1000000}, s->time_base);
    if (s->start_time != AV_NOPTS_VALUE) target += s->start_time;
    if (ff.av_seek_frame(format, stream, target, AVSEEK_FLAG_BACKWARD) < 0 &&
        ff.av_seek_frame(format, stream, target, AVSEEK_FLAG_BACKWARD | AVSEEK_FLAG_ANY) < 0)
      return false;
    ff.avcodec_flush_buffers(codec);
    ff.av_frame_unref(frame);
    flushed = false;
    fresh = false;
    held = false;
    return true;
  }
};

class FfmpegMovieSource final : public MovieSource {
 public:
  explicit FfmpegMovieSource(const FfmpegCalls& calls) : ff(calls), video_(calls), audio_(calls) {}
  ~FfmpegMovieSource() override {
    ff.sws_freeContext(scaler_);
    ff.swr_free(&resampler_);
    ff.av_channel_layout_uninit(&outLayout_);
    ff.av_channel_layout_uninit(&resamplerIn_);
  }

  bool open(const MovieOpenParams& params) override {
    if (!params.path) return false;
    ff.av_log_set_level(AV_LOG_QUIET);
    path_ = params.path;
    video_.maxPixels = audio_.maxPixels = params.maxFrameDots;
    if (!video_.open(path_, AVMEDIA_TYPE_VIDEO)) return false;
    const AVCodecContext* c = video_.codec;
    if (c->width <= 0 || c->height <= 0 || c->width > kMaxDimension || c->height > kMaxDimension) return false;
    info_.hasVideo = true;
    info_.width = c->width;
    info_.height = c->height;
    const AVStream* s = video_.format->streams[video_.stream];
    AVRational rate = s->avg_frame_rate.num > 0 ? s->avg_frame_rate : s->r_frame_rate;
    info_.frameRate = rate.num > 0 && rate.den > 0 ? av_q2d(rate) : 0;
    info_.frameCount = s->nb_frames > 0 ? s->nb_frames : 0;
    // A length guessed from the bit rate is no length: the end of the
    // pictures is then the end of the movie.
    if (video_.format->duration > 0 && video_.format->duration_estimation_method != AVFMT_DURATION_FROM_BITRATE)
      info_.durationUs = ff.av_rescale(video_.format->duration, 1000000, AV_TIME_BASE);
    if (info_.frameCount == 0 && info_.durationUs > 0 && info_.frameRate > 0)
      info_.frameCount = static_cast<int64_t>(std::llround(info_.durationUs / 1e6 * info_.frameRate));
    // The sound stream is only looked up here; its own reader opens on the
    // first read.
    const int audio = ff.av_find_best_stream(video_.format, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    if (audio >= 0) {
      const AVCodecParameters* a = video_.format->streams[audio]->codecpar;
      if (a->sample_rate > 0 && a->sample_rate <= 384000 && a->ch_layout.nb_channels > 0) {
        HandedOutLayout(ff, a->ch_layout, &outLayout_);
        info_.hasAudio = true;
        info_.audioRate = a->sample_rate;
        info_.audioChannels = outLayout_.nb_channels;
        info_.audioSpeakers = info_.audioChannels > 2 ? static_cast<uint32_t>(outLayout_.u.mask) : 0;
      }
    }
    return true;
  }

  MovieStreamInfo streams() const override { return info_; }
  int64_t durationUs() const override { return info_.durationUs; }

  MovieReadResult readVideoFrame(const MovieVideoRead& r, int64_t* ptsUs) override {
    if (!video_.codec || !r.dest || r.width <= 0 || r.height <= 0 || r.pitch < r.width * 4)
      return MovieReadResult::Error;
    const int got = video_.next();
    if (got == 0) return MovieReadResult::End;
    if (got < 0) return MovieReadResult::Error;
    const AVFrame* f = video_.frame;
    if (f->width <= 0 || f->height <= 0) return MovieReadResult::Error;
    if (r.yuvLayout) {
      bool videoRange = false;
      const MovieFrameFormat own = f->width == r.width && f->height == r.height
                                       ? OwnYuvLayout(f, r.videoRange != nullptr, &videoRange)
                                       : r.format;
      *r.yuvLayout = own == MovieFrameFormat::Bgrx8 ? r.format : own;
      if (r.videoRange) *r.videoRange = videoRange;
      if (own != MovieFrameFormat::Bgrx8) {
        CopyYuv(f, own, r.dest);
        if (ptsUs) *ptsUs = video_.ptsUs();
        ff.av_frame_unref(video_.frame);
        return MovieReadResult::Frame;
      }
    }
    scaler_ = ff.sws_getCachedContext(scaler_, f->width, f->height, static_cast<AVPixelFormat>(f->format), r.width,
                                      r.height, AV_PIX_FMT_BGR0, SWS_BILINEAR, nullptr, nullptr, nullptr);
    if (!scaler_) return MovieReadResult::Error;
    uint8_t* dest[4] = {r.dest, nullptr, nullptr, nullptr};
    const int pitch[4] = {r.pitch, 0, 0, 0};
    if (ff.sws_scale(scaler_, f->data, f->linesize, 0, f->height, dest, pitch) != r.height)
      return MovieReadResult::Error;
    // BGR0 leaves the fourth byte 0: the library's frames are opaque.
    for (int y = 0; y < r.height; ++y) {
      uint8_t* row = r.dest + static_cast<ptrdiff_t>(y) * r.pitch;
      for (int x = 0; x < r.width; ++x) row[x * 4 + 3] = 255;
    }
    if (ptsUs) *ptsUs = video_.ptsUs();
    ff.av_frame_unref(video_.frame);
    return MovieReadResult::Frame;
  }

  int readAudioSamples(const MovieAudioRead& r) override {
    if (!info_.hasAudio || !r.dest || r.maxFrames <= 0) return info_.hasAudio ? 0 : -1;
    if (!audio_.codec && !openAudio()) return -1;
    // The samples between the frame a sound-only seek landed on and its
    // target go first.
    while (dropFrames_ > 0) {
      const int n = readConverted(r.dest, static_cast<int>(std::min<int64_t>(dropFrames_, r.maxFrames)));
      if (n <= 0) {
        dropFrames_ = 0;
        return n;
      }
      dropFrames_ -= n;
    }
    return readConverted(r.dest, r.maxFrames);
  }

  bool seek(const MovieSeekParams& p) override {
    if (!video_.codec) return false;
    const int64_t us = std::max<int64_t>(0, p.positionUs);
    dropFrames_ = 0;
    if (p.soundOnly) {
      if (!info_.hasAudio || (!audio_.codec && !openAudio())) return false;
      const bool ok = audio_.seek(us);
      ff.swr_init(resampler_);
      if (ok && audio_.held) {
        const int64_t at = audio_.ptsUs();
        if (at >= 0 && at < us) dropFrames_ = ff.av_rescale(us - at, info_.audioRate, 1000000);
      }
      return ok;
    }
    bool ok = video_.seek(us);
    if (audio_.codec) {
      ok = audio_.seek(us) && ok;
      ff.swr_init(resampler_);
    }
    return ok;
  }

 private:
  int readConverted(int16_t* dest, int maxFrames) {
    int written = 0;
    const int ch = info_.audioChannels;
    // Samples the resampler still holds go first.
    while (written < maxFrames) {
      uint8_t* out = reinterpret_cast<uint8_t*>(dest + static_cast<ptrdiff_t>(written) * ch);
      int n = ff.swr_convert(resampler_, &out, maxFrames - written, nullptr, 0);
      if (n < 0) return -1;
      if (n == 0) {
        const int got = audio_.next();
        if (got < 0) return written > 0 ? written : -1;
        if (got == 0) break;
        if (!resamplerTakes(audio_.frame)) return written > 0 ? written : -1;
        out = reinterpret_cast<uint8_t*>(dest + static_cast<ptrdiff_t>(written) * ch);
        n = ff.swr_convert(resampler_, &out, maxFrames - written,
                           const_cast<const uint8_t**>(audio_.frame->extended_data), audio_.frame->nb_samples);
        ff.av_frame_unref(audio_.frame);
        if (n < 0) return -1;
      }
      written += n;
    }
    return written;
  }

  bool openAudio() {
    if (!audio_.open(path_, AVMEDIA_TYPE_AUDIO)) return false;
    const AVCodecContext* c = audio_.codec;
    if (!configureResampler(c->ch_layout, c->sample_fmt, c->sample_rate)) {
      audio_.close();
      return false;
    }
    return true;
  }

  // The resampler from what the decoder gives to the channels handed out
  // (a layout that names no speakers read as the usual one of its count).
  bool configureResampler(const AVChannelLayout& in, int format, int rate) {
    ff.swr_free(&resampler_);
    ff.av_channel_layout_uninit(&resamplerIn_);
    if (ff.av_channel_layout_copy(&resamplerIn_, &in) < 0) return false;
    resamplerFormat_ = format;
    resamplerRate_ = rate;
    AVChannelLayout from{};
    if (in.order == AV_CHANNEL_ORDER_UNSPEC)
      ff.av_channel_layout_default(&from, in.nb_channels);
    else if (ff.av_channel_layout_copy(&from, &in) < 0)
      return false;
    const int r = ff.swr_alloc_set_opts2(&resampler_, &outLayout_, AV_SAMPLE_FMT_S16, info_.audioRate, &from,
                                         static_cast<AVSampleFormat>(format), rate, 0, nullptr);
    ff.av_channel_layout_uninit(&from);
    return r >= 0 && resampler_ && ff.swr_init(resampler_) >= 0;
  }

  // A decoded frame in another layout, format or rate than the frames
  // before (a stream may change mid-way) gets a resampler of its own, so
  // that the resampler never reads channels the frame does not have.
  bool resamplerTakes(const AVFrame* f) {
    if (ff.av_channel_layout_compare(&f->ch_layout, &resamplerIn_) == 0 && f->format == resamplerFormat_ &&
        f->sample_rate == resamplerRate_)
      return true;
    return f->ch_layout.nb_channels > 0 && f->sample_rate > 0 &&
           configureResampler(f->ch_layout, f->format, f->sample_rate);
  }

  const FfmpegCalls& ff;
  std::string path_;
  MovieStreamInfo info_;
  Track video_, audio_;
  SwsContext* scaler_ = nullptr;
  SwrContext* resampler_ = nullptr;
  AVChannelLayout outLayout_{};    // of the samples handed out
  AVChannelLayout resamplerIn_{};  // what the resampler was made for
  int resamplerFormat_ = -1, resamplerRate_ = 0;
  int64_t dropFrames_ = 0;  // sound frames still to drop after a sound-only seek
};

MovieSourceFactory g_factory = nullptr;

}  // namespace

std::unique_ptr<MovieSource> createSystemMovieSource() {
  const FfmpegCalls* calls = systemFfmpegCalls();
  if (!calls) return nullptr;
  return std::make_unique<FfmpegMovieSource>(*calls);
}

std::unique_ptr<MovieSource> createMovieSource() { return g_factory ? g_factory() : createSystemMovieSource(); }

void setMovieSourceFactory(MovieSourceFactory factory) { g_factory = factory; }

}  // namespace platform
