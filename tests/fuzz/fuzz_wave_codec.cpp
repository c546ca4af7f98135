// Fuzz target: the decoders that work as they read (coded WAVE through the
// platform's codecs, MP3 through the frame walk and libmpg123) over arbitrary
// bytes: set-up, piecewise reads, seeks back and forth, whole conversion.
#include <sndfile.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "lib/base/file.h"
#include "lib/base/memory.h"
#include "lib/sound/sound_convert.h"
#include "tests/fuzz/fuzz_corpus.h"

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

namespace {

struct Sink {
  std::vector<uint8_t> bytes;
  sf_count_t pos = 0;
};
sf_count_t Length(void* u) { return static_cast<sf_count_t>(static_cast<Sink*>(u)->bytes.size()); }
sf_count_t Seek(sf_count_t offset, int whence, void* u) {
  auto* s = static_cast<Sink*>(u);
  const sf_count_t base = whence == SEEK_SET   ? 0
                          : whence == SEEK_CUR ? s->pos
                                               : static_cast<sf_count_t>(s->bytes.size());
  if (base + offset < 0) return -1;
  s->pos = base + offset;
  return s->pos;
}
sf_count_t Read(void* out, sf_count_t n, void* u) {
  auto* s = static_cast<Sink*>(u);
  sf_count_t got = static_cast<sf_count_t>(s->bytes.size()) - s->pos;
  got = got < 0 ? 0 : got > n ? n : got;
  if (got > 0) std::memcpy(out, s->bytes.data() + s->pos, static_cast<size_t>(got));
  s->pos += got;
  return got;
}
sf_count_t Write(const void* in, sf_count_t n, void* u) {
  auto* s = static_cast<Sink*>(u);
  if (s->pos + n > static_cast<sf_count_t>(s->bytes.size())) s->bytes.resize(static_cast<size_t>(s->pos + n));
  std::memcpy(s->bytes.data() + s->pos, in, static_cast<size_t>(n));
  s->pos += n;
  return n;
}
sf_count_t Tell(void* u) { return static_cast<Sink*>(u)->pos; }

std::vector<uint8_t> Encode(int format, int channels, int rate, int frames) {
  SF_VIRTUAL_IO io{&Length, &Seek, &Read, &Write, &Tell};
  Sink sink;
  SF_INFO info{};
  info.channels = channels;
  info.samplerate = rate;
  info.format = format;
  SNDFILE* f = sf_open_virtual(&io, SFM_WRITE, &info, &sink);
  if (!f) return {};
  std::vector<int16_t> pcm(static_cast<size_t>(frames * channels));
  for (size_t i = 0; i < pcm.size(); ++i) pcm[i] = static_cast<int16_t>(8000 * std::sin(0.05 * static_cast<double>(i)));
  sf_writef_short(f, pcm.data(), frames);
  sf_close(f);
  return sink.bytes;
}

}  // namespace

extern "C" void ZorbeFuzzSeeds(std::vector<std::vector<uint8_t>>* seeds) {
  seeds->push_back(Encode(SF_FORMAT_WAV | SF_FORMAT_IMA_ADPCM, 2, 22050, 3000));
  seeds->push_back(Encode(SF_FORMAT_WAV | SF_FORMAT_MS_ADPCM, 1, 11025, 2000));
  seeds->push_back(Encode(SF_FORMAT_WAV | SF_FORMAT_ULAW, 1, 8000, 500));
  seeds->push_back(Encode(SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, 1, 22050, 3000));
  AddCorpusSeed(seeds, "gsm_padded.wav");
}
