// Shift-JIS -> UTF-16 and UTF-8 throughput of the library's converter and the
// engine's converters, beside glibc iconv on the same 1 MB text.
#include <benchmark/benchmark.h>
#include <iconv.h>

#include <string>
#include <vector>

#include "lib/base/charcode.h"
#include "media_objects/text_transcode.h"

namespace {

// 1 MB of scenario-like Shift-JIS: mostly kana and kanji, some ASCII and
// half-width katakana, CR LF line ends.
const std::string& sjisText() {
  // The text is built once, on the first call, and each benchmark fetches it before its timed
  // loop, so the build is not measured inside one. The fixed seed makes all converters see the
  // same bytes in every run.
  static const std::string text = [] {
    std::vector<uint32_t> codes;
    for (uint32_t code = 0x829F; code <= 0x82F1; ++code) codes.push_back(code);  // hiragana
    for (uint32_t code = 0x8340; code <= 0x8396; ++code)
      if (code != 0x837F) codes.push_back(code);  // katakana
    // The range runs over the plain numbers, so the filter drops those whose low byte is no
    // Shift-JIS trail byte: after 0x88FC the next code kept is 0x8940.
    for (uint32_t code = 0x889F; code <= 0x9872; ++code)
      if ((code & 0xFF) >= 0x40 && (code & 0xFF) <= 0xFC && (code & 0xFF) != 0x7F) codes.push_back(code);  // kanji
    std::string s;
    uint32_t seed = 12345;
    // A turn adds one or two bytes, so the text ends at 1,048,568 or 1,048,569 bytes and never
    // passes 1 MB.
    while (s.size() < (1u << 20) - 8) {
      seed = seed * 1103515245u + 12345u;
      // The low bits of this generator repeat with short periods, so the draw comes from the upper
      // half. Of 100 values, 12 give a letter 'a' to 'l', 2 half-width katakana, 1 a line end and
      // 85 a double-byte character.
      uint32_t r = (seed >> 16) % 100;
      if (r < 12) {
        s.push_back(static_cast<char>('a' + r));
      } else if (r < 14) {
        // Here r is 12 or 13, which gives the single bytes 0xBD and 0xBE.
        s.push_back(static_cast<char>(0xB1 + r));
      } else if (r < 15) {
        s += "\r\n";
      } else {
        uint32_t code = codes[(seed >> 8) % codes.size()];
        // Lead byte first: 0x82A0 goes in as 0x82, 0xA0.
        s.push_back(static_cast<char>(code >> 8));
        s.push_back(static_cast<char>(code));
      }
    }
    return s;
  }();
  return text;
}

// No length is passed for the input; the text holds no zero byte before its terminator. The
// largest growth is half-width katakana, one byte to three in UTF-8, so four times the input
// leaves room.
void libraryConvert(benchmark::State& state, int to) {
  const std::string& text = sjisText();
  std::vector<char> out(text.size() * 4 + 8);
  for (auto _ : state) {
    int n = DaDor::CharCode_ConvertString(text.c_str(), 932, out.data(), static_cast<int>(out.size()), to);
    benchmark::DoNotOptimize(n);
  }
  // Input bytes are counted whatever the target, so the UTF-16 and UTF-8 rates share one scale.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}
void BM_Library_SjisToUtf16(benchmark::State& state) { libraryConvert(state, 1200); }
void BM_Library_SjisToUtf8(benchmark::State& state) { libraryConvert(state, 65001); }

void BM_Engine_SjisToUtf16(benchmark::State& state) {
  const std::string& text = sjisText();
  for (auto _ : state) benchmark::DoNotOptimize(SjisToUnicode(text));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}
void BM_Engine_SjisToUtf8(benchmark::State& state) {
  const std::string& text = sjisText();
  for (auto _ : state) benchmark::DoNotOptimize(SjisToUtf8(text));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}

// "UTF-16LE" names the byte order, so iconv writes no byte order mark.
void iconvConvert(benchmark::State& state, const char* to) {
  const std::string& text = sjisText();
  std::vector<char> out(text.size() * 4 + 8);
  iconv_t cd = iconv_open(to, "CP932");
  if (cd == reinterpret_cast<iconv_t>(-1)) {
    state.SkipWithError("iconv has no CP932");
    return;
  }
  for (auto _ : state) {
    // Puts the descriptor back in its initial state. The pointers and counts below are also set
    // anew each round, because iconv advances them: left alone, the second round would find no
    // input.
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    char* in = const_cast<char*>(text.data());
    size_t inLeft = text.size();
    char* o = out.data();
    size_t outLeft = out.size();
    size_t r = iconv(cd, &in, &inLeft, &o, &outLeft);
    benchmark::DoNotOptimize(r);
    benchmark::DoNotOptimize(o);
  }
  iconv_close(cd);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}
void BM_Iconv_SjisToUtf16(benchmark::State& state) { iconvConvert(state, "UTF-16LE"); }
void BM_Iconv_SjisToUtf8(benchmark::State& state) { iconvConvert(state, "UTF-8"); }

}  // namespace

BENCHMARK(BM_Library_SjisToUtf16)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Engine_SjisToUtf16)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Iconv_SjisToUtf16)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Library_SjisToUtf8)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Engine_SjisToUtf8)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Iconv_SjisToUtf8)->Unit(benchmark::kMillisecond);
