// Sound buffers on the manual-clock mixer: lengths, levels, pan, loops,
// cursors and locks checked sample by sample.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <thread>
#include <vector>

#include "lib/base/log.h"
#include "lib/sound/sound_system.h"
#include "tests/lib_base/log_capture.h"
#include "tests/support/fake_audio.h"

using namespace DaDor;

namespace {

// A PCM format with its derived fields filled in. blockAlign has to be set before avgBytesPerSec,
// which is computed from it: stereo 16-bit at 44100 gives 4 and 176400.
WaveFormat Pcm(int channels, int rate, int bits) {
  WaveFormat f{};
  f.formatTag = kWaveFormatPcm;
  f.channels = static_cast<uint16_t>(channels);
  f.samplesPerSec = static_cast<uint32_t>(rate);
  f.bitsPerSample = static_cast<uint16_t>(bits);
  f.blockAlign = static_cast<uint16_t>(channels * bits / 8);
  f.avgBytesPerSec = f.blockAlign * f.samplesPerSec;
  return f;
}

// Starts the library over a fake audio device for each test and shuts it down afterwards. The
// device is a member, so it exists before SetUp and outlives TearDown, and the library never runs
// without it.
class SoundBufferTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Log_SetEnabled(0);
    // The silent buffer starts with the device, at the first play; it adds
    // nothing to what the tests hear.
    ASSERT_EQ(SoundSystem_Init(), 0);
  }
  void TearDown() override { SoundSystem_Terminate(); }

  // A buffer filled with 16-bit samples.
  void Make16(SoundBuffer* b, const WaveFormat& f, const std::vector<int16_t>& samples) {
    // Buffer sizes are in bytes, hence two per sample.
    ASSERT_EQ(SoundBuffer_Initialize(b, static_cast<uint32_t>(samples.size() * 2), &f, nullptr), 0);
    Fill(b, samples.data(), static_cast<uint32_t>(samples.size() * 2));
  }
  void Fill(SoundBuffer* b, const void* data, uint32_t bytes) {
    void* p1 = nullptr;
    void* p2 = nullptr;
    uint32_t n1 = 0;
    uint32_t n2 = 0;
    ASSERT_EQ(SoundBuffer_Lock(b, 0, bytes, &p1, &n1, &p2, &n2), 0);
    // A lock from offset 0 that fits the buffer must come back as one piece. The single memcpy
    // below depends on that.
    ASSERT_EQ(n1, bytes);
    ASSERT_EQ(p2, nullptr);
    std::memcpy(p1, data, bytes);
    ASSERT_EQ(SoundBuffer_Unlock(b, p1, n1, p2, n2), 0);
  }
  // Advances the mixer by this many frames and returns interleaved stereo: frame i has its left
  // sample at 2 * i and its right one at 2 * i + 1.
  std::vector<int16_t> Render(int frames) { return audio.device.render(frames); }

  zorbe_test::ScopedFakeAudio audio;
};

// 100 samples at 22050 Hz last 200 frames at the 44100 Hz output. Rendering 300 leaves room to see
// the buffer fall silent and stop by itself.
TEST_F(SoundBufferTest, HalfRateMonoPlaysTwiceAsLongAtTheSameLevel) {
  SoundBuffer b{};
  std::vector<int16_t> samples(100, 10000);
  Make16(&b, Pcm(1, 22050, 16), samples);
  ASSERT_EQ(SoundBuffer_Play(&b, 0), 0);
  std::vector<int16_t> out = Render(300);
  int sounding = 0;
  for (int i = 0; i < 300; ++i) {
    if (out[2 * i] != 0) {
      ++sounding;
      EXPECT_EQ(out[2 * i], 10000) << "frame " << i;
      EXPECT_EQ(out[2 * i + 1], 10000) << "frame " << i;
    }
  }
  EXPECT_EQ(sounding, 200);
  EXPECT_EQ(SoundBuffer_IsPlaying(&b), 0);
  SoundBuffer_Terminate(&b);
}

TEST_F(SoundBufferTest, HalfRateInterpolatesBetweenSamples) {
  SoundBuffer b{};
  Make16(&b, Pcm(1, 22050, 16), {0, 1000, 2000, 3000});
  ASSERT_EQ(SoundBuffer_Play(&b, 0), 0);
  std::vector<int16_t> out = Render(8);
  // Each source step covers two output frames, and the odd ones are midpoints. After the last
  // sample there is nothing to blend towards, so 3000 is held for its second frame.
  const int16_t expected[] = {0, 500, 1000, 1500, 2000, 2500, 3000, 3000};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(out[2 * i], expected[i]) << "frame " << i;
  SoundBuffer_Terminate(&b);
}

// Volume and pan are in hundredths of a decibel, so the gain is 10^(value / 2000): -600 gives
// about 0.501. A positive pan lowers the left side and a negative one the right.
struct VolumeCase {
  int volume;
  int pan;
  double left;  // expected gain
  double right;
};

class VolumePanTest : public SoundBufferTest, public ::testing::WithParamInterface<VolumeCase> {};

TEST_P(VolumePanTest, GainPerSide) {
  const VolumeCase& c = GetParam();
  SoundBuffer b{};
  // A constant full-scale signal makes each output sample a direct reading of the gain, whichever
  // frame is looked at.
  Make16(&b, Pcm(1, 44100, 16), std::vector<int16_t>(64, 32767));
  SoundBuffer_SetVolume(&b, c.volume);
  SoundBuffer_SetPan(&b, c.pan);
  ASSERT_EQ(SoundBuffer_Play(&b, 1), 0);
  std::vector<int16_t> out = Render(16);
  // Indexes 20 and 21 are the two sides of frame 10. The tolerance of 1 allows for rounding in the
  // mixer.
  EXPECT_NEAR(out[20], 32767 * c.left, 1.0);
  EXPECT_NEAR(out[21], 32767 * c.right, 1.0);
  SoundBuffer_Terminate(&b);
}

// The rows cover both ends of the ranges and the values between. A volume of 352 is held at full
// level, not amplified. In the last row volume and pan add up on the right: -2000 and -5000 make
// -7000, a gain of 10^-3.5, while the left keeps 0.1.
INSTANTIATE_TEST_SUITE_P(Levels, VolumePanTest,
                         ::testing::Values(VolumeCase{0, 0, 1.0, 1.0},                                       //
                                           VolumeCase{-600, 0, std::pow(10.0, -0.3), std::pow(10.0, -0.3)},  //
                                           VolumeCase{-10000, 0, 0.0, 0.0},                                  //
                                           VolumeCase{352, 0, 1.0, 1.0},                                     //
                                           VolumeCase{0, 10000, 0.0, 1.0},                                   //
                                           VolumeCase{0, -10000, 1.0, 0.0},                                  //
                                           VolumeCase{0, 3000, 0.0316228, 1.0},                              //
                                           VolumeCase{-2000, -5000, 0.1, 0.1 * std::pow(10.0, -2.5)}));

struct DevicePanCase {
  int channels, volume, pan, deviceVolume, devicePan;
};

TEST(SoundBufferVolumePan, DeviceLevelsFollowTheLouderSide) {
  // Volumes outside the range are clamped: 352 becomes 0 and -12000 becomes -10000. A stereo
  // buffer at -10000 reports its pan as 0, but the six-channel row keeps its 700.
  const DevicePanCase cases[] = {
      {2, 0, 0, 0, 0},   {2, 0, 3000, 0, 3000},         {2, -2000, -5000, -2000, -5000}, {2, -10000, 4000, -10000, 0},
      {1, 352, 0, 0, 0}, {6, -12000, 700, -10000, 700},
  };
  for (const DevicePanCase& c : cases) {
    // No row expects 1, so an output that the call leaves unwritten fails the comparison.
    int v = 1;
    int p = 1;
    SoundBuffer_ComputeDeviceVolumePan(c.channels, c.volume, c.pan, &v, &p);
    EXPECT_EQ(v, c.deviceVolume) << c.volume << "/" << c.pan;
    EXPECT_EQ(p, c.devicePan) << c.volume << "/" << c.pan;
  }
}

TEST_F(SoundBufferTest, LoopingWrapsWithoutGapOrDoubledSample) {
  SoundBuffer b{};
  std::vector<int16_t> ramp(37);
  // The ramp starts at 100 and each sample differs from its neighbours, so a gap would show as 0
  // and a doubled sample as a shift of all that follows.
  for (int i = 0; i < 37; ++i) ramp[i] = static_cast<int16_t>(100 * (i + 1));
  Make16(&b, Pcm(1, 44100, 16), ramp);
  ASSERT_EQ(SoundBuffer_Play(&b, 1), 0);
  // Rendered in odd pieces so joins fall inside and between passes.
  std::vector<int16_t> all;
  // The pieces add up to 149 frames, four passes of 37 and one frame more. The wraps at 37, 74,
  // 111 and 148 all fall within a piece.
  for (int piece : {5, 40, 1, 70, 33}) {
    std::vector<int16_t> out = Render(piece);
    for (int i = 0; i < piece; ++i) all.push_back(out[2 * i]);
  }
  for (size_t i = 0; i < all.size(); ++i) EXPECT_EQ(all[i], ramp[i % 37]) << "frame " << i;
  EXPECT_EQ(SoundBuffer_IsPlaying(&b), 1);
  SoundBuffer_Terminate(&b);
}

TEST_F(SoundBufferTest, StopKeepsTheCursorAndPlayGoesOnFromIt) {
  SoundBuffer b{};
  std::vector<int16_t> ramp(100);
  for (int i = 0; i < 100; ++i) ramp[i] = static_cast<int16_t>(i + 1);
  Make16(&b, Pcm(1, 44100, 16), ramp);
  ASSERT_EQ(SoundBuffer_Play(&b, 0), 0);
  Render(30);
  SoundBuffer_Stop(&b, 0);
  uint32_t play = 0;
  uint32_t write = 0;
  SoundBuffer_GetPosition(&b, &play, &write);
  // Cursors count bytes: 30 mono 16-bit frames are 60.
  EXPECT_EQ(play, 60u);
  EXPECT_EQ(write, play);  // stopped: nothing committed ahead
  // Time passing while the buffer is stopped must give silence and leave the cursor where it was.
  EXPECT_EQ(Render(10)[0], 0);
  ASSERT_EQ(SoundBuffer_Play(&b, 0), 0);
  // Frame 30 holds 31, so this proves that playback resumed at the very next sample, with none
  // skipped or repeated.
  EXPECT_EQ(Render(1)[0], 31);
  // Played to its end, a once-only buffer stops and rewinds.
  Render(200);
  EXPECT_EQ(SoundBuffer_IsPlaying(&b), 0);
  SoundBuffer_GetPosition(&b, &play, &write);
  EXPECT_EQ(play, 0u);
  SoundBuffer_SetPosition(&b, 20);
  SoundBuffer_GetPosition(&b, &play, &write);
  EXPECT_EQ(play, 20u);
  SoundBuffer_Terminate(&b);
}

TEST_F(SoundBufferTest, WriteCursorRunsOnePassAheadOfPlay) {
  SoundBuffer b{};
  Make16(&b, Pcm(2, 44100, 16), std::vector<int16_t>(2 * 4096, 0));
  ASSERT_EQ(SoundBuffer_Play(&b, 1), 0);
  Render(4000);
  uint32_t play = 0;
  uint32_t write = 0;
  SoundBuffer_GetPosition(&b, &play, &write);
  // A stereo 16-bit frame takes 4 bytes, so 4000 frames put the play cursor at 16000.
  EXPECT_EQ(play, 4000u * 4);
  // The fake opens with the library's default pass of 1024 frames; it wraps.
  EXPECT_EQ(write, ((4000u + 1024) % 4096) * 4);
  SoundBuffer_Terminate(&b);
}

TEST_F(SoundBufferTest, LockOfAWrappedRegionHandsBackTwoParts) {
  SoundBuffer b{};
  std::vector<int16_t> zeros(50, 0);
  Make16(&b, Pcm(1, 44100, 16), zeros);
  void* p1 = nullptr;
  void* p2 = nullptr;
  uint32_t n1 = 0;
  uint32_t n2 = 0;
  // The buffer is 100 bytes long, so 40 bytes from offset 80 split into 20 up to the end and 20
  // from the start.
  ASSERT_EQ(SoundBuffer_Lock(&b, 80, 40, &p1, &n1, &p2, &n2), 0);
  EXPECT_EQ(n1, 20u);
  ASSERT_NE(p2, nullptr);
  EXPECT_EQ(n2, 20u);
  std::vector<int16_t> a(10, 7);
  std::vector<int16_t> z(10, 9);
  // The first part is the tail of the buffer, frames 40 to 49, and the second is its head, frames
  // 0 to 9. The 9s are therefore heard before the 7s.
  std::memcpy(p1, a.data(), 20);
  std::memcpy(p2, z.data(), 20);
  ASSERT_EQ(SoundBuffer_Unlock(&b, p1, n1, p2, n2), 0);
  ASSERT_EQ(SoundBuffer_Play(&b, 0), 0);
  std::vector<int16_t> out = Render(50);
  EXPECT_EQ(out[0], 9);
  EXPECT_EQ(out[2 * 9], 9);
  // Frame 10 lies just outside the locked region and must still hold its zero.
  EXPECT_EQ(out[2 * 10], 0);
  EXPECT_EQ(out[2 * 40], 7);
  EXPECT_EQ(out[2 * 49], 7);
  // Out of range, empty and oversized locks are refused.
  EXPECT_EQ(SoundBuffer_Lock(&b, 100, 4, &p1, &n1, &p2, &n2), -1);
  EXPECT_EQ(SoundBuffer_Lock(&b, 0, 0, &p1, &n1, &p2, &n2), -1);
  // One frame more than the whole buffer. An offset equal to the length, as in the first refused
  // lock, is out of range too.
  EXPECT_EQ(SoundBuffer_Lock(&b, 0, 102, &p1, &n1, &p2, &n2), -1);
  SoundBuffer_Terminate(&b);
}

TEST_F(SoundBufferTest, EightBitStereoCentresOn128) {
  SoundBuffer b{};
  WaveFormat f = Pcm(2, 44100, 8);
  // Eight bytes are four stereo frames of one byte per side.
  ASSERT_EQ(SoundBuffer_Initialize(&b, 8, &f, nullptr), 0);
  const uint8_t data[8] = {128, 128, 255, 0, 192, 64, 128, 128};
  Fill(&b, data, 8);
  ASSERT_EQ(SoundBuffer_Play(&b, 0), 0);
  std::vector<int16_t> out = Render(4);
  // Unsigned 8-bit samples become (value - 128) * 256, so 255 gives 32512 and 0 gives -32768. The
  // range is not symmetric.
  const int16_t expected[8] = {0, 0, 127 * 256, -128 * 256, 64 * 256, -64 * 256, 0, 0};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(out[i], expected[i]) << i;
  SoundBuffer_Terminate(&b);
}

TEST_F(SoundBufferTest, DuplicateCopiesSettingsNotData) {
  SoundBuffer a{};
  Make16(&a, Pcm(1, 44100, 16), std::vector<int16_t>(10, 1000));
  SoundBuffer_SetVolume(&a, -600);
  SoundBuffer_SetPan(&a, 12000);
  SoundBuffer_SetFrequency(&a, 22050);
  SoundBuffer copy{};
  ASSERT_EQ(SoundBuffer_Duplicate(&copy, &a), 0);
  // The length is in frames here: 20 bytes of mono 16-bit data are 10.
  EXPECT_EQ(copy.length, 10);
  // The source was given 12000. The copy shows the pan clamped to its limit.
  EXPECT_EQ(copy.pan, 10000);
  EXPECT_EQ(copy.frequency, 22050);
  int v = 0;
  EXPECT_EQ(SoundBuffer_GetChannelVolume(&copy, 7, &v), 0);
  EXPECT_EQ(v, -600);
  // Channel indexes run from 0 to 7 even for a mono buffer, so 7 is answered and 8 is refused.
  EXPECT_EQ(SoundBuffer_GetChannelVolume(&copy, 8, &v), -1);
  int hz = 0;
  EXPECT_EQ(SoundBuffer_GetFrequency(&copy, &hz), 0);
  EXPECT_EQ(hz, 22050);
  SoundBuffer_SetFrequency(&copy, 0);
  // Setting 0 returns the buffer to its format's own rate. The record keeps -1 as the mark for
  // that, while the getter reports the real 44100.
  EXPECT_EQ(copy.frequency, -1);
  EXPECT_EQ(SoundBuffer_GetFrequency(&copy, &hz), 0);
  EXPECT_EQ(hz, 44100);
  // A second creation on a live record fails and keeps the first buffer.
  WaveFormat f = Pcm(1, 44100, 16);
  const int id = copy.platformBuffer;
  EXPECT_EQ(SoundBuffer_Initialize(&copy, 20, &f, nullptr), -1);
  // The id has to stay the same, or the refused call would have replaced the live buffer.
  EXPECT_EQ(copy.platformBuffer, id);
  SoundBuffer_Terminate(&copy);
  EXPECT_EQ(copy.valid, 0);
  EXPECT_EQ(SoundBuffer_Play(&copy, 0), -1);
  SoundBuffer_Terminate(&a);
}

TEST_F(SoundBufferTest, FormatsTheMixerCannotPlayAreRefused) {
  // The rates sit just outside the accepted range, one below 100 and one above 200000. The 12
  // bytes are whole frames in all four formats, so the format alone is the cause of each refusal.
  const WaveFormat bad[] = {Pcm(1, 99, 16), Pcm(1, 200001, 16), Pcm(3, 44100, 16), Pcm(1, 44100, 24)};
  for (const WaveFormat& f : bad) {
    SoundBuffer b{};
    EXPECT_EQ(SoundBuffer_Initialize(&b, 12, &f, nullptr), -1) << f.samplesPerSec << "/" << f.channels;
    EXPECT_EQ(b.valid, 0);
  }
  SoundBuffer b{};
  WaveFormat f = Pcm(2, 44100, 16);
  // Six bytes are one and a half frames of 4 bytes.
  EXPECT_EQ(SoundBuffer_Initialize(&b, 6, &f, nullptr), -1);  // not whole frames
}

// The device report names the output the device opened with, not a fixed
// answer: the primary format's rows follow the device, the secondary rows
// (what the mixer takes) stay OK.
TEST(SoundSystemTest, TheDeviceReportFollowsTheOpenedOutput) {
  struct Case {
    int channels, bits;
    const char16_t* precision;
    const char16_t* layout;
  };
  const Case cases[] = {
      {2, 16, u"  Primary    16bit = OK  8bit = NO ", u"  Primary    MONO = NO   STEREO = OK "},
      {1, 8, u"  Primary    16bit = NO  8bit = OK ", u"  Primary    MONO = OK   STEREO = NO "},
  };
  for (const Case& c : cases) {
    // Logging stays on in this test, because the report is read from the captured log.
    LogCapture log;
    zorbe_test::ScopedFakeAudio audio;
    // The fake's output format has to be in place before the first play, since that is when the
    // device opens and the report is written.
    audio.device.channels = c.channels;
    audio.device.bits = c.bits;
    ASSERT_EQ(SoundSystem_Init(), 0);
    // The report comes with the device, which the first play opens.
    SoundBuffer b{};
    WaveFormat f = Pcm(1, 44100, 16);
    ASSERT_EQ(SoundBuffer_Initialize(&b, 100, &f, nullptr), 0);
    // Initializing the system and a buffer must not have produced the report yet.
    EXPECT_EQ(log.text().find(u"  Primary"), std::u16string::npos);
    ASSERT_EQ(SoundBuffer_Play(&b, 0), 0);
    SoundBuffer_Terminate(&b);
    EXPECT_EQ(SoundSystem_Terminate(), 0);
    const std::u16string text = log.text();
    EXPECT_NE(text.find(c.precision), std::u16string::npos) << c.channels << " channels";
    EXPECT_NE(text.find(c.layout), std::u16string::npos) << c.channels << " channels";
    EXPECT_NE(text.find(u"  Secondary  MONO = OK   STEREO = OK "), std::u16string::npos);
  }
}

// Settings a sound gets before the device opens are heard once it plays: a
// buffer panned full left at full level gives its samples on the left and
// nothing on the right.
TEST_F(SoundBufferTest, TheDeviceOpensAtTheFirstPlayOnceAndKeepsWhatWasSetBefore) {
  EXPECT_EQ(SoundSystem_IsReady(), 1);
  const WaveFormat f = Pcm(1, 44100, 16);
  std::vector<int16_t> ramp(200);
  // The index is unsigned, so the subtraction wraps below 90, and the narrowing to 16 bits brings
  // back the negative value: index 0 gives -9000. The ramp climbs to 10900.
  for (size_t i = 0; i < ramp.size(); ++i) ramp[i] = static_cast<int16_t>(100 * i - 9000);
  SoundBuffer b{};
  Make16(&b, f, ramp);
  ASSERT_EQ(SoundBuffer_SetVolume(&b, -4000), 0);
  // Replaces the -4000 just set. If the earlier volume survived until the device opens, the
  // samples below would come out at a hundredth of their size.
  ASSERT_EQ(SoundBuffer_SetVolume(&b, 0), 0);
  ASSERT_EQ(SoundBuffer_SetPan(&b, -10000), 0);
  ASSERT_EQ(SoundBuffer_SetPosition(&b, 0), 0);
  SoundBuffer other{};
  // Duplicating must work before the device is open as well, and must not open it.
  ASSERT_EQ(SoundBuffer_Duplicate(&other, &b), 0);
  EXPECT_EQ(SoundBuffer_IsPlaying(&b), 0);
  EXPECT_EQ(audio.device.opens, 0) << "made, filled and set up: nothing plays yet";
  EXPECT_EQ(SoundSystem_IsOutputOpen(), 0);
  EXPECT_EQ(SoundSystem_HasSilentBuffer(), 0);

  ASSERT_EQ(SoundBuffer_Play(&b, 0), 0);
  EXPECT_EQ(audio.device.opens, 1);
  // The device has to be opened on the library's own mixer, or nothing played would reach it.
  EXPECT_EQ(audio.device.lastParams.mixer, SoundSystem_GetMixer());
  EXPECT_EQ(SoundSystem_IsOutputOpen(), 1);
  EXPECT_EQ(SoundSystem_HasSilentBuffer(), 1);
  const std::vector<int16_t> out = Render(static_cast<int>(ramp.size()));
  for (size_t i = 0; i < ramp.size(); ++i) {
    // Full level at equal rates means the samples pass through bit for bit, so no tolerance is
    // needed.
    ASSERT_EQ(out[2 * i], ramp[i]) << i;
    ASSERT_EQ(out[2 * i + 1], 0) << i;
  }
  ASSERT_EQ(SoundBuffer_Play(&other, 0), 0);
  ASSERT_EQ(SoundBuffer_Play(&b, 1), 0);
  EXPECT_EQ(audio.device.opens, 1) << "later plays use the open device";
  SoundBuffer_Terminate(&other);
  SoundBuffer_Terminate(&b);
  EXPECT_EQ(SoundSystem_Terminate(), 0);
  EXPECT_EQ(audio.device.closes, 1);

  // A run that never plays opens nothing and has nothing to close; the next
  // run opens again at its first play.
  ASSERT_EQ(SoundSystem_Init(), 0);
  EXPECT_EQ(SoundSystem_Terminate(), 0);
  EXPECT_EQ(audio.device.opens, 1);
  EXPECT_EQ(audio.device.closes, 1);
  ASSERT_EQ(SoundSystem_Init(), 0);
  // The record can be used again because it was terminated above. Initializing a live one fails.
  ASSERT_EQ(SoundBuffer_Initialize(&b, 100, &f, nullptr), 0);
  ASSERT_EQ(SoundBuffer_Play(&b, 0), 0);
  EXPECT_EQ(audio.device.opens, 2);
  SoundBuffer_Terminate(&b);
  EXPECT_EQ(SoundSystem_Terminate(), 0);
}

// Sounds that start together on two threads (a voice on the main thread, a
// stream restarted by the refill pass) open the device once.
TEST(SoundSystemTest, FirstPlaysOnTwoThreadsOpenTheDeviceOnce) {
  Log_SetEnabled(0);
  zorbe_test::ScopedFakeAudio audio;
  ASSERT_EQ(SoundSystem_Init(), 0);
  const WaveFormat f = Pcm(2, 44100, 16);
  SoundBuffer buffers[2] = {};
  for (SoundBuffer& b : buffers) ASSERT_EQ(SoundBuffer_Initialize(&b, 4000, &f, nullptr), 0);
  std::atomic<int> ready{0};
  std::atomic<int> played{0};
  // Each thread reports in and spins until both have arrived, so the two first plays run as close
  // together as possible. Results are only counted here and are checked on the test's own thread
  // after the joins.
  auto play = [&](SoundBuffer* b) {
    ++ready;
    while (ready.load() < 2) std::this_thread::yield();
    if (SoundBuffer_Play(b, 1) == 0) ++played;
  };
  std::thread a(play, &buffers[0]);
  std::thread c(play, &buffers[1]);
  a.join();
  c.join();
  EXPECT_EQ(played.load(), 2);
  EXPECT_EQ(audio.device.opens, 1);
  for (SoundBuffer& b : buffers) {
    // Both buffers loop, so they are still playing although nothing has been rendered.
    EXPECT_EQ(SoundBuffer_IsPlaying(&b), 1);
    SoundBuffer_Terminate(&b);
  }
  EXPECT_EQ(SoundSystem_Terminate(), 0);
}

// A device that cannot be opened is asked once, at the first play: that play
// and every later one fail, nothing is left open, and the program goes on
// without sound. The next start asks again.
TEST(SoundSystemTest, AFailedOpenLeavesTheLibrarySilentAndIsNotRetriedOnEveryPlay) {
  Log_SetEnabled(0);
  zorbe_test::ScopedFakeAudio audio;
  // Set before the first play, which is the moment the device is asked for.
  audio.device.failOpen = true;
  ASSERT_EQ(SoundSystem_Init(), 0);
  SoundBuffer b{};
  WaveFormat f = Pcm(1, 44100, 16);
  ASSERT_EQ(SoundBuffer_Initialize(&b, 100, &f, nullptr), 0);
  EXPECT_EQ(SoundBuffer_Play(&b, 0), -1);
  EXPECT_EQ(SoundBuffer_Play(&b, 1), -1);
  // The fake counts attempts, failed ones included, so 1 after two plays shows that the second did
  // not ask again.
  EXPECT_EQ(audio.device.opens, 1);
  EXPECT_EQ(SoundSystem_IsOutputOpen(), 0);
  EXPECT_EQ(SoundBuffer_IsPlaying(&b), 0);
  EXPECT_EQ(SoundSystem_HasSilentBuffer(), 0);
  SoundBuffer_Terminate(&b);
  EXPECT_EQ(SoundSystem_Terminate(), 0);
  // With the system down the call fails and leaves the record free, so the same record is
  // initialized again further down.
  EXPECT_EQ(SoundBuffer_Initialize(&b, 100, &f, nullptr), -1) << "the system is down";
  audio.device.failOpen = false;
  EXPECT_EQ(SoundSystem_Init(), 0);
  // A second start is refused without disturbing the running system: the buffer made next still
  // plays.
  EXPECT_EQ(SoundSystem_Init(), -1);  // up already
  ASSERT_EQ(SoundBuffer_Initialize(&b, 100, &f, nullptr), 0);
  EXPECT_EQ(SoundBuffer_Play(&b, 0), 0);
  EXPECT_EQ(audio.device.opens, 2);
  SoundBuffer_Terminate(&b);
  EXPECT_EQ(SoundSystem_Terminate(), 0);
  EXPECT_EQ(audio.device.closes, 2);  // the failed open's and the end's
}

}  // namespace
