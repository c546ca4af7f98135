// Fuzz target: the converter's RIFF/WAVE header reader and decoder over
// arbitrary bytes (set-up, piecewise reads, a seek, whole conversion).
#include <cstdint>
#include <vector>

#include "lib/base/file.h"
#include "lib/base/memory.h"
#include "lib/sound/sound_convert.h"
#include "tests/fuzz/fuzz_corpus.h"
#include "tests/lib_sound/wave_builder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // An empty input is passed as null with length 0, not as whatever pointer came with it.
  DaDor::MemStream* m = DaDor::MemStream_Open(size ? data : nullptr, static_cast<int64_t>(size));
  if (!m) return 0;
  DaDor::SoundConv conv{};
  // Only the Ogg decoders are switched off, so a header that names a coded format may still be
  // taken up.
  const int skipOgg = DaDor::kSoundConvertSkipVorbis | DaDor::kSoundConvertSkipOpus;
  if (DaDor::SoundConvert_Setup(&conv, DaDor::File_GetMemStreamFuncs(), reinterpret_cast<intptr_t>(m), skipOgg, 2, 0) ==
      0) {
    // An odd size, so that reads end inside a sample frame: 301 is 75 frames of 4 bytes and one
    // byte over.
    uint8_t piece[301];
    for (int i = 0; i < 4 && DaDor::SoundConvert_Read(&conv, piece, sizeof piece) > 0; ++i) {}
    // Goes back near the start after the reads, so the next one must not rely on where the last
    // one stopped.
    DaDor::SoundConvert_Seek(&conv, 3);
    DaDor::SoundConvert_Read(&conv, piece, sizeof piece);
    DaDor::WaveFormat f{};
    void* out = nullptr;
    int n = 0;
    // On success the buffer belongs to the caller and goes back through Memory_Free; its length
    // must fit the size the converter announced.
    if (DaDor::SoundConvert_ConvertAll(&conv, &f, &out, &n) == 0) {
      if (n < 0 || n > DaDor::SoundConvert_GetDestSize(&conv)) __builtin_trap();
      DaDor::Memory_Free(out);
    }
    // The converter reads through the stream's handle, so it is released before the stream is
    // closed.
    DaDor::SoundConvert_Release(&conv);
  }
  DaDor::MemStream_Close(m);
  return 0;
}

extern "C" void ZorbeFuzzSeeds(std::vector<std::vector<uint8_t>>* seeds) {
  using sound_test::WaveBuilder;
  std::vector<uint8_t> d(96);
  for (size_t i = 0; i < d.size(); ++i) d[i] = static_cast<uint8_t>(i * 13);
  // The seeds cover PCM (1) and float (3), with a chunk between fmt and data in the second and one
  // ahead of fmt in the third, so the reader has to step over chunks.
  seeds->push_back(WaveBuilder().fmt({1, 2, 44100, 0, 0, 16, 16}).data(d).bytes());
  seeds->push_back(WaveBuilder().fmt({1, 1, 8000, 0, 0, 8, 18}).chunk("LIST", d).data(d).bytes());
  seeds->push_back(WaveBuilder().chunk("JUNK", d).fmt({3, 2, 22050, 0, 0, 32, 18}).data(d).bytes());
  seeds->push_back(WaveBuilder().fmt({3, 1, 100, 0, 0, 32, 40}).data(d, 4000).bytes());
  AddCorpusSeed(seeds, "ext_s24_stereo.wav");
  AddCorpusSeed(seeds, "rifx_s24_stereo.wav");
  AddCorpusSeed(seeds, "rf64_f32_mono.wav");
}
