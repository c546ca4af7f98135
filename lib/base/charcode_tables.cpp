// The code-page conversion tables: code-to-Unicode for 932, 936, 949, 950,
// 1252 and 32764, built once from the segments generated at build time from
// the C library's iconv, and the Unicode-to-code tables derived from them,
// each code page's pair on its first use.
//
// Code page 32764 is ISO-8859-15 (Latin-9): the library's second Western
// single-byte code page beside Windows-1252; it differs from ISO-8859-1 in
// eight places (the euro sign at 0xA4, Š š Ž ž Œ œ Ÿ).
//
// Reverse rule: when several codes decode to one code point, the lowest code
// wins, so that the standard code of a character is the one written back
// (U+2252 -> 0x81E0, U+FFE2 -> 0x81CA, U+2160 -> 0x8754) and every standard
// Shift_JIS character survives a round trip through Unicode. In 932 the
// NEC-selected IBM extension rows (lead bytes 0xED and 0xEE) give way to the
// IBM extension rows 0xFA-0xFC, as Windows does (U+2170 -> 0xFA40).
#include <mutex>

#include "charcode_tables.inc"
#include "lib/base/charcode.h"
#include "lib/base/charcode_internal.h"

namespace DaDor {
namespace charcode_detail {

uint16_t g_toUnicode[6][65536];
uint16_t g_fromUnicode[6][65536];

namespace {

// Each code page's tables are built when first asked for: a game that
// only reads Shift-JIS never touches the other five pairs (some 1.3 MB).
std::once_flag g_once[6];

template <size_t N>
void unpack(const uint16_t (&segments)[N], uint16_t* table) {
  size_t i = 0;
  while (i + 2 <= N) {
    uint32_t first = segments[i];
    uint32_t count = segments[i + 1];
    i += 2;
    for (uint32_t k = 0; k < count && i < N; ++k, ++i) {
      if (first + k < 65536) table[first + k] = segments[i];
    }
  }
}

int reversePriority(int page, uint32_t code) {
  if (page == 0) {
    uint32_t lead = code >> 8;
    if (lead == 0xED || lead == 0xEE) return 1;
  }
  return 0;
}

// One code page's pair of tables.
void build(int page) {
  switch (page) {
    case 0: unpack(kCharCodeSegments932, g_toUnicode[0]); break;
    case 1: unpack(kCharCodeSegments936, g_toUnicode[1]); break;
    case 2: unpack(kCharCodeSegments949, g_toUnicode[2]); break;
    case 3: unpack(kCharCodeSegments950, g_toUnicode[3]); break;
    case 4: unpack(kCharCodeSegments1252, g_toUnicode[4]); break;
    case 5: unpack(kCharCodeSegments32764, g_toUnicode[5]); break;
    default: return;
  }
  uint32_t last = page < 4 ? 0xFFFF : 0xFF;
  const uint16_t* to = g_toUnicode[page];
  uint16_t* from = g_fromUnicode[page];
  for (uint32_t i = last + 1; i-- > 1;) {  // descending: the lowest code wins
    uint16_t u = to[i];
    if (!u) continue;
    uint16_t current = from[u];
    if (current && reversePriority(page, i) > reversePriority(page, current)) continue;
    from[u] = static_cast<uint16_t>(i);
  }
}

}  // namespace

void ensureTable(int index) {
  if (index >= 0 && index < 6) std::call_once(g_once[index], build, index);
}

void ensureTablesOf(int codePageA, int codePageB) {
  ensureTable(tableIndex(codePageA));
  ensureTable(tableIndex(codePageB));
}

}  // namespace charcode_detail

using namespace charcode_detail;

int CharCode_InitTables() {
  for (int index = 0; index < 6; ++index) ensureTable(index);
  return 0;
}

uint16_t CharCode_TableToUnicode(int codePage, uint32_t code) {
  int t = tableIndex(codePage);
  if (t < 0 || code > 0xFFFF) return 0;
  ensureTable(t);
  return g_toUnicode[t][code];
}

uint16_t CharCode_TableFromUnicode(int codePage, uint32_t codePoint) {
  int t = tableIndex(codePage);
  if (t < 0 || codePoint > 0xFFFF) return 0;
  ensureTable(t);
  return g_fromUnicode[t][codePoint];
}

}  // namespace DaDor
