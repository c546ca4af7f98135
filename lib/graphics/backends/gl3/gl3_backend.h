// The primary GPU back end on OpenGL 3.3 core ("gl3", the primary device
// slot). Its device: a GL context on the program's window
// (platform/gpu.h), the screen, a depth buffer, the base shaders, the seven
// constant buffers and the state cache; the maximum-brightness volume is
// made when first asked for.
//
// The screen is drawn into one of two places, its first row at the top in
// both. While frames are shown at the screen's own size (the whole screen,
// unscaled: over the whole drawable, or centred in a larger one with margins
// around it) and a swap keeps the back buffer, it is the window's own
// framebuffer, where the frame is shown: the present is the swap alone.
// Otherwise it is an off-screen colour texture of the screen's size that the
// present copies into the window, placed with the window's scale, centring
// and margins. The screen moves between the two at a present (or when a
// draw needs a texture target beside it), picture and all.
// ZORBE_GL3_NO_DIRECT=1 keeps it in the texture.
//
// It draws the front end's 2D calls (graphs, quads, vertex lists, boxes,
// lines, circles, draw targets, graph and screen copies) through one vertex
// batch and the 2D shader family of gl3_shaders.h, and publishes "draws 2D".
// A renderer that rasterises on the processor is passed over unless
// ZORBE_GL_ALLOW_SOFTWARE=1.
//
// Register it where the modules are put together: Gl3Backend_Register().
#pragma once
#include <cstdint>

namespace DaDor {

class GraphicsBackend;
struct GRAPHRECORD;

// Adds "gl3" to the table of back ends (backend_registry.h); 0.
int Gl3Backend_Register();
// A new back-end object and its end (what the table calls).
GraphicsBackend* Gl3Backend_Create();
void Gl3Backend_Destroy(GraphicsBackend* backend);

// The live back end's state cache (the one whose device started last), for
// what draws beside the back end; without one, a cache with no device whose
// setters answer -1.
class Gl3StateCache;
Gl3StateCache& Gl3Backend_StateCache();
// The live back end's call layer (gl3_api.h), for tests and what draws
// beside the back end; null without one.
class Gl3Api;
Gl3Api* Gl3Backend_Api();
// The live back end's 2D shaders (gl3_shaders.h); null without one.
class Gl3BaseShaders;
Gl3BaseShaders* Gl3Backend_BaseShaders();

// Draws a list of lit 3D vertices (gpu_standard3d.h) on the live back end
// under the 3D state it holds (transforms, lights, material, fog, depth
// test) and the draw colour, through the standard 3D shader of the state:
// 0, or -1 when there is no device, the list or graph cannot be drawn (a
// graph of several pieces) or no shader can be made for the state.
struct GpuLitVertex;
struct Gl3LitDraw {
  const GpuLitVertex* vertices;
  int32_t count;
  int32_t primitiveType;  // 1 points, 2 lines, 3 line strip, 4 triangles, 5 strip, 6 fan
  GRAPHRECORD* graph;     // texture or null
  int32_t trans;
  int32_t ignoreColor = 0;    // the graph's alpha alone (its colour white)
  int32_t shadowMapDraw = 0;  // the draw target is a shadow map
  int32_t shadowMaps = 0;     // shadow maps in the draw state
};
int Gl3Backend_DrawLit(const Gl3LitDraw& draw);
// The standard 3D shaders the live back end has made so far.
int Gl3Backend_Standard3DShaderCount();

// The device buffer of a ShaderConstantBuffer handle (shader.h): a uniform
// buffer of `size` bytes (a multiple of 16, gl3_constants.h) kept in the
// handle's entry, bound by the state cache's uniform-buffer setters; the
// handle's deletion releases it (ShaderBackend::ReleaseShaderConstBuffer),
// and so does the device's end. 0, or -1 without a device, for an entry
// that has one already, or when it cannot be made (logged).
struct ShaderConstBufferRecord;
struct Gl3UniformBuffer;
int Gl3Backend_CreateShaderConstBuffer(ShaderConstBufferRecord* record, int size, int onWorker = 0);
// The entry's device buffer (null: none).
Gl3UniformBuffer* Gl3Backend_ShaderConstBuffer(const ShaderConstBufferRecord* record);

// For the model path (gl3_model3d.h, a member of the back end): the
// sampled image of a graph's first texture piece (null without one).
struct GRAPHRECORD;
struct Gl3Image;
const Gl3Image* Gl3Backend_GraphTexture(const GRAPHRECORD* graph);
// Brings what was drawn into a multisampled piece into the texture it is
// sampled from (the image filters read graphs outside the draws).
struct GRAPHTEXPIECE;
void Gl3Backend_ResolvePiece(const GRAPHTEXPIECE* piece);
// The maximum-brightness volume texture's sampled image (Color_ToMaxBrightness of
// every colour, 128 x 128 x 128), made on the first ask of a device and
// kept until its end; null without a device or when it cannot be made.
const Gl3Image* Gl3Backend_MaxBrightnessVolume();

// Whether the live back end draws the screen straight into the window's
// framebuffer now (the frame is shown at its own size and a swap keeps the
// back buffer), rather than into a texture the present copies out.
bool Gl3Backend_DrawsIntoWindow();

// The live back end's records of the windows it presents to
// (gl3_swap_chain.h; record 0 the program's window); null without one.
class Gl3SwapChainTable;
const Gl3SwapChainTable* Gl3Backend_SwapChains();

}  // namespace DaDor
