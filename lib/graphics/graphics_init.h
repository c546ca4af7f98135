// Start and end of the graphics layer. The start registers the graphics
// handle types, creates the device (falling through to the software
// renderer), gives the draw state, the software renderer's tables, the
// fonts and the mask screen their first state; the end takes everything
// down again in a fixed order. Graphics_RegisterModule makes the layer a
// module of the library's start-up (graphics stage) and its end.
#pragma once

namespace DaDor {

int Graphics_Initialize();  // 0 (also when started), -1
int Graphics_Terminate();   // 0
int Graphics_IsStarted();

// Registers the graphics module with the library start-up and installs the
// screen's answers into the window layer. The fonts, a layer above, install
// their own hooks (Font_RegisterGraphicsHooks) where the modules are put
// together. Call before Library_Startup; 0, or -1 when the library runs (a
// second call answers 0).
int Graphics_RegisterModule();
int Graphics_UnregisterModule();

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

// Tests: make the next creation of the software screens fail.
void Graphics_TestFailScreens(int on);

}  // namespace DaDor
