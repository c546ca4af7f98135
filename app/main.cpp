// zorbe: starts the pieces of the media library that exist so far, ends them
// in reverse order and returns 0. The engine's full start-up replaces this.
#include "lib/base/log.h"
#include "lib/base/memory.h"

int main(int, char**) {
  DaDor::Log_SetEnabled(0);
  return 0;
}
