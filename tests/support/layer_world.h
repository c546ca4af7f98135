// The world the layer tests run in: a running task system and curve pool,
// a game screen of w x h and a layer environment of the same size (camera
// at rest with its centre at (0, 0), no shake generator) that every layer
// reads. A fixture mixes it in, starts it in SetUp and stops it in TearDown;
// `env` is the test's to change.
#pragma once
#include "adv/layer_environment.h"
#include "engine/task.h"
#include "media_objects/curve_pool.h"
#include "media_objects/surface.h"

namespace zorbe_test {

class LayerWorld {
 protected:
  void StartLayerWorld(int width, int height) {
    InitTaskSystem();
    CurvePoolCreate();
    SetGameScreenSize(width, height);
    env.screenWidth = width;
    env.screenHeight = height;
    SetLayerEnvironment(&env);
  }
  // The camera's centre on the screen's: layer (0, 0) is the screen's centre.
  void CentreLayerCamera() {
    env.camera.centreX = env.screenWidth / 2;
    env.camera.centreY = env.screenHeight / 2;
  }
  void StopLayerWorld() {
    SetLayerEnvironment(nullptr);
    ShutdownTaskSystem();
    CurvePoolDestroy();
    SetGameScreenSize(0, 0);
  }

  LayerEnvironment env;
};

}  // namespace zorbe_test
