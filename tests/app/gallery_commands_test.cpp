// GALLERYSYSTEM, GALLERYOPEN and GALLERYCLOSE through the interpreter: the
// modal gallery is made and the script waits; the kept cgmode gallery is
// closed by the next GALLERYOPEN, by GALLERYCLOSE and by a reset, and the
// interpreter never reaches one that something else deleted (nor the
// gallery an interpreter that went first). The program's factory makes the
// real screens.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "app/presentation_factory.h"
#include "engine/task.h"
#include "screens/gallery_screen.h"
#include "tests/script/script_fixture.h"
#include "tests/support/recording_message_sink.h"

namespace {

struct Record {
  int made = 0, modal = 0;
  std::vector<int> closed;  // the numbers of the closed galleries
};

class FakeGalleryScreen final : public AdvHeldScreen {
 public:
  FakeGalleryScreen(Record& r, int number) : AdvHeldScreen(3160), r_(r), number_(number) { Key = 3; }
  void Close() override {
    r_.closed.push_back(number_);
    DeleteTask(this);
  }

 private:
  Record& r_;
  int number_;
};

class RecordingGalleries final : public AdvScenePresentation {
 public:
  explicit RecordingGalleries(Record& r) : r_(r) {}
  AdvMessageWindow* CreateMessageWindow() override { return nullptr; }
  AdvBacklog* CreateBacklog() override { return nullptr; }
  AdvSystemMenu* CreateSystemMenu(const std::string&) override { return nullptr; }
  Task* CreateScreenCamera() override { return nullptr; }
  Task* CreateModalGallery() override {
    ++r_.modal;
    return new Task(20000);
  }
  AdvHeldScreen* CreateGalleryScreen() override { return new FakeGalleryScreen(r_, ++r_.made); }

 private:
  Record& r_;
};

class GalleryCommandsTest : public script_test::ScriptFixture {
 protected:
  void SetUp() override {
    InitTaskSystem();
    factory = std::make_unique<RecordingGalleries>(record);
    block = std::make_unique<GameStateBlock>();
    std::memset(block.get(), 0, sizeof(GameStateBlock));
    script = std::make_unique<CAdvScript>(block.get(), &host, factory.get());
  }
  void TearDown() override {
    script.reset();
    ShutdownTaskSystem();
    ScriptFixture::TearDown();
  }
  void Step(int frames = 1) {
    for (int i = 0; i < frames; ++i) {
      Frame();
      UpdateAllTasks();
      FreeDeferredTasks();
    }
  }

  Record record;
  std::unique_ptr<RecordingGalleries> factory;
};

TEST_F(GalleryCommandsTest, GalleryOpenTwiceClosesTheFirstAndGalleryCloseTheSecond) {
  Load("GALLERYOPEN\nGALLERYOPEN\n");
  RunToEnd();
  EXPECT_EQ(record.made, 2);
  EXPECT_EQ(record.closed, std::vector<int>{1}) << "the first is closed before the second opens";
  ASSERT_NE(script->GalleryScreen, nullptr);
  Load("GALLERYCLOSE\nGALLERYCLOSE\n");
  RunToEnd();
  EXPECT_EQ(record.closed, (std::vector<int>{1, 2}));
  EXPECT_EQ(script->GalleryScreen, nullptr);
}

TEST_F(GalleryCommandsTest, AGalleryDeletedElsewhereIsForgotten) {
  Load("GALLERYOPEN\n");
  RunToEnd();
  ASSERT_NE(script->GalleryScreen, nullptr);
  DeleteTasksByKey(3);  // a sweep of the screens' key
  EXPECT_EQ(script->GalleryScreen, nullptr);
  Load("GALLERYCLOSE\nGALLERYOPEN\n");
  RunToEnd();
  EXPECT_TRUE(record.closed.empty()) << "the deleted gallery is not reached";
  EXPECT_EQ(record.made, 2);
  // A reset closes the kept gallery.
  script->ResetRunState();
  EXPECT_EQ(record.closed, std::vector<int>{2});
  EXPECT_EQ(script->GalleryScreen, nullptr);
}

TEST_F(GalleryCommandsTest, AGalleryOutlivesItsInterpreter) {
  Load("GALLERYOPEN\n");
  RunToEnd();
  Task* gallery = script->GalleryScreen;
  ASSERT_NE(gallery, nullptr);
  script.reset();
  const int before = CountTasks();
  DeleteTask(gallery);  // must not reach the interpreter that went
  EXPECT_EQ(CountTasks(), before - 1);
}

TEST_F(GalleryCommandsTest, GallerySystemOpensTheModalGalleryAndTheScriptWaits) {
  Load("GALLERYSYSTEM\nX = 1\n");
  Frame();
  EXPECT_EQ(record.modal, 1);
  EXPECT_EQ(Var("X"), 0.0f) << "the frame's run ends after the statement";
  host.systemScreen = true;  // the gallery's pause
  Frame();
  EXPECT_EQ(Var("X"), 0.0f);
  host.systemScreen = false;
  RunToEnd();
  EXPECT_EQ(Var("X"), 1.0f);
  EXPECT_EQ(record.modal, 1);
}

// The program's factory: cut its gallery wires and this fails.
TEST(GalleryWire, TheProgramFactoryMakesBothGalleries) {
  InitTaskSystem();
  zorbe_test::RecordingSink sink;
  SetEngineMessageSink(&sink);
  AdvScenePresentation factory;
  Task* modal = factory.CreateModalGallery();
  AdvHeldScreen* cgmode = factory.CreateGalleryScreen();
  EXPECT_NE(dynamic_cast<CGallerySystem*>(modal), nullptr);
  EXPECT_NE(dynamic_cast<CGallerySystem2*>(cgmode), nullptr);
  if (cgmode) cgmode->Close();
  SetEngineMessageSink(nullptr);
  ShutdownTaskSystem();
}

}  // namespace
