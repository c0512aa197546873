// A program in a pseudo-terminal, driven from the master side.
#include "bench/pty_process.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace bench {
namespace {

constexpr std::size_t kRecentBytes = 400;

int MillisLeft(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
  return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

std::vector<char*> Pointers(std::vector<std::string>& strings) {
  std::vector<char*> pointers;
  pointers.reserve(strings.size() + 1);
  for (std::string& text : strings) pointers.push_back(text.data());
  pointers.push_back(nullptr);
  return pointers;
}

// The modes a new pseudo-terminal has, read off one.
termios DefaultModes() {
  int master = -1, slave = -1;
  termios modes{};
  if (::openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) {
    throw std::runtime_error(std::string("openpty: ") + std::strerror(errno));
  }
  ::tcgetattr(slave, &modes);
  ::close(slave);
  ::close(master);
  return modes;
}

}  // namespace

std::vector<std::string> TerminalEnvironment(const std::string& term,
                                             const std::string& colorterm) {
  std::vector<std::string> env = {"TERM=" + term, "LC_ALL=C.UTF-8", "PATH=/usr/bin:/bin"};
  if (const char* home = std::getenv("HOME")) env.push_back(std::string("HOME=") + home);
  if (!colorterm.empty()) env.push_back("COLORTERM=" + colorterm);
  return env;
}

PtyProcess::PtyProcess(const Launch& launch) {
  if (launch.argv.empty()) throw std::runtime_error("nothing to start");
  name_ = launch.argv.front().substr(launch.argv.front().rfind('/') + 1);
  std::vector<std::string> argv = launch.argv;
  std::vector<std::string> env = launch.env;
  std::vector<char*> argv_pointers = Pointers(argv);
  std::vector<char*> env_pointers = Pointers(env);
  winsize size{};
  size.ws_col = static_cast<unsigned short>(launch.columns);
  size.ws_row = static_cast<unsigned short>(launch.rows);
  termios modes{};
  termios* initial_modes = nullptr;
  if (!launch.output_processing) {
    modes = DefaultModes();
    modes.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    initial_modes = &modes;
  }
  started_ = Clock::now();
  pid_ = ::forkpty(&master_, nullptr, initial_modes, &size);
  if (pid_ < 0) throw std::runtime_error(std::string("forkpty: ") + std::strerror(errno));
  if (pid_ == 0) {
    if (!launch.directory.empty() && ::chdir(launch.directory.c_str()) != 0) ::_exit(126);
    ::execve(argv_pointers[0], argv_pointers.data(), env_pointers.data());
    std::fprintf(stderr, "exec %s: %s\r\n", argv_pointers[0], std::strerror(errno));
    ::_exit(127);
  }
  ::fcntl(master_, F_SETFD, FD_CLOEXEC);
}

PtyProcess::~PtyProcess() {
  if (pid_ > 0 && !reaped_) {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  if (master_ >= 0) ::close(master_);
}

void PtyProcess::Broken(const std::string& what) const {
  throw std::runtime_error(name_ + ": " + what + "\n  last output: " + RecentOutput());
}

void PtyProcess::Write(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(master_, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) Broken("writing to its terminal failed");
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
}

bool PtyProcess::WaitReadable(int timeout_ms) {
  pollfd descriptor{master_, POLLIN, 0};
  for (;;) {
    const int ready = ::poll(&descriptor, 1, timeout_ms);
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0) Broken("poll failed");
    return ready > 0;  // readable, or hung up: the read tells which
  }
}

std::size_t PtyProcess::ReadAvailable(std::string& out) {
  char buffer[65536];
  ssize_t count = 0;
  do {
    count = ::read(master_, buffer, sizeof buffer);
  } while (count < 0 && errno == EINTR);
  if (count <= 0) Broken("closed its terminal");
  out.append(buffer, static_cast<std::size_t>(count));
  recent_.append(buffer, static_cast<std::size_t>(count));
  if (recent_.size() > kRecentBytes) recent_.erase(0, recent_.size() - kRecentBytes);
  return static_cast<std::size_t>(count);
}

std::string PtyProcess::ReadUntil(std::string_view text, int timeout_ms) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  std::string seen;
  while (seen.find(text) == std::string::npos) {
    if (!WaitReadable(MillisLeft(deadline))) Broken("did not show \"" + std::string(text) + "\"");
    ReadAvailable(seen);
  }
  return seen;
}

std::string PtyProcess::ReadBytes(std::size_t count, int timeout_ms) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  std::string seen;
  while (seen.size() < count) {
    if (!WaitReadable(MillisLeft(deadline))) {
      Broken("wrote " + std::to_string(seen.size()) + " of " + std::to_string(count) + " bytes");
    }
    ReadAvailable(seen);
  }
  return seen;
}

std::string PtyProcess::DrainUntilQuiet(int quiet_ms, int limit_ms) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(limit_ms);
  std::string seen;
  while (WaitReadable(quiet_ms)) {
    ReadAvailable(seen);
    if (Clock::now() > deadline) Broken("never stopped writing");
  }
  return seen;
}

void PtyProcess::Resize(int columns, int rows) {
  winsize size{};
  size.ws_col = static_cast<unsigned short>(columns);
  size.ws_row = static_cast<unsigned short>(rows);
  if (::ioctl(master_, TIOCSWINSZ, &size) != 0) Broken("the terminal cannot be resized");
}

int PtyProcess::WaitForExit(int timeout_ms, rusage* usage) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  rusage ignored{};
  std::string output;
  while (Clock::now() < deadline) {
    int status = 0;
    if (::wait4(pid_, &status, WNOHANG, usage != nullptr ? usage : &ignored) == pid_) {
      reaped_ = true;
      return status;
    }
    pollfd descriptor{master_, POLLIN, 0};
    if (::poll(&descriptor, 1, 2) > 0) {
      char buffer[4096];
      if (::read(master_, buffer, sizeof buffer) <= 0) ::usleep(500);  // hung up: about to end
    }
  }
  Broken("did not end");
}

std::string PtyProcess::RecentOutput() const {
  std::string visible;
  for (const char byte : recent_) {
    if (byte == '\x1b') {
      visible += "\\e";
    } else if (byte == '\n' || static_cast<unsigned char>(byte) >= 0x20) {
      visible += byte;
    }
  }
  return visible;
}

}  // namespace bench
