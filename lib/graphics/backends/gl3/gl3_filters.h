// The graph filters and blends on the GL 3.3 back end: the GL half of the
// shared filter core (gpu_filters.h). A pass draws with the GLSL 330 files
// of the filter-shader store, its constants in the "PsFilter" uniform block
// (fragment binding 3 of the state cache, Gl3Block::FragmentFilter), its own framebuffer, sampler,
// blend, depth and rasterizer states, and then puts back the program and
// sends the state cache's state again.
#pragma once

#include <string>

#include "lib/graphics/backend.h"
#include "lib/graphics/graph_filter.h"

namespace DaDor {

struct ShaderRecord;

// The device operations as filter hooks, and their installation as the
// primary slot's.
GraphFxDeviceHooks Gl3Fx_Hooks();
void Gl3Fx_Register();
// The start of the device: the passes draw with `state`, the back end's
// state cache, until the end.
class Gl3StateCache;
void Gl3Fx_StartDevice(Gl3StateCache* state);
// The end of the device: every filter object, program and shader made on
// it is released and the filter shaders' handles are deleted; without a
// current context (the window went first) the GL names are only forgotten.
void Gl3Fx_EndDevice(bool current);
// After a device is made again for a reset: every Shader handle gets its
// device shader again from the code it keeps (one that cannot be made is
// logged and stays without).
void Gl3Fx_RemakeShaders();

// The back end's shader creation and release (ShaderBackend).
int Gl3Fx_CreateShader(const ShaderCreation& creation);
// Off the context's thread the shader's GL objects are queued for it (the
// handle goes at once); Gl3Fx_ReleaseQueued, called there (every flush of
// the batch), and the device's end release them.
int Gl3Fx_ReleaseShader(ShaderRecord* shader, bool current);
void Gl3Fx_ReleaseQueued();
// Whether any are queued for it.
bool Gl3Fx_AnyQueued();

// Operations of the core kept for tests: where a pass writes, the finish,
// the cached work graph of a float flag, a size class and a slot, and a
// file of the store in the back end's dialect.
int Gl3Fx_BeginPass(GraphFxContext* c, int* currentSource, int* output);
int Gl3Fx_Finish(GraphFxContext* c, int lastOutput, int kindResult);
int Gl3Fx_GetWorkGraph(int floatFlag, int width, int height, int slot);
bool Gl3Fx_ReadShaderFile(const char* name, std::string* out);

// 1 or 2 for the textures of the one- and two-channel graph kinds, 0 for
// any other format.
int Gl3Fx_ChannelCount(unsigned internalFormat);

}  // namespace DaDor
