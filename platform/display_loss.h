// Losing the display. When the connection to the display server dies (the X
// server ends, or the network under a remote display breaks), the X client
// library calls its I/O error handler from inside whatever call noticed it,
// and ends the process if the handler returns: the program's own shutdown
// never runs, and what the player did since the last save would be lost.
//
// The program hands a handler of its own that keeps what must not be lost
// and ends the process itself. It runs once, on the thread that noticed the
// loss; other threads that notice too wait for the end. It must not return
// (the windowing library cannot go on on a dead connection); one that does
// ends the process with status 1 all the same. The process is ended with
// SIGALRM after kDisplayLostGraceSeconds if the handler hangs (a lock held
// by a thread the loss stopped), so a program without its display never
// lingers. A forked child (a message box's process) whose own connection
// dies just ends.
#pragma once

namespace platform {

using DisplayLostHandler = void (*)();

constexpr unsigned kDisplayLostGraceSeconds = 60;

// Watches the connection of the video system started in this process (SDL's
// X11 driver; other drivers have no such connection and nothing is done).
// Call it after every start of the video system. False when there is no
// connection to watch.
bool watchDisplayConnection(DisplayLostHandler onLost);
// True once the connection was lost: message boxes then become lines on
// stderr.
bool displayLost();

}  // namespace platform
