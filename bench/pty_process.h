// A program running on the slave side of a pseudo-terminal, seen from the master side the way a
// terminal emulator sees it: bytes written as typed input or mouse reports, output read back.
// Every wait is bounded; a program that stops answering breaks the measurement with an error.
#pragma once

#include <sys/resource.h>
#include <sys/types.h>

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

namespace bench {

using Clock = std::chrono::steady_clock;

// What to start and how: argv[0] is the path, `env` the whole environment ("NAME=value").
struct Launch {
  std::vector<std::string> argv;
  std::vector<std::string> env;
  std::string directory;  // working directory; empty: the benchmark's own
  int columns = 80;
  int rows = 50;
  // The terminal's output processing (line feed to carriage return and line feed) is on, as in
  // a shell; off for a program that relies on the terminal to pass its bytes on unchanged.
  bool output_processing = true;
};

// The environment of a user's terminal session with the given TERM and COLORTERM (empty: unset).
std::vector<std::string> TerminalEnvironment(const std::string& term, const std::string& colorterm);

class PtyProcess {
 public:
  explicit PtyProcess(const Launch& launch);
  ~PtyProcess();
  PtyProcess(const PtyProcess&) = delete;
  PtyProcess& operator=(const PtyProcess&) = delete;

  pid_t Pid() const { return pid_; }
  const std::string& Name() const { return name_; }
  // When the program was started (just before the fork).
  Clock::time_point Started() const { return started_; }

  void Write(std::string_view bytes);
  // Waits up to `timeout_ms` for output; false when none came.
  bool WaitReadable(int timeout_ms);
  // Appends what is there to `out` and returns the number of bytes.
  std::size_t ReadAvailable(std::string& out);
  // Reads until `text` has appeared in what is read from now on; returns all of it.
  std::string ReadUntil(std::string_view text, int timeout_ms = 5000);
  // Reads until `count` bytes have come; returns them.
  std::string ReadBytes(std::size_t count, int timeout_ms = 5000);
  // Reads until nothing has come for `quiet_ms`; returns what was read.
  std::string DrainUntilQuiet(int quiet_ms, int limit_ms = 10000);
  // Changes the terminal's size, as a terminal window does (the program gets SIGWINCH).
  void Resize(int columns, int rows);

  // Waits for the program to end, reading its output meanwhile; returns the wait status and
  // fills `usage` (peak resident memory among it). Throws when it does not end in time.
  int WaitForExit(int timeout_ms, rusage* usage = nullptr);

  // The last bytes the program wrote, escape sequences made visible, to explain a failure.
  std::string RecentOutput() const;

 private:
  [[noreturn]] void Broken(const std::string& what) const;

  std::string name_;
  pid_t pid_ = -1;
  int master_ = -1;
  bool reaped_ = false;
  Clock::time_point started_;
  std::string recent_;
};

}  // namespace bench
