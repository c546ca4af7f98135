// CText's markup layout: the walk that turns the text into positioned,
// timed elements (line breaking with the line-start and line-end rules,
// reveal times), and the drawing that reveals them and fires tag events.
#include "media_objects/text_markup.h"

#include <algorithm>

#include "engine/blend_cache.h"
#include "engine/text_scan.h"
#include "lib/font/font.h"
#include "media_objects/font_cache.h"
#include "media_objects/surface.h"

namespace {

// Characters pulled back to the end of a line that was just broken (the
// line feed among them).
constexpr char kNoLineStart[] =
    "\x81\x43\x81\x6A\x81\x6E\x81\x70\x81\x41\x81\x6C\x81\x72\x81\x74\x81\x76\x81\x78\x81\x7A\x87\x81\x81\x66\x81"
    "\x68\x81\x54\x81\x55\x81\x5B\x83\x40\x83\x42\x83\x44\x83\x46\x83\x48\x83\x62\x83\x83\x83\x85\x83\x87\x83\x8E"
    "\x83\x95\x83\x96\x82\x9F\x82\xA1\x82\xA3\x82\xA5\x82\xA7\x82\xC1\x82\xE1\x82\xE3\x82\xE5\x82\xEC\x81\x58\x81"
    "\x7C\x81\x81\x81\x7C\x81\x60\x81\x48\x81\x49\x81\x45\x81\x46\x81\x47\x81\x5E\x81\x42\x81\x44\x81\xDE\x81\x4A"
    "\x0A";
// Opening brackets that move to the head of the next line: ( [ ｛〔〈《「『【〝‘“.
constexpr char kNoLineEnd[] =
    "\x28\x5B\x81\x6F\x81\x6B\x81\x71\x81\x73\x81\x75\x81\x77\x81\x79\x87\x80\x81\x65\x81\x67";
// Characters that cost four times the time unit: 、”？！・：；／。．
constexpr char kLongPause[] = "\x81\x41\x81\x68\x81\x48\x81\x49\x81\x45\x81\x46\x81\x47\x81\x5E\x81\x42\x81\x44";

constexpr int kEdgeOffsets[8][2] = {{-2, 0}, {2, 0}, {0, 2}, {0, -2}, {-2, -2}, {-2, 2}, {2, 2}, {2, -2}};

template <size_t N>
bool InSet(const std::string& c, const char (&set)[N]) {
  return InCharacterSet(c, set, N - 1);
}

void LineBreak(MarkupWalk& w) {
  // Right after an automatic break the new line has already begun.
  if (w.wrapped) return;
  w.penY += w.lineAdvance;
  w.penX = w.lineStart;
}

void PlaceCharacter(MarkupWalk& w, const std::string& c) {
  TextElement& t = w.style;
  t.text = c;
  if (w.wrapped) {
    if (InSet(c, kNoLineStart)) {
      w.penX = w.lastX;
      w.penY = w.lastY;
    }
    w.wrapped = false;
  }
  t.x = w.penX;
  t.y = w.penY + t.baselineShift;
  const int width = MarkupWidth(c, t.font);
  w.lastX = w.penX + width;
  w.lastY = w.penY;
  if (w.penX > w.text.areaWidth) {
    w.penY += w.lineAdvance;
    w.penX = w.lineStart;
    if (InSet(c, kNoLineEnd)) {
      t.y = w.penY;
      t.x = w.penX;
      w.penX += width;
    } else {
      w.wrapped = true;
    }
  } else {
    w.penX = static_cast<int>(static_cast<float>(width) * t.scaleX + static_cast<float>(w.penX));
  }
  t.revealTime = w.counter;
  w.counter += InSet(c, kLongPause) ? w.unit * 4 : w.unit;
  w.out.push_back(t);
}

}  // namespace

int MarkupWidth(const std::string& s, int font) {
  if (s.empty()) return 0;
  return DaDor::Font_GetStringWidth(s.c_str(), static_cast<int>(s.size()), font, 0);
}

void CText::ParseMarkup() {
  elements_.clear();
  // The elements hold the font they are laid out with until the next layout.
  FontCacheRetain(font_);
  FontCacheRelease(layoutFont_);
  layoutFont_ = font_;

  MarkupWalk w(*this, elements_);
  TextElement& t = w.style;
  t.visible = true;
  t.kind = kTextGlyph;
  t.font = font_;
  t.colour = colour;
  t.edge = edge;
  t.edgeColour = edgeColour;
  t.shadow = shadow;
  t.shadowColour = shadowColour;
  t.size = fontSize;
  t.thickness = thickness;
  t.scaleX = defaultScaleX;
  t.scaleY = defaultScaleY;
  w.unit = timeUnit;
  w.lineAdvance = lineGap + t.size;
  w.lineStart = indent_ ? t.size : 0;
  w.cursor = text_.c_str();

  while (*w.cursor != '\0' && !w.ended) {
    if (ReadMarkupTag(w)) continue;
    bool lineBreak = MatchKeyword(&w.cursor, "<BR>");
    lineBreak = MatchKeyword(&w.cursor, "\\r") || lineBreak;
    if (!lineBreak) {
      const auto b = static_cast<unsigned char>(*w.cursor);
      size_t n = 1;
      if (IsSjisLead(b)) {
        if (w.cursor[1] == '\0') break;  // a lead byte without its second byte ends the text
        n = 2;
      }
      const std::string c(w.cursor, n);
      w.cursor += n;
      if (c == "\n" || c == "\r") {
        lineBreak = true;
      } else {
        PlaceCharacter(w, c);
        continue;
      }
    }
    LineBreak(w);
  }
}

void CText::FireEvent(TextElement& e) {
  TextTagActions* a = Actions();
  const int kind = e.kind;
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
      if (!e.file.empty()) a->PlayBgm(e.file, true, e.loopPosition);
      break;
    case kTextPlayBgmOnce:
      if (!e.file.empty()) a->PlayBgm(e.file, false, 0);
      break;
    case kTextStopBgm: a->StopBgm(); break;
    case kTextShake: a->Shake(e.shakeTime, e.shakeStrength); break;
    default: break;
  }
}

void CText::DrawRevealed(float x, float y, int time, float alpha) {
  const float lx = static_cast<float>(DrawOffsetX() + offsetX);
  const float ly = static_cast<float>(DrawOffsetY() + offsetY);
  // An empty text has nothing left to show.
  if (elements_.empty()) allShown_ = true;
  for (size_t i = 0; i < elements_.size(); ++i) {
    TextElement& e = elements_[i];
    if (e.revealTime > time) break;
    if (e.visible) {
      const float a = alpha * 255.0f;
      SetBlendModeCached(0, std::clamp(static_cast<int>(e.opacity * a * e.appear), 0, 255));
      if (e.kind == kTextGlyph && e.font >= 0) {  // no font: nothing to draw
        const int bx = static_cast<int>(lx + static_cast<float>(e.x) + x);
        const int by = static_cast<int>(ly + static_cast<float>(e.y) + y);
        const auto draw = [&](int px, int py, uint32_t c) {
          DaDor::Font_DrawStringScaled(px, py, e.scaleX, e.scaleY, e.text.c_str(), c, e.font, 0, vertical);
        };
        if (e.shadow) {
          const int d = e.edge ? 4 : 1;
          draw(bx + d, by + d, e.shadowColour);
        }
        if (e.edge)
          for (const auto& o : kEdgeOffsets) draw(bx + o[0], by + o[1], e.edgeColour);
        draw(bx, by, e.colour);
      } else if (e.kind == kTextGaiji) {
        TextTagActions* a2 = Actions();
        CSurface* s = a2 && e.gaiji >= 0 && e.gaiji < kGaijiCount ? a2->GaijiSurface(e.gaiji) : nullptr;
        if (s) s->Draw(static_cast<float>(e.x) + x, static_cast<float>(e.y) + y, 1.0f, 0);
      } else if (e.kind >= kTextPlaySe && e.kind <= kTextShake) {
        FireEvent(e);
      }
      if (e.appear < 1.0f) e.appear += 0.1f;
      endX_ =
          static_cast<int>(static_cast<float>(offsetX) + x + static_cast<float>(e.x) + static_cast<float>(fontSize));
      endY_ = static_cast<int>(static_cast<float>(offsetY) + y + static_cast<float>(e.y));
    }
    if (i + 1 == elements_.size()) allShown_ = true;
  }
}
