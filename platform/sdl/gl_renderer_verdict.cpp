/*
 * Boils down what can change the display's GL renderer to a digest of 16 hex digits, and writes
 * and reads the three-line text that ties a renderer to such a digest. glDriverIdentity gathers
 * facts as lines of one text and hashes it; the same facts must come in the same order, or a kept
 * verdict would be lost for nothing. A text is accepted only if writing its contents again gives
 * the same bytes. Loading and saving the verdict file is left to the caller.
 */
#include "platform/sdl/gl_renderer_verdict.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace platform {

namespace {

// The whole line is compared, its number included: changing it turns texts already written into no
// verdict.
constexpr char kVerdictHeader[] = "zorbe GL renderer verdict 1";
// Takes the place of the "renderer " line. A renderer that bore this very name would be written
// with that prefix, so the two cannot be confused.
constexpr char kNoGl[] = "no GL context";

void AddLine(std::string& text, const std::string& line) {
  text += line;
  text += '\n';
}

// A file's name, size, time and file number (of what a link names); nothing
// when it is not there.
void AddFile(std::string& text, const std::string& path) {
  struct stat st {};
  // A missing file adds no line, so a library that appears or goes changes the digest just as a
  // changed one does.
  if (::stat(path.c_str(), &st) != 0) return;
  AddLine(text, "file " + path + " " + std::to_string(st.st_size) + " " + std::to_string(st.st_mtim.tv_sec) + "." +
                    std::to_string(st.st_mtim.tv_nsec) + " " + std::to_string(st.st_ino));
}

// The start of a small regular file (a device's id under /sys), without its
// line end; empty when it cannot be read. Opened without blocking.
std::string SmallFile(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return "";
  struct stat st {};
  char buf[128];
  ssize_t n = -1;
  // The open descriptor is checked, not the path again, and n stays -1 for anything but a regular
  // file. One read is made, so a longer file counts by its first 128 bytes at most.
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) n = ::read(fd, buf, sizeof buf);
  ::close(fd);
  if (n <= 0) return "";
  std::string text(buf, static_cast<size_t>(n));
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return text;
}

// The names in a folder, sorted; empty when it cannot be listed.
std::vector<std::string> FolderNames(const std::string& path) {
  std::vector<std::string> names;
  DIR* dir = ::opendir(path.c_str());
  if (!dir) return names;
  while (const dirent* e = ::readdir(dir)) {
    const std::string name = e->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  ::closedir(dir);
  // readdir promises no order; unsorted, the same files could give another digest.
  std::sort(names.begin(), names.end());
  return names;
}

// The folders a colon-separated variable names.
std::vector<std::string> PathList(const char* variable) {
  std::vector<std::string> out;
  const char* value = std::getenv(variable);
  if (!value) return out;
  std::string all = value;
  size_t from = 0;
  // The bound includes the end, where substr still gives an empty part. "/a::/b" gives "/a" and
  // "/b"; for "/a:" the last round starts at 3, the size, finds no colon and stops.
  while (from <= all.size()) {
    const size_t colon = all.find(':', from);
    const std::string part = all.substr(from, colon == std::string::npos ? std::string::npos : colon - from);
    if (!part.empty()) out.push_back(part);
    if (colon == std::string::npos) break;
    from = colon + 1;
  }
  return out;
}

// The variables that choose a GL library or driver, or change what it says.
constexpr const char* kDriverVariables[] = {"SDL_VIDEODRIVER",
                                            "SDL_OPENGL_LIBRARY",
                                            "SDL_VIDEO_GL_DRIVER",
                                            "LD_LIBRARY_PATH",
                                            "LD_PRELOAD",
                                            "LIBGL_ALWAYS_SOFTWARE",
                                            "LIBGL_ALWAYS_INDIRECT",
                                            "LIBGL_DRIVERS_PATH",
                                            "GALLIUM_DRIVER",
                                            "MESA_LOADER_DRIVER_OVERRIDE",
                                            "MESA_GL_VERSION_OVERRIDE",
                                            "DRI_PRIME",
                                            "__GLX_VENDOR_LIBRARY_NAME",
                                            "__EGL_VENDOR_LIBRARY_FILENAMES",
                                            "__EGL_VENDOR_LIBRARY_DIRS",
                                            "__NV_PRIME_RENDER_OFFLOAD",
                                            "EGL_PLATFORM"};

// Where the GL libraries and Mesa's drivers are looked for.
constexpr const char* kLibraryFolders[] = {"/usr/lib/x86_64-linux-gnu",
                                           "/usr/lib/aarch64-linux-gnu",
                                           "/usr/lib/i386-linux-gnu",
                                           "/usr/lib/arm-linux-gnueabihf",
                                           "/usr/lib64",
                                           "/usr/lib",
                                           "/usr/local/lib"};
constexpr const char* kGlLibraries[] = {
    "libGL.so.1",       "libGLX.so.0",        "libGLX_mesa.so.0", "libGLX_nvidia.so.0", "libEGL.so.1",
    "libEGL_mesa.so.0", "libEGL_nvidia.so.0", "libglapi.so.0",    "libGLdispatch.so.0", "libgallium_dri.so"};

void AddDriverFolder(std::string& text, const std::string& folder) {
  // The suffix has 7 characters; testing the size first keeps the subtraction from wrapping on a
  // shorter name.
  for (const std::string& name : FolderNames(folder))
    if (name.size() > 7 && name.compare(name.size() - 7, 7, "_dri.so") == 0) {
      std::string path = folder;
      path += '/';
      path += name;
      AddFile(text, path);
    }
}

// 64-bit FNV-1a: the product wraps modulo 2^64 by design. Bytes are taken unsigned, so those above
// 0x7F hash alike whether or not char is signed.
uint64_t Fnv1a(const std::string& text) {
  uint64_t h = 14695981039346656037ull;
  for (const unsigned char c : text) {
    h ^= c;
    h *= 1099511628211ull;
  }
  return h;
}

}  // namespace

std::string glDriverIdentity(const std::string& server) {
  std::string text;
  AddLine(text, "server " + server);
  for (const char* name : kDriverVariables) {
    const char* value = std::getenv(name);
    // A variable set to nothing still adds a line, and so differs from one that is not set.
    if (value) AddLine(text, std::string("env ") + name + "=" + value);
  }
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  // Only whether a Wayland display is named counts, so moving from one socket name to another
  // keeps the verdict.
  AddLine(text, std::string("wayland ") + (wayland && *wayland ? "1" : "0"));
  std::vector<std::string> folders = PathList("LD_LIBRARY_PATH");
  folders.insert(folders.end(), std::begin(kLibraryFolders), std::end(kLibraryFolders));
  for (const std::string& folder : folders) {
    for (const char* library : kGlLibraries) AddFile(text, folder + "/" + library);
    AddDriverFolder(text, folder + "/dri");
  }
  for (const std::string& folder : PathList("LIBGL_DRIVERS_PATH")) AddDriverFolder(text, folder);
  // The graphics devices, each with its maker's and model's ids and the
  // kernel's driver; NVIDIA's driver says its version.
  for (const std::string& node : FolderNames("/dev/dri")) {
    const std::string device = "/sys/class/drm/" + node + "/device/";
    char driver[256] = "";
    // readlink writes no terminator, so one byte is held back for it. On failure the buffer stays
    // empty, and so does the driver's name.
    const ssize_t n = ::readlink((device + "driver").c_str(), driver, sizeof driver - 1);
    if (n > 0) driver[n] = '\0';
    // A link ending in "/drivers/i915" gives "i915". Without a slash, npos + 1 wraps to 0 and the
    // whole text is kept.
    const std::string driverName = std::string(driver).substr(std::string(driver).find_last_of('/') + 1);
    std::string line = "device " + node;
    // An unreadable part still adds its space, so a missing vendor cannot be taken for a missing
    // model.
    for (const std::string& part : {SmallFile(device + "vendor"), SmallFile(device + "device"), driverName}) {
      line += ' ';
      line += part;
    }
    AddLine(text, line);
  }
  AddLine(text, "nvidia " + SmallFile("/proc/driver/nvidia/version"));
  std::string machine = SmallFile("/etc/machine-id");
  if (machine.empty()) {
    char host[256] = "";
    // The zeroed last byte is never handed out, so a host name cut to fit still ends.
    if (::gethostname(host, sizeof host - 1) == 0) machine = host;
  }
  AddLine(text, "machine " + machine);
  // 16 digits, padded with zeros, and the terminator.
  char digest[17];
  std::snprintf(digest, sizeof digest, "%016llx", static_cast<unsigned long long>(Fnv1a(text)));
  return digest;
}

std::string rendererVerdictText(const std::string& identity, const std::string& renderer) {
  if (renderer.size() > kVerdictRendererMost) return "";
  // A line end inside the name would break the three-line layout. Bytes from 0x80 up are refused
  // either way: negative where char is signed, above 0x7E where it is not.
  for (const char c : renderer)
    if (c < 0x20 || c > 0x7E) return "";
  std::string text;
  AddLine(text, kVerdictHeader);
  AddLine(text, "identity " + identity);
  AddLine(text, renderer.empty() ? std::string(kNoGl) : "renderer " + renderer);
  return text;
}

// On false, *renderer is left as it was; the caller must not take an empty string there for "no GL
// context".
bool readRendererVerdict(const std::string& text, const std::string& identity, std::string* renderer) {
  // The final line end is what lets each search in the split below succeed.
  if (text.size() > kVerdictFileMost || text.empty() || text.back() != '\n' || identity.empty()) return false;
  std::vector<std::string> lines;
  for (size_t from = 0; from < text.size();) {
    const size_t end = text.find('\n', from);
    lines.push_back(text.substr(from, end - from));
    from = end + 1;
  }
  if (lines.size() != 3 || lines[0] != kVerdictHeader || lines[1] != "identity " + identity) return false;
  std::string kept;
  if (lines[2] != kNoGl) {
    static const std::string kRenderer = "renderer ";
    if (lines[2].compare(0, kRenderer.size(), kRenderer) != 0) return false;
    kept = lines[2].substr(kRenderer.size());
    // An empty name means that no context can be made, so a bare "renderer " line must not pass
    // for that.
    if (kept.empty()) return false;
  }
  // Only what the writer writes is read back.
  if (rendererVerdictText(identity, kept) != text) return false;
  *renderer = kept;
  return true;
}

// Checks the text against the identity it carries itself, so it is also true for a verdict of the
// present driver: callers try readRendererVerdict first, and ask this only once that has failed.
bool verdictForAnotherIdentity(const std::string& text) {
  const std::string mark = std::string(kVerdictHeader) + "\nidentity ";
  if (text.compare(0, mark.size(), mark) != 0) return false;
  const size_t end = text.find('\n', mark.size());
  if (end == std::string::npos) return false;
  std::string renderer;
  return readRendererVerdict(text, text.substr(mark.size(), end - mark.size()), &renderer);
}

}  // namespace platform
