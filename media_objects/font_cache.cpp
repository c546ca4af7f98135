/*
 * Shares library fonts between holders by counting references. An acquire searches one list by
 * description and, on a miss, adds the entry before asking the library for the font, so a failure
 * is remembered too. Retain and release then work from the handle alone.
 */
#include "media_objects/font_cache.h"

#include <memory>
#include <vector>

#include "engine/default_settings.h"
#include "engine/path_util.h"
#include "lib/base/player_text.h"
#include "lib/font/font.h"

namespace {

constexpr int kShiftJisCodePage = 932;
// Built on first call, so it is ready however early a caller runs. The entries are held by
// pointer, so their addresses stay put when the vector grows.
std::vector<std::unique_ptr<FontCacheEntry>>& Entries() {
  static std::vector<std::unique_ptr<FontCacheEntry>> entries;
  return entries;
}

FontCacheEntry* FindByHandle(int handle) {
  // Failed entries share the handle -1, so a search for it could not tell them apart.
  if (handle < 0) return nullptr;
  for (auto& e : Entries())
    if (e->handle == handle) return e.get();
  return nullptr;
}

FontCacheEntry* FindByDescription(FontSource source, const std::string& name, int size, int thickness, int type) {
  for (auto& e : Entries())
    if (e->source == source && e->name == name && e->size == size && e->thickness == thickness && e->type == type)
      return e.get();
  return nullptr;
}

// Does not look for a duplicate; callers search by description first.
FontCacheEntry* AddEntry(FontSource source, const std::string& name, int size, int thickness, int type) {
  auto entry = std::make_unique<FontCacheEntry>();
  entry->source = source;
  entry->name = name;
  entry->size = size;
  entry->thickness = thickness;
  entry->type = type;
  // Taken before the move, which leaves `entry` empty.
  FontCacheEntry* e = entry.get();
  Entries().push_back(std::move(entry));
  return e;
}

}  // namespace

int FontCacheAcquire(int size, int thickness, int type, const std::string& faceName) {
  FontCacheEntry* e = FindByDescription(FontSource::Face, faceName, size, thickness, type);
  if (!e) {
    e = AddEntry(FontSource::Face, faceName, size, thickness, type);
    e->handle = DaDor::Font_CreateFromFaceName(faceName.c_str(), size, thickness, type, -1, -1, 0, -1);
    if (e->handle < 0) {
      e->handle = -1;
      ShowErrorMessage("CreateFont");
    } else {
      // Engine text is Shift-JIS whatever the library's current code is.
      DaDor::Font_SetCodePage(kShiftJisCodePage, e->handle);
    }
  }
  ++e->references;
  return e->handle;
}

int FontCacheAcquireData(const std::string& path, int key) {
  // The key sits in the size field, so each key of a file gets an entry of its own.
  FontCacheEntry* e = FindByDescription(FontSource::DataFile, path, key, 0, 0);
  if (!e) {
    e = AddEntry(FontSource::DataFile, path, key, 0, 0);
    e->handle = DaDor::Font_LoadFontDataByName(path.c_str(), 0);
    if (e->handle < 0) {
      e->handle = -1;
      ReportMissingFile(path, DaDor::PlayerText_Get(DaDor::PlayerText::FontFailed) + "\n" + DisplayPath(path));
    }
  }
  // Failed entries are counted as well, but a release ignores -1, so they stay until
  // FontCacheClear.
  ++e->references;
  return e->handle;
}

void FontCacheRetain(int handle) {
  if (FontCacheEntry* e = FindByHandle(handle)) ++e->references;
}

void FontCacheRelease(int handle) {
  auto& entries = Entries();
  for (auto it = entries.begin(); it != entries.end(); ++it) {
    if (handle < 0 || (*it)->handle != handle) continue;
    if (--(*it)->references <= 0) {
      DaDor::Font_DeleteHandle(handle);
      // The erase invalidates `it`, so the loop must not go on after it.
      entries.erase(it);
    }
    return;
  }
}

const FontCacheEntry* FontCacheFind(int handle) { return FindByHandle(handle); }

size_t FontCacheSize() { return Entries().size(); }

const FontCacheEntry* FontCacheFindFace(int size, int thickness, int type, const std::string& faceName) {
  return FindByDescription(FontSource::Face, faceName, size, thickness, type);
}

void FontCacheClear() {
  for (auto& e : Entries())
    if (e->handle >= 0) DaDor::Font_DeleteHandle(e->handle);
  Entries().clear();
}
