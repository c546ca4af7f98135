// Graph handles: piece layout, format indexes, draw pieces, derived graphs,
// texture-set lifetime, deletion (draw target, deleted flag, lost sweep),
// the built-in graph, fill and rectangle copies.
#include "lib/graphics/graph.h"
#include "lib/graphics/graph_load.h"

#include <cstring>
#include <vector>

#include "lib/base/handle.h"
#include "lib/base/memory.h"
#include "lib/image/color_format.h"
#include "tests/lib_graphics/graph_fixture.h"
#include "tests/support/fake_graphics_device.h"

namespace DaDor {
namespace {
using namespace graphtest;

// Runs the layout for one side and returns its pieces as a vector. A refusal becomes the single
// entry -1, which cannot be mistaken for a list of sizes, and the output array is then not read.
std::vector<int> Pieces(int size, int maxSize, int bc = 0) {
  int32_t out[kGraphMaxPieceSizes];
  const int n = Texture_ListPieceSizes(size, maxSize, bc, out);
  if (n < 0) return {-1};
  return std::vector<int>(out, out + n);
}

TEST(TexturePieces, SizeListsAlongOneSide) {
  struct Case {
    int size, maxSize, pow2, bc;
    std::vector<int> expected;
  };
  // A side that fits one texture keeps its size unless powers of two are required: 800 stays 800
  // or becomes 1024. A side that has to be split gets a power of two for its rest even without
  // that rule: 3000 gives 2048, and the 952 left over take a 1024 piece.
  const Case cases[] = {
      {3000, 2048, 0, 0, {2048, 1024}},
      {3000, 2048, 1, 0, {2048, 1024}},
      {800, 2048, 1, 0, {1024}},
      {800, 2048, 0, 0, {800}},
      {640, 2048, 1, 0, {1024}},
      {480, 2048, 1, 0, {512}},
      {512, 2048, 1, 0, {512}},
      {30, 2048, 0, 1, {32}},  // block-compressed: a multiple of 4
      {3, 2048, 1, 1, {4}},    // at least one block
      {1, 2048, 1, 0, {1}},
      {2048, 2048, 1, 0, {2048}},
      {4096, 2048, 1, 0, {2048, 2048}},
      {5000, 1024, 0, 0, {1024, 1024, 1024, 1024, 1024}},
  };
  for (const Case& c : cases) {
    // The layout takes the power-of-two rule from the global capabilities, not from an argument,
    // so each case sets it first.
    GraphicsDeviceCapabilities.pow2Required = c.pow2;
    EXPECT_EQ(Pieces(c.size, c.maxSize, c.bc), c.expected) << c.size << " max " << c.maxSize << " pow2 " << c.pow2;
  }
  // No fixture cleans up after this test, so the defaults are put back by hand; otherwise the last
  // case's rule would leak into later tests.
  GraphicsDeviceCapabilities = GraphicsDeviceCaps{};
}

TEST(TexturePieces, RefusesSidesThatNeedTooManyPieces) {
  GraphicsDeviceCapabilities.pow2Required = 1;
  // Pieces of at most 16 dots would mean 6250 of them along this side.
  EXPECT_EQ(Pieces(100000, 16), std::vector<int>{-1});
  EXPECT_EQ(Pieces(10, 0), std::vector<int>{-1});  // no maximum: no layout
  GraphicsDeviceCapabilities = GraphicsDeviceCaps{};
}

// Unlike a fixture that makes its device in SetUp, this one has none until a test calls MakeGraph
// or builds one itself. Graph calls made before that run in software mode.
class DeviceGraphTest : public GraphTest {
 protected:
  // Installs a new device with the given limits and makes one blank graph on it. Assigning without
  // the reset would construct the new device before destroying the old one. Call counts start
  // afresh with each device, which the layout table relies on, and graphs of an earlier device
  // should be deleted before the next call.
  int MakeGraph(int w, int h, int maxTex = 2048, int pow2 = 0, int square = 0) {
    dev_.reset();  // the old device uninstalls itself first
    dev_ = std::make_unique<FakeGraphicsDevice>(2, maxTex, pow2, square);
    return GraphHandle_CreateBlank(w, h);
  }
  void TearDown() override {
    GraphTest::TearDown();
    dev_.reset();
  }
  std::unique_ptr<FakeGraphicsDevice> dev_;
};

TEST_F(DeviceGraphTest, PieceLayoutTable) {
  struct Case {
    int w, h, maxTex, pow2, square;
    std::vector<std::vector<int>> pieces;  // x, y, texture w, texture h
  };
  // The two sides are rounded separately, so 640 x 480 under the power-of-two rule becomes 1024 x
  // 512. Where textures must be square, the longer side is cut into pieces as long as the shorter
  // one: 16 x 64 gives four pieces of 16 x 16.
  const Case cases[] = {
      {3000, 100, 2048, 0, 0, {{0, 0, 2048, 100}, {2048, 0, 1024, 100}}},
      {800, 600, 2048, 1, 0, {{0, 0, 1024, 1024}}},
      {640, 480, 2048, 0, 0, {{0, 0, 640, 480}}},
      {640, 480, 2048, 1, 0, {{0, 0, 1024, 512}}},
      {16, 64, 2048, 0, 1, {{0, 0, 16, 16}, {0, 16, 16, 16}, {0, 32, 16, 16}, {0, 48, 16, 16}}},
      {64, 16, 2048, 0, 1, {{0, 0, 16, 16}, {16, 0, 16, 16}, {32, 0, 16, 16}, {48, 0, 16, 16}}},
  };
  for (const Case& c : cases) {
    const int h = MakeGraph(c.w, c.h, c.maxTex, c.pow2, c.square);
    ASSERT_GE(h, 0) << c.w << "x" << c.h;
    GRAPHTEXSET* set = GraphHandle_GetRecord(h, 0)->texSet;
    std::vector<std::vector<int>> got;
    for (int i = 0; i < set->pieceCount; ++i) {
      const GRAPHTEXPIECE& p = set->pieces[i];
      got.push_back({p.x, p.y, p.textureWidth, p.textureHeight});
      // The used width is the part of the texture that the graph covers. For 3000 dots the second
      // piece starts at 2048 and uses 952 of its 1024.
      EXPECT_EQ(p.usedWidth, std::min(c.w - p.x, p.textureWidth));
    }
    EXPECT_EQ(got, c.pieces) << c.w << "x" << c.h;
    // One call creates the textures of all pieces, and one call below releases them, however many
    // pieces there are.
    EXPECT_EQ(dev_->Count("CreateTextures"), 1);
    GraphHandle_Delete(h);
    EXPECT_EQ(dev_->Count("ReleaseTextures"), 1);
  }
}

TEST_F(DeviceGraphTest, TextureSizeAndMipChain) {
  // With powers of two required, both sides of 100 go up to 128. The texture size is therefore not
  // the graph's own size.
  const int h = MakeGraph(100, 100, 2048, 1);
  int w = 0, hh = 0;
  ASSERT_EQ(GraphHandle_GetTextureSize(h, &w, &hh), 0);
  EXPECT_EQ(w, 128);
  EXPECT_EQ(hh, 128);
  GraphCreateParam p;
  GraphCreateParam_InitFromSettings(&p);
  // -1 asks for the full chain down to one dot, and the longer side decides its length: 256, 128,
  // 64, 32, 16, 8, 4, 2, 1 makes 9 levels. The value 0 further down leaves just the base level.
  p.mipCount = -1;
  const int full = GraphHandle_CreateFromParam(&p, 256, 64, 0, 0, 0, 0);
  ASSERT_GE(full, 0);
  EXPECT_EQ(GraphHandle_GetRecord(full, 0)->texSet->mipCount, 9);
  p.mipCount = 0;
  const int one = GraphHandle_CreateFromParam(&p, 256, 64, 0, 0, 0, 0);
  EXPECT_EQ(GraphHandle_GetRecord(one, 0)->texSet->mipCount, 1);
}

TEST_F(DeviceGraphTest, MoreThan256PiecesAreRefused) {
  // 17 x 17 pieces of 16.
  const int h = MakeGraph(16 * 17, 16 * 17, 16, 1);
  EXPECT_EQ(h, -1);
  // The 289 pieces are refused before the device is asked for any texture, and the handle is given
  // back too, as the next check shows.
  EXPECT_EQ(dev_->Count("CreateTextures"), 0);
  EXPECT_EQ(Handle_GetCount(kHandleTypeGraph), 0);
  const int ok = GraphHandle_CreateBlank(16 * 16, 16 * 16);  // exactly 256
  EXPECT_GE(ok, 0);
}

// Pieces are numbered row by row, so with two columns piece 3 is row 1, column 1, at (64, 64). The
// height of 100 leaves 36 after the first 64, which is laid out as 32 and 4 instead of one larger
// piece.
TEST_F(DeviceGraphTest, DrawPiecesCornersAndEnlargedRecords) {
  // Under a 64 maximum: columns 64 + 64, rows 64 + 32 + 4, six pieces.
  const int h = MakeGraph(128, 100, 64, 1);
  ASSERT_GE(h, 0);
  GRAPHRECORD* g = GraphHandle_GetRecord(h, 0);
  ASSERT_EQ(g->texSet->pieceCount, 6);
  EXPECT_EQ(g->drawPieceCount, 6);
  // Six pieces are more than the plain record holds, so the record is allocated larger. Four still
  // fit, as SmallGraphsKeepTheirRecord shows.
  EXPECT_EQ(g->header.allocSize, GraphRecord_SizeFor(6));
  EXPECT_GT(GraphRecord_SizeFor(6), static_cast<int>(sizeof(GRAPHRECORD)));
  // Piece 3: second row, second column.
  const GRAPHDRAWPIECE& d = g->drawPieces[3];
  EXPECT_EQ(d.destX, 64);
  EXPECT_EQ(d.destY, 64);
  EXPECT_EQ(d.width, 64);
  EXPECT_EQ(d.height, 32);
  // Corners run top left, top right, bottom left, bottom right. This piece fills its 64 x 32
  // texture completely, so its last corner lies at 1 in both directions.
  EXPECT_FLOAT_EQ(d.corners[3].u, 1.0f);
  EXPECT_FLOAT_EQ(d.corners[3].v, 1.0f);
  EXPECT_EQ(GraphRecord_DrawPieces(g)[5].height, 4);
  EXPECT_FLOAT_EQ(GraphRecord_DrawPieces(g)[5].corners[2].v, 1.0f);
  // Corner flags: 1 on or above the line y = H - (H / W) x.
  EXPECT_EQ(g->drawPieces[0].cornerFlags[0], 1);              // (0, 0)
  EXPECT_EQ(g->drawPieces[0].cornerFlags[3], 0);              // (64, 64): 64 > 50
  EXPECT_EQ(g->drawPieces[1].cornerFlags[1], 1);              // (128, 0): on the line
  EXPECT_EQ(GraphRecord_DrawPieces(g)[4].cornerFlags[0], 1);  // (0, 96): 96 <= 100
  EXPECT_EQ(GraphRecord_DrawPieces(g)[5].cornerFlags[2], 0);  // (64, 100)
}

TEST_F(DeviceGraphTest, DerivedGraphsMapOntoThePiecesTheyOverlap) {
  const int h = MakeGraph(128, 100, 64, 1);
  // The rectangle covers x 60 to 70 and crosses the piece border at 64: 4 dots come from the first
  // piece, and 6 from the start of the second, drawn at x 4. Its rows 10 to 20 stay in the first
  // row of pieces, so two pieces are enough.
  const int d = GraphHandle_CreateDerived(60, 10, 10, 10, h);
  ASSERT_GE(d, 0);
  GRAPHRECORD* g = GraphHandle_GetRecord(d, 0);
  ASSERT_EQ(g->drawPieceCount, 2);
  EXPECT_EQ(g->drawPieces[0].srcX, 60);
  EXPECT_EQ(g->drawPieces[0].width, 4);
  EXPECT_EQ(g->drawPieces[1].destX, 4);
  EXPECT_EQ(g->drawPieces[1].srcX, 0);
  EXPECT_EQ(g->drawPieces[1].width, 6);
  // Float coordinates: 4.5 dots of the first piece, the rest of the second.
  const int f = GraphHandle_CreateDerivedF(1, 59, 59.5f, 0, 0.0f, 10, 10.0f, 10, 10.0f, h, 0);
  ASSERT_GE(f, 0);
  g = GraphHandle_GetRecord(f, 0);
  ASSERT_EQ(g->drawPieceCount, 2);
  EXPECT_FLOAT_EQ(g->drawPieces[0].widthF, 4.5f);
  EXPECT_EQ(g->drawPieces[0].srcX, 59);
  EXPECT_EQ(g->drawPieces[0].width, 5);
  EXPECT_FLOAT_EQ(g->drawPieces[1].destXF, 4.5f);
  EXPECT_EQ(g->drawPieces[1].destX, 4);
  EXPECT_FLOAT_EQ(g->drawPieces[1].widthF, 5.5f);
}

TEST_F(DeviceGraphTest, SmallGraphsKeepTheirRecord) {
  const int h = MakeGraph(128, 128, 64, 1);  // 2 x 2 pieces
  ASSERT_GE(h, 0);
  // Four pieces are the most this file shows in a record of plain size, so the allocation must
  // equal the structure itself.
  GRAPHRECORD* g = GraphHandle_GetRecord(h, 0);
  EXPECT_EQ(g->drawPieceCount, 4);
  EXPECT_EQ(g->header.allocSize, static_cast<int>(sizeof(GRAPHRECORD)));
}

TEST(GraphFormatIndex, FromTheFormatBytes) {
  struct Case {
    GRAPHTEXFORMAT f;
    int index;
  };
  // Fills in only the bytes that choose a plain format; the rest stay zero, so the compressed,
  // float and channel-count cases set their own fields afterwards.
  auto F = [](int bits, int alpha, int test, int drawable) {
    GRAPHTEXFORMAT f = {};
    f.colorBits = static_cast<uint8_t>(bits);
    f.alphaChannel = static_cast<uint8_t>(alpha);
    f.alphaTest = static_cast<uint8_t>(test);
    f.drawable = static_cast<uint8_t>(drawable);
    return f;
  };
  GRAPHTEXFORMAT dxt5 = {};
  dxt5.compressedKind = 5;
  GRAPHTEXFORMAT oneFloat = F(32, 0, 0, 0);
  oneFloat.channelCount = 1, oneFloat.floatChannels = 1, oneFloat.channelBits = 16;
  GRAPHTEXFORMAT twoInt = F(32, 0, 0, 1);
  twoInt.channelCount = 2;  // bits not given: 32 colour bits -> second of the pair
  // The 16-bit and 32-bit variants of a format lie side by side, 16-bit first: 6 and 7, 8 and 9,
  // 10 and 11, 33 and 34.
  const Case cases[] = {
      {F(16, 0, 0, 0), 6},  {F(32, 0, 0, 0), 7},  {F(16, 1, 0, 0), 8},  {F(32, 1, 0, 0), 9},  {F(16, 0, 1, 0), 10},
      {F(32, 0, 1, 0), 11}, {F(16, 0, 0, 1), 33}, {F(32, 0, 0, 1), 34}, {F(32, 1, 0, 1), 35}, {F(8, 1, 0, 0), 3},
      {F(4, 0, 0, 0), 0},   {dxt5, 16},           {oneFloat, 27},       {twoInt, 44},
  };
  for (const Case& c : cases) EXPECT_EQ(GraphFormatNumber(GraphTexFormat_GetFormatIndex(&c.f)), c.index) << c.index;
  // An index without a record gives null, so a caller has to check before it reads the result.
  EXPECT_EQ(Graphics_GetTextureFormatRecord(47), nullptr);
  const ColorFormat* argb = Graphics_GetTextureColorFormat(1, 0, 1, 0);
  ASSERT_NE(argb, nullptr);
  EXPECT_EQ(argb->alphaMask, 0xFF000000u);
  const ColorFormat* rgb565 = Graphics_GetTextureColorFormat(0, 0, 0, 0);
  EXPECT_EQ(rgb565->redMask, 0xF800u);
  // Index 8 is the 16-bit format with an alpha channel and has four alpha bits. Index 10, the
  // alpha-test one, has a single bit.
  EXPECT_EQ(Graphics_GetTextureFormatRecord(8)->alphaMask, 0xF000u);
  EXPECT_EQ(Graphics_GetTextureFormatRecord(10)->alphaMask, 0x8000u);
  EXPECT_EQ(Graphics_GetTextureFormatRecord(12)->formatCode, 1);
  EXPECT_EQ(Graphics_GetTextureFormatRecord(12)->colorBitDepth, 4);
  EXPECT_EQ(Graphics_GetTextureFormatRecord(40)->channelBits, 16);
}

// --- software graphs ---

TEST_F(GraphTest, SizesOfScreensAndGraphs) {
  int w = 0, h = 0;
  // Negative numbers stand for screens here: -2 and -4 give the screen size, while -3 is refused
  // below.
  EXPECT_EQ(GraphHandle_GetSize(-2, &w, &h), 0);
  EXPECT_EQ(w, 640);
  EXPECT_EQ(h, 480);
  // Either output may be null when the caller wants only the other one.
  EXPECT_EQ(GraphHandle_GetSize(-4, nullptr, &h), 0);
  const int g = GraphHandle_CreateBlank(33, 17);
  ASSERT_GE(g, 0);
  EXPECT_EQ(GraphHandle_GetSize(g, &w, &h), 0);
  EXPECT_EQ(w, 33);
  EXPECT_EQ(h, 17);
  // In software mode there is no rounding to a texture size, so the width is the graph's own 33.
  EXPECT_EQ(GraphHandle_GetTextureSize(g, &w, &h), 0);
  EXPECT_EQ(w, 33);
  EXPECT_EQ(GraphHandle_GetSize(-3, &w, &h), -1);
  EXPECT_EQ(GraphHandle_GetRecord(g, 0)->texSet->formatIndex, kGraphSoftFormat32);
  EXPECT_EQ(GraphHandle_IsMultisampled(g), 0);
}

TEST_F(GraphTest, DerivedGraphsClipAndRefuse) {
  const int src = GraphHandle_CreateBlank(100, 100);
  ASSERT_GE(src, 0);
  // A size that runs over the edge is clipped: starting at 90 of 100 leaves 10 dots each way.
  const int d = GraphHandle_CreateDerived(90, 90, 1000, 1000, src);
  ASSERT_GE(d, 0);
  int w = 0, h = 0;
  GraphHandle_GetSize(d, &w, &h);
  EXPECT_EQ(w, 10);
  EXPECT_EQ(h, 10);
  GRAPHRECORD* rec = GraphHandle_GetRecord(d, 0);
  EXPECT_EQ(rec->x, 90);
  EXPECT_EQ(rec->originX, 90);
  struct Bad {
    int x, y, w, h;
  };
  // Only the far end is clipped. A start at or past the edge, a negative start, and a zero or
  // negative size are all refused.
  const Bad refused[] = {{100, 0, 5, 5}, {0, 100, 5, 5}, {-1, 0, 5, 5}, {0, 0, 0, 5}, {0, 0, 5, 0}, {0, 0, -3, 5}};
  // Compared again after the refusals, to show that a failed creation leaves no handle behind.
  const int before = Handle_GetCount(kHandleTypeGraph);
  for (const Bad& b : refused)
    EXPECT_EQ(GraphHandle_CreateDerived(b.x, b.y, b.w, b.h, src), -1) << b.x << "," << b.y << " " << b.w << "x" << b.h;
  EXPECT_EQ(Handle_GetCount(kHandleTypeGraph), before);
  EXPECT_EQ(GraphHandle_CreateDerived(0, 0, 5, 5, -1), -1);
  // A derived graph of a derived graph lies at the sum of the offsets.
  const int dd = GraphHandle_CreateDerived(2, 3, 4, 4, d);
  ASSERT_GE(dd, 0);
  EXPECT_EQ(GraphHandle_GetRecord(dd, 0)->x, 92);
  EXPECT_EQ(GraphHandle_GetRecord(dd, 0)->y, 93);
}

TEST_F(GraphTest, TextureSetLivesUntilItsLastGraph) {
  const int src = GraphHandle_CreateBlank(64, 64);
  ASSERT_GE(src, 0);
  GRAPHTEXSET* set = GraphHandle_GetRecord(src, 0)->texSet;
  int cells[3];
  for (int i = 0; i < 3; ++i) cells[i] = GraphHandle_CreateDerived(i * 8, 0, 8, 8, src);
  // The source graph and its three cells each hold one count.
  EXPECT_EQ(set->refCount, 4);
  // Filled before the source is deleted, so that the dots can be recognised through a cell later:
  // 10, 20, 30 is 0A, 14, 1E.
  ASSERT_EQ(GraphHandle_Fill(src, 10, 20, 30, 255, 0), 0);
  EXPECT_EQ(GraphHandle_Delete(src), 0);
  EXPECT_EQ(set->refCount, 3);
  // The cells still show the set's dots.
  EXPECT_EQ(SoftDot(cells[2], 1, 1), 0xFF0A141Eu);
  GraphHandle_Delete(cells[0]);
  GraphHandle_Delete(cells[1]);
  // The set may still be read here because the last cell holds it; after the final delete the
  // pointer is dangling, so the test looks at the allocation count instead.
  EXPECT_EQ(set->refCount, 1);
  const int allocs = Memory_GetAllocCount();
  GraphHandle_Delete(cells[2]);  // frees the set and its image
  EXPECT_LT(Memory_GetAllocCount(), allocs);
}

TEST_F(GraphTest, DeletingTheDrawTargetInSoftwareModeFallsBackToTheFrontScreen) {
  // The fallback tested here is the one without a device; with render target slots a deletion goes
  // through the device, as the next test shows.
  ASSERT_EQ(GraphicsDeviceCapabilities.renderTargetSlotCount, 0);  // no device
  const int g = GraphHandle_CreateBlank(32, 32);
  GraphicsLayer.target[0] = g;
  GraphHandle_Delete(g);
  EXPECT_EQ(GraphicsLayer.target[0], -4);
  // The draw state's own setter is used when it is installed.
  static int seen = 0;
  // The hook has no captures, so it reports through the static above. It also has to store the new
  // target itself, or slot 0 would keep the number of a deleted graph.
  GraphicsLayer.setDrawTarget = [](int t) {
    seen = t;
    GraphicsLayer.target[0] = t;
    return 0;
  };
  const int g2 = GraphHandle_CreateBlank(8, 8);
  GraphicsLayer.target[0] = g2;
  GraphHandle_Delete(g2);
  EXPECT_EQ(seen, -4);
  GraphicsLayer.setDrawTarget = nullptr;
}

TEST_F(DeviceGraphTest, DeletingATargetSlotAndTheDepthTarget) {
  const int g = MakeGraph(32, 32);
  const int other = GraphHandle_CreateBlank(16, 16);
  // Slot 0 gets a different graph, so only slot 2 and the depth target refer to the one being
  // deleted, and slot 0 must come through unchanged.
  GraphicsLayer.target[0] = other;
  GraphicsLayer.target[2] = g;
  GraphicsLayer.depthTarget = g;
  GraphHandle_Delete(g);
  EXPECT_EQ(GraphicsLayer.target[0], other);
  // The fallbacks differ: slot 2 becomes empty with -1, the depth target returns to -2, and slot 0
  // in the test above went to -4.
  EXPECT_EQ(GraphicsLayer.target[2], -1);
  ASSERT_EQ(dev_->Count("SetRenderTargetSlot"), 1);
  EXPECT_EQ(dev_->Last("SetRenderTargetSlot")->args, (std::vector<int64_t>{2, -1, 0, 0}));
  EXPECT_EQ(GraphicsLayer.depthTarget, -2);
  EXPECT_EQ(dev_->Count("ApplyDepthTarget"), 1);
  // The target is global state, so slot 0 is taken off the test's graph before the tear-down.
  GraphicsLayer.target[0] = -4;
}

TEST_F(GraphTest, DeletedFlagAndLostSweep) {
  // Starts at a value that is neither 0 nor 1, so the clearing on registration can be told from
  // the later write on deletion. The graph keeps the address, so the variable has to outlive it.
  int flag = 77;
  const int a = GraphHandle_CreateBlank(8, 8);
  const int b = GraphHandle_CreateBlank(8, 8);
  const int c = GraphHandle_CreateBlank(8, 8);
  ASSERT_EQ(GraphHandle_SetDeletedFlagPtr(a, &flag), 0);
  EXPECT_EQ(flag, 0);
  GraphHandle_SetLostFlag(a, 1);
  // Any non-zero value is stored as 1.
  GraphHandle_SetLostFlag(c, 5);
  EXPECT_EQ(GraphHandle_GetRecord(c, 0)->lost, 1);
  EXPECT_EQ(GraphHandle_DeleteLost(), 0);
  EXPECT_EQ(flag, 1);
  EXPECT_EQ(GraphHandle_IsValid(a), 0);
  EXPECT_EQ(GraphHandle_IsValid(b), 1);
  EXPECT_EQ(GraphHandle_IsValid(c), 0);
  // The handle is dead after the sweep, so setting the flag on it fails.
  EXPECT_EQ(GraphHandle_SetLostFlag(a, 1), -1);
}

TEST_F(GraphTest, BuiltinGraphIsWhiteAndRemadeAfterALoss) {
  const int b = GraphHandle_GetBuiltinImage();
  ASSERT_GE(b, 1);
  // The graph is made on the first request and the same handle is returned after that.
  EXPECT_EQ(GraphHandle_GetBuiltinImage(), b);
  int w = 0, h = 0;
  GraphHandle_GetSize(b, &w, &h);
  EXPECT_EQ(w, 8);
  EXPECT_EQ(h, 8);
  GRAPHRECORD* g = GraphHandle_GetRecord(b, 0);
  // The built-in graph carries the lost flag itself, so the sweep below removes it; the next
  // request finds it gone and makes a new one.
  EXPECT_EQ(g->lost, 1);
  EXPECT_EQ(g->texSet->format.alphaChannel, 1);
  // 16-bit colour with alpha: R5G6B5 in the low half, alpha above.
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) {
      uint32_t v;
      std::memcpy(&v, g->softImage.image + y * g->softImage.base->pitch + x * 4, 4);
      // The mask keeps the top byte out of the comparison, so only the colour is checked.
      EXPECT_EQ(v & 0xFFFFFFu, 0xFFFFFFu) << x << "," << y;
    }
  GraphHandle_DeleteLost();
  EXPECT_EQ(GraphHandle_IsValid(b), 0);
  const int again = GraphHandle_GetBuiltinImage();
  ASSERT_GE(again, 1);
  // A new handle number means that an old one kept by a caller does not become valid again.
  EXPECT_NE(again, b);
}

TEST_F(DeviceGraphTest, BuiltinGraphRebuiltAfterADeviceReset) {
  dev_.reset();
  // Built directly and not through MakeGraph, which would also create a graph the test has no use
  // for.
  dev_ = std::make_unique<FakeGraphicsDevice>(2);
  const int b = GraphHandle_GetBuiltinImage();
  ASSERT_GE(b, 1);
  EXPECT_EQ(dev_->ReadGraphDot(b, 3, 5), 0xFFFFFFFFu);
  dev_->SimulateReset();
  // The reset deletes the built-in graph because of its lost flag instead of restoring it, so
  // callers have to ask for it again.
  EXPECT_EQ(GraphHandle_IsValid(b), 0);
  const int again = GraphHandle_GetBuiltinImage();
  EXPECT_NE(again, b);
  EXPECT_EQ(dev_->ReadGraphDot(again, 7, 7), 0xFFFFFFFFu);
}

TEST_F(GraphTest, FillClampsEachChannel) {
  const int g = GraphHandle_CreateBlank(4, 4);
  // 300 is cut to 255 and -5 is raised to 0, which gives FF, 00 and 80 for the three colours.
  ASSERT_EQ(GraphHandle_Fill(g, 300, -5, 128, 255, 0), 0);
  EXPECT_EQ(SoftDot(g, 3, 3), 0xFFFF0080u);
  EXPECT_EQ(GraphHandle_Fill(-1, 0, 0, 0, 0, 0), -1);
}

TEST_F(GraphTest, SoftwareFillWritesTheScreenColourCodeInTheGraphsLayout) {
  // Raw dots: 16-bit graphs get the 5:6:5 screen code, 32-bit ones the
  // XRGB8 screen code, and a graph with an alpha channel also takes a.
  struct Case {
    int bits, alpha;
    uint32_t expected;
  };
  const Case cases[] = {
      {16, 0, (10u >> 3) << 11 | (200u >> 2) << 5 | (30u >> 3)},
      {32, 0, ScreenColor_FromRgb(10, 200, 30)},
      {32, 1, 0x4D0AC81Eu},
  };
  for (const Case& c : cases) {
    GraphCreateParam p;
    GraphCreateParam_InitFromSettings(&p);
    p.colorBitDepth = c.bits;
    p.alphaChannel = c.alpha;
    const int g = GraphHandle_CreateFromParam(&p, 4, 4, 0, 0, 0, 0);
    ASSERT_GE(g, 0) << c.bits;
    ASSERT_EQ(GraphHandle_Fill(g, 10, 200, 30, 77, 0), 0);
    const MEMIMG& img = GraphHandle_GetRecord(g, 0)->softImage;
    ASSERT_EQ(img.base->bytesPerDot, c.bits / 8);
    uint32_t v = 0;
    // Copies only the bytes of one dot, from (3, 3), the last one. The value has to be zeroed
    // first, since a 16-bit dot fills just two of its four bytes.
    std::memcpy(&v, img.image + 3 * img.base->pitch + 3 * img.base->bytesPerDot, img.base->bytesPerDot);
    EXPECT_EQ(v, c.expected) << c.bits << " bits, alpha " << c.alpha;
    GraphHandle_Delete(g);
  }
}

TEST_F(DeviceGraphTest, FillFallsBackToAnImageWhenTheDeviceCannotDrawOnTheGraph) {
  const int g = MakeGraph(20, 10);
  // With the answer 2 the fill builds an image of the colour and transfers it to the graph, which
  // is why one transfer is expected below.
  dev_->fillAnswer = 2;
  ASSERT_EQ(GraphHandle_Fill(g, 300, -5, 128, 77, 0), 0);
  const FakeGraphicsDevice::Call* fill = dev_->Last("FillGraph");
  ASSERT_NE(fill, nullptr);
  // The channels arrive already clamped, so the device never sees 300 or -5.
  EXPECT_EQ(fill->args, (std::vector<int64_t>{g, 255, 0, 128, 77, 0}));
  EXPECT_EQ(dev_->Count("TransferImage"), 1);
  EXPECT_EQ(dev_->ReadGraphDot(g, 19, 9), 0x4DFF0080u);
  // A negative answer is a real failure: it is returned to the caller and not covered by the image
  // path.
  dev_->fillAnswer = -1;
  EXPECT_EQ(GraphHandle_Fill(g, 1, 2, 3, 4, 0), -1);
}

TEST_F(GraphTest, CopyRectChecksBothGraphs) {
  const int src = GraphHandle_CreateBlank(16, 16);
  const int dst = GraphHandle_CreateBlank(8, 8);
  GraphHandle_Fill(src, 1, 2, 3, 255, 0);
  GraphHandle_Fill(dst, 9, 9, 9, 255, 0);
  struct Case {
    int x1, y1, x2, y2, dx, dy, result;
  };
  // The right and bottom edges are exclusive. A 4 x 4 block at (4, 4) just fits the 8 x 8 target,
  // while at x = 5 it would end at 9. Nothing is clipped: a rectangle that leaves either graph, or
  // is empty, is refused whole.
  const Case cases[] = {
      {0, 0, 4, 4, 4, 4, 0},   {0, 0, 4, 4, 5, 4, -1},  {0, 0, 17, 4, 0, 0, -1}, {4, 0, 4, 4, 0, 0, -1},
      {-1, 0, 4, 4, 0, 0, -1}, {0, 0, 4, 4, -2, 0, -1}, {0, 0, 4, 4, 0, -1, -1}, {12, 12, 16, 16, 0, 0, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(GraphHandle_CopyRect(src, 0, 0, c.x1, c.y1, c.x2, c.y2, c.dx, c.dy, dst), c.result)
        << c.x1 << "," << c.y1 << "-" << c.x2 << "," << c.y2 << " at " << c.dx << "," << c.dy;
  EXPECT_EQ(SoftDot(dst, 7, 7), 0xFF010203u);
  // This dot keeps the target's first colour. The refused copy of 17 x 4 at (0, 0) would have
  // covered it, so a refusal writes nothing there.
  EXPECT_EQ(SoftDot(dst, 4, 0), 0xFF090909u);
  EXPECT_EQ(SoftDot(dst, 0, 0), 0xFF010203u);
}

TEST_F(DeviceGraphTest, CopyRectOnTheDevice) {
  const int src = MakeGraph(16, 16);
  const int dst = GraphHandle_CreateBlank(8, 8);
  ASSERT_EQ(GraphHandle_CopyRect(src, 0, 0, 2, 2, 6, 6, 1, 1, dst), 0);
  // After the two graphs the device gets the source's full extent, 16 x 16, then the rectangle,
  // then the target position.
  EXPECT_EQ(dev_->Last("CopyToGraph")->args, (std::vector<int64_t>{dst, src, 0, 0, 16, 16, 2, 2, 6, 6, 1, 1}));
  // The screen as source: its size bounds the rectangle.
  EXPECT_EQ(Screen_CopyToGraph(0, 0, 8, 8, dst), 0);
  // Nine dots are too many for the target graph's width of 8, so this call is refused and the last
  // recorded copy is still the one before it, with -4 as its source.
  EXPECT_EQ(Screen_CopyToGraph(0, 0, 9, 8, dst), -1);
  EXPECT_EQ(dev_->Last("CopyToGraph")->args[1], -4);
}

// The blend graph has to be at least as large as the drawn graph on both sides. 16 x 32 is too
// narrow for 32 x 32, 32 x 40 passes, and no blend graph at all is a failure too.
TEST_F(GraphTest, BlendGraphSizeCheck) {
  const int g = GraphHandle_CreateBlank(32, 32);
  const int small = GraphHandle_CreateBlank(16, 32);
  const int big = GraphHandle_CreateBlank(32, 40);
  GRAPHRECORD* rec = GraphHandle_GetRecord(g, 0);
  GraphicsBlendGraph = -1;
  EXPECT_EQ(GraphHandle_CheckBlendGraphSize(rec), -1);
  GraphicsBlendGraph = small;
  EXPECT_EQ(GraphHandle_CheckBlendGraphSize(rec), -1);
  GraphicsBlendGraph = big;
  EXPECT_EQ(GraphHandle_CheckBlendGraphSize(rec), 0);
  GraphicsBlendGraph = -1;
}

TEST_F(GraphTest, ReleaseFirstGraphsGoFirstAtTheEnd) {
  GraphCreateParam p;
  GraphCreateParam_InitFromSettings(&p);
  p.releaseFirst = 1;
  // The plain graph is made before the release-first one, so deleting in order of creation would
  // fail the check below.
  const int plain = GraphHandle_CreateBlank(4, 4);
  const int first = GraphHandle_CreateFromParam(&p, 4, 4, 0, 0, 0, 0);
  int plainFlag = 0, firstFlag = 0;
  GraphHandle_SetDeletedFlagPtr(plain, &plainFlag);
  GraphHandle_SetDeletedFlagPtr(first, &firstFlag);
  // A derived graph inherits the switch.
  const int derived = GraphHandle_CreateDerived(0, 0, 2, 2, first);
  EXPECT_EQ(GraphHandle_GetRecord(derived, 0)->releaseFirst, 1);
  // When the plain graph goes (it is the draw target, so the target setter
  // runs), the release-first graph must be gone already.
  static int* firstSeen = nullptr;
  // Starts at -1, so a setter that never ran can be told from one that ran too early and saw 0.
  static int firstAtPlainDelete = -1;
  // The setter cannot capture the local flag, so it reaches it through this static pointer.
  firstSeen = &firstFlag;
  GraphicsLayer.target[0] = plain;
  GraphicsLayer.setDrawTarget = [](int t) {
    firstAtPlainDelete = *firstSeen;
    GraphicsLayer.target[0] = t;
    return 0;
  };
  // Deletes all graphs that are left. The plain graph is the draw target, so its deletion calls
  // the setter, which notes whether the other graph's deleted flag was already set.
  GraphHandle_TermTypes();
  GraphicsLayer.setDrawTarget = nullptr;
  EXPECT_EQ(firstAtPlainDelete, 1);
  EXPECT_EQ(plainFlag, 1);
  EXPECT_EQ(firstFlag, 1);
  // The handle types are set up again so that the fixture's tear-down and later tests find them as
  // they expect.
  ASSERT_EQ(GraphHandle_InitTypes(), 0);
}

}  // namespace
}  // namespace DaDor
