// The layer world on a 640 x 480 screen, for the layer and work-block
// tests.
#pragma once
#include <gtest/gtest.h>

#include "adv/adv_layer.h"
#include "media_objects/curve_pool.h"
#include "tests/support/layer_world.h"

namespace layer_test {

class LayerFixture : public ::testing::Test, protected zorbe_test::LayerWorld {
 protected:
  void SetUp() override { StartLayerWorld(640, 480); }
  void TearDown() override { StopLayerWorld(); }
  // A layer from the task pool; profile names (".ssf") make a sprite that
  // draws nothing, which is all the logic tests need.
  static CAdvLayer* Make(const std::string& file = "") { return NewAdvLayer(file); }
  static void Step(CAdvLayer* layer, int n) {
    for (int i = 0; i < n; ++i) layer->Update();
  }
  static int CurvesInUse() {
    int n = 0;
    for (int i = 0; i < kCurvePoolSize; ++i) n += CurveGet(i) != nullptr;
    return n;
  }
};

}  // namespace layer_test
