// What the kernel knows of a running process: its CPU time and its resident memory.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <vector>

namespace bench {

// Time the process's main task has run on a CPU so far, in nanoseconds (/proc/PID/schedstat).
// The kernel counts it per task while it runs, so it does not depend on how busy the machine is.
std::uint64_t RunNanoseconds(pid_t pid);

// Peak resident memory of the process so far, in kB (VmHWM of /proc/PID/status).
long PeakResidentKb(pid_t pid);

// Sorted copy; the value below which `fraction` of the samples lie (nearest rank).
double Percentile(std::vector<double> samples, double fraction);
inline double Median(const std::vector<double>& samples) {
  return Percentile(samples, 0.5);
}
double Mean(const std::vector<double>& samples);

}  // namespace bench
