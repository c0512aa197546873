#include "converter/run/progress_line.h"

#include <pthread.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <utility>

#include "console/info_options.h"

namespace converter {
namespace {

// The line shows once a run has taken this long, and is written at most this often.
constexpr auto kFirstShown = std::chrono::milliseconds(300);
constexpr auto kRewritten = std::chrono::milliseconds(100);
constexpr char kErase[] = "\r\x1b[K";

// Whole seconds as "42 s" or "3 min 07 s".
std::string Duration(double seconds) {
  const auto whole = static_cast<long>(std::ceil(seconds));
  char text[40];
  if (whole < 60) {
    std::snprintf(text, sizeof text, "%ld s", whole);
  } else {
    std::snprintf(text, sizeof text, "%ld min %02ld s", whole / 60, whole % 60);
  }
  return text;
}

// The signals that end a run from outside, and what they did before the line's handler.
constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP};
struct sigaction previous[sizeof kEndingSignals / sizeof kEndingSignals[0]];
bool installed[sizeof kEndingSignals / sizeof kEndingSignals[0]];

// What the watch's destructor sends to its thread, beside the signal.
constexpr int kEndOfWatch = 0x5a4b;

// The descriptor of the line while it is on the screen, for the handler; -1 while it is not.
std::atomic<int> shown_on{-1};

// Removes the line, then ends the process by the signal, as it would have ended without the
// handler (which the kernel has reset to the default action).
void EndBySignal(int signal_number) {
  const int fd = shown_on.load();
  if (fd >= 0 && ::write(fd, kErase, sizeof kErase - 1) < 0) {
    // The terminal is gone; nothing is left to remove.
  }
  ::raise(signal_number);
}

void InstallHandlers() {
  for (std::size_t at = 0; at < std::size(kEndingSignals); ++at) {
    struct sigaction current {};
    if (::sigaction(kEndingSignals[at], nullptr, &current) != 0) continue;
    // An ignored signal (a hang-up under nohup) stays ignored.
    if ((current.sa_flags & SA_SIGINFO) != 0 || current.sa_handler != SIG_DFL) continue;
    struct sigaction action {};
    action.sa_handler = EndBySignal;
    action.sa_flags = static_cast<int>(SA_RESETHAND);
    sigemptyset(&action.sa_mask);
    installed[at] = ::sigaction(kEndingSignals[at], &action, &previous[at]) == 0;
  }
}

void RemoveHandlers() {
  for (std::size_t at = 0; at < std::size(kEndingSignals); ++at) {
    if (installed[at]) ::sigaction(kEndingSignals[at], &previous[at], nullptr);
    installed[at] = false;
  }
}

}  // namespace

std::string ProgressText(std::size_t done, std::optional<std::size_t> total, double seconds,
                         console::Language language) {
  const bool german = language == console::Language::kGerman;
  std::string text = std::to_string(done);
  if (total) {
    text +=
        (german ? " von " : " of ") + std::to_string(*total) + (german ? " Bildern" : " pictures");
  } else {
    text += german ? (done == 1 ? " Bild" : " Bilder") : " pictures";
  }
  if (done == 0 || seconds <= 0) return text;
  const double rate = static_cast<double>(done) / seconds;
  text += ", " + std::to_string(std::lround(rate)) + "/s";
  if (total && done < *total) {
    const std::string left = Duration(static_cast<double>(*total - done) / rate);
    text += german ? ", noch " + left : ", " + left + " left";
  }
  return text;
}

ProgressLine::ProgressLine(std::optional<std::size_t> total, int fd, bool wanted,
                           ProgressClock clock)
    : enabled_(wanted && total.value_or(2) > 1 && ::isatty(fd) == 1),
      fd_(fd),
      total_(total),
      clock_(std::move(clock)),
      start_(clock_()),
      last_(start_) {
  if (enabled_) InstallHandlers();
}

ProgressLine::~ProgressLine() {
  Clear();
  if (enabled_) RemoveHandlers();
}

void ProgressLine::Show(std::size_t done) {
  if (!enabled_) return;  // set once, before any thread shows
  const std::lock_guard<std::mutex> hold(mutex_);
  const auto now = clock_();
  if (now - start_ < kFirstShown || (shown_ && now - last_ < kRewritten)) return;
  last_ = now;
  std::string text = ProgressText(done, total_, std::chrono::duration<double>(now - start_).count(),
                                  console::MessageLanguage());
  // Kept within the terminal's width: a line that wraps could not be written over.
  winsize size{};
  if (::ioctl(fd_, TIOCGWINSZ, &size) == 0 && size.ws_col > 1 && text.size() >= size.ws_col) {
    text.resize(static_cast<std::size_t>(size.ws_col) - 1);
  }
  shown_ = true;
  shown_on.store(fd_);
  console::WriteWhole(fd_, "\r" + text + "\x1b[K");  // left out when it cannot be written
}

void ProgressLine::Clear() {
  const std::lock_guard<std::mutex> hold(mutex_);
  ClearLocked();
}

void ProgressLine::WriteLines(std::string_view text) {
  const std::lock_guard<std::mutex> hold(mutex_);
  ClearLocked();
  if (!console::WriteWhole(fd_, text)) {
    // Nothing is left to tell the user with.
  }
}

void ProgressLine::ClearLocked() {
  if (!shown_) return;
  console::WriteWhole(fd_, kErase);
  shown_on.store(-1);
  shown_ = false;
}

EndingSignalWatch::EndingSignalWatch(std::function<void()> settle) : settle_(std::move(settle)) {
  sigemptyset(&taken_);
  for (const int signal_number : kEndingSignals) {
    struct sigaction current {};
    // An ignored signal stays ignored, and never comes.
    if (::sigaction(signal_number, nullptr, &current) != 0 ||
        ((current.sa_flags & SA_SIGINFO) == 0 && current.sa_handler == SIG_IGN)) {
      continue;
    }
    sigaddset(&taken_, signal_number);
    if (first_ == 0) first_ = signal_number;
  }
  if (first_ == 0) return;
  if (::pthread_sigmask(SIG_BLOCK, &taken_, &before_) != 0) {
    first_ = 0;
    return;
  }
  thread_ = std::thread([this] { Watch(); });
}

EndingSignalWatch::~EndingSignalWatch() {
  if (first_ == 0) return;
  State watching = State::kWatching;
  if (!state_.compare_exchange_strong(watching, State::kEnding)) {
    // The thread took a signal: it settles the names and ends the process, and this waits.
    thread_.join();
    return;
  }
  ::pthread_sigqueue(thread_.native_handle(), first_, sigval{kEndOfWatch});
  thread_.join();
  ::pthread_sigmask(SIG_SETMASK, &before_, nullptr);
  // Everything is settled by now; a signal that came meanwhile acts as it would have alone.
  if (const int late = late_.load(); late != 0) ::raise(late);
}

void EndingSignalWatch::Watch() {
  siginfo_t info{};
  int signal_number = -1;
  do {
    signal_number = ::sigwaitinfo(&taken_, &info);
  } while (signal_number < 0 && errno == EINTR);
  if (signal_number < 0) return;
  State watching = State::kWatching;
  if (!state_.compare_exchange_strong(watching, State::kTaken)) {
    // The destructor ends the watch: this is its own signal (sent to this thread alone), or one
    // from outside that the destructor raises again once the signals are unblocked.
    const bool own = info.si_code == SI_QUEUE && info.si_pid == ::getpid() &&
                     info.si_value.sival_int == kEndOfWatch;
    if (!own) late_.store(signal_number);
    return;
  }
  // From here on a further signal reaches this thread and ends the process at once, through the
  // line's handler where it has one.
  ::pthread_sigmask(SIG_UNBLOCK, &taken_, nullptr);
  settle_();
  ::raise(signal_number);  // the line's handler removes the line, or the default action ends
  ::raise(signal_number);  // a handler that returned has reset itself to the default
  ::_exit(128 + signal_number);
}

}  // namespace converter
