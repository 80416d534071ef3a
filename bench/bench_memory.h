// Memory helpers of the benchmarks (Linux with glibc only; the benchmarks
// that use them are not built for Windows).
#pragma once

#include <malloc.h>

#include <cstdint>
#include <fstream>
#include <string>

namespace tsb::bench {

/// Keeps glibc from handing freed memory back to the system and from
/// serving large blocks by mmap, so that a store freed between rounds is
/// reused by the next one instead of being faulted in again. Without it a
/// benchmark that builds a 60 MB store per round measures the kernel's page
/// faults, which its peer never pays.
inline void KeepFreedMemory() {
  mallopt(M_TRIM_THRESHOLD, 1 << 30);
  mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);  // the largest glibc accepts
}

/// A line of /proc/<pid>/status such as "VmRSS" or "VmHWM", in kB; -1 when
/// it cannot be read.
inline long ProcessStatusKb(std::uint32_t processId, const char* key) {
  std::ifstream status("/proc/" + std::to_string(processId) + "/status");
  const std::string prefix = std::string(key) + ":";
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind(prefix, 0) == 0) return std::stol(line.substr(prefix.size()));
  }
  return -1;
}

/// Sets this process's peak resident size (VmHWM) back to its resident size
/// now, so that a later VmHWM tells the peak of what ran since. False where
/// the kernel does not offer it.
inline bool ResetPeakResident() {
  std::ofstream clear("/proc/self/clear_refs");
  clear << "5";
  clear.flush();
  return static_cast<bool>(clear);
}

}  // namespace tsb::bench
