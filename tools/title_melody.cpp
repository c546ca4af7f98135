// title_melody: synthesises the sample game's title melody (a short tune of
// our own in soft bell tones over a quiet low drone, eight seconds, made to
// loop) and writes it as Ogg Vorbis with libvorbisenc.
//
//   title_melody <output.ogg>
//
// The output is the same on every run (fixed stream serial, no randomness).
#include <ogg/ogg.h>
#include <vorbis/vorbisenc.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace {

constexpr int kRate = 22050;
constexpr double kBeat = 0.5;  // seconds (120 beats a minute)
constexpr double kPi = 3.14159265358979323846;

struct Note {
  int semitone;  // from A4 (440 Hz); 99 = rest
  double beats;
};

// Sixteen beats in C major, ending on the tonic so the loop closes.
constexpr Note kTune[] = {{-9, 1},    {-5, 1},   {-2, 1},   {-5, 1}, {-9, 0.5}, {-7, 0.5}, {-9, 0.5},
                          {-12, 0.5}, {-10, 2},  {-9, 1},   {-5, 1}, {3, 1},    {0, 0.5},  {-2, 0.5},
                          {-5, 1},    {-2, 0.5}, {-5, 0.5}, {-9, 1}, {-12, 2.0}};
// The drone's roots, one a bar of four beats.
constexpr int kRoots[] = {-21, -16, -19, -21};

double Frequency(int semitone) { return 440.0 * std::pow(2.0, semitone / 12.0); }

// A bell-like tone: a sine with a soft octave, a quick attack and a long
// decay.
double Bell(double f, double t, double length) {
  if (t < 0 || t > length + 0.4) return 0.0;
  const double attack = std::min(1.0, t / 0.01);
  const double decay = std::exp(-3.0 * t);
  const double release = t > length ? std::max(0.0, 1.0 - (t - length) / 0.4) : 1.0;
  return attack * decay * release * (std::sin(2 * kPi * f * t) + 0.3 * std::sin(4 * kPi * f * t));
}

std::vector<float> Synthesise() {
  double total = 0;
  for (const Note& n : kTune) total += n.beats;
  const int frames = static_cast<int>(total * kBeat * kRate);
  std::vector<float> out(static_cast<size_t>(frames), 0.0f);
  double start = 0;
  for (const Note& n : kTune) {
    const double length = n.beats * kBeat;
    if (n.semitone != 99) {
      const double f = Frequency(n.semitone);
      const int first = static_cast<int>(start * kRate);
      const int last = std::min(frames, static_cast<int>((start + length + 0.4) * kRate));
      for (int i = first; i < last; ++i)
        out[static_cast<size_t>(i)] += static_cast<float>(0.35 * Bell(f, (i - first) / double(kRate), length));
    }
    start += length;
  }
  // The drone fades in and out within each bar so that the loop joins.
  const int bar = static_cast<int>(4 * kBeat * kRate);
  for (int i = 0; i < frames; ++i) {
    const int b = (i / bar) % 4;
    const double t = (i % bar) / double(bar);
    const double f = Frequency(kRoots[b]);
    out[static_cast<size_t>(i)] += static_cast<float>(0.08 * std::sin(kPi * t) * std::sin(2 * kPi * f * i / kRate));
  }
  for (float& s : out) s = std::clamp(s, -0.98f, 0.98f);
  return out;
}

bool WritePages(std::FILE* file, ogg_stream_state& os, bool flush) {
  ogg_page page;
  while (flush ? ogg_stream_flush(&os, &page) : ogg_stream_pageout(&os, &page)) {
    if (std::fwrite(page.header, 1, static_cast<size_t>(page.header_len), file) !=
            static_cast<size_t>(page.header_len) ||
        std::fwrite(page.body, 1, static_cast<size_t>(page.body_len), file) != static_cast<size_t>(page.body_len))
      return false;
  }
  return true;
}

bool Encode(const std::vector<float>& samples, std::FILE* file) {
  vorbis_info vi;
  vorbis_info_init(&vi);
  if (vorbis_encode_init_vbr(&vi, 1, kRate, 0.3f) != 0) return false;
  vorbis_comment vc;
  vorbis_comment_init(&vc);
  vorbis_comment_add_tag(&vc, "TITLE", "zorbe title melody");
  vorbis_dsp_state vd;
  vorbis_block vb;
  vorbis_analysis_init(&vd, &vi);
  vorbis_block_init(&vd, &vb);
  ogg_stream_state os;
  ogg_stream_init(&os, 20261212);
  ogg_packet header, comments, codebooks;
  vorbis_analysis_headerout(&vd, &vc, &header, &comments, &codebooks);
  ogg_stream_packetin(&os, &header);
  ogg_stream_packetin(&os, &comments);
  ogg_stream_packetin(&os, &codebooks);
  bool ok = WritePages(file, os, true);
  size_t done = 0;
  bool ended = false;
  while (ok && !ended) {
    const size_t n = std::min<size_t>(1024, samples.size() - done);
    if (n > 0) {
      float** buffer = vorbis_analysis_buffer(&vd, static_cast<int>(n));
      std::copy(samples.begin() + static_cast<long>(done), samples.begin() + static_cast<long>(done + n), buffer[0]);
      vorbis_analysis_wrote(&vd, static_cast<int>(n));
      done += n;
    } else {
      vorbis_analysis_wrote(&vd, 0);
      ended = true;
    }
    while (ok && vorbis_analysis_blockout(&vd, &vb) == 1) {
      vorbis_analysis(&vb, nullptr);
      vorbis_bitrate_addblock(&vb);
      ogg_packet packet;
      while (ok && vorbis_bitrate_flushpacket(&vd, &packet)) {
        ogg_stream_packetin(&os, &packet);
        ok = WritePages(file, os, false);
      }
    }
  }
  if (ok) ok = WritePages(file, os, true);
  ogg_stream_clear(&os);
  vorbis_block_clear(&vb);
  vorbis_dsp_clear(&vd);
  vorbis_comment_clear(&vc);
  vorbis_info_clear(&vi);
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: title_melody <output.ogg>\n");
    return 2;
  }
  std::FILE* file = std::fopen(argv[1], "wb");
  if (!file) {
    std::fprintf(stderr, "title_melody: cannot write %s\n", argv[1]);
    return 1;
  }
  const bool ok = Encode(Synthesise(), file);
  if (std::fclose(file) != 0 || !ok) {
    std::fprintf(stderr, "title_melody: writing %s failed\n", argv[1]);
    return 1;
  }
  return 0;
}
