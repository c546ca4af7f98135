// The XML reader of every layout file (engine/xml_reader.h) on two texts of
// the same size: the worst shape, one element holding all the attributes
// (each name is checked against the element's others), and a plain layout of
// many small elements with a few attributes each. Both rows report MB/s of
// the text; a reader linear in the text's size gives them the same order.
// Beside them:
//   tinyxml_worst  TinyXML's own parser on the worst shape (it walks the
//                  element's list for every new name: its time grows with
//                  the square of the size, so it runs on small sizes only)
//   load_again     LoadXmlFile of a file whose parse is kept (the start-up's
//                  dozen readers of the system settings file): read and copy
// The size is the argument in KiB (64 KiB in a smoke run).
//
// What the kept parses hold, one round each (the worst text for memory:
// small elements "<a/>", some 55 bytes of tree a byte of text): the heap
// still held once every reader's tree is gone (kept_MB, from the allocator)
// beside what the reader counts for it (counted_MB) and the process's peak
// over the round (peak_MB, resident memory above the round's start):
//   kept_system_15mb  a 15 MB system settings file, read by two readers
//   kept_two_16mb     two different files just under 16 MB, each read twice
//   kept_layouts_32   32 ordinary layouts of 108 KB (buttons), each read once
//
// Release build, on 8 cores shared with other work (--benchmark_min_time=0.5):
//   xml_parse_worst/1024    117 ms,  8.6 MB/s  (0.07 name checks per byte)
//   xml_parse_plain/1024     72 ms, 13.8 MB/s  (0.11 name checks per byte)
//   tinyxml_worst/64        278 ms,  0.23 MB/s
//   tinyxml_worst/256      3373 ms,  0.08 MB/s (four times the text, twelve
//                                               times the time)
//   load_again_worst/128    1.9 ms, 69 MB/s   (1024 KiB, 78 MB/s, before the
//                                             kept parses were bounded: its
//                                             tree of some 10 MB is no longer
//                                             kept, and each read parses it)
// The kept parses, before (kept while their text stayed under 32 MB) and
// now (bounded by their memory), in MB:
//                       kept before  kept now  peak before  peak now
//   kept_system_15mb        855        0.0        1710        870
//   kept_two_16mb           969        0.0        1880        928
//   kept_layouts_32          52        5.1          54        9.5
// (the peak now is one reader's tree: the caller's own); the reader's count
// of what it keeps (counted_MB) is within a few percent of the allocator's.
// Before, the reader checked each name against every earlier one as TinyXML
// does, and a 189 KB system settings file of one such element, parsed by
// each of its 11 readers, held the start 14.5 s.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/bench_smoke.h"
#include "engine/xml_reader.h"
#include "lib/base/log.h"

namespace {

size_t Kib(const benchmark::State& state) {
  return bench_smoke::SmokeOr<size_t>(64, static_cast<size_t>(state.range(0))) * 1024;
}

// One element of attributes "n0='0' n1='1' ..." up to `bytes`.
std::string WorstShape(size_t bytes) {
  std::string x = "<system>\n<layout";
  for (size_t i = 0; x.size() < bytes; ++i) x += " n" + std::to_string(i) + "='" + std::to_string(i) + "'";
  return x + "/>\n</system>\n";
}

// Buttons of a layout, four attributes each, up to `bytes`.
std::string PlainShape(size_t bytes) {
  std::string x = "<system>\n";
  for (size_t i = 0; x.size() < bytes; ++i)
    x += "<button x='" + std::to_string(i % 800) + "' y='" + std::to_string(i % 600) + "' file='b" + std::to_string(i) +
         ".png' id='" + std::to_string(i) + "'/>\n";
  return x + "</system>\n";
}

void ParseRow(benchmark::State& state, const std::string& text) {
  XmlParseWork work;
  for (auto _ : state) {
    TiXmlDocument doc;
    if (!ParseXmlText(doc, text, nullptr, TIXML_DEFAULT_ENCODING, &work)) state.SkipWithError("not parsed");
    benchmark::DoNotOptimize(doc.FirstChild());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
  state.counters["name_checks_per_byte"] = static_cast<double>(work.attributeNameChecks) / double(text.size());
}

void BM_XmlParseWorst(benchmark::State& state) { ParseRow(state, WorstShape(Kib(state))); }
void BM_XmlParsePlain(benchmark::State& state) { ParseRow(state, PlainShape(Kib(state))); }

void BM_TinyXmlWorst(benchmark::State& state) {
  const std::string text = WorstShape(Kib(state));
  for (auto _ : state) {
    TiXmlDocument doc;
    doc.Parse(text.c_str());
    if (doc.Error()) state.SkipWithError("not parsed");
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

void BM_LoadAgainWorst(benchmark::State& state) {
  DaDor::Log_SetEnabled(0);  // the file layer's log would land in the current folder
  // In the current folder (a smoke run's scratch folder), taken away after.
  const std::filesystem::path file = std::filesystem::current_path() / "zorbe_bench_xml_read.xml";
  std::ofstream(file, std::ios::binary) << WorstShape(Kib(state));
  const size_t size = std::filesystem::file_size(file);
  for (auto _ : state) {
    TiXmlDocument doc;
    if (!LoadXmlFile(doc, file.string())) state.SkipWithError("not loaded");
    benchmark::DoNotOptimize(doc.FirstChild());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * size));
  std::filesystem::remove(file);
}

// Small elements up to `bytes`: the most tree a byte of text.
std::string TinyShape(size_t bytes) {
  std::string x = "<system>";
  x.reserve(bytes + 16);
  while (x.size() + 9 < bytes) x += "<a/>";
  return x + "</system>";
}

double Megabytes(double bytes) { return bytes / double(1 << 20); }

// The allocator's bytes in use (its heap and its own mappings), after it
// gave back what it could.
double HeapInUse() {
  malloc_trim(0);
  const struct mallinfo2 info = mallinfo2();
  return double(info.uordblks + info.hblkhd);
}

// A line of /proc/self/status in bytes ("VmRSS", "VmHWM").
double StatusBytes(const char* key) {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind(key, 0) == 0 && line[std::string(key).size()] == ':')
      return std::stod(line.substr(std::string(key).size() + 1)) * 1024;
  return 0;
}

// The process's peak resident memory starts again from what it holds now.
void ResetPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }

// Reads each of `texts` (written to files of their own) `readers` times, one
// tree at a time, and reports what stays.
void KeptRow(benchmark::State& state, const std::vector<std::string>& texts, int readers, const char* name) {
  DaDor::Log_SetEnabled(0);
  std::vector<std::filesystem::path> files;
  double text = 0;
  for (size_t i = 0; i < texts.size(); ++i) {
    files.push_back(std::filesystem::current_path() /
                    ("zorbe_bench_kept_" + std::string(name) + std::to_string(i) + ".xml"));
    std::ofstream(files.back(), std::ios::binary) << texts[i];
    text += double(texts[i].size());
  }
  double kept = 0, counted = 0, peak = 0;
  for (auto _ : state) {
    const double heap = HeapInUse(), counting = double(XmlKeptMemory());
    ResetPeak();
    const double resident = StatusBytes("VmRSS");
    for (const auto& file : files)
      for (int r = 0; r < readers; ++r) {
        TiXmlDocument doc;
        if (!LoadXmlFile(doc, file.string())) state.SkipWithError("not loaded");
      }
    peak = StatusBytes("VmHWM") - resident;
    kept = HeapInUse() - heap;
    counted = double(XmlKeptMemory()) - counting;
  }
  state.counters["text_MB"] = Megabytes(text);
  state.counters["kept_MB"] = Megabytes(kept);
  state.counters["counted_MB"] = Megabytes(counted);
  state.counters["peak_MB"] = Megabytes(peak);
  for (const auto& file : files) std::filesystem::remove(file);
}

void BM_KeptSystem(benchmark::State& state) {
  KeptRow(state, {TinyShape(bench_smoke::SmokeOr<size_t>(64, 15 << 10) * 1024)}, 2, "system");
}
void BM_KeptTwoLarge(benchmark::State& state) {
  const size_t bytes = bench_smoke::SmokeOr<size_t>(64 << 10, kMaxXmlFileBytes - 1024);
  KeptRow(state, {TinyShape(bytes), TinyShape(bytes - 4)}, 2, "two");
}
void BM_KeptLayouts(benchmark::State& state) {
  std::vector<std::string> layouts;
  for (int i = 0; i < 32; ++i) layouts.push_back(PlainShape(bench_smoke::SmokeOr<size_t>(4, 108) * 1024 + size_t(i)));
  KeptRow(state, layouts, 1, "layouts");
}

BENCHMARK(BM_XmlParseWorst)->Name("xml_parse_worst")->Arg(1024)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_XmlParsePlain)->Name("xml_parse_plain")->Arg(1024)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TinyXmlWorst)->Name("tinyxml_worst")->Arg(64)->Arg(256)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadAgainWorst)->Name("load_again_worst")->Arg(128)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_KeptSystem)->Name("kept_system_15mb")->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_KeptTwoLarge)->Name("kept_two_16mb")->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_KeptLayouts)->Name("kept_layouts_32")->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
