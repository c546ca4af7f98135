#include "lib/base/input.h"

#include <cstdint>
#include <cstring>

#include "lib/base/log.h"
#include "lib/base/pump.h"
#include "lib/base/window_internal.h"
#include "platform/clock.h"
#include "platform/input.h"
#include "platform/text.h"
#include "platform/thread.h"

namespace DaDor {

namespace {

constexpr int kPadBits = 32;
constexpr int kMouseButtons = 5;

struct VibrationSlot {
  int on = 0;
  int power = 0;      // 0..10,000
  int duration = -1;  // milliseconds; -1 until stopped
  uint32_t start = 0;
};

struct PadRecord {
  uint32_t lastRead = 0;
  int hasRead = 0;
  platform::PadState state;
  VibrationSlot vibration[2];
  int motors[2] = {0, 0};  // the speeds last sent (0..65,535)
};

struct InputState {
  int inputStarted = 0;
  uint8_t keyState[256] = {};
  // How often each key and mouse button changed, as of the last refresh
  // (the readers' latches compare these with what they saw).
  uint32_t keyChanges[256] = {};
  uint32_t mouseChanges[kMouseButtons] = {};
  uint32_t lastKeyRefresh = 0;
  int keyRefreshed = 0;
  int refreshing = 0;
  int padCount = 0;
  PadRecord pads[platform::kMaxPads];
  int mouseButtons = 0;  // remembered by the last keyboard refresh
  TouchFrame touchFrame{};
  int64_t primaryDevice = -1, primaryId = -1;
  int primaryIndex = -1;
};

InputState g_input;
// Kept across restarts of the device layer.
int g_noVibration = 0;
int g_keyMap[platform::kMaxPads][kPadBits][4];
int g_keyMapInitialized = 0;
// Live key and mouse states from the window's events, each with a count
// of its changes. The mouse's bit 0 is the left button or a primary touch.
uint8_t g_liveKeys[256] = {};
uint32_t g_liveKeyChanges[256] = {};
int g_liveButtons = 0;  // the buttons alone
int g_liveMouse = 0;    // the buttons and the primary touch
uint32_t g_liveMouseChanges[kMouseButtons] = {};

// Presses and releases are latched between reads. The states are sampled
// once a frame, so a key or button that went down and up again (a quick
// tap, an input tool, a remote desktop) would be missed; each reader of a
// state keeps, per key or button, the change count it last saw, the state
// it last gave and the changes it still owes. A read gives one change at
// most, so every press (and every release) that reached the window reads
// once by each reader, in order: a tap read as down gives up at the next
// read, and a tap made after that read is still owed and gives down at the
// read after. Keys and mouse buttons count every tap (up to kTapsKept),
// each read as down once with an up between, so fast clicks and key presses
// that come quicker than the frames (a burst of arrow keys, presses typed
// ahead during a long frame) each reach the game.
struct Latch {
  uint32_t seen = 0;
  uint8_t shown = 0;
  uint8_t owed = 0;  // changes not given yet (its parity: shown differs from the state)
};

constexpr uint32_t kTapsKept = 64;

bool Deliver(Latch& latch, bool now, uint32_t changes, uint32_t tapsKept) {
  uint32_t fresh = changes - latch.seen;
  latch.seen = changes;
  // Taps beyond those kept are dropped whole (the parity is the state's).
  const uint32_t keep = 2 * tapsKept;
  if (fresh > keep) fresh = fresh % 2 ? keep - 1 : keep;
  uint32_t owed = latch.owed + fresh;
  if (owed > keep + 1) owed = owed % 2 ? keep + 1 : keep;
  if (owed > 0) {
    latch.shown ^= 1;
    --owed;
  }
  latch.owed = static_cast<uint8_t>(owed);
  // (With nothing owed the state shown is the present one.)
  if (owed == 0) latch.shown = now ? 1 : 0;
  return latch.shown != 0;
}

struct KeyReader {
  Latch keys[256];
  bool Key(int dik) {
    return Deliver(keys[dik], (g_input.keyState[dik] & 0x80) != 0, g_input.keyChanges[dik], kTapsKept);
  }
  // From now on: what the reader has not seen by now is dropped.
  void Resync() {
    for (int i = 0; i < 256; ++i) keys[i] = Latch{g_liveKeyChanges[i], static_cast<uint8_t>(g_liveKeys[i] ? 1 : 0), 0};
  }
};

struct MouseReader {
  Latch buttons[kMouseButtons];
  int Bits() {
    int bits = 0;
    for (int b = 0; b < kMouseButtons; ++b)
      if (Deliver(buttons[b], ((g_input.mouseButtons >> b) & 1) != 0, g_input.mouseChanges[b], kTapsKept))
        bits |= 1 << b;
    return bits;
  }
  void Resync() {
    for (int b = 0; b < kMouseButtons; ++b)
      buttons[b] = Latch{g_liveMouseChanges[b], static_cast<uint8_t>((g_liveMouse >> b) & 1), 0};
  }
};

// One latch set per kind of read: the whole key table, single keys, the
// keyboard's axes, the keyboard's pad bits (per key map) and the mouse.
struct Readers {
  KeyReader allKeys, singleKeys, axes;
  KeyReader padBits[platform::kMaxPads];
  MouseReader mouse;
};
Readers g_readers;

// When the focus goes or the device layer starts again, what no reader has
// seen by then is dropped: the readers take the live states as seen.
void ResyncReaders() {
  g_readers.allKeys.Resync();
  g_readers.singleKeys.Resync();
  g_readers.axes.Resync();
  for (KeyReader& r : g_readers.padBits) r.Resync();
  g_readers.mouse.Resync();
}

// The keys a pad-bits read looks at, each taken from the reader once.
class KeyView {
 public:
  explicit KeyView(KeyReader& reader) : reader_(reader) {}
  bool Down(int dik) {
    if (dik <= 0 || dik > 255) return false;
    if (!known_[dik]) {
      known_[dik] = 1;
      down_[dik] = reader_.Key(dik) ? 1 : 0;
    }
    return down_[dik] != 0;
  }

 private:
  KeyReader& reader_;
  uint8_t known_[256] = {};
  uint8_t down_[256] = {};
};

void SetLiveMouse(int bits) {
  const int changed = bits ^ g_liveMouse;
  for (int b = 0; b < kMouseButtons; ++b)
    if (changed & (1 << b)) ++g_liveMouseChanges[b];
  g_liveMouse = bits;
}

int TouchBit() { return g_input.primaryIndex >= 0 ? 1 : 0; }

void clearKeyMap() {
  for (auto& pad : g_keyMap)
    for (auto& bit : pad)
      for (int& k : bit) k = -1;
}

void writeDefaultKeyMap() {
  clearKeyMap();
  const int arrows[4][2] = {{80, 208}, {75, 203}, {77, 205}, {72, 200}};
  for (int b = 0; b < 4; ++b) {
    g_keyMap[0][b][0] = arrows[b][0];
    g_keyMap[0][b][1] = arrows[b][1];
  }
  const int buttons[10] = {44, 45, 46, 30, 31, 32, 16, 17, 1, 57};
  for (int b = 0; b < 10; ++b) g_keyMap[0][4 + b][0] = buttons[b];
  g_keyMapInitialized = 1;
}

// Pad index 0..15 of a pad id, or -1 (ids outside 1..16 name no pad).
int padIndexOf(int padId) {
  int n = padId & ~kPadKeyboard;
  if (n < 1 || n > platform::kMaxPads) return -1;
  return n - 1;
}

// Common prologue of the readers: 1 when the caller may read.
bool prologue() {
  if (!Window_GetActiveFlag()) Window_WaitWhileInactive();
  if (!g_input.inputStarted) {
    if (!Window_State().closePosted) Input_InitJoypad();
    return false;
  }
  if (!g_input.refreshing) Input_RefreshKeyboard(1);
  return true;
}

void readPad(int index) {
  PadRecord& pad = g_input.pads[index];
  // Read at most once a millisecond (a poll reads the pad several times).
  uint32_t now = platform::clock().coarseMilliseconds();
  if (pad.hasRead && pad.lastRead == now) return;
  pad.lastRead = now;
  pad.hasRead = 1;
  if (!platform::padSource().read(index, &pad.state)) pad.state = platform::PadState{};
}

}  // namespace

int Input_InitJoypad() {
  if (g_input.inputStarted) return 0;
  Log_AddTextWide(u"DirectInput関係初期化処理\n");
  Log_IndentIn();
  InputState fresh;
  g_input = fresh;
  // Readers start from the states as they are (no touch survives).
  g_liveMouse = g_liveButtons;
  ResyncReaders();
  platform::PadSource& src = platform::padSource();
  Log_AddTextWide(u"ジョイパッドの初期化... \n");
  if (src.start()) {
    g_input.padCount = src.rescan();
    if (g_input.padCount > platform::kMaxPads) g_input.padCount = platform::kMaxPads;
    for (int i = 0; i < g_input.padCount; ++i) {
      platform::PadInfo info;
      if (!src.info(i, &info)) continue;
      Log_AddTextWide(u"入力装置を見つけました\n");
      std::u16string inst = platform::utf8ToUtf16(info.instanceName);
      std::u16string prod = platform::utf8ToUtf16(info.productName);
      Log_FormatLine(u"Device Instance Name : %s", inst.c_str());
      Log_FormatLine(u"Device Product Name  : %s", prod.c_str());
      Log_AddTextWide(u"ジョイパッドの追加は正常に終了しました\n");
    }
  }
  Log_AddTextWide(u"ジョイパッドの初期化は正常に終了しました\n");
  Log_FormatLine(u"パッドの数は %d 個です\n", g_input.padCount);
  if (!g_keyMapInitialized) writeDefaultKeyMap();
  for (PadRecord& p : g_input.pads) p.state = platform::PadState{};
  g_input.inputStarted = 1;
  Log_IndentOut();
  Log_AddTextWide(u"入力関連の初期化をしました\n");
  return 0;
}

int Input_TermJoypad() {
  if (!g_input.inputStarted) return 0;
  // No motor keeps running after the program lets go of its pads.
  for (int i = 0; i < g_input.padCount; ++i)
    if (g_input.pads[i].motors[0] || g_input.pads[i].motors[1]) platform::padSource().rumble(i, 0, 0, 0);
  platform::padSource().stop();
  g_input.padCount = 0;
  g_input.inputStarted = 0;
  Log_AddTextWide(u"入力関連の終了処理... 完了\n");
  return 0;
}

int Input_IsStarted() { return g_input.inputStarted; }
int Input_GetPadCount() { return g_input.padCount; }

int Input_RefreshKeyboard(int pumpFirst) {
  if (Window_State().mainThreadId && platform::currentThreadId() != Window_State().mainThreadId) return 0;
  // Refreshed at most once a millisecond of the cheap clock: a poll asks
  // several times, and most polls come with nothing new.
  uint32_t now = platform::clock().coarseMilliseconds();
  if (g_input.keyRefreshed && now == g_input.lastKeyRefresh) return 0;
  g_input.refreshing = 1;
  if (pumpFirst && System_PumpMessagesCore() != 0) {
    g_input.refreshing = 0;
    return 0;
  }
  g_input.refreshing = 0;
  g_input.lastKeyRefresh = now;
  g_input.keyRefreshed = 1;
  std::memcpy(g_input.keyState, g_liveKeys, sizeof g_input.keyState);
  std::memcpy(g_input.keyChanges, g_liveKeyChanges, sizeof g_input.keyChanges);
  g_input.mouseButtons = g_liveMouse;
  std::memcpy(g_input.mouseChanges, g_liveMouseChanges, sizeof g_input.mouseChanges);
  return 1;
}

int Input_CheckKey(int dik) {
  if (!prologue() || dik <= 0 || dik > 255) return 0;
  return g_readers.singleKeys.Key(dik) ? 1 : 0;
}

int Input_ReadAllKeys(uint8_t* keys) {
  if (!prologue() || !keys) return 0;
  for (int i = 0; i < 256; ++i) keys[i] = g_readers.allKeys.Key(i) ? 1 : 0;
  return 0;
}

int Input_ReadJoypadAxes(int* x, int* y, int padId) {
  int ox = 0, oy = 0;
  if (x) *x = 0;
  if (y) *y = 0;
  if (!prologue()) return 0;
  int index = padIndexOf(padId);
  if (index >= 0 && index < g_input.padCount) {
    readPad(index);
    ox = g_input.pads[index].state.x;
    oy = g_input.pads[index].state.y;
  } else if (!(padId & kPadKeyboard)) {
    return 0;
  }
  if (padId & kPadKeyboard) {
    KeyView keys(g_readers.axes);
    if (keys.Down(75) || keys.Down(203)) ox = -1000;
    if (keys.Down(77) || keys.Down(205)) ox = 1000;
    if (keys.Down(80) || keys.Down(208)) oy = 1000;
    if (keys.Down(72) || keys.Down(200)) oy = -1000;
  }
  if (x) *x = ox;
  if (y) *y = oy;
  return 0;
}

int Input_ReadJoypadBits(int padId) {
  if (!prologue()) return 0;
  int bits = 0;
  int index = padIndexOf(padId);
  if (index >= 0 && index < g_input.padCount) {
    readPad(index);
    const platform::PadState& s = g_input.pads[index].state;
    if (s.x < 0) bits |= 0x2;
    if (s.x > 0) bits |= 0x4;
    if (s.y < 0) bits |= 0x8;
    if (s.y > 0) bits |= 0x1;
    switch (s.pov[0]) {
      case 0: bits |= 0x8; break;
      case 4500: bits |= 0x8 | 0x4; break;
      case 9000: bits |= 0x4; break;
      case 13500: bits |= 0x1 | 0x4; break;
      case 18000: bits |= 0x1; break;
      case 22500: bits |= 0x1 | 0x2; break;
      case 27000: bits |= 0x2; break;
      case 31500: bits |= 0x8 | 0x2; break;
      default: break;
    }
    for (int b = 0; b < 24; ++b)
      if (s.buttons[b] & 0x80) bits |= 1 << (4 + b);
  }
  if (padId & kPadKeyboard) {
    int mapIndex = index >= 0 ? index : 0;
    KeyView keys(g_readers.padBits[mapIndex]);
    for (int b = 0; b < kPadBits; ++b)
      for (int k : g_keyMap[mapIndex][b])
        if (keys.Down(k)) bits |= static_cast<int>(1u << b);
  }
  return bits;
}

int Input_SetJoypadKeyMap(int padId, uint32_t mask, int key1, int key2, int key3, int key4) {
  int index = padIndexOf(padId);
  if (index < 0) return 0;  // no such pad: nothing to map
  if (!g_keyMapInitialized) writeDefaultKeyMap();
  for (int b = 0; b < kPadBits; ++b) {
    if (!(mask & (1u << b))) continue;
    g_keyMap[index][b][0] = key1;
    g_keyMap[index][b][1] = key2;
    g_keyMap[index][b][2] = key3;
    g_keyMap[index][b][3] = key4;
  }
  return 0;
}

int Input_SetUseJoypadVibration(int on) {
  g_noVibration = on ? 0 : 1;
  return 0;
}

int Input_GetMouseButtonBits() {
  Input_RefreshKeyboard(1);
  // Bit 0 is also the primary touch (taken in with the buttons).
  return g_readers.mouse.Bits();
}

int Input_GetMousePosition(int* x, int* y) {
  if (g_input.primaryIndex >= 0 && g_input.primaryIndex < g_input.touchFrame.count) {
    if (x) *x = g_input.touchFrame.points[g_input.primaryIndex].x;
    if (y) *y = g_input.touchFrame.points[g_input.primaryIndex].y;
    return 0;
  }
  int mx = 0, my = 0;
  Window_GetMousePoint(&mx, &my);
  if (x) *x = mx;
  if (y) *y = my;
  return 0;
}

namespace {

// Milliseconds a slot still runs (UINT32_MAX: until stopped).
uint32_t remainingMs(const VibrationSlot& slot, uint32_t now) {
  if (slot.duration < 0) return UINT32_MAX;
  const uint32_t elapsed = now - slot.start;
  const auto duration = static_cast<uint32_t>(slot.duration);
  return elapsed >= duration ? 0 : duration - elapsed;
}

// Slots whose time has passed stop; the motors are sent when their speeds
// changed.
void serveVibration(int index, uint32_t now, bool active) {
  PadRecord& pad = g_input.pads[index];
  int speeds[2] = {0, 0};
  uint32_t longest = 0;
  for (int s = 0; s < 2; ++s) {
    VibrationSlot& slot = pad.vibration[s];
    if (!slot.on) continue;
    const uint32_t left = remainingMs(slot, now);
    if (left == 0) {
      slot = VibrationSlot{};
      continue;
    }
    if (!active) continue;
    speeds[s] = static_cast<int>(static_cast<int64_t>(slot.power) * 65535 / 10000);
    if (left > longest) longest = left;
  }
  if (speeds[0] == pad.motors[0] && speeds[1] == pad.motors[1]) return;
  pad.motors[0] = speeds[0];
  pad.motors[1] = speeds[1];
  platform::padSource().rumble(index, static_cast<uint16_t>(speeds[0]), static_cast<uint16_t>(speeds[1]),
                               speeds[0] || speeds[1] ? longest : 0);
}

}  // namespace

int Input_StartVibration(int padId, int power, int timeMs, int slot) {
  if (g_noVibration || !g_input.inputStarted) return -1;
  const int index = padIndexOf(padId);
  if (index < 0 || index >= g_input.padCount || slot < 0 || slot > 1) return -1;
  VibrationSlot& v = g_input.pads[index].vibration[slot];
  v.on = 1;
  v.power = power < 0 ? 0 : power > 10000 ? 10000 : power;
  v.duration = timeMs < 0 ? -1 : timeMs;
  v.start = platform::clock().milliseconds();
  serveVibration(index, v.start, Window_GetActiveFlag() != 0);
  return 0;
}

int Input_StopVibration(int padId, int slot) {
  if (!g_input.inputStarted) return 0;
  const int index = padIndexOf(padId);
  if (index < 0 || index >= g_input.padCount) return 0;
  for (int s = 0; s < 2; ++s)
    if (slot == -1 || slot == s) g_input.pads[index].vibration[s] = VibrationSlot{};
  serveVibration(index, platform::clock().milliseconds(), Window_GetActiveFlag() != 0);
  return 0;
}

int Input_ProcessVibration() {
  if (!g_input.inputStarted) return 0;
  const uint32_t now = platform::clock().milliseconds();
  const bool active = Window_GetActiveFlag() != 0;
  for (int i = 0; i < g_input.padCount; ++i) serveVibration(i, now, active);
  return 0;
}

namespace {

void StoreTouch(const TouchFrame& frame) {
  g_input.touchFrame = frame;
  if (g_input.touchFrame.count < 0) g_input.touchFrame.count = 0;
  if (g_input.touchFrame.count > kMaxTouchPoints) g_input.touchFrame.count = kMaxTouchPoints;
  if (g_input.touchFrame.count == 0) {
    g_input.primaryDevice = g_input.primaryId = -1;
    g_input.primaryIndex = -1;
    return;
  }
  if (g_input.primaryIndex >= 0) {
    for (int i = 0; i < g_input.touchFrame.count; ++i) {
      const TouchPoint& p = g_input.touchFrame.points[i];
      if (p.device == g_input.primaryDevice && p.id == g_input.primaryId) {
        g_input.primaryIndex = i;
        return;
      }
    }
  }
  g_input.primaryDevice = g_input.touchFrame.points[0].device;
  g_input.primaryId = g_input.touchFrame.points[0].id;
  g_input.primaryIndex = 0;
}

}  // namespace

int Input_StoreTouchFrame(const TouchFrame* frame) {
  if (!frame) return -1;
  StoreTouch(*frame);
  // The primary touch stands in for the left button: a touch that begins
  // and ends between two reads is a tap all the same.
  SetLiveMouse(g_liveButtons | TouchBit());
  return 0;
}

int Input_GetTouchFrame(TouchFrame* out) {
  if (out) *out = g_input.touchFrame;
  return 0;
}

namespace {

void SetLiveKey(int dik, uint8_t v) {
  if (g_liveKeys[dik] == v) return;  // a key's own repeats change nothing
  g_liveKeys[dik] = v;
  ++g_liveKeyChanges[dik];
}

}  // namespace

void Input_OnKey(int dik, int down) {
  if (dik <= 0 || dik > 255) return;
  uint8_t v = down ? 0x80 : 0;
  // Either Enter key sets both Enter codes, as the system's key state does.
  if (dik == 28 || dik == 156) {
    SetLiveKey(28, v);
    SetLiveKey(156, v);
  } else {
    SetLiveKey(dik, v);
  }
}

void Input_OnMouseButton(int button, int down) {
  if (button < 0 || button >= kMouseButtons) return;
  if (down)
    g_liveButtons |= 1 << button;
  else
    g_liveButtons &= ~(1 << button);
  SetLiveMouse(g_liveButtons | TouchBit());
}

void Input_OnPadDevicesChanged() {
  if (!g_input.inputStarted) return;
  g_input.padCount = platform::padSource().rescan();
  if (g_input.padCount > platform::kMaxPads) g_input.padCount = platform::kMaxPads;
  for (PadRecord& p : g_input.pads) p = PadRecord{};
}

void Input_OnActivation(int active) {
  if (active) return;
  // Nothing held or pressed before the focus went reads afterwards.
  std::memset(g_liveKeys, 0, sizeof g_liveKeys);
  g_liveButtons = 0;
  g_liveMouse = TouchBit();
  ResyncReaders();
}

void Input_ResetAll() {
  if (g_input.inputStarted) platform::padSource().stop();
  InputState fresh;
  g_input = fresh;
  g_noVibration = 0;
  g_keyMapInitialized = 0;
  clearKeyMap();
  std::memset(g_liveKeys, 0, sizeof g_liveKeys);
  std::memset(g_liveKeyChanges, 0, sizeof g_liveKeyChanges);
  g_liveButtons = g_liveMouse = 0;
  std::memset(g_liveMouseChanges, 0, sizeof g_liveMouseChanges);
  g_readers = Readers{};
}

}  // namespace DaDor
