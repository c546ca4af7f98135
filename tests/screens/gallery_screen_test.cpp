// The galleries: which entries are unlocked in each (first picture seen, or
// all of them), the thumbnails, the viewers' pictures and keys, entry 100 as
// a picture, an entry with more than 64 pictures, the zoom across pictures,
// the modal screen's fades and pause, the cgmode layout and its failure, and
// a picker deleted under its screen.
#include "screens/gallery_screen.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "adv/choice_panel.h"
#include "engine/global_flag.h"
#include "engine/input.h"
#include "engine/task.h"
#include "screens/button_controller.h"
#include "screens/thumbnail_picker.h"
#include "tests/media_objects/media_fixture.h"

namespace {

using zorbe_test::MediaTest;

// State shared by all the fakes of one test. Services() builds a new FakeGallery at each call, but
// they all write here, so the pause, fade and sounds of several screens add up in one place.
struct GalleryWorld {
  bool paused = false;
  // The fade runs from -1, a black screen, to 0, the screen shown.
  float fade = 0, fadeTarget = 0, fadeStep = 0;
  int menuPauses = 0, menuResumes = 0, crossfades = 0;
  std::vector<std::string> sounds, errors;
  std::string layoutPath;
  AdvChoiceButtons* scriptButtons = nullptr;  // the group the script waits on
};

class FakeGallery : public GalleryServices {
 public:
  FakeGallery(GalleryWorld& w, CInput& in, CGlobalFlag& flags) : w_(w), in_(in), flags_(flags) {}
  CInput* Input() override { return &in_; }
  CGlobalFlag* Flags() override { return &flags_; }
  bool SystemPause() override { return w_.paused; }
  void SetSystemPause(bool on) override { w_.paused = on; }
  float FadeValue() override { return w_.fade; }
  void SetFadeValue(float v) override { w_.fade = v; }
  // Only notes the wish; GalleryTest::Frame moves the fade one step at the end of each frame.
  void FadeTo(float target, float step) override {
    w_.fadeTarget = target;
    w_.fadeStep = step;
  }
  void PauseMenus() override { ++w_.menuPauses; }
  void ResumeMenus() override { ++w_.menuResumes; }
  // The index stays readable in the name, so "sys2" in a test means that sound 2 was asked for.
  std::string SystemSound(int index) override { return "sys" + std::to_string(index); }
  void PlaySound(const std::string& file) override { w_.sounds.push_back(file); }
  std::string LayoutPath() override { return w_.layoutPath; }
  void ReportLayoutError(const std::string& path) override { w_.errors.push_back(path); }
  void StartCrossfade() override { ++w_.crossfades; }
  // Without a group there is nothing to pick and the answer is false. Otherwise the real group
  // does the picking, and the tests read the result from its Selection.
  bool PickScriptsCloseButton() override { return w_.scriptButtons && w_.scriptButtons->PickBackButton(); }
  int ScreenWidth() override { return 640; }
  int ScreenHeight() override { return 480; }

 private:
  GalleryWorld& w_;
  CInput& in_;
  CGlobalFlag& flags_;
};

// The origin and steps differ from the ones a gallery starts with (x 150 and step y 120, see
// CgmodeLayoutFaults), so a value that was not read from here shows up in the tests.
constexpr char kGalleryLayout[] = R"(<?xml version="1.0"?>
<cgmode x="40" y="50" stepx="160" stepy="110" column="3" row="3" cgfolder="cg\">
  <next x="600" y="400" file="next.png"/><prev x="10" y="400" file="prev.png"/>
  <empty file="locked.png"/>
</cgmode>)";

class GalleryTest : public MediaTest {
 protected:
  void SetUp() override {
    MediaTest::SetUp();
    InitTaskSystem();
    SetGameScreenSize(640, 480);
    // The flags and the layout file both live in the fixture's directory, so MediaTest::SetUp has
    // to come first. The Data reset gives each test blank flags.
    flags = std::make_unique<CGlobalFlag>(dir_.path() + "/");
    flags->Data = GlobalFlagData{};
    world.layoutPath = dir_.path() + "/system.xml";
    WriteBytes("system.xml", kGalleryLayout);
  }
  void TearDown() override {
    // The tasks go before the flags, because the screens' services hold a reference to them.
    ShutdownTaskSystem();
    flags.reset();
    MediaTest::TearDown();
  }
  std::shared_ptr<FakeGallery> Services() { return std::make_shared<FakeGallery>(world, input, *flags); }
  void Entry(int n, const std::vector<std::string>& pictures) {
    flags->GalleryEntries[static_cast<size_t>(n)].pictures = pictures;
    // GalleryEntryMax is the highest index, not a count: Entry(4, ...) leaves 4 there and the
    // galleries show five cells. The max keeps it right when entries are set out of order.
    flags->GalleryEntryMax = std::max(flags->GalleryEntryMax, n);
  }
  void Seen(const std::string& picture) { flags->RegisterPicture(picture); }

  // Finds the first living task of a type, or null. The list is a ring, so the walk starts at the
  // head and stops on coming back to it; the test stands at the end of the loop because the first
  // node is the head itself. Tasks that died but are not freed yet are passed over.
  template <typename T>
  static T* Find() {
    Task* t = TaskListHead;
    if (!t) return nullptr;
    do {
      if (t->Alive)
        if (auto* found = dynamic_cast<T*>(t)) return found;
      t = t->Next;
    } while (t != TaskListHead);
    return nullptr;
  }
  // One frame: the buttons given are held (pressed when they were not).
  void Frame(int buttons = 0) {
    input.PrevButtons = input.Buttons;
    input.Buttons = buttons;
    UpdateAllTasks();
    DrawAllTasks();
    // A task that died in this frame is freed here, so an old pointer to it must not be used
    // afterwards; the tests ask Find instead.
    FreeDeferredTasks();
    // The fade moves after the tasks have run, so they see the value left by the frame before.
    // Both branches clamp to the target, so at most one of them acts. From -1 to 0 at 0.02 a frame
    // takes about 50 frames.
    if (world.fade < world.fadeTarget) world.fade = std::min(world.fade + world.fadeStep, world.fadeTarget);
    if (world.fade > world.fadeTarget) world.fade = std::max(world.fade - world.fadeStep, world.fadeTarget);
  }
  // The empty second frame releases the button, so that a following Press of the same one is new
  // again.
  void Press(int button) {
    Frame(button);
    Frame();
  }
  // The picker reports the entry's cell as chosen (the page turned to it).
  static void Choose(CThumbnailSelect* picker, int entry) {
    const int perPage = picker->Columns * picker->Rows;
    picker->SetPage(entry / perPage);
    picker->BuildPage();
    picker->Controller()->Selection = entry % perPage;
  }

  GalleryWorld world;
  CInput input;
  std::unique_ptr<CGlobalFlag> flags;
};

TEST_F(GalleryTest, EntriesUnlockByTheFirstPictureInTheModalGalleryAndByAllInTheCgmodeOne) {
  Entry(0, {"a.png", "b.png"});
  Entry(1, {"c.png", "d.png"});
  Entry(2, {"e.png", "f.png"});
  Entry(3, {});
  Entry(4, {"m.ogv", "m.ogv"});
  // Seen pictures are matched without folder or extension: "a" counts for a.png, "c.jpg" for c.png
  // and "movie\\m.ogv" for m.ogv.
  for (const char* p : {"a", "b.png", "c.jpg", "f.png", "movie\\m.ogv"}) Seen(p);
  struct Case {
    int entry;
    bool modal, cgmode;
    const char *modalThumb, *cgmodeThumb;
  };
  // Entry 1 has only its first picture seen, so it opens in the modal gallery alone; entry 2 has
  // only its second and stays locked in both. Entry 3 has no pictures and is locked, although "all
  // seen" would hold for an empty list. Entry 4 names one movie twice, so seeing it once is
  // enough, and its thumbnail becomes a .png only in the cgmode gallery.
  const Case cases[] = {
      {0, true, true, "thumbnail\\a.png", "thumbnail\\a.png"},
      {1, true, false, "thumbnail\\c.png", "thumbnail\\empty.png"},
      {2, false, false, "thumbnail\\empty.png", "thumbnail\\empty.png"},
      {3, false, false, "thumbnail\\empty.png", "thumbnail\\empty.png"},
      {4, true, true, "thumbnail\\m.ogv", "thumbnail\\m.png"},
  };
  auto* modal = new CGallerySystem(Services());
  auto* cgmode = new CGallerySystem2(Services());
  ASSERT_EQ(modal->Picker()->EntryCount(), 5) << "highest index 4: five thumbnails";
  ASSERT_EQ(cgmode->Picker()->EntryCount(), 5);
  for (const Case& k : cases) {
    EXPECT_EQ(modal->Picker()->EntryAt(k.entry).Unlocked, k.modal) << k.entry;
    EXPECT_EQ(modal->Picker()->EntryAt(k.entry).Picture, k.modalThumb) << k.entry;
    EXPECT_EQ(cgmode->Picker()->EntryAt(k.entry).Unlocked, k.cgmode) << k.entry;
    EXPECT_EQ(cgmode->Picker()->EntryAt(k.entry).Picture, k.cgmodeThumb) << k.entry;
    // A locked cell's button cannot be chosen.
    EXPECT_EQ(modal->Picker()->Controller()->Button(k.entry)->Selectable, k.modal) << k.entry;
    // The entry number serves as the button slot only because all five entries are on page 0.
    EXPECT_EQ(cgmode->Picker()->Controller()->Button(k.entry)->Selectable, k.cgmode) << k.entry;
  }
  // The movie's entry shows the movie in the viewer.
  DeleteTask(modal);
  // A modal gallery that is deleted outright, without its closing fade, still gives the pause
  // back.
  EXPECT_FALSE(world.paused);
  Choose(cgmode->Picker(), 4);
  Frame();
  Frame();
  auto* viewer = Find<CGallerySystem2Sub>();
  ASSERT_NE(viewer, nullptr);
  // This viewer leaves out the entry's first name, so index 0 is the second one, here the same
  // movie.
  EXPECT_EQ(viewer->PictureName(0), "cg\\m.ogv");
}

TEST_F(GalleryTest, ModalGalleryFadesInHoldsThePauseAndFadesOutOnCancel) {
  auto* screen = new CGallerySystem(Services());
  EXPECT_TRUE(world.paused);
  // The constructor sets the screen to black and asks for the fade in, before any frame has run.
  EXPECT_EQ(world.fade, -1.0f);
  EXPECT_EQ(world.fadeTarget, 0.0f);
  EXPECT_FLOAT_EQ(world.fadeStep, 0.02f);
  EXPECT_EQ(screen->Picker()->Controller()->CancelSound, "sys2");
  // 60 steps of 0.02 are more than the fade from -1 to 0 needs, so the screen is fully shown when
  // the cancel comes.
  for (int i = 0; i < 60; ++i) Frame();
  Press(INPUT_CANCEL);
  EXPECT_EQ(screen->State(), CGallerySystem::kClosing);
  EXPECT_EQ(world.fadeTarget, -1.0f);
  EXPECT_EQ(screen->Picker(), nullptr) << "the picker goes at once";
  int frames = 0;
  // The limit of 100 frames makes a gallery that never closes fail the test instead of hanging it.
  while (Find<CGallerySystem>() && frames < 100) {
    Frame();
    ++frames;
  }
  EXPECT_EQ(Find<CGallerySystem>(), nullptr);
  // A full fade at 0.02 takes about 50 frames and Press has already run two of them, so the bound
  // leaves a little room.
  EXPECT_GE(frames, 45) << "deleted only once the screen is black";
  EXPECT_FALSE(world.paused);
  EXPECT_EQ(world.fade, -1.0f) << "the screen stays black";
}

TEST_F(GalleryTest, ModalViewerShowsEveryPictureWithTheLockedOnesReplaced) {
  // The middle picture stays unseen. The first one alone unlocks the entry here, so a viewer can
  // meet locked pictures.
  Entry(0, {"p1.png", "p2.png", "p3.png"});
  Seen("p1.png");
  Seen("p3.png");
  auto* screen = new CGallerySystem(Services());
  Choose(screen->Picker(), 0);
  Frame();
  Frame();
  auto* viewer = Find<CGallerySystemSub>();
  ASSERT_NE(viewer, nullptr);
  EXPECT_EQ(screen->State(), CGallerySystem::kViewing);
  EXPECT_TRUE(screen->Picker()->Controller()->Blocked);
  ASSERT_EQ(viewer->PictureCount(), 3);
  EXPECT_EQ(viewer->PictureName(0), "cg\\p1.png");
  // A locked picture is replaced, not left out, so the count and the positions of the others stay
  // the same.
  EXPECT_EQ(viewer->PictureName(1), "parts\\gallery\\empty.png");
  EXPECT_EQ(viewer->PictureName(2), "cg\\p3.png");
  EXPECT_EQ(viewer->CurrentName(), "cg\\p1.png") << "the entry's first picture is shown too";
  // Left on the first shows the last; confirm on the last closes.
  Press(INPUT_LEFT);
  EXPECT_EQ(viewer->CurrentName(), "cg\\p3.png");
  EXPECT_EQ(viewer->PreviousName(), "cg\\p1.png");
  Frame(INPUT_DECIDE);
  EXPECT_EQ(Find<CGallerySystemSub>(), nullptr);
  EXPECT_TRUE(world.sounds.empty()) << "stepping past the last closes without sound";
  // The gallery notices that its viewer is gone one frame later; only then does it browse again,
  // with the picker unblocked and the choice back at -1.
  Frame();
  EXPECT_EQ(screen->State(), CGallerySystem::kBrowsing);
  EXPECT_FALSE(screen->Picker()->Controller()->Blocked);
  EXPECT_EQ(screen->Picker()->SelectedEntry(), -1);
}

TEST_F(GalleryTest, ViewersFadeTheNewPictureInOverTheOldOne) {
  Entry(0, {"p1.png", "p2.png"});
  Seen("p1.png");
  Seen("p2.png");
  auto* viewer = new CGallerySystemSub(Services());
  viewer->AddPicture("cg\\p1.png");
  viewer->AddPicture("cg\\p2.png");
  for (int i = 0; i < 10; ++i) Frame();
  // Ten frames give 0.5, so the alpha grows by 0.05 a frame. Twenty more would pass 1 and are held
  // there.
  EXPECT_NEAR(viewer->CurrentAlpha(), 0.5f, 1e-4f);
  for (int i = 0; i < 20; ++i) Frame();
  EXPECT_EQ(viewer->CurrentAlpha(), 1.0f);
  Frame(INPUT_PKEY);
  EXPECT_EQ(viewer->Index(), 1);
  // The fade starts in the very frame of the key: the old picture is already down by one step and
  // the new one up by one.
  EXPECT_NEAR(viewer->PreviousAlpha(), 0.95f, 1e-4f);
  EXPECT_NEAR(viewer->CurrentAlpha(), 0.05f, 1e-4f);
  Frame();
  Frame(INPUT_CANCEL);
  EXPECT_EQ(Find<CGallerySystemSub>(), nullptr);
  EXPECT_EQ(world.sounds, std::vector<std::string>{"sys2"});
}

TEST_F(GalleryTest, AViewerShowsEveryPictureOfALongEntry) {
  std::vector<std::string> names;
  names.reserve(70);
  for (int k = 0; k < 70; ++k) names.push_back("p" + std::to_string(k) + ".png");
  Entry(0, names);
  for (const std::string& n : names) Seen(n);
  auto* screen = new CGallerySystem(Services());
  Choose(screen->Picker(), 0);
  Frame();
  Frame();
  auto* viewer = Find<CGallerySystemSub>();
  ASSERT_NE(viewer, nullptr);
  ASSERT_EQ(viewer->PictureCount(), 70);
  // One step left from the first picture wraps round to index 69, which reaches past 64 without
  // stepping through the rest.
  Press(INPUT_LEFT);
  EXPECT_EQ(viewer->CurrentName(), "cg\\p69.png");
}

TEST_F(GalleryTest, EntryOneHundredIsAPictureInBothGalleries) {
  for (int n = 0; n < 103; ++n) {
    const std::string name = "e" + std::to_string(n) + ".png";
    // The name is given twice because the cgmode viewer skips the first one. A single sighting
    // then unlocks the entry in both galleries.
    Entry(n, {name, name});
    Seen(name);
  }
  auto* modal = new CGallerySystem(Services());
  ASSERT_EQ(modal->Picker()->EntryCount(), 103);
  Choose(modal->Picker(), 100);
  EXPECT_EQ(modal->Picker()->SelectedEntry(), 100);
  Frame();
  Frame();
  auto* viewer = Find<CGallerySystemSub>();
  ASSERT_NE(viewer, nullptr) << "entry 100 opens its viewer, it does not turn the page";
  EXPECT_EQ(viewer->CurrentName(), "cg\\e100.png");
  EXPECT_EQ(modal->ChosenEntry(), 100);
  // The first cancel closes the viewer, the extra frame takes the gallery back to browsing, and
  // only then can the second cancel start its closing fade.
  Press(INPUT_CANCEL);
  Frame();
  Press(INPUT_CANCEL);
  while (Find<CGallerySystem>()) Frame();

  auto* cgmode = new CGallerySystem2(Services());
  Choose(cgmode->Picker(), 101);
  Frame();
  Frame();
  auto* viewer2 = Find<CGallerySystem2Sub>();
  ASSERT_NE(viewer2, nullptr);
  EXPECT_EQ(viewer2->Current().Name, "cg\\e101.png");
}

TEST_F(GalleryTest, CgmodeReadsItsLayoutAndItsViewerStartsWithTheSecondName) {
  // Three names make a viewer of two pictures: t.png is the entry's thumbnail and is not shown in
  // it.
  Entry(0, {"t.png", "p1.png", "p2.png"});
  for (const char* p : {"t.png", "p1.png", "p2.png"}) Seen(p);
  auto* screen = new CGallerySystem2(Services());
  CThumbnailSelect* picker = screen->Picker();
  EXPECT_EQ(picker->OriginX, 40);
  EXPECT_EQ(picker->OriginY, 50);
  EXPECT_EQ(picker->StepX, 160);
  EXPECT_EQ(picker->StepY, 110);
  EXPECT_EQ(screen->PictureFolder(), "cg\\");
  EXPECT_EQ(screen->LockedPicture(), "locked.png");
  ASSERT_NE(picker->Controller()->Button(CThumbnailSelect::kNextSlot), nullptr);
  ASSERT_NE(picker->Controller()->Button(CThumbnailSelect::kPrevSlot), nullptr);
  // Left and right light the pictures; up and down are the picker's pages.
  EXPECT_TRUE(picker->Controller()->KeyboardFocus);
  EXPECT_FALSE(picker->Controller()->VerticalKeys);
  EXPECT_FALSE(world.paused) << "the cgmode gallery leaves the script running";

  Choose(picker, 0);
  Frame();
  Frame();
  auto* viewer = Find<CGallerySystem2Sub>();
  ASSERT_NE(viewer, nullptr);
  // The pause comes with the viewer, not with the gallery, and the viewer gives it back when it
  // closes.
  EXPECT_TRUE(world.paused);
  EXPECT_EQ(world.menuPauses, 1);
  ASSERT_EQ(viewer->PictureCount(), 2);
  EXPECT_EQ(viewer->PictureName(0), "cg\\p1.png");
  EXPECT_EQ(viewer->PictureName(1), "cg\\p2.png");
  Frame(INPUT_RIGHT);
  EXPECT_EQ(viewer->Current().Name, "cg\\p2.png");
  // Right is still held from the frame before, so confirm is the only new button. It steps on from
  // p2.png, the last picture, and that closes the viewer.
  Frame(INPUT_RIGHT | INPUT_DECIDE);
  EXPECT_EQ(Find<CGallerySystem2Sub>(), nullptr) << "past the last picture";
  EXPECT_EQ(world.crossfades, 1);
  EXPECT_FALSE(world.paused);
  EXPECT_EQ(world.menuResumes, 1);
  // The gallery needs one more frame to see that the viewer has closed.
  Frame();
  EXPECT_EQ(screen->State(), CGallerySystem2::kBrowsing);
  EXPECT_FALSE(picker->Controller()->Blocked);

  screen->Close();
  EXPECT_EQ(world.crossfades, 2);
  Frame();
  EXPECT_EQ(Find<CGallerySystem2>(), nullptr);
}

// A cancel (Escape, right click, the pad's B) first closes the viewer,
// then the gallery itself the way the script's close button does: the
// script's group picks that button and the script goes on as after a click.
TEST_F(GalleryTest, CgmodeCancelClosesTheViewerThenPicksTheScriptsCloseButton) {
  Entry(0, {"t.png", "p1.png"});
  for (const char* p : {"t.png", "p1.png"}) Seen(p);
  WritePicture("close.png", 40, 20, 0x808080, 0x808080);
  auto* script = new CChoiceButtonGroup();
  // The script's group reads the same input as the gallery, so a cancel that reached both would
  // show in its Selection.
  script->SetInput(&input);
  script->AddButton(7, "close.png", "", 480, 400, ButtonState::Enabled);
  world.scriptButtons = script;
  auto* screen = new CGallerySystem2(Services());

  Choose(screen->Picker(), 0);
  Frame();
  Frame();
  ASSERT_NE(Find<CGallerySystem2Sub>(), nullptr);
  Press(INPUT_CANCEL);
  EXPECT_EQ(Find<CGallerySystem2Sub>(), nullptr) << "the viewer went";
  EXPECT_EQ(script->Selection(), -1) << "the press that closed the viewer closes nothing else";
  Frame();
  EXPECT_EQ(screen->State(), CGallerySystem2::kBrowsing);

  Press(INPUT_CANCEL);
  // Selection holds the id given to AddButton, not the button's position in the group.
  EXPECT_EQ(script->Selection(), 7) << "the script's close button is picked";

  // Among several buttons the way back is the last usable one (a disabled
  // button after it is passed over).
  auto* three = new CChoiceButtonGroup();
  // This group is given no input of its own, so its choice has to come through the gallery's
  // cancel.
  three->AddButton(1, "close.png", "", 10, 400, ButtonState::Enabled);
  three->AddButton(2, "close.png", "", 100, 400, ButtonState::Enabled);
  three->AddButton(3, "close.png", "", 190, 400, ButtonState::Disabled);
  world.scriptButtons = three;
  Press(INPUT_CANCEL);
  EXPECT_EQ(three->Selection(), 2);
  // Nor does a paused one (a dialog over it).
  auto* paused = new CChoiceButtonGroup();
  paused->AddButton(1, "close.png", "", 10, 400, ButtonState::Enabled);
  paused->Paused = true;
  world.scriptButtons = paused;
  Press(INPUT_CANCEL);
  EXPECT_EQ(paused->Selection(), -1);
}

TEST_F(GalleryTest, CgmodeEntryWithOneNameClosesAtOnce) {
  // The only name is the thumbnail, which the viewer leaves out. Seeing it unlocks the entry, but
  // the viewer then has no picture to show.
  Entry(0, {"only.png"});
  Seen("only.png");
  auto* screen = new CGallerySystem2(Services());
  ASSERT_TRUE(screen->Picker()->EntryAt(0).Unlocked);
  Choose(screen->Picker(), 0);
  // Three frames are enough for the viewer to open, to close and for the gallery to return to
  // browsing. The counters show that it was there, since Find can no longer see it.
  for (int i = 0; i < 3; ++i) Frame();
  EXPECT_EQ(world.menuPauses, 1) << "a viewer was opened";
  EXPECT_EQ(Find<CGallerySystem2Sub>(), nullptr) << "and closed again at once";
  EXPECT_EQ(world.crossfades, 1);
  EXPECT_FALSE(world.paused);
  EXPECT_EQ(screen->State(), CGallerySystem2::kBrowsing);
}

TEST_F(GalleryTest, ZoomIsKeptForAPictureOfTheSameSizeOnly) {
  WritePicture("cg/a.png", 800, 600, 0x808080, 0x808080);
  WritePicture("cg/b.png", 800, 600, 0x808080, 0x808080);
  WritePicture("cg/c.png", 320, 200, 0x808080, 0x808080);
  auto* viewer = new CGallerySystem2Sub(Services());
  for (const char* p : {"cg/a.png", "cg/b.png", "cg/c.png"}) viewer->AddPicture(p);
  // Zooming goes on for as long as up is held, unlike turning to another picture, which takes a
  // new press.
  for (int i = 0; i < 20; ++i) Frame(INPUT_UP);
  const float zoomed = viewer->Current().ScaleX;
  EXPECT_GT(zoomed, 1.5f);
  EXPECT_EQ(viewer->Current().ScaleY, zoomed);
  Frame();
  Frame(INPUT_RIGHT);
  EXPECT_EQ(viewer->Current().Name, "cg/b.png");
  // Not an equality, because what is left of the zoom speed may still enlarge the picture.
  EXPECT_GE(viewer->Current().ScaleX, zoomed) << "same size: the zoom goes on";
  input.MouseX = 640;
  input.MouseY = 480;
  Frame();
  const float s = viewer->Current().ScaleX;
  // The whole overhang lies to the left of the screen. At scale 2, for example, a width of 800
  // becomes 1600, and X would be -(1600 - 640) = -960.
  EXPECT_NEAR(viewer->Current().X, -(800 * s - 640), 0.01) << "the mouse at the right edge shows the right edge";
  EXPECT_NEAR(viewer->Current().Y, -(600 * s - 480), 0.01);
  Frame(INPUT_RIGHT);
  EXPECT_EQ(viewer->Current().Name, "cg/c.png");
  EXPECT_EQ(viewer->ZoomSpeedX(), 0.0f);
  EXPECT_FLOAT_EQ(viewer->Current().ScaleX, 1.0f) << "another size starts at scale 1";
  // Half the screen less half the picture: 320 - 160 = 160 across and 240 - 100 = 140 down.
  EXPECT_FLOAT_EQ(viewer->Current().X, 320 - 160) << "a small picture stands in the middle";
  EXPECT_FLOAT_EQ(viewer->Current().Y, 240 - 100);
  for (int i = 0; i < 60; ++i) Frame(INPUT_DOWN);
  EXPECT_FLOAT_EQ(viewer->Current().ScaleX, CGallerySystem2Sub::kMinScale);
  // One large turn of the wheel takes the scale from the lower limit to the upper one in a single
  // frame, and it is held there.
  input.Wheel = 400;
  Frame();
  EXPECT_FLOAT_EQ(viewer->Current().ScaleX, CGallerySystem2Sub::kMaxScale);
}

TEST_F(GalleryTest, CgmodeLayoutFaults) {
  // The entry exists in the flags, so a count of 0 below can only come from the layout.
  Entry(0, {"t.png", "p.png"});
  world.layoutPath = dir_.path() + "/missing.xml";
  auto* screen = new CGallerySystem2(Services());
  ASSERT_EQ(world.errors, std::vector<std::string>{world.layoutPath}) << "the layout-unreadable message";
  EXPECT_EQ(screen->Picker()->EntryCount(), 0) << "an empty gallery";
  // A gallery without a layout must still get through a frame and close normally.
  Frame();
  screen->Close();
  Frame();

  // An element without a grid keeps the one the gallery starts with.
  WriteBytes("bare.xml", R"(<cgmode cgfolder="cg\"/>)");
  world.layoutPath = dir_.path() + "/bare.xml";
  // The error list is shared by all screens of the test, so it is emptied before the next one is
  // built.
  world.errors.clear();
  auto* bare = new CGallerySystem2(Services());
  EXPECT_TRUE(world.errors.empty());
  EXPECT_EQ(bare->Picker()->Columns, 3);
  EXPECT_EQ(bare->Picker()->Rows, 3);
  // 150 and 120 are the gallery's starting values, used because this element gives neither x nor
  // stepy.
  EXPECT_EQ(bare->Picker()->OriginX, 150) << "an absent attribute keeps its value";
  EXPECT_EQ(bare->Picker()->StepY, 120);
  EXPECT_NE(bare->Picker()->Controller()->Button(0), nullptr) << "its cell is shown";

  // A layout without the element: the message and an empty gallery.
  WriteBytes("other.xml", R"(<save/>)");
  world.layoutPath = dir_.path() + "/other.xml";
  auto* other = new CGallerySystem2(Services());
  EXPECT_EQ(world.errors.size(), 1u);
  EXPECT_EQ(other->Picker()->EntryCount(), 0);
}

TEST_F(GalleryTest, AScreenOutlivesItsPickerAndAPickerItsScreen) {
  Entry(0, {"a.png", "a.png"});
  Seen("a.png");
  auto* modal = new CGallerySystem(Services());
  auto* cgmode = new CGallerySystem2(Services());
  DeleteTask(modal->Picker());
  DeleteTask(cgmode->Picker());
  // The screen must forget a picker that was deleted behind its back; otherwise the frames and the
  // Close below would work on a freed task.
  EXPECT_EQ(modal->Picker(), nullptr);
  EXPECT_EQ(cgmode->Picker(), nullptr);
  Frame();
  Frame();
  cgmode->Close();
  DeleteTask(modal);
  Frame();
  EXPECT_FALSE(world.paused);

  // A screen deleted by a sweep closes its picker with it.
  auto* again = new CGallerySystem2(Services());
  CThumbnailSelect* picker = again->Picker();
  ASSERT_NE(picker, nullptr);
  DeleteTask(again);
  // The picker is given time to close, as it need not be gone in the frame its screen is deleted.
  for (int i = 0; i < 60; ++i) Frame();
  EXPECT_EQ(Find<CThumbnailSelect>(), nullptr);
  // Both at once, the picker first (its lower priority).
  new CGallerySystem2(Services());
  new CGallerySystem(Services());
  // The key is the modal gallery's, yet the cgmode one is expected to go as well, so both screens
  // must answer to the same key.
  DeleteTasksByKey(CGallerySystem::kTaskKey);
  Frame();
  EXPECT_EQ(Find<CGallerySystem2>(), nullptr);
  EXPECT_FALSE(world.paused);
}

}  // namespace
