/*
 * Fills graphs again after a device loss, through the program's callback or from the source each
 * graph's record holds. Graphics_RestoreFromSources takes the graph handles in index order, gets
 * an image for each from its file, memory copy or stored base image, and transfers it into the
 * graph. Decoded files and memory images stay in a Held until a different source is needed, so
 * graphs sharing a source need not load it again. The font hook runs last, whichever way was
 * chosen.
 */
#include "lib/graphics/graph_restore.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "lib/base/log.h"
#include "lib/base/memory.h"
#include "lib/base/system.h"
#include "lib/graphics/graph.h"
#include "lib/graphics/graph_load.h"
#include "lib/image/image_load.h"

namespace DaDor {

namespace {

int (*g_fontRestore)() = nullptr;

// Held images of the default restore: one pair per kind of source.
struct Held {
  bool valid = false;
  BASEIMAGE image;
  BASEIMAGE alpha;
  bool hasAlpha = false;
  std::u16string name;
  const void* memory = nullptr;
  const void* alphaMemory = nullptr;
  int flip = 0;
  int premultiply = 0;

  void Release() {
    if (!valid) return;
    BaseImage_Release(&image);
    if (hasAlpha) BaseImage_Release(&alpha);
    valid = false;
    hasAlpha = false;
  }
};

// Lets go of the old pair first, so after a failed load `held` is invalid and the next graph with
// the same source tries again.
bool LoadHeld(Held* held, const GRAPHRESTORESOURCE* s, bool fromFile) {
  held->Release();
  GraphLoadParam param;
  GraphLoadParam_Init(&param, 0);
  param.premultipliedAlpha = s->premultipliedAlpha;
  std::memset(&held->image, 0, sizeof(held->image));
  std::memset(&held->alpha, 0, sizeof(held->alpha));
  int r;
  if (fromFile) {
    r = BaseImage_LoadWithAlphaFile(&param, s->fileName, nullptr, 0, 0, nullptr, 0, 0, &held->image, &held->alpha,
                                    s->flip == 1 ? 1 : 0);
  } else {
    r = BaseImage_LoadWithAlphaFile(&param, nullptr, s->memory, s->memorySize, 1, s->alphaMemory, s->alphaMemorySize, 1,
                                    &held->image, s->alphaMemory ? &held->alpha : nullptr, s->flip == 1 ? 1 : 0);
  }
  if (r < 0) return false;
  held->valid = true;
  // A result of 0 counts as an alpha image loaded beside the main one, a positive result as none.
  held->hasAlpha = r == 0;
  held->name = fromFile ? s->fileName : u"";
  held->memory = s->memory;
  held->alphaMemory = s->alphaMemory;
  held->flip = s->flip;
  held->premultiply = s->premultipliedAlpha;
  return true;
}

}  // namespace

void Graphics_SetFontRestoreHook(int (*restore)()) { g_fontRestore = restore; }

int Graphics_RestoreAll() {
  // Async loading is off while the callback, the sources and the fonts run, and the earlier
  // setting is put back at the end.
  const int keep = System_IsAsyncLoadOn();
  System_SetAsyncLoadOn(0);
  if (int (*callback)() = Graphics_GetRestoreCallback()) {
    callback();
  } else if (Graphics_RestoresFromSources()) {
    Graphics_RestoreFromSources();
  }
  if (g_fontRestore) g_fontRestore();
  System_SetAsyncLoadOn(keep);
  return 0;
}

int Graphics_RestoreFromSources() {
  Log_AddTextWide(u"グラフィックを復帰します\n");
  if (!GraphicsLayer.started) return 0;
  // Graph handles in index order.
  std::vector<int> handles;
  // The lock covers only the gathering of handles; the loading below runs without it.
  Handle_LockType(kHandleTypeGraph, __FILE__, __LINE__);
  if (HandleListNode* head = Handle_GetListHead(kHandleTypeGraph))
    for (HandleListNode* n = head->next; n && n->handle != -1; n = n->next) handles.push_back(n->handle);
  Handle_UnlockType(kHandleTypeGraph);
  // Only the last image of each kind is held: sources in the order A, A, B load twice, but A, B, A
  // three times.
  std::sort(handles.begin(), handles.end(), [](int a, int b) { return Handle_IndexOf(a) < Handle_IndexOf(b); });

  const int useTrans = GraphLoad_GetNoTransColor() ? 0 : 1;
  Held file, mem;
  for (int h : handles) {
    // Passing 1 also gets graphs that are still loading; a handle that no longer has a record is
    // skipped.
    GRAPHRECORD* g = GraphHandle_GetRecord(h, 1);
    if (!g || !g->texSet || !g->restoreSource) continue;
    GRAPHRESTORESOURCE* s = g->restoreSource;
    BASEIMAGE* image = nullptr;
    BASEIMAGE* alpha = nullptr;
    if (s->fileName) {
      const bool same =
          file.valid && file.name == s->fileName && file.flip == s->flip && file.premultiply == s->premultipliedAlpha;
      if (!same && !LoadHeld(&file, s, true)) {
        std::u16string text = u"Image File Load Error : ";
        text += s->fileName;
        Log_AddTextWide(text.c_str());
        continue;
      }
      image = &file.image;
      alpha = file.hasAlpha ? &file.alpha : nullptr;
    } else if (s->memory) {
      // Memory sources are compared by address, which matches for graphs sharing one source
      // record.
      const bool same = mem.valid && mem.memory == s->memory && mem.alphaMemory == s->alphaMemory &&
                        mem.flip == s->flip && mem.premultiply == s->premultipliedAlpha;
      if (!same && !LoadHeld(&mem, s, false)) {
        Log_AddTextWide(u"メモリからの画像データのローができませんでした");
        continue;
      }
      image = &mem.image;
      alpha = mem.hasAlpha ? &mem.alpha : nullptr;
    } else if (s->image) {
      image = s->image;
      alpha = s->alphaImage;
    } else {
      continue;
    }
    GraphHandle_TransferImageFromOrigin(image, alpha, g->originX, g->originY, h, useTrans, 0);
  }
  // Held has no destructor, so both are released here. Images taken from s->image belong to their
  // source and are left alone.
  file.Release();
  mem.Release();
  Log_AddTextWide(u"グラフィックの復帰が完了しました\n");
  return 0;
}

}  // namespace DaDor
