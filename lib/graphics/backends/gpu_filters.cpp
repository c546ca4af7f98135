/*
 * Draws the filters and blends of graphs as shader passes on a device reached through device_.
 * Prepare notes in run_ what a call reads and how large its result is; BeginPass then picks the
 * graph each pass draws into, Op sends the pass to the method of its kind, and Finish copies a
 * result left in a work graph to the destination. The kind methods fill a PassSpec with constants
 * and a shader, and DrawPass turns its graph positions into texels. Shaders are kept in the shared
 * resource slots and work graphs in work_, both made on first need and used again.
 */
#include "lib/graphics/backends/gpu_filters.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>

#include "lib/base/handle.h"
#include "lib/base/log.h"
#include "lib/base/memory.h"
#include "lib/graphics/backends/gpu_filter_store.h"
#include "lib/graphics/device.h"
#include "lib/graphics/graph_load.h"
#include "lib/graphics/shader.h"
#include "lib/image/base_image.h"
#include "lib/soft/fx.h"

namespace DaDor {

// The slot ranges must follow one another without a gap: the named entries, the 512 mix sources,
// then 8 slots for four alpha letters with and without PMA, which end the table.
static_assert(kGpuFxSlotMixRgb + 8 == kGraphFxResourceSlots);
static_assert(kGpuFxSlotNamed + kGpuFxNameCount == kGpuFxSlotMixTable);
static_assert(kGpuFxSlotMixTable + 512 == kGpuFxSlotMixRgb);

namespace {

GRAPHRECORD* Graph(int handle) { return GraphHandle_GetRecord(handle, 0); }

// The parameters the level's table graph (a slot of the resource table both
// back ends share) was made for.
float g_levelKey[5] = {-1, -1, -1, -1, -1};

// A dot of SoftFx_ColourDot (bytes blue, green, red, alpha) as red, green,
// blue, alpha integers.
void DotInts(const float colour[4], int premul, int32_t out[4]) {
  uint8_t dot[4];
  SoftFx_ColourDot(colour, premul, dot);
  out[0] = dot[kFxRed], out[1] = dot[kFxGreen], out[2] = dot[kFxBlue], out[3] = dot[kFxAlpha];
}

int Floating(const GRAPHRECORD* g) { return g && g->texSet && g->texSet->format.floatChannels ? 1 : 0; }

// The smallest e with 2^e >= size: 256 gives 8 and 300 gives 9. It stops at 16, which GetWorkGraph
// refuses.
int SizeExponent(int size) {
  int e = 0;
  while (e < 16 && (1 << e) < size) ++e;
  return e;
}

}  // namespace

// Where a graph of one draw piece lies in its texture: texel = dot + offset.
struct GpuFxCore::Place {
  GpuFxTexture texture;
  int ox = 0, oy = 0;
};

bool GpuFxCore::PlaceOf(GRAPHRECORD* g, Place* out) {
  // One offset can describe one piece only, so a graph cut into several counts as having no place;
  // BeginPass copies such a source together first.
  if (!g || !g->texSet || !g->texSet->format.deviceTextures || g->drawPieceCount != 1) return false;
  const GRAPHDRAWPIECE& p = GraphRecord_DrawPieces(g)[0];
  if (!device_->PieceTexture(p.piece, &out->texture) || !out->texture.object) return false;
  // If dot 100 of the graph lies at texel 4, the offset is 4 - 100 = -96, and dot 110 is texel 14.
  out->ox = p.srcX - p.destX;
  out->oy = p.srcY - p.destY;
  return true;
}

// When c.param is set the code buffer belongs to this function, so each way out gives it back. The
// record is filled only after the compile has succeeded; until then a failure leaves it as it was.
int GpuFx_CreateShaderRecord(const ShaderCreation& c, bool hasDevice, GpuShaderCompile compile) {
  auto giveBack = [&] {
    if (c.param) Memory_Free(const_cast<void*>(c.code));
  };
  ShaderRecord* s = ShaderHandle_GetRecord(c.handle, c.onWorker ? 1 : 0);
  if (!s || !c.code || c.size <= 0 || !hasDevice) {
    giveBack();
    return -1;
  }
  void* copy = Memory_Alloc(static_cast<size_t>(c.size), "GpuFx", __LINE__);
  if (!copy) {
    Log_AddTextWide(u"メモリの確保に失敗しました\n");
    giveBack();
    return -1;
  }
  std::memcpy(copy, c.code, static_cast<size_t>(c.size));
  // The code comes with a size and need not end in NUL; the string adds the terminator that the
  // compile callback relies on. The copy above goes to the record.
  const std::string source(static_cast<const char*>(c.code), static_cast<size_t>(c.size));
  const bool vertex = c.kind != 0;
  uint32_t name = 0;
  if (compile(vertex, source.c_str(), c.onWorker, &name) != 0) {
    Log_AddTextWide(vertex ? u"頂点シェーダーの作成に失敗しました\n" : u"ピクセルシェーダーの作成に失敗しました\n");
    Memory_Free(copy);
    giveBack();
    return -1;
  }
  s->code = copy;
  s->codeSize = c.size;
  s->vertexFlag = vertex ? 1 : 0;
  s->backendStore[kGpuShaderStoreShader] = name;
  s->backendStore[kGpuShaderStoreProgram] = 0;
  s->backendStore[kGpuShaderStoreVertex] = vertex ? 1 : 0;
  giveBack();
  return 0;
}

// Only zeroes the stored names; it deletes no device object and leaves the record's code copy
// alone.
void GpuFx_ForgetShaderRecord(ShaderRecord* shader) {
  shader->backendStore[kGpuShaderStoreShader] = shader->backendStore[kGpuShaderStoreProgram] = 0;
}

// The walk starts behind the list head and ends at handle -1. `next` is read after the callback,
// so `release` must not free the node it is called for.
void GpuFx_ForEachShaderRecord(void (*release)(ShaderRecord* shader)) {
  if (HandleListNode* head = Handle_GetListHead(kHandleTypeShader))
    for (HandleListNode* n = head->next; n && n->handle != -1; n = n->next)
      if (n->record) release(static_cast<ShaderRecord*>(n->record));
}

// The first request expands the store; later ones find it expanded already.
bool GpuFxDevice::FindShaderFile(const char* name, std::string* out) {
  return GpuFxStore_Expand(Dialect()) && GpuFxStore_Find(Dialect(), name, out);
}

bool GpuFxCore::ReadShaderFile(const char* name, std::string* out) { return device_->FindShaderFile(name, out); }

void GpuFxCore::EndDevice() {
  for (int i = 0; i < kGraphFxResourceSlots; ++i) {
    // Neither slot holds a shader. The first is the level table's graph, the second the bits of a
    // float, which could look like a handle by chance.
    if (i == kGpuFxSlotGammaGraph || i == kGpuFxSlotGamma) continue;
    const int h = GraphFxDeviceResources[i];
    if (h >= 0 && Handle_TypeOf(h) == kHandleTypeShader) Handle_Delete(h);
  }
  GpuFxStore_Release(device_->Dialect());
}

// Gives -1 when a graph has no single place or the output cannot be drawn into, and 0 without
// drawing when the clipped area is empty. Coordinates in the PassSpec are dots of the graphs; the
// constants are texels.
int GpuFxCore::DrawPass(PassSpec& p) {
  Place src, out, second;
  if (!PlaceOf(Graph(p.source), &src) || !PlaceOf(Graph(p.output), &out) || !out.texture.drawable) return -1;
  if (p.second >= 0 && !PlaceOf(Graph(p.second), &second)) return -1;
  // Without a second graph the source takes its place, so the device gets a texture for both.
  if (p.second < 0) second = src;
  // A texture is never read by the pass that draws into it.
  if (src.texture.object == out.texture.object || second.texture.object == out.texture.object) return -1;
  GRAPHRECORD* og = Graph(p.output);
  // Cuts the area at the output's right and bottom edges: 100 dots at dx 250 in a graph 300 wide
  // leave 50.
  const int ow = std::min(p.outW, og->width - p.dx), oh = std::min(p.outH, og->height - p.dy);
  if (ow <= 0 || oh <= 0 || p.w <= 0 || p.h <= 0) return 0;
  // Drawing queued earlier has to go out before this pass, which may read or cover its result.
  GraphicsDevice_FlushBatch(0);
  GpuFxConstants& k = p.k;
  const int x = p.dx + out.ox, y = p.dy + out.oy;
  k.out[0] = x, k.out[1] = y, k.out[2] = x + ow, k.out[3] = y + oh;
  k.src[0] = p.sx + src.ox, k.src[1] = p.sy + src.oy;
  // The last texel is inclusive: sx 10 with w 20 and no offset reads 10 to 29.
  k.src[2] = p.sx + p.w - 1 + src.ox, k.src[3] = p.sy + p.h - 1 + src.oy;
  k.srcMin[0] = k.src[0], k.srcMin[1] = k.src[1];
  k.srcMin[2] = p.bx + second.ox, k.srcMin[3] = p.by + second.oy;
  k.target[0] = out.texture.width, k.target[1] = out.texture.height;
  return device_->DrawPass(p.shader, src.texture, second.texture, out.texture, k);
}

// Hands out a square work graph with a power of two as its side, kept by float flag, exponent and
// slot. 300 x 200 gives a graph of 512 x 512, which later calls up to that size class share, so
// its contents last only until the next user.
int GpuFxCore::GetWorkGraph(int floatFlag, int width, int height, int slot) {
  const int e = SizeExponent(std::max(width, height));
  // Refuses sides above 32768, which would lie outside the 16 exponents of work_.
  if (e > 15 || slot < 0 || slot > 1) return -1;
  if (!workCleared_) {
    // -1 marks an empty cell; 2 x 16 x 2 makes the 64 cells.
    std::fill(&work_[0][0][0], &work_[0][0][0] + 64, -1);
    workCleared_ = true;
  }
  // A device without float targets gets an ordinary graph for a float request, in the cell for
  // ordinary ones.
  if (!device_->FloatTargets()) floatFlag = 0;
  int& cell = work_[floatFlag ? 1 : 0][e][slot];
  if (cell >= 0 && Graph(cell)) return cell;
  cell = -1;
  const int size = 1 << e;
  const int made = GraphHandle_CreateWorkTarget(size, size, floatFlag);
  if (made < 0) {
    Log_FormatWide(u"作業用描画可能テクスチャの作成に失敗しました Size:%dx%d", size, size);
    return -1;
  }
  cell = made;
  // The address of the cell is handed over, so work_ must not move while the graph lives. The slot
  // shaders and the level table are registered in the same way.
  Handle_SetDeleteNotify(made, &cell);
  return made;
}

int GpuFxCore::Prepare(GraphFxContext* c, const GraphFxParams* params) {
  // Passes and the copy flag as the front end set them (Gauss two passes,
  // a copy when the rectangle moves); what the passes read is noted.
  run_ = Run{};
  run_.destination = c->destRecord ? c->destRecord->header.handle : -1;
  if (c->blendFlag) {
    // These graphs are noted so that BeginPass does not draw into a texture the pass reads from.
    run_.seconds[0] = c->blendGraph;
  } else if (params) {
    const int kind = c->kind;
    if (kind == kGraphFxGradientMap || kind == kGraphFxGradientMap + 15) run_.seconds[1] = params->gradientGraph;
    if (kind == kGraphFxYuvToRgbUv || kind == kGraphFxYuvToRgbUvAlpha) run_.seconds[2] = params->uvGraph;
  }
  const int w = c->x2 - c->x1, h = c->y2 - c->y1;
  // A divisor of 0 or 1 leaves the size alone; 101 dots with divisor 4 give an extent of 25.
  const int d = c->scaleDivisor > 1 ? c->scaleDivisor : 1;
  run_.extentW = w / d, run_.extentH = h / d;
  // The scaling kinds produce the requested size, not that of the rectangle; a negative size
  // counts as 0.
  if (!c->blendFlag && params && (c->kind == kGraphFxBicubic || c->kind == kGraphFxLanczos3)) {
    run_.extentW = std::max(0, params->scaleWidth);
    run_.extentH = std::max(0, params->scaleHeight);
  }
  // GLSL 1.20 turns the hue of HSB in two passes: to hue, saturation and
  // lightness into a float work graph, then back to RGB. The hue lock, and
  // a device without float draw targets, take one.
  if (!c->blendFlag && params && (c->kind == kGraphFxHsb || c->kind == kGraphFxHsb + 15) && params->hsbType != 1 &&
      device_->Dialect() == GpuFxDialect::Glsl120 && device_->FloatTargets()) {
    // Has to be set before the first BeginPass, which takes the number of passes from the context.
    c->passCount = 2;
    run_.hsbTwoPasses = true;
  }
  GraphicsDevice_FlushBatch(0);
  return 0;
}

// Chooses where the pass draws: straight into the destination, or into a work graph if the
// destination is also read, cannot be drawn into, or is not yet due. It may also replace
// *currentSource with a copy. Each call moves run_.passIndex on by one.
int GpuFxCore::BeginPass(GraphFxContext* c, int* currentSource, int* output) {
  const int S = c->source, D = c->output;
  const int i = run_.passIndex++;
  GRAPHRECORD* s = Graph(S);
  GRAPHRECORD* d = Graph(D);
  if (!s || !d || !currentSource || !output) return -1;
  Place sp, dp, cp;
  const bool sPlaced = PlaceOf(s, &sp);
  const bool dPlaced = PlaceOf(d, &dp);
  const bool cPlaced = PlaceOf(Graph(*currentSource), &cp);
  const void* dt = dPlaced ? dp.texture.object : nullptr;
  // The destination can be the target only when it shares no texture with the source, the previous
  // pass's result or a noted second graph. Two graphs may lie in one texture, hence the comparison
  // of objects besides handles.
  bool direct = dPlaced && dp.texture.drawable && D != S && !(sPlaced && sp.texture.object == dt) &&
                !(cPlaced && cp.texture.object == dt);
  for (int g : run_.seconds) {
    Place gp;
    if (g >= 0 && PlaceOf(Graph(g), &gp) && gp.texture.object == dt) direct = false;
  }
  const int n = c->passCount;
  // Counts back from the end so that the last pass goes to the destination. With two passes, pass
  // 0 matches the parity and takes a work graph while pass 1 does not; a single pass never
  // matches.
  const bool parity = c->outputCopy == 1 && (i & 1) == (n & 1);
  // A source without a single place cannot be bound as one texture, so the first pass gathers it.
  const bool copySource = i == 0 && !sPlaced;
  // A work graph holds the source's dots and the result at the destination
  // position.
  int needW = std::max(c->destX + run_.extentW, c->destX + (c->x2 - c->x1));
  int needH = std::max(c->destY + run_.extentH, c->destY + (c->y2 - c->y1));
  needW = std::max(needW, sPlaced ? sp.texture.width : s->width);
  needH = std::max(needH, sPlaced ? sp.texture.height : s->height);
  int outSlot = -1;
  if (run_.hsbTwoPasses && i == 0) {
    // The first HSB pass writes its integers into a float work graph.
    outSlot = 0;
    const int work = GetWorkGraph(1, needW, needH, outSlot);
    if (work < 0) return -1;
    *output = work;
  } else if (direct && !parity) {
    *output = D;
  } else {
    // When the destination is ruled out, passes that match the parity use slot 0 and the others
    // slot 1, so two passes in a row do not read and draw the same graph.
    outSlot = !direct && !parity ? 1 : 0;
    const int work = GetWorkGraph(Floating(d), needW, needH, outSlot);
    if (work < 0) return -1;
    *output = work;
  }
  // The copy takes the slot this pass does not draw into; DrawPass refuses a source that is also
  // its output.
  if (copySource) {
    // The source's pieces into one work graph, each at its place.
    const int copy =
        GetWorkGraph(Floating(s), std::max(s->width, needW), std::max(s->height, needH), outSlot == 1 ? 0 : 1);
    Place wp;
    if (copy < 0 || !PlaceOf(Graph(copy), &wp)) return -1;
    // Looked up anew, since work graphs may have been created after the first lookup.
    s = Graph(S);
    GraphicsDevice_FlushBatch(0);
    int copied = 0;
    // Stops at the first piece that fails.
    for (int k = 0; k < s->drawPieceCount && copied == 0; ++k) {
      const GRAPHDRAWPIECE& p = GraphRecord_DrawPieces(s)[k];
      GpuFxTexture from;
      copied = device_->PieceTexture(p.piece, &from) && from.object
                   ? device_->CopyRect(from, p.srcX, p.srcY, p.width, p.height, wp.texture, p.destX, p.destY)
                   : -1;
    }
    // Called after a failed copy too, so it must stay ahead of the return.
    device_->CopiesDone();
    if (copied != 0) return -1;
    *currentSource = copy;
  }
  return 0;
}

int GpuFxCore::Finish(GraphFxContext* c, int lastOutput, int kindResult) {
  const int D = c->output;
  // Nothing is left to copy when the kind failed, the last pass drew into the destination itself,
  // or its graph is gone.
  if (kindResult < 0 || lastOutput == D || !Graph(lastOutput)) return 0;
  GRAPHRECORD* d = Graph(D);
  if (!d) return -1;
  const int w = std::min(run_.extentW, d->width - c->destX), h = std::min(run_.extentH, d->height - c->destY);
  if (w <= 0 || h <= 0) return 0;
  // Work graphs hold the result at the destination position, so the source corner and the target
  // corner are the same.
  return GraphHandle_CopyRect(lastOutput, 0, 0, c->destX, c->destY, c->destX + w, c->destY + h, c->destX, c->destY, D);
}

// The Shader handle of a resource slot, made from `code` when the slot is
// empty; -1 (with `failure` logged) when it cannot be made.
int GpuFxCore::SlotShader(int slot, const std::string& code, const char16_t* failure, const char* name) {
  // A reference, because the slot's own address is registered for the delete notice below.
  int32_t& h = GraphFxDeviceResources[slot];
  if (h >= 0 && ShaderHandle_GetRecord(h, 0)) return h;
  h = -1;
  // Empty code, as from a missing file, fails like a failed compile. The slot then stays -1, so
  // the next call tries and logs again.
  const int made = code.empty() ? -1 : Shader_CreateFromMemory(0, code.data(), static_cast<int>(code.size()), 0, 0, 0);
  if (made < 0) {
    // With a name, `failure` is a format holding %s; without one it is logged as it stands.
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
int GpuFxCore::NamedShader(int slot, const std::string& name, const char16_t* failure) {
  // Tested before the read, so that the archive is not searched for a shader that exists.
  if (GraphFxDeviceResources[slot] >= 0 && ShaderHandle_GetRecord(GraphFxDeviceResources[slot], 0))
    return GraphFxDeviceResources[slot];
  std::string code;
  // The result needs no test: `code` stays empty on failure and SlotShader logs the name.
  ReadShaderFile(name.c_str(), &code);
  return SlotShader(slot, code, failure, name.c_str());
}

// Each entry has a slot of its own, and the dialect decides which file fills it.
int GpuFxCore::EntryShader(int entry) {
  return NamedShader(kGpuFxSlotNamed + entry, GpuFx_ShaderName(entry, device_->Dialect()),
                     u"フィルター用シェーダーの作成に失敗しました %s");
}

// A pass of a filter kind over the context's rectangle: the pass source is
// the context's, read at the rectangle (or, after the first pass, at the
// destination position where the previous pass left it).
int GpuFxCore::ContextPass(GraphFxContext* c, PassSpec& p, int outW, int outH) {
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

// Draws an area as large as the rectangle. It accepts a shader of -1, so callers can pass on
// EntryShader's result untested.
int GpuFxCore::WholePass(GraphFxContext* c, int shader, PassSpec& p) {
  if (shader < 0) return -1;
  p.shader = shader;
  return ContextPass(c, p, c->x2 - c->x1, c->y2 - c->y1);
}

// The level filter's table as a 256 x 1 graph (red = the output level),
// made again when the parameters change.
int GpuFxCore::LevelGraph(float a, float b, float g, float lo, float e) {
  int32_t& slot = GraphFxDeviceResources[kGpuFxSlotGammaGraph];
  const float key[5] = {a, b, g, lo, e};
  // Exact comparison of the five parameters; equal ones reuse the graph as long as it still
  // exists.
  const bool same = std::equal(key, key + 5, g_levelKey);
  if (slot >= 0 && Graph(slot) && same) return slot;
  // Makes the graph only if it is gone. With changed parameters alone the same graph is filled
  // again.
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
    // Opaque, with the level in the red byte: a level of 128 gives 0xFF800000.
    const uint32_t v = 0xFF000000u | static_cast<uint32_t>(map[i]) << 16;
    std::memcpy(image.data + 4 * i, &v, 4);
  }
  const GraphRect r{0, 0, 256, 1};
  const int sent = GraphHandle_TransferImage(&r, 0, 0, slot, &image, nullptr, 0, 0, 0, 0);
  BaseImage_Release(&image);
  if (sent < 0) return -1;
  // The key is stored only after the transfer worked, so a failed one is tried again by the next
  // call.
  std::copy(key, key + 5, g_levelKey);
  // Stores the bits of the float, not its value as an integer; EndDevice skips this slot for that
  // reason.
  std::memcpy(&GraphFxDeviceResources[kGpuFxSlotGamma], &g, sizeof g);
  return slot;
}

// Spreads the float array over the parameters of the kind's method. Parameters beyond n read as 0,
// and integer ones are cut towards zero.
int GpuFxCore::Op(GraphFxContext* c, const float* a, int n) {
  auto f = [&](int i) { return i < n ? a[i] : 0.0f; };
  auto v = [&](int i) { return static_cast<int>(f(i)); };
  if (c->blendFlag) {
    if (c->kind == kGraphBlendChannels || c->kind == kGraphBlendChannels + kGraphBlendPremulFirst)
      return BlendRgbaMix(c, v(0), v(1), v(2), v(3), v(4));
    return Blend(c, v(0));
  }
  // Shifts a premultiplied kind back to its plain one so that both share a case; the method learns
  // the variant from its premul argument.
  const int kind = c->kind >= kGraphFxPremulFirst ? c->kind - (kGraphFxPremulFirst - kGraphFxBrightClip) : c->kind;
  switch (kind) {
    case kGraphFxMono: return Mono(c, f(0), f(1));
    case kGraphFxGauss: return Gauss(c, v(0), f(1));
    case kGraphFxDownScale: return DownScale(c, v(0));
    case kGraphFxBrightClip: {
      const float fill[4] = {f(3), f(4), f(5), f(6)};
      return BrightClip(c, v(0), f(1), v(2), fill, v(7));
    }
    case kGraphFxBrightScale: return BrightScale(c, v(0), v(1), v(2));
    case kGraphFxHsb: return Hsb(c, v(0), f(1), f(2), f(3), v(4));
    case kGraphFxInvert: return Invert(c, v(0));
    case kGraphFxLevel: return Level(c, f(0), f(1), f(2), f(3), f(4), v(5));
    case kGraphFxTwoColor: {
      const float low[4] = {f(1), f(2), f(3), f(4)}, high[4] = {f(5), f(6), f(7), f(8)};
      return TwoColor(c, f(0), low, high, v(9));
    }
    case kGraphFxGradientMap: return GradientMap(c, c->secondGraph, v(1), v(2));
    case kGraphFxToPremulAlpha: return ToPremulAlpha(c);
    case kGraphFxFromPremulAlpha: return FromPremulAlpha(c);
    case kGraphFxYuvToRgb:
    case kGraphFxYuvToRgbUv:
    case kGraphFxYuvToRgbAlpha:
    case kGraphFxYuvToRgbUvAlpha: return YuvToRgb(c, c->secondGraph);
    case kGraphFxBicubic: return Bicubic(c, v(0), v(1));
    case kGraphFxLanczos3: return Lanczos3(c, v(0), v(1));
    default: return -1;
  }
}

int GpuFxCore::Mono(GraphFxContext* c, float cb, float cr) {
  PassSpec p;
  SoftFx_MonoOffsets(cb, cr, &p.k.i[0][0], &p.k.i[0][1], &p.k.i[0][2]);
  return WholePass(c, EntryShader(kFxEntryMono), p);
}

int GpuFxCore::Gauss(GraphFxContext* c, int taps, float strength) {
  (void)strength;  // the weights of the front end's table carry it
  if (!Graph(c->source)) return -1;
  int tableTaps = 0;
  const float* weights = GraphFx_GaussWeights(&tableTaps, nullptr);
  // Other tap counts are mapped to one of the three that have a shader.
  if (taps != 8 && taps != 16 && taps != 32) taps = SoftFx_GaussTaps(taps);
  // The front end's table is rebuilt when it holds another tap count; pointer and count are then
  // fetched again.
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

int GpuFxCore::DownScale(GraphFxContext* c, int divisor) {
  if (!Graph(c->source)) return -1;
  // Rounds up to a divisor that has a shader: 3 becomes 4, and everything above 4 becomes 8.
  const int d = divisor <= 2 ? 2 : (divisor <= 4 ? 4 : 8);
  const int shader = EntryShader(kFxEntryDownScale2 + (d == 4 ? 1 : d == 8 ? 2 : 0));
  if (shader < 0) return -1;
  PassSpec p;
  p.shader = shader;
  // Whole-number division drops the remainder, as Prepare does for the extent: 101 dots by 4 draw
  // 25.
  return ContextPass(c, p, (c->x2 - c->x1) / d, (c->y2 - c->y1) / d);
}

int GpuFxCore::BrightClip(GraphFxContext* c, int comparison, float value, int fill, const float fillColor[4],
                          int premul) {
  // Only comparisons 2 and 5 have shaders, 2 for the Less entries and 5 for the Greater ones.
  if (comparison != 2 && comparison != 5) return -1;
  PassSpec p;
  p.k.i[0][0] = comparison;
  p.k.i[0][1] = SoftFx_ClipThreshold(value);
  p.k.i[0][2] = fill ? 1 : 0;
  if (fill) DotInts(fillColor, premul, p.k.i[1]);
  // A clipped dot without a fill keeps the destination's dot: it stays in
  // the destination, or comes from it into a work graph.
  if (!fill && c->output != run_.destination) {
    p.k.i[0][3] = 1;
    p.second = run_.destination;
    p.bx = c->destX, p.by = c->destY;
  }
  // Premultiplied, filled and comparison 5 give 7 + 1 + 2 + 4 = 14, BrightClipFillGreater_PMA.
  const int entry = kFxEntryBrightClip + (premul ? 1 : 0) + (fill ? 2 : 0) + (comparison == 5 ? 4 : 0);
  return WholePass(c, EntryShader(entry), p);
}

int GpuFxCore::BrightScale(GraphFxContext* c, int minimum, int maximum, int premul) {
  PassSpec p;
  p.k.i[0][0] = minimum;
  p.k.i[0][1] = SoftFx_BrightScaleFactor(minimum, maximum);
  return WholePass(c, EntryShader(kFxEntryBrightScale + (premul ? 1 : 0)), p);
}

int GpuFxCore::Hsb(GraphFxContext* c, int type, float hue, float saturation, float brightness, int premul) {
  // `hue` arrives in sixths of a turn; x 256 it is the software's step.
  SoftFxHsbSteps steps;
  // The hue goes in as 0 because it is worked out below from sixths of a turn; only brightness and
  // saturation are taken from the result.
  SoftFx_HsbSteps(0.0f, saturation, brightness, &steps);
  PassSpec p;
  const int h = static_cast<int>(hue * 256.0f);
  p.k.i[0][0] = h;
  p.k.i[0][1] = steps.brightness;
  p.k.i[0][2] = steps.saturation;
  // A full turn is 6 x 256 = 1536 steps. One turn is taken off at most: 1600 becomes 64, while a
  // negative hue stays as it is.
  p.k.i[0][3] = h >= 1536 ? h - 1536 : h;
  // Types other than 1 turn the hue relatively, as the software loop does.
  const int pma = premul ? 1 : 0;
  if (device_->Dialect() != GpuFxDialect::Glsl120)
    return WholePass(c, EntryShader(kFxEntryHsb + pma + (type == 1 ? 2 : 0)), p);
  // In this dialect the hue lock lies behind the two passes, at entries 21 and 22.
  if (type == 1) return WholePass(c, EntryShader(kFxEntryHsb + pma + 4), p);
  // Pass 0 takes entry 17 or 18, to HSB, and pass 1 takes 19 or 20, back to RGB. The minimum keeps
  // a later index from running into the hue lock.
  if (run_.hsbTwoPasses) return WholePass(c, EntryShader(kFxEntryHsb + pma + 2 * std::min(c->passIndex, 1)), p);
  // One pass without float draw targets: the one-pass form, kept in the
  // slot of the second pass's entry (which such a device never uses).
  return WholePass(c,
                   NamedShader(kGpuFxSlotNamed + kFxEntryHsb + 2 + pma, GpuFx_HsbOnePassName(pma),
                               u"フィルター用シェーダーの作成に失敗しました %s"),
                   p);
}

int GpuFxCore::Invert(GraphFxContext* c, int premul) {
  PassSpec p;
  return WholePass(c, EntryShader(kFxEntryInvert + (premul ? 1 : 0)), p);
}

int GpuFxCore::Level(GraphFxContext* c, float minimum, float maximum, float gamma, float outMin, float outMax,
                     int premul) {
  const int shader = EntryShader(kFxEntryLevel + (premul ? 1 : 0));
  if (shader < 0) return -1;
  // The 256 output levels come as a second texture, so the shader looks a level up instead of
  // computing the curve.
  const int table = LevelGraph(minimum, maximum, gamma, outMin, outMax);
  if (table < 0) return -1;  // no table: nothing drawn, nothing copied
  PassSpec p;
  p.second = table;
  return WholePass(c, shader, p);
}

int GpuFxCore::TwoColor(GraphFxContext* c, float threshold, const float low[4], const float high[4], int premul) {
  PassSpec p;
  p.k.i[0][0] = SoftFx_TwoColorThreshold(threshold);
  // The colours are turned into dots of the same alpha form as the pixels they will stand among.
  DotInts(low, premul, p.k.i[1]);
  DotInts(high, premul, p.k.i[2]);
  return WholePass(c, EntryShader(kFxEntryTwoColor + (premul ? 1 : 0)), p);
}

int GpuFxCore::GradientMap(GraphFxContext* c, int gradientGraph, int reverse, int premul) {
  GRAPHRECORD* g = Graph(gradientGraph);
  // Needed here, because DrawPass takes a second handle below 0 as "none" and would read the
  // source in place of the gradient.
  if (!g) return -1;
  PassSpec p;
  p.k.i[0][0] = g->width;
  p.second = gradientGraph;
  return WholePass(c, EntryShader(kFxEntryGradientMap + (premul ? 1 : 0) + (reverse ? 2 : 0)), p);
}

int GpuFxCore::ToPremulAlpha(GraphFxContext* c) {
  PassSpec p;
  return WholePass(c, EntryShader(kFxEntryToPremul), p);
}

int GpuFxCore::FromPremulAlpha(GraphFxContext* c) {
  PassSpec p;
  return WholePass(c, EntryShader(kFxEntryFromPremul), p);
}

int GpuFxCore::YuvToRgb(GraphFxContext* c, int uvGraph) {
  if (!c->sourceRecord) return -1;
  const bool alphaHalf = c->kind == kGraphFxYuvToRgbAlpha || c->kind == kGraphFxYuvToRgbUvAlpha;
  // Sizes come from the original source's record, since c->source may by now be a work graph with
  // larger sides.
  const int planeW = c->sourceRecord->width, planeH = c->sourceRecord->height;
  // The alpha half needs the whole left half as its rectangle: a plane 640 x 480 allows only 0, 0
  // to 320, 480.
  if (alphaHalf && (c->x1 != 0 || c->y1 != 0 || c->x2 != planeW / 2 || c->y2 != planeH)) return -1;
  Place yp;
  const int yRed = PlaceOf(Graph(c->source), &yp) && yp.texture.channels ? 1 : 0;
  if (c->kind == kGraphFxYuvToRgb || c->kind == kGraphFxYuvToRgbAlpha) {
    // Kinds 12 and 14 name no UV graph: the luminance alone, with neutral
    // chroma (grey dots; the alpha half's alpha by the red equation).
    const int shader = EntryShader(kFxEntryYuv + (alphaHalf ? 2 : 0));
    if (shader < 0) return -1;
    PassSpec p;
    // Uses the same places in the constants as the form with a UV graph below; those left out
    // concern the chroma.
    p.k.i[2][0] = planeW / 2, p.k.i[2][2] = planeW, p.k.i[2][3] = yRed;
    p.k.i[3][1] = c->yuvRange == kGraphFxYuvLimitedRange ? 1 : 0;
    p.shader = shader;
    return ContextPass(c, p, c->x2 - c->x1, c->y2 - c->y1);
  }
  GRAPHRECORD* uv = Graph(uvGraph);
  if (!uv) return -1;
  const int uw = uv->width, uh = uv->height;
  int gx = 0, gy = 0;
  GraphFx_YuvGroups(planeW, planeH, uw, uh, &gx, &gy);
  // Zero means that the two sizes do not go together, and must end here because gx and gy are
  // divisors below.
  if (gx == 0) return -1;
  const int shader = EntryShader(kFxEntryYuv + 1 + (alphaHalf ? 2 : 0));
  if (shader < 0) return -1;
  const int w = c->x2 - c->x1, h = c->y2 - c->y1;
  PassSpec p;
  // Positions and sizes are given in chroma groups as well: with gx 2, an x1 of 100 starts at
  // group 50.
  p.k.i[0][0] = gx, p.k.i[0][1] = gy, p.k.i[0][2] = w / gx, p.k.i[0][3] = h / gy;
  p.k.i[1][0] = c->x1 / gx, p.k.i[1][1] = c->y1 / gy, p.k.i[1][2] = uw, p.k.i[1][3] = uh;
  p.k.i[2][0] = planeW / 2, p.k.i[2][1] = uw / 2, p.k.i[2][2] = planeW;
  // A channel graph's first channel is GL's red; an ARGB graph's first
  // byte is blue.
  Place uvp;
  p.k.i[2][3] = yRed;
  p.k.i[3][0] = PlaceOf(uv, &uvp) && uvp.texture.channels ? 1 : 0;
  p.k.i[3][1] = c->yuvRange == kGraphFxYuvLimitedRange ? 1 : 0;
  p.second = uvGraph;
  p.shader = shader;
  return ContextPass(c, p, w, h);
}

// An empty target size is no error and draws nothing. The shader gets both sizes to work out its
// steps, while the read area stays the source rectangle.
int GpuFxCore::ScalePass(GraphFxContext* c, int entry, int width, int height) {
  if (width <= 0 || height <= 0) return 0;
  const int shader = EntryShader(entry);
  if (shader < 0) return -1;
  PassSpec p;
  p.shader = shader;
  p.k.i[0][0] = c->x2 - c->x1, p.k.i[0][1] = c->y2 - c->y1, p.k.i[0][2] = width, p.k.i[0][3] = height;
  return ContextPass(c, p, width, height);
}

// Builds the context of a YUV filter by hand and draws one pass without Prepare, BeginPass or
// Finish. No work graph can step in, so all three graphs must have a single place and the output
// must be drawable.
int GpuFxCore::CopyMovieYuv(const MovieYuvSurface& surface, int graph) {
  GRAPHRECORD* y = Graph(surface.yGraph);
  GRAPHRECORD* g = Graph(graph);
  Place yp, uvp, out;
  if (!PlaceOf(y, &yp) || !PlaceOf(Graph(surface.uvGraph), &uvp) || !PlaceOf(g, &out) || !out.texture.drawable)
    return -1;
  GraphFxContext c{};
  c.kind = kGraphFxYuvToRgbUv;
  c.source = surface.yGraph;
  c.blendGraph = -1;
  c.output = graph;
  // The smaller of the two sizes: a movie larger than the graph is cropped, not scaled.
  c.x2 = std::min(y->width, g->width);
  c.y2 = std::min(y->height, g->height);
  c.scaleDivisor = 1;
  c.passCount = 1;
  c.sourceRecord = y;
  c.destRecord = g;
  c.secondGraph = surface.uvGraph;
  c.yuvRange = surface.limitedRange ? kGraphFxYuvLimitedRange : kGraphFxYuvFullRange;
  run_ = Run{};
  run_.destination = graph;
  return YuvToRgb(&c, surface.uvGraph);
}

int GpuFxCore::Bicubic(GraphFxContext* c, int width, int height) {
  return ScalePass(c, kFxEntryBicubic, width, height);
}
int GpuFxCore::Lanczos3(GraphFxContext* c, int width, int height) {
  return ScalePass(c, kFxEntryLanczos3, width, height);
}

int GpuFxCore::Blend(GraphFxContext* c, int premul) {
  (void)premul;  // the kind names the variant
  if (c->kind == kGraphBlendChannels || c->kind == kGraphBlendChannels + kGraphBlendPremulFirst) return -1;
  PassSpec p;
  // The blend ratio in 256ths: 0.5 gives 128 and 1.0 gives 256.
  p.k.i[0][0] = static_cast<int>(c->ratio * 256.0f);
  p.second = c->blendGraph;
  if (c->blendPositionFlag) p.bx = c->blendX, p.by = c->blendY;
  // The context's kind is the offset into the blend entries, so kind 2 takes entry 44,
  // BasBF_Multiple.
  return WholePass(c, EntryShader(kFxEntryBlend + c->kind), p);
}

// Selectors 0 to 3 name the source's channels and 4 to 7 those of the blend graph. The method
// looks for a ready shader, if need be by exchanging the two graphs, and falls back on the general
// one.
int GpuFxCore::BlendRgbaMix(GraphFxContext* c, int red, int green, int blue, int alpha, int premul) {
  int sel[4] = {red, green, blue, alpha};
  const int pma = premul ? 1 : 0;
  auto inSource = [](int s) { return s >= 0 && s <= 3; };
  auto inBlend = [](int s) { return s >= 4 && s <= 7; };
  bool swap = false;
  auto doSwap = [&] {
    swap = true;
    // Renames each selector to the other graph; the textures and their origins have to change
    // places with it further down.
    for (int& s : sel) s = s < 4 ? s + 4 : s - 4;
  };
  int shader = -1;
  static const char* const kLetter[4] = {"R", "G", "B", "A"};
  constexpr const char16_t* kMixFailure = u"RGBAMixS フィルター用シェーダーの作成に失敗しました %s";
  // {4, 5, 6, 7} becomes {0, 1, 2, 3} with the graphs exchanged, so the table needs to cover only
  // one graph.
  if (std::all_of(sel, sel + 4, inBlend)) doSwap();
  if (std::all_of(sel, sel + 4, inSource)) {
    // The packing that GpuFx_RgbaMixTableSource undoes: {2, 1, 0, 3} without PMA gives 256 + 32 +
    // 0 + 6 = 294.
    const int index = sel[0] * 128 + sel[1] * 32 + sel[2] * 8 + sel[3] * 2 + pma;
    // The table's sources are made from the family the store holds.
    const int32_t held = GraphFxDeviceResources[kGpuFxSlotMixTable + index];
    std::string family, code;
    // Reads the family only when the slot has no shader yet; otherwise `code` stays empty and
    // SlotShader returns the held one.
    if (!(held >= 0 && ShaderHandle_GetRecord(held, 0)) && ReadShaderFile(kGpuFxFamilyFile, &family))
      code = GpuFx_RgbaMixTableSource(device_->Dialect(), family, index);
    shader =
        SlotShader(kGpuFxSlotMixTable + index, code, u"RGBAMixS フィルター用シェーダーの作成に失敗しました\n", nullptr);
  } else {
    // {4, 5, 6, 3} becomes {0, 1, 2, 7}, the named form with the blend graph's alpha.
    if (sel[0] == 4 && sel[1] == 5 && sel[2] == 6) doSwap();
    // Stays true through the exchange below, because the three colour selectors move together.
    const bool colourSame = sel[0] == sel[1] && sel[1] == sel[2];
    if (colourSame && sel[0] >= 4 && sel[0] <= 6) doSwap();
    if (sel[0] == 0 && sel[1] == 1 && sel[2] == 2 && inBlend(sel[3])) {
      // Alpha selector 7 with PMA gives (7 - 4) x 2 + 1 = 7, the last of the eight slots.
      shader = NamedShader(kGpuFxSlotMixRgb + (sel[3] - 4) * 2 + pma,
                           GpuFx_RgbaMixName("R", "G", "B", kLetter[sel[3] - 4], pma), kMixFailure);
    } else if (colourSame && sel[0] >= 0 && sel[0] <= 2 && inBlend(sel[3])) {
      const char* x = kLetter[sel[0]];
      // Blue three times with alpha selector 7 and PMA gives (2 x 4 + 3) x 2 + 1 = 23, the last of
      // 24 slots.
      shader = NamedShader(kGpuFxSlotMixGrey + ((sel[0] * 4 + sel[3] - 4) * 2 + pma),
                           GpuFx_RgbaMixName(x, x, x, kLetter[sel[3] - 4], pma), kMixFailure);
    } else {
      // The general form has no channels in its defines, so the selectors copied into the
      // constants below decide.
      shader = EntryShader(kFxEntryRgbaMixBase + pma);
    }
  }
  if (shader < 0) return -1;
  PassSpec p;
  p.shader = shader;
  std::copy(sel, sel + 4, p.k.i[0]);
  const int w = c->x2 - c->x1, h = c->y2 - c->y1;
  const int bx = c->blendPositionFlag ? c->blendX : 0, by = c->blendPositionFlag ? c->blendY : 0;
  // Fills the pass itself instead of through ContextPass, which would always read from the
  // context's source. Graph and origin change places together, or the wrong part would be read.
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
