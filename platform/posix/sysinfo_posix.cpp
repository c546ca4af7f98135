// Machine facts from sysconf, uname, /proc and CPUID.
#include "platform/sysinfo.h"

#include <sys/utsname.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

namespace platform {
namespace {

// A value in kB from /proc/meminfo, or -1.
long long meminfoKb(const char* key) {
  std::ifstream f("/proc/meminfo");
  std::string name;
  long long value = 0;
  std::string unit;
  // The stream stops a name at white space, so the colon is part of it and the key must carry it
  // too, as in "MemAvailable:". The getline then drops the unit, or an empty rest where a line has
  // none.
  while (f >> name >> value) {
    std::getline(f, unit);
    if (name == key) return value;
  }
  return -1;
}

std::string trim(const std::string& s) {
  // Text of nothing but blanks gives npos here and comes back empty, which cpuDescription takes as
  // no brand.
  size_t b = s.find_first_not_of(" \t");
  size_t e = s.find_last_not_of(" \t\r\n");
  return b == std::string::npos ? std::string() : s.substr(b, e - b + 1);
}

}  // namespace

int processorCount() {
  long n = sysconf(_SC_NPROCESSORS_ONLN);
  // sysconf gives -1 when it cannot tell; callers still get at least one processor.
  return n > 0 ? static_cast<int>(n) : 1;
}

uint64_t totalMemoryBytes() {
  long pages = sysconf(_SC_PHYS_PAGES);
  long size = sysconf(_SC_PAGESIZE);
  return pages > 0 && size > 0 ? static_cast<uint64_t>(pages) * static_cast<uint64_t>(size) : 0;
}

uint64_t freeMemoryBytes() {
  long long kb = meminfoKb("MemAvailable:");
  // The kernel's own estimate counts cache it can give back. The fallback below counts only pages
  // that are free now, so it is usually lower.
  if (kb >= 0) return static_cast<uint64_t>(kb) * 1024u;
  long pages = sysconf(_SC_AVPHYS_PAGES);
  long size = sysconf(_SC_PAGESIZE);
  return pages > 0 && size > 0 ? static_cast<uint64_t>(pages) * static_cast<uint64_t>(size) : 0;
}

std::string osDescription() {
  utsname u{};
  if (uname(&u) != 0) return "Linux";
  return std::string(u.sysname) + " " + u.release + " " + u.machine;
}

std::string cpuDescription() {
#if defined(__x86_64__) || defined(__i386__)
  unsigned a = 0, b = 0, c = 0, d = 0;
  // Leaf 0x80000000 returns the highest extended leaf in EAX. The brand text needs leaves
  // 0x80000002 to 0x80000004, 16 bytes each, so 48 bytes and a closing NUL fill the array of 49.
  if (__get_cpuid(0x80000000u, &a, &b, &c, &d) && a >= 0x80000004u) {
    char brand[49] = {};
    for (unsigned leaf = 0; leaf < 3; ++leaf) {
      unsigned r[4] = {};
      __get_cpuid(0x80000002u + leaf, &r[0], &r[1], &r[2], &r[3]);
      std::memcpy(brand + leaf * 16, r, 16);
    }
    std::string s = trim(brand);
    if (!s.empty()) return s;
  }
#endif
  std::ifstream f("/proc/cpuinfo");
  std::string line;
  while (std::getline(f, line)) {
    // The case matters: a line "model : 85" matches neither prefix and is passed over.
    if (line.rfind("model name", 0) == 0 || line.rfind("Model", 0) == 0) {
      size_t colon = line.find(':');
      if (colon != std::string::npos) return trim(line.substr(colon + 1));
    }
  }
  return "unknown processor";
}

int cpuSpeedMhzFrom(const std::string& cpufreqKhz, const std::string& cpuinfo) {
  char* end = nullptr;
  const long long khz = std::strtoll(cpufreqKhz.c_str(), &end, 10);
  // The end pointer tells whether a number was read at all; empty text falls through to the "cpu
  // MHz" lines. "3600000" kHz gives 3600, and the upper bound keeps the result within int.
  if (end != cpufreqKhz.c_str() && khz > 0 && khz < 100000000LL) return static_cast<int>(khz / 1000);
  size_t at = 0;
  while (at < cpuinfo.size()) {
    size_t eol = cpuinfo.find('\n', at);
    if (eol == std::string::npos) eol = cpuinfo.size();
    const std::string line = cpuinfo.substr(at, eol - at);
    at = eol + 1;
    if (line.rfind("cpu MHz", 0) != 0) continue;
    const size_t colon = line.find(':');
    if (colon == std::string::npos) continue;
    const double mhz = std::strtod(line.c_str() + colon + 1, nullptr);
    // The fraction is cut off: 2893.437 gives 2893. A line with no usable number is skipped and
    // the next one is tried.
    if (mhz > 0 && mhz < 100000000.0) return static_cast<int>(mhz);
  }
  return 0;
}

int cpuSpeedMhz() {
  auto read = [](const char* path) {
    std::ifstream f(path);
    std::string text;
    // With NUL as the delimiter one getline takes in the whole text, line ends included. A file
    // that cannot be opened gives empty text.
    std::getline(f, text, '\0');
    return text;
  };
  return cpuSpeedMhzFrom(read("/sys/devices/system/cpu/cpu0/cpufreq/scaling_cur_freq"), read("/proc/cpuinfo"));
}

std::string cpuVendor() {
#if defined(__x86_64__) || defined(__i386__)
  unsigned a = 0, b = 0, c = 0, d = 0;
  if (__get_cpuid(0, &a, &b, &c, &d)) {
    char v[13] = {};
    std::memcpy(v, &b, 4);
    // CPUID leaf 0 spreads the twelve letters over EBX, EDX and ECX in that order, not in the
    // order of the register names.
    std::memcpy(v + 4, &d, 4);
    std::memcpy(v + 8, &c, 4);
    return v;
  }
#endif
  return "";
}

bool cpuHasMmx() {
#if defined(__x86_64__)
  // MMX and SSE2 belong to the x86-64 base instruction set, so only 32-bit builds have to ask
  // CPUID.
  return true;
#elif defined(__i386__)
  unsigned a = 0, b = 0, c = 0, d = 0;
  return __get_cpuid(1, &a, &b, &c, &d) && (d & bit_MMX);
#else
  return false;
#endif
}

bool cpuHasSse2() {
#if defined(__x86_64__)
  return true;
#elif defined(__i386__)
  unsigned a = 0, b = 0, c = 0, d = 0;
  return __get_cpuid(1, &a, &b, &c, &d) && (d & bit_SSE2);
#else
  return false;
#endif
}

}  // namespace platform
