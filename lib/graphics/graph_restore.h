// Restore after device loss: every graph remembers what it was last filled
// from (a file, a memory image or a copy of a base image), shared by the
// graphs derived from it, and the default restore reloads those sources and
// writes them into the graphs again.
#pragma once
#include "lib/graphics/graph_restore_source.h"

namespace DaDor {

// Graphics_SetRestoreCallback chooses what Graphics_RestoreAll runs (null:
// Graphics_RestoreFromSources); the sources and the choice are
// graph_restore_source.h's.
int Graphics_RestoreAll();
int Graphics_RestoreFromSources();
// The fonts' restore, run after the graphs (null until fonts exist).
void Graphics_SetFontRestoreHook(int (*restore)());

}  // namespace DaDor
