// The interpreter's one-time start: the ADV part of the system settings file,
// the DLC scripts, the joined scenario text with its file records, the read
// marks, and the pre-scan for labels, macros and scenes.
#include <tinyxml.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <string>
#include <utility>

#include "engine/cfile.h"
#include "engine/default_settings.h"
#include "engine/game_data.h"
#include "engine/interfaces.h"
#include "engine/main.h"
#include "engine/path_util.h"
#include "engine/startup.h"
#include "engine/text_scan.h"
#include "engine/xml_attributes.h"
#include "engine/xml_reader.h"
#include "lib/font/font.h"
#include "media_objects/engine_media.h"
#include "media_objects/sprite.h"
#include "media_objects/surface.h"
#include "media_objects/text_transcode.h"
#include "script/adv_script.h"
#include "script/loader_messages.h"
#include "script/script_messages.h"

namespace {

// Replace texts and their replacements are kept to this many bytes.
constexpr size_t kReplaceTextCapacity = 1023;
// A medal's title is kept to this many bytes.
constexpr size_t kMedalTitleCapacity = 255;
// The largest scenario file read (real ones are a few megabytes).
constexpr size_t kMaxScenarioFileBytes = size_t(64) << 20;
// The private font, relative to the current folder.
constexpr char kPrivateFontName[] = "zorbe.otf";

std::string Format(const char* format, const std::string& text) {
  std::string out(std::strlen(format) + text.size() + 1, '\0');
  const int n = std::snprintf(out.data(), out.size(), format, text.c_str());
  out.resize(n > 0 ? static_cast<size_t>(n) : 0);
  return out;
}

void FatalBox(const std::string& text) { Lib().MessageBox(EngineLibrary::BoxKind::Fatal, text); }

bool HasAttribute(const TiXmlElement* e, const char* name) { return e && e->Attribute(name) != nullptr; }

int ColourAttribute(const TiXmlElement* e, const char* name) {
  const std::string value = TextAttribute(e, name);
  const char* text = value.c_str();
  int colour = 0;
  ParseColorToken(&text, colour);
  return colour;
}

// The first top-level element `top`, then its first child `child` (null when
// either is missing).
const TiXmlElement* Path(const TiXmlDocument& doc, const char* top, const char* child = nullptr) {
  const TiXmlElement* e = doc.FirstChildElement(top);
  if (!e || !child) return e;
  return e->FirstChildElement(child);
}

// Shift-JIS text cut to at most `capacity` bytes, never half a double-byte
// character.
std::string CutSjis(const std::string& text, size_t capacity) {
  size_t n = 0;
  while (n < text.size()) {
    const size_t step = IsSjisLeadByte(static_cast<unsigned char>(text[n])) && n + 1 < text.size() ? 2 : 1;
    if (n + step > capacity) break;
    n += step;
  }
  return text.substr(0, n);
}

// A picture button element: position and state pictures.
LayoutButton ReadButton(const TiXmlElement* e, const char* name, bool withOn) {
  LayoutButton b;
  b.Name = name;
  b.X = IntAttribute(e, "x");
  b.Y = IntAttribute(e, "y");
  if (withOn) b.On = TextAttribute(e, "on");
  b.Over = TextAttribute(e, "over");
  b.Normal = TextAttribute(e, "normal");
  return b;
}

// The children of `parent` named in `names`, those present, in that order.
void ReadButtons(const TiXmlElement* parent, std::initializer_list<const char*> names, bool withOn,
                 std::vector<LayoutButton>* out) {
  if (!parent) return;
  for (const char* name : names)
    if (const TiXmlElement* e = parent->FirstChildElement(name)) out->push_back(ReadButton(e, name, withOn));
}

const TiXmlElement* Child(const TiXmlElement* e, const char* name) { return e ? e->FirstChildElement(name) : nullptr; }

size_t CountLineFeeds(const uint8_t* bytes, size_t size) {
  size_t n = 0;
  for (size_t i = 0; i < size; ++i) n += bytes[i] == '\n';
  return n;
}

}  // namespace

bool CAdvScript::LoadAdvSystem(const std::string& path) {
  TiXmlDocument doc;
  std::string why;
  if (!LoadXmlFile(doc, path, &why)) {
    FatalBox(LoadFailedMessage(path) + "\n(" + why + ")");
    RunFlag = false;
    return false;
  }

  // The scenario list: script > scenario and every later sibling.
  ScenarioFiles.clear();
  ScenarioFileCount = 0;
  const TiXmlElement* first = Path(doc, "script", "scenario");
  if (!first) {
    FatalBox(kMsgScenarioListMissing);
    RunFlag = false;
    return false;
  }
  for (const TiXmlElement* e = first; e; e = e->NextSiblingElement()) {
    const char* text = e->GetText();
    ScenarioFiles.push_back(Utf8ToSjisString(text ? text : ""));
  }
  ScenarioFileCount = static_cast<int32_t>(ScenarioFiles.size());

  if (const TiXmlElement* e = Path(doc, "advsystem", "cg")) CgCloseWindow = IntAttribute(e, "closewindow") != 0;
  if (const TiXmlElement* e = Path(doc, "advsystem", "bg")) BgCloseWindow = IntAttribute(e, "closewindow") != 0;
  if (const TiXmlElement* e = Path(doc, "advsystem", "axismode")) {
    if (TheMain) TheMain->CameraEnabled = IntAttribute(e, "center") == 1 ? 1 : 0;
    // Turned sprites then turn about their own centre.
    CSprite::AxisCentre = IntAttribute(e, "center") == 1;
  }
  if (const TiXmlElement* e = Path(doc, "advsystem", "camera")) {
    if (TheMain) {
      TheMain->Camera.CenterX = IntAttribute(e, "centerx");
      TheMain->Camera.CenterY = IntAttribute(e, "centery");
    }
  }
  for (const TiXmlElement* e = Path(doc, "replace", "target"); e; e = e->NextSiblingElement()) {
    TextReplaceList.emplace_back(CutSjis(Utf8ToSjisString(TextAttribute(e, "text")), kReplaceTextCapacity),
                                 CutSjis(Utf8ToSjisString(TextAttribute(e, "replace")), kReplaceTextCapacity));
  }

  // The voice characters: voice/character00 … character19 (keyword
  // lower-cased; volume in percent). Missing ones stay empty.
  for (size_t i = 0; i < VoiceCharacters.size(); ++i) {
    char tag[16];
    std::snprintf(tag, sizeof tag, "character%02d", static_cast<int>(i));
    const TiXmlElement* e = Path(doc, "voice", tag);
    std::string keyword = TextAttribute(e, "keyword");
    ToLowerSjis(keyword);
    VoiceCharacters[i] = {keyword, static_cast<float>(e ? IntAttribute(e, "volume") : 100)};
  }

  // Gaiji pictures: numbers outside the table are passed over.
  for (std::string& g : GaijiFiles) g.clear();
  for (auto& image : gaijiImages_) image.reset();
  gaijiTried_.fill(false);
  for (const TiXmlElement* e = Path(doc, "gaiji", "file"); e; e = e->NextSiblingElement()) {
    const int no = IntAttribute(e, "no");
    if (no >= 0 && no < kGaijiCount) GaijiFiles[static_cast<size_t>(no)] = TextAttribute(e, "filename");
  }

  for (const TiXmlElement* e = Path(doc, "name", "plate"); e; e = e->NextSiblingElement()) {
    NamePlate plate;
    plate.Name = Utf8ToSjisString(TextAttribute(e, "name"));
    plate.File = TextAttribute(e, "file");
    if (plate.File.empty()) plate.File = "empty";
    plate.Colour = ColourAttribute(e, "color");
    if (HasAttribute(e, "face")) {
      plate.Face = TextAttribute(e, "face");
      plate.FaceX = IntAttribute(e, "facex");
      plate.FaceY = IntAttribute(e, "facey");
    }
    if (HasAttribute(e, "logname")) plate.LogName = Utf8ToSjisString(TextAttribute(e, "logname"));
    NamePlates.push_back(plate);
  }

  MessageWindowLayout layout;
  if (const TiXmlElement* e = Path(doc, "name")) {
    layout.NameX = IntAttribute(e, "x");
    layout.NameY = IntAttribute(e, "y");
    NameMark = Utf8ToSjisString(TextAttribute(e, "mark"));
    layout.NamePlateSprite = TextAttribute(e, "default");
    layout.NameTextX = IntAttribute(e, "textx");
    layout.NameTextY = IntAttribute(e, "texty");
    const int size = IntAttribute(e, "fontsize");
    if (size >= 1 && size <= 255) layout.NameFontSize = size;
    layout.NameColour = ColourAttribute(e, "color");
  } else {
    FatalBox(kMsgNameElementMissing);
    RunFlag = false;
  }
  // The game's own font, for the message texts' face names.
  if (PrivateFontFile.empty()) {
    PrivateFontFile = kPrivateFontName;
    // The game goes on in the system's fonts.
    if (!AddPrivateFont()) Lib().MessageBox(EngineLibrary::BoxKind::Error, kMsgPrivateFontFailed);
  }
  if (const TiXmlElement* e = Path(doc, "messagewindow", "font")) {
    layout.TextX = IntAttribute(e, "x");
    layout.TextY = IntAttribute(e, "y");
    layout.TextWidth = IntAttribute(e, "width");
    layout.TextHeight = IntAttribute(e, "height");
    const int size = IntAttribute(e, "size");
    if (size >= 1 && size <= 255) {
      FontSize = size;
      layout.FontSize = size;
    }
    layout.FontWeight = IntAttribute(e, "weight");
    layout.FontFile = TextAttribute(e, "file");
    TextColor = ColourAttribute(e, "color");
    if (!TextAttribute(e, "edgecolor").empty()) layout.EdgeColour = ColourAttribute(e, "edgecolor");
    if (!TextAttribute(e, "shadowcolor").empty()) layout.ShadowColour = ColourAttribute(e, "shadowcolor");
  } else {
    FatalBox(kMsgFontElementMissing);
    RunFlag = false;
  }
  if (const TiXmlElement* e = Path(doc, "messagewindow", "prompt")) {
    layout.PromptFile = TextAttribute(e, "file");
    layout.PromptX = IntAttribute(e, "x");
    layout.PromptY = IntAttribute(e, "y");
  }
  // The message window's buttons and their sounds.
  const TiXmlElement* buttons = Path(doc, "messagewindow", "button");
  ReadButtons(buttons,
              {"quicksave", "quickload", "backlog", "systemmenu", "soundvolume", "alphavolume", "color", "calendar"},
              false, &layout.Buttons);
  ReadButtons(buttons, {"skip", "automode"}, true, &layout.Buttons);
  if (const TiXmlElement* e = Child(buttons, "sound")) {
    layout.ButtonSoundCancel = TextAttribute(e, "cancel");
    layout.ButtonSoundOver = TextAttribute(e, "over");
    layout.ButtonSoundClick = TextAttribute(e, "click");
  }
  // The system-menu dialog: one layout for the window and both menus.
  MenuDialog = MenuDialogLayout();
  if (const TiXmlElement* e = Path(doc, "dialog", "systemmenu")) {
    MenuDialog.Present = true;
    MenuDialog.X = IntAttribute(e, "x");
    MenuDialog.Y = IntAttribute(e, "y");
    MenuDialog.File = TextAttribute(e, "file");
    ReadButtons(e, {"close", "title", "save", "load", "config", "exit"}, false, &MenuDialog.Buttons);
  }
  layout.MenuDialog = MenuDialog;
  if (MessageWindow) MessageWindow->ApplyLayout(layout);
  if (TopMenu) TopMenu->ApplyMenuDialog(MenuDialog);
  if (BottomMenu) BottomMenu->ApplyMenuDialog(MenuDialog);

  // The sixteen system sounds, each from its element and attribute.
  struct SoundSource {
    int index;
    const char* top;
    const char* child;
    const char* grandchild;
    const char* attribute;
  };
  static constexpr SoundSource kSoundSources[] = {
      {11, "dialog", "sound", nullptr, "open"},   {12, "dialog", "sound", nullptr, "close"},
      {13, "dialog", "sound", nullptr, "click"},  {14, "dialog", "sound", nullptr, "over"},
      {15, "dialog", "sound", nullptr, "cancel"}, {6, "select", "sound", nullptr, "open"},
      {7, "select", "sound", nullptr, "close"},   {9, "select", "sound", nullptr, "click"},
      {8, "select", "sound", nullptr, "over"},    {10, "select", "sound", nullptr, "cancel"},
      {1, "sound", "system", "click", "file"},    {0, "sound", "system", "over", "file"},
      {2, "sound", "system", "cancel", "file"},   {4, "sound", "button", "click", "file"},
      {3, "sound", "button", "over", "file"},     {5, "sound", "button", "cancel", "file"},
  };
  for (std::string& f : SystemSoundFiles) f.clear();
  for (const SoundSource& src : kSoundSources) {
    const TiXmlElement* e = Path(doc, src.top, src.child);
    if (src.grandchild) e = Child(e, src.grandchild);
    if (e) SystemSoundFiles[static_cast<size_t>(src.index)] = TextAttribute(e, src.attribute);
  }

  if (const TiXmlElement* e = Path(doc, "select", "base")) {
    SelectTopX = IntAttribute(e, "topx");
    SelectTopY = IntAttribute(e, "topy");
    block_->ButtonCursorX = SelectTopX;
    block_->ButtonCursorY = SelectTopY;
  }
  ReadSelectLayout(Path(doc, "select", "base"), Path(doc, "select", "text"), Path(doc, "select", "bar"));
  SelectTextColor = ColourAttribute(Path(doc, "select", "text"), "color");

  // The medal holders: medalholder > medal00 … medal99.
  for (size_t i = 0; i < MedalHolders.size(); ++i) {
    char tag[16];
    std::snprintf(tag, sizeof tag, "medal%02d", static_cast<int>(i));
    MedalHolderEntry& m = MedalHolders[i];
    m = MedalHolderEntry();
    const TiXmlElement* e = Path(doc, "medalholder", tag);
    if (!e) continue;
    m.Present = true;
    m.File = TextAttribute(e, "file");
    m.On = TextAttribute(e, "on");
    m.Off = TextAttribute(e, "off");
    m.Data = Utf8ToSjisString(TextAttribute(e, "data"));
    m.Title = CutSjis(Utf8ToSjisString(TextAttribute(e, "title")), kMedalTitleCapacity);
  }

  if (const TiXmlElement* e = Path(doc, "dvs", "base")) {
    DvsBaseImage = TextAttribute(e, "file");
    DvsEffect = TextAttribute(e, "effect");
    DvsX = IntAttribute(e, "x");
    DvsY = IntAttribute(e, "y");
  }

  AddDlcScripts();

  // Each file is read once and appended as it is: a file that does not end
  // with a line feed runs on into the next file's first line.
  std::string joined;
  ScenarioRecords.clear();
  size_t lines = 0;
  for (const std::string& name : ScenarioFiles) {
    CFile part;
    const std::string full = DataPath + name;
    // A larger file than any scenario, or than the joined text can still
    // take, is refused unread.
    const size_t room = std::min(kMaxScenarioFileBytes, kMaxTextSize - joined.size());
    if (part.Load(full, static_cast<int64_t>(room)) != 0) {
      FatalBox(Format(kMsgScriptFileFailedFmt, name));
      RunFlag = false;
      return false;
    }
    const size_t size = static_cast<size_t>(part.Size);
    if (joined.size() + size > kMaxTextSize) {
      FatalBox(Format(kMsgScriptFileFailedFmt, name));
      RunFlag = false;
      return false;
    }
    ScenarioFileRecord record;
    record.Path = full;
    record.FirstLine = static_cast<int32_t>(lines);
    record.Offset = joined.size();
    record.Size = size;
    lines += CountLineFeeds(part.Buffer, size);
    record.EndLine = static_cast<int32_t>(lines);
    ScenarioRecords.push_back(record);
    joined.append(reinterpret_cast<const char*>(part.Buffer), size);
  }
  SetScenarioText(joined);

  // The read marks count only when they cover exactly this text.
  LoadReadMarks();

  StartAt(TextStart);
  if (!PreScanLabels(2)) return false;

  block_->GosubDepth = 0;
  block_->ForDepth = 0;
  block_->MacroDepth = 0;
  StartAt(TextStart);
  LoadGlobalFlags();
  // The start-up snapshot that the title return loads. Nothing reads it
  // before the title returns, so its file is written once the first frame
  // is shown (the state is the one of now).
  if (CGameData* data = GameData ? GameData : TheGameData) data->DeferNextWrite = true;
  SaveGameState(kStartupSlot);
  return true;
}

bool CAdvScript::PreScanLabels(int mode) {
  // Statements are found by their codes, so a string "LABEL" is no label;
  // a name written with a colon (a label line) is passed over, not the end.
  const auto atEnd = [this] { return CurrentToken == TK_EOF && AtEndOfText(); };
  while (RunFlag && !atEnd()) {
    if (CurrentToken == TK_LABEL || CurrentToken == TK_MACRO) {
      const bool label = CurrentToken == TK_LABEL;
      GetToken();
      if (CurrentToken != TK_NAME) {
        ReportError(label ? kMsgMissingLabelName : kMsgMissingMacroIdentifier);
        break;
      }
      char name[128];
      CopyTextField(name, sizeof name, TokenText);
      StrCatChecked(name, ":");
      if (ScriptSymbol* r = FindSymbol(name, mode)) r->Value = static_cast<float>(LineOfPosition(ReadPos - 1) + 2);
    } else if (CurrentToken == TK_SCENE) {
      GetToken();
      AddScene(TokenText, LineOfPosition(ReadPos - 1) + 2);
    }
    GetToken();
  }
  return true;
}

bool CAdvScript::AddDlcScripts() {
  for (int n = 0; n < kDlcCount; ++n) {
    char name[64];
    std::snprintf(name, sizeof name, "dlc\\dlc%03d\\dlc%03d.txt", n, n);
    const bool present = FileExists(DataPath + name);
    DlcPresent[static_cast<size_t>(n)] = present;
    if (present) ScenarioFiles.emplace_back(name);
  }
  return true;
}

void CAdvScript::AddScene(const std::string& name, int32_t line) {
  for (SceneEntry& e : Scenes) {
    if (!e.Name.empty()) continue;
    e.Name = name;
    e.Line = line;
    return;
  }
}

int32_t CAdvScript::FindScene(const std::string& name) const {
  for (const SceneEntry& e : Scenes)
    if (!e.Name.empty() && e.Name == name) return e.Line;
  return 0;
}

bool CAdvScript::PlaySystemSound(int index) {
  if (index < 0 || index >= kSystemSoundCount) return false;
  const std::string& file = SystemSoundFiles[static_cast<size_t>(index)];
  return !file.empty() && TheMediaObjects().Sounds().PlaySystemSound(file);
}

bool CAdvScript::AddPrivateFont() {
  if (PrivateFontAdded) return true;
  if (PrivateFontFile.empty() || DaDor::Font_AddPrivateFontFile(PrivateFontFile.c_str()) != 0) return false;
  PrivateFontAdded = true;
  return true;
}

void CAdvScript::RemovePrivateFont() {
  if (!PrivateFontAdded) return;
  DaDor::Font_RemovePrivateFontFile(PrivateFontFile.c_str());
  PrivateFontAdded = false;
}

CSurface* CAdvScript::GaijiSurface(int number) {
  if (number < 0 || number >= kGaijiCount) return nullptr;
  const auto at = static_cast<size_t>(number);
  if (!gaijiTried_[at] && !GaijiFiles[at].empty()) {
    // Tried once: a picture that does not load is reported by the surface
    // and not asked for again every frame.
    gaijiTried_[at] = true;
    auto image = std::make_unique<CSurface>();
    if (image->Load(GaijiFiles[at], {.loop = true}) && image->IsLoaded()) gaijiImages_[at] = std::move(image);
  }
  return gaijiImages_[at].get();
}
