// Ogg Vorbis (libvorbisfile) and Ogg Opus (libopusfile) behind the converter,
// with the loop points that Vorbis comments carry.
#include <opusfile.h>
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <new>

#include "lib/sound/sound_convert.h"
#include "lib/sound/sound_loop_tags.h"

namespace DaDor {
namespace sound_detail {
namespace {

constexpr int kPieceBytes = 4096;

struct VorbisState {
  OggVorbis_File file;
  int width;
  int loopStart;
  int loopEnd;
};

size_t VorbisRead(void* ptr, size_t size, size_t count, void* source) {
  auto* c = static_cast<SoundConv*>(source);
  // No source reads as the end (a count of -1 would read as a huge size).
  if (!c || !c->stream.Read) return 0;
  return c->stream.Read(ptr, size, count, c->streamData);
}

int VorbisSeekCb(void* source, ogg_int64_t offset, int origin) {
  auto* c = static_cast<SoundConv*>(source);
  if (!c) return -1;
  return StreamSeek(c, offset, origin);
}

long VorbisTell(void* source) {
  auto* c = static_cast<SoundConv*>(source);
  if (!c) return -1;
  return static_cast<long>(StreamTell(c));
}

int KeepStream(void*) { return 0; }

const ov_callbacks kVorbisCallbacks = {&VorbisRead, &VorbisSeekCb, &KeepStream, &VorbisTell};

int OpusReadCb(void* source, unsigned char* ptr, int bytes) {
  auto* c = static_cast<SoundConv*>(source);
  if (!c || !c->stream.Read) return -1;
  return static_cast<int>(StreamRead(c, ptr, bytes));
}

int OpusSeekCb(void* source, opus_int64 offset, int origin) {
  auto* c = static_cast<SoundConv*>(source);
  if (!c) return -1;
  return StreamSeek(c, offset, origin);
}

opus_int64 OpusTellCb(void* source) {
  auto* c = static_cast<SoundConv*>(source);
  if (!c) return -1;
  return StreamTell(c);
}

const OpusFileCallbacks kOpusCallbacks = {&OpusReadCb, &OpusSeekCb, &OpusTellCb, &KeepStream};

int64_t ClampSize(int64_t v) { return std::clamp<int64_t>(v, 0, INT_MAX); }

}  // namespace

int VorbisSetup(SoundConv* c) {
  auto* s = new (std::nothrow) VorbisState{};
  if (!s) return -1;
  int opened;
  if (c->readerOption == 1) {
    // The movie sound track's reader: test first, then open.
    opened = ov_test_callbacks(c, &s->file, nullptr, 0, kVorbisCallbacks);
    if (opened == 0) opened = ov_test_open(&s->file);
  } else {
    opened = ov_open_callbacks(c, &s->file, nullptr, 0, kVorbisCallbacks);
  }
  if (opened != 0) {
    delete s;
    return -1;
  }
  // The reader opens a chain of logical streams placed at its last link:
  // back to the start, so that every link plays. The format and the loop
  // tags are the first link's.
  if (ov_streams(&s->file) > 1) ov_pcm_seek(&s->file, 0);
  const vorbis_info* info = ov_info(&s->file, 0);
  if (!info || info->channels < 1 || info->rate < 1) {
    ov_clear(&s->file);
    delete s;
    return -1;
  }
  s->width = c->sampleWidth;
  // The length: the links that play (those of the first link's format, up
  // to the first that differs; see VorbisDecode).
  int64_t total = 0;
  for (int i = 0; i < ov_streams(&s->file); ++i) {
    const vorbis_info* link = ov_info(&s->file, i);
    const int64_t samples = ov_pcm_total(&s->file, i);
    if (!link || link->channels != info->channels || link->rate != info->rate || samples < 0) break;
    total += samples;
  }
  LoopTags tags = LoopTags_FromComments(ov_comment(&s->file, 0));
  LoopTags_Resolve(&tags, total, &s->loopStart, &s->loopEnd);

  WaveFormat f{};
  f.formatTag = kWaveFormatPcm;
  f.channels = static_cast<uint16_t>(info->channels);
  f.samplesPerSec = static_cast<uint32_t>(info->rate);
  f.bitsPerSample = static_cast<uint16_t>(s->width * 8);
  f.blockAlign = static_cast<uint16_t>(info->channels * s->width);
  f.avgBytesPerSec = f.blockAlign * f.samplesPerSec;
  c->format = f;
  c->capacity = kPieceBytes;
  c->dataPos = 0;
  c->dataSize = total > 0 ? ClampSize(total * f.blockAlign) : 0;
  c->kind = kSoundConvertVorbis;
  c->dec.reader = s;
  return 0;
}

int VorbisDecode(SoundConv* c) {
  auto* s = static_cast<VorbisState*>(c->dec.reader);
  if (!s) return -1;
  int section = 0;
  const long n =
      ov_read(&s->file, reinterpret_cast<char*>(c->buffer), c->capacity, 0, s->width, s->width == 1 ? 0 : 1, &section);
  if (n <= 0) return -1;
  // The output keeps the first link's format: a link of another channel
  // count or rate would be heard as noise at the wrong speed, so the sound
  // ends before it.
  const vorbis_info* link = ov_info(&s->file, section);
  if (!link || link->channels != c->format.channels || link->rate != static_cast<long>(c->format.samplesPerSec))
    return -1;
  c->buffered = static_cast<int32_t>(n);
  return 0;
}

void VorbisSeek(SoundConv* c, int64_t sample) {
  auto* s = static_cast<VorbisState*>(c->dec.reader);
  if (s) ov_pcm_seek(&s->file, sample);
  c->buffered = 0;
  c->readOffset = 0;
  c->outputPos = sample * c->format.blockAlign;
}

int VorbisLoopPoints(const SoundConv* c, int* start, int* end) {
  auto* s = static_cast<const VorbisState*>(c->dec.reader);
  if (!s || s->loopStart < 0 || s->loopEnd < 0) return -1;
  if (start) *start = s->loopStart;
  if (end) *end = s->loopEnd;
  return 0;
}

void VorbisRelease(SoundConv* c) {
  auto* s = static_cast<VorbisState*>(c->dec.reader);
  if (!s) return;
  ov_clear(&s->file);
  delete s;
  c->dec.reader = nullptr;
}

int OpusSetup(SoundConv* c) {
  int error = 0;
  OggOpusFile* f = op_open_callbacks(c, &kOpusCallbacks, nullptr, 0, &error);
  if (!f) return -1;
  const OpusHead* head = op_head(f, -1);
  if (!head || head->channel_count < 1) {
    op_free(f);
    return -1;
  }
  WaveFormat w{};
  w.formatTag = kWaveFormatPcm;
  w.channels = static_cast<uint16_t>(head->channel_count);
  w.samplesPerSec = 48000;
  w.bitsPerSample = 16;
  w.blockAlign = static_cast<uint16_t>(head->channel_count * 2);
  w.avgBytesPerSec = w.blockAlign * 48000u;
  c->format = w;
  c->capacity = kPieceBytes;
  const int64_t total = op_pcm_total(f, -1);
  c->dataPos = 0;
  c->dataSize = total > 0 ? ClampSize(total * w.blockAlign) : 0;
  c->kind = kSoundConvertOpus;
  c->dec.reader = f;
  return 0;
}

int OpusDecode(SoundConv* c) {
  auto* f = static_cast<OggOpusFile*>(c->dec.reader);
  if (!f) return -1;
  const int align = c->format.blockAlign;
  // The budget counts 16-bit values over all channels.
  const int budget = c->capacity / align;
  const int n = op_read(f, reinterpret_cast<opus_int16*>(c->buffer), budget, nullptr);
  if (n < 1) return -1;
  c->buffered = n * align;
  return 0;
}

void OpusSeek(SoundConv* c, int64_t sample) {
  auto* f = static_cast<OggOpusFile*>(c->dec.reader);
  if (f) op_pcm_seek(f, sample);
  c->buffered = 0;
  c->readOffset = 0;
  c->outputPos = sample * c->format.blockAlign;
}

void OpusRelease(SoundConv* c) {
  auto* f = static_cast<OggOpusFile*>(c->dec.reader);
  if (f) op_free(f);
  c->dec.reader = nullptr;
}

}  // namespace sound_detail
}  // namespace DaDor
