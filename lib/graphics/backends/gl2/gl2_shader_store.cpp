/*
 * Keeps the back end's GLSL texts in one file-wide store and reads the layout of shader code
 * handed in as bytes. ShaderStore_Expand fills the store and has to run first: until then the
 * look-ups by name and number answer null. The pointers they return lead into the store's own
 * strings, so they end with ShaderStore_Terminate. The ShaderCode functions and the T1 to T3
 * look-ups use none of this state and work at any time.
 */
#include "lib/graphics/backends/gl2/gl2_shader_store.h"

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "lib/graphics/backends/gpu_filter_store.h"
#include "lib/graphics/backends/gpu_model_combination.h"

namespace DaDor {

// The shipped sources, packed by the build from lib/graphics/backends/shaders/gl2.
#include "gl2_shader_sources.inc"

namespace {

// Copies the bytes because p may be unaligned. The caller has to check first that four bytes are
// there.
uint32_t ReadU32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

struct Store {
  int ready = 0;
  std::map<std::string, std::string> named;
  std::vector<std::string> numbered;
  int second = 0;  // the second archive is open
};
Store s;

bool InTable(int v, int n) { return v >= 0 && v < n; }

}  // namespace

int ShaderCode_ConstantTable(const uint8_t* code, size_t size, const uint8_t** entries) {
  *entries = nullptr;
  // The table's count sits inside the header: shorter code has none.
  if (!code || size < kShaderCodeHeaderSize || code[4] != 0xFE || code[5] != 0xFF) return 0;
  const uint32_t count = ReadU32(code + 24);
  // Divides the room left instead of multiplying the count, so a huge count cannot overflow. With
  // size 72 there is room for (72 - 40) / 16 = 2 entries, and a count of 3 is refused.
  if (count > (size - kShaderCodeHeaderSize) / kShaderConstantEntrySize) return 0;
  if (count) *entries = code + kShaderCodeHeaderSize;
  return static_cast<int>(count);
}

const char* ShaderCode_Source(const uint8_t* code, size_t size) {
  if (!code || size < kShaderCodeHeaderSize) return nullptr;
  const uint32_t offset = ReadU32(code + 28);
  // This check comes before the search for the terminator, since size - offset would wrap round
  // for an offset past the end. The text returned lies in the caller's bytes and lasts only as
  // long as they do.
  if (offset < kShaderCodeHeaderSize || offset >= size) return nullptr;
  if (!std::memchr(code + offset, 0, size - offset)) return nullptr;
  return reinterpret_cast<const char*>(code + offset);
}

int ShaderCode_IsVertex(const uint8_t* code, size_t size) {
  if (!code || size < 4) return -1;
  const uint32_t token = ReadU32(code);
  return token == kShaderCodeVertexToken ? 1 : token == kShaderCodeFragmentToken ? 0 : -1;
}

int ShaderStore_Expand() {
  if (s.ready) return 1;
  s.named = {{"Base2DVertexShader.vso", kGl2Base2DVertexSource},
             {"Base2DColorPixelShader.pso", kGl2ColourFragmentSource},
             {"Base2DTexturePixelShader.pso", kGl2Base2DTextureFragmentSource},
             {kGl2MaskBlendName, kGl2MaskBlendSource}};
  for (int channel = 0; channel < kGl2MaskChannels; ++channel) {
    s.named[Gl2Shader_MaskChannelName(channel, false)] = Gl2Shader_MaskChannelSource(channel, false);
    s.named[Gl2Shader_MaskChannelName(channel, true)] = Gl2Shader_MaskChannelSource(channel, true);
  }
  // The numbered code: the model programs' light-set code by combination
  // number; the numbers past it stay empty.
  s.numbered.assign(kShaderStoreNumbered, std::string());
  // Writes without a range check, so kGpuModelCodeCount must not exceed kShaderStoreNumbered.
  for (int i = 0; i < kGpuModelCodeCount; ++i) s.numbered[static_cast<size_t>(i)] = GpuModelLights_Code(i);
  // The second archive: the filter and blend shaders (without it the
  // device goes on without them, as it does without the filter store).
  s.second = GpuFxStore_Expand(GpuFxDialect::Glsl120) ? 1 : 0;
  s.ready = 1;
  return 1;
}

int ShaderStore_Terminate() {
  if (!s.ready) return 1;
  s.named.clear();
  s.numbered.clear();
  // Released only if the expansion in ShaderStore_Expand succeeded.
  if (s.second) GpuFxStore_Release(GpuFxDialect::Glsl120);
  s.second = 0;
  s.ready = 0;
  return 1;
}

int ShaderStore_IsReady() { return s.ready; }

const char* ShaderStore_Find(const char* name) {
  if (!s.ready || !name) return nullptr;
  const auto it = s.named.find(name);
  return it == s.named.end() ? nullptr : it->second.c_str();
}

const char* ShaderStore_Numbered(int index, size_t* size) {
  *size = 0;
  // An empty text counts as absent, so a number within the range that has no code gives null and
  // size 0.
  if (!s.ready || !InTable(index, kShaderStoreNumbered) || s.numbered[static_cast<size_t>(index)].empty())
    return nullptr;
  *size = s.numbered[static_cast<size_t>(index)].size();
  return s.numbered[static_cast<size_t>(index)].c_str();
}

bool ShaderStore_FindSecond(const char* name, std::string* out) {
  // (The filters' end lets the archive go while a reset keeps the store:
  // it opens again on the next look-up.)
  return s.ready && s.second && name && GpuFxStore_Expand(GpuFxDialect::Glsl120) &&
         GpuFxStore_Find(GpuFxDialect::Glsl120, name, out);
}

// Channel 2 reversed gives "ps_mask_blend_use_grhandle_chg_reverse.pso". The letters must stand in
// the same order as the swizzles of Gl2Shader_MaskChannelSource, or a name would lead to another
// channel's code.
std::string Gl2Shader_MaskChannelName(int channel, bool reverse) {
  static const char kChannels[kGl2MaskChannels] = {'a', 'r', 'g', 'b'};
  if (channel < 0 || channel >= kGl2MaskChannels) return {};
  return std::string("ps_mask_blend_use_grhandle_ch") + kChannels[channel] + (reverse ? "_reverse" : "") + ".pso";
}

std::string Gl2Shader_MaskChannelSource(int channel, bool reverse) {
  static const char* const kSwizzles[kGl2MaskChannels] = {"a", "r", "g", "b"};
  if (channel < 0 || channel >= kGl2MaskChannels) return {};
  // GLSL wants the version line ahead of the defines, so the shared body is joined on last.
  return std::string("#version 120\n#define MASK_CHANNEL ") + kSwizzles[channel] + "\n#define MASK_REVERSE " +
         (reverse ? "1" : "0") + "\n" + kGl2MaskChannelBodySource;
}

const uint16_t* ShaderStore_T1(int i, int j, int k, int l, int m) {
  // Checks only the range of each index, not their falling order. Entry (2, 1, 1, 0, 0) starts at
  // 4 * (16 + 64 + 512) = 2368.
  if (!InTable(i, 4) || !InTable(j, 4) || !InTable(k, 4) || !InTable(l, 4) || !InTable(m, 4)) return nullptr;
  return GpuModelTables_T1() + 4 * (m + 4 * l + 16 * k + 64 * j + 256 * i);
}
const uint16_t* ShaderStore_T2(int i, int j) {
  return InTable(i, 4) && InTable(j, 4) ? GpuModelTables_T2() + 4 * (j + 4 * i) : nullptr;
}
const uint16_t* ShaderStore_T3(int j, int k) {
  // Three numbers an entry and base 3 here: entry (2, 1) starts at 3 * (1 + 6) = 21.
  return InTable(j, 3) && InTable(k, 3) ? GpuModelTables_T3() + 3 * (k + 3 * j) : nullptr;
}

}  // namespace DaDor
