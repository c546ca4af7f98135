/*
 * Opens FFmpeg's five shared objects with dlopen and fills a table of function pointers from them
 * with dlsym. File names are built from the major versions in the FFmpeg headers, so the libraries
 * opened match the types the table was compiled with. Loading stops at the first library or
 * function not found, and systemFfmpegCalls keeps the outcome for the whole process.
 */
#include "platform/ffmpeg/ffmpeg_calls.h"

#include <dlfcn.h>

#include <cstdio>

namespace platform {
namespace {

// Two steps, because # does not expand its argument: the outer macro first turns a version macro
// into its number, say 58, and the inner one then quotes it as "58".
#define ZORBE_STRINGIFY2(x) #x
#define ZORBE_STRINGIFY(x) ZORBE_STRINGIFY2(x)

// The field names must match the library names in ZORBE_FFMPEG_CALLS, which the resolving macro
// uses as members.
struct LibraryHandles {
  void* avutil = nullptr;
  void* swresample = nullptr;
  void* swscale = nullptr;
  void* avcodec = nullptr;
  void* avformat = nullptr;
};

bool Open(const char* name, void** handle, std::string* error) {
  *handle = name ? ::dlopen(name, RTLD_NOW | RTLD_LOCAL) : nullptr;
  if (*handle) return true;
  const char* why = ::dlerror();
  *error = std::string("cannot load ") + (name ? name : "(no name)") + (why ? std::string(": ") + why : "");
  return false;
}

}  // namespace

FfmpegLibraryNames systemFfmpegLibraryNames() {
  FfmpegLibraryNames n;
  n.avutil = "libavutil.so." ZORBE_STRINGIFY(LIBAVUTIL_VERSION_MAJOR);
  n.swresample = "libswresample.so." ZORBE_STRINGIFY(LIBSWRESAMPLE_VERSION_MAJOR);
  n.swscale = "libswscale.so." ZORBE_STRINGIFY(LIBSWSCALE_VERSION_MAJOR);
  n.avcodec = "libavcodec.so." ZORBE_STRINGIFY(LIBAVCODEC_VERSION_MAJOR);
  n.avformat = "libavformat.so." ZORBE_STRINGIFY(LIBAVFORMAT_VERSION_MAJOR);
  return n;
}

bool loadFfmpegCalls(const FfmpegLibraryNames& names, FfmpegCalls* calls, std::string* error) {
  std::string ignored;
  if (!error) error = &ignored;
  LibraryHandles h;
  // In dependency order, so that a missing library is named itself rather
  // than through the first library that needs it.
  if (!Open(names.avutil, &h.avutil, error) || !Open(names.swresample, &h.swresample, error) ||
      !Open(names.swscale, &h.swscale, error) || !Open(names.avcodec, &h.avcodec, error) ||
      !Open(names.avformat, &h.avformat, error))
    return false;
  // Filled locally and copied only once every lookup has succeeded, so a failure part-way leaves
  // the caller's table untouched.
  FfmpegCalls found;
#define ZORBE_FFMPEG_RESOLVE(library, function)                                               \
  found.function = reinterpret_cast<decltype(found.function)>(::dlsym(h.library, #function)); \
  if (!found.function) {                                                                      \
    *error = std::string(names.library) + " has no " #function;                               \
    return false;                                                                             \
  }
  ZORBE_FFMPEG_CALLS(ZORBE_FFMPEG_RESOLVE)
#undef ZORBE_FFMPEG_RESOLVE
  *calls = found;
  return true;
}

const FfmpegCalls* systemFfmpegCalls() {
  // Initialisation of a function's static runs once even when threads race here; the table is
  // static too, so the pointer outlives the lambda.
  static const FfmpegCalls* const loaded = [] {
    static FfmpegCalls calls;
    std::string error;
    if (loadFfmpegCalls(systemFfmpegLibraryNames(), &calls, &error)) return static_cast<const FfmpegCalls*>(&calls);
    std::fprintf(stderr, "zorbe: movies cannot be played: %s\n", error.c_str());
    return static_cast<const FfmpegCalls*>(nullptr);
  }();
  return loaded;
}

}  // namespace platform

// The file's own macros end with it (the test build compiles sources together).
#undef ZORBE_STRINGIFY
#undef ZORBE_STRINGIFY2
