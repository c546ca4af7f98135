// Ogg Vorbis (libvorbisfile) and Ogg Opus (libopusfile) behind the converter,
// with the loop points that Vorbis comments carry.
#include <opusfile.h>
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

#include "lib/sound/sound_convert.h"
#include "lib/sound/sound_loop_tags.h"

namespace DaDor {
namespace sound_detail {
namespace {

constexpr int kPieceBytes = 4096;

// A link of a chain whose format differs from the first link's: where its
// samples lie in the file and in the output (at the first link's rate).
struct VorbisLink {
  int channels;
  long rate;
  StereoDownmix mix;  // more than two channels: to stereo
  int64_t pcmStart;   // in the reader's samples, from the start of the chain
  int64_t outStart;   // in output samples
  int64_t outLength;
};

struct VorbisState {
  OggVorbis_File file;
  int width;
  int loopStart;
  int loopEnd;
  // Chains whose links all share the first link's format, of one or two
  // channels, are read as they are; the others are converted link by link
  // to it (channels mixed or copied, the rate changed by linear
  // interpolation). More than two channels give stereo.
  std::vector<VorbisLink> links;  // empty: every link has the first's format
  int link = -1;                  // the link being converted (-1: start anew)
  double phase = 0;               // the next output sample's place in the source
  std::vector<float> previous;    // the source frame before the current piece
  double smallestStep = 1;        // of the links' rates to the output's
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
  if (!info || info->channels < 1 || info->channels > kDownmixMaxChannels || info->rate < 1) {
    ov_clear(&s->file);
    delete s;
    return -1;
  }
  s->width = c->sampleWidth;
  // The length, and for a chain of mixed formats where each link lies.
  int64_t total = 0;
  bool uniform = info->channels <= 2;
  const int linkCount = static_cast<int>(ov_streams(&s->file));
  for (int i = 0; i < linkCount; ++i) {
    const vorbis_info* link = ov_info(&s->file, i);
    if (link && (link->channels != info->channels || link->rate != info->rate)) uniform = false;
  }
  int64_t pcmStart = 0;
  for (int i = 0; i < linkCount; ++i) {
    const vorbis_info* link = ov_info(&s->file, i);
    const int64_t samples = std::max<int64_t>(ov_pcm_total(&s->file, i), 0);
    if (uniform) {
      total += samples;
      continue;
    }
    const bool usable = link && link->channels >= 1 && link->channels <= kDownmixMaxChannels && link->rate >= 1;
    const int64_t out = usable ? static_cast<int64_t>(static_cast<double>(samples) * info->rate / link->rate) : 0;
    VorbisLink entry{usable ? link->channels : 0, usable ? link->rate : 0, {}, pcmStart, total, out};
    if (usable && link->channels > 2) StereoDownmix_ForVorbis(link->channels, &entry.mix);
    s->links.push_back(entry);
    if (usable) s->smallestStep = std::min(s->smallestStep, static_cast<double>(link->rate) / info->rate);
    pcmStart += samples;
    total += out;
  }
  LoopTags tags = LoopTags_FromComments(ov_comment(&s->file, 0));
  LoopTags_Resolve(&tags, total, &s->loopStart, &s->loopEnd);

  WaveFormat f{};
  f.formatTag = kWaveFormatPcm;
  f.channels = static_cast<uint16_t>(std::min(info->channels, 2));
  f.samplesPerSec = static_cast<uint32_t>(info->rate);
  f.bitsPerSample = static_cast<uint16_t>(s->width * 8);
  f.blockAlign = static_cast<uint16_t>(f.channels * s->width);
  f.avgBytesPerSec = f.blockAlign * f.samplesPerSec;
  c->format = f;
  c->capacity = kPieceBytes;
  c->dataPos = 0;
  c->dataSize = total > 0 ? ClampSize(total * f.blockAlign) : 0;
  c->kind = kSoundConvertVorbis;
  c->dec.reader = s;
  return 0;
}

namespace {

// One converted sample, as the reader's own integer output rounds and clips.
void PutSample(uint8_t* out, int index, float v, int width) {
  if (width == 1) {
    const long x = std::clamp<long>(std::lrint(v * 128.0f), -128, 127);
    out[index] = static_cast<uint8_t>(x + 128);
  } else {
    const int16_t x = static_cast<int16_t>(std::clamp<long>(std::lrint(v * 32768.0f), -32768, 32767));
    std::memcpy(out + index * 2, &x, 2);
  }
}

// One source frame of `link` as `outChannels` (1 or 2) output values: more
// than two channels mixed down to stereo first, stereo to mono as the mean,
// mono copied to both sides.
void MixFrame(const float* frame, const VorbisLink& link, int outChannels, float* out) {
  float l = frame[0], r = link.channels >= 2 ? frame[1] : frame[0];
  if (link.mix.channels > 0) StereoDownmix_Frame(link.mix, frame, &l, &r);
  if (outChannels == 1) {
    out[0] = link.channels == 1 ? l : (l + r) * 0.5f;
  } else {
    out[0] = l;
    out[1] = r;
  }
}

// A decode step of a chain of mixed formats: one piece of the current link,
// turned into the first link's channels and rate.
int DecodeMixedChain(SoundConv* c, VorbisState* s) {
  const int outChannels = c->format.channels;
  const int capacityFrames = c->capacity / c->format.blockAlign;
  // Source frames to ask for so that their output fits the buffer whichever
  // link they come from (a piece never spans two links).
  const int want = std::max(1, static_cast<int>((capacityFrames - 2) * s->smallestStep));
  float** pcm = nullptr;
  int section = 0;
  const long n = ov_read_float(&s->file, &pcm, want, &section);
  // The places of the link before (at the end, of the last link) that
  // waited for a frame after its last one take that last frame.
  int frames = 0;
  const auto lastPlaces = [&] {
    if (s->link < 0 || s->previous.empty()) return;
    const VorbisLink& last = s->links[static_cast<size_t>(s->link)];
    const double beforeStep = static_cast<double>(last.rate) / c->format.samplesPerSec;
    float value[2];
    MixFrame(s->previous.data(), last, outChannels, value);
    for (; s->phase < 0 && frames < capacityFrames; s->phase += beforeStep, ++frames)
      for (int ch = 0; ch < outChannels; ++ch) PutSample(c->buffer, frames * outChannels + ch, value[ch], s->width);
  };
  if (n == 0) {
    lastPlaces();
    s->link = -1;
    c->buffered = frames * c->format.blockAlign;
    return frames > 0 ? 0 : -1;
  }
  if (n < 0 || section < 0 || section >= static_cast<int>(s->links.size())) return -1;
  const VorbisLink& link = s->links[static_cast<size_t>(section)];
  if (link.channels < 1) return -1;
  if (section != s->link) {
    lastPlaces();
    s->link = section;
    s->phase = 0;
    s->previous.assign(static_cast<size_t>(link.channels), 0.0f);
  }
  const double linkStep = static_cast<double>(link.rate) / c->format.samplesPerSec;
  std::vector<float> a(static_cast<size_t>(link.channels)), b(a.size());
  // The output sample at source place t lies between the frames at floor(t)
  // and floor(t) + 1 (-1: the last frame of the piece before); places from
  // n - 1 on wait for the next piece.
  double t = s->phase;
  for (; t < static_cast<double>(n - 1) && frames < capacityFrames; t += linkStep) {
    const long i = static_cast<long>(std::floor(t));
    const float w = static_cast<float>(t - static_cast<double>(i));
    for (int ch = 0; ch < link.channels; ++ch) {
      a[static_cast<size_t>(ch)] = i < 0 ? s->previous[static_cast<size_t>(ch)] : pcm[ch][i];
      b[static_cast<size_t>(ch)] = i + 1 < n ? pcm[ch][i + 1] : pcm[ch][n - 1];
    }
    float va[2], vb[2];
    MixFrame(a.data(), link, outChannels, va);
    MixFrame(b.data(), link, outChannels, vb);
    for (int ch = 0; ch < outChannels; ++ch)
      PutSample(c->buffer, frames * outChannels + ch, va[ch] + (vb[ch] - va[ch]) * w, s->width);
    ++frames;
  }
  s->phase = t - static_cast<double>(n);
  for (int ch = 0; ch < link.channels; ++ch) s->previous[static_cast<size_t>(ch)] = pcm[ch][n - 1];
  c->buffered = frames * c->format.blockAlign;
  return 0;
}

}  // namespace

int VorbisDecode(SoundConv* c) {
  auto* s = static_cast<VorbisState*>(c->dec.reader);
  if (!s) return -1;
  if (!s->links.empty()) {
    // A piece may give no output (a short piece while the rate goes down);
    // every piece read moves on, so this ends at the end of the data.
    for (;;) {
      if (DecodeMixedChain(c, s) != 0) return -1;
      if (c->buffered > 0) return 0;
    }
  }
  int section = 0;
  const long n =
      ov_read(&s->file, reinterpret_cast<char*>(c->buffer), c->capacity, 0, s->width, s->width == 1 ? 0 : 1, &section);
  if (n <= 0) return -1;
  c->buffered = static_cast<int32_t>(n);
  return 0;
}

bool VorbisReadsAnyLength(const SoundConv* c) {
  const auto* s = static_cast<const VorbisState*>(c->dec.reader);
  return s && s->links.empty();
}

void VorbisSeek(SoundConv* c, int64_t sample) {
  auto* s = static_cast<VorbisState*>(c->dec.reader);
  if (s && s->links.empty()) {
    ov_pcm_seek(&s->file, sample);
  } else if (s) {
    // The link that holds the output sample, and the place in it.
    const VorbisLink* in = &s->links.back();
    for (const VorbisLink& l : s->links)
      if (sample < l.outStart + l.outLength) {
        in = &l;
        break;
      }
    const int64_t offset = std::max<int64_t>(sample - in->outStart, 0);
    const int64_t source = in->rate > 0 ? offset * in->rate / c->format.samplesPerSec : 0;
    ov_pcm_seek(&s->file, in->pcmStart + source);
    s->link = -1;
  }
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

namespace {

// An Opus file: read as it is when every link has the output's channels,
// else decoded to floats and each link's channels turned into the output's
// (more than two mixed down to stereo in Vorbis order, which Opus shares).
struct OpusState {
  OggOpusFile* file = nullptr;
  int outChannels = 0;
  bool convert = false;
  int fewestChannels = 0;  // of any link: a read asks for no more frames than fit
  std::vector<float> pcm;
};

}  // namespace

int OpusSetup(SoundConv* c) {
  int error = 0;
  OggOpusFile* f = op_open_callbacks(c, &kOpusCallbacks, nullptr, 0, &error);
  if (!f) return -1;
  const OpusHead* head = op_head(f, -1);
  if (!head || head->channel_count < 1 || head->channel_count > kDownmixMaxChannels) {
    op_free(f);
    return -1;
  }
  auto* s = new (std::nothrow) OpusState;
  if (!s) {
    op_free(f);
    return -1;
  }
  s->file = f;
  // Samples rounded as they are, not dithered: a dither carries a state
  // from one sample to the next, so a read after a seek (a loop's return
  // among them) would give other samples than the same place read through.
  op_set_dither_enabled(f, 0);
  s->outChannels = std::min(head->channel_count, 2);
  s->fewestChannels = head->channel_count;
  for (int li = 0; li < op_link_count(f); ++li) {
    const OpusHead* link = op_head(f, li);
    const int channels = link ? link->channel_count : 0;
    if (channels != s->outChannels) s->convert = true;
    if (channels >= 1) s->fewestChannels = std::min(s->fewestChannels, channels);
  }
  WaveFormat w{};
  w.formatTag = kWaveFormatPcm;
  w.channels = static_cast<uint16_t>(s->outChannels);
  w.samplesPerSec = 48000;
  w.bitsPerSample = 16;
  w.blockAlign = static_cast<uint16_t>(s->outChannels * 2);
  w.avgBytesPerSec = w.blockAlign * 48000u;
  c->format = w;
  c->capacity = kPieceBytes;
  if (s->convert) {
    try {
      s->pcm.resize(static_cast<size_t>(c->capacity / w.blockAlign) * kDownmixMaxChannels);
    } catch (const std::bad_alloc&) {
      op_free(f);
      delete s;
      return -1;
    }
  }
  const int64_t total = op_pcm_total(f, -1);
  c->dataPos = 0;
  c->dataSize = total > 0 ? ClampSize(total * w.blockAlign) : 0;
  c->kind = kSoundConvertOpus;
  c->dec.reader = s;
  return 0;
}

int OpusDecode(SoundConv* c) {
  auto* s = static_cast<OpusState*>(c->dec.reader);
  if (!s) return -1;
  const int align = c->format.blockAlign;
  const int budget = c->capacity / align;
  if (!s->convert) {
    // The budget counts 16-bit values over all channels.
    const int n = op_read(s->file, reinterpret_cast<opus_int16*>(c->buffer), budget, nullptr);
    if (n < 1) return -1;
    c->buffered = n * align;
    return 0;
  }
  // No more frames than the buffer holds, whichever link they come from.
  int li = -1;
  const int n = op_read_float(s->file, s->pcm.data(), budget * s->fewestChannels, &li);
  const OpusHead* head = n >= 1 ? op_head(s->file, li) : nullptr;
  if (!head || head->channel_count < 1 || head->channel_count > kDownmixMaxChannels) return -1;
  const int channels = head->channel_count;
  StereoDownmix mix{};
  if (channels > 2) StereoDownmix_ForVorbis(channels, &mix);
  auto* out = reinterpret_cast<int16_t*>(c->buffer);
  for (int i = 0; i < n; ++i) {
    const float* frame = s->pcm.data() + static_cast<size_t>(i) * channels;
    float l = frame[0], r = channels >= 2 ? frame[1] : frame[0];
    if (mix.channels > 0) StereoDownmix_Frame(mix, frame, &l, &r);
    if (s->outChannels == 1) {
      out[i] = StereoDownmix_ToPcm16(channels == 1 ? l : (l + r) * 0.5f);
    } else {
      out[2 * i] = StereoDownmix_ToPcm16(l);
      out[2 * i + 1] = StereoDownmix_ToPcm16(r);
    }
  }
  c->buffered = n * align;
  return 0;
}

// How far before the place asked for a seek starts decoding. The library
// starts 80 ms before it, which is too little for a steady sound: the
// decoder predicts each band's energy from the packet before, so the level
// after a seek was off by a tenth and took a further 300 ms to settle (a
// seek gave other samples than a decode from the start). Half a second more
// gives the same samples, at the cost of decoding it once per seek.
constexpr int64_t kOpusSeekPreRoll = 24000;

void OpusSeek(SoundConv* c, int64_t sample) {
  auto* s = static_cast<OpusState*>(c->dec.reader);
  if (s) {
    const int64_t from = std::max<int64_t>(0, sample - kOpusSeekPreRoll);
    if (op_pcm_seek(s->file, from) == 0) {
      // The lead-in is decoded and dropped, no more frames a read than are
      // left whichever link they come from.
      float lead[512 * kDownmixMaxChannels];
      for (int64_t left = sample - from; left > 0;) {
        const int frames = static_cast<int>(std::min<int64_t>(left, 512));
        const int n = op_read_float(s->file, lead, frames * s->fewestChannels, nullptr);
        if (n < 1) break;
        left -= n;
      }
    } else {
      op_pcm_seek(s->file, sample);
    }
  }
  c->buffered = 0;
  c->readOffset = 0;
  c->outputPos = sample * c->format.blockAlign;
}

void OpusRelease(SoundConv* c) {
  auto* s = static_cast<OpusState*>(c->dec.reader);
  if (s) {
    op_free(s->file);
    delete s;
  }
  c->dec.reader = nullptr;
}

}  // namespace sound_detail
}  // namespace DaDor
