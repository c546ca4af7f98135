// The sound device and its buffers.
//
// SoundSystem_Init readies the mixer (44.1 kHz 16-bit stereo) that every
// buffer is made in; the audio device (platform/audio.h) opens on it at the
// first play, starts a silent looping buffer and logs what it offers. Until
// then buffers are made, filled and set up as usual, and nothing wakes to
// play them. While the system is down every buffer operation fails; when the
// device cannot be opened every play fails, so the library runs silently.
//
// SoundBuffer is the record behind every platform buffer of a sound: its
// level and pan in hundredths of a decibel (0 full, -10,000 silent), the
// frequency last set, its length in samples and its format.
#pragma once
#include <cstdint>

#include "lib/sound/wave_format.h"

namespace platform {
class AudioMixer;
}

namespace DaDor {

struct SoundBuffer {
  int32_t valid;              // 1 once created, 0 after release
  int32_t pan;                // -10,000..10,000
  int32_t channelVolumes[8];  // the sound layer sets all eight to one value
  int32_t frequency;          // -1: the data's own rate
  int32_t length;             // samples (bytes / block align)
  WaveFormat format;
  int32_t loopFlag;        // last started looping
  int32_t platformBuffer;  // the mixer's buffer id, 0 for none
};

int SoundSystem_Init();  // 0, -1 (also when the device is open already)
int SoundSystem_Terminate();
int SoundSystem_IsReady();  // 1 from Init to Terminate
// 1 once a play has opened the device (until Terminate closes it).
int SoundSystem_IsOutputOpen();
// The mixer's output rate (0 when the system is down).
int SoundSystem_GetOutputRate();
// The mixer the buffers are in (null while the system is down). For tests.
platform::AudioMixer* SoundSystem_GetMixer();
// 1 while the silent looping buffer plays.
int SoundSystem_HasSilentBuffer();

// `source` null: a fresh buffer of `size` bytes in `format`; otherwise `size`
// and `format` are ignored and the source's size and format are taken.
int SoundBuffer_Initialize(SoundBuffer* b, uint32_t size, const WaveFormat* format, const SoundBuffer* source);
int SoundBuffer_Duplicate(SoundBuffer* b, const SoundBuffer* source);
int SoundBuffer_Play(SoundBuffer* b, int loop);
int SoundBuffer_Stop(SoundBuffer* b, int flag);
int SoundBuffer_IsPlaying(SoundBuffer* b);  // 1, 0, -1 when the query fails
int SoundBuffer_GetPosition(SoundBuffer* b, uint32_t* play, uint32_t* write);
int SoundBuffer_SetPosition(SoundBuffer* b, uint32_t bytes);
int SoundBuffer_GetFrequency(SoundBuffer* b, int* frequency);
int SoundBuffer_SetFrequency(SoundBuffer* b, int frequency);  // 0: own rate
int SoundBuffer_SetPan(SoundBuffer* b, int pan);
int SoundBuffer_SetVolume(SoundBuffer* b, int volume);
int SoundBuffer_ApplyVolumePan(SoundBuffer* b);
int SoundBuffer_Lock(SoundBuffer* b, uint32_t offset, uint32_t bytes, void** first, uint32_t* firstBytes, void** second,
                     uint32_t* secondBytes);
int SoundBuffer_Unlock(SoundBuffer* b, void* first, uint32_t firstBytes, void* second, uint32_t secondBytes);
int SoundBuffer_Terminate(SoundBuffer* b);
int SoundBuffer_GetPan(SoundBuffer* b, int* pan);
int SoundBuffer_GetChannelVolume(SoundBuffer* b, int channel, int* volume);
// 1 when the record holds a device buffer.
int SoundBuffer_HasObject(const SoundBuffer* b);

// The device-level volume and pan for a buffer's level `volume` and pan
// `pan`: the louder side keeps the level, the quieter side's ratio becomes
// the pan (3 or more channels: both passed through, the level clamped).
void SoundBuffer_ComputeDeviceVolumePan(int channels, int volume, int pan, int* deviceVolume, int* devicePan);

}  // namespace DaDor
