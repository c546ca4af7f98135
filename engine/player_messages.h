// What the player is told: the engine's message boxes, the files of the
// game that are missing or cannot be read, and the layout files the program
// goes on without. The XML reader (engine/xml_reader.h) only returns what it
// found; the telling is done here.
#pragma once
#include <cstddef>
#include <string>

#include "engine/xml_reader.h"

// Engine message boxes, labelled by what happens next. Texts are Shift-JIS.
// Start-up installs a sink that shows real boxes; without one each message
// is written as one line on stderr.
//  - ShowFatalError: the program cannot go on; the caller ends it after the
//    box (titled "致命的エラー").
//  - ShowErrorMessage: something failed (a picture, a layout, a write) and
//    the program goes on without it (titled "エラー").
//  - ShowInfoMessage: nothing failed; the player is told something.
// Warnings are problems the program goes on from that need no box (a save
// card's damaged thumbnail): a line in the log (stderr).
class EngineMessageSink {
 public:
  virtual ~EngineMessageSink() = default;
  virtual void ShowFatal(const std::string& textSjis) = 0;
  virtual void ShowError(const std::string& textSjis) = 0;
  virtual void ShowInfo(const std::string& textSjis) = 0;
  virtual void ShowWarning(const std::string& textSjis);  // stderr unless overridden
  // A missing or unreadable file of the game: an error box unless overridden.
  virtual void ShowMissingFile(const std::string& pathSjis, const std::string& textSjis) {
    (void)pathSjis;
    ShowError(textSjis);
  }
};
void SetEngineMessageSink(EngineMessageSink* sink);  // nullptr: stderr
void ShowFatalError(const std::string& textSjis);
void ShowErrorMessage(const std::string& textSjis);
void ShowInfoMessage(const std::string& textSjis);
void ShowWarning(const std::string& textSjis);
// A file of the game that is missing or cannot be read, which the program
// goes on without: an error box with `textSjis`; while the game starts, the
// file's path goes into one list with the others instead (one box for all).
void ReportMissingFile(const std::string& pathSjis, const std::string& textSjis);
// Told the path of each missing or unreadable file that this thread
// reports, before its box (the scenario's debug mode names the statement
// that asked for it). SetMissingFileWitness returns the one it replaces;
// nullptr: none.
class MissingFileWitness {
 public:
  virtual ~MissingFileWitness() = default;
  virtual void FileMissing(const std::string& pathSjis) = 0;
};
MissingFileWitness* SetMissingFileWitness(MissingFileWitness* witness);
// A file of the game that is missing or cannot be read and that the player
// is not told of (a transition's rule picture: the old picture goes at
// once): only this thread's witness hears of it.
void WitnessMissingFile(const std::string& pathSjis);

// printf-style boxes: the text is formatted into 1,024 bytes, longer output
// is cut there (never in the middle of a double-byte character). A call
// without arguments takes its text as it is (a '%' in a file name shown
// through it is no directive).
constexpr size_t kMessageBoxBytes = 1024;
std::string FormatMessageText(const char* format, ...) __attribute__((format(printf, 1, 2)));
template <class... Args>
requires(sizeof...(Args) > 0) void ShowFatalError(const char* format, Args... args) {
  ShowFatalError(FormatMessageText(format, args...));
}
template <class... Args>
requires(sizeof...(Args) > 0) void ShowErrorMessage(const char* format, Args... args) {
  ShowErrorMessage(FormatMessageText(format, args...));
}
template <class... Args>
requires(sizeof...(Args) > 0) void ShowInfoMessage(const char* format, Args... args) {
  ShowInfoMessage(FormatMessageText(format, args...));
}

// "%s 読み込みに失敗しました" with the given name (shown with "/"
// separators), and the English beside it unless the locale is Japanese.
std::string LoadFailedMessage(const std::string& nameSjis);
// A player's file could not be written (the earlier one is kept): the
// message, and the line naming the file and the system's reason.
std::string FileWriteErrorMessage(const std::string& pathSjis, const std::string& reason);

// Tells the player that the layout file at `path` could not be loaded (the
// program goes on without it): a missing file joins the list of missing
// files; one that is there but cannot be read, is malformed or nested too
// deep gets the load-failed message with the reason and its line.
void ReportLayoutLoadFailure(const std::string& path, XmlLoadFailure failure, const std::string& why);
// LoadXmlFile for a layout file, reporting a failure as above.
bool LoadLayoutXml(TiXmlDocument& doc, const std::string& path);
// A screen could not use its layout file at `path`: reported as above, with
// the reason and line when the file is there but malformed or too deep (a
// file that reads well, whose screen found no element of its own, is
// reported as missing, as a missing file is).
void ReportLayoutFileError(const std::string& path);
