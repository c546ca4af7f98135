// Message lines (the message-text statement and its wait), the advance, skip
// and auto decisions every waiting part of the engine asks, the wait
// statements, the message-window statements, the replace pairs and
// TRANSITION.
#include <cmath>
#include <cstring>
#include <optional>
#include <span>
#include <string>

#include "engine/cfile.h"
#include "engine/global_config.h"
#include "engine/input.h"
#include "engine/interfaces.h"
#include "engine/path_util.h"
#include "engine/resource_lookup.h"
#include "engine/startup.h"
#include "engine/task.h"
#include "engine/text_scan.h"
#include "media_objects/engine_media.h"
#include "script/adv_script.h"
#include "script/loader_messages.h"
#include "script/message_settings.h"
#include "script/script_args.h"
#include "script/script_messages.h"

namespace {

// Shift-JIS byte pairs, two bytes each. The parsing below relies on that length when it cuts the
// opening mark off a speaker line with substr(2).
constexpr char kOpenBracket[] = "\x81\x79";   // 【
constexpr char kCloseBracket[] = "\x81\x7a";  // 】
constexpr char kAtMark[] = "\x81\x97";        // ＠
constexpr int32_t kMessageWhite = 0x00FFFFFF;
constexpr int kDefaultTransitionFrames = 120;
constexpr int kDefaultTransitionRange = 255;

void RemoveAll(std::string& text, const char* what) { ReplaceAll(text, what, "", LetterCase::Exact); }

// The integer part of a variable as text (NaN 0, beyond the range the end).
std::string IntegerPart(double v) {
  // NaN and out-of-range values are handled before the cast because converting them to int64_t is
  // undefined. 9.2e18 lies just under the 64-bit limit of about 9.22e18. The cast drops the
  // fraction toward zero, so -2.7 gives "-2".
  if (std::isnan(v)) return "0";
  if (v >= 9.2e18) return Int64ToText(INT64_MAX);
  if (v <= -9.2e18) return Int64ToText(INT64_MIN);
  return Int64ToText(static_cast<int64_t>(v));
}

// At most `capacity` bytes of Shift-JIS text, never half a character.
size_t SjisFit(const std::string& text, size_t capacity) {
  // Walks whole characters, so the result falls on a character boundary. Two double-byte
  // characters with a capacity of 3 give 2, since the second would end at byte 4. A lead byte with
  // nothing after it counts as one byte, which keeps the walk inside the text.
  size_t n = 0;
  while (n < text.size()) {
    const size_t step = IsSjisLeadByte(static_cast<unsigned char>(text[n])) && n + 1 < text.size() ? 2 : 1;
    if (n + step > capacity) break;
    n += step;
  }
  return n;
}

}  // namespace

// ---------------------------------------------------------------------------
// Message text

void CAdvScript::SetTokenText(const std::string& text) {
  // Writes up to kTokenTextMax bytes plus the terminating zero, so TokenText needs one byte more
  // than that limit.
  const size_t n = SjisFit(text, kTokenTextMax);
  std::memcpy(TokenText, text.data(), n);
  TokenText[n] = '\0';
}

// Turns the raw line in TokenText into speaker name, message and voice, hands them to
// ShowMessageLine and leaves TK_MESSAGE_WAIT as the current token, so that StmtMessageWait takes
// over. Substitution comes before the split, so variables and replace pairs can also change the
// speaker line.
CAdvScript::Exit CAdvScript::StmtMessage(int32_t /*token*/) {
  StatementPos = MessageStart;
  AutoAdvanceNow = false;
  std::string text = TokenText;

  // [NAME] shows the integer part of the variable (made with 0 when new).
  const std::string scan = text;
  // The cursor runs over an unchanging copy because ReplaceAll rewrites text, which could move its
  // buffer. It also means brackets brought in by a value are not expanded again.
  const char* cursor = scan.c_str();
  while (SkipPastText(&cursor, "[") == 0) {
    std::string name;
    // A bracket that yields no name is left in the text as it stands, and the search goes on
    // behind it.
    if (ReadUntilBracket(&cursor, name) != 0) continue;
    const std::string value = IntegerPart(GetVariable(name.c_str()));
    ReplaceAll(text, "[" + name + "]", value, LetterCase::Exact);
  }
  // Pairs apply in slot order and each works on the result of the one before: with A to B in an
  // earlier slot than B to C, an A ends up as C. strnlen keeps the read inside the field even if a
  // stored pair has no terminating zero.
  for (const ReplacePairRecord& pair : block_->ReplacePairs) {
    if (pair.From[0] == '\0') continue;
    std::string from(pair.From, strnlen(pair.From, sizeof pair.From));
    std::string to(pair.To, strnlen(pair.To, sizeof pair.To));
    ReplaceAll(text, from, to, LetterCase::Exact);
  }
  // Substitution may lengthen the text: it is cut to the token's capacity.
  SetTokenText(text);
  // Read back so that the split below works on the cut text, the same text TokenText now holds.
  text = TokenText;

  std::string name, message, voice;
  const bool marked =
      (NameMark.size() >= 2 && text.compare(0, 2, NameMark, 0, 2) == 0) || text.compare(0, 2, kOpenBracket) == 0;
  // A marked line such as 【A,v01】, a line feed and "Hello" is split into name "A", voice "v01" and
  // message "Hello". Without a line feed the whole line is the speaker line and the message is
  // empty.
  if (marked) {
    const size_t lf = text.find('\n');
    name = text.substr(2, lf == std::string::npos ? std::string::npos : lf - 2);
    RemoveAll(name, kCloseBracket);
    message = lf == std::string::npos ? std::string() : text.substr(lf + 1);
    const size_t comma = name.find(',');
    if (comma != std::string::npos) {
      voice = name.substr(comma + 1);
      RemoveAll(voice, " ");
      name.resize(comma);
    }
  } else {
    message = text;
  }
  RemoveAll(message, kAtMark);
  // Unlike the block's replace pairs, this list touches the message only, after the speaker line
  // is split off, so name and voice keep their spelling for the plate and file lookups.
  for (const auto& [from, to] : TextReplaceList)
    if (!from.empty()) ReplaceAll(message, from, to, LetterCase::Exact);

  ShowMessageLine(name, message, voice);
  CurrentToken = TK_MESSAGE_WAIT;
  return Exit::Poll;
}

// Puts one line on show: window text, voice, backlog, then name plate and face. The file string
// links these steps: it is empty when there is no voice to hear, and its final value decides the
// plate and goes to the backlog and LastVoice.
void CAdvScript::ShowMessageLine(const std::string& name, const std::string& message, const std::string& voice) {
  const MessageSettings settings = CurrentMessageSettings();
  AutoAdvanceNow = false;
  // The auto-mode count starts afresh here, so frames counted on the line before do not shorten
  // this one.
  AutoFrames = 0;
  int32_t colour = TextColor;
  std::string shown = name;
  RemoveAll(shown, kAtMark);

  if (MessageWindow) {
    MessageWindow->Open();
    MessageWindow->ResetAutoWait();
  }
  if (!shown.empty()) colour = GetSpeakerColor(shown);
  // In dramatic mode a voiced line is heard and not read: the window gets an empty text, and
  // VoiceWait makes the wait follow the voice instead of the text display.
  const bool heardOnly = settings.DramaticMode && !voice.empty();
  if (MessageWindow) {
    MessageWindow->VoiceWait = heardOnly;
    MessageWindow->SetMessage(colour, heardOnly ? std::string() : message);
  }

  // The window receives the message with its tags; the state block, the backlog and the host get
  // this plain form.
  const std::string plain = StripTextTags(message);
  CopyTextField(block_->MessageText, sizeof block_->MessageText, plain.c_str());

  // Must come before PlayVoice below, or it would stop the new line's voice rather than the old
  // one.
  if (!settings.VoiceKeep) host_->StopVoice();

  std::string file;
  if (!voice.empty()) {
    file = "voice\\" + voice + ".ogg";
    // The voice may come from the update or cache folder, or in its second
    // form; the player is given the relative name and resolves it the same
    // way.
    if (!FileExists(CNetworkFileCache().ResolveSound(DataPath + file))) {
      DebugCheckSound(file, StatementPos);  // the line's speaker line names it
      file.clear();                         // a missing voice leaves the line silent
    } else if (!IsSkipping()) {
      // Scales the volume factor to 0..255 with rounding, so 0.5 becomes 128. While skipping
      // nothing is played, but file stays set and still reaches the backlog and LastVoice.
      host_->PlayVoice(file, static_cast<int>(std::lround(GetVoiceVolume(file) * 255.0f)));  // the character's volume
      // In auto mode a voiced line moves on as soon as the voice has ended and the text is
      // complete, without the frame count in IsAdvanceRequested.
      AutoAdvanceNow = true;
      if (settings.DramaticMode && MessageWindow) MessageWindow->Close();
    }
  }

  if (BacklogWindow) {
    if (!shown.empty())
      BacklogWindow->AddMessage(colour, GetSpeakerLogName(shown), plain, file);
    else
      BacklogWindow->AddText(colour, plain);
  }

  if (MessageWindow) {
    if (settings.DramaticMode && !file.empty()) {
      MessageWindow->SetNamePlateImage("");
    } else {
      const std::string plate = GetSpeakerPlate(shown);
      // The word "empty" counts as no picture, for plates and faces alike; the speaker's name is
      // then shown as text.
      if (plate.empty() || plate == "empty")
        MessageWindow->SetSpeakerName(shown);
      else
        MessageWindow->SetNamePlateImage(plate);
      const std::string face = GetSpeakerFace(shown);
      if (!face.empty() && face != "empty") {
        MessageWindow->SetFaceSprite(face);
        MessageWindow->FaceOffsetX = GetSpeakerFaceX(shown);
        MessageWindow->FaceOffsetY = GetSpeakerFaceY(shown);
      }
    }
  }
  LastVoice = file;
  host_->MessageShown(shown, plain);
}

// Runs again on each pass until the line is over. A first advance completes a text still being
// typed, and a further one ends the line; with VoiceWait set or no window the first stage falls
// away.
CAdvScript::Exit CAdvScript::StmtMessageWait(int32_t /*token*/) {
  const bool keepVoice = CurrentMessageSettings().VoiceKeep;
  if (IsSkipping()) {
    // A skipped line is shown whole and drawn once before the script goes on. Returning Wait here,
    // where the normal end returns Poll, gives each skipped line its own pass.
    if (MessageWindow) MessageWindow->RevealAll();
    GetToken();
    if (!keepVoice) host_->StopVoice();
    if (MessageWindow) MessageWindow->SetFaceSprite("");
    StatementPos = nullptr;
    host_->ForceDraw();
    return Exit::Wait;
  }
  if (MessageWindow && !MessageWindow->VoiceWait && !MessageWindow->IsMessageComplete()) {
    if (IsAdvanceRequested()) MessageWindow->RevealAll();
    return Exit::Wait;
  }
  if (!IsAdvanceRequested()) return Exit::Wait;
  if (!keepVoice) host_->StopVoice();
  if (MessageWindow) {
    // The finished line is wiped so that its text, plate and face do not linger behind the
    // statements that follow. ShowMessageLine sets a face only for speakers that have one, so an
    // old face would otherwise stay.
    MessageWindow->SetMessage(kMessageWhite, "");
    MessageWindow->SetNamePlateImage("");
    MessageWindow->SetFaceSprite("");
  }
  GetToken();
  StatementPos = nullptr;
  return Exit::Poll;
}

// ---------------------------------------------------------------------------
// Advance, skip and auto

bool CAdvScript::IsAdvanceRequested() {
  if (host_->SystemScreenOpen()) return false;
  if ((TopMenu && TopMenu->MenuOpen) || (BottomMenu && BottomMenu->MenuOpen)) return false;
  CInput* input = host_->Input();
  if (input) {
    if ((input->IsUpPressed() || input->Wheel > 0) && BacklogWindow) BacklogWindow->Open();
    if (input->IsAdvancePressed()) return true;
  }
  const bool voicePlaying = host_->IsVoicePlaying();
  // A line that is only heard ends with its voice, even when auto mode is off.
  if (MessageWindow && MessageWindow->VoiceWait && !voicePlaying) return true;
  if (AutoMode && !voicePlaying && MessageWindow && MessageWindow->IsMessageComplete()) {
    if (AutoAdvanceNow) return true;
    ++AutoFrames;
    // AutoSpeed 100 lets the first counted call pass (0 < 1), while AutoSpeed 50 needs 201 calls,
    // since 200 < 200 is false. The count runs only while the text is complete and no voice plays.
    if ((100 - CurrentMessageSettings().AutoSpeed) * 4 < AutoFrames) {
      AutoFrames = 0;
      return true;
    }
  }
  return false;
}

// Decides whether the script runs ahead: by decide held long enough, by SkipMode, or by the skip
// key. Text not yet read is skipped only if the SkipMode setting allows it. Calls change
// SkipHoldFrames and can end SkipMode.
bool CAdvScript::IsSkipping() {
  if (host_->SystemScreenOpen()) return false;
  if (!CurrentMessageSettings().SkipMode && !AlreadyRead) return false;
  CInput* input = host_->Input();
  const int held = input ? input->Buttons : 0;
  if (held & INPUT_DECIDE) {
    ++SkipHoldFrames;
    // Counts calls, not time: the 181st call in a row with decide held starts skipping. Letting go
    // sets the count back to zero.
    if (SkipHoldFrames > 180) return true;
  } else {
    SkipHoldFrames = 0;
  }
  if (SkipMode) {
    const bool cancelPressed = input && input->Pressed(INPUT_CANCEL);
    // Any advance, decide or cancel ends SkipMode, and this call already answers false. The skip
    // key is not looked at until the next call.
    if (IsAdvanceRequested() || (held & (INPUT_DECIDE | INPUT_CANCEL)) || cancelPressed) {
      SkipMode = false;
      return false;
    }
    return true;
  }
  return (held & INPUT_SKIP) != 0;
}

// Like IsSkipping but without the already-read test and the long hold of decide, so it also
// answers true on unread text. It too can switch SkipMode off.
bool CAdvScript::IsSkipHeld() {
  if (host_->SystemScreenOpen()) return false;
  CInput* input = host_->Input();
  const int held = input ? input->Buttons : 0;
  if (!SkipMode) return (held & INPUT_SKIP) != 0;
  const bool cancelPressed = input && input->Pressed(INPUT_CANCEL);
  if (IsAdvanceRequested() || (held & (INPUT_DECIDE | INPUT_CANCEL)) || cancelPressed) {
    SkipMode = false;
    return false;
  }
  return true;
}

bool CAdvScript::IsInstantSkip() { return IsSkipping() && CurrentMessageSettings().SkipSpeed == 100; }

// ---------------------------------------------------------------------------
// Speakers

namespace {
// Returns the first plate whose name matches exactly, or null. The pointer refers into the
// caller's container and must not be kept across a change to it. The getters below turn null into
// a default: empty text, offset 0, TextColor or the name itself.
template <class Plates>
auto FindPlate(const Plates& plates, const std::string& name) -> decltype(&plates[0]) {
  for (const auto& p : plates)
    if (p.Name == name) return &p;
  return nullptr;
}
}  // namespace

std::string CAdvScript::GetSpeakerPlate(const std::string& name) const {
  const NamePlate* p = FindPlate(NamePlates, name);
  return p ? p->File : std::string();
}
int32_t CAdvScript::GetSpeakerColor(const std::string& name) const {
  const NamePlate* p = FindPlate(NamePlates, name);
  return p ? p->Colour : TextColor;
}
std::string CAdvScript::GetSpeakerFace(const std::string& name) const {
  const NamePlate* p = FindPlate(NamePlates, name);
  return p ? p->Face : std::string();
}
int32_t CAdvScript::GetSpeakerFaceX(const std::string& name) const {
  const NamePlate* p = FindPlate(NamePlates, name);
  return p ? p->FaceX : 0;
}
int32_t CAdvScript::GetSpeakerFaceY(const std::string& name) const {
  const NamePlate* p = FindPlate(NamePlates, name);
  return p ? p->FaceY : 0;
}
std::string CAdvScript::GetSpeakerLogName(const std::string& name) const {
  const NamePlate* p = FindPlate(NamePlates, name);
  return p && !p->LogName.empty() ? p->LogName : name;
}

// ---------------------------------------------------------------------------
// Window helpers for menus and screens

void CAdvScript::CloseMessageWindow() {
  if (MessageWindow) {
    MessageWindow->Close();
    MessageWindow->AutoWait = 2;
  }
  if (BottomMenu && BottomMenu->State != 0 && BottomMenu->State != 2 && BottomMenu->State != 5) {
    BottomMenu->State = 5;
    BottomMenu->Counters[0] = BottomMenu->Counters[1] = 0;
  }
}

void CAdvScript::SuspendMessageWindow() {
  if (MessageWindow) {
    MessageWindow->HideByUser();
    MessageWindow->AutoWait = 2;
  }
  if (BottomMenu && BottomMenu->State != 0 && BottomMenu->State != 2 && BottomMenu->State != 5) {
    BottomMenu->State = 5;
    BottomMenu->Counters[0] = BottomMenu->Counters[1] = 0;
  }
}

void CAdvScript::PauseMenus() {
  // The cast is unchecked, so ButtonControl must be null or point to an AdvChoiceButtons.
  // ResumeMenus relies on the same rule.
  if (auto* buttons = static_cast<AdvChoiceButtons*>(ButtonControl)) buttons->Paused = true;
  if (BottomMenu) {
    BottomMenu->Paused = true;
    // The sliders are refreshed after the flag is set, so they see the new paused state.
    BottomMenu->RefreshSliders();
  }
}

void CAdvScript::ResumeMenus() {
  if (auto* buttons = static_cast<AdvChoiceButtons*>(ButtonControl)) buttons->Paused = false;
  if (BottomMenu) {
    BottomMenu->Paused = false;
    BottomMenu->RefreshSliders();
  }
}

void CAdvScript::ResumeMessageWindow() {
  if (!MessageWindow) return;
  MessageWindow->Restore();
  MessageWindow->ResetAutoWait();
}

// ---------------------------------------------------------------------------
// The table

std::span<const CAdvScript::Command> CAdvScript::MessageCommands() {
  // Static storage keeps the returned span valid after the call. The RESUME and MESSAGE_WAIT
  // entries are reached through the token a statement leaves in CurrentToken, and paired tokens
  // such as WAIT and WAITMS share one handler that tells them apart by its argument.
  static constexpr Command kTable[] = {
      {TK_MESSAGE, &CAdvScript::StmtMessage, "",
       "A line of text (lines starting with a double-byte character or \"<\"): shown in the message window"},
      {TK_MESSAGE_WAIT, &CAdvScript::StmtMessageWait, "", "(wait of a message line for the player)"},
      {TK_WAIT, &CAdvScript::StmtWait, "frames:int", "Waits some frames"},
      {TK_WAITMS, &CAdvScript::StmtWait, "ms:int", "Waits some milliseconds"},
      {TK_RESUME_WAIT, &CAdvScript::StmtWaitResume, "", "(wait of WAIT)"},
      {TK_KWAIT, &CAdvScript::StmtKWait, "frames:int", "Waits some frames; the cancel key ends the wait"},
      {TK_KWAITMS, &CAdvScript::StmtKWait, "ms:int", "Waits some milliseconds; the cancel key ends the wait"},
      {TK_RESUME_KWAIT, &CAdvScript::StmtKWaitResume, "", "(wait of KWAIT)"},
      {TK_KEYWAIT, &CAdvScript::StmtKeyWait, "", "Waits for the decide or cancel key"},
      {TK_WAITBGM, &CAdvScript::StmtWaitBgm, "", "Waits while the music plays"},
      {TK_WINDOWOPEN, &CAdvScript::StmtWindowOpen, "", "Opens the message window"},
      {TK_WINDOWCLOSE, &CAdvScript::StmtWindowOpen, "", "Closes the message window"},
      {4146, &CAdvScript::StmtPassOver, "", "No effect"},
      {TK_WINDOWLOAD, &CAdvScript::StmtWindowLoad, "file:string", "Gives the message window another frame picture"},
      {TK_SETREPLACETEXT, &CAdvScript::StmtSetReplaceText, "from:string, to:string",
       "Replaces a text with another in every message line"},
      {TK_REMOVEREPLACETEXT, &CAdvScript::StmtRemoveReplaceText, "from:string", "Ends a replacement"},
      {TK_TRANSITION, &CAdvScript::StmtTransition, "rule:string, [frames:int, [range:int]]",
       "Changes the screen to what the next statements draw through a rule picture"},
      {TK_NTEXT, &CAdvScript::StmtScrollComment, "text:string", "Runs a comment line across the screen"},
      {TK_CLEARNTEXT, &CAdvScript::StmtClearScrollComment, "", "Removes the comment lines"},
  };
  return kTable;
}

// ---------------------------------------------------------------------------
// Waits

CAdvScript::Exit CAdvScript::StmtWait(int32_t token) {
  int n = ScriptArgs(*this, ArgSeparator::Skipped).Int(token == TK_WAITMS ? "ms" : "frames");
  // One frame is taken as 15 ms and the rest is dropped: 1000 ms give 66 frames, and anything
  // under 15 ms gives 0, which the resume step ends at once.
  if (token == TK_WAITMS) n /= 15;
  DebugRestOfLinePassedOver();
  WaitFrames = IsInstantSkip() ? 1 : n;
  CurrentToken = TK_RESUME_WAIT;
  return Exit::Continue;
}

CAdvScript::Exit CAdvScript::StmtWaitResume(int32_t /*token*/) {
  // The count drops before the test, so a wait of 3 returns Wait twice (2, then 1) and ends on the
  // third call. Zero and negative counts end on the first. Instant skip is tested each time, so it
  // can also cut short a wait already running.
  WaitFrames -= 1;
  if (IsInstantSkip() || WaitFrames < 1) return NextTokenExit();
  return Exit::Wait;
}

CAdvScript::Exit CAdvScript::StmtKWait(int32_t token) {
  int n = ScriptArgs(*this, ArgSeparator::Skipped).Int(token == TK_KWAITMS ? "ms" : "frames");
  if (token == TK_KWAITMS) n /= 15;
  DebugRestOfLinePassedOver();
  WaitFrames = n;
  CurrentToken = TK_RESUME_KWAIT;
  return Exit::Continue;
}

CAdvScript::Exit CAdvScript::StmtKWaitResume(int32_t /*token*/) {
  WaitFrames -= 1;
  CInput* input = host_->Input();
  // Skipping does not shorten this wait; only the cancel key or the end of the count does.
  if ((input && input->Pressed(INPUT_CANCEL)) || WaitFrames < 1) return NextTokenExit();
  return Exit::Wait;
}

CAdvScript::Exit CAdvScript::StmtWaitBgm(int32_t /*token*/) {
  CInput* input = host_->Input();
  const bool cancel = input && input->Pressed(INPUT_CANCEL);
  // Needs no resume token: while it waits, no token is read and CurrentToken stays on this
  // statement. Cancel or instant skip ends the wait but leaves the music playing.
  if (!IsInstantSkip() && !cancel && TheMediaObjects().Sounds().BgmPlaying()) return Exit::Wait;
  return NextTokenExit();
}

CAdvScript::Exit CAdvScript::StmtScrollComment(int32_t /*token*/) {
  GetToken();
  TellArgumentRead("text", ArgKind::String);
  // An argument that is not a string is passed over without an error, and without a presentation
  // no comment line is made.
  if (CurrentToken == TK_STRING && presentation_) presentation_->CreateScrollComment(TokenText, host_->Rand());
  return NextTokenExit();
}

CAdvScript::Exit CAdvScript::StmtClearScrollComment(int32_t /*token*/) {
  GetToken();
  DeleteTasksByKey(kScrollCommentTaskKey);
  return Exit::Poll;
}

CAdvScript::Exit CAdvScript::StmtKeyWait(int32_t /*token*/) {
  CInput* input = host_->Input();
  if (input && (input->IsConfirmPressed() || input->Pressed(INPUT_CANCEL))) return NextTokenExit();
  return Exit::Wait;
}

// ---------------------------------------------------------------------------
// Window and replace statements

CAdvScript::Exit CAdvScript::StmtWindowOpen(int32_t token) {
  if (MessageWindow) {
    if (token == TK_WINDOWOPEN)
      MessageWindow->Open();
    else
      MessageWindow->Close();
  }
  return NextTokenExit();
}

CAdvScript::Exit CAdvScript::StmtWindowLoad(int32_t /*token*/) {
  GetToken();
  TellArgumentRead("file", ArgKind::String);
  if (CurrentToken != TK_STRING) {
    ReportError(kMsgFileNameMissing);
  } else if (MessageWindow) {
    MessageWindow->LoadWindow(TokenText);
  }
  return NextTokenExit();
}

CAdvScript::Exit CAdvScript::StmtSetReplaceText(int32_t /*token*/) {
  ScriptArgs a(*this, ArgSeparator::Required);
  const std::string from = a.Text("from", kMsgReplaceTextMissing);
  const std::string to = a.Text("to", kMsgReplaceTextMissing);
  // Both arguments are read first so that the script position moves past them even when nothing is
  // stored.
  if (!RunFlag || from.empty()) return Exit::Poll;
  for (ReplacePairRecord& pair : block_->ReplacePairs) {
    // An empty From marks a free slot. The first free one is taken, and when all are in use the
    // new pair is dropped.
    if (pair.From[0] != '\0') continue;
    // Texts longer than a field are cut (never half a character).
    std::memset(pair.From, 0, sizeof pair.From);
    std::memset(pair.To, 0, sizeof pair.To);
    // The copy leaves at least one byte of the zeroed field, so both texts stay terminated.
    std::memcpy(pair.From, from.data(), SjisFit(from, sizeof pair.From - 1));
    std::memcpy(pair.To, to.data(), SjisFit(to, sizeof pair.To - 1));
    break;
  }
  return Exit::Poll;
}

CAdvScript::Exit CAdvScript::StmtRemoveReplaceText(int32_t /*token*/) {
  std::string from = ScriptArgs(*this, ArgSeparator::Skipped).Text("from", kMsgReplaceTextMissing);
  // Cut exactly as StmtSetReplaceText cuts it, or a text too long for the field would never match
  // its stored form.
  from.resize(SjisFit(from, sizeof(ReplacePairRecord::From) - 1));
  // Every used pair is looked at, so a later pair can be removed too.
  for (ReplacePairRecord& pair : block_->ReplacePairs) {
    if (pair.From[0] == '\0' || strnlen(pair.From, sizeof pair.From) != from.size() ||
        std::memcmp(pair.From, from.data(), from.size()) != 0)
      continue;
    // Zeroing the record frees the slot. The others do not move up, so a pair set later may fill
    // the gap and be applied before older ones.
    std::memset(&pair, 0, sizeof pair);
    break;
  }
  return Exit::Poll;
}

CAdvScript::Exit CAdvScript::StmtTransition(int32_t /*token*/) {
  ScriptArgs a(*this, ArgSeparator::Skipped);
  const std::optional<std::string> rule = a.String("rule");
  if (!rule) return Exit::Poll;
  // With instant skip no transition is made, and one still held is removed so that it does not
  // stay on the screen.
  if (IsInstantSkip()) {
    if (HeldTransition) DeleteTask(HeldTransition);
    HeldTransition = nullptr;
    return Exit::Poll;
  }
  const int frames = a.OptionalInt("frames", kDefaultTransitionFrames);
  const int range = a.OptionalInt("range", kDefaultTransitionRange);
  // Layers, filters and transitions are drawn while HeldTransition still exists; deleting it first
  // would leave it out of this drawing. The new transition is made only afterwards.
  DrawTasksByKey(kLayerTaskKey);
  DrawTasksByKey(kScreenFilterTaskKey);
  DrawTasksByKey(kTransitionTaskKey);
  if (HeldTransition) DeleteTask(HeldTransition);
  // Assigned in both cases, so the pointer never keeps naming the task just deleted. AtEnd::Keep
  // is asked for, and the held task is deleted by the next TRANSITION that has a rule.
  HeldTransition = presentation_
                       ? presentation_->CreateTransition(
                             {.Frames = frames, .Range = range, .End = TransitionSetup::AtEnd::Keep, .RuleFile = *rule})
                       : nullptr;
  return Exit::Poll;
}
