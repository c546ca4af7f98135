/*
 * Classifies raw scenario bytes with stateless checks that scan the buffer and change nothing.
 * DetectScenarioEncoding tries them in a fixed order, and the first that holds decides.
 */
#include "script/scenario_encoding.h"

#include "lib/base/sjis.h"

bool HasUtf8Bom(const uint8_t* bytes, size_t size) {
  return size >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF;
}

bool IsValidUtf8(const uint8_t* bytes, size_t size) {
  size_t i = 0;
  while (i < size) {
    const uint8_t b = bytes[i];
    size_t extra = 0;
    uint32_t code = 0;
    if (b < 0x80) {
      ++i;
      continue;
    } else if (b >= 0xC2 && b <= 0xDF) {
      extra = 1;
      code = b & 0x1F;
    } else if (b >= 0xE0 && b <= 0xEF) {
      extra = 2;
      code = b & 0x0F;
    } else if (b >= 0xF0 && b <= 0xF4) {
      extra = 3;
      code = b & 0x07;
    } else {
      // Stray continuation bytes end here, as do C0 and C1, which could only start overlong
      // two-byte forms.
      return false;
    }
    // Here i < size, so the subtraction cannot wrap; E3 81 at the very end gives 2 <= 2 and is
    // refused as cut off.
    if (size - i <= extra) return false;
    for (size_t k = 1; k <= extra; ++k) {
      const uint8_t c = bytes[i + k];
      if ((c & 0xC0) != 0x80) return false;
      code = (code << 6) | (c & 0x3F);
    }
    // Overlong forms, surrogates and code points past U+10FFFF.
    if ((extra == 2 && code < 0x800) || (extra == 3 && (code < 0x10000 || code > 0x10FFFF)) ||
        (code >= 0xD800 && code <= 0xDFFF))
      return false;
    i += extra + 1;
  }
  return true;
}

bool IsValidShiftJis(const uint8_t* bytes, size_t size) {
  size_t i = 0;
  while (i < size) {
    const uint8_t b = bytes[i];
    if (b < 0x80 || (b >= 0xA1 && b <= 0xDF)) {
      ++i;
      continue;
    }
    const bool lead = DaDor::Sjis_IsLeadByte(b);
    if (!lead || i + 1 >= size) return false;
    const uint8_t t = bytes[i + 1];
    // Only the trail byte's range is tested, not whether the pair is an assigned character.
    if (t < 0x40 || t == 0x7F || t > 0xFC) return false;
    i += 2;
  }
  return true;
}

ScenarioEncoding DetectScenarioEncoding(const uint8_t* bytes, size_t size) {
  if (HasUtf8Bom(bytes, size)) return ScenarioEncoding::Utf8;
  bool ascii = true;
  // Empty input stays true and counts as Ascii.
  for (size_t i = 0; i < size && ascii; ++i) ascii = bytes[i] < 0x80;
  if (ascii) return ScenarioEncoding::Ascii;
  // Order matters: E3 81 82 twice pairs up as Shift-JIS and stops here, while once leaves 82
  // without a trail byte and goes on to UTF-8.
  if (IsValidShiftJis(bytes, size)) return ScenarioEncoding::ShiftJis;
  if (IsValidUtf8(bytes, size)) return ScenarioEncoding::Utf8;
  return ScenarioEncoding::Unknown;
}
