// Start and end of the graphics layer. The start registers the graphics
// handle types, creates the device (falling through to the software
// renderer), gives the draw state, the software renderer's tables, the
// fonts and the mask screen their first state; the end takes everything
// down again in a fixed order. Graphics_RegisterModule makes the layer a
// module of the library's start-up (graphics stage) and its end.
#pragma once
#include "lib/graphics/graphics_start_state.h"

namespace DaDor {

int Graphics_Initialize();  // 0 (also when started), -1
int Graphics_Terminate();   // 0

// Registers the graphics module with the library start-up, hands the screen
// what its mode change needs of the present and of this start
// (Screen_SetModeChangeHooks; the start hands it too) and installs the
// screen's answers into the window layer. The fonts, a layer above, install
// their own hooks (Font_RegisterGraphicsHooks) where the modules are put
// together. Call before Library_Startup; 0, or -1 when the library runs (a
// second call answers 0).
int Graphics_RegisterModule();
int Graphics_UnregisterModule();

// Whether the layer is up and the hook slots of the modules built apart from
// it (fonts, models: Graphics_SetHook) are graphics_start_state.h's, below
// the screen and the present, which call them too.

// Tests: make the next creation of the software screens fail.
void Graphics_TestFailScreens(int on);

}  // namespace DaDor
