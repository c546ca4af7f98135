// The screen the graphics layer's tests draw on without a device: 640 x 480
// at 32 bits, the back buffer as the draw target, the default depth buffer,
// and the transfer option the engine uses (a trans colour stays a colour).
#pragma once
#include "lib/graphics/graph.h"
#include "lib/graphics/graph_load.h"

namespace zorbe_test {

inline void UseSoftScreen() {
  DaDor::GraphicsLayer.screenWidth = 640;
  DaDor::GraphicsLayer.screenHeight = 480;
  DaDor::GraphicsLayer.screenColorDepth = 32;
  DaDor::GraphicsLayer.target[0] = -4;
  DaDor::GraphicsLayer.depthTarget = -2;
  DaDor::GraphicsLayer.setDrawTarget = nullptr;
  DaDor::GraphLoad_SetTransferOption(0);
}

}  // namespace zorbe_test
