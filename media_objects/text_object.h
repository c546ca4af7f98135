// CText: the engine's text object. Windows, menus, buttons and effects hold
// one or more: the owner sets the font and style fields, calls SetupFont,
// hands in a Shift-JIS text with SetText and draws it every frame in one of
// three ways:
//  - DrawRevealed: the markup layout (inline tags, ruby, size changes,
//    automatic line breaks within the area width and line-start rules),
//    showing the characters whose reveal time has come and firing each tag
//    event once when the reveal reaches it (the typewriter of the message
//    window);
//  - DrawLine / DrawLines: the plain layout that cuts the raw text into
//    lines by byte count, a little more on each call;
//  - DrawAll: the whole text as one string, for labels and captions.
// Fonts come from the font cache (media_objects/font_cache.h). Positions are
// game-screen positions: the object's offsets are added. Every draw sets its blend through the
// engine's blend cache. Main thread only.
//
// Tag events that reach beyond the text (sounds, music, the screen shake,
// gaiji pictures) go through a TextTagActions sink: the object's own when
// one is set, else the program's (SetTextTagActions), else nowhere.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/repeat.h"
#include "media_objects/text_element.h"

class CSurface;
class DrawKey;

// Where the text's tag events go. Calls are made from DrawRevealed on the
// main thread, once per event, in the order of the text.
class TextTagActions {
 public:
  virtual ~TextTagActions() = default;
  // <SE file=...>: play the file once as a sound effect. Several may come
  // in one frame; each must be heard (a free slot of its own).
  virtual void PlaySe(const std::string& file) = 0;
  // </SE>: stop the sound effect last started by PlaySe.
  virtual void StopSe() = 0;
  // <HSE file=...>, </HSE>: the same in the HSE category.
  virtual void PlayHse(const std::string& file) = 0;
  virtual void StopHse() = 0;
  // <BGSE file=...>: loop the file as the background sound (unless the same
  // name already plays); </BGSE>: fade the background sound out.
  virtual void PlayBackgroundSe(const std::string& file) = 0;
  virtual void FadeOutBackgroundSe() = 0;
  // <BGHSE file=...>, </BGHSE>: the same for the HSE background sound.
  virtual void PlayBackgroundHse(const std::string& file) = 0;
  virtual void FadeOutBackgroundHse() = 0;
  // <BGM loopin=n file=...>: Repeat::Loop with the loop position n;
  // <BGMONCE file=...>: Repeat::Once, position 0.
  virtual void PlayBgm(const std::string& file, Repeat repeat, int loopPosition) = 0;
  // </BGM>
  virtual void StopBgm() = 0;
  // <SHAKE time= power=> (defaults 60 and 8) and </SHAKE> (0 frames, 8):
  // shake the screen for `frames` frames by up to `strength` dots; 0 frames
  // stops a running shake.
  virtual void Shake(int frames, int strength) = 0;
  // The picture of gaiji number 0..19 (null when there is none). Numbers
  // outside that range are never asked for.
  virtual CSurface* GaijiSurface(int number) {
    (void)number;
    return nullptr;
  }
};

// The program's sink for texts that have none of their own (null: none).
void SetTextTagActions(TextTagActions* actions);
TextTagActions* GetTextTagActions();

class CText {
 public:
  static constexpr int kBufferBytes = 4096;  // a text keeps at most 4,095 bytes
  static constexpr int kLineSlots = 20;      // lines of the plain layout
  static constexpr int kGaijiCount = 20;     // gaiji numbers 0..19

  CText();
  virtual ~CText();
  CText(const CText&) = delete;
  CText& operator=(const CText&) = delete;

  // --- Style fields, set by the owner (then SetupFont for the font ones).
  std::string faceName;  // Shift-JIS; "ＭＳ ゴシック"
  int32_t fontSize = 28;
  int32_t thickness = 4;
  int32_t fontType = 2;
  int32_t fontNumber = 0;  // the owner's layout font number; never read here
  uint32_t colour;         // screen colour codes
  uint32_t edgeColour;
  uint32_t shadowColour;
  int32_t vertical = 0;  // passed as the vertical flag of every string draw
  int32_t offsetX = 0, offsetY = 0;
  int32_t areaWidth = 1000, areaHeight = 600;  // the markup layout breaks past the width
  int32_t lineGap = 10;                        // markup: extra room between lines (for ruby)
  int32_t speedValue = 0;                      // the owner's text speed; never read here
  bool edge = false;                           // an edge of eight offset copies
  bool shadow = false;                         // a drop shadow
  float defaultScaleX = 1.0f, defaultScaleY = 1.0f;
  int32_t timeUnit = 3;       // reveal time one character costs
  int32_t linePitch = 28;     // plain layout: distance between lines
  int32_t maxLineBytes = 54;  // a plain line is full past this many bytes
  int32_t maxLines = 100;     // the plain layout stops at this line (at most the 20 slots)

  // Font from the font data file when one is set (SetFontData), else from
  // the face description. Gives back the font held before; the elements of
  // the current markup layout keep theirs until the next SetText. Always true.
  bool SetupFont();
  void SetFontData(const std::string& path, int key);
  int FontHandle() const { return font_; }

  // Prepares both layouts for the text (kept to 4,095 bytes; a two-byte
  // character is never cut). Clears the all-shown flag. Sets the indent flag
  // when the text is 7 bytes or longer, starts with one of 「（【『 and its
  // last two bytes are one of 」）】』 (compared byte-wise).
  void SetText(const std::string& text);
  const std::string& Text() const { return text_; }
  bool Indent() const { return indent_; }

  // Plain layout: advances up to `time`, then draws.
  void DrawLine(float x, float y, int time, float alpha);
  // Adds to a frame's description what DrawLine with these values would
  // draw; false while the line would still advance.
  bool DescribeLine(DrawKey& key, float x, float y, int time, float alpha) const;
  // Plain layout: advances up to `time` without drawing.
  void AdvanceLine(int time);
  // Draws the plain lines cut so far; sets the end position.
  void DrawLines(float x, float y, float alpha);
  // The whole text as one string.
  void DrawAll(float x, float y, float alpha);
  // Adds to a frame's description what DrawAll with these values would draw.
  void DescribeAll(DrawKey& key, float x, float y, float alpha) const;
  // Width of the text up to its first backslash-"n" (all of it without one).
  int GetFirstLineWidth() const;
  static int MeasureString(const std::string& text, int font);
  // The plain layout's next character (one or two bytes; empty at the end).
  std::string NextCharacter();

  // Markup layout: draws the elements revealed by `time` and fires their
  // events once; sets the all-shown flag and the end position.
  void DrawRevealed(float x, float y, int time, float alpha);
  // Adds to a frame's description what DrawRevealed with these values would
  // draw; false while that draw would change the text itself (a character
  // still fading in, an event not fired yet, the all-shown flag not set
  // yet) or shows something that cannot be described.
  bool DescribeRevealed(DrawKey& key, float x, float y, int time, float alpha) const;
  // Rebuilds the elements from the text (SetText runs it).
  void ParseMarkup();

  // Tag events of this text go here (null: the program's sink).
  void SetTagActions(TextTagActions* actions) { actions_ = actions; }

  // --- Results.
  bool AllShown() const { return allShown_; }
  int EndX() const { return endX_; }
  int EndY() const { return endY_; }
  const std::vector<TextElement>& Elements() const { return elements_; }
  int LineIndex() const { return lineIndex_; }
  const std::string& Line(int i) const { return lines_[static_cast<size_t>(i)]; }

 private:
  // Where every draw puts the text (the object's offset, x and y) and its
  // alpha.
  void DescribePlace(DrawKey& key, float x, float y, float alpha) const;
  // The place and style values every plain draw reads.
  void DescribeStyle(DrawKey& key, float x, float y, float alpha) const;
  void StartPlainLine();
  void FireEvent(TextElement& e);
  TextTagActions* Actions() const;

  std::vector<TextElement> elements_;
  int32_t font_ = -1;
  int32_t layoutFont_ = -1;  // the font the elements were laid out with (one reference)
  std::string fontDataFile_;
  int32_t fontDataKey_ = 0;
  bool allShown_ = false;
  std::array<std::string, kLineSlots> lines_;
  std::string text_;
  int32_t readPos_ = 0;
  int32_t lineIndex_ = 0;
  int32_t revealTime_ = 0;
  int32_t endX_ = 0, endY_ = 0;
  int32_t hangCount_ = 0;
  bool indent_ = false;
  TextTagActions* actions_ = nullptr;
};
