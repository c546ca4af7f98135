// The script's sound commands (BGM, BGMONCE, SE, LOOPSE, HSE, BGSE, BGHSE,
// VOICE, BGVOICE / VOICE_BG, VOICETABLE) and the play and stop routines
// behind them. The players are the program's standing ones; the looping
// sounds that must come back after a load are written to the game state's
// now-playing records, which RestoreSounds plays again.
#include <algorithm>
#include <array>
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "engine/cfile.h"
#include "engine/global_config.h"
#include "engine/path_util.h"
#include "media_objects/engine_media.h"
#include "media_objects/sound_objects.h"
#include "media_objects/text_transcode.h"
#include "script/adv_script.h"
#include "script/script_args.h"
#include "script/script_messages.h"

namespace {

// 命令にファイル名の指定がありません
#define ZORBE_NO_FILE_NAME                                                                                       \
  "\x96\xbd\x97\xdf\x82\xc9\x83\x74\x83\x40\x83\x43\x83\x8b\x96\xbc\x82\xcc\x8e\x77\x92\xe8\x82\xaa\x82\xa0\x82" \
  "\xe8\x82\xdc\x82\xb9\x82\xf1"
// Adjacent literals join at compile time, so each message is one constant text beginning with its
// command's name.
constexpr char kMsgBgmName[] = "BGM" ZORBE_NO_FILE_NAME;
constexpr char kMsgSeName[] = "SE" ZORBE_NO_FILE_NAME;
constexpr char kMsgBgseName[] = "BGSE" ZORBE_NO_FILE_NAME;
constexpr char kMsgBghseName[] = "BGHSE" ZORBE_NO_FILE_NAME;
constexpr char kMsgVoiceName[] = "VOICE" ZORBE_NO_FILE_NAME;
constexpr char kMsgBgvoiceName[] = "BGVOICE" ZORBE_NO_FILE_NAME;
#undef ZORBE_NO_FILE_NAME

constexpr size_t kVoiceTableMax = 64;

// In Shift-JIS the second byte of a character can fall in the range of A to Z, so lower-casing
// byte by byte would damage names.
std::string LowerSjisCopy(const std::string& s) {
  std::string out = s;
  ToLowerSjis(out);
  return out;
}

SoundPlayers& Players() { return TheMediaObjects().Sounds(); }

std::string VoiceFile(const std::string& name) { return "voice\\" + name + ".ogg"; }

// Loads `name` into an effect slot and plays it `count` times (0: looped).
template <typename Slot>
void PlaySlot(Slot& slot, Repeat repeat, int count, const std::string& name) {
  // Load runs before the guard is tested, so a slot with StartGuard above 0 has still been told to
  // load the new name; only Play is skipped.
  if (!slot.Load(name) || slot.StartGuard > 0) return;
  slot.Play(repeat, 0, count);
}

// strnlen keeps the read inside the field even when the text fills it without a terminator.
std::string FieldText(const char* field, size_t size) { return std::string(field, strnlen(field, size)); }

}  // namespace

// ---------------------------------------------------------------------------
// Routines

void CAdvScript::Script_PlayBgm(Repeat repeat, int32_t loopStart, const std::string& name) {
  // The record and the player get the same lower-cased name. There is no test for music already
  // playing, unlike the background sounds, so each call reaches the player.
  const std::string lower = LowerSjisCopy(name);
  BgmRecord& r = block_->BgmPlaying;
  r.Playing = 1;
  CopyTextField(r.File, sizeof r.File, lower.c_str());
  r.Loop = repeat == Repeat::Loop ? 1 : 0;
  r.LoopPosition = loopStart;
  Players().bgm.Play(repeat, loopStart, lower);
}

void CAdvScript::Script_FadeOutBgm() {
  // Only Playing is cleared. The old file name stays in the record, but RestoreSounds looks at
  // Playing first and so ignores it.
  block_->BgmPlaying.Playing = 0;
  Players().bgm.ForgetName();
  Players().bgm.FadeOut();
}

void CAdvScript::Script_StopBgm() {
  block_->BgmPlaying.Playing = 0;
  Players().bgm.ForgetName();
  Players().bgm.Stop();
}

void CAdvScript::Script_PlayBgSe(uint8_t flag, const std::string& name) {
  BackgroundSoundRecord& r = block_->NowPlaying2;
  // A sound already noted as playing is left alone, so repeating the command does not start the
  // loop again. Names are compared byte for byte: rain.ogg and Rain.ogg count as different sounds.
  if (r.Playing && FieldText(r.File, sizeof r.File) == name) return;
  r.Playing = 1;
  CopyTextField(r.File, sizeof r.File, name.c_str());
  r.Flag = flag;
  Players().PlayBackgroundSe(name);
}

void CAdvScript::Script_PlayBgHse(uint8_t flag, const std::string& name) {
  BackgroundSoundRecord& r = block_->NowPlaying3;
  if (r.Playing && FieldText(r.File, sizeof r.File) == name) return;
  r.Playing = 1;
  CopyTextField(r.File, sizeof r.File, name.c_str());
  r.Flag = flag;
  Players().PlayBackgroundHse(name);
}

void CAdvScript::Script_StopBgSe() {
  // With Playing at 0, the next Script_PlayBgSe gets past its same-name test, even for the sound
  // that is fading out.
  block_->NowPlaying2.Playing = 0;
  Players().FadeOutBackgroundSe();
}

void CAdvScript::Script_StopBgHse() {
  block_->NowPlaying3.Playing = 0;
  Players().FadeOutBackgroundHse();
}

void CAdvScript::PlaySeSlot(int slot, Repeat repeat, int count, const std::string& name) {
  // The range test has to come before the cast: -1 as a size_t would become a huge index. A slot
  // out of range is ignored without a message.
  if (slot < 0 || slot >= SoundPlayers::kSeSlots) return;
  PlaySlot(Players().se[static_cast<size_t>(slot)], repeat, count, name);
}

void CAdvScript::PlayHseSlot(int slot, Repeat repeat, int count, const std::string& name) {
  if (slot < 0 || slot >= SoundPlayers::kSeSlots) return;
  PlaySlot(Players().hse[static_cast<size_t>(slot)], repeat, count, name);
}

void CAdvScript::StopSeSlot(int slot) {
  if (slot < 0 || slot >= SoundPlayers::kSeSlots) return;
  CSE& s = Players().se[static_cast<size_t>(slot)];
  if (s.Loaded) s.Stop();
}

void CAdvScript::StopHseSlot(int slot) {
  if (slot < 0 || slot >= SoundPlayers::kSeSlots) return;
  CHSE& s = Players().hse[static_cast<size_t>(slot)];
  if (s.Loaded) s.Stop();
}

void CAdvScript::PlayVoiceFile(float volume, const std::string& file) {
  Players().voice.Play(Repeat::Once, 0, file, volume);
}

void CAdvScript::StopCurrentVoice() {
  CVoiceObject& v = Players().voice.Voice();
  if (v.Loaded) v.Stop();
}

// The volume is a factor, 1.0 being unchanged, and is not recorded. RestoreSounds works it out
// again from the file name, so a loaded game follows the settings of the moment.
void CAdvScript::Script_PlayBgVoice(float volume, uint8_t flag, const std::string& file) {
  BackgroundVoiceRecord& r = block_->NowPlaying1;
  r.Playing = 1;
  CopyTextField(r.File, sizeof r.File, file.c_str());
  r.Flag = flag;
  CVoice& voice = Players().voice;
  if (!voice.LoadBackground(file)) return;
  voice.Background().VolumeFactor = volume;
  voice.Background().PlayLooping();
}

void CAdvScript::Script_StopBgVoice() {
  block_->NowPlaying1.Playing = 0;
  CBackgroundVoiceObject& b = Players().voice.Background();
  b.Release();
  // The background voice object outlives the sound it held, so its factor is put back to neutral
  // here.
  b.VolumeFactor = 1.0f;
}

// The background loops are cut with Stop instead of the fade in Script_StopBgSe and
// Script_StopBgHse, which is why their records are cleared by hand. When a save is taken over,
// this runs before the slot's block is copied in, so the loaded Playing marks survive.
void CAdvScript::StopSceneSounds() {
  Script_StopBgm();
  StopCurrentVoice();
  Script_StopBgVoice();
  block_->NowPlaying2.Playing = 0;
  Players().backgroundSe.Stop();
  StopSeSlot(0);
  block_->NowPlaying3.Playing = 0;
  Players().backgroundHse.Stop();
  StopHseSlot(0);
}

// The first character whose keyword occurs in the lower-cased file name decides, so the order of
// VoiceCharacters matters when keywords overlap. Keywords are compared as stored and need
// lower-case letters to match. The index also selects the player's mute and volume, so both lists
// must keep the same order. No match gives 1.0.
float CAdvScript::GetVoiceVolume(const std::string& file) const {
  const std::string name = LowerSjisCopy(GetFileName(file));
  for (size_t i = 0; i < VoiceCharacters.size(); ++i) {
    const VoiceCharacter& c = VoiceCharacters[i];
    if (c.keyword.empty() || name.find(c.keyword) == std::string::npos) continue;
    if (!TheConfig) return c.volume / 100.0f;
    if (TheConfig->CharacterMute[i]) return 0.0f;
    // Both volumes are percentages: a player setting of 80 and a character volume of 50 give 80 *
    // 0.5 / 100 = 0.4.
    return static_cast<float>(TheConfig->CharacterVolume[i]) * (c.volume / 100.0f) / 100.0f;
  }
  return 1.0f;
}

void CAdvScript::PlayVoiceSample(const std::string& file) { PlayVoiceFile(GetVoiceVolume(file), file); }

void CAdvScript::RestoreSounds() {
  const GameStateBlock& b = *block_;
  if (b.BgmPlaying.Playing) {
    // The name is copied out first because Script_PlayBgm writes to the very record that b refers
    // to.
    const std::string name = FieldText(b.BgmPlaying.File, sizeof b.BgmPlaying.File);
    Script_PlayBgm(RepeatOf(b.BgmPlaying.Loop != 0), b.BgmPlaying.LoopPosition, name);
  } else {
    Script_FadeOutBgm();
  }
  if (b.NowPlaying1.Playing) {
    const std::string file = FieldText(b.NowPlaying1.File, sizeof b.NowPlaying1.File);
    Script_PlayBgVoice(GetVoiceVolume(file), b.NowPlaying1.Flag, file);
  } else {
    Script_StopBgVoice();
  }
  // The player is called directly here. The loaded record already says that this file is playing,
  // so Script_PlayBgSe would return at its same-name test and the sound would stay silent. The
  // second background sound below needs the same treatment.
  if (b.NowPlaying2.Playing)
    Players().PlayBackgroundSe(FieldText(b.NowPlaying2.File, sizeof b.NowPlaying2.File));
  else
    Script_StopBgSe();
  if (b.NowPlaying3.Playing)
    Players().PlayBackgroundHse(FieldText(b.NowPlaying3.File, sizeof b.NowPlaying3.File));
  else
    Script_StopBgHse();
}

void CAdvScript::DebugCheckSound(const std::string& name, const char* at) {
  // The player hears nothing either way; the author is told which
  // statement names a sound the game does not have.
  if (!DebugTrace || name.empty() || FileExists(ResolveSoundPath(name))) return;
  DebugNote(SjisToUtf8(name) + " is not found: nothing is played", at);
}

// ---------------------------------------------------------------------------
// Commands

std::span<const CAdvScript::Command> CAdvScript::SoundCommands() {
  // The table is static, so the returned span stays valid. StmtSound tells its commands apart by
  // token alone: a new row that uses it also needs a case there, or it would act as BGVOICE.
  static constexpr Command kTable[] = {
      {TK_BGM, &CAdvScript::StmtSound, "file:string, [loopstart:int=0]",
       "Plays music, looped (an empty name fades it out)"},
      {TK_BGMONCE, &CAdvScript::StmtSound, "file:string", "Plays music once"},
      {TK_SE, &CAdvScript::StmtSound, "file:string, [slot:int=0, [count:int=1]]",
       "Plays a sound effect in slot 0..15, count times (0: looped; an empty name stops the slot)"},
      {TK_HSE, &CAdvScript::StmtSound, "file:string, [slot:int=0, [count:int=1]]",
       "The same on the second set of effect slots"},
      {TK_LOOPSE, &CAdvScript::StmtSound, "file:string", "Plays a sound effect in slot 1"},
      {TK_BGSE, &CAdvScript::StmtSound, "file:string", "Plays a background sound, looped (an empty name stops it)"},
      {TK_BGHSE, &CAdvScript::StmtSound, "file:string", "Plays the second background sound, looped"},
      {TK_VOICE, &CAdvScript::StmtSound, "name:string",
       "Plays the voice voice\\NAME.ogg: the name alone, without folder or extension (an empty name stops it)"},
      {TK_BGVOICE, &CAdvScript::StmtSound, "name:string",
       "Plays the voice voice\\NAME.ogg as a background voice, looped"},
      {TK_VOICETABLE, &CAdvScript::StmtVoiceTable, "index:int, name:string, [name:string]...",
       "Plays the voice (a name as for VOICE) the index picks from the list (counted round)"},
  };
  return kTable;
}

CAdvScript::Exit CAdvScript::StmtSound(int32_t token) {
  ScriptArgs a(*this, ArgSeparator::Skipped);
  const char* missing = token == TK_BGM || token == TK_BGMONCE                    ? kMsgBgmName
                        : token == TK_SE || token == TK_HSE || token == TK_LOOPSE ? kMsgSeName
                        : token == TK_BGSE                                        ? kMsgBgseName
                        : token == TK_BGHSE                                       ? kMsgBghseName
                        : token == TK_VOICE                                       ? kMsgVoiceName
                                                                                  : kMsgBgvoiceName;
  const std::optional<std::string> file = a.String(token == TK_VOICE || token == TK_BGVOICE ? "name" : "file", missing);
  // A missing argument ends the command here, while a given but empty string goes on, because the
  // branches below take it as the order to stop.
  if (!file) return Exit::Poll;
  const std::string& name = *file;
  DebugCheckSound(token == TK_VOICE || token == TK_BGVOICE ? VoiceFile(name) : name);
  switch (token) {
    case TK_BGM:
    case TK_BGMONCE: {
      // The loop start is read before the name is tested, so BGM takes its second argument even
      // when an empty name only fades the music.
      const int loopStart = token == TK_BGM ? a.OptionalInt("loopstart", 0) : 0;
      if (name.empty())
        Script_FadeOutBgm();
      else
        Script_PlayBgm(RepeatOf(token == TK_BGM), token == TK_BGM ? loopStart : 0, name);
      return Exit::Poll;
    }
    case TK_SE:
    case TK_HSE: {
      // A count of 0 selects looping: slot 2 with count 0 loops there, and count 3 asks for three
      // plays. Effects write no now-playing record, so RestoreSounds does not bring back a looped
      // one.
      const int slot = a.OptionalInt("slot", 0);
      const int count = a.OptionalInt("count", 1);
      const bool hse = token == TK_HSE;
      if (name.empty())
        hse ? StopHseSlot(slot) : StopSeSlot(slot);
      else if (hse)
        PlayHseSlot(slot, RepeatOf(count == 0), count, name);
      else
        PlaySeSlot(slot, RepeatOf(count == 0), count, name);
      return Exit::Poll;
    }
    case TK_LOOPSE:
      if (name.empty())
        StopSeSlot(0);
      else
        PlaySeSlot(1, Repeat::Once, 1, name);
      return Exit::Poll;
    case TK_BGSE:
      if (name.empty())
        Script_StopBgSe();
      else
        Script_PlayBgSe(1, name);
      return Exit::Poll;
    case TK_BGHSE:
      if (name.empty())
        Script_StopBgHse();
      else
        Script_PlayBgHse(1, name);
      return Exit::Poll;
    case TK_VOICE:
      // The bare name is tested, since the path made by VoiceFile is never empty.
      if (name.empty()) {
        StopCurrentVoice();
      } else {
        const std::string voice = VoiceFile(name);
        PlayVoiceFile(GetVoiceVolume(voice), voice);
      }
      return Exit::Poll;
    default:  // BGVOICE
      if (name.empty()) {
        Script_StopBgVoice();
      } else {
        // The record receives the full path, so RestoreSounds can pass it on without applying
        // VoiceFile again.
        const std::string voice = VoiceFile(name);
        Script_PlayBgVoice(GetVoiceVolume(voice), 1, voice);
      }
      return Exit::Poll;
  }
}

CAdvScript::Exit CAdvScript::StmtVoiceTable(int32_t /*token*/) {
  ScriptArgs a(*this, ArgSeparator::Skipped);
  const int index = a.Int("index");
  if (!a.More()) {
    ReportError(kMsgMissingComma);
    return Exit::Poll;
  }
  // Every string is read; the first 64 count.
  std::vector<std::string> names;
  while (a.More()) {
    const std::optional<std::string> name = a.String("name");
    // An argument that yields no string ends the list, but the names read before it still count.
    if (!name) break;
    if (names.size() < kVoiceTableMax) names.push_back(*name);
  }
  // Without this return the remainder below would divide by zero.
  if (names.empty()) return Exit::Poll;
  for (const std::string& each : names)
    if (!each.empty()) DebugCheckSound(VoiceFile(each));  // any of them may be picked another time
  const int n = static_cast<int>(names.size());
  // The remainder in C++ takes the sign of the index, hence the second step. With five names, -1
  // gives -1, then 4, the last name; 7 gives 2. With 70 names only 64 are kept, so index 65 picks
  // entry 1.
  const int pick = ((index % n) + n) % n;  // a negative index counts from the end
  const std::string& chosen = names[static_cast<size_t>(pick)];
  // An empty entry is a valid pick and silences the current voice.
  if (chosen.empty()) {
    StopCurrentVoice();
  } else {
    const std::string file = VoiceFile(chosen);
    PlayVoiceFile(GetVoiceVolume(file), file);
  }
  return Exit::Poll;
}
