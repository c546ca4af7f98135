// A running task system and curve pool, and a layer environment the test
// controls (camera at rest with its centre at (0, 0), a 640 x 480 screen,
// no shake generator), for the layer and work-block tests.
#pragma once
#include <gtest/gtest.h>

#include "adv/adv_layer.h"
#include "adv/layer_environment.h"
#include "engine/task.h"
#include "media_objects/curve_pool.h"

namespace layer_test {

class LayerFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    InitTaskSystem();
    CurvePoolCreate();
    env.screenWidth = 640;
    env.screenHeight = 480;
    SetLayerEnvironment(&env);
  }
  void TearDown() override {
    SetLayerEnvironment(nullptr);
    ShutdownTaskSystem();
    CurvePoolDestroy();
  }
  // A layer from the task pool; profile names (".ssf") make a sprite that
  // draws nothing, which is all the logic tests need.
  static CAdvLayer* Make(const std::string& file = "") { return NewAdvLayer(false, false, file); }
  static void Step(CAdvLayer* layer, int n) {
    for (int i = 0; i < n; ++i) layer->Update();
  }
  static int CurvesInUse() {
    int n = 0;
    for (int i = 0; i < kCurvePoolSize; ++i) n += CurveGet(i) != nullptr;
    return n;
  }

  LayerEnvironment env;
};

}  // namespace layer_test
