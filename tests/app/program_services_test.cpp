// The program's wiring: after InstallProgramServices the engine's media seam
// is the media objects (the curve pool's eased types, sprites that load real
// pictures), and RemoveProgramServices puts the engine's default back.
#include "app/program_services.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>

#include "adv/adv_layer.h"
#include "engine/interfaces.h"
#include "engine/startup.h"
#include "engine/task.h"
#include "media_objects/engine_media.h"
#include "script/presentation_interfaces.h"
#include "tests/lib_graphics/graphics_library_fixture.h"
#include "tests/support/recording_dialog.h"
#include "tests/support/sample_data.h"

namespace {

using zorbe_test::SampleData;

class ProgramServicesTest : public zorbe_test::GraphicsLibraryTest {
 protected:
  void SetUp() override {
    GraphicsLibraryTest::SetUp();
    StartWith(640, 480, 32);
    saved_ = DataPath;
    DataPath = SampleData();
  }
  void TearDown() override {
    RemoveProgramServices();
    DataPath = saved_;
    GraphicsLibraryTest::TearDown();
  }
  // An eased curve from 0 to 100 over 100 frames at frame 75: 112.5 from the
  // curve pool, 75 from the engine's linear default.
  static float EasedValue() {
    EngineMedia& media = Media();
    media.CurvePoolCreate();
    const float times[] = {0, 100}, values[] = {0, 100};
    const int slot = media.NewCurve(times, values, 2);
    const float v = media.CurveEvaluate(slot, 3, 75);
    media.FreeCurve(slot);
    media.CurvePoolDestroy();
    return v;
  }
  std::string saved_;
};

TEST_F(ProgramServicesTest, TheEngineUsesTheMediaObjects) {
  InstallProgramServices(0);
  EXPECT_EQ(&Media(), &TheMediaObjects());
  EXPECT_FLOAT_EQ(EasedValue(), 112.5f);
  // The materials' sprites are real sprites: they load the sample's picture.
  std::unique_ptr<EngineSprite> sprite = Media().MakeSprite();
  EXPECT_TRUE(sprite->Load("showcase.png"));
  EXPECT_TRUE(sprite->IsLoaded());

  RemoveProgramServices();
  EXPECT_NE(&Media(), &TheMediaObjects());
  EXPECT_FLOAT_EQ(EasedValue(), 75.0f);
  EXPECT_FALSE(Media().MakeSprite()->Load("showcase.png"));
}

// The program's interpreter makes its script layers as scene layers: the
// interpreter the run loop creates holds the layer slots, and the program's
// presentation, which it is built with, makes CAdvLayer tasks.
TEST_F(ProgramServicesTest, TheInterpreterMakesSceneLayers) {
  InitTaskSystem();
  InstallProgramServices(0);
  {
    std::unique_ptr<EngineScript> script = CreateEngineScript();
    EXPECT_NE(ScriptLayerSlots, nullptr);
    EXPECT_EQ(ScriptLayerSlotCount, 128);
    AdvLayer* layer = ProgramPresentation().CreateLayer("showcase.png", {});
    auto* scene = dynamic_cast<CAdvLayer*>(layer);
    ASSERT_NE(scene, nullptr);
    EXPECT_EQ(scene->GetFileName(), "showcase.png");
    EXPECT_EQ(scene->Key, CAdvLayer::kGroupKey);
  }
  EXPECT_EQ(ScriptLayerSlots, nullptr);
  ShutdownTaskSystem();
}

// The frame loop's interpreter is the scenario interpreter with the real
// loader and presentation: the sample's settings load, a missing file is
// refused, and the first statements of the sample's scene make the message
// window and the sprite cursor.
TEST_F(ProgramServicesTest, TheProgramRunsTheScenarioLoader) {
  zorbe_test::RecordingDialogSink dialogs;
  InstallProgramServices(0);
  InitTaskSystem();
  {
    std::unique_ptr<EngineScript> missing = CreateEngineScript();
    EXPECT_FALSE(missing->LoadAdvSystem(DataPath + "no_such_settings.xml"));
  }
  std::unique_ptr<EngineScript> script = CreateEngineScript();
  EXPECT_TRUE(FindTaskByKey(51)) << "the message window";
  ASSERT_TRUE(script->LoadAdvSystem(DataPath + "system.xml"));
  EXPECT_TRUE(script->IsActive());
  script->Step();
  EXPECT_TRUE(FindTaskByKey(kMouseCursorTaskKey)) << "the scene's first statements ran";
  script.reset();
  ShutdownTaskSystem();
}

// The program's switches are read from the environment once, each from its
// own variable.
TEST(ProgramSwitchesTest, EachSwitchComesFromItsOwnVariable) {
  struct Case {
    const char* variable;
    const char* value;
    std::function<bool(const ProgramSwitches&)> set;  // the switch took the value
  };
  const Case cases[] = {
      {"ZORBE_EXIT_AFTER_FRAMES", "12", [](const ProgramSwitches& s) { return s.exitAfterFrames == 12ull; }},
      {"ZORBE_EXIT_AFTER_FRAMES", "0", [](const ProgramSwitches& s) { return s.exitAfterFrames == 0ull; }},
      {"ZORBE_TRACE_MESSAGES", "1", [](const ProgramSwitches& s) { return s.traceMessages; }},
      {"ZORBE_FATAL_AFTER_MESSAGE", "3", [](const ProgramSwitches& s) { return s.fatalAfterMessage == 3; }},
      {"ZORBE_TRACE_INPUT", "1", [](const ProgramSwitches& s) { return s.traceInput; }},
      {"ZORBE_FRAME_STAMP", "stamp.txt", [](const ProgramSwitches& s) { return s.frameStamp == "stamp.txt"; }},
      {"ZORBE_STAMP_FIRST_FRAME", "1", [](const ProgramSwitches& s) { return s.stampFirstFrame; }},
  };
  const ProgramSwitches none = ProgramSwitches::Read([](const char*) -> const char* { return nullptr; });
  EXPECT_FALSE(none.exitAfterFrames.has_value());
  EXPECT_FALSE(none.traceMessages);
  EXPECT_EQ(none.fatalAfterMessage, -1);
  EXPECT_FALSE(none.traceInput);
  EXPECT_FALSE(none.frameStamp.has_value());
  EXPECT_FALSE(none.stampFirstFrame);
  for (const Case& c : cases) {
    const ProgramSwitches s = ProgramSwitches::Read(
        [&c](const char* name) -> const char* { return std::strcmp(name, c.variable) == 0 ? c.value : nullptr; });
    EXPECT_TRUE(c.set(s)) << c.variable << "=" << c.value;
    // Nothing else is set by it.
    const int others = (s.exitAfterFrames.has_value() ? 1 : 0) + (s.traceMessages ? 1 : 0) +
                       (s.fatalAfterMessage != -1 ? 1 : 0) + (s.traceInput ? 1 : 0) +
                       (s.frameStamp.has_value() ? 1 : 0) + (s.stampFirstFrame ? 1 : 0);
    EXPECT_EQ(others, 1) << c.variable;
  }
  // The on/off switches take only "1".
  for (const char* variable : {"ZORBE_TRACE_MESSAGES", "ZORBE_TRACE_INPUT", "ZORBE_STAMP_FIRST_FRAME"})
    for (const char* value : {"", "0", "10", "yes"}) {
      const ProgramSwitches s = ProgramSwitches::Read(
          [&](const char* name) -> const char* { return std::strcmp(name, variable) == 0 ? value : nullptr; });
      EXPECT_FALSE(s.traceMessages || s.traceInput || s.stampFirstFrame) << variable << "=" << value;
    }
}

}  // namespace
