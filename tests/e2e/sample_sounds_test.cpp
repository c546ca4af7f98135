// End to end: every interface sound of the sample is heard whole. The
// program plays into SDL's disk driver, whose file the test reads, with the
// music, effects and voices muted so that only the interface sounds are
// there. A copy of the sample starts with picture buttons over the title's
// picture, a line, a text choice and another line; the test points at and
// picks a button, opens and closes the backlog, brings the top system menu
// in, points at its skip button and sends it away, points at and clicks the
// window's quick save button and answers its question, points at and picks
// a choice, and picks the close tab of the settings page the script opens
// next (a list of buttons that is not a choice group, closed after the
// pick). Each step has its stretch of the output (the file's length before
// it), in which the sounds it asks for are found by their samples (see
// audio_output.h): each of them whole, at its own level, and a pick is
// never followed by the cancel sound.
//
// Needs Xvfb, xwd and the X client libraries; without them it is skipped.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/e2e/audio_output.h"
#include "tests/e2e/e2e_harness.h"
#include "tests/e2e/sample_layout.h"
#include "tests/e2e/scenario_lines.h"

#ifndef ZORBE_PROGRAM
#error "ZORBE_PROGRAM names the program under test"
#endif

namespace {

using e2e::HeardSound;
using e2e::kButtonY;
using e2e::kQuickSaveX;
using e2e::kYesX;
using e2e::kYesY;
using e2e::Screenshot;

const char kOver[] = "over", kClick[] = "click", kCancel[] = "cancel", kOpen[] = "open", kClose[] = "close",
           kConfirm[] = "confirm", kPageOpen[] = "page open", kPageClose[] = "page close";

std::string SoundsScene() {
  return "ADVMENUON\r\n"
         "LAYERLOAD 0, \"bg\\title.png\"\r\n"
         "CLEARBUTTON\r\n"
         "ADDBUTTON 0, 480, 340, \"system\\title\\newgame.png\", \"system\\title\\newgame_over.png\"\r\n"
         "ADDBUTTON 3, 480, 580, \"system\\title\\quit.png\", \"system\\title\\quit_over.png\"\r\n"
         "GETBUTTON PICK\r\n"
         "CLEARBUTTON\r\n"
         "LAYERLOAD 0, \"bg\\park.png\"\r\n" +
         e2e::Line("Picked.") + e2e::Line("Saved.") + "SELECT ANSWER, \"Park\", \"Books\"\r\n" + e2e::Line("Chosen.") +
         "CONFIGSYSTEM\r\n" + e2e::Line("The end.");
}

// One step of the run: what it asks to be heard, and the stretch of the
// output from the file's length before it to the length before the next.
struct Step {
  std::string what;
  std::vector<std::string> sounds;
  int64_t from = 0, to = 0;
};

class SampleSounds : public e2e::SampleTest {
 protected:
  void TearDown() override {
    if (!HasFailure()) return;
    run.KeepShot("e2e_sample_sounds.xwd");
    std::error_code ignored;
    std::filesystem::copy_file(Output(), "e2e_sample_sounds.raw", std::filesystem::copy_options::overwrite_existing,
                               ignored);
    ADD_FAILURE() << "what the program said:\n" << run.Log();
  }
  std::filesystem::path Output() const { return run.Home() / "audio.raw"; }
  // Starts a step here: the previous one ends where this one starts.
  void Begin(const std::string& what, std::vector<std::string> sounds) {
    const int64_t now = e2e::OutputFrames(Output());
    if (!steps_.empty()) steps_.back().to = now;
    steps_.push_back({what, std::move(sounds), now, 0});
  }
  // Time for the sounds of a step to end (the program's frames; the
  // longest interface sound lasts 0.35 s).
  bool LetSoundsEnd() { return run.WaitFrames(45); }
  int Lit() { return e2e::Count(run.Log(), "zorbe: choice lit 0"); }
  std::vector<Step> steps_;
};

TEST_F(SampleSounds, EveryInterfaceSoundIsHeardWholeAndAPickNeverSoundsCancel) {
  const std::filesystem::path game = run.CopySampleStartingWith("sounds.txt", SoundsScene());
  ASSERT_FALSE(game.empty());
  const std::filesystem::path settings = run.Home() / "zorbe" / "sample";
  std::filesystem::create_directories(settings);
  std::ofstream(settings / "zorbe.ini") << "[TEXT]\nMESSAGESPEED=100\n[BGM]\nMUTE=1\n[SE]\nMUTE=1\n[HSE]\nMUTE=1\n"
                                           "[VOICE]\nMUTE=1\n[BGV]\nMUTE=1\n";
  run.ExtraEnv = {"SDL_AUDIODRIVER=disk", "SDL_DISKAUDIOFILE=" + Output().string()};
  if (!Started(game)) return;
  // The pointer starts in the middle of the screen, on a button: it goes
  // to where no button is first.
  run.x.Move(e2e::kLineX, e2e::kLineY);
  ASSERT_TRUE(run.UntilSettled(e2e::SampleRun::ShowsTitle, 120)) << "the buttons over the title's picture";

  // The picture buttons: the pointer on one, then a pick.
  Begin("the pointer on a picture button", {kOver});
  const int unlit = Lit();
  run.x.Move(640, 372);
  ASSERT_TRUE(run.WaitForCount("zorbe: choice lit 0", unlit + 1, 120));
  ASSERT_TRUE(LetSoundsEnd());
  Begin("a picture button picked", {kClick});
  ASSERT_TRUE(run.TapTaken(640, 372));
  ASSERT_TRUE(run.WaitFor("zorbe: message 1 ", 120));
  ASSERT_TRUE(LetSoundsEnd());

  // The backlog, opened by the wheel and closed by it at the history's end.
  run.x.Move(e2e::kLineX, e2e::kLineY);
  ASSERT_TRUE(run.WaitFrames(2));
  Begin("the backlog opens", {kOpen});
  ASSERT_TRUE(run.WheelTaken(true));
  ASSERT_TRUE(run.WaitFor("zorbe: backlog opened", 120));
  ASSERT_TRUE(run.WaitFrames(e2e::SampleRun::kSettleFrames));
  Begin("the backlog closes", {kClose});
  ASSERT_TRUE(run.WheelTaken(false));
  ASSERT_TRUE(run.WaitFor("zorbe: backlog closed", 120));
  ASSERT_TRUE(run.WaitFrames(60));

  // The top system menu: in, the pointer on its skip button, out.
  Begin("the system menu comes in", {kOpen});
  run.x.Move(640, 0);
  ASSERT_TRUE(run.WaitFor("zorbe: menu advtopmenu shown", 120));
  ASSERT_TRUE(run.WaitFrames(e2e::SampleRun::kSettleFrames));
  Begin("the pointer on the menu's skip button", {kOver});
  run.x.Move(608, 24);
  ASSERT_TRUE(LetSoundsEnd());
  Begin("the system menu goes", {kClose});
  run.x.Move(e2e::kLineX, 400);
  ASSERT_TRUE(run.WaitFrames(180));  // the menu lingers for 90 frames

  // The window's quick save button and its question.
  Begin("the pointer on the quick save button", {kOver});
  run.x.Move(kQuickSaveX, kButtonY);
  ASSERT_TRUE(run.UntilSettled(e2e::LightFrameAt(kQuickSaveX - 26, kButtonY - 15), 120));
  Begin("the quick save button clicked, its question opens", {kClick, kOpen});
  ASSERT_TRUE(run.ClickUntil(kQuickSaveX, kButtonY, e2e::LightFrameAt(kYesX - 50, kYesY - 24), 120, 5));
  ASSERT_TRUE(run.WaitFrames(e2e::SampleRun::kSettleFrames));
  Begin("the question answered", {kClick});
  ASSERT_TRUE(run.ClickUntil(
      kYesX, kYesY, [](const Screenshot& s) { return !e2e::LightFrameAt(kYesX - 50, kYesY - 24)(s); }, 120, 5));
  ASSERT_TRUE(run.WaitFrames(60));

  // The choice (a text choice has no opening sound): it opens once the
  // line is passed (the wheel that closed the backlog may have passed the
  // one before), the pointer on its first bar, then a pick.
  Begin("the choice opens", {});
  ASSERT_TRUE(run.ClickUntilLogged(e2e::kLineX, e2e::kLineY, "zorbe: message 2 ", 1, 120));
  ASSERT_TRUE(run.TapTaken(e2e::kLineX, e2e::kLineY));
  ASSERT_TRUE(run.WaitFrames(90));
  Begin("the pointer on a choice", {kOver});
  const int lit = Lit();
  run.x.Move(640, 208);
  ASSERT_TRUE(run.WaitForCount("zorbe: choice lit 0", lit + 1, 120));
  ASSERT_TRUE(LetSoundsEnd());
  Begin("a choice picked", {kClick});
  ASSERT_TRUE(run.TapTaken(640, 208));
  ASSERT_TRUE(run.WaitFor("zorbe: message 3 ", 120));
  ASSERT_TRUE(run.WaitFrames(60));

  // The settings page the script opens once the line is passed; the
  // pointer on its close tab (1190, 34), then a pick of it: the click, the
  // page's closing sound, and no cancel as its buttons go.
  Begin("the settings page opens", {kPageOpen});
  ASSERT_TRUE(run.TapTaken(e2e::kLineX, e2e::kLineY));
  ASSERT_TRUE(run.WaitFor("zorbe: page mainconfig opened", 120));
  ASSERT_TRUE(run.UntilSettled(e2e::SettingsPageShown, 120));
  Begin("the pointer on the page's close tab", {kOver});
  run.x.Move(1190, 34);
  ASSERT_TRUE(LetSoundsEnd());
  Begin("the page's close tab picked", {kClick, kPageClose});
  ASSERT_TRUE(run.ClickOnPage(1190, 34, "mainconfig", "closing"));
  ASSERT_TRUE(run.WaitFor("zorbe: message 4 ", 120));
  ASSERT_TRUE(run.WaitFrames(60));
  Begin("the end", {});
  ASSERT_EQ(run.Quit(), 0);
  steps_.back().to = e2e::OutputFrames(Output());

  std::vector<e2e::SoundPrint> prints;
  for (const char* name : {kOver, kClick, kCancel, kOpen, kClose, kConfirm})
    prints.push_back(e2e::ReadSoundPrint(game / "data/se/system" / (std::string(name) + ".wav"), name));
  prints.push_back(e2e::ReadSoundPrint(game / "data/Parts/config/open.wav", kPageOpen));
  prints.push_back(e2e::ReadSoundPrint(game / "data/Parts/config/close.wav", kPageClose));
  for (const e2e::SoundPrint& p : prints) ASSERT_FALSE(p.samples.empty()) << p.name;
  const std::vector<HeardSound> heard = e2e::FindSounds(e2e::ReadOutputLeft(Output()), prints);
  std::ostringstream all;
  for (const HeardSound& h : heard) all << "  " << h << "\n";
  SCOPED_TRACE("what the device got:\n" + all.str());

  // A sound belongs to the step in whose stretch it starts (a step's sounds
  // start at most one device buffer before the file's length that marked
  // it).
  constexpr int64_t kAhead = 4096;
  for (const Step& step : steps_) {
    std::vector<const HeardSound*> in;
    for (const HeardSound& h : heard)
      if (h.start >= step.from - kAhead && h.start < step.to - kAhead) in.push_back(&h);
    for (const std::string& sound : step.sounds) {
      const auto it = std::find_if(in.begin(), in.end(), [&](const HeardSound* h) { return h->name == sound; });
      if (it == in.end()) {
        ADD_FAILURE() << step.what << ": " << sound << ".wav not heard";
        continue;
      }
      EXPECT_TRUE((*it)->Whole()) << step.what << ": " << **it;
      in.erase(it);
    }
    for (const HeardSound* h : in) {
      EXPECT_NE(h->name, kCancel) << step.what << ": " << *h;
      EXPECT_NE(h->name, "?") << step.what << ": a sound that is none of the interface's";
      EXPECT_TRUE(h->Whole()) << step.what << ": " << *h;
    }
  }
  EXPECT_FALSE(run.Logged("File Open Error"));
}

}  // namespace
