/*
 * Hands a link to the platform and maps its answer to 0 or -1.
 */
#include "lib/base/shell.h"

#include "platform/process.h"

namespace DaDor {

int Shell_OpenUrl(const std::string& urlSjis) { return platform::openUrl(urlSjis) ? 0 : -1; }

}  // namespace DaDor
