// Ending on request. SIGTERM and SIGINT (and SIGHUP, the terminal going
// away) do not kill the program: they become a request that the message pump
// answers like the window's close button, so that the run ends through the
// ordinary shutdown and the player's progress is stored. A message box that
// is up when the request comes is taken down at once (platform/dialog.h).
#pragma once

namespace platform {

// Installs the handlers (once; later calls do nothing). The program calls it
// first thing, so that a request during start-up is kept too.
void installTerminationHandlers();
// The signal that asked the program to end, 0 when none did.
int terminationRequested();
// What the handler does, for tests and for callers that end the run the
// same way; `signal` is remembered when no request came before.
void requestTermination(int signal);
// Forgets a request (tests).
void clearTerminationRequest();

}  // namespace platform
