/*
 * Keeps typed characters and the input method's state in one file-wide record. Units enter through
 * InputString_StockChar and leave through InputString_GetChar in the same order, by way of a ring
 * with a write and a read index. Each composition event replaces the stored text as a whole. The
 * candidate list is one owned block, released before another is stored and whenever the
 * composition ends or its cursor moves.
 */
#include "lib/base/text_input.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "lib/base/log.h"
#include "lib/base/memory.h"
#include "platform/clock.h"
#include "platform/window.h"

namespace DaDor {

namespace {

// One slot stays empty so that equal indices can mean an empty ring: 1,025 slots hold at most
// 1,024 units.
constexpr int kRingSlots = kCharRingUnits + 1;

struct TextInputState {
  char16_t ring[kRingSlots] = {};
  int readIndex = 0, writeIndex = 0;
  int composing = 0;
  std::u16string composition;
  int compositionCursor = 0;
  void* candidateList = nullptr;
  int candidateSize = 0;
  int imeOpen = 0;
  int imeRestoreStep = 0;
  // -1 means no input is active; InputString_ApplyImeEnable derives the input method's state from
  // this.
  int activeInput = -1;
  int lastImeTime = 0;
  int cursorBlinkMs = 500;
  int cursorVisible = 1;
  int initialized = 0;
};

TextInputState g_textInput;
// The state last given to the window back end. It sits outside the record, so
// InputString_Initialize does not reset it.
int g_imeEnabled = 0;
// Also decides how a held block is released, so it may change only while no list is held.
void* (*g_candidateAlloc)(size_t) = nullptr;

bool isHigh(char16_t u) { return u >= 0xD800 && u <= 0xDBFF; }
bool isLow(char16_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

}  // namespace

int InputString_Initialize() {
  Log_AddTextWide(u"文字コードバッファの初期化を行います... ");
  // Must come before the reset, which overwrites the pointer to the block.
  InputString_FreeCandidates();
  g_textInput = TextInputState{};
  g_textInput.activeInput = -1;
  g_textInput.cursorBlinkMs = 500;
  g_textInput.cursorVisible = 1;
  g_textInput.initialized = 1;
  Log_AddTextWide(u"完了しました\n");
  return 0;
}

// Releases the list and drops the flag; ring and composition stay as they are until the next
// initialisation.
int InputString_Terminate() {
  InputString_FreeCandidates();
  g_textInput.initialized = 0;
  return 0;
}

int InputString_IsInitialized() { return g_textInput.initialized; }

int InputString_EndWindowState() {
  g_textInput.activeInput = -1;
  return 0;
}

// A full ring refuses the new unit and keeps the older ones. After slot 1,024 the write index goes
// back to 0.
int InputString_StockChar(char16_t unit) {
  if (InputString_IsRingFull()) return -1;
  g_textInput.ring[g_textInput.writeIndex] = unit;
  g_textInput.writeIndex = (g_textInput.writeIndex + 1) % kRingSlots;
  return 0;
}

int InputString_IsRingFull() { return (g_textInput.writeIndex + 1) % kRingSlots == g_textInput.readIndex ? 1 : 0; }

int InputString_ClearRing() {
  g_textInput.readIndex = g_textInput.writeIndex = 0;
  return 0;
}

// The read index moves only at the end, so a peek (advance 0) or a pair still missing its second
// half leaves the ring unchanged. The caller's buffer must have room for two units.
int InputString_GetChar(char16_t* out, int advance) {
  if (g_textInput.readIndex == g_textInput.writeIndex) return 0;
  int r = g_textInput.readIndex;
  char16_t first = g_textInput.ring[r];
  r = (r + 1) % kRingSlots;
  int n = 1;
  out[0] = first;
  if (isHigh(first)) {
    // A pair is handed out whole: wait for its second half.
    if (r == g_textInput.writeIndex) return 0;
    out[1] = g_textInput.ring[r];
    r = (r + 1) % kRingSlots;
    n = 2;
  }
  if (advance) g_textInput.readIndex = r;
  return n;
}

// Counts characters up to the given length or the terminator. A pair counts once and a lone half
// also counts once: A, D83D, DE00 gives 2.
int InputString_CharCount(const char16_t* text, int units) {
  if (!text) return 0;
  int count = 0;
  for (int i = 0; i < units && text[i]; ++i) {
    if (isHigh(text[i]) && i + 1 < units && isLow(text[i + 1])) ++i;
    ++count;
  }
  return count;
}

// Returns 1 for the first half of a pair, 2 for the second, 0 for a unit that stands alone and -1
// for a position at or past the terminator.
int InputString_SurrogatePosition(const char16_t* text, int index) {
  if (!text || index < 0) return -1;
  // Proves that the text reaches the index, so reading one unit further meets the terminator at
  // the latest.
  for (int i = 0; i <= index; ++i)
    if (!text[i]) return -1;
  if (isHigh(text[index]) && isLow(text[index + 1])) return 1;
  if (isLow(text[index]) && index > 0 && isHigh(text[index - 1])) return 2;
  return 0;
}

// Tells the back end only about a change, unless forced. Window_Create forces it, because a new
// window must be told even when the state is the same.
void InputString_ApplyImeEnable(int force) {
  const int enabled = g_textInput.activeInput != -1 ? 1 : 0;
  if (enabled == g_imeEnabled && !force) return;
  g_imeEnabled = enabled;
  platform::windowBackend().enableTextInput(enabled != 0);
  if (!enabled) {
    InputString_FreeCandidates();
    g_textInput.composition.clear();
    g_textInput.composing = 0;
  }
}

int InputString_Process() {
  // No string input exists in this program: nothing to serve.
  return 0;
}

int InputString_OnComposition(const std::u16string& text, int cursor) {
  g_textInput.lastImeTime = static_cast<int>(platform::clock().milliseconds());
  g_textInput.cursorVisible = 1;
  if (text.empty()) {
    g_textInput.composition.clear();
    g_textInput.composing = 0;
    g_textInput.compositionCursor = 0;
    InputString_FreeCandidates();
    return 0;
  }
  // At most 511 units are kept, and the cursor is then limited to what was kept: 600 becomes 511
  // for a full string, -3 becomes 0.
  g_textInput.composition = text.substr(0, 511);
  g_textInput.composing = 1;
  int units = cursor < 0 ? 0 : cursor;
  if (units > static_cast<int>(g_textInput.composition.size()))
    units = static_cast<int>(g_textInput.composition.size());
  // A moved cursor makes the old candidates stale; text that changes with the cursor in place
  // keeps them.
  if (units != g_textInput.compositionCursor) InputString_FreeCandidates();
  g_textInput.compositionCursor = units;
  return 0;
}

int InputString_IsComposing() { return g_textInput.composing; }
const std::u16string& InputString_GetComposition() { return g_textInput.composition; }

// The old list goes first, so every failure leaves no list. For two strings of 3 and 2 units the
// header takes 24 + 8 = 32 bytes and the strings 8 and 6, which makes 46.
int InputString_SetCandidates(const std::u16string* items, int count, int selection) {
  InputString_FreeCandidates();
  if (count < 0 || (count > 0 && !items)) return -1;
  // IMM layout: six 32-bit fields, count offsets, the terminated strings.
  size_t header = 24 + 4 * static_cast<size_t>(count);
  size_t size = header;
  for (int i = 0; i < count; ++i) size += items[i].size() * 2 + 2;
  // The size is kept and reported as an int, so a larger block is refused.
  if (size > 0x7fffffff) {
    Log_FormatLine(u"漢字変換候補を保存するメモリの確保に失敗しました( 確保しようとしたサイズ %d バイト )", -1);
    return -1;
  }
  void* block = g_candidateAlloc ? g_candidateAlloc(size) : Memory_Alloc(size, __FILE__, __LINE__);
  if (!block) {
    // The list is only a help for drawing candidates: go on without it.
    Log_FormatLine(u"漢字変換候補を保存するメモリの確保に失敗しました( 確保しようとしたサイズ %d バイト )",
                   static_cast<int>(size));
    return -1;
  }
  auto* bytes = static_cast<uint8_t*>(block);
  // The zero fill also supplies the terminators, since only the characters are copied below.
  std::memset(bytes, 0, size);
  auto put32 = [&](size_t at, uint32_t v) { std::memcpy(bytes + at, &v, 4); };
  put32(0, static_cast<uint32_t>(size));
  put32(4, 0);
  put32(8, static_cast<uint32_t>(count));
  put32(12, static_cast<uint32_t>(selection));
  put32(16, 0);
  put32(20, static_cast<uint32_t>(count));
  size_t at = header;
  for (int i = 0; i < count; ++i) {
    // Offsets count from the start of the block: 32 and 40 for the strings of 3 and 2 units.
    put32(24 + 4 * static_cast<size_t>(i), static_cast<uint32_t>(at));
    std::memcpy(bytes + at, items[i].data(), items[i].size() * 2);
    at += items[i].size() * 2 + 2;
  }
  g_textInput.candidateList = block;
  g_textInput.candidateSize = static_cast<int>(size);
  return 0;
}

// The release has to match the allocation: a replaced allocator must hand out memory that
// std::free accepts. Clearing the pointer makes a second call do nothing.
int InputString_FreeCandidates() {
  if (g_textInput.candidateList) {
    if (g_candidateAlloc)
      std::free(g_textInput.candidateList);
    else
      Memory_Free(g_textInput.candidateList);
  }
  g_textInput.candidateList = nullptr;
  g_textInput.candidateSize = 0;
  return 0;
}

// The block still belongs to this module; the pointer holds only until the list is next freed or
// replaced.
const void* InputString_GetCandidateList(int* sizeBytes) {
  if (sizeBytes) *sizeBytes = g_textInput.candidateSize;
  return g_textInput.candidateList;
}

void InputString_SetCandidateAllocator(void* (*alloc)(size_t)) {
  // Done before the switch, while the way to release the held block is still known.
  InputString_FreeCandidates();
  g_candidateAlloc = alloc;
}

}  // namespace DaDor
