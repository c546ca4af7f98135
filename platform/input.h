// Keys and pads. Keys are named by the physical key (SDL scancodes) and
// translated to the DirectInput key codes the library's 256-entry key array
// is indexed by. Pads are SDL joysticks and game controllers, one pad per
// device (a device that is both is opened once, as a game controller), read
// into the DirectInput joystick layout: axes -1,000..1,000 after the dead
// zone, point-of-view angles in hundredths of a degree (-1 centred), 32
// button bytes with bit 7 set when pressed.
//
// The real source is SDL2 (platform/sdl/input_sdl.cpp); tests may install
// their own with setPadSource.
#pragma once
#include <cstdint>
#include <string>

namespace platform {

// The DirectInput key code of an SDL scancode; 0 when the key has none.
int scancodeToDik(int sdlScancode);

struct PadState {
  int x = 0, y = 0, z = 0, rx = 0, ry = 0, rz = 0;
  int slider[2] = {0, 0};
  int pov[4] = {-1, -1, -1, -1};
  uint8_t buttons[32] = {};
};

struct PadInfo {
  std::string instanceName;  // UTF-8
  std::string productName;
  bool controller = false;  // read through the game-controller layout
};

constexpr int kMaxPads = 16;

class PadSource {
 public:
  virtual ~PadSource() = default;
  virtual bool start() = 0;
  virtual void stop() = 0;
  // Opens every attached device again (up to kMaxPads); the new count.
  virtual int rescan() = 0;
  virtual int count() = 0;
  virtual bool info(int index, PadInfo* out) = 0;
  // Current state; false (state cleared) when the pad cannot be read.
  virtual bool read(int index, PadState* out) = 0;
  // Runs the pad's two motors (low- and high-frequency, 0..65,535 each) for
  // at most `durationMs`; both 0 stop them. False when the pad has no
  // motors (or no such pad).
  virtual bool rumble(int index, uint16_t low, uint16_t high, uint32_t durationMs) {
    (void)index, (void)low, (void)high, (void)durationMs;
    return false;
  }
};

PadSource& padSource();
void setPadSource(PadSource* source);  // nullptr restores the real one
PadSource& realPadSource();

// Conversions shared by the readers.
// A controller thumb value (-32,768..32,767): the ends read -/+1,000, inside
// the dead zone (11,468) 0, beyond it scaled to the rest of the range.
int thumbToAxis(int value);
// A controller trigger (0..32,767) as a byte 0..255.
int triggerToByte(int value);
// The z axis from two trigger bytes: the left trigger pushes up, the right
// one down, each counted from the threshold 89.
int triggersToAxis(int leftByte, int rightByte);
// A joystick axis (-32,768..32,767) with the 3,499-of-10,000 dead zone.
int joystickAxis(int value);
// An SDL hat value (bit 0 up, 1 right, 2 down, 3 left) as a point-of-view
// angle in hundredths of a degree, -1 when centred.
int hatToPov(int hat);

}  // namespace platform
