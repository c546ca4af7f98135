// The lock of the folders a copy of the program writes (platform/folder_lock.h):
// flock on each folder itself and on "zorbe.lock" in it (where a file can
// be made there).
#include "platform/folder_lock.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <utility>

namespace platform {

namespace {

// Every lock descriptor of the process, closed in each forked child: a child
// that lives on (a message box of the windowing library) must not keep a
// lock. A fork handler may only touch what needs no lock, hence atomics.
constexpr int kLockSlots = 64;
std::atomic<int> g_lockFds[kLockSlots];

void closeLocksInChild() {
  for (std::atomic<int>& slot : g_lockFds) {
    const int fd = slot.load(std::memory_order_relaxed);
    if (fd >= 0) ::close(fd);
    slot.store(-1, std::memory_order_relaxed);
  }
}

bool rememberLockFd(int fd) {
  static std::once_flag once;
  std::call_once(once, [] {
    for (std::atomic<int>& slot : g_lockFds) slot.store(-1);
    ::pthread_atfork(nullptr, nullptr, &closeLocksInChild);
  });
  for (std::atomic<int>& slot : g_lockFds) {
    int expected = -1;
    if (slot.compare_exchange_strong(expected, fd)) return true;
  }
  return false;
}

void forgetLockFd(int fd) {
  if (fd < 0) return;
  for (std::atomic<int>& slot : g_lockFds) {
    int expected = fd;
    if (slot.compare_exchange_strong(expected, -1)) return;
  }
}

std::string withoutTrailingSlash(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

bool sameObject(const struct stat& a, uint64_t device, uint64_t inode) {
  return static_cast<uint64_t>(a.st_dev) == device && static_cast<uint64_t>(a.st_ino) == inode;
}

int openLockFile(const char* path, int flags, unsigned mode) { return ::open(path, flags, static_cast<mode_t>(mode)); }
std::atomic<LockFileOpener> g_lockFileOpener{&openLockFile};

void closeLock(int fd) {
  if (fd < 0) return;
  ::flock(fd, LOCK_UN);
  ::close(fd);
}

constexpr int kFolderOpenFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOCTTY;

// Opens a folder of this user's whose mode keeps its owner from listing it
// (writable, say, but not readable): the owner lends itself the right to
// list it for the open and puts the mode back at once (unless it was
// changed meanwhile), so that this copy takes the folder's own lock as
// every other copy does. -1 with errno where the folder is not this user's,
// or its owner may list it already (something else refuses the open);
// EAGAIN where the open was refused even so.
int openOwnUnlistedFolder(const std::string& folder, uint64_t device, uint64_t inode) {
  struct stat st {};
  if (::stat(folder.c_str(), &st) != 0) return -1;
  if (!S_ISDIR(st.st_mode) || !sameObject(st, device, inode) || st.st_uid != ::geteuid() || (st.st_mode & S_IRUSR)) {
    errno = EACCES;
    return -1;
  }
  const mode_t mode = st.st_mode & 07777, lent = mode | S_IRUSR;
  if (::chmod(folder.c_str(), lent) != 0) return -1;
  const int fd = ::open(folder.c_str(), kFolderOpenFlags);
  const int openError = errno;
  struct stat now {};
  if ((fd >= 0 ? ::fstat(fd, &now) : ::stat(folder.c_str(), &now)) == 0 && sameObject(now, device, inode) &&
      (now.st_mode & 07777) == lent) {
    if (fd >= 0)
      ::fchmod(fd, mode);
    else
      ::chmod(folder.c_str(), mode);
  }
  // Refused all the same: another copy put back the mode it had lent
  // itself in between (try again).
  errno = fd < 0 && openError == EACCES ? EAGAIN : openError;
  return fd;
}

}  // namespace

void setLockFileOpener(LockFileOpener opener) { g_lockFileOpener.store(opener ? opener : &openLockFile); }

FolderLock::~FolderLock() { release(); }

size_t FolderLock::count() const {
  const int me = ::getpid();
  return static_cast<size_t>(std::count_if(held_.begin(), held_.end(), [me](const Held& h) { return h.owner == me; }));
}

bool FolderLock::holds(const std::string& nativeFolder) const {
  struct stat st {};
  if (::stat(withoutTrailingSlash(nativeFolder).c_str(), &st) != 0) return false;
  const int me = ::getpid();
  return std::any_of(held_.begin(), held_.end(),
                     [&st, me](const Held& h) { return h.owner == me && sameObject(st, h.device, h.inode); });
}

bool FolderLock::acquire(const std::vector<std::string>& nativeFolders) {
  refusal_ = FolderLockRefusal::None;
  reason_.clear();
  // What a forked child got with its parent's memory it does not hold.
  const int me = ::getpid();
  held_.erase(std::remove_if(held_.begin(), held_.end(), [me](const Held& h) { return h.owner != me; }), held_.end());
  struct Wanted {
    std::string folder;
    uint64_t device, inode;
  };
  std::vector<Wanted> wanted;
  for (const std::string& name : nativeFolders) {
    const std::string folder = withoutTrailingSlash(name);
    struct stat st {};
    if (::stat(folder.c_str(), &st) != 0) {
      const int error = errno;
      refusal_ = error == ENOENT ? FolderLockRefusal::Vanished : FolderLockRefusal::NoLock;
      reason_ = folder + ": " + std::strerror(error);
      return false;
    }
    if (!S_ISDIR(st.st_mode)) {
      refusal_ = FolderLockRefusal::NoLock;
      reason_ = folder + ": not a folder";
      return false;
    }
    const auto device = static_cast<uint64_t>(st.st_dev), inode = static_cast<uint64_t>(st.st_ino);
    const auto same = [&](const auto& h) { return h.device == device && h.inode == inode; };
    if (std::any_of(held_.begin(), held_.end(), same) || std::any_of(wanted.begin(), wanted.end(), same)) continue;
    wanted.push_back({folder, device, inode});
  }
  std::sort(wanted.begin(), wanted.end(), [](const Wanted& a, const Wanted& b) {
    return std::pair(a.device, a.inode) < std::pair(b.device, b.inode);
  });
  const size_t before = held_.size();
  for (const Wanted& w : wanted) {
    Outcome outcome = Outcome::Again;
    // The lock file under the name may be let go of and taken away between
    // the open and the lock: the lock is then taken again on the new one.
    for (int attempt = 0; attempt < 8 && outcome == Outcome::Again; ++attempt)
      outcome = lockOne(w.folder, w.device, w.inode);
    if (outcome == Outcome::Held) continue;
    if (outcome == Outcome::Again) {
      refusal_ = FolderLockRefusal::NoLock;
      reason_ = w.folder + ": the lock file keeps changing";
    }
    while (held_.size() > before) {
      letGo(held_.back());
      held_.pop_back();
    }
    return false;
  }
  return true;
}

FolderLock::Outcome FolderLock::lockOne(const std::string& folder, uint64_t device, uint64_t inode) {
  const auto refuse = [this](FolderLockRefusal why, std::string reason) {
    refusal_ = why;
    reason_ = std::move(reason);
    return Outcome::Refused;
  };
  // The folder itself first: every copy takes it, whether or not it can
  // make a lock file, so one that found the folder read-only and one that
  // found it writable exclude each other. A copy that cannot open it could
  // hold only the lock file, which a copy that found the folder read-only
  // does not hold: it opens a folder of its own by lending itself the right
  // to list it, and is refused any other.
  std::string folderError;
  int folderFd = ::open(folder.c_str(), kFolderOpenFlags);
  if (folderFd < 0 && errno == EACCES) folderFd = openOwnUnlistedFolder(folder, device, inode);
  if (folderFd < 0) {
    const int error = errno;
    if (error == ENOENT) return refuse(FolderLockRefusal::Vanished, folder + ": " + std::strerror(error));
    if (error == EAGAIN) return Outcome::Again;
    return refuse(FolderLockRefusal::NoLock, folder + ": " + std::strerror(error) +
                                                 " (a copy that found it read-only would hold its lock unseen)");
  }
  struct stat st {};
  if (folderFd >= 0 && (::fstat(folderFd, &st) != 0 || !S_ISDIR(st.st_mode) || !sameObject(st, device, inode))) {
    ::close(folderFd);
    return Outcome::Again;  // another folder under the name now
  }
  if (folderFd >= 0 && ::flock(folderFd, LOCK_EX | LOCK_NB) != 0) {
    const int error = errno;
    ::close(folderFd);
    folderFd = -1;
    if (error == EWOULDBLOCK) return refuse(FolderLockRefusal::AnotherCopy, folder);
    // A file system that holds no lock on a folder: the lock file alone.
    folderError = folder + ": " + std::strerror(error);
  }
  const auto giveUp = [&folderFd](Outcome outcome) {
    closeLock(folderFd);
    return outcome;
  };

  const std::string path = folder + "/" + kFileName;
  std::string file = path;
  int fd =
      g_lockFileOpener.load()(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK, 0600);
  if (fd < 0) {
    const int error = errno;
    if (error == ENOENT) return giveUp(refuse(FolderLockRefusal::Vanished, folder + ": " + std::strerror(error)));
    const bool readOnly =
        error == EROFS || ((error == EACCES || error == EPERM) && ::access(folder.c_str(), W_OK) != 0);
    if (!readOnly) return giveUp(refuse(FolderLockRefusal::NoLock, path + ": " + std::strerror(error)));
    // Nothing can be made here, by this copy or another of this user: the
    // folder's own lock is the lock, where there is one.
    if (folderFd < 0) return refuse(FolderLockRefusal::NoLock, folderError);
    file.clear();
  } else {
    struct stat fileSt {};
    if (::fstat(fd, &fileSt) != 0 || !S_ISREG(fileSt.st_mode)) {
      ::close(fd);
      return giveUp(refuse(FolderLockRefusal::NoLock, path + ": not a regular file"));
    }
    // A copy of an earlier version locks the file alone.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
      const int error = errno;
      ::close(fd);
      if (error == EWOULDBLOCK) return giveUp(refuse(FolderLockRefusal::AnotherCopy, folder));
      return giveUp(refuse(FolderLockRefusal::NoLock, path + ": " + std::strerror(error)));
    }
    // The lock counts only on the file that is under the lock's name now, in
    // the folder that is under its name now.
    struct stat named {
    }, now{};
    const bool current = ::lstat(path.c_str(), &named) == 0 && named.st_dev == fileSt.st_dev &&
                         named.st_ino == fileSt.st_ino && ::stat(folder.c_str(), &now) == 0 &&
                         sameObject(now, device, inode);
    if (!current) {
      closeLock(fd);
      return giveUp(Outcome::Again);
    }
  }
  if ((folderFd >= 0 && !rememberLockFd(folderFd)) || (fd >= 0 && !rememberLockFd(fd))) {
    forgetLockFd(folderFd);
    forgetLockFd(fd);
    closeLock(fd);
    return giveUp(refuse(FolderLockRefusal::NoLock, folder + ": too many locks in this process"));
  }
  Held h;
  h.folderFd = folderFd;
  h.fileFd = fd;
  h.file = std::move(file);
  h.device = device;
  h.inode = inode;
  h.owner = ::getpid();
  held_.push_back(std::move(h));
  return Outcome::Held;
}

void FolderLock::letGo(Held& h) {
  // A forked child had the locks closed at the fork: it leaves the
  // descriptors (their numbers may be reused by now) and the files alone.
  if (h.owner != ::getpid()) return;
  forgetLockFd(h.fileFd);
  forgetLockFd(h.folderFd);
  // Taken away while still held, so no other copy can lock it in between;
  // a copy that opened it before finds its name gone and takes the new one.
  if (!h.file.empty()) ::unlink(h.file.c_str());
  closeLock(h.fileFd);
  closeLock(h.folderFd);
}

void FolderLock::release() {
  for (Held& h : held_) letGo(h);
  held_.clear();
}

}  // namespace platform
