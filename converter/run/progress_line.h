// How far a long run is, on one line of standard error that is written over as the run goes on:
// only when standard error is a terminal, and gone again before each message and at the end, so
// that the messages stand as they would without it.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <string>

namespace converter {

// "1234 of 10000 pictures, 850/s, 10 s left" after `seconds` of a run.
std::string ProgressText(std::size_t done, std::size_t total, double seconds);

// The time as the progress line reads it: the steady clock's. A test gives a clock of its own and
// so decides when the line is due, whatever the speed of the machine.
using ProgressClock = std::function<std::chrono::steady_clock::time_point()>;

class ProgressLine {
 public:
  // Shows the progress of `total` items on `fd` if `wanted`, `fd` is a terminal and there is more
  // than one item.
  ProgressLine(std::size_t total, int fd, bool wanted = true,
               ProgressClock clock = std::chrono::steady_clock::now);
  ProgressLine(const ProgressLine&) = delete;
  ProgressLine& operator=(const ProgressLine&) = delete;
  ~ProgressLine() { Clear(); }

  // Writes the line anew for `done` items, unless the run is young or it was written a moment ago.
  void Show(std::size_t done);
  // Removes the line, if it is shown.
  void Clear();

 private:
  bool enabled_ = false;
  bool shown_ = false;
  int fd_;
  std::size_t total_;
  ProgressClock clock_;
  std::chrono::steady_clock::time_point start_;
  std::chrono::steady_clock::time_point last_;
};

}  // namespace converter
