// Owner of the game-state block and of the save-slot files
// "slot%03d.kstrvr" (tlz container, raw size 1,765,918) with a JPEG
// thumbnail of the same name ending in ".jpg". Published through
// TheGameData; the save and load screens make temporary ones to read the
// date and title of each slot.
#pragma once
#include <array>
#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>
#include <string>

#include "engine/game_state.h"

class CGlobalFlag;

// The slot thumbnail: a small surface that the main screen is reduced into
// and that is saved as a JPEG beside the slot.
class SlotThumbnail {
 public:
  virtual ~SlotThumbnail() = default;
  // Drops the old surface and makes a blank one of the screen size / divisor.
  virtual void Reset(int divisor) = 0;
  virtual bool Exists() const = 0;
  // Reduces the main screen into the surface.
  virtual void Capture(int divisor) = 0;
  // Saves the surface; false when it could not be written.
  virtual bool SaveJpeg(const std::string& path, int quality) = 0;
};

struct GameDataServices {
  CGlobalFlag* globalFlag = nullptr;               // SaveEnabled; none: saving is on
  SlotThumbnail* thumbnail = nullptr;              // none: slots are written without one
  std::function<void(CameraRecord&)> storeCamera;  // copies the camera before a save
  std::function<std::tm()> localTime;              // default: the C library's
};

class CGameData {
 public:
  struct CatalogueItem {
    int32_t itemId = 0;
    std::string name;
    std::string text;
    int32_t price = 0;
    int32_t kind = 0;
  };

  explicit CGameData(const std::string& saveDataPath, GameDataServices services = {});
  // Writes a slot still waiting (see DeferNextWrite).
  virtual ~CGameData();

  // The per-game reset (also run by the interpreter's screen clear): the
  // block's per-game values (ResetGameState), then a blank thumbnail.
  void ResetState();
  // The per-game values of a block: the life-simulation panels closed and
  // their records free, the owned items, shop and money back to their start.
  static void ResetGameState(GameStateBlock& b);
  void CaptureThumbnail();
  // The held thumbnail is deleted and marked absent (a blank one of the
  // same size takes its place), so that the next save captures the screen
  // anew.
  void DropThumbnail();

  bool SaveSlot(int n);
  // Writes the block crash-safely. False, after the file-write error box, when
  // the slot could not be written (the previous slot file is then intact).
  // With saving switched off nothing is written and the result is true.
  bool WriteSlotFile(const std::string& name);
  bool LoadSlot(int n, std::string* unusable = nullptr);
  // Replaces the block with a slot; false (block untouched) when the slot is
  // missing, of another size or damaged. For a slot that is there but cannot
  // be used, `unusable` (when given) gets the line naming the file and why.
  bool ReadSlotFile(const std::string& name, std::string* unusable = nullptr);
  // Removes the slot file (the thumbnail stays). False only when an
  // existing file could not be removed.
  bool DeleteSlot(int n);

  std::string GetThumbnailPath(int n) const;
  std::string GetSaveDate() const;

  // Layer n (0 … 127): in use, file name (at most 255 bytes), and the ints
  // at record offsets 257, 273 and 277 cleared. Other n: nothing.
  void SetLayerRecord(int n, const std::string& file);
  LayerRecord* GetLayerRecord(int n);
  void SetNowPlaying1(const std::string& file, uint8_t flag);
  void SetNowPlaying2(const std::string& file, uint8_t flag);
  void SetNowPlaying3(const std::string& file, uint8_t flag);

  GameStateBlock& State() { return *Block; }
  const GameStateBlock& State() const { return *Block; }
  const std::string& saveDataPath() const { return saveDataPath_; }

  // "slot%03d.kstrvr"
  static std::string SlotFileName(int n);
  // The path with ".kstrvr" (any letter case) in its file name replaced by
  // ".jpg".
  static std::string ThumbnailPathFor(const std::string& slotPath);

  int32_t CatalogueCount = 0;
  std::array<CatalogueItem, 128> Catalogue;
  std::unique_ptr<GameStateBlock> Block;
  int32_t ThumbnailDivisor = 8;
  bool ThumbnailCaptured = false;
  // Set before a save whose file nobody reads at once (the start-up
  // snapshot): the block, its date and its thumbnail are taken as always,
  // but the compression and the writing wait for GameData_WritePendingSlot
  // (the program calls it once its first frame is shown). Every read, write
  // or removal of a slot, a thumbnail capture and the end of the data write
  // the waiting slot first, so nothing can see it missing or old.
  bool DeferNextWrite = false;

 private:
  std::string saveDataPath_;
  GameDataServices services_;
};

extern CGameData* TheGameData;

// Writes the slot a deferred save left waiting, if any (see
// CGameData::DeferNextWrite); false when its writing failed (the failure
// has been shown).
bool GameData_WritePendingSlot();
