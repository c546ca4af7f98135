// Fuzz target: the decoders that work as they read (coded WAVE through the
// platform's codecs, MP3 through the frame walk and libmpg123) over arbitrary
// bytes: set-up, piecewise reads, seeks back and forth, whole conversion.
#include <sndfile.h>

#include <cstdint>
#include <vector>

#include "lib/base/file.h"
#include "lib/base/memory.h"
#include "lib/sound/sound_convert.h"
#include "tests/fuzz/fuzz_corpus.h"
#include "tests/lib_sound/sndfile_fixture.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  DaDor::MemStream* m = DaDor::MemStream_Open(size ? data : nullptr, static_cast<int64_t>(size));
  if (!m) return 0;
  DaDor::SoundConv conv{};
  // Only the coded decoders: the plain WAV and Ogg readers have their own targets.
  const int flags = DaDor::kSoundConvertSkipWave | DaDor::kSoundConvertSkipVorbis | DaDor::kSoundConvertSkipOpus |
                    DaDor::kSoundConvertSkipMp3;
  if (DaDor::SoundConvert_Setup(&conv, DaDor::File_GetMemStreamFuncs(), reinterpret_cast<intptr_t>(m), flags, 2, 0) ==
      0) {
    if (conv.kind != DaDor::kSoundConvertCodec || conv.format.blockAlign == 0) __builtin_trap();
    std::vector<uint8_t> piece(4099);
    for (int i = 0; i < 3 && DaDor::SoundConvert_Read(&conv, piece.data(), 1001) > 0; ++i) {}
    DaDor::SoundConvert_SetLoopStart(&conv, 700);
    DaDor::SoundConvert_Read(&conv, piece.data(), static_cast<int>(piece.size()));
    DaDor::SoundConvert_Seek(&conv, 700);
    DaDor::SoundConvert_Read(&conv, piece.data(), static_cast<int>(piece.size()));
    DaDor::SoundConvert_Seek(&conv, 3);
    DaDor::WaveFormat f{};
    void* out = nullptr;
    int n = 0;
    if (DaDor::SoundConvert_ConvertAll(&conv, &f, &out, &n) == 0) {
      if (n < 0 || n > DaDor::SoundConvert_GetDestSize(&conv)) __builtin_trap();
      DaDor::Memory_Free(out);
    }
    DaDor::SoundConvert_Release(&conv);
  }
  DaDor::MemStream_Close(m);
  return 0;
}

extern "C" void ZorbeFuzzSeeds(std::vector<std::vector<uint8_t>>* seeds) {
  seeds->push_back(sound_test::MakeSndfile(SF_FORMAT_WAV | SF_FORMAT_IMA_ADPCM, 2, 22050, 3000));
  seeds->push_back(sound_test::MakeSndfile(SF_FORMAT_WAV | SF_FORMAT_MS_ADPCM, 1, 11025, 2000));
  seeds->push_back(sound_test::MakeSndfile(SF_FORMAT_WAV | SF_FORMAT_ULAW, 1, 8000, 500));
  seeds->push_back(sound_test::MakeSndfile(SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, 1, 22050, 3000));
  AddCorpusSeed(seeds, "gsm_padded.wav");
}
