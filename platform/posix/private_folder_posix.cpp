// Private folders over POSIX descriptors: the folder is opened with
// O_NOFOLLOW and checked through its descriptor, and every file operation is
// relative to that descriptor (openat, unlinkat, renameat), so a link or a
// folder swapped in along the way is never followed.
#include "platform/private_folder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/process.h"

namespace platform {
namespace {

// Opens or makes a folder whose mode shuts out other users, then works on files inside it by plain
// name. openPrivateFolder checks kind, owner and mode on the open descriptor and hands that
// descriptor to a PrivateFolder, whose methods use it as the base of their calls. A program
// written with createFile can be taken up with openFile, which checks the file itself, and run by
// startProgram from that same HeldFile. Failures come back as null, false or -1, with a reason
// where the method takes a string for it.
std::string systemText(int error) { return std::strerror(error); }

void setWhy(std::string* why, const std::string& text) {
  if (why) *why = text;
}

// A name such as "../x" or "/x" would lead openat out of the folder. A NUL is refused because
// c_str() ends there: "a\0b" would reach the system as "a".
bool plainName(const std::string& name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
         name.find('\0') == std::string::npos;
}

// Makes every folder along `path` that is missing, mode 0700.
void makeMissingFolders(const std::string& path) {
  // Starting at 1 passes over the root slash: "/a/b/c" makes "/a", then "/a/b", and the last call
  // makes the whole path. Results are ignored because mkdir also fails for a folder that exists;
  // the open that follows in openPrivateFolder tells whether it is there.
  for (size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1))
    ::mkdir(path.substr(0, slash).c_str(), 0700);
  ::mkdir(path.c_str(), 0700);
}

}  // namespace

HeldFile::~HeldFile() {
  if (fd_ >= 0) ::close(fd_);
}

long HeldFile::read(void* out, size_t size) {
  for (;;) {
    const ssize_t n = ::read(fd_, out, size);
    if (n >= 0) return static_cast<long>(n);
    // A signal that arrives before any byte was read is no error, so the read starts again. A
    // result of 0 is the end of the file.
    if (errno != EINTR) return -1;
  }
}

PrivateFolder::~PrivateFolder() {
  if (fd_ >= 0) ::close(fd_);
}

std::FILE* PrivateFolder::createFile(const std::string& name, std::string* why) {
  if (!plainName(name)) {
    setWhy(why, "not a plain file name: " + name);
    return nullptr;
  }
  // Whatever has the name goes first: a link is removed, not followed.
  if (::unlinkat(fd_, name.c_str(), 0) != 0 && errno != ENOENT) {
    setWhy(why, path_ + name + ": " + systemText(errno));
    return nullptr;
  }
  // O_EXCL makes this fail if the name has come back since the unlink, so the file is a new one.
  // The stream from fdopen takes over the descriptor, and fclose by the caller closes both.
  const int fd = ::openat(fd_, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) {
    setWhy(why, path_ + name + ": " + systemText(errno));
    return nullptr;
  }
  std::FILE* f = ::fdopen(fd, "wb");
  if (!f) {
    setWhy(why, path_ + name + ": " + systemText(errno));
    ::close(fd);
  }
  return f;
}

std::unique_ptr<HeldFile> PrivateFolder::openFile(const std::string& name, std::string* why) {
  if (!plainName(name)) {
    setWhy(why, "not a plain file name: " + name);
    return nullptr;
  }
  // Without O_NONBLOCK, opening a FIFO that has no writer would hang here, before fstat could
  // refuse it.
  const int fd = ::openat(fd_, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    const int error = errno;
    setWhy(why, path_ + name + ": " + (error == ELOOP ? std::string("a symbolic link") : systemText(error)));
    return nullptr;
  }
  // The HeldFile owns the descriptor from here on, so the early returns below close it.
  auto file = std::make_unique<HeldFile>(fd);
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    setWhy(why, path_ + name + ": " + systemText(errno));
    return nullptr;
  }
  if (!S_ISREG(st.st_mode)) {
    setWhy(why, path_ + name + ": not a regular file");
    return nullptr;
  }
  // Mode 0644 passes, while 0664 leaves the group's write bit and is refused.
  if (st.st_uid != ::geteuid() || (st.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
    setWhy(why, path_ + name + ": may be written by another user");
    return nullptr;
  }
  // Regular files never block; reads after this wait as usual.
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return file;
}

bool PrivateFolder::isFile(const std::string& name) {
  struct stat st {};
  return plainName(name) && ::fstatat(fd_, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode);
}

bool PrivateFolder::remove(const std::string& name) { return plainName(name) && ::unlinkat(fd_, name.c_str(), 0) == 0; }

bool PrivateFolder::rename(const std::string& from, const std::string& to) {
  return plainName(from) && plainName(to) && ::renameat(fd_, from.c_str(), fd_, to.c_str()) == 0;
}

int PrivateFolder::startProgram(HeldFile& file, const std::string& argv0, std::string* why) {
  struct stat st {};
  if (::fstat(file.descriptor(), &st) != 0) {
    setWhy(why, argv0 + ": " + systemText(errno));
    return -1;
  }
  // Only the owner's bits are kept: a file made with mode 0600 becomes 0700.
  if (!(st.st_mode & S_IXUSR) && ::fchmod(file.descriptor(), (st.st_mode & 0700) | S_IXUSR) != 0) {
    setWhy(why, argv0 + ": " + systemText(errno));
    return -1;
  }
  std::string spawnWhy;
  const int pid = spawnOpenProgram(file.descriptor(), fd_, argv0, &spawnWhy);
  if (pid < 0) setWhy(why, argv0 + ": " + spawnWhy);
  return pid;
}

std::unique_ptr<PrivateFolder> openPrivateFolder(const std::string& nativePath, std::string* why) {
  std::string path = nativePath;
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  if (path.empty() || path[0] != '/') {
    setWhy(why, "not an absolute folder: " + nativePath);
    return nullptr;
  }
  makeMissingFolders(path);
  const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    // Kept at once, because the lstat below may overwrite errno.
    const int error = errno;
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode))
      setWhy(why, path + ": a symbolic link, not a folder");
    else if (error == ENOTDIR)
      setWhy(why, path + ": not a folder");
    else
      setWhy(why, path + ": " + systemText(error));
    return nullptr;
  }
  auto folder = std::make_unique<PrivateFolder>(fd, path + "/");
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    setWhy(why, path + ": " + systemText(errno));
    return nullptr;
  }
  if (st.st_uid != ::geteuid()) {
    setWhy(why, path + ": owned by another user");
    return nullptr;
  }
  // Any bit for group or others is enough to refuse: 0750 leaves 050. An existing folder is not
  // repaired, only reported.
  if ((st.st_mode & 077) != 0) {
    char mode[8];
    std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(st.st_mode & 07777));
    setWhy(why, path + ": open to other users (mode " + mode + ", must be 0700)");
    return nullptr;
  }
  return folder;
}

}  // namespace platform
