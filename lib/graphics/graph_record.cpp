/*
 * Keeps the graphics layer's shared state with its starting values, 640 x 480 at 32 bits, and
 * looks up the records behind graph handles.
 */
#include "lib/graphics/graph_record.h"

namespace DaDor {

GraphicsLayerState GraphicsLayer = {0, 640, 480, 32, {-4, -1, -1, -1, -1, -1, -1, -1}, {}, {}, -2, nullptr, nullptr};

GRAPHRECORD* GraphHandle_GetRecord(int handle, int onWorker) {
  if (handle < 0 || Handle_TypeOf(handle) != kHandleTypeGraph) return nullptr;
  GRAPHRECORD* g = Handle_GetEntryAs<GRAPHRECORD>(handle);
  if (!g) return nullptr;
  if (!onWorker && g->header.asyncLoadCount > 0) return nullptr;
  return g;
}

}  // namespace DaDor
