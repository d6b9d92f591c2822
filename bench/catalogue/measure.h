#pragma once
// Small measuring tools shared by the benchmarks: a stopwatch, CPU time, medians,
// the peak resident memory of a phase, and number formatting for the reports.

#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <sys/resource.h>
#include <vector>

namespace shelvora {

namespace bench {

class Stopwatch {
 public:
  Stopwatch() : start_(std::chrono::steady_clock::now()) {}
  double seconds() const { return std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count(); }

 private:
  std::chrono::steady_clock::time_point start_;
};

// User and system CPU seconds of this process so far.
struct CpuTime {
  double user = 0;
  double system = 0;
};

inline CpuTime cpu_time() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; };
  return {seconds(usage.ru_utime), seconds(usage.ru_stime)};
}

inline double median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const std::size_t mid = values.size() / 2;
  return values.size() % 2 == 1 ? values[mid] : (values[mid - 1] + values[mid]) / 2;
}

// Linux keeps the peak resident size (VmHWM) per process and lets the process reset
// it to the current size, so each phase can report its own peak.
// VmHWM in MiB (the peak since the last reset), or -1 when /proc cannot tell.
inline double peak_memory_mib() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmHWM:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
  }
  return -1;
}

// The peaks of the periods before the last reset (the reset clears ru_maxrss too).
inline double& earlier_peaks_mib() {
  static double peak = 0;
  return peak;
}

// Freed heap memory is handed back to the system first, so that what a phase
// allocates shows in its peak.
inline void reset_peak_memory() {
  earlier_peaks_mib() = std::max(earlier_peaks_mib(), peak_memory_mib());
  malloc_trim(0);
  std::ofstream clear("/proc/self/clear_refs");
  clear << "5";
}

inline double current_memory_mib() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmRSS:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
  }
  return -1;
}

// Heap memory in use (every malloc arena, and blocks mapped on their own), in MiB:
// what the live objects take, whatever freed memory the process still holds.
inline double heap_in_use_mib() {
  const struct mallinfo2 info = mallinfo2();
  return static_cast<double>(info.uordblks + info.hblkhd) / (1024.0 * 1024.0);
}

// The peak resident size of the whole process so far, in MiB, over every reset.
inline double process_peak_memory_mib() { return std::max(earlier_peaks_mib(), peak_memory_mib()); }

inline std::string fixed(double value, int decimals) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.*f", decimals, value);
  return buffer;
}

// 1234567 -> "1,234,567"
inline std::string grouped(double value) {
  const bool negative = value < 0;
  std::string digits = std::to_string(static_cast<std::int64_t>(negative ? -value + 0.5 : value + 0.5));
  std::string out;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return negative ? "-" + out : out;
}

// Every run's value, for the report: "[1.21 1.25 1.30]".
inline std::string all_runs(const std::vector<double>& values, int decimals) {
  std::string out = "[";
  for (std::size_t i = 0; i < values.size(); ++i) out += (i ? " " : "") + fixed(values[i], decimals);
  return out + "]";
}

}  // namespace bench

}  // namespace shelvora
