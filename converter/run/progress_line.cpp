#include "converter/run/progress_line.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <utility>

#include "console/info_options.h"

namespace converter {
namespace {

// The line shows once a run has taken this long, and is written at most this often.
constexpr auto kFirstShown = std::chrono::milliseconds(300);
constexpr auto kRewritten = std::chrono::milliseconds(100);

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

}  // namespace

std::string ProgressText(std::size_t done, std::size_t total, double seconds) {
  std::string text = std::to_string(done) + " of " + std::to_string(total) + " pictures";
  if (done == 0 || seconds <= 0) return text;
  const double rate = static_cast<double>(done) / seconds;
  text += ", " + std::to_string(std::lround(rate)) + "/s";
  if (done < total) text += ", " + Duration(static_cast<double>(total - done) / rate) + " left";
  return text;
}

ProgressLine::ProgressLine(std::size_t total, int fd, bool wanted, ProgressClock clock)
    : enabled_(wanted && total > 1 && ::isatty(fd) == 1),
      fd_(fd),
      total_(total),
      clock_(std::move(clock)),
      start_(clock_()),
      last_(start_) {}

void ProgressLine::Show(std::size_t done) {
  if (!enabled_) return;
  const auto now = clock_();
  if (now - start_ < kFirstShown || (shown_ && now - last_ < kRewritten)) return;
  last_ = now;
  std::string text =
      ProgressText(done, total_, std::chrono::duration<double>(now - start_).count());
  // Kept within the terminal's width: a line that wraps could not be written over.
  winsize size{};
  if (::ioctl(fd_, TIOCGWINSZ, &size) == 0 && size.ws_col > 1 && text.size() >= size.ws_col) {
    text.resize(static_cast<std::size_t>(size.ws_col) - 1);
  }
  console::WriteWhole(fd_, "\r" + text + "\x1b[K");  // left out when it cannot be written
  shown_ = true;
}

void ProgressLine::Clear() {
  if (!shown_) return;
  console::WriteWhole(fd_, "\r\x1b[K");
  shown_ = false;
}

}  // namespace converter
