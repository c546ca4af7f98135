// Message lines: speaker and voice, variable insertion, replace pairs, the
// backlog; and the frame-counted side: click reveal and advance, auto mode,
// skipping, the waits.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/cfile.h"
#include "engine/input.h"
#include "engine/startup.h"
#include "engine/task.h"
#include "script/adv_script.h"
#include "script/message_settings.h"
#include "tests/support/null_presentation_factory.h"
#include "tests/support/recording_dialog.h"

namespace {

// Shift-JIS marks.
const std::string kOpen = "\x81\x79";   // 【
const std::string kClose = "\x81\x7a";  // 】
const std::string kAt = "\x81\x97";     // ＠

// Installs itself as the program's file library for as long as it lives. A file exists if its full
// path is in the map; its contents can't be read, so the tests cover finding files, not loading
// them.
class Files : public CFileLibrary {
 public:
  Files() { SetCFileLibrary(this); }
  ~Files() override { SetCFileLibrary(nullptr); }
  int64_t GetSizeByName(const char* path) override { return present.count(path) ? 4 : -1; }
  int OpenByName(const char*) override { return 0; }
  int64_t SizeOfOpen(int) override { return -1; }
  long long Read(void*, size_t, int) override { return -1; }
  void Close(int) override {}
  std::map<std::string, int> present;
};

class Window : public NullMessageWindow {
 public:
  Window() : NullMessageWindow(4100) {}
  void Open() override { ++opens; }
  void Close() override { ++closes; }
  // An empty window never counts as complete, whatever the flag says.
  bool IsMessageComplete() override { return !text.empty() && complete; }
  // A new text starts out not fully shown. Emptying the window is not recorded as a shown line, so
  // the list holds just the messages.
  void SetMessage(int32_t c, const std::string& t) override {
    colour = c;
    text = t;
    complete = false;
    if (!t.empty()) shown.push_back(t);
  }
  void RevealAll() override {
    complete = true;
    ++reveals;
  }
  void SetSpeakerName(const std::string& n) override { speaker = n; }
  // An image takes the place of the written name, so the name is cleared.
  void SetNamePlateImage(const std::string& f) override {
    speaker.clear();
    plate = f;
  }
  void SetFaceSprite(const std::string& f) override { face = f; }

  int opens = 0, closes = 0, reveals = 0;
  int32_t colour = 0;
  bool complete = false;
  std::string text, speaker, plate, face;
  std::vector<std::string> shown;
};

class Backlog : public AdvBacklog {
 public:
  Backlog() : AdvBacklog(300) {}
  // Entries read name|text|voice, and a part that is missing leaves its place empty. AddText uses
  // the same shape, so both kinds compare alike.
  void AddMessage(int32_t, const std::string& n, const std::string& t, const std::string& v) override {
    entries.push_back(n + "|" + t + "|" + v);
  }
  void AddText(int32_t, const std::string& t) override { entries.push_back("|" + t + "|"); }
  void Clear() override {}
  void Open() override { ++opened; }
  std::vector<std::string> entries;
  int opened = 0;
};

class Factory : public NullPresentationFactory {
 public:
  // The factory keeps plain pointers so the tests can look into the window and the backlog. They
  // become stale when the task system frees those objects.
  AdvBacklog* CreateBacklog() override { return backlog = new Backlog; }
  AdvMessageWindow* CreateMessageWindow() override { return window = new Window; }
  Task* CreateTransition(const TransitionSetup& setup) override {
    // Transitions are recorded as frames, range, "keep" if they stay at their end, and the rule
    // file.
    const bool keep = setup.End == TransitionSetup::AtEnd::Keep;
    transitions.push_back(std::to_string(setup.Frames) + " " + std::to_string(setup.Range) + (keep ? " keep " : " ") +
                          setup.RuleFile);
    auto* t = new KeyTask;
    // The key lets the tests find the transition among the tasks, or see that it is gone.
    t->Key = kTransitionTaskKey;
    return t;
  }
  struct KeyTask : Task {
    KeyTask() : Task(3170) {}
  };
  std::vector<std::string> transitions;
  Window* window = nullptr;
  Backlog* backlog = nullptr;
};

class Host : public ScriptHost {
 public:
  CInput* Input() override { return &input; }
  void PlayVoice(const std::string& file, int volume) override {
    played.push_back(file);
    volumes.push_back(volume);
    // A voice plays on until it is stopped or a test clears the flag, so no test depends on real
    // time.
    playing = true;
  }
  void StopVoice() override { playing = false; }
  bool IsVoicePlaying() override { return playing; }
  void PollInput() override { input.PrevButtons = input.Buttons; }
  CInput input;
  std::vector<std::string> played;
  std::vector<int> volumes;
  bool playing = false;
};

class MessageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The data path is a global, so it is kept here and put back in TearDown for the tests that
    // follow.
    savedData_ = DataPath;
    DataPath = "data\\";
    InitTaskSystem();
    SetMessageSettingsOverride(&settings);
    block = std::make_unique<GameStateBlock>();
    std::memset(block.get(), 0, sizeof(GameStateBlock));
    script = std::make_unique<CAdvScript>(block.get(), &host, &factory);
  }
  void TearDown() override {
    // The script goes before the task system, and the settings override is lifted last, so neither
    // can read settings that are no longer in place.
    script.reset();
    ShutdownTaskSystem();
    SetMessageSettingsOverride(nullptr);
    DataPath = savedData_;
  }
  void Load(const std::string& text) { script->SetScenarioText(text); }
  Window& W() { return *factory.window; }
  // One frame: the script runs, then the poll (this frame's presses become
  // the previous ones).
  void Frame() {
    script->StepScript();
    host.input.PrevButtons = host.input.Buttons;
  }
  void Press(int bit) {
    // Clearing the previous state makes this a new press even if the button was already down.
    host.input.PrevButtons &= ~bit;
    host.input.Buttons |= bit;
  }
  void Release(int bit) { host.input.Buttons &= ~bit; }
  // A full click takes two frames, down and up. On a line still being written out it just reveals
  // the rest, which is why tests that want the next line click twice.
  void Click() {
    Press(INPUT_DECIDE);
    Frame();
    Release(INPUT_DECIDE);
    Frame();
  }

  MessageSettings settings;
  zorbe_test::RecordingDialogSink dialogs;
  Files files;
  Host host;
  Factory factory;
  std::unique_ptr<GameStateBlock> block;
  std::unique_ptr<CAdvScript> script;

 private:
  std::string savedData_;
};

// ---- The message table ----

TEST_F(MessageTest, SpeakerLineSplitsNameAndVoice) {
  // Files are looked up with the data path in front, while the player and the backlog get the name
  // without it.
  files.present["data\\voice\\v01.ogg"] = 1;
  Load(kOpen + "Ann, v 01" + kClose + "\r\nHello\r\nthere\r\n\r\n");
  Frame();
  EXPECT_EQ(W().speaker, "Ann");
  EXPECT_EQ(W().text, "Hello\nthere");
  EXPECT_EQ(host.played, std::vector<std::string>{"voice\\v01.ogg"}) << "blanks leave the voice name";
  EXPECT_EQ(script->LastVoice, "voice\\v01.ogg");
  EXPECT_EQ(host.volumes, std::vector<int>{255}) << "no character's keyword: full volume";
  EXPECT_TRUE(script->AutoAdvanceNow);
  ASSERT_EQ(factory.backlog->entries.size(), 1u);
  EXPECT_EQ(factory.backlog->entries[0], "Ann|Hello\nthere|voice\\v01.ogg");
}

TEST_F(MessageTest, ALinesVoiceHasItsCharactersVolume) {
  files.present["data\\voice\\v01.ogg"] = 1;
  // The keyword matches the beginning of the voice name v01. Half of 255 is 127.5, which is
  // rounded up to 128.
  script->VoiceCharacters[4] = {"v0", 50.0f};
  Load(kOpen + "Ann,v01" + kClose + "\r\nHello\r\n\r\n");
  Frame();
  EXPECT_EQ(host.volumes, std::vector<int>{128});  // half of 255
}

TEST_F(MessageTest, MissingVoiceStaysSilentAndLineWithoutSpeakerIsAllMessage) {
  Load(kOpen + "Ann,gone" + kClose + "\r\nHi\r\n\r\nA = 1\r\n" + "\x82\xa0" + kAt + "x\r\n\r\n");
  Frame();
  EXPECT_TRUE(host.played.empty());
  EXPECT_EQ(script->LastVoice, "");
  EXPECT_EQ(factory.backlog->entries.back(), "Ann|Hi|");
  // The first click completes the line, the second moves on through the assignment to the next
  // message. That one has no speaker line, so name and voice must be empty again.
  Click();
  Click();
  EXPECT_EQ(W().text, "\x82\xa0x") << "the ＠ is removed";
  EXPECT_EQ(W().speaker, "");
  EXPECT_EQ(factory.backlog->entries.back(), "|\x82\xa0x|");
}

// A line's voice is looked up as the sound lookup finds files: its second
// form (".opus") and the network cache count; the player gets the line's own
// relative name.
TEST_F(MessageTest, VoiceIsFoundThroughTheSoundLookup) {
  const std::string savedCache = NetworkCachePath;
  NetworkCachePath = "cache\\";
  files.present["data\\voice\\v02.opus"] = 1;
  files.present["cache\\data\\voice\\v03.ogg"] = 1;
  Load(kOpen + "Ann,v02" + kClose + "\r\nOne\r\n\r\n" + kOpen + "Ann,v03" + kClose + "\r\nTwo\r\n\r\n");
  Frame();
  Click();
  Click();
  // Put back before the checks: a failing ASSERT leaves the test at once and would otherwise keep
  // the cache path set for later tests.
  NetworkCachePath = savedCache;
  // Both names end in .ogg as the line implies, although the first file exists as .opus and the
  // second just in the cache.
  EXPECT_EQ(host.played, (std::vector<std::string>{"voice\\v02.ogg", "voice\\v03.ogg"}));
  EXPECT_EQ(script->LastVoice, "voice\\v03.ogg");
  ASSERT_GE(factory.backlog->entries.size(), 2u);
  EXPECT_EQ(factory.backlog->entries[0], "Ann|One|voice\\v02.ogg");
}

TEST_F(MessageTest, BracketedVariableShowsItsIntegerPart) {
  // The value 12.7 is cut to 12, not rounded to 13. Names ignore case, so [x] shows the same
  // variable as [X].
  Load("X = 12.7\r\n\x82\xa0[X] [Y] [x]\r\n\r\n");
  Frame();
  EXPECT_EQ(W().text,
            "\x82\xa0"
            "12 0 12");
  SymbolError error = SymbolError::None;
  EXPECT_NE(script->Symbols().Find("Y", kSymbolMustExist, &error), nullptr) << "Y is created";
}

TEST_F(MessageTest, ReplacePairsApplyInRecordOrderAndLaterOnesCanBeRemoved) {
  // Pairs work on the result of those before them: AB becomes C, and the second pair turns that C
  // into D. In the other order the text would stay at C.
  Load(
      "SETREPLACETEXT \"AB\", \"C\"\r\nSETREPLACETEXT \"C\", \"D\"\r\nSETREPLACETEXT \"Q\", \"R\"\r\n"
      "\x82\xa0"
      "AB Q\r\n\r\nREMOVEREPLACETEXT \"Q\"\r\n\x82\xa0"
      "AB Q\r\n\r\n");
  Frame();
  EXPECT_EQ(W().text,
            "\x82\xa0"
            "D R");
  Click();
  Click();
  EXPECT_EQ(W().text,
            "\x82\xa0"
            "D Q")
      << "the third pair is found and removed";
}

TEST_F(MessageTest, SubstitutionThatLengthensTheTextIsCut) {
  // Replacing 3000 letters by 60 each would give 180000 characters, far beyond the limit, so the
  // cut must come while the text grows.
  Load("SETREPLACETEXT \"A\", \"" + std::string(60, 'B') + "\"\r\n\x82\xa0" + std::string(3000, 'A') + "\r\n\r\n");
  Frame();
  EXPECT_EQ(W().text.size(), CAdvScript::kTokenTextMax) << "cut to the token text";
  EXPECT_LE(std::strlen(script->TokenText), CAdvScript::kTokenTextMax);
}

TEST_F(MessageTest, SystemReplaceListAndSpeakerColour) {
  script->TextReplaceList.emplace_back("cat", "dog");
  // The plate supplies the image and the text colour to the window, while the backlog gets
  // LogName, here "Annie", in place of the spoken name.
  CAdvScript::NamePlate ann;
  ann.Name = "Ann";
  ann.File = "ann_plate.png";
  ann.Colour = 0x123456;
  ann.LogName = "Annie";
  script->NamePlates.push_back(ann);
  Load(kOpen + "Ann" + kClose + "\r\na cat\r\n\r\n");
  Frame();
  EXPECT_EQ(W().text, "a dog");
  EXPECT_EQ(W().colour, 0x123456);
  EXPECT_EQ(W().plate, "ann_plate.png");
  EXPECT_EQ(factory.backlog->entries.back(), "Annie|a dog|");
}

// ---- The frame-counted table ----

TEST_F(MessageTest, ClickRevealsThenAdvances) {
  Load("\x82\xa0one\r\n\r\n\x82\xa0two\r\n\r\n");
  Frame();
  EXPECT_EQ(W().text, "\x82\xa0one");
  Frame();
  EXPECT_EQ(W().reveals, 0);
  Press(INPUT_DECIDE);
  Frame();
  EXPECT_EQ(W().reveals, 1) << "the first click reveals the rest";
  EXPECT_EQ(W().text, "\x82\xa0one");
  // The button has to come up in between: a button held down is not a second click.
  Release(INPUT_DECIDE);
  Frame();
  Press(INPUT_DECIDE);
  Frame();
  EXPECT_EQ(W().text, "\x82\xa0two") << "the second one advances";
}

TEST_F(MessageTest, AutoModeWaitsAfterTheLineIsComplete) {
  // The expected counts fit a wait of four calls for each point of speed below 100: 30 points make
  // 120 calls and 100 points make 400, and the next call then answers yes. At 100 the first call
  // does.
  const struct {
    int speed;
    int calls;
  } cases[] = {{70, 121}, {100, 1}, {0, 401}};
  for (const auto& c : cases) {
    settings.AutoSpeed = c.speed;
    Load("\x82\xa0one\r\n\r\n");
    Frame();
    // The fake window does not finish a line by itself, and the automatic wait starts only on a
    // complete one.
    W().complete = true;
    script->AutoMode = true;
    script->AutoFrames = 0;
    // Starts at 1 because the call that answers yes ends the loop without being counted in it.
    int calls = 1;
    while (!script->IsAdvanceRequested() && calls < 1000) ++calls;
    EXPECT_EQ(calls, c.calls) << c.speed;
  }
}

TEST_F(MessageTest, VoicedLineInAutoModeMovesOnWhenTheVoiceEnds) {
  files.present["data\\voice\\v.ogg"] = 1;
  Load(kOpen + "A,v" + kClose + "\r\nx\r\n\r\n");
  Frame();
  W().complete = true;
  script->AutoMode = true;
  EXPECT_FALSE(script->IsAdvanceRequested()) << "the voice plays";
  // When the voice ends the very next call moves on, without the countdown of the test above.
  host.playing = false;
  EXPECT_TRUE(script->IsAdvanceRequested());
}

TEST_F(MessageTest, SkipStopsAtTheFirstUnreadLine) {
  const std::string read = "\x82\xa0one\r\n\r\n\x82\xa0two\r\n\r\n";
  // The long comment line keeps the third message far from the part marked as read. The first two
  // take 18 bytes, while the marks set below cover 24 positions; "three" starts past 400.
  const std::string text = read + "#" + std::string(400, '-') +
                           "\r\n\x82\xa0three\r\n\r\n\x82\xa0"
                           "four\r\n\r\n";
  Load(text);
  for (size_t i = 0; i <= read.size() / 8; ++i) script->ReadMarks[i] = 0xFF;
  Press(INPUT_SKIP);
  for (int i = 0; i < 10; ++i) Frame();
  ASSERT_GE(W().shown.size(), 3u);
  // The first unread line is still shown; the skip stops on it, not before it.
  EXPECT_EQ(W().shown.back(), "\x82\xa0three") << "four is never reached";
  EXPECT_EQ(W().shown.size(), 3u);

  settings.SkipMode = true;  // skipping may pass unread text
  for (int i = 0; i < 3; ++i) Frame();
  EXPECT_EQ(W().shown.back(),
            "\x82\xa0"
            "four");
}

TEST_F(MessageTest, HoldingDecideOverReadTextStartsSkipping) {
  Load("\x82\xa0one\r\n\r\n");
  script->AlreadyRead = true;
  // Setting both states means the button is held and not newly pressed, so it does not count as a
  // click.
  host.input.Buttons = host.input.PrevButtons = INPUT_DECIDE;
  // The hold is counted in calls of IsSkipping, not in frames: 180 calls say no and the next says
  // yes.
  for (int i = 0; i < 180; ++i) ASSERT_FALSE(script->IsSkipping()) << i;
  EXPECT_TRUE(script->IsSkipping());
  host.input.Buttons = 0;
  EXPECT_FALSE(script->IsSkipping()) << "releasing stops it";
  script->AlreadyRead = false;
  host.input.Buttons = host.input.PrevButtons = INPUT_DECIDE;
  for (int i = 0; i < 200; ++i) EXPECT_FALSE(script->IsSkipping()) << "unread text";
}

TEST_F(MessageTest, WaitsCountFrames) {
  // WAIT 5 lets the next statement run within the fifth frame, not after it. WAITMS 100 makes 6
  // frames, as at 60 frames a second; 14 ms is less than one frame and, like WAIT 0, still ends in
  // frame 1.
  const struct {
    const char* wait;
    int frame;  // the frame in which the next statement runs
  } cases[] = {{"WAIT 5", 5}, {"WAIT 1", 1}, {"WAIT 0", 1}, {"WAITMS 100", 6}, {"WAITMS 14", 1}, {"KWAIT 3", 3}};
  for (const auto& c : cases) {
    Load(std::string(c.wait) + "\r\nDONE = 1\r\n");
    // DONE goes back to 0 so that the value from the row before cannot end the loop at once.
    script->SetVariable("DONE", 0);
    int frame = 0;
    while (script->GetVariable("DONE") == 0 && frame < 50) {
      ++frame;
      Frame();
    }
    EXPECT_EQ(frame, c.frame) << c.wait;
  }
}

TEST_F(MessageTest, KWaitEndsOnCancelAndKeyWaitOnAClick) {
  Load("KWAIT 100\r\nA = 1\r\nKEYWAIT\r\nB = 1\r\n");
  for (int i = 0; i < 3; ++i) Frame();
  EXPECT_EQ(script->GetVariable("A"), 0);
  Press(INPUT_CANCEL);
  Frame();
  Release(INPUT_CANCEL);
  // The same frame that ends KWAIT runs the assignment and goes on to KEYWAIT. The cancel press
  // must not end that wait as well, so B is still 0 below.
  EXPECT_EQ(script->GetVariable("A"), 1);
  host.input.Wheel = -1;  // the wheel is no key
  Frame();
  host.input.Wheel = 0;
  EXPECT_EQ(script->GetVariable("B"), 0);
  Press(INPUT_DECIDE);
  Frame();
  EXPECT_EQ(script->GetVariable("B"), 1);
}

// The P key confirms as decide does: it ends KEYWAIT.
TEST_F(MessageTest, KeyWaitEndsOnThePKey) {
  Load("KEYWAIT\r\nA = 1\r\n");
  Frame();
  Frame();
  EXPECT_EQ(script->GetVariable("A"), 0);
  Press(INPUT_PKEY);
  Frame();
  EXPECT_EQ(script->GetVariable("A"), 1);
}

TEST_F(MessageTest, WindowStatements) {
  // A number stands where WINDOWLOAD expects a file name, so the statement is reported. The two
  // before it still do their work, in the same frame.
  Load("WINDOWOPEN\r\nWINDOWCLOSE\r\nWINDOWLOAD 3\r\n");
  Frame();
  EXPECT_EQ(W().opens, 1);
  EXPECT_EQ(W().closes, 1);
  EXPECT_FALSE(dialogs.boxes().empty()) << "WINDOWLOAD without a name";
}

TEST_F(MessageTest, TransitionIsHeldUntilTheNextOneOrTheReset) {
  Load("TRANSITION \"rule.png\", 90, 64\r\nTRANSITION\r\nTRANSITION \"\"\r\n");
  Frame();
  // An empty string is enough to make a transition, with 120 frames and a range of 255 where
  // numbers are left out. The bare statement between them makes none.
  EXPECT_EQ(factory.transitions, (std::vector<std::string>{"90 64 keep rule.png", "120 255 keep "}))
      << "without a string nothing is made";
  EXPECT_EQ(CountTasks(), 3) << "the window, the backlog and only the last transition";
  EXPECT_NE(script->HeldTransition, nullptr);
  // Resetting the run removes the held transition both from the script and from the task list.
  script->ResetRunState();
  EXPECT_EQ(script->HeldTransition, nullptr);
  EXPECT_FALSE(FindTaskByKey(kTransitionTaskKey));
}

TEST_F(MessageTest, InstantSkipRemovesTheHeldTransition) {
  Load("TRANSITION \"\", 60\r\nTRANSITION \"\", 60\r\n");
  Frame();  // both run in one frame; the second replaces the first
  ASSERT_EQ(factory.transitions.size(), 2u);
  Load("TRANSITION \"\", 60\r\n");
  // These are set after the first two transitions were made, so there is one on screen to remove.
  // With skipping at speed 100 the new statement clears it and makes no other.
  settings.SkipSpeed = 100;
  settings.SkipMode = true;
  script->SkipMode = true;
  Frame();
  EXPECT_EQ(factory.transitions.size(), 2u) << "no new one";
  EXPECT_EQ(script->HeldTransition, nullptr);
  EXPECT_FALSE(FindTaskByKey(kTransitionTaskKey));
}

}  // namespace
