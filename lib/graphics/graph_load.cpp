/*
 * Creates graphs and fills them from files, memory images, DIBs or base images, whole or cut into
 * cells, and copies image rectangles into existing graphs. A GraphLoadRequest is filled from the
 * current settings and submitted, which makes or checks the handles; it then runs at once or is
 * packed into a job for a worker. Running it reads the images, builds the graph, transfers the
 * dots, records a restore source and last releases the images, since the restore source may copy
 * them. Loading counts raised for a worker are lowered before a failed graph is deleted.
 */
#include "lib/graphics/graph_load.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "lib/base/archive.h"
#include "lib/base/async_load.h"
#include "lib/base/base.h"
#include "lib/base/charcode.h"
#include "lib/base/file.h"
#include "lib/base/file_path.h"
#include "lib/base/log.h"
#include "lib/base/memory.h"
#include "lib/base/system.h"
#include "lib/graphics/device_object_ledger.h"
#include "lib/graphics/graph.h"
#include "lib/image/color_format.h"
#include "lib/image/dib.h"
#include "lib/image/dxt.h"
#include "lib/image/image_save.h"

namespace DaDor {

namespace {

constexpr int kFullPathUnits = 2048;

// Start values of the settings. The transparent colour, the blend graph and the transfer option
// are kept elsewhere and laid over a copy by GraphCreateParam_InitFromSettings.
GraphCreateParam MakeSettings() {
  GraphCreateParam p = {};
  p.managed = 1;
  p.depthBuffer = 1;
  return p;
}

GraphCreateParam g_settings = MakeSettings();
// The inverse of the flag given to GraphLoad_SetTransferOption: 1 switches the transparent colour
// off.
int g_noTransColor = 0;
// Raised by GraphHandle_LoadFile for the length of its own call and put back afterwards.
int g_blendGraphSetting = 0;
// While this is null, data that no image reader takes is a load error.
GraphMovieOpenHook g_movieHook = nullptr;
// Handle of the built-in graph, -1 until GraphHandle_GetBuiltinImage has made it.
int g_builtinGraph = -1;

// The built-in graph: an 8 x 8, 32-bit, run-length encoded TGA whose 64 dots
// are opaque white; one run packet per row, then the TGA 2.0 footer.
constexpr uint8_t kBuiltinTga[84] = {
    // header: no id, no colour map, type 10 (RLE true colour), origin 0, 8 x 8,
    // 32 bits, top-left origin with 8 alpha bits
    0, 0, 10, 0, 0, 0, 0, 0, 0, 0, 0, 0, 8, 0, 8, 0, 32, 0x28,
    // 8 rows: a run of 8 dots of B G R A = FF FF FF FF
    0x87, 0xFF, 0xFF, 0xFF, 0xFF, 0x87, 0xFF, 0xFF, 0xFF, 0xFF, 0x87, 0xFF, 0xFF, 0xFF, 0xFF, 0x87, 0xFF, 0xFF, 0xFF,
    0xFF, 0x87, 0xFF, 0xFF, 0xFF, 0xFF, 0x87, 0xFF, 0xFF, 0xFF, 0xFF, 0x87, 0xFF, 0xFF, 0xFF, 0xFF, 0x87, 0xFF, 0xFF,
    0xFF, 0xFF,
    // footer: extension and developer offsets 0, signature
    0, 0, 0, 0, 0, 0, 0, 0, 'T', 'R', 'U', 'E', 'V', 'I', 'S', 'I', 'O', 'N', '-', 'X', 'F', 'I', 'L', 'E', '.', 0};
// 18 header bytes, 8 packets of 5 bytes and 26 footer bytes: 18 + 40 + 26 = 84.
static_assert(sizeof(kBuiltinTga) == 84);

int ClampGraphByte(int v) { return v < 0 ? 0 : v > 255 ? 255 : v; }

// Format codes 1 to 5 are stored in blocks of 4 x 4 dots, so their rectangles must lie on
// multiples of 4. A null image counts as not compressed.
bool IsBlockCompressed(const BASEIMAGE* image) {
  return image && image->format.formatCode >= 1 && image->format.formatCode <= 5;
}

// Rounds towards minus infinity. Integer division cuts towards zero, so negative values need their
// own branch: 5 gives 4, -1 gives -4 and -5 gives -8.
int RoundDown4(int v) { return v >= 0 ? v / 4 * 4 : -((-v + 3) / 4 * 4); }
// Rounds towards plus infinity: 5 gives 8, -5 gives -4 and -3 gives 0.
int RoundUp4(int v) { return v >= 0 ? (v + 3) / 4 * 4 : -(-v / 4 * 4); }

// A line naming a file, its path shown with the system's separators.
void LogWithPath(const char16_t* before, const char16_t* path, const char16_t* after) {
  std::u16string text = before;
  text += Log_ShownPath(path);
  text += after;
  Log_AddTextWide(text.c_str());
}

// The full path of a name for logs and restore sources.
std::u16string FullPath(const char16_t* name) {
  char16_t buffer[kFullPathUnits];
  // The buffer size is passed in bytes, 4096 here, not in units. A name that cannot be converted
  // is returned as it came, so callers still have something to show or open.
  if (File_ConvertFullPath(name, buffer, sizeof(buffer), nullptr) < 0) return name;
  return buffer;
}

// Tests for a file by opening it and closing it at once; a stream handle of 0 means it could not
// be opened.
bool StreamOpens(const char16_t* name) {
  const StreamFunctionTable* ops = File_GetStreamOps();
  if (!ops || !ops->Open) return false;
  const int s = ops->Open(name, 0, 1, 0);
  if (s == 0) return false;
  ops->Close(s);
  return true;
}

// A picture no reader took: named as a picture, or starting with a picture
// format's signature. Only data that is no picture may be a movie: the
// movie decoders would read a picture again at whatever size its header
// claims, without the readers' bounds.
bool IsPictureRequest(const GraphLoadRequest* req) {
  if (req->fileName && ImageLoad_IsPictureName(req->fileName)) return true;
  // Data shorter than this is no error: n tells the signature check how many of the bytes are
  // real.
  uint8_t head[12] = {};
  size_t n = 0;
  if (req->fileName) {
    const int s = FileStream_Open(req->fileName, 0, 1, 0);
    // A file that does not open is not called a picture.
    if (s == 0) return false;
    n = FileStream_Read(head, 1, sizeof head, s);
    FileStream_Close(s);
  } else if (req->memory) {
    n = std::min(req->memorySize, sizeof head);
    std::memcpy(head, req->memory, n);
  }
  return ImageLoad_HasPictureSignature(head, n);
}

// Images that one request loaded (or was given).
struct LoadedImages {
  BASEIMAGE image;
  BASEIMAGE alpha;
  // Points at the members above or at the caller's images. As it may point into this same object,
  // a filled LoadedImages must not be copied or moved.
  BASEIMAGE* imagePtr = nullptr;
  BASEIMAGE* alphaPtr = nullptr;
  bool owned = false;    // released by us
  bool flipped = false;  // caller's images mirrored, to be mirrored back
};

// Keeps what BaseImage_LoadWithAlphaFile answered `r` for: below 0 nothing
// was loaded, 0 an image with its alpha image, above 0 the image alone.
// 0 / -1.
int KeepLoaded(LoadedImages* out, int r) {
  if (r < 0) return -1;
  out->owned = true;
  out->imagePtr = &out->image;
  out->alphaPtr = r == 0 ? &out->alpha : nullptr;
  return 0;
}

// A request built on `templ` for the graph `handle` (reused) or a new one,
// with every image source cleared for the caller to set.
GraphLoadRequest RequestFromTemplate(const GraphLoadRequest& templ, int reuse, int handle, int flip) {
  GraphLoadRequest req = templ;
  req.reuse = reuse;
  // A new graph has no handle yet; GraphHandle_SubmitLoadRequest fills it in.
  req.graph = reuse ? handle : -1;
  req.baseGraph = -1;
  req.fileName = nullptr;
  // Clearing the pointers is enough: LoadImages reads the sizes and DIB bits that were copied
  // along only behind a pointer that is not null.
  req.memory = req.alphaMemory = nullptr;
  req.dibInfo = req.alphaDibInfo = nullptr;
  req.image = req.alphaImage = nullptr;
  req.flip = flip;
  return req;
}

// The grid of a divided load: `count` cells of cellWidth x cellHeight, row
// by row over `columns`, into `handles`.
// A load request under the current settings, reading the file `name`.
GraphLoadRequest FileRequest(const char16_t* name, int flip) {
  GraphLoadRequest req;
  GraphLoadRequest_FillFromSettings(&req);
  // Only the pointer is kept, so the name must last until the submitting call returns; a queued
  // load packs its own copy.
  req.fileName = name;
  req.flip = flip;
  return req;
}

// A load request under the current settings, reading a file image in memory
// (and its alpha file's image, where given).
GraphLoadRequest MemoryRequest(const void* memory, size_t size, const void* alphaMemory, size_t alphaSize, int flip) {
  GraphLoadRequest req;
  GraphLoadRequest_FillFromSettings(&req);
  // A queued load carries this pointer, not the bytes, so the memory must stay readable until the
  // worker has run the job.
  req.memory = memory;
  req.memorySize = size;
  req.alphaMemory = alphaMemory;
  req.alphaMemorySize = alphaSize;
  req.flip = flip;
  return req;
}

// Takes the request by value, so the handle written into it stays local. Answers the handle of a
// new graph, 0 for a reused one, or -1.
int SubmitLoad(GraphLoadRequest req) { return GraphHandle_SubmitLoadRequest(&req, System_IsAsyncLoadOn(), 0); }

void SetCellGrid(GraphLoadRequest* req, int count, int columns, int rows, int cellWidth, int cellHeight, int* handles) {
  req->cellCount = count, req->columns = columns, req->rows = rows;
  // Whole and fractional cell sizes are set together, as GraphHandle_SubmitDividedRequest refuses
  // a grid in which either is not positive.
  req->cellWidth = cellWidth, req->cellWidthF = static_cast<float>(cellWidth);
  req->cellHeight = cellHeight, req->cellHeightF = static_cast<float>(cellHeight);
  req->handles = handles;
}

// Step 1 of a load: the first source present. 0 / -1.
int LoadImages(GraphLoadRequest* req, LoadedImages* out) {
  // Zeroed first, so a source that leaves a record unfilled never exposes stale pointers.
  std::memset(&out->image, 0, sizeof(out->image));
  std::memset(&out->alpha, 0, sizeof(out->alpha));
  // Only the value 1 mirrors; other flip values load the picture as it is.
  const int mirror = req->flip == 1 ? 1 : 0;
  // A picture read for a new software graph is laid out for it to take over.
  req->loadParam.forGraph32 = !req->reuse && GraphHandle_TakesFourByteDots(&req->create) ? 1 : 0;
  // Sources are tried in the order file, memory, DIB, caller's images. SetSourceFromRequest tests
  // file and memory in the same order, so the restore source is the one that was loaded.
  if (req->fileName) {
    // A null alpha output tells the reader not to deliver an alpha image, even where an alpha file
    // exists.
    BASEIMAGE* alphaOut = req->create.noAlphaFile ? nullptr : &out->alpha;
    const int r = BaseImage_LoadWithAlphaFile(&req->loadParam, req->fileName, nullptr, 0, 0, nullptr, 0, 0, &out->image,
                                              alphaOut, mirror);
    return KeepLoaded(out, r);
  }
  if (req->memory) {
    BASEIMAGE* alphaOut = req->alphaMemory ? &out->alpha : nullptr;
    const int r = BaseImage_LoadWithAlphaFile(&req->loadParam, nullptr, req->memory, req->memorySize, 1,
                                              req->alphaMemory, req->alphaMemorySize, 1, &out->image, alphaOut, mirror);
    return KeepLoaded(out, r);
  }
  if (req->dibInfo) {
    if (BaseImage_CreateFromDib(req->dibInfo, req->dibBits, &out->image, 1) < 0) return -1;
    out->owned = true;
    out->imagePtr = &out->image;
    if (req->alphaDibInfo) {
      if (BaseImage_CreateFromDib(req->alphaDibInfo, req->alphaDibBits, &out->alpha, 1) < 0) {
        // Released here because callers skip ReleaseImages after a failed LoadImages.
        BaseImage_Release(&out->image);
        out->imagePtr = nullptr;
        return -1;
      }
      out->alphaPtr = &out->alpha;
    }
    // The file and memory readers mirror while reading; a DIB is mirrored here, after it has been
    // converted.
    if (mirror) {
      BaseImage_FlipHorizontal(out->imagePtr);
      if (out->alphaPtr) BaseImage_FlipHorizontal(out->alphaPtr);
    }
    return 0;
  }
  if (req->image) {
    // These stay the caller's property. A mirrored load flips them in place and notes it in
    // flipped, so that ReleaseImages can flip them back.
    out->imagePtr = req->image;
    out->alphaPtr = req->alphaImage;
    if (mirror) {
      BaseImage_FlipHorizontal(out->imagePtr);
      if (out->alphaPtr) BaseImage_FlipHorizontal(out->alphaPtr);
      out->flipped = true;
    }
    return 0;
  }
  return -1;
}

// Whether a new graph may take over the dots of the images a request
// loaded: only a load's own images read from a file or a memory image, whose
// restore source is that file or memory (the restore source of other
// images is a copy of them, made after the graph).
int MayGiveDots(const GraphLoadRequest* req, const LoadedImages& images) {
  return images.owned && (req->fileName || req->memory) ? 1 : 0;
}

// Frees images the load made itself. Borrowed ones are not freed, but a second mirroring undoes
// the first. Where a graph took the dots over, GraphHandle_BuildFromImage has already cleared the
// data pointer, so the release does not reach them.
void ReleaseImages(LoadedImages* images) {
  if (images->owned) {
    if (images->imagePtr) BaseImage_Release(images->imagePtr);
    if (images->alphaPtr) BaseImage_Release(images->alphaPtr);
  } else if (images->flipped) {
    BaseImage_FlipHorizontal(images->imagePtr);
    if (images->alphaPtr) BaseImage_FlipHorizontal(images->alphaPtr);
  }
  images->imagePtr = images->alphaPtr = nullptr;
}

// The restore source of a request that loaded (file, memory, or copies of
// the images it was given or made from a DIB).
int SetSourceFromRequest(int graph, GraphLoadRequest* req, LoadedImages* images, int onWorker) {
  const int premultiply = req->loadParam.premultipliedAlpha;
  if (req->fileName) {
    // The flip is recorded with the name, because a restore reads the unmirrored file again.
    return GraphHandle_SetRestoreSource(graph, req->fileName, nullptr, nullptr, nullptr, nullptr, 0, nullptr, 0,
                                        nullptr, nullptr, req->flip, premultiply, -1, onWorker);
  }
  if (req->memory) {
    return GraphHandle_SetRestoreSource(graph, nullptr, nullptr, nullptr, nullptr, req->memory, req->memorySize,
                                        req->alphaMemory, req->alphaMemory ? req->alphaMemorySize : 0, nullptr, nullptr,
                                        req->flip, premultiply, -1, onWorker);
  }
  // The copies hold the images as written (already mirrored): no flip.
  return GraphHandle_SetRestoreSource(graph, nullptr, nullptr, nullptr, nullptr, nullptr, 0, nullptr, 0,
                                      images->imagePtr, images->alphaPtr, 0, premultiply, -1, onWorker);
}

// Copies a rectangle into the memory image of a software graph, cutting it to the destination
// area. The caller has already cut it to the image. A rectangle wholly outside the area is a
// success with nothing written.
int ClipAndCopySoft(GRAPHRECORD* g, const GraphRect& rect, int destX, int destY, BASEIMAGE* image, BASEIMAGE* alpha,
                    int useTrans, int wholeSet) {
  GRAPHTEXSET* set = g->texSet;
  int left = rect.left, top = rect.top;
  int w = rect.right - rect.left, h = rect.bottom - rect.top;
  int dx = destX, dy = destY;
  // The destination area: the set, or the graph's rectangle of it.
  const int areaW = wholeSet ? set->width : g->width;
  const int areaH = wholeSet ? set->height : g->height;
  // A start left of the area skips that many source dots: destX -5 with left 0 and width 20
  // becomes left 5, width 15, start 0.
  if (dx < 0) left -= dx, w += dx, dx = 0;
  if (dy < 0) top -= dy, h += dy, dy = 0;
  w = std::min(w, areaW - dx);
  h = std::min(h, areaH - dy);
  if (w < 1 || h < 1) return 0;
  // The graph's place in the set is added after clipping, so a graph that is part of a larger set
  // cannot write over its neighbours.
  if (!wholeSet) dx += g->x, dy += g->y;
  // A failed copy counts as an error only if the set's memory image is not valid.
  if (MemImg_CopyFromBaseImage(image, alpha, &set->image, left, top, w, h, dx, dy, useTrans) < 0 &&
      !MemImg_IsValid(&set->image))
    return -1;
  // A picture's clear parts (a click area, a clear band) hold no memory until
  // they are touched again.
  MemImg_DiscardClearRows(&set->image, dy, h);
  // A palette picture in a palette set also needs the index of its transparent colour, which is
  // looked up in the picture's own palette.
  if (set->format.palette && ColorFormat_IsPalette(&image->format) && set->image.base) {
    int r = 0, gg = 0, b = 0;  // an 8-bit screen has no transparent colour
    GraphCreate_ReadTransColor(&r, &gg, &b);
    const uint32_t want = static_cast<uint32_t>(r) << 16 | static_cast<uint32_t>(gg) << 8 | static_cast<uint32_t>(b);
    // Index 0 is used when no palette entry matches.
    int found = 0;
    for (int i = 0; i < 256; ++i) {
      const ColorPaletteEntry& e = image->format.palette[i];
      const uint32_t c = static_cast<uint32_t>(e.red) << 16 | static_cast<uint32_t>(e.green) << 8 | e.blue;
      // Colour type 1 compares all 24 bits. Other types compare the colours as reduced to 5, 6 and
      // 5 bits, so with 255, 0, 255 wanted an entry of 248, 3, 250 matches too.
      const bool same = set->image.base->colorType == 1
                            ? c == want
                            : ((e.red >> 3) << 11 | (e.green >> 2) << 5 | (e.blue >> 3)) ==
                                  static_cast<int>((r >> 3) << 11 | (gg >> 2) << 5 | (b >> 3));
      if (same) {
        // The lowest index wins when a colour occurs more than once.
        found = i;
        break;
      }
    }
    set->image.base->transColor = static_cast<uint32_t>(found);
  }
  return 0;
}

// ---------------------------------------------------------------- queued loads

// What a queued load carries: the request (read from the settings by the
// submitting call), the file name as a full path, the records of the
// caller's base images (their dots stay the caller's until the job has run)
// and, for a divided load, the cells' handles.
struct QueuedLoad {
  GraphLoadRequest req{};
  // req.fileName points into this string after UnpackLoad, as the image and handle pointers point
  // into the members below, so a filled QueuedLoad must stay where it is.
  std::u16string name;
  BASEIMAGE image{}, alpha{};
  std::vector<int> handles;
};

// Writes request, name, image, alpha image and handles in the order UnpackLoad reads them; a
// change to one needs the same change in the other. The cell count is checked against the block
// limit before it is multiplied into bytes, so that product cannot overflow. Memory and DIB
// pointers travel inside the request as they are.
bool PackLoad(void* buffer, int* at, const GraphLoadRequest& req, const std::u16string& name) {
  const int cells = req.handles ? req.cellCount : 0;
  return ASyncLoad_PackBlock(buffer, at, &req, sizeof req) == 0 &&
         ASyncLoad_PackString(buffer, at, req.fileName ? name.c_str() : nullptr) == 0 &&
         ASyncLoad_PackBlock(buffer, at, req.image, req.image ? static_cast<int>(sizeof(BASEIMAGE)) : 0) == 0 &&
         ASyncLoad_PackBlock(buffer, at, req.alphaImage, req.alphaImage ? static_cast<int>(sizeof(BASEIMAGE)) : 0) ==
             0 &&
         cells <= kASyncMaxBlockBytes / static_cast<int>(sizeof(int)) &&
         ASyncLoad_PackBlock(buffer, at, req.handles, cells * static_cast<int>(sizeof(int))) == 0;
}

// The job's load, its pointers set to the job's own copies.
void UnpackLoad(ASyncLoadJob* job, QueuedLoad* q) {
  int at = 0, size = 0;
  const void* block = ASyncLoad_UnpackBlock(job->param(), &at, &size);
  // A block is copied only if its size is the expected one, so a mismatch leaves the zeroed
  // default in place.
  if (size == static_cast<int>(sizeof q->req)) std::memcpy(&q->req, block, sizeof q->req);
  const int named = ASyncLoad_UnpackString(job->param(), &at, &q->name);
  // The packed request still holds the submitter's pointers, which may be dead by now. Name,
  // images and handles are each redirected to the job's copies, or to null where nothing was
  // packed.
  q->req.fileName = named ? q->name.c_str() : nullptr;
  block = ASyncLoad_UnpackBlock(job->param(), &at, &size);
  if (size == static_cast<int>(sizeof q->image)) std::memcpy(&q->image, block, sizeof q->image);
  q->req.image = size ? &q->image : nullptr;
  block = ASyncLoad_UnpackBlock(job->param(), &at, &size);
  if (size == static_cast<int>(sizeof q->alpha)) std::memcpy(&q->alpha, block, sizeof q->alpha);
  q->req.alphaImage = size ? &q->alpha : nullptr;
  block = ASyncLoad_UnpackBlock(job->param(), &at, &size);
  q->handles.resize(static_cast<size_t>(size) / sizeof(int));
  if (size) std::memcpy(q->handles.data(), block, q->handles.size() * sizeof(int));
  // The worker therefore reads the handles from its own list and never touches the caller's array.
  q->req.handles = q->handles.empty() ? nullptr : q->handles.data();
}

// Queues a job of `step` whose parameters `pack` writes (measuring first
// with a null buffer). The loading counts of `handles` are raised before
// the job is queued (a worker may run it at once) and lowered again when it
// cannot be. 0 / -1.
template <class Pack>
int QueueGraphJob(ASyncProcessFunction step, const Pack& pack, const std::vector<int>& handles) {
  int bytes = 0;
  // With a null buffer pack only adds up the bytes. It must produce the same amount when it
  // writes, since the job is allocated to exactly this size.
  if (!pack(nullptr, &bytes)) return -1;
  ASyncLoadJob* job = ASyncLoad_AllocJob(bytes);
  if (!job) return -1;
  job->process = step;
  int at = 0;
  pack(job->param(), &at);
  for (int h : handles) Handle_IncAsyncLoadCount(h, -1);
  if (ASyncLoad_AddJob(job) == 0) return 0;
  // The job was not taken, so it is still ours to free.
  ASyncLoad_FreeJob(job);
  for (int h : handles) Handle_DecAsyncLoadCount(h);
  return -1;
}

// The end of a job's work on its graphs: their loading counts lowered and,
// where `drop` says, the graphs deleted. Both happen in one step on the
// main thread: the deletion releases device objects, and no one there ever
// finds a graph that failed usable in between.
void FinishQueued(const std::vector<int>& handles, const std::vector<int>& drop) {
  // Without a deletion nothing here needs the main thread.
  if (drop.empty()) {
    for (int h : handles) Handle_DecAsyncLoadCount(h);
    return;
  }
  // The lambda refers to both lists by reference, so it has to have run before this function
  // returns.
  Device_RunOnMainThread(1, [&] {
    for (int h : handles) Handle_DecAsyncLoadCount(h);
    for (int h : drop) Handle_Delete(h);
    return 0;
  });
}

int RunQueuedCreate(ASyncLoadJob* job) {
  int at = 0, size = 0;
  GraphCreateParam p{};
  const void* block = ASyncLoad_UnpackBlock(job->param(), &at, &size);
  if (size == static_cast<int>(sizeof p)) std::memcpy(&p, block, sizeof p);
  int v[5];
  // Handle, width, height, palette and palette bits, in the order GraphHandle_CreateFromParam
  // packs them.
  for (int& x : v) x = ASyncLoad_UnpackInt(job->param(), &at);
  const int h = v[0];
  const int r = GraphHandle_SetupTextureSet(&p, h, v[1], v[2], p.alphaChannel, v[3], v[4], 0, -1, 1);
  // The caller already holds this handle. A failed setup shows up as the handle being deleted, not
  // as an error code.
  FinishQueued({h}, r < 0 ? std::vector<int>{h} : std::vector<int>{});
  return 0;
}

int RunQueuedLoad(ASyncLoadJob* job) {
  QueuedLoad q;
  UnpackLoad(job, &q);
  const int r = GraphHandle_RunLoadRequest(&q.req, 1);
  // A new graph that failed to load is deleted; a reused one stays, as it belonged to the caller
  // before the load.
  FinishQueued({q.req.graph}, r < 0 && !q.req.reuse ? std::vector<int>{q.req.graph} : std::vector<int>{});
  return 0;
}

int RunDividedLoad(GraphLoadRequest* req, int onWorker);

int RunQueuedDivided(ASyncLoadJob* job) {
  QueuedLoad q;
  UnpackLoad(job, &q);
  // The worker flag 1 selects the record lookups and transfers meant for a worker thread.
  const int r = q.req.handles ? RunDividedLoad(&q.req, 1) : -1;
  std::vector<int> all = q.handles;
  std::vector<int> drop;
  if (!q.req.reuse) {
    // The submitting call raised the count of the base graph as well, so it is lowered with those
    // of the cells.
    all.push_back(q.req.baseGraph);
    // The cells keep the texture set alive.
    drop.push_back(q.req.baseGraph);
    // After a failure the new cells go too, and the caller's handles turn invalid.
    if (r < 0) drop.insert(drop.end(), q.handles.begin(), q.handles.end());
  }
  FinishQueued(all, drop);
  return 0;
}

}  // namespace

// ---------------------------------------------------------------- settings

int GraphLoad_SetTransferOption(int flag) {
  // Stored inverted: a non-zero flag keeps the transparent colour in use.
  g_noTransColor = flag ? 0 : 1;
  return 0;
}

int GraphLoad_GetNoTransColor() { return g_noTransColor; }

int GraphCreate_SetAlphaTest(int on) {
  g_settings.alphaTest = on ? 1 : 0;
  return 0;
}

// Fixed start values that do not depend on g_settings; only the transfer option is taken from the
// current state. Graphs that must not vary with the user's settings start from here.
int GraphCreateParam_Init(GraphCreateParam* p, int colorBits, int alphaChannel, int alphaTest) {
  std::memset(p, 0, sizeof(*p));
  p->transColor = 0xFF00FF;
  p->colorBitDepth = colorBits;
  p->alphaTest = alphaTest;
  p->alphaChannel = alphaChannel;
  p->managed = 1;
  p->mipCount = 1;
  p->noAlphaFile = 1;
  p->noTransColor = g_noTransColor;
  return 0;
}

int GraphCreateParam_InitFromSettings(GraphCreateParam* p) {
  *p = g_settings;
  // These three are laid over the copy because they are not kept in g_settings.
  p->transColor = GraphCreate_TransColorRgb();
  p->blendGraph = g_blendGraphSetting;
  p->noTransColor = g_noTransColor;
  return 0;
}

int GraphCreateParam_InitRenderTarget(GraphCreateParam* p, int colorBits, int alpha) {
  GraphCreateParam_Init(p, colorBits, alpha, 0);
  // Overrides the managed flag that GraphCreateParam_Init has just set, so the order of the two
  // matters.
  p->managed = 0;
  p->drawTarget = 1;
  p->drawTargetAlpha = alpha;
  return 0;
}

int GraphLoadRequest_FillFromSettings(GraphLoadRequest* req) {
  // Clearing the whole record leaves no image source set, so the caller sets just the one it
  // wants. The handles become -1, for none, since zero would not say that.
  std::memset(req, 0, sizeof(*req));
  GraphLoadParam_Init(&req->loadParam, 0);
  GraphCreateParam_InitFromSettings(&req->create);
  req->graph = -1;
  req->baseGraph = -1;
  return 0;
}

void GraphHandle_SetMovieOpenHook(GraphMovieOpenHook hook) { g_movieHook = hook; }

// ---------------------------------------------------------------- creation

int GraphHandle_CreateFromParam(const GraphCreateParam* param, int width, int height, int palette, int paletteBits,
                                int async, int onWorker) {
  if (!GraphicsLayer.started || !param) return -1;
  // A handle added on a worker is handed over as loading; the matching lowering follows once the
  // graph is set up.
  const int h = Handle_Add(kHandleTypeGraph, onWorker ? 1 : 0, -1);
  if (h < 0) return -1;
  // On a worker the async flag is ignored and the graph is made at once, so a job never queues
  // another one here.
  if (async && !onWorker) {
    // Made by a worker; the graph counts as loading until it is.
    const int values[5] = {h, width, height, palette, paletteBits};
    // The parameters come first and then the five values, the order in which RunQueuedCreate
    // unpacks them.
    const auto pack = [&](void* buffer, int* at) {
      bool ok = ASyncLoad_PackBlock(buffer, at, param, sizeof *param) == 0;
      for (int v : values) ok = ok && ASyncLoad_PackInt(buffer, at, v) == 0;
      return ok;
    };
    // The handle is returned before the graph has a texture set; its loading count marks it as
    // unfinished.
    if (QueueGraphJob(RunQueuedCreate, pack, {h}) == 0) return h;
    Handle_Delete(h);
    return -1;
  }
  const int r =
      GraphHandle_SetupTextureSet(param, h, width, height, param->alphaChannel, palette, paletteBits, 0, -1, onWorker);
  if (onWorker) Handle_DecAsyncLoadCount(h);
  if (r < 0) {
    Handle_Delete(h);
    return -1;
  }
  return h;
}

int GraphHandle_CreateBlank(int width, int height) {
  GraphCreateParam p;
  GraphCreateParam_InitFromSettings(&p);
  return GraphHandle_CreateFromParam(&p, width, height, 0, 0, System_IsAsyncLoadOn(), 0);
}

int GraphHandle_CreateRenderTarget(int width, int height, int alpha) {
  // A draw target with alpha exists only with hardware drawing.
  if (alpha && !Graphics_IsHardware()) return -1;
  GraphCreateParam p;
  GraphCreateParam_InitFromSettings(&p);
  p.drawTarget = 1;
  p.drawTargetAlpha = alpha ? 1 : 0;
  return GraphHandle_CreateFromParam(&p, width, height, 0, 0, System_IsAsyncLoadOn(), 0);
}

// Starts from a zeroed record instead of the settings, so what the user has set does not change a
// work target. It is made at once, even while asynchronous loading is on, so the caller can use it
// straight away.
int GraphHandle_CreateWorkTarget(int width, int height, int floatChannels) {
  GraphCreateParam p{};
  p.transColor = 0xFF00FF;
  p.colorBitDepth = 32;
  p.alphaChannel = 1;
  p.drawTarget = 1;
  p.drawTargetAlpha = 1;
  p.drawTargetFloat = floatChannels ? 1 : 0;
  p.noAlphaFile = 1;
  return GraphHandle_CreateFromParam(&p, width, height, 0, 0, 0, 0);
}

// ---------------------------------------------------------------- names

char16_t* GraphName_ToWide(const char* name, char16_t* buffer, int bufferUnits) {
  if (!name) return nullptr;
  const int cp = StrWrap_CurrentCodePage();
  // Measures the converted name in bytes; 1200 is the code page number of UTF-16.
  const int need = CharCode_ConvertString(name, cp, nullptr, INT_MAX, 1200);
  if (need <= 0) return nullptr;
  // Leaves 16 units of the caller's buffer spare: with 512 units, names of up to 992 bytes go
  // there and longer ones are allocated.
  if (need <= (bufferUnits - 16) * 2 && buffer) {
    CharCode_ConvertString(name, cp, buffer, bufferUnits * 2, 1200);
    return buffer;
  }
  const int bytes = need + 32;
  char16_t* p = static_cast<char16_t*>(Memory_Alloc(bytes, kGraphicsMemoryTag, __LINE__));
  if (!p) return nullptr;
  CharCode_ConvertString(name, cp, p, bytes, 1200);
  return p;
}

// Tells an allocated name from one in the caller's buffer by its address, so it must get the same
// buffer that GraphName_ToWide was given.
void GraphName_Free(char16_t* name, const char16_t* buffer) {
  if (name && name != buffer) Memory_Free(name);
}

// ---------------------------------------------------------------- loading

int GraphHandle_LoadFileW(const char16_t* name, int flip) { return SubmitLoad(FileRequest(name, flip)); }

int GraphHandle_LoadFileEx(const char* name, int ignored, int flip, int ignoredValue) {
  (void)ignored, (void)ignoredValue;
  char16_t buffer[512];
  char16_t* wide = GraphName_ToWide(name, buffer, 512);
  if (!wide) return -1;
  const int h = GraphHandle_LoadFileW(wide, flip);
  // May be freed even when the load was queued, because the job has its own copy of the name.
  GraphName_Free(wide, buffer);
  return h;
}

int GraphHandle_LoadFileOpt(const char* name, int flag) { return GraphHandle_LoadFileEx(name, !flag, 0, 0); }

int GraphHandle_LoadFile(const char* name) {
  const int keep = g_blendGraphSetting;
  // The request copies this setting when it is filled, so putting it back right after the call
  // does not disturb a queued load.
  g_blendGraphSetting = 1;
  const int h = GraphHandle_LoadFileEx(name, 0, 0, 0);
  g_blendGraphSetting = keep;
  return h;
}

// Answers 0, not the handle, on success. The new picture must have exactly the size of the graph,
// as GraphHandle_BuildFromImage refuses any other.
int GraphHandle_ReloadFileW(const char16_t* name, int graph, int flip) {
  GraphLoadRequest req = FileRequest(name, flip);
  req.reuse = 1;
  req.graph = graph;
  return SubmitLoad(req);
}

int GraphHandle_CreateFromBaseImage(BASEIMAGE* image, BASEIMAGE* alphaImage, int ignored, int onWorker) {
  if (!GraphicsLayer.started || !image) return -1;
  GraphCreateParam p;
  GraphCreateParam_InitFromSettings(&p);
  const int h = Handle_Add(kHandleTypeGraph, onWorker ? 1 : 0, -1);
  if (h < 0) return -1;
  // The dots are not given away, so the image stays the caller's. No restore source is set on this
  // path.
  const int r = GraphHandle_BuildFromImage(&p, 0, h, image, alphaImage, ignored, 0, onWorker);
  if (onWorker) Handle_DecAsyncLoadCount(h);
  if (r < 0) {
    Handle_Delete(h);
    return -1;
  }
  return h;
}

int GraphHandle_LoadFromTemplate(GraphLoadRequest* templ, int reuse, int handle, BASEIMAGE* image,
                                 BASEIMAGE* alphaImage, int ignored, int flip, int async, int onWorker) {
  (void)ignored;
  if (!templ) return -1;
  // Works on a copy, so the template keeps its own sources and can be used again.
  GraphLoadRequest req = RequestFromTemplate(*templ, reuse, handle, flip);
  req.image = image;
  req.alphaImage = alphaImage;
  return GraphHandle_SubmitLoadRequest(&req, async, onWorker);
}

int GraphHandle_LoadFromMemory(const void* memory, size_t size, const void* alphaMemory, size_t alphaSize, int flip) {
  return SubmitLoad(MemoryRequest(memory, size, alphaMemory, alphaSize, flip));
}

int GraphHandle_LoadFromDib(const DibBitmapInfo* info, const void* bits, const DibBitmapInfo* alphaInfo,
                            const void* alphaBits) {
  GraphLoadRequest req;
  GraphLoadRequest_FillFromSettings(&req);
  // As with memory images, a queued load carries just these pointers, and the DIB must last until
  // the job has run.
  req.dibInfo = info;
  req.dibBits = bits;
  req.alphaDibInfo = alphaInfo;
  req.alphaDibBits = alphaBits;
  return SubmitLoad(req);
}

// Gives a request its handle, then runs it or queues it. Answers the new handle, 0 for a reused
// graph, or -1. In the queued case success means only that the job was accepted; a later failure
// to load deletes a new graph.
int GraphHandle_SubmitLoadRequest(GraphLoadRequest* req, int async, int onWorker) {
  if (!GraphicsLayer.started || !req) return -1;
  if (req->reuse) {
    if (!GraphHandle_GetRecord(req->graph, onWorker)) return -1;
    // Raised so that the lowering after the run is balanced, as it is for a handle newly added on
    // a worker.
    if (onWorker) Handle_IncAsyncLoadCount(req->graph, -1);
  } else {
    req->graph = Handle_Add(kHandleTypeGraph, onWorker ? 1 : 0, -1);
    if (req->graph < 0) return -1;
  }
  if (async && !onWorker) {
    // Loaded by a worker; the graph counts as loading until it is.
    const std::u16string name = req->fileName ? FullPath(req->fileName) : std::u16string();
    const auto pack = [&](void* buffer, int* at) { return PackLoad(buffer, at, *req, name); };
    if (QueueGraphJob(RunQueuedLoad, pack, {req->graph}) == 0) return req->reuse ? 0 : req->graph;
    if (!req->reuse) {
      Handle_Delete(req->graph);
      req->graph = -1;
    }
    return -1;
  }
  const int r = GraphHandle_RunLoadRequest(req, onWorker);
  // Lowered before a failed graph is deleted.
  if (onWorker) Handle_DecAsyncLoadCount(req->graph);
  if (r < 0) {
    if (!req->reuse) {
      Handle_Delete(req->graph);
      req->graph = -1;
    }
    return -1;
  }
  return req->reuse ? 0 : req->graph;
}

// Loads a request into a graph whose handle exists already. When no image reader takes the data, a
// new graph gets a second chance as a movie, after missing files and refused pictures have been
// sorted out and logged.
int GraphHandle_RunLoadRequest(GraphLoadRequest* req, int onWorker) {
  LoadedImages images;
  if (LoadImages(req, &images) == 0) {
    const int r = GraphHandle_BuildFromImage(&req->create, req->reuse, req->graph, images.imagePtr, images.alphaPtr, 0,
                                             MayGiveDots(req, images), onWorker);
    // Set only after a successful build, and before the images are released, because for DIBs and
    // base images it copies them.
    if (r == 0) SetSourceFromRequest(req->graph, req, &images, onWorker);
    ReleaseImages(&images);
    return r;
  }
  // A reused graph is never turned into a movie, and DIBs or base images have no data a movie
  // decoder could take.
  if (req->reuse) return -1;
  if (!req->fileName && !req->memory) return -1;
  // Tested only now, after the load has failed, to choose the message between a missing file and a
  // damaged archive.
  if (req->fileName && !StreamOpens(req->fileName)) {
    // Behind a damaged archive the file is not missing: the archive is
    // named as damaged.
    const std::u16string damaged = Archive_DamagedNote(req->fileName);
    if (damaged.empty())
      LogWithPath(u"画像ファイル ", FullPath(req->fileName).c_str(), u" がありません");
    else
      LogWithPath(u"Image File Load Error : ", FullPath(req->fileName).c_str(), damaged.c_str());
    return -1;
  }
  if (IsPictureRequest(req)) {
    std::u16string why = u" (";
    // Goes through unsigned char so that a byte above 0x7F is not sign-extended into a wrong unit.
    for (const char* c = ImageLoad_LastRefusal(); *c; ++c) why += static_cast<char16_t>(static_cast<unsigned char>(*c));
    why += u")\n";
    LogWithPath(u"Image File Load Error : ", req->fileName ? FullPath(req->fileName).c_str() : u"(memory)",
                why.c_str());
    return -1;
  }
  // Data no image reader takes may be a movie.
  if (!g_movieHook || g_movieHook(req, req->graph, req->fileName, req->memory, req->memorySize, onWorker) < 0) {
    // Logged here only when there is no hook to try.
    if (!g_movieHook) LogWithPath(u"Image File Load Error : ", req->fileName ? req->fileName : u"", u" \n");
    return -1;
  }
  // Starts the movie's graph as transparent black.
  GraphHandle_Fill(req->graph, 0, 0, 0, 0, onWorker);
  return 0;
}

// Puts an image into a graph: a reused one is overwritten, a new one first gets a texture set that
// suits the image. With giveDots a new graph may take over the image's memory, and image->data is
// then null on return, even after a failed transfer.
int GraphHandle_BuildFromImage(GraphCreateParam* param, int reuse, int graph, BASEIMAGE* image, BASEIMAGE* alphaImage,
                               int ignored, int giveDots, int onWorker) {
  if (!image) return -1;
  ColorFormat_UpdateUnusedMask(&image->format);
  if (alphaImage) ColorFormat_UpdateUnusedMask(&alphaImage->format);
  const int useTrans = param->noTransColor ? 0 : 1;
  if (reuse) {
    GRAPHRECORD* g = GraphHandle_GetRecord(graph, onWorker);
    // A reused graph keeps its texture set, so the picture has to match its size exactly, and an
    // alpha image has to match the picture.
    if (!g || g->width != image->width || g->height != image->height) return -1;
    if (alphaImage && (alphaImage->width != image->width || alphaImage->height != image->height)) return -1;
    return GraphHandle_TransferImageFromOrigin(image, alphaImage, 0, 0, graph, useTrans, onWorker) < 0 ? -1 : 0;
  }
  int r = GraphHandle_CreateForImage(param, graph, image, alphaImage, ignored, giveDots, onWorker);
  if (r == 0) r = GraphHandle_TransferImageFromOrigin(image, alphaImage, 0, 0, graph, useTrans, onWorker) < 0 ? -1 : 0;
  // Dots the graph took are converted in place and are the graph's now,
  // whatever became of the transfer.
  if (giveDots && GraphHandle_TakesDots(graph, image, onWorker)) image->data = nullptr;
  return r;
}

int GraphHandle_CreateForImage(const GraphCreateParam* param, int graph, const BASEIMAGE* image,
                               const BASEIMAGE* alphaImage, int ignored, int giveDots, int onWorker) {
  (void)ignored;
  if (!GraphicsLayer.started || !image) return -1;
  if (alphaImage && (alphaImage->width != image->width || alphaImage->height != image->height)) return -1;
  // The image's properties are entered into a copy, leaving the caller's parameters usable for the
  // next graph.
  GraphCreateParam p = *param;
  p.cubeMap = image->cubeFaceCount == 6 ? 1 : 0;
  const ColorFormat& f = image->format;
  int palette = 0;
  // The palette is kept only for 8-bit pictures without an alpha image, where the parameters allow
  // it. In software mode a palette with alpha of its own is not kept either.
  if (f.bytesPerDot == 1 && ColorFormat_IsPalette(&f) && (Graphics_IsHardware() || f.alphaWidth == 0) && !alphaImage &&
      !p.noPalette)
    palette = 1;
  // An image that states its channel layout overrides the parameters; draw targets hold the same
  // facts in separate fields.
  if (f.channelCount && f.channelBits) {
    p.channelBits = f.channelBits;
    if (p.drawTarget) {
      p.drawTargetFloat = f.floatFlag;
      p.drawTargetChannelCount = f.channelCount;
    } else {
      p.floatFlag = f.floatFlag;
      p.channelCount = f.channelCount;
    }
  }
  // Either alpha in the format or a separate alpha image asks for an alpha channel.
  const int alpha = f.alphaWidth > 0 || alphaImage ? 1 : 0;
  return GraphHandle_SetupTextureSet(&p, graph, image->width, image->height, alpha, palette, 8, f.formatCode,
                                     image->mipCount > 0 ? image->mipCount : -1, onWorker, giveDots ? image : nullptr);
}

// ---------------------------------------------------------------- divided graphs

int GraphHandle_LoadDividedFromMemory(const void* memory, size_t size, int count, int columns, int rows, int cellWidth,
                                      int cellHeight, int* handles, int ignored, int flip, const void* alphaMemory,
                                      size_t alphaSize) {
  (void)ignored;
  GraphLoadRequest req = MemoryRequest(memory, size, alphaMemory, alphaSize, flip);
  SetCellGrid(&req, count, columns, rows, cellWidth, cellHeight, handles);
  return GraphHandle_SubmitDividedRequest(&req, System_IsAsyncLoadOn(), 0);
}

int GraphHandle_LoadDividedFileW(const char16_t* name, int count, int columns, int rows, int cellWidth, int cellHeight,
                                 int* handles, int flip) {
  GraphLoadRequest req = FileRequest(name, flip);
  SetCellGrid(&req, count, columns, rows, cellWidth, cellHeight, handles);
  return GraphHandle_SubmitDividedRequest(&req, System_IsAsyncLoadOn(), 0);
}

// Checks the grid, makes or checks the cell handles, then cuts at once or queues the cut. For a
// new load the whole picture goes into an extra base graph from which the cells are derived; that
// handle is deleted at the end. Answers 0 or -1, the handles being in the caller's array.
int GraphHandle_SubmitDividedRequest(GraphLoadRequest* req, int async, int onWorker) {
  if (!GraphicsLayer.started || !req || !req->handles) return -1;
  // Cells are counted row by row over the columns: every count must be at
  // least 1 and the cells must fit the grid.
  if (req->cellCount < 1 || req->columns < 1 || req->rows < 1) return -1;
  // Multiplied in 64 bits, since 65536 columns by 65536 rows would overflow 32. A grid of 4 by 3
  // takes up to 12 cells.
  if (static_cast<int64_t>(req->columns) * req->rows < req->cellCount) return -1;
  // Written as a negated comparison so that a NaN size is refused as well.
  if (req->cellWidth < 1 || req->cellHeight < 1 || !(req->cellWidthF > 0) || !(req->cellHeightF > 0)) return -1;
  const int n = req->cellCount;
  if (req->reuse) {
    // All handles are checked before a count is raised, so this way out leaves no count behind.
    for (int i = 0; i < n; ++i)
      if (!GraphHandle_GetRecord(req->handles[i], onWorker)) return -1;
    if (onWorker)
      for (int i = 0; i < n; ++i) Handle_IncAsyncLoadCount(req->handles[i], -1);
  } else {
    // Zero marks the slots not reached, so the cleanup after a failed Handle_Add deletes just the
    // handles that were made.
    for (int i = 0; i < n; ++i) req->handles[i] = 0;
    bool ok = true;
    for (int i = 0; i < n && ok; ++i) {
      req->handles[i] = Handle_Add(kHandleTypeGraph, onWorker ? 1 : 0, -1);
      ok = req->handles[i] >= 0;
    }
    req->baseGraph = ok ? Handle_Add(kHandleTypeGraph, onWorker ? 1 : 0, -1) : -1;
    if (!ok || req->baseGraph < 0) {
      for (int i = 0; i < n; ++i)
        if (req->handles[i] > 0) Handle_Delete(req->handles[i]);
      for (int i = 0; i < n; ++i) req->handles[i] = -1;
      return -1;
    }
  }

  if (async && !onWorker) {
    // Cut by a worker; every cell counts as loading until it is.
    const std::u16string name = req->fileName ? FullPath(req->fileName) : std::u16string();
    const auto pack = [&](void* buffer, int* at) { return PackLoad(buffer, at, *req, name); };
    // The base graph counts as loading along with the new cells, matching what RunQueuedDivided
    // lowers.
    std::vector<int> loading(req->handles, req->handles + n);
    if (!req->reuse) loading.push_back(req->baseGraph);
    if (QueueGraphJob(RunQueuedDivided, pack, loading) == 0) return 0;
    if (!req->reuse) {
      Handle_Delete(req->baseGraph);
      req->baseGraph = -1;
      for (int i = 0; i < n; ++i) {
        Handle_Delete(req->handles[i]);
        req->handles[i] = -1;
      }
    }
    return -1;
  }

  const int result = RunDividedLoad(req, onWorker);
  if (onWorker) {
    // Lowered before the deletions below, for reused and new cells alike.
    for (int i = 0; i < n; ++i) Handle_DecAsyncLoadCount(req->handles[i]);
    if (!req->reuse) Handle_DecAsyncLoadCount(req->baseGraph);
  }
  if (!req->reuse) {
    // The cells keep the texture set alive.
    Handle_Delete(req->baseGraph);
    req->baseGraph = -1;
    if (result < 0) {
      for (int i = 0; i < n; ++i) {
        Handle_Delete(req->handles[i]);
        req->handles[i] = -1;
      }
    }
  }
  return result < 0 ? -1 : 0;
}

namespace {

// The load and cut of a divided request whose handles exist: 0 / -1.
int RunDividedLoad(GraphLoadRequest* req, int onWorker) {
  const int n = req->cellCount;
  int result = -1;
  LoadedImages images;
  if (LoadImages(req, &images) < 0) {
    if (req->fileName) LogWithPath(u"画像ファイル ", FullPath(req->fileName).c_str(), u" のロードに失敗しました");
  } else {
    result = CreateDivGraphFromGraphImage(req, images.imagePtr, images.alphaPtr, MayGiveDots(req, images), onWorker);
    if (result == 0) {
      // The first cell holds the real restore source; the others name it as theirs, so the file or
      // the image copies are recorded once.
      SetSourceFromRequest(req->handles[0], req, &images, onWorker);
      for (int i = 1; i < n; ++i)
        GraphHandle_SetRestoreSource(req->handles[i], nullptr, nullptr, nullptr, nullptr, nullptr, 0, nullptr, 0,
                                     nullptr, nullptr, 0, 0, req->handles[0], onWorker);
    }
    ReleaseImages(&images);
  }
  return result;
}

}  // namespace

// Spreads one picture over the cells of a grid. New cells become views into a base graph that
// holds the whole picture; reused cells have their dots written again, in one transfer if they
// share a texture set and cell by cell otherwise.
int CreateDivGraphFromGraphImage(GraphLoadRequest* req, BASEIMAGE* image, BASEIMAGE* alphaImage, int giveDots,
                                 int onWorker) {
  const int n = req->cellCount, cols = req->columns;
  if (n < 1 || cols < 1 || req->rows < 1 || !image) return -1;
  // In a mirrored picture the columns run the other way, so cell i is taken from the opposite
  // side: with 4 columns, column 0 is found at column 3. The cell numbers thus keep their meaning.
  auto cellX = [&](int c) { return (req->flip == 1 ? cols - 1 - c : c); };
  if (!req->reuse) {
    if (GraphHandle_BuildFromImage(&req->create, 0, req->baseGraph, image, alphaImage, 0, giveDots, onWorker) < 0)
      return -1;
    for (int i = 0; i < n; ++i) {
      // Cell 5 of a grid with 4 columns is row 1, column 1; with cells of 32 x 48 its corner lies
      // at 32, 48.
      const int r = i / cols, c = cellX(i % cols);
      if (GraphHandle_Derive(req->handles[i], req->floatCells, c * req->cellWidth, c * req->cellWidthF,
                             r * req->cellHeight, r * req->cellHeightF, req->cellWidth, req->cellWidthF,
                             req->cellHeight, req->cellHeightF, req->baseGraph, onWorker) < 0) {
        Log_AddTextWide(u"グラフィックの分割に失敗しました in CreateDivGraphFromGraphImage\n");
        return -1;
      }
    }
    return 0;
  }
  // Needed here because the reuse path does not pass through GraphHandle_BuildFromImage.
  ColorFormat_UpdateUnusedMask(&image->format);
  if (alphaImage) ColorFormat_UpdateUnusedMask(&alphaImage->format);
  GRAPHRECORD* first = GraphHandle_GetRecord(req->handles[0], onWorker);
  if (!first) return -1;
  // The picture must cover the full grid, even the places beyond cellCount. The products are taken
  // in 64 bits against overflow.
  if (static_cast<int64_t>(image->width) < static_cast<int64_t>(cols) * req->cellWidth ||
      static_cast<int64_t>(image->height) < static_cast<int64_t>(req->rows) * req->cellHeight)
    return -1;
  if (alphaImage && (alphaImage->width != image->width || alphaImage->height != image->height)) return -1;
  GRAPHTEXSET* set = first->texSet;
  bool shared = true;
  for (int i = 0; i < n; ++i) {
    GRAPHRECORD* g = GraphHandle_GetRecord(req->handles[i], onWorker);
    if (!g) return -1;
    const int r = i / cols, c = cellX(i % cols);
    // The origin says which dot of the picture the cell's corner shows; the cell-by-cell transfer
    // below reads it back.
    g->originX = c * req->cellWidth;
    g->originY = r * req->cellHeight;
    g->originXF = static_cast<float>(g->originX);
    g->originYF = static_cast<float>(g->originY);
    if (g->texSet != set) shared = false;
  }
  const int useTrans = req->create.noTransColor ? 0 : 1;
  if (shared) {
    // One transfer for the entire set, addressed through the first cell with wholeSet on, so
    // clipping goes by the set and not by that cell.
    const GraphRect rect = {0, 0, set->width, set->height};
    return GraphHandle_TransferImage(&rect, 0, 0, req->handles[0], image, alphaImage, set->format.blendGraph, useTrans,
                                     1, onWorker) < 0
               ? -1
               : 0;
  }
  for (int i = 0; i < n; ++i) {
    GRAPHRECORD* g = GraphHandle_GetRecord(req->handles[i], onWorker);
    if (!g) return -1;
    const GraphRect rect = {g->originX, g->originY, g->originX + g->width, g->originY + g->height};
    // Stops at the first failure; cells before it have already received their new dots.
    if (GraphHandle_TransferImage(&rect, 0, 0, req->handles[i], image, alphaImage, g->texSet->format.blendGraph,
                                  useTrans, 0, onWorker) < 0)
      return -1;
  }
  return 0;
}

// ---------------------------------------------------------------- transfer

int GraphHandle_TransferImage(const GraphRect* srcRect, int destX, int destY, int graph, BASEIMAGE* image,
                              BASEIMAGE* alphaImage, int blendGraph, int useTransColor, int wholeSet, int onWorker) {
  // Everything below works on copies of the records, so rounding sizes and decompressing do not
  // alter the caller's.
  if (!GraphicsLayer.started || !srcRect || !image) return -1;
  GRAPHRECORD* g = GraphHandle_GetRecord(graph, onWorker);
  if (!g || !g->texSet) return -1;
  BASEIMAGE img = *image;
  BASEIMAGE alpha;
  if (alphaImage) alpha = *alphaImage;
  BASEIMAGE* alphaPtr = alphaImage ? &alpha : nullptr;
  const bool bc = IsBlockCompressed(&img);
  if (bc) {
    // A compressed picture 5 dots wide is stored as 8, so the size is raised to what the blocks
    // cover.
    img.width = RoundUp4(img.width), img.height = RoundUp4(img.height);
    if (alphaPtr && IsBlockCompressed(alphaPtr))
      alpha.width = RoundUp4(alpha.width), alpha.height = RoundUp4(alpha.height);
  }
  // Cube map pictures go only into cube map sets, and flat ones only into flat sets.
  if ((g->texSet->format.cubeMap != 0) != (img.cubeFaceCount == 6)) return -1;
  GraphRect rect = *srcRect;
  if (bc) {
    // Whole blocks only: the rectangle grows outwards to block edges.
    rect.left = RoundDown4(rect.left), rect.top = RoundDown4(rect.top);
    rect.right = RoundUp4(rect.right), rect.bottom = RoundUp4(rect.bottom);
  }
  int dx = destX, dy = destY;
  // Only the part of the rectangle that lies inside the image (and its alpha
  // image) is copied; (destX, destY) stays where the rectangle's corner goes.
  int imgW = img.width, imgH = img.height;
  if (alphaPtr) imgW = std::min(imgW, alpha.width), imgH = std::min(imgH, alpha.height);
  // Cutting off the left part moves the destination by the same amount: left -4 with destX 0
  // becomes left 0 with dx 4.
  if (rect.left < 0) dx -= rect.left, rect.left = 0;
  if (rect.top < 0) dy -= rect.top, rect.top = 0;
  rect.right = std::min(rect.right, imgW);
  rect.bottom = std::min(rect.bottom, imgH);
  // Nothing to copy is a success.
  if (rect.right - rect.left < 1 || rect.bottom - rect.top < 1) return 0;

  int convertImage = 0, convertAlpha = 0;
  if (g->texSet->format.deviceTextures) {
    // The device decides from both formats which of the images it cannot take compressed.
    GraphicsDevice_CheckImageConvert(g->texSet, img.format.formatCode, &convertImage,
                                     alphaPtr ? alphaPtr->format.formatCode : -1, &convertAlpha);
  } else {
    // Software graphs hold no blocks, so compressed images are always unpacked for them.
    convertImage = bc;
    convertAlpha = alphaPtr && IsBlockCompressed(alphaPtr);
  }
  BASEIMAGE* temps[2] = {nullptr, nullptr};
  if (convertImage && IsBlockCompressed(&img)) {
    if (BaseImage_DecompressDxt(&img, 0) < 0) {
      Log_AddTextWide(u"標準イメージ用のメモリ確保に失敗しました\n");
      return -1;
    }
    // Marks a copy that now owns unpacked dots and has to be released at the end; images used as
    // they came are not listed.
    temps[0] = &img;
  }
  if (convertAlpha && alphaPtr && IsBlockCompressed(alphaPtr)) {
    if (BaseImage_DecompressDxt(alphaPtr, 0) < 0) {
      if (temps[0]) BaseImage_Release(temps[0]);
      Log_AddTextWide(u"標準イメージ用のメモリ確保に失敗しました\n");
      return -1;
    }
    temps[1] = alphaPtr;
  }
  int result = 0;
  if (!g->texSet->format.deviceTextures) {
    result = ClipAndCopySoft(g, rect, dx, dy, &img, alphaPtr, useTransColor, wholeSet);
  } else if (GraphicsDevice_TransferImage(&rect, dx, dy, graph, &img, alphaPtr, blendGraph, useTransColor, wholeSet,
                                          onWorker) < 0) {
    result = -1;
  }
  for (BASEIMAGE* t : temps)
    if (t) BaseImage_Release(t);
  return result;
}

int GraphHandle_TransferImageFromOrigin(BASEIMAGE* image, BASEIMAGE* alphaImage, int originX, int originY, int graph,
                                        int useTransColor, int onWorker) {
  GRAPHRECORD* g = GraphHandle_GetRecord(graph, onWorker);
  if (!g || !g->texSet || !image) return -1;
  // Recorded before the transfer. Origin -10 with an image 50 wide makes a rectangle from -10 to
  // 50, which GraphHandle_TransferImage turns into the dots 0 to 50 placed at 10.
  g->originX = originX, g->originY = originY;
  g->originXF = static_cast<float>(originX), g->originYF = static_cast<float>(originY);
  // A negative origin places the image's corner inside the graph; the
  // rectangle still reaches the image's far edge.
  const GraphRect rect = {originX, originY, std::max(originX, 0) + image->width, std::max(originY, 0) + image->height};
  return GraphHandle_TransferImage(&rect, 0, 0, graph, image, alphaImage, g->texSet->format.blendGraph, useTransColor,
                                   0, onWorker);
}

int GraphHandle_TransferImageAt(BASEIMAGE* image, BASEIMAGE* alphaImage, const GraphRect* srcRect, int destX, int destY,
                                int graph, int useTransColor, int onWorker) {
  GRAPHRECORD* g = GraphHandle_GetRecord(graph, onWorker);
  if (!g || !g->texSet || !srcRect) return -1;
  // The image dot that falls on the graph's corner: a rectangle starting at 20 and placed at 5
  // gives origin 15.
  g->originX = srcRect->left - destX, g->originY = srcRect->top - destY;
  g->originXF = static_cast<float>(g->originX), g->originYF = static_cast<float>(g->originY);
  return GraphHandle_TransferImage(srcRect, destX, destY, graph, image, alphaImage, g->texSet->format.blendGraph,
                                   useTransColor, 0, onWorker);
}

int GraphHandle_WriteImage(const ColorFormat* format, const void* bitmap, const void* alphaBitmap, int dibFlag,
                           BASEIMAGE* image, BASEIMAGE* alphaImage, int x, int y, int graph) {
  if (!GraphicsLayer.started) return -1;
  BASEIMAGE dibImage, dibAlpha;
  // A DIB is wrapped in local headers that take the place of the image arguments, so both kinds
  // share one transfer.
  if (dibFlag) {
    if (!bitmap) return -1;
    GraphHandle_DibImageHeader(format, bitmap, &dibImage);
    image = &dibImage;
    alphaImage = nullptr;
    if (alphaBitmap) {
      GraphHandle_DibImageHeader(format, alphaBitmap, &dibAlpha);
      alphaImage = &dibAlpha;
    }
  }
  if (!image) return -1;
  // (x, y) is where the image's corner goes in the graph; the graph's origin
  // becomes (-x, -y), so a restore writes the image to the same place.
  const GraphRect whole = {0, 0, image->width, image->height};
  const int r = GraphHandle_TransferImageAt(image, alphaImage, &whole, x, y, graph, g_noTransColor ? 0 : 1, 0);
  // The old restore source is kept when the write fails.
  if (r != 0) return r;
  if (dibFlag) {
    GraphHandle_SetRestoreSource(graph, nullptr, format, bitmap, alphaBitmap, nullptr, 0, nullptr, 0, nullptr, nullptr,
                                 0, 0, -1, 0);
  } else {
    GraphHandle_SetRestoreSource(graph, nullptr, nullptr, nullptr, nullptr, nullptr, 0, nullptr, 0, image, alphaImage,
                                 0, 0, -1, 0);
  }
  return 0;
}

namespace {

// Finds the overlap of a texture piece and an image placed at (x, y), once in texture and once in
// image coordinates. A piece at 256, 256 wide, and an image at 100, 300 wide, overlap from 256 to
// 400: dots 0 to 144 of the piece and 156 to 300 of the image, before the offsets are added.
// Without an overlap the answer is -1 and the outputs stay untouched.
int ClipCommon(int px, int py, int pw, int ph, int texOffX, int texOffY, int srcOriginX, int srcOriginY, int width,
               int height, int x, int y, GraphRect* texOut, GraphRect* imageOut, int roundTo4) {
  const int64_t l = std::max<int64_t>(px, x), t = std::max<int64_t>(py, y);
  // Far edges are added in 64 bits, as a position plus a size may not fit in 32.
  const int64_t r = std::min<int64_t>(static_cast<int64_t>(px) + pw, static_cast<int64_t>(x) + width);
  const int64_t b = std::min<int64_t>(static_cast<int64_t>(py) + ph, static_cast<int64_t>(y) + height);
  if (l >= r || t >= b) return -1;
  GraphRect tex = {static_cast<int32_t>(l - px + texOffX), static_cast<int32_t>(t - py + texOffY),
                   static_cast<int32_t>(r - px + texOffX), static_cast<int32_t>(b - py + texOffY)};
  GraphRect img = {static_cast<int32_t>(l - x + srcOriginX), static_cast<int32_t>(t - y + srcOriginY),
                   static_cast<int32_t>(r - x + srcOriginX), static_cast<int32_t>(b - y + srcOriginY)};
  // Widened to whole blocks after clipping, so the rectangles may reach a little beyond the
  // overlap.
  if (roundTo4) {
    for (GraphRect* q : {&tex, &img}) {
      q->left = RoundDown4(q->left), q->top = RoundDown4(q->top);
      q->right = RoundUp4(q->right), q->bottom = RoundUp4(q->bottom);
    }
  }
  if (texOut) *texOut = tex;
  if (imageOut) *imageOut = img;
  return 0;
}

}  // namespace

int Texture_ClipPiece(const GRAPHDRAWPIECE* piece, int srcOriginX, int srcOriginY, int width, int height, int x, int y,
                      GraphRect* texOut, GraphRect* imageOut, int roundTo4) {
  if (!piece) return -1;
  // A draw piece begins somewhere inside its texture, so its source corner is added to the texture
  // rectangle.
  return ClipCommon(piece->destX, piece->destY, piece->width, piece->height, piece->srcX, piece->srcY, srcOriginX,
                    srcOriginY, width, height, x, y, texOut, imageOut, roundTo4);
}

int Texture_ClipPieceImage(const GRAPHTEXPIECE* piece, int srcOriginX, int srcOriginY, int width, int height, int x,
                           int y, GraphRect* texOut, GraphRect* imageOut, int roundTo4) {
  if (!piece) return -1;
  // A texture piece starts at its texture's own corner, so no offset is needed, and only its used
  // part counts.
  return ClipCommon(piece->x, piece->y, piece->usedWidth, piece->usedHeight, 0, 0, srcOriginX, srcOriginY, width,
                    height, x, y, texOut, imageOut, roundTo4);
}

int Texture_MipLevelSize(int width, int height, int level, int* widthOut, int* heightOut) {
  // Each level halves both sides, rounding down. The minimum of 1 is applied at the end: 8 x 2 at
  // level 2 gives 2 x 1.
  for (int i = 0; i < level; ++i) width /= 2, height /= 2;
  if (widthOut) *widthOut = std::max(width, 1);
  if (heightOut) *heightOut = std::max(height, 1);
  return 0;
}

// ---------------------------------------------------------------- built-in graph and fill

int GraphHandle_GetBuiltinImage() {
  // The stored handle is looked up again, so a graph that has since been deleted is made anew.
  if (g_builtinGraph >= 1 && GraphHandle_GetRecord(g_builtinGraph, 1)) return g_builtinGraph;
  if (!GraphicsLayer.started) return -1;
  GraphLoadRequest req;
  GraphLoadRequest_FillFromSettings(&req);
  // Replaces the parameters taken from the settings, so the built-in graph does not depend on
  // them.
  GraphCreateParam_Init(&req.create, 16, 1, 0);
  req.create.transColor = 0xFF00FF;
  req.memory = kBuiltinTga;
  req.memorySize = sizeof(kBuiltinTga);
  req.flip = 0;
  // Loaded at once even while asynchronous loading is on, because the caller gets a graph it may
  // use immediately.
  const int h = GraphHandle_SubmitLoadRequest(&req, 0, 0);
  if (h < 0) return -1;
  g_builtinGraph = h;
  // Registers the variable with the handle, so that it hears of the graph's deletion.
  Handle_SetDeleteNotify(h, &g_builtinGraph);
  GraphHandle_SetLostFlag(h, 1);
  return h;
}

// Fills a whole graph with one colour, each component cut to 0 to 255. Software graphs are cleared
// with a colour code; device graphs are filled by the device or, where it answers 2, through an
// image of the graph's size.
int GraphHandle_Fill(int handle, int r, int g, int b, int a, int onWorker) {
  GRAPHRECORD* rec = GraphHandle_GetRecord(handle, onWorker);
  if (!rec || !rec->texSet) return -1;
  r = ClampGraphByte(r), g = ClampGraphByte(g), b = ClampGraphByte(b), a = ClampGraphByte(a);
  if (!rec->texSet->format.deviceTextures) {
    MEMIMG* img = &rec->softImage;
    if (!MemImg_IsValid(img)) return -1;
    // The screen colour code of (r, g, b), in the graph's own 16- or 32-bit
    // layout (the software screen format of its colour type, so that a
    // graph deeper or shallower than the screen still gets its colour); a
    // graph with an alpha channel also takes a, as the device path fills.
    // Written without the draw state: filling a graph is not a draw.
    const MEMIMGBASE* base = img->base;
    uint32_t dot;
    if (base->colorType == 2) {
      // In this colour type the dot is a bare value, taken from the blue component.
      dot = static_cast<uint32_t>(b);
    } else if (base->paletteFlag) {
      dot = ScreenColor_FromRgb(r, g, b);
    } else {
      const ColorFormat* screen = MemImg_GetColorFormat(base->colorType, base->alphaFlag ? 1 : 0, 0);
      dot = screen ? ColorFormat_GetColorCode(screen, r, g, b, a) : ScreenColor_FromRgb(r, g, b);
    }
    MemImg_Clear(img, nullptr, dot);
    return 0;
  }
  const int res = GraphicsDevice_FillGraph(rec, r, g, b, a, onWorker);
  // 2 is neither success nor failure: it asks for the detour through an image below.
  if (res != 2) return res < 0 ? -1 : 0;
  BASEIMAGE image;
  if (BaseImage_CreateArgb8(rec->width, rec->height, &image) < 0) return -1;
  BaseImage_FillColor(&image, r, g, b, a);
  // Going through GraphHandle_WriteImage also makes the filled image the graph's restore source.
  const int w = GraphHandle_WriteImage(nullptr, nullptr, nullptr, 0, &image, nullptr, 0, 0, handle);
  BaseImage_Release(&image);
  return w < 0 ? -1 : 0;
}

}  // namespace DaDor
