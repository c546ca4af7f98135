// Inline tags of CText's markup: sound cues, music, the screen shake,
// pauses and slow passages, size and colour changes, ruby and gaiji. Each
// reader starts after its tag name; names, attribute names and closing
// marks match in any letter case, with blanks before them skipped.
//
// A tag that the reader cannot follow (an attribute it does not know, a
// closing mark it does not take, such as "/>" after FONT or RUBY) is
// skipped up to and including the next ">", which then closes it; without
// a ">" up to the end of the text the text ends there.
#include "media_objects/text_tags.h"

#include <cstring>
#include <initializer_list>
#include <string>

#include "engine/path_util.h"
#include "engine/text_scan.h"
#include "lib/image/color_format.h"

namespace {

enum class TagEnd { Closed, Abandoned, TextEnded };
enum class Attribute { None, Read, Abandon, TextEnded };

bool IsTagBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The next ">" at a character boundary, or null.
const char* FindClose(const char* p) {
  while (*p && *p != '>') p += IsSjisLeadByte(static_cast<unsigned char>(*p)) && p[1] ? 2 : 1;
  return *p ? p : nullptr;
}

// Reads attributes (through `attribute`) until one of the closing marks;
// *mark is the index of the mark that closed the tag.
template <typename AttributeReader>
TagEnd ReadAttributes(MarkupWalk& w, std::initializer_list<const char*> marks, int* mark, AttributeReader attribute) {
  for (;;) {
    while (IsTagBlank(*w.cursor)) ++w.cursor;
    if (*w.cursor == '\0') return TagEnd::TextEnded;
    switch (attribute()) {
      case Attribute::Read: continue;
      case Attribute::Abandon: return TagEnd::Abandoned;
      case Attribute::TextEnded: return TagEnd::TextEnded;
      case Attribute::None: break;
    }
    int i = 0;
    for (const char* m : marks) {
      if (MatchKeyword(&w.cursor, m)) {
        *mark = i;
        return TagEnd::Closed;
      }
      ++i;
    }
    // Something the tag does not know: skip it up to the next ">". A "/>"
    // counts as that mark when the tag takes one, else as ">".
    const char* close = FindClose(w.cursor);
    if (!close) return TagEnd::TextEnded;
    const bool slash = close > w.cursor && close[-1] == '/';
    int gt = 0, slashMark = -1;
    i = 0;
    for (const char* m : marks) {
      if (std::strcmp(m, ">") == 0) gt = i;
      if (std::strcmp(m, "/>") == 0) slashMark = i;
      ++i;
    }
    *mark = slash && slashMark >= 0 ? slashMark : gt;
    w.cursor = close + 1;
    return TagEnd::Closed;
  }
}

// file= (or text=): a word value; empty abandons the tag.
Attribute FileValue(MarkupWalk& w, const char* name, std::string* out) {
  if (!MatchKeyword(&w.cursor, name)) return Attribute::None;
  std::string v = ReadWordToken(&w.cursor);
  if (v.empty()) return *w.cursor ? Attribute::Abandon : Attribute::TextEnded;
  *out = v;
  return Attribute::Read;
}

// text= of RUBY: a quoted value, or an unquoted one that also ends before
// the ">" closing the tag (a ruby never holds ">").
Attribute RubyValue(MarkupWalk& w, std::string* out) {
  if (!MatchKeyword(&w.cursor, "TEXT=")) return Attribute::None;
  while (IsTagBlank(*w.cursor)) ++w.cursor;
  if (*w.cursor == '"') return FileValue(w, "", out);
  const char* start = w.cursor;
  while (*w.cursor && !IsTagBlank(*w.cursor) && *w.cursor != '>')
    w.cursor += IsSjisLeadByte(static_cast<unsigned char>(*w.cursor)) && w.cursor[1] ? 2 : 1;
  if (w.cursor == start) return *w.cursor ? Attribute::Abandon : Attribute::TextEnded;
  out->assign(start, w.cursor);
  return Attribute::Read;
}

Attribute NumberValue(MarkupWalk& w, const char* name, int* out) {
  if (!MatchKeyword(&w.cursor, name)) return Attribute::None;
  int v = 0;
  const int r = ParseIntToken(&w.cursor, v);
  if (r < 0) return Attribute::TextEnded;
  if (r > 0) return Attribute::Abandon;
  *out = v;
  return Attribute::Read;
}

void AddEvent(MarkupWalk& w, int kind) {
  TextElement e = w.style;
  e.kind = kind;
  w.out.push_back(e);
}

void Finish(MarkupWalk& w, TagEnd end) {
  if (end == TagEnd::TextEnded) w.ended = true;
}

// <SE>, <HSE>, <BGSE>, <BGHSE>, <BGMONCE>: file= then ">" or "/>".
void ReadSoundTag(MarkupWalk& w, int kind) {
  int mark = 0;
  const TagEnd end = ReadAttributes(w, {">", "/>"}, &mark, [&] { return FileValue(w, "FILE=", &w.style.file); });
  if (end == TagEnd::Closed) AddEvent(w, kind);
  Finish(w, end);
}

void ReadBgmTag(MarkupWalk& w) {
  int mark = 0, loop = 0;
  const TagEnd end = ReadAttributes(w, {">", "/>"}, &mark, [&] {
    const Attribute a = NumberValue(w, "LOOPIN=", &loop);
    return a != Attribute::None ? a : FileValue(w, "FILE=", &w.style.file);
  });
  if (end == TagEnd::Closed) {
    w.style.loopPosition = loop;
    AddEvent(w, kTextPlayBgm);
  }
  Finish(w, end);
}

void AddShake(MarkupWalk& w, int time, int power) {
  w.style.shakeTime = time;
  w.style.shakeStrength = power;
  AddEvent(w, kTextShake);
}

void ReadShakeTag(MarkupWalk& w) {
  int mark = 0, time = 60, power = 8;
  const TagEnd end = ReadAttributes(w, {">", "/>"}, &mark, [&] {
    const Attribute a = NumberValue(w, "TIME=", &time);
    return a != Attribute::None ? a : NumberValue(w, "POWER=", &power);
  });
  if (end == TagEnd::Closed) AddShake(w, time, power);
  Finish(w, end);
}

void ReadWaitTag(MarkupWalk& w) {
  int mark = 0, time = 0;
  const TagEnd end = ReadAttributes(w, {">", "/>"}, &mark, [&] { return NumberValue(w, "TIME=", &time); });
  if (end == TagEnd::Closed) {
    if (mark == 0) {  // a slow passage up to </WAIT>
      w.units.push_back(w.unit);
      w.unit = w.rules.timeUnit * time;
    } else {  // a pause
      w.counter += w.rules.timeUnit * time;
    }
  }
  Finish(w, end);
}

void ReadGaijiTag(MarkupWalk& w) {
  int mark = 0, number = 0;
  const TagEnd end = ReadAttributes(w, {"/>", ">"}, &mark, [&] { return NumberValue(w, "NO=", &number); });
  if (end == TagEnd::Closed) {
    TextElement e = w.style;
    e.kind = kTextGaiji;
    e.gaiji = number;
    e.x = w.penX;
    e.y = w.penY + w.style.baselineShift;
    e.revealTime = w.counter;
    w.out.push_back(e);
    w.penX += MarkupWidth(w.style.text, w.style.font);
    w.lastX = w.penX;
    w.lastY = w.penY;
  }
  Finish(w, end);
}

// The scale and baseline shift of a FONT size step on a font of size s.
void ApplySizeStep(TextElement& t, int step, float defaultX, float defaultY) {
  const float s = static_cast<float>(t.size);
  float scale = 0.0f, extra = 0.0f;
  switch (step) {
    case 2: scale = 1.8f, extra = 4.0f; break;
    case 1: scale = 1.4f, extra = 2.0f; break;
    case -1: scale = 0.75f; break;
    case -2: scale = 0.5f; break;
    default:
      t.scaleX = defaultX;
      t.scaleY = defaultY;
      t.baselineShift = 0;
      return;
  }
  t.scaleX = t.scaleY = scale;
  t.baselineShift = static_cast<int>(s - s * scale + extra);
}

void ReadFontTag(MarkupWalk& w) {
  w.styles.push_back(w.style);
  int mark = 0;
  const TagEnd end = ReadAttributes(w, {">"}, &mark, [&] {
    int step = 0;
    Attribute a = NumberValue(w, "SIZE=", &step);
    if (a == Attribute::Read) ApplySizeStep(w.style, step, w.rules.defaultScaleX, w.rules.defaultScaleY);
    if (a != Attribute::None) return a;
    if (!MatchKeyword(&w.cursor, "COLOR=")) return Attribute::None;
    int bgr = 0;
    if (ParseColorToken(&w.cursor, bgr) != 0) return Attribute::TextEnded;  // a bad colour ends the text
    w.style.colour = DaDor::ScreenColor_FromRgb(bgr & 0xFF, bgr >> 8 & 0xFF, bgr >> 16 & 0xFF);
    return Attribute::Read;
  });
  Finish(w, end);
}

void CloseFont(MarkupWalk& w) {
  if (w.styles.empty()) return;
  w.style = w.styles.back();
  w.styles.pop_back();
}

void ReadRubyTag(MarkupWalk& w) {
  int mark = 0;
  std::string ruby;
  const TagEnd end = ReadAttributes(w, {">"}, &mark, [&] { return RubyValue(w, &ruby); });
  if (end == TagEnd::Closed && !ruby.empty()) {
    const char* peek = w.cursor;
    const std::string base = ReadUntilChar(&peek, '<');
    const int centre = w.penX + MarkupWidth(base, w.style.font) / 2;
    const TextElement saved = w.style;
    TextElement& t = w.style;
    t.scaleX = t.scaleY = 0.6f;
    const int wr = MarkupWidth(ruby, t.font);
    t.revealTime = w.counter + static_cast<int>(base.size()) * w.unit;
    t.x = static_cast<int>(static_cast<float>(centre) - static_cast<float>(wr) * 0.6f * 0.5f);
    t.size = static_cast<int>(static_cast<float>(t.size) * 0.6f);
    t.y = w.penY - t.size + t.baselineShift - 1;
    t.text = ruby;
    t.kind = kTextGlyph;
    w.out.push_back(t);
    w.style = saved;
  }
  Finish(w, end);
}

void PopTimeUnit(MarkupWalk& w) {
  if (w.units.empty()) return;
  w.unit = w.units.back();
  w.units.pop_back();
}

void Ignore(MarkupWalk&) {}

// The tag names in the order they are tried ("<BGMONCE" before "<BGM").
struct TagReader {
  const char* name;
  void (*read)(MarkupWalk&);
};
constexpr TagReader kTags[] = {
    {"<SE", [](MarkupWalk& w) { ReadSoundTag(w, kTextPlaySe); }},
    {"</SE>", [](MarkupWalk& w) { AddEvent(w, kTextStopSe); }},
    {"<HSE", [](MarkupWalk& w) { ReadSoundTag(w, kTextPlayHse); }},
    {"</HSE>", [](MarkupWalk& w) { AddEvent(w, kTextStopHse); }},
    {"<BGSE", [](MarkupWalk& w) { ReadSoundTag(w, kTextPlayBackgroundSe); }},
    {"</BGSE>", [](MarkupWalk& w) { AddEvent(w, kTextFadeBackgroundSe); }},
    {"<BGHSE", [](MarkupWalk& w) { ReadSoundTag(w, kTextPlayBackgroundHse); }},
    {"</BGHSE>", [](MarkupWalk& w) { AddEvent(w, kTextFadeBackgroundHse); }},
    {"<BGMONCE", [](MarkupWalk& w) { ReadSoundTag(w, kTextPlayBgmOnce); }},
    {"<BGM", ReadBgmTag},
    {"</BGM>", [](MarkupWalk& w) { AddEvent(w, kTextStopBgm); }},
    {"<SHAKE", ReadShakeTag},
    {"</SHAKE>", [](MarkupWalk& w) { AddShake(w, 0, 8); }},
    {"<WAIT", ReadWaitTag},
    {"</WAIT>", PopTimeUnit},
    {"<GAIJI", ReadGaijiTag},
    {"</GAIJI>", Ignore},
    {"<FONT", ReadFontTag},
    {"</FONT>", CloseFont},
    {"<RUBY", ReadRubyTag},
    {"</RUBY>", Ignore},
};

}  // namespace

bool ReadMarkupTag(MarkupWalk& w) {
  // Every tag name begins with "<" (after the blanks the match skips): a
  // character that is not one starts no tag, without trying each name.
  if (!AtMarkupMark(w.cursor, '<')) return false;
  for (const TagReader& tag : kTags) {
    if (!MatchKeyword(&w.cursor, tag.name)) continue;
    tag.read(w);
    return true;
  }
  return false;
}
