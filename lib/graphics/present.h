// Frame presentation: the once-per-frame present (in software mode the
// software back screen copied into the window, dot for dot or scaled (the
// nearest dot shown larger, each dot's area averaged shown smaller),
// letterboxed in full screen), the automatic present of the
// front screen every 32 ms, the software vertical-blank wait on the platform
// clock, clearing the draw target, reading one dot, mapping a rectangle of
// the draw target's image data, and the device reset.
#pragma once
#include <cstdint>

#include "lib/graphics/device.h"

namespace DaDor {

struct BASEIMAGE;

// The presents.
int Screen_Present();
int Screen_PresentFlushFirst();
int Screen_PresentFrame();
int Screen_PresentDispatch();
int Screen_IsPresenting();

// Software presents in window mode that leave out what the window already
// shows (off unless asked; the program turns it on): a frame equal to the
// one shown is not presented, a frame that changed in one place presents
// only the rectangle around its changed dots (shown dot for dot), anything
// else the whole frame. The window's own redraw requests (exposes) and any
// other kind of present show the whole frame again.
void Screen_SetSkipUnchangedPresents(int on);
// The window's contents are no longer known (an expose): the next present
// shows the whole frame.
void Screen_ForgetShownFrame();
struct PresentSkipCounts {
  uint64_t unchanged = 0;  // presents left out
  uint64_t part = 0;       // presents of a changed rectangle
  uint64_t whole = 0;      // whole presents while skipping is on
};
PresentSkipCounts Screen_GetPresentSkipCounts();
// A number that changes whenever the window may no longer show the last
// frame presented, or the screen was made again: an expose, a resize, a
// switch between window and full screen, a mode change, a device reset or
// restore. A program that leaves out frames equal to the last one draws
// and presents the next frame whole when it changed.
uint64_t Screen_ContentsSerial();
// From now on the draws into `graph` (a screen code: the back screen)
// change only the dots inside `rect`, each as the same draw without it
// would; a null rect ends it. -1 where the renderer cannot keep to it (a
// graph of more than one piece, one without dots of its own): draw the
// frame whole.
int Screen_SetDamageClip(int graph, const GraphRect* rect);
// Ends a frame: `graph` stretched into the back screen at (x, y) with the
// given size (unblended), then presented. With `damage` (in the graph's
// dots) only that part is drawn again where the back screen still holds the
// rest of the frame presented last (a device's, shown dot for dot, nothing
// drawn into the screen since); otherwise the whole graph.
// `graph` may be the back screen itself (kScreenBack), drawn into in place
// (Screen_TakesFrameInPlace): it holds the frame already, and is presented.
// A frame with a damage that is not empty changed there: a device's frame
// is then not read back to find out whether it changed.
int Screen_PresentGraph(int graph, int x, int y, int width, int height, const GraphRect* damage);
// Whether a frame of width x height may be drawn straight into the back
// screen and presented from there as it is: a device's screen of that size
// (it keeps the screen between presents and takes a damage clip; the
// software renderer's screen takes no clip, so a frame kept in a graph of
// its own costs it less). Such a frame skips the copy from its own graph
// into the back screen, a whole pass over the frame's dots on a device.
bool Screen_TakesFrameInPlace(int width, int height);
// The back screen still holds the frame presented from it last: nothing
// has drawn into it since (no screen was made the draw target after the
// present's own: DrawState_ScreenTargetCount), the present kept it (a
// device's, with no log drawn over it) and the window did not lose it.
bool Screen_BackScreenKept();
int Screen_WaitVerticalBlank(int count);

// Clearing, dots and image data of the draw target.
int Screen_ClearRect(const GraphRect* rect);
int Screen_Clear();
int Screen_GetDotColor(int x, int y);
int DrawTarget_MapImageData(const GraphRect* rect, BASEIMAGE* out, int graph, int surfaceIndex, int mipLevel,
                            int readOnly, int pieceIndex);
int DrawTarget_UnmapImageData();
int DrawTarget_IsMapped();

// Where a frame lands in a client area of clientWidth x clientHeight:
// `dest` the rectangle the whole screen `src` is shown in (scaled, centred,
// letterboxed as the placement says; it may reach past the client area).
// False when nothing is to be shown (full screen without a fit rectangle or
// in an unknown mode).
bool Present_PlaceFrame(const PresentPlacement& placement, int clientWidth, int clientHeight, GraphRect* src,
                        GraphRect* dest);
// Cuts `dest` at the client area's right and bottom edges and shrinks `src`
// in proportion (integer arithmetic); false when nothing is left.
bool Present_ClipToClient(int clientWidth, int clientHeight, GraphRect* src, GraphRect* dest);
// The placement of the screen and window settings now in force.
PresentPlacement Screen_PresentPlacement();

int Graphics_FlushAll();
int GraphicsDevice_ResetDevice(int newMode, int width, int height, int colorBits, int refreshRate);
int Graphics_RestoreDevice();

// The automatic present of the front screen: a 32 ms timer on the platform
// clock whose expiry the library's pump handles (PresentTimer_Poll).
constexpr int kPresentTimerPeriodMs = 32;
int PresentTimer_Start();
void PresentTimer_Stop();
int PresentTimer_IsRunning();
// Handles an expired timer; returns 1 when it presented.
int PresentTimer_Poll();

// The software path's vertical blank: the display's refresh period (from
// its refresh rate; 60 Hz when unknown) and a wait for the next blank, no
// earlier than the period minus 3 ms (4 ms before a measurement) after the
// previous wait. Both run on the platform clock.
int VBlank_MeasurePeriod();
int64_t VBlank_PeriodUs();
int VBlank_Wait();
void VBlank_Reset();

// Ends presenting state for tests and the library's end.
void Present_ResetAll();

}  // namespace DaDor
