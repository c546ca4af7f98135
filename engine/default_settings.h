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
// Engine message boxes. Texts are Shift-JIS. Start-up installs a sink that
// shows real boxes (titled "致命的エラー" / "情報"); without one each message
// is written as one line on stderr. The program goes on after either.
// Warnings are problems the program goes on from that need no box (a save
// card's damaged thumbnail): a line in the log (stderr), never labelled
// fatal.
class EngineMessageSink {
 public:
  virtual ~EngineMessageSink() = default;
  virtual void ShowFatal(const std::string& textSjis) = 0;
  virtual void ShowInfo(const std::string& textSjis) = 0;
  virtual void ShowWarning(const std::string& textSjis);  // stderr unless overridden
};
void SetEngineMessageSink(EngineMessageSink* sink);  // nullptr: stderr
void ShowFatalError(const std::string& textSjis);
void ShowInfoMessage(const std::string& textSjis);
void ShowWarning(const std::string& textSjis);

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
requires(sizeof...(Args) > 0) void ShowInfoMessage(const char* format, Args... args) {
  ShowInfoMessage(FormatMessageText(format, args...));
}

// "%s 読み込みに失敗しました" with the given name.
std::string LoadFailedMessage(const std::string& nameSjis);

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
  int32_t loaded = 1;
  int32_t version = 0;

 private:
  void ResetDefaults();
};

extern CDefaultSettings* TheSettings;
