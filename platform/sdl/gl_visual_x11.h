// The X visual a GL window is made with. Under a compositing desktop a
// window whose visual carries alpha (depth 32) shows the desktop wherever
// its picture's alpha is below full, so the GL window takes a depth-24
// visual whose GL framebuffer still has alpha where the system offers one.
#pragma once
#include <SDL.h>

#include <vector>

namespace platform {

// A GL framebuffer configuration the X server offers for windows.
struct GlVisualCandidate {
  unsigned long visualId = 0;
  int visualDepth = 0;  // bits of the X visual: 24, or 32 with alpha
  int alphaBits = 0;
  int depthBits = 0;
};

struct GlVisualChoice {
  unsigned long visualId = 0;  // 0: none chosen, SDL picks its own
  bool askAlpha = false;       // whether the window's GL framebuffer asks for alpha
};

// SDL makes the GL context on the first configuration GLX offers for the
// framebuffer asked for, whatever visual the window has; a window must have
// that configuration's visual or the GL cannot draw into it. So the window
// takes the first configuration's visual when it is a depth-24 one: with
// alpha asked where the first with alpha is one, else with no alpha asked
// where the first without is one. Where both are depth 32 nothing is chosen
// and no alpha is asked. The lists are GLX's, in its order of preference.
GlVisualChoice chooseOpaqueGlVisual(const std::vector<GlVisualCandidate>& withAlpha,
                                    const std::vector<GlVisualCandidate>& withoutAlpha);

// Under SDL's X11 driver: the configurations GLX offers, in its order, for
// the window's framebuffer as the context asks for it (8 bits a colour,
// double-buffered, a depth buffer of 16 bits or more, 8 bits of alpha when
// `alpha`), on the default screen of the display SDL talks to. Empty with
// any other driver or where GLX offers none.
std::vector<GlVisualCandidate> x11GlVisualCandidates(bool alpha);

// The depth of the X visual of an SDL window, or 0 when it is no X window.
int x11WindowDepth(SDL_Window* window);

}  // namespace platform
