// The button set a recorded choice list gets when it holds missions or arc
// choices: the system screens' button controller (CSpriteButtonCtrl with its
// CButton buttons), which draws titles, description panels, marks and a
// scroll bar, behind the interpreter's AdvRecordButtons.
//
// The set is a task at priority 3160 that owns one controller (made right
// after it, so it runs first in every frame); the controller's buttons stand
// at 3161. The controller never closes on a pick: the interpreter reads the
// selection and closes the set, which hands the buttons to their fade-out
// and deletes itself. While the set is paused (a system menu or dialog is
// up) the controller is blocked: it keeps drawing but takes no input.
#pragma once
#include <string>

#include "script/presentation_interfaces.h"

class CButton;
class CInput;
class CSpriteButtonCtrl;

class CRecordChoiceButtons : public AdvRecordButtons {
 public:
  static constexpr float kPriority = 3160.0f;
  static constexpr float kButtonPriority = 3161.0f;

  CRecordChoiceButtons();
  ~CRecordChoiceButtons() override;

  void AddButton(int id, const std::string& normal, const std::string& over, int x, int y, ButtonState state) override;
  void AddTextButton(int id, const std::string& bar, const std::string& barOver, const std::string& textSjis, int textX,
                     int textY, int size, int x, int y, ButtonState state) override;
  int ButtonCount() const override;
  int Selection() const override;
  void Close() override;
  void SetOrigin(float x, float y) override;

  bool HasButton(int id) const override;
  void SetSounds(const std::string& over, const std::string& click, const std::string& cancel) override;
  void SetTitle(int id, int x, int y, int size, int32_t colour, TextEdge edge, TextPlace place,
                const std::string& textSjis) override;
  void SetDescription(int id, int x, int y, int size, int32_t colour, TextEdge edge,
                      const std::string& textSjis) override;
  void SetDescriptionTitle(int id, int x, int y, int size, int32_t colour, TextEdge edge,
                           const std::string& textSjis) override;
  void SetDescriptionBack(int id, int x, int y, const std::string& file) override;
  void SetMark(int id, int x, int y, const std::string& file) override;
  void SetScrollbar(int x, int y, int knobX, int cap, const std::string& track, const std::string& knob,
                    const std::string& knobOver) override;
  void SetScrolling(bool on) override;
  void FlyIn(int id, int dx, int dy, int frames, int phase) override;

  void Update() override;

  // The controller (null once it went) and one of its buttons, for tests.
  CSpriteButtonCtrl* Controller() const { return ctrl_; }
  CButton* Button(int id) const;
  // The input the controller reads (null: the main object's).
  void SetInput(CInput* input);

 private:
  CSpriteButtonCtrl* ctrl_ = nullptr;
  bool closed_ = false;
};
