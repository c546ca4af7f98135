// zorbe: starts the media library (its window opens under the current video
// driver), pumps it once per frame until the window is closed, ends it and
// returns 0. The engine's own start-up replaces the loop.
//
// ZORBE_EXIT_AFTER_FRAMES=n closes the window after n frames (for headless
// runs, where nobody can close it).
#include <cstdlib>

#include "lib/base/library.h"
#include "lib/base/log.h"
#include "lib/base/window.h"
#include "platform/clock.h"
#include "platform/window.h"

// The system's D-Bus library keeps a buffer to the process's end (SDL uses
// it on X11 to hold off the screen saver); sanitizer builds are told so.
extern "C" const char* __lsan_default_suppressions() { return "leak:libdbus-1.so\n"; }

int main(int, char**) {
  DaDor::Log_SetEnabled(0);
  DaDor::Window_SetCaption("zorbe");
  DaDor::Window_SetIconResource(103);
  DaDor::Window_SetRunWhileInactive(1);
  DaDor::Window_SetResizable(0, 1);
  if (DaDor::Library_Startup() != 0) return 1;

  long exitAfter = -1;
  if (const char* s = std::getenv("ZORBE_EXIT_AFTER_FRAMES")) exitAfter = std::strtol(s, nullptr, 10);
  long frames = 0;
  while (DaDor::Library_PumpMessages() == 0) {
    if (exitAfter >= 0 && ++frames == exitAfter) platform::windowBackend().postClose();
    platform::clock().sleepMs(16);
  }
  DaDor::Library_Shutdown();
  return 0;
}
