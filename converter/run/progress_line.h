// How far a long run is, on one line of standard error that is written over as the run goes on:
// only when standard error is a terminal, and gone again before each message, at the end, and
// when SIGINT, SIGTERM or SIGHUP ends the run, so that the messages stand as they would without
// it.
#pragma once

#include <signal.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "console/message_language.h"

namespace converter {

// "1234 of 10000 pictures, 850/s, 10 s left" after `seconds` of a run; "1234 pictures, 850/s"
// when the total is not known; in German "1234 von 10000 Bildern, 850/s, noch 10 s".
std::string ProgressText(std::size_t done, std::optional<std::size_t> total, double seconds,
                         console::Language language);

// The time as the progress line reads it: the steady clock's. A test gives a clock of its own and
// so decides when the line is due, whatever the speed of the machine.
using ProgressClock = std::function<std::chrono::steady_clock::time_point()>;

class ProgressLine {
 public:
  // Shows the progress of `total` items (none: not known) on `fd` if `wanted`, `fd` is a
  // terminal and there may be more than one item.
  ProgressLine(std::optional<std::size_t> total, int fd, bool wanted = true,
               ProgressClock clock = std::chrono::steady_clock::now);
  ProgressLine(const ProgressLine&) = delete;
  ProgressLine& operator=(const ProgressLine&) = delete;
  ~ProgressLine();

  // Writes the line anew for `done` items, unless the run is young or it was written a moment ago.
  void Show(std::size_t done);
  // Removes the line, if it is shown.
  void Clear();
  // Writes `text` (whole lines) to the line's descriptor, the line removed first. Each member
  // may be called from any thread.
  void WriteLines(std::string_view text);

 private:
  void ClearLocked();

  std::mutex mutex_;
  const bool enabled_;
  bool shown_ = false;
  int fd_;
  std::optional<std::size_t> total_;
  ProgressClock clock_;
  std::chrono::steady_clock::time_point start_;
  std::chrono::steady_clock::time_point last_;
};

// While a run of many pictures writes files, the signals that end it from outside (SIGINT,
// SIGTERM, SIGHUP, as far as they are not ignored) are blocked on every thread started after
// this, and a thread of its own waits for them: when one comes, `settle` puts on the disk the
// names already given (and writes their messages), and then the process ends by the signal as
// it would have without the watch. A second signal meanwhile ends it at once.
class EndingSignalWatch {
 public:
  explicit EndingSignalWatch(std::function<void()> settle);
  EndingSignalWatch(const EndingSignalWatch&) = delete;
  EndingSignalWatch& operator=(const EndingSignalWatch&) = delete;
  // Ends the thread and unblocks the signals; one that came meanwhile then takes effect. When
  // the thread has taken a signal already, waits for it to end the process.
  ~EndingSignalWatch();

 private:
  void Watch();

  std::function<void()> settle_;
  sigset_t taken_{};
  sigset_t before_{};
  int first_ = 0;  // a signal of the set, sent to the thread to end it
  // Who ends the watch: its destructor or a signal taken, whichever claims it first.
  enum class State { kWatching, kEnding, kTaken };
  std::atomic<State> state_{State::kWatching};
  std::atomic<int> late_{0};  // a signal that came after the destructor claimed the end
  std::thread thread_;
};

}  // namespace converter
