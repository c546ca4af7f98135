// The player's system-wide progress, kept in "zorbe.global" in the save
// folder (tlz container): global script flags, seen scenes and pictures,
// medals and the high score; plus the scene and gallery tables that the
// script fills at start-up for the gallery and scene-replay screens.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#pragma pack(push, 1)
struct GlobalFlagData {
  uint8_t AuxMute;  // copies of the settings, taken at construction
  int32_t AuxVolume;
  int32_t BgmVolume;
  uint8_t BgmAutoFade;
  int32_t ConfigCopies[8];   // SE, voice, system SE volumes; pad buttons; window alpha
  uint8_t SaveEnabled;       // 0: neither this file nor any slot is written
  uint8_t SaveEnabledSpare;  // 0 at construction
  uint8_t GlobalFlags[256];  // GLOBAL(0) … GLOBAL(255)
  char SeenScenes[128][64];  // filled from the front; empty = free
  int32_t SeenSceneLines[128];
  char SeenPictures[3064][32];  // file names without folder, lower case
  uint32_t HiScore;
  int32_t HiScoreCompanion;  // read together with HiScore
  int32_t GameDataCreated;   // raised to at least 1 by every CGameData
  uint8_t Reserved107064[40];
  int32_t MedalsLead;   // 0 at construction
  uint8_t Medals[100];  // 0 = not awarded
  uint8_t Reserved107208[71600];
};
#pragma pack(pop)

constexpr size_t kGlobalFlagDataSize = 178808;
static_assert(offsetof(GlobalFlagData, AuxMute) == 0);
static_assert(offsetof(GlobalFlagData, AuxVolume) == 1);
static_assert(offsetof(GlobalFlagData, BgmVolume) == 5);
static_assert(offsetof(GlobalFlagData, BgmAutoFade) == 9);
static_assert(offsetof(GlobalFlagData, ConfigCopies) == 10);
static_assert(offsetof(GlobalFlagData, SaveEnabled) == 42);
static_assert(offsetof(GlobalFlagData, SaveEnabledSpare) == 43);
static_assert(offsetof(GlobalFlagData, GlobalFlags) == 44);
static_assert(offsetof(GlobalFlagData, SeenScenes) == 300);
static_assert(offsetof(GlobalFlagData, SeenSceneLines) == 8492);
static_assert(offsetof(GlobalFlagData, SeenPictures) == 9004);
static_assert(offsetof(GlobalFlagData, HiScore) == 107052);
static_assert(offsetof(GlobalFlagData, HiScoreCompanion) == 107056);
static_assert(offsetof(GlobalFlagData, GameDataCreated) == 107060);
static_assert(offsetof(GlobalFlagData, Reserved107064) == 107064);
static_assert(offsetof(GlobalFlagData, MedalsLead) == 107104);
static_assert(offsetof(GlobalFlagData, Medals) == 107108);
static_assert(offsetof(GlobalFlagData, Reserved107208) == 107208);
static_assert(sizeof(GlobalFlagData) == kGlobalFlagDataSize);

class CGlobalFlag {
 public:
  static constexpr int kSceneSlots = 128;
  static constexpr int kPictureSlots = 3064;
  static constexpr int kSceneEntries = 128;
  static constexpr int kGalleryEntries = 256;

  struct SceneEntry {
    std::string label;
    std::string fileName;
    std::string sceneName;
  };
  struct GalleryEntry {
    std::vector<std::string> pictures;
  };

  // Zeroes the data, enables saving, copies the settings of TheConfig (when
  // there is one) and loads saveBasePath + "zorbe.global".
  explicit CGlobalFlag(const std::string& saveBasePath);
  virtual ~CGlobalFlag();  // saves

  // False when the file is missing (silently), names another data size,
  // does not decode or is too large, or cannot be read (each after one
  // information box, never labelled fatal); the data is then left as it
  // was. A rejected file is kept as "zorbe.global.bad" (".bad.2", ... when
  // earlier copies exist); a file that cannot be read is left in place and
  // Save will not write over it.
  bool Load();
  // Writes the data crash-safely unless SaveEnabled is 0 (then true without
  // writing) or the file already holds it (loaded or stored by this object
  // and not changed since: true without writing). False without writing
  // when Load found the file unreadable.
  // False, after the file-write error box and a line naming the file and the
  // system's reason, when the write failed; the previous file is then intact.
  bool Save();

  // Records a seen scene (name cut to 63 bytes) with its value; the same name
  // again updates its value. An empty name is ignored.
  void RegisterScene(const std::string& name, int32_t value);
  // Records a shown picture by its lower-cased file name (cut to 31 bytes).
  void RegisterPicture(const std::string& path);
  bool IsSceneSeen(int n) const;
  // k = -1: any picture of entry n. Names compare without ".jpg"/".png".
  bool IsGalleryUnlocked(int n, int k) const;
  std::string GetGalleryThumbName(int n) const;
  std::string GetGalleryPicture(int n, int k) const;
  std::string GetSceneLabel(int n) const;
  std::string GetSceneFileName(int n) const;
  std::string GetSceneName(int n) const;

  const std::string& path() const { return path_; }

  int32_t SceneEntryCount = 0;
  std::array<SceneEntry, kSceneEntries> SceneEntries;
  int32_t GalleryEntryMax = 0;
  std::array<GalleryEntry, kGalleryEntries> GalleryEntries;
  GlobalFlagData Data;

 private:
  bool IsPictureSeen(const std::string& picture) const;
  // The name the rejected file was kept under ("" when it could not be moved).
  std::string KeepRejected();
  bool saveBlocked_ = false;
  std::string path_;
  uint8_t scratch_ = 0;
  // The data as the file holds it (read by Load or written by Save); empty
  // while that is not known.
  std::vector<uint8_t> stored_;
};

// Fills one 124-byte button record of the system menu with zeros.
void ClearMenuButtonRecord(void* record);
