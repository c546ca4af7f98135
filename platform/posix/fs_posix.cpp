// Game paths on a POSIX file system.
//
// A game path is split into components (Shift-JIS aware), each component is
// turned into UTF-8, "." and ".." are applied lexically (as Windows does),
// and every component is then looked up in its parent folder: the exact name
// first, else the first name that matches with ASCII letters folded. The
// folding works on the UTF-8 form, where a byte below 0x80 is always a
// character of its own, so a Shift-JIS trail byte can never be folded.
//
// Folder listings are cached per folder and checked against the folder's
// change and modification times before use; a listing read within a couple
// of seconds of the folder's last change is not trusted for a miss (the
// time stamps are too coarse to tell), so a file made by someone else is
// always found.
#include "platform/fs.h"

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <new>
#include <unordered_map>

#include "platform/text.h"

namespace platform {
namespace {

constexpr int64_t kRacyNs = 2'000'000'000;  // listings this close to a change are re-read on a miss

int64_t toNs(const timespec& t) { return static_cast<int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec; }

int64_t nowRealtimeNs() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  return toNs(ts);
}

struct Listing {
  std::vector<std::string> names;  // UTF-8, sorted
  int64_t mtimeNs = 0;
  int64_t ctimeNs = 0;
  ino_t inode = 0;
  dev_t device = 0;
  int64_t readAtNs = 0;
};

std::mutex g_cacheMutex;
std::unordered_map<std::string, Listing> g_cache;

bool readNames(const std::string& dir, std::vector<std::string>& out) {
  DIR* d = opendir(dir.c_str());
  if (!d) return false;
  out.clear();
  while (dirent* e = readdir(d)) {
    if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
    out.emplace_back(e->d_name);
  }
  closedir(d);
  std::sort(out.begin(), out.end());
  return true;
}

bool asciiEqualIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    unsigned char x = static_cast<unsigned char>(a[i]);
    unsigned char y = static_cast<unsigned char>(b[i]);
    if (x >= 'A' && x <= 'Z') x = static_cast<unsigned char>(x + 32);
    if (y >= 'A' && y <= 'Z') y = static_cast<unsigned char>(y + 32);
    if (x != y) return false;
  }
  return true;
}

std::optional<std::string> findFolded(const std::vector<std::string>& names, const std::string& want) {
  for (const auto& n : names)
    if (asciiEqualIgnoringCase(n, want)) return n;
  return std::nullopt;
}

std::string joinPath(const std::string& dir, const std::string& name) {
  if (dir.empty()) return name;
  if (dir.back() == '/') return dir + name;
  return dir + "/" + name;
}

std::string parentOf(const std::string& native) {
  std::string p = native;
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  size_t slash = p.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return p.substr(0, slash);
}

void forgetListing(const std::string& dir) {
  std::lock_guard<std::mutex> lock(g_cacheMutex);
  g_cache.erase(dir);
}

// The on-disk name in `dir` for `want`, or nullopt when there is none.
std::optional<std::string> lookupComponent(const std::string& dir, const std::string& want) {
  struct stat st {};
  if (lstat(joinPath(dir, want).c_str(), &st) == 0) return want;  // exact name
  if (errno == ENOTDIR) return std::nullopt;

  struct stat dst {};
  if (stat(dir.c_str(), &dst) != 0 || !S_ISDIR(dst.st_mode)) return std::nullopt;
  const int64_t mtime = toNs(dst.st_mtim), ctime = toNs(dst.st_ctim);

  std::lock_guard<std::mutex> lock(g_cacheMutex);
  auto it = g_cache.find(dir);
  bool fresh = it != g_cache.end() && it->second.mtimeNs == mtime && it->second.ctimeNs == ctime &&
               it->second.inode == dst.st_ino && it->second.device == dst.st_dev;
  if (fresh) {
    if (auto hit = findFolded(it->second.names, want)) return hit;
    bool racy = it->second.readAtNs - std::max(mtime, ctime) < kRacyNs;
    if (!racy) return std::nullopt;
  }
  Listing l;
  l.readAtNs = nowRealtimeNs();
  if (!readNames(dir, l.names)) return std::nullopt;
  l.mtimeNs = mtime;
  l.ctimeNs = ctime;
  l.inode = dst.st_ino;
  l.device = dst.st_dev;
  auto hit = findFolded(l.names, want);
  g_cache[dir] = std::move(l);
  return hit;
}

std::string cwdNative() {
  std::vector<char> buf(4096);
  for (;;) {
    if (getcwd(buf.data(), buf.size())) return std::string(buf.data());
    if (errno != ERANGE || buf.size() > (1u << 20)) return "/";
    buf.resize(buf.size() * 2);
  }
}

// Lexical resolution of UTF-8 components against the root or the current
// directory, then the case-insensitive look-up of every component that is
// not already known to exist as written.
std::string resolve(bool absolute, const std::vector<std::string>& comps, bool trailingSeparator) {
  std::vector<std::string> parts;
  size_t exactCount = 0;  // leading parts taken from the current directory (already on-disk case)
  if (!absolute) {
    std::string cwd = cwdNative();
    size_t pos = 0;
    while (pos < cwd.size()) {
      size_t next = cwd.find('/', pos);
      if (next == std::string::npos) next = cwd.size();
      if (next > pos) parts.push_back(cwd.substr(pos, next - pos));
      pos = next + 1;
    }
    exactCount = parts.size();
  }
  for (const auto& c : comps) {
    if (c.empty() || c == ".") continue;
    if (c == "..") {
      if (!parts.empty()) parts.pop_back();
      exactCount = std::min(exactCount, parts.size());
      continue;
    }
    parts.push_back(c);
  }
  std::string out = "/";
  // Most names are written as they are on disk: one look at the whole path.
  std::string asWritten = "/";
  for (const auto& p : parts) asWritten = joinPath(asWritten, p);
  struct stat st {};
  if (exactCount == parts.size() || lstat(asWritten.c_str(), &st) == 0) {
    if (trailingSeparator && asWritten.back() != '/') asWritten.push_back('/');
    return asWritten;
  }
  bool missing = false;
  for (size_t i = 0; i < parts.size(); ++i) {
    std::string name = parts[i];
    if (i >= exactCount && !missing) {
      if (auto found = lookupComponent(out, name))
        name = *found;
      else
        missing = true;
    }
    out = joinPath(out, name);
  }
  if (trailingSeparator && out.back() != '/') out.push_back('/');
  return out;
}

FileStat statToFileStat(const std::string& native, bool& ok) {
  FileStat s;
  struct statx sx {};
  ok = statx(AT_FDCWD, native.c_str(), 0, STATX_BASIC_STATS | STATX_BTIME, &sx) == 0;
  if (!ok) return s;
  s.exists = true;
  s.isDirectory = S_ISDIR(sx.stx_mode);
  s.size = s.isDirectory ? 0 : sx.stx_size;
  s.accessTime = sx.stx_atime.tv_sec;
  s.writeTime = sx.stx_mtime.tv_sec;
  s.createTime = (sx.stx_mask & STATX_BTIME) ? sx.stx_btime.tv_sec : sx.stx_ctime.tv_sec;
  return s;
}

RawWriteFunction& rawWrite() {
  static RawWriteFunction fn;
  return fn;
}

bool writeAll(int fd, const uint8_t* p, size_t n) {
  while (n > 0) {
    ssize_t w = rawWrite() ? rawWrite()(fd, p, n) : ::write(fd, p, n);
    if (w < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (w == 0) {
      errno = ENOSPC;
      return false;
    }
    p += w;
    n -= static_cast<size_t>(w);
  }
  return true;
}

// Whether the open file holds exactly `size` bytes equal to `data`.
bool holdsBytes(int fd, const void* data, size_t size) {
  const auto* want = static_cast<const uint8_t*>(data);
  uint8_t buffer[16384];
  size_t at = 0;
  for (;;) {
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (got == 0) return at == size;
    const auto n = static_cast<size_t>(got);
    if (n > size - at || std::memcmp(buffer, want + at, n) != 0) return false;
    at += n;
  }
}

void syncDirectory(const std::string& dir) {
  int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd >= 0) {
    ::fsync(fd);
    ::close(fd);
  }
}

// HOME when it is absolute, else the account's home folder.
std::string homeNative() {
  if (const char* h = std::getenv("HOME"); h && h[0] == '/') return h;
  if (passwd* pw = getpwuid(getuid()); pw && pw->pw_dir) return pw->pw_dir;
  return "/";
}

std::string withSlash(std::string p) {
  if (p.empty() || p.back() != '/') p.push_back('/');
  return p;
}

}  // namespace

std::vector<std::string> splitGamePath(const std::string& gamePathSjis) {
  std::vector<std::string> out;
  std::string cur;
  const size_t n = gamePathSjis.size();
  for (size_t i = 0; i < n; ++i) {
    unsigned char c = static_cast<unsigned char>(gamePathSjis[i]);
    if (isSjisLeadByte(c) && i + 1 < n) {
      cur.push_back(gamePathSjis[i]);
      cur.push_back(gamePathSjis[++i]);
      continue;
    }
    if (c == '\\' || c == '/') {
      if (!cur.empty()) out.push_back(std::move(cur));
      cur.clear();
      continue;
    }
    cur.push_back(static_cast<char>(c));
  }
  if (!cur.empty()) out.push_back(std::move(cur));
  return out;
}

bool sameNameIgnoringCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    unsigned char x = static_cast<unsigned char>(a[i]);
    unsigned char y = static_cast<unsigned char>(b[i]);
    if (isSjisLeadByte(x)) {
      // A double-byte character compares exactly, trail byte included.
      if (x != y || i + 1 >= a.size() || a[i + 1] != b[i + 1]) return false;
      ++i;
      continue;
    }
    if (x >= 'A' && x <= 'Z') x = static_cast<unsigned char>(x + 32);
    if (y >= 'A' && y <= 'Z') y = static_cast<unsigned char>(y + 32);
    if (x != y) return false;
  }
  return true;
}

namespace {

// Splits a game path into its root flag, UTF-8 components and trailing
// separator; false for a malformed name.
bool parseGamePath(const std::string& s, bool* absolute, std::vector<std::string>* comps, bool* trailing) {
  if (s.empty() || s.find('\0') != std::string::npos) return false;
  // A lead byte as the last byte is half a character.
  {
    size_t i = 0;
    while (i < s.size()) {
      if (isSjisLeadByte(static_cast<unsigned char>(s[i]))) {
        if (i + 1 >= s.size()) return false;
        i += 2;
      } else {
        ++i;
      }
    }
  }
  *absolute = false;
  std::string rest = s;
  unsigned char c0 = static_cast<unsigned char>(s[0]);
  if (s.size() >= 2 && s[1] == ':' && ((c0 >= 'A' && c0 <= 'Z') || (c0 >= 'a' && c0 <= 'z'))) {
    *absolute = true;  // any drive stands for the root of this file system
    rest = s.substr(2);
  } else if (c0 == '\\' || c0 == '/') {
    *absolute = true;
  }
  *trailing = !rest.empty() && (rest.back() == '\\' || rest.back() == '/');
  if (*trailing && rest.size() >= 2 && isSjisLeadByte(static_cast<unsigned char>(rest[rest.size() - 2]))) {
    // The final 0x5C may be the trail byte of a character such as 表.
    size_t i = 0;
    while (i + 1 < rest.size()) i += isSjisLeadByte(static_cast<unsigned char>(rest[i])) ? 2 : 1;
    *trailing = i == rest.size() - 1;
  }
  comps->clear();
  for (const auto& part : splitGamePath(rest)) {
    auto utf8 = sjisToUtf8Exact(part);
    if (!utf8) return false;
    comps->push_back(std::move(*utf8));
  }
  return true;
}

}  // namespace

std::optional<std::string> toNativePath(const std::string& gamePathSjis) {
  bool absolute = false, trailing = false;
  std::vector<std::string> comps;
  if (!parseGamePath(gamePathSjis, &absolute, &comps, &trailing)) return std::nullopt;
  return resolve(absolute, comps, trailing);
}

std::optional<std::string> nativePathAsWritten(const std::string& gamePathSjis) {
  bool absolute = false, trailing = false;
  std::vector<std::string> comps;
  if (!parseGamePath(gamePathSjis, &absolute, &comps, &trailing) || trailing) return std::nullopt;
  std::vector<const std::string*> parts;
  for (const auto& c : comps) {
    if (c == ".") continue;
    if (c == "..") {
      if (parts.empty()) {
        if (!absolute) return std::nullopt;  // above the current folder
        continue;
      }
      parts.pop_back();
      continue;
    }
    parts.push_back(&c);
  }
  if (parts.empty()) return std::nullopt;
  std::string out = absolute ? "/" : "";
  for (const auto* p : parts) out = joinPath(out, *p);
  return out;
}

std::optional<std::string> toNativePathUtf16(std::u16string_view s) {
  if (s.empty() || s.find(u'\0') != std::u16string_view::npos) return std::nullopt;
  bool absolute = false;
  std::u16string_view rest = s;
  char16_t c0 = s[0];
  if (s.size() >= 2 && s[1] == u':' && ((c0 >= u'A' && c0 <= u'Z') || (c0 >= u'a' && c0 <= u'z'))) {
    absolute = true;
    rest = s.substr(2);
  } else if (c0 == u'\\' || c0 == u'/') {
    absolute = true;
  }
  bool trailing = !rest.empty() && (rest.back() == u'\\' || rest.back() == u'/');
  std::vector<std::string> comps;
  size_t pos = 0;
  while (pos <= rest.size()) {
    size_t next = rest.find_first_of(u"\\/", pos);
    if (next == std::u16string_view::npos) next = rest.size();
    if (next > pos) {
      auto utf8 = utf16ToUtf8Exact(rest.substr(pos, next - pos));
      if (!utf8) return std::nullopt;
      comps.push_back(std::move(*utf8));
    }
    pos = next + 1;
  }
  return resolve(absolute, comps, trailing);
}

std::string fromNativePath(const std::string& nativeUtf8) { return utf8ToSjis(nativeUtf8); }

FileStat statNative(const std::string& nativeUtf8) {
  bool ok = false;
  return statToFileStat(nativeUtf8, ok);
}

FileStat statPath(const std::string& gamePathSjis) {
  auto native = toNativePath(gamePathSjis);
  if (!native) return {};
  return statNative(*native);
}

bool isSymbolicLink(const std::string& gamePathSjis) {
  auto native = toNativePath(gamePathSjis);
  if (!native) return false;
  std::string path = *native;
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

std::optional<std::string> resolvedNativePath(const std::string& gamePathSjis) {
  auto native = toNativePath(gamePathSjis);
  if (!native) return std::nullopt;
  char* real = realpath(native->c_str(), nullptr);
  if (!real) return std::nullopt;
  std::string out(real);
  free(real);
  return out;
}

std::vector<DirEntry> listDirectoryNative(const std::string& nativeUtf8) {
  std::vector<DirEntry> out;
  std::vector<std::string> names;
  if (!readNames(nativeUtf8, names)) return out;
  for (const auto& n : names) {
    auto sjis = utf8ToSjisExact(n);
    if (!sjis) continue;
    DirEntry e;
    e.name = std::move(*sjis);
    e.stat = statNative(joinPath(nativeUtf8, n));
    if (!e.stat.exists) continue;  // vanished, or a dangling link
    struct stat own {};
    e.stat.isLink = ::lstat(joinPath(nativeUtf8, n).c_str(), &own) == 0 && S_ISLNK(own.st_mode);
    out.push_back(std::move(e));
  }
  return out;
}

std::vector<DirEntry> listDirectory(const std::string& gamePathSjis) {
  auto native = toNativePath(gamePathSjis);
  if (!native) return {};
  return listDirectoryNative(*native);
}

bool makeDirectory(const std::string& gamePathSjis) {
  auto native = toNativePath(gamePathSjis);
  if (!native) return false;
  if (::mkdir(native->c_str(), 0777) == 0) {
    forgetListing(parentOf(*native));
    return true;
  }
  struct stat st {};
  return errno == EEXIST && stat(native->c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool makeDirectories(const std::string& gamePathSjis) { return makeDirectories(gamePathSjis, nullptr); }

bool makeDirectories(const std::string& gamePathSjis, int* systemError) {
  if (systemError) *systemError = 0;
  auto native = toNativePath(gamePathSjis);
  if (!native) {
    if (systemError) *systemError = EINVAL;
    return false;
  }
  std::string path = *native;
  size_t pos = 1;
  for (;;) {
    size_t next = path.find('/', pos);
    std::string prefix = path.substr(0, next);
    if (!prefix.empty() && prefix != "/") {
      if (::mkdir(prefix.c_str(), 0777) == 0) {
        forgetListing(parentOf(prefix));
      } else {
        const int why = errno;
        struct stat st {};
        if (why != EEXIST || stat(prefix.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
          if (systemError) *systemError = why == EEXIST ? ENOTDIR : why;
          return false;
        }
      }
    }
    if (next == std::string::npos || next + 1 >= path.size()) break;
    pos = next + 1;
  }
  return true;
}

bool removeFile(const std::string& gamePathSjis) {
  auto native = toNativePath(gamePathSjis);
  if (!native) return false;
  if (::unlink(native->c_str()) != 0) return false;
  forgetListing(parentOf(*native));
  return true;
}

bool removeDirectory(const std::string& gamePathSjis) {
  auto native = toNativePath(gamePathSjis);
  if (!native) return false;
  if (::rmdir(native->c_str()) != 0) return false;
  forgetListing(parentOf(*native));
  forgetListing(*native);
  return true;
}

bool renameFile(const std::string& fromSjis, const std::string& toSjis) {
  auto from = toNativePath(fromSjis);
  auto to = toNativePath(toSjis);
  if (!from || !to) return false;
  if (::rename(from->c_str(), to->c_str()) != 0) return false;
  forgetListing(parentOf(*from));
  forgetListing(parentOf(*to));
  return true;
}

bool moveFileNoReplace(const std::string& fromSjis, const std::string& toSjis, int* systemError) {
  auto fail = [systemError](int e) {
    if (systemError) *systemError = e;
    return false;
  };
  auto from = toNativePath(fromSjis);
  auto to = toNativePath(toSjis);
  if (!from || !to) return fail(EINVAL);
  if (::renameat2(AT_FDCWD, from->c_str(), AT_FDCWD, to->c_str(), RENAME_NOREPLACE) != 0) {
    const int e = errno;
    if (e != EINVAL && e != ENOSYS) return fail(e);
    // A file system without the flag: a second link, then the old name
    // goes (link never replaces an existing name either).
    if (::link(from->c_str(), to->c_str()) != 0) return fail(errno);
    if (::unlink(from->c_str()) != 0) {
      const int u = errno;
      ::unlink(to->c_str());
      return fail(u);
    }
  }
  forgetListing(parentOf(*from));
  forgetListing(parentOf(*to));
  return true;
}

bool folderStampNative(const std::string& nativeUtf8, FolderStamp* out) {
  struct stat st {};
  if (::stat(nativeUtf8.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
  out->mtimeNs = toNs(st.st_mtim);
  out->ctimeNs = toNs(st.st_ctim);
  out->inode = static_cast<uint64_t>(st.st_ino);
  out->device = static_cast<uint64_t>(st.st_dev);
  out->takenNs = nowRealtimeNs();
  return true;
}

bool folderUnchanged(const FolderStamp& before, const FolderStamp& now) {
  return before.mtimeNs == now.mtimeNs && before.ctimeNs == now.ctimeNs && before.inode == now.inode &&
         before.device == now.device && before.takenNs - std::max(before.mtimeNs, before.ctimeNs) >= kRacyNs;
}

void invalidateDirectoryCache() {
  std::lock_guard<std::mutex> lock(g_cacheMutex);
  g_cache.clear();
}

std::string currentDirectory() { return utf8ToSjis(cwdNative()); }

std::u16string currentDirectoryUtf16() { return utf8ToUtf16(cwdNative()); }

bool setCurrentDirectory(const std::string& gamePathSjis) {
  auto native = toNativePath(gamePathSjis);
  return native && ::chdir(native->c_str()) == 0;
}

bool setCurrentDirectoryUtf16(std::u16string_view gamePath) {
  auto native = toNativePathUtf16(gamePath);
  return native && ::chdir(native->c_str()) == 0;
}

std::string specialFolderNative(SpecialFolder which) {
  switch (which) {
    case SpecialFolder::ApplicationData: {
      // Only an absolute XDG_DATA_HOME counts; a relative one is invalid.
      if (const char* x = std::getenv("XDG_DATA_HOME"); x && x[0] == '/') return withSlash(x);
      return withSlash(homeNative()) + ".local/share/";
    }
    case SpecialFolder::Documents: return withSlash(homeNative());
    case SpecialFolder::Cache:
      if (const char* x = std::getenv("XDG_CACHE_HOME"); x && x[0] == '/') return withSlash(x);
      return withSlash(homeNative()) + ".cache/";
    case SpecialFolder::Config:
      if (const char* x = std::getenv("XDG_CONFIG_HOME"); x && x[0] == '/') return withSlash(x);
      return withSlash(homeNative()) + ".config/";
    case SpecialFolder::Temporary:
      if (const char* t = std::getenv("TMPDIR"); t && *t) return withSlash(t);
      return "/tmp/";
  }
  return "/tmp/";
}

std::string specialFolder(SpecialFolder which) { return utf8ToSjis(specialFolderNative(which)); }

std::u16string specialFolderUtf16(SpecialFolder which) { return utf8ToUtf16(specialFolderNative(which)); }

std::optional<std::vector<uint8_t>> readWholeFile(const std::string& gamePathSjis) {
  auto native = toNativePath(gamePathSjis);
  if (!native) return std::nullopt;
  int fd = ::open(native->c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::vector<uint8_t> data;
  struct stat st {};
  if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) data.reserve(static_cast<size_t>(st.st_size));
  uint8_t buf[65536];
  for (;;) {
    ssize_t r = ::read(fd, buf, sizeof buf);
    if (r < 0) {
      if (errno == EINTR) continue;
      ::close(fd);
      return std::nullopt;
    }
    if (r == 0) break;
    data.insert(data.end(), buf, buf + r);
  }
  ::close(fd);
  return data;
}

namespace {

// The program's own mark in its temporary files' names: the start-up sweep
// removes only names that carry it, never another program's ".x.tmpAbC123".
const char kTempMarker[] = ".tmp-zorbe-";
constexpr size_t kTempRandomChars = 6;

// Opens a new temporary file ".<base>.tmp-zorbe-XXXXXX" in `dir` with mode 0666
// (the umask applies, as for any new file).
int createTemporary(const std::string& dir, const std::string& base, std::string* path) {
  static const char kChars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  static std::atomic<uint64_t> counter{0};
  uint64_t seed = static_cast<uint64_t>(nowRealtimeNs()) ^ (static_cast<uint64_t>(::getpid()) << 32);
  for (int attempt = 0; attempt < 100; ++attempt) {
    uint64_t x = seed + 0x9E3779B97F4A7C15ull * (++counter);
    x ^= x >> 31;
    x *= 0xBF58476D1CE4E5B9ull;
    x ^= x >> 29;
    std::string name = "." + base + kTempMarker;
    for (size_t i = 0; i < kTempRandomChars; ++i) {
      name.push_back(kChars[x % 62]);
      x /= 62;
    }
    *path = joinPath(dir, name);
    const int fd = ::open(path->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
}

bool isTemporaryName(const std::string& name) {
  // "." + at least one character + ".tmp-zorbe-" + six letters or digits.
  const size_t tail = sizeof kTempMarker - 1 + kTempRandomChars;
  if (name.size() < 2 + tail || name[0] != '.') return false;
  if (name.compare(name.size() - tail, sizeof kTempMarker - 1, kTempMarker) != 0) return false;
  for (size_t i = name.size() - kTempRandomChars; i < name.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(name[i]);
    if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))) return false;
  }
  return true;
}

}  // namespace

bool writeFileAtomic(const std::string& gamePathSjis, const void* data, size_t size, int* systemError,
                     FileFlush flush) {
  int why = 0;
  auto fail = [&](int error) {
    if (systemError) *systemError = error;
    return false;
  };
  if (systemError) *systemError = 0;
  auto native = toNativePath(gamePathSjis);
  if (!native || (size > 0 && !data)) return fail(EINVAL);
  std::string target = *native;
  while (target.size() > 1 && target.back() == '/') target.pop_back();
  const std::string dir = parentOf(target);
  const std::string base = target.substr(target.rfind('/') + 1);

  // The name itself is replaced, never what a symbolic link in its place
  // names: the rename below swaps the link for the new file and leaves the
  // link's target alone. A file that is there but cannot be read holds the
  // player's data out of reach: it is never written over.
  struct stat old {};
  const bool exists = ::lstat(target.c_str(), &old) == 0;
  const bool replacing = exists && S_ISREG(old.st_mode);
  if (exists && !replacing && !S_ISLNK(old.st_mode)) return fail(S_ISDIR(old.st_mode) ? EISDIR : EINVAL);
  if (replacing) {
    const int probe = ::open(target.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY);
    if (probe < 0) return fail(errno);
    // A file that already holds these very bytes is left as it is: it was
    // made durable when it was written, and writing it again would only
    // cost a flush of the disk (the program stores its files on every way
    // out, most of them unchanged).
    const bool same = static_cast<uint64_t>(old.st_size) == size && holdsBytes(probe, data, size);
    ::close(probe);
    if (same) return true;
  }

  std::string tmp;
  const int fd = createTemporary(dir, base, &tmp);
  if (fd < 0) return fail(errno);
  bool ok = true;
  // A replaced file keeps its mode; a new one (or one in place of a link)
  // has 0666 less the umask.
  if (replacing && ::fchmod(fd, old.st_mode & 0777) != 0) ok = false;
  if (ok && !writeAll(fd, static_cast<const uint8_t*>(data), size)) ok = false;
  if (ok && flush == FileFlush::ToDisk && ::fsync(fd) != 0) ok = false;
  if (!ok) why = errno;
  if (::close(fd) != 0 && ok) {
    why = errno;
    ok = false;
  }
  if (ok && ::rename(tmp.c_str(), target.c_str()) != 0) {
    why = errno;
    ok = false;
  }
  if (!ok) {
    ::unlink(tmp.c_str());
    forgetListing(dir);
    return fail(why ? why : EIO);
  }
  if (flush == FileFlush::ToDisk) syncDirectory(dir);
  forgetListing(dir);
  return true;
}

ReadOutcome readRegularFile(const std::string& gamePathSjis, uint64_t maxSize) {
  ReadOutcome out;
  auto native = toNativePath(gamePathSjis);
  if (!native) {
    out.error = ReadError::BadName;
    return out;
  }
  // O_NONBLOCK: opening a FIFO for reading would wait for a writer.
  const int fd = ::open(native->c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) {
    out.systemError = errno;
    out.error = errno == ENOENT || errno == ENOTDIR ? ReadError::Missing : ReadError::Unreadable;
    return out;
  }
  struct stat st {};
  if (fstat(fd, &st) != 0) {
    out.systemError = errno;
    out.error = ReadError::Unreadable;
  } else if (!S_ISREG(st.st_mode)) {
    out.systemError = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
    out.error = ReadError::NotRegular;
  } else if (static_cast<uint64_t>(st.st_size) > maxSize) {
    out.systemError = EFBIG;
    out.error = ReadError::TooLarge;
  }
  if (out.error != ReadError::None) {
    ::close(fd);
    return out;
  }
  // Back to blocking reads for a regular file.
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  try {
    out.data.reserve(static_cast<size_t>(st.st_size));
    uint8_t buf[65536];
    for (;;) {
      const ssize_t r = ::read(fd, buf, sizeof buf);
      if (r < 0) {
        if (errno == EINTR) continue;
        out.systemError = errno;
        out.error = ReadError::Unreadable;
        break;
      }
      if (r == 0) break;
      if (out.data.size() + static_cast<size_t>(r) > maxSize) {  // grew while being read
        out.systemError = EFBIG;
        out.error = ReadError::TooLarge;
        break;
      }
      out.data.insert(out.data.end(), buf, buf + r);
    }
  } catch (const std::bad_alloc&) {
    out.systemError = ENOMEM;
    out.error = ReadError::OutOfMemory;
  }
  ::close(fd);
  if (out.error != ReadError::None) out.data = {};
  return out;
}

int removeStaleTemporaries(const std::string& folderSjis) {
  auto native = toNativePath(folderSjis);
  if (!native) return 0;
  std::vector<std::string> names;
  if (!readNames(*native, names)) return 0;
  int removed = 0;
  for (const auto& name : names) {
    if (!isTemporaryName(name)) continue;
    const std::string path = joinPath(*native, name);
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    if (::unlink(path.c_str()) == 0) ++removed;
  }
  if (removed) forgetListing(*native);
  return removed;
}

void setRawWriteFunction(RawWriteFunction fn) { rawWrite() = std::move(fn); }

std::string systemErrorText(int systemError) {
  char buf[256] = {};
  // The GNU strerror_r returns its text (not always in buf).
  const char* text = ::strerror_r(systemError, buf, sizeof buf);
  return text ? std::string(text) : std::string("error ") + std::to_string(systemError);
}

}  // namespace platform
