// The system menu from a fixture layout: reading the layout, the slide
// (the reversal example, a slide time of 0), the hint effect's frames, the
// mouse area's edges, the click table with DIALOGCHECK on and off, the
// confirmations answered by role, the system-menu dialog, the sliders, and
// the program's factory building both menus for the interpreter.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "adv/system_menu.h"
#include "adv/yes_no_dialog.h"
#include "engine/default_settings.h"
#include "engine/draw_key.h"
#include "engine/frame_damage.h"
#include "engine/global_config.h"
#include "engine/startup.h"
#include "engine/task.h"
#include "script/adv_script.h"
#include "tests/support/doc_blocks.h"
#include "tests/support/null_presentation_factory.h"
#include "tests/support/recording_message_sink.h"
#include "tests/support/temp_dir.h"

namespace {

// Every button at (40 × id, 0); tips under save and (ignored) title.
std::string Buttons(const std::string& extra = "") {
  // Builds a <button> element that gives each button its own place, so a test can aim at one by
  // id. The two arrays below run in parallel: names[i] belongs to ids[i], and a name added to one
  // needs its id at the same index in the other. The extra argument is put in just before the
  // closing tag.
  std::string b = "<button>";
  const char* names[] = {"save",  "load",     "quicksave",    "quickload",   "config",
                         "title", "quit",     "soundvolume",  "alphavolume", "automode",
                         "skip",  "backlog",  "dramaticmode", "windowmode",  "systemmenu",
                         "color", "calendar", "voicerepeat",  "voicekeep",   "back"};
  // The gaps in the ids are deliberate: 9 and 11 are the sliders that belong to buttons 8 and 10,
  // 17 is the emergency button appended after the loop, and 21 stays unused, which the reading
  // test checks.
  const int ids[] = {1, 2, 3, 4, 5, 6, 7, 8, 10, 12, 13, 14, 15, 16, 18, 19, 20, 22, 23, 24};
  for (size_t i = 0; i < std::size(ids); ++i) {
    const std::string name = names[i];
    // With x = 40 × id and the 30 x 30 size set in Make, neighbours never touch: button 1 covers
    // 40 to 70 and button 2 starts at 80. The empty picture names mean the size can't come from a
    // picture.
    b += "<" + name + " x=\"" + std::to_string(40 * ids[i]) + "\" y=\"0\" normal=\"\" over=\"\"";
    if (name == "save" || name == "title") {
      // Title gets the same tip markup as save, so that the reading test can prove the menu
      // ignores it there.
      b += "><tips x=\"0\" y=\"40\" file=\"tip.png\"/></" + name + ">";
    } else if (name == "soundvolume" || name == "alphavolume") {
      // The slider sits straight below its button, at the same x and at y 40, where
      // APressOnTheMenuIsTakenFromTheInput aims its drag.
      b += "><slider x=\"" + std::to_string(40 * ids[i]) +
           "\" y=\"40\" margin=\"0\" normal=\"\" bar=\"\" cursor=\"\"/></" + name + ">";
    } else {
      b += "/>";
    }
  }
  // 680 is 40 × 17, so the emergency button follows the same spacing rule as the ids in the loop.
  b += "<emergencymode x=\"680\" y=\"0\" normal=\"\" over=\"\" file=\"cover.png\" soundfile=\"bgm\\panic.ogg\"/>";
  return b + extra + "</button>";
}

// The hidden offset is exactly minus the height, so a hidden strip lies just above the screen at
// -32 and a shown one at 0. The slide takes 30 updates; the frame counts in the tests below are
// built on that number.
const char kPosition[] =
    "<position x=\"0\" y=\"0\" width=\"1280\" height=\"32\" time=\"30\" hiddenx=\"0\" hiddeny=\"-32\"/>";
// The area starts at x 100, to the right of the save button (40 to 70). One test needs this to
// tell resting on a button from resting in the area.
const char kArea[] = "<area left=\"100\" top=\"0\" right=\"1200\" bottom=\"40\"/>";

// Puts both menus' elements into one text, because each menu is made with an element name and
// reads just that element. An empty bottom has no position, so a bottom menu built from it reports
// its layout as missing.
std::string MenuXml(const std::string& top, const std::string& bottom = "") {
  return "<?xml version=\"1.0\"?>\n<advtopmenu>" + top + "</advtopmenu>\n<advbottommenu>" + bottom +
         "</advbottommenu>\n";
}

// One question at (400, 200) with buttons at x offsets 0, 100 and 200. Leaving yes out doesn't
// move the other two, so a test can tell a lookup by role from a lookup by position.
std::string Confirmation(const char* name, bool yes = true) {
  std::string c = std::string("<") + name + " x=\"400\" y=\"200\" file=\"\">";
  if (yes) c += "<yes x=\"0\" y=\"0\" normal=\"y.png\" over=\"\"/>";
  c += "<no x=\"100\" y=\"0\" normal=\"n.png\" over=\"\"/>";
  c += "<close x=\"200\" y=\"0\" normal=\"c.png\" over=\"\"/>";
  return c + "</" + name + ">";
}

// The flag removes the yes button from the quick save question alone; the other three questions
// keep all their buttons.
std::string DialogXml(bool quickSaveYes = true) {
  return "<?xml version=\"1.0\"?>\n<dialog>" + Confirmation("quicksave", quickSaveYes) + Confirmation("quickload") +
         Confirmation("exit") + Confirmation("title") + "</dialog>\n";
}

// Records what the menu asks of the interpreter and the program.
class RecordingHost : public SystemMenuHost {
 public:
  bool InterpreterActive() override { return active; }
  // This and SkipMode answer from the same flag, so SetSkipMode changes both, and a click on skip
  // can be followed by another that sees the new state.
  bool IsSkipping() override { return skipping; }
  bool SkipMode() override { return skipping; }
  void SetSkipMode(bool on) override { skipping = on; }
  bool AutoMode() override { return autoMode; }
  void SetAutoMode(bool on) override { autoMode = on; }
  bool SceneReplay() override { return replay; }
  void EndSceneReplay() override { ++replayEnds; }
  // Records the slot and reports success, so a test can compare the whole list of slots and also
  // notice a save that came twice or not at all.
  bool SaveGameState(int slot) override {
    saves.push_back(slot);
    return true;
  }
  bool LoadGameState(int slot) override {
    loads.push_back(slot);
    return loadWorks;
  }
  void ResetToTitle(const std::string& label) override { titles.push_back(label); }
  void OpenBacklog() override { ++backlogs; }
  std::string LastVoice() override { return lastVoice; }
  void PlayVoiceFile(const std::string& file, float) override { voices.push_back(file); }
  void RestoreSounds() override {}
  AdvChoiceButtons* ChoiceButtons() override { return nullptr; }
  void OpenSettings(const std::string& mode) override { settings.push_back(mode); }
  void CaptureThumbnail() override { ++thumbnails; }
  void RequestQuit() override { quit = true; }
  bool SafeMode() override { return safeMode; }
  void SetScreenMode(int mode) override { screenModes.push_back(mode); }
  // Returns the lower bound to keep runs repeatable, and counts the draws so a test can check how
  // many random values an action uses up.
  int NextInRange(int lo, int) override {
    ++randoms;
    return lo;
  }
  // Joins both arguments with a bar so that one string comparison checks the picture and the music
  // together.
  void OpenEmergencyScreen(const std::string& image, const std::string& music) override {
    emergencies.push_back(image + "|" + music);
  }

  bool active = true, skipping = false, autoMode = false, replay = false, loadWorks = true, quit = false,
       safeMode = false;
  int replayEnds = 0, backlogs = 0, thumbnails = 0, randoms = 0;
  std::vector<int> saves, loads, screenModes;
  std::vector<std::string> titles, voices, settings, emergencies;
  std::string lastVoice;
};

// The menus get pointers to host and in, which are members here and so live until after TearDown,
// where the task system is shut down. Tests therefore create menus with new and leave them to the
// task system.
class SystemMenuTest : public ::testing::Test {
 protected:
  // The dialog state, the message sink and TheConfig are globals that would carry over from one
  // test to the next, so they are set here and reset in TearDown. The configuration must exist
  // before a menu is made, as the sliders take their first values from it.
  void SetUp() override {
    InitTaskSystem();
    SetEngineMessageSink(&sink);
    TheDialogState = AdvDialogState{};
    ASSERT_TRUE(dir.ok());
    config = std::make_unique<CGlobalConfig>(dir.path() + "/");
    TheConfig = config.get();
    // Two different values, so a mix-up of the sliders shows: slider 11 must read 70 and slider 9
    // must read 80.
    TheConfig->WindowAlpha = 70;
    TheConfig->AuxVolume = 80;
  }
  // TheConfig is cleared before the fixture's own config object is destroyed, so the global never
  // points at a dead object between tests.
  void TearDown() override {
    TheConfig = nullptr;
    ShutdownTaskSystem();
    SetEngineMessageSink(nullptr);
    TheDialogState = AdvDialogState{};
  }
  // Writes both layouts to the temporary directory and builds a menu from them. The file names are
  // fixed, so a second call in the same test replaces the files of the first; finish with what the
  // first menu needs from disk before calling again.
  CAdvMenu* Make(const std::string& menuXml, const std::string& dialogXml = DialogXml(),
                 const std::string& element = "advtopmenu") {
    dir.Write("menu.xml", menuXml);
    dir.Write("dialog.xml", dialogXml);
    auto* menu = new CAdvMenu(element, dir.file("menu.xml"), dir.file("dialog.xml"), &host, &in);
    // The layouts name no usable pictures, so every slot from 1 up gets a 30 x 30 box by hand.
    // Without it a click would have nothing to hit. Dialogs have a button group of their own,
    // which this doesn't reach.
    for (int id = 1; id < CMenuButtonGroup::kSlots; ++id) menu->Buttons()->SetButtonSize(id, 30, 30);
    return menu;
  }
  CAdvMenu* MakeStandard() { return Make(MenuXml(std::string(kPosition) + kArea + Buttons())); }
  // A frame here is one update of all tasks. Nothing is drawn and the input isn't advanced, so the
  // tests set the buttons and the mouse themselves.
  void Frames(int n) {
    for (int i = 0; i < n; ++i) UpdateAllTasks();
  }
  void MouseAt(int x, int y) {
    in.MouseX = x;
    in.MouseY = y;
  }
  // The mouse in the area until the menu is shown (and the group takes clicks).
  void Show(CAdvMenu* m) {
    // (640, 20) lies inside the area of kArea. One update opens the menu and 30 more slide it in,
    // so 40 leaves nine to spare. The ASSERT ends just this helper; the calling test goes on after
    // a failure.
    MouseAt(640, 20);
    Frames(40);
    ASSERT_EQ(m->MenuState(), CAdvMenu::kShown);
  }
  // A press and release on button `id`, then one frame for the menu to act.
  void Click(CAdvMenu* m, int id) {
    // Aims 5 dots inside the button's corner. The group's origin is added because it moves with
    // the slide: for save in a shown menu this gives 0 + 40 + 5 = 45. The pointer stays there
    // afterwards, which keeps the menu open between clicks.
    MouseAt(static_cast<int>(m->Buttons()->OriginX()) + m->Buttons()->ButtonX(id) + 5,
            static_cast<int>(m->Buttons()->OriginY()) + m->Buttons()->ButtonY(id) + 5);
    // A press is Buttons set while PrevButtons is clear, a release the reverse. Frames doesn't
    // copy one into the other, so both are written before each update, and both end at 0 so that
    // the next Click starts from a fresh press.
    in.PrevButtons = 0;
    in.Buttons = INPUT_DECIDE;
    Frames(1);
    in.PrevButtons = INPUT_DECIDE;
    in.Buttons = 0;
    Frames(1);
    in.PrevButtons = 0;
  }

  zorbe_test::RecordingSink sink;
  zorbe_test::TempDir dir{"zorbe_menu"};
  std::unique_ptr<CGlobalConfig> config;
  RecordingHost host;
  CInput in;
};

// Builds a top and a bottom menu from layouts holding both elements with different numbers (slide
// times 30 and 20, hidden offsets -32 and 40), so reading the wrong element can't pass. The first
// menu is checked in full before the second Make rewrites the files.
TEST_F(SystemMenuTest, ReadsItsOwnElementWithTipsOnlyWhereTheyBelong) {
  CAdvMenu* top = Make(MenuXml(std::string(kPosition) + kArea + Buttons(),
                               "<position x=\"0\" y=\"680\" time=\"20\" height=\"40\" hiddeny=\"40\"/>"));
  EXPECT_FALSE(top->LayoutMissing());
  EXPECT_EQ(top->SlideTime(), 30);
  EXPECT_EQ(top->HiddenY(), -32);
  EXPECT_FLOAT_EQ(top->SlideY(), -32.0f) << "the first offset is -height";
  EXPECT_EQ(top->MouseArea(), (std::array<int, 4>{100, 0, 1200, 40}));
  CMenuButtonGroup* g = top->Buttons();
  // The list includes 17, which comes from the emergencymode element and not from the loop in
  // Buttons, and leaves out 21, which no element provides.
  for (int id : {1, 2, 3, 4, 5, 6, 7, 8, 10, 12, 13, 14, 15, 16, 17, 18, 19, 20, 22, 23, 24})
    EXPECT_TRUE(g->HasButton(id)) << id;
  EXPECT_FALSE(g->HasButton(21));
  EXPECT_TRUE(g->IsSlider(9));
  EXPECT_TRUE(g->IsSlider(11));
  EXPECT_FALSE(g->IsEnabled(9)) << "a slider hides until hovered";
  EXPECT_FLOAT_EQ(g->GetButtonValue(9), 80.0f);
  EXPECT_FLOAT_EQ(g->GetButtonValue(11), 70.0f);
  EXPECT_TRUE(g->HasTip(CAdvMenu::kSave));
  EXPECT_FALSE(g->HasTip(CAdvMenu::kTitle)) << "title reads no tip";
  EXPECT_EQ(top->EmergencyImage(), "cover.png");
  EXPECT_EQ(top->EmergencyMusic(), "bgm\\panic.ogg");
  EXPECT_EQ(top->QuickSaveDialog().Yes.Normal, "y.png");

  CAdvMenu* bottom = Make(MenuXml(kPosition, "<position x=\"0\" y=\"680\" time=\"20\" height=\"40\" hiddeny=\"40\"/>"),
                          DialogXml(), "advbottommenu");
  EXPECT_EQ(bottom->SlideTime(), 20);
  EXPECT_EQ(bottom->HiddenY(), 40);
  EXPECT_FLOAT_EQ(bottom->BaseY(), 680.0f);
}

// Two degrees of an incomplete layout. Without a position element the menu never runs, even with
// the mouse in its area. With a position that lacks numbers, the absent ones read as 0 and nothing
// is reported as an error.
TEST_F(SystemMenuTest, WithoutPositionTheMenuIsInertAndMissingNumbersReadAsZero) {
  CAdvMenu* inert = Make(MenuXml(std::string(kArea) + Buttons()));
  EXPECT_TRUE(inert->LayoutMissing());
  MouseAt(640, 20);
  Frames(40);
  EXPECT_EQ(inert->MenuState(), CAdvMenu::kHidden);
  EXPECT_EQ(inert->FrameCounter(), 0) << "it never updates";

  CAdvMenu* bare = Make(MenuXml("<position x=\"5\" y=\"6\"/>"));
  EXPECT_EQ(bare->SlideTime(), 0);
  EXPECT_EQ(bare->Height(), 0);
  EXPECT_EQ(bare->HiddenX(), 0);
  EXPECT_EQ(bare->HiddenY(), 0);
  EXPECT_TRUE(sink.errors.empty());
}

TEST_F(SystemMenuTest, AnUnreadableLayoutIsReportedAndLeavesAnEmptyMenu) {
  // The dialog file hasn't been written at this point either, yet exactly one error is expected:
  // the one about the menu layout.
  auto* menu = new CAdvMenu("advtopmenu", dir.file("missing.xml"), dir.file("dialog.xml"), &host, &in);
  // An ASSERT, because the next check reads errors[0] and must not run on an empty list.
  ASSERT_EQ(sink.errors.size(), 1u) << ::testing::PrintToString(sink.errors);
  EXPECT_NE(sink.errors[0].find("missing.xml \x93\xc7\x82\xdd\x8d\x9e\x82\xdd\x82\xc9\x8e\xb8\x94\x73"),
            std::string::npos);
  EXPECT_FALSE(menu->Buttons()->HasButton(1));
  Frames(5);  // it exists and does no harm

  // An unreadable dialog layout: reported, the first offset stays hiddeny.
  sink.errors.clear();
  dir.Write("menu.xml", MenuXml(kPosition));
  // Here the menu layout is good and just the dialog layout is absent, so this error is about the
  // second file; the questions are then left with empty fields.
  auto* noDialogs = new CAdvMenu("advtopmenu", dir.file("menu.xml"), dir.file("nodialog.xml"), &host, &in);
  EXPECT_EQ(sink.errors.size(), 1u);
  EXPECT_TRUE(noDialogs->QuickSaveDialog().Base.File.empty());
}

// Turning back halfway doesn't restart the slide: the frame counter runs on. It stands at 10 when
// Close is called, 11 after the next update, 29 after 18 more, and 30, the slide time, after the
// last one, when the menu is hidden.
TEST_F(SystemMenuTest, TheReversalExampleAndTheEndsOfBothSlides) {
  CAdvMenu* m = MakeStandard();
  MouseAt(640, 20);  // in the area: the menu opens, and appears from the next update on
  Frames(1);
  EXPECT_EQ(m->MenuState(), CAdvMenu::kAppearing);
  EXPECT_EQ(m->FrameCounter(), 0);
  Frames(10);
  ASSERT_EQ(m->MenuState(), CAdvMenu::kAppearing);
  EXPECT_EQ(m->FrameCounter(), 10);
  // The slide is eased, not linear: a third of the way in, a straight line would stand at -32 + 32
  // × 10 / 30 = -21.33.
  EXPECT_NEAR(m->SlideY(), -14.45f, 0.005f);
  MouseAt(640, 400);  // out of the area; the linger keeps it from closing
  m->Close();
  Frames(1);
  EXPECT_EQ(m->MenuState(), CAdvMenu::kHiding);
  // At count 11 the offset is measured as a slide out from the shown place, so it jumps from
  // -14.45 to -4.54 on the turn instead of moving on from where it stood.
  EXPECT_NEAR(m->SlideY(), -4.54f, 0.005f);
  Frames(18);
  EXPECT_EQ(m->MenuState(), CAdvMenu::kHiding);
  Frames(1);  // t = 30
  EXPECT_EQ(m->MenuState(), CAdvMenu::kHidden);
  EXPECT_FLOAT_EQ(m->SlideY(), -32.0f);
  EXPECT_FLOAT_EQ(m->Buttons()->OriginY(), -32.0f);

  MouseAt(640, 20);
  // One update to open and 30 to slide, which is the smallest number that reaches the shown state.
  Frames(31);
  EXPECT_EQ(m->MenuState(), CAdvMenu::kShown);
  EXPECT_FLOAT_EQ(m->SlideY(), 0.0f);
  EXPECT_FLOAT_EQ(m->Buttons()->OriginY(), 0.0f);
}

// The position has no time attribute, so the slide time is 0, and dividing the frame count by it
// would give NaN. Opening still takes one update and appearing the next, while closing is complete
// after a single update.
TEST_F(SystemMenuTest, ASlideTimeOfZeroShowsAndHidesAtOnceWithoutNaN) {
  CAdvMenu* m = Make(MenuXml("<position x=\"0\" y=\"0\" height=\"32\" hiddeny=\"-32\"/>" + std::string(kArea)));
  MouseAt(640, 20);
  Frames(1);  // opens
  Frames(1);  // and is shown at once
  EXPECT_EQ(m->MenuState(), CAdvMenu::kShown);
  EXPECT_FALSE(std::isnan(m->SlideY()));
  EXPECT_FLOAT_EQ(m->SlideY(), 0.0f);
  MouseAt(640, 400);
  m->Close();
  Frames(1);
  EXPECT_EQ(m->MenuState(), CAdvMenu::kHidden);
  EXPECT_FLOAT_EQ(m->SlideY(), -32.0f);
  EXPECT_FALSE(std::isnan(m->Buttons()->OriginY()));
}

// With a time of 50 the first hint comes on frame 50 and the next ones 101 frames apart: 50, 151,
// 252. The fourth would fall on 353, so 300 frames show three.
TEST_F(SystemMenuTest, TheHintPlaysOnFrames50And151And252UntilTheFirstOpen) {
  CAdvMenu* m = Make(MenuXml(std::string(kPosition) + kArea + "<information x=\"0\" y=\"0\" time=\"50\" file=\"\"/>"));
  MouseAt(640, 400);
  std::vector<int> played;
  for (int frame = 1; frame <= 300; ++frame) {
    const int before = m->HintsPlayed();
    Frames(1);
    if (m->HintsPlayed() != before) played.push_back(frame);
  }
  EXPECT_EQ(played, (std::vector<int>{50, 151, 252}));
  MouseAt(640, 20);
  const int before = m->HintsPlayed();
  // Frames 301 to 600 would hold the hints due on 353, 454 and 555, so an unchanged count shows
  // that opening the menu stopped them.
  Frames(300);
  EXPECT_TRUE(m->OpenedOnce());
  EXPECT_EQ(m->HintsPlayed(), before) << "no hint once the menu has been opened";
}

// While the hint plays, every task can still say what it draws and where:
// a line waiting under it is not drawn whole every frame.
TEST_F(SystemMenuTest, TheHintSaysWhatItDrawsAndWhere) {
  CAdvMenu* m =
      Make(MenuXml(std::string(kPosition) + kArea + "<information x=\"40\" y=\"30\" time=\"100\" file=\"hint.png\"/>"));
  MouseAt(640, 400);
  // The hint is due on frame 100, so 99 updates stop just short of it. Counting tasks on both
  // sides of the next update shows that the hint is a task of its own.
  Frames(99);
  const int tasks = CountTasks();
  Frames(1);
  ASSERT_EQ(m->HintsPlayed(), 1);
  ASSERT_EQ(CountTasks(), tasks + 1) << "the hint plays";
  DrawKey key;
  // Both this call and RecordShownTaskDraws must return true while the hint's task is alive; the
  // comparison of the task count above makes sure that it is.
  EXPECT_TRUE(DescribeAllTasks(key, 1280, 720));
  HiddenTasks hidden;
  FindHiddenTasks(1280, 720, hidden);
  std::vector<TaskDrawRecord> records;
  size_t used = 0;
  EXPECT_TRUE(RecordShownTaskDraws(hidden, 1280, 720, records, used));
  Frames(60);
  EXPECT_EQ(CountTasks(), tasks) << "the hint has ended";
}

// The area test is strict on all four sides: x must be above 100 and below 1200, y above 0 and
// below 40. Each edge is tried once from outside, then two opposite corners one dot inside.
TEST_F(SystemMenuTest, TheAreaEdgesAreOutside) {
  CAdvMenu* m = MakeStandard();
  const struct {
    int x, y;
    bool inside;
  } cases[] = {
      {100, 20, false}, {1200, 20, false}, {640, 0, false}, {640, 40, false}, {101, 1, true}, {1199, 39, true},
  };
  for (const auto& c : cases) {
    // Each pass must start from a hidden menu. The 30 updates cover a whole slide out, the 91 at
    // the end of the pass outlast the 90 of the linger, and the ASSERT catches a pass that began
    // in another state.
    m->Close();
    Frames(30);  // hidden again
    ASSERT_EQ(m->MenuState(), CAdvMenu::kHidden);
    MouseAt(c.x, c.y);
    Frames(1);
    EXPECT_EQ(m->MenuState() == CAdvMenu::kAppearing, c.inside) << c.x << "," << c.y;
    MouseAt(640, 400);
    Frames(91);  // the linger runs out
  }
}

// The 200 updates on the save button are more than twice the linger, so the hover alone must be
// holding the menu. After the pointer leaves, update 89 still finds it shown and update 90 starts
// the slide out.
TEST_F(SystemMenuTest, TheMenuStaysOnItsButtonsAndHides90UpdatesAfterThePointerLeft) {
  CAdvMenu* m = MakeStandard();
  Show(m);
  MouseAt(45, 5);  // on the save button (x 40), left of the area
  Frames(200);
  EXPECT_EQ(m->MenuState(), CAdvMenu::kShown);
  MouseAt(640, 400);
  Frames(89);
  EXPECT_EQ(m->MenuState(), CAdvMenu::kShown);
  Frames(1);
  EXPECT_EQ(m->MenuState(), CAdvMenu::kHiding);
}

// The click table: what each button does at once and on the next update,
// with DIALOGCHECK on and off.
struct ClickCase {
  // One row of the table. The lists hold everything the host must have recorded, so an empty list
  // also states that the click must not cause that action.
  int id;
  bool dialogCheck;
  std::vector<int> saves, loads;
  std::vector<std::string> settings;
  bool dialog;  // a confirmation came up
  bool quit;
  // The state is read after the two updates of Click and one more, so a menu that starts to close
  // has not yet finished its slide.
  int stateAfter;
};

// GoogleTest finds this by argument-dependent lookup and uses it to name the row in a failure; it
// must stay in the same namespace as ClickCase.
void PrintTo(const ClickCase& c, std::ostream* os) {
  *os << "button " << c.id << (c.dialogCheck ? " with" : " without") << " DIALOGCHECK";
}

class SystemMenuClickTable : public SystemMenuTest, public ::testing::WithParamInterface<ClickCase> {};

// DialogCheck is set before the click because the menu chooses between acting and asking when it
// handles the button.
TEST_P(SystemMenuClickTable, ActsAsTheTableSays) {
  const ClickCase& c = GetParam();
  TheConfig->DialogCheck = c.dialogCheck;
  CAdvMenu* m = MakeStandard();
  Show(m);
  Click(m, c.id);
  Frames(1);  // config waits for the next update
  EXPECT_EQ(host.saves, c.saves);
  EXPECT_EQ(host.loads, c.loads);
  EXPECT_EQ(host.settings, c.settings);
  EXPECT_EQ(m->Dialog() != nullptr, c.dialog);
  EXPECT_EQ(TheDialogState.DialogOpen, c.dialog);
  EXPECT_EQ(host.quit, c.quit);
  EXPECT_EQ(m->MenuState(), c.stateAfter);
}

// Short names for the table below, which stands outside CAdvMenu and would otherwise need the
// class name in every row.
constexpr int kShown = CAdvMenu::kShown;
constexpr int kHiding = CAdvMenu::kHiding;

// Quick save and quick load use slot 100. With DIALOGCHECK on they ask first and record nothing
// yet; with it off they act and leave the menu shown. Title (6) asks even with the check off,
// while quit (7) then quits straight away.
INSTANTIATE_TEST_SUITE_P(DialogCheckOffAndOn, SystemMenuClickTable,
                         ::testing::Values(ClickCase{1, false, {}, {}, {"saveconfig"}, false, false, kHiding},
                                           ClickCase{2, true, {}, {}, {"loadconfig"}, false, false, kHiding},
                                           ClickCase{3, false, {100}, {}, {}, false, false, kShown},
                                           ClickCase{3, true, {}, {}, {}, true, false, kHiding},
                                           ClickCase{4, false, {}, {100}, {}, false, false, kShown},
                                           ClickCase{4, true, {}, {}, {}, true, false, kHiding},
                                           ClickCase{5, false, {}, {}, {"mainconfig"}, false, false, kHiding},
                                           ClickCase{6, false, {}, {}, {}, true, false, kHiding},
                                           ClickCase{7, false, {}, {}, {}, false, true, kShown},
                                           ClickCase{7, true, {}, {}, {}, true, false, kHiding},
                                           // Without the system settings' records the dialog would have no
                                           // button: it is not put up, and the menu comes back.
                                           ClickCase{18, false, {}, {}, {}, false, false, CAdvMenu::kAppearing}));

// The clicks build on each other: the menu must still be shown after each one, and host keeps its
// records from click to click. The emergency button comes last because it sends the menu away.
TEST_F(SystemMenuTest, ModeAndScreenButtons) {
  CAdvMenu* m = MakeStandard();
  Show(m);
  Click(m, CAdvMenu::kSkip);
  EXPECT_TRUE(host.skipping) << "skip starts skip mode";
  Click(m, CAdvMenu::kSkip);
  EXPECT_FALSE(host.skipping) << "and a second click ends it";
  Click(m, CAdvMenu::kAutoMode);
  EXPECT_TRUE(host.autoMode);
  Click(m, CAdvMenu::kBacklog);
  EXPECT_EQ(host.backlogs, 1);
  // The starting values are remembered because the fixture doesn't set these two settings; the
  // check is that a click turns each of them over.
  const bool dramatic = TheConfig->DramaticMode, keep = TheConfig->VoiceKeep;
  Click(m, CAdvMenu::kDramaticMode);
  Click(m, CAdvMenu::kVoiceKeep);
  EXPECT_NE(TheConfig->DramaticMode, dramatic);
  EXPECT_NE(TheConfig->VoiceKeep, keep);
  Click(m, CAdvMenu::kVoiceRepeat);
  EXPECT_TRUE(host.voices.empty()) << "no last voice, nothing to repeat";
  host.lastVoice = "voice\\aoi_001.ogg";
  Click(m, CAdvMenu::kVoiceRepeat);
  EXPECT_EQ(host.voices, (std::vector<std::string>{"voice\\aoi_001.ogg"}));
  // Set to 0 so that the expected request is 1. The change goes through the host, which here
  // records the mode and leaves the setting alone.
  TheConfig->WindowMode = 0;
  Click(m, CAdvMenu::kWindowMode);
  EXPECT_EQ(host.screenModes, (std::vector<int>{1}));
  host.safeMode = true;
  // Buttons are enabled or disabled during the menu's update, so safe mode shows on them one
  // update after the host reports it.
  Frames(1);
  EXPECT_FALSE(m->Buttons()->IsEnabled(CAdvMenu::kWindowMode)) << "no window mode in safe mode";
  EXPECT_FALSE(m->Buttons()->IsEnabled(CAdvMenu::kCalendar)) << "no calendar page";

  Click(m, CAdvMenu::kBack);
  Frames(1);
  EXPECT_EQ(in.InjectCancel, 1) << "back acts like a right click on the next frame";
  // Nothing here consumes the injected cancel, so it is cleared by hand; otherwise the check in
  // the replay case below would see the old one.
  in.InjectCancel = 0;
  host.replay = true;
  Click(m, CAdvMenu::kBack);
  Frames(1);
  EXPECT_EQ(host.replayEnds, 1) << "during a scene replay back ends the replay";
  EXPECT_EQ(in.InjectCancel, 0);
  Click(m, CAdvMenu::kQuickSave);
  EXPECT_TRUE(host.saves.empty()) << "no quick save during a replay";

  Click(m, CAdvMenu::kEmergency);
  EXPECT_EQ(host.emergencies, (std::vector<std::string>{"cover.png|bgm\\panic.ogg"}));
  EXPECT_EQ(host.randoms, 1) << "each use draws one random value";
  EXPECT_EQ(m->MenuState(), CAdvMenu::kHiding);
}

// A confirmation's answer by role: "no" never counts as "yes", also when the
// layout leaves the yes button out.
struct AnswerCase {
  bool yesButton;
  int role;
  bool saved;
};
void PrintTo(const AnswerCase& a, std::ostream* os) {
  *os << "role " << a.role << (a.yesButton ? "" : " (no yes button)");
}

class SystemMenuAnswers : public SystemMenuTest, public ::testing::WithParamInterface<AnswerCase> {};

// Follows a question from click to effect. The answer closes the dialog for input at once, but the
// save waits until the dialog has slid out and Modal is cleared, so code that acts on DialogOpen
// alone would act too early.
TEST_P(SystemMenuAnswers, TheQuickSaveQuestionIsAnsweredByRole) {
  const AnswerCase& a = GetParam();
  TheConfig->DialogCheck = true;
  CAdvMenu* m = Make(MenuXml(std::string(kPosition) + kArea + Buttons()), DialogXml(a.yesButton));
  Show(m);
  Click(m, CAdvMenu::kQuickSave);
  CAdvGraphicDialog* d = m->Dialog();
  ASSERT_NE(d, nullptr);
  // ButtonX gives -1 for a button the layout doesn't have; no keeps its own x of 100 even when yes
  // is missing.
  EXPECT_EQ(d->Buttons()->ButtonX(CAdvMenu::kRoleYes), a.yesButton ? 0 : -1);
  EXPECT_EQ(d->Buttons()->ButtonX(CAdvMenu::kRoleNo), 100);
  // The dialog's buttons are a separate group, so they need the test's input and a size of their
  // own. Just the role under test gets a size.
  d->Buttons()->SetInput(&in);
  d->Buttons()->SetButtonSize(a.role, 80, 30);
  MouseAt(640, 400);
  Frames(40);  // the dialog slides in
  // 400 and 200 are the question's position from Confirmation; with the button's offset, no is
  // clicked at 400 + 100 + 5 = 505 and y 205.
  MouseAt(400 + d->Buttons()->ButtonX(a.role) + 5, 200 + 5);
  in.PrevButtons = 0;
  in.Buttons = INPUT_DECIDE;
  Frames(1);  // the dialog's buttons take the click
  in.PrevButtons = INPUT_DECIDE;
  in.Buttons = 0;
  Frames(1);  // the dialog reads it and starts to slide out
  EXPECT_FALSE(TheDialogState.DialogOpen);
  EXPECT_EQ(TheDialogState.Result, a.role);
  Frames(29);
  EXPECT_TRUE(TheDialogState.Modal) << "the dialog slides out";
  EXPECT_TRUE(host.saves.empty());
  // The two remaining updates finish the slide out and let the menu read the result; until then
  // the list of saves must stay empty.
  Frames(2);
  EXPECT_FALSE(TheDialogState.Modal);
  EXPECT_EQ(host.saves.size(), a.saved ? 1u : 0u);
  EXPECT_EQ(m->MenuState(), CAdvMenu::kAppearing) << "the menu comes back after any answer";
}

// There is no row for yes without a yes button, since nothing could be clicked; the last two rows
// check that no and close keep their meaning when yes is absent.
INSTANTIATE_TEST_SUITE_P(Roles, SystemMenuAnswers,
                         ::testing::Values(AnswerCase{true, CAdvMenu::kRoleYes, true},
                                           AnswerCase{true, CAdvMenu::kRoleNo, false},
                                           AnswerCase{true, CAdvMenu::kRoleClose, false},
                                           AnswerCase{false, CAdvMenu::kRoleNo, false},
                                           AnswerCase{false, CAdvMenu::kRoleClose, false}));

// A question with no buttons could never be answered, and a modal one would stop the game for
// good. The menu doesn't put it up, leaves both dialog flags clear, takes the answer as not given
// and slides back in.
TEST_F(SystemMenuTest, AQuestionWithoutButtonsDoesNotHoldTheGame) {
  TheConfig->DialogCheck = true;
  CAdvMenu* m = Make(MenuXml(std::string(kPosition) + kArea + Buttons()), "<dialog/>");
  Show(m);
  Click(m, CAdvMenu::kQuickLoad);
  EXPECT_EQ(m->Dialog(), nullptr);
  EXPECT_FALSE(TheDialogState.Modal);
  EXPECT_FALSE(TheDialogState.DialogOpen);
  Frames(1);
  EXPECT_TRUE(host.loads.empty()) << "unanswered is not yes";
  EXPECT_EQ(m->MenuState(), CAdvMenu::kAppearing);
}

TEST_F(SystemMenuTest, TheSystemMenuDialogHandsTitleToItsConfirmation) {
  CAdvMenu* m = MakeStandard();
  // The system-menu dialog is filled through setters here, as MakeStandard's layouts don't
  // describe it. The y values rise by 50 in the order close, title, save, load, config, exit, so
  // the loop below can check that role n stands at 50 × n.
  m->SetMenuDialogBase("", 300, 100);
  m->SetMenuDialogClose("c.png", "", 0, 0);
  m->SetMenuDialogTitle("t.png", "", 0, 50);
  m->SetMenuDialogSave("s.png", "", 0, 100);
  m->SetMenuDialogLoad("l.png", "", 0, 150);
  m->SetMenuDialogConfig("g.png", "", 0, 200);
  m->SetMenuDialogExit("e.png", "", 0, 250);
  Show(m);
  Click(m, CAdvMenu::kSystemMenu);
  EXPECT_EQ(host.thumbnails, 1);
  CAdvGraphicDialog* d = m->Dialog();
  ASSERT_NE(d, nullptr);
  for (int role = 0; role < 6; ++role) EXPECT_EQ(d->Buttons()->ButtonY(role), 50 * role) << role;
  // The player picks "title": the title question follows; "yes" resets.
  TheDialogState.Result = CAdvMenu::kSysTitle;
  // Stands in for a click: the result is stored, the dialog marked as answered and its task
  // deleted, and the menu picks the answer up in its next update. Result has to be written before
  // that update runs.
  TheDialogState.DialogOpen = false;
  DeleteTask(d);
  Frames(1);
  EXPECT_EQ(m->PendingAction(), CAdvMenu::kTitle);
  ASSERT_NE(m->Dialog(), nullptr) << "the title confirmation";
  TheDialogState.Result = CAdvMenu::kRoleYes;
  TheDialogState.DialogOpen = false;
  // Dialog() now returns the confirmation and no longer the system-menu dialog, whose pointer d
  // was deleted above and must not be used again.
  DeleteTask(m->Dialog());
  Frames(1);
  EXPECT_EQ(host.titles, (std::vector<std::string>{"TITLE"}));
}

// The pointer is moved between buttons of the same strip, so the menu itself stays open and the
// slider's own delay is what is measured: still there after 14 updates, gone on the 15th.
TEST_F(SystemMenuTest, SlidersShowWhileHoveredAndFollowTheSettings) {
  CAdvMenu* m = MakeStandard();
  Show(m);
  CMenuButtonGroup* g = m->Buttons();
  MouseAt(40 * 10 + 5, 5);  // the alpha button
  Frames(1);
  EXPECT_TRUE(g->IsEnabled(CAdvMenu::kAlphaSlider));
  g->SetButtonValue(CAdvMenu::kAlphaSlider, 40);
  // The setter changes just the button group; the menu copies the value into the configuration in
  // its next update.
  Frames(1);
  EXPECT_EQ(TheConfig->WindowAlpha, 40) << "the alpha follows its slider at once";
  MouseAt(45, 5);  // another button: the menu stays
  Frames(14);
  EXPECT_TRUE(g->IsEnabled(CAdvMenu::kAlphaSlider));
  Frames(1);
  EXPECT_FALSE(g->IsEnabled(CAdvMenu::kAlphaSlider)) << "15 updates after the pointer left";

  // A slider shown when a dialog comes up goes with the menu.
  MouseAt(40 * 8 + 5, 5);  // the volume button
  Frames(1);
  ASSERT_TRUE(g->IsEnabled(CAdvMenu::kSoundSlider));
  Click(m, CAdvMenu::kQuit);  // DIALOGCHECK is on: the exit question
  ASSERT_TRUE(TheDialogState.Modal);
  EXPECT_FALSE(g->IsEnabled(CAdvMenu::kSoundSlider));
  EXPECT_FALSE(g->IsEnabled(CAdvMenu::kAlphaSlider));
  TheDialogState.DialogOpen = false;  // the question goes unanswered
  DeleteTask(m->Dialog());
  // Result was not set to yes, so the deleted question counts as unanswered and the host must see
  // no request to quit.
  Frames(1);
  EXPECT_FALSE(host.quit);

  TheConfig->AuxMute = true;
  Frames(2);
  EXPECT_FLOAT_EQ(g->GetButtonValue(CAdvMenu::kSoundSlider), 0.0f) << "muting turns the slider to 0";
  TheConfig->AuxMute = false;
  TheConfig->AuxVolume = 60;
  // No update runs between this call and the check, so it is RefreshSliders itself that copies the
  // setting to the slider.
  m->RefreshSliders();
  EXPECT_FLOAT_EQ(g->GetButtonValue(CAdvMenu::kSoundSlider), 60.0f);
}

// While a screen or a dialog holds the menus the bottom menu stands still;
// when the interpreter gives them back the sliders show the settings the
// screen may have changed.
TEST_F(SystemMenuTest, ThePausedBottomMenuStandsStillAndResumesWithTheSettings) {
  CAdvMenu* m = MakeStandard();
  CAdvScript script(nullptr, nullptr, nullptr);
  // The script was made without a factory, so the test connects the menu by hand to let PauseMenus
  // and ResumeMenus reach it.
  script.BottomMenu = m;
  Frames(2);
  script.PauseMenus();
  EXPECT_TRUE(m->Paused);
  const int frames = m->FrameCounter();
  Frames(5);
  EXPECT_EQ(m->FrameCounter(), frames) << "a suspended menu's update does nothing";
  TheConfig->AuxVolume = 30;  // the settings screen moved them
  TheConfig->WindowAlpha = 20;
  // The sliders are checked with no update in between: resuming has to refresh them itself, or
  // they would show the old 80 and 70 for a frame.
  script.ResumeMenus();
  EXPECT_FALSE(m->Paused);
  EXPECT_FLOAT_EQ(m->Buttons()->GetButtonValue(CAdvMenu::kSoundSlider), 30.0f);
  EXPECT_FLOAT_EQ(m->Buttons()->GetButtonValue(CAdvMenu::kAlphaSlider), 20.0f);
  Frames(1);
  EXPECT_EQ(m->FrameCounter(), frames + 1);
  // The script is destroyed at the end of this block, before the fixture shuts the tasks down;
  // unhooking the menu first leaves it to the fixture.
  script.BottomMenu = nullptr;
}

// A dialog plays its open sound at once, the over sound when the pointer
// comes onto a button and the click sound at the answer; it holds the menus
// while it lives and a restoring dialog gives them back as it goes.
TEST_F(SystemMenuTest, TheDialogPlaysItsSoundsAndHoldsTheMenus) {
  // This local host hides the fixture's member of the same name for the rest of the test, and
  // TheDialogHost points at it. It lives on the stack, so the global is cleared on the last line.
  struct RecordingDialogHost final : AdvDialogHost {
    void PlayDialogSound(Sound sound) override { sounds.push_back(sound); }
    void HoldMenus() override { ++holds; }
    void ReleaseMenus() override { ++releases; }
    std::vector<Sound> sounds;
    int holds = 0, releases = 0;
  } host;
  using Sound = AdvDialogHost::Sound;
  TheDialogHost = &host;
  using OnClose = CAdvGraphicDialog::OnClose;
  for (const OnClose onClose : {OnClose::GiveBackGame, OnClose::KeepGameHeld}) {
    const bool restore = onClose == OnClose::GiveBackGame;
    SCOPED_TRACE(restore ? "restore" : "no restore");
    // Assigning a fresh value clears the counts and the sound list in place, so the pointer in
    // TheDialogHost stays good for the second pass.
    host = RecordingDialogHost{};
    auto* dialog = new CAdvGraphicDialog("", 400, 200, onClose, 1280);
    dialog->AddButton(CAdvGraphicDialog::kYes, "", "", 0, 0);
    dialog->AddButton(CAdvGraphicDialog::kNo, "", "", 100, 0);
    dialog->Buttons()->SetButtonSize(CAdvGraphicDialog::kYes, 50, 30);
    dialog->Buttons()->SetButtonSize(CAdvGraphicDialog::kNo, 50, 30);
    dialog->Buttons()->SetInput(&in);
    EXPECT_EQ(host.sounds, std::vector<Sound>{Sound::Open});
    EXPECT_EQ(host.holds, 1);
    // Kept away from both buttons while the dialog slides in, so that no over sound is recorded
    // before the test moves the pointer on purpose.
    MouseAt(0, 0);
    Frames(31);  // slid in, the buttons take clicks
    // Yes covers x 400 to 450 and no 500 to 550, both from y 200 to 230. The pointer enters yes at
    // 410, moves within it to 415 and enters no at 510: two entries, so two over sounds.
    MouseAt(410, 210);
    Frames(2);
    MouseAt(415, 212);  // still on "yes": no second over sound
    Frames(2);
    MouseAt(510, 210);
    Frames(2);
    EXPECT_EQ(host.sounds, (std::vector<Sound>{Sound::Open, Sound::Over, Sound::Over}));
    in.PrevButtons = 0;
    in.Buttons = INPUT_DECIDE;
    Frames(2);
    in.Buttons = 0;
    EXPECT_EQ(TheDialogState.Result, CAdvGraphicDialog::kNo);
    EXPECT_EQ(host.sounds.back(), Sound::Click);
    EXPECT_EQ(host.releases, 0) << "held while it slides out";
    // Long enough for the dialog to slide out and remove itself. Both kinds hold the menus once;
    // just the one that gives the game back releases them, as it goes.
    Frames(40);
    EXPECT_FALSE(FindTaskByKey(CAdvGraphicDialog::kTaskKey));
    EXPECT_EQ(host.releases, restore ? 1 : 0);
    // The state is global and the second pass starts with a new dialog, so the first pass's result
    // must not be left in it.
    TheDialogState = AdvDialogState{};
  }
  TheDialogHost = nullptr;
}

// The interpreter runs before the tasks in a frame: a press left in the
// input would advance the text on the next frame as well.
TEST_F(SystemMenuTest, APressOnTheMenuIsTakenFromTheInput) {
  CAdvMenu* m = MakeStandard();
  Show(m);
  MouseAt(40 * CAdvMenu::kBacklog + 5, 5);
  in.PrevButtons = 0;
  in.Buttons = INPUT_DECIDE;
  // The test itself doesn't clear the press after this update, so a false IsDecidePressed below
  // means the menu has taken it.
  Frames(1);
  EXPECT_FALSE(in.IsDecidePressed());
  // A press on a shown slider starts a drag: the press is taken, the button
  // stays held.
  MouseAt(40 * CAdvMenu::kAlphaVolume + 5, 5);
  // The slider is hidden until its button is hovered, so this update has to run before the slider
  // can be pressed.
  Frames(1);
  const int sliderX = static_cast<int>(m->Buttons()->OriginX()) + m->Buttons()->ButtonX(CAdvMenu::kAlphaSlider);
  // The slider's y is 40 in the layout and the shown menu's origin is at 0, so this is 5 dots
  // below its top edge. The top is the high end of the scale.
  MouseAt(sliderX + 5, 40 + 5);
  in.PrevButtons = 0;
  in.Buttons = INPUT_DECIDE;
  Frames(1);
  EXPECT_FALSE(in.IsDecidePressed());
  EXPECT_EQ(in.Buttons & INPUT_DECIDE, INPUT_DECIDE);
  EXPECT_FLOAT_EQ(m->Buttons()->GetButtonValue(CAdvMenu::kAlphaSlider), 84.0f) << "5 dots below the top of 30";
  // The drag changes the slider in one update and the configuration follows in the next one.
  Frames(1);
  EXPECT_EQ(TheConfig->WindowAlpha, 84);
}

// The pointer stays at (640, 20), inside the area, from Show to the end. So each change of state
// comes from Enabled or from the host's active flag, and the menu returns only when both are true.
TEST_F(SystemMenuTest, ADisabledMenuOrAnInactiveInterpreterSlidesItAway) {
  CAdvMenu* m = MakeStandard();
  Show(m);
  m->Enabled = false;
  Frames(1);
  EXPECT_EQ(m->MenuState(), CAdvMenu::kHiding);
  Frames(40);
  EXPECT_EQ(m->MenuState(), CAdvMenu::kHidden) << "it ignores the mouse in its area";
  m->Enabled = true;
  host.active = false;
  Frames(1);
  EXPECT_EQ(m->MenuState(), CAdvMenu::kHidden);
  host.active = true;
  Frames(1);
  EXPECT_EQ(m->MenuState(), CAdvMenu::kAppearing);
}

// The program's factory makes both menus from the definition file's layout
// and hands them the interpreter (the wire from the interpreter to the menus).
TEST_F(SystemMenuTest, TheProgramsFactoryBuildsBothMenusForTheInterpreter) {
  dir.Write("menu.xml", MenuXml(std::string(kPosition) + kArea + Buttons()));
  dir.Write("dialog.xml", DialogXml());
  dir.Write("system.xml",
            "<?xml version=\"1.0\"?>\n<dialog><systemmenu x=\"1\" y=\"2\" file=\"base.png\">"
            "<exit x=\"3\" y=\"4\" normal=\"e.png\" over=\"eo.png\"/></systemmenu></dialog>\n");
  CDefaultSettings settings(dir.file("zorbe.define"));
  // These names are relative, so DataPath has to be set to the temporary directory before the
  // script builds its menus.
  settings.menuFile = "menu.xml";
  settings.dialogFile = "dialog.xml";
  // The settings object is local to this test, so the old global pointer is kept and put back
  // before the object dies.
  CDefaultSettings* savedSettings = TheSettings;
  const std::string savedData = DataPath;
  TheSettings = &settings;
  DataPath = dir.path() + "/";

  // Builds the real menus but records screen requests instead of opening anything. The prefix in
  // CreateSettingsScreen tells the two kinds of request apart in one list.
  class NoWindow final : public NullPresentationFactory {
   public:
    explicit NoWindow(std::string layout) : layout_(std::move(layout)) {}
    AdvSystemMenu* CreateSystemMenu(const std::string& element) override { return NewSystemMenu(element, layout_); }
    Task* CreateSaveLoadScreen(const std::string& mode) override {
      screens.push_back(mode);
      return nullptr;
    }
    Task* CreateSettingsScreen(const std::string& mode) override {
      screens.push_back("settings " + mode);
      return nullptr;
    }
    std::vector<std::string> screens;

   private:
    std::string layout_;
  } factory(dir.file("system.xml"));
  {
    // The constructor alone makes both menus through the factory: they are there before any script
    // text is run. The inner block destroys the script while settings and DataPath are still in
    // place.
    CAdvScript script(nullptr, nullptr, &factory);
    auto* top = dynamic_cast<CAdvMenu*>(script.TopMenu);
    auto* bottom = dynamic_cast<CAdvMenu*>(script.BottomMenu);
    ASSERT_NE(top, nullptr);
    ASSERT_NE(bottom, nullptr);
    EXPECT_EQ(top->Host().Script, &script);
    EXPECT_EQ(bottom->Host().Script, &script);
    EXPECT_FALSE(top->LayoutMissing());
    EXPECT_TRUE(bottom->LayoutMissing()) << "the fixture's bottom menu has no position";
    EXPECT_EQ(top->SystemDialog().Base.File, "base.png");
    EXPECT_EQ(top->SystemDialog().Buttons[CAdvMenu::kSysExit].Over, "eo.png");
    // ADVMENUOFF and ADVMENUON switch both menus.
    script.SetScenarioText("ADVMENUOFF\nA = 1\n");
    while (!(script.CurrentToken == TK_EOF && script.AtEndOfText()) && script.RunFlag) script.StepScript();
    EXPECT_FALSE(top->Enabled);
    EXPECT_FALSE(bottom->Enabled);
    script.SetScenarioText("ADVMENUON\n");
    while (!(script.CurrentToken == TK_EOF && script.AtEndOfText()) && script.RunFlag) script.StepScript();
    EXPECT_TRUE(top->Enabled);
    EXPECT_TRUE(bottom->Enabled);
    // The skip button reaches the interpreter's skip mode.
    EXPECT_FALSE(script.SkipMode);
    // Called through the menu's own host object, which shows that it is connected to this script
    // and not just holding its pointer.
    top->Host().SetSkipMode(true);
    EXPECT_TRUE(script.SkipMode);
    // The save, load and settings buttons reach the settings screen's pages.
    top->Host().OpenSettings("saveconfig");
    top->Host().OpenSettings("loadconfig");
    top->Host().OpenSettings("mainconfig");
    EXPECT_EQ(factory.screens,
              (std::vector<std::string>{"settings saveconfig", "settings loadconfig", "settings mainconfig"}));
  }
  TheSettings = savedSettings;
  DataPath = savedData;
}

// The authors' guide's menu and confirmation examples, taken from
// The sample's menu names every button with a tip under the strip, shown
// while the pointer rests on it; the dialog and quit buttons have none.
TEST_F(SystemMenuTest, TheSamplesMenuGivesItsButtonsTips) {
  // Reads the sample's real layout from the source tree, so editing the sample's menu can break
  // this test.
  CAdvMenu* menu = Make(zorbe_test::SourceFile("sample/data/menu.xml"));
  ASSERT_FALSE(menu->LayoutMissing());
  CMenuButtonGroup* g = menu->Buttons();
  for (int id : {CAdvMenu::kSave, CAdvMenu::kLoad, CAdvMenu::kQuickSave, CAdvMenu::kQuickLoad, CAdvMenu::kConfig,
                 CAdvMenu::kBacklog, CAdvMenu::kAutoMode, CAdvMenu::kSkip, CAdvMenu::kSoundVolume,
                 CAdvMenu::kAlphaVolume, CAdvMenu::kEmergency})
    EXPECT_TRUE(g->HasTip(id)) << id;
  EXPECT_FALSE(g->HasTip(CAdvMenu::kQuit));
  EXPECT_FALSE(g->HasTip(CAdvMenu::kSystemMenu));
}

// docs/authoring.md itself: the elements the guide names are the ones the
// menu reads. (Their pictures are not here; the app's suite runs the same
// files in a game that has them.)
TEST_F(SystemMenuTest, TheGuidesExampleReadsAsTheGuideSays) {
  // The XML is taken from the guide's fenced code blocks, so the numbers below must change
  // together with the example in the guide.
  const std::vector<std::string> blocks = zorbe_test::FencedBlocks(zorbe_test::SourceFile("docs/authoring.md"));
  const std::string menuXml = zorbe_test::FirstBlockWith(blocks, "<advtopmenu>");
  const std::string dialogXml = zorbe_test::FirstBlockWith(blocks, "<dialog>");
  ASSERT_FALSE(menuXml.empty());
  ASSERT_FALSE(dialogXml.empty());
  CAdvMenu* menu = Make(menuXml, dialogXml);
  EXPECT_FALSE(menu->LayoutMissing());
  EXPECT_EQ(menu->SlideTime(), 20);
  EXPECT_EQ(menu->HiddenY(), -48);
  // The edges count as outside, so -1 and 1281 are what it takes to include the first and last
  // columns of a 1280-wide screen; downwards the area ends at y 15.
  EXPECT_EQ(menu->MouseArea(), (std::array<int, 4>{-1, -1, 1281, 16}));
  CMenuButtonGroup* g = menu->Buttons();
  for (int id : {CAdvMenu::kSave, CAdvMenu::kLoad, CAdvMenu::kSkip, CAdvMenu::kAutoMode, CAdvMenu::kBacklog,
                 CAdvMenu::kSoundVolume, CAdvMenu::kQuit})
    EXPECT_TRUE(g->HasButton(id)) << id;
  EXPECT_FALSE(g->HasButton(CAdvMenu::kConfig)) << "a button the file leaves out is not there";
  EXPECT_TRUE(g->IsSlider(CAdvMenu::kSoundSlider));
  EXPECT_TRUE(g->HasTip(CAdvMenu::kSave));
  EXPECT_EQ(menu->QuickSaveDialog().Base.File, "system\\dialog\\quicksave.png");
  EXPECT_EQ(menu->QuickSaveDialog().Yes.Normal, "system\\dialog\\yes.png");
  EXPECT_EQ(menu->QuickSaveDialog().No.X, 300);
  // The bottom menu reads its own element, which the example leaves out.
  EXPECT_TRUE(Make(menuXml, dialogXml, "advbottommenu")->LayoutMissing());
}

}  // namespace
