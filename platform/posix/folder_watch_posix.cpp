// Folder change notices through inotify: one descriptor for the process,
// read without blocking. Several watches on one folder share the system's
// watch; each keeps its own fired state.
#include <errno.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <mutex>
#include <unordered_map>
#include <vector>

#include "platform/fs.h"

namespace platform {
namespace {

constexpr uint32_t kMask =
    IN_CREATE | IN_MOVED_TO | IN_MOVED_FROM | IN_DELETE | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;

struct Watch {
  int descriptor = -1;  // the system's watch; -1 for a free slot
  bool fired = false;
};

struct Watches {
  std::mutex lock;
  int fd = -2;  // -2: not opened yet; -1: inotify unavailable
  std::vector<Watch> slots;
  std::unordered_map<int, int> users;  // system watch -> watches on it
};

Watches& W() {
  static Watches* w = new Watches;  // used until the process ends
  return *w;
}

void FireAll(Watches& w, int descriptor) {
  for (Watch& s : w.slots)
    if (s.descriptor >= 0 && (descriptor < 0 || s.descriptor == descriptor)) s.fired = true;
}

}  // namespace

int watchFolderNative(const std::string& nativeUtf8) {
  Watches& w = W();
  std::lock_guard<std::mutex> g(w.lock);
  if (w.fd == -2) {
    w.fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (w.fd < 0) w.fd = -1;
  }
  if (w.fd < 0) return -1;
  const int descriptor = inotify_add_watch(w.fd, nativeUtf8.c_str(), kMask);
  if (descriptor < 0) return -1;
  ++w.users[descriptor];
  for (size_t i = 0; i < w.slots.size(); ++i) {
    if (w.slots[i].descriptor < 0) {
      w.slots[i] = {descriptor, false};
      return static_cast<int>(i);
    }
  }
  w.slots.push_back({descriptor, false});
  return static_cast<int>(w.slots.size() - 1);
}

void unwatchFolder(int watch) {
  Watches& w = W();
  std::lock_guard<std::mutex> g(w.lock);
  if (watch < 0 || static_cast<size_t>(watch) >= w.slots.size() || w.slots[watch].descriptor < 0) return;
  const int descriptor = w.slots[watch].descriptor;
  w.slots[watch] = Watch{};
  auto it = w.users.find(descriptor);
  if (it != w.users.end() && --it->second == 0) {
    w.users.erase(it);
    inotify_rm_watch(w.fd, descriptor);
  }
}

void collectFolderChanges() {
  Watches& w = W();
  std::lock_guard<std::mutex> g(w.lock);
  if (w.fd < 0 || w.users.empty()) return;
  alignas(struct inotify_event) char buffer[4096];
  for (;;) {
    const ssize_t got = read(w.fd, buffer, sizeof buffer);
    if (got <= 0) {
      if (got < 0 && errno == EINTR) continue;
      if (got < 0 && errno != EAGAIN) FireAll(w, -1);  // the descriptor failed: trust nothing
      return;
    }
    for (ssize_t at = 0; at < got;) {
      const auto* e = reinterpret_cast<const struct inotify_event*>(buffer + at);
      // A lost queue may have held anything; otherwise the event's watch.
      FireAll(w, (e->mask & IN_Q_OVERFLOW) ? -1 : e->wd);
      at += static_cast<ssize_t>(sizeof(struct inotify_event) + e->len);
    }
  }
}

bool folderWatchFired(int watch) {
  Watches& w = W();
  std::lock_guard<std::mutex> g(w.lock);
  if (watch < 0 || static_cast<size_t>(watch) >= w.slots.size() || w.slots[watch].descriptor < 0) return true;
  return w.slots[watch].fired;
}

}  // namespace platform
