/*
 * Keeps a pointer per thread to whatever can name the running statement, and adds that place to
 * the missing-file message when it answers.
 */
#include "engine/statement_place.h"

#include "engine/path_util.h"
#include "lib/base/player_text.h"

namespace {
// Per thread: a loader thread's file is no statement's doing.
thread_local StatementPlaceSource* t_statementPlace = nullptr;
}  // namespace

// The source is borrowed: replace or clear it on this same thread before it is destroyed, or the
// next lookup calls through a dangling pointer.
StatementPlaceSource* SetStatementPlaceSource(StatementPlaceSource* source) {
  StatementPlaceSource* before = t_statementPlace;
  t_statementPlace = source;
  return before;
}

bool CurrentStatementPlace(std::string& fileSjis, int& line) {
  return t_statementPlace && t_statementPlace->StatementPlace(fileSjis, line);
}

std::string MissingFileMessage(const std::string& pathSjis) {
  std::string file;
  int line = 0;
  if (CurrentStatementPlace(file, line))
    return DaDor::PlayerText_Get(DaDor::PlayerText::MissingFileAt, {DisplayPath(pathSjis), file, std::to_string(line)});
  return DaDor::PlayerText_Get(DaDor::PlayerText::MissingFile, {DisplayPath(pathSjis)});
}
