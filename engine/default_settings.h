// The game's fixed identity and layout: built-in defaults overwritten from
// the definition file "zorbe.define" (XML, Shift-JIS). Read-only after the
// constructor; published through TheSettings.
//
// The engine's message boxes, which every start-up class reports through,
// are in engine/player_messages.h (included here for them).
#pragma once
#include <cstdint>
#include <string>

#include "engine/player_messages.h"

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
