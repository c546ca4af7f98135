// Keys and pads on SDL2: scancodes to DirectInput key codes, joysticks and
// game controllers read into the DirectInput joystick layout.
#include "platform/input.h"

#include <SDL.h>

#include <array>
#include <cstring>

namespace platform {

namespace {

// Physical keys by SDL scancode. A Japanese (JIS) keyboard's keys sit on
// the positions its scancodes name: the key right of 0 is "-", then "^"
// (equals position), "@" (left bracket), "[" (right bracket), ";", ":"
// (apostrophe), "]" (the key beside Enter), the "ro" key (international 1),
// the yen key (international 3), Hankaku/Zenkaku (grave), Henkan,
// Muhenkan and Katakana/Hiragana.
struct KeyPair {
  SDL_Scancode scancode;
  // DirectInput key code. It is held as int here but narrowed to a byte by keyTable(), so values
  // must stay within 255; the largest now is 221.
  int dik;
};

// Several scancodes may share one code: BACKSLASH and NONUSHASH both give 27, and GRAVE and LANG5
// both give 148. The reverse does not work: if a scancode were listed twice, the later row would
// win when keyTable() is built.
constexpr KeyPair kKeyTable[] = {
    {SDL_SCANCODE_ESCAPE, 1},
    {SDL_SCANCODE_1, 2},
    {SDL_SCANCODE_2, 3},
    {SDL_SCANCODE_3, 4},
    {SDL_SCANCODE_4, 5},
    {SDL_SCANCODE_5, 6},
    {SDL_SCANCODE_6, 7},
    {SDL_SCANCODE_7, 8},
    {SDL_SCANCODE_8, 9},
    {SDL_SCANCODE_9, 10},
    {SDL_SCANCODE_0, 11},
    {SDL_SCANCODE_MINUS, 12},
    {SDL_SCANCODE_EQUALS, 144},
    {SDL_SCANCODE_BACKSPACE, 14},
    {SDL_SCANCODE_TAB, 15},
    {SDL_SCANCODE_Q, 16},
    {SDL_SCANCODE_W, 17},
    {SDL_SCANCODE_E, 18},
    {SDL_SCANCODE_R, 19},
    {SDL_SCANCODE_T, 20},
    {SDL_SCANCODE_Y, 21},
    {SDL_SCANCODE_U, 22},
    {SDL_SCANCODE_I, 23},
    {SDL_SCANCODE_O, 24},
    {SDL_SCANCODE_P, 25},
    {SDL_SCANCODE_LEFTBRACKET, 145},
    {SDL_SCANCODE_RIGHTBRACKET, 26},
    {SDL_SCANCODE_RETURN, 28},
    {SDL_SCANCODE_LCTRL, 29},
    {SDL_SCANCODE_A, 30},
    {SDL_SCANCODE_S, 31},
    {SDL_SCANCODE_D, 32},
    {SDL_SCANCODE_F, 33},
    {SDL_SCANCODE_G, 34},
    {SDL_SCANCODE_H, 35},
    {SDL_SCANCODE_J, 36},
    {SDL_SCANCODE_K, 37},
    {SDL_SCANCODE_L, 38},
    {SDL_SCANCODE_SEMICOLON, 39},
    {SDL_SCANCODE_APOSTROPHE, 146},
    {SDL_SCANCODE_GRAVE, 148},
    {SDL_SCANCODE_LSHIFT, 42},
    {SDL_SCANCODE_BACKSLASH, 27},
    {SDL_SCANCODE_NONUSHASH, 27},
    {SDL_SCANCODE_Z, 44},
    {SDL_SCANCODE_X, 45},
    {SDL_SCANCODE_C, 46},
    {SDL_SCANCODE_V, 47},
    {SDL_SCANCODE_B, 48},
    {SDL_SCANCODE_N, 49},
    {SDL_SCANCODE_M, 50},
    {SDL_SCANCODE_COMMA, 51},
    {SDL_SCANCODE_PERIOD, 52},
    {SDL_SCANCODE_SLASH, 53},
    {SDL_SCANCODE_RSHIFT, 54},
    {SDL_SCANCODE_KP_MULTIPLY, 55},
    {SDL_SCANCODE_LALT, 56},
    {SDL_SCANCODE_SPACE, 57},
    {SDL_SCANCODE_CAPSLOCK, 58},
    {SDL_SCANCODE_F1, 59},
    {SDL_SCANCODE_F2, 60},
    {SDL_SCANCODE_F3, 61},
    {SDL_SCANCODE_F4, 62},
    {SDL_SCANCODE_F5, 63},
    {SDL_SCANCODE_F6, 64},
    {SDL_SCANCODE_F7, 65},
    {SDL_SCANCODE_F8, 66},
    {SDL_SCANCODE_F9, 67},
    {SDL_SCANCODE_F10, 68},
    {SDL_SCANCODE_NUMLOCKCLEAR, 69},
    {SDL_SCANCODE_SCROLLLOCK, 70},
    {SDL_SCANCODE_KP_7, 71},
    {SDL_SCANCODE_KP_8, 72},
    {SDL_SCANCODE_KP_9, 73},
    {SDL_SCANCODE_KP_MINUS, 74},
    {SDL_SCANCODE_KP_4, 75},
    {SDL_SCANCODE_KP_5, 76},
    {SDL_SCANCODE_KP_6, 77},
    {SDL_SCANCODE_KP_PLUS, 78},
    {SDL_SCANCODE_KP_1, 79},
    {SDL_SCANCODE_KP_2, 80},
    {SDL_SCANCODE_KP_3, 81},
    {SDL_SCANCODE_KP_0, 82},
    {SDL_SCANCODE_KP_PERIOD, 83},
    {SDL_SCANCODE_NONUSBACKSLASH, 86},
    {SDL_SCANCODE_F11, 87},
    {SDL_SCANCODE_F12, 88},
    {SDL_SCANCODE_F13, 100},
    {SDL_SCANCODE_F14, 101},
    {SDL_SCANCODE_F15, 102},
    {SDL_SCANCODE_INTERNATIONAL2, 112},
    {SDL_SCANCODE_LANG3, 112},
    {SDL_SCANCODE_LANG4, 112},
    {SDL_SCANCODE_INTERNATIONAL1, 43},
    {SDL_SCANCODE_INTERNATIONAL4, 121},
    {SDL_SCANCODE_INTERNATIONAL5, 123},
    {SDL_SCANCODE_INTERNATIONAL3, 125},
    {SDL_SCANCODE_LANG5, 148},
    {SDL_SCANCODE_KP_EQUALS, 141},
    {SDL_SCANCODE_KP_ENTER, 156},
    {SDL_SCANCODE_RCTRL, 157},
    {SDL_SCANCODE_KP_COMMA, 179},
    {SDL_SCANCODE_KP_DIVIDE, 181},
    {SDL_SCANCODE_PRINTSCREEN, 183},
    {SDL_SCANCODE_RALT, 184},
    {SDL_SCANCODE_PAUSE, 197},
    {SDL_SCANCODE_HOME, 199},
    {SDL_SCANCODE_UP, 200},
    {SDL_SCANCODE_PAGEUP, 201},
    {SDL_SCANCODE_LEFT, 203},
    {SDL_SCANCODE_RIGHT, 205},
    {SDL_SCANCODE_END, 207},
    {SDL_SCANCODE_DOWN, 208},
    {SDL_SCANCODE_PAGEDOWN, 209},
    {SDL_SCANCODE_INSERT, 210},
    {SDL_SCANCODE_DELETE, 211},
    {SDL_SCANCODE_LGUI, 219},
    {SDL_SCANCODE_RGUI, 220},
    {SDL_SCANCODE_APPLICATION, 221},
};

// Turns the pair list into a direct lookup by scancode, built once on the first call. The array
// starts zeroed, so a scancode without a row reads 0, which scancodeToDik() also returns for
// out-of-range input.
const std::array<uint8_t, SDL_NUM_SCANCODES>& keyTable() {
  static const std::array<uint8_t, SDL_NUM_SCANCODES> table = [] {
    std::array<uint8_t, SDL_NUM_SCANCODES> t{};
    for (const KeyPair& p : kKeyTable) t[p.scancode] = static_cast<uint8_t>(p.dik);
    return t;
  }();
  return table;
}

// Controller thumb dead zone: 22,937 of 65,536 of the half range.
constexpr int kThumbDeadZone = 22937 * 32767 / 65536;   // 11,468
// Same fraction as the thumb dead zone, but on the 0..255 scale that triggerToByte() produces, so
// triggersToAxis() must be given bytes and not raw SDL axis values.
constexpr int kTriggerThreshold = 22937 * 255 / 65536;  // 89

// Holds the opened devices packed in pads_[0..count_-1]. start() must succeed before rescan() can
// find anything, and info(), read() and rumble() take indices from the latest rescan(), which may
// renumber the pads.
class SdlPadSource final : public PadSource {
 public:
  // Left to the process's end: SDL may already be gone by then. The library
  // stops the source at its own end.
  bool start() override {
    // Keeps a repeated start() from adding a second SDL subsystem reference, since stop() releases
    // just one.
    if (started_) return true;
    if (SDL_InitSubSystem(SDL_INIT_JOYSTICK | SDL_INIT_GAMECONTROLLER) != 0) return false;
    started_ = true;
    return true;
  }

  void stop() override {
    // Handles are closed while the joystick subsystem is still up; after SDL_QuitSubSystem they
    // could no longer be closed validly.
    closeAll();
    if (started_) SDL_QuitSubSystem(SDL_INIT_JOYSTICK | SDL_INIT_GAMECONTROLLER);
    started_ = false;
  }

  // Closes every pad and opens the present devices afresh, so handles and indices from before the
  // call are void. Returns the number opened, at most kMaxPads, or 0 if the source is not started.
  int rescan() override {
    closeAll();
    if (!started_) return 0;
    // Lets SDL process device changes first, so that the count below reflects what is plugged in
    // now.
    SDL_JoystickUpdate();
    int n = SDL_NumJoysticks();
    for (int i = 0; i < n && count_ < kMaxPads; ++i) {
      // The slot is claimed only by the ++count_ at the end. When an open fails, the next device
      // reuses the same slot, so pad indices stay without gaps and can differ from SDL device
      // indices: if device 0 fails, device 1 becomes pad 0.
      Pad& pad = pads_[count_];
      // One pad per device: a device that is a game controller is opened
      // only in that role, never a second time as a plain joystick.
      if (SDL_IsGameController(i)) {
        pad.controller = SDL_GameControllerOpen(i);
        if (!pad.controller) continue;
        // Borrowed from the controller, which owns it; closeAll() therefore must not close it
        // separately.
        pad.joystick = SDL_GameControllerGetJoystick(pad.controller);
        const char* name = SDL_GameControllerName(pad.controller);
        pad.info.productName = name ? name : "";
        pad.info.controller = true;
      } else {
        pad.joystick = SDL_JoystickOpen(i);
        if (!pad.joystick) continue;
        const char* name = SDL_JoystickName(pad.joystick);
        pad.info.productName = name ? name : "";
        pad.info.controller = false;
      }
      const char* inst = SDL_JoystickNameForIndex(i);
      // SDL may have no name for the device index; the product name, itself possibly empty, then
      // stands in.
      pad.info.instanceName = inst ? inst : pad.info.productName;
      ++count_;
    }
    return count_;
  }

  int count() override { return count_; }

  // On a bad index, returns false and leaves *out as it was, unlike read(), which resets it first.
  bool info(int index, PadInfo* out) override {
    if (index < 0 || index >= count_) return false;
    *out = pads_[index].info;
    return true;
  }

  // Fills *out with the current state in the DirectInput layout. It is reset before any check, so
  // a false return for a bad index or an unplugged device leaves a default state and not stale
  // input. An unplugged pad keeps its index until the next rescan().
  bool read(int index, PadState* out) override {
    *out = PadState{};
    if (index < 0 || index >= count_) return false;
    Pad& pad = pads_[index];
    // Polls SDL directly, so the values are current even if no event loop has run since the last
    // read.
    SDL_JoystickUpdate();
    if (pad.controller) {
      SDL_GameController* c = pad.controller;
      if (!SDL_GameControllerGetAttached(c)) return false;
      out->x = thumbToAxis(SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_LEFTX));
      out->y = thumbToAxis(SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_LEFTY));
      out->rx = thumbToAxis(SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_RIGHTX));
      out->ry = thumbToAxis(SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_RIGHTY));
      // Both triggers share the one z axis, left pulling it positive and right negative; rz is not
      // written for a controller.
      out->z = triggersToAxis(triggerToByte(SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_TRIGGERLEFT)),
                              triggerToByte(SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_TRIGGERRIGHT)));
      // The four d-pad buttons are gathered into an SDL hat mask so that hatToPov() serves both
      // kinds of device. Up and right together give 1 | 2 = 3, which becomes 4500.
      int hat = 0;
      if (SDL_GameControllerGetButton(c, SDL_CONTROLLER_BUTTON_DPAD_UP)) hat |= SDL_HAT_UP;
      if (SDL_GameControllerGetButton(c, SDL_CONTROLLER_BUTTON_DPAD_RIGHT)) hat |= SDL_HAT_RIGHT;
      if (SDL_GameControllerGetButton(c, SDL_CONTROLLER_BUTTON_DPAD_DOWN)) hat |= SDL_HAT_DOWN;
      if (SDL_GameControllerGetButton(c, SDL_CONTROLLER_BUTTON_DPAD_LEFT)) hat |= SDL_HAT_LEFT;
      out->pov[0] = hatToPov(hat);
      // The position in this list is the button number callers see: A is 0, START is 7. Reordering
      // it changes the numbering.
      static constexpr SDL_GameControllerButton kButtons[10] = {SDL_CONTROLLER_BUTTON_A,
                                                                SDL_CONTROLLER_BUTTON_B,
                                                                SDL_CONTROLLER_BUTTON_X,
                                                                SDL_CONTROLLER_BUTTON_Y,
                                                                SDL_CONTROLLER_BUTTON_LEFTSHOULDER,
                                                                SDL_CONTROLLER_BUTTON_RIGHTSHOULDER,
                                                                SDL_CONTROLLER_BUTTON_BACK,
                                                                SDL_CONTROLLER_BUTTON_START,
                                                                SDL_CONTROLLER_BUTTON_LEFTSTICK,
                                                                SDL_CONTROLLER_BUTTON_RIGHTSTICK};
      // Pressed is reported as 0x80, the high bit that DirectInput uses for a button that is down.
      for (int b = 0; b < 10; ++b) out->buttons[b] = SDL_GameControllerGetButton(c, kButtons[b]) ? 0x80 : 0;
      return true;
    }
    SDL_Joystick* j = pad.joystick;
    if (!j || !SDL_JoystickGetAttached(j)) return false;
    // SDL axis number to output field: the first six go here in order, and axes 6 and 7 go to the
    // two sliders. Further axes are ignored, and fields without an axis keep their defaults.
    int* axes[6] = {&out->x, &out->y, &out->z, &out->rx, &out->ry, &out->rz};
    int naxes = SDL_JoystickNumAxes(j);
    for (int a = 0; a < naxes && a < 8; ++a) {
      int v = joystickAxis(SDL_JoystickGetAxis(j, a));
      if (a < 6)
        *axes[a] = v;
      else
        out->slider[a - 6] = v;
    }
    int nhats = SDL_JoystickNumHats(j);
    for (int h = 0; h < nhats && h < 4; ++h) out->pov[h] = hatToPov(SDL_JoystickGetHat(j, h));
    int nbuttons = SDL_JoystickNumButtons(j);
    for (int b = 0; b < nbuttons && b < 32; ++b) out->buttons[b] = SDL_JoystickGetButton(j, b) ? 0x80 : 0;
    return true;
  }

  // Returns true only if SDL accepts the request; a device without motors gives false.
  bool rumble(int index, uint16_t low, uint16_t high, uint32_t durationMs) override {
    if (index < 0 || index >= count_) return false;
    Pad& pad = pads_[index];
    // Game controllers rumble through their own layout; a plain joystick
    // may still have motors.
    if (pad.controller) return SDL_GameControllerRumble(pad.controller, low, high, durationMs) == 0;
    return pad.joystick && SDL_JoystickRumble(pad.joystick, low, high, durationMs) == 0;
  }

 private:
  struct Pad {
    SDL_GameController* controller = nullptr;
    SDL_Joystick* joystick = nullptr;
    PadInfo info;
  };

  // Closes each handle through the role it was opened in, controller first, because a controller
  // pad has both pointers set. Resetting the slot clears the pointers and names, so rescan()
  // starts from empty slots.
  void closeAll() {
    for (int i = 0; i < count_; ++i) {
      Pad& pad = pads_[i];
      if (pad.controller)
        SDL_GameControllerClose(pad.controller);
      else if (pad.joystick)
        SDL_JoystickClose(pad.joystick);
      pad = Pad{};
    }
    count_ = 0;
  }

  bool started_ = false;
  Pad pads_[kMaxPads];
  int count_ = 0;
};

// Replacement source set by setPadSource(); null means the SDL one is used.
PadSource* g_padSource = nullptr;

}  // namespace

// Returns 0 for keys without a code. The range check must come before the lookup, as the array
// index is unchecked.
int scancodeToDik(int sdlScancode) {
  if (sdlScancode <= 0 || sdlScancode >= SDL_NUM_SCANCODES) return 0;
  return keyTable()[sdlScancode];
}

// Maps a thumb axis to -1000..1000, starting from 0 at the edge of the dead zone so there is no
// jump there. For 20000: (20000 - 11468) * 1000 / 21299 = 400.
int thumbToAxis(int value) {
  if (value <= -32768) return -1000;
  if (value >= 32767) return 1000;
  const int e = kThumbDeadZone;
  if (value > -e && value < e) return 0;
  if (value > 0) return (value - e) * 1000 / (32767 - e);
  return (value + e) * 1000 / (32767 - e);
}

// Scales 0..32767 to 0..255, rounding down: 16384 gives 127.
int triggerToByte(int value) {
  if (value <= 0) return 0;
  if (value >= 32767) return 255;
  return value * 255 / 32767;
}

// Each trigger counts from its threshold up, over 255 - 89 = 166 steps. Left at 172 alone gives 83
// * 1000 / 166 = 500; with right at 255 as well the sum is 500 - 1000 = -500. Both fully pressed
// cancel to 0, the same as both released.
int triggersToAxis(int leftByte, int rightByte) {
  const int t = kTriggerThreshold;
  int z = 0;
  if (leftByte > t) z += (leftByte - t) * 1000 / (255 - t);
  if (rightByte > t) z -= (rightByte - t) * 1000 / (255 - t);
  return z;
}

int joystickAxis(int value) {
  // Range -1,000..1,000 with 34.99 % of each half reading 0.
  long v = value < -32767 ? -32767 : value;
  // Comes to 11465, slightly less than kThumbDeadZone, so plain joysticks and controller thumbs
  // differ a little near the edge. A value of 22116 gives 10651 * 1000 / 21302 = 500.
  const long dz = 32767L * 3499 / 10000;
  if (v > -dz && v < dz) return 0;
  if (v > 0) return static_cast<int>((v - dz) * 1000 / (32767 - dz));
  return static_cast<int>((v + dz) * 1000 / (32767 - dz));
}

// Gives the direction in hundredths of a degree clockwise from up. A centred hat and impossible
// mixes such as up with down give -1.
int hatToPov(int hat) {
  switch (hat & 0x0F) {
    case SDL_HAT_UP: return 0;
    case SDL_HAT_RIGHTUP: return 4500;
    case SDL_HAT_RIGHT: return 9000;
    case SDL_HAT_RIGHTDOWN: return 13500;
    case SDL_HAT_DOWN: return 18000;
    case SDL_HAT_LEFTDOWN: return 22500;
    case SDL_HAT_LEFT: return 27000;
    case SDL_HAT_LEFTUP: return 31500;
    default: return -1;
  }
}

// Built on first use and shared from then on; it still needs start() before it yields pads.
PadSource& realPadSource() {
  static SdlPadSource source;
  return source;
}

PadSource& padSource() { return g_padSource ? *g_padSource : realPadSource(); }

// Takes no ownership: the source must outlive its use here. Null goes back to the SDL source.
// Neither the old nor the new source is started or stopped by the switch.
void setPadSource(PadSource* source) { g_padSource = source; }

}  // namespace platform
