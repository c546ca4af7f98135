// The services of other modules that the draw state calls at fixed points,
// and the flush of the draws still pending before the state changes: what
// the transforms and the shaders call below the draw state's setters.
#pragma once

namespace DaDor {

// Services of other modules that the draw state calls at fixed points. A
// null entry does nothing.
struct DrawStateHooks {
  int (*presentFrame)();                         // leaving the front screen
  int (*modelPackFlush)();                       // before state and matrix changes
  int (*movieUpdateFrame)(int movie, int flag);  // before a movie graph is drawn
  int (*movieSurfaceLost)(int movie);            // a device reset released a movie graph's dots
};
void DrawState_SetHooks(const DrawStateHooks* hooks);
const DrawStateHooks& DrawState_GetHooks();
// GraphicsDevice_FlushBatch and the model pack-draw flush.
void DrawState_FlushPending();

}  // namespace DaDor
