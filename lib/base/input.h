// Keyboard, mouse, touch and joypad input: the 256-entry key array indexed
// by DirectInput key codes, mouse button bits, up to 16 pads with the
// keyboard-as-pad key map, and touch points.
//
// The states are read once a frame, yet no press is lost between frames:
// a key or button (or the primary touch, which counts as the left button)
// that went down and up again since the last read reads as down once, and
// one that went up and down again reads as up once. Each kind of read (the
// key table, single keys, the keyboard's axes, the pad bits of each key
// map, the mouse buttons) keeps its own latches, so one read does not use
// up another's press. Losing the focus drops what was not read by then.
#pragma once
#include <cstdint>

namespace DaDor {

constexpr int kPadKeyboard = 0x1000;
constexpr int kMaxTouchPoints = 16;

struct TouchPoint {
  int64_t device;
  int64_t id;
  int x, y;
};
struct TouchFrame {
  uint64_t time;  // microseconds
  int count;
  TouchPoint points[kMaxTouchPoints];
};

int Input_InitJoypad();
int Input_TermJoypad();
int Input_IsStarted();
int Input_CheckKey(int dik);
int Input_ReadAllKeys(uint8_t* keys);
int Input_ReadJoypadAxes(int* x, int* y, int padId);
int Input_ReadJoypadBits(int padId);
int Input_SetJoypadKeyMap(int padId, uint32_t mask, int key1, int key2, int key3, int key4);
int Input_SetUseJoypadVibration(int on);
int Input_GetMouseButtonBits();
int Input_GetMousePosition(int* x, int* y);
int Input_RefreshKeyboard(int pumpFirst);
// Pad vibration: two slots per pad (0 the low-frequency motor, 1 the
// high-frequency one), each with a power 0..10,000 and a duration in
// milliseconds (-1: until stopped). Starting refuses (-1) a pad that does
// not exist, a slot other than 0 and 1, and any pad while vibration is
// switched off (Input_SetUseJoypadVibration(0)).
int Input_StartVibration(int padId, int power, int timeMs, int slot);
int Input_StopVibration(int padId, int slot);
int Input_StoreTouchFrame(const TouchFrame* frame);
int Input_GetTouchFrame(TouchFrame* out);
int Input_GetPadCount();
// The pump: slots whose time has passed stop, and the motors of every pad
// follow its slots (all still while the window is inactive).
int Input_ProcessVibration();
// From the window's events.
void Input_OnKey(int dik, int down);
void Input_OnMouseButton(int button, int down);
void Input_OnPadDevicesChanged();
// Activation: keys held while the window loses the focus are let go.
void Input_OnActivation(int active);
// Back to the state at load (settings and key map too). For tests.
void Input_ResetAll();

}  // namespace DaDor
