// Folders that only the program's user can reach, for files nobody else may
// supply: a downloaded program before it is started. A folder is checked
// once and then held open; every file in it is reached through the held
// folder, a file's name is never followed through a symbolic link, and a
// file is always created new (whatever was planted at its name, a link or
// a file, is removed first and never written through).
#pragma once
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

namespace platform {

// A regular file of a private folder, open for reading.
class HeldFile {
 public:
  explicit HeldFile(int descriptor) : fd_(descriptor) {}
  ~HeldFile();
  HeldFile(const HeldFile&) = delete;
  HeldFile& operator=(const HeldFile&) = delete;

  // Up to `size` bytes from the current position: their count, 0 at the
  // end, -1 on an error.
  long read(void* out, size_t size);
  int descriptor() const { return fd_; }

 private:
  int fd_;
};

class PrivateFolder {
 public:
  PrivateFolder(int descriptor, std::string nativePath) : fd_(descriptor), path_(std::move(nativePath)) {}
  ~PrivateFolder();
  PrivateFolder(const PrivateFolder&) = delete;
  PrivateFolder& operator=(const PrivateFolder&) = delete;

  const std::string& path() const { return path_; }

  // `name` is one plain file name (UTF-8, no '/', not "." or "..").
  // A new file for writing (mode 0600): a file or link of that name is
  // removed first. nullptr with the reason in `why`.
  std::FILE* createFile(const std::string& name, std::string* why);
  // Opens a regular file of the user for reading; a link, a folder, a FIFO
  // or a file someone else may write is refused (nullptr, `why`).
  std::unique_ptr<HeldFile> openFile(const std::string& name, std::string* why);
  // A regular file (not a link to one) of that name exists.
  bool isFile(const std::string& name);
  // Removes a file or link of that name; true when one was removed.
  bool remove(const std::string& name);
  // Renames within the folder, replacing the target; false when refused.
  bool rename(const std::string& from, const std::string& to);
  // Starts `file` (opened from this folder) as a program with this folder
  // as its current folder. What runs is the file held open, whatever its
  // name points to by now, so the bytes read through `file` are the
  // program's bytes. No arguments, no shell, not waited for; `argv0` is the
  // program's name for itself. The file gets its owner's execute bit. The
  // process id, or -1 with the reason in `why`.
  int startProgram(HeldFile& file, const std::string& argv0, std::string* why);

 private:
  int fd_;
  std::string path_;
};

// Opens the folder at `nativePath` (absolute), making it and any missing
// folder above it with mode 0700 first. Refused, with the reason in `why`:
// a symbolic link in the folder's place, something that is not a folder, a
// folder owned by another user or open to the group or to others in any way.
std::unique_ptr<PrivateFolder> openPrivateFolder(const std::string& nativePath, std::string* why);

}  // namespace platform
