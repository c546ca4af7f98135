/*
 * Keeps one packed block of shader files per GLSL dialect and hands out a file's text by name.
 * Expanding decodes the block's text in place, decompresses it into a buffer and opens that buffer
 * as an archive; lookups succeed from then until the release. The two stores are shared by the
 * whole process and nothing here locks them, so calls for one dialect must not overlap.
 */
#include "lib/graphics/backends/gpu_filter_store.h"

#include <cstring>
#include <new>
#include <vector>

#include "lib/base/archive.h"
#include "lib/base/archive_codec.h"
#include "lib/base/log.h"

namespace DaDor {

namespace {

#include "filter_shader_store.inc"

// Does not own `text`. `archive` is opened over `bytes`, so the buffer must stay unchanged while
// the archive is open.
struct Store {
  explicit Store(char* block) : text(block) {}
  char* text;
  bool decoded = false;  // decoding twice would read bytes as text
  long long decodedSize = 0;
  bool expanded = false;
  std::vector<uint8_t> bytes;
  ArchiveObject archive{};
};
Store g_stores[2] = {Store(kFilterShaderBlock330), Store(kFilterShaderBlock120)};
char* const kBuiltIn[2] = {kFilterShaderBlock330, kFilterShaderBlock120};

Store& StoreOf(GpuFxDialect dialect) { return g_stores[dialect == GpuFxDialect::Glsl330 ? 0 : 1]; }

bool Unpack(Store& s) {
  if (!s.text) return false;
  if (!s.decoded) {
    const size_t length = std::strlen(s.text);
    // Input and output are the same buffer. The flag is set even when decoding fails, so a bad
    // block is not decoded again but fails at the size test.
    s.decodedSize = Archive_Decode128TextChecked(s.text, length, s.text, length);
    s.decoded = true;
  }
  // Also catches a negative result, before the cast would make it a huge size.
  if (s.decodedSize < static_cast<long long>(kArchiveLzHeaderSize)) return false;
  const size_t packedSize = static_cast<size_t>(s.decodedSize);
  // The call without a buffer asks for the unpacked size; the second call must return that same
  // size.
  const long long size = Archive_DecompressChecked(s.text, packedSize, nullptr, 0);
  if (size <= 0) return false;
  try {
    s.bytes.assign(static_cast<size_t>(size), 0);
  } catch (const std::bad_alloc&) {
    return false;
  }
  return Archive_DecompressChecked(s.text, packedSize, s.bytes.data(), s.bytes.size()) == size;
}

}  // namespace

int GpuFxStore_Expand(GpuFxDialect dialect) {
  Store& s = StoreOf(dialect);
  if (s.expanded) return 1;
  bool ok = Unpack(s);
  if (ok) {
    Archive_ClearObject(&s.archive);
    ok = Archive_OpenMemoryImage(&s.archive, s.bytes.data(), s.bytes.size(), 0, 0, nullptr, nullptr) == 0;
  }
  if (!ok) {
    Log_AddTextWide(u"フィルター用シェーダーコードの展開に失敗しました\n");
    // Clears whatever the failed step left, so a later call starts anew.
    GpuFxStore_Release(dialect);
    return 0;
  }
  s.expanded = true;
  return 1;
}

// Closes the archive before its buffer goes. The decoded state stays, so the next Expand begins at
// the decompression.
void GpuFxStore_Release(GpuFxDialect dialect) {
  Store& s = StoreOf(dialect);
  if (s.archive.inUse) Archive_CloseObject(&s.archive);
  Archive_ClearObject(&s.archive);
  // Swapping with an empty vector gives the memory back, which clear() would not.
  std::vector<uint8_t>().swap(s.bytes);
  s.expanded = false;
}

bool GpuFxStore_IsExpanded(GpuFxDialect dialect) { return StoreOf(dialect).expanded; }

// `out` is written only on success; an empty file counts as found.
bool GpuFxStore_Find(GpuFxDialect dialect, const char* name, std::string* out) {
  Store& s = StoreOf(dialect);
  if (!s.expanded || !name || !*name) return false;
  ArchiveEntry entry;
  if (!Archive_FindEntry(&s.archive, name, std::strlen(name), 0, &entry) || !Archive_CheckEntryData(&s.archive, entry))
    return false;
  std::string text(static_cast<size_t>(entry.dataSize), '\0');
  if (!text.empty() && !Archive_ReadEntryData(&s.archive, entry, reinterpret_cast<uint8_t*>(text.data()))) return false;
  *out = std::move(text);
  return true;
}

void GpuFxStore_UseBlockForTest(GpuFxDialect dialect, char* text) {
  GpuFxStore_Release(dialect);
  Store& s = StoreOf(dialect);
  const int i = dialect == GpuFxDialect::Glsl330 ? 0 : 1;
  // The built-in block keeps its decoded state when it comes back.
  static Store saved[2] = {Store(kFilterShaderBlock330), Store(kFilterShaderBlock120)};
  // Saves the state only while the built-in block is in place, so a second test block in a row
  // does not overwrite it.
  if (s.text == kBuiltIn[i]) {
    saved[i].decoded = s.decoded;
    saved[i].decodedSize = s.decodedSize;
  }
  if (text) {
    s.text = text;
    s.decoded = false;
    s.decodedSize = 0;
  } else {
    s.text = kBuiltIn[i];
    s.decoded = saved[i].decoded;
    s.decodedSize = saved[i].decodedSize;
  }
}

}  // namespace DaDor
