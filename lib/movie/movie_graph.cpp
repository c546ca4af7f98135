#include "lib/movie/movie_graph.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>

#include "lib/base/log.h"
#include "lib/graphics/device.h"
#include "lib/graphics/graph.h"
#include "lib/graphics/graph_filter.h"
#include "lib/graphics/screen_mode.h"
#include "lib/movie/movie_player.h"
#include "lib/movie/theora_decoder.h"

namespace DaDor {
namespace {

void LogWithName(const char16_t* head, const char16_t* name, const char16_t* tail) {
  std::u16string line = head;
  line += name ? name : u"";
  line += tail;
  Log_AddTextWide(line.c_str());
}

// The graph's movie: null with *result set for an invalid graph (-1), a
// graph without a movie (0) or an invalid movie (-1).
MovieRecord* MovieOf(int graph, int* result) {
  GRAPHRECORD* g = GraphHandle_GetRecord(graph, 0);
  if (!g) {
    *result = -1;
    return nullptr;
  }
  if (g->movieHandle == -1) {
    *result = 0;
    return nullptr;
  }
  MovieRecord* m = Movie_GetRecord(g->movieHandle);
  if (!m) *result = -1;
  return m;
}

std::atomic<uint64_t> g_picturesWritten{0};

// The movie's graph holds the picture of the movie's current frame.
void PictureWritten(MovieRecord* m) {
  m->frameUpdated = 0;
  m->firstFrameShown = 1;
  g_picturesWritten.fetch_add(1, std::memory_order_relaxed);
}

// Writes the movie's frame image into the graph: the whole frame, or with
// right-half alpha its left half as the colour and its right half as the
// alpha.
void WriteFrame(MovieRecord* m, int graph, GRAPHRECORD* g) {
  BASEIMAGE* frame = m->currentImage;
  if (!frame || !frame->data) return;
  BASEIMAGE colour = *frame, alpha = *frame;
  BASEIMAGE* alphaPtr = nullptr;
  if (m->settings.rightHalfAlpha) {
    const int half = frame->width / 2;
    colour.width = half;
    alpha.width = half;
    alpha.data = frame->data + static_cast<ptrdiff_t>(half) * frame->format.bytesPerDot;
    alphaPtr = &alpha;
  }
  GraphRect rect{0, 0, std::min(colour.width, g->width), std::min(colour.height, g->height)};
  GraphHandle_TransferImage(&rect, 0, 0, graph, &colour, alphaPtr, 0, 0, 0, 0);
}

// How the device writes a movie graph from a frame's planes: through its
// YUV surface copy where it has one (not for frames with their alpha in the
// right half), or with its plane shaders; neither for a graph without
// device textures.
struct DevicePlaneWrite {
  bool surfaceCopy = false, shaders = false;
  bool any() const { return surfaceCopy || shaders; }
};

DevicePlaneWrite DevicePlaneWriteFor(const MovieRecord* m, const GRAPHRECORD* g) {
  DevicePlaneWrite w;
  if (!g->texSet || !g->texSet->format.deviceTextures) return w;
  w.surfaceCopy =
      GraphicsDeviceCapabilities.movieYuvSurface && !m->settings.rightHalfAlpha && g->texSet->format.drawable;
  w.shaders = GraphicsDeviceCapabilities.libraryShaders != 0;
  return w;
}

// The planes (Y graph `y`, UV graph `uv`, of `videoRange`) converted into the
// movie graph by the device; with right-half alpha the right half of the
// planes is the alpha. False when it wrote nothing.
bool WritePlanes(MovieRecord* m, int graph, GRAPHRECORD* g, DevicePlaneWrite write, int y, int uv, int videoRange) {
  const MovieYuvSurface surface{y, uv, videoRange};
  if (write.surfaceCopy && GraphicsDevice_CopyMovieYuvToGraph(m, g, &surface) == 0) return true;
  if (!write.shaders) return false;
  const int32_t params[2] = {uv, videoRange ? kGraphFxYuvLimitedRange : kGraphFxYuvFullRange};
  int w = 0, h = 0;
  GraphHandle_GetSize(y, &w, &h);
  if (m->settings.rightHalfAlpha)
    GraphFx_Run(0, y, -1, graph, 0, kGraphFxYuvToRgbUvAlpha, 0, 0, w / 2, h, 0, 0, 0, 0, 0, params, 2);
  else
    GraphFx_Run(0, y, -1, graph, 0, kGraphFxYuvToRgbUv, 0, 0, w, h, 0, 0, 0, 0, 0, params, 2);
  return true;
}

}  // namespace

int GraphMovie_VolumeToMovie(int volume) {
  if (volume <= 0) return 0;
  volume = std::min(volume, 255);
  // The attenuation (hundredths of a decibel) is truncated first; the
  // quietest volumes would go below silence and stop there.
  const float ratio = static_cast<float>(volume) / 255.0f;
  const int attenuation = static_cast<int>(100.0 * 50.0 * std::log10(static_cast<double>(ratio)));
  return std::max(0, 10000 + attenuation);
}

int GraphHandle_OpenMovie(GraphLoadRequest* req, int graph, const char16_t* fileName, const void* memory, size_t size,
                          int onWorker) {
  if (!req) return -1;
  // The request was filled below the movie layer, which cannot see the
  // library-wide open settings: they are taken now, at the same moment.
  MovieOpenSettings settings;
  Movie_GetOpenSettings(&settings);
  std::memcpy(req->movieOpen, &settings, sizeof settings);
  int width = 0, height = 0;
  const int movie = Movie_Open(&settings, fileName, memory, size, &width, &height, 0, onWorker);
  if (movie < 0) {
    LogWithName(u"Image File Load Error : ", fileName, u" \n");
    return -1;
  }
  GraphCreateParam& p = req->create;
  p.colorBitDepth = GraphicsLayer.screenColorDepth ? GraphicsLayer.screenColorDepth : 16;
  p.alphaChannel = 0;
  p.channelCount = 0;
  p.channelBits = 0;
  p.alphaTest = 0;
  p.cubeMap = 0;
  p.managed = 0;
  p.mipCount = 0;
  p.usageHint = 1;
  p.deviceFormat = 0;
  // The device writes the frames into a drawable graph where it converts the
  // movie's YUV surface, or its planes with its shaders. A graph with the
  // alpha in the frame's right half keeps that alpha as a target too.
  if (Movie_GetRecord(movie) && (GraphicsDeviceCapabilities.movieYuvSurface ||
                                 (!settings.rightHalfAlpha && GraphicsDeviceCapabilities.libraryShaders))) {
    p.drawTarget = 1;
    p.drawTargetAlpha = settings.rightHalfAlpha ? 1 : 0;
    p.drawTargetFloat = 0;
    p.drawTargetChannelCount = 0;
    p.drawTargetMipCount = 0;
    p.multisampleCount = 0;
    p.multisampleQuality = 0;
  }
  const int alpha = settings.rightHalfAlpha ? 1 : 0;
  const int graphWidth = alpha ? width / 2 : width;
  if (graphWidth <= 0 || GraphHandle_SetupTextureSet(&p, graph, graphWidth, height, alpha, 0, 0, 0, -1, onWorker) < 0) {
    LogWithName(u"Graph Handle Setup Error : ", fileName, u"");
    Handle_Delete(movie);
    return -1;
  }
  GRAPHRECORD* g = GraphHandle_GetRecord(graph, onWorker);
  if (!g) {
    Handle_Delete(movie);
    return -1;
  }
  g->movieHandle = movie;
  Movie_SetFrameCallback(movie, &GraphMovie_OnFrame, graph);
  return 0;
}

void GraphMovie_OnFrame(MovieRecord* m, intptr_t graphHandle) {
  const int graph = static_cast<int>(graphHandle);
  GRAPHRECORD* g = GraphHandle_GetRecord(graph, 0);
  if (!g || !m) return;
  const DevicePlaneWrite write = DevicePlaneWriteFor(m, g);
  if (m->theora && write.any()) {
    // The device converts the frame's planes; without plane graphs (a
    // device before shader model 2) the RGB image follows.
    const int fresh = TheoraMovie_DecodeFrame(m->decoder, 0, 1, write.surfaceCopy ? 1 : 0, 0);
    const int y = TheoraMovie_GetYGraph(m->decoder), uv = TheoraMovie_GetUVGraph(m->decoder);
    if (y != -1 && uv != -1) {
      if (!fresh && m->firstFrameShown) return;
      // Theora pictures are video range (Y 16..235): the planes are
      // converted as the decoder converts its RGB frame, so the movie looks
      // the same whichever path draws it.
      if (WritePlanes(m, graph, g, write, y, uv, 1)) {
        PictureWritten(m);
        return;
      }
    }
  }
  if (m->theora) {
    const int fresh = TheoraMovie_DecodeFrame(m->decoder, 1, 0, 0, 0);
    if (!fresh && m->firstFrameShown) return;
    m->currentImage = TheoraMovie_GetFrameImage(m->decoder);
  } else {
    // The stream player's renderer hands YUV frames over as planes while
    // the device converts them, and converts them itself otherwise.
    DirectShowMovie_SetPlaneOutput(m, write.any() && Graphics_GetShaderVersion() > 199 ? 1 : 0);
    if (!m->frameUpdated && m->firstFrameShown) return;
    if (m->framePlanes) {
      // A frame handed over as planes that the device can no longer
      // convert leaves the previous frame (the next ones come as dots).
      if (write.any()) WritePlanes(m, graph, g, write, m->yGraph, m->uvGraph, m->planesVideoRange);
      PictureWritten(m);
      return;
    }
  }
  WriteFrame(m, graph, g);
  PictureWritten(m);
}

uint64_t GraphMovie_PicturesWritten() { return g_picturesWritten.load(std::memory_order_relaxed); }

int GraphMovie_Play(int graph, int playType, int resumeOnly) {
  int r = 0;
  MovieRecord* m = MovieOf(graph, &r);
  if (!m) return r;
  return Movie_Play(m, playType, resumeOnly) < 0 ? -1 : 0;
}

int GraphMovie_Pause(int graph, int keepPlaying) {
  int r = 0;
  MovieRecord* m = MovieOf(graph, &r);
  if (!m) return r;
  return Movie_Pause(m, keepPlaying) < 0 ? -1 : 0;
}

int GraphMovie_SeekFrame(int graph, int frame) {
  int r = 0;
  MovieRecord* m = MovieOf(graph, &r);
  if (!m) return r;
  return Movie_SeekFrame(m, frame) < 0 ? -1 : 0;
}

int GraphMovie_SetSpeed(int graph, double factor) {
  int r = 0;
  MovieRecord* m = MovieOf(graph, &r);
  if (!m) return r;
  return Movie_SetSpeed(m->header.handle, factor);
}

int GraphMovie_SetVolume(int volume, int graph) {
  int r = 0;
  MovieRecord* m = MovieOf(graph, &r);
  if (!m) return r;
  return Movie_SetVolume(GraphMovie_VolumeToMovie(volume), m->header.handle);
}

int GraphMovie_GetState(int graph) {
  int r = 0;
  MovieRecord* m = MovieOf(graph, &r);
  if (!m) return r;
  return Movie_GetState(m->header.handle);
}

int GraphMovie_GetStreamInfo(int graph) {
  int r = 0;
  MovieRecord* m = MovieOf(graph, &r);
  if (!m) return r;
  return Movie_GetTheoraFrameCount(m->header.handle);
}

int GraphMovie_GetFrame(int graph) {
  int r = 0;
  MovieRecord* m = MovieOf(graph, &r);
  if (!m) return r;
  return Movie_GetFrame(m);
}

int GraphMovie_GetMovieHandle(int graph) {
  GRAPHRECORD* g = GraphHandle_GetRecord(graph, 0);
  return g ? g->movieHandle : -1;
}

}  // namespace DaDor
