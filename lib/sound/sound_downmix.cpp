/*
 * Turns a channel layout into per-channel left and right weights and applies them to sample
 * frames. StereoDownmix_ForWave and StereoDownmix_ForVorbis each build a list with one speaker per
 * source channel, and FromSpeakers looks up the weights and stores them in the mix record.
 * StereoDownmix_Pcm16 then runs each frame through StereoDownmix_Frame and clips both sums with
 * StereoDownmix_ToPcm16.
 */
#include "lib/sound/sound_downmix.h"

#include <cmath>

namespace DaDor {
namespace {

// The speakers of a WAVE channel mask, bit by bit.
enum Speaker : int {
  // The values are bit numbers of the mask: StereoDownmix_ForWave tests 1u << value, so this order
  // must stay as it is.
  kFrontLeft,
  kFrontRight,
  kFrontCentre,
  kLowFrequency,
  kBackLeft,
  kBackRight,
  kFrontLeftOfCentre,
  kFrontRightOfCentre,
  kBackCentre,
  kSideLeft,
  kSideRight,
  kTopCentre,
  kTopFrontLeft,
  kTopFrontCentre,
  kTopFrontRight,
  kTopBackLeft,
  kTopBackCentre,
  kTopBackRight,
  kSpeakerCount,
  // Equal to the count, so no mask bit gives it and WeightsOf falls through to zero weights.
  kNoSpeaker = kSpeakerCount,
};

constexpr float kMinus3dB = 0.70710678f;

struct Weights {
  float left, right;
};

Weights WeightsOf(int speaker) {
  switch (speaker) {
    case kFrontLeft:
    case kFrontLeftOfCentre: return {1, 0};
    case kFrontRight:
    case kFrontRightOfCentre: return {0, 1};
    case kFrontCentre:
    case kBackCentre: return {kMinus3dB, kMinus3dB};
    case kBackLeft:
    case kSideLeft:
    case kTopFrontLeft:
    case kTopBackLeft: return {kMinus3dB, 0};
    case kBackRight:
    case kSideRight:
    case kTopFrontRight:
    case kTopBackRight: return {0, kMinus3dB};
    case kTopCentre:
    case kTopFrontCentre:
    case kTopBackCentre: return {0.5f, 0.5f};
  }
  return {0, 0};  // the low-frequency channel, and a channel of no speaker
}

bool FromSpeakers(int channels, const int* speakers, StereoDownmix* out) {
  if (!out || channels < 3 || channels > kDownmixMaxChannels) return false;
  *out = StereoDownmix{};
  out->channels = channels;
  for (int ch = 0; ch < channels; ++ch) {
    const Weights w = WeightsOf(speakers[ch]);
    out->left[ch] = w.left;
    out->right[ch] = w.right;
  }
  return true;
}

// The usual masks of WAVE files by channel count (3 to 8).
constexpr uint32_t kUsualWaveMasks[kDownmixMaxChannels + 1] = {0, 0, 0, 0x7, 0x33, 0x37, 0x3F, 0x70F, 0x63F};

// Vorbis order by channel count (3 to 8).
constexpr int kVorbisOrder[kDownmixMaxChannels + 1][kDownmixMaxChannels] = {
    {},
    {},
    {},
    {kFrontLeft, kFrontCentre, kFrontRight},
    {kFrontLeft, kFrontRight, kBackLeft, kBackRight},
    {kFrontLeft, kFrontCentre, kFrontRight, kBackLeft, kBackRight},
    {kFrontLeft, kFrontCentre, kFrontRight, kBackLeft, kBackRight, kLowFrequency},
    {kFrontLeft, kFrontCentre, kFrontRight, kSideLeft, kSideRight, kBackCentre, kLowFrequency},
    {kFrontLeft, kFrontCentre, kFrontRight, kSideLeft, kSideRight, kBackLeft, kBackRight, kLowFrequency},
};

}  // namespace

bool StereoDownmix_ForWave(int channels, uint32_t mask, StereoDownmix* out) {
  if (channels < 3 || channels > kDownmixMaxChannels) return false;
  // Six channels without a mask get 0x3F, bits 0 to 5: front pair, centre, low frequency, back
  // pair.
  if (mask == 0) mask = kUsualWaveMasks[channels];
  int speakers[kDownmixMaxChannels];
  int ch = 0;
  // The lowest set bit goes to the first channel: mask 0x33 with four channels gives bits 0, 1, 4
  // and 5. Bits left over once every channel has a speaker are ignored.
  for (int bit = 0; bit < kSpeakerCount && ch < channels; ++bit)
    if (mask & (1u << bit)) speakers[ch++] = bit;
  for (; ch < channels; ++ch) speakers[ch] = kNoSpeaker;
  return FromSpeakers(channels, speakers, out);
}

bool StereoDownmix_ForVorbis(int channels, StereoDownmix* out) {
  if (channels < 3 || channels > kDownmixMaxChannels) return false;
  return FromSpeakers(channels, kVorbisOrder[channels], out);
}

void StereoDownmix_Frame(const StereoDownmix& mix, const float* frame, float* left, float* right) {
  float l = 0, r = 0;
  for (int ch = 0; ch < mix.channels; ++ch) {
    l += mix.left[ch] * frame[ch];
    r += mix.right[ch] * frame[ch];
  }
  *left = l;
  *right = r;
}

int16_t StereoDownmix_ToPcm16(float v) {
  const float x = v * 32768.0f;
  // Written as a negated comparison so that NaN, which fails every comparison, lands here too and
  // not in the integer conversion.
  if (!(x > -32768.0f)) return x <= -32768.0f ? -32768 : 0;  // NaN: silence
  if (x >= 32767.0f) return 32767;
  return static_cast<int16_t>(std::lrint(x));
}

void StereoDownmix_Pcm16(const StereoDownmix& mix, const int16_t* in, int64_t frames, int16_t* out) {
  float frame[kDownmixMaxChannels];
  for (int64_t i = 0; i < frames; ++i, in += mix.channels, out += 2) {
    // Front left and centre both at -16384 become -0.5 each; left is -0.5 - 0.3536 = -0.8536,
    // which goes out as -27969.
    for (int ch = 0; ch < mix.channels; ++ch) frame[ch] = in[ch] / 32768.0f;
    float l, r;
    StereoDownmix_Frame(mix, frame, &l, &r);
    out[0] = StereoDownmix_ToPcm16(l);
    out[1] = StereoDownmix_ToPcm16(r);
  }
}

}  // namespace DaDor
