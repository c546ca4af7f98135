// Text input and the input method: a ring of typed UTF-16 units, the
// composition string and the candidate list. Nothing in this program creates
// a string-input object, so only the ring receives data.
#pragma once
#include <string>

namespace DaDor {

constexpr int kCharRingUnits = 1024;

int InputString_Initialize();
int InputString_Terminate();
int InputString_IsInitialized();
int InputString_EndWindowState();
int InputString_StockChar(char16_t unit);  // 0, -1 full
// 0 empty, else the number of units (1 or 2) read into out[0..1].
int InputString_GetChar(char16_t* out, int advance);
int InputString_IsRingFull();
int InputString_ClearRing();
int InputString_CharCount(const char16_t* text, int units);
int InputString_SurrogatePosition(const char16_t* text, int index);
void InputString_ApplyImeEnable(int force);
int InputString_Process();
// The input method's composition (from the window): empty text ends it.
int InputString_OnComposition(const std::u16string& text, int cursor);
int InputString_IsComposing();
const std::u16string& InputString_GetComposition();
// The candidate list in the IMM layout, built from strings; on a failed
// allocation the failure is logged and no list is kept. 0, -1.
int InputString_SetCandidates(const std::u16string* items, int count, int selection);
int InputString_FreeCandidates();
const void* InputString_GetCandidateList(int* sizeBytes);
// Tests: the allocator the candidate list uses (null: the library's).
void InputString_SetCandidateAllocator(void* (*alloc)(size_t));

}  // namespace DaDor
