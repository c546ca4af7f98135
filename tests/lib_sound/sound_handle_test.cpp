// Sound handles on the manual-clock mixer: buffer sounds and stream sounds
// played through the module's refill pass, loop joins checked sample by
// sample, the playback controls' tables and the loop side files.
#include <gtest/gtest.h>
#include <sndfile.h>
#include <unistd.h>

#include <atomic>
#include <cmath>
#include <thread>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "lib/base/library.h"
#include "lib/base/log.h"
#include "lib/base/memory.h"
#include "lib/sound/sound_convert.h"
#include "lib/sound/sound_handle.h"
#include "lib/sound/sound_module.h"
#include "lib/sound/sound_system.h"
#include "lib/sound/sound_thread.h"
#include "tests/lib_sound/ogg_fixture.h"
#include "tests/lib_sound/sndfile_fixture.h"
#include "tests/lib_sound/wave_builder.h"
#include "tests/support/fake_audio.h"

using namespace DaDor;
using namespace sound_test;

namespace {

// A 16-bit WAV whose every sample is distinct: frame i, channel c.
int16_t RampSample(int frame, int channel) {
  return static_cast<int16_t>((frame * 7 + channel * 3001) % 30000 - 15000);
}

std::vector<uint8_t> RampWave(int channels, int rate, int frames) {
  std::vector<int16_t> s;
  for (int i = 0; i < frames; ++i)
    for (int c = 0; c < channels; ++c) s.push_back(RampSample(i, c));
  FmtFields f;
  f.channels = static_cast<uint16_t>(channels);
  f.rate = static_cast<uint32_t>(rate);
  return WaveBuilder().fmt(f).data(Bytes(s)).bytes();
}

std::vector<int16_t> DecodeAll(const std::vector<uint8_t>& file, int flags = 0) {
  MemSource src(file);
  SoundConv conv{};
  EXPECT_EQ(SoundConvert_Setup(&conv, src.funcs(), src.data(), flags, 2, 0), 0);
  WaveFormat f{};
  void* data = nullptr;
  int size = 0;
  EXPECT_EQ(SoundConvert_ConvertAll(&conv, &f, &data, &size), 0);
  std::vector<int16_t> out(static_cast<size_t>(size) / 2);
  if (size > 0) std::memcpy(out.data(), data, static_cast<size_t>(size));
  Memory_Free(data);
  SoundConvert_Release(&conv);
  return out;
}

class SoundHandleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Log_SetEnabled(0);
    // No thread: the test runs every refill pass itself, on its clock.
    SoundThread_TestFailCreate(1);
    ASSERT_EQ(Sound_Startup(), 0);
    Sound_SetLoadDataType(0);
  }
  void TearDown() override {
    Sound_Terminate();
    SoundThread_TestFailCreate(0);
    for (const std::string& p : files_) std::remove(p.c_str());
  }
  int LoadMem(const std::vector<uint8_t>& bytes, int type = 0, int buffers = 3) {
    SoundLoadSettings s;
    Sound_GetLoadSettings(&s);
    s.loadDataType = type;
    return Sound_LoadMemImageWithSettings(&s, bytes.data(), static_cast<int>(bytes.size()), buffers, -1);
  }
  // Plays `frames` stereo frames in 10 ms steps, a refill pass after each
  // (the sound module's pass, as the thread runs it).
  std::vector<int16_t> Play(int frames) {
    std::vector<int16_t> out;
    while (frames > 0) {
      const int n = std::min(frames, 441);
      std::vector<int16_t> part = audio.device.render(n);
      out.insert(out.end(), part.begin(), part.end());
      frames -= n;
      Sound_ProcessStreams();
    }
    return out;
  }
  std::string WriteFile(const std::string& name, const std::vector<uint8_t>& bytes) {
    const std::string path = ::testing::TempDir() + "zorbe_sound_" + std::to_string(getpid()) + "_" + name;
    FILE* f = std::fopen(path.c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
    files_.push_back(path);
    return path;
  }

  zorbe_test::ScopedFakeAudio audio;
  std::vector<std::string> files_;
};

// Frame i of a mono source with a loop [ls, le) heard from the start.
int LoopedFrame(int i, int ls, int le) { return i < le ? i : ls + (i - ls) % (le - ls); }

TEST(SoundLevelTest, VolumeAndPanTables) {
  const int volumes[][2] = {{255, 0},    {254, -8},   {128, -1496}, {64, -3001}, {16, -6012},
                            {1, -10000}, {0, -10000}, {-5, -10000}, {300, 352}};
  for (const auto& v : volumes) EXPECT_EQ(Sound_VolumeFrom255(v[0]), v[1]) << v[0];
  const int pans[][2] = {{0, 0},       {1, 8},        {128, 1513},    {254, 10000},   {255, 10000},
                         {300, 10000}, {-128, -1513}, {-254, -10000}, {-255, -10000}, {-300, -10000}};
  for (const auto& p : pans) EXPECT_EQ(Sound_PanFrom255(p[0]), p[1]) << p[0];
  EXPECT_EQ(Sound_MsToSamples(44100, 1500), 66150);
  EXPECT_EQ(Sound_SamplesToMs(44100, 66150), 1500);
}

TEST(SoundLoopTagTest, SideFileText) {
  struct Case {
    std::vector<uint8_t> bytes;
    int result, start, end;
  };
  auto text = [](const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); };
  std::vector<uint8_t> utf16 = {0xFF, 0xFE};
  for (char ch : std::string("LOOPSTART=44100\r\nLOOPLENGTH=88200")) {
    utf16.push_back(static_cast<uint8_t>(ch));
    utf16.push_back(0);
  }
  std::vector<uint8_t> utf8 = {0xEF, 0xBB, 0xBF};
  for (char ch : std::string("LOOPSTART = 10\nLOOPEND = 20")) utf8.push_back(static_cast<uint8_t>(ch));
  const Case cases[] = {
      {text("LOOPSTART=44100\nLOOPLENGTH=88200"), 0, 44100, 132300},
      {utf16, 0, 44100, 132300},
      {utf8, 0, 10, 20},
      {text("LOOPSTART=100\nLOOPEND=100"), -1, 0, 0},
      {text("LOOPSTART=100\nLOOPEND=50"), -1, 0, 0},
      {text("Loopstart=1\nLOOPEND=5"), -1, 0, 0},
      {text("LOOPSTART=1\nLOOPFOO=5"), -1, 0, 0},
      {text("LO"), -1, 0, 0},
  };
  for (const Case& c : cases) {
    int s = 0;
    int e = 0;
    EXPECT_EQ(Sound_ParseLoopTags(c.bytes.data(), static_cast<int>(c.bytes.size()), &s, &e), c.result);
    if (c.result == 0) {
      EXPECT_EQ(s, c.start);
      EXPECT_EQ(e, c.end);
    }
  }
  char16_t out[64];
  Sound_MakeLoopFileName(u"/a/b.c/tone.ogg", out, 64);
  EXPECT_EQ(std::u16string(out), u"/a/b.c/tone_loop.txt");
  Sound_MakeLoopFileName(u"tone", out, 64);
  EXPECT_EQ(std::u16string(out), u"tone_loop.txt");
}

TEST_F(SoundHandleTest, LoadDataTypeAndMissingDevice) {
  EXPECT_EQ(Sound_SetLoadDataType(2), 0);
  EXPECT_EQ(Sound_SetLoadDataType(1), 0);
  EXPECT_EQ(Sound_GetLoadDataType(), 0);
  EXPECT_EQ(Sound_SetLoadDataType(3), 0);
  EXPECT_EQ(Sound_SetLoadDataType(4), -1);
  EXPECT_EQ(Sound_GetLoadDataType(), 3);
  Sound_SetLoadDataType(0);
  const int h = LoadMem(RampWave(1, 44100, 100));
  ASSERT_NE(h, -1);
  SoundSystem_Terminate();
  EXPECT_EQ(Sound_LoadByName("/nonexistent.wav", 3, -1), -1);
  EXPECT_EQ(LoadMem(RampWave(1, 44100, 100)), -1);
  EXPECT_EQ(Sound_Play(h, 1, 1), -1);
  EXPECT_EQ(Sound_IsPlaying(h), -1);
  ASSERT_EQ(SoundSystem_Init(), 0);
}

TEST_F(SoundHandleTest, BufferSoundPlaysItsSamplesAndEnds) {
  const int frames = 2000;
  const int h = LoadMem(RampWave(2, 44100, frames));
  ASSERT_NE(h, -1);
  EXPECT_EQ(Sound_IsStreamSound(h), 0);
  EXPECT_EQ(Sound_GetBufferCount(h), 3);
  EXPECT_EQ(Sound_GetLengthSamples(h), frames);
  EXPECT_EQ(Sound_GetFrequency(h), 44100);
  EXPECT_EQ(Sound_Play(h, 1, 1), 0);
  EXPECT_EQ(Sound_IsPlaying(h), 1);
  const std::vector<int16_t> out = Play(frames + 100);
  for (int i = 0; i < frames; ++i)
    for (int c = 0; c < 2; ++c) ASSERT_EQ(out[i * 2 + c], RampSample(i, c)) << i;
  for (int i = frames; i < frames + 100; ++i) ASSERT_EQ(out[i * 2], 0);
  EXPECT_EQ(Sound_IsPlaying(h), 0);
  EXPECT_EQ(Sound_DeleteHandle(h), 0);
  EXPECT_EQ(Sound_IsPlaying(h), -1);
}

TEST_F(SoundHandleTest, BufferRotationAndCounts) {
  const std::vector<uint8_t> wave = RampWave(1, 44100, 44100);
  EXPECT_EQ(Sound_GetBufferCount(LoadMem(wave, 0, 12)), 10);
  const int h = LoadMem(wave, 0, 3);
  // Three plays a little apart, then a fourth restarts the first's buffer.
  for (int i = 0; i < 3; ++i) {
    ASSERT_EQ(Sound_Play(h, 1, 1), 0);
    audio.device.render(100);
  }
  audio.device.render(100);
  ASSERT_EQ(Sound_Play(h, 1, 1), 0);
  // Buffer 1 (the first play's) is current again, from the top.
  EXPECT_LT(Sound_GetPositionBytes(h), 2 * 10);
  // A play with topFlag 0 whose next buffer still plays changes nothing.
  const int before = Sound_GetPositionBytes(h);
  EXPECT_EQ(Sound_Play(h, 1, 0), 0);
  Sound_Stop(h);
  EXPECT_EQ(Sound_IsPlaying(h), 0);
  EXPECT_GE(before, 0);
}

// Every device buffer a sound made goes back to the device with it: a sound
// that leaked its buffers would keep mixing them (and their memory) until
// the program ends.
TEST_F(SoundHandleTest, DeletedSoundsGiveTheirDeviceBuffersBack) {
  platform::AudioMixer* mixer = SoundSystem_GetMixer();
  ASSERT_NE(mixer, nullptr);
  const int before = mixer->bufferCount();
  const int buffered = LoadMem(RampWave(1, 44100, 4410), 0, 4);
  const int streamed = LoadMem(RampWave(2, 44100, 44100), 2);
  ASSERT_NE(buffered, -1);
  ASSERT_NE(streamed, -1);
  EXPECT_EQ(mixer->bufferCount(), before + 4 + 1);
  ASSERT_EQ(Sound_Play(streamed, 1, 1), 0);
  Play(441);
  // The first play opened the device, and with it its silent buffer.
  ASSERT_EQ(SoundSystem_HasSilentBuffer(), 1);
  EXPECT_EQ(Sound_DeleteHandle(buffered), 0);
  EXPECT_EQ(mixer->bufferCount(), before + 1 + 1);
  EXPECT_EQ(Sound_DeleteHandle(streamed), 0);
  EXPECT_EQ(mixer->bufferCount(), before + 1);
}

TEST_F(SoundHandleTest, ControlsReadBack) {
  const int h = LoadMem(RampWave(2, 44100, 44100));
  ASSERT_NE(h, -1);
  EXPECT_EQ(Sound_SetFrequency(22050, h), 0);
  EXPECT_EQ(Sound_GetFrequency(h), 22050);
  EXPECT_EQ(Sound_SetFrequency(-1, h), 0);
  EXPECT_EQ(Sound_GetFrequency(h), 44100);
  EXPECT_EQ(Sound_SetPan(128, h), 0);
  EXPECT_EQ(Sound_GetPan(h), 1513);
  EXPECT_EQ(Sound_SetPanDb(-20000, h), 0);
  EXPECT_EQ(Sound_GetPan(h), -10000);
  EXPECT_EQ(Sound_SetVolume255(128, h), 0);
  EXPECT_EQ(Sound_GetChannelVolume(0, h), 10000 - 1496);
  EXPECT_EQ(Sound_SetVolumeDb(-3, h), 0);
  EXPECT_EQ(Sound_GetChannelVolume(7, h), 0);
  EXPECT_EQ(Sound_GetLengthMs(h), 1000);
  // Pan full left on the mixer: the right side is silent.
  Sound_SetVolumeDb(10000, h);
  Sound_SetPanDb(-10000, h);
  Sound_Play(h, 1, 1);
  const std::vector<int16_t> out = audio.device.render(200);
  for (int i = 0; i < 200; ++i) {
    ASSERT_EQ(out[i * 2 + 1], 0);
    ASSERT_EQ(out[i * 2], RampSample(i, 0));
  }
  // Positions round-trip at sample precision (bytes of whole frames).
  for (int frame : {0, 1, 12345, 44099}) {
    EXPECT_EQ(Sound_SetPositionBytes(frame * 4, h), 0);
    EXPECT_EQ(Sound_GetPositionBytes(h), frame * 4);
  }
  EXPECT_EQ(Sound_SetPositionMs(500, h), 0);
  EXPECT_EQ(Sound_GetPositionBytes(h), 22050 * 4);
  EXPECT_EQ(Sound_SetPositionBytes(44101 * 4, h), -1);
}

// The loop test's sound: 4 s of mono tone, loop 44,100..132,300.
class SoundLoopTest : public SoundHandleTest {
 protected:
  static constexpr int kFrames = 176400;
  static constexpr int kLs = 44100;
  static constexpr int kLe = 132300;
  void CheckLooped(int h, int seconds) {
    ASSERT_NE(h, -1);
    EXPECT_EQ(Sound_IsStreamSound(h), 1);
    const std::vector<int16_t> pcm = oracle.empty() ? DecodeAll(source) : oracle;
    ASSERT_EQ(static_cast<int>(pcm.size()), kFrames);
    ASSERT_EQ(Sound_Play(h, 3, 1), 0);
    const std::vector<int16_t> out = Play(44100 * seconds);
    int bad = 0;
    for (int i = 0; i < 44100 * seconds; ++i) {
      const int16_t want = pcm[static_cast<size_t>(LoopedFrame(i, kLs, kLe))];
      if (out[i * 2] != want || out[i * 2 + 1] != want) {
        if (++bad < 5) ADD_FAILURE() << "frame " << i << ": " << out[i * 2] << " want " << want;
      }
    }
    EXPECT_EQ(bad, 0);
    EXPECT_EQ(Sound_IsPlaying(h), 1);
  }
  std::vector<uint8_t> source = MakeVorbis(1, 44100, kFrames, {"LOOPSTART=44100", "LOOPLENGTH=88200"});
  std::vector<int16_t> oracle;  // the expected PCM when not the converter's own decode
};

TEST_F(SoundLoopTest, VorbisStreamLoopsOnItsComments) { CheckLooped(LoadMem(source, 2), 5); }

TEST_F(SoundLoopTest, WholeLoadWithLoopCommentsBecomesAStream) { CheckLooped(LoadMem(source, 0), 5); }

TEST_F(SoundLoopTest, BufferSoundTakesLoopPointsAsAStream) {
  source = RampWave(1, 44100, kFrames);
  const int h = LoadMem(source, 0);
  ASSERT_EQ(Sound_IsStreamSound(h), 0);
  EXPECT_EQ(Sound_SetLoopStart(kFrames, h), -1);
  ASSERT_EQ(Sound_SetLoopSamplePos(kLs, kLe, h), 0);
  CheckLooped(h, 5);
}

TEST_F(SoundLoopTest, SideFileOverridesTheComments) {
  const std::string path = WriteFile("tone.ogg", source);
  const std::string side = "LOOPSTART=22050\nLOOPEND=66150\n";
  WriteFile("tone_loop.txt", std::vector<uint8_t>(side.begin(), side.end()));
  const int h = Sound_LoadByName(path.c_str(), 3, -1);
  ASSERT_NE(h, -1);
  const std::vector<int16_t> pcm = DecodeAll(source);
  ASSERT_EQ(Sound_Play(h, 3, 1), 0);
  const std::vector<int16_t> out = Play(44100 * 3);
  for (int i = 0; i < 44100 * 3; ++i)
    ASSERT_EQ(out[i * 2], pcm[static_cast<size_t>(LoopedFrame(i, 22050, 66150))]) << i;
}

TEST_F(SoundLoopTest, StreamFromTheFileLoops) {
  // Load type 3 keeps the file open and reads it as it plays (13 s ring).
  const std::string path = WriteFile("file.ogg", source);
  ASSERT_EQ(Sound_SetLoadDataType(3), 0);
  CheckLooped(Sound_LoadByName(path.c_str(), 3, -1), 4);
  Sound_SetLoadDataType(0);
}

TEST_F(SoundLoopTest, LoopStartAloneRunsToTheEnd) {
  // A loop that ends at the length itself is a loop, not a failed load.
  source = MakeVorbis(1, 44100, 88200, {"LOOPSTART=44100"});
  const int h = LoadMem(source, 2);
  ASSERT_NE(h, -1);
  const std::vector<int16_t> pcm = DecodeAll(source);
  ASSERT_EQ(Sound_Play(h, 3, 1), 0);
  const std::vector<int16_t> out = Play(44100 * 3);
  for (int i = 0; i < 44100 * 3; ++i)
    ASSERT_EQ(out[i * 2], pcm[static_cast<size_t>(LoopedFrame(i, 44100, 88200))]) << i;
}

TEST_F(SoundHandleTest, OnceOnlyStreamStopsAtItsEnd) {
  const int frames = 30000;
  const int h = LoadMem(RampWave(2, 44100, frames), 2);
  ASSERT_NE(h, -1);
  ASSERT_EQ(Sound_IsStreamSound(h), 1);
  ASSERT_EQ(Sound_Play(h, 1, 1), 0);
  const std::vector<int16_t> out = Play(frames + 2 * 44100);
  for (int i = 0; i < frames; ++i) ASSERT_EQ(out[i * 2 + 1], RampSample(i, 1)) << i;
  for (int i = frames; i < frames + 2 * 44100; ++i) ASSERT_EQ(out[i * 2], 0) << i;
  EXPECT_EQ(Sound_IsPlaying(h), 0);
  // The next play starts from the beginning again.
  ASSERT_EQ(Sound_Play(h, 1, 0), 0);
  const std::vector<int16_t> again = Play(100);
  for (int i = 0; i < 100; ++i) ASSERT_EQ(again[i * 2], RampSample(i, 0)) << i;
}

TEST_F(SoundHandleTest, EightBitStreamEndsInTrueSilence) {
  // After the data the ring holds 8-bit silence (128): the mixer hears 0,
  // not a step down to -256 at the end.
  const int frames = 20000;
  std::vector<uint8_t> s(static_cast<size_t>(frames), 200);
  FmtFields f;
  f.bits = 8;
  const std::vector<uint8_t> wave = WaveBuilder().fmt(f).data(s).bytes();
  const int h = LoadMem(wave, 2);
  ASSERT_NE(h, -1);
  ASSERT_EQ(Sound_Play(h, 1, 1), 0);
  const std::vector<int16_t> out = Play(frames + 44100);
  EXPECT_NE(out[0], 0);
  for (int i = frames; i < frames + 44100; ++i) ASSERT_EQ(out[i * 2], 0) << i;
  EXPECT_EQ(Sound_IsPlaying(h), 0);
}

TEST_F(SoundHandleTest, StreamPositionStopAndResume) {
  const int h = LoadMem(RampWave(2, 44100, 44100 * 3), 2);
  ASSERT_NE(h, -1);
  ASSERT_EQ(Sound_Play(h, 1, 1), 0);
  Play(44100);
  EXPECT_EQ(Sound_GetPositionBytes(h), 44100 * 4);
  ASSERT_EQ(Sound_Stop(h), 0);
  EXPECT_EQ(Sound_IsPlaying(h), 0);
  ASSERT_EQ(Sound_Play(h, 1, 0), 0);
  std::vector<int16_t> out = Play(441);
  EXPECT_EQ(out[0], RampSample(44100, 0));
  // A seek takes effect at the next play (a playing stream plays on).
  ASSERT_EQ(Sound_Stop(h), 0);
  for (int frame : {0, 1, 77777}) {
    ASSERT_EQ(Sound_SetPositionBytes(frame * 4, h), 0);
    EXPECT_EQ(Sound_GetPositionBytes(h), frame * 4);
  }
  ASSERT_EQ(Sound_Play(h, 1, 0), 0);
  out = Play(441);
  EXPECT_EQ(out[0], RampSample(77777, 0));
  EXPECT_EQ(out[440 * 2 + 1], RampSample(77777 + 440, 1));
}

// ---- MP3 and coded WAVE as sound handles -------------------------------

TEST_F(SoundLoopTest, Mp3StreamLoopsAcrossItsJoinsLikeTheWholeDecode) {
  // Decoded as it plays; the whole-file decode of the same frames judges
  // every sample, across every loop join (each join is a seek back).
  source = MakeSndfile(SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, 1, 44100, kFrames);
  ASSERT_FALSE(source.empty());
  oracle = DecodeAll(source, kSoundConvertSkipCodecMp3);
  oracle.resize(kFrames);
  const int h = LoadMem(source, 2);
  ASSERT_NE(h, -1);
  ASSERT_EQ(Sound_SetLoopSamplePos(kLs, kLe, h), 0);
  CheckLooped(h, 5);
}

TEST_F(SoundHandleTest, Mp3PlaysOutPositionsAndEnds) {
  const int frames = 44100 + 5000;
  const std::vector<uint8_t> mp3 = MakeSndfile(SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, 2, 44100, frames);
  const std::vector<int16_t> whole = DecodeAll(mp3, kSoundConvertSkipCodecMp3);
  const int total = static_cast<int>(whole.size()) / 2;
  for (int type : {0, 2, 3}) {
    SCOPED_TRACE(type);
    const int h = LoadMem(mp3, type);
    ASSERT_NE(h, -1);
    EXPECT_EQ(Sound_IsStreamSound(h), type == 0 ? 0 : 1);
    EXPECT_EQ(Sound_GetLengthSamples(h), total);
    ASSERT_EQ(Sound_Play(h, 1, 1), 0);
    const std::vector<int16_t> out = Play(total + 44100 + 441);
    for (int i = 0; i < total * 2; ++i) ASSERT_EQ(out[static_cast<size_t>(i)], whole[static_cast<size_t>(i)]) << i;
    for (int i = total * 2; i < static_cast<int>(out.size()); ++i) ASSERT_EQ(out[static_cast<size_t>(i)], 0) << i;
    EXPECT_EQ(Sound_IsPlaying(h), 0);
    // A position set is read back at sample precision, and playing starts there.
    ASSERT_EQ(Sound_SetPositionBytes(31111 * 4, h), 0);
    EXPECT_EQ(Sound_GetPositionBytes(h), 31111 * 4);
    ASSERT_EQ(Sound_Play(h, 1, 0), 0);
    const std::vector<int16_t> from = Play(441);
    for (int i = 0; i < 441 * 2; ++i)
      ASSERT_EQ(from[static_cast<size_t>(i)], whole[31111 * 2 + static_cast<size_t>(i)]) << i;
    Sound_DeleteHandle(h);
  }
}

TEST_F(SoundHandleTest, CodedWaveLoadsByNameToItsLengthAndLevel) {
  // IMA ADPCM and µ-law files made by libsndfile, loaded by name as buffer
  // sounds and as streams from the file.
  struct Case {
    int sub, channels, rate, block;
  };
  const Case cases[] = {{SF_FORMAT_IMA_ADPCM, 2, 44100, 2048}, {SF_FORMAT_ULAW, 1, 22050, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sub);
    const int frames = c.rate / 2 + 77;
    const std::string path = WriteFile("coded" + std::to_string(c.sub) + ".wav",
                                       MakeSndfile(SF_FORMAT_WAV | c.sub, c.channels, c.rate, frames));
    for (int type : {0, 3}) {
      ASSERT_EQ(Sound_SetLoadDataType(type), 0);
      const int h = Sound_LoadByName(path.c_str(), 3, -1);
      ASSERT_NE(h, -1);
      EXPECT_EQ(Sound_IsStreamSound(h), type == 0 ? 0 : 1);
      const int length = Sound_GetLengthSamples(h);
      EXPECT_GE(length, frames);
      EXPECT_LE(length, frames + c.block);
      EXPECT_EQ(Sound_GetFrequency(h), c.rate);
      ASSERT_EQ(Sound_Play(h, 1, 1), 0);
      // The mixer plays at 44.1 kHz: the 22,050 Hz sound lasts twice as many frames.
      const int heard = static_cast<int>(static_cast<int64_t>(frames) * 44100 / c.rate);
      const std::vector<int16_t> out = Play(heard + 44100);
      double sum = 0;
      for (int i = 0; i < heard - 100; ++i)
        sum += static_cast<double>(out[static_cast<size_t>(i) * 2]) * out[static_cast<size_t>(i) * 2];
      EXPECT_NEAR(std::sqrt(sum / (heard - 100)), 16384 / std::sqrt(2.0), 800);
      EXPECT_EQ(Sound_IsPlaying(h), 0);
      Sound_DeleteHandle(h);
    }
  }
  Sound_SetLoadDataType(0);
}

// ---- parts, suspension, play types ---------------------------------------

std::vector<uint8_t> NegatedRamp(int channels, int rate, int frames) {
  std::vector<int16_t> s;
  for (int i = 0; i < frames; ++i)
    for (int c = 0; c < channels; ++c) s.push_back(static_cast<int16_t>(-RampSample(i, c)));
  FmtFields f;
  f.channels = static_cast<uint16_t>(channels);
  f.rate = static_cast<uint32_t>(rate);
  return WaveBuilder().fmt(f).data(Bytes(s)).bytes();
}

TEST_F(SoundHandleTest, PartsPlayInTurnAndRefuseWhatTheyCannotTake) {
  const std::vector<uint8_t> first = RampWave(2, 44100, 10000);
  const std::vector<uint8_t> second = NegatedRamp(2, 44100, 8000);
  const int h = LoadMem(first, 2);
  ASSERT_NE(h, -1);
  SoundLoadSettings s;
  Sound_GetLoadSettings(&s);
  ASSERT_EQ(Sound_AddStreamMemImage(&s, second.data(), static_cast<int>(second.size()), 0, h, 2, -1), 0);
  EXPECT_EQ(Sound_GetLengthSamples(h), 18000);
  // Another rate is refused and leaves the two parts.
  const std::vector<uint8_t> slower = RampWave(2, 22050, 500);
  EXPECT_EQ(Sound_AddStreamMemImage(&s, slower.data(), static_cast<int>(slower.size()), 0, h, 2, -1), -1);
  EXPECT_EQ(Sound_GetLengthSamples(h), 18000);
  // A third part fits (held as PCM); a fourth does not.
  ASSERT_EQ(Sound_AddStreamMemImage(&s, first.data(), static_cast<int>(first.size()), 0, h, 0, -1), 0);
  EXPECT_EQ(Sound_AddStreamMemImage(&s, first.data(), static_cast<int>(first.size()), 0, h, 2, -1), -1);
  EXPECT_EQ(Sound_GetLengthSamples(h), 28000);
  // Sounds of several parts take no seeks and no loop points.
  EXPECT_EQ(Sound_SetPositionBytes(400, h), -1);
  EXPECT_EQ(Sound_SetLoopStart(100, h), -1);
  EXPECT_EQ(Sound_SetLoopEndSample(200, h), -1);
  EXPECT_EQ(Sound_SetLoopSamplePos(100, 200, h), -1);
  ASSERT_EQ(Sound_Play(h, 1, 1), 0);
  // Nothing is added to a playing stream.
  EXPECT_EQ(Sound_AddStreamMemImage(&s, second.data(), static_cast<int>(second.size()), 0, h, 2, -1), -1);
  const std::vector<int16_t> out = Play(28000 + 44100);
  for (int i = 0; i < 28000; ++i) {
    const int16_t want = i < 10000   ? RampSample(i, 1)
                         : i < 18000 ? -RampSample(i - 10000, 1)
                                     : RampSample(i - 18000, 1);
    ASSERT_EQ(out[static_cast<size_t>(i) * 2 + 1], want) << i;
  }
  EXPECT_EQ(out[28000 * 2 + 1], 0);
  EXPECT_EQ(Sound_IsPlaying(h), 0);
}

TEST_F(SoundHandleTest, SuspendAllHoldsAndRestartsWhatPlayed) {
  const int looped = LoadMem(RampWave(2, 44100, 44100));
  const int idle = LoadMem(RampWave(2, 44100, 4410));
  ASSERT_EQ(Sound_Play(looped, 3, 1), 0);
  audio.device.render(1000);
  const platform::AudioMixer* mixer = audio.device.mixer();
  ASSERT_NE(mixer, nullptr);
  // The window's activation slot of the sound module does the suspension:
  // a windowed program keeps playing, a full-screen one holds its sounds.
  const LibraryModule* module = Sound_GetLibraryModule();
  ASSERT_NE(module->activation, nullptr);
  module->activation(0, 1);
  EXPECT_NE(audio.device.render(10)[0], 0);
  module->activation(0, 0);
  EXPECT_EQ(Sound_IsPlaying(looped), 1);  // held, still counted as playing
  EXPECT_EQ(Sound_IsPlaying(idle), 0);
  for (int16_t v : audio.device.render(500)) ASSERT_EQ(v, 0);
  EXPECT_EQ(Sound_SuspendAll(1), 0);  // a second hold changes nothing
  module->activation(1, 0);
  // It goes on from where it was held, and still loops.
  std::vector<int16_t> out = audio.device.render(44100);
  EXPECT_EQ(out[0], RampSample(1010, 0));
  EXPECT_EQ(out[(44100 - 1010) * 2], RampSample(0, 0));
  EXPECT_EQ(Sound_IsPlaying(idle), 0);
  // A sound stopped while held is not restarted.
  ASSERT_EQ(Sound_SuspendAll(1), 0);
  ASSERT_EQ(Sound_Stop(looped), 0);
  EXPECT_EQ(Sound_IsPlaying(looped), 0);
  ASSERT_EQ(Sound_SuspendAll(0), 0);
  EXPECT_EQ(Sound_IsPlaying(looped), 0);
  // A stream is held the same way.
  const int stream = LoadMem(RampWave(2, 44100, 44100 * 3), 2);
  ASSERT_EQ(Sound_Play(stream, 1, 1), 0);
  Play(4410);
  ASSERT_EQ(Sound_SuspendAll(1), 0);
  EXPECT_EQ(Sound_IsPlaying(stream), 1);
  for (int16_t v : Play(441)) ASSERT_EQ(v, 0);
  ASSERT_EQ(Sound_SuspendAll(0), 0);
  out = Play(441);
  EXPECT_EQ(out[0], RampSample(4410, 0));
  EXPECT_EQ(Sound_GetPositionBytes(stream), (4410 + 441) * 4);
}

TEST_F(SoundHandleTest, PlayingStreamWithoutRestartIsLeftAlone) {
  const int h = LoadMem(RampWave(2, 44100, 44100 * 2), 2);
  ASSERT_EQ(Sound_Play(h, 1, 1), 0);
  Play(4410);
  // Not a failure: the stream plays on where it was (as a buffer sound does).
  EXPECT_EQ(Sound_Play(h, 3, 0), 0);
  const std::vector<int16_t> out = Play(441);
  EXPECT_EQ(out[0], RampSample(4410, 0));
  EXPECT_EQ(Sound_GetPositionBytes(h), (4410 + 441) * 4);
  // The stream form itself still tells the caller it did nothing.
  EXPECT_EQ(Sound_PlayStream(h, 1, 0), -1);
}

TEST_F(SoundHandleTest, PlayTypeZeroReturnsWhenTheSoundHasEnded) {
  // The device plays on its own thread here (as the real one does); the
  // call pumps and waits until the sound is over.
  const int frames = 3000;
  for (int type : {0, 2}) {
    SCOPED_TRACE(type);
    const int h = LoadMem(RampWave(2, 44100, frames), type);
    ASSERT_NE(h, -1);
    std::atomic<bool> done{false};
    std::atomic<int64_t> rendered{0};
    std::thread device([&] {
      while (!done.load()) {
        audio.device.render(64);
        rendered += 64;
        Sound_ProcessStreams();
      }
    });
    const int r = Sound_Play(h, 0, 1);
    const int playing = Sound_IsPlaying(h);
    done = true;
    device.join();
    EXPECT_EQ(r, 0);
    EXPECT_EQ(playing, 0);
    EXPECT_GE(rendered.load(), frames);
    Sound_DeleteHandle(h);
  }
}

}  // namespace
