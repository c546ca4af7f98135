/*
 * Keeps the player's lasting progress, the scenes and pictures already seen, in one fixed-size
 * record that is loaded from disk on construction and saved on destruction. The Register methods
 * fill fixed slots in that record, and the gallery and scene queries look names from the entry
 * tables up in the same slots. TheConfig should be set before a CGlobalFlag is built, since a
 * fresh record takes its copies of the settings from there. A record file that cannot be read, or
 * cannot be moved aside after being rejected, blocks saving for the object's lifetime.
 */
#include "engine/global_flag.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "engine/default_settings.h"
#include "engine/global_config.h"
#include "engine/path_util.h"
#include "engine/tlz.h"
#include "lib/base/host_files.h"
#include "lib/base/player_text.h"

namespace {

using DaDor::PlayerText;
using DaDor::PlayerText_Get;

// Ends at the first zero byte or at maxBytes, whichever comes first, so a name has the same form
// as it will have in its slot.
std::string Cut(const std::string& text, size_t maxBytes) {
  return text.substr(0, std::min(::strnlen(text.c_str(), text.size()), maxBytes));
}

// The text of a fixed slot, which a damaged file may leave unterminated.
std::string SlotText(const char* slot, size_t size) { return std::string(slot, ::strnlen(slot, size)); }

// Clearing the whole slot removes the tail of a longer old text, and copying at most size - 1
// bytes leaves a terminator. The size must be at least 1.
void StoreSlot(char* slot, size_t size, const std::string& text) {
  std::memset(slot, 0, size);
  std::memcpy(slot, text.data(), std::min(text.size(), size - 1));
}

// Removes these extensions wherever they occur, not just at the end, and only in lower case:
// "ev01.jpg" and "ev01.png" both become "ev01".
std::string WithoutPictureExtensions(std::string text) {
  for (const char* extension : {".jpg", ".png"}) {
    for (size_t at = text.find(extension); at != std::string::npos; at = text.find(extension, at)) {
      text.erase(at, 4);
    }
  }
  return text;
}

}  // namespace

CGlobalFlag::CGlobalFlag(const std::string& saveBasePath) : path_(saveBasePath + "zorbe.global") {
  std::memset(&Data, 0, sizeof Data);
  Data.SaveEnabled = 1;
  if (const CGlobalConfig* config = TheConfig) {
    Data.AuxMute = config->AuxMute ? 1 : 0;
    Data.AuxVolume = config->AuxVolume;
    Data.BgmVolume = config->BgmVolume;
    Data.BgmAutoFade = config->BgmAutoFade ? 1 : 0;
    // The order is part of the saved record's layout, so it has to stay as it is.
    const int32_t copies[8] = {config->SeVolume,   config->VoiceVolume, config->SystemSeVolume,
                               config->ShotButton, config->BombButton,  config->RapidShotButton,
                               config->SkipButton, config->WindowAlpha};
    std::memcpy(Data.ConfigCopies, copies, sizeof copies);
  }
  scratch_ = 0;
  // Runs last because a successful load replaces the whole record, including the setting copies
  // and SaveEnabled; the values above remain only when nothing is loaded.
  Load();
}

CGlobalFlag::~CGlobalFlag() { Save(); }

bool CGlobalFlag::Load() {
  scratch_ = 0;
  // With this empty, Save finds no match and writes, even if the record has not changed since a
  // failed load.
  stored_.clear();
  std::vector<uint8_t> bytes;
  std::string reason;
  switch (TlzReadFile(path_, sizeof(GlobalFlagData), bytes, &reason)) {
    case TlzResult::Ok:
      std::memcpy(&Data, bytes.data(), sizeof Data);
      stored_ = std::move(bytes);
      return true;
    // The expected size is that of GlobalFlagData, so changing the structure's size brings
    // existing files here.
    case TlzResult::WrongRawSize: {
      // Told once, as information: the game goes on with fresh progress.
      const std::string kept = KeepRejected();
      ShowInfoMessage(PlayerText_Get(PlayerText::ProgressWrongVersion) +
                      (kept.empty() ? "" : "\n" + DisplayPath(path_) + "\n-> " + DisplayPath(kept)));
      return false;
    }
    case TlzResult::Corrupt: {
      const std::string kept = KeepRejected();
      ShowInfoMessage(PlayerText_Get(PlayerText::ProgressDamaged) + "\n" +
                      FileFailureLine(path_, reason.empty() ? "damaged" : reason) +
                      (kept.empty() ? "" : "\n-> " + DisplayPath(kept)));
      return false;
    }
    case TlzResult::Missing: return false;
    case TlzResult::Unreadable:
      // The player's progress is there but out of reach: say so, and never
      // write empty progress over it.
      saveBlocked_ = true;
      ShowInfoMessage(PlayerText_Get(PlayerText::ProgressUnreadable) + "\n" + FileFailureLine(path_, reason));
      return false;
  }
  return false;
}

// The next save replaces a file that could not be loaded; keep the player's
// old progress beside it ("zorbe.global.bad", then ".bad.2", ...) rather than
// lose it. When it cannot be moved, it is not written over either.
std::string CGlobalFlag::KeepRejected() {
  std::string kept = KeepRejectedFile(path_);
  if (kept.empty()) saveBlocked_ = true;
  return kept;
}

bool CGlobalFlag::Save() {
  scratch_ = 0;
  if (Data.SaveEnabled == 0) return true;
  if (saveBlocked_) return false;
  const auto* bytes = reinterpret_cast<const uint8_t*>(&Data);
  // Skips the write when the record equals what was last loaded or written, compared byte by byte.
  if (stored_.size() == sizeof Data && std::memcmp(stored_.data(), bytes, sizeof Data) == 0) return true;
  std::string reason;
  if (!TlzWriteFile(path_, bytes, sizeof Data, &reason)) {
    ShowErrorMessage(FileWriteErrorMessage(path_, reason));
    return false;
  }
  // Updated only after a successful write, so a failed save is tried again next time.
  stored_.assign(bytes, bytes + sizeof Data);
  return true;
}

void CGlobalFlag::RegisterScene(const std::string& name, int32_t value) {
  const std::string stored = Cut(name, sizeof Data.SeenScenes[0] - 1);
  if (stored.empty()) return;
  for (int i = 0; i < kSceneSlots; ++i) {
    const std::string slot = SlotText(Data.SeenScenes[i], sizeof Data.SeenScenes[i]);
    // Slots fill from the front and are not emptied here, so the first empty one ends the list.
    // With "a" and "b" stored, registering "b" updates the value in slot 1, and "c" goes to slot
    // 2.
    if (slot.empty() || slot == stored) {
      StoreSlot(Data.SeenScenes[i], sizeof Data.SeenScenes[i], stored);
      Data.SeenSceneLines[i] = value;
      return;
    }
  }
  ShowErrorMessage(PlayerText_Get(PlayerText::SceneListFull));
}

void CGlobalFlag::RegisterPicture(const std::string& path) {
  std::string name = GetFileName(path);
  // Lower case lets "EV01.PNG" and "ev01.png" share a slot. The extension is kept, so a .jpg of
  // the same name takes its own.
  ToLowerSjis(name);
  const std::string stored = Cut(name, sizeof Data.SeenPictures[0] - 1);
  if (stored.empty()) return;
  for (int i = 0; i < kPictureSlots; ++i) {
    const std::string slot = SlotText(Data.SeenPictures[i], sizeof Data.SeenPictures[i]);
    if (slot.empty() || slot == stored) {
      StoreSlot(Data.SeenPictures[i], sizeof Data.SeenPictures[i], stored);
      return;
    }
  }
  ShowErrorMessage(PlayerText_Get(PlayerText::PictureListFull));
}

bool CGlobalFlag::IsSceneSeen(int n) const {
  if (n < 0 || n >= kSceneEntries) return false;
  // Cut to the same length as in RegisterScene, or a name longer than a slot would never match.
  const std::string name = Cut(SceneEntries[n].sceneName, sizeof Data.SeenScenes[0] - 1);
  if (name.empty()) return false;
  for (int i = 0; i < kSceneSlots; ++i) {
    if (SlotText(Data.SeenScenes[i], sizeof Data.SeenScenes[i]) == name) return true;
  }
  return false;
}

bool CGlobalFlag::IsPictureSeen(const std::string& picture) const {
  const std::string cut = Cut(picture, sizeof Data.SeenPictures[0] - 1);
  if (cut.empty()) return false;
  // Stripped after the cut, as the slots are. Case is not changed here, so the name has to come in
  // lower case to match.
  const std::string wanted = WithoutPictureExtensions(cut);
  for (int i = 0; i < kPictureSlots; ++i) {
    const std::string slot = SlotText(Data.SeenPictures[i], sizeof Data.SeenPictures[i]);
    // Without the empty check, a picture named just ".png" would strip to nothing and match an
    // unused slot.
    if (!slot.empty() && WithoutPictureExtensions(slot) == wanted) return true;
  }
  return false;
}

bool CGlobalFlag::IsGalleryUnlocked(int n, int k) const {
  if (n < 0 || n >= kGalleryEntries) return false;
  const std::vector<std::string>& pictures = GalleryEntries[n].pictures;
  // An index of -1 asks whether at least one picture of the entry has been seen; an entry without
  // pictures stays locked.
  if (k == -1) {
    for (const std::string& picture : pictures) {
      if (IsPictureSeen(picture)) return true;
    }
    return false;
  }
  if (k < 0 || size_t(k) >= pictures.size()) return false;
  return IsPictureSeen(pictures[k]);
}

std::string CGlobalFlag::GetGalleryThumbName(int n) const { return GetGalleryPicture(n, 0); }

std::string CGlobalFlag::GetGalleryPicture(int n, int k) const {
  if (n < 0 || n >= kGalleryEntries || k < 0) return std::string();
  const std::vector<std::string>& pictures = GalleryEntries[n].pictures;
  return size_t(k) < pictures.size() ? pictures[k] : std::string();
}

std::string CGlobalFlag::GetSceneLabel(int n) const {
  return n >= 0 && n < kSceneEntries ? SceneEntries[n].label : std::string();
}

std::string CGlobalFlag::GetSceneFileName(int n) const {
  return n >= 0 && n < kSceneEntries ? SceneEntries[n].fileName : std::string();
}

std::string CGlobalFlag::GetSceneName(int n) const {
  return n >= 0 && n < kSceneEntries ? SceneEntries[n].sceneName : std::string();
}

// The caller's record must have at least 124 writable bytes.
void ClearMenuButtonRecord(void* record) { std::memset(record, 0, 124); }
