// Facts about the machine that the library logs and sizes itself by.
#pragma once
#include <cstdint>
#include <string>

namespace platform {

int processorCount();
uint64_t totalMemoryBytes();
uint64_t freeMemoryBytes();
std::string osDescription();   // e.g. "Linux 6.1.0 x86_64"
std::string cpuDescription();  // model name from the system
std::string cpuVendor();       // the 12-character CPUID vendor, "" when unknown
bool cpuHasMmx();              // always true on x86-64
bool cpuHasSse2();             // always true on x86-64
// The processor's current clock in MHz (truncated), read from the system
// without measuring; 0 when it does not say.
int cpuSpeedMhz();
// The same from the texts of the two places it is read from: cpufreq's
// current frequency in kHz (first choice) and /proc/cpuinfo's "cpu MHz".
int cpuSpeedMhzFrom(const std::string& cpufreqKhz, const std::string& cpuinfo);

}  // namespace platform
