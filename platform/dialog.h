// Message boxes. The engine's texts are Shift-JIS; they become UTF-8 here, at
// the platform boundary, and the sink (a real box, or a test's recorder)
// only ever sees UTF-8. With a display an SDL message box is shown; without
// one the message becomes one line on stderr and Yes/No answers No. Tests
// install a sink that records and never blocks.
#pragma once
#include <string>

namespace platform {

// Fatal: the program ends after the box. Error: something failed and the
// program goes on. Information: nothing failed.
enum class DialogKind { Fatal, Error, Information, YesNo };

class DialogSink {
 public:
  virtual ~DialogSink() = default;
  // Title and text in UTF-8. Returns true for OK/Yes.
  virtual bool show(DialogKind kind, const std::string& titleUtf8, const std::string& textUtf8) = 0;
};

// Shows a box through the installed sink (the real one by default); the
// Shift-JIS title and text are converted to UTF-8 on the way.
bool showDialog(DialogKind kind, const std::string& titleSjis, const std::string& textSjis);
bool askYesNo(const std::string& titleSjis, const std::string& textSjis);

void setDialogSink(DialogSink* sink);  // nullptr restores the real one
DialogSink& realDialogSink();

// The locale a box's drawing must run in to draw UTF-8 text. The box is
// drawn by X11 in the locale the environment names (LC_ALL, else LC_CTYPE,
// else LANG); outside a UTF-8 locale it cannot draw Japanese (blank, or JIS
// codes drawn as Latin letters). Given that environment, the value LC_ALL
// must take while the box is up: empty when the named locale is a UTF-8 one
// already; else the same language in UTF-8 when the system has it, else
// "C.UTF-8".
std::string boxLocaleFor(const char* lcAll, const char* lcCtype, const char* lang);

// A box's text (UTF-8) with every line longer than `columns` broken so that
// the box fits the screen: at the last space that fits, else between two
// characters (Japanese has no spaces); a wide (East Asian) character counts
// two columns. Line breaks already there stay.
std::string wrapBoxText(const std::string& utf8, size_t columns);
// The columns a box's line may take on a screen `width` dots wide (the
// system's box font is about 8 dots a column), at most 100.
size_t boxColumnsFor(int width);

}  // namespace platform
