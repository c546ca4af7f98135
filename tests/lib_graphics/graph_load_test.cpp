// Image-to-graph loading and transfer: fixture images written with the
// library's writers load into graphs whose dots equal the decoded images;
// flips, divided graphs, reloads, transfers, render targets and saving.
#include "lib/graphics/graph_load.h"
#include "lib/graphics/graph_save.h"

#include <png.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <vector>

#include "lib/base/async_load.h"
#include "lib/base/handle.h"
#include "lib/base/memory.h"
#include "lib/base/system.h"
#include "lib/image/dib.h"
#include "lib/image/dxt.h"
#include "platform/thread.h"
#include "platform/vmem.h"
#include "tests/lib_base/log_capture.h"
#include "tests/lib_base/resident_pages.h"
#include "tests/lib_graphics/graph_fixture.h"
#include "tests/support/fake_graphics_device.h"
#include "tests/support/oversized_pictures.h"

namespace DaDor {
namespace {
using namespace graphtest;

// Every dot of a software graph against an expected ARGB value.
template <class F>
void ExpectDots(int graph, int w, int h, F expected) {
  int mismatches = 0;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const uint32_t want = expected(x, y), got = SoftDot(graph, x, y);
      if (want != got && ++mismatches <= 5)
        ADD_FAILURE() << "dot " << x << "," << y << " want " << std::hex << want << " got " << got;
    }
  EXPECT_EQ(mismatches, 0);
}

// A DXT1 image of w x h whose blocks each hold one colour.
void MakeDxt1(BASEIMAGE* img, int w, int h) {
  std::memset(img, 0, sizeof(*img));
  ColorFormat_SetArgb8(&img->format);
  img->format.formatCode = 1;
  img->format.colorBitDepth = 4;
  img->format.bytesPerDot = 0;
  img->width = w;
  img->height = h;
  const int bw = (w + 3) / 4, bh = (h + 3) / 4;
  img->pitch = bw * 8;
  img->data = static_cast<uint8_t*>(Memory_AllocZero(static_cast<size_t>(bw) * bh * 8, "test", __LINE__));
  for (int by = 0; by < bh; ++by)
    for (int bx = 0; bx < bw; ++bx) {
      uint8_t* b = img->data + (by * bw + bx) * 8;
      const uint16_t c0 = static_cast<uint16_t>((bx * 3) << 11 | (by * 7) << 5 | 0x1F);
      b[0] = static_cast<uint8_t>(c0), b[1] = static_cast<uint8_t>(c0 >> 8);  // colour 1 stays 0: c0 > c1
    }
}

TEST_F(GraphTest, PngWithAlphaLoadsIntoAnAlphaGraphWithTheDecodedDots) {
  Image src;
  MakePattern(&src.img, 37, 23, true);
  SavePng("alpha.png", &src.img);
  Image decoded;
  ASSERT_EQ(BaseImage_LoadFile(PathW("alpha.png").c_str(), &decoded.img, 0), 0);
  const int g = GraphHandle_LoadFileW(PathW("alpha.png").c_str(), 0);
  ASSERT_GE(g, 0);
  GRAPHTEXSET* set = GraphHandle_GetRecord(g, 0)->texSet;
  EXPECT_EQ(set->format.alphaChannel, 1);
  EXPECT_EQ(set->format.colorBits, 32);
  EXPECT_EQ(set->formatIndex, kGraphSoftFormat32Alpha);
  ExpectDots(g, 37, 23, [&](int x, int y) { return BaseImage_ReadArgb(&decoded.img, x, y); });
  // And the writer's own dots came back unchanged.
  EXPECT_EQ(SoftDot(g, 5, 7), BaseImage_ReadArgb(&src.img, 5, 7));
}

TEST_F(GraphTest, ImageWithSeparateAlphaFile) {
  Image colour, alpha;
  MakePattern(&colour.img, 20, 12, false);
  BaseImage_CreateXrgb8(20, 12, &alpha.img);
  for (int y = 0; y < 12; ++y)
    for (int x = 0; x < 20; ++x) BaseImage_SetDotRgba(&alpha.img, x, y, x * 12, x * 12, x * 12, 255);
  SavePng("pic.png", &colour.img);
  SavePng("pic_a.png", &alpha.img);
  const int g = GraphHandle_LoadFileW(PathW("pic.png").c_str(), 0);
  ASSERT_GE(g, 0);
  EXPECT_EQ(GraphHandle_GetRecord(g, 0)->texSet->format.alphaChannel, 1);
  ExpectDots(g, 20, 12, [&](int x, int y) {
    return static_cast<uint32_t>(x * 12) << 24 | (BaseImage_ReadArgb(&colour.img, x, y) & 0xFFFFFFu);
  });
  // Without the alpha file: an ordinary colour graph.
  std::filesystem::remove(Path("pic_a.png"));
  const int plain = GraphHandle_LoadFileW(PathW("pic.png").c_str(), 0);
  ASSERT_GE(plain, 0);
  EXPECT_EQ(GraphHandle_GetRecord(plain, 0)->texSet->format.alphaChannel, 0);
  ExpectDots(plain, 20, 12, [&](int x, int y) { return 0xFF000000u | BaseImage_ReadArgb(&colour.img, x, y); });
}

TEST_F(GraphTest, DdsFilesLoadIntoGraphs) {
  Image argb;
  MakePattern(&argb.img, 16, 8, true);
  ASSERT_EQ(BaseImage_SaveDds(PathW("argb.dds").c_str(), &argb.img, 0, 1), 0);
  const int g = GraphHandle_LoadFileW(PathW("argb.dds").c_str(), 0);
  ASSERT_GE(g, 0);
  ExpectDots(g, 16, 8, [&](int x, int y) { return BaseImage_ReadArgb(&argb.img, x, y); });

  // Block-compressed: decompressed into the software image.
  Image dxt;
  MakeDxt1(&dxt.img, 30, 30);
  ASSERT_EQ(BaseImage_SaveDds(PathW("dxt1.dds").c_str(), &dxt.img, 0, 1), 0);
  Image decoded;
  ASSERT_EQ(BaseImage_LoadFile(PathW("dxt1.dds").c_str(), &decoded.img, 0), 0);
  ASSERT_EQ(BaseImage_DecompressDxt(&decoded.img, 1), 0);
  const int c = GraphHandle_LoadFileW(PathW("dxt1.dds").c_str(), 0);
  ASSERT_GE(c, 0);
  int w = 0, h = 0;
  GraphHandle_GetSize(c, &w, &h);
  EXPECT_EQ(w, 30);
  EXPECT_EQ(h, 30);
  ExpectDots(c, 30, 30, [&](int x, int y) { return BaseImage_ReadArgb(&decoded.img, x, y) | 0xFF000000u; });
}

TEST_F(GraphTest, FlipMirrorsTheGraphButNotTheCallersImages) {
  Image src;
  MakePattern(&src.img, 9, 4, false);
  GraphLoadRequest templ;
  GraphLoadRequest_FillFromSettings(&templ);
  const int g = GraphHandle_LoadFromTemplate(&templ, 0, -1, &src.img, nullptr, 0, 1, 0, 0);
  ASSERT_GE(g, 0);
  ExpectDots(g, 9, 4, [&](int x, int y) { return 0xFF000000u | BaseImage_ReadArgb(&src.img, 8 - x, y); });
  Image fresh;
  MakePattern(&fresh.img, 9, 4, false);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 9; ++x) EXPECT_EQ(BaseImage_ReadArgb(&src.img, x, y), BaseImage_ReadArgb(&fresh.img, x, y));
}

TEST_F(GraphTest, MissingAndUnreadableFilesFailCleanly) {
  LogCapture log;
  const int before = Handle_GetCount(kHandleTypeGraph);
  EXPECT_EQ(GraphHandle_LoadFileW(PathW("nothing.png").c_str(), 0), -1);
  EXPECT_EQ(Handle_GetCount(kHandleTypeGraph), before);
  std::u16string text = log.text();
  std::string narrow(text.begin(), text.end());
  // The full path in the library's own form.
  EXPECT_NE(text.find(u"画像ファイル "), std::u16string::npos) << narrow;
  EXPECT_NE(text.find(u"nothing.png がありません"), std::u16string::npos) << narrow;
  // A game's name with Windows separators is shown with the system's.
  EXPECT_EQ(GraphHandle_LoadFileW((PathW("data") + u"\\bg\\missing.png").c_str(), 0), -1);
  text = log.text();
  narrow.assign(text.begin(), text.end());
  EXPECT_NE(text.find(u"/data/bg/missing.png がありません"), std::u16string::npos) << narrow;
  EXPECT_EQ(text.find(u'\\'), std::u16string::npos) << narrow;
  // A file that no image reader takes and no movie layer opens.
  {
    std::ofstream out(Path("clip.ogv"), std::ios::binary);
    out << "OggS-not-really-a-movie";
  }
  EXPECT_EQ(GraphHandle_LoadFileW(PathW("clip.ogv").c_str(), 0), -1);
  EXPECT_EQ(Handle_GetCount(kHandleTypeGraph), before);
  EXPECT_NE(log.text().find(u"Image File Load Error : "), std::u16string::npos);
}

TEST_F(GraphTest, DataForTheMovieLayerBecomesATransparentGraph) {
  {
    std::ofstream out(Path("clip.ogv"), std::ios::binary);
    out << "movie bytes";
  }
  static int opened;
  opened = 0;  // every run of the case counts its own opens
  GraphHandle_SetMovieOpenHook([](GraphLoadRequest* req, int graph, const char16_t*, const void*, size_t, int) {
    ++opened;
    return GraphHandle_SetupTextureSet(&req->create, graph, 32, 24, 0, 0, 0, 0, -1, 0);
  });
  const int g = GraphHandle_LoadFileW(PathW("clip.ogv").c_str(), 0);
  GraphHandle_SetMovieOpenHook(nullptr);
  ASSERT_GE(g, 0);
  EXPECT_EQ(opened, 1);
  EXPECT_EQ(SoftDot(g, 31, 23), 0xFF000000u);
}

// A picture that no reader takes is refused with the readers' reason and
// never handed to the movie layer, which would decode it again at whatever
// size its header claims: files named as pictures, files and memory images
// that start with a picture's signature. Nothing is allocated for the claim.
TEST_F(GraphTest, PicturesNoReaderTakesAreRefusedNotOpenedAsMovies) {
  static int movieOpens = 0;
  movieOpens = 0;
  GraphHandle_SetMovieOpenHook([](GraphLoadRequest*, int, const char16_t*, const void*, size_t, int) {
    ++movieOpens;
    return -1;
  });
  const auto write = [&](const std::string& name, const zorbe_test::PictureBytes& bytes) {
    std::ofstream(Path(name), std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  };
  write("huge.bmp", zorbe_test::OversizedBmp());
  write("huge.png", zorbe_test::OversizedPng());
  write("huge.dat", zorbe_test::OversizedPng());  // no picture's name, a picture's signature
  const int before = Handle_GetCount(kHandleTypeGraph);
  for (const char* name : {"huge.bmp", "huge.png", "huge.dat"}) {
    SCOPED_TRACE(name);
    LogCapture log;
    const long long held = Memory_ResetAllocPeak();
    EXPECT_EQ(GraphHandle_LoadFileW(PathW(name).c_str(), 0), -1);
    EXPECT_LT(Memory_GetAllocPeak() - held, 1 << 20);
    const std::u16string text = log.text();
    const std::string narrow(text.begin(), text.end());
    EXPECT_NE(narrow.find("Image File Load Error : "), std::string::npos) << narrow;
    EXPECT_NE(narrow.find(std::string(name) + " (its header claims "), std::string::npos) << narrow;
  }
  const zorbe_test::PictureBytes png = zorbe_test::OversizedPng();
  EXPECT_EQ(GraphHandle_LoadFromMemory(png.data(), png.size(), nullptr, 0, 0), -1);
  EXPECT_EQ(movieOpens, 0);
  EXPECT_EQ(Handle_GetCount(kHandleTypeGraph), before);
  // Data that is no picture under a name that is none still may be a movie.
  {
    std::ofstream out(Path("clip.avi"), std::ios::binary);
    out << "RIFF\4\0\0\0AVI movie bytes";
  }
  EXPECT_EQ(GraphHandle_LoadFileW(PathW("clip.avi").c_str(), 0), -1);
  EXPECT_EQ(movieOpens, 1);
  GraphHandle_SetMovieOpenHook(nullptr);
}

TEST_F(GraphTest, NamesInTheCurrentCodeAndBlendGraphs) {
  Image src;
  MakePattern(&src.img, 4, 4, false);
  SavePng("rule.png", &src.img);
  const int g = GraphHandle_LoadFileOpt(Path("rule.png").c_str(), 1);
  ASSERT_GE(g, 0);
  EXPECT_EQ(GraphHandle_GetRecord(g, 0)->texSet->format.blendGraph, 0);
  // Rule images are blend graphs: one byte a dot in software mode.
  const int rule = GraphHandle_LoadFile(Path("rule.png").c_str());
  ASSERT_GE(rule, 0);
  GRAPHRECORD* r = GraphHandle_GetRecord(rule, 0);
  EXPECT_EQ(r->texSet->format.blendGraph, 1);
  EXPECT_EQ(r->softImage.base->colorType, 2);
  // The setting is back to normal afterwards.
  const int after = GraphHandle_LoadFileEx(Path("rule.png").c_str(), 0, 0, 0);
  EXPECT_EQ(GraphHandle_GetRecord(after, 0)->texSet->format.blendGraph, 0);
}

TEST_F(GraphTest, BlankAndRenderTargetGraphsInSoftwareMode) {
  EXPECT_EQ(GraphHandle_CreateRenderTarget(64, 32, 1), -1);
  const int rt = GraphHandle_CreateRenderTarget(64, 32, 0);
  ASSERT_GE(rt, 0);
  EXPECT_EQ(GraphHandle_GetRecord(rt, 0)->texSet->format.drawable, 1);
  EXPECT_EQ(GraphHandle_GetRecord(rt, 0)->texSet->format.systemMemory, 1);
  EXPECT_EQ(GraphHandle_CreateBlank(0, 5), -1);
  EXPECT_EQ(GraphHandle_CreateBlank(5, -1), -1);
  GraphicsLayer.screenColorDepth = 16;
  const int g16 = GraphHandle_CreateBlank(4, 4);
  GraphicsLayer.screenColorDepth = 32;
  EXPECT_EQ(GraphHandle_GetRecord(g16, 0)->texSet->formatIndex, kGraphSoftFormat16);
}

TEST_F(GraphTest, DividedGraphsShareOneSetAndLoseTheirBaseHandle) {
  Image sheet;
  MakePattern(&sheet.img, 128, 128, false);
  SavePng("sheet.png", &sheet.img);
  std::ifstream in(Path("sheet.png"), std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<int> cells(128, -7);
  const int before = Handle_GetCount(kHandleTypeGraph);
  ASSERT_EQ(
      GraphHandle_LoadDividedFromMemory(bytes.data(), bytes.size(), 128, 16, 8, 8, 16, cells.data(), 0, 0, nullptr, 0),
      0);
  EXPECT_EQ(Handle_GetCount(kHandleTypeGraph), before + 128);
  GRAPHTEXSET* set = GraphHandle_GetRecord(cells[0], 0)->texSet;
  EXPECT_EQ(set->refCount, 128);
  for (int i : {0, 17, 127}) {
    GRAPHRECORD* g = GraphHandle_GetRecord(cells[i], 0);
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->texSet, set);
    EXPECT_EQ(g->x, (i % 16) * 8);
    EXPECT_EQ(g->y, (i / 16) * 16);
    EXPECT_EQ(SoftDot(cells[i], 3, 5), 0xFF000000u | BaseImage_ReadArgb(&sheet.img, g->x + 3, g->y + 5));
  }
  // Flipped: cell 0 is the rightmost column of the mirrored sheet, that is
  // the first cell of the sheet facing the other way.
  std::vector<int> flipped(4, -1);
  ASSERT_EQ(
      GraphHandle_LoadDividedFromMemory(bytes.data(), bytes.size(), 4, 4, 1, 32, 32, flipped.data(), 0, 1, nullptr, 0),
      0);
  EXPECT_EQ(GraphHandle_GetRecord(flipped[0], 0)->x, 96);
  EXPECT_EQ(SoftDot(flipped[0], 0, 0), 0xFF000000u | BaseImage_ReadArgb(&sheet.img, 31, 0));
  EXPECT_EQ(SoftDot(flipped[0], 31, 0), 0xFF000000u | BaseImage_ReadArgb(&sheet.img, 0, 0));
  EXPECT_EQ(SoftDot(flipped[3], 31, 0), 0xFF000000u | BaseImage_ReadArgb(&sheet.img, 96, 0));
}

TEST_F(GraphTest, DividedGraphCountsMustFitTheGrid) {
  Image sheet;
  MakePattern(&sheet.img, 32, 32, false);
  SavePng("grid.png", &sheet.img);
  std::ifstream in(Path("grid.png"), std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  struct Case {
    int count, columns, rows, w, h;
  };
  const Case refused[] = {
      {0, 2, 2, 8, 8}, {-1, 2, 2, 8, 8}, {4, 0, 2, 8, 8},  {4, -2, 2, 8, 8}, {4, 2, 0, 8, 8},
      {5, 2, 2, 8, 8}, {4, 2, 2, 0, 8},  {4, 2, 2, 8, -8}, {8, 8, 1, 8, 8}};  // the last: cells beyond the image
  const int before = Handle_GetCount(kHandleTypeGraph);
  for (const Case& c : refused) {
    std::vector<int> cells(8, 123);
    EXPECT_EQ(GraphHandle_LoadDividedFromMemory(bytes.data(), bytes.size(), c.count, c.columns, c.rows, c.w, c.h,
                                                cells.data(), 0, 0, nullptr, 0),
              -1)
        << c.count << " " << c.columns << "x" << c.rows;
    EXPECT_EQ(Handle_GetCount(kHandleTypeGraph), before);
  }
  std::vector<int> cells(3, -1);
  EXPECT_EQ(GraphHandle_LoadDividedFileW(PathW("grid.png").c_str(), 3, 2, 2, 16, 16, cells.data(), 0), 0);
}

TEST_F(GraphTest, ReloadPassesTheTransferResultOn) {
  Image a, b;
  MakePattern(&a.img, 10, 10, false);
  MakePattern(&b.img, 12, 10, false);
  SavePng("a.png", &a.img);
  SavePng("b.png", &b.img);
  const int g = GraphHandle_CreateBlank(10, 10);
  EXPECT_EQ(GraphHandle_ReloadFileW(PathW("a.png").c_str(), g, 0), 0);
  EXPECT_EQ(SoftDot(g, 9, 9), 0xFF000000u | BaseImage_ReadArgb(&a.img, 9, 9));
  EXPECT_EQ(GraphHandle_ReloadFileW(PathW("b.png").c_str(), g, 0), -1);  // other size
  EXPECT_EQ(GraphHandle_ReloadFileW(PathW("none.png").c_str(), g, 0), -1);
  EXPECT_EQ(GraphHandle_IsValid(g), 1);  // a failed reload keeps the graph
}

TEST_F(GraphTest, ReloadOnADeviceThatRefusesTheUploadFails) {
  FakeGraphicsDevice dev(2);
  Image a;
  MakePattern(&a.img, 10, 10, false);
  SavePng("a.png", &a.img);
  const int g = GraphHandle_CreateBlank(10, 10);
  dev.transferAnswer = -1;
  EXPECT_EQ(GraphHandle_ReloadFileW(PathW("a.png").c_str(), g, 0), -1);
  dev.transferAnswer = 0;
  EXPECT_EQ(GraphHandle_ReloadFileW(PathW("a.png").c_str(), g, 0), 0);
  EXPECT_EQ(dev.ReadGraphDot(g, 4, 4), 0xFF000000u | BaseImage_ReadArgb(&a.img, 4, 4));
  GraphHandle_Delete(g);
}

TEST_F(GraphTest, TransferClipsToTheImageAndKeepsTheDestination) {
  Image src;
  MakePattern(&src.img, 10, 10, false);
  const int g = GraphHandle_CreateBlank(20, 20);
  GraphHandle_Fill(g, 0, 0, 0, 255, 0);
  const GraphRect empty = {3, 3, 3, 9};
  EXPECT_EQ(GraphHandle_TransferImage(&empty, 0, 0, g, &src.img, nullptr, 0, 0, 0, 0), 0);
  EXPECT_EQ(SoftDot(g, 0, 0), 0xFF000000u);
  // The rectangle runs past the image on every side: only the image is
  // copied, and its (0, 0) lands where the rectangle's corner would put it.
  const GraphRect wide = {-2, -3, 15, 15};
  ASSERT_EQ(GraphHandle_TransferImage(&wide, 5, 5, g, &src.img, nullptr, 0, 0, 0, 0), 0);
  EXPECT_EQ(SoftDot(g, 7, 8), 0xFF000000u | BaseImage_ReadArgb(&src.img, 0, 0));
  EXPECT_EQ(SoftDot(g, 16, 17), 0xFF000000u | BaseImage_ReadArgb(&src.img, 9, 9));
  EXPECT_EQ(SoftDot(g, 17, 17), 0xFF000000u);  // nothing from outside the image
  EXPECT_EQ(SoftDot(g, 6, 8), 0xFF000000u);
  // A destination partly off the graph.
  const GraphRect all = {0, 0, 10, 10};
  ASSERT_EQ(GraphHandle_TransferImage(&all, -4, 15, g, &src.img, nullptr, 0, 0, 0, 0), 0);
  EXPECT_EQ(SoftDot(g, 0, 15), 0xFF000000u | BaseImage_ReadArgb(&src.img, 4, 0));
  EXPECT_EQ(SoftDot(g, 5, 19), 0xFF000000u | BaseImage_ReadArgb(&src.img, 9, 4));
}

TEST_F(GraphTest, TransferAtAndFromOriginSetTheOrigin) {
  Image src;
  MakePattern(&src.img, 16, 16, false);
  const int g = GraphHandle_CreateBlank(8, 8);
  ASSERT_EQ(GraphHandle_TransferImageFromOrigin(&src.img, nullptr, 4, 6, g, 0, 0), 0);
  EXPECT_EQ(GraphHandle_GetRecord(g, 0)->originX, 4);
  EXPECT_EQ(SoftDot(g, 0, 0), 0xFF000000u | BaseImage_ReadArgb(&src.img, 4, 6));
  EXPECT_EQ(SoftDot(g, 7, 7), 0xFF000000u | BaseImage_ReadArgb(&src.img, 11, 13));
  const GraphRect r = {10, 10, 12, 12};
  ASSERT_EQ(GraphHandle_TransferImageAt(&src.img, nullptr, &r, 3, 1, g, 0, 0), 0);
  EXPECT_EQ(GraphHandle_GetRecord(g, 0)->originX, 7);
  EXPECT_EQ(GraphHandle_GetRecord(g, 0)->originY, 9);
  EXPECT_EQ(SoftDot(g, 4, 2), 0xFF000000u | BaseImage_ReadArgb(&src.img, 11, 11));
}

TEST_F(GraphTest, BlockCompressedRectanglesGrowToWholeBlocks) {
  FakeGraphicsDevice dev(2);
  Image dxt;
  MakeDxt1(&dxt.img, 30, 30);
  const int g = GraphHandle_CreateFromBaseImage(&dxt.img, nullptr, 0, 0);
  ASSERT_GE(g, 0);
  GRAPHTEXSET* set = GraphHandle_GetRecord(g, 0)->texSet;
  EXPECT_EQ(set->format.compressedKind, 1);
  EXPECT_EQ(set->pieces[0].textureWidth, 32);
  EXPECT_EQ(set->pieces[0].textureHeight, 32);
  const FakeGraphicsDevice::Call* t = dev.Last("TransferImage");
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(std::vector<int64_t>(t->args.begin(), t->args.begin() + 4), (std::vector<int64_t>{0, 0, 32, 32}));
  // Left and top go down to their block, right and bottom up.
  const GraphRect inner = {5, 6, 10, 11};
  ASSERT_EQ(GraphHandle_TransferImage(&inner, 0, 0, g, &dxt.img, nullptr, 0, 0, 0, 0), 0);
  t = dev.Last("TransferImage");
  EXPECT_EQ(std::vector<int64_t>(t->args.begin(), t->args.begin() + 4), (std::vector<int64_t>{4, 4, 12, 12}));
  GraphHandle_Delete(g);
}

TEST_F(GraphTest, DibsLoadIntoGraphs) {
  DibBitmapInfo info = {};
  info.header.size = 40;
  info.header.width = 2;
  info.header.height = 2;  // bottom-up
  info.header.planes = 1;
  info.header.bitCount = 24;
  // Rows of 8 bytes (6 used): bottom row first.
  const uint8_t bits[16] = {1, 2, 3, 4, 5, 6, 0, 0, 10, 20, 30, 40, 50, 60, 0, 0};
  const int g = GraphHandle_LoadFromDib(&info, bits, nullptr, nullptr);
  ASSERT_GE(g, 0);
  EXPECT_EQ(SoftDot(g, 0, 0), 0xFF1E140Au);
  EXPECT_EQ(SoftDot(g, 1, 1), 0xFF060504u);
  EXPECT_NE(GraphHandle_GetRecord(g, 0)->restoreSource, nullptr);
  EXPECT_EQ(GraphHandle_LoadFromDib(nullptr, bits, nullptr, nullptr), -1);
}

TEST_F(GraphTest, RunLengthDibsMakeGraphs) {
  // RLE8, 2 x 2, bottom-up: a run of index 1 below, runs of 2 and 1 above.
  DibBitmapInfo info;
  std::memset(&info, 0, sizeof info);
  info.header.size = 40;
  info.header.width = 2;
  info.header.height = 2;
  info.header.planes = 1;
  info.header.bitCount = 8;
  info.header.compression = DIB_COMPRESSION_RLE8;
  info.colors[1] = 0x0A141E;
  info.colors[2] = 0x28323C;
  const uint8_t runs[] = {2, 1, 0, 0, 1, 2, 1, 1, 0, 1};
  info.header.sizeImage = sizeof runs;
  const int g = GraphHandle_LoadFromDib(&info, runs, nullptr, nullptr);
  ASSERT_GE(g, 0);
  EXPECT_EQ(SoftDot(g, 0, 0), 0xFF28323Cu);
  EXPECT_EQ(SoftDot(g, 1, 0), 0xFF0A141Eu);
  EXPECT_EQ(SoftDot(g, 1, 1), 0xFF0A141Eu);
}

TEST_F(GraphTest, DividedCellsCanBeRefilled) {
  Image first, second;
  MakePattern(&first.img, 32, 16, false);
  BaseImage_CreateXrgb8(32, 16, &second.img);
  BaseImage_FillColor(&second.img, 9, 8, 7, 255);
  GraphLoadRequest req;
  GraphLoadRequest_FillFromSettings(&req);
  std::vector<int> cells(4, -1);
  req.image = &first.img;
  req.cellCount = 4, req.columns = 4, req.rows = 1;
  req.cellWidth = 8, req.cellWidthF = 8, req.cellHeight = 16, req.cellHeightF = 16;
  req.handles = cells.data();
  ASSERT_EQ(GraphHandle_SubmitDividedRequest(&req, 0, 0), 0);
  EXPECT_EQ(SoftDot(cells[3], 1, 1), 0xFF000000u | BaseImage_ReadArgb(&first.img, 25, 1));
  req.reuse = 1;
  req.image = &second.img;
  ASSERT_EQ(GraphHandle_SubmitDividedRequest(&req, 0, 0), 0);
  EXPECT_EQ(SoftDot(cells[3], 1, 1), 0xFF090807u);
  EXPECT_EQ(GraphHandle_GetRecord(cells[2], 0)->originX, 16);
  // A sheet too small for the cells is refused and the cells stay.
  Image small;
  BaseImage_CreateXrgb8(16, 16, &small.img);
  req.image = &small.img;
  EXPECT_EQ(GraphHandle_SubmitDividedRequest(&req, 0, 0), -1);
  EXPECT_EQ(GraphHandle_IsValid(cells[0]), 1);
}

TEST_F(GraphTest, PaletteImagesKeepTheirPaletteAndSaveWithIt) {
  Image pal;
  ColorFormat f;
  std::memset(&f, 0, sizeof f);
  ColorFormat_SetPalette8(&f);
  for (int i = 0; i < 256; ++i) f.palette[i] = {static_cast<uint8_t>(i), static_cast<uint8_t>(255 - i), 40, 0};
  ASSERT_EQ(BaseImage_CreateWithFormat(6, 3, &f, &pal.img), 0);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 6; ++x) pal.img.data[y * pal.img.pitch + x] = static_cast<uint8_t>(x * 40 + y);
  const int g = GraphHandle_CreateFromBaseImage(&pal.img, nullptr, 0, 0);
  ASSERT_GE(g, 0);
  GRAPHRECORD* r = GraphHandle_GetRecord(g, 0);
  EXPECT_EQ(r->texSet->format.palette, 1);
  EXPECT_EQ(r->softImage.base->paletteFlag, 1);
  ASSERT_EQ(GraphHandle_SaveImageW(g, 0, 0, 6, 3, PathW("pal.png").c_str(), 2, 0, 0, 6), 0);
  Image back;
  ASSERT_EQ(BaseImage_LoadFile(PathW("pal.png").c_str(), &back.img, 0), 0);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 6; ++x) {
      const int i = x * 40 + y;
      EXPECT_EQ(BaseImage_ReadArgb(&back.img, x, y) & 0xFFFFFFu, static_cast<uint32_t>(40 << 16 | (255 - i) << 8 | i))
          << x << "," << y;
    }
}

TEST(TextureClip, PiecesAndMipSizes) {
  GRAPHTEXPIECE piece = {nullptr, 64, 0, 36, 64, 64, 64};
  GraphRect tex, img;
  // A 100 x 50 transfer at (10, 5) in set coordinates, from image (20, 30).
  ASSERT_EQ(Texture_ClipPieceImage(&piece, 20, 30, 100, 50, 10, 5, &tex, &img, 0), 0);
  EXPECT_EQ(tex.left, 0);
  EXPECT_EQ(tex.right, 36);
  EXPECT_EQ(tex.top, 5);
  EXPECT_EQ(tex.bottom, 55);
  EXPECT_EQ(img.left, 20 + 54);
  EXPECT_EQ(img.right, 20 + 90);
  EXPECT_EQ(img.top, 30);
  EXPECT_EQ(Texture_ClipPieceImage(&piece, 0, 0, 10, 10, 0, 0, &tex, &img, 0), -1);
  GRAPHDRAWPIECE d = {};
  d.destX = 4, d.destY = 0, d.srcX = 60, d.srcY = 2, d.width = 10, d.height = 10;
  ASSERT_EQ(Texture_ClipPiece(&d, 0, 0, 8, 8, 0, 0, &tex, &img, 0), 0);
  EXPECT_EQ(tex.left, 60);
  EXPECT_EQ(tex.right, 64);
  EXPECT_EQ(tex.top, 2);
  EXPECT_EQ(img.left, 4);
  EXPECT_EQ(img.right, 8);
  int w = 0, h = 0;
  Texture_MipLevelSize(256, 64, 7, &w, &h);
  EXPECT_EQ(w, 2);
  EXPECT_EQ(h, 1);
}

TEST_F(GraphTest, SavingPassesTheWritersResultOn) {
  Image src;
  MakePattern(&src.img, 12, 9, true);
  const int g = GraphHandle_CreateFromBaseImage(&src.img, nullptr, 0, 0);
  ASSERT_GE(g, 0);
  EXPECT_EQ(GraphHandle_SaveImageW(g, 0, 0, 13, 9, PathW("x.png").c_str(), 2, 0, 0, 6), -1);
  EXPECT_EQ(GraphHandle_SaveImageW(g, 5, 0, 5, 9, PathW("x.png").c_str(), 2, 0, 0, 6), -1);
  EXPECT_EQ(GraphHandle_SaveImageW(g, -1, 0, 5, 9, PathW("x.png").c_str(), 2, 0, 0, 6), -1);
  // A folder that does not exist: the writer fails and so does the save.
  EXPECT_EQ(GraphHandle_SaveImageW(g, 0, 0, 12, 9, PathW("no/such/x.png").c_str(), 2, 0, 0, 6), -1);
  EXPECT_EQ(GraphHandle_SaveJpeg(g, 0, 0, 12, 9, Path("no/such/x.jpg").c_str(), 80, 0), -1);
  ASSERT_EQ(GraphHandle_SaveImageW(g, 2, 1, 12, 9, PathW("part.png").c_str(), 2, 0, 0, 6), 0);
  Image back;
  ASSERT_EQ(BaseImage_LoadFile(PathW("part.png").c_str(), &back.img, 0), 0);
  EXPECT_EQ(back.img.width, 10);
  EXPECT_EQ(back.img.height, 8);
  EXPECT_EQ(BaseImage_ReadArgb(&back.img, 0, 0), BaseImage_ReadArgb(&src.img, 2, 1));
  EXPECT_EQ(BaseImage_ReadArgb(&back.img, 9, 7), BaseImage_ReadArgb(&src.img, 11, 8));
  for (int type : {0, 1, 3}) {
    const std::u16string name = PathW("whole." + std::to_string(type));
    EXPECT_EQ(GraphHandle_SaveImageW(g, 0, 0, 12, 9, name.c_str(), type, 80, 0, -1), 0) << type;
    Image again;
    EXPECT_EQ(BaseImage_LoadFile(name.c_str(), &again.img, 0), 0) << type;
  }
  EXPECT_EQ(GraphHandle_SaveImageW(g, 0, 0, 12, 9, PathW("odd").c_str(), 9, 0, 0, 0), -1);
}

TEST_F(GraphTest, SavingAWholeDeviceGraphAsDds) {
  FakeGraphicsDevice dev(2);
  Image src;
  MakePattern(&src.img, 8, 4, true);
  const int g = GraphHandle_CreateFromBaseImage(&src.img, nullptr, 0, 0);
  ASSERT_GE(g, 0);
  ASSERT_EQ(GraphHandle_SaveImageW(g, 0, 0, 8, 4, PathW("dev.dds").c_str(), 3, 0, 0, 0), 0);
  EXPECT_EQ(dev.Count("MapDrawTarget"), 1);
  EXPECT_EQ(dev.Count("UnmapDrawTarget"), 1);
  Image back;
  ASSERT_EQ(BaseImage_LoadFile(PathW("dev.dds").c_str(), &back.img, 0), 0);
  EXPECT_EQ(BaseImage_ReadArgb(&back.img, 7, 3), BaseImage_ReadArgb(&src.img, 7, 3));
  GraphHandle_Delete(g);
}

TEST_F(GraphTest, DeviceGraphsFromImagesGetAlphaTextures) {
  FakeGraphicsDevice dev(2);
  Image src;
  MakePattern(&src.img, 20, 10, true);
  SavePng("alpha.png", &src.img);
  const int g = GraphHandle_LoadFileW(PathW("alpha.png").c_str(), 0);
  ASSERT_GE(g, 0);
  GRAPHTEXSET* set = GraphHandle_GetRecord(g, 0)->texSet;
  EXPECT_EQ(set->format.alphaChannel, 1);
  EXPECT_EQ(set->format.colorBits, 32);
  EXPECT_EQ(GraphFormatNumber(set->formatIndex), 9);
  EXPECT_EQ(dev.ReadGraphDot(g, 19, 9), BaseImage_ReadArgb(&src.img, 19, 9));
  GraphHandle_Delete(g);
}

// Reading a graph's dots gives the mean of each block of divisor x divisor
// dots (alpha kept only when asked and the graph has it), into a layout of
// any kind: the whole-word reads of 8-bit RGB in 32 bits give what the
// per-dot reads give another layout, and their dots are coded as any other
// dot of the layout is (an XRGB's unused top byte set).
TEST_F(GraphTest, ReadingAGraphGivesEachBlocksMeanInEveryLayout) {
  ColorFormat argb, xrgb;
  ColorFormat_SetArgb8(&argb);
  ColorFormat_SetXrgb8(&xrgb);
  ColorFormat abgr;
  ColorFormat_Setup(&abgr, 32, 0xFF, 0xFF00, 0xFF0000, 0xFF000000u, 0, 0, 0);
  const struct {
    const char* name;
    const ColorFormat* format;
  } layouts[] = {{"ARGB8", &argb}, {"XRGB8", &xrgb}, {"ABGR8", &abgr}};
  for (const bool graphAlpha : {true, false}) {
    Image src;
    MakePattern(&src.img, 13, 9, graphAlpha);
    const int graph = GraphHandle_CreateFromBaseImage(&src.img, nullptr, 0, 0);
    ASSERT_GE(graph, 0);
    for (const int divisor : {1, 2, 3}) {
      for (const bool keepAlpha : {false, true}) {
        if (keepAlpha && divisor != 1) continue;  // alpha is read at full size only
        const int w = 13 / divisor, h = 9 / divisor;
        for (const auto& layout : layouts) {
          SCOPED_TRACE(testing::Message() << layout.name << (graphAlpha ? ", graph with alpha" : "") << ", 1/"
                                          << divisor << (keepAlpha ? ", alpha kept" : ""));
          Image dest;
          ASSERT_EQ(BaseImage_CreateWithFormat(w, h, layout.format, &dest.img), 0);
          ASSERT_EQ(
              keepAlpha ? GraphHandle_ReadDots(graph, &dest.img) : GraphHandle_ReadReduced(graph, &dest.img, divisor),
              0);
          for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
              int sum[4] = {0, 0, 0, 0};
              for (int sy = 0; sy < divisor; ++sy)
                for (int sx = 0; sx < divisor; ++sx) {
                  const uint32_t d = SoftDot(graph, x * divisor + sx, y * divisor + sy);
                  sum[0] += (d >> 16) & 0xFF, sum[1] += (d >> 8) & 0xFF, sum[2] += d & 0xFF, sum[3] += d >> 24;
                }
              const int n = divisor * divisor;
              const int alpha = keepAlpha && graphAlpha ? sum[3] / n : 255;
              int r = -1, g = -1, b = -1, a = -1;
              ASSERT_EQ(BaseImage_GetDotRgba(&dest.img, x, y, &r, &g, &b, &a), 0);
              EXPECT_EQ(r, sum[0] / n) << x << "," << y;
              EXPECT_EQ(g, sum[1] / n) << x << "," << y;
              EXPECT_EQ(b, sum[2] / n) << x << "," << y;
              if (layout.format->alphaWidth != 0) {
                EXPECT_EQ(a, alpha) << x << "," << y;
              } else {
                uint32_t word = 0;
                std::memcpy(&word, dest.img.data + y * dest.img.pitch + x * 4, 4);
                EXPECT_EQ(word >> 24, 0xFFu) << "the unused byte as the layout codes it";
              }
            }
          }
        }
      }
    }
    GraphHandle_Delete(graph);
  }
}

// A band of rows read from `top` holds the graph's rows from there, the
// last band only the rows the graph has (the rest of it left as it was),
// and a band starting past the last row is refused.
TEST_F(GraphTest, ReadingABandOfRowsGivesThoseRowsOfTheGraph) {
  Image src;
  MakePattern(&src.img, 13, 9, true);
  const int graph = GraphHandle_CreateFromBaseImage(&src.img, nullptr, 0, 0);
  ASSERT_GE(graph, 0);
  for (const int top : {0, 4, 6, 8}) {
    SCOPED_TRACE(testing::Message() << "rows from " << top);
    Image band;
    ASSERT_EQ(BaseImage_CreateArgb8(13, 4, &band.img), 0);
    BaseImage_FillColor(&band.img, 1, 2, 3, 4);
    ASSERT_EQ(GraphHandle_ReadDotRows(graph, top, &band.img), 0);
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 13; ++x)
        EXPECT_EQ(BaseImage_ReadArgb(&band.img, x, y), top + y < 9 ? SoftDot(graph, x, top + y) : 0x04010203u)
            << x << "," << y;
  }
  Image band;
  ASSERT_EQ(BaseImage_CreateArgb8(13, 4, &band.img), 0);
  EXPECT_EQ(GraphHandle_ReadDotRows(graph, 9, &band.img), -1);
  EXPECT_EQ(GraphHandle_ReadDotRows(graph, -1, &band.img), -1);
  GraphHandle_Delete(graph);
}

// ---------------------------------------------------------------- one copy of a loaded picture

// The graph's software image against one made from the same picture by a
// graph of the caller's image: layout, switches, palette and every row.
void ExpectSameSoftImage(const MEMIMG& got, const MEMIMG& want) {
  ASSERT_TRUE(MemImg_IsValid(&got));
  ASSERT_TRUE(MemImg_IsValid(&want));
  const MEMIMGBASE& g = *got.base;
  const MEMIMGBASE& w = *want.base;
  ASSERT_EQ(std::vector<int>({g.width, g.height, g.pitch, g.colorType, g.paletteFlag, g.alphaFlag, g.bytesPerDot}),
            std::vector<int>({w.width, w.height, w.pitch, w.colorType, w.paletteFlag, w.alphaFlag, w.bytesPerDot}));
  EXPECT_EQ(g.useTrans, w.useTrans);
  EXPECT_EQ(g.transColor, w.transColor);
  EXPECT_EQ(g.paletteCount, w.paletteCount);
  if (w.paletteFlag) {
    EXPECT_EQ(std::memcmp(g.palette, w.palette, 256 * 4), 0);
  }
  int rows = 0;
  for (int y = 0; y < w.height; ++y) {
    if (std::memcmp(g.image + y * g.pitch, w.image + y * w.pitch, static_cast<size_t>(w.width) * w.bytesPerDot) &&
        ++rows <= 3)
      ADD_FAILURE() << "row " << y << " differs";
  }
  EXPECT_EQ(rows, 0);
}

// The rows of a BMP file written bottom-up turned top-down (a negative
// height).
void MakeBmpTopDown(const std::string& from, const std::string& to) {
  std::ifstream in(from, std::ios::binary);
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  in.close();
  ASSERT_GE(bytes.size(), 54u);
  int32_t width = 0, height = 0;
  uint32_t offset = 0;
  uint16_t bits = 0;
  std::memcpy(&offset, &bytes[10], 4);
  std::memcpy(&width, &bytes[18], 4);
  std::memcpy(&height, &bytes[22], 4);
  std::memcpy(&bits, &bytes[28], 2);
  const size_t pitch = (static_cast<size_t>(width) * bits + 31) / 32 * 4;
  ASSERT_EQ(bytes.size(), offset + pitch * static_cast<size_t>(height));
  for (int y = 0; y < height / 2; ++y)
    std::swap_ranges(bytes.begin() + offset + y * pitch, bytes.begin() + offset + (y + 1) * pitch,
                     bytes.begin() + offset + (height - 1 - y) * pitch);
  const int32_t topDown = -height;
  std::memcpy(&bytes[22], &topDown, 4);
  std::ofstream(to, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

// An ARGB8 picture as a 32-bit BI_RGB BMP, bottom-up; with `unused` every
// fourth byte is 0, as most such files have it.
void SaveBmp32(const std::string& path, const BASEIMAGE& image, bool unused) {
  const uint32_t pitch = static_cast<uint32_t>(image.width) * 4;
  std::vector<uint8_t> bytes(54 + static_cast<size_t>(pitch) * image.height);
  const auto put32 = [&](size_t at, uint32_t v) { std::memcpy(&bytes[at], &v, 4); };
  bytes[0] = 'B';
  bytes[1] = 'M';
  put32(2, static_cast<uint32_t>(bytes.size()));
  put32(10, 54);
  put32(14, 40);
  put32(18, static_cast<uint32_t>(image.width));
  put32(22, static_cast<uint32_t>(image.height));
  bytes[26] = 1;
  bytes[28] = 32;
  for (int y = 0; y < image.height; ++y) {
    uint8_t* row = &bytes[54 + static_cast<size_t>(image.height - 1 - y) * pitch];
    std::memcpy(row, image.data + static_cast<size_t>(y) * image.pitch, pitch);
    if (unused)
      for (uint32_t x = 3; x < pitch; x += 4) row[x] = 0;
  }
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

// A grey picture as a PNG: grey with an alpha channel, or (`keyed`) grey
// with a tRNS key that makes one grey of every 16 transparent.
void SaveGreyPng(const std::string& path, int width, int height, bool keyed) {
  FILE* file = std::fopen(path.c_str(), "wb");
  ASSERT_NE(file, nullptr);
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    std::fclose(file);
    FAIL() << "libpng write failed";
  }
  png_init_io(png, file);
  png_set_IHDR(png, info, width, height, 8, keyed ? PNG_COLOR_TYPE_GRAY : PNG_COLOR_TYPE_GRAY_ALPHA, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_color_16 key{};
  key.gray = 16;
  if (keyed) png_set_tRNS(png, info, nullptr, 0, &key);
  png_write_info(png, info);
  std::vector<png_byte> row(static_cast<size_t>(width) * 2);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      if (keyed) {
        row[x] = static_cast<png_byte>((x ^ y) & 0xF0);
      } else {
        row[2 * x] = static_cast<png_byte>(x ^ y);
        row[2 * x + 1] = static_cast<png_byte>(x * 3 + y);
      }
    }
    png_write_row(png, row.data());
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  std::fclose(file);
}

// A picture loaded into a new software graph is held once: the graph takes
// the decoded dots over and converts them where they lie, wherever its dots
// are as wide as the decoded ones or the picture is read in the graph's
// layout (colour without alpha with a filler byte, rows at the graph's
// alignment on a 32-bit screen; any alpha file is held beside them). Its
// dots, palette and switches are those of a graph made from the caller's
// copy of the same picture.
TEST_F(GraphTest, ALoadedPictureIsHeldOnceWithTheDotsOfItsImage) {
  constexpr int kW = 1024, kH = 512;
  Image argb, opaque, pal, narrow;
  MakePattern(&argb.img, kW, kH, true);
  MakePattern(&opaque.img, kW, kH, false);
  MakePattern(&narrow.img, kW - 6, kH, true);  // rows of 4072 bytes, not a multiple of 16
  SavePng("argb.png", &argb.img);
  SavePng("mask.png", &argb.img);
  SavePng("mask_a.png", &opaque.img);
  SavePng("rgb.png", &opaque.img);
  SavePng("narrow.png", &narrow.img);
  ASSERT_EQ(BaseImage_SaveJpeg(PathW("rgb.jpg").c_str(), &opaque.img, 90, 0), 0);
  ColorFormat f;
  std::memset(&f, 0, sizeof f);
  ColorFormat_SetPalette8(&f);
  for (int i = 0; i < 256; ++i) f.palette[i] = {static_cast<uint8_t>(i), static_cast<uint8_t>(255 - i), 40, 0};
  ASSERT_EQ(BaseImage_CreateWithFormat(kW, kH, &f, &pal.img), 0);
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) pal.img.data[y * pal.img.pitch + x] = static_cast<uint8_t>((x ^ y) % 200);
  ASSERT_EQ(BaseImage_SaveBmp(PathW("pal_up.bmp").c_str(), &pal.img), 0);
  MakeBmpTopDown(Path("pal_up.bmp"), Path("pal.bmp"));
  ASSERT_EQ(BaseImage_SaveBmp(PathW("rgb.bmp").c_str(), &opaque.img), 0);
  MakeBmpTopDown(Path("rgb.bmp"), Path("rgb_down.bmp"));
  SaveBmp32(Path("argb.bmp"), argb.img, false);
  SaveBmp32(Path("xrgb.bmp"), opaque.img, true);
  SaveBmp32(Path("narrow.bmp"), narrow.img, false);
  SaveGreyPng(Path("grey_alpha.png"), kW, kH, false);
  SaveGreyPng(Path("grey_key.png"), kW - 6, kH, true);

  constexpr long long kMargin = 256 << 10;  // streams, row buffers, records
  const struct {
    const char* name;
    const char* file;
    int screenBits;
    int premultiplied;
    int transColour;  // the transparent colour's switch
    bool cells;
    long long alsoHeld;  // an alpha file's picture
  } rows[] = {
      {"RGBA PNG", "argb.png", 32, 0, 1, false, 0},
      {"RGBA PNG on a 16-bit screen", "argb.png", 16, 0, 1, false, 0},
      {"premultiplied RGBA PNG", "argb.png", 32, 1, 1, false, 0},
      {"palette BMP", "pal.bmp", 32, 0, 1, false, 0},
      {"palette BMP written bottom-up", "pal_up.bmp", 32, 0, 1, false, 0},
      {"24-bit BMP", "rgb.bmp", 32, 0, 1, false, 0},
      {"24-bit BMP written top-down", "rgb_down.bmp", 32, 0, 1, false, 0},
      {"premultiplied 24-bit BMP with the transparent colour", "rgb.bmp", 32, 1, 1, false, 0},
      {"32-bit BMP", "argb.bmp", 32, 0, 1, false, 0},
      {"32-bit BMP of unused fourth bytes", "xrgb.bmp", 32, 0, 1, false, 0},
      {"32-bit BMP of rows off the alignment", "narrow.bmp", 32, 0, 1, false, 0},
      {"RGBA PNG with an alpha file", "mask.png", 32, 0, 1, false, 3LL * kW * kH},
      {"RGBA PNG cut into cells", "argb.png", 32, 0, 1, true, 0},
      {"RGB PNG", "rgb.png", 32, 0, 1, false, 0},
      {"RGB PNG without the transparent colour", "rgb.png", 32, 0, 0, false, 0},
      {"premultiplied RGB PNG", "rgb.png", 32, 1, 0, false, 0},
      {"premultiplied RGB PNG with the transparent colour", "rgb.png", 32, 1, 1, false, 0},
      {"RGB PNG cut into cells", "rgb.png", 32, 0, 1, true, 0},
      {"JPEG", "rgb.jpg", 32, 0, 1, false, 0},
      {"RGBA PNG of rows off the alignment", "narrow.png", 32, 0, 1, false, 0},
      {"grey PNG with alpha", "grey_alpha.png", 32, 0, 1, false, 0},
      {"premultiplied grey PNG with alpha", "grey_alpha.png", 32, 1, 1, false, 0},
      {"grey PNG with a transparent grey, rows off the alignment", "grey_key.png", 32, 0, 1, false, 0},
      // Two-byte dots take nothing: the picture keeps its three-byte form.
      {"RGB PNG on a 16-bit screen", "rgb.png", 16, 0, 1, false, 3LL * kW * kH},
      {"24-bit BMP on a 16-bit screen", "rgb.bmp", 16, 0, 1, false, 3LL * kW * kH},
  };
  GraphLoadParam settings;
  GraphLoadParam_Init(&settings, 0);
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    GraphicsLayer.screenColorDepth = row.screenBits;
    ImageLoad_SetPremultipliedAlpha(row.premultiplied);
    ImageLoad_SetTransColorFlag(row.transColour);
    [&] {
      const std::u16string path = PathW(row.file);
      Image decoded, alpha;
      GraphLoadParam param;
      GraphLoadParam_Init(&param, 0);
      const int both =
          BaseImage_LoadWithAlphaFile(&param, path.c_str(), nullptr, 0, 0, nullptr, 0, 0, &decoded.img, &alpha.img, 0);
      ASSERT_GE(both, 0);
      const int want = GraphHandle_CreateFromBaseImage(&decoded.img, both == 0 ? &alpha.img : nullptr, 0, 0);
      ASSERT_GE(want, 0);

      std::vector<int> cells(8, -1);
      const long long held = Memory_ResetAllocPeak();
      int got = -1;
      if (row.cells) {
        ASSERT_EQ(GraphHandle_LoadDividedFileW(path.c_str(), 8, 4, 2, kW / 4, kH / 2, cells.data(), 0), 0);
        got = cells[0];
      } else {
        got = GraphHandle_LoadFileW(path.c_str(), 0);
      }
      const long long peak = Memory_GetAllocPeak() - held;
      ASSERT_GE(got, 0);
      const MEMIMG& image = GraphHandle_GetRecord(got, 0)->texSet->image;
      const MEMIMG& expected = GraphHandle_GetRecord(want, 0)->texSet->image;
      ExpectSameSoftImage(image, expected);
      const long long copy = static_cast<long long>(image.base->pitch) * image.base->height;
      EXPECT_LE(peak, copy + row.alsoHeld + kMargin) << "one copy is " << copy;
      for (int cell : cells)
        if (cell >= 0) GraphHandle_Delete(cell);
      if (!row.cells) GraphHandle_Delete(got);
      GraphHandle_Delete(want);
    }();
    GraphicsLayer.screenColorDepth = 32;
    ImageLoad_SetPremultipliedAlpha(0);
  }
  ImageLoad_SetTransColorFlag(settings.transColorFlag);
}

// A picture of 1024 x 96 dots whose rows 16 to 79 are a band of clear dots,
// loaded as a software graph; the band's whole pages, and how many of them
// the system holds.
class ClearBandTest : public GraphTest {
 protected:
  static constexpr int kW = 1024, kH = 96, kBandTop = 16, kBandBottom = 80;
  // The pattern (with alpha or not) with the band's dots of red `clearRed`
  // and no opacity in `src`, saved and loaded (premultiplied or not).
  int LoadBand(Image& src, uint8_t clearRed, int premultiplied, bool alpha) {
    MakePattern(&src.img, kW, kH, alpha);
    for (int y = kBandTop; y < kBandBottom; ++y)
      for (int x = 0; x < kW; ++x) BaseImage_SetDotRgba(&src.img, x, y, clearRed, 0, 0, 0);
    SavePng("band.png", &src.img);
    ImageLoad_SetPremultipliedAlpha(premultiplied);
    const int g = GraphHandle_LoadFileW(PathW("band.png").c_str(), 0);
    ImageLoad_SetPremultipliedAlpha(0);
    return g;
  }
  // The whole pages of the band of graph g, and those of them resident
  // (SIZE_MAX when the system cannot say).
  static size_t BandPages(int g, size_t* resident) {
    const size_t page = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
    const MEMIMG& image = GraphHandle_GetRecord(g, 0)->texSet->image;
    const uintptr_t bandFrom = reinterpret_cast<uintptr_t>(image.image) + size_t(kBandTop) * image.base->pitch;
    const uintptr_t bandTo = reinterpret_cast<uintptr_t>(image.image) + size_t(kBandBottom) * image.base->pitch;
    const uintptr_t wholeFrom = (bandFrom + page - 1) / page * page, wholeTo = bandTo / page * page;
    *resident = zorbe_test::ResidentPages(reinterpret_cast<void*>(wholeFrom), wholeTo - wholeFrom);
    return (wholeTo - wholeFrom) / page;
  }
};

// The clear part of a picture (a band of dots of no colour and no opacity,
// or of any colour once premultiplied) costs no memory once loaded: its whole
// pages go back to the system and the graph's dots are still those of the
// decoded picture. Clear dots that keep a colour keep their pages.
TEST_F(ClearBandTest, AClearBandOfALoadedPictureHoldsNoPages) {
  const struct {
    const char* name;
    uint8_t clearRed;  // the clear band's colour
    int premultiplied;
    bool given;
  } rows[] = {
      {"clear dots of no colour", 0, 0, true},
      {"premultiplied clear dots of a colour", 200, 1, true},
      {"clear dots of a colour", 200, 0, false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    Image src;
    const int g = LoadBand(src, row.clearRed, row.premultiplied, true);
    ASSERT_GE(g, 0);
    ASSERT_EQ(GraphHandle_GetRecord(g, 0)->texSet->image.base->pitch, kW * 4);
    size_t resident = 0;
    const size_t pages = BandPages(g, &resident);
    if (resident != SIZE_MAX) {
      EXPECT_EQ(resident, row.given ? 0 : pages);
    }
    if (row.premultiplied) {
      for (int y = kBandTop; y < kBandBottom; ++y) ASSERT_EQ(SoftDot(g, y * 7 % kW, y), 0u) << y;
    } else {
      ExpectDots(g, kW, kH, [&](int x, int y) { return BaseImage_ReadArgb(&src.img, x, y); });
    }
    GraphHandle_Delete(g);
  }
}

// Whether a graph is clear (alpha channel, every byte zero), asked of the
// whole picture and of parts of its clear band: the band's given-back pages
// are answered for without being charged again. Clear dots that keep a
// colour, a picture without alpha and a bad handle are not clear.
TEST_F(ClearBandTest, IsClearAnswersWithoutChargingTheClearPages) {
  bool backed = false;
  const bool pagemap = platform::vmemPagesBacked(&backed, 1, &backed);
  const struct {
    const char* name;
    uint8_t clearRed;  // the clear band's colour
    int premultiplied;
    bool alpha;
    int whole, band, bandPart;  // IsClear of the picture, its band, a part of the band
  } rows[] = {
      {"clear dots of no colour", 0, 0, true, 0, 1, 1},
      {"premultiplied clear dots of a colour", 200, 1, true, 0, 1, 1},
      {"clear dots of a colour", 200, 0, true, 0, 0, 0},
      {"no alpha channel", 0, 0, false, 0, 0, 0},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    Image src;
    const int g = LoadBand(src, row.clearRed, row.premultiplied, row.alpha);
    ASSERT_GE(g, 0);
    const int band = GraphHandle_CreateDerived(0, kBandTop, kW, kBandBottom - kBandTop, g);
    const int part = GraphHandle_CreateDerived(100, kBandTop + 3, 333, 40, g);
    ASSERT_GE(band, 0);
    ASSERT_GE(part, 0);
    EXPECT_EQ(GraphHandle_IsClear(g), row.whole);
    EXPECT_EQ(GraphHandle_IsClear(band), row.band);
    EXPECT_EQ(GraphHandle_IsClear(part), row.bandPart);
    size_t resident = 0;
    BandPages(g, &resident);
    if (row.band && pagemap && resident != SIZE_MAX) {
      EXPECT_EQ(resident, 0u);
    }
    GraphHandle_Delete(part);
    GraphHandle_Delete(band);
    GraphHandle_Delete(g);
  }
  EXPECT_EQ(GraphHandle_IsClear(-1), -1);
  EXPECT_EQ(GraphHandle_IsClear(0x7FFF0000), -1);
}

// ---------------------------------------------------------------- loads on the loader workers

// The asynchronous-load workers running for the test, the switch off.
class QueuedGraphLoadTest : public GraphTest {
 protected:
  void SetUp() override {
    GraphTest::SetUp();
    ASSERT_EQ(ASyncLoad_Initialize(platform::currentThreadId()), 0);
    ASSERT_EQ(ASyncLoad_SetupThreads(2), 0);
  }
  void TearDown() override {
    System_SetAsyncLoadOn(0);
    ASyncLoad_StopThreads();
    ASyncLoad_Terminate();
    GraphTest::TearDown();
  }
  // What `make` gives with the switch on.
  template <class Make>
  static auto Queued(Make make) {
    System_SetAsyncLoadOn(1);
    auto made = make();
    System_SetAsyncLoadOn(0);
    return made;
  }
};

// Every maker hands back its graph (or its cells) at once, counting as
// loading until the worker is through; waiting for it gives the dots the
// same maker gives at once with the switch off.
TEST_F(QueuedGraphLoadTest, EveryMakerGivesOnAWorkerWhatItGivesAtOnce) {
  Image src;
  MakePattern(&src.img, 24, 16, false);
  SavePng("queued.png", &src.img);
  std::ifstream in(Path("queued.png"), std::ios::binary);
  const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::u16string file = PathW("queued.png");
  // A picture with alpha, whose decoded dots the graph takes over.
  Image withAlpha;
  MakePattern(&withAlpha.img, 24, 16, true);
  SavePng("queued_alpha.png", &withAlpha.img);
  const std::u16string alphaFile = PathW("queued_alpha.png");
  GraphLoadRequest templ;
  GraphLoadRequest_FillFromSettings(&templ);
  // The graphs a maker made: one, or a divided load's cells.
  using Made = std::vector<int>;
  const struct {
    const char* name;
    std::function<Made()> make;
    bool dotsGiven = true;  // a blank graph's dots are whatever its memory held
  } rows[] = {
      {"file", [&] { return Made{GraphHandle_LoadFileW(file.c_str(), 0)}; }},
      {"flipped file", [&] { return Made{GraphHandle_LoadFileW(file.c_str(), 1)}; }},
      {"memory", [&] { return Made{GraphHandle_LoadFromMemory(bytes.data(), bytes.size(), nullptr, 0, 0)}; }},
      {"base image",
       [&] {
         return Made{GraphHandle_LoadFromTemplate(&templ, 0, -1, &src.img, nullptr, 0, 0, System_IsAsyncLoadOn(), 0)};
       }},
      {"blank", [&] { return Made{GraphHandle_CreateBlank(24, 16)}; }, false},
      {"divided file",
       [&] {
         Made cells(6, -1);
         return GraphHandle_LoadDividedFileW(file.c_str(), 6, 3, 2, 8, 8, cells.data(), 0) == 0 ? cells : Made{};
       }},
      {"file with alpha", [&] { return Made{GraphHandle_LoadFileW(alphaFile.c_str(), 0)}; }},
      {"divided file with alpha",
       [&] {
         Made cells(6, -1);
         return GraphHandle_LoadDividedFileW(alphaFile.c_str(), 6, 3, 2, 8, 8, cells.data(), 0) == 0 ? cells : Made{};
       }},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const Made now = row.make();
    const int before = Handle_GetCount(kHandleTypeGraph);
    const Made queued = Queued(row.make);
    ASSERT_EQ(queued.size(), now.size());
    ASSERT_FALSE(queued.empty());
    for (size_t i = 0; i < queued.size(); ++i) {
      ASSERT_GE(queued[i], 0);
      ASSERT_EQ(Handle_WaitAsyncLoad(queued[i]), 0);
      EXPECT_EQ(Handle_IsAsyncLoading(queued[i]), 0);
      ASSERT_EQ(GraphHandle_IsValid(queued[i]), 1);
      int w = 0, h = 0, qw = 0, qh = 0;
      GraphHandle_GetSize(now[i], &w, &h);
      GraphHandle_GetSize(queued[i], &qw, &qh);
      ASSERT_EQ(qw, w);
      ASSERT_EQ(qh, h);
      if (row.dotsGiven) ExpectDots(queued[i], w, h, [&](int x, int y) { return SoftDot(now[i], x, y); });
    }
    // A divided load's base graph is gone with its job.
    EXPECT_EQ(Handle_GetCount(kHandleTypeGraph), before + static_cast<int>(queued.size()));
  }
  // A reload into a graph: it loads again until the worker is through.
  Image other;
  BaseImage_CreateXrgb8(24, 16, &other.img);
  BaseImage_FillColor(&other.img, 9, 8, 7, 255);
  SavePng("other.png", &other.img);
  const int graph = GraphHandle_LoadFileW(file.c_str(), 0);
  const int reloaded = Queued([&] { return GraphHandle_ReloadFileW(PathW("other.png").c_str(), graph, 0); });
  ASSERT_EQ(reloaded, 0);
  ASSERT_EQ(Handle_WaitAsyncLoad(graph), 0);
  ExpectDots(graph, 24, 16, [](int, int) { return 0xFF090807u; });
}

// A load that fails on the worker deletes what it added, and says why in
// the log, as a load at once does; the caller already holds the handle,
// which becomes invalid.
TEST_F(QueuedGraphLoadTest, AFailedLoadOnAWorkerDeletesItsGraphs) {
  LogCapture log;
  const int before = Handle_GetCount(kHandleTypeGraph);
  std::vector<int> cells(4, -7);
  const int missing = Queued([&] { return GraphHandle_LoadFileW(PathW("nothing.png").c_str(), 0); });
  const int divided = Queued(
      [&] { return GraphHandle_LoadDividedFileW(PathW("nothing.png").c_str(), 4, 2, 2, 8, 8, cells.data(), 0); });
  const int empty = Queued([] { return GraphHandle_CreateBlank(0, 5); });
  ASSERT_GE(missing, 0);
  EXPECT_EQ(divided, 0);
  ASSERT_GE(empty, 0);
  EXPECT_EQ(Handle_WaitAsyncLoad(missing), -1);
  EXPECT_EQ(Handle_WaitAsyncLoad(empty), -1);
  for (int cell : cells) {
    ASSERT_GE(cell, 0);
    EXPECT_EQ(Handle_WaitAsyncLoad(cell), -1);
    EXPECT_EQ(Handle_IsAsyncLoading(cell), -1);
  }
  EXPECT_EQ(GraphHandle_IsValid(missing), 0);
  EXPECT_EQ(Handle_GetCount(kHandleTypeGraph), before);
  const std::u16string text = log.text();
  EXPECT_NE(text.find(u"nothing.png がありません"), std::u16string::npos);
  EXPECT_NE(text.find(u"nothing.png のロードに失敗しました"), std::u16string::npos);
}

}  // namespace
}  // namespace DaDor
