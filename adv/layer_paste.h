// Pasting a picture file into a surface's graph (the layers' and work
// blocks' paste commands).
#pragma once
#include <string>

#include "media_objects/surface.h"

// Loads the file into a temporary surface and blends the whole picture
// into the surface's graph at (x, y) (multiply blend at ratio 0..255). False
// when the target has no graph or the file gives no picture.
bool PasteFileIntoSurface(CSurface& target, int x, int y, int ratio, const std::string& file);
