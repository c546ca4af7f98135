// title_melody: synthesises the sample game's music and loops and writes
// them as Ogg Vorbis with libvorbisenc:
//
//   title_melody <output.ogg>           the title melody (a short tune of our
//                                       own in soft bell tones over a quiet
//                                       low drone, eight seconds, made to loop)
//   title_melody --park <output.ogg>    the second scene's theme: a one-bar
//                                       lead-in, then a body that loops, its
//                                       loop points in the LOOPSTART and
//                                       LOOPLENGTH comments
//   title_melody --wind <output.ogg>    a soft wind, four seconds that join
//                                       end to start (a background loop)
//   title_melody --jingle <output.ogg>  the medal banner's fanfare: a rising
//                                       arpeggio and a held chord, about two
//                                       and a half seconds, played once
//
// The output is the same on every run (fixed stream serial, no randomness).
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <iterator>
#include <string>
#include <vector>

#include "tools/encode/vorbis_encoder.h"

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

// The park theme: one bar of lead-in, then sixteen beats in F major that
// loop (the body ends on the tonic).
constexpr Note kParkIntro[] = {{-4, 1}, {0, 1}, {3, 1}, {99, 1}};
constexpr Note kParkBody[] = {{-4, 1}, {0, 0.5}, {3, 0.5}, {5, 1}, {3, 1},   {0, 1},   {-2, 0.5}, {0, 0.5}, {-4, 2},
                              {-2, 1}, {0, 1},   {3, 1},   {7, 1}, {5, 0.5}, {3, 0.5}, {0, 1},    {-4, 2}};
constexpr int kParkRoots[] = {-16, -23, -21, -16};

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

double Beats(const Note* tune, size_t count) {
  double total = 0;
  for (size_t k = 0; k < count; ++k) total += tune[k].beats;
  return total;
}

// Bell notes of `tune` from `at` seconds into `out` (the tails of the last
// notes wrap to the start when `wrap`, so that a loop joins).
void AddTune(std::vector<float>& out, const Note* tune, size_t count, double at, bool wrap) {
  const int frames = static_cast<int>(out.size());
  double start = at;
  for (size_t k = 0; k < count; ++k) {
    const Note& n = tune[k];
    const double length = n.beats * kBeat;
    if (n.semitone != 99) {
      const double f = Frequency(n.semitone);
      const int first = static_cast<int>(start * kRate);
      const int last = static_cast<int>((start + length + 0.4) * kRate);
      for (int i = first; i < last; ++i) {
        if (i >= frames && !wrap) break;
        out[static_cast<size_t>(i % frames)] += static_cast<float>(0.35 * Bell(f, (i - first) / double(kRate), length));
      }
    }
    start += length;
  }
}

// The drone fades in and out within each bar so that the loop joins.
void AddDrone(std::vector<float>& out, const int* roots, int from) {
  const int bar = static_cast<int>(4 * kBeat * kRate);
  for (int i = from; i < static_cast<int>(out.size()); ++i) {
    const int b = ((i - from) / bar) % 4;
    const double t = ((i - from) % bar) / double(bar);
    const double f = Frequency(roots[b]);
    out[static_cast<size_t>(i)] += static_cast<float>(0.08 * std::sin(kPi * t) * std::sin(2 * kPi * f * i / kRate));
  }
}

std::vector<float> Synthesise() {
  std::vector<float> out(static_cast<size_t>(Beats(kTune, std::size(kTune)) * kBeat * kRate), 0.0f);
  AddTune(out, kTune, std::size(kTune), 0, false);
  AddDrone(out, kRoots, 0);
  for (float& s : out) s = std::clamp(s, -0.98f, 0.98f);
  return out;
}

// The park theme and its loop (first sample of the body, body length).
std::vector<float> SynthesisePark(long& loopStart, long& loopLength) {
  const int intro = static_cast<int>(Beats(kParkIntro, std::size(kParkIntro)) * kBeat * kRate);
  const int body = static_cast<int>(Beats(kParkBody, std::size(kParkBody)) * kBeat * kRate);
  std::vector<float> out(static_cast<size_t>(intro), 0.0f);
  AddTune(out, kParkIntro, std::size(kParkIntro), 0, false);
  std::vector<float> loop(static_cast<size_t>(body), 0.0f);
  AddTune(loop, kParkBody, std::size(kParkBody), 0, true);
  AddDrone(loop, kParkRoots, 0);
  out.insert(out.end(), loop.begin(), loop.end());
  for (float& s : out) s = std::clamp(s, -0.98f, 0.98f);
  loopStart = intro;
  loopLength = body;
  return out;
}

// Four seconds of soft wind: noise from a fixed generator through two
// one-pole low passes, swelling slowly; the last half second is mixed into
// the first so that the loop has no seam.
std::vector<float> SynthesiseWind() {
  const int frames = 4 * kRate, overlap = kRate / 2;
  std::vector<float> raw(static_cast<size_t>(frames + overlap));
  uint32_t state = 0x2545F491u;
  double a = 0, b = 0;
  for (size_t i = 0; i < raw.size(); ++i) {
    state = state * 1664525u + 1013904223u;
    const double white = (state >> 8) / double(1u << 24) * 2.0 - 1.0;
    a += 0.04 * (white - a);
    b += 0.04 * (a - b);
    const double swell = 0.6 + 0.4 * std::sin(2 * kPi * static_cast<double>(i) / frames);
    raw[i] = static_cast<float>(2.2 * b * swell);
  }
  std::vector<float> out(raw.begin(), raw.begin() + frames);
  for (int i = 0; i < overlap; ++i) {
    const double w = static_cast<double>(i) / overlap;
    out[static_cast<size_t>(i)] =
        static_cast<float>(w * raw[static_cast<size_t>(i)] + (1 - w) * raw[static_cast<size_t>(frames + i)]);
  }
  for (float& s : out) s = std::clamp(s, -0.98f, 0.98f);
  return out;
}

// The medal banner's jingle: C E G rising in bells, then the C major chord
// an octave up, held and let ring.
std::vector<float> SynthesiseJingle() {
  constexpr double kStep = 0.12;
  std::vector<float> out(static_cast<size_t>(2.6 * kRate), 0.0f);
  const auto add = [&out](int semitone, double start, double length, double level) {
    const double f = Frequency(semitone);
    for (size_t i = static_cast<size_t>(start * kRate); i < out.size(); ++i)
      out[i] += static_cast<float>(level * Bell(f, static_cast<double>(i) / kRate - start, length));
  };
  const int rising[] = {-9, -5, -2, 3};
  for (int k = 0; k < 4; ++k) add(rising[k], k * kStep, kStep, 0.3);
  for (const int s : {3, 7, 10, 15}) add(s, 4 * kStep, 1.6, 0.2);
  for (float& s : out) s = std::clamp(s, -0.98f, 0.98f);
  return out;
}

bool Encode(const std::vector<float>& samples, std::FILE* file, const char* title, long loopStart = -1,
            long loopLength = -1) {
  encode::VorbisSettings settings;
  settings.rate = kRate;
  settings.serial = 20261212;
  settings.comments.push_back(std::string("TITLE=") + title);
  if (loopStart >= 0) {
    settings.comments.push_back("LOOPSTART=" + std::to_string(loopStart));
    settings.comments.push_back("LOOPLENGTH=" + std::to_string(loopLength));
  }
  const std::vector<uint8_t> out =
      encode::EncodeVorbis(settings, static_cast<long>(samples.size()),
                           [&samples](long frame, int) { return samples[static_cast<size_t>(frame)]; });
  return !out.empty() && std::fwrite(out.data(), 1, out.size(), file) == out.size();
}

}  // namespace

int main(int argc, char** argv) {
  const std::string kind = argc == 3 ? argv[1] : "";
  if (!(argc == 2 || (argc == 3 && (kind == "--park" || kind == "--wind" || kind == "--jingle")))) {
    std::fprintf(stderr, "usage: title_melody [--park|--wind|--jingle] <output.ogg>\n");
    return 2;
  }
  const char* path = argv[argc - 1];
  std::FILE* file = std::fopen(path, "wb");
  if (!file) {
    std::fprintf(stderr, "title_melody: cannot write %s\n", path);
    return 1;
  }
  bool ok;
  if (kind == "--park") {
    long loopStart = 0, loopLength = 0;
    const std::vector<float> samples = SynthesisePark(loopStart, loopLength);
    ok = Encode(samples, file, "zorbe park theme", loopStart, loopLength);
  } else if (kind == "--wind") {
    ok = Encode(SynthesiseWind(), file, "zorbe wind");
  } else if (kind == "--jingle") {
    ok = Encode(SynthesiseJingle(), file, "zorbe medal jingle");
  } else {
    ok = Encode(Synthesise(), file, "zorbe title melody");
  }
  if (std::fclose(file) != 0 || !ok) {
    std::fprintf(stderr, "title_melody: writing %s failed\n", path);
    return 1;
  }
  return 0;
}
