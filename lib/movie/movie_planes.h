// A movie frame as a luma plane and an interleaved U, V chroma plane, the
// form the Theora decoder stocks its frames in and the stream player's
// renderer splits YUV samples into, and its hand-over to the device: the
// planes go into a one-channel and a two-channel graph that the device
// converts (the movie graphs, movie_graph.h).
#pragma once
#include <cstdint>

namespace DaDor {

struct MoviePlanes {
  const uint8_t* y = nullptr;
  int yWidth = 0, yHeight = 0, yPitch = 0;
  const uint8_t* uv = nullptr;  // U, V byte pairs
  int uvWidth = 0, uvHeight = 0, uvPitch = 0;
};

// Writes the planes into the plane graphs `*yGraph` (one 8-bit channel) and
// `*uvGraph` (two), each made on first use of its plane's size and watched
// by its field (the handle manager writes -1 there when it is deleted); a
// graph of another size is made again. True when both planes were written.
bool MoviePlanes_Upload(const MoviePlanes& planes, int32_t* yGraph, int32_t* uvGraph);

}  // namespace DaDor
