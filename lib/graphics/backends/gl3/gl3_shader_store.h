// The GL 3.3 back end's shader store: the packed blocks of GLSL the build
// makes from lib/graphics/backends/shaders/gl3 (layout in gl3_shader_index.h).
// Expanding decodes each block's text in place once for the life of the
// process, unpacks it and splits the base block into its slots; the named
// sources are read from the archive block opened as an in-memory archive.
// Nothing compiles here.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "lib/graphics/backends/gl3/gl3_shader_index.h"

namespace DaDor {

struct Gl3ShaderCode {
  const char* code;  // not terminated; null for an empty slot
  size_t size;
};

// 1 when the store is (or already was) expanded, 0 when a block is corrupt
// or memory ran out (logged; nothing is kept).
int Gl3ShaderStore_Expand();
// Frees what Expand made; the decoded texts stay decoded.
void Gl3ShaderStore_Release();
int Gl3ShaderStore_IsExpanded();
// A slot of the base block; empty when out of range or not expanded.
Gl3ShaderCode Gl3ShaderStore_Slot(int slot);
// A named source of the archive block; false when unknown or not expanded.
bool Gl3ShaderStore_Find(const char* name, std::string* out);

// Splits an unpacked base block of `slotCount` slots: 0, or -1 when the
// table or a code runs past `size` (the slots are then all empty).
int Gl3ShaderStore_SplitBlock(const uint8_t* block, size_t size, int slotCount, Gl3ShaderCode* slots);

// Tests: expand from these encoded texts (writable, NUL-terminated, decoded
// in place by the next Expand) instead of the built-in blocks; nulls return
// to the built-in ones. Releases the store.
void Gl3ShaderStore_UseBlocksForTest(char* baseText, char* archiveText);

}  // namespace DaDor
