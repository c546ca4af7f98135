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
// Release build, on 8 cores shared with other work (--benchmark_min_time=0.5):
//   xml_parse_worst/1024    117 ms,  8.6 MB/s  (0.07 name checks per byte)
//   xml_parse_plain/1024     72 ms, 13.8 MB/s  (0.11 name checks per byte)
//   tinyxml_worst/64        278 ms,  0.23 MB/s
//   tinyxml_worst/256      3373 ms,  0.08 MB/s (four times the text, twelve
//                                               times the time)
//   load_again_worst/1024    13 ms, 78 MB/s
// Before, the reader checked each name against every earlier one as TinyXML
// does, and a 189 KB system settings file of one such element, parsed by
// each of its 11 readers, held the start 14.5 s.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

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

BENCHMARK(BM_XmlParseWorst)->Name("xml_parse_worst")->Arg(1024)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_XmlParsePlain)->Name("xml_parse_plain")->Arg(1024)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TinyXmlWorst)->Name("tinyxml_worst")->Arg(64)->Arg(256)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadAgainWorst)->Name("load_again_worst")->Arg(1024)->Unit(benchmark::kMillisecond);

}  // namespace
