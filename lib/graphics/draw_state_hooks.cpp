/*
 * Keeps its own copy of the hook table, emptied by a null pointer, and flushes the device batch
 * before the model packs.
 */
#include "lib/graphics/draw_state_hooks.h"

#include "lib/graphics/device.h"

namespace DaDor {

namespace {

DrawStateHooks g_drawStateHooks = {};

}  // namespace

void DrawState_SetHooks(const DrawStateHooks* hooks) { g_drawStateHooks = hooks ? *hooks : DrawStateHooks{}; }
const DrawStateHooks& DrawState_GetHooks() { return g_drawStateHooks; }

void DrawState_FlushPending() {
  GraphicsDevice_FlushBatch(0);
  if (g_drawStateHooks.modelPackFlush) g_drawStateHooks.modelPackFlush();
}

}  // namespace DaDor
