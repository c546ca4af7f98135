/*
 * Blends a picture into a graph through a surface that lives only for the call.
 */
#include "adv/layer_paste.h"

#include "lib/graphics/graph_filter.h"

bool PasteFileIntoSurface(CSurface& target, int x, int y, int ratio, const std::string& file) {
  if (target.Graph() < 0) return false;
  CSurface temporary;
  if (!temporary.Load(file, {.loop = true}) || temporary.Graph() < 0) return false;
  const int w = temporary.Width(), h = temporary.Height();
  target.MarkChanged();
  // The target is both source and destination, so the rectangle is blended in place.
  return DaDor::GraphFx_BlendRect(target.Graph(), temporary.Graph(), target.Graph(), x, y, x + w, y + h, 0, 0, x, y,
                                  ratio, DaDor::kGraphBlendMultiply) == 0;
}
