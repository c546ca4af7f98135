// The dispatch of device-dependent model operations to the active slot's
// model path.
#include "lib/model/model_device.h"

#include "lib/graphics/device.h"
#include "lib/model/model.h"

namespace DaDor {

namespace {
const ModelDeviceBody* g_bodies[3] = {nullptr, nullptr, nullptr};
int g_programsOff = 0;
// Whether the body of slot i is also an earlier slot's (it runs once).
bool SeenBefore(int i) {
  for (int k = 0; k < i; ++k)
    if (g_bodies[k] == g_bodies[i]) return true;
  return false;
}
}  // namespace

void ModelDevice_SetBody(int slot, const ModelDeviceBody* body) {
  if (slot == 1 || slot == 2) g_bodies[slot] = body;
}

const ModelDeviceBody* ModelDevice_Active() {
  const int slot = GraphicsApiSelector;
  return slot == 1 || slot == 2 ? g_bodies[slot] : nullptr;
}

int ModelDevice_BeginDraw(ModelEntry* model) {
  const ModelDeviceBody* b = ModelDevice_Active();
  return b ? b->beginDraw(model) : 0;
}

int ModelDevice_DrawMesh(ModelMesh* mesh, int group) {
  const ModelDeviceBody* b = ModelDevice_Active();
  return b ? b->drawMesh(mesh, group) : 0;
}

int ModelDevice_EndDraw() {
  const ModelDeviceBody* b = ModelDevice_Active();
  return b ? b->endDraw() : 0;
}

int ModelDevice_UpdateShapes(ModelEntry* model) {
  const ModelDeviceBody* b = ModelDevice_Active();
  if (!b || !model->shapeChanged) return 0;
  Model_ApplyShapes(model);
  return b->uploadShapes(model);
}

int ModelDevice_ReleaseVertexGroup(ModelVertexGroup* group) {
  // The per-group memory is the processor's: freed whichever slot made it.
  for (int i = 0; i < 3; ++i)
    if (g_bodies[i] && !SeenBefore(i)) g_bodies[i]->releaseVertexGroup(group);
  return 0;
}

void ModelDevice_SetProgramsOff(int off) { g_programsOff = off; }
int ModelDevice_ProgramsOff() { return g_programsOff; }

int ModelDevice_OnBaseDelete(ModelBaseEntry*) { return 0; }

int ModelDevice_Terminate() {
  for (int i = 0; i < 3; ++i)
    if (g_bodies[i] && !SeenBefore(i)) g_bodies[i]->terminate();
  Model_FreeCommonBuffer();
  return 0;
}

}  // namespace DaDor
