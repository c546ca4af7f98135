// The GL 3.3 back end's vertex batch: the GPU back ends' shared batch
// (gpu_draw2d.h) under the names the back end and its tests use. Besides
// the queue's own flushes, the state cache flushes it before any setter
// changes a draw's look, before a read-back, a copy and a present.
#pragma once
#include <vector>

#include "lib/graphics/backends/gl3/gl3_api.h"
#include "lib/graphics/backends/gpu_draw2d.h"

namespace DaDor {

using Gl3Vertex2D = GpuVertex2D;
using Gl3Topology = GpuTopology;
using Gl3BatchKind = GpuBatchKind;
using Gl3FlushReason = GpuFlushReason;
using Gl3Batch = GpuBatch;

inline bool Gl3Batch_ToList(int primitiveType, const Gl3Vertex2D* in, int count, Gl3Topology* topology,
                            std::vector<Gl3Vertex2D>* out) {
  return GpuBatch_ToList(primitiveType, in, count, topology, out);
}

GLenum Gl3Topology_Gl(Gl3Topology topology);

}  // namespace DaDor
