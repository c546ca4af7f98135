// Ogg Vorbis and Ogg Opus files made in the test with the real encoders.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace sound_test {

// A tone of `frames` samples per channel (interleaved 16-bit source), with
// the given comments ("KEY=value").
std::vector<uint8_t> MakeVorbis(int channels, int rate, int frames, const std::vector<std::string>& comments);
// Opus at 48 kHz, 20 ms packets; `comments` go into the tags packet. More
// than two channels are coded as surround, in Vorbis order.
std::vector<uint8_t> MakeOpus(int channels, int frames, const std::vector<std::string>& comments);
// The source signal the fixtures encode: a 441 Hz sine at half level.
int16_t ToneSample(int frame, int channel, int rate);

}  // namespace sound_test
