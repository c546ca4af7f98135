// The backlog window: the 2,000-line history with its original positions,
// scrolling by wheel, keys and knob, voice replay through the voice player,
// opening and closing; the button and slider geometry it stands on; the
// program's factory making it.
#include "screens/backlog_window.h"

#include <gtest/gtest.h>

#include <cstring>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "adv/button_widget.h"
#include "engine/input.h"
#include "engine/task.h"
#include "tests/media_objects/media_fixture.h"

namespace {

using zorbe_test::MediaTest;

// Records what the window asks of the program.
struct Calls {
  std::vector<std::string> voices;
  std::vector<std::string> sounds;
  int stops = 0;
  bool paused = false;
  bool windowOpen = false;  // the message window's state when the backlog opens
  int suspends = 0, restores = 0;
};

class FakeBacklogServices : public BacklogServices {
 public:
  FakeBacklogServices(Calls& calls, CInput& input) : calls_(calls), input_(input) {}
  CInput* Input() override { return &input_; }
  void SetSystemPause(bool on) override { calls_.paused = on; }
  void PlayVoice(const std::string& file) override { calls_.voices.push_back(file); }
  void StopVoice() override { ++calls_.stops; }
  void PlaySound(const std::string& file) override { calls_.sounds.push_back(file); }
  bool SuspendMessageWindow() override {
    ++calls_.suspends;
    return calls_.windowOpen;
  }
  void ResumeMessageWindow() override { ++calls_.restores; }

 private:
  Calls& calls_;
  CInput& input_;
};

class BacklogTest : public MediaTest {
 protected:
  void SetUp() override {
    MediaTest::SetUp();
    InitTaskSystem();
    SetGameScreenSize(640, 480);
  }
  void TearDown() override {
    ShutdownTaskSystem();
    MediaTest::TearDown();
  }
  CBacklogWindow* Make(const std::string& layout = "") {
    return new CBacklogWindow(layout, std::make_unique<FakeBacklogServices>(calls, input));
  }
  // One frame with this frame's buttons (previous frame's released).
  void Frame(CBacklogWindow* w, int buttons = 0, float wheel = 0) {
    input.PrevButtons = input.Buttons;
    input.Buttons = buttons;
    input.Wheel = wheel;
    w->Update();
    w->Draw();
  }
  void Settle(CBacklogWindow* w) {
    for (int i = 0; i < CBacklogWindow::kSlideFrames; ++i) Frame(w);
  }

  Calls calls;
  CInput input;
};

TEST_F(BacklogTest, KeepsTwoThousandLinesWithTheirOriginalPositions) {
  CBacklogWindow* w = Make();
  const int32_t step = w->FontSize() + static_cast<int>(w->FontSize() * 0.6f + 2) + 16;
  for (int i = 0; i < 2001; ++i) w->AddText(0xFFFFFF, "line");
  ASSERT_EQ(w->Entries().size(), 2000u);
  // The first line went; the second keeps the y it was given.
  EXPECT_EQ(w->Entries().front().Y, CBacklogWindow::kTopMargin + step);
  EXPECT_EQ(w->Entries().back().Y, CBacklogWindow::kTopMargin + 2000 * step);
  EXPECT_EQ(w->ContentHeight(), CBacklogWindow::kTopMargin + 2001 * step);
  // The history shows its end.
  EXPECT_EQ(w->Scroll().Scroll, static_cast<float>(w->Scroll().MaxScroll()));
  w->Clear();
  EXPECT_TRUE(w->Entries().empty());
  EXPECT_EQ(w->ContentHeight(), CBacklogWindow::kTopMargin);
}

TEST_F(BacklogTest, MessageKeepsNameVoiceAndColour) {
  CBacklogWindow* w = Make();
  w->AddMessage(0x00FF00, "name", "text", "voice\\a001.ogg");
  w->AddText(0x0000FF, "plain");
  ASSERT_EQ(w->Entries().size(), 2u);
  EXPECT_EQ(w->Entries()[0].Name, "name");
  EXPECT_EQ(w->Entries()[0].Voice, "voice\\a001.ogg");
  EXPECT_EQ(w->Entries()[0].Colour, 0x00FF00);
  EXPECT_EQ(w->Entries()[1].Name, "");
  EXPECT_EQ(w->Entries()[1].Voice, "");
  EXPECT_EQ(w->Entries()[1].Y - w->Entries()[0].Y, w->FontSize() + static_cast<int>(w->FontSize() * 0.6f + 2) + 16);
}

TEST_F(BacklogTest, SuspendsTheMessageWindowAndGivesItBackOnlyWhenItWasOpen) {
  CBacklogWindow* w = Make();
  for (bool open : {true, false}) {
    calls.windowOpen = open;
    calls.suspends = calls.restores = 0;
    w->Open();
    EXPECT_EQ(calls.suspends, 1);
    Settle(w);
    w->Close();
    EXPECT_EQ(calls.restores, open ? 1 : 0) << "a window the player had hidden stays hidden";
    Settle(w);
  }
}

TEST_F(BacklogTest, OpensWithPauseSlidesInAndClosesByCancelOrBack) {
  CBacklogWindow* w = Make();
  EXPECT_FALSE(w->IsVisible());
  w->Open();
  EXPECT_TRUE(w->IsVisible());
  EXPECT_TRUE(calls.paused);
  Frame(w);
  EXPECT_GT(w->WindowX(), 0);
  Settle(w);
  EXPECT_EQ(w->WindowX(), 0);
  EXPECT_FLOAT_EQ(w->Dim(), 0.7f);
  EXPECT_FLOAT_EQ(w->Alpha(), 1.0f);
  // Esc / right click.
  Frame(w, CBacklogWindow::kCancelBit);
  EXPECT_TRUE(w->IsClosing());
  EXPECT_FALSE(calls.paused);  // the scenario runs while it slides out
  for (int i = 0; i < 29; ++i) Frame(w);
  EXPECT_TRUE(w->IsVisible());
  Frame(w);
  EXPECT_FALSE(w->IsVisible());
  EXPECT_EQ(calls.stops, 1);

  // The back button (a 1 x 1 box without a picture at 0, 0 here: clicked
  // strictly inside is impossible, so give it a picture).
  WritePicture("back.png", 40, 20, 0xFF0000, 0xFF0000);
  WriteBytes("layout.xml", "<backlogwindow><back x=\"100\" y=\"400\" file=\"back.png\"/></backlogwindow>");
  CBacklogWindow* b = Make(DataPath + "layout.xml");
  b->Open();
  Settle(b);
  input.MouseX = 110;
  input.MouseY = 410;
  Frame(b, INPUT_DECIDE);
  EXPECT_TRUE(b->IsClosing());
}

// Every way out that needs no button of the layout: cancel (Escape, right
// click), Backspace, and the wheel turned down at the end of the history
// (not before it).
TEST_F(BacklogTest, ClosesWithoutABackButton) {
  struct Way {
    const char* name;
    int buttons;
    int key;
    float wheel;
    bool scrolledUp;  // the history is not at its end
    bool closes;
  };
  const Way ways[] = {
      {"cancel", CBacklogWindow::kCancelBit, 0, 0, false, true},
      {"Backspace", 0, KeyCode::Backspace, 0, false, true},
      {"wheel down at the end", 0, 0, -1.0f, false, true},
      {"wheel down before the end", 0, 0, -1.0f, true, false},
      {"wheel up", 0, 0, 1.0f, false, false},
  };
  for (const Way& way : ways) {
    SCOPED_TRACE(way.name);
    CBacklogWindow* w = Make();
    for (int i = 0; i < 100; ++i) w->AddText(0xFFFFFF, "line");
    w->Open();
    Settle(w);
    if (way.scrolledUp) Frame(w, INPUT_UP);
    if (way.key) input.Keys[way.key] = 1;
    Frame(w, way.buttons, way.wheel);
    std::memset(input.Keys, 0, sizeof input.Keys);
    std::memset(input.PrevKeys, 0, sizeof input.PrevKeys);
    EXPECT_EQ(w->IsClosing(), way.closes);
  }
}

// Without a layout the names stand in a column of their own and the text
// beside them, not over them; a layout's message x is taken as it is.
TEST_F(BacklogTest, TheDefaultLayoutPutsTheTextBesideTheNames) {
  CBacklogWindow* plain = Make();
  EXPECT_GE(plain->MessageX(), plain->FontSize() * 6) << "room for six full-width characters";
  WriteBytes("layout.xml", "<backlogwindow><font x=\"100\" messagex=\"0\"/></backlogwindow>");
  CBacklogWindow* laidOut = Make(DataPath + "layout.xml");
  EXPECT_EQ(laidOut->MessageX(), 0);
}

TEST_F(BacklogTest, ScrollsByWheelKeysAndKnob) {
  CBacklogWindow* w = Make();
  for (int i = 0; i < 100; ++i) w->AddText(0xFFFFFF, "line");
  w->Open();
  Settle(w);
  const float end = w->Scroll().Scroll;
  ASSERT_GT(end, 0);
  const float step = static_cast<float>(w->ScrollStep());
  Frame(w, 0, 1.0f);  // wheel up
  EXPECT_FLOAT_EQ(w->Scroll().Scroll, end - step);
  Frame(w, INPUT_UP);
  EXPECT_FLOAT_EQ(w->Scroll().Scroll, end - 2 * step);
  Frame(w, INPUT_DOWN);
  Frame(w, 0, -1.0f);  // back to the end
  EXPECT_FLOAT_EQ(w->Scroll().Scroll, end);
  EXPECT_FALSE(w->IsClosing());
  // Drag the knob to the top of the track.
  const ButtonBox track = w->TrackBox();
  input.MouseX = static_cast<int>(track.X) + 2;
  input.MouseY = 0;
  input.MouseButtons = 1;
  Frame(w, INPUT_DECIDE);
  EXPECT_FLOAT_EQ(w->Scroll().Scroll, 0.0f);
  input.MouseY = 480;
  Frame(w, INPUT_DECIDE);  // held to the bottom of the track
  EXPECT_FLOAT_EQ(w->Scroll().Scroll, end);
}

TEST_F(BacklogTest, VoiceButtonReplaysThroughTheVoicePlayerWithTheClickOnDecideOnly) {
  WritePicture("voice.png", 20, 20, 0x00FF00, 0x00FF00);
  WriteBytes("layout.xml",
             "<sound><system><click file=\"se\\click.ogg\"/></system></sound>"
             "<backlogwindow><font x=\"100\"/><button><voiceswitch normal=\"voice.png\"/></button></backlogwindow>");
  CBacklogWindow* w = Make(DataPath + "layout.xml");
  w->AddMessage(0xFFFFFF, "name", "text", "voice\\a001.ogg");
  w->AddText(0xFFFFFF, "silent");
  w->Open();
  Settle(w);
  const int y = w->Entries()[0].Y - static_cast<int>(w->Scroll().Scroll);
  const ButtonBox b = w->VoiceButtonBox(y);
  EXPECT_EQ(b.X, 100 - 20 - 8);
  input.MouseX = static_cast<int>(b.X) + 10;
  input.MouseY = y + 10;
  Frame(w, INPUT_PKEY);  // not the decide bit
  EXPECT_TRUE(calls.voices.empty());
  calls.sounds.clear();  // the open sound
  Frame(w, INPUT_DECIDE);
  ASSERT_EQ(calls.voices.size(), 1u);
  EXPECT_EQ(calls.voices[0], "voice\\a001.ogg");
  EXPECT_EQ(calls.sounds, std::vector<std::string>{"se\\click.ogg"}) << "with the system click";
  // The silent line has no button.
  input.MouseY = w->Entries()[1].Y - static_cast<int>(w->Scroll().Scroll) + 10;
  Frame(w);
  Frame(w, INPUT_DECIDE);
  EXPECT_EQ(calls.voices.size(), 1u);
}

TEST(ButtonWidget, HitTestTable) {
  const struct {
    ButtonBox box;
    float scroll;
    int mx, my;
    bool hit;
  } cases[] = {
      {{0, 0, 100, 40, 0, false, true, false}, 0, 1, 1, true},
      {{0, 0, 100, 40, 0, false, true, false}, 0, 0, 0, false},  // edges do not hit
      {{0, 0, 100, 40, 8, false, true, false}, 0, 8, 20, false},
      {{0, 0, 100, 40, 8, false, true, false}, 0, 9, 31, true},
      {{0, 0, 100, 40, 8, false, true, false}, 0, 92, 20, false},
      {{50, 20, 100, 40, 0, true, true, false}, 0, 1, 1, true},       // centred
      {{0, 0, 100, 40, 0, false, false, false}, 0, 50, 20, false},    // not selectable
      {{0, 100, 100, 40, 0, false, true, false}, 100, 50, 20, true},  // scrolled
      {{0, 100, 100, 40, 0, false, true, true}, 100, 50, 20, false},  // fixed ignores the scroll
  };
  for (const auto& c : cases) EXPECT_EQ(ButtonHitTest(c.box, 0, 0, c.scroll, c.mx, c.my), c.hit) << c.mx << "," << c.my;
}

TEST(ButtonWidget, SliderAndScrollBarNeverDivideByZero) {
  EXPECT_EQ(SliderReportedValue(1, 100), 0);
  EXPECT_EQ(SliderReportedValue(98, 100), 100);
  EXPECT_EQ(SliderReportedValue(50, 100), 50);
  EXPECT_EQ(SliderValueFromDrag(60, 0, 10, 120, 100), 50);
  EXPECT_EQ(SliderValueFromDrag(500, 0, 10, 120, 100), 100);
  EXPECT_EQ(SliderValueFromDrag(60, 0, 60, 120, 100), 0);  // empty bar
  EXPECT_EQ(SliderValueFromDrag(60, 0, 10, 120, 0), 0);    // maximum 0
  ScrollBar bar{1000, 200, 100, 50, 400};
  EXPECT_EQ(bar.KnobOffset(), 50);  // track - 2 x cap = 0
  bar.DragKnobTo(70);
  EXPECT_FALSE(std::isnan(bar.Scroll));
  ScrollBar small{100, 200, 100, 10, 0};  // content shorter than the view
  EXPECT_EQ(small.KnobOffset(), 10);
  small.DragKnobTo(90);
  EXPECT_EQ(small.Scroll, 0.0f);
}

TEST_F(BacklogTest, ReadsTheSampleLayout) {
  DataPath = std::string(ZORBE_SOURCE_DIR) + "/sample/data/";
  CBacklogWindow* w = Make(DataPath + "system.xml");
  EXPECT_EQ(w->FontX(), 160);
  EXPECT_EQ(w->FontSize(), 22);
  EXPECT_EQ(w->Scroll().Track, 600);
  EXPECT_EQ(w->Scroll().Cap, 20);
  EXPECT_EQ(w->VoiceButtonBox(0).Width, 24);
  EXPECT_EQ(w->BackButtonBox().Width, 120);
}

}  // namespace
