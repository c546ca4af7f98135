/*
 * Turns two encoded text blocks into shader sources held in memory. Expand decodes and unpacks
 * both, cuts the first into numbered slots and opens the second as an archive; Slot and Find give
 * nothing until that has succeeded. All state sits in one static store. Slots point into baseBytes
 * and the archive is opened over archiveBytes, so neither vector may change while the store is
 * expanded.
 */
#include "lib/graphics/backends/gl3/gl3_shader_store.h"

#include <cstring>
#include <memory>
#include <vector>

#include "lib/base/archive.h"
#include "lib/base/archive_codec.h"
#include "lib/base/log.h"

namespace DaDor {

namespace {

#include "gl3_shader_store.inc"

// An encoded block and whether its text has been decoded in place already
// (decoding twice would read bytes as text).
struct EncodedBlock {
  char* text;
  bool decoded;
  long long decodedSize;
};

struct Store {
  EncodedBlock base{kGl3BaseShaderBlock, false, 0};
  EncodedBlock archive{kGl3ShaderArchiveBlock, false, 0};
  bool expanded = false;
  std::vector<uint8_t> baseBytes, archiveBytes;
  Gl3ShaderCode slots[kGl3BaseSlotCount] = {};
  ArchiveObject archiveObject{};
};
// The one store that all the functions below share, apart from Gl3ShaderStore_SplitBlock.
Store s;

// Decodes once, then unpacks into `out`; false on a corrupt block.
bool Unpack(EncodedBlock* block, std::vector<uint8_t>* out) {
  if (!block->text) return false;
  if (!block->decoded) {
    // The length can be measured only before decoding, since the decoded bytes may contain zeros.
    const size_t length = std::strlen(block->text);
    block->decodedSize = Archive_Decode128TextChecked(block->text, length, block->text, length);
    // Set even when decoding fails, because the text may already be partly overwritten.
    block->decoded = true;
  }
  if (block->decodedSize < static_cast<long long>(kArchiveLzHeaderSize)) return false;
  const size_t packedSize = static_cast<size_t>(block->decodedSize);
  // The first call has no output and only asks for the unpacked size; the second must produce
  // exactly that many bytes.
  const long long size = Archive_DecompressChecked(block->text, packedSize, nullptr, 0);
  if (size <= 0) return false;
  try {
    out->assign(static_cast<size_t>(size), 0);
  } catch (const std::bad_alloc&) {
    return false;
  }
  return Archive_DecompressChecked(block->text, packedSize, out->data(), out->size()) == size;
}

uint16_t ReadU16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

}  // namespace

int Gl3ShaderStore_SplitBlock(const uint8_t* block, size_t size, int slotCount, Gl3ShaderCode* slots) {
  for (int i = 0; i < slotCount; ++i) slots[i] = {nullptr, 0};
  const size_t table = static_cast<size_t>(slotCount) * 2;
  if (!block || size < table) return -1;
  size_t at = table;
  for (int i = 0; i < slotCount; ++i) {
    const size_t n = ReadU16(block + 2 * i);
    // Comparing with what is left cannot overflow, as `at` never passes `size`. With two slots of
    // sizes 3 and 0, the table takes 4 bytes and slot 0 covers bytes 4 to 6.
    if (n > size - at) {
      for (int j = 0; j < slotCount; ++j) slots[j] = {nullptr, 0};
      return -1;
    }
    // The slot points into the block, so the block must outlive it.
    if (n) slots[i] = {reinterpret_cast<const char*>(block + at), n};
    at += n;
  }
  return 0;
}

int Gl3ShaderStore_Expand() {
  if (s.expanded) return 1;
  bool ok = Unpack(&s.base, &s.baseBytes) &&
            Gl3ShaderStore_SplitBlock(s.baseBytes.data(), s.baseBytes.size(), kGl3BaseSlotCount, s.slots) == 0 &&
            Unpack(&s.archive, &s.archiveBytes);
  if (ok) {
    Archive_ClearObject(&s.archiveObject);
    ok = Archive_OpenMemoryImage(&s.archiveObject, s.archiveBytes.data(), s.archiveBytes.size(), 0, 0, nullptr,
                                 nullptr) == 0;
  }
  if (!ok) {
    Log_AddTextWide(u"シェーダーコードの展開に失敗しました\n");
    // A failure at any step also drops what the earlier steps made.
    Gl3ShaderStore_Release();
    return 0;
  }
  s.expanded = true;
  return 1;
}

void Gl3ShaderStore_Release() {
  // The archive is closed before the bytes it was opened over are freed.
  if (s.archiveObject.inUse) Archive_CloseObject(&s.archiveObject);
  Archive_ClearObject(&s.archiveObject);
  for (Gl3ShaderCode& slot : s.slots) slot = {nullptr, 0};
  // Swapping with an empty vector gives the memory back, which clear() need not do.
  std::vector<uint8_t>().swap(s.baseBytes);
  std::vector<uint8_t>().swap(s.archiveBytes);
  s.expanded = false;
}

int Gl3ShaderStore_IsExpanded() { return s.expanded ? 1 : 0; }

Gl3ShaderCode Gl3ShaderStore_Slot(int slot) {
  if (!s.expanded || slot < 0 || slot >= kGl3BaseSlotCount) return {nullptr, 0};
  return s.slots[slot];
}

bool Gl3ShaderStore_Find(const char* name, std::string* out) {
  if (!s.expanded || !name) return false;
  ArchiveEntry entry;
  if (!Archive_FindEntry(&s.archiveObject, name, std::strlen(name), 0, &entry) ||
      !Archive_CheckEntryData(&s.archiveObject, entry))
    return false;
  // The text is copied out, so it survives a Release. `out` is untouched on failure, and an empty
  // entry gives an empty string.
  std::string text(static_cast<size_t>(entry.dataSize), '\0');
  if (!text.empty() && !Archive_ReadEntryData(&s.archiveObject, entry, reinterpret_cast<uint8_t*>(text.data())))
    return false;
  *out = std::move(text);
  return true;
}

void Gl3ShaderStore_UseBlocksForTest(char* baseText, char* archiveText) {
  Gl3ShaderStore_Release();
  // The built-in blocks keep their decoded state when they come back.
  static EncodedBlock builtInBase{kGl3BaseShaderBlock, false, 0}, builtInArchive{kGl3ShaderArchiveBlock, false, 0};
  // Saved only while the built-in block is in use, so going from one test block to another keeps
  // the earlier record.
  if (s.base.text == kGl3BaseShaderBlock) builtInBase = s.base;
  if (s.archive.text == kGl3ShaderArchiveBlock) builtInArchive = s.archive;
  s.base = baseText ? EncodedBlock{baseText, false, 0} : builtInBase;
  s.archive = archiveText ? EncodedBlock{archiveText, false, 0} : builtInArchive;
}

}  // namespace DaDor
