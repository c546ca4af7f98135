// LZSS (the save-file codec) against zlib levels 1 and 6 on the same data:
// a game-state block as a save slot holds it (1.7 MB) and 10 MB of mixed
// data (script text, structured records, zero runs, noise; 1 MB in a smoke
// run). Reports MB/s of the raw size and the compressed/raw ratio. The
// archive's LZ decoder runs on the same data beside the LZSS decoder.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "bench/bench_smoke.h"
#include "engine/game_data.h"
#include "engine/tlz.h"
#include "lib/base/archive_codec.h"

namespace {

using Bytes = std::vector<uint8_t>;

// A block the way a save in the middle of a game looks: a few thousand
// script symbols, some layers, sounds, choices and texts; the rest zero.
Bytes GameStateSample() {
  CGameData data("/nonexistent/");
  GameStateBlock& b = data.State();
  // mt19937 gives the same sequence everywhere for a given seed, so the block's random parts
  // repeat from run to run.
  std::mt19937 rng(1);
  auto* symbols = &b.Symbols[0][0];
  for (int i = 0; i < 3000; ++i) {
    uint8_t* s = symbols + size_t(i) * kScriptSymbolSize;
    char name[64];
    // Three kinds of names: 0 to 399 are keywords, then every multiple of 7 gets a GS name and the
    // others a flag. For example 406 becomes GS:6 and 401 becomes FLAG_0401.
    if (i < 400) {
      std::snprintf(name, sizeof name, "%s", ("KEYWORD_" + std::to_string(i)).c_str());
    } else if (i % 7 == 0) {
      std::snprintf(name, sizeof name, "GS:%d", i % 40);
    } else {
      std::snprintf(name, sizeof name, "FLAG_%04d", i);
    }
    // Copies the characters without the terminator. A name is shorter than 64 bytes, so it stays
    // clear of the fields from offset 128 on.
    std::memcpy(s, name, std::strlen(name));
    // About one symbol in four gets a random value from 0 to 999, though that draw can also be 0;
    // the others are 0.
    const float value = (rng() % 4 == 0) ? float(rng() % 1000) : 0.0f;
    SetLeFloat(s, 128, value);
    SetLe32(s, 132, i < 400 ? 4100 + i : 4097);
    // About one symbol in five gets a number from 0 to 8499, the others -1.
    SetLe32(s, 136, rng() % 5 == 0 ? int32_t(rng() % 8500) : -1);
  }
  std::strcpy(b.SceneTitle, "\x91\xe6\x88\xea\x98\x62");  // 第一話
  std::strcpy(b.ResumeFile, "scenario\\chapter01.txt");
  b.ResumeLine = 1234;
  for (int n = 0; n < 12; ++n) {
    data.SetLayerRecord(n, "image\\bg\\room" + std::to_string(n) + ".png");
    // Sets every fourth byte, offsets 0 to 236, so random bytes sit between untouched ones.
    for (int k = 0; k < 60; ++k) b.LayerRecords[n].State[k * 4] = uint8_t(rng());
  }
  for (int c = 0; c < 20; ++c) {
    std::snprintf(reinterpret_cast<char*>(b.ChoiceRecords[c]), 64, "*choice_label_%02d", c);
    // Sets every eighth byte from offset 200 to 512, well behind the label, which has at most 64
    // bytes.
    for (int k = 0; k < 40; ++k) b.ChoiceRecords[c][200 + k * 8] = uint8_t(rng());
  }
  data.SetNowPlaying1("voice\\bg_voice01.ogg", 1);
  std::strcpy(b.BgmPlaying.File, "bgm\\theme01.ogg");
  b.BgmPlaying.Playing = 1;
  std::strcpy(b.MessageText, "\x82\xb1\x82\xf1\x82\xc9\x82\xbf\x82\xcd");  // こんにちは
  const auto* raw = reinterpret_cast<const uint8_t*>(&b);
  // The bytes are copied out because the block belongs to data, which ends with this function.
  return Bytes(raw, raw + sizeof b);
}

// Strings together randomly chosen pieces of four kinds until the size is reached, so a codec
// meets repeats, near repeats, long runs and incompressible bytes in one stream.
Bytes MixedSample() {
  const size_t size = bench_smoke::SmokeOr(1u << 20, 10u << 20);
  std::mt19937 rng(2);
  Bytes out;
  out.reserve(size);
  const std::string lines[] = {
      "\x81\x75\x82\xa8\x82\xcd\x82\xe6\x82\xa4\x81\x76\n",  // 「おはよう」
      "LAYERLOAD 3, \"image\\\\chara\\\\a01.png\", 400, 300\n",
      "WAIT 30\n",
      "\x8d\xa1\x93\xfa\x82\xcd\x90\xb0\x82\xea\x82\xc4\x82\xa2\x82\xe9\x81\x42\n",  // 今日は晴れている。
      "IF FLAG_0012 = 1 THEN GOTO *route_b\n",
  };
  while (out.size() < size) {
    switch (rng() % 4) {
      case 0:  // script text
        for (int i = 0; i < 400; ++i) {
          const std::string& line = lines[rng() % 5];
          out.insert(out.end(), line.begin(), line.end());
        }
        break;
      case 1:  // records of small integers
        for (int i = 0; i < 4096; ++i) {
          // Neighbouring values differ little, for example 300 to 303 at i = 100. The largest is
          // 12288, so the upper two of the four little-endian bytes are always zero.
          const uint32_t v = uint32_t(i * 3 + rng() % 4);
          for (int k = 0; k < 4; ++k) out.push_back(uint8_t(v >> (8 * k)));
        }
        break;
      case 2:  // zero runs
        // Between 8192 and 40959 zeros.
        out.insert(out.end(), 8192 + rng() % 32768, 0);
        break;
      default:  // noise (already compressed media)
        for (int i = 0; i < 8192; ++i) out.push_back(uint8_t(rng()));
        break;
    }
  }
  // The last piece usually runs past the target; this cuts the sample to the exact size.
  out.resize(size);
  return out;
}

// The first call builds both samples, whichever is asked for, and they live to the end of the run.
// All codecs thus work on identical bytes, and callers should fetch the sample before their timed
// loop.
const Bytes& Sample(int which) {
  static const Bytes block = GameStateSample();
  static const Bytes mixed = MixedSample();
  return which == 0 ? block : mixed;
}

void LzssEncodeBench(benchmark::State& state) {
  const Bytes& data = Sample(int(state.range(0)));
  // The context and the output vector are made once and used again in each iteration, so setting
  // up the context is not timed.
  auto context = std::make_unique<LzssEncodeContext>();
  Bytes out;
  for (auto _ : state) {
    benchmark::DoNotOptimize(LzssEncode(*context, data.data(), data.size(), out));
  }
  // Encoders and decoders alike count raw bytes, not packed ones, which makes their speeds
  // comparable.
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(data.size()));
  // An empty output is reported as 1.0, that is, no gain.
  state.counters["ratio"] = out.empty() ? 1.0 : double(out.size()) / double(data.size());
}

void LzssDecodeBench(benchmark::State& state) {
  const Bytes& data = Sample(int(state.range(0)));
  Bytes stream;
  // Encoding happens once, outside the timing. Zero means success; with any other result there is
  // no stream to decode and the benchmark is skipped.
  if (LzssEncode(data.data(), data.size(), stream) != 0) {
    state.SkipWithError("does not compress");
    return;
  }
  Bytes out(data.size());
  for (auto _ : state) {
    benchmark::DoNotOptimize(LzssDecode(stream.data(), stream.size(), out.data(), out.size()));
  }
  // Compares what the last iteration left in out, after the loop so that the comparison costs no
  // measured time.
  if (out != data) state.SkipWithError("round trip differs");
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(data.size()));
  state.counters["ratio"] = double(stream.size()) / double(data.size());
}

// The archive's LZ decoder on the same data (an archive entry's block).
void ArchiveLzDecodeBench(benchmark::State& state) {
  const Bytes& data = Sample(int(state.range(0)));
  const Bytes block = DaDor::Archive_Compress(data.data(), data.size());
  Bytes out(data.size());
  for (auto _ : state) {
    benchmark::DoNotOptimize(DaDor::Archive_DecompressChecked(block.data(), block.size(), out.data(), out.size()));
  }
  if (out != data) state.SkipWithError("round trip differs");
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(data.size()));
  state.counters["ratio"] = double(block.size()) / double(data.size());
}

void ZlibCompressBench(benchmark::State& state) {
  const Bytes& data = Sample(int(state.range(0)));
  const int level = int(state.range(1));
  // compressBound gives the worst-case packed size, so compress2 cannot run out of room even on
  // noise.
  Bytes out(compressBound(uLong(data.size())));
  uLongf size = 0;
  for (auto _ : state) {
    // size goes in as the room available and comes out as the bytes written. Without the reset,
    // the second iteration would offer only the first one's packed size as room.
    size = uLongf(out.size());
    benchmark::DoNotOptimize(compress2(out.data(), &size, data.data(), uLong(data.size()), level));
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(data.size()));
  state.counters["ratio"] = double(size) / double(data.size());
}

void ZlibUncompressBench(benchmark::State& state) {
  const Bytes& data = Sample(int(state.range(0)));
  const int level = int(state.range(1));
  Bytes packed(compressBound(uLong(data.size())));
  uLongf packedSize = uLongf(packed.size());
  // Packs once before the timing; packedSize shrinks from the buffer's size to the real length,
  // which the loop passes to uncompress.
  compress2(packed.data(), &packedSize, data.data(), uLong(data.size()), level);
  Bytes out(data.size());
  for (auto _ : state) {
    // As in compression, the size is both input and output, so each iteration starts again from
    // the full buffer.
    uLongf size = uLongf(out.size());
    benchmark::DoNotOptimize(uncompress(out.data(), &size, packed.data(), packedSize));
  }
  if (out != data) state.SkipWithError("round trip differs");
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(data.size()));
  state.counters["ratio"] = double(packedSize) / double(data.size());
}

// Argument 0: the game-state block (1.7 MB); 1: the mixed data (10 MB).
BENCHMARK(LzssEncodeBench)->ArgName("data")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(LzssDecodeBench)->ArgName("data")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(ArchiveLzDecodeBench)->ArgName("data")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
// Each pair is the sample, then the zlib level, read through range(0) and range(1).
BENCHMARK(ZlibCompressBench)
    ->ArgNames({"data", "level"})
    ->Args({0, 1})
    ->Args({0, 6})
    ->Args({1, 1})
    ->Args({1, 6})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(ZlibUncompressBench)
    ->ArgNames({"data", "level"})
    ->Args({0, 1})
    ->Args({0, 6})
    ->Args({1, 1})
    ->Args({1, 6})
    ->Unit(benchmark::kMillisecond);

}  // namespace
