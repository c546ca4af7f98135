// The process-wide font cache: every text object asks it for a media-library
// font by description (face name, size, thickness and font type; or a font
// data file and its key) and shares the handle of an existing font with the
// same description. Each acquire takes one reference and each release gives
// one back; a font is deleted when its last reference goes.
//
// A font that cannot be made is reported once through the fatal message box
// ("CreateFont" for a face, "フォント作成エラー" for a data file) and stays in
// the cache with handle -1, so later requests for the same description get
// -1 at once without a second box. Main thread only.
#pragma once
#include <cstddef>
#include <string>

// Where a cached font comes from: a face name of the system, or a font data
// file of the game.
enum class FontSource : bool { Face, DataFile };

struct FontCacheEntry {
  int handle = -1;    // the media-library font, -1 when making it failed
  std::string name;   // face name (Shift-JIS) or font data file path
  int size = 0;       // point size; the data key for a data font
  int thickness = 0;  // 0 for a data font
  int type = 0;       // media-library font type; 0 for a data font
  int references = 0;
  FontSource source = FontSource::Face;
};

// The handle of the face font of this description (made on first request,
// with the Shift-JIS code page); -1 when it cannot be made.
int FontCacheAcquire(int size, int thickness, int type, const std::string& faceName);
// The handle of the font loaded from a font data file, by path and key.
int FontCacheAcquireData(const std::string& path, int key);
// One more reference to the font holding `handle` (for a second holder of
// a handle that is already acquired). Nothing for a handle the cache does
// not hold or for -1.
void FontCacheRetain(int handle);
// Gives back one reference; at none the font is deleted and its entry
// forgotten. A handle the cache does not hold (or -1) changes nothing.
void FontCacheRelease(int handle);

// Inspection: the entry holding a handle (null when none; -1 finds nothing),
// the number of entries, and the entry of a face description (null when none).
const FontCacheEntry* FontCacheFind(int handle);
size_t FontCacheSize();
const FontCacheEntry* FontCacheFindFace(int size, int thickness, int type, const std::string& faceName);
// Deletes every font of the cache and forgets every entry, references or not
// (for the end of the run and for tests).
void FontCacheClear();
