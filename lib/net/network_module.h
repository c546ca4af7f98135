// The media library's network module: per-frame housekeeping from the
// message pump, the end from the library's shut-down, and the socket
// notification of the window. The module counts as started once the first
// connection was made (lib/net/net.h); its end closes every connection
// still open and lets the TLS library go. While it is not started each
// entry returns 0 at once.
#pragma once

namespace DaDor {

int Network_Process();
int Network_Terminate();
int Network_OnSocketMessage(int socket, int event);
int Network_IsStarted();
int Network_OpenConnectionCount();

// Joins the library's start-up and end (housekeeping in every pump, the
// end before input's). 0, also when registered already; -1 when the
// library runs and the module is not part of it.
int Network_RegisterModule();

}  // namespace DaDor
