// The sample's interface sounds, synthesised here and written under the data
// folder by scene_pictures as RIFF WAVE files (16-bit PCM, mono, 22,050 Hz):
// the settings screen's opening and closing swish (Parts/config/), the money
// panel's coin (Parts/money/up.wav), the status bar's pop
// (Parts/lifebar/po.wav), the schedule screen's pointer, click, slot and
// take-back sounds (Parts/schedule/) and the shop's (Parts/item/ for its
// opening, closing, cards and sold-out knock, system/item/ for its page and
// back buttons), and the system sounds of the windows, menus, choices,
// questions and save screens (se/system/). Short tones and noise bursts; the same bytes on every run
// (the noise comes from a fixed linear congruential sequence). All ours.
#pragma once
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace tools {

inline constexpr int kWaveRate = 22050;

// Writes `seconds` of `wave` (time in seconds -> -1..1) as a 16-bit mono PCM
// WAVE file, making its folder.
inline bool WriteWave(const std::filesystem::path& path, double seconds, const std::function<double(double)>& wave) {
  const uint32_t frames = static_cast<uint32_t>(seconds * kWaveRate);
  std::vector<uint8_t> out;
  out.reserve(44 + static_cast<size_t>(frames) * 2);
  const auto u32 = [&out](uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
  };
  const auto u16 = [&out](uint32_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
  };
  // Byte by byte: g++ 12 at -O2 took a four-byte range insert into the
  // first, four-byte allocation for an overflow (-Wstringop-overflow).
  const auto tag = [&out](const char* t) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(t[i]));
  };
  tag("RIFF");
  u32(36 + frames * 2);
  tag("WAVE");
  tag("fmt ");
  u32(16);
  u16(1);  // PCM
  u16(1);  // mono
  u32(kWaveRate);
  u32(kWaveRate * 2);
  u16(2);
  u16(16);
  tag("data");
  u32(frames * 2);
  for (uint32_t i = 0; i < frames; ++i) {
    const double v = std::clamp(wave(static_cast<double>(i) / kWaveRate), -1.0, 1.0);
    u16(static_cast<uint16_t>(static_cast<int16_t>(std::lround(v * 32767.0))));
  }
  std::error_code ec;
  std::filesystem::create_directories(path.parent_path(), ec);
  std::ofstream f(path, std::ios::binary);
  f.write(reinterpret_cast<const char*>(out.data()), static_cast<std::streamsize>(out.size()));
  if (!f) {
    std::fprintf(stderr, "scene_pictures: cannot write %s\n", path.string().c_str());
    return false;
  }
  return true;
}

namespace interface_sounds {

constexpr double kPi = 3.14159265358979323846;

// A tone of f Hz that starts at `start`, rises in 4 ms and decays at `decay`
// a second, cut softly at `end`.
inline double Tone(double t, double f, double start, double decay, double end) {
  if (t < start || t > end) return 0.0;
  const double u = t - start;
  const double edge = std::min({1.0, u / 0.004, (end - t) / 0.01});
  return edge * std::exp(-decay * u) * std::sin(2 * kPi * f * u);
}

// Noise from a fixed sequence, one value a sample (time -> -1..1).
inline double Noise(double t) {
  uint32_t x = static_cast<uint32_t>(t * kWaveRate) * 1103515245u + 12345u;
  x ^= x >> 13;
  x *= 2654435761u;
  return static_cast<double>(x >> 8) / static_cast<double>(1u << 23) - 1.0;
}

// A frequency glide from f0 to f1 over `length` seconds (the phase follows
// the changing frequency).
inline double Glide(double t, double f0, double f1, double length) {
  const double k = (f1 - f0) / length;
  return std::sin(2 * kPi * (f0 * t + 0.5 * k * t * t));
}

}  // namespace interface_sounds

inline bool WriteInterfaceSounds(const std::filesystem::path& data) {
  using namespace interface_sounds;
  bool ok = true;
  // Settings screen: a soft rising swish when it opens, a falling one when
  // it closes.
  ok &= WriteWave(data / "Parts/config/open.wav", 0.25, [](double t) {
    return 0.25 * std::sin(kPi * t / 0.25) * (0.6 * Glide(t, 500, 1100, 0.25) + 0.4 * Noise(t));
  });
  ok &= WriteWave(data / "Parts/config/close.wav", 0.25, [](double t) {
    return 0.25 * std::sin(kPi * t / 0.25) * (0.6 * Glide(t, 1100, 500, 0.25) + 0.4 * Noise(t));
  });
  // Money: a two-note coin (B5 then E6).
  ok &= WriteWave(data / "Parts/money/up.wav", 0.4,
                  [](double t) { return 0.35 * (Tone(t, 987.8, 0.0, 18, 0.08) + Tone(t, 1318.5, 0.07, 7, 0.4)); });
  // Status bar: a short upward pop.
  ok &= WriteWave(data / "Parts/lifebar/po.wav", 0.12, [](double t) {
    return 0.4 * std::exp(-25 * t) * Glide(t, 400, 900, 0.12) * std::min(1.0, (0.12 - t) / 0.01);
  });
  // Schedule: a tick under the pointer (a lower one on the commands), a
  // click for the groups, a bright one for a filled slot, a chord for OK, a
  // falling pair for Clear and a low knock for a slot taken back.
  ok &= WriteWave(data / "Parts/schedule/over.wav", 0.06, [](double t) { return 0.25 * Tone(t, 1760, 0, 60, 0.06); });
  ok &= WriteWave(data / "Parts/schedule/over2.wav", 0.06, [](double t) { return 0.25 * Tone(t, 1320, 0, 60, 0.06); });
  ok &= WriteWave(data / "Parts/schedule/click.wav", 0.1,
                  [](double t) { return 0.35 * Tone(t, 880, 0, 35, 0.1) + 0.1 * std::exp(-200 * t) * Noise(t); });
  ok &= WriteWave(data / "Parts/schedule/click3.wav", 0.18,
                  [](double t) { return 0.3 * (Tone(t, 1046.5, 0, 20, 0.18) + 0.5 * Tone(t, 2093, 0, 30, 0.18)); });
  ok &= WriteWave(data / "Parts/schedule/click4.wav", 0.45, [](double t) {
    return 0.2 * (Tone(t, 523.3, 0, 6, 0.45) + Tone(t, 659.3, 0.05, 6, 0.45) + Tone(t, 784.0, 0.1, 6, 0.45));
  });
  ok &= WriteWave(data / "Parts/schedule/click5.wav", 0.25,
                  [](double t) { return 0.3 * (Tone(t, 784.0, 0, 15, 0.12) + Tone(t, 523.3, 0.1, 12, 0.25)); });
  ok &= WriteWave(data / "Parts/schedule/cancel2.wav", 0.15,
                  [](double t) { return 0.4 * Tone(t, 220, 0, 25, 0.15) + 0.15 * std::exp(-60 * t) * Noise(t); });
  // Shop: a rising and a falling pair for opening and closing, a tick and a
  // click for the cards and buttons, a dull buzz for a sold-out card.
  ok &= WriteWave(data / "Parts/item/open.wav", 0.3,
                  [](double t) { return 0.3 * (Tone(t, 659.3, 0, 12, 0.3) + Tone(t, 987.8, 0.08, 10, 0.3)); });
  ok &= WriteWave(data / "Parts/item/close.wav", 0.3,
                  [](double t) { return 0.3 * (Tone(t, 987.8, 0, 12, 0.3) + Tone(t, 659.3, 0.08, 10, 0.3)); });
  ok &= WriteWave(data / "Parts/item/soldout.wav", 0.25, [](double t) {
    const double square = std::sin(2 * kPi * 150 * t) > 0 ? 1.0 : -1.0;
    return 0.2 * square * std::exp(-8 * t) * std::min(1.0, (0.25 - t) / 0.02);
  });
  for (const char* folder : {"Parts/item", "system/item"}) {
    const std::filesystem::path base = data / folder;
    ok &= WriteWave(base / "over.wav", 0.06, [](double t) { return 0.25 * Tone(t, 1567.98, 0, 60, 0.06); });
    ok &= WriteWave(base / "click.wav", 0.1,
                    [](double t) { return 0.35 * Tone(t, 1174.7, 0, 35, 0.1) + 0.1 * std::exp(-200 * t) * Noise(t); });
  }
  // The system sounds of the windows, menus, choices, questions and
  // screens (se/system/): a tick under the pointer, a click, a low pair for
  // cancel, a soft rise and fall for a window or question opening and
  // closing, a bright chime for an answer that does something (a quick
  // save, a save on a card) and a dull knock for a deletion.
  const std::filesystem::path system = data / "se/system";
  ok &= WriteWave(system / "over.wav", 0.05, [](double t) { return 0.2 * Tone(t, 2093, 0, 70, 0.05); });
  ok &= WriteWave(system / "click.wav", 0.09,
                  [](double t) { return 0.3 * Tone(t, 1318.5, 0, 40, 0.09) + 0.08 * std::exp(-220 * t) * Noise(t); });
  ok &= WriteWave(system / "cancel.wav", 0.16,
                  [](double t) { return 0.3 * (Tone(t, 659.3, 0, 25, 0.08) + Tone(t, 493.9, 0.06, 20, 0.16)); });
  ok &= WriteWave(system / "open.wav", 0.18, [](double t) {
    return 0.18 * std::sin(kPi * t / 0.18) * (0.7 * Glide(t, 600, 1000, 0.18) + 0.3 * Noise(t));
  });
  ok &= WriteWave(system / "close.wav", 0.18, [](double t) {
    return 0.18 * std::sin(kPi * t / 0.18) * (0.7 * Glide(t, 1000, 600, 0.18) + 0.3 * Noise(t));
  });
  ok &= WriteWave(system / "confirm.wav", 0.35,
                  [](double t) { return 0.3 * (Tone(t, 1046.5, 0, 14, 0.2) + Tone(t, 1568.0, 0.08, 9, 0.35)); });
  ok &= WriteWave(system / "delete.wav", 0.2,
                  [](double t) { return 0.35 * Tone(t, 180, 0, 25, 0.2) + 0.2 * std::exp(-50 * t) * Noise(t); });
  return ok;
}

}  // namespace tools
