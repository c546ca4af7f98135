// Theora playback: our decoder (decode thread and stock of frames, then the
// 4:2:0 conversion to XRGB on the fastest kernel) per frame of a 1280 x 720 clip, against a
// plain libtheora decode followed by a libswscale conversion of the same
// clip in the same run; the colour conversions alone side by side; and the
// CPU share that playing the clip at 30 frames a second takes; the stream
// player's renderer converting a frame beside handing its planes over.
#include <benchmark/benchmark.h>
#include <ogg/ogg.h>
#include <theora/theoradec.h>

extern "C" {
#include <libswscale/swscale.h>
}

#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "bench/bench_smoke.h"
#include "lib/base/file.h"
#include "lib/image/base_image.h"
#include "lib/movie/movie_player.h"
#include "lib/movie/theora_decoder.h"
#include "tests/lib_movie/ogv_fixture.h"

using namespace DaDor;

namespace {

// The clip's frames: 6 in a smoke run.
constexpr int kWidth = 1280, kHeight = 720;
const int kFrames = bench_smoke::SmokeOr(6, 60);

const std::string& Clip() {
  static const std::string clip = [] {
    zorbe_test::OgvClip c;
    c.width = kWidth;
    c.height = kHeight;
    c.frames = kFrames;
    c.soundSeconds = 0;
    c.patterned = true;
    return zorbe_test::MakeOgv(c);
  }();
  return clip;
}

double ThreadCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + t.tv_nsec / 1e9;
}

// Ours: the clock asks for the next frame, the main thread converts it.
void BM_TheoraMovie_DecodeAndConvert(benchmark::State& state) {
  const std::string& clip = Clip();
  MemStream* ms = MemStream_Open(clip.data(), static_cast<int64_t>(clip.size()));
  TheoraDecoder* d = TheoraMovie_Open(File_GetMemStreamFuncs(), reinterpret_cast<intptr_t>(ms), 20, 0, 1, 0);
  if (!d) {
    state.SkipWithError("the clip did not open");
    return;
  }
  const double cpu0 = ThreadCpuSeconds();
  int64_t frames = 0;
  for (auto _ : state) {
    TheoraMovie_Advance(d, 1);
    benchmark::DoNotOptimize(TheoraMovie_DecodeFrame(d, 1, 0, 0, 0));
    ++frames;
  }
  const double cpu = ThreadCpuSeconds() - cpu0;
  // CPU time (every thread) per frame over the 33.3 ms a frame has at 30 fps.
  state.counters["cpu_share_at_30fps"] = frames ? cpu / static_cast<double>(frames) / (1.0 / 30.0) : 0;
  state.SetItemsProcessed(frames);
  TheoraMovie_StopThread(d);
  MemStream_Close(ms);
}
BENCHMARK(BM_TheoraMovie_DecodeAndConvert)->UseRealTime()->Unit(benchmark::kMillisecond);

// The reference: libtheora decodes each packet in turn, libswscale converts.
struct PlainDecoder {
  ogg_sync_state sync{};
  ogg_stream_state stream{};
  th_info info{};
  th_comment comment{};
  th_setup_info* setup = nullptr;
  th_dec_ctx* dec = nullptr;
  std::vector<ogg_packet> packets;  // the video packets, copied
  std::vector<std::vector<unsigned char>> data;

  bool Open(const std::string& bytes) {
    ogg_sync_init(&sync);
    th_info_init(&info);
    th_comment_init(&comment);
    char* buf = ogg_sync_buffer(&sync, static_cast<long>(bytes.size()));
    std::memcpy(buf, bytes.data(), bytes.size());
    ogg_sync_wrote(&sync, static_cast<long>(bytes.size()));
    ogg_page page;
    bool have = false;
    int headers = 0;
    while (ogg_sync_pageout(&sync, &page) > 0) {
      if (!have) {
        ogg_stream_init(&stream, ogg_page_serialno(&page));
        have = true;
      }
      if (ogg_page_serialno(&page) != stream.serialno) continue;
      ogg_stream_pagein(&stream, &page);
      ogg_packet p;
      while (ogg_stream_packetout(&stream, &p) > 0) {
        if (headers < 3) {
          if (th_decode_headerin(&info, &comment, &setup, &p) <= 0) return false;
          ++headers;
          continue;
        }
        data.emplace_back(p.packet, p.packet + p.bytes);
        packets.push_back(p);
      }
    }
    for (size_t i = 0; i < packets.size(); ++i) packets[i].packet = data[i].data();
    dec = th_decode_alloc(&info, setup);
    return dec && !packets.empty();
  }
  ~PlainDecoder() {
    if (dec) th_decode_free(dec);
    if (setup) th_setup_free(setup);
    th_comment_clear(&comment);
    th_info_clear(&info);
    ogg_stream_clear(&stream);
    ogg_sync_clear(&sync);
  }
};

void BM_Reference_LibtheoraAndSwscale(benchmark::State& state) {
  PlainDecoder p;
  if (!p.Open(Clip())) {
    state.SkipWithError("the clip did not open");
    return;
  }
  SwsContext* sws = sws_getContext(kWidth, kHeight, AV_PIX_FMT_YUV420P, kWidth, kHeight, AV_PIX_FMT_BGRA, SWS_BILINEAR,
                                   nullptr, nullptr, nullptr);
  std::vector<uint8_t> out(static_cast<size_t>(kWidth) * kHeight * 4);
  size_t next = 0;
  int64_t frames = 0;
  const double cpu0 = ThreadCpuSeconds();
  for (auto _ : state) {
    if (next == p.packets.size()) {
      // Start over from the first (key) frame.
      th_decode_free(p.dec);
      p.dec = th_decode_alloc(&p.info, p.setup);
      next = 0;
    }
    th_decode_packetin(p.dec, &p.packets[next++], nullptr);
    th_ycbcr_buffer yuv;
    th_decode_ycbcr_out(p.dec, yuv);
    const uint8_t* src[3] = {yuv[0].data, yuv[1].data, yuv[2].data};
    const int stride[3] = {yuv[0].stride, yuv[1].stride, yuv[2].stride};
    uint8_t* dst[1] = {out.data()};
    const int dstStride[1] = {kWidth * 4};
    sws_scale(sws, src, stride, 0, kHeight, dst, dstStride);
    benchmark::DoNotOptimize(out.data());
    ++frames;
  }
  const double cpu = ThreadCpuSeconds() - cpu0;
  state.counters["cpu_share_at_30fps"] = frames ? cpu / static_cast<double>(frames) / (1.0 / 30.0) : 0;
  state.SetItemsProcessed(frames);
  sws_freeContext(sws);
}
BENCHMARK(BM_Reference_LibtheoraAndSwscale)->UseRealTime()->Unit(benchmark::kMillisecond);

// The conversions alone on one 4:2:0 frame.
struct Planes {
  std::vector<uint8_t> y, u, v, uv;
  Planes() : y(kWidth * kHeight), u(kWidth * kHeight / 4), v(kWidth * kHeight / 4), uv(kWidth * kHeight / 2) {
    for (size_t i = 0; i < y.size(); ++i) y[i] = static_cast<uint8_t>(i * 7 + (i >> 11));
    for (size_t i = 0; i < u.size(); ++i) {
      u[i] = static_cast<uint8_t>(i * 3);
      v[i] = static_cast<uint8_t>(i * 5 + 1);
      uv[2 * i] = u[i];
      uv[2 * i + 1] = v[i];
    }
  }
};

// Arg: the kernel (0 tables, 1 SSE2, 2 AVX2); TheoraYuv_ToXrgb takes the
// fastest the processor has.
void BM_Convert_Kernel(benchmark::State& state) {
  const int kernel = static_cast<int>(state.range(0));
  if (!TheoraYuv_KernelAvailable(kernel)) {
    state.SkipWithError("the processor lacks this kernel");
    return;
  }
  Planes p;
  BASEIMAGE img{};
  BaseImage_CreateXrgb8(kWidth, kHeight, &img);
  for (auto _ : state) {
    TheoraYuv_ToXrgbWith(kernel, p.y.data(), kWidth, kWidth, kHeight, p.uv.data(), kWidth, kWidth / 2, kHeight / 2,
                         &img);
    benchmark::DoNotOptimize(img.data);
  }
  state.SetLabel(kernel == TheoraYuv_ActiveKernel() ? "in use" : "");
  BaseImage_Release(&img);
}
BENCHMARK(BM_Convert_Kernel)
    ->Arg(kYuvKernelTables)
    ->Arg(kYuvKernelSse2)
    ->Arg(kYuvKernelAvx2)
    ->Unit(benchmark::kMillisecond);

void BM_Convert_Swscale(benchmark::State& state) {
  Planes p;
  SwsContext* sws = sws_getContext(kWidth, kHeight, AV_PIX_FMT_YUV420P, kWidth, kHeight, AV_PIX_FMT_BGRA, SWS_BILINEAR,
                                   nullptr, nullptr, nullptr);
  std::vector<uint8_t> out(static_cast<size_t>(kWidth) * kHeight * 4);
  for (auto _ : state) {
    const uint8_t* src[3] = {p.y.data(), p.u.data(), p.v.data()};
    const int stride[3] = {kWidth, kWidth / 2, kWidth / 2};
    uint8_t* dst[1] = {out.data()};
    const int dstStride[1] = {kWidth * 4};
    sws_scale(sws, src, stride, 0, kHeight, dst, dstStride);
    benchmark::DoNotOptimize(out.data());
  }
  sws_freeContext(sws);
}
BENCHMARK(BM_Convert_Swscale)->Unit(benchmark::kMillisecond);

// The stream player's renderer on one 1280 x 720 YV12 frame, the work it
// does on its streaming thread per frame. Arg 0: a full-range frame
// converted to 32-bit dots by the processor (a device without the plane
// conversion, or the software renderer); 1: the same frame handed over as
// planes (a device that converts them); 2: a video-range frame handed over
// as planes (such frames are converted by libswscale in the source
// otherwise: BM_Convert_Swscale).
void BM_StreamFrame_Renderer(benchmark::State& state) {
  const int mode = static_cast<int>(state.range(0));
  Planes p;
  std::vector<uint8_t> yv12(p.y);
  yv12.insert(yv12.end(), p.v.begin(), p.v.end());
  yv12.insert(yv12.end(), p.u.begin(), p.u.end());
  D_CMovieRender r;
  r.SetMediaType(kWidth, kHeight);
  r.SetPlaneOutput(mode != 0);
  // The first frame is converted whichever way the frames go.
  r.DoRenderYuvSample(yv12.data(), yv12.size(), D_CMovieRender::YuvLayout::Yv12, mode == 2);
  for (auto _ : state) {
    r.DoRenderYuvSample(yv12.data(), yv12.size(), D_CMovieRender::YuvLayout::Yv12, mode == 2);
    benchmark::DoNotOptimize(r.TakeFrame());
  }
  state.SetLabel(mode == 0 ? "processor conversion" : mode == 1 ? "planes, full range" : "planes, video range");
}
BENCHMARK(BM_StreamFrame_Renderer)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

}  // namespace
