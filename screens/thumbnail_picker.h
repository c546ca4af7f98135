// CThumbnailSelect: a paged grid of picture buttons (galleries, medals,
// scenes). The owner fills the layout and the entries, adds the page
// buttons and builds the first page. The buttons of a page sit in the
// controller's slots 0..99 by their cell on the page (a page has at most 100
// cells); the next-page button is slot 100 and the previous-page button slot
// 101, so entries 100 and beyond are pictures like any other. The picker
// turns pages (page buttons, up and down keys, wrapping at both ends); the
// owner reads the chosen entry through SelectedEntry, never from the
// controller's slot number.
//
// The picker is the one owner of its controller: closing goes through
// Close (never by deleting the controller), and the controller tells the
// picker when it is gone, so it is never deleted twice.
#pragma once
#include <string>
#include <vector>

#include "engine/task.h"

class CInput;
class CSpriteButtonCtrl;
class TiXmlDocument;
class TiXmlElement;

class CThumbnailSelect : public Task {
 public:
  static constexpr int kTaskKey = 3;
  static constexpr float kPriority = 500.0f;
  static constexpr int kMaxEntries = 512;
  static constexpr int kMaxCells = 100;  // slots 0..99; 100 and 101 are the page buttons
  static constexpr int kNextSlot = 100;
  static constexpr int kPrevSlot = 101;
  static constexpr float kControllerPriority = 3160.0f;
  static constexpr float kButtonPriority = 3161.0f;
  // Frames between the turns of a page key held down.
  static constexpr int kTurnRepeatFrames = 30;

  // One cell: its picture, whether it can be picked, its title and its
  // description panel (empty texts: none).
  struct Entry {
    std::string Picture{}, Title{};
    bool Unlocked = false;
    std::string DescriptionTitle{};
    int DescriptionTitleX = 0, DescriptionTitleY = 0;
    std::string Description{};
    int DescriptionX = 0, DescriptionY = 0;
  };

  CThumbnailSelect();
  ~CThumbnailSelect() override;

  // Entries past the 512th are refused (false).
  bool AddItem(Entry entry);
  void SetNextButton(const std::string& file, int x, int y);
  void SetPrevButton(const std::string& file, int x, int y);
  void BuildPage();
  // The entry the controller reports as chosen (-1: none, or a page
  // button), and clearing that choice for the next one.
  int SelectedEntry() const;
  void ClearSelection();
  // While another screen holds the game the picker stands still: its
  // controller takes no input, and a choice taken in the frame the hold
  // began is dropped.
  void HoldStill(bool held);
  // The page to build next (clamped to the pages there are when built).
  void SetPage(int page) { page_ = page; }
  // The controller fades out and goes; the picker then deletes itself.
  void Close();
  // A pointer the picker clears when it is deleted, so that its owner
  // never reaches a picker that went with a sweep of its task key.
  void SetOwnerLink(CThumbnailSelect** link) { ownerLink_ = link; }

  void Update() override;
  void Draw() override {}

  CSpriteButtonCtrl* Controller() const { return controller_; }
  int EntryCount() const { return count_; }
  int Page() const { return page_; }
  int LastPage() const { return lastPage_; }
  const Entry& EntryAt(int n) const { return entries_[static_cast<size_t>(n)]; }
  // The input read by the picker and its controller (null: the main object's).
  void SetInput(CInput* input);
  // The grid before a layout is read: the distance between cells and the
  // first cell's place.
  void SetGrid(int stepX, int stepY, int originX, int originY);
  // The controller's hover, click and cancel sounds.
  void SetSounds(const std::string& over, const std::string& click, const std::string& cancel);
  // Lays the picker out by `element` of the system settings file at `path`:
  // the grid ("x", "y", "stepx", "stepy", "column", "row"; an absent value,
  // or a grid without columns or rows, keeps the picker's own) and the
  // "next" and "prev" page buttons ("x", "y", "file"). Returns the element
  // (kept in `doc`) for the owner's own attributes; null when the file
  // cannot be read or has no such element, the picker left as it was.
  const TiXmlElement* ReadLayout(const std::string& path, const char* element, TiXmlDocument& doc);

  int StepX = 212, StepY = 128;
  int OriginX = 180, OriginY = 130;
  int TitleSize = 16;
  int Columns = 3, Rows = 3;
  std::string FrameImage;

 private:
  // Cells on a page: columns x rows, at most the 100 slots below the page buttons.
  int PerPage() const;
  void Turn(int dir);
  CInput* InputState() const;

  int frames_ = 0;
  CSpriteButtonCtrl* controller_ = nullptr;
  int count_ = 0;
  int page_ = 0, lastPage_ = 0;
  // The page key held at the last update (1 down, -1 up, 0 none) and the
  // frames until it turns the page again.
  int turnHeld_ = 0, turnWait_ = 0;
  std::string nextFile_, prevFile_;
  int nextX_ = 0, nextY_ = 0, prevX_ = 0, prevY_ = 0;
  std::vector<Entry> entries_;
  CInput* input_ = nullptr;
  bool closing_ = false;
  CThumbnailSelect** ownerLink_ = nullptr;
};
