// Sounds of three to eight channels are mixed down to stereo where they are
// decoded, since the mixer plays mono and stereo only. Each source channel
// goes to the left and the right output at a weight that follows from the
// speaker it feeds: the front pair as it is, the centre and each surround
// (side, back) at -3 dB (x 0.7071) to its side or, when it has no side, to
// both; the low-frequency channel is dropped. Nothing is scaled down: a sum
// past full scale is clipped to it, never wrapped.
#pragma once
#include <cstdint>

namespace DaDor {

constexpr int kDownmixMaxChannels = 8;

// Plain data, zeroed with its owner's record: `channels` 0 mixes nothing.
struct StereoDownmix {
  int channels;  // source channels
  float left[kDownmixMaxChannels];
  float right[kDownmixMaxChannels];
};

// For a WAVE file: its channel mask (the speakers, in the order of the
// mask's bits, one per channel; channels past the mask's speakers feed
// none), or 0 for the usual layout of the channel count (3: front left,
// right, centre; 4: front and back pairs; 5: front pair, centre, back pair;
// 6: 5.1; 7: 5.1 with a back centre and side pair in place of the back
// pair; 8: 7.1). False for 1, 2 or more than 8 channels.
bool StereoDownmix_ForWave(int channels, uint32_t mask, StereoDownmix* out);
// For Vorbis and Opus (their channel order: with three or more channels the
// centre is the second). False for 1, 2 or more than 8 channels.
bool StereoDownmix_ForVorbis(int channels, StereoDownmix* out);

// One frame of samples at full scale +-1 into its left and right values.
void StereoDownmix_Frame(const StereoDownmix& mix, const float* frame, float* left, float* right);
// Rounded to the nearest 16-bit value, clipped to the 16-bit range (NaN: 0).
int16_t StereoDownmix_ToPcm16(float v);
// Interleaved 16-bit frames into interleaved 16-bit stereo.
void StereoDownmix_Pcm16(const StereoDownmix& mix, const int16_t* in, int64_t frames, int16_t* out);

}  // namespace DaDor
