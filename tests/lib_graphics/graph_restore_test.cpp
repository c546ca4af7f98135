// Restore after device loss with the recording back end: every graph gets
// its dots back from its restore source, consecutive graphs of one file read
// it once, and a source that cannot be read is logged and skipped.
#include "lib/graphics/graph_restore.h"

#include <memory>
#include <string>
#include <vector>

#include "lib/base/file.h"
#include "lib/base/log.h"
#include "tests/lib_base/log_capture.h"
#include "tests/lib_graphics/graph_fixture.h"
#include "tests/support/fake_graphics_device.h"

namespace DaDor {
namespace {
using namespace graphtest;

// Counts the opens of files whose name ends with a given text.
struct OpenCounter {
  // The hook that replaces Open is a lambda without captures, so all it needs sits in static
  // members. Two counters alive at once would overwrite each other's suffix and count.
  static inline StreamFunctionTable table;
  static inline StreamFunctionTable real;
  static inline std::u16string suffix;
  static inline int count = 0;

  // Copies the table in use, replaces Open alone and installs the result, so the other stream
  // operations run unchanged. Counting starts at zero here, and opens made before construction are
  // not seen.
  explicit OpenCounter(const std::u16string& name) {
    real = *File_GetStreamOps();  // a copy: the layer may keep the table it is given
    table = real;
    suffix = name;
    count = 0;
    table.Open = [](const char16_t* path, int a, int b, int c) {
      const std::u16string p = path;
      // The length test has to come first: for a path shorter than the suffix the subtraction
      // would wrap round to a huge position and compare would throw.
      if (p.size() >= suffix.size() && p.compare(p.size() - suffix.size(), suffix.size(), suffix) == 0) ++count;
      return real.Open(path, a, b, c);
    };
    File_SetStreamFunctions(&table);
  }
  ~OpenCounter() { File_SetStreamFunctions(nullptr); }
};

class RestoreTest : public GraphTest {
 protected:
  void SetUp() override {
    GraphTest::SetUp();
    dev_ = std::make_unique<FakeGraphicsDevice>(2);
  }
  // The base tear-down runs while the device still exists, so whatever it cleans up can still
  // reach the device; the device goes last.
  void TearDown() override {
    GraphTest::TearDown();
    dev_.reset();
  }
  uint32_t Dot(int g, int x, int y) { return dev_->ReadGraphDot(g, x, y); }
  std::unique_ptr<FakeGraphicsDevice> dev_;
};

// The 64 x 64 sheet is cut into 4 x 4 cells of 16 dots, numbered row by row. Cell 5 is row 1,
// column 1 and starts at (16, 16), so its dot (1, 2) is the sheet's dot (17, 18).
TEST_F(RestoreTest, ADividedSheetReadsItsFileOnceAndEveryCellGetsItsOwnDots) {
  Image sheet;
  // Patterns made with false are compared with the alpha byte forced to 0xFF, while those made
  // with true, in the tests below, are compared with their own alpha.
  MakePattern(&sheet.img, 64, 64, false);
  SavePng("sheet.png", &sheet.img);
  std::vector<int> cells(16, -1);
  ASSERT_EQ(GraphHandle_LoadDividedFileW(PathW("sheet.png").c_str(), 16, 4, 4, 16, 16, cells.data(), 0), 0);
  EXPECT_EQ(Dot(cells[5], 1, 2), 0xFF000000u | BaseImage_ReadArgb(&sheet.img, 17, 18));
  // Made after the load, so the count holds only the opens of the restore.
  OpenCounter opens(u"sheet.png");
  dev_->SimulateReset();
  EXPECT_EQ(Dot(cells[0], 0, 0), 0xFF000000u | BaseImage_ReadArgb(&sheet.img, 0, 0)) << "restored";
  EXPECT_EQ(opens.count, 1);
  for (int i = 0; i < 16; ++i) {
    const int cx = (i % 4) * 16, cy = (i / 4) * 16;
    // The far corner shows that a cell got its whole area: for cell 15 the origin is (48, 48),
    // which makes this the sheet's last dot, (63, 63). The check below is on the left edge and
    // would catch a cell shifted sideways.
    EXPECT_EQ(Dot(cells[i], 15, 15), 0xFF000000u | BaseImage_ReadArgb(&sheet.img, cx + 15, cy + 15)) << i;
    EXPECT_EQ(Dot(cells[i], 0, 3), 0xFF000000u | BaseImage_ReadArgb(&sheet.img, cx, cy + 3)) << i;
  }
}

TEST_F(RestoreTest, TheSameFileWithAnotherFlipIsReadTwice) {
  Image pic;
  MakePattern(&pic.img, 10, 6, false);
  SavePng("pic.png", &pic.img);
  const int plain = GraphHandle_LoadFileW(PathW("pic.png").c_str(), 0);
  const int flipped = GraphHandle_LoadFileW(PathW("pic.png").c_str(), 1);
  // Loaded with flip 1 like the graph before it, so it holds the mirrored picture and can reuse
  // those images. Reuse needs both the same file and the same flip.
  const int plainAgain = GraphHandle_LoadFileW(PathW("pic.png").c_str(), 1);
  ASSERT_GE(plain, 0);
  ASSERT_GE(flipped, 0);
  ASSERT_GE(plainAgain, 0);
  OpenCounter opens(u"pic.png");
  dev_->SimulateReset();
  EXPECT_EQ(opens.count, 2);  // the third graph reuses the second's images
  EXPECT_EQ(Dot(plain, 0, 0), 0xFF000000u | BaseImage_ReadArgb(&pic.img, 0, 0));
  // The picture is 10 dots wide, so a mirrored x reads column 9 - x of the file: 0 shows column 9
  // here, and 9 shows column 0 below.
  EXPECT_EQ(Dot(flipped, 0, 0), 0xFF000000u | BaseImage_ReadArgb(&pic.img, 9, 0));
  EXPECT_EQ(Dot(plainAgain, 9, 5), 0xFF000000u | BaseImage_ReadArgb(&pic.img, 0, 5));
}

TEST_F(RestoreTest, ADeletedFileIsLoggedAndTheOthersAreRestored) {
  Image a, b;
  MakePattern(&a.img, 8, 8, false);
  MakePattern(&b.img, 12, 12, true);
  SavePng("gone.png", &a.img);
  SavePng("kept.png", &b.img);
  const int gone = GraphHandle_LoadFileW(PathW("gone.png").c_str(), 0);
  const int kept = GraphHandle_LoadFileW(PathW("kept.png").c_str(), 0);
  ASSERT_GE(gone, 0);
  ASSERT_GE(kept, 0);
  // Removed only after both loads succeeded, so the failure can come only from the restore, which
  // goes back to the file by its name.
  std::filesystem::remove(Path("gone.png"));
  // Capture begins after the loads, so the text searched below belongs to the reset.
  LogCapture log;
  dev_->SimulateReset();
  const std::u16string text = log.text();
  EXPECT_NE(text.find(u"グラフィックを復帰します"), std::u16string::npos);
  EXPECT_NE(text.find(u"Image File Load Error : "), std::u16string::npos);
  EXPECT_NE(text.find(u"gone.png"), std::u16string::npos);
  EXPECT_NE(text.find(u"グラフィックの復帰が完了しました"), std::u16string::npos);
  EXPECT_EQ(GraphHandle_IsValid(gone), 1);  // kept, with empty dots
  // Zero includes the alpha byte: the dots are fully empty, not opaque black.
  EXPECT_EQ(Dot(gone, 3, 3), 0u);
  EXPECT_EQ(Dot(kept, 11, 11), BaseImage_ReadArgb(&b.img, 11, 11));
}

TEST_F(RestoreTest, MemoryAndBaseImageSourcesSurviveTheirCallers) {
  Image pic;
  MakePattern(&pic.img, 6, 6, true);
  SavePng("mem.png", &pic.img);
  std::vector<char> bytes;
  {
    std::ifstream in(Path("mem.png"), std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  const int fromMemory = GraphHandle_LoadFromMemory(bytes.data(), bytes.size(), nullptr, 0, 0);
  ASSERT_GE(fromMemory, 0);
  // Overwriting the buffer shows that the restore source has its own copy. If it only pointed at
  // the caller's bytes, the restore would try to decode zeros and the graph would not get its
  // picture back.
  std::fill(bytes.begin(), bytes.end(), 0);  // the caller's copy is gone
  // A graph written from a base image, which the caller then releases.
  const int written = GraphHandle_CreateBlank(6, 6);
  {
    // The image is destroyed at the end of this block, before the reset. It has the same size and
    // pattern arguments as pic, so pic can supply the expected dots afterwards.
    Image temp;
    MakePattern(&temp.img, 6, 6, true);
    ASSERT_EQ(GraphHandle_WriteImage(nullptr, nullptr, nullptr, 0, &temp.img, nullptr, 0, 0, written), 0);
  }
  // A graph made from a base image has no source and is not restored.
  const int noSource = GraphHandle_CreateFromBaseImage(&pic.img, nullptr, 0, 0);
  ASSERT_GE(noSource, 0);
  EXPECT_EQ(GraphHandle_GetRecord(noSource, 0)->restoreSource, nullptr);
  dev_->SimulateReset();
  EXPECT_EQ(Dot(fromMemory, 5, 5), BaseImage_ReadArgb(&pic.img, 5, 5));
  EXPECT_EQ(Dot(written, 4, 1), BaseImage_ReadArgb(&pic.img, 4, 1));
  EXPECT_EQ(Dot(noSource, 4, 1), 0u);
}

TEST_F(RestoreTest, DerivedGraphsShareTheSourceAndRestoreTheirOwnPart) {
  Image pic;
  MakePattern(&pic.img, 32, 32, false);
  SavePng("big.png", &pic.img);
  const int big = GraphHandle_LoadFileW(PathW("big.png").c_str(), 0);
  const int part = GraphHandle_CreateDerived(10, 12, 8, 8, big);
  ASSERT_GE(part, 0);
  // This bare pointer is read again after the big graph is deleted. That is valid only because the
  // derived graph still holds a count on the source.
  GRAPHRESTORESOURCE* s = GraphHandle_GetRecord(big, 0)->restoreSource;
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(GraphHandle_GetRecord(part, 0)->restoreSource, s);
  // One count for each of the two records; deleting the big graph takes one away and leaves the
  // source to the part.
  EXPECT_EQ(s->refCount, 2);
  GraphHandle_Delete(big);
  EXPECT_EQ(s->refCount, 1);
  dev_->SimulateReset();
  EXPECT_EQ(Dot(part, 0, 0), 0xFF000000u | BaseImage_ReadArgb(&pic.img, 10, 12));
  // The part starts at (10, 12) of the file's picture, so its last dot (7, 7) is the picture's
  // (17, 19).
  EXPECT_EQ(Dot(part, 7, 7), 0xFF000000u | BaseImage_ReadArgb(&pic.img, 17, 19));
}

TEST_F(RestoreTest, SharingTheSourceAGraphAlreadyHoldsKeepsItAlive) {
  Image pic;
  MakePattern(&pic.img, 4, 4, false);
  SavePng("one.png", &pic.img);
  const int g = GraphHandle_LoadFileW(PathW("one.png").c_str(), 0);
  GRAPHRESTORESOURCE* s = GraphHandle_GetRecord(g, 0)->restoreSource;
  ASSERT_NE(s, nullptr);
  ASSERT_EQ(s->refCount, 1);
  // Its only holder takes it again: it must not be freed on the way.
  EXPECT_EQ(GraphHandle_ShareRestoreSource(g, g, 0), 0);
  ASSERT_EQ(GraphHandle_GetRecord(g, 0)->restoreSource, s);
  // Taking the source again adds one holder and drops one, so the count ends where it began.
  EXPECT_EQ(s->refCount, 1);
  EXPECT_NE(std::u16string(s->fileName).find(u"one.png"), std::u16string::npos);
  // No source and no graph to share from: the source is let go.
  EXPECT_EQ(GraphHandle_SetRestoreSource(g, nullptr, nullptr, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr,
                                         nullptr, 0, 0, -1, 0),
            0);
  EXPECT_EQ(GraphHandle_GetRecord(g, 0)->restoreSource, nullptr);
  // An invalid handle is an error, unlike the empty source above, which is accepted with 0.
  EXPECT_EQ(GraphHandle_SetRestoreSource(-1, nullptr, nullptr, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr,
                                         nullptr, 0, 0, -1, 0),
            -1);
}

TEST_F(RestoreTest, LostGraphsAreDeletedAndCallbacksRun) {
  const int lost = GraphHandle_CreateBlank(4, 4);
  // A graph with this flag is deleted in the reset instead of being refilled.
  GraphHandle_SetLostFlag(lost, 1);
  // Statics, because the callbacks are lambdas without captures. They are zeroed separately below,
  // since an initialiser would not run again if the test were repeated in one process.
  static int custom = 0, fonts = 0;
  custom = fonts = 0;
  Graphics_SetRestoreCallback([] { return ++custom, 0; });
  Graphics_SetFontRestoreHook([] { return ++fonts, 0; });
  EXPECT_EQ(Graphics_HasRestoreCallback(), 1);
  dev_->SimulateReset();
  EXPECT_EQ(GraphHandle_IsValid(lost), 0);
  EXPECT_EQ(custom, 1);
  EXPECT_EQ(fonts, 1);
  EXPECT_EQ(dev_->Count("ReleaseForReset"), 1);
  // The callbacks are global, so they are removed here to keep later tests from running them.
  Graphics_SetRestoreCallback(nullptr);
  Graphics_SetFontRestoreHook(nullptr);
}

}  // namespace
}  // namespace DaDor
