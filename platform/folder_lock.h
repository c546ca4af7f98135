// The lock that keeps two running copies of the program off the same files.
// A copy writes its files in a few folders of the player's (settings, saves
// and progress, the cache); it holds an exclusive lock in each of them, on
// the file "zorbe.lock" there, from before it reads anything in them until
// after its last write. Two processes that would write a file of the same
// folder meet on that folder's lock whatever their environments say (a
// runtime folder, a temporary folder), and the second is refused.
//
// The folder itself is locked as well, first: a copy that found the folder
// read-only (no lock file could be made) and one that found it writable
// meet on the folder's lock whatever its permissions were at either start.
// A folder of the user's that its mode keeps from being listed (writable
// but not readable) is opened for its lock by lending the owner the right
// to list it for the moment of the open; one that cannot be opened at all
// is refused, since a copy that found it read-only holds that lock alone.
// Where the file system holds no lock on a folder the lock file alone
// guards it, and a folder with neither is refused. The holder takes its
// lock files away while it still holds them; a copy that locked a file that
// is no longer the one under the lock's name (let go of meanwhile) takes
// the lock again on the file now there. A process forked by the holder (a
// message box in a process of its own) has the locks closed at the fork: it
// keeps none and takes no file away.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace platform {

// Why a folder lock was not taken.
enum class FolderLockRefusal {
  None,
  AnotherCopy,  // another process (or lock object) holds a folder
  NoLock,       // no lock can be held in a folder (a link or folder in the lock file's place, ...)
  Vanished,     // a folder went away while it was being locked
};

// How the lock file is opened, as open(2) (-1 and errno on failure). Tests
// install one that refuses, for a folder where no file can be made even to
// a user the permissions do not stop; nullptr restores the real one.
using LockFileOpener = int (*)(const char* path, int flags, unsigned mode);
void setLockFileOpener(LockFileOpener opener);

class FolderLock {
 public:
  static constexpr char kFileName[] = "zorbe.lock";

  FolderLock() = default;
  ~FolderLock();
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;

  // Locks every folder of `nativeFolders` (existing folders, native paths)
  // that is not held already; one folder reached by two names counts once.
  // The folders are locked in the order of their identity on disk (device,
  // then inode), the same in every process, so two copies that want some of
  // the same folders never refuse each other both. False when a folder is
  // held by another copy or cannot be locked (refusal() says which, reason()
  // names the folder or gives the system's reasons); the folders this call
  // took are let go of again then.
  bool acquire(const std::vector<std::string>& nativeFolders);
  // Lets go of every folder held (in a forked child: forgets them).
  void release();
  // The folders held (by this process: a forked child holds none of its
  // parent's).
  size_t count() const;
  // The folder (by its identity on disk) is held.
  bool holds(const std::string& nativeFolder) const;
  FolderLockRefusal refusal() const { return refusal_; }
  const std::string& reason() const { return reason_; }

 private:
  struct Held {
    int folderFd = -1;  // the folder's own lock; -1 where the file system holds none on a folder
    int fileFd = -1;    // the lock file's; -1 where none can be made
    std::string file;   // the lock file, taken away on release; empty when there is none
    uint64_t device = 0, inode = 0;
    int owner = 0;  // the process that took it
  };
  enum class Outcome { Held, Again, Refused };
  Outcome lockOne(const std::string& folder, uint64_t device, uint64_t inode);
  void letGo(Held& h);

  std::vector<Held> held_;
  FolderLockRefusal refusal_ = FolderLockRefusal::None;
  std::string reason_;
};

}  // namespace platform
