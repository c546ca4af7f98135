#include "lib/base/dialog.h"

#include "platform/dialog.h"

namespace DaDor {

void Dialog_ShowFatal(const std::string& textSjis) { platform::showFatal(textSjis); }

void Dialog_ShowInformation(const std::string& textSjis) { platform::showInformation(textSjis); }

}  // namespace DaDor
