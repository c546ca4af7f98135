/*
 * Turns environment variables into one record of options and keeps it for the life of the process.
 * Each value comes through a caller's lookup or getenv; the stored record is filled on first use
 * and overwritten in place by a reload.
 */
#include "lib/base/library_options.h"

#include <cstdlib>
#include <cstring>

namespace DaDor {

namespace {

LibraryOptions& StoredLibraryOptions() {
  // Initialised by the first call, even when threads race to it. A reload assigns into this same
  // object, so references already handed out see the new values.
  static LibraryOptions options = LibraryOptions::Read();
  return options;
}

}  // namespace

bool Switch_IsOn(const char* value) { return value && std::strcmp(value, "1") == 0; }

const char* Switch_Value(const char* name) { return std::getenv(name); }

LibraryOptions LibraryOptions::Read(const std::function<const char*(const char*)>& read) {
  const auto value = [&read](const char* name) { return read ? read(name) : Switch_Value(name); };
  const auto on = [&value](const char* name) { return Switch_IsOn(value(name)); };
  const auto text = [&value](const char* name) {
    const char* v = value(name);
    // A std::string must not be built from null, so unset becomes empty.
    return std::string(v ? v : "");
  };
  LibraryOptions o;
  o.logToStderr = on("ZORBE_LOG_STDERR");
  o.traceStartup = on("ZORBE_TRACE_STARTUP");
  o.softKernel = text("ZORBE_SOFT_KERNEL");
  o.gpuBackend = text("ZORBE_GPU_BACKEND");
  o.glAllowSoftware = on("ZORBE_GL_ALLOW_SOFTWARE");
  o.gl3NoDirect = on("ZORBE_GL3_NO_DIRECT");
  o.gl2NoDirect = on("ZORBE_GL2_NO_DIRECT");
  o.gl3PresentBlit = on("ZORBE_GL3_PRESENT_BLIT");
  o.glNoPartPresent = on("ZORBE_GL_NO_PART_PRESENT");
  o.rendererProbeHangs = on("ZORBE_RENDERER_PROBE_HANGS");
  return o;
}

const LibraryOptions& LibraryOptions_Get() { return StoredLibraryOptions(); }

void LibraryOptions_Reload() { StoredLibraryOptions() = LibraryOptions::Read(); }

}  // namespace DaDor
