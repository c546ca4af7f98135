// How the GL 3.3 back end's shader code is numbered and packed; no GL here,
// so the build-time packer and the back end share it. The 2D fragment
// family's indexes and switches are the GPU back ends' (gpu_shader_family.h).
//
// The base block, as the packer writes it and the store reads it: a table
// of kGl3BaseSlotCount little-endian 16-bit code sizes, then the codes back
// to back in table order; a size of 0 leaves its slot empty. Slot 0 is the
// 2D vertex shader, slot 1 + i the family's fragment shader i (empty for an
// index the shader choice never gives). The block is LZ-compressed (the
// archive format) and kept in the 128-character text encoding. The named
// sources travel in a second block, an archive image (no key string)
// compressed and encoded the same way.
#pragma once
#include "lib/graphics/backends/gpu_shader_family.h"

namespace DaDor {

constexpr int kGl3BaseSlotVertex2D = 0;
constexpr int kGl3BaseSlotFragment0 = 1;
constexpr int kGl3BaseSlotCount = kGl3BaseSlotFragment0 + kGpuFragmentShaderCount;

// Names in the archive block. The 2D family is gl3's dialect prelude
// (shaders/draw2d_prelude.frag) with the shared body behind it.
constexpr const char* kGl3ShaderDraw2DVertex = "Draw2D.vso";
constexpr const char* kGl3ShaderDraw2DFamily = "Draw2D.pso";
constexpr const char* kGl3ShaderCopyVertex = "Copy.vso";
constexpr const char* kGl3ShaderCopyFragment = "Copy.pso";
// The present's quad (shaders/gl3/present.vert, present.frag; with
// present_shrink.frag where the window shows the screen smaller).
constexpr const char* kGl3ShaderPresentVertex = "Present.vso";
constexpr const char* kGl3ShaderPresentFragment = "Present.pso";
constexpr const char* kGl3ShaderPresentShrinkFragment = "PresentShrink.pso";
// The standard 3D shaders (gpu_standard3d.h): shaders/gl3/standard3d_common.glsl
// with standard3d.vert or standard3d.frag behind it; an index's switches go
// after the first line when it is first drawn with.
constexpr const char* kGl3ShaderStandard3DVertex = "Standard3D.vso";
constexpr const char* kGl3ShaderStandard3DFragment = "Standard3D.pso";

}  // namespace DaDor
