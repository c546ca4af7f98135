// The game's fixed identity and layout: built-in defaults overwritten from
// the definition file "zorbe.define" (XML, Shift-JIS). Read-only after the
// constructor; published through TheSettings.
//
// Also the engine's message boxes (fatal error / information), which every
// start-up class reports through.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// ---------------------------------------------------------------------------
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

// The largest definition file read; larger files, and files nested deeper
// than the XML reader takes (engine/xml_reader.h), are refused with the
// load-failed message.
constexpr int64_t kMaxDefinitionBytes = 4 << 20;

// ---------------------------------------------------------------------------
class CDefaultSettings {
 public:
  explicit CDefaultSettings(const std::string& fileName);
  virtual ~CDefaultSettings() = default;

  // Resets the defaults, then reads the definition file. False (after its
  // message) when the file cannot be read or parsed, or lacks the title, the
  // window title or the description.
  bool Load();
  // The same from a buffer already read (the name is used in messages only).
  bool LoadFromBuffer(const std::string& xml);

  std::string GetWindowTitle() const { return windowTitle; }
  std::string GetTitle() const { return title; }
  std::string GetSystemFile() const { return systemFile; }
  std::string GetDataFolder() const { return dataFolder; }
  std::string GetSaveFolder() const { return saveFolder; }
  std::string GetUpdateInfoUrl() const { return updateInformationUrl; }
  std::string GetUpdateFileUrl() const { return updateFileUrl; }
  // The updater's SHA-256 as the game ships it ("updatesha256" in
  // "network"; empty when not given).
  std::string GetUpdateSha256() const { return updateSha256; }

  std::string windowTitle;
  std::string title;
  std::string description;
  std::string systemFile;
  std::string configFile;
  std::string dialogFile;
  std::string menuFile;
  std::string backlogFile;
  std::string scriptFile;
  std::string downloadFile;
  std::string dataFolder;
  std::string dataFolderCopy;
  std::string saveFolder;
  int32_t screenWidth = 800;
  int32_t screenHeight = 600;
  int32_t screenBits = 32;
  int32_t frameRate = 60;
  std::string productGuid;
  std::string saveExtension;
  std::string informationUrl;
  std::string updateUrl;
  std::string updateInformationUrl;
  std::string updateFileUrl;
  std::string updateSha256;
  std::string fileName;
  // "scriptencoding" is "UTF-8" (any letter case, with or without the
  // hyphen): the scenario files are read as UTF-8 instead of Shift-JIS.
  bool scenarioUtf8 = false;
  int32_t loaded = 1;
  int32_t version = 0;

 private:
  void ResetDefaults();
};

extern CDefaultSettings* TheSettings;
