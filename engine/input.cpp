#include "engine/input.h"

#include <cstdlib>
#include <cstring>

#include "engine/global_config.h"
#include "engine/interfaces.h"
#include "lib/base/window.h"

namespace {

bool PadEnabled() { return TheConfig && TheConfig->PadEnable; }

constexpr int kRemappedBits = INPUT_DECIDE | INPUT_CANCEL | INPUT_RAPID | INPUT_SKIP;

InputTraceSink g_trace = nullptr;

}  // namespace

void SetInputTrace(InputTraceSink sink) { g_trace = sink; }

void CInput::Trace(int previousMouseButtons, bool active) const {
  InputTraceEvent e;
  e.x = MouseX;
  e.y = MouseY;
  e.inactive = !active;
  const int pressed = MouseButtons & ~previousMouseButtons;
  if (pressed & 1) {
    e.kind = InputTraceEvent::Kind::LeftPress;
    g_trace(e);
  }
  if (pressed & 2) {
    e.kind = InputTraceEvent::Kind::RightPress;
    g_trace(e);
  }
  if (Wheel != 0) {
    e.kind = InputTraceEvent::Kind::Wheel;
    e.wheel = Wheel;
    g_trace(e);
  }
  e.kind = InputTraceEvent::Kind::KeyPress;
  for (int key = 1; key < 256; ++key)
    if (IsKeyPressed(key)) {
      e.key = key;
      g_trace(e);
    }
}

CInput::CInput() {
  PadType = kPadTypeKeyboardAndPad1;
  EngineLibrary& lib = Lib();
  lib.InputSetJoypadKeyMap(1, INPUT_DECIDE, KeyCode::Z, KeyCode::Space, KeyCode::Enter, -1);
  lib.InputSetJoypadKeyMap(1, INPUT_CANCEL, KeyCode::X, KeyCode::Escape, -1, -1);
  // The library's own map also puts Escape on this bit, which the game reads
  // as the P key held (the message window freezes and hides while it is
  // down): Escape is a cancel and the system menu's key, so the bit is the
  // P key's alone.
  lib.InputSetJoypadKeyMap(1, INPUT_PKEY, KeyCode::P, -1, -1, -1);
  // The library's map puts W on the pad's Start; Escape is the keyboard's
  // Start, read from the key table.
  lib.InputSetJoypadKeyMap(1, INPUT_START, -1, -1, -1, -1);
  if (TheConfig) {
    PadDecideButton = TheConfig->ShotButton;
    PadCancelButton = TheConfig->BombButton;
    PadRapidButton = TheConfig->RapidShotButton;
    PadSkipButton = TheConfig->SkipButton;
  }
}

bool CInput::IsHKeyPressed() const { return IsKeyPressed(KeyCode::H); }

bool CInput::AnyKeyPressed() const {
  for (int key = 1; key < 256; ++key)
    if (IsKeyPressed(key)) return true;
  return false;
}

int MapMouseToGame(int position, int offset, float scale) {
  return DaDor::Window_MapToPicture(position, offset, scale);
}

void CInput::Poll() { Update(true); }

void CInput::UsePresses() { Update(false); }

void CInput::TakePresses() {
  // (A skip key held down is a state, not a press: it goes on skipping.)
  heldTaken_ |= (Buttons | RawButtons) & ~INPUT_SKIP;
  Buttons = RawButtons = 0;
}

void CInput::Update(bool readDevices) {
  EngineLibrary& lib = Lib();
  PrevRawButtons = RawButtons;
  PrevButtons = Buttons;

  const bool padEnabled = PadEnabled();
  PadType = padEnabled ? kPadTypeKeyboardAndPad1 : kPadTypeKeyboard;
  if (readDevices) {
    deviceBits_ = lib.InputReadJoypadBits(PadType);
    if (padEnabled) {
      int x = 0, y = 0;
      if (lib.InputReadJoypadAxes(&x, &y, 1) == 0) {
        if (x > 100) deviceBits_ |= INPUT_RIGHT;
        if (x < -100) deviceBits_ |= INPUT_LEFT;
        if (y > 100) deviceBits_ |= INPUT_DOWN;
        if (y < -100) deviceBits_ |= INPUT_UP;
      }
    }
  }
  RawButtons = deviceBits_;

  const int before = RawButtons;
  RawButtons &= ~kRemappedBits;
  if (before & PadDecideButton) RawButtons |= INPUT_DECIDE;
  if (before & PadCancelButton) RawButtons |= INPUT_CANCEL;
  if (before & PadRapidButton) RawButtons |= INPUT_RAPID;
  if (before & PadSkipButton) RawButtons |= INPUT_SKIP;
  const int remapped = PadDecideButton | PadCancelButton | PadRapidButton | PadSkipButton;
  if ((before & INPUT_START) && !(remapped & INPUT_START)) RawButtons |= INPUT_CANCEL;

  // The key table of the previous poll (refreshed below).
  if (Keys[KeyCode::RightCtrl] || Keys[KeyCode::RightShift] || Keys[KeyCode::LeftShift] || Keys[KeyCode::S] ||
      Keys[KeyCode::LeftCtrl])
    RawButtons |= INPUT_SKIP;
  if (Keys[KeyCode::P]) RawButtons |= INPUT_PKEY;

  const int previousMouseButtons = MouseButtons;
  if (readDevices) MouseButtons = lib.InputGetMouseButtons();
  Buttons = RawButtons;
  if (MouseButtons & 1) Buttons |= INPUT_DECIDE;
  if (MouseButtons & 2) Buttons |= INPUT_CANCEL;
  // Within the frame nothing held becomes a press again, also where a
  // caller cleared the masks to use a press up.
  if (!readDevices) {
    PrevRawButtons |= RawButtons;
    PrevButtons |= Buttons;
  }

  // A press taken while down reads as nothing until it has come up (the
  // bits of this poll's devices, before any injection).
  heldTaken_ &= Buttons | RawButtons;
  Buttons &= ~heldTaken_;
  RawButtons &= ~heldTaken_;

  const bool active = lib.WindowIsActive() != 0;
  Wheel = active && readDevices ? static_cast<float>(lib.InputGetMouseWheel(1)) : 0.0f;

  if (InjectDecide) Buttons |= INPUT_DECIDE;
  if (InjectCancel) Buttons |= INPUT_CANCEL;
  InjectDecide = InjectCancel = 0;
  if (!active) Buttons = 0;

  if ((Buttons & ~0xF) == 0 && Buttons == PrevButtons) {
    ++RepeatCount;
    if (RepeatCount > kRepeatDelay && (RepeatCount & 1) == 0) PrevButtons = 0;
  } else {
    RepeatCount = 0;
  }

  std::memcpy(PrevKeys, Keys, sizeof Keys);
  if (active && readDevices) {
    lib.InputReadAllKeys(Keys);
    int x = 0, y = 0;
    lib.InputGetMousePosition(&x, &y);
    int offsetX = 0, offsetY = 0;
    float scale = 1.0f;
    if (TheConfig) {
      offsetX = TheConfig->PresentOffsetX;
      offsetY = TheConfig->PresentOffsetY;
      scale = TheConfig->PresentScale;
    }
    x = MapMouseToGame(x, offsetX, scale);
    y = MapMouseToGame(y, offsetY, scale);
    MouseDeltaX = MouseX - x;
    MouseDeltaY = MouseY - y;
    MouseX = x;
    MouseY = y;
  } else if (!readDevices) {
    MouseDeltaX = MouseDeltaY = 0;  // the mouse is where the frame's poll found it
  }

  FlickRight = FlickLeft = FlickDown = FlickUp = 0;
  const bool cancel = (Buttons & INPUT_CANCEL) != 0;
  if (!FlickTracking) {
    if (cancel) {
      FlickTracking = 1;
      FlickStartX = MouseX;
      FlickStartY = MouseY;
    }
  } else if (!cancel) {
    FlickTracking = 0;
    const int dx = FlickStartX - MouseX;
    const int dy = FlickStartY - MouseY;
    if (dx < -kFlickDistance)
      FlickRight = 1;
    else if (dx > kFlickDistance)
      FlickLeft = 1;
    else if (dy < -kFlickDistance)
      FlickDown = 1;
    else if (dy > kFlickDistance)
      FlickUp = 1;
  }

  if (g_trace) Trace(previousMouseButtons, active);
}

// ---------------------------------------------------------------------------
// The program's cursors, drawn in code: black outlines around white shapes.

namespace {

constexpr uint32_t kBlack = 0xFF000000u;
constexpr uint32_t kWhite = 0xFFFFFFFFu;

void Put(CursorImage& c, int x, int y, uint32_t colour) {
  if (x >= 0 && y >= 0 && x < c.Width && y < c.Height) c.Dots[y * c.Width + x] = colour;
}

// Gives every white dot a black border where it meets transparency.
void Outline(CursorImage& c) {
  CursorImage copy = c;
  for (int y = 0; y < c.Height; ++y)
    for (int x = 0; x < c.Width; ++x) {
      if (copy.Dots[y * c.Width + x] != 0) continue;
      bool near = false;
      for (int dy = -1; dy <= 1 && !near; ++dy)
        for (int dx = -1; dx <= 1 && !near; ++dx) {
          const int nx = x + dx, ny = y + dy;
          if (nx >= 0 && ny >= 0 && nx < c.Width && ny < c.Height && copy.Dots[ny * c.Width + nx] == kWhite)
            near = true;
        }
      if (near) c.Dots[y * c.Width + x] = kBlack;
    }
}

void Arrow(CursorImage& c) {
  c.HotX = 1;
  c.HotY = 1;
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x <= y * 2 / 3; ++x) Put(c, 1 + x, 1 + y, kWhite);
  for (int y = 14; y < 21; ++y)  // the tail
    for (int x = 5; x < 8; ++x) Put(c, 1 + x + (y - 14) / 2, 1 + y, kWhite);
}

void Hand(CursorImage& c) {
  c.HotX = 6;
  c.HotY = 1;
  for (int y = 1; y < 12; ++y)
    for (int x = 5; x < 8; ++x) Put(c, x, y, kWhite);  // pointing finger
  for (int y = 8; y < 22; ++y)
    for (int x = 5; x < 17; ++x) Put(c, x, y, kWhite);  // palm
  for (int y = 12; y < 17; ++y)
    for (int x = 1; x < 5; ++x) Put(c, x + (y - 12) / 2, y, kWhite);  // thumb
}

void Hourglass(CursorImage& c) {
  c.HotX = 8;
  c.HotY = 11;
  for (int y = 1; y < 22; ++y) {
    const int half = y < 11 ? 11 - y : y - 11;
    const int w = half < 1 ? 1 : half;
    for (int x = 8 - w; x <= 8 + w; ++x) Put(c, x, y, kWhite);
  }
  for (int x = 1; x < 16; ++x) Put(c, x, 1, kWhite), Put(c, x, 21, kWhite);
}

void Cross(CursorImage& c) {
  c.HotX = 10;
  c.HotY = 10;
  for (int i = 1; i < 20; ++i)
    if (i < 8 || i > 12) Put(c, i, 10, kWhite), Put(c, 10, i, kWhite);
  Put(c, 10, 10, kWhite);  // the dot in the middle
}

}  // namespace

CursorImage MakeProgramCursor(int resourceId) {
  CursorImage c;
  switch (resourceId) {
    case 107: Hand(c); break;
    case 108: Hourglass(c); break;
    case 109: Cross(c); break;
    default: Arrow(c); break;
  }
  Outline(c);
  return c;
}

CMouseCursor::CMouseCursor() {
  static const int kIds[4] = {102, 107, 108, 109};
  EngineLibrary& lib = Lib();
  for (int i = 0; i < 4; ++i) {
    const CursorImage image = MakeProgramCursor(kIds[i]);
    Cursors[i] = lib.CursorCreate(image.Dots, image.Width, image.Height, image.HotX, image.HotY);
  }
  State = 1;
  lib.CursorShow(1);
  if (Cursors[0] > 0) lib.CursorSet(Cursors[0]);
}

CMouseCursor::~CMouseCursor() {
  for (int id : Cursors)
    if (id > 0) Lib().CursorFree(id);
}

void CMouseCursor::Apply() {
  EngineLibrary& lib = Lib();
  if (StandIns > 0) {
    if (!hiddenForStandIn_) lib.CursorShow(0);
    hiddenForStandIn_ = true;
    return;
  }
  if (hiddenForStandIn_) {
    hiddenForStandIn_ = false;
    lib.CursorShow(1);
  }
  switch (State) {
    case 0: lib.CursorShow(0); break;
    case 2:
    case 3:
    case 4:
      lib.CursorShow(1);
      if (Cursors[State - 1] > 0) lib.CursorSet(Cursors[State - 1]);
      break;
    default: break;
  }
}
