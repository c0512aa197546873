// Measures the real editor in a pseudo-terminal: its CPU use while it waits for the mouse, and
// the time from one mouse motion report to the first bytes of the screen update it causes.
//
//   editor_bench [--samples N] [--idle-seconds S] [--editor PATH]
//
// Prints a table of figures. Exits non-zero only when the measurement itself breaks (the editor
// does not start, does not answer, or dies).
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

struct Options {
  int samples = 2000;
  double idle_seconds = 5.0;
  std::string editor = ZK_EDITOR_BINARY;
};

// Parses the command line; throws on anything it does not know.
Options ParseOptions(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument = argv[i];
    if (i + 1 >= argc) throw std::runtime_error("missing value after " + std::string(argument));
    const char* value = argv[++i];
    if (argument == "--samples") {
      options.samples = std::max(1, std::atoi(value));
    } else if (argument == "--idle-seconds") {
      options.idle_seconds = std::max(0.5, std::atof(value));
    } else if (argument == "--editor") {
      options.editor = value;
    } else {
      throw std::runtime_error("unknown option " + std::string(argument));
    }
  }
  return options;
}

// The editor running on the slave side of a pseudo-terminal of 80 x 25 cells.
class EditorProcess {
 public:
  explicit EditorProcess(const std::string& path) {
    winsize size{};
    size.ws_row = 25;
    size.ws_col = 80;
    pid_ = forkpty(&master_, nullptr, nullptr, &size);
    if (pid_ < 0) throw std::runtime_error(std::string("forkpty: ") + std::strerror(errno));
    if (pid_ == 0) {
      ::setenv("TERM", "xterm-256color", 1);
      ::setenv("COLORTERM", "truecolor", 1);
      ::setenv("LC_ALL", "C.UTF-8", 1);
      ::execl(path.c_str(), path.c_str(), static_cast<char*>(nullptr));
      std::fprintf(stderr, "exec %s: %s\n", path.c_str(), std::strerror(errno));
      ::_exit(127);
    }
  }

  EditorProcess(const EditorProcess&) = delete;
  EditorProcess& operator=(const EditorProcess&) = delete;

  ~EditorProcess() {
    if (pid_ > 0 && !exited_) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    if (master_ >= 0) ::close(master_);
  }

  pid_t pid() const { return pid_; }

  void Write(std::string_view bytes) {
    while (!bytes.empty()) {
      const ssize_t written = ::write(master_, bytes.data(), bytes.size());
      if (written < 0 && errno == EINTR) continue;
      if (written <= 0) throw std::runtime_error("write to the editor failed");
      bytes.remove_prefix(static_cast<std::size_t>(written));
    }
  }

  // Waits up to `timeout_ms` for output; returns false when none came. Throws when the editor
  // has closed the terminal.
  bool WaitReadable(int timeout_ms) {
    pollfd descriptor{master_, POLLIN, 0};
    for (;;) {
      const int ready = ::poll(&descriptor, 1, timeout_ms);
      if (ready < 0 && errno == EINTR) continue;
      if (ready < 0) throw std::runtime_error("poll failed");
      if (ready == 0) return false;
      if ((descriptor.revents & POLLIN) != 0) return true;
      throw std::runtime_error("the editor closed its terminal");
    }
  }

  // Reads what is there now into `seen`; returns the number of bytes.
  std::size_t ReadAvailable(std::string& seen) {
    char buffer[65536];
    const ssize_t count = ::read(master_, buffer, sizeof buffer);
    if (count < 0 && errno == EINTR) return 0;
    if (count <= 0) throw std::runtime_error("the editor closed its terminal");
    seen.append(buffer, static_cast<std::size_t>(count));
    recent_.append(buffer, static_cast<std::size_t>(count));
    if (recent_.size() > kRecentBytes) recent_.erase(0, recent_.size() - kRecentBytes);
    return static_cast<std::size_t>(count);
  }

  // The last bytes the editor wrote, for the message when something breaks.
  const std::string& recent_output() const { return recent_; }

  // Reads until `text` has appeared in the output; throws after `timeout_ms`.
  void WaitForText(std::string_view text, int timeout_ms) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
    std::string seen;
    while (seen.find(text) == std::string::npos) {
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
      if (left <= 0 || !WaitReadable(static_cast<int>(left))) {
        throw std::runtime_error("the editor did not show \"" + std::string(text) + "\"");
      }
      ReadAvailable(seen);
    }
  }

  // Reads and discards output until none has come for `quiet_ms`; returns the bytes read.
  std::string DrainUntilQuiet(int quiet_ms) {
    std::string seen;
    while (WaitReadable(quiet_ms)) ReadAvailable(seen);
    return seen;
  }

  // Waits up to `timeout_ms` for the editor to end, draining its output; returns its wait
  // status, or -1 when it is still running.
  int WaitForExit(int timeout_ms) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
    std::string ignored;
    while (Clock::now() < deadline) {
      int status = 0;
      if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        exited_ = true;
        return status;
      }
      try {
        if (WaitReadable(10)) ReadAvailable(ignored);
      } catch (const std::runtime_error&) {
        ::usleep(10000);  // terminal closed: the process is about to be reaped
      }
    }
    return -1;
  }

 private:
  static constexpr std::size_t kRecentBytes = 400;

  pid_t pid_ = -1;
  int master_ = -1;
  bool exited_ = false;
  std::string recent_;
};

// User plus system CPU time of a process so far, in seconds, from /proc/<pid>/stat.
double CpuSeconds(pid_t pid) {
  std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(file, line)) throw std::runtime_error("cannot read /proc/<pid>/stat");
  const std::size_t name_end = line.rfind(')');
  if (name_end == std::string::npos) throw std::runtime_error("unexpected /proc/<pid>/stat");
  std::istringstream fields(line.substr(name_end + 1));
  std::vector<std::string> tokens;
  for (std::string token; fields >> token;) tokens.push_back(token);
  // After the name: state is field 3, utime field 14 and stime field 15.
  if (tokens.size() < 13) throw std::runtime_error("short /proc/<pid>/stat");
  const double ticks = std::stod(tokens[11]) + std::stod(tokens[12]);
  return ticks / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

struct IdleResult {
  double seconds = 0;
  double cpu_percent = 0;
  std::size_t output_bytes = 0;
};

// CPU share of one core while nobody touches the mouse; keeps reading the terminal so that
// any output the idle editor produces is counted and never blocks it.
IdleResult MeasureIdle(EditorProcess& editor, double seconds) {
  const double cpu_before = CpuSeconds(editor.pid());
  const auto start = Clock::now();
  const auto end = start + std::chrono::duration<double>(seconds);
  std::string output;
  while (Clock::now() < end) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
    if (editor.WaitReadable(static_cast<int>(std::max<long long>(1, left)))) {
      editor.ReadAvailable(output);
    }
  }
  IdleResult result;
  result.seconds = std::chrono::duration<double>(Clock::now() - start).count();
  result.cpu_percent = (CpuSeconds(editor.pid()) - cpu_before) / result.seconds * 100.0;
  result.output_bytes = output.size();
  return result;
}

// An SGR report of mouse motion with no button held, over terminal cell (column, row).
std::string MotionReport(int column, int row) {
  return "\x1b[<35;" + std::to_string(column) + ";" + std::to_string(row) + "M";
}

struct LatencyResult {
  std::vector<double> microseconds;  // sorted
  int timeouts = 0;
  int with_readout = 0;  // updates in which the new X readout could be seen
};

// Moves the mouse back and forth between two canvas cells, timing each report until the first
// bytes of the update arrive, then drains the rest of that update.
LatencyResult MeasureLatency(EditorProcess& editor, int samples) {
  constexpr int kRow = 10;
  constexpr int kColumns[2] = {10, 11};               // mouse X 72 and 80
  constexpr const char* kReadouts[2] = {"72", "80"};  // the digits that change in the readout
  LatencyResult result;
  for (int i = 0; i < samples; ++i) {
    const int which = i % 2;
    const std::string report = MotionReport(kColumns[which], kRow);
    const auto sent = Clock::now();
    editor.Write(report);
    if (!editor.WaitReadable(1000)) {
      ++result.timeouts;
      if (result.timeouts > 10) throw std::runtime_error("the editor stopped answering the mouse");
      continue;
    }
    const auto answered = Clock::now();
    std::string update;
    editor.ReadAvailable(update);
    update += editor.DrainUntilQuiet(3);
    result.microseconds.push_back(
        std::chrono::duration<double, std::micro>(answered - sent).count());
    if (update.find(kReadouts[which]) != std::string::npos) ++result.with_readout;
  }
  std::sort(result.microseconds.begin(), result.microseconds.end());
  return result;
}

// The value below which `fraction` of the sorted samples lie (nearest rank).
double Percentile(const std::vector<double>& sorted, double fraction) {
  if (sorted.empty()) return 0;
  const auto rank =
      static_cast<std::size_t>(std::ceil(fraction * static_cast<double>(sorted.size())));
  return sorted[std::min(sorted.size(), std::max<std::size_t>(rank, 1)) - 1];
}

void PrintRow(const char* measure, const std::string& value, const char* goal) {
  std::printf("  %-34s %14s   %s\n", measure, value.c_str(), goal);
}

std::string Format(const char* format, double value) {
  char text[64];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

void PrintResults(const Options& options, const IdleResult& idle, const LatencyResult& latency) {
  const auto& values = latency.microseconds;
  std::printf("\nZellkram in a pseudo-terminal of 80 x 25 cells, 25-row layout\n\n");
  std::printf("  %-34s %14s   %s\n", "measure", "value", "goal");
  std::printf("  %-34s %14s   %s\n", "----------------------------------", "--------------",
              "-----------");
  PrintRow(("idle CPU share over " + Format("%.1f s", idle.seconds)).c_str(),
           Format("%.3f %%", idle.cpu_percent), "< 0.5 % of a core");
  PrintRow("output while idle", Format("%.0f bytes", static_cast<double>(idle.output_bytes)), "0");
  PrintRow("mouse to screen, median", Format("%.1f us", Percentile(values, 0.5)), "<= 250 us");
  PrintRow("mouse to screen, 99th percentile", Format("%.1f us", Percentile(values, 0.99)), "");
  PrintRow("mouse to screen, minimum", Format("%.1f us", values.empty() ? 0 : values.front()), "");
  PrintRow("mouse to screen, maximum", Format("%.1f us", values.empty() ? 0 : values.back()), "");
  PrintRow(
      "samples answered",
      Format("%.0f", static_cast<double>(values.size())) + " / " + std::to_string(options.samples),
      "all");
  PrintRow("updates showing the new readout", Format("%.0f", latency.with_readout), "all");
  std::printf("\n");
}

// Clicks the quit field and waits for the editor to end; returns its exit code, or -1.
int Quit(EditorProcess& editor) {
  editor.Write(MotionReport(2, 1));
  editor.Write("\x1b[<0;2;1M\x1b[<0;2;1m");
  const int status = editor.WaitForExit(3000);
  if (status < 0) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Shows the last output of the editor, escape sequences made visible, to explain a failure.
void PrintRecentOutput(const EditorProcess& editor) {
  std::string visible;
  for (const char byte : editor.recent_output()) {
    if (byte == '\x1b') {
      visible += "\\e";
    } else if (byte == '\n' || byte == '\r' || static_cast<unsigned char>(byte) >= 0x20) {
      visible += byte;
    }
  }
  std::fprintf(stderr, "last output of the editor:\n%s\n", visible.c_str());
}

int Measure(const Options& options, EditorProcess& editor) {
  editor.WaitForText("Ihre Wahl", 5000);
  editor.Write("2");
  editor.WaitForText("Datei:", 5000);
  editor.DrainUntilQuiet(300);

  std::printf("measuring idle CPU for %.1f s ...\n", options.idle_seconds);
  const IdleResult idle = MeasureIdle(editor, options.idle_seconds);
  std::printf("measuring %d mouse motions ...\n", options.samples);
  const LatencyResult latency = MeasureLatency(editor, options.samples);
  PrintResults(options, idle, latency);

  const int exit_code = Quit(editor);
  if (exit_code != 0) {
    std::fprintf(stderr, "the editor did not end cleanly from its quit field (%d)\n", exit_code);
    return 1;
  }
  return 0;
}

int Run(const Options& options) {
  std::printf("starting %s\n", options.editor.c_str());
  EditorProcess editor(options.editor);
  try {
    return Measure(options, editor);
  } catch (const std::exception&) {
    PrintRecentOutput(editor);
    throw;
  }
}

}  // namespace

int main(int argc, char** argv) {
  ::signal(SIGPIPE, SIG_IGN);
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  try {
    return Run(ParseOptions(argc, argv));
  } catch (const std::exception& error) {
    std::fprintf(stderr, "editor_bench: %s\n", error.what());
    return 1;
  }
}
