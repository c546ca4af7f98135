// Message boxes. Texts are Shift-JIS. With a display an SDL message box is
// shown; without one the message becomes one line on stderr and Yes/No
// answers No. Tests install a sink that records and never blocks.
#pragma once
#include <string>
#include <vector>

namespace platform {

enum class DialogKind { Fatal, Information, YesNo };

// Titles the engine's boxes use ("致命的エラー", "情報"), in Shift-JIS.
extern const char* const kFatalTitleSjis;
extern const char* const kInformationTitleSjis;

class DialogSink {
 public:
  virtual ~DialogSink() = default;
  // Returns true for OK/Yes.
  virtual bool show(DialogKind kind, const std::string& titleSjis, const std::string& textSjis) = 0;
};

// Shows a box through the installed sink (the real one by default).
bool showDialog(DialogKind kind, const std::string& titleSjis, const std::string& textSjis);
void showFatal(const std::string& textSjis);
void showInformation(const std::string& textSjis);
bool askYesNo(const std::string& titleSjis, const std::string& textSjis);

void setDialogSink(DialogSink* sink);  // nullptr restores the real one
DialogSink& realDialogSink();

}  // namespace platform
