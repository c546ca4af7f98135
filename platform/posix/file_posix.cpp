// Open files over POSIX descriptors.
#include "platform/file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "platform/fs.h"

namespace platform {

namespace {

int openForRead(const std::string& native) {
  int fd;
  // Without blocking: opening a FIFO for reading would wait for a writer.
  do fd = ::open(native.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  while (fd < 0 && errno == EINTR);
  return fd;
}

}  // namespace

NativeFile openFileForRead(const std::string& gamePathSjis, uint64_t* size) {
  // Most names are written as they are on disk: the name as written opens
  // without asking for the current folder or looking at any folder first.
  // Anything else (a letter case that differs, a folder missing) takes the
  // full look-up, which finds the same file where the quick one finds one.
  int fd = -1;
  if (auto written = nativePathAsWritten(gamePathSjis)) fd = openForRead(*written);
  if (fd < 0) {
    auto native = toNativePath(gamePathSjis);
    if (!native) return kNoFile;
    fd = openForRead(*native);
  }
  if (fd < 0) return kNoFile;
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return kNoFile;
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  if (size) *size = static_cast<uint64_t>(st.st_size);
  return fd;
}

NativeFile createFileForWrite(const std::string& gamePathSjis) {
  auto native = toNativePath(gamePathSjis);
  if (!native) return kNoFile;
  if (::unlink(native->c_str()) != 0 && errno != ENOENT) return kNoFile;
  int fd;
  do fd = ::open(native->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  while (fd < 0 && errno == EINTR);
  if (fd >= 0) invalidateDirectoryCache();
  return fd < 0 ? kNoFile : fd;
}

namespace {

// Repeats `transfer` (read or write) until all is moved, the end of the file
// is reached or an error other than an interruption stops it; the count
// moved, or -1 when an error stops it before anything moved.
template <class Byte, class Transfer>
long long transferAll(NativeFile f, Byte* p, size_t size, Transfer transfer) {
  if (f < 0) return -1;
  size_t done = 0;
  while (done < size) {
    ssize_t n = transfer(f, p + done, size - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return done ? static_cast<long long>(done) : -1;
    }
    if (n == 0) break;
    done += static_cast<size_t>(n);
  }
  return static_cast<long long>(done);
}

}  // namespace

long long readFile(NativeFile f, void* data, size_t size) {
  return transferAll(f, static_cast<char*>(data), size, ::read);
}

long long readFileAt(NativeFile f, void* data, size_t size, uint64_t offset) {
  if (f < 0 || offset > static_cast<uint64_t>(INT64_MAX)) return -1;
  auto* p = static_cast<char*>(data);
  size_t done = 0;
  while (done < size) {
    ssize_t n = ::pread(f, p + done, size - done, static_cast<off_t>(offset + done));
    if (n < 0) {
      if (errno == EINTR) continue;
      return done ? static_cast<long long>(done) : -1;
    }
    if (n == 0) break;
    done += static_cast<size_t>(n);
  }
  return static_cast<long long>(done);
}

long long writeFile(NativeFile f, const void* data, size_t size) {
  return transferAll(f, static_cast<const char*>(data), size, ::write);
}

long long seekFile(NativeFile f, int64_t offset, int origin) {
  if (f < 0) return -1;
  int whence = origin == 1 ? SEEK_CUR : origin == 2 ? SEEK_END : SEEK_SET;
  off_t r = ::lseek(f, static_cast<off_t>(offset), whence);
  return r < 0 ? -1 : static_cast<long long>(r);
}

bool closeFile(NativeFile f) { return f >= 0 && ::close(f) == 0; }

NativeFile createUniqueFile(const std::string& folderSjis, const std::string& prefix, std::string* pathSjis) {
  auto native = toNativePath(folderSjis);
  if (!native) return kNoFile;
  std::string folder = *native;
  if (folder.empty() || folder.back() != '/') folder += '/';
  std::string templ = folder + prefix + "XXXXXX";
  std::vector<char> buf(templ.begin(), templ.end());
  buf.push_back('\0');
  int fd = ::mkstemp(buf.data());
  if (fd < 0) return kNoFile;
  ::fcntl(fd, F_SETFD, FD_CLOEXEC);
  invalidateDirectoryCache();
  if (pathSjis) *pathSjis = fromNativePath(buf.data());
  return fd;
}

}  // namespace platform
