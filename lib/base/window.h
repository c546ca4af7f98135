// The library's main window: its settings (made before or after start), the
// style presets, creation, geometry, the switch between window mode and full
// screen, the cursor, window-to-draw-screen positions, the wheel, the
// clipboard, the aspect-keeping sizing rule and the window's end. What only
// the library itself needs (the state record, the window procedure, the
// platform frame styles) is in window_internal.h.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace DaDor {

// Style presets: window-mode style, extended style, show command.
struct WindowStylePreset {
  uint32_t style;
  uint32_t exStyle;
  int show;
};
constexpr int kWindowStylePresetCount = 12;
const WindowStylePreset& Window_GetStylePreset(int preset);
// What the screen module tells the window. Until one is installed the screen
// is the default set below (640 x 480, 32 bits).
struct ScreenHooks {
  int (*getScreenSize)(int* width, int* height, int* colorBits);
  int (*changeScreenMode)();            // rebuild after ChangeWindowMode; negative on failure
  int (*present)();                     // present the back screen again
  int (*screenToDraw)(int* x, int* y);  // full-screen position conversion; 0 done
  int (*isPresenting)();
  // Full-screen start: whether the display offers a mode (1/0), and a
  // change of the requested screen mode.
  int (*hasDisplayMode)(int width, int height, int colorBits);
  int (*setScreenMode)(int width, int height, int colorBits);
  // 1 when the window must be made for GL (a GPU back end will be tried).
  int (*wantsGlWindow)();
};
void Window_SetScreenHooks(const ScreenHooks* hooks);  // null: the default screen
const ScreenHooks* Window_GetScreenHooks();
int Window_SetDefaultScreen(int width, int height, int colorBits);
// The colour (0xRRGGBB) the window shows while nothing draws into it.
int Window_SetClearColor(uint32_t rgb);
void Window_GetScreenSize(int* width, int* height, int* colorBits);
void Window_GetBaseSize(int* width, int* height);

// Settings.
int Window_SetCaption(const char* textSjis);
int Window_SetCaptionWide(const char16_t* text);
int Window_SetClassName(const char16_t* name);
int Window_SetIconResource(int id);
int Window_SetRunWhileInactive(int on);
int Window_SetResizable(int on, int stretch);
int Window_SetStyleMode(int preset);          // 0, -1 outside 0..11
int Window_SetScaleRate(double x, double y);  // y <= 0 takes x
int Window_GetScaleRate(double* x, double* y);
int Window_MoveTo(int x, int y);
// Desktop composition: off asks the compositor to stand aside for the game
// window (taken when the window is made). 0.
int Window_EnableDesktopComposition(int on);
int Window_IsDesktopCompositionOff();
// Whether files dropped onto the window are delivered; applied to the
// window now and again after every graphics restart.
int Window_SetDragAcceptFiles(int on);
int Window_ApplyDragAcceptFiles();
// The system's window object (null before the window exists); the window
// the library draws into is always the main window.
void* Window_GetMainHwnd();
void* Window_GetTargetHwnd();
// The library posted its own close request.
int Window_IsClosePosted();
// 1 when the window keeps drawing while inactive (no pause image).
int Window_IsDrawingPauseImage();
// The display the window is placed on: origin and size. 0.
int Window_GetDisplayRect(int* x, int* y, int* width, int* height);
// Where a window's client area may lie in window mode so that the window,
// with the frame a window manager puts around it (title bar and borders),
// stays inside the display's usable area (the work area the manager gives,
// without its panels): origin and size. 0.
int Window_GetWindowModeClientArea(int* x, int* y, int* width, int* height);
// A partly transparent (layered) window, asked for before the window is
// made: the window is made shaped, and every present hands the frame to
// Window_UpdateLayered, where the dots in the transparent colour let the
// desktop through. 0.
int Window_SetUseLayered(int on);
// The two layered flags (made shaped, presented layered); 0.
int Window_GetLayeredFlags(int* style, int* present);
// Shows a 32-bit ARGB frame (`pitchBytes` from row to row) in the layered
// window: its alpha shapes the window (dots of alpha 128 and more are the
// window), and where the window system refuses a shape, a frame of one
// alpha sets the whole window's opacity, else the window stays opaque (each
// fallback logged once). -1 for a bad image or no window, else 0.
int Window_UpdateLayered(const uint32_t* argb, int width, int height, int pitchBytes);
// Only the shape (or opacity) of such a frame, for a present that shows the
// colours itself (a GL device).
int Window_UpdateLayeredShape(const uint32_t* argb, int width, int height, int pitchBytes);
enum LayeredMethod { kLayeredNone = 0, kLayeredShape = 1, kLayeredOpacity = 2, kLayeredOpaque = 3 };
// How the last layered frame was shown (a LayeredMethod).
int Window_GetLayeredMethod();
// The client area carries a tool bar: the software present keeps the
// picture's height at the screen height. 0.
int Window_SetToolBarFlag(int on);
int Window_HasToolBar();
int ChangeWindowMode(int windowMode);
int Window_GetWindowModeFlag();
// The presses of Alt+Enter (the full-screen key) since the last call, which
// takes them. Their Enter never reaches the key table or the pads' keys,
// however quickly the keys come and go.
int Window_TakeFullScreenKeys();
int Window_SetMouseCursorVisible(int visible);  // -1 re-applies the wish
int Window_GetMouseWheelRotation(int clear);
// Program cursors from 32-bit ARGB pixels: an id (> 0), or -1. Using id 0
// goes back to the arrow.
int Window_CreateProgramCursor(const uint32_t* argb, int width, int height, int hotX, int hotY);
int Window_UseProgramCursor(int id);
int Window_FreeProgramCursor(int id);
// The pointer in game coordinates. While it is off the window's client
// area (beside the window, on its title bar, or not seen over it yet) it
// reads as kPointerAway in both: far outside any picture, so that nothing
// of the game (a button, the top edge's menu) takes it as over it.
constexpr int kPointerAway = -0x10000;
int Window_GetMousePoint(int* x, int* y);
// Asks the window to close, as the player's close button does (once; later
// requests are dropped until the window is gone).
int Window_RequestClose();
// The window's outer rectangle in desktop coordinates (right and bottom
// exclusive); -1 before the window exists.
int Window_GetWindowRect(int* left, int* top, int* right, int* bottom);
int Window_ScreenToDrawPos(int* x, int* y);
int Window_ClientToDrawPos(int* x, int* y);
// A position in the window (or on the display) in the picture's own dots:
// the picture's corner `origin` taken off and the rest divided by the
// picture's scale (0 or less counts as 1), cut toward zero. A hair of slack
// keeps a dot whose quotient only misses a whole number by the scale's
// rounding (800 at 0.8 is 1000, not 999). The one mapping of the mouse into
// the game: the window's (a scaled or maximised window) and the engine's
// (the picture placed and scaled in a window over the display) both use it.
int Window_MapToPicture(int position, double origin, double scale);
// Clipboard text (UTF-16). With a buffer of `bufferBytes` bytes: copies what
// fits (always terminated, never half a surrogate pair) and returns 0;
// without one: the clipboard text's size in bytes (terminator included) + 1.
// -1 when the clipboard holds no text.
int Clipboard_GetText(char16_t* buffer, int bufferBytes);
int Clipboard_SetText(const char16_t* text);  // 0, -1

// Internal steps.
int Window_Create();
int Window_ApplyStyle(int center);
int Window_UpdateGeometry();
int Window_Terminate();
// On (a setting kept across starts; off by default), a window made while a
// screen module presents stays hidden until the program's first frame: the
// program calls Window_ShowForFirstFrame just before it presents that frame
// and Window_ShowBeforeFrame once that present is over. The present shows
// the window when the frame is drawn and only its swap (or the window
// surface's update) is left, so that the window appears with its picture;
// the call after the present shows it where no present got that far. Once;
// later calls do nothing. The presents the library makes on its own before
// then (leaving the front screen, an empty screen) never show an empty
// window.
void Window_SetShowWithFirstFrame(int on);
// Called by every present right before its frame goes to the screen; shows
// a window waiting for the first frame that is being presented, with the
// picture given for it (Window_GivePictureForShow) already in its client
// area where the system can do that (platform/window.h: showWithPicture).
void Window_ShowBeforeFrame();
// True while the first frame is being presented to a window waiting for it:
// the present gives the frame as it will stand in the client area
// (0x00RRGGBB dots, row by row, the client area's size), and the window
// appears with it. Taken by the next Window_ShowBeforeFrame.
int Window_FirstFrameComing();
void Window_GivePictureForShow(std::vector<uint32_t> xrgb, int width, int height);
// 1 once after the window asked to be painted again (its contents were lost:
// an expose), else 0. A present that leaves out unchanged parts asks this.
int Window_TakeContentsLost();
void Window_ShowForFirstFrame();
// A number that changes whenever what the window shows may no longer be
// the last frame presented or its size or mode changed (an expose, a
// resize, a maximise or restore, a switch between window and full screen).
// Unlike Window_TakeContentsLost, reading it takes nothing away.
uint64_t Window_ContentsSerial();
// A character through the character filter: the unit to store, or -1.
int Window_FilterChar(int unit);
// The character-ring code of a key (Delete, arrows, Home, End, Page Up and
// Down), or 0.
int Window_KeyControlCode(int dik);

// Aspect-keeping sizing. Edges as the system numbers them.
enum SizingEdge {
  kSizeLeft = 1,
  kSizeRight = 2,
  kSizeTop = 3,
  kSizeTopLeft = 4,
  kSizeTopRight = 5,
  kSizeBottom = 6,
  kSizeBottomLeft = 7,
  kSizeBottomRight = 8,
};
// The icon drawn for the program (32 x 32 ARGB).
const uint32_t* Window_ProgramIcon(int* width, int* height);

}  // namespace DaDor
