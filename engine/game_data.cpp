/*
 * Holds the game-state block and moves it to and from slot files. A save stamps the camera and
 * date into the block, makes sure a thumbnail is captured, then writes the slot and after it the
 * JPEG. A deferred save instead puts a copy of the block in g_pendingSlot, which all CGameData
 * objects share and which holds one slot at most. Whatever reads, writes or deletes a slot, or
 * changes the thumbnail, must therefore call GameData_WritePendingSlot first.
 */
#include "engine/game_data.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "engine/default_settings.h"
#include "engine/global_flag.h"
#include "engine/path_util.h"
#include "engine/tlz.h"
#include "lib/base/host_files.h"

CGameData* TheGameData = nullptr;

namespace {

// Copies up to the first zero byte or fieldSize - 1 bytes, whichever comes first, and always
// terminates. Bytes after the terminator keep their old content.
void CopyText(char* field, size_t fieldSize, const std::string& text) {
  const size_t n = std::min(::strnlen(text.c_str(), text.size()), fieldSize - 1);
  std::memcpy(field, text.data(), n);
  field[n] = '\0';
}

std::tm CurrentLocalTime() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  ::localtime_r(&now, &local);
  return local;
}

char Lower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

// A slot whose writing waits: the block as it was at the save, where it
// goes, and the thumbnail to save after it.
struct PendingSlot {
  // Only compared with `this` in the destructor, so that destroying another CGameData does not
  // trigger this write.
  const CGameData* owner = nullptr;
  std::string path;
  // A copy, because the game goes on changing the live block before the write happens.
  std::vector<uint8_t> block;
  // Not owned, and not a copy of the picture: the surface must stay as it is until the slot is
  // written.
  SlotThumbnail* thumbnail = nullptr;
};
std::unique_ptr<PendingSlot> g_pendingSlot;

}  // namespace

bool GameData_WritePendingSlot() {
  if (!g_pendingSlot) return true;
  // Emptied before writing, so a slot that fails is reported once and not tried again.
  const std::unique_ptr<PendingSlot> p = std::move(g_pendingSlot);
  std::string reason;
  if (!TlzWriteFile(p->path, p->block.data(), p->block.size(), &reason)) {
    ShowErrorMessage(FileWriteErrorMessage(p->path, reason));
    return false;
  }
  const std::string thumbnailPath = CGameData::ThumbnailPathFor(p->path);
  // A name without ".kstrvr" maps to itself; the test keeps the JPEG from overwriting the slot
  // just written.
  if (p->thumbnail && p->thumbnail->Exists() && thumbnailPath != p->path) p->thumbnail->SaveJpeg(thumbnailPath, 80);
  return true;
}

CGameData::~CGameData() {
  if (g_pendingSlot && g_pendingSlot->owner == this) GameData_WritePendingSlot();
}

CGameData::CGameData(const std::string& saveDataPath, GameDataServices services)
    : Block(std::make_unique<GameStateBlock>()),  // value-initialised: all zero
      saveDataPath_(saveDataPath),
      services_(std::move(services)) {
  // The values from here to the ResetState call are set at construction only; ResetState does not
  // restore them.
  CatalogueCount = 0;
  GameStateBlock& b = *Block;
  b.PresetOne = 1;
  b.PresetSeven = 7;
  for (int i = 0; i < 10; ++i) {
    b.PresetThreesA[i] = 3;
    b.PresetThreesB[i] = 3;
  }
  b.ScaleMode = 3;
  b.AdvSettingsLead = 1;
  b.CharaFadeFrames = 30.0f;
  b.CgEffectFrames = 60;
  b.CgWaitFrames = 90;
  b.BgEffectFrames = 60;
  b.BgWaitFrames = 60;
  b.CharaSlideFrames = 30;
  b.BgLayerSetting = 0;
  b.CgLayerSetting = 0;
  b.EffectLayerSetting = 30;
  for (int i = 0; i < 3; ++i) b.LayerTint[i] = 1.0f;
  b.OtokogiState = 2;
  for (LayerRecord& r : b.LayerRecords) r.Used = 0;
  b.BgmPlaying.Playing = 0;
  b.NowPlaying1.Playing = 0;
  b.NowPlaying2.Playing = 0;
  b.NowPlaying3.Playing = 0;
  for (CharaRecord& r : b.CharaRecords) r.Flag = 0;
  for (SsgItemRecord& r : b.SsgItems) r.Used = 0;
  b.WorkTexts[0][0] = '\0';
  b.WorkTexts[1][0] = '\0';
  if (CGlobalFlag* flags = services_.globalFlag) {
    // Raises the value to 1 but leaves a larger one alone.
    if (flags->Data.GameDataCreated < 1) flags->Data.GameDataCreated = 1;
  }
  ResetState();
}

void CGameData::ResetState() {
  ResetGameState(*Block);
  // Set before Reset, which sizes the blank surface by it.
  ThumbnailDivisor = 8;
  if (services_.thumbnail) services_.thumbnail->Reset(ThumbnailDivisor);
  ThumbnailCaptured = false;
}

// Touches only the block passed in. Clearing Used or the first byte of From frees a record; its
// other bytes stay and are saved with the block.
void CGameData::ResetGameState(GameStateBlock& b) {
  b.CalendarOpen = 0;
  b.MoneyPanelOpen = 0;
  b.MiniMoneyOpen = 0;
  for (IconSlotRecord& r : b.IconSlots) r.Used = 0;
  for (LifeBarRecord& r : b.LifeBarRecords) r.Used = 0;
  for (ReplacePairRecord& r : b.ReplacePairs) r.From[0] = '\0';
  for (int i = 0; i < 594; ++i) b.OwnedItems[i] = 0;
  for (ItemStateRecord& r : b.ItemStates) {
    r.ItemId = 0;
    r.SoldOut = 0;
    r.PriceFactor = 1.0f;
  }
  b.ShopState[0] = 0;
  b.ShopState[1] = 0;
  b.Money = 3000;
  b.MoneyMax = 999999999;
  b.Repayment = 240000000;
  b.RepaymentMax = 999999999;
}

void CGameData::CaptureThumbnail() {
  GameData_WritePendingSlot();  // its thumbnail is the one held now
  SlotThumbnail* thumbnail = services_.thumbnail;
  if (!thumbnail || !thumbnail->Exists()) return;
  thumbnail->Capture(ThumbnailDivisor);
  ThumbnailCaptured = true;
}

void CGameData::DropThumbnail() {
  // The waiting slot still needs the picture that Reset is about to discard.
  GameData_WritePendingSlot();
  if (services_.thumbnail) services_.thumbnail->Reset(ThumbnailDivisor);
  ThumbnailCaptured = false;
}

std::string CGameData::SlotFileName(int n) {
  char name[32];
  // Pads to three digits: 7 gives "slot007.kstrvr".
  std::snprintf(name, sizeof name, "slot%03d.kstrvr", n);
  return name;
}

std::string CGameData::ThumbnailPathFor(const std::string& slotPath) {
  static const char kSlot[] = ".kstrvr";
  // Only the part after the last separator of either kind is searched, so a folder containing
  // ".kstrvr" keeps its name. "saves/slot007.KSTRVR" becomes "saves/slot007.jpg".
  const size_t slash = slotPath.find_last_of("\\/");
  const size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
  std::string out = slotPath.substr(0, nameStart);
  const std::string name = slotPath.substr(nameStart);
  size_t i = 0;
  while (i < name.size()) {
    bool match = i + 7 <= name.size();
    for (size_t k = 0; match && k < 7; ++k) match = Lower(name[i + k]) == kSlot[k];
    if (match) {
      out += ".jpg";
      i += 7;
    } else {
      out += name[i++];
    }
  }
  return out;
}

bool CGameData::SaveSlot(int n) { return WriteSlotFile(SlotFileName(n)); }

bool CGameData::WriteSlotFile(const std::string& name) {
  // Taken and cleared before any return, so the request covers this one save even if saving is
  // switched off.
  const bool defer = DeferNextWrite;
  DeferNextWrite = false;
  // A waiting slot goes first: slots are written in the order they were saved.
  GameData_WritePendingSlot();
  GameStateBlock& b = *Block;
  // Runs before the SaveEnabled test, so the block gets the current camera even when no file is
  // written.
  if (services_.storeCamera) services_.storeCamera(b.CameraState);
  if (services_.globalFlag && services_.globalFlag->Data.SaveEnabled == 0) return true;

  const std::tm now = services_.localTime ? services_.localTime() : CurrentLocalTime();
  // tm_year counts from 1900 and tm_mon from 0.
  FormatSaveDate(b.SaveDate, now.tm_year + 1900, now.tm_mon + 1, now.tm_mday, now.tm_hour, now.tm_min);

  const std::string path = saveDataPath_ + name;
  SlotThumbnail* thumbnail = services_.thumbnail;
  // A picture captured earlier is kept, and later saves reuse it until ResetState or DropThumbnail
  // clears the mark.
  if (thumbnail && !ThumbnailCaptured && thumbnail->Exists()) CaptureThumbnail();

  // True here means only that the slot is queued; a failed write shows up later, in
  // GameData_WritePendingSlot.
  if (defer) {
    auto p = std::make_unique<PendingSlot>();
    p->owner = this;
    p->path = path;
    const auto* raw = reinterpret_cast<const uint8_t*>(&b);
    p->block.assign(raw, raw + sizeof b);
    p->thumbnail = thumbnail;
    g_pendingSlot = std::move(p);
    return true;
  }

  // The slot first: its thumbnail is only replaced once the slot it shows
  // has been written.
  std::string reason;
  if (!TlzWriteFile(path, reinterpret_cast<const uint8_t*>(&b), sizeof b, &reason)) {
    ShowErrorMessage(FileWriteErrorMessage(path, reason));
    return false;
  }
  const std::string thumbnailPath = ThumbnailPathFor(path);
  if (thumbnail && thumbnail->Exists() && thumbnailPath != path) thumbnail->SaveJpeg(thumbnailPath, 80);
  return true;
}

bool CGameData::LoadSlot(int n, std::string* unusable) { return ReadSlotFile(SlotFileName(n), unusable); }

bool CGameData::ReadSlotFile(const std::string& name, std::string* unusable) {
  GameData_WritePendingSlot();
  std::vector<uint8_t> bytes;
  std::string reason;
  const std::string path = saveDataPath_ + name;
  // The file is unpacked into `bytes` and copied over the block only on Ok, so a failure leaves
  // the running game's state alone. A missing slot leaves `unusable` unset, which lets the caller
  // tell an empty slot from a damaged one.
  switch (TlzReadFile(path, sizeof(GameStateBlock), bytes, &reason)) {
    case TlzResult::Ok: break;
    case TlzResult::Missing: return false;
    case TlzResult::WrongRawSize:
      if (unusable) *unusable = FileFailureLine(path, "saved by another version (its size differs)");
      return false;
    case TlzResult::Corrupt:
    case TlzResult::Unreadable:
      if (unusable) *unusable = FileFailureLine(path, reason.empty() ? "damaged" : reason);
      return false;
  }
  std::memcpy(Block.get(), bytes.data(), sizeof(GameStateBlock));
  return true;
}

bool CGameData::DeleteSlot(int n) {
  // Otherwise a waiting save of this slot would bring the file back after its removal.
  GameData_WritePendingSlot();
  const std::string path = saveDataPath_ + SlotFileName(n);
  // A slot that was not there counts as deleted.
  return DaDor::HostFile_Remove(path) || !DaDor::HostFile_Exists(path);
}

std::string CGameData::GetThumbnailPath(int n) const { return ThumbnailPathFor(saveDataPath_ + SlotFileName(n)); }

std::string CGameData::GetSaveDate() const {
  // Bounded by the field size, since a date loaded from a file may lack its terminator.
  return std::string(Block->SaveDate, ::strnlen(Block->SaveDate, sizeof Block->SaveDate));
}

void CGameData::SetLayerRecord(int n, const std::string& file) {
  LayerRecord* record = GetLayerRecord(n);
  if (!record) return;
  record->Used = 1;
  CopyText(record->FileName, sizeof record->FileName, file);
  // These fall at State[0], State[16] and State[20]; the other state bytes keep their values.
  for (size_t offset : LayerRecord::kResetOffsets) SetLe32(record, offset, 0);
}

LayerRecord* CGameData::GetLayerRecord(int n) {
  if (n < 0 || n >= kLayerRecordCount) return nullptr;
  return &Block->LayerRecords[n];
}

void CGameData::SetNowPlaying1(const std::string& file, uint8_t flag) {
  BackgroundVoiceRecord& r = Block->NowPlaying1;
  r.Playing = 1;
  CopyText(r.File, 256, file);
  r.Flag = flag;
}

void CGameData::SetNowPlaying2(const std::string& file, uint8_t flag) {
  BackgroundSoundRecord& r = Block->NowPlaying2;
  r.Playing = 1;
  CopyText(r.File, 256, file);
  r.Flag = flag;
}

void CGameData::SetNowPlaying3(const std::string& file, uint8_t flag) {
  BackgroundSoundRecord& r = Block->NowPlaying3;
  r.Playing = 1;
  CopyText(r.File, 256, file);
  r.Flag = flag;
}
