// Reading a 50 MB set of files (100 x 512 KB, half text, half picture-like;
// 8 x 64 KB in a smoke run):
// directly from disk with the platform read-only files (the reference), and
// through the file layer (File_OpenByName + File_Read) as plain files (which
// first looks for archives along the path below the game's folder, the
// current one), from an archive with stored
// entries and from an archive with LZ-compressed entries. Every iteration
// makes a reference pass beside the pass under test (see Run): a direct disk
// pass, or for BM_ArchiveLzVsDecoder the LZ decoder alone on the same
// blocks already in memory (what reading a compressed archive cannot go
// below). BM_ArchiveLzDecoderVsSaveFileDecoder times that decoder alone
// beside the save files' LZSS decoder on the same files' LZSS streams.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_folder.h"
#include "bench/bench_smoke.h"
#include "engine/tlz.h"
#include "lib/base/archive.h"
#include "lib/base/archive_codec.h"
#include "lib/base/archive_write.h"
#include "lib/base/file.h"
#include "lib/base/file_path.h"
#include "lib/base/file_platform.h"
#include "lib/base/handle.h"
#include "lib/base/log.h"

namespace {
using namespace DaDor;
namespace fs = std::filesystem;
using bench_smoke::SmokeOr;

const int kFiles = SmokeOr(8, 100);
const size_t kFileSize = SmokeOr<size_t>(64 * 1024, 512 * 1024);  // 100 x 512 KB = 50 MB

struct Set {
  std::string root;
  std::vector<std::string> names;            // relative, '/' separated
  std::vector<std::vector<uint8_t>> blocks;  // each file as one LZ block
  std::vector<std::vector<uint8_t>> lzss;    // each file as one save-file LZSS stream
};

std::vector<uint8_t> Content(int i) {
  std::mt19937 rng(static_cast<unsigned>(i));
  std::vector<uint8_t> d(kFileSize);
  if (i % 2 == 0) {  // scenario-like text
    static const char* words[] = {"the ", "night ", "garden ", "said ", "Kestrel ", "quietly ", "\r\n", "and "};
    size_t k = 0;
    while (k < d.size()) {
      const char* w = words[rng() % 8];
      for (const char* p = w; *p && k < d.size(); ++p) d[k++] = static_cast<uint8_t>(*p);
    }
  } else {  // picture-like: smooth gradients with noise
    for (size_t k = 0; k < d.size(); ++k) d[k] = static_cast<uint8_t>((k / 64) + (rng() % 4));
  }
  return d;
}

void WriteFile(const std::string& path, const std::vector<uint8_t>& data) {
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream f(path, std::ios::binary);
  f.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
}

size_t ReadAll(const std::string& folder, const Set& s) {
  static std::vector<uint8_t> buf(kFileSize);
  size_t total = 0;
  for (const auto& n : s.names) {
    std::string path = folder + "/data/" + n;
    int h = File_OpenByName(path.c_str(), 0);
    if (h == 0) return 0;
    long long got = File_Read(buf.data(), buf.size(), h);
    Handle_Delete(h);
    if (got < 0) return 0;
    total += static_cast<size_t>(got);
  }
  return total;
}

size_t ReadDirect(const std::string& folder, const Set& s) {
  static std::vector<uint8_t> buf(kFileSize);
  size_t total = 0;
  for (const auto& n : s.names) {
    std::u16string path = File_Utf8ToUtf16(folder + "/data/" + n);
    ReadOnlyFile* f = ReadOnlyFile_Open(path.c_str(), 0, 1, 0);
    if (!f) return 0;
    total += ReadOnlyFile_Read(buf.data(), 1, buf.size(), f);
    ReadOnlyFile_Close(f);
  }
  return total;
}

size_t DecodeAlone(const std::string&, const Set& s) {
  static std::vector<uint8_t> buf(kFileSize);
  size_t total = 0;
  for (const auto& b : s.blocks) {
    long long got = Archive_DecompressChecked(b.data(), b.size(), buf.data(), buf.size());
    if (got < 0) return 0;
    total += static_cast<size_t>(got);
  }
  return total;
}

size_t DecodeSaveFileLzss(const std::string&, const Set& s) {
  static std::vector<uint8_t> buf(kFileSize);
  size_t total = 0;
  for (const auto& b : s.lzss) {
    if (LzssDecode(b.data(), b.size(), buf.data(), kFileSize) != 0) return 0;
    total += kFileSize;
  }
  return total;
}

Set& TheSet() {
  static Set* s = [] {
    auto* set = new Set;
    // Nothing stays in the temporary folder after the run.
    static BenchFolder folder("archive");
    set->root = folder.String();
    ArchiveWriteNode tree;
    tree.directory = true;
    for (int i = 0; i < kFiles; ++i) {
      std::string name = (i % 2 ? "img/" : "scenario/") + std::to_string(i) + ".dat";
      auto data = Content(i);
      WriteFile(set->root + "/plain/data/" + name, data);
      std::string inArchive = name;
      inArchive[inArchive.find('/')] = '\\';
      ArchiveWrite_AddFile(&tree, inArchive, data);
      set->names.push_back(name);
      set->blocks.push_back(Archive_Compress(data.data(), data.size()));
      set->lzss.emplace_back();
      LzssEncode(data.data(), data.size(), set->lzss.back());
    }
    for (bool lz : {false, true}) {
      ArchiveWriteOptions o;
      o.compress = lz;
      o.keyString = "_zzoorrbbee_";
      std::vector<uint8_t> img;
      ArchiveWrite_Build(tree, o, &img, nullptr);
      WriteFile(set->root + (lz ? "/lz" : "/stored") + "/data.bin", img);
    }
    Archive_SetKeyString("_zzoorrbbee_");
    Archive_SetExtension("bin");
    // A game's folders are old when it runs: the file layer re-reads a
    // folder listing it took within two seconds of the folder's last change
    // (a name could be missing from it), so the set ages that long first.
    std::this_thread::sleep_for(std::chrono::milliseconds(2100));
    // A game runs from its own folder and names its files relative to it:
    // the file layer looks for archives from that folder down.
    File_SetCurrentDir(File_Utf8ToUtf16(set->root).c_str());
    // The engine switches the library's log off before anything else (it
    // would write Log.txt into the game's folder).
    Log_SetEnabled(0);
    // One warm-up pass: the set is in the page cache from then on.
    ReadDirect(set->root + "/plain", *set);
    return set;
  }();
  return *s;
}

double Seconds(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// Each iteration reads the whole set twice, the reference first (the disk
// unless another is named) and then the way under test, so both passes see
// the same load on the machine; the time reported is the second pass's.
// "ratio" is the reference's median pass time over ours (above 1: ours is
// faster), "vs_disk" (or "vs_reference") its inverse.
using Pass = size_t (*)(const std::string& folder, const Set& s);

void Run(benchmark::State& state, const char* folder, bool direct = false, Pass reference = nullptr,
         Pass underTest = nullptr) {
  Set& s = TheSet();
  // The file layer is given names relative to the game's folder (the
  // current one), the disk reference whole paths.
  std::string f = direct ? s.root + folder : std::string(folder + 1);
  std::vector<double> ours, references;
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    size_t refBytes = reference ? reference(std::string(), s) : ReadDirect(s.root + "/plain", s);
    references.push_back(Seconds(t0));
    t0 = std::chrono::steady_clock::now();
    size_t bytes = underTest ? underTest(std::string(), s) : direct ? ReadDirect(f, s) : ReadAll(f, s);
    double t = Seconds(t0);
    ours.push_back(t);
    state.SetIterationTime(t);
    if (bytes != kFiles * kFileSize || refBytes != kFiles * kFileSize) state.SkipWithError("short read");
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kFiles * kFileSize));
  auto median = [](std::vector<double> v) {
    if (v.empty()) return 0.0;
    std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2), v.end());
    return v[v.size() / 2];
  };
  const double o = median(ours), r = median(references);
  state.counters["reference_ms"] = r * 1e3;
  state.counters["ratio"] = o > 0 ? r / o : 0;
  state.counters[reference ? "vs_reference" : "vs_disk"] = r > 0 ? o / r : 0;
}

void BM_DirectDisk(benchmark::State& state) { Run(state, "/plain", true); }
void BM_PlainThroughFileLayer(benchmark::State& state) { Run(state, "/plain"); }
void BM_ArchiveStored(benchmark::State& state) { Run(state, "/stored"); }
void BM_ArchiveLz(benchmark::State& state) { Run(state, "/lz"); }
void BM_ArchiveLzVsDecoder(benchmark::State& state) { Run(state, "/lz", false, DecodeAlone); }
void BM_ArchiveLzDecoderVsSaveFileDecoder(benchmark::State& state) {
  Run(state, "/lz", false, DecodeSaveFileLzss, DecodeAlone);
}

BENCHMARK(BM_DirectDisk)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_PlainThroughFileLayer)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_ArchiveStored)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_ArchiveLz)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_ArchiveLzVsDecoder)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_ArchiveLzDecoderVsSaveFileDecoder)->Unit(benchmark::kMillisecond)->UseManualTime();

}  // namespace
