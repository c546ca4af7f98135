/*
 * Turns a frame held as two memory planes into two device graphs. MoviePlanes_Upload brings both
 * graphs to the planes' sizes before it copies a single dot, so a graph that cannot be made leaves
 * both unwritten. The caller's two fields carry the graphs from one frame to the next, so frames
 * of one size reuse them.
 */
#include "lib/movie/movie_planes.h"

#include "lib/base/handle.h"
#include "lib/graphics/graph.h"
#include "lib/graphics/graph_load.h"
#include "lib/image/color_format.h"

namespace DaDor {
namespace {

// A graph of w x h dots with `channels` 8-bit channels, watched by `field`.
bool EnsurePlaneGraph(int32_t* field, int w, int h, int channels) {
  if (*field != -1) {
    int gw = 0, gh = 0;
    if (GraphHandle_GetSize(*field, &gw, &gh) == 0 && gw == w && gh == h) return true;
    // A handle whose size cannot be read is replaced just like one of another size.
    Handle_Delete(*field);
    *field = -1;
  }
  GraphCreateParam p;
  GraphCreateParam_Init(&p, 32, 0, 0);
  p.channelCount = channels;
  p.channelBits = 8;
  const int graph = GraphHandle_CreateFromParam(&p, w, h, 0, 0, 0, 0);
  if (graph < 0) return false;
  *field = graph;
  // The manager keeps the field's address, so the field has to stay in place as long as the graph
  // lives.
  Handle_SetDeleteNotify(graph, field);
  return true;
}

bool UploadPlane(int graph, const uint8_t* data, int w, int h, int pitch, int channels) {
  BASEIMAGE image{};
  ColorFormat_Setup(&image.format, 0, 0, 0, 0, 0, channels, 8, 0);
  image.width = w;
  image.height = h;
  image.pitch = pitch;
  image.data = const_cast<uint8_t*>(data);
  const GraphRect rect{0, 0, w, h};
  return GraphHandle_TransferImage(&rect, 0, 0, graph, &image, nullptr, 0, 0, 0, 0) >= 0;
}

}  // namespace

bool MoviePlanes_Upload(const MoviePlanes& p, int32_t* yGraph, int32_t* uvGraph) {
  if (!p.y || !p.uv || p.yWidth <= 0 || p.yHeight <= 0 || p.uvWidth <= 0 || p.uvHeight <= 0) return false;
  return EnsurePlaneGraph(yGraph, p.yWidth, p.yHeight, 1) && EnsurePlaneGraph(uvGraph, p.uvWidth, p.uvHeight, 2) &&
         UploadPlane(*yGraph, p.y, p.yWidth, p.yHeight, p.yPitch, 1) &&
         UploadPlane(*uvGraph, p.uv, p.uvWidth, p.uvHeight, p.uvPitch, 2);
}

}  // namespace DaDor
