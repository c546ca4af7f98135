#include "engine/global_flag.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "engine/default_settings.h"
#include "engine/global_config.h"
#include "engine/path_util.h"
#include "engine/tlz.h"
#include "lib/base/host_files.h"

namespace {

// システムセーブデータのバージョンが違うため読み込めません\nシステムセーブデータを初期化します
const char kWrongVersion[] =
    "\x83\x56\x83\x58\x83\x65\x83\x80\x83\x5a\x81\x5b\x83\x75\x83\x66\x81\x5b\x83\x5e\x82\xcc\x83\x6f\x81\x5b\x83"
    "\x57\x83\x87\x83\x93\x82\xaa\x88\xe1\x82\xa4\x82\xbd\x82\xdf\x93\xc7\x82\xdd\x8d\x9e\x82\xdf\x82\xdc\x82\xb9"
    "\x82\xf1"
    "\n"
    "\x83\x56\x83\x58\x83\x65\x83\x80\x83\x5a\x81\x5b\x83\x75\x83\x66\x81\x5b\x83\x5e\x82\xf0\x8f\x89\x8a\xfa\x89"
    "\xbb\x82\xb5\x82\xdc\x82\xb7";
// シーン登録バッファの空きがありません
const char kSceneListFull[] =
    "\x83\x56\x81\x5b\x83\x93\x93\x6f\x98\x5e\x83\x6f\x83\x62\x83\x74\x83\x40\x82\xcc\x8b\xf3\x82\xab\x82\xaa\x82"
    "\xa0\x82\xe8\x82\xdc\x82\xb9\x82\xf1";
// 画像登録バッファの空きがありません
const char kPictureListFull[] =
    "\x89\xe6\x91\x9c\x93\x6f\x98\x5e\x83\x6f\x83\x62\x83\x74\x83\x40\x82\xcc\x8b\xf3\x82\xab\x82\xaa\x82\xa0\x82"
    "\xe8\x82\xdc\x82\xb9\x82\xf1";

std::string Cut(const std::string& text, size_t maxBytes) {
  return text.substr(0, std::min(::strnlen(text.c_str(), text.size()), maxBytes));
}

// The text of a fixed slot, which a damaged file may leave unterminated.
std::string SlotText(const char* slot, size_t size) { return std::string(slot, ::strnlen(slot, size)); }

void StoreSlot(char* slot, size_t size, const std::string& text) {
  std::memset(slot, 0, size);
  std::memcpy(slot, text.data(), std::min(text.size(), size - 1));
}

std::string WithoutPictureExtensions(std::string text) {
  for (const char* extension : {".jpg", ".png"}) {
    for (size_t at = text.find(extension); at != std::string::npos; at = text.find(extension, at)) {
      text.erase(at, 4);
    }
  }
  return text;
}

// The progress file exists but cannot be read; it is left as it is.
const std::string kProgressUnreadable =
    "The progress file cannot be read; it is kept, and progress is not saved until it can be read.\n";
// The progress file is damaged (truncated, too large, undecodable); it is
// moved aside and the game starts without the progress it held.
const std::string kProgressDamaged = "The progress file is damaged; it is kept aside and progress starts afresh.\n";

}  // namespace

CGlobalFlag::CGlobalFlag(const std::string& saveBasePath) : path_(saveBasePath + "zorbe.global") {
  std::memset(&Data, 0, sizeof Data);
  Data.SaveEnabled = 1;
  if (const CGlobalConfig* config = TheConfig) {
    Data.AuxMute = config->AuxMute ? 1 : 0;
    Data.AuxVolume = config->AuxVolume;
    Data.BgmVolume = config->BgmVolume;
    Data.BgmAutoFade = config->BgmAutoFade ? 1 : 0;
    const int32_t copies[8] = {config->SeVolume,   config->VoiceVolume, config->SystemSeVolume,
                               config->ShotButton, config->BombButton,  config->RapidShotButton,
                               config->SkipButton, config->WindowAlpha};
    std::memcpy(Data.ConfigCopies, copies, sizeof copies);
  }
  scratch_ = 0;
  Load();
}

CGlobalFlag::~CGlobalFlag() { Save(); }

bool CGlobalFlag::Load() {
  scratch_ = 0;
  std::vector<uint8_t> bytes;
  std::string reason;
  switch (TlzReadFile(path_, sizeof(GlobalFlagData), bytes, &reason)) {
    case TlzResult::Ok: std::memcpy(&Data, bytes.data(), sizeof Data); return true;
    case TlzResult::WrongRawSize: {
      // Told once, as information: the game goes on with fresh progress.
      const std::string kept = KeepRejected();
      ShowInfoMessage(std::string(kWrongVersion) + (kept.empty() ? "" : "\n" + path_ + "\n-> " + kept));
      return false;
    }
    case TlzResult::Corrupt: {
      const std::string kept = KeepRejected();
      ShowInfoMessage(kProgressDamaged + FileFailureLine(path_, reason.empty() ? "damaged" : reason) +
                      (kept.empty() ? "" : "\n-> " + kept));
      return false;
    }
    case TlzResult::Missing: return false;
    case TlzResult::Unreadable:
      // The player's progress is there but out of reach: say so, and never
      // write empty progress over it.
      saveBlocked_ = true;
      ShowInfoMessage(kProgressUnreadable + FileFailureLine(path_, reason));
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
  std::string reason;
  if (!TlzWriteFile(path_, reinterpret_cast<const uint8_t*>(&Data), sizeof Data, &reason)) {
    ShowFatalError(" File Write Error.\n" + FileFailureLine(path_, reason));
    return false;
  }
  return true;
}

void CGlobalFlag::RegisterScene(const std::string& name, int32_t value) {
  const std::string stored = Cut(name, sizeof Data.SeenScenes[0] - 1);
  if (stored.empty()) return;
  for (int i = 0; i < kSceneSlots; ++i) {
    const std::string slot = SlotText(Data.SeenScenes[i], sizeof Data.SeenScenes[i]);
    if (slot.empty() || slot == stored) {
      StoreSlot(Data.SeenScenes[i], sizeof Data.SeenScenes[i], stored);
      Data.SeenSceneLines[i] = value;
      return;
    }
  }
  ShowFatalError(kSceneListFull);
}

void CGlobalFlag::RegisterPicture(const std::string& path) {
  std::string name = GetFileName(path);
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
  ShowFatalError(kPictureListFull);
}

bool CGlobalFlag::IsSceneSeen(int n) const {
  if (n < 0 || n >= kSceneEntries) return false;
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
  const std::string wanted = WithoutPictureExtensions(cut);
  for (int i = 0; i < kPictureSlots; ++i) {
    const std::string slot = SlotText(Data.SeenPictures[i], sizeof Data.SeenPictures[i]);
    if (!slot.empty() && WithoutPictureExtensions(slot) == wanted) return true;
  }
  return false;
}

bool CGlobalFlag::IsGalleryUnlocked(int n, int k) const {
  if (n < 0 || n >= kGalleryEntries) return false;
  const std::vector<std::string>& pictures = GalleryEntries[n].pictures;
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

void ClearMenuButtonRecord(void* record) { std::memset(record, 0, 124); }
