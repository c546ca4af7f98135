/*
 * Keeps the started flag and a table of hook functions, both file-local, so a slot is reached by
 * kind through a range check. Calling an empty or out-of-range slot does nothing and answers 0.
 */
#include "lib/graphics/graphics_start_state.h"

namespace DaDor {

namespace {

int graphicsLayerStarted = 0;
int (*graphicsHookSlots[GraphicsHookCount])() = {};

}  // namespace

int Graphics_IsStarted() { return graphicsLayerStarted; }

void Graphics_NoteStarted(int started) { graphicsLayerStarted = started ? 1 : 0; }

void Graphics_SetHook(int kind, int (*fn)()) {
  // A null fn empties the slot again.
  if (kind >= 0 && kind < GraphicsHookCount) graphicsHookSlots[kind] = fn;
}

int (*Graphics_GetHook(int kind))() {
  return kind >= 0 && kind < GraphicsHookCount ? graphicsHookSlots[kind] : nullptr;
}

int Graphics_CallHook(int kind) {
  if (kind < 0 || kind >= GraphicsHookCount || !graphicsHookSlots[kind]) return 0;
  return graphicsHookSlots[kind]();
}

}  // namespace DaDor
