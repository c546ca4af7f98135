// The graph filters and blends on the GL 2.1 back end: the GL half of the
// shared filter core (gpu_filters.h) for the fallback slot. A pass renders
// into the output texture's framebuffer object with the GLSL 1.20 files of
// the filter-shader store (textures read at texel centres with nearest
// sampling, the constants as uniforms), blending off, then makes the back
// end forget what it kept of GL's state so that its next flush sends its
// own again. Float work graphs are made only where the device has float
// draw targets (ARB_texture_float); otherwise every work graph holds bytes.
#pragma once

#include <string>

#include "lib/graphics/backend.h"
#include "lib/graphics/graph_filter.h"

namespace DaDor {

struct ShaderRecord;
struct Gl2Texture;

// What the passes ask of the live device, given by the back end (the
// filters do not include it): whether one is started, that it forget what
// it kept of GL's state (the passes drew with their own), and whether it
// has float draw targets. Until given: no device.
class Gl2Api;
struct Gl2FxLiveDevice {
  bool (*started)();
  void (*forgetGlState)();
  bool (*floatTargets)();
  // The call layer of the live device's context; null without one.
  Gl2Api* (*api)();
};
void Gl2Fx_SetLiveDevice(const Gl2FxLiveDevice& live);

// The device operations as filter hooks, and their installation as the
// fallback slot's.
GraphFxDeviceHooks Gl2Fx_Hooks();
void Gl2Fx_Register();
// The end of the device: the filter shaders' handles are deleted, every
// other shader loses its GL objects (made again from its code on next use)
// and the passes' objects are released; without a current context (the
// window went first) their names are only forgotten.
void Gl2Fx_EndDevice(bool current);

// The back end's shader creation and release (ShaderBackend).
int Gl2Fx_CreateShader(const ShaderCreation& creation);
// Without a current context the record's GL names are only forgotten. Off
// the context's thread they are queued for it (the handle goes at once);
// Gl2Fx_ReleaseQueued, called there (every flush of the batch), and the
// device's end release them.
int Gl2Fx_ReleaseShader(ShaderRecord* shader, bool current);
void Gl2Fx_ReleaseQueued();
// Whether any are queued for it.
bool Gl2Fx_AnyQueued();

// The movie YUV surface copy (TextureBackend::CopyMovieYuvToGraph): the
// surface's planes converted into the drawable graph by the plane shader.
int Gl2Fx_CopyMovieYuv(const MovieYuvSurface& surface, int graph);

// Operations of the core kept for tests.
int Gl2Fx_BeginPass(GraphFxContext* c, int* currentSource, int* output);
int Gl2Fx_Finish(GraphFxContext* c, int lastOutput, int kindResult);
int Gl2Fx_GetWorkGraph(int floatFlag, int width, int height, int slot);
bool Gl2Fx_ReadShaderFile(const char* name, std::string* out);

// 1 or 2 for the textures of the one- and two-channel graph kinds (their
// channels in GL's red and green), 0 for any other format.
int Gl2Fx_ChannelCount(unsigned internalFormat);

}  // namespace DaDor
