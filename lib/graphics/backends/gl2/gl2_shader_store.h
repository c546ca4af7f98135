// The back end's shader code: the GLSL 1.20 sources it ships, found by name
// and by number, expanded once when the shaders are first set up and freed
// at the end, with the three index tables that number the model shaders'
// combinations; and the layout of a piece of shader code that the program
// hands in (a header with an optional constant table, then GLSL).
//
// Shader code layout (little-endian):
//   0  u32  kind token: 0xFFFE0120 vertex, 0xFFFF0120 fragment
//   4  u8 0xFE, u8 0xFF  when a constant table follows, else anything
//   24 u32  constant count
//   28 u32  offset of the GLSL text (nul-terminated)
//   40      the constant table: count entries of 16 bytes
//           (u32 offset of the name, u16 register kind, u16 first
//           register, u16 register count, 6 bytes unused)
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

namespace DaDor {

constexpr uint32_t kShaderCodeVertexToken = 0xFFFE0120u;
constexpr uint32_t kShaderCodeFragmentToken = 0xFFFF0120u;
constexpr size_t kShaderCodeHeaderSize = 40;
constexpr size_t kShaderConstantEntrySize = 16;

struct ShaderConstantEntry {
  uint32_t nameOffset;
  uint16_t kind, firstRegister, registerCount;
  uint8_t unused[6];
};
static_assert(sizeof(ShaderConstantEntry) == kShaderConstantEntrySize);

// The constant table of a piece of code: its count and first entry, or 0
// and null when the code carries none, is shorter than the header, or the
// table does not fit in `size`.
int ShaderCode_ConstantTable(const uint8_t* code, size_t size, const uint8_t** entries);
// The GLSL text of a piece of code; null when the header or the text does
// not fit in `size` or the text is not terminated within it.
const char* ShaderCode_Source(const uint8_t* code, size_t size);
// 1 vertex, 0 fragment, -1 neither.
int ShaderCode_IsVertex(const uint8_t* code, size_t size);

// The GLSL 1.20 sources of the back end, each a file of
// lib/graphics/backends/shaders/gl2 the build packs as it is.
extern const char kGl2Base2DVertexSource[];           // base2d.vert: the 2D vertex shader
extern const char kGl2Base2DTextureFragmentSource[];  // base2d_texture.frag
extern const char kGl2Draw2DPreludeSource[];          // draw2d_prelude.frag: the 2D family's dialect
extern const char kGl2CopyVertexSource[];             // copy.vert, copy.frag: the copy program
extern const char kGl2CopyFragmentSource[];
extern const char kGl2PresentShrinkFragmentSource[];  // present_shrink.frag: the copy shown smaller
extern const char kGl2ColourVertexSource[];           // colour.vert, colour.frag: flat colour in target dots
extern const char kGl2ColourFragmentSource[];
extern const char kGl2MaskBlendSource[];        // mask_blend.frag: the mask screen's blend
extern const char kGl2MaskChannelBodySource[];  // mask_channel.frag: the body of the channel masks

// The mask screen's programs: the blend of its screen through its mask
// ("ps_mask_blend.pso"), and the blend through a channel of a graph, a, r,
// g or b (channel 0 to 3), straight or reversed
// ("ps_mask_blend_use_grhandle_cha.pso" ... "..._chb_reverse.pso").
constexpr const char* kGl2MaskBlendName = "ps_mask_blend.pso";
constexpr int kGl2MaskChannels = 4;
std::string Gl2Shader_MaskChannelName(int channel, bool reverse);
std::string Gl2Shader_MaskChannelSource(int channel, bool reverse);

// The store.
constexpr int kShaderStoreNumbered = 512;
// 1 once expanded (also when it was already), 0 when it failed.
int ShaderStore_Expand();
// Frees the store; 1.
int ShaderStore_Terminate();
int ShaderStore_IsReady();
// A named source ("Base2DVertexShader.vso" ...), null when unknown or not
// expanded.
const char* ShaderStore_Find(const char* name);
// The numbered code i (0..511): its text and size, null and 0 when absent.
// Numbers 0 to 113 are the model programs' light-set code of each
// combination number (gpu_model_combination.h).
const char* ShaderStore_Numbered(int index, size_t* size);
// The second archive: the filter and blend shaders in GLSL 1.20
// (gpu_filter_shaders.h), found by file name; false when unknown or the
// store is not expanded.
bool ShaderStore_FindSecond(const char* name, std::string* out);

// The index tables of gpu_model_combination.h by entry: T1[i][j][k][l][m]
// (i >= j >= k >= l >= m) holds m + 1 consecutive numbers of one counter,
// T2[i][j] (i >= j) j + 1 of a second, T3[j][k] (j >= k) k + 1 of a third;
// every other entry is 0.
const uint16_t* ShaderStore_T1(int i, int j, int k, int l, int m);  // 4 numbers
const uint16_t* ShaderStore_T2(int i, int j);                       // 4 numbers
const uint16_t* ShaderStore_T3(int j, int k);                       // 3 numbers

}  // namespace DaDor
