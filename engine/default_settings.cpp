#include "engine/default_settings.h"

#include <tinyxml.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "engine/cfile.h"
#include "engine/path_util.h"
#include "engine/xml_reader.h"
#include "lib/base/charcode.h"
#include "lib/base/player_text.h"

CDefaultSettings* TheSettings = nullptr;

// ---------------------------------------------------------------------------
// Definition file

namespace {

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

// The definition's text as the program reads it, Shift-JIS. A file that
// starts with the UTF-8 byte-order mark (an editor saved it so) is UTF-8:
// it is read without the mark, in Shift-JIS (a character Shift-JIS lacks is
// left out).
std::string DefinitionText(const std::string& xml) {
  if (std::string_view(xml).substr(0, 3) != kUtf8ByteOrderMark) return xml;
  const size_t end = xml.find('\0');  // the parser's text ends there too
  const std::string utf8 = xml.substr(3, end == std::string::npos ? std::string::npos : end - 3);
  const int size =
      DaDor::CharCode_ConvertString(utf8.c_str(), DaDor::kCodePageUtf8, nullptr, INT_MAX, DaDor::kCodePageShiftJis);
  if (size <= 0) return std::string();
  std::string sjis(static_cast<size_t>(size), '\0');
  DaDor::CharCode_ConvertString(utf8.c_str(), DaDor::kCodePageUtf8, sjis.data(), size, DaDor::kCodePageShiftJis);
  sjis.resize(std::strlen(sjis.c_str()));
  return sjis;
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
  scenarioUtf8 = false;
}

bool CDefaultSettings::Load() {
  ResetDefaults();
  // Through the library's file layer, so the file may come from an archive.
  CFile file;
  const std::string full = GetFullPath(fileName);
  if (file.Load(full, kMaxDefinitionBytes) != 0) {
    // No such file: most likely the program was started outside a game.
    if (!FileExists(full))
      // What to do about it: make a game, or start in one's folder (the
      // desktop entry starts the program without one).
      ShowFatalError(DaDor::PlayerText_Get(DaDor::PlayerText::NoGameHere, {DisplayPath(GetCurrentDirectoryPath())}) +
                     "\n\n" + DaDor::PlayerText_Get(DaDor::PlayerText::NoGameWhatToDo));
    else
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
  if (!ParseXmlText(document, DefinitionText(xml), &why, TIXML_ENCODING_LEGACY)) {
    // The reason and its line (or that it is nested too deep to parse
    // safely) follow the load-failed message.
    ShowFatalError(LoadFailedMessage(fileName) + "\n" +
                   DaDor::PlayerText_Get(DaDor::PlayerText::DefinitionMalformed, {why}));
    return false;
  }

  const TiXmlElement* game = document.FirstChildElement("game");
  if (!game || !game->FirstChildElement("title") || !game->FirstChildElement("windowtitle")) {
    ShowFatalError(DaDor::PlayerText_Get(DaDor::PlayerText::TitleMissing));
    return false;
  }
  ReadText(game->FirstChildElement("title"), title);
  ReadText(game->FirstChildElement("windowtitle"), windowTitle);
  const TiXmlElement* descriptionElement = game->FirstChildElement("description");
  if (!descriptionElement) {
    ShowFatalError(DaDor::PlayerText_Get(DaDor::PlayerText::DescriptionMissing));
    return false;
  }
  ReadText(descriptionElement, description);

  if (const TiXmlElement* e = game->FirstChildElement("datafolder")) {
    ReadText(e, dataFolder);
  } else {
    ShowErrorMessage(DaDor::PlayerText_Get(DaDor::PlayerText::DataFolderMissing));
  }

  if (const TiXmlElement* e = game->FirstChildElement("save")) {
    ReadAttribute(e, "folder", saveFolder);
    ReadAttribute(e, "extension", saveExtension);
  } else {
    ShowErrorMessage(DaDor::PlayerText_Get(DaDor::PlayerText::SaveMissing));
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
      ShowErrorMessage(DaDor::PlayerText_Get(DaDor::PlayerText::SettingMissing));
    }
  }

  if (const TiXmlElement* e = game->FirstChildElement("screen")) {
    ReadPositiveInt(e, "width", screenWidth);
    ReadPositiveInt(e, "height", screenHeight);
    ReadPositiveInt(e, "bpp", screenBits);
    ReadPositiveInt(e, "fps", frameRate);
  } else {
    ShowErrorMessage(DaDor::PlayerText_Get(DaDor::PlayerText::ScreenMissing));
  }

  if (const TiXmlElement* network = game->FirstChildElement("network")) {
    ReadText(network->FirstChildElement("information"), informationUrl);
    ReadText(network->FirstChildElement("update"), updateUrl);
    ReadText(network->FirstChildElement("updateinformation"), updateInformationUrl);
    ReadText(network->FirstChildElement("updatefile"), updateFileUrl);
    ReadText(network->FirstChildElement("updatesha256"), updateSha256);
  }

  if (const TiXmlElement* e = game->FirstChildElement("scriptencoding")) {
    std::string encoding;
    ReadText(e, encoding);
    for (char& c : encoding) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    scenarioUtf8 = encoding == "utf-8" || encoding == "utf8";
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
