// The pseudo-terminal's floor: a raw-mode echo. It puts its terminal in raw mode, says "ready",
// and writes back whatever it reads, one read and one write per wake-up, until it reads Ctrl-D.
#include <termios.h>
#include <unistd.h>

int main() {
  termios saved{};
  if (::tcgetattr(STDIN_FILENO, &saved) != 0) return 1;
  termios raw = saved;
  ::cfmakeraw(&raw);
  ::tcsetattr(STDIN_FILENO, TCSANOW, &raw);
  if (::write(STDOUT_FILENO, "ready\r\n", 7) != 7) return 1;
  char buffer[4096];
  for (;;) {
    const ssize_t got = ::read(STDIN_FILENO, buffer, sizeof buffer);
    if (got <= 0 || buffer[0] == '\x04') break;
    if (::write(STDOUT_FILENO, buffer, static_cast<size_t>(got)) != got) break;
  }
  ::tcsetattr(STDIN_FILENO, TCSANOW, &saved);
  return 0;
}
