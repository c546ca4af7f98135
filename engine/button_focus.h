// Which button of a group the player is pointing at: the one under the
// mouse, or the one the arrow keys (and the pad's d-pad) moved to, whichever
// the player used last. Every button group of the program (choices, dialogs,
// the system screens) keeps one, so keys and pad reach them all the same way
// and the lit button is drawn as the mouse's hover is.
//
// A key steps from the button lit at that moment, so the keys take over
// where the pointer left off; moving the mouse or clicking with it gives the
// light back to the pointer. A decide press picks the lit button: the one
// under the pointer for a click, the focus for a key or pad press.
//
// When several groups take keys at once (a gallery's pictures and the
// script's close button beside them), the keys belong to one of them: the
// one the pointer was last moved onto or the keys last lit, at first the
// first group made (a screen before the buttons it adds). Stepping past
// the end of its buttons hands the keys on to the next group (in the order
// the groups were made, around), which lights its first button (its last,
// going backwards); a lone group goes around to its own first (or stays at
// its end, without wrap).
//
// A group laid out on the screen as a grid or as rows (a settings page, its
// cards each with a delete button) says where its buttons stand: then an
// arrow moves to the nearest button in the direction pressed. Where none
// lies that way, right goes on in the order of reading (row by row, left to
// right) and left back in it; down and up hand the keys on to the next
// group (a page's cards below its tabs), and where that group has nothing
// to light the light stays where it was (down never walks along a row).
#pragma once
#include <cstdint>
#include <functional>
#include <utility>

class CInput;

class ButtonFocus {
 public:
  // A button's rectangle on the screen.
  struct Place {
    float X = 0, Y = 0, W = 0, H = 0;
  };
  using Places = std::function<Place(int)>;
  struct Keys {
    Keys() = default;
    Keys(bool vertical, bool horizontal, bool wrap, Places where = {})
        : Vertical(vertical), Horizontal(horizontal), Wrap(wrap), Where(std::move(where)) {}
    bool Vertical = true;    // down / up move the focus
    bool Horizontal = true;  // right / left move it too
    bool Wrap = true;        // a lone group: past the last button comes the first
    Places Where;            // where the slots stand (unset: the keys walk the slots in order)
    // The group's cancel button (a dialog's close): with nothing lit, the
    // first arrow lights another, the one the player came for (-1: none).
    int Cancel = -1;
  };
  enum class Arrow { Down, Up, Right, Left };

  ButtonFocus();
  ~ButtonFocus();
  ButtonFocus(const ButtonFocus&) = delete;
  ButtonFocus& operator=(const ButtonFocus&) = delete;

  // One frame of input. `hovered` is the slot under the pointer (-1 none);
  // `usable(i)` says whether slot i of 0..count-1 may take the focus.
  // Returns true when the keys moved the focus this frame.
  bool Update(const CInput& in, int hovered, int count, const std::function<bool(int)>& usable, const Keys& keys);

  // The lit slot (-1 none): the focus in key mode, the pointer's otherwise,
  // unless the keys light a button of another group (see PointerLights).
  int Lit() const { return keyMode_ ? focus_ : PointerLights() ? hovered_ : -1; }
  // The pointer's button may show lit: no other live group holds a light of
  // the keys. (A pointer resting over one group while the keys walk another
  // lights nothing until it moves: one thing is lit on the screen.)
  bool PointerLights() const;
  // The slot this frame's decide (or P) press picks (-1 none): the pointer's
  // for a click of the mouse, the lit one for a key or pad press when the
  // keys are this group's.
  int Picked(const CInput& in) const;
  int Focus() const { return focus_; }
  bool KeyMode() const { return keyMode_; }
  // The keys go to this group (no other live group holds them).
  bool HasKeys() const;
  // Puts the focus on a slot (key mode; the group takes the keys), or drops
  // it (-1, mouse mode).
  void SetFocus(int slot);
  // The keys go to this group (a screen that opens over others), nothing lit.
  void TakeKeys();
  // The focused slot went (closed, emptied): the focus moves to the nearest
  // usable slot before it, else after it, else goes.
  void Repair(int count, const std::function<bool(int)>& usable);

  // The next usable slot from `from` in direction `dir` (+1 or -1); `from`
  // -1 starts before the first (dir +1) or after the last (dir -1). -1 when
  // none lies that way (with wrap: none at all).
  static int Step(int from, int dir, int count, const std::function<bool(int)>& usable, bool wrap);
  // The next usable slot in the order of reading: rows from the top (a
  // button whose top lies above the middle of a row's first button is in
  // that row), left to right in a row. `from` -1 as for Step; -1 past the
  // end.
  static int ReadingStep(int from, int dir, int count, const std::function<bool(int)>& usable, const Places& where);
  // The usable slot nearest to `from` in the direction of the arrow (-1:
  // none that way). Across (left, right) the buttons level with it count,
  // and where none is, those whose middle lies past its edge within a
  // narrow wedge (twice as far across as up or down); up and down go to the
  // next row whose middle lies past its edge, and in that row to the button
  // nearest across.
  static int Toward(int from, Arrow arrow, int count, const std::function<bool(int)>& usable, const Places& where);

 private:
  // `other` was updated since this group's previous update: it is running
  // (a paused or blocked group is not updated, and passes the keys on).
  bool SeesLive(const ButtonFocus* other) const;
  // The next live group in direction `dir`, around (null: none but this).
  ButtonFocus* NextGroup(int dir) const;
  // One press from `from`: the next slot in the group's order (-1 none).
  static int Next(int from, Arrow arrow, int count, const std::function<bool(int)>& usable, const Keys& keys);

  int focus_ = -1;
  int hovered_ = -1;
  bool keyMode_ = false;
  bool seenMouse_ = false;
  int lastX_ = 0, lastY_ = 0;
  uint64_t lastUpdate_ = 0, previousUpdate_ = 0;  // update numbers, over all groups
  int enterDir_ = 0;                              // the keys were handed on to this group going this way
  // The group that handed the keys on and its lit slot: when this group has
  // nothing to light, the keys and the light go back (the press stays put).
  ButtonFocus* enteredFrom_ = nullptr;
  int enteredFromSlot_ = -1;
};
