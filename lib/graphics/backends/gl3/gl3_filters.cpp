#include "lib/graphics/backends/gl3/gl3_filters.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>

#include "lib/base/handle.h"
#include "lib/base/log.h"
#include "lib/base/memory.h"
#include "lib/graphics/backends/gl3/gl3_api.h"
#include "lib/graphics/backends/gl3/gl3_constants.h"
#include "lib/graphics/backends/gl3/gl3_filter_shaders.h"
#include "lib/graphics/backends/gl3/gl3_pieces.h"
#include "lib/graphics/backends/gl3/gl3_state.h"
#include "lib/graphics/device.h"
#include "lib/graphics/graph.h"
#include "lib/graphics/graph_load.h"
#include "lib/graphics/shader.h"
#include "lib/image/base_image.h"
#include "lib/soft/fx.h"

namespace DaDor {

namespace {

static_assert(kGl3FxSlotMixRgb + 8 == kGraphFxResourceSlots);
static_assert(kGl3FxSlotNamed + kGl3FxNameCount == kGl3FxSlotMixTable);
static_assert(kGl3FxSlotMixTable + 512 == kGl3FxSlotMixRgb);

// What the passes draw with, made on first use and released with the device.
struct PassObjects {
  bool made = false;
  GLuint vertexShader = 0;
  GLuint vertexArray = 0;
  GLuint framebuffer = 0;
  GLuint readFramebuffer = 0;
  Gl3SamplerState* point = nullptr;
  Gl3BlendState* copy = nullptr;
  Gl3DepthState* depth = nullptr;
  Gl3RasterState* raster = nullptr;
};
PassObjects g_objects;

// The work graphs: [float flag][size exponent][slot], -1 when none.
struct WorkCache {
  int cell[2][16][2];
  WorkCache() { std::fill(&cell[0][0][0], &cell[0][0][0] + 64, -1); }
};
WorkCache g_work;

// What one filter or blend keeps from its preparation to its finish.
struct Run {
  int destination = -1;
  int passIndex = 0;
  int seconds[3] = {-1, -1, -1};  // graphs the passes read beside the source
  int extentW = 0, extentH = 0;   // the result's size at the destination position
};
Run g_run;

// The level table graph and the parameters it was made for.
float g_levelKey[5] = {-1, -1, -1, -1, -1};

// Shader record back-end data: the GL shader, the program linked with the
// passes' vertex shader (made on first draw), the stage.
enum { kStoreShader = 0, kStoreProgram = 1, kStoreVertex = 2 };

GRAPHRECORD* Graph(int handle) { return GraphHandle_GetRecord(handle, 0); }

// Where a graph of one draw piece lies in its texture: texel = dot + offset.
struct Place {
  Gl3Texture* texture = nullptr;
  int ox = 0, oy = 0;
  bool drawable = false;
};
bool PlaceOf(GRAPHRECORD* g, Place* out) {
  if (!g || !g->texSet || !g->texSet->format.deviceTextures || g->drawPieceCount != 1) return false;
  const GRAPHDRAWPIECE& p = GraphRecord_DrawPieces(g)[0];
  PieceObjects* o = ObjectsOf(p.piece);
  if (!o || !o->texture) return false;
  out->texture = o->texture;
  out->ox = p.srcX - p.destX;
  out->oy = p.srcY - p.destY;
  out->drawable = o->targetView != nullptr;
  return true;
}
Gl3Texture* TextureOf(int handle) {
  Place p;
  return PlaceOf(Graph(handle), &p) ? p.texture : nullptr;
}

void ReleaseObjects() {
  PassObjects& o = g_objects;
  Gl3Api_ReleaseShader(Gl3Kind::VertexShader, std::exchange(o.vertexShader, 0));
  Gl3Api_ReleaseInputLayout(std::exchange(o.vertexArray, 0));
  Gl3Api_ReleaseFramebuffer(std::exchange(o.framebuffer, 0));
  Gl3Api_ReleaseFramebuffer(std::exchange(o.readFramebuffer, 0));
  Gl3Api_ReleaseSamplerState(std::exchange(o.point, nullptr));
  Gl3Api_ReleaseBlendState(std::exchange(o.copy, nullptr));
  Gl3Api_ReleaseDepthState(std::exchange(o.depth, nullptr));
  Gl3Api_ReleaseRasterState(std::exchange(o.raster, nullptr));
  o.made = false;
}

int MakeObjects() {
  PassObjects& o = g_objects;
  if (o.made) return 0;
  const Gl3SamplerDesc point{0x00, 3, 3, 3, 0.0f, 16, 8, {0, 0, 0, 0}, -3.4028235e38f, 3.4028235e38f};
  const Gl3BlendDesc copy{0, GL_ONE, GL_ZERO, GL_FUNC_ADD, GL_ONE, GL_ZERO, GL_FUNC_ADD, 0xF};
  const Gl3DepthDesc depth{0, 0, GL_ALWAYS};
  const Gl3RasterDesc raster{1, 3, 0, 0, 0.0f, 0.0f, 1, 0, 0, 0};
  if (Gl3Api_CreateShader(Gl3Kind::VertexShader, Gl3Fx_VertexSource(), &o.vertexShader) != 0 ||
      Gl3Api_CreateInputLayout(nullptr, 0, &o.vertexArray) != 0 || Gl3Api_CreateFramebuffer(&o.framebuffer) != 0 ||
      Gl3Api_CreateFramebuffer(&o.readFramebuffer) != 0 || Gl3Api_CreateSamplerState(point, &o.point) != 0 ||
      Gl3Api_CreateBlendState(copy, &o.copy) != 0 || Gl3Api_CreateDepthState(depth, &o.depth) != 0 ||
      Gl3Api_CreateRasterState(raster, &o.raster) != 0) {
    Log_AddTextWide(u"フィルター処理用オブジェクトの作成に失敗しました\n");
    ReleaseObjects();
    return -1;
  }
  o.made = true;
  return 0;
}

void ReleaseRecord(ShaderRecord* s) {
  if (s->backendStore[kStoreProgram]) Gl3Api_ReleaseProgram(static_cast<GLuint>(s->backendStore[kStoreProgram]));
  if (s->backendStore[kStoreShader])
    Gl3Api_ReleaseShader(s->backendStore[kStoreVertex] ? Gl3Kind::VertexShader : Gl3Kind::FragmentShader,
                         static_cast<GLuint>(s->backendStore[kStoreShader]));
  s->backendStore[kStoreShader] = s->backendStore[kStoreProgram] = 0;
}

// The program of a fragment Shader handle with the passes' vertex shader,
// its "PsFilter" block and its two textures bound; 0 when it cannot be made.
GLuint ProgramOf(int handle) {
  ShaderRecord* s = ShaderHandle_GetRecord(handle, 0);
  if (!s || s->vertexFlag || !s->backendStore[kStoreShader]) return 0;
  if (s->backendStore[kStoreProgram]) return static_cast<GLuint>(s->backendStore[kStoreProgram]);
  GLuint program = 0;
  if (Gl3Api_CreateProgram(g_objects.vertexShader, static_cast<GLuint>(s->backendStore[kStoreShader]), kGl3Semantics,
                           kGl3SemanticCount, &program) != 0)
    return 0;
  const GLuint block = glGetUniformBlockIndex(program, "PsFilter");
  if (block != GL_INVALID_INDEX) glUniformBlockBinding(program, block, kGl3FragmentBindingBase + 3);
  GLint current = 0;
  glGetIntegerv(GL_CURRENT_PROGRAM, &current);
  glUseProgram(program);
  if (const GLint at = glGetUniformLocation(program, "uTexture"); at >= 0) glUniform1i(at, 0);
  if (const GLint at = glGetUniformLocation(program, "uBlendTexture"); at >= 0) glUniform1i(at, 1);
  glUseProgram(static_cast<GLuint>(current));
  s->backendStore[kStoreProgram] = program;
  return program;
}

// The Shader handle of a resource slot, made from `code` when the slot is
// empty; -1 (with `failure` logged) when it cannot be made.
int SlotShader(int slot, const std::string& code, const char16_t* failure, const char* name) {
  int32_t& h = GraphFxDeviceResources[slot];
  if (h >= 0 && ShaderHandle_GetRecord(h, 0)) return h;
  h = -1;
  const int made = code.empty() ? -1 : Shader_CreateFromMemory(0, code.data(), static_cast<int>(code.size()), 0, 0, 0);
  if (made < 0) {
    if (name)
      Log_FormatWide(failure, name);
    else
      Log_AddTextWide(failure);
    return -1;
  }
  h = made;
  Handle_SetDeleteNotify(made, &h);
  return made;
}

// The shader of a name-table entry (archive file of that name).
int NamedShader(int slot, const std::string& name, const char16_t* failure) {
  if (GraphFxDeviceResources[slot] >= 0 && ShaderHandle_GetRecord(GraphFxDeviceResources[slot], 0))
    return GraphFxDeviceResources[slot];
  std::string code;
  if (Gl3Fx_ExpandArchive() == 0) Gl3Fx_ReadShaderFile(name.c_str(), &code);
  return SlotShader(slot, code, failure, name.c_str());
}

int EntryShader(int entry) {
  return NamedShader(kGl3FxSlotNamed + entry, Gl3Fx_ShaderName(entry),
                     u"フィルター用シェーダーの作成に失敗しました %s");
}

// One pass: the rectangle of `source` at (sx, sy), w x h dots, is read
// (clamped to it), `second` at (bx, by) beside it, and the output
// rectangle of outW x outH dots at the destination position of the output
// graph is drawn with the shader.
struct PassSpec {
  int shader = -1;
  int source = -1;
  int sx = 0, sy = 0, w = 0, h = 0;
  int second = -1;
  int bx = 0, by = 0;
  int output = -1;
  int dx = 0, dy = 0, outW = 0, outH = 0;
  Gl3FxConstants k{};
};

int DrawPass(PassSpec& p) {
  Place src, out, second;
  if (!PlaceOf(Graph(p.source), &src) || !PlaceOf(Graph(p.output), &out) || !out.drawable) return -1;
  if (p.second >= 0 && !PlaceOf(Graph(p.second), &second)) return -1;
  if (p.second < 0) second = src;
  // A texture is never read by the pass that draws into it.
  if (src.texture == out.texture || second.texture == out.texture) return -1;
  GRAPHRECORD* og = Graph(p.output);
  const int ow = std::min(p.outW, og->width - p.dx), oh = std::min(p.outH, og->height - p.dy);
  if (ow <= 0 || oh <= 0 || p.w <= 0 || p.h <= 0) return 0;
  if (MakeObjects() != 0) return -1;
  const GLuint program = ProgramOf(p.shader);
  Gl3ConstBuffer* cb = Gl3State_ConstBuffer(Gl3Cb::PsFilter);
  if (!program || !cb || cb->size < static_cast<int>(sizeof(Gl3FxConstants))) return -1;
  GraphicsDevice_FlushBatch(0);
  Gl3FxConstants& k = p.k;
  const int x = p.dx + out.ox, y = p.dy + out.oy;
  k.out[0] = x, k.out[1] = y, k.out[2] = x + ow, k.out[3] = y + oh;
  k.src[0] = p.sx + src.ox, k.src[1] = p.sy + src.oy;
  k.src[2] = p.sx + p.w - 1 + src.ox, k.src[3] = p.sy + p.h - 1 + src.oy;
  k.srcMin[0] = k.src[0], k.srcMin[1] = k.src[1];
  k.srcMin[2] = p.bx + second.ox, k.srcMin[3] = p.by + second.oy;
  k.target[0] = out.texture->width, k.target[1] = out.texture->height;
  Gl3ConstBuf_Write(cb, 0, &k, sizeof k);
  Gl3ConstBuf_Upload(cb);

  GLint previous = 0;
  glGetIntegerv(GL_CURRENT_PROGRAM, &previous);
  Gl3View target{out.texture, 0, 0};
  Gl3View* colours[8] = {&target, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
  Gl3Api_BindTargets(g_objects.framebuffer, colours, nullptr);
  Gl3Api_Viewport(0, 0, out.texture->width, out.texture->height);
  Gl3Api_ApplyBlendState(*g_objects.copy);
  Gl3Api_ApplyDepthState(*g_objects.depth);
  Gl3Api_ApplyRasterState(*g_objects.raster);
  Gl3Api_BindVertexArray(g_objects.vertexArray);
  const Gl3View first{src.texture, 0, 0}, other{second.texture, 0, 0};
  Gl3Api_BindTexture(0, &first);
  Gl3Api_BindTexture(1, &other);
  Gl3Api_BindSampler(0, g_objects.point);
  Gl3Api_BindSampler(1, g_objects.point);
  Gl3Api_BindUniformBuffer(kGl3FragmentBindingBase + 3, cb->buffer);
  Gl3Api_UseProgram(program);
  Gl3Api_Draw(GL_TRIANGLE_STRIP, 0, 4);
  Gl3Api_GenerateMips(out.texture);
  // Everything the pass changed goes back to what the state cache holds.
  Gl3Api_UseProgram(static_cast<GLuint>(previous));
  Gl3State_Refresh();
  return 0;
}

// A pass of a filter kind over the context's rectangle: the pass source is
// the context's, read at the rectangle (or, after the first pass, at the
// destination position where the previous pass left it).
int ContextPass(GraphFxContext* c, PassSpec& p, int outW, int outH) {
  p.source = c->source;
  p.output = c->output;
  if (c->passIndex > 0) {
    p.sx = c->destX, p.sy = c->destY;
  } else {
    p.sx = c->x1, p.sy = c->y1;
  }
  p.w = c->x2 - c->x1, p.h = c->y2 - c->y1;
  p.dx = c->destX, p.dy = c->destY;
  p.outW = outW, p.outH = outH;
  DrawPass(p);
  return 0;
}

int WholePass(GraphFxContext* c, int shader, PassSpec& p) {
  if (shader < 0) return -1;
  p.shader = shader;
  return ContextPass(c, p, c->x2 - c->x1, c->y2 - c->y1);
}

// A dot of SoftFx_ColourDot (bytes blue, green, red, alpha) as red, green,
// blue, alpha integers.
void DotInts(const float colour[4], int premul, int32_t out[4]) {
  uint8_t dot[4];
  SoftFx_ColourDot(colour, premul, dot);
  out[0] = dot[kFxRed], out[1] = dot[kFxGreen], out[2] = dot[kFxBlue], out[3] = dot[kFxAlpha];
}

// The level filter's table as a 256 x 1 graph (red = the output level),
// made again when the parameters change.
int LevelGraph(float a, float b, float g, float lo, float e) {
  int32_t& slot = GraphFxDeviceResources[kGl3FxSlotGammaGraph];
  const float key[5] = {a, b, g, lo, e};
  const bool same = std::equal(key, key + 5, g_levelKey);
  if (slot >= 0 && Graph(slot) && same) return slot;
  if (slot < 0 || !Graph(slot)) {
    slot = -1;
    GraphCreateParam p{};
    p.colorBitDepth = 32;
    p.alphaChannel = 1;
    p.noAlphaFile = 1;
    const int made = GraphHandle_CreateFromParam(&p, 256, 1, 0, 0, 0, 0);
    if (made < 0) return -1;
    slot = made;
    Handle_SetDeleteNotify(made, &slot);
  }
  int map[256];
  SoftFx_LevelMap(a, b, g, lo, e, map);
  BASEIMAGE image{};
  if (BaseImage_CreateArgb8(256, 1, &image) != 0) return -1;
  for (int i = 0; i < 256; ++i) {
    const uint32_t v = 0xFF000000u | static_cast<uint32_t>(map[i]) << 16;
    std::memcpy(image.data + 4 * i, &v, 4);
  }
  const GraphRect r{0, 0, 256, 1};
  const int sent = GraphHandle_TransferImage(&r, 0, 0, slot, &image, nullptr, 0, 0, 0, 0);
  BaseImage_Release(&image);
  if (sent < 0) return -1;
  std::copy(key, key + 5, g_levelKey);
  std::memcpy(&GraphFxDeviceResources[kGl3FxSlotGamma], &g, sizeof g);
  return slot;
}

int Op(GraphFxContext* c, const float* a, int n) {
  auto f = [&](int i) { return i < n ? a[i] : 0.0f; };
  auto v = [&](int i) { return static_cast<int>(f(i)); };
  if (c->blendFlag) {
    if (c->kind == kGraphBlendChannels || c->kind == kGraphBlendChannels + kGraphBlendPremulFirst)
      return Gl3Fx_BlendRgbaMix(c, v(0), v(1), v(2), v(3), v(4));
    return Gl3Fx_Blend(c, v(0));
  }
  const int kind = c->kind >= kGraphFxPremulFirst ? c->kind - (kGraphFxPremulFirst - kGraphFxBrightClip) : c->kind;
  switch (kind) {
    case kGraphFxMono: return Gl3Fx_Mono(c, f(0), f(1));
    case kGraphFxGauss: return Gl3Fx_Gauss(c, v(0), f(1));
    case kGraphFxDownScale: return Gl3Fx_DownScale(c, v(0));
    case kGraphFxBrightClip: {
      const float fill[4] = {f(3), f(4), f(5), f(6)};
      return Gl3Fx_BrightClip(c, v(0), f(1), v(2), fill, v(7));
    }
    case kGraphFxBrightScale: return Gl3Fx_BrightScale(c, v(0), v(1), v(2));
    case kGraphFxHsb: return Gl3Fx_Hsb(c, v(0), f(1), f(2), f(3), v(4));
    case kGraphFxInvert: return Gl3Fx_Invert(c, v(0));
    case kGraphFxLevel: return Gl3Fx_Level(c, f(0), f(1), f(2), f(3), f(4), v(5));
    case kGraphFxTwoColor: {
      const float low[4] = {f(1), f(2), f(3), f(4)}, high[4] = {f(5), f(6), f(7), f(8)};
      return Gl3Fx_TwoColor(c, f(0), low, high, v(9));
    }
    case kGraphFxGradientMap: return Gl3Fx_GradientMap(c, c->secondGraph, v(1), v(2));
    case kGraphFxToPremulAlpha: return Gl3Fx_ToPremulAlpha(c);
    case kGraphFxFromPremulAlpha: return Gl3Fx_FromPremulAlpha(c);
    case kGraphFxYuvToRgb:
    case kGraphFxYuvToRgbUv:
    case kGraphFxYuvToRgbAlpha:
    case kGraphFxYuvToRgbUvAlpha: return Gl3Fx_YuvToRgb(c, c->secondGraph);
    case kGraphFxBicubic: return Gl3Fx_Bicubic(c, v(0), v(1));
    case kGraphFxLanczos3: return Gl3Fx_Lanczos3(c, v(0), v(1));
    default: return -1;
  }
}

int Floating(const GRAPHRECORD* g) { return g && g->texSet && g->texSet->format.floatChannels ? 1 : 0; }

int SizeExponent(int size) {
  int e = 0;
  while (e < 16 && (1 << e) < size) ++e;
  return e;
}

}  // namespace

// ---------------------------------------------------------------- shaders

int Gl3Fx_CreateShader(const ShaderCreation& c) {
  auto giveBack = [&] {
    if (c.param) Memory_Free(const_cast<void*>(c.code));
  };
  ShaderRecord* s = ShaderHandle_GetRecord(c.handle, c.onWorker ? 1 : 0);
  if (!s || !c.code || c.size <= 0 || !Gl3State_HasDevice()) {
    giveBack();
    return -1;
  }
  void* copy = Memory_Alloc(static_cast<size_t>(c.size), "Gl3Fx", __LINE__);
  if (!copy) {
    Log_AddTextWide(u"メモリの確保に失敗しました\n");
    giveBack();
    return -1;
  }
  std::memcpy(copy, c.code, static_cast<size_t>(c.size));
  const std::string source(static_cast<const char*>(c.code), static_cast<size_t>(c.size));
  const bool vertex = c.kind != 0;
  GLuint name = 0;
  if (Gl3Api_CreateShader(vertex ? Gl3Kind::VertexShader : Gl3Kind::FragmentShader, source.c_str(), &name,
                          c.onWorker) != 0) {
    Log_AddTextWide(vertex ? u"頂点シェーダーの作成に失敗しました\n" : u"ピクセルシェーダーの作成に失敗しました\n");
    Memory_Free(copy);
    giveBack();
    return -1;
  }
  s->code = copy;
  s->codeSize = c.size;
  s->vertexFlag = vertex ? 1 : 0;
  s->backendStore[kStoreShader] = name;
  s->backendStore[kStoreProgram] = 0;
  s->backendStore[kStoreVertex] = vertex ? 1 : 0;
  giveBack();
  return 0;
}

int Gl3Fx_ReleaseShader(ShaderRecord* shader) {
  if (shader) ReleaseRecord(shader);
  return 0;
}

void Gl3Fx_EndDevice() {
  // The filter shaders go with their handles; any other shader keeps its
  // handle but loses its device objects, which die with the context.
  for (int i = 0; i < kGraphFxResourceSlots; ++i) {
    if (i == kGl3FxSlotGammaGraph || i == kGl3FxSlotGamma) continue;
    const int h = GraphFxDeviceResources[i];
    if (h >= 0 && Handle_TypeOf(h) == kHandleTypeShader) Handle_Delete(h);
  }
  if (HandleListNode* head = Handle_GetListHead(kHandleTypeShader))
    for (HandleListNode* n = head->next; n && n->handle != -1; n = n->next)
      if (n->record) ReleaseRecord(static_cast<ShaderRecord*>(n->record));
  ReleaseObjects();
  Gl3Fx_ReleaseArchive();
}

GraphFxDeviceHooks Gl3Fx_Hooks() {
  GraphFxDeviceHooks hooks{};
  hooks.prepare = Gl3Fx_Prepare;
  hooks.beginPass = Gl3Fx_BeginPass;
  hooks.endPasses = Gl3Fx_EndPasses;
  hooks.finish = Gl3Fx_Finish;
  hooks.op = Op;
  return hooks;
}

void Gl3Fx_Register() {
  const GraphFxDeviceHooks hooks = Gl3Fx_Hooks();
  GraphFx_SetSlotDeviceHooks(DeviceSlot::Primary, &hooks);
}

// ---------------------------------------------------------------- passes

int Gl3Fx_ChannelCount(unsigned internalFormat) {
  switch (internalFormat) {
    case GL_R8:
    case GL_R16:
    case GL_R16F:
    case GL_R32F: return 1;
    case GL_RG8:
    case GL_RG16:
    case GL_RG16F:
    case GL_RG32F: return 2;
    default: return 0;
  }
}

int Gl3Fx_GetWorkGraph(int floatFlag, int width, int height, int slot) {
  const int e = SizeExponent(std::max(width, height));
  if (e > 15 || slot < 0 || slot > 1) return -1;
  int& cell = g_work.cell[floatFlag ? 1 : 0][e][slot];
  if (cell >= 0 && Graph(cell)) return cell;
  cell = -1;
  GraphCreateParam p{};
  p.transColor = 0xFF00FF;
  p.colorBitDepth = 32;
  p.alphaChannel = 1;
  p.drawTarget = 1;
  p.drawTargetAlpha = 1;
  p.drawTargetFloat = floatFlag ? 1 : 0;
  p.noAlphaFile = 1;
  const int size = 1 << e;
  const int made = GraphHandle_CreateFromParam(&p, size, size, 0, 0, 0, 0);
  if (made < 0) {
    Log_FormatWide(u"作業用描画可能テクスチャの作成に失敗しました Size:%dx%d", size, size);
    return -1;
  }
  cell = made;
  Handle_SetDeleteNotify(made, &cell);
  return made;
}

int Gl3Fx_Prepare(GraphFxContext* c, const GraphFxParams* params) {
  // Passes and the copy flag as the front end set them (Gauss two passes,
  // a copy when the rectangle moves); what the passes read is noted.
  g_run = Run{};
  g_run.destination = c->destRecord ? c->destRecord->header.handle : -1;
  if (c->blendFlag) {
    g_run.seconds[0] = c->blendGraph;
  } else if (params) {
    const int kind = c->kind;
    if (kind == kGraphFxGradientMap || kind == kGraphFxGradientMap + 15) g_run.seconds[1] = params->gradientGraph;
    if (kind == kGraphFxYuvToRgbUv || kind == kGraphFxYuvToRgbUvAlpha) g_run.seconds[2] = params->uvGraph;
  }
  const int w = c->x2 - c->x1, h = c->y2 - c->y1;
  const int d = c->scaleDivisor > 1 ? c->scaleDivisor : 1;
  g_run.extentW = w / d, g_run.extentH = h / d;
  if (!c->blendFlag && params && (c->kind == kGraphFxBicubic || c->kind == kGraphFxLanczos3)) {
    g_run.extentW = std::max(0, params->scaleWidth);
    g_run.extentH = std::max(0, params->scaleHeight);
  }
  GraphicsDevice_FlushBatch(0);
  return 0;
}

int Gl3Fx_BeginPass(GraphFxContext* c, int* currentSource, int* output) {
  const int S = c->source, D = c->output;
  const int i = g_run.passIndex++;
  GRAPHRECORD* s = Graph(S);
  GRAPHRECORD* d = Graph(D);
  if (!s || !d || !currentSource || !output) return -1;
  Place sp, dp, cp;
  const bool sPlaced = PlaceOf(s, &sp);
  const bool dPlaced = PlaceOf(d, &dp);
  const bool cPlaced = PlaceOf(Graph(*currentSource), &cp);
  bool direct = dPlaced && dp.drawable && D != S && !(sPlaced && sp.texture == dp.texture) &&
                !(cPlaced && cp.texture == dp.texture);
  for (int g : g_run.seconds)
    if (g >= 0 && TextureOf(g) == dp.texture) direct = false;
  const int n = c->passCount;
  const bool parity = c->outputCopy == 1 && (i & 1) == (n & 1);
  const bool copySource = i == 0 && !sPlaced;
  // A work graph holds the source's dots and the result at the destination
  // position.
  int needW = std::max(c->destX + g_run.extentW, c->destX + (c->x2 - c->x1));
  int needH = std::max(c->destY + g_run.extentH, c->destY + (c->y2 - c->y1));
  needW = std::max(needW, sPlaced ? sp.texture->width : s->width);
  needH = std::max(needH, sPlaced ? sp.texture->height : s->height);
  int outSlot = -1;
  if (direct && !parity) {
    *output = D;
  } else {
    outSlot = !direct && !parity ? 1 : 0;
    const int work = Gl3Fx_GetWorkGraph(Floating(d), needW, needH, outSlot);
    if (work < 0) return -1;
    *output = work;
  }
  if (copySource) {
    // The source's pieces into one work graph, each at its place.
    const int copy =
        Gl3Fx_GetWorkGraph(Floating(s), std::max(s->width, needW), std::max(s->height, needH), outSlot == 1 ? 0 : 1);
    Place wp;
    if (copy < 0 || !PlaceOf(Graph(copy), &wp) || MakeObjects() != 0) return -1;
    s = Graph(S);
    GraphicsDevice_FlushBatch(0);
    for (int k = 0; k < s->drawPieceCount; ++k) {
      const GRAPHDRAWPIECE& p = GraphRecord_DrawPieces(s)[k];
      PieceObjects* o = ObjectsOf(p.piece);
      if (!o || !o->texture) return -1;
      const Gl3View from{o->texture, 0, 0}, to{wp.texture, 0, 0};
      Gl3Api_CopyView(g_objects.readFramebuffer, &from, p.srcX, p.srcY, p.width, p.height, &to, p.destX, p.destY);
    }
    Gl3State_Refresh();
    *currentSource = copy;
  }
  return 0;
}

int Gl3Fx_EndPasses() { return 0; }

int Gl3Fx_Finish(GraphFxContext* c, int lastOutput, int kindResult) {
  const int D = c->output;
  if (kindResult < 0 || lastOutput == D || !Graph(lastOutput)) return 0;
  GRAPHRECORD* d = Graph(D);
  if (!d) return -1;
  const int w = std::min(g_run.extentW, d->width - c->destX), h = std::min(g_run.extentH, d->height - c->destY);
  if (w <= 0 || h <= 0) return 0;
  return GraphHandle_CopyRect(lastOutput, 0, 0, c->destX, c->destY, c->destX + w, c->destY + h, c->destX, c->destY, D);
}

// ---------------------------------------------------------------- kinds

int Gl3Fx_Mono(GraphFxContext* c, float cb, float cr) {
  PassSpec p;
  SoftFx_MonoOffsets(cb, cr, &p.k.i[0][0], &p.k.i[0][1], &p.k.i[0][2]);
  return WholePass(c, EntryShader(kFxEntryMono), p);
}

int Gl3Fx_Gauss(GraphFxContext* c, int taps, float strength) {
  (void)strength;  // the weights of the front end's table carry it
  if (!Graph(c->source)) return -1;
  int tableTaps = 0;
  const float* weights = GraphFx_GaussWeights(&tableTaps, nullptr);
  if (taps != 8 && taps != 16 && taps != 32) taps = SoftFx_GaussTaps(taps);
  if (tableTaps != taps) {
    GraphFx_UpdateGaussWeights(taps, strength);
    weights = GraphFx_GaussWeights(&tableTaps, nullptr);
  }
  PassSpec p;
  SoftFx_GaussIntWeights(taps, weights, &p.k.i[0][0]);
  p.k.target[2] = taps;
  p.k.target[3] = c->passIndex % 2;  // rows first, then columns
  return WholePass(c, EntryShader(kFxEntryGauss8 + (taps == 16 ? 1 : taps == 32 ? 2 : 0)), p);
}

int Gl3Fx_DownScale(GraphFxContext* c, int divisor) {
  if (!Graph(c->source)) return -1;
  const int d = divisor <= 2 ? 2 : (divisor <= 4 ? 4 : 8);
  const int shader = EntryShader(kFxEntryDownScale2 + (d == 4 ? 1 : d == 8 ? 2 : 0));
  if (shader < 0) return -1;
  PassSpec p;
  p.shader = shader;
  return ContextPass(c, p, (c->x2 - c->x1) / d, (c->y2 - c->y1) / d);
}

int Gl3Fx_BrightClip(GraphFxContext* c, int comparison, float value, int fill, const float fillColor[4], int premul) {
  if (comparison != 2 && comparison != 5) return -1;
  PassSpec p;
  p.k.i[0][0] = comparison;
  p.k.i[0][1] = SoftFx_ClipThreshold(value);
  p.k.i[0][2] = fill ? 1 : 0;
  if (fill) DotInts(fillColor, premul, p.k.i[1]);
  // A clipped dot without a fill keeps the destination's dot: it stays in
  // the destination, or comes from it into a work graph.
  if (!fill && c->output != g_run.destination) {
    p.k.i[0][3] = 1;
    p.second = g_run.destination;
    p.bx = c->destX, p.by = c->destY;
  }
  const int entry = kFxEntryBrightClip + (premul ? 1 : 0) + (fill ? 2 : 0) + (comparison == 5 ? 4 : 0);
  return WholePass(c, EntryShader(entry), p);
}

int Gl3Fx_BrightScale(GraphFxContext* c, int minimum, int maximum, int premul) {
  PassSpec p;
  p.k.i[0][0] = minimum;
  p.k.i[0][1] = SoftFx_BrightScaleFactor(minimum, maximum);
  return WholePass(c, EntryShader(kFxEntryBrightScale + (premul ? 1 : 0)), p);
}

int Gl3Fx_Hsb(GraphFxContext* c, int type, float hue, float saturation, float brightness, int premul) {
  // `hue` arrives in sixths of a turn; x 256 it is the software's step.
  SoftFxHsbSteps steps;
  SoftFx_HsbSteps(0.0f, saturation, brightness, &steps);
  PassSpec p;
  const int h = static_cast<int>(hue * 256.0f);
  p.k.i[0][0] = h;
  p.k.i[0][1] = steps.brightness;
  p.k.i[0][2] = steps.saturation;
  p.k.i[0][3] = h >= 1536 ? h - 1536 : h;
  // Types other than 1 turn the hue relatively, as the software loop does.
  return WholePass(c, EntryShader(kFxEntryHsb + (premul ? 1 : 0) + (type == 1 ? 2 : 0)), p);
}

int Gl3Fx_Invert(GraphFxContext* c, int premul) {
  PassSpec p;
  return WholePass(c, EntryShader(kFxEntryInvert + (premul ? 1 : 0)), p);
}

int Gl3Fx_Level(GraphFxContext* c, float minimum, float maximum, float gamma, float outMin, float outMax, int premul) {
  const int shader = EntryShader(kFxEntryLevel + (premul ? 1 : 0));
  if (shader < 0) return -1;
  const int table = LevelGraph(minimum, maximum, gamma, outMin, outMax);
  if (table < 0) return 0;
  PassSpec p;
  p.second = table;
  return WholePass(c, shader, p);
}

int Gl3Fx_TwoColor(GraphFxContext* c, float threshold, const float low[4], const float high[4], int premul) {
  PassSpec p;
  p.k.i[0][0] = SoftFx_TwoColorThreshold(threshold);
  DotInts(low, premul, p.k.i[1]);
  DotInts(high, premul, p.k.i[2]);
  return WholePass(c, EntryShader(kFxEntryTwoColor + (premul ? 1 : 0)), p);
}

int Gl3Fx_GradientMap(GraphFxContext* c, int gradientGraph, int reverse, int premul) {
  GRAPHRECORD* g = Graph(gradientGraph);
  if (!g) return -1;
  PassSpec p;
  p.k.i[0][0] = g->width;
  p.second = gradientGraph;
  return WholePass(c, EntryShader(kFxEntryGradientMap + (premul ? 1 : 0) + (reverse ? 2 : 0)), p);
}

int Gl3Fx_ToPremulAlpha(GraphFxContext* c) {
  PassSpec p;
  return WholePass(c, EntryShader(kFxEntryToPremul), p);
}

int Gl3Fx_FromPremulAlpha(GraphFxContext* c) {
  PassSpec p;
  return WholePass(c, EntryShader(kFxEntryFromPremul), p);
}

int Gl3Fx_YuvToRgb(GraphFxContext* c, int uvGraph) {
  // Kinds 12 and 14 name no UV graph: there is no colour to convert.
  GRAPHRECORD* uv = Graph(uvGraph);
  if (!uv || !c->sourceRecord) return -1;
  const bool alphaHalf = c->kind == kGraphFxYuvToRgbAlpha || c->kind == kGraphFxYuvToRgbUvAlpha;
  const int planeW = c->sourceRecord->width, planeH = c->sourceRecord->height;
  if (alphaHalf && (c->x1 != 0 || c->y1 != 0 || c->x2 != planeW / 2 || c->y2 != planeH)) return -1;
  const int uw = uv->width, uh = uv->height;
  int gx = 0, gy = 0;
  GraphFx_YuvGroups(planeW, planeH, uw, uh, &gx, &gy);
  if (gx == 0) return -1;
  const int shader = EntryShader(kFxEntryYuv + 1 + (alphaHalf ? 2 : 0));
  if (shader < 0) return -1;
  const int w = c->x2 - c->x1, h = c->y2 - c->y1;
  PassSpec p;
  p.k.i[0][0] = gx, p.k.i[0][1] = gy, p.k.i[0][2] = w / gx, p.k.i[0][3] = h / gy;
  p.k.i[1][0] = c->x1 / gx, p.k.i[1][1] = c->y1 / gy, p.k.i[1][2] = uw, p.k.i[1][3] = uh;
  p.k.i[2][0] = planeW / 2, p.k.i[2][1] = uw / 2, p.k.i[2][2] = planeW;
  // A channel graph's first channel is GL's red; an ARGB graph's first
  // byte is blue.
  const Gl3Texture* yt = TextureOf(c->source);
  const Gl3Texture* uvt = TextureOf(uvGraph);
  p.k.i[2][3] = yt && Gl3Fx_ChannelCount(yt->internalFormat) ? 1 : 0;
  p.k.i[3][0] = uvt && Gl3Fx_ChannelCount(uvt->internalFormat) ? 1 : 0;
  p.k.i[3][1] = c->yuvRange == kGraphFxYuvLimitedRange ? 1 : 0;
  p.second = uvGraph;
  p.shader = shader;
  return ContextPass(c, p, w, h);
}

namespace {

int ScalePass(GraphFxContext* c, int entry, int width, int height) {
  if (width <= 0 || height <= 0) return 0;
  const int shader = EntryShader(entry);
  if (shader < 0) return -1;
  PassSpec p;
  p.shader = shader;
  p.k.i[0][0] = c->x2 - c->x1, p.k.i[0][1] = c->y2 - c->y1, p.k.i[0][2] = width, p.k.i[0][3] = height;
  return ContextPass(c, p, width, height);
}

}  // namespace

int Gl3Fx_Bicubic(GraphFxContext* c, int width, int height) { return ScalePass(c, kFxEntryBicubic, width, height); }
int Gl3Fx_Lanczos3(GraphFxContext* c, int width, int height) { return ScalePass(c, kFxEntryLanczos3, width, height); }

int Gl3Fx_Blend(GraphFxContext* c, int premul) {
  (void)premul;  // the kind names the variant
  if (c->kind == kGraphBlendChannels || c->kind == kGraphBlendChannels + kGraphBlendPremulFirst) return -1;
  PassSpec p;
  p.k.i[0][0] = static_cast<int>(c->ratio * 256.0f);
  p.second = c->blendGraph;
  if (c->blendPositionFlag) p.bx = c->blendX, p.by = c->blendY;
  return WholePass(c, EntryShader(kFxEntryBlend + c->kind), p);
}

int Gl3Fx_BlendRgbaMix(GraphFxContext* c, int red, int green, int blue, int alpha, int premul) {
  int sel[4] = {red, green, blue, alpha};
  const int pma = premul ? 1 : 0;
  auto inSource = [](int s) { return s >= 0 && s <= 3; };
  auto inBlend = [](int s) { return s >= 4 && s <= 7; };
  bool swap = false;
  auto doSwap = [&] {
    swap = true;
    for (int& s : sel) s = s < 4 ? s + 4 : s - 4;
  };
  int shader = -1;
  static const char* const kLetter[4] = {"R", "G", "B", "A"};
  constexpr const char16_t* kMixFailure = u"RGBAMixS フィルター用シェーダーの作成に失敗しました %s";
  if (std::all_of(sel, sel + 4, inBlend)) doSwap();
  if (std::all_of(sel, sel + 4, inSource)) {
    const int index = sel[0] * 128 + sel[1] * 32 + sel[2] * 8 + sel[3] * 2 + pma;
    shader = SlotShader(kGl3FxSlotMixTable + index, Gl3Fx_RgbaMixTableSource(index),
                        u"RGBAMixS フィルター用シェーダーの作成に失敗しました\n", nullptr);
  } else {
    if (sel[0] == 4 && sel[1] == 5 && sel[2] == 6) doSwap();
    const bool colourSame = sel[0] == sel[1] && sel[1] == sel[2];
    if (colourSame && sel[0] >= 4 && sel[0] <= 6) doSwap();
    if (sel[0] == 0 && sel[1] == 1 && sel[2] == 2 && inBlend(sel[3])) {
      shader = NamedShader(kGl3FxSlotMixRgb + (sel[3] - 4) * 2 + pma,
                           Gl3Fx_RgbaMixName("R", "G", "B", kLetter[sel[3] - 4], pma), kMixFailure);
    } else if (colourSame && sel[0] >= 0 && sel[0] <= 2 && inBlend(sel[3])) {
      const char* x = kLetter[sel[0]];
      shader = NamedShader(kGl3FxSlotMixGrey + ((sel[0] * 4 + sel[3] - 4) * 2 + pma),
                           Gl3Fx_RgbaMixName(x, x, x, kLetter[sel[3] - 4], pma), kMixFailure);
    } else {
      shader = EntryShader(kFxEntryRgbaMixBase + pma);
    }
  }
  if (shader < 0) return -1;
  PassSpec p;
  p.shader = shader;
  std::copy(sel, sel + 4, p.k.i[0]);
  const int w = c->x2 - c->x1, h = c->y2 - c->y1;
  const int bx = c->blendPositionFlag ? c->blendX : 0, by = c->blendPositionFlag ? c->blendY : 0;
  p.source = swap ? c->blendGraph : c->source;
  p.sx = swap ? bx : c->x1, p.sy = swap ? by : c->y1;
  p.second = swap ? c->source : c->blendGraph;
  p.bx = swap ? c->x1 : bx, p.by = swap ? c->y1 : by;
  p.w = w, p.h = h;
  p.output = c->output;
  p.dx = c->destX, p.dy = c->destY;
  p.outW = w, p.outH = h;
  DrawPass(p);
  return 0;
}

}  // namespace DaDor
