#include "script/adv_script.h"

#include <cstdio>
#include <cstring>

#include "engine/default_settings.h"
#include "engine/game_data.h"
#include "engine/interfaces.h"
#include "engine/path_util.h"
#include "engine/tlz.h"
#include "lib/base/host_files.h"
#include "lib/base/player_text.h"
#include "media_objects/surface.h"
#include "script/script_messages.h"
#include "script/system_actions.h"

namespace {

// Read-mark bytes for a text of `size` bytes: one bit per byte, rounded up
// to whole 10,000-byte steps plus one step.
int32_t ReadMarkBytesFor(size_t size) {
  size_t bits = (size / 10000) * 10000 + 10000;
  return static_cast<int32_t>(bits / 8);
}

}  // namespace

CAdvScript::CAdvScript(GameStateBlock* block, ScriptHost* host, AdvPresentationFactory* presentation)
    : block_(block), host_(host), presentation_(presentation), symbols_(nullptr) {
  if (!block_ && TheGameData && TheGameData->Block) block_ = TheGameData->Block.get();
  if (!block_) {
    ownBlock_ = std::make_unique<GameStateBlock>();
    std::memset(ownBlock_.get(), 0, sizeof(GameStateBlock));
    block_ = ownBlock_.get();
  }
  if (!host_) {
    ownHost_ = std::make_unique<ScriptHost>();
    host_ = ownHost_.get();
  }
  symbols_ = ScriptSymbolTable(block_);
  if (TheSettings) ScenarioUtf8 = TheSettings->scenarioUtf8;

  ScriptRand.Seed(92214);
  Active = true;
  MarkBase = nullptr;
  ReadMarks = nullptr;

  // An empty text until the loader gives the scenario, so the reader always
  // stands on valid bytes.
  text_.assign(16, '\0');
  TextStart = text_.data();
  ReadPos = TextStart + 1;
  CurChar = '\0';
  NextChar = '\0';

  symbols_.Clear();
  InitKeywords(kSymbolCreate);

  if (presentation_) {
    BacklogWindow = presentation_->CreateBacklog();
    MessageWindow = presentation_->CreateMessageWindow();
    TopMenu = presentation_->CreateSystemMenu("advtopmenu");
    BottomMenu = presentation_->CreateSystemMenu("advbottommenu");
    for (AdvSystemMenu* menu : {TopMenu, BottomMenu})
      if (menu) menu->SetInterpreter(this);
    EffectController = presentation_->CreateEffectController();
  }
  SystemActions = std::make_unique<ScriptSystemActions>(*this);
  if (MessageWindow) MessageWindow->SetSystemActions(SystemActions.get());

  AlreadyRead = true;
  BgLayer = CgLayer = CharaLayerBase = 0;
  CgCloseWindow = true;
  BgCloseWindow = true;
  ButtonControl = SelectPanel = Glass = ItemScreen = nullptr;
  RunFlag = true;

  ResetRunState();

  if (presentation_) presentation_->CreateScreenCamera();
  ScriptLayerSlots = Layers.data();
  ScriptLayerSlotCount = kLayerCount;
}

CAdvScript::~CAdvScript() {
  if (ScriptLayerSlots == Layers.data()) {
    ScriptLayerSlots = nullptr;
    ScriptLayerSlotCount = 0;
  }
  // A run that ends in any way (the title's Quit, the window's close button,
  // the system menu's end, a termination signal) keeps what the player did
  // since the last save.
  StoreLastingProgress();
  RemovePrivateFont();
  DetachKeptObjects();
  ReleaseHeldScreens();
  // The presentation objects are tasks: the task system deletes them.
}

void CAdvScript::ResetRunState() {
  GalleryAddIndex = 0;
  CloseHeldScreen(GalleryScreen);
  // The layers go with their slots: a return to the title starts on an
  // empty stage, not under the layers of the game it left.
  for (AdvLayer*& layer : Layers) {
    if (!layer) continue;
    AdvLayer* gone = layer;
    layer = nullptr;
    DeleteTask(gone);
  }
  for (LayerRecord& r : block_->LayerRecords) r.Used = 0;
  ScriptMode = false;
  SkipMode = false;
  AutoMode = false;
  AutoFrames = 0;
  block_->ButtonCursorX = SelectTopX;
  block_->ButtonCursorY = SelectTopY;
  for (Task** t : {&ButtonControl, &SelectPanel, &Glass, &ItemScreen, &HeldTransition}) {
    if (*t) {
      DeleteTask(*t);
      *t = nullptr;
    }
  }
  ClearMeterObjects();
  PrevChar = 0;
  StatementPos = nullptr;
  ChoiceCounter = 0;
  ChoiceFlag = false;
  for (auto& skin : LayerSkins) {
    skin.first.clear();
    skin.second.clear();
  }
}

void CAdvScript::SetScenarioText(const char* text, size_t size) {
  if (size > kMaxTextSize) size = kMaxTextSize;
  text_.assign(size + kTextSlack, '\0');
  if (size) std::memcpy(text_.data(), text, size);
  textSize_ = size;
  TextStart = text_.data();
  MarkBase = TextStart;
  readMarkStorage_.assign(static_cast<size_t>(ReadMarkBytesFor(size)), 0);
  ReadMarks = readMarkStorage_.data();
  ReadMarksSize = static_cast<int32_t>(readMarkStorage_.size());
  readMarksLoaded_ = false;
  LastMarkedPos = nullptr;
  lineCache_.clear();
  posCache_.clear();
  countedTo_ = nullptr;
  countedLineFeeds_ = 0;
  StartAt(TextStart);
}

// ---------------------------------------------------------------------------
// Symbols

ScriptSymbol* CAdvScript::FindSymbol(const char* name, int mode) {
  SymbolError error = SymbolError::None;
  ScriptSymbol* record = symbols_.Find(name, mode, &error);
  switch (error) {
    case SymbolError::None: break;
    case SymbolError::Missing: {
      // A label's name is kept with the ':' that marks it as a label; both
      // languages name the label alone, as the author wrote it.
      std::string shown = name;
      if (!shown.empty() && shown.back() == ':') shown.pop_back();
      std::snprintf(TokenText, sizeof TokenText, kMsgSymbolMissingFmt, shown.c_str());
      ReportError(TokenText, {}, {}, DaDor::PlayerText_English(DaDor::PlayerText::ScriptNoSuchLabel, {shown}));
      break;
    }
    case SymbolError::Duplicate: ReportError(kMsgAlreadyDefined); break;
    case SymbolError::Overflow: ReportError(kMsgSymbolOverflow); break;
  }
  return record;
}

void CAdvScript::InitKeywords(int mode) {
  for (const ScriptKeyword& k : kScriptKeywords) {
    ScriptSymbol* r = FindSymbol(k.name, mode);
    if (r) r->Code = k.code;
  }
}

void CAdvScript::SetVariable(const char* name, double value) {
  ScriptSymbol* r = FindSymbol(name, kSymbolFindOrCreate);
  if (r) r->Value = static_cast<float>(value);
}

double CAdvScript::GetVariable(const char* name) {
  std::string upper = name ? name : "";
  ToUpperSjis(upper);
  ScriptSymbol* r = FindSymbol(upper.c_str(), kSymbolFindOrCreate);
  return r ? static_cast<double>(r->Value) : 0.0;
}
