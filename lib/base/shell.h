// Shell services for the engine: opening a web link in the desktop's
// browser.
#pragma once
#include <string>

namespace DaDor {

// Opens the link (Shift-JIS, as the script holds it). Only http:// and
// https:// links are opened, never a program or a local file. Returns 0 when
// the browser was started, -1 otherwise.
int Shell_OpenUrl(const std::string& urlSjis);

}  // namespace DaDor
