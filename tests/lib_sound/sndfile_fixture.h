// Coded WAVE and MP3 files made in the test with libsndfile's own encoders,
// from the same tone the Ogg fixtures encode (ToneSample).
#pragma once
#include <cstdint>
#include <vector>

namespace sound_test {

// `format` is a libsndfile format (major | sub-format), e.g.
// SF_FORMAT_WAV | SF_FORMAT_IMA_ADPCM or SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III.
// Empty when libsndfile cannot write it.
std::vector<uint8_t> MakeSndfile(int format, int channels, int rate, int frames);
// What libsndfile itself decodes from a file: interleaved 16-bit frames, and
// their channel count in *channels. Empty when it cannot read the file.
std::vector<int16_t> ReadSndfile(const std::vector<uint8_t>& file, int* channels);

}  // namespace sound_test
