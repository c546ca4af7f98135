#include "engine/builtin_materials.h"

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "engine/cfile.h"
#include "lib/base/host_files.h"

namespace {
#include "builtin_materials.inc"

// A path as the file layer compares it: any letter case, '\\' or '/'.
std::string FoldedPath(const std::string& path) {
  std::string out = path;
  for (char& c : out) {
    if (c == '\\') c = '/';
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

struct Wanted {
  std::string target;
  const EmbeddedFile* file;
};

// The built-in files the game does not carry, with the place each goes. The
// game's own copy wins, wherever the lookup would find it.
std::vector<Wanted> WantedFiles(const std::string& dataPath, const std::string& updatePath,
                                const std::string& cacheFolder) {
  std::vector<Wanted> wanted;
  for (const EmbeddedFile& file : kEmbeddedFiles) {
    if (FileExists(dataPath + file.name) || FileExists(updatePath + file.name)) continue;
    wanted.push_back({cacheFolder + dataPath + file.name, &file});
  }
  return wanted;
}

// Writes one file unless a copy with the same bytes is there; true when
// written.
bool WriteIfChanged(const Wanted& w) {
  const DaDor::HostReadResult present = DaDor::HostFile_Read(w.target, w.file->size + 1);
  if (present.status == DaDor::HostReadStatus::Ok && present.data.size() == w.file->size &&
      std::memcmp(present.data.data(), w.file->bytes, w.file->size) == 0)
    return false;
  const size_t cut = w.target.find_last_of("\\/");
  if (cut != std::string::npos && !DaDor::HostFile_MakeFolders(w.target.substr(0, cut + 1))) return false;
  // The copy is made again from the program whenever it is missing or
  // differs, so it is not flushed to the disk.
  return DaDor::HostFile_WriteRemade(w.target, w.file->bytes, w.file->size);
}

// The worker that writes the files while the game starts. It is joined
// before the cache folder is first searched and, at the latest, as the
// program ends (this object's end), so no write is cut off by the exit.
class Provision {
 public:
  ~Provision() {
    Hold(false);
    Wait();
  }
  void Start(std::vector<Wanted> wanted) {
    Wait();
    std::lock_guard<std::mutex> lock(joinMutex_);
    written_ = 0;
    targets_.clear();
    for (const Wanted& w : wanted) targets_.push_back(FoldedPath(w.target));
    worker_ = std::thread([this, wanted = std::move(wanted)] {
      {
        std::unique_lock<std::mutex> lock(holdMutex_);
        released_.wait(lock, [this] { return !held_; });
      }
      int written = 0;
      for (const Wanted& w : wanted)
        if (WriteIfChanged(w)) ++written;
      written_ = written;
    });
    running_.store(true);
  }
  int Wait() {
    if (!running_.load()) return written_;
    ++waiting_;
    {
      std::lock_guard<std::mutex> lock(joinMutex_);
      if (worker_.joinable()) worker_.join();
      running_.store(false);
    }
    --waiting_;
    return written_;
  }
  void Hold(bool on) {
    {
      std::lock_guard<std::mutex> lock(holdMutex_);
      held_ = on;
    }
    released_.notify_all();
  }
  int Waiting() const { return waiting_.load(); }
  // Whether the running worker is to write `path` (false when none runs).
  bool Writes(const std::string& path) const {
    if (!running_.load()) return false;
    const std::string folded = FoldedPath(path);
    for (const std::string& t : targets_)
      if (t == folded) return true;
    return false;
  }

 private:
  std::mutex joinMutex_;
  std::thread worker_;
  std::vector<std::string> targets_;  // set before the worker starts, read-only while it runs
  std::atomic<bool> running_{false};
  std::atomic<int> waiting_{0};
  std::atomic<int> written_{0};
  std::mutex holdMutex_;
  std::condition_variable released_;
  bool held_ = false;
};

Provision& TheProvision() {
  static Provision p;
  return p;
}

}  // namespace

int ProvideBuiltinMaterials(const std::string& dataPath, const std::string& updatePath,
                            const std::string& cacheFolder) {
  WaitForBuiltinMaterials();
  int written = 0;
  for (const Wanted& w : WantedFiles(dataPath, updatePath, cacheFolder))
    if (WriteIfChanged(w)) ++written;
  return written;
}

void ProvideBuiltinMaterialsInBackground(const std::string& dataPath, const std::string& updatePath,
                                         const std::string& cacheFolder) {
  std::vector<Wanted> wanted = WantedFiles(dataPath, updatePath, cacheFolder);
  if (wanted.empty()) return;
  TheProvision().Start(std::move(wanted));
}

int WaitForBuiltinMaterials() { return TheProvision().Wait(); }

void WaitForBuiltinMaterial(const std::string& path) {
  if (TheProvision().Writes(path)) TheProvision().Wait();
}

void BuiltinMaterials_TestHoldWorker(bool hold) { TheProvision().Hold(hold); }
int BuiltinMaterials_TestWaiting() { return TheProvision().Waiting(); }
