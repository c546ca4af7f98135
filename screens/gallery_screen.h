// The two picture galleries. Both put the gallery table of the global flags
// into a thumbnail picker and open a full-screen viewer on an unlocked entry.
//
// - CGallerySystem (GALLERYSYSTEM) is modal: it holds the system pause and
//   fades in from black; cancel fades to black and closes it. An entry is
//   unlocked when its first picture was seen; its viewer CGallerySystemSub
//   shows every picture of the entry ("parts\gallery\empty.png" for one not
//   seen yet).
// - CGallerySystem2 (GALLERYOPEN / GALLERYCLOSE) is placed by the layout
//   element "cgmode" and leaves the script running. An entry is unlocked
//   when all its pictures were seen; its first name is only the thumbnail
//   (".ogv" shows the ".png" of the same name), the zoomable viewer
//   CGallerySystem2Sub shows the others.
//
// The viewers delete themselves (cancel, or stepping past the last picture);
// a screen notices it by the absence of a picture-viewer task (key 46).
//
// Sound where the table or the layout is not:
// - the chosen entry is read from the picker (SelectedEntry), so every entry
//   of the table is a picture, past the 100th too, and none turns a page;
// - a viewer holds as many pictures as the entry has;
// - an entry without pictures stays locked in both galleries;
// - a "cgmode" layout without its element, or without columns or rows, gives
//   the message and an empty gallery, or keeps the picker's grid;
// - the screens never reach a picker or a viewer that a task sweep deleted.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "engine/task.h"
#include "media_objects/sprite.h"
#include "script/presentation_interfaces.h"

class CGlobalFlag;
class CInput;
class CThumbnailSelect;

// What the galleries ask of the program. The defaults answer from the main
// object (input, global flags, system pause, screen fade), the running
// interpreter (system sounds, its menus) and the program's sound player.
class GalleryServices {
 public:
  virtual ~GalleryServices() = default;
  virtual CInput* Input();
  virtual CGlobalFlag* Flags();
  virtual bool SystemPause();
  virtual void SetSystemPause(bool on);
  // The screen fade (-1 black, 0 clear): the value now, and where it goes.
  virtual float FadeValue();
  virtual void SetFadeValue(float value);
  virtual void FadeTo(float target, float step);
  // Blocks the script's button group and pauses the bottom system menu.
  virtual void PauseMenus();
  virtual void ResumeMenus();
  // The interpreter's system sound (0 over, 1 click, 2 cancel).
  virtual std::string SystemSound(int index);
  virtual void PlaySound(const std::string& file);
  // The system settings file ("cgmode").
  virtual std::string LayoutPath();
  virtual void ReportLayoutError(const std::string& path);
  // A cancel closes the gallery the way the script's own close button does:
  // that button (the script's group's only one) is picked. False when the
  // script waits on no such button.
  virtual bool PickScriptsCloseButton();
  // A 60-frame crossfade from the screen as it is now.
  virtual void StartCrossfade();
  virtual int ScreenWidth();
  virtual int ScreenHeight();
};

// What the two viewers share: an entry's pictures, the one on show, and the
// keys (left and right step, confirm and P step on, cancel leaves).
class CGalleryViewer : public Task {
 public:
  static constexpr int kTaskKey = 46;

  // Appends a picture; the first one is loaded at once.
  void AddPicture(const std::string& name);
  int PictureCount() const { return static_cast<int>(names_.size()); }
  const std::string& PictureName(int k) const { return names_[static_cast<size_t>(k)]; }
  int Index() const { return index_; }

 protected:
  CGalleryViewer(float priority, std::shared_ptr<GalleryServices> services);
  // One frame of the keys: 0 go on (the index may have stepped), 1 left by
  // cancel, 2 stepped past the last picture.
  int StepKeys();
  // Loads the first picture.
  virtual void ShowFirst(const std::string& name) = 0;

  std::shared_ptr<GalleryServices> services_;
  std::vector<std::string> names_;
  int index_ = 0, previousIndex_ = 0;
  int frames_ = 0;
};

// The modal gallery's picture viewer.
class CGallerySystemSub : public CGalleryViewer {
 public:
  static constexpr float kPriority = 40000.0f;

  explicit CGallerySystemSub(std::shared_ptr<GalleryServices> services);
  ~CGallerySystemSub() override;

  void Update() override;
  void Draw() override;

  // The picture on show (empty: none) and the one fading out.
  const std::string& CurrentName() const { return currentName_; }
  const std::string& PreviousName() const { return previousName_; }
  float CurrentAlpha() const { return currentAlpha_; }
  float PreviousAlpha() const { return previousAlpha_; }

 private:
  void ShowFirst(const std::string& name) override;

  std::unique_ptr<CSprite> current_, previous_;
  std::string currentName_, previousName_;
  float currentAlpha_ = 0, previousAlpha_ = 0;
};

// The cgmode gallery's viewer: zoom with up and down (held) or the wheel,
// an enlarged picture follows the mouse.
class CGallerySystem2Sub : public CGalleryViewer {
 public:
  static constexpr float kPriority = 9000.0f;
  static constexpr float kMinScale = 0.3f, kMaxScale = 3.0f;

  struct View {
    std::unique_ptr<CSprite> Sprite;
    std::string Name;
    float X = 0, Y = 0, ScaleX = 1, ScaleY = 1, Alpha = 0;
  };

  explicit CGallerySystem2Sub(std::shared_ptr<GalleryServices> services);
  ~CGallerySystem2Sub() override;

  void Update() override;
  void Draw() override;

  const View& Current() const { return current_; }
  float ZoomSpeedX() const { return zoomX_; }

 private:
  void ShowFirst(const std::string& name) override { Load(current_, name); }
  void Leave(bool withSound);
  void Load(View& view, const std::string& name);

  View current_, previous_;
  float zoomX_ = 0, zoomY_ = 0;
};

// The modal gallery (GALLERYSYSTEM).
class CGallerySystem : public Task {
 public:
  static constexpr int kTaskKey = 3;
  static constexpr float kPriority = 20000.0f;
  enum State { kBrowsing = 0, kOpening = 1, kViewing = 2, kClosing = 3 };

  explicit CGallerySystem(std::shared_ptr<GalleryServices> services = nullptr);
  ~CGallerySystem() override;

  void Update() override;
  // Shared by the galleries and the medal and scene screens: they draw
  // nothing of their own (the picker, its buttons and the viewers do).
  void Draw() override {}

  int State() const { return state_; }
  CThumbnailSelect* Picker() const { return picker_; }
  int ChosenEntry() const { return entry_; }

 private:
  std::shared_ptr<GalleryServices> services_;
  CThumbnailSelect* picker_ = nullptr;
  int state_ = kBrowsing;
  int entry_ = -1;
  int frames_ = 0;
};

// The cgmode gallery (GALLERYOPEN, GALLERYCLOSE); the interpreter keeps it.
class CGallerySystem2 : public AdvHeldScreen {
 public:
  static constexpr int kTaskKey = 3;
  static constexpr float kPriority = 3160.0f;
  enum State { kBrowsing = 0, kOpening = 1, kViewing = 2 };

  explicit CGallerySystem2(std::shared_ptr<GalleryServices> services = nullptr);
  ~CGallerySystem2() override;

  // A 60-frame crossfade, the picker goes, the screen deletes itself.
  void Close() override;
  void Update() override;
  void Draw() override {}

  int State() const { return state_; }
  CThumbnailSelect* Picker() const { return picker_; }
  int ChosenEntry() const { return entry_; }
  const std::string& PictureFolder() const { return folder_; }
  const std::string& LockedPicture() const { return empty_; }

 private:
  std::shared_ptr<GalleryServices> services_;
  CThumbnailSelect* picker_ = nullptr;
  int state_ = kBrowsing;
  int entry_ = -1;
  int frames_ = 0;
  std::string folder_, empty_;
};

// The thumbnail a gallery shows for a name: ".ogv" becomes ".png".
std::string GalleryThumbnailName(const std::string& picture);
