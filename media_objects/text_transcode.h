// The engine's own character-code converters between Shift-JIS (code page
// 932), UTF-16 and UTF-8, separate from the media library's code-page layer.
//
// Unconvertible input never fails: it becomes "?" (one byte in narrow output,
// the unit u'?' in wide output); a UTF-16 unit of the private-use area
// U+E000..U+F8FF that has no Shift-JIS code is dropped. UTF-16 -> Shift-JIS
// also takes the one-way mappings U+00A2 -> 0x8191, U+00A3 -> 0x8192,
// U+00AC -> 0x81CA, U+2016 -> 0x8161, U+2212 -> 0x817C, U+301C -> 0x8160 and
// U+2014 -> 0x815C. The user-defined area (lead bytes 0xF0..0xF9) is not
// mapped.
#pragma once
#include <cstdint>
#include <string>

namespace textconv {

class TextConverterBase {
 public:
  virtual ~TextConverterBase() = default;
};

// An engine holds the input not yet converted and the output so far.
// ConvertBuffered converts what the input holds, leaving an incomplete
// character at its end pending; FlushPending turns each pending unit into the
// replacement; ResetBuffers empties both.
template <class In, class Out>
class TranscodeEngine : public TextConverterBase {
 public:
  using InputType = In;
  using OutputType = Out;

  void Append(const In& text) { input_ += text; }
  virtual void ConvertBuffered() = 0;
  virtual void FlushPending() {
    for (size_t i = 0; i < input_.size(); ++i) output_.push_back(static_cast<typename Out::value_type>('?'));
    input_.clear();
  }
  virtual void ResetBuffers() {
    input_.clear();
    output_.clear();
  }
  const In& Pending() const { return input_; }
  const Out& Output() const { return output_; }
  Out TakeOutput() { return std::move(output_); }

 protected:
  uint32_t word_ = 0;
  In input_;
  Out output_;
};

using NarrowToWideEngine = TranscodeEngine<std::string, std::u16string>;
using WideToNarrowEngine = TranscodeEngine<std::u16string, std::string>;

class SjisToUnicodeEngine : public NarrowToWideEngine {
 public:
  void ConvertBuffered() override;
};
class Utf8ToUnicodeEngine : public NarrowToWideEngine {
 public:
  void ConvertBuffered() override;
};
class UnicodeToSjisEngine : public WideToNarrowEngine {
 public:
  void ConvertBuffered() override;
};
class UnicodeToUtf8Engine : public WideToNarrowEngine {
 public:
  void ConvertBuffered() override;
};

// Table look-ups: 0 = not mapped. The Shift-JIS key is lead x 256 + trail, or
// the byte itself for the half-width katakana 0xA1..0xDF.
uint16_t SjisTableToUnicode(uint32_t code);
uint16_t SjisTableFromUnicode(uint32_t unit);
// The whole Shift-JIS -> UTF-16 table (65,536 entries, keyed as above).
const uint16_t* SjisTableData();

}  // namespace textconv

std::u16string SjisToUnicode(const std::string& sjis);
std::string UnicodeToSjis(const std::u16string& text);
std::u16string Utf8ToUnicode(const std::string& utf8);
std::string UnicodeToUtf8(const std::u16string& text);

std::string SjisToUtf8(const std::string& sjis);
std::string SjisToUtf8String(const std::string& sjis);
std::string SjisToUtf8Result(const std::string& sjis);
std::string Utf8ToSjis(const std::string& utf8);
std::string Utf8ToSjisString(const std::string& utf8);

// UTF-8 to the system ANSI code page (932 here). With a buffer, the converted
// bytes without a terminator are copied into it and *length is their count;
// with a null buffer, *length is the size needed including the terminator.
// Returns 1.
int Utf8ToAnsi(const char* utf8, char* buffer, int* length);
