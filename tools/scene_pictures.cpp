// scene_pictures: draws the sample game's first-scene material and writes
// it under a data folder:
//
//   scene_pictures <data folder>
//
// system/window/message_window.png (1200 x 190, a dark blue translucent
// panel with a light frame), system/window/name_plate.png (260 x 44),
// system/window/prompt.png (24 x 24, a white arrow), system/select/bar.png
// and bar_on.png (560 x 56, the choice bars), system/rule/diagonal.png
// (1280 x 720, a grey ramp from the top-left corner: the dark part goes
// first in a rule wipe), system/cursor/star.png (32 x 32), bg/park.png and
// bg/evening.png (1280 x 720 landscapes), chara/aoi.png and chara/ren.png
// (320 x 560 figures), voice/aoi_001.ogg (a 1.2 s sung tone, Ogg Vorbis), and
// the life-sim day's material under Parts/ (tools/lifesim_pictures.h), the
// second scene's se/chime.ogg, and the title screen, its buttons and the
// ending picture (tools/title_pictures.h).
// All of them are ours.
#include <ogg/ogg.h>
#include <vorbis/vorbisenc.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "tools/lifesim_pictures.h"
#include "tools/picture_writer.h"
#include "tools/title_pictures.h"

namespace {

using tools::Rgba;

bool Write(const std::filesystem::path& path, int w, int h, const std::function<Rgba(int, int)>& dot) {
  return tools::WritePng("scene_pictures", path, w, h, dot);
}

int Mix(int a, int b, double t) { return static_cast<int>(a + (b - a) * std::clamp(t, 0.0, 1.0)); }

Rgba Landscape(int x, int y, Rgba skyTop, Rgba skyLow, Rgba ground, double sunX, double sunY, Rgba sun) {
  const int horizon = 470 + static_cast<int>(18 * std::sin(x / 140.0));
  if (y >= horizon) {
    const double t = (y - horizon) / 250.0;
    return {Mix(ground.r, ground.r / 2, t), Mix(ground.g, ground.g / 2, t), Mix(ground.b, ground.b / 2, t), 255};
  }
  if (std::hypot(x - sunX, y - sunY) < 60) return sun;
  const double t = static_cast<double>(y) / horizon;
  return {Mix(skyTop.r, skyLow.r, t), Mix(skyTop.g, skyLow.g, t), Mix(skyTop.b, skyLow.b, t), 255};
}

// A standing figure: a round head and a bell-shaped body on a clear ground.
Rgba Figure(int x, int y, Rgba body, Rgba hair) {
  const double cx = 160;
  if (std::hypot(x - cx, y - 110) < 70) return y < 95 ? hair : Rgba{250, 224, 200, 255};
  if (y > 180 && y < 560) {
    const double half = 60 + (y - 180) * 0.28;
    if (std::fabs(x - cx) < half) return body;
  }
  return {0, 0, 0, 0};
}

// A mono Ogg Vorbis sound of `tenths` tenths of a second at 22,050 Hz whose
// samples `wave` gives (time in seconds -> -1..1).
bool WriteSound(const std::filesystem::path& path, int tenths, const std::function<double(double)>& wave) {
  std::filesystem::create_directories(path.parent_path());
  const int rate = 22050, frames = rate * tenths / 10;
  std::vector<unsigned char> out;
  const auto append = [&out](const ogg_page& p) {
    out.insert(out.end(), p.header, p.header + p.header_len);
    out.insert(out.end(), p.body, p.body + p.body_len);
  };
  vorbis_info vi;
  vorbis_info_init(&vi);
  if (vorbis_encode_init_vbr(&vi, 1, rate, 0.3f) != 0) return false;
  vorbis_comment vc;
  vorbis_comment_init(&vc);
  vorbis_dsp_state vd;
  vorbis_block vb;
  vorbis_analysis_init(&vd, &vi);
  vorbis_block_init(&vd, &vb);
  ogg_stream_state os;
  ogg_stream_init(&os, 2026);
  ogg_packet h0, h1, h2;
  vorbis_analysis_headerout(&vd, &vc, &h0, &h1, &h2);
  ogg_stream_packetin(&os, &h0);
  ogg_stream_packetin(&os, &h1);
  ogg_stream_packetin(&os, &h2);
  ogg_page page;
  while (ogg_stream_flush(&os, &page)) append(page);
  int done = 0;
  bool eos = false;
  while (!eos) {
    const int n = std::min(1024, frames - done);
    if (n > 0) {
      float** buffer = vorbis_analysis_buffer(&vd, n);
      for (int i = 0; i < n; ++i) {
        buffer[0][i] = static_cast<float>(wave(static_cast<double>(done + i) / rate));
      }
      vorbis_analysis_wrote(&vd, n);
      done += n;
    } else {
      vorbis_analysis_wrote(&vd, 0);
    }
    while (vorbis_analysis_blockout(&vd, &vb) == 1) {
      vorbis_analysis(&vb, nullptr);
      vorbis_bitrate_addblock(&vb);
      ogg_packet op;
      while (vorbis_bitrate_flushpacket(&vd, &op)) {
        ogg_stream_packetin(&os, &op);
        while (ogg_stream_pageout(&os, &page)) {
          append(page);
          if (ogg_page_eos(&page)) eos = true;
        }
      }
    }
  }
  ogg_stream_clear(&os);
  vorbis_block_clear(&vb);
  vorbis_dsp_clear(&vd);
  vorbis_comment_clear(&vc);
  vorbis_info_clear(&vi);
  std::ofstream f(path, std::ios::binary);
  f.write(reinterpret_cast<const char*>(out.data()), static_cast<std::streamsize>(out.size()));
  return static_cast<bool>(f);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: scene_pictures <data folder>\n");
    return 2;
  }
  const std::filesystem::path data(argv[1]);
  bool ok = Write(data / "system/window/message_window.png", 1200, 190, [](int x, int y) -> Rgba {
    const int edge = std::min({x, y, 1199 - x, 189 - y});
    if (edge < 3) return {200, 220, 255, 255};
    if (edge < 6) return {30, 40, 90, 255};
    return {16, 24, 64, 210};
  });
  ok &= Write(data / "system/window/name_plate.png", 260, 44, [](int x, int y) -> Rgba {
    const int edge = std::min({x, y, 259 - x, 43 - y});
    if (edge < 2) return {255, 240, 200, 255};
    return {Mix(200, 140, y / 44.0), Mix(110, 60, y / 44.0), 40, 235};
  });
  ok &= Write(data / "system/window/prompt.png", 24, 24, [](int x, int y) -> Rgba {
    const bool inside = y >= 6 && y <= 20 && std::abs(x - 12) <= (20 - y) * 10 / 14;
    return inside ? Rgba{255, 255, 255, 255} : Rgba{0, 0, 0, 0};
  });
  ok &= Write(data / "system/rule/diagonal.png", 1280, 720, [](int x, int y) -> Rgba {
    const int v = (x + y) * 255 / (1279 + 719);
    return {v, v, v, 255};
  });
  ok &= Write(data / "system/cursor/star.png", 32, 32, [](int x, int y) -> Rgba {
    const double a = std::atan2(y - 15.5, x - 15.5), r = std::hypot(x - 15.5, y - 15.5);
    const double limit = 9 + 6 * std::cos(5 * a);
    return r < limit ? Rgba{255, 230, 90, 255} : Rgba{0, 0, 0, 0};
  });
  ok &= Write(data / "bg/park.png", 1280, 720, [](int x, int y) {
    return Landscape(x, y, {70, 130, 220, 255}, {180, 220, 250, 255}, {80, 170, 70, 255}, 1040, 140,
                     {255, 245, 190, 255});
  });
  ok &= Write(data / "bg/evening.png", 1280, 720, [](int x, int y) {
    return Landscape(x, y, {60, 30, 90, 255}, {250, 150, 80, 255}, {70, 60, 50, 255}, 260, 420, {255, 200, 120, 255});
  });
  ok &= Write(data / "chara/aoi.png", 320, 560, [](int x, int y) {
    return Figure(x, y, {60, 110, 210, 255}, {40, 30, 60, 255});
  });
  ok &= Write(data / "chara/ren.png", 320, 560, [](int x, int y) {
    return Figure(x, y, {200, 70, 70, 255}, {120, 80, 30, 255});
  });
  // The choice bars: a dark plate, lit under the mouse.
  for (const bool lit : {false, true}) {
    ok &= Write(data / (lit ? "system/select/bar_on.png" : "system/select/bar.png"), 560, 56,
                [lit](int x, int y) -> Rgba {
                  const int edge = std::min({x, y, 559 - x, 55 - y});
                  if (edge < 2) return {230, 235, 255, 255};
                  if (lit) return {Mix(240, 170, y / 56.0), Mix(150, 90, y / 56.0), 60, 235};
                  return {20, Mix(40, 20, y / 56.0), Mix(110, 60, y / 56.0), 215};
                });
  }
  ok &= WriteSound(data / "voice/aoi_001.ogg", 12, [](double t) {
    // Three rising syllables with a little vibrato, faded in and out.
    const double syllable = std::fmod(t, 0.4) / 0.4;
    const double env = std::sin(M_PI * syllable) * std::min(1.0, (1.2 - t) * 10);
    const double f = 330.0 * (1.0 + 0.25 * std::floor(t / 0.4)) * (1.0 + 0.01 * std::sin(2 * M_PI * 6 * t));
    return 0.45 * env * std::sin(2 * M_PI * f * t);
  });
  // The second scene's inline sound: a two-note door chime (E6 then C6).
  ok &= WriteSound(data / "se/chime.ogg", 10, [](double t) {
    const double f = t < 0.35 ? 1318.5 : 1046.5, start = t < 0.35 ? 0.0 : 0.35;
    return 0.4 * std::exp(-(t - start) * 5) * std::sin(2 * M_PI * f * t) * std::min(1.0, (1.0 - t) * 20);
  });
  ok &= tools::WriteTitlePictures(data);    // the title screen, its buttons and the ending
  ok &= tools::WriteLifeSimPictures(data);  // the life-sim day's material (Parts/)
  return ok ? 0 : 1;
}
