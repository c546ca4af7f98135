// The library's network module. Nothing starts it in this program, so its
// per-frame housekeeping and its end have nothing to do.
#pragma once

namespace DaDor {

int Network_Process();    // 0
int Network_Terminate();  // 0
// Socket notifications; no socket exists that could raise one.
int Network_OnSocketMessage(int socket, int eventCode);  // 0

}  // namespace DaDor
