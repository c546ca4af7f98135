// What the start of the graphics layer (graphics_init.h) leaves for the
// modules below it: whether the layer is up, and the hook slots of the
// modules built apart from the layer (fonts, models), which the screen's
// mode change and the device reset call as well as the start and the end.
#pragma once

namespace DaDor {

// 1 from the end of a start that succeeded to the next end.
int Graphics_IsStarted();
// The start and the end of the layer say so (graphics_init.cpp only).
void Graphics_NoteStarted(int started);

// Services of modules built apart from the layer (fonts, models), called at
// fixed points of the start, the end and the mode change. Null: nothing.
enum GraphicsHookKind {
  GraphicsHookFontInit,             // the font system's start
  GraphicsHookFontTerm,             // the font system's end
  GraphicsHookFontSave,             // remember the default font's parameters
  GraphicsHookFontRestore,          // give them back after a restart
  GraphicsHookModelsDelete,         // delete every model and model base
  GraphicsHookModelBuffersRelease,  // a device reset: drop the model buffers
  GraphicsHookModelBuffersCreate,   // ... and make them again once the device is back
  GraphicsHookCount
};
void Graphics_SetHook(int kind, int (*fn)());
int Graphics_CallHook(int kind);
// The function in a slot (null when empty or out of range).
int (*Graphics_GetHook(int kind))();

}  // namespace DaDor
