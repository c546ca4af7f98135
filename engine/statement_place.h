// Where the scenario is reading: the file and line of the statement that
// runs now on this thread, for messages the player gets about what that
// statement asked for (a picture that is missing names its file and the
// line that wanted it).
#pragma once
#include <string>

class StatementPlaceSource {
 public:
  virtual ~StatementPlaceSource() = default;
  // The scenario file's name (Shift-JIS, as the system settings give it)
  // and the line within it; false when no statement runs.
  virtual bool StatementPlace(std::string& fileSjis, int& line) const = 0;
};

// Sets this thread's source (nullptr: none); returns the one it replaces.
StatementPlaceSource* SetStatementPlaceSource(StatementPlaceSource* source);
// This thread's source's answer; false without a source.
bool CurrentStatementPlace(std::string& fileSjis, int& line);

// The player's text (Shift-JIS, the English below it unless the locale is
// Japanese) for a file of the game that is missing or cannot be read: the
// file, and the scenario file and line of the statement that asked for it
// when a statement of this thread did.
std::string MissingFileMessage(const std::string& pathSjis);
