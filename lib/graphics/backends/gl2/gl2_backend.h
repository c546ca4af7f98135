// The fallback GPU back end on OpenGL 2.1 ("gl2", the fallback device slot),
// for machines without GL 3.3. Its device: a GL 2.1 context on the
// program's window (platform/gpu.h), an off-screen colour target of the
// screen's size (a texture with its framebuffer and a depth buffer; its
// first row at the top) that every draw of the screen goes to, the base
// GLSL 1.20 programs, the maximum-brightness volume texture, the source of
// vertical blanks (vertical_blank.h) and the transfer caches. The present
// draws the target into the window, placed like the software present.
//
// Dots: the 2D vertices are placed like the primary back end's (a dot's
// centre half a dot in); at its first draw settings the device draws a
// test circle and reads two dots back, and when the picture is not the
// expected one it shifts the spans of filled circles (Gl2_ChooseDotOffset).
//
// Device loss: lost -> waiting -> reset -> restored -> active, driven by a
// context reset the driver reports or by Gl2Backend_ForceDeviceLoss (tests).
// The front end's device-lost check runs the restore, which makes the
// device again and every texture, target and cache with it.
//
// It draws the front end's 2D calls (graphs, quads, vertex lists, boxes,
// lines, circles, draw targets, graph and screen copies) with the shared 2D
// geometry of gpu_draw2d.h: one batch of vertices sent from client memory
// in one draw call, the 2D programs of gl2_shaders.h and the blend table of
// the GPU back ends; it publishes "draws 2D", so the device chain takes it
// when the primary back end cannot start.
#pragma once
#include <cstdint>
#include <functional>
#include <vector>

namespace DaDor {

class GraphicsBackend;

// Adds "gl2" to the table of back ends (backend_registry.h); 0.
int Gl2Backend_Register();
GraphicsBackend* Gl2Backend_Create();
void Gl2Backend_Destroy(GraphicsBackend* backend);

enum class Gl2LossState { Active, Lost, Waiting, Reset, Restored };

// The live gl2 device's loss state (Active without one), and a loss forced
// on it (as a driver reset would); false without a started device.
Gl2LossState Gl2Backend_LossState();
bool Gl2Backend_ForceDeviceLoss();
// The shift the live device adds to the x of a filled circle's spans (0 on
// a device that draws the test circle where expected); tests set another.
float Gl2Backend_DotOffsetX();
void Gl2Backend_SetDotOffsetX(float x);
// Whether the live device draws the screen straight into the window's
// framebuffer (it does while frames are shown at the screen's own size, over
// the whole drawable or centred in a larger one, and a swap keeps the
// window's picture; ZORBE_GL2_NO_DIRECT keeps it in its texture).
bool Gl2Backend_DrawsIntoWindow();
// Whether a device is started; its state kept for the flush forgotten
// (after the filter passes drew with their own); whether it has float draw
// targets.
bool Gl2Backend_HasDevice();
void Gl2Backend_ForgetGlState();
bool Gl2Backend_FloatTargets();
// Tests: devices started from now on take no float format (as one without
// ARB_texture_float), or take them again.
void Gl2Backend_RefuseFloatFormats(bool refuse);
// Tests: devices started from now on take textures of power-of-two sides
// only (as one without GL_ARB_texture_non_power_of_two), or any again.
void Gl2Backend_PowerOfTwoTexturesOnly(bool on);
// Tests: devices started from now on refuse a screen of the modes
// `refused` answers true for (as a driver refusing the screen's size or
// depth); null takes every mode again.
void Gl2Backend_RefuseScreenModes(std::function<bool(int width, int height, int colorBits)> refused);

// The live device's call layer (gl2_api.h); null without one.
class Gl2Api;
Gl2Api* Gl2Backend_Api();
// The model path's hooks into the live device (Gl2Api's 3D calls draw the
// models): the 2D vertices queued so far are drawn, the draw target's
// framebuffer is bound with the whole target as the viewport, and what the
// 2D drawing keeps of GL's state is forgotten (it sets its own again).
// The target's size and draw area come back; false without a device.
struct Gl2Target3D {
  int width, height;
  int areaLeft, areaTop, areaRight, areaBottom;
};
bool Gl2Backend_Begin3D(Gl2Target3D* target);
// The 2D texture of the first piece of a graph handle on the live device;
// null without one (and for a cube graph).
struct Gl2Texture;
const Gl2Texture* Gl2Backend_GraphTexture(int graph);
// The maximum-brightness volume texture of the live device (made with the
// device); null without one.
const Gl2Texture* Gl2Backend_MaxBrightnessVolume();
// The shader-constant cache of the live device (the state cache writes the
// library's own set into it; a 3D program uploads its device copy); null
// without one.
class ShaderConstCache;
const ShaderConstCache* Gl2Backend_Constants();
// The screen target of the live device; null without one.
const Gl2Texture* Gl2Backend_ScreenTexture();
// A row of the GPU back ends' blend table (GpuBlend_Row) in GL terms.
struct Gl2BlendDesc;
Gl2BlendDesc Gl2Backend_BlendRow(int row);

// The dots a transfer writes into a piece's texture: where the image ends
// inside the texture (the piece's used part is smaller) and `part` reaches
// that edge, the box grows by one column (row) holding a copy of the edge
// (written into `widened`); else `dots` as they are. `box` is the box to
// write.
struct GRAPHTEXPIECE;
struct GraphRect;
const uint32_t* Gl2_WidenToEdge(const GRAPHTEXPIECE& piece, const GraphRect& part, const uint32_t* dots,
                                std::vector<uint32_t>* widened, GraphRect* box);

// The dot-offset choice: the candidates 0, 0.4 and 0.5 in turn, the first
// whose test picture `drawsAsExpected` accepts; the last without a test.
float Gl2_ChooseDotOffset(const std::function<bool(float offsetX)>& drawsAsExpected);

}  // namespace DaDor
