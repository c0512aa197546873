#include "tests/support/pty_session.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "tests/support/files.h"

namespace zkterm {

namespace {

// The first message of the shell stand-in: the program's pid, or -1 when fork failed.
struct StartMessage {
  pid_t pid = -1;
};

// The last message of the shell stand-in, written once the program has ended.
struct EndMessage {
  int wait_status = 0;
  termios before{};
  termios after{};
  int pending_input = 0;
  int pending_length = 0;
  char pending[64] = {};
};

using Clock = std::chrono::steady_clock;

int MillisLeft(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<Millis>(deadline - Clock::now()).count();
  return left < 0 ? 0 : static_cast<int>(left);
}

// Reads exactly `size` bytes from a pipe within the deadline; false on timeout or end of pipe.
bool ReadExactly(int fd, void* data, std::size_t size, Clock::time_point deadline) {
  auto* bytes = static_cast<char*>(data);
  std::size_t got = 0;
  while (got < size) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, MillisLeft(deadline)) <= 0) return false;
    const ssize_t n = read(fd, bytes + got, size - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    got += static_cast<std::size_t>(n);
  }
  return true;
}

void WriteAll(int fd, const void* data, std::size_t size) {
  const auto* bytes = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t n = write(fd, bytes, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    bytes += n;
    size -= static_cast<std::size_t>(n);
  }
}

// The environment of the program: ours, with the given NAME=value entries added or replaced.
std::vector<std::string> MergedEnvironment(const std::vector<std::string>& additions) {
  std::vector<std::string> merged;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry = *e;
    const std::string name = entry.substr(0, entry.find('='));
    bool replaced = false;
    for (const auto& a : additions) replaced = replaced || a.substr(0, a.find('=')) == name;
    if (!replaced) merged.push_back(entry);
  }
  merged.insert(merged.end(), additions.begin(), additions.end());
  return merged;
}

std::vector<char*> Pointers(std::vector<std::string>& strings) {
  std::vector<char*> pointers;
  pointers.reserve(strings.size() + 1);
  for (auto& s : strings) pointers.push_back(s.data());
  pointers.push_back(nullptr);
  return pointers;
}

// Puts `path` (opened with `flags`) on descriptor `target`; /dev/null when `path` is empty.
void Redirect(const std::filesystem::path& path, int flags, int target) {
  const char* name = path.empty() ? "/dev/null" : path.c_str();
  const int fd = open(name, flags, 0644);
  if (fd < 0) _exit(126);
  dup2(fd, target);
  if (fd != target) close(fd);
}

// Puts on descriptor `target` the writing end of a pipe whose reading end is closed, so that every
// write to it fails.
void RedirectToClosedPipe(int target) {
  int fds[2];
  if (pipe(fds) != 0) _exit(126);
  close(fds[0]);
  dup2(fds[1], target);
  close(fds[1]);
}

// Puts on standard stream `target` a pipe whose reading end is closed, else the file (emptied,
// or appended to), else the terminal `tty` (-1: none, then /dev/null).
void PlaceStream(int target, int tty, const std::filesystem::path& file, bool closed_pipe,
                 bool append = false) {
  if (closed_pipe) {
    RedirectToClosedPipe(target);
  } else if (tty >= 0 && file.empty()) {
    dup2(tty, target);
  } else {
    const int writing = O_WRONLY | O_CREAT | (append ? O_APPEND : O_TRUNC);
    Redirect(file, target == 0 ? O_RDONLY : writing, target);
  }
}

// Runs in the program's process: its own foreground group, its streams, then the binary.
[[noreturn]] void ExecProgram(const SessionOptions& options, int tty, char** argv, char** envp) {
  setpgid(0, 0);
  if (options.controlling_terminal) tcsetpgrp(tty, getpgrp());
  signal(SIGTTOU, SIG_DFL);
  const rlimit no_core{0, 0};  // programs ended by a crash signal leave no core file
  setrlimit(RLIMIT_CORE, &no_core);
  if (options.file_size_limit >= 0) {
    const auto limit = static_cast<rlim_t>(options.file_size_limit);
    const rlimit file_size{limit, limit};
    setrlimit(RLIMIT_FSIZE, &file_size);
  }
  const int terminal = options.controlling_terminal ? tty : -1;
  PlaceStream(0, terminal, options.stdin_file, false);
  PlaceStream(1, terminal, options.stdout_file, options.stdout_closed_pipe, options.append_streams);
  PlaceStream(2, terminal, options.stderr_file, options.stderr_closed_pipe, options.append_streams);
  if (tty > 2) close(tty);
  if (!options.directory.empty() && chdir(options.directory.c_str()) != 0) _exit(126);
  if (options.body) _exit(options.body());
  execve(argv[0], argv, envp);
  const char message[] = "pty session: exec failed\n";
  WriteAll(2, message, sizeof message - 1);
  _exit(127);
}

// What the shell stand-in reads of the terminal after the program: modes and pending input.
void InspectTerminal(int tty, EndMessage& end) {
  tcsetpgrp(tty, getpgrp());
  tcgetattr(tty, &end.after);
  termios peek = end.after;
  peek.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
  peek.c_cc[VMIN] = 0;
  peek.c_cc[VTIME] = 0;
  tcsetattr(tty, TCSANOW, &peek);  // TCSANOW: the input queue is kept
  ioctl(tty, FIONREAD, &end.pending_input);
  const ssize_t n = read(tty, end.pending, sizeof end.pending);
  end.pending_length = n > 0 ? static_cast<int>(n) : 0;
}

// The shell stand-in: session leader of the pty, starts the program, waits, reports.
[[noreturn]] void RunShell(const SessionOptions& options, int tty, int report, char** argv,
                           char** envp) {
  setsid();
  if (options.controlling_terminal) ioctl(tty, TIOCSCTTY, 0);
  signal(SIGTTOU, SIG_IGN);
  EndMessage end;
  tcgetattr(tty, &end.before);
  StartMessage start;
  std::fflush(nullptr);  // nothing buffered is written twice, by the program and by us
  start.pid = fork();
  if (start.pid == 0) {
    close(report);
    ExecProgram(options, tty, argv, envp);
  }
  if (start.pid > 0) {
    setpgid(start.pid, start.pid);
    if (options.controlling_terminal) tcsetpgrp(tty, start.pid);
  }
  WriteAll(report, &start, sizeof start);
  if (start.pid < 0) _exit(1);
  while (waitpid(start.pid, &end.wait_status, 0) < 0 && errno == EINTR) {
  }
  InspectTerminal(tty, end);
  WriteAll(report, &end, sizeof end);
  _exit(0);
}

}  // namespace

SessionOptions TerminalOptions(const std::string& binary, const std::filesystem::path& directory,
                               int columns, int rows) {
  SessionOptions options;
  options.argv = {binary};
  options.directory = directory;
  // The programs' own texts in English, whatever the caller's LANGUAGE says.
  options.env = {"TERM=xterm-256color", "COLORTERM=truecolor", "HOME=" + directory.string(),
                 "LANG=C.UTF-8",        "LC_ALL=C.UTF-8",      "LANGUAGE="};
  options.columns = columns;
  options.rows = rows;
  return options;
}

struct Session::Impl {
  int master = -1;
  int report = -1;
  pid_t shell = -1;
  pid_t program = -1;
  bool master_closed = false;
  std::string error;
  std::string output;
  std::unique_ptr<VirtualScreen> screen;
  termios initial_modes{};
  std::optional<ExitStatus> status;
  std::optional<TerminalReport> terminal_report;

  bool Start(const SessionOptions& options);
  bool ReadMaster(int timeout_ms);
  bool TakeEndMessage(int timeout_ms);
  void Drain();
  void Stop();
  // Answers of the emulated terminal (to status queries) go back to the program.
  void Reply(std::string_view bytes) {
    if (master >= 0) WriteAll(master, bytes.data(), bytes.size());
  }
};

bool Session::Impl::Start(const SessionOptions& options) {
  if (options.argv.empty() && !options.body) {
    error = "no program given";
    return false;
  }
  std::vector<std::string> args = options.argv;
  std::vector<std::string> env = MergedEnvironment(options.env);
  std::vector<char*> argv = Pointers(args);
  std::vector<char*> envp = Pointers(env);
  winsize size{};
  size.ws_col = static_cast<unsigned short>(options.columns);
  size.ws_row = static_cast<unsigned short>(options.rows);
  int tty = -1;
  if (openpty(&master, &tty, nullptr, nullptr, &size) != 0) {
    error = std::string("openpty: ") + std::strerror(errno);
    return false;
  }
  tcgetattr(tty, &initial_modes);
  int pipe_fds[2];
  if (pipe2(pipe_fds, O_CLOEXEC) != 0) {
    error = std::string("pipe: ") + std::strerror(errno);
    close(tty);
    return false;
  }
  fcntl(master, F_SETFD, FD_CLOEXEC);
  // What the test has buffered (GoogleTest's half-written line) goes out now, so that a body
  // run in the child, which flushes its own output, does not write it a second time.
  std::fflush(nullptr);
  shell = fork();
  if (shell == 0) {
    close(master);
    close(pipe_fds[0]);
    RunShell(options, tty, pipe_fds[1], argv.data(), envp.data());
  }
  close(tty);
  close(pipe_fds[1]);
  report = pipe_fds[0];
  if (shell < 0) {
    error = std::string("fork: ") + std::strerror(errno);
    return false;
  }
  fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
  StartMessage start;
  if (!ReadExactly(report, &start, sizeof start, Clock::now() + kWait) || start.pid < 0) {
    error = "the program could not be started";
    return false;
  }
  program = start.pid;
  return true;
}

// Feeds everything the master has (waiting up to `timeout_ms` for the first byte) into the screen.
bool Session::Impl::ReadMaster(int timeout_ms) {
  if (master_closed) return false;
  pollfd p{master, POLLIN, 0};
  if (poll(&p, 1, timeout_ms) <= 0) return false;
  bool any = false;
  char buffer[65536];
  for (int reads = 0; reads < 64; ++reads) {  // bounded, so a chatty program cannot hold us
    const ssize_t n = read(master, buffer, sizeof buffer);
    if (n > 0) {
      output.append(buffer, static_cast<std::size_t>(n));
      screen->Feed(std::string_view(buffer, static_cast<std::size_t>(n)));
      any = true;
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) master_closed = true;
    break;
  }
  return any;
}

// Reads the stand-in's final message; sets the status and the terminal report.
bool Session::Impl::TakeEndMessage(int timeout_ms) {
  EndMessage end;
  if (!ReadExactly(report, &end, sizeof end, Clock::now() + Millis(timeout_ms))) return false;
  ExitStatus s;
  s.exited = WIFEXITED(end.wait_status);
  s.code = s.exited ? WEXITSTATUS(end.wait_status) : -1;
  s.signalled = WIFSIGNALED(end.wait_status);
  s.signal = s.signalled ? WTERMSIG(end.wait_status) : 0;
  status = s;
  TerminalReport r;
  r.before = end.before;
  r.after = end.after;
  r.pending_input = end.pending_input;
  r.pending_bytes.assign(end.pending, static_cast<std::size_t>(end.pending_length));
  terminal_report = r;
  program = -1;
  return true;
}

void Session::Impl::Drain() {
  while (ReadMaster(0)) {
  }
}

void Session::Impl::Stop() {
  if (program > 0) kill(program, SIGKILL);
  if (shell > 0) {
    kill(shell, SIGKILL);
    waitpid(shell, nullptr, 0);
  }
  if (master >= 0) close(master);
  if (report >= 0) close(report);
}

Session::Session(const SessionOptions& options) : impl_(std::make_unique<Impl>()) {
  Impl* impl = impl_.get();
  impl->screen = std::make_unique<VirtualScreen>(
      options.columns, options.rows, [impl](std::string_view bytes) { impl->Reply(bytes); });
  impl_->Start(options);
}

Session::~Session() {
  impl_->Stop();
}

bool Session::started() const {
  return impl_->error.empty();
}
const std::string& Session::error() const {
  return impl_->error;
}
pid_t Session::pid() const {
  return impl_->program;
}

void Session::Send(std::string_view bytes) {
  if (impl_->master < 0) return;
  const auto deadline = Clock::now() + kWait;
  while (!bytes.empty()) {
    const ssize_t n = write(impl_->master, bytes.data(), bytes.size());
    if (n > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN && MillisLeft(deadline) > 0) {
      impl_->ReadMaster(10);  // the program may need its output read before it reads again
      continue;
    }
    return;
  }
}

std::string Session::SgrMouse(int code, int column, int row, bool release) {
  return "\x1b[<" + std::to_string(code) + ";" + std::to_string(column) + ";" +
         std::to_string(row) + (release ? "m" : "M");
}

std::string Session::LegacyMouse(int code, int column, int row) {
  std::string report = "\x1b[M";
  report += static_cast<char>(32 + code);
  report += static_cast<char>(32 + column);
  report += static_cast<char>(32 + row);
  return report;
}

void Session::MouseMove(int column, int row) {
  Send(SgrMouse(35, column, row, false));
}
void Session::MousePress(int column, int row, int button) {
  Send(SgrMouse(button, column, row, false));
}
void Session::MouseRelease(int column, int row, int button) {
  Send(SgrMouse(button, column, row, true));
}
void Session::Click(int column, int row, int button) {
  Send(SgrMouse(button, column, row, false) + SgrMouse(button, column, row, true));
}

void Session::Resize(int columns, int rows) {
  impl_->Drain();
  winsize size{};
  size.ws_col = static_cast<unsigned short>(columns);
  size.ws_row = static_cast<unsigned short>(rows);
  impl_->screen->Resize(columns, rows);
  ioctl(impl_->master, TIOCSWINSZ, &size);
}

void Session::Kill(int signal) {
  if (impl_->program > 0) kill(impl_->program, signal);
}

std::size_t Session::SendWithoutReading(std::string_view bytes) {
  std::size_t taken = 0;
  while (impl_->master >= 0 && taken < bytes.size()) {
    const ssize_t n = write(impl_->master, bytes.data() + taken, bytes.size() - taken);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    taken += static_cast<std::size_t>(n);
  }
  return taken;
}

std::size_t Session::BytesUnread() const {
  int unread = 0;
  if (impl_->master < 0 || ioctl(impl_->master, FIONREAD, &unread) != 0) return 0;
  return static_cast<std::size_t>(unread);
}

bool Session::Pump(Millis timeout) {
  return impl_->ReadMaster(static_cast<int>(timeout.count()));
}

bool Session::WaitUntil(const std::function<bool()>& done, Millis timeout) {
  const auto deadline = Clock::now() + timeout;
  for (;;) {
    impl_->ReadMaster(0);
    if (done()) return true;
    if (impl_->master_closed || MillisLeft(deadline) == 0) return false;
    impl_->ReadMaster(std::min(MillisLeft(deadline), 50));
  }
}

bool Session::WaitForText(int row, std::string_view utf8, Millis timeout) {
  return WaitUntil(
      [&] {
        const std::string text = row == 0 ? Screen().ScreenText() : Screen().RowText(row);
        return text.find(utf8) != std::string::npos;
      },
      timeout);
}

std::optional<ExitStatus> Session::WaitExit(Millis timeout) {
  if (impl_->status) return impl_->status;
  const auto deadline = Clock::now() + timeout;
  while (!impl_->status) {
    impl_->ReadMaster(0);
    pollfd p[2] = {{impl_->report, POLLIN, 0}, {impl_->master, POLLIN, 0}};
    const nfds_t count = impl_->master_closed ? 1 : 2;
    if (poll(p, count, MillisLeft(deadline)) <= 0) return std::nullopt;
    if ((p[0].revents & (POLLIN | POLLHUP)) != 0 && !impl_->TakeEndMessage(MillisLeft(deadline))) {
      return std::nullopt;
    }
  }
  waitpid(impl_->shell, nullptr, 0);
  impl_->shell = -1;
  impl_->Drain();
  return impl_->status;
}

std::optional<ExitStatus> Session::WaitExitWithoutReading(Millis timeout) {
  if (impl_->status) return impl_->status;
  const auto deadline = Clock::now() + timeout;
  while (!impl_->status) {
    pollfd p{impl_->report, POLLIN, 0};
    if (poll(&p, 1, MillisLeft(deadline)) <= 0) return std::nullopt;
    if (!impl_->TakeEndMessage(MillisLeft(deadline))) return std::nullopt;
  }
  waitpid(impl_->shell, nullptr, 0);
  impl_->shell = -1;
  return impl_->status;
}

// The state letter of /proc/PID/stat: 'T' while stopped.
bool Session::WaitStopped(bool stopped, Millis timeout) {
  const std::string path = "/proc/" + std::to_string(impl_->program) + "/stat";
  return WaitUntil(
      [&] {
        const std::string stat = zktest::ReadFile(path).value_or("");
        const std::size_t end = stat.rfind(')');
        if (end == std::string::npos || end + 2 >= stat.size()) return false;
        const char state = stat[end + 2];
        return (state == 'T' || state == 't') == stopped;
      },
      timeout);
}

// A pty keeps no output queue of its own (TIOCOUTQ says 0): what the program writes goes to the
// master's line discipline, whose buffer takes 4095 bytes (N_TTY_BUF_SIZE less one), and beyond
// that waits in the pty's buffer until that is full too. Only then is the program's side not
// writable; until the line discipline is full, room may come again at any moment.
bool Session::OutputFull() const {
  constexpr int kLineDisciplineBytes = 4095;
  int held = 0;
  if (impl_->master < 0 || ioctl(impl_->master, FIONREAD, &held) != 0 ||
      held < kLineDisciplineBytes) {
    return false;
  }
  char name[64];
  if (ptsname_r(impl_->master, name, sizeof name) != 0) return false;
  const int side = open(name, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (side < 0) return false;
  pollfd p{side, POLLOUT, 0};
  const bool room = poll(&p, 1, 0) > 0 && (p.revents & POLLOUT) != 0;
  close(side);
  return !room;
}

const VirtualScreen& Session::Screen() const {
  return *impl_->screen;
}
termios Session::Modes() const {
  termios modes{};
  tcgetattr(impl_->master, &modes);  // on a pty master: the modes of its terminal side
  return modes;
}
void Session::SetModes(const termios& modes) {
  tcsetattr(impl_->master, TCSANOW, &modes);
}
const termios& Session::InitialModes() const {
  return impl_->initial_modes;
}
const std::string& Session::Output() const {
  return impl_->output;
}
std::size_t Session::BytesReceived() const {
  return impl_->output.size();
}
const std::optional<TerminalReport>& Session::Report() const {
  return impl_->terminal_report;
}

}  // namespace zkterm
