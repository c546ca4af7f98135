// Font handles (type 8 "Font"), the default font with its built-in 8 x 16
// fallback, and the start, end and device-loss restore of the font system.
#include <algorithm>
#include <climits>
#include <cstring>
#include <new>
#include <vector>

#include "lib/base/async_load.h"
#include "lib/base/base.h"
#include "lib/base/charcode.h"
#include "lib/base/handle.h"
#include "lib/base/log.h"
#include "lib/base/memory.h"
#include "lib/base/pump.h"
#include "lib/base/system.h"
#include "lib/font/font.h"
#include "lib/font/font_internal.h"
#include "lib/graphics/graph.h"
#include "lib/graphics/graph_load.h"
#include "lib/graphics/graph_restore.h"
#include "lib/graphics/graphics_init.h"
#include "platform/font.h"
#include "platform/text.h"

namespace DaDor {
namespace {

// Makes, looks up, deletes and restores font handles, and keeps one default font that stands
// behind handle -2. Creation goes through Font_MakeHandle, which either builds the font at once or
// packs a job that builds it later; until then Font_GetEntry refuses the handle. The shared state
// g_font holds the wanted default settings, the settings last used, and the fallback. Using handle
// -2 calls Font_InitDefault, which rebuilds the default font when the two differ and takes the
// built-in glyphs when no platform font can be made. Font_Initialize must run before the default
// font can be used.
struct DefaultFontSettings {
  char16_t face[256];
  int size = 16, thickness = 6, fontType = 0, charSet = 1, charSetChanged = 0, edgeSize = 1, italic = 0, spacing = 0;
  // Each flag marks a value chosen before Font_Initialize, so that ResetDefaults leaves it alone.
  bool setFace = false, setSize = false, setThickness = false, setType = false, setCharSet = false, setEdge = false,
       setItalic = false, setSpacing = false;
};

// The default-font settings a default font was made from.
struct DefaultMadeWith {
  // The character set is not kept here: charSetChanged in the defaults reports a change of it.
  std::u16string face;
  int size = 0, thickness = 0, fontType = 0, edgeSize = 0, italic = 0;
};

// What the font system shares between calls. Font_Terminate clears the handle, the fallback and
// the initialised flag, but the default settings stay in place.
struct FontSystemState {
  DefaultMadeWith madeWith;
  int initialised = 0;
  // A negative value means there is no default font at the moment.
  int defaultHandle = -1;
  DefaultFontSettings defaults;
  int fallbackInUse = 0;
  // The graph at index n draws character code n of the fallback font.
  int fallbackGraphs[128] = {};
  uint32_t fullWidthSpace = 0x3000;
};

FontSystemState g_font;

int CodePageOfCharSet(int index) {
  // Index 4 gives 936. An index outside 0 to 7 gives 0xFFFF, which Font_GetCodePage takes as no
  // fixed code page.
  static const int kTable[8] = {932, 932, 949, 950, 936, 1252, 32764, 65001};
  return index >= 0 && index < 8 ? kTable[index] : 0xFFFF;
}

// Sets the fields for which zero would be a wrong start: graph values from 0 up count as real in
// DeleteEntry, and a code page override from 0 up counts as set.
void InitEntry(HandleEntryHeader* header) {
  FONT_HANDLE* f = reinterpret_cast<FONT_HANDLE*>(header);
  f->platformRef = &f->platform;
  f->textureGraph = -1;
  f->edgeGraph = -1;
  f->codePageOverride = -1;
}

// Frees what the font owns, and clears the pointers as it goes. Graphs added as image glyphs are
// not deleted here, as they belong to whoever added them.
int DeleteEntry(HandleEntryHeader* header) {
  FONT_HANDLE* f = reinterpret_cast<FONT_HANDLE*>(header);
  Font_ReleasePlatformData(f);
  FontDraw_ReleaseGlyphStamps(f);
  Memory_Free(f->softCache);
  f->softCache = nullptr;
  Memory_Free(f->workBuffer);
  f->workBuffer = nullptr;
  if (f->textureGraph >= 0) {
    Handle_Delete(f->textureGraph);
    if (f->edgeGraph >= 0) Handle_Delete(f->edgeGraph);
    f->textureGraph = f->edgeGraph = -1;
  }
  if (f->cacheImage.data) BaseImage_Release(&f->cacheImage);
  Memory_Free(f->fntfBlock);
  f->fntfBlock = nullptr;
  // Writes through the pointer given to Font_SetDeletedFlagPtr, so that int must live at least as
  // long as the font.
  if (f->deletedFlag) *f->deletedFlag = 1;
  return 0;
}

// The font of a handle, -2 turned into the default font.
FONT_HANDLE* Resolve(int handle) {
  if (handle == kFontDefaultHandle) {
    // Each use of -2 passes here, so a changed default setting takes effect at the next use at the
    // latest.
    if (Font_InitDefault() != 0) return nullptr;
    handle = g_font.defaultHandle;
  }
  return Font_GetEntry(handle);
}

// Builds a platform font from the wanted defaults and returns its handle, or -1. It does not touch
// g_font.defaultHandle; the callers store the result and register it.
int MakeDefaultFont() {
  const DefaultFontSettings& d = g_font.defaults;
  // Noted before the attempt, so Font_InitDefault can compare against what was asked for.
  g_font.madeWith = DefaultMadeWith{std::u16string(d.face), d.size, d.thickness, d.fontType, d.edgeSize, d.italic};
  Window_WaitWhileInactive();
  int h = Handle_Add(kHandleTypeFont, 0, -1);
  if (h < 0) return -1;
  FontCreateSettings settings;
  Font_InitCreateParams(&settings);
  // Without bit 0 the edge size must not be passed on: Font_CreateHandle sets that bit for any
  // edge above 1, so type 0 with a stored edge of 3 would come out edged. It turns -1 into 1.
  int edge = (d.fontType & 1) ? d.edgeSize : -1;
  if (Font_CreateHandle(&settings, h, d.face, d.size, d.thickness, d.fontType, d.charSet, edge, d.italic, 0) != 0) {
    Handle_Delete(h);
    return -1;
  }
  return h;
}

// Puts back the standard values except where a setter ran before the start. The flags count for
// one start and are then cleared.
void ResetDefaults() {
  DefaultFontSettings& d = g_font.defaults;
  if (!d.setFace) d.face[0] = 0;
  if (!d.setType) d.fontType = 0;
  if (!d.setSize) d.size = 16;
  if (!d.setThickness) d.thickness = 6;
  if (!d.setCharSet) {
    d.charSet = CharCode_IsDefaultSet();
    // Makes Font_InitDefault rebuild the font even if the other settings match; a successful
    // creation clears it.
    d.charSetChanged = 1;
  }
  if (!d.setEdge) d.edgeSize = 1;
  if (!d.setItalic) d.italic = 0;
  if (!d.setSpacing) d.spacing = 0;
  d.setFace = d.setSize = d.setThickness = d.setType = d.setCharSet = d.setEdge = d.setItalic = d.setSpacing = false;
}

int LoadFallbackGraphs() {
  // The graphs are kept between fallback fonts, so a sheet that is still loaded is used again.
  if (g_font.fallbackGraphs[0] > 0 && GraphHandle_IsValid(g_font.fallbackGraphs[0])) return 0;
  int size = 0;
  const uint8_t* sheet = FontFallback_SheetImage(&size);
  if (!sheet) return -1;
  int r = 0, g = 0, b = 0;
  int haveTrans = GraphCreate_ReadTransColor(&r, &g, &b) == 0;
  // Magenta is the sheet's transparent colour. The setting is shared with other graph loading, so
  // the old one is read first and put back whether or not the load worked.
  GraphCreate_SetTransColor(255, 0, 255);
  int handles[128];
  int res =
      GraphHandle_LoadDividedFromMemory(sheet, static_cast<size_t>(size), 128, 16, 8, 8, 16, handles, 0, 0, nullptr, 0);
  if (haveTrans) GraphCreate_SetTransColor(r, g, b);
  if (res < 0) return -1;
  for (int i = 0; i < 128; ++i) {
    g_font.fallbackGraphs[i] = handles[i];
    // Registers the array slot with the graph's handle, so the tests on fallbackGraphs[0] can tell
    // whether the graphs are still there.
    Handle_SetDeleteNotify(handles[i], &g_font.fallbackGraphs[i]);
  }
  return 0;
}

}  // namespace

void Font_Log(const char16_t* text) { Log_AddTextWide(text); }

// Converts in two passes, the first with no buffer to measure. Null text, or text that cannot be
// measured, gives an empty string.
std::u16string Font_ToWide(const char* text, int codePage) {
  if (!text) return std::u16string();
  const int wide = Base_GetWideCharCode();
  int bytes = CharCode_ConvertString(text, codePage, nullptr, INT_MAX, wide);
  if (bytes <= 0) return std::u16string();
  // The count is in bytes and one more unit is added for the terminator: 6 bytes give 4 units.
  std::u16string out(static_cast<size_t>(bytes) / 2 + 1, u'\0');
  CharCode_ConvertString(text, codePage, out.data(), static_cast<int>(out.size() * 2), wide);
  // Cuts the string at its first zero, so the spare units do not count in its length.
  out.resize(std::char_traits<char16_t>::length(out.c_str()));
  return out;
}

uint32_t Font_FullWidthSpace() { return g_font.fullWidthSpace; }
int Font_IsFallbackInUse() { return g_font.fallbackInUse; }

void Font_InitCreateParams(FontCreateSettings* settings) { *settings = FontCreateSettings{0, 0, 0, 0}; }

int Font_CreateFromFaceName(const char* faceName, int size, int thickness, int fontType, int charSet, int edgeSize,
                            int italic, int handle) {
  std::u16string wide = faceName ? Font_ToWide(faceName, Base_GetCurrentCharCode()) : std::u16string();
  FontCreateSettings settings;
  Font_InitCreateParams(&settings);
  // A null name is passed on as null and not as an empty string.
  return Font_CreateOrQueue(&settings, faceName ? wide.c_str() : nullptr, size, thickness, fontType, charSet, edgeSize,
                            italic, handle, System_IsAsyncLoadOn());
}

namespace {

int FontCreateJob(ASyncLoadJob* job);

}  // namespace

// The shared path of font creation. Exactly one of the two steps runs, and each gets a settings
// block that is never null. With handle -1 a new value is chosen.
int Font_MakeHandle(const FontCreateSettings* settings, int handle, int async, const FontMakeStep& load,
                    const FontMakeStep& queue) {
  Window_WaitWhileInactive();
  FontCreateSettings defaults;
  Font_InitCreateParams(&defaults);
  if (!settings) settings = &defaults;
  // An asynchronous font starts with a load count of 1, which hides it from Font_GetEntry until
  // its job lowers the count.
  const int h = Handle_Add(kHandleTypeFont, async ? 1 : 0, handle);
  if (h < 0) return -1;
  // The queue step cleans up after itself through Font_DropQueued, so its result is returned as it
  // is. After a failed load the handle is deleted here.
  if (async) return queue(settings, h);
  if (load(settings, h) != 0) {
    Handle_Delete(h);
    return -1;
  }
  return h;
}

// Undoes the handle of a job that never got into the queue. No job will lower the count then, so
// it is lowered here before the delete. The fixed -1 lets callers return the result directly.
int Font_DropQueued(int h) {
  Handle_DecAsyncLoadCount(h);
  Handle_Delete(h);
  return -1;
}

// The pack step runs twice, first without a buffer to count the bytes and then to write them, so
// it must pack the same values both times.
int Font_QueueCreateJob(int h, ASyncProcessFunction process, const FontJobPack& pack) {
  int bytes = 0;
  ASyncLoadJob* job = pack(nullptr, &bytes) ? ASyncLoad_AllocJob(bytes) : nullptr;
  if (!job) return Font_DropQueued(h);
  job->process = process;
  int at = 0;
  pack(job->param(), &at);
  // An accepted job belongs to the queue and is not touched again here. One that was refused is
  // freed, along with its handle.
  if (ASyncLoad_AddJob(job) == 0) return h;
  ASyncLoad_FreeJob(job);
  return Font_DropQueued(h);
}

int Font_CreateOrQueue(const FontCreateSettings* settings, const char16_t* faceName, int size, int thickness,
                       int fontType, int charSet, int edgeSize, int italic, int handle, int async) {
  const auto load = [&](const FontCreateSettings* s, int h) {
    return Font_CreateHandle(s, h, faceName, size, thickness, fontType, charSet, edgeSize, italic, 0);
  };
  // The job carries the settings block, the handle, the face name and the
  // six values; the handle stays unusable until the job has run.
  const auto queue = [&](const FontCreateSettings* s, int h) {
    // FontCreateJob reads these six back by position, so both places must keep the same order.
    const int values[6] = {size, thickness, fontType, charSet, edgeSize, italic};
    return Font_QueueCreateJob(h, FontCreateJob, [&](void* buf, int* at) {
      bool ok = ASyncLoad_PackBlock(buf, at, s, sizeof *s) == 0 && ASyncLoad_PackInt(buf, at, h) == 0 &&
                ASyncLoad_PackString(buf, at, faceName) == 0;
      // After one failed pack the rest are skipped, and the job is given up at the measuring pass.
      for (int v : values) ok = ok && ASyncLoad_PackInt(buf, at, v) == 0;
      return ok;
    });
  };
  return Font_MakeHandle(settings, handle, async, load, queue);
}

namespace {

int FontCreateJob(ASyncLoadJob* job) {
  int at = 0, blockSize = 0;
  FontCreateSettings settings{};
  const void* block = ASyncLoad_UnpackBlock(job->param(), &at, &blockSize);
  if (block && blockSize == static_cast<int>(sizeof settings)) std::memcpy(&settings, block, sizeof settings);
  const int h = ASyncLoad_UnpackInt(job->param(), &at);
  std::u16string face;
  ASyncLoad_UnpackString(job->param(), &at, &face);
  int v[6];
  for (int& x : v) x = ASyncLoad_UnpackInt(job->param(), &at);
  // An empty name stands for no name in the job, so it goes back to null. The last argument says
  // that this runs on a worker.
  const int made =
      Font_CreateHandle(&settings, h, face.empty() ? nullptr : face.c_str(), v[0], v[1], v[2], v[3], v[4], v[5], 1);
  // A failed creation is deleted by the lowering itself, under the handle
  // lock, so the caller never finds the half-made font valid in between.
  if (made != 0) {
    if (HandleEntryHeader* e = Handle_GetEntry(h)) e->deleteRequested = 1;
  }
  return Handle_DecAsyncLoadCount(h);
}

}  // namespace

// Brings the arguments into range, fills the entry and then makes the platform font and its cache.
// Negative sizes, thicknesses and edges take the defaults 16, 6 and 1. The handle must exist
// already, and on failure it is left for the caller to delete.
int Font_CreateHandle(const FontCreateSettings* settings, int handle, const char16_t* faceName, int size, int thickness,
                      int fontType, int charSet, int edgeSize, int italic, int worker) {
  // Fetched directly, because Font_GetEntry refuses a handle whose job is still running.
  FONT_HANDLE* f = Handle_GetEntryAs<FONT_HANDLE>(handle);
  if (!f) return -1;
  if (fontType < 0) fontType = 0;
  // An edge wider than 1 implies an edged type: type 18 with edge 2 becomes 19.
  if (edgeSize > 1) fontType |= 1;
  if (size < 0) size = 16;
  if (thickness < 0) thickness = 6;
  if (edgeSize < 0) edgeSize = 1;
  int checkFace = 0;
  int index, codePage;
  if (charSet >= 0 && charSet <= 7) {
    index = charSet;
    codePage = CodePageOfCharSet(charSet);
  } else {
    // For a value outside 0 to 7 the default set's index is used, but the code page stays open as
    // 0xFFFF and the platform step is told to check the face.
    index = CharCode_IsDefaultSet();
    codePage = 0xFFFF;
    checkFace = 1;
  }
  // An 8-bit screen gets a plain type; just the edge bit remains. Type 18 becomes 0 and type 19
  // becomes 1.
  if (GraphicsLayer.screenColorDepth == 8 && (fontType & 2)) fontType &= ~(0x02 | 0x10 | 0x20);
  // The fields hold 16 bits. Without the limit a size of 70000 would wrap to 4464 instead of
  // stopping at 65535.
  f->base.size = static_cast<uint16_t>(std::min(size, 0xFFFF));
  f->base.thickness = static_cast<uint16_t>(std::min(thickness, 0xFFFF));
  f->base.italic = static_cast<uint8_t>(italic);
  f->base.codePage = static_cast<uint16_t>(codePage);
  f->base.charSetIndex = static_cast<uint16_t>(index);
  f->edgeSize = static_cast<uint32_t>(edgeSize);
  f->fontType = static_cast<uint32_t>(fontType);
  f->spacing = 0;
  f->lineSpacingSet = 0;
  f->lineSpacing = 0;
  f->codePageOverride = -1;
  f->deletedFlag = nullptr;
  // Font_RestoreAll reads this flag: zero means the font is made again from its face name and not
  // from an image.
  f->fontDataFlag = 0;
  f->faceName[0] = 0;
  if (faceName) {
    // Longer names are cut at 127 units, which leaves room for the terminator.
    size_t n = std::min<size_t>(std::char_traits<char16_t>::length(faceName), 127);
    std::memcpy(f->faceName, faceName, n * 2);
    f->faceName[n] = 0;
  }
  if (Font_CreatePlatformFont(f, checkFace) != 0) return -1;
  if (Font_SetupCache(settings, f, worker) != 0) {
    // The platform font exists by now and has to go again, since the cache it needs was not made.
    Font_DeletePlatformFontObject(f);
    return -1;
  }
  return 0;
}

int Font_DeleteHandle(int handle) { return Handle_Delete(handle); }

// The int is set to 0 now and to 1 by DeleteEntry. A null pointer ends the notice.
int Font_SetDeletedFlagPtr(int handle, int* flag) {
  FONT_HANDLE* f = Resolve(handle);
  if (!f) return -1;
  f->deletedFlag = flag;
  if (flag) *flag = 0;
  return 0;
}

// Gives null for a negative value, a handle of another type, and a font whose load has not
// finished. Handle -2 is not known here; Resolve turns it into a real handle first.
FONT_HANDLE* Font_GetEntry(int handle) {
  if (handle < 0 || Handle_TypeOf(handle) != kHandleTypeFont) return nullptr;
  HandleEntryHeader* h = Handle_GetEntry(handle);
  if (!h || h->asyncLoadCount > 0) return nullptr;
  return reinterpret_cast<FONT_HANDLE*>(h);
}

// Asking about -2 can build the default font, since Resolve does so.
int Font_IsValid(int handle) { return Resolve(handle) ? 1 : 0; }
int Font_GetDefaultHandle() { return g_font.defaultHandle; }

int Font_GetSize(int handle) {
  FONT_HANDLE* f = Resolve(handle);
  return f ? f->base.size : -1;
}

int Font_GetSpacing(int handle) {
  FONT_HANDLE* f = Resolve(handle);
  return f ? f->spacing : -1;
}

// Null outputs are skipped. The name is copied as a whole array, so the buffer must be as large as
// the font's name field however short the name is.
int Font_GetCreateParams(char16_t* faceNameOut, int* sizeOut, int* thicknessOut, int handle, int* fontTypeOut,
                         int* charSetOut, int* edgeSizeOut, int* italicOut) {
  FONT_HANDLE* f = Resolve(handle);
  if (!f) return -1;
  if (faceNameOut) std::memcpy(faceNameOut, f->faceName, sizeof f->faceName);
  if (sizeOut) *sizeOut = f->base.size;
  if (thicknessOut) *thicknessOut = f->base.thickness;
  if (fontTypeOut) *fontTypeOut = static_cast<int>(f->fontType);
  if (charSetOut) *charSetOut = f->base.charSetIndex;
  if (edgeSizeOut) *edgeSizeOut = static_cast<int>(f->edgeSize);
  if (italicOut) *italicOut = f->base.italic;
  return 0;
}

// The override comes first, then the font's own code page, then the library's current one. It does
// not resolve -2, so callers have to pass the real handle.
int Font_GetCodePage(int handle) {
  FONT_HANDLE* f = Font_GetEntry(handle);
  if (!f) return -1;
  if (f->codePageOverride >= 0) return f->codePageOverride;
  if (f->base.codePage != 0xFFFF) return f->base.codePage;
  return Base_GetCurrentCharCode();
}

int Font_SetSpacing(int spacing, int handle) {
  FONT_HANDLE* f = Resolve(handle);
  if (!f) return -1;
  f->spacing = spacing;
  return 0;
}

int Font_SetLineSpacing(int lineSpacing, int handle) {
  FONT_HANDLE* f = Resolve(handle);
  if (!f) return -1;
  f->lineSpacing = lineSpacing;
  // The flag tells a chosen spacing of 0 apart from none chosen, and Font_RestoreAll sets the
  // spacing again only when it is up.
  f->lineSpacingSet = 1;
  return 0;
}

int Font_SetCodePage(int codePage, int handle) {
  FONT_HANDLE* f = Resolve(handle);
  if (!f) return -1;
  // A negative value removes the override.
  f->codePageOverride = codePage;
  return 0;
}

// Ties a graph to the first character of the text. A character that has an image glyph already
// gets the new one in its place, so the limit counts distinct characters.
int Font_AddImageGlyphWide(int handle, const char16_t* text, int graph, int x, int y, int advance) {
  FONT_HANDLE* f = Resolve(handle);
  if (!f || !text) return -1;
  int bytes = 2;
  uint32_t code = Font_GetWideChar(text, Base_GetWideCharCode(), &bytes);
  GlyphCacheEntry* e = nullptr;
  for (int i = 0; i < f->imageGlyphCount; ++i)
    if (f->imageGlyphs[i].code == code) e = &f->imageGlyphs[i];
  if (!e) {
    if (f->imageGlyphCount >= kFontImageGlyphMax) return -1;
    e = &f->imageGlyphs[f->imageGlyphCount++];
  }
  int w = 0, h = 0;
  GraphHandle_GetSize(graph, &w, &h);
  *e = GlyphCacheEntry{};
  e->code = code;
  e->valid = 1;
  e->imageFlag = 1;
  e->xOffset = static_cast<int16_t>(x);
  e->yOffset = static_cast<int16_t>(y);
  e->advance = static_cast<int16_t>(advance);
  e->width = static_cast<uint16_t>(w);
  e->height = static_cast<uint16_t>(h);
  // For an image glyph this field holds the graph handle instead of a cell number.
  e->cellIndex = static_cast<uint32_t>(graph);
  return 0;
}

int Font_AddImageGlyph(int handle, const char* text, int graph, int x, int y, int advance) {
  // Resolving first makes sure the default font exists, so its real handle can be given to
  // Font_GetCodePage, which would answer -1 for -2.
  if (!Resolve(handle) || !text) return -1;
  const int codePage = Font_GetCodePage(handle == kFontDefaultHandle ? g_font.defaultHandle : handle);
  return Font_AddImageGlyphWide(handle, Font_ToWide(text, codePage).c_str(), graph, x, y, advance);
}

// Returns the number of names found. The buffer is an array of slots of 64 units, so the fourth
// name starts at unit 192.
int Font_EnumFaceNames(char16_t* buffer, int maxCount, const char16_t* faceName, int charSet) {
  static const int kGdi[8] = {platform::kCharsetDefault, platform::kCharsetShiftJis, platform::kCharsetHangul,
                              platform::kCharsetBig5,    platform::kCharsetGb2312,   platform::kCharsetAnsi,
                              platform::kCharsetAnsi,    platform::kCharsetAnsi};
  int cs = charSet >= 0 && charSet < 8 ? kGdi[charSet] : platform::kCharsetDefault;
  int count = 0;
  // Without a buffer the names are only counted.
  platform::fontSystem().enumerateFaces(faceName ? std::u16string(faceName) : std::u16string(), cs,
                                        [&](const std::u16string& n) {
                                          // On Windows a leading @ marks the vertical-writing form
                                          // of a face that is listed without it too. Returning
                                          // true goes on without counting it.
                                          if (!n.empty() && n[0] == u'@') return true;
                                          if (buffer) {
                                            char16_t* slot = buffer + static_cast<size_t>(count) * 64;
                                            size_t len = std::min<size_t>(n.size(), 63);
                                            // A name cut after 63 units might end in the first
                                            // half of a surrogate pair; that half is dropped as
                                            // well.
                                            if (len == 63 && n[62] >= 0xD800 && n[62] <= 0xDBFF) len = 62;
                                            std::memcpy(slot, n.data(), len * 2);
                                            slot[len] = 0;
                                          }
                                          ++count;
                                          // False ends the listing once maxCount names are
                                          // counted. With a limit of 0 or less the listing runs to
                                          // its end, and the buffer needs a slot for each name.
                                          return !(maxCount > 0 && count >= maxCount);
                                        });
  return count;
}

// Replaces all default settings except the spacing. Once the font system runs, the default font is
// brought up to date at once; before that, the values are flagged for ResetDefaults to keep.
int Font_SetDefaultParams(const char16_t* faceName, int size, int thickness, int fontType, int charSet, int edgeSize,
                          int italic) {
  DefaultFontSettings& d = g_font.defaults;
  size_t n = faceName ? std::min<size_t>(std::char_traits<char16_t>::length(faceName), 255) : 0;
  if (n) std::memcpy(d.face, faceName, n * 2);
  d.face[n] = 0;
  d.size = size < 0 ? 16 : size;
  d.thickness = thickness < 0 ? 6 : thickness;
  d.fontType = fontType < 0 ? 0 : fontType;
  if (edgeSize > 1) d.fontType |= 1;
  d.edgeSize = edgeSize < 0 ? 1 : edgeSize;
  // Needed because the comparison in Font_InitDefault does not look at the character set itself.
  if (charSet != d.charSet) d.charSetChanged = 1;
  d.charSet = charSet;
  d.italic = italic;
  if (g_font.initialised) {
    Font_InitDefault();
  } else {
    d.setFace = d.setType = d.setSize = d.setThickness = d.setCharSet = d.setEdge = d.setItalic = true;
  }
  return 0;
}

int Font_SetDefaultSize(int size) {
  g_font.defaults.size = size == -1 ? 16 : size;
  if (g_font.initialised) {
    Font_InitDefault();
  } else {
    g_font.defaults.setSize = true;
  }
  return 0;
}

int Font_SetDefaultSpacing(int spacing) {
  if (g_font.initialised) {
    // Brings the default font up to date first, so the spacing goes to the font that stays.
    // Spacing can be changed in place and is not a reason to rebuild.
    Font_InitDefault();
    g_font.defaults.spacing = spacing;
    Font_SetSpacing(spacing, g_font.defaultHandle);
  } else {
    g_font.defaults.spacing = spacing;
    g_font.defaults.setSpacing = true;
  }
  return 0;
}

// Makes sure a usable default font exists, and returns at once when the present one still fits.
// Otherwise the old font is deleted, a platform font is tried, and the fallback comes last.
int Font_InitDefault() {
  if (!g_font.initialised) return -1;
  DefaultFontSettings& d = g_font.defaults;
  if (g_font.defaultHandle > 0) {
    FONT_HANDLE* f = Font_GetEntry(g_font.defaultHandle);
    if (f && g_font.fallbackInUse) {
      // A working fallback is kept even if the settings change, so a failing platform font is not
      // tried again at each use.
      if (g_font.fallbackGraphs[0] > 0) return 0;
    } else if (f) {
      // Compared with the settings the font was made from, not with what
      // creation made of them: a face without outlines or an 8-bit screen
      // changes the type, and the font would otherwise be rebuilt on every use.
      const DefaultMadeWith& m = g_font.madeWith;
      // The edge size counts only for edged types: with type 0, stored edges of 1 and 3 compare as
      // equal and cause no rebuild.
      const int edge = (d.fontType & 1) ? d.edgeSize : 1;
      const int madeEdge = (m.fontType & 1) ? m.edgeSize : 1;
      if (m.face == std::u16string(d.face) && m.fontType == d.fontType && m.size == d.size &&
          m.thickness == d.thickness && m.italic == d.italic && !d.charSetChanged && madeEdge == edge)
        return 0;
    }
    if (f) Handle_Delete(g_font.defaultHandle);
  }
  g_font.defaultHandle = MakeDefaultFont();
  d.charSetChanged = 0;
  if (g_font.defaultHandle >= 0) {
    g_font.fallbackInUse = 0;
    // The real handle is passed on purpose, as -2 would lead back into this function through
    // Resolve.
    Font_SetSpacing(d.spacing, g_font.defaultHandle);
    Handle_SetDeleteNotify(g_font.defaultHandle, &g_font.defaultHandle);
    return 0;
  }
  // No platform font: the built-in 8 x 16 fallback.
  int size = 0;
  const uint8_t* image = FontFallback_FntfImage(&size);
  FontCreateSettings settings;
  Font_InitCreateParams(&settings);
  // Made on a worker when the asynchronous switch is on (the image is the
  // library's own and stays); its glyphs are added once it is made.
  const int async = System_IsAsyncLoadOn() ? 1 : 0;
  g_font.defaultHandle = Font_CreateFromFontDataImage(&settings, image, size, 0, -1, async);
  if (g_font.defaultHandle < 0) return -1;
  // Font_AddImageGlyphWide finds the font through Font_GetEntry, which refuses it until the job
  // has run.
  if (async && Handle_WaitAsyncLoad(g_font.defaultHandle) != 0) return -1;
  if (LoadFallbackGraphs() != 0) return -1;
  for (int n = 0; n < 128; ++n) {
    // Each of the 128 codes gets the graph at its own index, drawn without an offset and with an
    // advance of 8, the cell width.
    char16_t text[2] = {static_cast<char16_t>(n), 0};
    Font_AddImageGlyphWide(g_font.defaultHandle, text, g_font.fallbackGraphs[n], 0, 0, 8);
  }
  // Set last, so a fallback whose graphs failed to load is not taken for a finished one.
  g_font.fallbackInUse = 1;
  Handle_SetDeleteNotify(g_font.defaultHandle, &g_font.defaultHandle);
  return 0;
}

// Registers the font handle type with InitEntry and DeleteEntry, then settles the defaults and
// makes the first default font. A second call without Font_Terminate fails.
int Font_Initialize() {
  if (g_font.initialised) return -1;
  if (Handle_InitTypeManager(kHandleTypeFont, static_cast<int>(sizeof(FONT_HANDLE)), kFontMaxHandles, InitEntry,
                             DeleteEntry, u"Font") != 0)
    return -1;
  g_font.initialised = 1;
  CharCode_InitDefault();  // the default character set must be chosen before fonts read it
  char16_t space[2] = {0x3000, 0};
  int bytes = 2;
  g_font.fullWidthSpace = Font_GetWideChar(space, 1200, &bytes);
  ResetDefaults();
  // ResetDefaults has to come first, because the default font is made from the values it sets. A
  // default font that cannot be made does not fail the start.
  Font_ResetAll(0);
  return 0;
}

int Font_Terminate() {
  if (!g_font.initialised) return -1;
  // Fonts are deleted while their handle type is still registered; the fallback graphs go after
  // the fonts that draw with them.
  Font_ResetAll(1);
  Handle_TermTypeManager(kHandleTypeFont);
  if (g_font.fallbackGraphs[0] > 1) {
    for (int i = 0; i < 128; ++i) {
      if (g_font.fallbackGraphs[i] > 0) Handle_Delete(g_font.fallbackGraphs[i]);
      g_font.fallbackGraphs[i] = 0;
    }
  }
  FontDraw_ReleaseWorkImages();
  g_font.defaultHandle = -1;
  g_font.fallbackInUse = 0;
  g_font.initialised = 0;
  return 0;
}

// Deletes all fonts and, unless the system is ending, makes a new default font.
int Font_ResetAll(int ending) {
  Font_Log(u"フォントの初期化を行います\n");
  Log_IndentIn();
  DefaultFontSettings& d = g_font.defaults;
  FONT_HANDLE* f = g_font.defaultHandle > 0 ? Font_GetEntry(g_font.defaultHandle) : nullptr;
  // The live font's values are taken over as defaults before it is deleted, so the new one looks
  // the same. The fallback's values are not, since they do not reflect what was asked for.
  if (f && !g_font.fallbackInUse) {
    std::memcpy(d.face, f->faceName, sizeof f->faceName);
    d.size = f->base.size;
    d.thickness = f->base.thickness;
    d.fontType = static_cast<int>(f->fontType);
    d.charSet = f->base.charSetIndex;
    d.edgeSize = static_cast<int>(f->edgeSize);
    d.italic = f->base.italic;
  }
  Handle_DeleteAllOfType(kHandleTypeFont, nullptr);
  g_font.defaultHandle = -1;
  if (!ending) {
    // A failed creation leaves no default font; the first use of handle -2
    // then tries again or takes the fallback.
    g_font.defaultHandle = MakeDefaultFont();
    g_font.fallbackInUse = 0;
    if (g_font.defaultHandle >= 0) {
      d.charSetChanged = 0;
      Font_SetSpacing(d.spacing, g_font.defaultHandle);
      Handle_SetDeleteNotify(g_font.defaultHandle, &g_font.defaultHandle);
    }
  }
  Log_IndentOut();
  Font_Log(u"フォントの初期化は正常に終了しました\n");
  return 0;
}

// Makes each finished font again under its old handle value after the device was lost, so handles
// held by callers stay good. What is needed is copied out first, because deleting the handle frees
// the entry. A font that cannot be made again is gone, and the loop goes on with the next.
int Font_RestoreAll() {
  if (!g_font.initialised) return -1;
  // Collect the live handles first: the rebuild deletes and re-adds them.
  std::vector<int> handles;
  HandleListNode* head = Handle_GetListHead(kHandleTypeFont);
  // The walk ends at a null link or at a node with handle -1.
  for (HandleListNode* n = head ? head->next : nullptr; n && n->handle != -1; n = n->next) handles.push_back(n->handle);
  std::sort(handles.begin(), handles.end(), [](int a, int b) { return Handle_IndexOf(a) < Handle_IndexOf(b); });
  const int oldDefault = g_font.defaultHandle;
  const bool wasFallback = g_font.fallbackInUse != 0;
  for (int h : handles) {
    FONT_HANDLE* f = Font_GetEntry(h);
    // Fonts still loading are skipped, since Font_GetEntry gives null for them.
    if (!f) continue;
    const int edge = static_cast<int>(f->edgeSize), spacing = f->spacing, lsSet = f->lineSpacingSet,
              ls = f->lineSpacing, cpo = f->codePageOverride;
    FontCreateSettings settings;
    Font_InitCreateParams(&settings);
    std::vector<GlyphCacheEntry> images(f->imageGlyphs, f->imageGlyphs + f->imageGlyphCount);
    if (f->fontDataFlag) {
      // The image is copied before the font goes: a font whose image cannot
      // be copied is left as it is.
      std::vector<uint8_t> copy;
      bool copied = f->fntfBlock != nullptr && f->fntfImageSize > 0;
      if (copied) {
        try {
          // The block begins with the image as it was loaded, so its first fntfImageSize bytes can
          // be loaded again like new data.
          copy.assign(f->fntfBlock, f->fntfBlock + f->fntfImageSize);
        } catch (const std::bad_alloc&) {
          copied = false;
        }
      }
      if (!copied) {
        Log_AddTextWide(u"フォントファイルイメージを一時的に保存するメモリ領域の確保に失敗しました\n");
        continue;
      }
      Handle_Delete(h);
      Window_WaitWhileInactive();
      // Asks for the old value, which is free now that the handle is deleted.
      int nh = Handle_Add(kHandleTypeFont, 0, h);
      if (nh < 0) continue;
      if (Font_LoadFontDataImage(&settings, nh, copy.data(), static_cast<int>(copy.size()), edge, 0) != 0) {
        Handle_Delete(nh);
        continue;
      }
    } else {
      std::u16string face(f->faceName);
      int size = f->base.size, thickness = f->base.thickness, type = static_cast<int>(f->fontType),
          cs = f->base.charSetIndex, italic = f->base.italic;
      Handle_Delete(h);
      Window_WaitWhileInactive();
      int nh = Handle_Add(kHandleTypeFont, 0, h);
      if (nh < 0) continue;
      if (Font_CreateHandle(&settings, nh, face.empty() ? nullptr : face.c_str(), size, thickness, type, cs, edge,
                            italic, 0) != 0) {
        Handle_Delete(nh);
        continue;
      }
    }
    // Creation reset these values, so they are set again from the copies.
    Font_SetSpacing(spacing, h);
    if (lsSet) Font_SetLineSpacing(ls, h);
    Font_SetCodePage(cpo, h);
    // Image glyphs name graphs of their own, which survive the restore.
    if (FONT_HANDLE* nf = Font_GetEntry(h)) {
      for (const GlyphCacheEntry& e : images)
        if (nf->imageGlyphCount < kFontImageGlyphMax) nf->imageGlyphs[nf->imageGlyphCount++] = e;
    }
  }
  // The default font comes back under its old value and is registered
  // again, so no second default font is made on the next use.
  if (oldDefault >= 0 && Font_GetEntry(oldDefault)) {
    g_font.defaultHandle = oldDefault;
    // Deleting the old font may have disturbed this state, so the flag is put back to match the
    // font under the handle.
    g_font.fallbackInUse = wasFallback ? 1 : 0;
    Handle_SetDeleteNotify(oldDefault, &g_font.defaultHandle);
  }
  return 0;
}

namespace {

// The default font's settings across a restart of the graphics layer.
struct SavedDefault {
  // Font_Initialize runs ResetDefaults, which would lose the settings, so they are kept here
  // instead. The flag is up between a save and the restore that uses it.
  bool valid = false;
  char16_t face[128] = {};
  int size = 16, thickness = 6, type = 0, charSet = 1, edge = 1, italic = 0, spacing = 0;
};
SavedDefault g_saved;

// Saves nothing when there is no default font or when the fallback stands in for it. An older save
// is dropped first, so it cannot be restored by mistake.
int SaveDefaultFont() {
  g_saved.valid = false;
  if (!g_font.initialised || Font_GetDefaultHandle() <= 0 || !Font_IsValid(Font_GetDefaultHandle()) ||
      g_font.fallbackInUse)
    return 0;
  const int h = Font_GetDefaultHandle();
  Font_GetCreateParams(g_saved.face, &g_saved.size, &g_saved.thickness, h, &g_saved.type, &g_saved.charSet,
                       &g_saved.edge, &g_saved.italic);
  g_saved.spacing = Font_GetSpacing(h);
  g_saved.valid = true;
  return 0;
}

int RestoreDefaultFont() {
  if (!g_saved.valid) return 0;
  g_saved.valid = false;
  // While the font system runs, this rebuilds the default font at once; otherwise the values wait,
  // flagged, for the next Font_Initialize. The spacing follows because Font_SetDefaultParams does
  // not cover it.
  Font_SetDefaultParams(g_saved.face, g_saved.size, g_saved.thickness, g_saved.type, g_saved.charSet, g_saved.edge,
                        g_saved.italic);
  Font_SetDefaultSpacing(g_saved.spacing);
  return 0;
}

}  // namespace

namespace {

// One line of the on-screen log in the default font, white on the frame.
int drawLogLine(int x, int y, const char16_t* line) {
  Font_DrawStringWide(x, y, line, 0xFFFFFFFFu, -2, 0, 0);
  const int size = Font_GetSize(-2);
  // The font's size is given back as the line height, with 16 standing in when no font can be had.
  return size > 0 ? size : 16;
}

}  // namespace

// Ties the font system to the graphics layer through hooks, so that layer can start, end, save and
// restore the fonts without calling them by name.
void Font_RegisterGraphicsHooks() {
  Log_SetOnScreenDrawer(drawLogLine);
  Graphics_SetHook(GraphicsHookFontInit, Font_Initialize);
  Graphics_SetHook(GraphicsHookFontTerm, Font_Terminate);
  Graphics_SetHook(GraphicsHookFontSave, SaveDefaultFont);
  Graphics_SetHook(GraphicsHookFontRestore, RestoreDefaultFont);
  Graphics_SetFontRestoreHook(Font_RestoreAll);
}

int Font_AddPrivateFontFile(const char* path) {
  if (!path) return -1;
  // The platform layer takes paths in UTF-8, so the text goes from the current code page through
  // UTF-16.
  std::string utf8 = platform::utf16ToUtf8(Font_ToWide(path, Base_GetCurrentCharCode()));
  return platform::fontSystem().addPrivateFontFile(utf8);
}

int Font_RemovePrivateFontFile(const char* path) {
  if (!path) return -1;
  // Converted just as when the file was added, so the same path text names the same font file.
  std::string utf8 = platform::utf16ToUtf8(Font_ToWide(path, Base_GetCurrentCharCode()));
  return platform::fontSystem().removePrivateFontFile(utf8);
}

}  // namespace DaDor
