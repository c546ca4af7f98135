// What the screen effect and camera commands write into the main object's
// screen state: the fade, the screen position of the second camera, and
// the point lists and curves of the camera tracks. The frame step of the
// main object then moves the fade and runs the tracks (engine/main.cpp).
#pragma once
#include "engine/main.h"

// Frames above 0: a timed fade from the present value to `value` over the
// frames. 0 or fewer: the value at once.
void SetScreenFade(FadeState& fade, float value, int frames);
// Black at once.
void SetScreenBlack(FadeState& fade);
// The second camera's position bases; their running values are cleared.
void SetScreenPosition(Camera2State& screen, float x, float y);

// Appends (frames after the previous point, value) to the track's list.
void AddTrackPoint(CameraTrack& track, float frames, float value);

// Track numbers of the main camera: 1 x, 2 y, 3 zoom x, 4 zoom y; 6 and 7
// shake x and y, 8 and 9 shake zoom x and zoom y (5 is not used).
CameraTrack* MainCameraTrack(CameraState& camera, int number);
// Tracks of the second camera (the screen): 1 x, 2 y, 3 zoom x, 4 zoom y.
CameraTrack* ScreenCameraTrack(Camera2State& screen, int number);

// Builds the track's curve from its points, the first point standing for
// where the camera is now: tracks 1 to 4 start from their base + value
// and take `repeat`, tracks 6 to 9 start from their own value and run once.
// The last point's value becomes the base and the running value starts at
// the curve's first value, so the picture does not jump in the frame of
// the command.
void BuildCameraTrackPath(CameraState& camera, int number, Repeat repeat);
// The same for the screen's tracks (once), starting from where the
// screen is now.
void BuildScreenTrackPath(Camera2State& screen, int number);
