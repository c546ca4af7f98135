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
#include "lib/base/player_text.h"
#include "lib/font/font.h"
#include "media_objects/engine_media.h"
#include "media_objects/sprite.h"
#include "media_objects/surface.h"
#include "media_objects/text_transcode.h"
#include "script/adv_script.h"
#include "script/loader_messages.h"
#include "script/scenario_encoding.h"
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

// The loader's boxes give the English beside the system's Japanese.
void FatalBox(const std::string& text) {
  Lib().MessageBox(EngineLibrary::BoxKind::Fatal, DaDor::PlayerText_WithEnglish(text));
}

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

// advsystem: whether CG and BG changes close the message window, the turn
// axis and the camera centre; then the text replacements.
void ReadSceneOptions(const TiXmlDocument& doc, CAdvScript& script) {
  if (const TiXmlElement* e = Path(doc, "advsystem", "cg")) script.CgCloseWindow = IntAttribute(e, "closewindow") != 0;
  if (const TiXmlElement* e = Path(doc, "advsystem", "bg")) script.BgCloseWindow = IntAttribute(e, "closewindow") != 0;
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
    script.TextReplaceList.emplace_back(CutSjis(Utf8ToSjisString(TextAttribute(e, "text")), kReplaceTextCapacity),
                                        CutSjis(Utf8ToSjisString(TextAttribute(e, "replace")), kReplaceTextCapacity));
  }
}

// The voice characters: voice/character00 … character19 (keyword
// lower-cased; volume in percent). Missing ones stay empty.
void ReadVoiceCharacters(const TiXmlDocument& doc, std::array<CAdvScript::VoiceCharacter, 20>& voices) {
  for (size_t i = 0; i < voices.size(); ++i) {
    char tag[16];
    std::snprintf(tag, sizeof tag, "character%02d", static_cast<int>(i));
    const TiXmlElement* e = Path(doc, "voice", tag);
    std::string keyword = TextAttribute(e, "keyword");
    ToLowerSjis(keyword);
    voices[i] = {keyword, static_cast<float>(e ? IntAttribute(e, "volume") : 100)};
  }
}

// Gaiji pictures by number: numbers outside the table are passed over.
void ReadGaijiFiles(const TiXmlDocument& doc, std::array<std::string, CAdvScript::kGaijiCount>& files) {
  for (const TiXmlElement* e = Path(doc, "gaiji", "file"); e; e = e->NextSiblingElement()) {
    const int no = IntAttribute(e, "no");
    if (no >= 0 && no < CAdvScript::kGaijiCount) files[static_cast<size_t>(no)] = TextAttribute(e, "filename");
  }
}

// name > plate and its siblings, appended.
void ReadNamePlates(const TiXmlDocument& doc, std::vector<CAdvScript::NamePlate>& plates) {
  for (const TiXmlElement* e = Path(doc, "name", "plate"); e; e = e->NextSiblingElement()) {
    CAdvScript::NamePlate plate;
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
    plates.push_back(plate);
  }
}

// The name element: where the speaker's name and its plate go, and the mark
// that sets a name off. False when there is none.
bool ReadNameLayout(const TiXmlDocument& doc, MessageWindowLayout& layout, std::string& nameMark) {
  if (const TiXmlElement* e = Path(doc, "name")) {
    layout.NameX = IntAttribute(e, "x");
    layout.NameY = IntAttribute(e, "y");
    nameMark = Utf8ToSjisString(TextAttribute(e, "mark"));
    layout.NamePlateSprite = TextAttribute(e, "default");
    layout.NameTextX = IntAttribute(e, "textx");
    layout.NameTextY = IntAttribute(e, "texty");
    const int size = IntAttribute(e, "fontsize");
    if (size >= 1 && size <= 255) layout.NameFontSize = size;
    layout.NameColour = ColourAttribute(e, "color");
    return true;
  }
  return false;
}

// messagewindow > font: the text area and its font. False when there is
// none.
bool ReadMessageFont(const TiXmlDocument& doc, MessageWindowLayout& layout, int32_t& fontSize, int32_t& textColour) {
  if (const TiXmlElement* e = Path(doc, "messagewindow", "font")) {
    layout.TextX = IntAttribute(e, "x");
    layout.TextY = IntAttribute(e, "y");
    layout.TextWidth = IntAttribute(e, "width");
    layout.TextHeight = IntAttribute(e, "height");
    const int size = IntAttribute(e, "size");
    if (size >= 1 && size <= 255) {
      fontSize = size;
      layout.FontSize = size;
    }
    layout.FontWeight = IntAttribute(e, "weight");
    if (const int number = IntAttribute(e, "fontno"); number > 0) layout.FontNumber = number;
    layout.FontFile = TextAttribute(e, "file");
    textColour = ColourAttribute(e, "color");
    if (!TextAttribute(e, "edgecolor").empty()) layout.EdgeColour = ColourAttribute(e, "edgecolor");
    if (!TextAttribute(e, "shadowcolor").empty()) layout.ShadowColour = ColourAttribute(e, "shadowcolor");
    return true;
  }
  return false;
}

// The message window's prompt, its buttons and their sounds.
void ReadPromptAndButtons(const TiXmlDocument& doc, MessageWindowLayout& layout) {
  if (const TiXmlElement* e = Path(doc, "messagewindow", "prompt")) {
    layout.PromptFile = TextAttribute(e, "file");
    layout.PromptX = IntAttribute(e, "x");
    layout.PromptY = IntAttribute(e, "y");
  }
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
}

// The system-menu dialog: one layout for the window and both menus.
MenuDialogLayout ReadMenuDialog(const TiXmlDocument& doc) {
  MenuDialogLayout menu;
  if (const TiXmlElement* e = Path(doc, "dialog", "systemmenu")) {
    menu.Present = true;
    menu.X = IntAttribute(e, "x");
    menu.Y = IntAttribute(e, "y");
    menu.File = TextAttribute(e, "file");
    ReadButtons(e, {"close", "title", "save", "load", "config", "exit"}, false, &menu.Buttons);
  }
  return menu;
}

// The sixteen system sounds, each from its element and attribute.
void ReadSystemSounds(const TiXmlDocument& doc, std::array<std::string, CAdvScript::kSystemSoundCount>& files) {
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
  for (std::string& f : files) f.clear();
  for (const SoundSource& src : kSoundSources) {
    const TiXmlElement* e = Path(doc, src.top, src.child);
    if (src.grandchild) e = Child(e, src.grandchild);
    if (e) files[static_cast<size_t>(src.index)] = TextAttribute(e, src.attribute);
  }
}

// The medal holders: medalholder > medal00 … medal99.
void ReadMedalHolders(const TiXmlDocument& doc, std::vector<CAdvScript::MedalHolderEntry>& holders) {
  for (size_t i = 0; i < holders.size(); ++i) {
    char tag[16];
    std::snprintf(tag, sizeof tag, "medal%02d", static_cast<int>(i));
    CAdvScript::MedalHolderEntry& m = holders[i];
    m = CAdvScript::MedalHolderEntry();
    const TiXmlElement* e = Path(doc, "medalholder", tag);
    if (!e) continue;
    m.Present = true;
    m.File = TextAttribute(e, "file");
    m.On = TextAttribute(e, "on");
    m.Off = TextAttribute(e, "off");
    m.Data = Utf8ToSjisString(TextAttribute(e, "data"));
    m.Title = CutSjis(Utf8ToSjisString(TextAttribute(e, "title")), kMedalTitleCapacity);
  }
}

void ReadDvsBase(const TiXmlDocument& doc, CAdvScript& script) {
  if (const TiXmlElement* e = Path(doc, "dvs", "base")) {
    script.DvsBaseImage = TextAttribute(e, "file");
    script.DvsEffect = TextAttribute(e, "effect");
    script.DvsX = IntAttribute(e, "x");
    script.DvsY = IntAttribute(e, "y");
  }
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

  ReadSceneOptions(doc, *this);
  ReadVoiceCharacters(doc, VoiceCharacters);
  // Gaiji pictures load again when first drawn.
  for (std::string& g : GaijiFiles) g.clear();
  for (auto& image : gaijiImages_) image.reset();
  gaijiTried_.fill(false);
  ReadGaijiFiles(doc, GaijiFiles);
  ReadNamePlates(doc, NamePlates);

  MessageWindowLayout layout;
  if (!ReadNameLayout(doc, layout, NameMark)) {
    FatalBox(kMsgNameElementMissing);
    RunFlag = false;
  }
  // The game's own font, for the message texts' face names. It is optional:
  // without one the system's fonts stand in; one that is there but does not
  // load is reported.
  if (PrivateFontFile.empty() && PlainFileExists(kPrivateFontName)) {
    PrivateFontFile = kPrivateFontName;
    // The game goes on in the system's fonts.
    if (!AddPrivateFont())
      Lib().MessageBox(EngineLibrary::BoxKind::Error, DaDor::PlayerText_WithEnglish(kMsgPrivateFontFailed));
  }
  if (ReadMessageFont(doc, layout, FontSize, TextColor)) {
    // The message font file is also the one the screens' labels draw with.
    if (!layout.FontFile.empty()) AdvFontPath = DataPath + layout.FontFile;
  } else {
    FatalBox(kMsgFontElementMissing);
    RunFlag = false;
  }
  ReadPromptAndButtons(doc, layout);
  // The system-menu dialog: one layout for the window and both menus.
  MenuDialog = ReadMenuDialog(doc);
  layout.MenuDialog = MenuDialog;
  if (MessageWindow) MessageWindow->ApplyLayout(layout);
  if (TopMenu) TopMenu->ApplyMenuDialog(MenuDialog);
  if (BottomMenu) BottomMenu->ApplyMenuDialog(MenuDialog);

  ReadSystemSounds(doc, SystemSoundFiles);

  if (const TiXmlElement* e = Path(doc, "select", "base")) {
    SelectTopX = IntAttribute(e, "topx");
    SelectTopY = IntAttribute(e, "topy");
    block_->ButtonCursorX = SelectTopX;
    block_->ButtonCursorY = SelectTopY;
  }
  ReadSelectLayout(Path(doc, "select", "base"), Path(doc, "select", "text"), Path(doc, "select", "bar"));
  SelectTextColor = ColourAttribute(Path(doc, "select", "text"), "color");

  ReadMedalHolders(doc, MedalHolders);
  ReadDvsBase(doc, *this);

  AddDlcScripts();

  std::string joined;
  if (!ReadScenarioFiles(joined)) {
    RunFlag = false;
    return false;
  }
  SetScenarioText(joined);

  // The read marks count only when they cover exactly this text.
  LoadReadMarks();

  StartAt(TextStart);
  EnterEngineVariables();
  if (!PreScanLabels(2)) return false;
  DebugCheckJumps();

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

bool CAdvScript::ReadScenarioFiles(std::string& joined) {
  // Each file is read once and appended as it is: a file that does not end
  // with a line feed runs on into the next file's first line.
  // A file that cannot be read ends the start; on a reload of the debug
  // mode the running text is kept and the game goes on.
  ScenarioRecords.clear();
  size_t lines = 0;
  for (const std::string& name : ScenarioFiles) {
    CFile part;
    const std::string full = DataPath + name;
    // A larger file than any scenario, or than the joined text can still
    // take, is refused unread.
    const size_t room = std::min(kMaxScenarioFileBytes, kMaxTextSize - joined.size());
    // Each refusal says why, after the file's name.
    const auto refuse = [&](const std::string& why) {
      Lib().MessageBox(reloading_ ? EngineLibrary::BoxKind::Error : EngineLibrary::BoxKind::Fatal,
                       DaDor::PlayerText_WithEnglish(Format(kMsgScriptFileFailedFmt, name)) + "\n(" + why + ")");
      return false;
    };
    const std::string tooLarge = "the scenario is larger than " + std::to_string(kMaxTextSize >> 20) + " MB in all";
    if (part.Load(full, static_cast<int64_t>(room)) != 0) {
      if (!FileExists(full)) {
        // Behind a damaged archive the file is not missing: the archive is
        // named as damaged.
        const std::string damaged = DamagedArchiveNote(full);
        return refuse(damaged.empty() ? "missing" : damaged);
      }
      return refuse(room < kMaxScenarioFileBytes
                        ? "cannot be read, or " + tooLarge
                        : "cannot be read, or larger than " + std::to_string(kMaxScenarioFileBytes >> 20) + " MB");
    }
    const size_t size = static_cast<size_t>(part.Size);
    if (joined.size() + size > kMaxTextSize) return refuse(tooLarge);
    std::string text(reinterpret_cast<const char*>(part.Buffer), size);
    ReadScenarioEncoding(name, text);
    if (joined.size() + text.size() > kMaxTextSize) return refuse(tooLarge);
    ScenarioFileRecord record;
    record.Path = full;
    record.Name = name;
    record.FirstLine = static_cast<int32_t>(lines);
    record.Offset = joined.size();
    record.Size = text.size();
    lines += CountLineFeeds(reinterpret_cast<const uint8_t*>(text.data()), text.size());
    record.EndLine = static_cast<int32_t>(lines);
    ScenarioRecords.push_back(record);
    joined += text;
  }
  return true;
}

void CAdvScript::ReadScenarioEncoding(const std::string& name, std::string& text) const {
  const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
  const ScenarioEncoding encoding = DetectScenarioEncoding(bytes, text.size());
  const auto warn = [&name](const char* format) {
    std::string message = format;
    ReplaceAll(message, "%s", name, LetterCase::Exact);
    Lib().LogWarning(message);
  };
  if (!ScenarioUtf8) {
    // Read as it is; the author hears why the text looks garbled.
    if (encoding == ScenarioEncoding::Utf8) warn(kMsgScenarioIsUtf8Fmt);
    return;
  }
  if (encoding == ScenarioEncoding::Ascii) return;
  if (!IsValidUtf8(bytes, text.size())) {
    warn(kMsgScenarioNotUtf8Fmt);
    return;
  }
  if (HasUtf8Bom(bytes, text.size())) text.erase(0, 3);
  text = Utf8ToSjisString(text);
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
    // The start's progress screen; the program may end meanwhile.
    if (mode != kSymbolFindOrCreate && TextSize() > 0 &&
        !host_->ShowStartProgress(static_cast<float>(ReadPos - MarkBase) / static_cast<float>(TextSize())))
      return false;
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
