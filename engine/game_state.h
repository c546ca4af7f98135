// The game-state block: everything a save slot restores, in one flat record
// of 1,765,918 bytes that the interpreter, the presentation classes, the
// screens and the slot files share. The layout is the save format: packed,
// little-endian, integers at odd offsets. Every field is pinned with
// static_assert(offsetof) below.
//
// Read and write fields by name (block.Money = 3000). Do not take pointers or
// references to multi-byte fields (they are unaligned); copy through a local
// or use GetLe32 / SetLe32 on raw record bytes.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "the saved blocks are little-endian");

// Little-endian access to raw record bytes at any offset.
inline int32_t GetLe32(const void* base, size_t offset) {
  int32_t v;
  std::memcpy(&v, static_cast<const uint8_t*>(base) + offset, sizeof v);
  return v;
}
inline void SetLe32(void* base, size_t offset, int32_t v) {
  std::memcpy(static_cast<uint8_t*>(base) + offset, &v, sizeof v);
}
inline float GetLeFloat(const void* base, size_t offset) {
  float v;
  std::memcpy(&v, static_cast<const uint8_t*>(base) + offset, sizeof v);
  return v;
}
inline void SetLeFloat(void* base, size_t offset, float v) {
  std::memcpy(static_cast<uint8_t*>(base) + offset, &v, sizeof v);
}

// Copies text into a fixed field: at most fieldSize - 1 bytes, then a zero.
inline void CopyTextField(char* field, size_t fieldSize, const char* text) {
  size_t n = text ? ::strnlen(text, fieldSize - 1) : 0;
  std::memcpy(field, text, n);
  field[n] = '\0';
}
// Length of the text in a fixed field that may lack its terminator.
inline size_t TextFieldLength(const char* field, size_t fieldSize) { return ::strnlen(field, fieldSize); }

#pragma pack(push, 1)

struct ItemStateRecord {
  int32_t ItemId;  // 0 = free record
  uint8_t SoldOut;
  float PriceFactor;
};

struct IconSlotRecord {
  uint8_t Used;
  int32_t Value;
  char File1[128];
  char File2[128];
};

struct CharaRecord {
  char Texts[4][64];  // CHARA_FOLDER texts
  int32_t Size1;      // CHARA_SIZE values
  int32_t Size2;
  uint8_t Flag;
};

struct LifeBarRecord {
  uint8_t Used;
  uint8_t Data[164];
};

// One script layer. State bytes belong to the layer object; offsets given to
// the accessors below are from the start of the record.
struct LayerRecord {
  static constexpr size_t kResetOffsets[3] = {257, 273, 277};
  uint8_t Used;
  char FileName[256];
  uint8_t State[269];
};

struct BgmRecord {
  uint8_t Playing;
  char File[256];
  uint8_t Loop;
  int32_t LoopPosition;
};

struct BackgroundVoiceRecord {
  uint8_t Playing;
  char File[256];
  uint8_t Flag;
};

struct BackgroundSoundRecord {
  uint8_t Playing;
  char File[260];
  uint8_t Flag;
};

struct CameraRecord {
  int32_t X;
  int32_t Y;
  int32_t CenterX;
  int32_t CenterY;
  float ScaleX;
  float ScaleY;
};

struct ReplacePairRecord {
  char From[64];
  char To[64];
};

struct SsgItemRecord {
  uint8_t Used;
  char Name[128];
  char Label[128];  // jump label of the item
  uint8_t Flag;
  int32_t Count;
};

constexpr size_t kScriptSymbolSize = 140;
constexpr int kScriptSymbolCount = 8500;
constexpr size_t kChoiceRecordSize = 2116;
constexpr int kChoiceRecordCount = 200;
constexpr int kLayerRecordCount = 128;

// Fields that nothing in the engine reads yet keep the start value they are
// given and travel with every save unchanged; they are named after that value
// or after their neighbours until a reader gives them a meaning.
struct GameStateBlock {
  char SaveDate[64];  // "%04d/%02d/%02d %02d:%02d"
  uint8_t Reserved64[256];
  int32_t PresetOne;    // 1 at construction
  int32_t PresetSeven;  // 7 at construction
  int32_t PhysicsOn;
  uint32_t Score;
  int32_t InterpreterWord;    // read by the interpreter, 0 at construction
  int32_t PresetThreesA[10];  // 3 each at construction
  int32_t PresetThreesB[10];  // 3 each at construction
  uint8_t Reserved420[80];
  int32_t ScaleMode;
  uint8_t Reserved504[32];
  char SceneTitle[1024];
  char MessageText[1024];
  int32_t SymbolTableLead;  // the word before the symbol table; the interpreter sets it to 0
  uint8_t Symbols[kScriptSymbolCount][kScriptSymbolSize];
  int32_t SymbolOverflowNext;
  int32_t GosubDepth;
  int32_t ForDepth;
  int32_t MacroDepth;
  int32_t ResumeLine;
  char ResumeFile[1024];
  int32_t ResumeFileLine;
  uint8_t CalendarOpen;
  int32_t GameDay;
  int32_t GameWeekday;
  int32_t GameYear;
  int32_t GameMonth;
  uint8_t MoneyPanelOpen;
  uint8_t MiniMoneyOpen;
  int32_t Money;
  int32_t MoneyMax;
  int32_t Repayment;
  int32_t RepaymentMax;
  int32_t OwnedItems[594];
  ItemStateRecord ItemStates[128];
  IconSlotRecord IconSlots[16];
  CharaRecord CharaRecords[128];
  LifeBarRecord LifeBarRecords[16];
  int32_t ShopState[2];
  int32_t ScheduleCommands[8];
  int32_t AdvSettingsLead;  // 1 at construction
  float CharaFadeFrames;
  int32_t CgEffectFrames;
  int32_t CgWaitFrames;
  int32_t BgEffectFrames;
  int32_t BgWaitFrames;
  int32_t CharaSlideFrames;
  int32_t BgLayerSetting;
  int32_t CgLayerSetting;
  int32_t LayerSettingsSpare[2];  // 0, 0
  int32_t EffectLayerSetting;
  float LayerTint[3];
  LayerRecord LayerRecords[kLayerRecordCount];
  BgmRecord BgmPlaying;
  BackgroundVoiceRecord NowPlaying1;
  BackgroundSoundRecord NowPlaying2;
  BackgroundSoundRecord NowPlaying3;
  uint8_t ChoiceRecords[kChoiceRecordCount][kChoiceRecordSize];
  int32_t ButtonCursorX;
  int32_t ButtonCursorY;
  char CalendarFile[256];
  int32_t CalendarX;
  int32_t CalendarY;
  char CalendarTimeFile[256];
  int32_t CalendarTimeA;
  int32_t CalendarTimeB;
  char FaceFile[256];
  int32_t DvsState;
  int32_t JumpMode;
  char WorkTexts[2][256];
  uint8_t MeterFlag;
  int32_t OtokogiState;  // 2 = no meter
  float OtokogiLevel;    // 0..2
  CameraRecord CameraState;
  ReplacePairRecord ReplacePairs[10];
  SsgItemRecord SsgItems[128];
  char SsgTitle[128];
  uint8_t GlassActive;
  float GlassAlpha;
  int32_t GlassColor[3];
  int32_t GlassPriority;  // a whole task priority (GlassPriorityField)
  uint8_t SsgItemOpen;
};

#pragma pack(pop)

constexpr size_t kGameStateBlockSize = 1765918;

#define ZORBE_AT(type, field, offset) static_assert(offsetof(type, field) == (offset), #type "::" #field)

ZORBE_AT(ItemStateRecord, ItemId, 0);
ZORBE_AT(ItemStateRecord, SoldOut, 4);
ZORBE_AT(ItemStateRecord, PriceFactor, 5);
static_assert(sizeof(ItemStateRecord) == 9);
ZORBE_AT(IconSlotRecord, Used, 0);
ZORBE_AT(IconSlotRecord, Value, 1);
ZORBE_AT(IconSlotRecord, File1, 5);
ZORBE_AT(IconSlotRecord, File2, 133);
static_assert(sizeof(IconSlotRecord) == 261);
ZORBE_AT(CharaRecord, Texts, 0);
ZORBE_AT(CharaRecord, Size1, 256);
ZORBE_AT(CharaRecord, Size2, 260);
ZORBE_AT(CharaRecord, Flag, 264);
static_assert(sizeof(CharaRecord) == 265);
ZORBE_AT(LifeBarRecord, Used, 0);
ZORBE_AT(LifeBarRecord, Data, 1);
static_assert(sizeof(LifeBarRecord) == 165);
ZORBE_AT(LayerRecord, Used, 0);
ZORBE_AT(LayerRecord, FileName, 1);
ZORBE_AT(LayerRecord, State, 257);
static_assert(sizeof(LayerRecord) == 526);
ZORBE_AT(BgmRecord, Playing, 0);
ZORBE_AT(BgmRecord, File, 1);
ZORBE_AT(BgmRecord, Loop, 257);
ZORBE_AT(BgmRecord, LoopPosition, 258);
static_assert(sizeof(BgmRecord) == 262);
ZORBE_AT(BackgroundVoiceRecord, Playing, 0);
ZORBE_AT(BackgroundVoiceRecord, File, 1);
ZORBE_AT(BackgroundVoiceRecord, Flag, 257);
static_assert(sizeof(BackgroundVoiceRecord) == 258);
ZORBE_AT(BackgroundSoundRecord, Playing, 0);
ZORBE_AT(BackgroundSoundRecord, File, 1);
ZORBE_AT(BackgroundSoundRecord, Flag, 261);
static_assert(sizeof(BackgroundSoundRecord) == 262);
ZORBE_AT(CameraRecord, X, 0);
ZORBE_AT(CameraRecord, Y, 4);
ZORBE_AT(CameraRecord, CenterX, 8);
ZORBE_AT(CameraRecord, CenterY, 12);
ZORBE_AT(CameraRecord, ScaleX, 16);
ZORBE_AT(CameraRecord, ScaleY, 20);
static_assert(sizeof(CameraRecord) == 24);
ZORBE_AT(ReplacePairRecord, From, 0);
ZORBE_AT(ReplacePairRecord, To, 64);
static_assert(sizeof(ReplacePairRecord) == 128);
ZORBE_AT(SsgItemRecord, Used, 0);
ZORBE_AT(SsgItemRecord, Name, 1);
ZORBE_AT(SsgItemRecord, Label, 129);
ZORBE_AT(SsgItemRecord, Flag, 257);
ZORBE_AT(SsgItemRecord, Count, 258);
static_assert(sizeof(SsgItemRecord) == 262);

ZORBE_AT(GameStateBlock, SaveDate, 0);
ZORBE_AT(GameStateBlock, Reserved64, 64);
ZORBE_AT(GameStateBlock, PresetOne, 320);
ZORBE_AT(GameStateBlock, PresetSeven, 324);
ZORBE_AT(GameStateBlock, PhysicsOn, 328);
ZORBE_AT(GameStateBlock, Score, 332);
ZORBE_AT(GameStateBlock, InterpreterWord, 336);
ZORBE_AT(GameStateBlock, PresetThreesA, 340);
ZORBE_AT(GameStateBlock, PresetThreesB, 380);
ZORBE_AT(GameStateBlock, Reserved420, 420);
ZORBE_AT(GameStateBlock, ScaleMode, 500);
ZORBE_AT(GameStateBlock, Reserved504, 504);
ZORBE_AT(GameStateBlock, SceneTitle, 536);
ZORBE_AT(GameStateBlock, MessageText, 1560);
ZORBE_AT(GameStateBlock, SymbolTableLead, 2584);
ZORBE_AT(GameStateBlock, Symbols, 2588);
ZORBE_AT(GameStateBlock, SymbolOverflowNext, 1192588);
ZORBE_AT(GameStateBlock, GosubDepth, 1192592);
ZORBE_AT(GameStateBlock, ForDepth, 1192596);
ZORBE_AT(GameStateBlock, MacroDepth, 1192600);
ZORBE_AT(GameStateBlock, ResumeLine, 1192604);
ZORBE_AT(GameStateBlock, ResumeFile, 1192608);
ZORBE_AT(GameStateBlock, ResumeFileLine, 1193632);
ZORBE_AT(GameStateBlock, CalendarOpen, 1193636);
ZORBE_AT(GameStateBlock, GameDay, 1193637);
ZORBE_AT(GameStateBlock, GameWeekday, 1193641);
ZORBE_AT(GameStateBlock, GameYear, 1193645);
ZORBE_AT(GameStateBlock, GameMonth, 1193649);
ZORBE_AT(GameStateBlock, MoneyPanelOpen, 1193653);
ZORBE_AT(GameStateBlock, MiniMoneyOpen, 1193654);
ZORBE_AT(GameStateBlock, Money, 1193655);
ZORBE_AT(GameStateBlock, MoneyMax, 1193659);
ZORBE_AT(GameStateBlock, Repayment, 1193663);
ZORBE_AT(GameStateBlock, RepaymentMax, 1193667);
ZORBE_AT(GameStateBlock, OwnedItems, 1193671);
ZORBE_AT(GameStateBlock, ItemStates, 1196047);
ZORBE_AT(GameStateBlock, IconSlots, 1197199);
ZORBE_AT(GameStateBlock, CharaRecords, 1201375);
ZORBE_AT(GameStateBlock, LifeBarRecords, 1235295);
ZORBE_AT(GameStateBlock, ShopState, 1237935);
ZORBE_AT(GameStateBlock, ScheduleCommands, 1237943);
ZORBE_AT(GameStateBlock, AdvSettingsLead, 1237975);
ZORBE_AT(GameStateBlock, CharaFadeFrames, 1237979);
ZORBE_AT(GameStateBlock, CgEffectFrames, 1237983);
ZORBE_AT(GameStateBlock, CgWaitFrames, 1237987);
ZORBE_AT(GameStateBlock, BgEffectFrames, 1237991);
ZORBE_AT(GameStateBlock, BgWaitFrames, 1237995);
ZORBE_AT(GameStateBlock, CharaSlideFrames, 1237999);
ZORBE_AT(GameStateBlock, BgLayerSetting, 1238003);
ZORBE_AT(GameStateBlock, CgLayerSetting, 1238007);
ZORBE_AT(GameStateBlock, LayerSettingsSpare, 1238011);
ZORBE_AT(GameStateBlock, EffectLayerSetting, 1238019);
ZORBE_AT(GameStateBlock, LayerTint, 1238023);
ZORBE_AT(GameStateBlock, LayerRecords, 1238035);
ZORBE_AT(GameStateBlock, BgmPlaying, 1305363);
ZORBE_AT(GameStateBlock, NowPlaying1, 1305625);
ZORBE_AT(GameStateBlock, NowPlaying2, 1305883);
ZORBE_AT(GameStateBlock, NowPlaying3, 1306145);
ZORBE_AT(GameStateBlock, ChoiceRecords, 1306407);
ZORBE_AT(GameStateBlock, ButtonCursorX, 1729607);
ZORBE_AT(GameStateBlock, ButtonCursorY, 1729611);
ZORBE_AT(GameStateBlock, CalendarFile, 1729615);
ZORBE_AT(GameStateBlock, CalendarX, 1729871);
ZORBE_AT(GameStateBlock, CalendarY, 1729875);
ZORBE_AT(GameStateBlock, CalendarTimeFile, 1729879);
ZORBE_AT(GameStateBlock, CalendarTimeA, 1730135);
ZORBE_AT(GameStateBlock, CalendarTimeB, 1730139);
ZORBE_AT(GameStateBlock, FaceFile, 1730143);
ZORBE_AT(GameStateBlock, DvsState, 1730399);
ZORBE_AT(GameStateBlock, JumpMode, 1730403);
ZORBE_AT(GameStateBlock, WorkTexts, 1730407);
ZORBE_AT(GameStateBlock, MeterFlag, 1730919);
ZORBE_AT(GameStateBlock, OtokogiState, 1730920);
ZORBE_AT(GameStateBlock, OtokogiLevel, 1730924);
ZORBE_AT(GameStateBlock, CameraState, 1730928);
ZORBE_AT(GameStateBlock, ReplacePairs, 1730952);
ZORBE_AT(GameStateBlock, SsgItems, 1732232);
ZORBE_AT(GameStateBlock, SsgTitle, 1765768);
ZORBE_AT(GameStateBlock, GlassActive, 1765896);
ZORBE_AT(GameStateBlock, GlassAlpha, 1765897);
ZORBE_AT(GameStateBlock, GlassColor, 1765901);
ZORBE_AT(GameStateBlock, GlassPriority, 1765913);
ZORBE_AT(GameStateBlock, SsgItemOpen, 1765917);
static_assert(sizeof(GameStateBlock) == kGameStateBlockSize);

#undef ZORBE_AT

// Formats the slot's save date: "%04d/%02d/%02d %02d:%02d".
void FormatSaveDate(char (&field)[64], int year, int month, int day, int hour, int minute);

// The glass's task priority is stored as a whole number (the scripts give
// 3000 + an integer). Saves of an earlier layout held it as a float32 at the
// same offset; the two never look alike: a whole priority lies within
// +-(2^23 - 1), while the bits of any float but zero and the subnormal ones
// read as an integer beyond that (zero reads the same either way). GlassPriorityField makes the stored value (rounded,
// held within that range) and GlassPriorityFromField reads either layout;
// the next save of a glass writes the field anew.
constexpr int32_t kGlassPriorityLimit = (1 << 23) - 1;
int32_t GlassPriorityField(float priority);
float GlassPriorityFromField(int32_t raw);
