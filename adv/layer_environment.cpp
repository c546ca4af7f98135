/*
 * Builds a snapshot of the camera, mouse, colour and pause state, or copies the installed one
 * whole. Values whose source object does not exist keep the struct's defaults.
 */
#include "adv/layer_environment.h"

#include "engine/game_data.h"
#include "engine/main.h"
#include "media_objects/surface.h"

namespace {
const LayerEnvironment* g_layerEnvironment = nullptr;
}

void SetLayerEnvironment(const LayerEnvironment* environment) { g_layerEnvironment = environment; }

LayerEnvironment CurrentLayerEnvironment() {
  if (g_layerEnvironment) return *g_layerEnvironment;
  LayerEnvironment e;
  e.screenWidth = GameScreenWidth();
  e.screenHeight = GameScreenHeight();
  if (TheGameData) {
    const GameStateBlock& b = TheGameData->State();
    for (int i = 0; i < 3; ++i) e.screenColour[i] = b.LayerTint[i];
  }
  if (TheMain) {
    const CameraState& c = TheMain->Camera;
    e.camera.offsetX = c.X.Base + c.X.Value + c.Single[0];
    e.camera.offsetY = c.Y.Base + c.Y.Value + c.Single[1];
    // A base of 1, a value of 0.5 and a single term of -0.25 give a zoom of 1.25.
    e.camera.zoomX = c.ScaleX.Base + c.ScaleX.Value + c.Single[2];
    e.camera.zoomY = c.ScaleY.Base + c.ScaleY.Value + c.Single[3];
    e.camera.centreX = c.CenterX;
    e.camera.centreY = c.CenterY;
    e.camera.centreCorrection = c.CenterCorrection != 0;
    e.mouseX = TheMain->Input.MouseX;
    e.mouseY = TheMain->Input.MouseY;
    e.paused = TheMain->SystemScreenOpen != 0;
    // A pointer to the shared generator, so numbers drawn through it advance the main object's
    // sequence.
    e.rand = &TheMain->Rand;
  }
  return e;
}
