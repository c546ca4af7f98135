// The filter-shader store: the filter and blend shaders of both GPU back
// ends as the build packed them (gpu_filter_shaders.h), one in-memory
// archive per GLSL dialect. Expanding a dialect decodes its block in place
// once for the life of the process, unpacks it and opens it as an archive;
// a shader is then found by its file name. Nothing compiles here.
#pragma once
#include <string>

#include "lib/graphics/backends/gpu_filter_shaders.h"

namespace DaDor {

// 1 when the dialect's archive is (or already was) expanded, 0 when its
// block is corrupt or memory ran out (logged; nothing is kept).
int GpuFxStore_Expand(GpuFxDialect dialect);
void GpuFxStore_Release(GpuFxDialect dialect);
bool GpuFxStore_IsExpanded(GpuFxDialect dialect);
// The file of that name; false when the archive is not expanded or holds
// no such file.
bool GpuFxStore_Find(GpuFxDialect dialect, const char* name, std::string* out);

// Tests: expand the dialect from this encoded text (writable, NUL-
// terminated, decoded in place by the next Expand) instead of the built-in
// block; null returns to the built-in one. Releases the dialect.
void GpuFxStore_UseBlockForTest(GpuFxDialect dialect, char* text);

}  // namespace DaDor
