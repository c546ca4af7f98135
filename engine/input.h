// Input polling: the media library's keyboard, joypad, mouse and wheel state
// turned into one logical button mask per frame, with pressed edges, the
// direction auto-repeat, the input lock, injected clicks, right-button flick
// gestures and the mouse position in game coordinates. Embedded in the main
// object and polled once per frame step.
//
// CMouseCursor switches between the program's cursors (drawn in code).
#pragma once
#include <cstdint>

// Logical button bits.
constexpr int INPUT_DOWN = 0x1;
constexpr int INPUT_LEFT = 0x2;
constexpr int INPUT_RIGHT = 0x4;
constexpr int INPUT_UP = 0x8;
constexpr int INPUT_DECIDE = 0x10;
constexpr int INPUT_CANCEL = 0x20;
constexpr int INPUT_RAPID = 0x40;
// The pad's Start button. Unless the settings give it another role it also
// reads as a cancel; in play it opens the system menu, as Escape does.
constexpr int INPUT_START = 0x800;
constexpr int INPUT_PKEY = 0x1000;
constexpr int INPUT_SKIP = 0x4000;

// Keyboard scan codes the engine tests.
namespace KeyCode {
constexpr int Escape = 0x01;
constexpr int Backspace = 0x0E;
constexpr int Enter = 0x1C;
constexpr int LeftCtrl = 0x1D;
constexpr int P = 0x19;
constexpr int S = 0x1F;
constexpr int H = 0x23;
constexpr int LeftShift = 0x2A;
constexpr int Z = 0x2C;
constexpr int X = 0x2D;
constexpr int RightShift = 0x36;
constexpr int LeftAlt = 0x38;
constexpr int Space = 0x39;
constexpr int F4 = 0x3E;
constexpr int F5 = 0x3F;
constexpr int F6 = 0x40;
constexpr int F11 = 0x57;
constexpr int F12 = 0x58;
constexpr int RightCtrl = 0x9D;
constexpr int RightAlt = 0xB8;
}  // namespace KeyCode

// Library pad types.
constexpr int kPadTypeKeyboard = 0x1000;
constexpr int kPadTypeKeyboardAndPad1 = 0x1001;

// A right-button drag must end further than this from its start.
constexpr int kFlickDistance = 256;
// Polls of an unchanged direction before it repeats (every second poll).
constexpr int kRepeatDelay = 50;

// What a poll saw the player do, for a trace the program can switch on: a
// mouse button or key going down, or a wheel turn, with the mouse position
// in game coordinates and whether the poll kept it from the game (an
// inactive window).
struct InputTraceEvent {
  enum class Kind { LeftPress, RightPress, KeyPress, Wheel };
  Kind kind = Kind::LeftPress;
  int key = 0;       // KeyPress: the key code
  float wheel = 0;   // Wheel: notches, negative toward the user
  int x = 0, y = 0;  // the mouse
  bool inactive = false;
};
using InputTraceSink = void (*)(const InputTraceEvent&);
// nullptr (the default) traces nothing.
void SetInputTrace(InputTraceSink sink);

struct CReplay {
  int32_t Unused[4] = {};
};

class CInput {
 public:
  CInput();
  virtual ~CInput() = default;
  // The frame step's poll: reads the keyboard, pads, mouse and wheel.
  virtual void Poll();
  // A poll within a frame by code that has acted on a press (the
  // interpreter after each statement, a line revealed at once, a clicked
  // card): this poll's presses are used up, and the devices are not read
  // again. A press made since then waits for the frame's own poll: read
  // here, where nothing looks at it any more, it would be lost (the mouse
  // counts every click, and fast clicks would pass unseen).
  void UsePresses();
  // The presses of this poll are the caller's, who acted on them (a click
  // that opened a screen, the key that answered a question): nothing else
  // sees them in this frame, and a button or key held down since is no
  // press again until it has come up (a mouse button held on after its
  // click must not click the screen it opened). Any other press, however
  // soon it comes, is the game's as always.
  void TakePresses();
  virtual bool IsHKeyPressed() const;
  virtual bool IsPKeyPressed() const { return Pressed(INPUT_PKEY); }

  bool IsDecidePressed() const { return Pressed(INPUT_DECIDE); }
  // A choice is confirmed by decide or by the P key (a pressed edge of either).
  bool IsConfirmPressed() const { return Pressed(INPUT_DECIDE) || Pressed(INPUT_PKEY); }
  bool IsUpPressed() const { return Pressed(INPUT_UP); }
  bool IsAdvancePressed() const { return Pressed(INPUT_DECIDE) || Pressed(INPUT_DOWN) || Wheel < 0; }
  // The key is down in this poll's key table and was up in the previous one.
  bool IsKeyPressed(int key) const { return Keys[key & 255] && !PrevKeys[key & 255]; }
  // Set now and not at the previous poll.
  bool Pressed(int bit) const { return (Buttons & bit) != 0 && (PrevButtons & bit) == 0; }
  // Some key of the key table went down at this poll.
  bool AnyKeyPressed() const;

  float Wheel = 0;
  int32_t MouseButtons = 0;
  uint8_t Keys[256] = {};
  uint8_t PrevKeys[256] = {};
  int32_t RawButtons = 0;
  int32_t PrevRawButtons = 0;
  int32_t Buttons = 0;
  int32_t PrevButtons = 0;
  int32_t PadType = kPadTypeKeyboardAndPad1;
  int32_t RepeatCount = 0;
  int32_t PadDecideButton = 0;
  int32_t PadCancelButton = 0;
  int32_t PadRapidButton = 0;
  int32_t PadSkipButton = 0;
  uint8_t InjectDecide = 0;
  uint8_t InjectCancel = 0;
  int32_t MouseX = 0;
  int32_t MouseY = 0;
  int32_t MouseDeltaX = 0;
  int32_t MouseDeltaY = 0;
  uint8_t FlickTracking = 0;
  int32_t FlickStartX = 0;
  int32_t FlickStartY = 0;
  uint8_t FlickRight = 0;
  uint8_t FlickLeft = 0;
  uint8_t FlickDown = 0;
  uint8_t FlickUp = 0;
  CReplay Replays[20];

 private:
  void Update(bool readDevices);
  void Trace(int previousMouseButtons, bool active) const;
  // The pad and keyboard bits the last device read gave (axes included).
  int32_t deviceBits_ = 0;
  // Button bits taken while down (TakePresses): kept out of the masks until
  // they come up.
  int32_t heldTaken_ = 0;
};

// Window position to game coordinate: (position - offset) / scale, with the
// scale as it is (a window smaller than the game has a scale below 1); a
// scale of 0 or below counts as 1. The window layer's own mapping
// (Window_MapToPicture), so that both agree to the dot.
int MapMouseToGame(int position, int offset, float scale);

// The program's cursors 102 (arrow), 107 (hand), 108 (wait), 109 (cross) as
// 32 x 32 ARGB dots with their hot spot.
struct CursorImage {
  int Width = 32;
  int Height = 32;
  int HotX = 0;
  int HotY = 0;
  uint32_t Dots[32 * 32] = {};
};
CursorImage MakeProgramCursor(int resourceId);

class CMouseCursor {
 public:
  // 0 hidden, 1 unchanged, 2 cursor 107, 3 cursor 108, 4 cursor 109.
  CMouseCursor();
  virtual ~CMouseCursor();
  CMouseCursor(const CMouseCursor&) = delete;
  CMouseCursor& operator=(const CMouseCursor&) = delete;
  void Apply();

  int32_t State = 1;
  int32_t Cursors[4] = {};  // 102, 107, 108, 109
  // Pictures of the game's own that stand in for the pointer (the sprite
  // cursors of MOUSECURSOR_SET): while one is drawn, the system's pointer
  // stays hidden (the player would see two), whatever State asks; it shows
  // again when the last one goes.
  int32_t StandIns = 0;

 private:
  bool hiddenForStandIn_ = false;
};
