// Runs a real program binary, or a function of the test in a child process, in a pseudo-terminal
// and reads its screen back through libvterm.
//
// A `Session` plays the part of an interactive shell: a stand-in process becomes the session
// leader of a new pty (so the pty is the program's controlling terminal and /dev/tty), starts the
// program in its own foreground process group (so Ctrl-C and SIGWINCH reach the program alone),
// waits for it and then reports how it ended, the terminal modes before and after, and the input
// still waiting in the terminal's queue — everything a shell would see afterwards.
//
// Every wait takes a timeout and returns false when it runs out; nothing here blocks for ever.
// Positions are 1-based (column, row) from the top left, as on the emulated screen.
#pragma once

#include <sys/types.h>
#include <termios.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/virtual_screen.h"

namespace zkterm {

using namespace std::chrono_literals;
using Millis = std::chrono::milliseconds;

// Default for every bounded wait.
inline constexpr Millis kWait = 5000ms;

// Mouse buttons as SGR reports number them.
inline constexpr int kLeft = 0;
inline constexpr int kMiddle = 1;
inline constexpr int kRight = 2;

// How the program ended.
struct ExitStatus {
  bool exited = false;  // ended by exit(); `code` holds the exit code
  int code = -1;
  bool signalled = false;  // ended by a signal; `signal` holds its number
  int signal = 0;
};

// What the shell stand-in saw of the terminal once the program had ended.
struct TerminalReport {
  termios before{};           // the pty's modes just before the program started
  termios after{};            // the pty's modes after it ended
  int pending_input = 0;      // bytes still waiting in the terminal's input queue
  std::string pending_bytes;  // those bytes (at most 64), read by the stand-in afterwards
};

struct SessionOptions {
  std::vector<std::string> argv;    // argv[0] is the path of the binary
  std::function<int()> body;        // run in place of a binary; its result is the exit code
  std::filesystem::path directory;  // working directory of the program (empty: inherited)
  std::vector<std::string> env;     // "NAME=value" added to (or replacing in) the environment
  int columns = 80;
  int rows = 25;
  std::filesystem::path stdout_file;  // empty: standard output is the pty
  std::filesystem::path stderr_file;  // empty: standard error is the pty
  std::filesystem::path stdin_file;   // empty: standard input is the pty
  bool controlling_terminal = true;   // false: no controlling terminal at all (/dev/tty fails);
                                      // standard streams not redirected go to /dev/null
  bool append_streams = false;        // the files of standard output and standard error are
                                      // appended to (>>) instead of emptied (>)
  bool stdout_closed_pipe = false;    // standard output a pipe whose reading end is closed
  bool stderr_closed_pipe = false;    // standard error likewise
  long file_size_limit = -1;          // RLIMIT_FSIZE in bytes (-1: inherited)
};

// The usual options for a program in a true-colour xterm: TERM=xterm-256color,
// COLORTERM=truecolor, HOME and the working directory set to `directory`.
SessionOptions TerminalOptions(const std::string& binary, const std::filesystem::path& directory,
                               int columns = 80, int rows = 25);

class Session {
 public:
  explicit Session(const SessionOptions& options);
  ~Session();  // kills a program still running (SIGKILL) and releases the pty
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  // False (with `error()` saying why) when the pty or the program could not be started.
  bool started() const;
  const std::string& error() const;
  pid_t pid() const;  // the program's process id

  // --- input -----------------------------------------------------------------------------
  void Send(std::string_view bytes);  // written to the pty in one write()
  // SGR mouse reports (mode 1006): motion with no button, press, release.
  void MouseMove(int column, int row);
  void MousePress(int column, int row, int button = kLeft);
  void MouseRelease(int column, int row, int button = kLeft);
  // Press and release in ONE write, as terminals may deliver them.
  void Click(int column, int row, int button = kLeft);
  // The legacy CSI M form: ESC [ M, then 32 + code, 32 + column, 32 + row. Codes: 0 left,
  // 1 middle, 2 right press, 3 release, +32 motion (35 motion with no button).
  static std::string LegacyMouse(int code, int column, int row);
  static std::string SgrMouse(int code, int column, int row, bool release);
  // Changes the pty's size (TIOCSWINSZ, so the program gets SIGWINCH) and libvterm's.
  void Resize(int columns, int rows);
  void Kill(int signal);  // sends `signal` to the program
  // Writes what the pty takes at once, without reading the program's output meanwhile (so a
  // program whose output is not read stays blocked); returns the number of bytes taken.
  std::size_t SendWithoutReading(std::string_view bytes);

  // --- pumping and waiting ---------------------------------------------------------------
  // Reads what the program wrote within `timeout` into libvterm; true when anything arrived.
  bool Pump(Millis timeout = 0ms);
  // Pumps until `done()` holds (checked after every read) or `timeout` runs out.
  bool WaitUntil(const std::function<bool()>& done, Millis timeout = kWait);
  // Pumps until `row` contains `utf8` (row 0: anywhere on the screen).
  bool WaitForText(int row, std::string_view utf8, Millis timeout = kWait);
  // Waits for the program to end, reading all it wrote; nullopt when it is still running.
  std::optional<ExitStatus> WaitExit(Millis timeout = kWait);
  // Waits for the program to end without reading its output, as a terminal that has stopped
  // reading; nullopt when it is still running.
  std::optional<ExitStatus> WaitExitWithoutReading(Millis timeout = kWait);
  // Waits until the program is stopped (true) or running again (false), as /proc shows it.
  bool WaitStopped(bool stopped, Millis timeout = kWait);
  // True when the terminal takes no more output while its output is not read: the master side
  // holds all its line discipline takes, and the program's side has no room left (a writer
  // there blocks). Reads nothing.
  bool OutputFull() const;

  // --- screen read-back ------------------------------------------------------------------
  // The emulated terminal: its cells, its cursor and the modes the program set.
  const VirtualScreen& Screen() const;
  // The pty's modes now, and as they were when the program started; SetModes changes them as
  // a shell does for a job that has stopped.
  termios Modes() const;
  void SetModes(const termios& modes);
  const termios& InitialModes() const;

  // --- raw output and the end ------------------------------------------------------------
  const std::string& Output() const;  // every byte the program wrote to the pty so far
  std::size_t BytesReceived() const;
  // The bytes the program wrote that wait at the terminal's side, not yet read (FIONREAD): the
  // terminal's input queue holds at most 4095 of them (more wait in the pty behind it).
  std::size_t BytesUnread() const;
  // Available once WaitExit has returned a status.
  const std::optional<TerminalReport>& Report() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace zkterm
