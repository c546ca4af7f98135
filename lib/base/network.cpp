/*
 * Stateless entry points that ignore their arguments and return 0.
 */
#include "lib/base/network.h"

namespace DaDor {

int Network_Process() { return 0; }
int Network_Terminate() { return 0; }
int Network_OnSocketMessage(int, int) { return 0; }

}  // namespace DaDor
