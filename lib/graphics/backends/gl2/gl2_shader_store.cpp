#include "lib/graphics/backends/gl2/gl2_shader_store.h"

#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace DaDor {

// The shipped sources, packed by the build from lib/graphics/backends/shaders/gl2.
#include "gl2_shader_sources.inc"

namespace {

uint32_t ReadU32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

struct Store {
  int ready = 0;
  std::map<std::string, std::string> named;
  std::vector<std::string> numbered;
  uint16_t t1[4][4][4][4][4][4] = {};
  uint16_t t2[4][4][4] = {};
  uint16_t t3[3][3][3] = {};
};
Store s;

void BuildTables() {
  std::memset(s.t1, 0, sizeof s.t1);
  std::memset(s.t2, 0, sizeof s.t2);
  std::memset(s.t3, 0, sizeof s.t3);
  uint16_t n = 0;
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j <= i; ++j)
      for (int k = 0; k <= j; ++k)
        for (int l = 0; l <= k; ++l)
          for (int m = 0; m <= l; ++m)
            for (int x = 0; x <= m; ++x) s.t1[i][j][k][l][m][x] = n++;
  n = 0;
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j <= i; ++j)
      for (int x = 0; x <= j; ++x) s.t2[i][j][x] = n++;
  n = 0;
  for (int j = 0; j < 3; ++j)
    for (int k = 0; k <= j; ++k)
      for (int x = 0; x <= k; ++x) s.t3[j][k][x] = n++;
}

bool InTable(int v, int n) { return v >= 0 && v < n; }

}  // namespace

int ShaderCode_ConstantTable(const uint8_t* code, size_t size, const uint8_t** entries) {
  *entries = nullptr;
  // The table's count sits inside the header: shorter code has none.
  if (!code || size < kShaderCodeHeaderSize || code[4] != 0xFE || code[5] != 0xFF) return 0;
  const uint32_t count = ReadU32(code + 24);
  if (count > (size - kShaderCodeHeaderSize) / kShaderConstantEntrySize) return 0;
  if (count) *entries = code + kShaderCodeHeaderSize;
  return static_cast<int>(count);
}

const char* ShaderCode_Source(const uint8_t* code, size_t size) {
  if (!code || size < kShaderCodeHeaderSize) return nullptr;
  const uint32_t offset = ReadU32(code + 28);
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
  BuildTables();
  s.named = {{"Base2DVertexShader.vso", kGl2Base2DVertexSource},
             {"Base2DColorPixelShader.pso", kGl2ColourFragmentSource},
             {"Base2DTexturePixelShader.pso", kGl2Base2DTextureFragmentSource}};
  s.numbered.assign(kShaderStoreNumbered, std::string());
  s.ready = 1;
  return 1;
}

int ShaderStore_Terminate() {
  if (!s.ready) return 1;
  s.named.clear();
  s.numbered.clear();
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
  if (!s.ready || !InTable(index, kShaderStoreNumbered) || s.numbered[static_cast<size_t>(index)].empty())
    return nullptr;
  *size = s.numbered[static_cast<size_t>(index)].size();
  return s.numbered[static_cast<size_t>(index)].c_str();
}

const uint16_t* ShaderStore_T1(int i, int j, int k, int l, int m) {
  if (!InTable(i, 4) || !InTable(j, 4) || !InTable(k, 4) || !InTable(l, 4) || !InTable(m, 4)) return nullptr;
  return s.t1[i][j][k][l][m];
}
const uint16_t* ShaderStore_T2(int i, int j) { return InTable(i, 4) && InTable(j, 4) ? s.t2[i][j] : nullptr; }
const uint16_t* ShaderStore_T3(int j, int k) { return InTable(j, 3) && InTable(k, 3) ? s.t3[j][k] : nullptr; }

}  // namespace DaDor
