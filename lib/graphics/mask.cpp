/*
 * Keeps the one mask screen record and the handle type for mask data. Mask_Initialize has to run
 * first, then Mask_CreateScreen allocates the mask and Mask_SetUseScreen switches it on; inUse,
 * worked out there, gates the nesting count of Mask_BeginDraw and Mask_EndDraw. No drawing is done
 * here.
 */
#include "lib/graphics/mask.h"

#include <cstring>

#include "lib/base/memory.h"
#include "lib/graphics/draw_state_record.h"

namespace DaDor {

MASKSCREEN MaskScreen = {};

namespace {

int MaskDeleteCallback(HandleEntryHeader* header) {
  MASKENTRY* e = reinterpret_cast<MASKENTRY*>(header);
  if (e->data) {
    Memory_Free(e->data);
    e->data = nullptr;
  }
  return 0;
}

void MaskInitCallback(HandleEntryHeader*) {}

void ReleaseBuffers() {
  if (MaskScreen.mask) {
    Memory_Free(MaskScreen.mask);
    MaskScreen.mask = nullptr;
  }
  if (MaskScreen.tempImageValid) {
    MemImg_Terminate(&MaskScreen.tempImage);
    MaskScreen.tempImageValid = 0;
  }
}

}  // namespace

int Mask_Initialize() {
  if (MaskScreen.initialised) return -1;
  Handle_InitTypeManager(kHandleTypeMask, static_cast<int>(sizeof(MASKENTRY)), kMaskMaxHandles, MaskInitCallback,
                         MaskDeleteCallback, u"Mask");
  MaskScreen.initialised = 1;
  return 0;
}

int Mask_Terminate() {
  if (!MaskScreen.initialised) return -1;
  Mask_DeleteScreen();
  Handle_DeleteAllOfType(kHandleTypeMask, nullptr);
  MaskScreen.initialised = 0;
  Handle_TermTypeManager(kHandleTypeMask);
  return 0;
}

int Mask_DeleteScreen() {
  if (!MaskScreen.initialised) return -1;
  // Has to come before ReleaseBuffers: Mask_SetUseScreen refuses once the mask is gone, and
  // useFlag would stay set.
  if (MaskScreen.useFlag) Mask_SetUseScreen(0);
  ReleaseBuffers();
  MaskScreen.created = 0;
  MaskScreen.inUse = 0;
  return 0;
}

// Leaves created, useFlag and the size alone, unlike Mask_DeleteScreen, so Mask_RecreateScreen can
// still build a new mask.
int Mask_FreeScreenBuffers() {
  ReleaseBuffers();
  return 0;
}

int Mask_CreateScreen(int flag, int width, int height) {
  if (flag != 1) return 0;
  if (!MaskScreen.initialised || width <= 0 || height <= 0) return -1;
  // A mask at the target's size: one zeroed byte a dot.
  const int64_t pitch = (static_cast<int64_t>(width) + 3) / 4 * 4;
  // Width 5 and height 3 give pitch 8 and 24 bytes. The 64-bit product keeps a huge size from
  // wrapping before the limit test.
  const int64_t bytes = pitch * height;
  if (bytes > INT32_MAX) return -1;
  uint8_t* mem = static_cast<uint8_t*>(Memory_AllocZero(static_cast<size_t>(bytes), "DdMask", __LINE__));
  if (!mem) return -1;
  // The old mask is freed only now, so a failed allocation leaves it in place.
  if (MaskScreen.mask) Memory_Free(MaskScreen.mask);
  MaskScreen.mask = mem;
  MaskScreen.pitch = static_cast<int32_t>(pitch);
  MaskScreen.width = width;
  MaskScreen.height = height;
  MaskScreen.created = 1;
  return 0;
}

int Mask_RecreateScreen() {
  if (!MaskScreen.initialised) return -1;
  // created serves as the flag: when it is 0, nothing is allocated.
  Mask_CreateScreen(MaskScreen.created, DrawStateRecord.targetWidth, DrawStateRecord.targetHeight);
  if (MaskScreen.useFlag) Mask_SetUseScreen(1);
  return 0;
}

int Mask_SetUseScreen(int on) {
  if (!MaskScreen.initialised || !MaskScreen.mask) return -1;
  MaskScreen.useFlag = on ? 1 : 0;
  MaskScreen.inUse = MaskScreen.useFlag && MaskScreen.created ? 1 : 0;
  return 0;
}

int Mask_GetUseFlag() { return MaskScreen.useFlag; }

int Mask_BeginDraw(int, int, int, int) {
  if (!MaskScreen.inUse) return 0;
  ++MaskScreen.nesting;
  return 0;
}

int Mask_EndDraw(int, int, int, int) {
  if (!MaskScreen.inUse) return 0;
  // An end without a begin stays at 0 instead of going negative.
  if (MaskScreen.nesting > 0) --MaskScreen.nesting;
  return 0;
}

void Mask_ClosePending() {
  if (MaskScreen.pending != 1) return;
  if (MaskScreen.inUse == 1) {
    const GraphRect& a = DrawStateRecord.area;
    Mask_EndDraw(a.left, a.top, a.right, a.bottom);
  }
  MaskScreen.pending = 0;
}

}  // namespace DaDor
