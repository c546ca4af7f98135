// The message window's states, slide, reveal timing and name plate; the
// transitions' drawn alphas; the sprite cursor; the program's factory.
#include "adv/message_window.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "adv/mouse_cursor.h"
#include "adv/transition.h"
#include "adv/yes_no_dialog.h"
#include "engine/draw_key.h"
#include "engine/task.h"
#include "media_objects/skeleton/animation_state.h"
#include "media_objects/skeleton/skeleton.h"
#include "media_objects/skeleton_sprite.h"
#include "script/message_settings.h"
#include "tests/media_objects/media_fixture.h"

namespace {

using zorbe_test::MediaTest;

class WindowTest : public MediaTest {
 protected:
  void SetUp() override {
    MediaTest::SetUp();
    InitTaskSystem();
    SetMessageSettingsOverride(&settings);
    window = new CAdvText("");
  }
  void TearDown() override {
    ShutdownTaskSystem();
    SetMessageSettingsOverride(nullptr);
    MediaTest::TearDown();
  }
  // Update-and-draw frames until the message is complete (the draw finds
  // that the last character has shown); the number of updates.
  int UpdatesToComplete() {
    int n = 0;
    while (!window->IsMessageComplete() && n < 10000) {
      window->Update();
      window->Draw();
      ++n;
    }
    return n;
  }

  MessageSettings settings;
  CAdvText* window = nullptr;
};

TEST_F(WindowTest, RevealTimingFollowsTheMessageSpeed) {
  const std::string ten = "\x82\xa0\x82\xa2\x82\xa4\x82\xa6\x82\xa8\x82\xa9\x82\xab\x82\xad\x82\xaf\x82\xb1";
  const struct {
    int speed;
    int updates;
  } cases[] = {{30, 18}, {98, 1}, {99, 1}, {100, 1}, {60, 9}};
  for (const auto& c : cases) {
    settings.MessageSpeed = c.speed;
    window->SetMessage(0xFFFFFF, ten);
    EXPECT_EQ(window->LastRevealTime(), 27);
    EXPECT_EQ(UpdatesToComplete(), c.updates) << c.speed;
  }
}

TEST_F(WindowTest, LongPauseCharactersHoldTheNextOneBack) {
  window->SetMessage(0, "\x82\xa0\x81\x42\x82\xa0");  // あ。あ
  EXPECT_EQ(window->LastRevealTime(), 15);
}

TEST_F(WindowTest, EmptyMessageIsNeverCompleteAndRevealAllRestarts) {
  window->SetMessage(0, "");
  for (int i = 0; i < 30; ++i) window->Update();
  EXPECT_FALSE(window->IsMessageComplete());
  window->SetMessage(0, "\x82\xa0\x82\xa0");
  window->RevealAll();
  window->Draw();
  EXPECT_TRUE(window->IsMessageComplete());
  EXPECT_EQ(window->FrameCounter(), 9999);
  window->SetMessage(0, "\x82\xa0\x82\xa0");
  EXPECT_FALSE(window->IsMessageComplete());
  EXPECT_EQ(window->FrameCounter(), 0);
  EXPECT_EQ(window->RevealCount(), 0.0f);
}

TEST_F(WindowTest, SlidesInAndOutOverThirtyFrames) {
  // 640 x 480: half the height is 240.
  EXPECT_EQ(window->State(), CAdvText::kHidden);
  EXPECT_FLOAT_EQ(window->Slide(), 240.0f);
  window->Open();
  EXPECT_EQ(window->State(), CAdvText::kOpening);
  std::vector<float> opening;
  for (int t = 1; t <= 30; ++t) {
    window->Update();
    opening.push_back(window->Slide());
  }
  EXPECT_FLOAT_EQ(opening[0], 240.0f * (1.0f - 30.0f / 465.0f));
  EXPECT_FLOAT_EQ(opening[14], 240.0f * (1.0f - 345.0f / 465.0f));
  EXPECT_FLOAT_EQ(opening[29], 0.0f);
  EXPECT_EQ(window->State(), CAdvText::kOpen);

  window->Close();
  EXPECT_EQ(window->State(), CAdvText::kClosing);
  std::vector<float> closing;
  for (int t = 1; t <= 30; ++t) {
    window->Update();
    closing.push_back(window->Slide());
  }
  EXPECT_FLOAT_EQ(closing[0], 240.0f / 465.0f);
  EXPECT_FLOAT_EQ(closing[14], 120.0f * 240.0f / 465.0f);
  EXPECT_FLOAT_EQ(closing[29], 240.0f);
  EXPECT_EQ(window->State(), CAdvText::kHidden);
}

TEST_F(WindowTest, StateTable) {
  // Close while opening hides at once; Open while closing opens in place.
  window->Open();
  window->Close();
  EXPECT_EQ(window->State(), CAdvText::kHidden);
  window->Open();
  for (int i = 0; i < 30; ++i) window->Update();
  window->SetSpeakerName("Ann");
  window->HideByUser();
  EXPECT_EQ(window->State(), CAdvText::kClosing);
  EXPECT_EQ(window->SpeakerName(), "Ann") << "hiding by the user keeps the speaker";
  window->Restore();
  EXPECT_EQ(window->State(), CAdvText::kOpen);
  EXPECT_EQ(window->Slide(), 0.0f);
  window->Close();
  EXPECT_EQ(window->SpeakerName(), "") << "closing clears the plate";
  window->Open();
  EXPECT_EQ(window->State(), CAdvText::kOpen);
  EXPECT_FALSE(window->IsVisible() == false);
  window->Open();
  EXPECT_EQ(window->State(), CAdvText::kOpen) << "Open on an open window changes nothing";
}

TEST_F(WindowTest, NamePlateFadesOutOverTwentyUpdates) {
  window->SetSpeakerName("Ann");
  EXPECT_FLOAT_EQ(window->NamePlateAlpha(), 1.0f);
  window->SetSpeakerName("");
  EXPECT_EQ(window->SpeakerName(), "");
  int n = 0;
  while (window->NamePlateAlpha() > 0 && n < 100) {
    window->Update();
    ++n;
  }
  EXPECT_EQ(n, 20);
}

TEST_F(WindowTest, ReadsItsLayoutAndDraws) {
  WritePicture("win.png", 200, 60, 0x204080, 0x204080);
  ASSERT_TRUE(dir_.Write("system.xml", "<messagewindow file=\"win.png\" x=\"100\" y=\"400\"/>"));
  DeleteTask(window);
  settings.WindowAlpha = 100;
  window = new CAdvText(DataPath + "system.xml");
  EXPECT_EQ(window->X(), 100.0f);
  EXPECT_EQ(window->Y(), 400.0f);
  window->Open();
  for (int i = 0; i < 30; ++i) window->Update();
  Clear();
  window->Draw();
  EXPECT_EQ(Dot(150, 420), 0x204080u);
  EXPECT_EQ(Dot(50, 420), kBlack);
}

// FACE puts the face at its place in the window with its scale; a new face
// starts at scale 1; the parts sprite is drawn at its offset (a faint copy
// down-left first); an empty name removes either.
TEST_F(WindowTest, FaceAndPartsAtTheirPlaces) {
  WritePicture("face.png", 20, 20, 0xC04020, 0xC04020);
  WritePicture("parts.png", 10, 10, 0x20C040, 0x20C040);
  settings.WindowAlpha = 100;
  window->Open();
  for (int i = 0; i < 30; ++i) window->Update();
  window->SetFaceSprite("face.png");
  window->FaceX = 50;
  window->FaceY = 60;
  window->FaceZoomX = window->FaceZoomY = 2.0f;
  window->LoadWindowParts("parts.png");
  window->PartsX = 300;
  window->PartsY = 100;
  EXPECT_TRUE(window->HasWindowParts());
  Clear();
  window->Draw();
  EXPECT_EQ(Dot(85, 95), 0xC04020u);  // 40 x 40 from (50, 60)
  EXPECT_EQ(Dot(95, 105), kBlack);
  EXPECT_EQ(Dot(305, 105), 0x20C040u);
  EXPECT_NE(Dot(287, 121), kBlack);  // the faint copy
  window->SetFaceSprite("face.png");
  EXPECT_EQ(window->FaceZoomX, 1.0f);
  window->LoadWindowParts("");
  EXPECT_FALSE(window->HasWindowParts());
  EXPECT_FALSE(window->SetFaceSkin("any"));  // a picture face has no skins
  window->SetFaceSprite("");
  EXPECT_TRUE(window->SetFaceSkin("any"));  // without a face the skin counts as set
}

// A skeleton face animates by the script's names on its first track: a set
// starts the name, an add queues it after the current one; a picture face and
// no face take the names and nothing happens.
TEST_F(WindowTest, FaceAnimationsReachASkeletonFace) {
  const int32_t savedYDown = skel::YDownFlag;  // skeleton sprites turn the runtime Y-down
  for (const char* f : {"wait.atlas", "wait.json", "wait.png"})
    WriteBytes(std::string("system/systemparts/") + f, SampleSystemPart(f));
  window->SetFaceSprite("system\\systemparts\\wait.atlas");
  ASSERT_NE(window->FaceSprite(), nullptr);
  const CSkeletonSprite* face = window->FaceSprite()->Skeleton();
  ASSERT_NE(face, nullptr);
  window->SetFaceAnimation("wait", Repeat::Loop);
  EXPECT_EQ(face->currentName, "wait");
  window->AddFaceAnimation("update", Repeat::Loop, 0.0f);
  EXPECT_EQ(face->currentName, "update");
  EXPECT_EQ(face->previousName, "wait");
  EXPECT_TRUE(window->SetFaceSkin("default"));

  WritePicture("face.png", 8, 8, 0xC04020, 0xC04020);
  window->SetFaceSprite("face.png");
  window->SetFaceAnimation("wait", Repeat::Loop);
  window->SetFaceSprite("");
  window->AddFaceAnimation("wait", Repeat::Loop, 0.0f);
  EXPECT_TRUE(sink_.errors.empty());
  skel::YDownFlag = savedYDown;
}

// The face runs in the window's update where it is drawn: a skeleton face
// plays the animation FACEANIMATION gave it and stands at the window's face
// place, sliding with the window.
TEST_F(WindowTest, ASkeletonFaceAnimatesAndMovesWithTheWindow) {
  const int32_t savedYDown = skel::YDownFlag;
  for (const char* f : {"wait.atlas", "wait.json", "wait.png"})
    WriteBytes(std::string("system/systemparts/") + f, SampleSystemPart(f));
  window->SetFaceSprite("system\\systemparts\\wait.atlas");
  ASSERT_NE(window->FaceSprite(), nullptr);
  const CSkeletonSprite* face = window->FaceSprite()->Skeleton();
  ASSERT_NE(face, nullptr);
  window->FaceX = 50;
  window->FaceY = 60;
  window->SetFaceAnimation("wait", Repeat::Loop);
  window->Open();
  const float slide = window->Slide();
  window->Update();
  EXPECT_EQ(face->x, 50);
  EXPECT_EQ(face->y, static_cast<int>(60 + slide)) << "on the sliding window";
  for (int i = 0; i <= CAdvText::kSlideFrames; ++i) window->Update();
  EXPECT_EQ(face->y, 60) << "in place with the window";
  const skel::PlaybackEntry* track = face->State() ? face->State()->Current(0) : nullptr;
  ASSERT_NE(track, nullptr);
  EXPECT_GT(track->trackTime, 0.0f) << "the animation runs";
  skel::YDownFlag = savedYDown;
}

// ---- Transitions ----

class TransitionTest : public WindowTest {
 protected:
  void FillWhite() {
    SetBlendModeCached(0, 255);
    DaDor::Draw2D_BoxFilled(0, 0, 640, 480, 0xFFFFFFFFu);
  }
};

TEST_F(TransitionTest, CrossFadeOfSixtyFramesDrawsAlphas251To5) {
  FillWhite();
  auto* t = new CTransition({.Frames = 60});
  std::vector<int> drawn;
  for (int frame = 0; frame < 70; ++frame) {
    UpdateAllTasks();
    Clear();
    DrawAllTasks();
    const int v = static_cast<int>(Dot(10, 10) & 0xFF);
    if (v) drawn.push_back(v);
    FreeDeferredTasks();
  }
  (void)t;
  ASSERT_EQ(drawn.size(), 59u) << "N frames draw N - 1 pictures";
  for (int k = 1; k <= 59; ++k) EXPECT_NEAR(drawn[k - 1], 255 - 255 * k / 60, 1) << k;
  EXPECT_FALSE(FindTaskByKey(CTransition::kTaskKey)) << "deleted itself at the end";
}

// The alpha of each cross-fade frame, exactly: 255 - int(255 * k / 60) in
// float, the blend the picture is drawn with.
TEST_F(TransitionTest, CrossFadeAlphaIsExact) {
  FillWhite();
  auto* t = new CTransition({.Frames = 60});
  const int pinned[] = {251, 247, 243, 238, 234, 230, 226, 221, 217, 213, 209, 204, 200, 196, 192,
                        187, 183, 179, 175, 170, 166, 162, 158, 153, 149, 145, 141, 136, 132, 128,
                        124, 119, 115, 111, 107, 102, 98,  94,  90,  85,  81,  77,  73,  68,  64,
                        60,  56,  51,  47,  43,  39,  34,  30,  26,  22,  17,  13,  9,   5};
  for (int k = 1; k <= 59; ++k) {
    UpdateAllTasks();
    ASSERT_EQ(t->Value(), 255 - pinned[k - 1]) << k;
    ResetBlendCache();
    DrawAllTasks();
    EXPECT_EQ(CachedBlendMode().param, pinned[k - 1]) << k;
  }
}

TEST_F(TransitionTest, KeptTransitionStaysAndDrawsNothingWhenFinished) {
  FillWhite();
  auto* t = new CTransition({.Frames = 2, .End = TransitionSetup::AtEnd::Keep});
  UpdateAllTasks();
  UpdateAllTasks();
  EXPECT_FALSE(t->IsRunning());
  Clear();
  DrawAllTasks();
  EXPECT_EQ(Dot(10, 10), kBlack);
  EXPECT_TRUE(FindTaskByKey(CTransition::kTaskKey));
}

TEST_F(TransitionTest, RuleThatFailsToLoadShowsNoOldPicture) {
  FillWhite();
  auto* t = new CTransition({.Frames = 10, .Range = 64, .RuleFile = "missing_rule.png"});
  EXPECT_TRUE(t->HasRule());
  UpdateAllTasks();
  Clear();
  DrawAllTasks();
  EXPECT_EQ(Dot(10, 10), kBlack);
}

TEST_F(TransitionTest, RuleWipeGoesThroughTheBlendGraph) {
  // Rule: dark on the left half, bright on the right half.
  {
    DaDor::BASEIMAGE image{};
    ASSERT_EQ(DaDor::BaseImage_CreateArgb8(640, 480, &image), 0);
    for (int y = 0; y < 480; ++y)
      for (int x = 0; x < 640; ++x) {
        const int v = x < 320 ? 0 : 255;
        DaDor::BaseImage_SetDotRgba(&image, x, y, v, v, v, 255);
      }
    const std::string path = DataPath + "rule.png";
    const std::u16string wide(path.begin(), path.end());
    ASSERT_EQ(DaDor::BaseImage_SavePng(wide.c_str(), &image, 6), 0);
    DaDor::BaseImage_Release(&image);
  }
  FillWhite();
  auto* t = new CTransition({.Frames = 10, .RuleFile = "rule.png"});
  EXPECT_TRUE(t->HasRule());
  for (int i = 0; i < 5; ++i) UpdateAllTasks();
  EXPECT_EQ(t->Value(), 127);
  Clear();
  DrawAllTasks();  // draws through the library's blend-graph call
  EXPECT_LE(static_cast<int>(Dot(10, 10) & 0xFF), 2) << "the dark part of the rule has gone";
  EXPECT_GE(static_cast<int>(Dot(630, 470) & 0xFF), 250) << "the bright part is still the old picture";
}

// ---- Sprite cursor and factory ----

TEST_F(WindowTest, CursorDrawsItsPictureAtTheHotSpot) {
  WritePicture("cursor.png", 16, 16, 0x30C030, 0xFFFFFF);
  auto* c = new CAdvGraphicMouseCursor("cursor.png", -8, -8);
  EXPECT_EQ(c->Key, 59);
  c->MouseX = 100;
  c->MouseY = 50;
  Clear();
  c->Draw();
  EXPECT_EQ(Dot(92, 42), 0xFFFFFFu) << "the picture's top-left dot";
  EXPECT_EQ(Dot(100, 50), 0x30C030u);
}

// A still cursor leaves the frame as it is until the mouse moves.
TEST_F(WindowTest, TheCursorIsDescribedByWhereItIsDrawn) {
  WritePicture("cursor.png", 16, 16, 0x30C030, 0xFFFFFF);
  auto* c = new CAdvGraphicMouseCursor("cursor.png", -8, -8);
  c->MouseX = 100;
  c->MouseY = 50;
  DrawKey first, again, moved;
  ASSERT_TRUE(c->DescribeDraw(first));
  ASSERT_TRUE(c->DescribeDraw(again));
  EXPECT_TRUE(again == first);
  c->MouseX = 101;
  ASSERT_TRUE(c->DescribeDraw(moved));
  EXPECT_FALSE(moved == first);
}

// The cursor stays on top of what it points at: a dialog's darkening (and
// the window under it) never covers it.
TEST_F(WindowTest, TheCursorIsDrawnAboveTheWindowAndADialog) {
  WritePicture("cursor.png", 16, 16, 0x30C030, 0xFFFFFF);
  auto* c = new CAdvGraphicMouseCursor("cursor.png", -8, -8);
  c->MouseX = 100;
  c->MouseY = 50;
  auto* dialog = new CAdvGraphicDialog("", 0, 0, CAdvGraphicDialog::OnClose::GiveBackGame, 1280);
  for (int i = 0; i < CAdvGraphicDialog::kSlideFrames; ++i) dialog->Update();
  ASSERT_GT(dialog->Fade(), 0.4f);
  Clear();
  DrawAllTasks();
  EXPECT_EQ(Dot(100, 50), 0x30C030u) << "the cursor undimmed";
  DeleteTask(dialog);
  TheDialogState = AdvDialogState{};
}

}  // namespace
