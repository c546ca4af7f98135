// The mask screen: a per-target byte mask through which 2D drawing could be
// restricted, with its temporary screen. This program never asks for one
// (nothing sets the created flag), so what runs is the handle type "Mask",
// the flags other modules read, and the guards by which every hook returns;
// the hooks are called at fixed points by the draw target, draw area,
// present, device reset and the graphics start and end.
#pragma once
#include <cstdint>

#include "lib/base/handle.h"
#include "lib/soft/memimg.h"

namespace DaDor {

struct MASKSCREEN {
  int32_t initialised;
  int32_t width, height;
  uint8_t* mask;  // one byte a dot, rows of `pitch` bytes; owned
  int32_t pitch;  // width rounded up to a multiple of 4
  int32_t created;
  int32_t useFlag;
  int32_t inUse;  // useFlag && created
  int32_t pending;
  int32_t nesting;
  int32_t tempImageValid;
  MEMIMG tempImage;
};
extern MASKSCREEN MaskScreen;

// The entry of a "Mask" handle: one owned data buffer.
struct MASKENTRY {
  HandleEntryHeader header;
  void* data;
};
constexpr int kMaskMaxHandles = 512;

int Mask_Initialize();
int Mask_Terminate();
int Mask_DeleteScreen();
int Mask_FreeScreenBuffers();
int Mask_CreateScreen(int flag, int width, int height);
int Mask_RecreateScreen();
int Mask_SetUseScreen(int on);
int Mask_GetUseFlag();
int Mask_BeginDraw(int left, int top, int right, int bottom);
int Mask_EndDraw(int left, int top, int right, int bottom);
// Closes a masked draw left open for a deferred draw (the draw area, clear
// and present call it first).
void Mask_ClosePending();

}  // namespace DaDor
