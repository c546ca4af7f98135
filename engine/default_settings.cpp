#include "engine/default_settings.h"

#include <tinyxml.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine/cfile.h"
#include "engine/path_util.h"
#include "engine/xml_reader.h"

CDefaultSettings* TheSettings = nullptr;

// ---------------------------------------------------------------------------
// Message boxes

namespace {

EngineMessageSink* g_messageSink = nullptr;

void WriteStderr(const char* kind, const std::string& text) {
  std::fprintf(stderr, "zorbe %s: %s\n", kind, text.c_str());
}

}  // namespace

void SetEngineMessageSink(EngineMessageSink* sink) { g_messageSink = sink; }

std::string FormatMessageText(const char* format, ...) {
  char buffer[kMessageBoxBytes] = {};
  if (!format) return std::string();
  va_list args;
  va_start(args, format);
  std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  size_t n = ::strnlen(buffer, sizeof buffer);
  // A lead byte whose partner was cut off goes too.
  size_t i = 0;
  while (i < n) {
    if (IsSjisLeadByte(static_cast<unsigned char>(buffer[i]))) {
      if (i + 1 >= n) {
        n = i;
        break;
      }
      i += 2;
    } else {
      ++i;
    }
  }
  return std::string(buffer, n);
}

void ShowFatalError(const std::string& textSjis) {
  if (g_messageSink) {
    g_messageSink->ShowFatal(textSjis);
  } else {
    WriteStderr("fatal", textSjis);
  }
}

void ShowInfoMessage(const std::string& textSjis) {
  if (g_messageSink) {
    g_messageSink->ShowInfo(textSjis);
  } else {
    WriteStderr("info", textSjis);
  }
}

void EngineMessageSink::ShowWarning(const std::string& textSjis) { WriteStderr("warning", textSjis); }

void ShowWarning(const std::string& textSjis) {
  if (g_messageSink) {
    g_messageSink->ShowWarning(textSjis);
  } else {
    WriteStderr("warning", textSjis);
  }
}

std::string LoadFailedMessage(const std::string& nameSjis) {
  // "%s 読み込みに失敗しました"
  return nameSjis + "\x20\x93\xc7\x82\xdd\x8d\x9e\x82\xdd\x82\xc9\x8e\xb8\x94\x73\x82\xb5\x82\xdc\x82\xb5\x82\xbd";
}

// ---------------------------------------------------------------------------
// Definition file

namespace {

// 初期化中:ゲームタイトルの読み込みに失敗しました
const char kTitleMissing[] =
    "\x8f\x89\x8a\xfa\x89\xbb\x92\x86\x3a\x83\x51\x81\x5b\x83\x80\x83\x5e\x83\x43\x83\x67\x83\x8b\x82\xcc\x93\xc7"
    "\x82\xdd\x8d\x9e\x82\xdd\x82\xc9\x8e\xb8\x94\x73\x82\xb5\x82\xdc\x82\xb5\x82\xbd";
// 初期化中:ゲームの説明の読み込みに失敗しました
const char kDescriptionMissing[] =
    "\x8f\x89\x8a\xfa\x89\xbb\x92\x86\x3a\x83\x51\x81\x5b\x83\x80\x82\xcc\x90\xe0\x96\xbe\x82\xcc\x93\xc7\x82\xdd"
    "\x8d\x9e\x82\xdd\x82\xc9\x8e\xb8\x94\x73\x82\xb5\x82\xdc\x82\xb5\x82\xbd";
// 初期化中:データフォルダの取得に失敗しました
const char kDataFolderMissing[] =
    "\x8f\x89\x8a\xfa\x89\xbb\x92\x86\x3a\x83\x66\x81\x5b\x83\x5e\x83\x74\x83\x48\x83\x8b\x83\x5f\x82\xcc\x8e\xe6"
    "\x93\xbe\x82\xc9\x8e\xb8\x94\x73\x82\xb5\x82\xdc\x82\xb5\x82\xbd";
// 初期化中:セーブ名の取得に失敗しました
const char kSaveMissing[] =
    "\x8f\x89\x8a\xfa\x89\xbb\x92\x86\x3a\x83\x5a\x81\x5b\x83\x75\x96\xbc\x82\xcc\x8e\xe6\x93\xbe\x82\xc9\x8e\xb8"
    "\x94\x73\x82\xb5\x82\xdc\x82\xb5\x82\xbd";
// 初期化中:設定ファイル名の取得に失敗しました
const char kSettingMissing[] =
    "\x8f\x89\x8a\xfa\x89\xbb\x92\x86\x3a\x90\xdd\x92\xe8\x83\x74\x83\x40\x83\x43\x83\x8b\x96\xbc\x82\xcc\x8e\xe6"
    "\x93\xbe\x82\xc9\x8e\xb8\x94\x73\x82\xb5\x82\xdc\x82\xb5\x82\xbd";
// 初期化中:画面解像度の取得に失敗しました
const char kScreenMissing[] =
    "\x8f\x89\x8a\xfa\x89\xbb\x92\x86\x3a\x89\xe6\x96\xca\x89\xf0\x91\x9c\x93\x78\x82\xcc\x8e\xe6\x93\xbe\x82\xc9"
    "\x8e\xb8\x94\x73\x82\xb5\x82\xdc\x82\xb5\x82\xbd";

const char kDefaultSaveFolder[] = "\\CobaltFerns\\Game\\";
const char kDefaultProductGuid[] = "{5B1E0C3A-9D47-4F2E-8A61-3C7D9E2B4F80}";

// Text of the element's first child when that child is text; else nullptr.
const char* ElementText(const TiXmlElement* element) {
  if (!element) return nullptr;
  const TiXmlNode* child = element->FirstChild();
  if (!child || !child->ToText()) return nullptr;
  return child->Value();
}

// Copies the element's text into `out` when there is one.
void ReadText(const TiXmlElement* element, std::string& out) {
  if (const char* text = ElementText(element)) out = text;
}

void ReadAttribute(const TiXmlElement* element, const char* name, std::string& out) {
  if (!element) return;
  if (const char* value = element->Attribute(name)) out = value;
}

// A screen value: absent, non-numeric or not positive keeps the default.
void ReadPositiveInt(const TiXmlElement* element, const char* name, int32_t& out) {
  int value = 0;
  if (element->QueryIntAttribute(name, &value) == TIXML_SUCCESS && value > 0) out = value;
}

int32_t ParseDecimal(const char* text) {
  errno = 0;
  long long v = std::strtoll(text, nullptr, 10);
  if (v > INT32_MAX) v = INT32_MAX;
  if (v < INT32_MIN) v = INT32_MIN;
  return int32_t(v);
}

}  // namespace

CDefaultSettings::CDefaultSettings(const std::string& name) : fileName(name) {
  loaded = 1;
  version = 0;
  if (!Load()) loaded = 0;
}

void CDefaultSettings::ResetDefaults() {
  title = "TEST";
  windowTitle = "TEST";
  description = "TEST";
  dataFolder = "data";
  saveFolder = kDefaultSaveFolder;
  saveExtension = "kvx";
  productGuid = kDefaultProductGuid;
  screenWidth = 800;
  screenHeight = 600;
  screenBits = 32;
  frameRate = 60;
}

bool CDefaultSettings::Load() {
  ResetDefaults();
  // Through the library's file layer, so the file may come from an archive.
  CFile file;
  if (file.Load(GetFullPath(fileName), kMaxDefinitionBytes) != 0) {
    ShowFatalError(LoadFailedMessage(fileName));
    return false;
  }
  return LoadFromBuffer(std::string(reinterpret_cast<const char*>(file.Buffer), size_t(file.Size)));
}

bool CDefaultSettings::LoadFromBuffer(const std::string& xml) {
  ResetDefaults();
  // The members are Shift-JIS: parse in the legacy (byte) encoding so that no
  // byte is taken for the lead byte of a UTF-8 sequence. A hostile file
  // nested thousands of levels deep is refused before parsing.
  TiXmlDocument document;
  std::string why;
  if (!ParseXmlText(document, xml, &why, TIXML_ENCODING_LEGACY)) {
    // Too deep to parse safely says so; a malformed file gets the plain
    // load-failed message.
    const bool tooDeep = XmlNestingDepth(xml, kMaxXmlDepth) > kMaxXmlDepth;
    ShowFatalError(LoadFailedMessage(fileName) + (tooDeep ? "\n(" + why + ")" : std::string()));
    return false;
  }

  const TiXmlElement* game = document.FirstChildElement("game");
  if (!game || !game->FirstChildElement("title") || !game->FirstChildElement("windowtitle")) {
    ShowFatalError(kTitleMissing);
    return false;
  }
  ReadText(game->FirstChildElement("title"), title);
  ReadText(game->FirstChildElement("windowtitle"), windowTitle);
  const TiXmlElement* descriptionElement = game->FirstChildElement("description");
  if (!descriptionElement) {
    ShowFatalError(kDescriptionMissing);
    return false;
  }
  ReadText(descriptionElement, description);

  if (const TiXmlElement* e = game->FirstChildElement("datafolder")) {
    ReadText(e, dataFolder);
  } else {
    ShowFatalError(kDataFolderMissing);
  }

  if (const TiXmlElement* e = game->FirstChildElement("save")) {
    ReadAttribute(e, "folder", saveFolder);
    ReadAttribute(e, "extension", saveExtension);
  } else {
    ShowFatalError(kSaveMissing);
  }

  const TiXmlElement* setting = game->FirstChildElement("setting");
  struct SettingFile {
    const char* element;
    std::string* member;
    bool required;
  };
  const SettingFile files[] = {
      {"system", &systemFile, true},      {"config", &configFile, true},   {"dialog", &dialogFile, true},
      {"menu", &menuFile, true},          {"backlog", &backlogFile, true}, {"script", &scriptFile, true},
      {"download", &downloadFile, false},
  };
  for (const SettingFile& f : files) {
    const TiXmlElement* e = setting ? setting->FirstChildElement(f.element) : nullptr;
    if (e) {
      ReadAttribute(e, "file", *f.member);
    } else if (f.required) {
      ShowFatalError(kSettingMissing);
    }
  }

  if (const TiXmlElement* e = game->FirstChildElement("screen")) {
    ReadPositiveInt(e, "width", screenWidth);
    ReadPositiveInt(e, "height", screenHeight);
    ReadPositiveInt(e, "bpp", screenBits);
    ReadPositiveInt(e, "fps", frameRate);
  } else {
    ShowFatalError(kScreenMissing);
  }

  if (const TiXmlElement* network = game->FirstChildElement("network")) {
    ReadText(network->FirstChildElement("information"), informationUrl);
    ReadText(network->FirstChildElement("update"), updateUrl);
    ReadText(network->FirstChildElement("updateinformation"), updateInformationUrl);
    ReadText(network->FirstChildElement("updatefile"), updateFileUrl);
    ReadText(network->FirstChildElement("updatesha256"), updateSha256);
  }

  if (const TiXmlElement* e = game->FirstChildElement("version")) {
    const char* text = ElementText(e);
    version = text ? ParseDecimal(text) : 0;
    char suffix[64];
    std::snprintf(suffix, sizeof suffix, " version %.2f", double(version) / 100.0);
    windowTitle += suffix;
  }

  dataFolderCopy = dataFolder;
  return true;
}
