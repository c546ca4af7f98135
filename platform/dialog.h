// Message boxes. The engine's texts are Shift-JIS; they become UTF-8 here, at
// the platform boundary, and the sink (a real box, or a test's recorder)
// only ever sees UTF-8. With a display an SDL message box is shown; without
// one the message becomes one line on stderr and Yes/No answers No. Tests
// install a sink that records and never blocks.
//
// A real box is shown by a process of its own: this program started again
// with kDialogBoxArgument (runDialogBoxProcess is its side), its title and
// text as arguments (no shell, no file), its answer in its exit status. The
// windowing library shows a box in a forked child; forked from this
// program, whose other threads may hold a lock the child then waits for
// (the C library's locale lock, the allocator's, the display's), the child
// could hang with no box and the program with it. The box's process is
// started with spawn (no code of ours runs before the new program), has one
// running thread when the library forks (the watch that gives the box the
// keyboard waits, holding no lock, until the fork is over), and ends with
// this program.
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

// The first argument of a box's process. A program that shows real boxes
// answers it with runDialogBoxProcess before anything else.
inline constexpr const char* kDialogBoxArgument = "--message-box";
// The box's side, given the whole command line (kDialogBoxArgument, the id
// of the process that waits for the answer, the kind, the title and the
// text): shows the box and returns the exit status that answers it: 0 for
// OK/Yes, 1 for No (or a box closed another way), 2 when no box could be
// shown (or the command line is not a box's). Ends with the process that
// waits for it, even when that one is killed.
int runDialogBoxProcess(int argc, char** argv);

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
