// Sound handles: one loaded sound each, held either as decoded PCM copied
// into up to ten device buffers (a buffer sound: the same sound can sound
// over itself) or kept encoded and played through one ring buffer that the
// refill pass tops up as it plays (a stream sound: sounds with loop points,
// sounds over 180 seconds and the stream load types).
//
// Every operation returns 0 or a handle on success and -1 on failure; every
// load and every operation on a handle except deletion fails at once while
// the sound device is not open, so a program without sound runs silently.
#pragma once
#include <cstdint>

#include "lib/base/file.h"
#include "lib/sound/sound_convert.h"

namespace DaDor {

struct SoundLoadSettings {
  int32_t movie;
  int32_t createOption;
  int32_t loadDataType;  // 0 whole PCM, 2 stream from a memory copy, 3 stream from the file
  int32_t createFlags[2];
  float createRates[2];
  int32_t loopStartMs;
  int32_t loopStartSample;
  int32_t loopEndMs;
  int32_t loopEndSample;  // equal start and end: no loop points
  int32_t convertFlags;
  int32_t sampleWidth;
  int32_t convertOption;
};
static_assert(sizeof(SoundLoadSettings) == 14 * 4);

// Module start and end (run by the sound module's start and end).
int Sound_RegisterHandleTypes();
int Sound_TerminateHandles();

// 0..3 (1 is stored as 0); other values: -1 and nothing changes.
int Sound_SetLoadDataType(int type);
int Sound_GetLoadDataType();
void Sound_GetLoadSettings(SoundLoadSettings* settings);

// `name` in the library's current character code.
int Sound_LoadByName(const char* name, int bufferCount, int sourceHandle);
int Sound_LoadFileWithSettings(const SoundLoadSettings* settings, const char16_t* name, int bufferCount,
                               int sourceHandle);
// The image stays the caller's.
int Sound_LoadMemImageWithSettings(const SoundLoadSettings* settings, const void* image, int size, int bufferCount,
                                   int sourceHandle);
// A stream sound read from the caller's stream as it plays (kind 3): the
// handle takes the stream and closes it through funcs->Close when it is
// deleted; on failure (-1) the stream is closed at once. The stream is read
// on the refill thread, under the Sound type lock.
int Sound_LoadStreamFromFuncs(const SoundLoadSettings* settings, const StreamDataFuncs* funcs, intptr_t data);
int Sound_DeleteHandle(int handle);

// Loop side file: "<path up to its last '.'>_loop.txt".
void Sound_MakeLoopFileName(const char16_t* path, char16_t* out, int outUnits);
// Loop points from a side file's bytes; 0 with start < end, else -1.
int Sound_ParseLoopTags(const void* bytes, int size, int* start, int* end);

// Stream sounds.
// Adds one more part (up to three of the same PCM format, played one after
// the other) to a stream sound, or the first part to a new handle. dataKind
// 0 (decoded whole, held as PCM), 2 (a coded copy in memory) or 3 (read from
// the file as it plays; from an image it is taken as 2). loopCount 0 plays
// the part once, n > 0 n + 1 times, -1 repeats it from its loop start. The
// settings receive a Vorbis file's loop comments when they hold none.
int Sound_AddStreamMemImage(SoundLoadSettings* settings, const void* image, int size, int loopCount, int handle,
                            int dataKind, int sourceHandle);
int Sound_AddStreamFile(SoundLoadSettings* settings, const char16_t* name, int loopCount, int handle, int dataKind,
                        int sourceHandle);
int Sound_PrepareStream(int handle);
int Sound_PlayStream(int handle, int playType, int topFlag);
int Sound_StopStream(int handle);
int Sound_IsStreamPlaying(int handle);
int Sound_SeekStream(int bytes, int handle);
int Sound_RefillStream(int handle);
int Sound_RefillAllStreams();  // one pass over the active streams; how many stay active
int Sound_UpdateStreamPosition(int handle, int64_t cursor);
int Sound_CreateStreamHandle(int handle);
int Sound_IsStreamSound(int handle);  // 1, 0, -1 invalid
int Sound_GetBufferCount(int handle);

// Playback controls.
int Sound_Play(int handle, int playType, int topFlag);
int Sound_Stop(int handle);
int Sound_IsPlaying(int handle);
int Sound_SuspendAll(int flag);
int Sound_SetVolume255(int volume, int handle);
int Sound_SetVolumeDb(int volume, int handle);
int Sound_SetPan(int pan, int handle);
int Sound_SetPanDb(int pan, int handle);
int Sound_SetFrequency(int frequency, int handle);
int Sound_GetFrequency(int handle);
int Sound_GetPan(int handle);
int Sound_GetChannelVolume(int channel, int handle);
int Sound_GetLengthSamples(int handle);
int Sound_GetLengthMs(int handle);
int Sound_GetPositionBytes(int handle);
int Sound_SetPositionBytes(int bytes, int handle);
int Sound_SetPositionMs(int ms, int handle);
int Sound_SetLoopStart(int sample, int handle);
int Sound_SetLoopSamplePos(int start, int end, int handle);
int Sound_SetLoopStartSample(int sample, int handle);
int Sound_SetLoopEndSample(int sample, int handle);

// The level and pan that the handle stores (hundredths of a decibel).
int Sound_VolumeFrom255(int volume);
int Sound_PanFrom255(int pan);
int64_t Sound_MsToSamples(int rate, int64_t ms);
int64_t Sound_SamplesToMs(int rate, int64_t samples);

}  // namespace DaDor
