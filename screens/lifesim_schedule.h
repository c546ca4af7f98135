// The schedule screen (CSchedule): five group buttons switch the row of
// command buttons; a clicked command fills the next of five slots; with all
// five filled OK confirms (the screen glides away and reports done) and
// Clear empties them; cancel takes back the last slot. The chosen ids go to
// the game state's schedule commands, from where the interpreter copies them
// into "_SCHEDULE_COMMAND(0..4)".
#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "media_objects/sound_objects.h"
#include "media_objects/surface.h"
#include "screens/lifesim_button.h"
#include "screens/plain_button.h"
#include "script/lifesim_interfaces.h"

struct ScheduleCommand {
  const char* Name;     // icon_<Name>.png, icon_<Name>_over.png, schedule_<Name>.png; null: empty record
  const char* Caption;  // Shift-JIS
  int32_t Id;
};
// 5 groups of 5 records.
extern const ScheduleCommand kScheduleCommands[25];

class CSchedule : public AdvLifeSimScreen {
 public:
  static constexpr int kTaskKey = 62;
  static constexpr float kPriority = 3190;
  static constexpr int kSlots = 5;
  static constexpr int kStep = 126;
  CSchedule(GameStateBlock& block, const std::array<int32_t, 5>& counts);
  ~CSchedule() override;
  bool Done() const override { return done_; }
  void Update() override;
  void Draw() override;
  void BuildCommandButtons(int group);

  int Filled() const { return filled_; }
  int Group() const { return group_; }
  int CursorX() const { return cursorX_; }
  bool Closing() const { return closing_; }
  const std::string& Prompt() const { return promptFile_; }
  int CommandButtonCount() const;
  // Where a click hits group button i (its picture's centre, as drawn once
  // the slide has settled).
  void GroupButtonCentre(int i, int& x, int& y) const;
  const CPlainButton& CommandButton(int i) const { return commands_[static_cast<size_t>(i)]; }
  const CPlainButton& OkButton() const { return ok_; }
  const CPlainButton& ClearButton() const { return clear_; }
  // The button the keys lit (groups 0..4, commands 5..9, OK 10, Clear 11;
  // -1 none).
  int KeyLit() const { return keys_.Lit(); }
  static constexpr int kOkSlot = 10;

 private:
  void SetPrompt(const char* file);
  void FillSlot(int record);
  GameStateBlock& block_;
  std::array<int32_t, 5> counts_{};
  int group_ = 0;
  int filled_ = 0;
  CSurface input_, frame_, cursor_, title_, prompt_;
  std::string promptFile_;
  CSystemSound cancel_;
  std::array<std::unique_ptr<CSurface>, kSlots> slotIcons_, slotPictures_;
  std::array<CPlainButton, 5> groups_;
  std::array<CPlainButton, 5> commands_;
  CPlainButton ok_, clear_;
  LifeSimKeys keys_{"schedule"};  // slots: groups 0..4, commands 5..9, OK 10, Clear 11
  int32_t cursorX_ = 208, cursorY_ = 120;
  int32_t entrance_ = 0;
  float pulse_ = 0;
  int32_t titleOffset_ = 100, slide_ = 1000, fade_ = 255;
  bool closing_ = false;
  int32_t closeTimer_ = 0;
  bool done_ = false;
  int32_t frames_ = 0;
};
