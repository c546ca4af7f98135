// The alpha of the window's own framebuffer.
#pragma once

namespace platform {

// Gives every dot of the current context's window back buffer full alpha
// (its colour stays), the GL state left as it was.
void glMakeWindowOpaque();

}  // namespace platform
