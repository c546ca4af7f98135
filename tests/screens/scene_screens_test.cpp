// The medal list and the two scene lists: which cells they fill and lock,
// what a click on a cell or a page button does, the page they open on and
// keep, the modal list's first page, cancel and fades, and the holder's
// pointer that each held list clears whoever deletes it.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/global_flag.h"
#include "engine/input.h"
#include "engine/main.h"
#include "engine/task.h"
#include "screens/button_controller.h"
#include "screens/medal_screen.h"
#include "screens/scene_screen.h"
#include "screens/thumbnail_picker.h"
#include "tests/media_objects/media_fixture.h"

namespace {

using zorbe_test::MediaTest;

// The state behind the fake services, shared by every screen a test opens. Tests set the input,
// pause, page and fade here, and read back what the screens asked for: replays, cross-fades and
// layout errors.
struct SceneWorld {
  CInput input;
  bool paused = false;
  CGlobalFlag flags{"/nonexistent-zorbe-folder/"};
  std::map<int, ScriptScreenHost::MedalRecord> medals;
  int32_t page = 0;
  std::vector<std::pair<std::string, int>> replays;
  bool inReplay = false;
  int crossfades = 0;
  FadeState fade;
  std::vector<std::string> layoutErrors;
};

class FakeListScreenServices final : public ListScreenServices {
 public:
  // Holds a reference, so the world must outlive the services. The fixture owns the world, and
  // TearDown shuts the task system down before the fixture's members are destroyed.
  explicit FakeListScreenServices(SceneWorld& w) : w_(w) {}
  CInput* Input() override { return &w_.input; }
  bool SystemPaused() override { return w_.paused; }
  void SetSystemPause(bool on) override { w_.paused = on; }
  CGlobalFlag* GlobalFlags() override { return &w_.flags; }
  bool Medal(int index, ScriptScreenHost::MedalRecord& out) override {
    const auto it = w_.medals.find(index);
    // An index without an entry stands for a medal record not in use; out is then left as it was.
    if (it == w_.medals.end()) return false;
    out = it->second;
    return true;
  }
  std::string SystemSound(int) override { return {}; }
  int32_t StoredScenePage() override { return w_.page; }
  void StoreScenePage(int32_t page) override { w_.page = page; }
  void StartSceneReplay(const std::string& scene, int returnLine) override {
    // Records the request without running a script. inReplay stays true from here on, since
    // nothing in the fake resets it.
    w_.replays.emplace_back(scene, returnLine);
    w_.inReplay = true;
  }
  bool InSceneReplay() override { return w_.inReplay; }
  void StartCrossfade() override { ++w_.crossfades; }
  FadeState* Fade() override { return &w_.fade; }
  void ReportLayoutError(const std::string& path) override { w_.layoutErrors.push_back(path); }

 private:
  SceneWorld& w_;
};

// Two columns, one row a page: cells at (20, 20) and (140, 20), 100 x 80;
// the page buttons below them.
constexpr char kSceneLayout[] =
    "<medalmode x=\"20\" y=\"20\" stepx=\"120\" stepy=\"100\" column=\"2\" row=\"1\">"
    "<next x=\"500\" y=\"400\" file=\"next.png\"/><prev x=\"400\" y=\"400\" file=\"prev.png\"/></medalmode>"
    "<scenemode x=\"20\" y=\"20\" stepx=\"120\" stepy=\"100\" column=\"2\" row=\"1\">"
    "<next x=\"500\" y=\"400\" file=\"next.png\"/><prev x=\"400\" y=\"400\" file=\"prev.png\"/></scenemode>";

class ListScreens : public MediaTest {
 protected:
  void SetUp() override {
    MediaTest::SetUp();
    InitTaskSystem();
    SetGameScreenSize(640, 480);
    world.flags.Data.SaveEnabled = 0;
    // The won picture is 100 wide and the other 60, so a button's image width tells which one it
    // was built from.
    WritePicture("on.png", 100, 80, 0x40C040, 0x40C040);
    WritePicture("off.png", 60, 50, 0x404040, 0x404040);
    WritePicture("next.png", 60, 40, 0xC0C0C0, 0xC0C0C0);
    WritePicture("prev.png", 60, 40, 0xC0C0C0, 0xC0C0C0);
    WritePicture("thumbnail/a.png", 100, 80, 0x4080C0, 0x4080C0);
    WritePicture("thumbnail/b.png", 100, 80, 0x4080C0, 0x4080C0);
    WritePicture("thumbnail/c.png", 100, 80, 0x4080C0, 0x4080C0);
    WritePicture("thumbnail/empty.png", 100, 80, 0x202020, 0x202020);
    WriteBytes("system.xml", kSceneLayout);
    layout = dir_.path() + "/system.xml";
  }
  void TearDown() override {
    ShutdownTaskSystem();
    MediaTest::TearDown();
  }
  // Each call makes a new object over the same world, so screens opened one after another share
  // the kept page, the pause and the fade.
  std::shared_ptr<ListScreenServices> Services() { return std::make_shared<FakeListScreenServices>(world); }
  // Scenes "s0" ... with thumbnails a, b, c; `seen` marks which were seen.
  void Scenes(const std::vector<bool>& seen) {
    const char* files[] = {"a.png", "b.png", "c.png"};
    // The count restarts, so a call replaces the list of scenes, but scenes registered as seen
    // earlier stay registered.
    world.flags.SceneEntryCount = 0;
    for (size_t i = 0; i < seen.size(); ++i) {
      const std::string name = "s" + std::to_string(i);
      // Thumbnails repeat after three: scene 3 gets a.png again.
      world.flags.SceneEntries[i] = {name, files[i % 3], name};
      ++world.flags.SceneEntryCount;
      if (seen[i]) world.flags.RegisterScene(name, 10);
    }
  }
  void Frame(int mx, int my, int buttons = 0) {
    // The last state moves to PrevButtons before the new one is stored, so a button counts as
    // newly pressed only if the frame before lacked it.
    world.input.PrevButtons = world.input.Buttons;
    world.input.Buttons = buttons;
    world.input.MouseX = mx;
    world.input.MouseY = my;
    UpdateAllTasks();
    // Tasks deleted during the update are released here, so CountTasks() after a frame no longer
    // includes them.
    FreeDeferredTasks();
  }
  void Click(int mx, int my) {
    // Frame copies this zero into PrevButtons, which makes the press a fresh one even when two
    // clicks follow each other directly.
    world.input.Buttons = 0;
    Frame(mx, my, INPUT_DECIDE);
  }
  // One frame with no button down and the pointer at (1, 1), outside the cells, which start at
  // (20, 20).
  void Settle() { Frame(1, 1); }

  SceneWorld world;
  std::string layout;
};

// ---------------------------------------------------------------------------
// The medal list

TEST_F(ListScreens, MedalsInUseFillTheCellsWonOnesWithTheirPictureAndTexts) {
  // Three records in use with gaps between them: 2, 5 and 6 become entries 0, 1 and 2, and only
  // medal 5 is won.
  world.medals[2] = {"two", "on.png", "off.png", "won second"};
  world.medals[5] = {"five", "on.png", "off.png", "won fifth"};
  world.medals[6] = {"six", "on.png", "off.png", "sixth"};
  world.flags.Data.Medals[5] = 1;
  auto* m = new CMedalSystem(layout, Services());
  CThumbnailSelect* p = m->Picker();
  ASSERT_NE(p, nullptr);
  // Records 0, 1, 3, 4 are not in use: medal 5 sits in the second cell.
  ASSERT_EQ(p->EntryCount(), 3);
  EXPECT_EQ(p->EntryAt(1).Picture, "on.png");
  EXPECT_TRUE(p->EntryAt(1).Unlocked);
  EXPECT_EQ(p->EntryAt(1).DescriptionTitle, "five");
  EXPECT_EQ(p->EntryAt(1).Description, "won fifth");
  for (int n : {0, 2}) {
    EXPECT_EQ(p->EntryAt(n).Picture, "off.png") << n;
    EXPECT_FALSE(p->EntryAt(n).Unlocked) << n;
    EXPECT_TRUE(p->EntryAt(n).DescriptionTitle.empty()) << n;
  }
  EXPECT_EQ(p->OriginX, 20);
  // Pages count from 0: three entries at two a page (2 columns x 1 row) fill pages 0 and 1.
  EXPECT_EQ(p->LastPage(), 1);
  CSpriteButtonCtrl* c = p->Controller();
  ASSERT_NE(c->Button(1), nullptr);
  EXPECT_EQ(c->Button(1)->GetImageWidth(), 100);
  EXPECT_EQ(c->Button(0)->GetImageWidth(), 60);
  Settle();
  // The medal not won cannot be chosen; the won one can and means nothing.
  Click(30, 30);
  EXPECT_EQ(p->SelectedEntry(), -1);
  // x 150 lies in the second cell, which spans 140 to 240, so this click is on medal 5.
  Click(150, 30);
  EXPECT_EQ(p->SelectedEntry(), -1) << "the list clears the choice";
  EXPECT_EQ(CountTasks(), 1 + 1 + 1 + 2 + 2) << "screen, picker, controller, two cells, two page buttons";
  // Close leaves the release to FreeDeferredTasks, so the count is checked only after that call.
  m->Close();
  FreeDeferredTasks();
  EXPECT_EQ(CountTasks(), 0) << "gone at once with its picker";
}

TEST_F(ListScreens, AnUnreadableLayoutLeavesAnEmptyListAndIsReported) {
  world.medals[0] = {"zero", "on.png", "off.png", ""};
  // The test never deletes these screens: the task list holds them, and ShutdownTaskSystem in
  // TearDown deletes them.
  auto* m = new CMedalSystem(dir_.path() + "/missing.xml", Services());
  EXPECT_EQ(world.layoutErrors, std::vector<std::string>{dir_.path() + "/missing.xml"});
  EXPECT_EQ(m->Picker()->EntryCount(), 0);
  auto* s = new CSceneSystem2(7, dir_.path() + "/missing.xml", Services());
  EXPECT_EQ(world.layoutErrors.size(), 2u);
  EXPECT_EQ(s->Picker()->EntryCount(), 0);
  // A settings file without the list's element is reported the same way.
  WriteBytes("other.xml", "<save/>");
  auto* m2 = new CMedalSystem(dir_.path() + "/other.xml", Services());
  EXPECT_EQ(world.layoutErrors.size(), 3u);
  EXPECT_EQ(m2->Picker()->EntryCount(), 0);
}

// ---------------------------------------------------------------------------
// The scene list beside the script

TEST_F(ListScreens, SeenScenesCanBeChosenOthersShowTheEmptyPictureLocked) {
  // Two cells a page put scenes 0 and 1 on page 0 and scene 2 alone on page 1.
  Scenes({true, false, true});
  auto* s = new CSceneSystem2(42, layout, Services());
  CThumbnailSelect* p = s->Picker();
  ASSERT_EQ(p->EntryCount(), 3);
  // The list puts the thumbnail folder and a backslash before the stored name: a.png becomes
  // thumbnail\a.png.
  EXPECT_EQ(p->EntryAt(0).Picture, "thumbnail\\a.png");
  EXPECT_EQ(p->EntryAt(1).Picture, "thumbnail\\empty.png");
  EXPECT_FALSE(p->EntryAt(1).Unlocked);
  Settle();
  Click(150, 30);  // the scene not seen
  // A further frame with the button released gives the list the chance to act on a choice, so the
  // empty replay list means the click was refused.
  Frame(1, 1);
  EXPECT_TRUE(world.replays.empty());
  EXPECT_EQ(s->State(), 0);
  // The next-page button turns the page and starts nothing.
  Click(520, 410);
  Frame(1, 1);
  EXPECT_EQ(p->Page(), 1);
  EXPECT_TRUE(world.replays.empty());
  // Scene 2 on page 1: its replay starts with the list's return line.
  AdvHeldScreen* held = s;
  // The list keeps the address of held and writes null through it when it goes, so the variable
  // must stay alive until then.
  s->SetOwnerLink(&held);
  Settle();
  // The same spot that showed scene 0 now shows scene 2: page 1 x 2 cells + cell 0.
  Click(30, 30);
  ASSERT_EQ(world.replays.size(), 1u);
  EXPECT_EQ(world.replays[0], (std::pair<std::string, int>{"s2", 42}));
  EXPECT_EQ(held, nullptr) << "the holder let go before the replay";
  EXPECT_EQ(world.page, 1) << "the page is kept";
  EXPECT_EQ(world.fade.Target, 0.0f);
  FreeDeferredTasks();
  // Sixty frames give the list and its buttons ample time to finish before the tasks are counted.
  for (int i = 0; i < 60; ++i) Frame(1, 1);
  EXPECT_EQ(CountTasks(), 0) << "the list, its picker and its buttons are gone";
}

TEST_F(ListScreens, TheListOpensOnTheKeptPageClampedToThePagesThereAre) {
  Scenes({true, true, true, true, true});  // pages 0, 1, 2
  // With last page 2, a stored 9 opens page 2 and negative values open page 0. The smallest
  // int32_t is written as a subtraction because 2147483648 does not fit an int literal.
  const struct { int32_t stored, opens; } cases[] = {{1, 1}, {2, 2}, {-5, 0}, {-2147483647 - 1, 0}, {9, 2}};
  for (const auto& c : cases) {
    // Set before the list is made, because its page is checked straight after construction,
    // without a frame in between.
    world.page = c.stored;
    auto* s = new CSceneSystem2(0, layout, Services());
    EXPECT_EQ(s->Picker()->Page(), c.opens) << c.stored;
    // A cell button shows that the page itself was built, not just its number set.
    ASSERT_NE(s->Picker()->Controller()->Button(0), nullptr) << c.stored;
    s->Close();
    // The clamped page is what gets stored: after opening with 9, the kept page is 2.
    EXPECT_EQ(world.page, c.opens) << "closing keeps the page it showed";
  }
  EXPECT_EQ(world.crossfades, 5) << "each close cross-fades";
  FreeDeferredTasks();
}

TEST_F(ListScreens, TheHoldersPointerIsClearedWhoeverDeletesTheList) {
  AdvHeldScreen* held = new CSceneSystem2(0, layout, Services());
  held->SetOwnerLink(&held);
  // The pointer must be null as soon as the sweep returns; no frame or FreeDeferredTasks call
  // comes between.
  DeleteTasksByKey(CSceneSystem2::kTaskKey);  // a sweep of the group
  EXPECT_EQ(held, nullptr);
  held = new CMedalSystem(layout, Services());
  held->SetOwnerLink(&held);
  ShutdownTaskSystem();  // the end of the program
  EXPECT_EQ(held, nullptr);
  // Started again so that TearDown has a task system to shut down.
  InitTaskSystem();
}

TEST_F(ListScreens, NothingMovesWhileAnotherScreenHoldsTheGame) {
  Scenes({true});
  auto* s = new CSceneSystem2(0, layout, Services());
  Settle();
  // The pause is set from outside the list, as another screen would do, and the click then falls
  // on a scene that could otherwise be chosen.
  world.paused = true;
  Click(30, 30);
  Frame(1, 1);
  EXPECT_TRUE(s->Picker()->Controller()->Blocked);
  EXPECT_TRUE(world.replays.empty());
  world.paused = false;
  // If the click had been stored during the pause, its replay would start in this frame.
  Frame(1, 1);
  EXPECT_TRUE(world.replays.empty()) << "no click was taken while paused";
}

// ---------------------------------------------------------------------------
// The modal scene list

TEST_F(ListScreens, TheModalListShowsItsFirstPageAtOnceAndHoldsThePause) {
  Scenes({true, false});
  // Neither shown nor overwritten by the modal list: two scenes have no page 5, and the value must
  // still be 5 after the choice.
  world.page = 5;
  auto* r = new CSceneReplaySystem(12, Services());
  EXPECT_TRUE(world.paused);
  // In the fade, -1 is black and 0 is the clear screen; Value is where it stands and Target where
  // it is heading.
  EXPECT_EQ(world.fade.Value, -1.0f) << "from black";
  EXPECT_EQ(world.fade.Target, 0.0f);
  CSpriteButtonCtrl* c = r->Picker()->Controller();
  // Checked before any frame has run, so the constructor itself must have built the cells.
  ASSERT_NE(c->Button(0), nullptr) << "the first page is built when it opens";
  ASSERT_NE(c->Button(1), nullptr);
  EXPECT_FALSE(c->Button(1)->Selectable);
  // Its fixed grid: 180 x 130 steps from (150, 32).
  EXPECT_EQ(c->Button(1)->BaseX(), 330.0f);
  Settle();
  // Nothing in the fake moves Value towards Target, so the test plays the fade by setting Value by
  // hand.
  world.fade.Value = 0.0f;  // faded in
  Click(160, 40);
  ASSERT_EQ(world.replays.size(), 1u);
  EXPECT_EQ(world.replays[0], (std::pair<std::string, int>{"s0", 12}));
  EXPECT_EQ(world.page, 5) << "the modal list leaves the kept page alone";
  // The replay is requested at once, but the list stays up and keeps the pause while the screen
  // darkens.
  EXPECT_EQ(world.fade.Target, -1.0f);
  Frame(1, 1);
  EXPECT_TRUE(world.paused) << "until the screen is black";
  // The fade reaches black: the next frame releases the pause and, as a replay was started, turns
  // the target back to 0.
  world.fade.Value = -1.0f;
  Frame(1, 1);
  EXPECT_FALSE(world.paused);
  EXPECT_EQ(world.fade.Target, 0.0f) << "the replay fades in";
}

TEST_F(ListScreens, CancelLeavesTheModalListBlackWithoutAReplay) {
  Scenes({true});
  // No pointer is kept, since the task list holds the screen and the test watches only the world
  // and the task count.
  new CSceneReplaySystem(0, Services());
  Settle();
  world.fade.Value = 0.0f;  // faded in
  // Clears the buttons as Click does, so that cancel arrives as a fresh press.
  world.input.Buttons = 0;
  Frame(1, 1, INPUT_CANCEL);
  Frame(1, 1);
  EXPECT_TRUE(world.paused) << "until the screen is black";
  EXPECT_EQ(world.fade.Target, -1.0f);
  world.fade.Value = -1.0f;
  Frame(1, 1);
  EXPECT_FALSE(world.paused);
  // Unlike after a choice, where the target returns to 0, the screen is left black here.
  EXPECT_EQ(world.fade.Target, -1.0f) << "fading in is the script's";
  EXPECT_TRUE(world.replays.empty());
  for (int i = 0; i < 60; ++i) Frame(1, 1);
  EXPECT_EQ(CountTasks(), 0);
}

}  // namespace
