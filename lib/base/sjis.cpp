/*
 * Tells which bytes start a two-byte character: Shift-JIS follows the platform's rule, the other
 * three pages share the range 0x81 to 0xFE.
 */
#include "lib/base/sjis.h"

#include "platform/text.h"

namespace DaDor {

bool Sjis_IsLeadByte(unsigned char c) { return platform::isSjisLeadByte(c); }

bool CodePage_IsLeadByte(int codePage, unsigned char c) {
  switch (codePage) {
    case 932: return platform::isSjisLeadByte(c);
    case 936:
    case 949:
    case 950: return c >= 0x81 && c <= 0xFE;
    default: return false;
  }
}

}  // namespace DaDor
