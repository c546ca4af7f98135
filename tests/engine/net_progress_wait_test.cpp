// The progress screens' wait indicator and download bar: the indicator plays
// the screen's animation until 95 % and "wait" after, stepped by hand; the lit
// bar covers the empty one up to the progress.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/global_config.h"
#include "engine/main.h"
#include "engine/materials.h"
#include "engine/network.h"
#include "engine/startup.h"
#include "tests/support/fake_clock.h"
#include "tests/support/fake_engine_library.h"
#include "tests/support/temp_dir.h"

namespace {

// One call seen by a sprite. The position goes in a and b, and the scale or fraction in c; fields
// a call doesn't fill stay 0, so a "draw" has c = 0 and an "animation ..." entry has all three at
// 0.
struct Call {
  std::string file, what;
  float a = 0, b = 0, c = 0;
};

// Sprites of this media draw nothing; they append to the one shared call list, so the order of
// calls is kept even across different sprites. Curves and sounds do nothing.
class RecordingMedia final : public EngineMedia {
 public:
  class Sprite final : public EngineSprite {
   public:
    explicit Sprite(RecordingMedia* m) : media(m) {}
    // Succeeds without reading the disk. The name is kept as the key by which Of() later finds
    // this sprite's calls.
    bool Load(const std::string& f) override {
      file = f;
      return true;
    }
    bool IsLoaded() const override { return true; }
    void SetCentre(bool) override {}
    bool Centre() const override { return false; }
    void Draw(int, float x, float y, float, float, float) override { media->calls.push_back({file, "draw", x, y}); }
    void SetAnimation(const std::string& name) override { media->calls.push_back({file, "animation " + name}); }
    void AdvanceManual(float x, float y, float scale) override {
      media->calls.push_back({file, "advance", x, y, scale});
    }
    // The bar test relies on this width: centred on a 640 pixel screen, the bar starts at (640 -
    // 200) / 2 = 220.
    int Width() const override { return 200; }
    void DrawLeftPart(float x, float y, float fraction) override {
      media->calls.push_back({file, "left", x, y, fraction});
    }
    RecordingMedia* media;
    std::string file;
  };
  std::unique_ptr<EngineSprite> MakeSprite() override { return std::make_unique<Sprite>(this); }
  void CurvePoolCreate() override {}
  void CurvePoolDestroy() override {}
  int NewCurve(const float*, const float*, int) override { return -1; }
  void FreeCurve(int) override {}
  float CurveEvaluate(int, int, float) override { return 0; }
  void SoundUpdateAll() override {}
  void SoundRepeatAll() override {}

  // Returns copies in call order, so a result stays usable after calls is cleared.
  std::vector<Call> Of(const std::string& file) const {
    std::vector<Call> out;
    for (const Call& c : calls)
      if (c.file == file) out.push_back(c);
    return out;
  }
  std::vector<Call> calls;
};

class ProgressWaitTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(tmp_.ok());
    SaveBasePath = tmp_.path() + "/";
    SaveDataPath = tmp_.path() + "/SaveData/";
    std::filesystem::create_directories(SaveDataPath);
    // Set before CMain is built, so that sprites made from here on are recording ones.
    SetEngineMedia(&media_);
    config_ = std::make_unique<CGlobalConfig>(SaveBasePath);
    TheConfig = config_.get();
    main_ = std::make_unique<CMain>(640, 480, 60, 7);
    ResetProgressThrottle();
    clock_.advanceMs(1000);
    // Drops what the set-up itself recorded; the tests count exact numbers of calls.
    media_.calls.clear();
  }
  // CMain goes before the configuration that TheConfig points to, and the media is unhooked while
  // media_ still exists.
  void TearDown() override {
    main_.reset();
    TheConfig = nullptr;
    config_.reset();
    SetEngineMedia(nullptr);
  }
  std::vector<std::string> Animations() const {
    std::vector<std::string> out;
    // "animation " is 10 characters long, so "animation update" passes the prefix test and
    // substr(10) leaves "update".
    for (const Call& c : media_.Of(CMaterials::SpriteFile(CMaterials::Wait)))
      if (c.what.rfind("animation ", 0) == 0) out.push_back(c.what.substr(10));
    return out;
  }

  zorbe_test::FakeClock clock_;
  zorbe_test::FakeEngineLibrary lib_;
  zorbe_test::TempDir tmp_{"zorbe_net_wait"};
  RecordingMedia media_;
  std::unique_ptr<CGlobalConfig> config_;
  std::unique_ptr<CMain> main_;
};

TEST_F(ProgressWaitTest, TheIndicatorPlaysTheScreensAnimationThenWait) {
  EXPECT_TRUE(ShowUpdateProgress("download", 0.5f));
  const std::vector<Call> wait = media_.Of(CMaterials::SpriteFile(CMaterials::Wait));
  // One drawn frame gives exactly three calls: choose the animation, advance it at the middle of
  // the 640 x 480 screen (320, 240), draw it.
  ASSERT_EQ(wait.size(), 3u);
  EXPECT_EQ(wait[0].what, "animation update");
  EXPECT_EQ(wait[1].what, "advance");
  EXPECT_EQ(wait[1].a, 320);
  EXPECT_EQ(wait[1].b, 240);
  EXPECT_EQ(wait[1].c, 1.0f);
  EXPECT_EQ(wait[2].what, "draw");

  // The throttle lets a frame through only after 30 ms, so each step moves the clock by that much;
  // otherwise its animation would be absent from the list below.
  clock_.advanceMs(30);
  EXPECT_TRUE(ShowUpdateProgress("download", 0.94f));  // 95 %
  clock_.advanceMs(30);
  EXPECT_TRUE(ShowDownloadProgress("scan", 0.5f));
  clock_.advanceMs(30);
  EXPECT_TRUE(ShowDownloadProgress("scan", 0.93f));  // 94 %
  clock_.advanceMs(30);
  EXPECT_TRUE(ShowDownloadProgress("scan", 1.0f));
  // The percentage shown runs one ahead of the fraction: 0.93 reads 94 and still plays "scan",
  // while 0.94 reads 95 and already plays "wait".
  EXPECT_EQ(Animations(), (std::vector<std::string>{"update", "wait", "scan", "scan", "wait"}));
}

TEST_F(ProgressWaitTest, TheLitBarCoversTheEmptyOneUpToTheProgress) {
  EXPECT_TRUE(ShowUpdateProgress("download", 0.25f));
  const std::vector<Call> bar = media_.Of(CMaterials::SurfaceFile(CMaterials::DownloadBar));
  const std::vector<Call> lit = media_.Of(CMaterials::SurfaceFile(CMaterials::DownloadBarOn));
  ASSERT_EQ(bar.size(), 1u);
  ASSERT_EQ(lit.size(), 1u);
  EXPECT_EQ(bar[0].what, "draw");
  EXPECT_EQ(bar[0].a, (640 - 200) / 2);  // centred across
  EXPECT_EQ(bar[0].b, 240);              // at half the height
  // The lit bar is drawn by DrawLeftPart at the same corner as the empty one, with the progress
  // itself as the fraction: 0.25 lights the left quarter.
  EXPECT_EQ(lit[0].what, "left");
  EXPECT_EQ(lit[0].a, bar[0].a);
  EXPECT_EQ(lit[0].b, bar[0].b);
  EXPECT_FLOAT_EQ(lit[0].c, 0.25f);
  // The download screen of the version check has no bar.
  media_.calls.clear();
  // Without this step the throttle would skip the frame, and the bar would be absent for the wrong
  // reason.
  clock_.advanceMs(30);
  EXPECT_TRUE(ShowDownloadProgress("update", 0.5f));
  EXPECT_TRUE(media_.Of(CMaterials::SurfaceFile(CMaterials::DownloadBar)).empty());
}

}  // namespace
