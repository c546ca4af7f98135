// The sound converter: sits on a readable stream, recognises WAV (RIFF,
// big-endian RIFX and 64-bit RF64; integer PCM of 8 to 32 bits and IEEE
// float, also in the extensible layout), Ogg Vorbis, Ogg Opus, coded WAVE
// (ADPCM, GSM, A-law, µ-law) and MP3, and hands out plain 8- or 16-bit PCM
// of one or two channels (more are mixed down to stereo: sound_downmix.h)
// piece by piece or all at once.
//
// A converter is embedded in its owner's record and zeroed there; it is
// blank until SoundConvert_Setup succeeds and blank again after
// SoundConvert_Release. It has no lock: its owner serialises the calls.
#pragma once
#include <cstdint>

#include "lib/base/file.h"
#include "lib/sound/sound_downmix.h"
#include "lib/sound/wave_format.h"

namespace DaDor {

enum SoundConvertKind {
  kSoundConvertWave = 0,
  kSoundConvertVorbis = 1,
  kSoundConvertOpus = 2,
  kSoundConvertCodec = 3,  // coded WAVE or MP3, decoded as it is read
  kSoundConvertMp3 = 4,    // MP3 decoded whole at set-up
};

// Set-up flags: a set bit skips that decoder.
enum : int {
  kSoundConvertSkipWave = 1,
  kSoundConvertSkipVorbis = 2,
  kSoundConvertSkipOpus = 4,
  kSoundConvertSkipCodecWave = 8,
  kSoundConvertSkipCodecMp3 = 16,
  kSoundConvertSkipMp3 = 32,
};

// How the WAV decoder turns the file's samples into its output.
enum WaveSampleCoding : int32_t {
  kWaveCopy = 0,   // the file's bytes are the output (8-bit, little-endian 16-bit)
  kWaveInt = 1,    // signed integers of 2 to 4 bytes -> their high 16 bits
  kWaveFloat = 2,  // IEEE floats of 4 or 8 bytes -> 16-bit
};

// The decoder area of the WAV decoder; Ogg readers keep their state behind
// `reader`.
struct SoundConvertDecoder {
  uint8_t* readBuffer;  // converted files: one second of file data
  int32_t readBufferSize;
  int32_t rate;
  WaveFormat fileFormat;  // the file's own "fmt " (first 18 bytes)
  int32_t coding;         // WaveSampleCoding
  int32_t sampleBytes;    // bytes a sample takes in the file
  int32_t bigEndian;      // 1 for RIFX files
  StereoDownmix downmix;  // more than two channels: mixed down to stereo
  void* reader;           // Vorbis, Opus, codec or MP3 reader state
};

struct SoundConv {
  int32_t initialised;
  int32_t endFlag;
  int32_t kind;
  StreamDataFuncs stream;
  intptr_t streamData;
  // "fmt " position and size; the data's position and size (Ogg: the total
  // decoded size in bytes).
  int64_t fmtPos;
  int64_t fmtSize;
  int64_t dataPos;
  int64_t dataSize;
  WaveFormat format;  // the output: always PCM once set up
  SoundConvertDecoder dec;
  uint8_t* buffer;
  int32_t capacity;
  int32_t buffered;
  int32_t readOffset;
  int64_t outputPos;  // bytes delivered since the start
  int64_t loopStart;  // bytes (0 none)
  int32_t sampleWidth;
  int32_t readerOption;
};

int SoundConvert_Initialize();  // 0, -1 when initialised already
int SoundConvert_Terminate();   // 0, -1 when not initialised
int SoundConvert_IsInitialized();

int SoundConvert_Setup(SoundConv* c, const StreamDataFuncs* funcs, intptr_t data, int flags, int sampleWidth,
                       int readerOption);
int SoundConvert_GetFormat(const SoundConv* c, WaveFormat* out);
// Total decoded bytes, -1 when unknown. Never above 2^31 - 1.
int SoundConvert_GetDestSize(const SoundConv* c);
int SoundConvert_GetLoopPoints(const SoundConv* c, int* start, int* end);
// Bytes copied, 0 at the end or for a size of 0, -1 when not set up.
int SoundConvert_Read(SoundConv* c, void* buffer, int size);
int SoundConvert_Seek(SoundConv* c, int sample);
int SoundConvert_SetLoopStart(SoundConv* c, int sample);
// The whole sound in one new block (free with Memory_Free); the size is the
// bytes actually decoded.
int SoundConvert_ConvertAll(SoundConv* c, WaveFormat* format, void** data, int* size);
int SoundConvert_Release(SoundConv* c);

// Float sample to 16-bit PCM: x 32,768, toward zero, clamped (NaN is 0).
int16_t SoundConvert_FloatToPcm16(float v);
int16_t SoundConvert_DoubleToPcm16(double v);

// Decoder kinds, for the converter's own files.
namespace sound_detail {
int WaveSetup(SoundConv* c);
int WaveDecode(SoundConv* c);
void WaveSeek(SoundConv* c, int64_t sample);
int64_t WaveDestSize(const SoundConv* c);
// True when the WAV decoder hands out the data chunk's bytes as they are.
bool WaveCopiesAsIs(const SoundConv* c);
void WaveRelease(SoundConv* c);
int VorbisSetup(SoundConv* c);
int VorbisDecode(SoundConv* c);
// True when the reader fills any whole number of sample frames it is given
// (a chain whose links share one format).
bool VorbisReadsAnyLength(const SoundConv* c);
void VorbisSeek(SoundConv* c, int64_t sample);
int VorbisLoopPoints(const SoundConv* c, int* start, int* end);
void VorbisRelease(SoundConv* c);
int OpusSetup(SoundConv* c);
int OpusDecode(SoundConv* c);
void OpusSeek(SoundConv* c, int64_t sample);
void OpusRelease(SoundConv* c);
int Mp3Setup(SoundConv* c);
int Mp3Decode(SoundConv* c);
void Mp3Seek(SoundConv* c, int64_t sample);
void Mp3Release(SoundConv* c);
int CodecWaveSetup(SoundConv* c);
int CodecMp3Setup(SoundConv* c);
int CodecDecode(SoundConv* c);
void CodecSeek(SoundConv* c, int64_t sample);
void CodecRelease(SoundConv* c);
// MP3 decoded as it is read: output bytes decoded so far by all its
// decoders, and how far the pre-roll toward the loop start has come (-1 none).
int64_t CodecDecodedBytes(const SoundConv* c);
int64_t CodecPrerollBytes(const SoundConv* c);
// Stream helpers over the converter's copy of the caller's stream.
int64_t StreamRead(SoundConv* c, void* buffer, int64_t bytes);
int StreamSeek(SoundConv* c, int64_t offset, int origin);
int64_t StreamTell(SoundConv* c);
// Reads exactly `bytes`; false on a short read or an error.
inline bool StreamReadExact(SoundConv* c, void* buffer, int64_t bytes) { return StreamRead(c, buffer, bytes) == bytes; }
// What the decoders take: a compressed file read whole up to this size, and
// up to this many channels.
inline constexpr int64_t kLargestSoundSource = 256LL << 20;
inline constexpr int kMaxSoundChannels = 8;
}  // namespace sound_detail

}  // namespace DaDor
