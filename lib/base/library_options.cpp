#include "lib/base/library_options.h"

#include <cstdlib>
#include <cstring>

namespace DaDor {

namespace {

LibraryOptions& StoredLibraryOptions() {
  static LibraryOptions options = LibraryOptions::Read();
  return options;
}

}  // namespace

LibraryOptions LibraryOptions::Read(const std::function<const char*(const char*)>& read) {
  const auto value = [&read](const char* name) { return read ? read(name) : std::getenv(name); };
  const auto set = [&value](const char* name) { return value(name) != nullptr; };
  const auto one = [&value](const char* name) {
    const char* v = value(name);
    return v && std::strcmp(v, "1") == 0;
  };
  const auto text = [&value](const char* name) {
    const char* v = value(name);
    return std::string(v ? v : "");
  };
  LibraryOptions o;
  o.logToStderr = set("ZORBE_LOG_STDERR");
  o.traceStartup = set("ZORBE_TRACE_STARTUP");
  o.softKernel = text("ZORBE_SOFT_KERNEL");
  o.gpuBackend = text("ZORBE_GPU_BACKEND");
  o.glAllowSoftware = one("ZORBE_GL_ALLOW_SOFTWARE");
  o.gl3NoDirect = set("ZORBE_GL3_NO_DIRECT");
  o.gl2NoDirect = set("ZORBE_GL2_NO_DIRECT");
  const char* blit = value("ZORBE_GL3_PRESENT_BLIT");
  o.gl3PresentBlit = blit && *blit == '1';
  o.glNoPartPresent = set("ZORBE_GL_NO_PART_PRESENT");
  o.rendererProbeHangs = one("ZORBE_RENDERER_PROBE_HANGS");
  return o;
}

const LibraryOptions& LibraryOptions_Get() { return StoredLibraryOptions(); }

void LibraryOptions_Reload() { StoredLibraryOptions() = LibraryOptions::Read(); }

}  // namespace DaDor
