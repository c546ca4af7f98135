// Matrix layouts, change-flag sets and the built-in textures of the model
// module.
#include <array>
#include <cstring>

#include "lib/base/handle.h"
#include "lib/graphics/graph.h"
#include "lib/graphics/graph_load.h"
#include "lib/image/base_image.h"
#include "lib/model/model.h"
#include "lib/model/model_internal.h"

namespace DaDor {

// ---------------------------------------------------------------- matrices

void Matrix4x3D_ToFloat(float out[3][4], const double in[3][4]) {
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 4; ++c) out[r][c] = static_cast<float>(in[r][c]);
}

// Transposes the three stored rows into columns, so the translation in column 3 of the input lands
// in row 3 of the output: in[0][3] goes to out[3][0].
void Matrix4x3F_To4x4F(float out[4][4], const float in[3][4]) {
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 3; ++c) out[r][c] = in[c][r];
    // The 3x4 form leaves out its constant fourth row, 0, 0, 0, 1; after the transpose it is the
    // last column, so it is filled in here.
    out[r][3] = r == 3 ? 1.0f : 0.0f;
  }
}

// The pointer carries no element type, so it must lead to 3x4 doubles while doubleMatrices is on
// and to 3x4 floats otherwise.
void Matrix4x3_To4x4F(float out[4][4], const void* in) {
  if (ModelModule.doubleMatrices) {
    float f[3][4];
    Matrix4x3D_ToFloat(f, static_cast<const double(*)[4]>(in));
    Matrix4x3F_To4x4F(out, f);
  } else {
    Matrix4x3F_To4x4F(out, static_cast<const float(*)[4]>(in));
  }
}

// The fourth column of the input is dropped, so nothing is lost only if it is 0, 0, 0, 1. The
// translation in[3][0] goes to out[0][3].
void Matrix4x4D_To4x3D(double out[3][4], const double in[4][4]) {
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 4; ++j) out[i][j] = in[j][i];
}

// ---------------------------------------------------------------- change flags

void ModelChange_Clear(const ModelChangeSet& set) {
  // Without a mask array the set covers one word; with one, target must have at least wordCount
  // words.
  if (!set.info->masks) {
    *set.target &= ~set.info->mask;
    return;
  }
  for (int i = 0; i < set.info->wordCount; ++i) set.target[i] &= ~set.info->masks[i];
}

// A zero mask would match whatever the first word holds, so the shortcut is not taken for it and
// the mask array is applied in full.
void ModelChange_Set(const ModelChangeSet& set) {
  // Already raised: the first word carries the set's own mask.
  if ((*set.target & set.info->mask) == set.info->mask && set.info->mask != 0) return;
  if (!set.info->masks) {
    *set.target |= set.info->mask;
    return;
  }
  for (int i = 0; i < set.info->wordCount; ++i) set.target[i] |= set.info->masks[i];
}

// ---------------------------------------------------------------- built-in textures

namespace {

// A run-length true-colour TGA of `width` x `height` whose every row is the
// given runs of one colour (each at most 128 texels), with the 2.0 footer.
template <size_t N>
struct Tga {
  std::array<uint8_t, N> bytes{};
  size_t size = 0;
};

constexpr size_t kFooter = 26;

// N must cover the 18-byte header, each row's packets and the footer. The images are constexpr, so
// a write past N stops the build. The run lengths must add up to width.
template <size_t N, size_t Runs>
constexpr Tga<N> MakeTga(int width, int height, int bits, const std::array<uint32_t, Runs>& colours,
                         const std::array<int, Runs>& lengths) {
  Tga<N> t;
  size_t o = 0;
  const uint8_t header[18] = {0,
                              0,
                              10,
                              0,
                              0,
                              0,
                              0,
                              0,
                              0,
                              0,
                              0,
                              0,
                              static_cast<uint8_t>(width & 0xFF),
                              static_cast<uint8_t>(width >> 8),
                              static_cast<uint8_t>(height & 0xFF),
                              static_cast<uint8_t>(height >> 8),
                              static_cast<uint8_t>(bits),
                              static_cast<uint8_t>(bits == 32 ? 8 : 0)};
  for (uint8_t b : header) t.bytes[o++] = b;
  for (int y = 0; y < height; ++y)
    for (size_t r = 0; r < Runs; ++r) {
      // The top bit marks a run packet and the low seven bits hold the length less one: 64 texels
      // give 0xBF, 8 give 0x87. The colour follows once, blue first.
      t.bytes[o++] = static_cast<uint8_t>(0x80 | (lengths[r] - 1));
      const uint32_t c = colours[r];
      t.bytes[o++] = static_cast<uint8_t>(c & 0xFF);
      t.bytes[o++] = static_cast<uint8_t>((c >> 8) & 0xFF);
      t.bytes[o++] = static_cast<uint8_t>((c >> 16) & 0xFF);
      if (bits == 32) t.bytes[o++] = static_cast<uint8_t>(c >> 24);
    }
  // The footer is two zero offsets of four bytes each and the 17-character signature with its
  // closing zero: 8 + 18 = 26 bytes.
  for (int i = 0; i < 8; ++i) t.bytes[o++] = 0;
  const char sig[] = "TRUEVISION-XFILE.";
  for (size_t i = 0; i < sizeof sig; ++i) t.bytes[o++] = static_cast<uint8_t>(sig[i]);
  t.size = o;
  return t;
}

constexpr auto kWhite =
    MakeTga<18 + 8 * 5 + kFooter>(8, 8, 32, std::array<uint32_t, 1>{0xFFFFFFFFu}, std::array<int, 1>{8});
constexpr auto kBlack = MakeTga<18 + 8 * 4 + kFooter>(8, 8, 24, std::array<uint32_t, 1>{0u}, std::array<int, 1>{8});
// Each row takes four packets of one length byte and three colour bytes, hence 16 bytes a row.
constexpr auto kFourStep =
    MakeTga<18 + 8 * 16 + kFooter>(256, 8, 24, std::array<uint32_t, 4>{0x000000u, 0x555555u, 0xAAAAAAu, 0xFFFFFFu},
                                   std::array<int, 4>{64, 64, 64, 64});

// Makes a built-in graph ready for use: the cache learns of its deletion and
// a device loss deletes it (it is made again on the next use).
int Adopt(int graph, int* cache) {
  // A failed load leaves the cache as it was, so a later request can try again.
  if (graph < 0) return -1;
  *cache = graph;
  Handle_SetDeleteNotify(graph, cache);
  GraphHandle_SetLostFlag(graph, 1);
  return graph;
}

int LoadEmbedded(const uint8_t* bytes, size_t size, bool ramp) { return ModelTexture_LoadBuiltIn(bytes, size, ramp); }

}  // namespace

int ModelTexture_LoadBuiltIn(const uint8_t* bytes, size_t size, int ramp) {
  GraphLoadRequest req;
  GraphLoadRequest_FillFromSettings(&req);
  GraphCreateParam_Init(&req.create, 32, 1, 0);
  // A ramp keeps all its colours opaque; the other images get a colour key of 0xFF00FF, which
  // neither plain white nor plain black matches.
  req.create.noTransColor = ramp ? 1 : 0;
  if (!ramp) req.create.transColor = 0xFF00FF;
  req.memory = bytes;
  req.memorySize = size;
  return GraphHandle_SubmitLoadRequest(&req, 0, 0);
}

const uint8_t* ModelTexture_EmbeddedImage(int which, size_t* size) {
  switch (which) {
    case 0: *size = kWhite.size; return kWhite.bytes.data();
    case 1: *size = kBlack.size; return kBlack.bytes.data();
    case 2: *size = kFourStep.size; return kFourStep.bytes.data();
    default: *size = 0; return nullptr;
  }
}

int ModelTexture_MakeSmoothRamp() {
  BASEIMAGE image{};
  if (BaseImage_CreateXrgb8(256, 8, &image) != 0) return -1;
  for (int y = 0; y < 8; ++y) {
    // The pitch counts bytes, so the row address is worked out on a byte pointer before the cast
    // to 32-bit texels.
    auto* row =
        reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(image.data) + static_cast<ptrdiff_t>(y) * image.pitch);
    // The same value goes into red, green and blue: x = 128 gives 0x00808080.
    for (uint32_t x = 0; x < 256; ++x) row[x] = x | (x << 8) | (x << 16);
  }
  GraphLoadRequest req;
  GraphLoadRequest_FillFromSettings(&req);
  GraphCreateParam_Init(&req.create, 32, 1, 0);
  req.create.noTransColor = 1;
  const int graph = GraphHandle_LoadFromTemplate(&req, 0, -1, &image, nullptr, 0, 0, 0, 0);
  // The image is only a source for the graph and is released whether or not the graph was made.
  BaseImage_Release(&image);
  return graph;
}

// The codes are those of a material's default gradations. A ramp is built on first request and
// then served from the module state; other codes give -1.
int ModelTexture_GetDefault(int code) {
  ModelModuleState& s = ModelModule;
  if (code == -2) {
    if (s.smooth >= 0) return s.smooth;
    return Adopt(ModelTexture_MakeSmoothRamp(), &s.smooth);
  }
  if (code == -1) {
    if (s.fourStep >= 0) return s.fourStep;
    return Adopt(LoadEmbedded(kFourStep.bytes.data(), kFourStep.size, true), &s.fourStep);
  }
  return -1;
}

// The two loads are independent: black is still tried when white fails, and the result speaks for
// black alone.
int ModelTexture_LoadWhiteBlack() {
  ModelModuleState& s = ModelModule;
  const int white = LoadEmbedded(kWhite.bytes.data(), kWhite.size, false);
  if (Adopt(white, &s.white) < 0) s.white = -1;
  const int black = LoadEmbedded(kBlack.bytes.data(), kBlack.size, false);
  return Adopt(black, &s.black);
}

int ModelTexture_White() { return ModelModule.white; }
int ModelTexture_Black() { return ModelModule.black; }

}  // namespace DaDor
