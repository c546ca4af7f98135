// Internal pieces shared by the code-page modules (tables, float text).
#pragma once
#include <cstdint>

#include "platform/text.h"

namespace DaDor {
namespace charcode_detail {

// Index of a table code page (932, 936, 949, 950, 1252, 32764) or -1.
inline int tableIndex(int codePage) {
  switch (codePage) {
    case 932: return 0;
    case 936: return 1;
    case 949: return 2;
    case 950: return 3;
    case 1252: return 4;
    case 32764: return 5;
    default: return -1;
  }
}
inline bool isUnicodePage(int codePage) {
  return codePage == 1200 || codePage == 1201 || codePage == 32766 || codePage == 32767 || codePage == 65001;
}
inline bool isLead932(unsigned b) { return platform::isSjisLeadByte(static_cast<unsigned char>(b)); }

// The twelve tables, by tableIndex; a code page's pair is valid after
// ensureTable of its index (or CharCode_InitTables, which builds them all).
extern uint16_t g_toUnicode[6][65536];
extern uint16_t g_fromUnicode[6][65536];
void ensureTable(int index);  // -1: nothing
// The tables of both code pages (either may have none).
void ensureTablesOf(int codePageA, int codePageB);

// Floating-point text: the formatted number (without sign) as head, a run of
// '0' characters and a tail, so that huge precisions need no buffer.
struct FloatText {
  char head[1700];
  int headLen = 0;
  long long zeros = 0;
  char tail[16];
  int tailLen = 0;
  long long length() const { return headLen + zeros + tailLen; }
};
// conv: one of e E f F g G a A. precision -1 = absent. value: any double
// (sign is handled by the caller; the text is of |value|).
void FloatToText(double value, char conv, bool alt, int precision, FloatText* out);

}  // namespace charcode_detail
}  // namespace DaDor
