// The settings screen's controls: layout helpers, the pad-button
// assignment with its swap, and the face names of the message font switch.
#pragma once
#include <cstdint>
#include <string>

#include "engine/xml_attributes.h"

class CGlobalConfig;

namespace settings {

using ::IntAttribute;
using ::TextAttribute;
// "#rrggbb" (a colour token) as a screen colour code; `fallback` otherwise.
uint32_t ColourAttribute(const TiXmlElement* e, const char* name, uint32_t fallback);

// "ＭＳ ゴシック" for FONTTYPE 0, "ＭＳ 明朝" otherwise (Shift-JIS).
std::string FontFaceName(int fontType);
// FONTTYPE after "up" (-1) or "down" (+1): the two faces alternate.
int NextFontType(int fontType, int step);

}  // namespace settings

// Pad-button assignment: the function takes `mask`; the first other
// function (in the function's own order) that held `mask` takes the old one.
void AssignShotButton(CGlobalConfig& c, int mask);
void AssignBombButton(CGlobalConfig& c, int mask);
void AssignRapidShotButton(CGlobalConfig& c, int mask);
void AssignSkipButton(CGlobalConfig& c, int mask);

class TiXmlDocument;
namespace settings {
// Reads an XML layout file; false when it cannot be read or parsed.
bool LoadXml(const std::string& path, TiXmlDocument& doc);
}  // namespace settings
