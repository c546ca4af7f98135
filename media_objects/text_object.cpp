// CText: construction, fonts, SetText, the plain layout (DrawLine,
// DrawLines, DrawAll) and the drawing of the markup layout, which reveals
// its elements and fires their tag events. The markup layout itself is
// text_markup.cpp, its tags text_tags.cpp.
#include "media_objects/text_object.h"

#include <algorithm>
#include <cstring>

#include "engine/blend_cache.h"
#include "engine/draw_key.h"
#include "engine/path_util.h"
#include "lib/font/font.h"
#include "lib/image/color_format.h"
#include "media_objects/font_cache.h"
#include "media_objects/surface.h"
#include "media_objects/text_markup.h"

namespace {

// Not owned: nothing here deletes it, so a sink must be unset before it goes away. It is looked up
// anew at each use, so a change also reaches texts that are already laid out.
TextTagActions* g_actions = nullptr;

// Shift-JIS "ＭＳ ゴシック".
constexpr char kDefaultFace[] = "\x82\x6C\x82\x72\x20\x83\x53\x83\x56\x83\x62\x83\x4E";
// Characters that may not start a plain line (a line that is full takes one
// of them more); the two one-byte "?" belong to the set.
constexpr char kPlainNoLineStart[] =
    "\x81\x43\x81\x6A\x81\x6E\x81\x70\x81\x41\x81\x6C\x81\x72\x81\x74\x81\x76\x81\x78\x81\x7A\x3F\x87\x81\x81\x66"
    "\x81\x68\x81\x54\x81\x55\x81\x5B\x83\x40\x83\x42\x83\x44\x83\x46\x83\x48\x83\x62\x83\x83\x83\x85\x83\x87\x83"
    "\x8E\x83\x95\x83\x96\x82\x9F\x82\xA1\x82\xA3\x82\xA5\x82\xA7\x82\xC1\x82\xE1\x82\xE3\x82\xE5\x82\xEC\x81\x58"
    "\x81\x7C\x81\x81\x81\x7C\x3F\x81\x60\x81\x48\x81\x49\x81\x45\x81\x46\x81\x47\x81\x5E\x81\x42\x81\x44";
constexpr char kOpeningBrackets[] = "\x81\x75\x81\x69\x81\x79\x81\x77";  // 「（【『
constexpr char kClosingBrackets[] = "\x81\x76\x81\x6A\x81\x7A\x81\x78";  // 」）】』
constexpr char kFullWidthSpace[] = "\x81\x40";

// The eight edge copies, in drawing order.
constexpr const auto& kEdgeOffsets = DaDor::kFontEdgeRing;

// Turns an opacity of 0 to 1 into a blend value of 0 to 255, rounding down: alpha 1.0 with factor
// 0.5 gives 127. The clamp catches an alpha outside 0 to 1.
void Blend(float alpha, float factor) {
  const int p = std::clamp(static_cast<int>(alpha * 255.0f * factor), 0, 255);
  SetBlendModeCached(0, p);
}

// Long pauses of the plain layout: exactly 、。… or ！？.
bool IsPlainLongPause(const std::string& c) {
  static const char* const kPauses[] = {"\x81\x41", "\x81\x42", "\x81\x63", "\x81\x49", "\x81\x48"};
  for (const char* p : kPauses)
    if (c == p) return true;
  return false;
}

// Bytes kept of a text: at most 4,095, never the first half of a two-byte
// character, nothing from a zero byte on.
size_t KeptLength(const std::string& text) {
  const size_t limit = static_cast<size_t>(CText::kBufferBytes - 1);
  size_t n = 0;
  while (n < text.size() && text[n] != '\0') {
    const size_t step = IsSjisLeadByte(static_cast<unsigned char>(text[n])) && n + 1 < text.size() ? 2 : 1;
    // Tested for the whole character before it is counted: with 4,094 bytes kept, a two-byte
    // character would make 4,096, so the text ends at 4,094. A one-byte character would still fit.
    if (n + step > limit) break;
    n += step;
  }
  return n;
}

}  // namespace

// The length passed leaves out the array's closing zero byte, so that the zero is not a member of
// the set.
static bool InPlainNoLineStartSet(const std::string& c) {
  return InCharacterSet(c, kPlainNoLineStart, sizeof kPlainNoLineStart - 1);
}

void SetTextTagActions(TextTagActions* actions) { g_actions = actions; }
TextTagActions* GetTextTagActions() { return g_actions; }

// No font is taken here: font_ stays -1 and the plain draws return at once until SetupFont has
// run. The line pitch equals the font size only until then.
CText::CText()
    : faceName(kDefaultFace),
      colour(DaDor::ScreenColor_FromRgb(255, 255, 255)),
      edgeColour(DaDor::ScreenColor_FromRgb(96, 96, 96)),
      shadowColour(DaDor::ScreenColor_FromRgb(0, 0, 0)) {
  linePitch = fontSize;
}

// font_ and layoutFont_ each hold a reference of their own, even when both are the same handle, so
// both are given back.
CText::~CText() {
  FontCacheRelease(font_);
  FontCacheRelease(layoutFont_);
}

TextTagActions* CText::Actions() const { return actions_ ? actions_ : g_actions; }

bool CText::SetupFont() {
  // For the default size of 28 the pitch becomes 39 (39.2 cut down) and the line gap below 18
  // (18.8 cut down). Both overwrite what the owner set earlier, so own values must be set after
  // this call.
  linePitch = static_cast<int>(static_cast<float>(fontSize) * 1.4);
  const int old = font_;
  // With a data file set, the size, thickness, type and face name play no part in choosing the
  // font; fontSize still drives the pitch, the gap and the shadow distance.
  font_ = fontDataFile_.empty() ? FontCacheAcquire(fontSize, thickness, fontType, faceName)
                                : FontCacheAcquireData(fontDataFile_, fontDataKey_);
  // Given back after the new one is taken, so that asking again for the
  // same font keeps it alive.
  FontCacheRelease(old);
  lineGap = static_cast<int>(static_cast<float>(fontSize) * 0.6 + 2.0);
  return true;
}

// Only remembers the choice; the font changes at the next SetupFont. An empty path goes back to
// the face description.
void CText::SetFontData(const std::string& path, int key) {
  fontDataFile_ = path;
  fontDataKey_ = key;
}

void CText::SetText(const std::string& text) {
  for (auto& line : lines_) line.clear();
  text_.assign(text, 0, KeptLength(text));
  readPos_ = 0;
  lineIndex_ = 0;
  revealTime_ = 0;
  hangCount_ = 0;
  indent_ = false;
  if (text_.size() >= 7) {
    // NextCharacter is borrowed to read the first character and moves readPos_, which is why the
    // position is set back to 0 below. Without that the plain layout would lose its first
    // character.
    const std::string first = NextCharacter();
    const std::string last = text_.substr(text_.size() - 2);
    // Any opening bracket goes with any closing one; the pair need not match. A one-character
    // quote such as 「あ」 has 6 bytes and stays unindented, while 「ああ」 has 8 and is indented.
    if (InCharacterSet(first, kOpeningBrackets, sizeof kOpeningBrackets - 1) &&
        InCharacterSet(last, kClosingBrackets, sizeof kClosingBrackets - 1))
      indent_ = true;
  }
  readPos_ = 0;
  // Runs last of the layout steps because it reads text_ and indent_, which must be final by now.
  ParseMarkup();
  allShown_ = false;
}

// Shares readPos_ with AdvanceLine, so a call from outside takes a character away from the plain
// layout. A lead byte that ends the text comes back alone as one byte.
std::string CText::NextCharacter() {
  const auto length = static_cast<int32_t>(text_.size());
  if (readPos_ >= length) return std::string();
  const size_t at = static_cast<size_t>(readPos_);
  const size_t n = IsSjisLeadByte(static_cast<unsigned char>(text_[at])) && readPos_ + 1 < length ? 2 : 1;
  readPos_ += static_cast<int32_t>(n);
  return text_.substr(at, n);
}

void CText::StartPlainLine() {
  ++lineIndex_;
  hangCount_ = 0;
  // lineIndex_ may step to one past the last slot, which is how a full layout is recognised, so
  // the slot is checked before writing. The first line gets no space, since it already begins with
  // the bracket.
  if (indent_ && lineIndex_ < kLineSlots) lines_[static_cast<size_t>(lineIndex_)] = kFullWidthSpace;
}

void CText::DrawLine(float x, float y, int time, float alpha) {
  AdvanceLine(time);
  DrawLines(x, y, alpha);
}

// `time` is a total since SetText, not a step: with a timeUnit of 3, time 6 has shown three
// characters, due at 0, 3 and 6. timeUnit must be above zero, because at the end of the text only
// the growing revealTime_ ends the loop.
void CText::AdvanceLine(int time) {
  // The plain layout has 20 line slots, whatever the maximum asks for.
  const int limit = std::min(maxLines, static_cast<int32_t>(kLineSlots));
  if (time >= revealTime_) {
    do {
      if (lineIndex_ >= limit) break;
      const std::string c = NextCharacter();
      // The backslash takes the next character with it: "n" starts a new line, anything else is
      // dropped together with the backslash. Line breaks cost no reveal time, as `continue` goes
      // to the loop test with revealTime_ unchanged.
      if (c == "\\") {
        if (NextCharacter() == "n") StartPlainLine();
        continue;
      }
      if (c == "\n") {
        StartPlainLine();
        continue;
      }
      // The length is tested before the character is added, so a line can pass the limit: at 54
      // bytes, 27 two-byte characters are not yet too many, the 28th makes 56, and the next one
      // wraps. The indent space counts as well.
      if (!c.empty() && static_cast<int32_t>(lines_[static_cast<size_t>(lineIndex_)].size()) > maxLineBytes) {
        // One character of the set may hang over the end of a full line. A second one wraps even
        // if it belongs to the set, until StartPlainLine clears the count.
        if (InPlainNoLineStartSet(c) && hangCount_ < 1) {
          hangCount_ = 1;
        } else {
          StartPlainLine();
          // Checked again because StartPlainLine has just moved the index, and the append below
          // would otherwise write past the permitted lines.
          if (lineIndex_ >= limit) break;
        }
      }
      lines_[static_cast<size_t>(lineIndex_)] += c;
      revealTime_ += IsPlainLongPause(c) ? timeUnit * 4 : timeUnit;
    } while (time >= revealTime_);
  }
}

void CText::DescribePlace(DrawKey& key, float x, float y, float alpha) const {
  key.Add(offsetX);
  key.Add(offsetY);
  key.AddFloat(x);
  key.AddFloat(y);
  key.AddFloat(alpha);
}

// Shared by the plain and whole-text descriptions. A new value read by those draws must be added
// here too, or two different pictures get the same description. fontSize is included because it
// sets the shadow distance.
void CText::DescribeStyle(DrawKey& key, float x, float y, float alpha) const {
  DescribePlace(key, x, y, alpha);
  key.Add(fontSize);
  key.Add(vertical);
  key.Add(edge);
  key.Add(shadow);
  key.Add(colour);
  key.Add(edgeColour);
  key.Add(shadowColour);
}

bool CText::DescribeLine(DrawKey& key, float x, float y, int time, float alpha) const {
  const int limit = std::min(maxLines, static_cast<int32_t>(kLineSlots));
  // The same test as in AdvanceLine, and it must stay in step with it. It also answers false at
  // times after the text has run out, since AdvanceLine still moves revealTime_ on.
  if (time >= revealTime_ && lineIndex_ < limit) return false;
  key.Add(font_);
  if (font_ == -1) return true;
  DescribeStyle(key, x, y, alpha);
  key.Add(linePitch);
  const int last = std::min(lineIndex_, static_cast<int32_t>(kLineSlots - 1));
  key.Add(last);
  for (int i = 0; i <= last; ++i) key.AddText(lines_[static_cast<size_t>(i)]);
  return true;
}

// Without a font it returns early and leaves the end position as it was. Each line is drawn edge
// first, then shadow, then body, so that the body ends on top.
void CText::DrawLines(float x, float y, float alpha) {
  if (font_ == -1) return;
  const int last = std::min(lineIndex_, static_cast<int32_t>(kLineSlots - 1));
  const float ox = static_cast<float>(offsetX);
  const float oy = static_cast<float>(offsetY);
  // Grows with the font: size 28 gives 3.8 dots, and the fraction is cut only after the position
  // is added.
  const float shadowStep = static_cast<float>(fontSize) / 10.0f + 1.0f;
  for (int i = 0; i <= last; ++i) {
    const std::string& line = lines_[static_cast<size_t>(i)];
    const float ly = y + static_cast<float>(i * linePitch);
    const int bx = static_cast<int>(ox + x), by = static_cast<int>(oy + ly);
    Blend(alpha, 1.0f);
    if (edge)
      for (const auto& d : kEdgeOffsets)
        DaDor::Font_DrawString(bx + d[0], by + d[1], line.c_str(), edgeColour, font_, 0, vertical);
    if (shadow) {
      Blend(alpha, 0.5f);
      DaDor::Font_DrawString(static_cast<int>(ox + x + shadowStep), static_cast<int>(oy + ly + shadowStep),
                             line.c_str(), shadowColour, font_, shadowColour, vertical);
    }
    // Needed after the shadow, which has left the blend at half strength.
    Blend(alpha, 1.0f);
    DaDor::Font_DrawString(bx, by, line.c_str(), colour, font_, 0, vertical);
  }
  const std::string& tail = lines_[static_cast<size_t>(last)];
  endX_ = static_cast<int>(static_cast<float>(offsetX) + x + static_cast<float>(MeasureString(tail, font_)));
  endY_ = static_cast<int>(static_cast<float>(linePitch * lineIndex_) + (static_cast<float>(offsetY) + y));
}

void CText::DescribeAll(DrawKey& key, float x, float y, float alpha) const {
  key.AddText(text_);
  key.Add(font_);
  DescribeStyle(key, x, y, alpha);
}

// Line breaks are not handled here: the text goes to the font library in one piece. The shadow
// comes first and so lies under the edge, unlike in DrawLines.
void CText::DrawAll(float x, float y, float alpha) {
  if (text_.empty() || font_ == -1) return;
  const float ox = static_cast<float>(offsetX);
  const float oy = static_cast<float>(offsetY);
  if (shadow) {
    const float step = static_cast<float>(fontSize) / 10.0f + 1.0f;
    Blend(alpha, 0.5f);
    DaDor::Font_DrawString(static_cast<int>(ox + x + step), static_cast<int>(oy + y + step), text_.c_str(),
                           shadowColour, font_, shadowColour, vertical);
  }
  const int bx = static_cast<int>(ox + x), by = static_cast<int>(oy + y);
  if (edge)
    for (const auto& d : kEdgeOffsets)
      DaDor::Font_DrawString(bx + d[0], by + d[1], text_.c_str(), edgeColour, font_, 0, vertical);
  Blend(alpha, 1.0f);
  DaDor::Font_DrawString(bx, by, text_.c_str(), colour, font_, 0, vertical);
}

int CText::GetFirstLineWidth() const {
  size_t end = 0;
  while (end < text_.size()) {
    if (text_[end] == '\\' && end + 1 < text_.size() && text_[end + 1] == 'n') break;
    // Steps by whole characters because the second byte of a Shift-JIS character can be 0x5C, the
    // backslash, as in "表" (0x95 0x5C). A lead byte at the very end steps one past the text, which
    // the std::min below takes back.
    end += IsSjisLeadByte(static_cast<unsigned char>(text_[end])) ? 2 : 1;
  }
  return MeasureString(text_.substr(0, std::min(end, text_.size())), font_);
}

int CText::MeasureString(const std::string& text, int font) {
  return DaDor::Font_GetStringWidth(text.c_str(), static_cast<int>(text.size()), font, 0);
}

// Copies the style into the new elements, so a later change of colour, edge or shadow shows only
// after another layout. Everything starts afresh: fired events become due again, but the all-shown
// flag is cleared only by SetText.
void CText::ParseMarkup() {
  // The elements hold the font they are laid out with until the next layout.
  FontCacheRetain(font_);
  // Released after the retain above, so that laying out again with the same font does not drop its
  // last reference in between.
  FontCacheRelease(layoutFont_);
  layoutFont_ = font_;

  TextElement style;
  style.visible = true;
  style.kind = kTextGlyph;
  style.font = font_;
  style.colour = colour;
  style.edge = edge;
  style.edgeColour = edgeColour;
  style.shadow = shadow;
  style.shadowColour = shadowColour;
  style.size = fontSize;
  style.thickness = thickness;
  style.scaleX = defaultScaleX;
  style.scaleY = defaultScaleY;
  MarkupRules rules;
  rules.areaWidth = areaWidth;
  rules.timeUnit = timeUnit;
  rules.defaultScaleX = defaultScaleX;
  rules.defaultScaleY = defaultScaleY;
  elements_ = LayOutMarkup(text_, style, rules, lineGap, indent_);
}

// The sink must not call SetText or ParseMarkup on this text: DrawRevealed goes on using the
// element after the call, and both replace the elements.
void CText::FireEvent(TextElement& e) {
  TextTagActions* a = Actions();
  const int kind = e.kind;
  // Marked spent before the sink is looked at, so an event reached without a sink, or with an
  // empty file name, is dropped and does not fire later.
  e.kind = kTextSpentEvent;
  if (!a) return;
  switch (kind) {
    case kTextPlaySe:
      if (!e.file.empty()) a->PlaySe(e.file);
      break;
    case kTextStopSe: a->StopSe(); break;
    case kTextPlayHse:
      if (!e.file.empty()) a->PlayHse(e.file);
      break;
    case kTextStopHse: a->StopHse(); break;
    case kTextPlayBackgroundSe:
      if (!e.file.empty()) a->PlayBackgroundSe(e.file);
      break;
    case kTextFadeBackgroundSe: a->FadeOutBackgroundSe(); break;
    case kTextPlayBackgroundHse:
      if (!e.file.empty()) a->PlayBackgroundHse(e.file);
      break;
    case kTextFadeBackgroundHse: a->FadeOutBackgroundHse(); break;
    case kTextPlayBgm:
      if (!e.file.empty()) a->PlayBgm(e.file, Repeat::Loop, e.loopPosition);
      break;
    case kTextPlayBgmOnce:
      if (!e.file.empty()) a->PlayBgm(e.file, Repeat::Once, 0);
      break;
    case kTextStopBgm: a->StopBgm(); break;
    case kTextShake: a->Shake(e.shakeTime, e.shakeStrength); break;
    default: break;
  }
}

bool CText::DescribeRevealed(DrawKey& key, float x, float y, int time, float alpha) const {
  // The first draw of an empty text sets the flag, so only later draws leave the text unchanged.
  if (elements_.empty()) return allShown_;
  DescribePlace(key, x, y, alpha);
  key.Add(vertical);
  size_t shown = 0;
  for (const TextElement& e : elements_) {
    if (e.revealTime > time) break;
    ++shown;
    key.Add(e.visible);
    if (!e.visible) continue;
    // The range test relies on the event kinds being numbered together from kTextPlaySe to
    // kTextShake; a new one must fall between them, here and in DrawRevealed. The fade value needs
    // no place in the key, because only elements that have finished fading get past this line.
    if (e.appear < 1.0f || (e.kind >= kTextPlaySe && e.kind <= kTextShake)) return false;
    key.Add(e.kind);
    key.AddFloat(e.opacity);
    key.Add(e.x);
    key.Add(e.y);
    if (e.kind == kTextGlyph) {
      key.Add(e.font);
      key.AddText(e.text);
      key.AddFloat(e.scaleX);
      key.AddFloat(e.scaleY);
      key.Add(e.colour);
      key.Add(e.edge);
      key.Add(e.edgeColour);
      key.Add(e.shadow);
      key.Add(e.shadowColour);
    } else if (e.kind == kTextGaiji) {
      TextTagActions* a = Actions();
      // The same lookup as in DrawRevealed; the number is checked first because the tag reader
      // takes any number.
      CSurface* s = a && e.gaiji >= 0 && e.gaiji < kGaijiCount ? a->GaijiSurface(e.gaiji) : nullptr;
      key.AddTag(s);
      if (s && !s->DescribePicture(key)) return false;
    }
  }
  key.Add(static_cast<int64_t>(shown));
  // The last element shown sets the all-shown flag as it is drawn.
  return allShown_ || shown < elements_.size();
}

void CText::DrawRevealed(float x, float y, int time, float alpha) {
  const float lx = static_cast<float>(offsetX);
  const float ly = static_cast<float>(offsetY);
  // An empty text has nothing left to show.
  if (elements_.empty()) allShown_ = true;
  for (size_t i = 0; i < elements_.size(); ++i) {
    TextElement& e = elements_[i];
    // Stops at the first element that is not due, so those behind it wait as well, whatever their
    // own times. DescribeRevealed must stop at the same place.
    if (e.revealTime > time) break;
    if (e.visible) {
      const float a = alpha * 255.0f;
      SetBlendModeCached(0, std::clamp(static_cast<int>(e.opacity * a * e.appear), 0, 255));
      if (e.kind == kTextGlyph && e.font >= 0) {  // no font: nothing to draw
        const int bx = static_cast<int>(lx + static_cast<float>(e.x) + x);
        const int by = static_cast<int>(ly + static_cast<float>(e.y) + y);
        // Shadow, the edge's eight copies, then the body (one pass where the
        // font library can).
        DaDor::FontLayeredText layers;
        layers.colour = e.colour;
        layers.edge = e.edge;
        layers.edgeColour = e.edgeColour;
        layers.shadow = e.shadow;
        layers.shadowOffset = e.edge ? 4 : 1;
        layers.shadowColour = e.shadowColour;
        DaDor::Font_DrawStringLayered(bx, by, e.scaleX, e.scaleY, e.text.c_str(), e.font, vertical, layers);
      } else if (e.kind == kTextGaiji) {
        TextTagActions* a2 = Actions();
        CSurface* s = a2 && e.gaiji >= 0 && e.gaiji < kGaijiCount ? a2->GaijiSurface(e.gaiji) : nullptr;
        if (s) s->Draw(static_cast<float>(e.x) + x, static_cast<float>(e.y) + y, 1.0f, 0);
      } else if (e.kind >= kTextPlaySe && e.kind <= kTextShake) {
        FireEvent(e);
      }
      // Raised after drawing and by a tenth per draw, so the fade runs by the number of draws, not
      // by `time`: from 0.5 it takes about five.
      if (e.appear < 1.0f) e.appear += 0.1f;
      // Overwritten by each visible element, so the last one shown decides. With offset 10, x 100,
      // an element at 56 and size 28 the end is 194; the object's fontSize is used, not the
      // element's own size.
      endX_ =
          static_cast<int>(static_cast<float>(offsetX) + x + static_cast<float>(e.x) + static_cast<float>(fontSize));
      endY_ = static_cast<int>(static_cast<float>(offsetY) + y + static_cast<float>(e.y));
    }
    // Outside the visibility test, so that an invisible last element also completes the text.
    if (i + 1 == elements_.size()) allShown_ = true;
  }
}
