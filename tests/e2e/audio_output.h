// What the program's audio device got: SDL's disk driver writes every
// buffer it plays to a file (signed 16-bit stereo at the device's rate, no
// header). A test that keeps every other category silent finds each of its
// interface sounds in that file by matching the sound's samples, as the
// mixer plays them, against the output, and tells how much of each was
// heard.
#pragma once
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

namespace e2e {

// The device's rate (the mixer's output: 44.1 kHz stereo).
constexpr int kOutputRate = 44100;

// Frames (stereo sample pairs) written to the disk driver's file so far.
inline int64_t OutputFrames(const std::filesystem::path& file) {
  std::error_code ec;
  const auto size = std::filesystem::file_size(file, ec);
  return ec ? 0 : static_cast<int64_t>(size / 4);
}

// The left channel of the disk driver's file.
inline std::vector<int32_t> ReadOutputLeft(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<int32_t> left(bytes.size() / 4);
  for (size_t i = 0; i < left.size(); ++i) {
    int16_t s;
    std::memcpy(&s, bytes.data() + 4 * i, 2);
    left[i] = s;
  }
  return left;
}

// A sound as the output carries it: a 16-bit mono WAV file at half the
// device's rate, each sample followed by the mean of it and the next (the
// mixer's linear steps; the last sample is held). Empty when the file is
// not such a WAV.
struct SoundPrint {
  std::string name;
  std::vector<int32_t> samples;
  int lead = 0;  // samples before the first one the onset search sees
};

inline SoundPrint ReadSoundPrint(const std::filesystem::path& wav, const std::string& name) {
  SoundPrint p;
  p.name = name;
  std::ifstream in(wav, std::ios::binary);
  const std::vector<uint8_t> d((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  auto u32 = [&d](size_t at) {
    return uint32_t{d[at]} | uint32_t{d[at + 1]} << 8 | uint32_t{d[at + 2]} << 16 | uint32_t{d[at + 3]} << 24;
  };
  auto u16 = [&d](size_t at) { return static_cast<uint16_t>(d[at] | d[at + 1] << 8); };
  if (d.size() < 12 || std::memcmp(d.data(), "RIFF", 4) != 0 || std::memcmp(d.data() + 8, "WAVE", 4) != 0) return p;
  int channels = 0, rate = 0, bits = 0;
  size_t at = 12;
  while (at + 8 <= d.size()) {
    const uint32_t size = u32(at + 4);
    if (std::memcmp(d.data() + at, "fmt ", 4) == 0 && at + 24 <= d.size()) {
      channels = u16(at + 10);
      rate = static_cast<int>(u32(at + 12));
      bits = u16(at + 22);
    } else if (std::memcmp(d.data() + at, "data", 4) == 0) {
      if (channels != 1 || bits != 16 || rate * 2 != kOutputRate) return p;
      const size_t n = std::min<size_t>(size, d.size() - at - 8) / 2;
      std::vector<int32_t> s(n);
      for (size_t i = 0; i < n; ++i) s[i] = static_cast<int16_t>(u16(at + 8 + 2 * i));
      for (size_t i = 0; i < n; ++i) {
        const int32_t next = i + 1 < n ? s[i + 1] : s[i];
        p.samples.push_back(s[i]);
        p.samples.push_back(s[i] + (((next - s[i]) * 16384) >> 15));
      }
      break;
    }
    at += 8 + size + (size & 1);
  }
  return p;
}

// One sound found in the output: where it starts (output frame), how many
// frames of it were heard, its whole length, and the level it was heard at
// (1 for the file's own; 0 for a stretch that is no sound of the prints).
struct HeardSound {
  std::string name;
  int64_t start = 0;
  int64_t heard = 0;
  int64_t length = 0;
  double level = 0;
  bool Whole() const { return heard >= length && level > 0.8 && level < 1.25; }
  double Seconds() const { return static_cast<double>(heard) / kOutputRate; }
};

inline std::ostream& operator<<(std::ostream& os, const HeardSound& h) {
  return os << h.name << " at " << static_cast<double>(h.start) / kOutputRate << " s: " << h.Seconds() << " of "
            << static_cast<double>(h.length) / kOutputRate << " s heard, level " << h.level;
}

// Every sound of `prints` in `output` (which holds nothing else: silence is
// zero), in the order they start. The mixer plays a sound at full volume
// sample for sample as its print, so a sound is found where the output
// follows its print exactly (within the rounding of the mix). Sounds may
// overlap, also starting together: each one found is taken out of the
// output before the next is looked for. Where the output stops following a
// sound, either the sound stopped there or another one started over it:
// whichever leaves an output that a print (or silence) follows longer from
// there on is taken. A stretch of sound that follows no print is reported
// with the name "?".
inline std::vector<HeardSound> FindSounds(std::vector<int32_t> output, std::vector<SoundPrint> prints) {
  constexpr int32_t kQuiet = 48;   // above the mixer's rounding
  constexpr int64_t kMinRun = 32;  // frames a print must follow to be taken
  constexpr int kTogether = 96;    // frames apart that two sounds may start
  for (SoundPrint& p : prints) {
    p.lead = 0;
    while (p.lead < static_cast<int>(p.samples.size()) && std::abs(p.samples[static_cast<size_t>(p.lead)]) <= kQuiet)
      ++p.lead;
  }
  const int64_t n = static_cast<int64_t>(output.size());
  const auto at = [](const std::vector<int32_t>& v, int64_t k) {
    return k >= 0 && k < static_cast<int64_t>(v.size()) ? v[static_cast<size_t>(k)] : 0;
  };
  // Frames from `onset` on that `x`, less `other` started at `otherStart`
  // when given, follows print `p` started at `start`.
  const auto run = [&](const std::vector<int32_t>& x, int64_t onset, const SoundPrint& p, int64_t start,
                       const SoundPrint* other, int64_t otherStart) {
    const int64_t len = static_cast<int64_t>(p.samples.size());
    int64_t k = onset;
    for (; k < n && k - start < len; ++k) {
      int32_t rest = x[static_cast<size_t>(k)] - p.samples[static_cast<size_t>(k - start)];
      if (other) rest -= at(other->samples, k - otherStart);
      if (std::abs(rest) > kQuiet * (other ? 2 : 1)) break;
    }
    return k - onset;
  };
  // The print that `x` follows longest from its onset `onset`.
  const auto bestRun = [&](const std::vector<int32_t>& x, int64_t onset, const SoundPrint** which) {
    int64_t best = 0;
    *which = nullptr;
    for (const SoundPrint& p : prints) {
      const int64_t r = run(x, onset, p, onset - p.lead, nullptr, 0);
      if (r > best) best = r, *which = &p;
    }
    return best;
  };
  // How long what is left from `from` on is followed: by silence over the
  // next 10 ms, else by the best print at the first loud frame.
  const auto explained = [&](const std::vector<int32_t>& x, int64_t from) {
    for (int64_t k = from; k < std::min(n, from + kOutputRate / 100); ++k) {
      if (std::abs(x[static_cast<size_t>(k)]) <= kQuiet) continue;
      const SoundPrint* which = nullptr;
      return bestRun(x, k, &which);
    }
    return static_cast<int64_t>(kOutputRate / 100);
  };
  std::vector<HeardSound> found;
  int64_t i = 0, lastMatch = -1;
  int matchesHere = 0;
  while (true) {
    while (i < n && std::abs(output[static_cast<size_t>(i)]) <= kQuiet) ++i;
    if (i >= n) break;
    // Sounds that start together are found one by one; more matches at one
    // onset are leftovers of those found, and passed.
    if (i == lastMatch && ++matchesHere > 3) {
      ++i;
      continue;
    }
    if (i != lastMatch) matchesHere = 0;
    const SoundPrint* best = nullptr;
    const SoundPrint* with = nullptr;  // a sound that started together with it
    int64_t withStart = 0;
    if (bestRun(output, i, &best) < kMinRun) {
      // Two sounds that started within a few frames of each other.
      best = nullptr;
      int64_t longest = kMinRun - 1;
      for (const SoundPrint& p : prints)
        for (const SoundPrint& q : prints)
          for (int d = 0; d < kTogether; ++d) {
            const int64_t r = run(output, i, p, i - p.lead, &q, i - q.lead + d);
            if (r > longest) longest = r, best = &p, with = &q, withStart = i - q.lead + d;
          }
    }
    if (!best) {
      // Something else: reported, and passed over up to the next silence.
      HeardSound h{"?", i, 0, 0, 0};
      while (i < n && std::abs(output[static_cast<size_t>(i)]) > kQuiet) ++i, ++h.heard;
      found.push_back(h);
      continue;
    }
    const int64_t start = i - best->lead;
    const int64_t len = static_cast<int64_t>(best->samples.size());
    // The first frame where the output, less the sound that started with
    // this one, leaves this one.
    int64_t leaves = best->lead + run(output, i, *best, start, with, withStart);
    int64_t heard = len;
    if (leaves < len) {
      std::vector<int32_t> stopped = output, goesOn = output;
      if (with)
        for (int64_t k = 0; k < static_cast<int64_t>(with->samples.size()) && withStart + k < n; ++k) {
          stopped[static_cast<size_t>(withStart + k)] -= with->samples[static_cast<size_t>(k)];
          goesOn[static_cast<size_t>(withStart + k)] -= with->samples[static_cast<size_t>(k)];
        }
      for (int64_t k = 0; k < len && start + k < n; ++k) {
        if (k < leaves) stopped[static_cast<size_t>(start + k)] -= best->samples[static_cast<size_t>(k)];
        goesOn[static_cast<size_t>(start + k)] -= best->samples[static_cast<size_t>(k)];
      }
      if (explained(stopped, start + leaves) > explained(goesOn, start + leaves)) heard = leaves;
    }
    for (int64_t k = 0; k < heard && start + k < n; ++k)
      output[static_cast<size_t>(start + k)] -= best->samples[static_cast<size_t>(k)];
    found.push_back({best->name, start, heard, len, 1.0});
    lastMatch = i;
  }
  std::sort(found.begin(), found.end(), [](const HeardSound& a, const HeardSound& b) { return a.start < b.start; });
  return found;
}

}  // namespace e2e
