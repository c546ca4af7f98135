// The FFmpeg functions the movie source calls, looked up when the first
// movie source is made rather than linked into the program: FFmpeg and the
// hundred-odd libraries it brings (codecs, TLS, hardware video) would
// otherwise be loaded and relocated at start-up by every run, movie or not.
// Their types come from FFmpeg's own headers, so a call through the table
// is checked like a direct one.
#pragma once
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/log.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <string>

namespace platform {

// X(library, function) for every function called, by the library that
// exports it.
#define ZORBE_FFMPEG_CALLS(X)               \
  X(avutil, av_frame_alloc)                 \
  X(avutil, av_frame_free)                  \
  X(avutil, av_frame_unref)                 \
  X(avutil, av_log_set_level)               \
  X(avutil, av_rescale)                     \
  X(avutil, av_rescale_q)                   \
  X(avutil, av_channel_layout_compare)      \
  X(avutil, av_channel_layout_copy)         \
  X(avutil, av_channel_layout_default)      \
  X(avutil, av_channel_layout_uninit)       \
  X(avutil, av_dict_free)                   \
  X(avutil, av_dict_set_int)                \
  X(swresample, swr_alloc_set_opts2)        \
  X(swresample, swr_convert)                \
  X(swresample, swr_free)                   \
  X(swresample, swr_init)                   \
  X(swscale, sws_freeContext)               \
  X(swscale, sws_getCachedContext)          \
  X(swscale, sws_scale)                     \
  X(avcodec, av_packet_alloc)               \
  X(avcodec, av_packet_free)                \
  X(avcodec, av_packet_unref)               \
  X(avcodec, avcodec_alloc_context3)        \
  X(avcodec, avcodec_flush_buffers)         \
  X(avcodec, avcodec_free_context)          \
  X(avcodec, avcodec_open2)                 \
  X(avcodec, avcodec_parameters_to_context) \
  X(avcodec, avcodec_receive_frame)         \
  X(avcodec, avcodec_send_packet)           \
  X(avformat, av_find_best_stream)          \
  X(avformat, av_read_frame)                \
  X(avformat, av_seek_frame)                \
  X(avformat, avformat_close_input)         \
  X(avformat, avformat_find_stream_info)    \
  X(avformat, avformat_open_input)

struct FfmpegCalls {
// NOLINTNEXTLINE(bugprone-macro-parentheses): a name, not an expression
#define ZORBE_FFMPEG_MEMBER(library, function) decltype(&::function) function = nullptr;
  ZORBE_FFMPEG_CALLS(ZORBE_FFMPEG_MEMBER)
#undef ZORBE_FFMPEG_MEMBER
};

// The shared objects to load, by file name as the dynamic loader takes it.
struct FfmpegLibraryNames {
  const char* avutil = nullptr;
  const char* swresample = nullptr;
  const char* swscale = nullptr;
  const char* avcodec = nullptr;
  const char* avformat = nullptr;
};

// The names of the major versions the program was built against.
FfmpegLibraryNames systemFfmpegLibraryNames();

// Loads the libraries (kept loaded until the process ends) and fills
// `calls`. False, with the reason in `error` (the library or function
// that is missing), when one cannot be loaded or lacks a function; `calls`
// is then left as it was.
bool loadFfmpegCalls(const FfmpegLibraryNames& names, FfmpegCalls* calls, std::string* error);

// The system's FFmpeg, loaded by the first call (from any thread); nullptr
// when it cannot be, which is said once on stderr. Later calls answer the
// same without trying again.
const FfmpegCalls* systemFfmpegCalls();

}  // namespace platform
