// What the scene layers read of the main object and the game state every
// frame: the camera terms, the mouse, the screen size, the screen colour,
// the system pause, the shake generator and whether the voice plays. The
// program answers from TheMain and TheGameData; tests install their own.
#pragma once
#include <cstdint>

class CRand;

struct LayerCamera {
  float offsetX = 0, offsetY = 0;  // the summed camera offsets
  float zoomX = 1, zoomY = 1;      // the summed camera zooms
  float depth = 0;                 // the summed depth terms
  int32_t centreX = 0, centreY = 0;
  bool centreCorrection = false;
};

struct LayerEnvironment {
  LayerCamera camera;
  int32_t mouseX = 0, mouseY = 0;
  int32_t screenWidth = 0, screenHeight = 0;
  float screenColour[3] = {1, 1, 1};
  bool paused = false;
  bool voicePlaying = false;
  CRand* rand = nullptr;  // null: shakes do not move
};

// The environment of this frame: the installed one, else the main object's
// (camera pairs summed with their shake terms, centre, mouse, system pause,
// generator), the game-state block's screen colour and the game size.
LayerEnvironment CurrentLayerEnvironment();
// Installs an environment that CurrentLayerEnvironment returns instead
// (null: back to the main object's). The caller keeps it alive.
void SetLayerEnvironment(const LayerEnvironment* environment);
