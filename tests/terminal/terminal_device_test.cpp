// The terminal device on a pseudo-terminal pair: modes set and restored, input decoded into the
// model, waits woken, input left unread, and the farewell on the normal screen.
#include "console/terminal_device.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <exception>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "console/halts.h"
#include "console/input_decoder.h"
#include "console/model.h"
#include "tests/support/terminal_modes.h"

namespace {

using namespace std::chrono_literals;
using console::ColourMode;
using console::Model;
using console::TerminalDevice;

constexpr auto kBound = 5s;
constexpr const char* kMouseOn = "\x1b[?1000h\x1b[?1003h\x1b[?1006h";
// Mouse modes off, attributes reset, cursor shown, the screen blanked (which shows only where
// there is no alternate screen), the alternate screen left.
constexpr const char* kRestoreString =
    "\x1b[?1006l\x1b[?1003l\x1b[?1000l\x1b[0m\x1b[?25h\x1b[H\x1b[2J\x1b[?1049l";
constexpr const char* kRestoreWithoutMouse = "\x1b[0m\x1b[?25h\x1b[H\x1b[2J\x1b[?1049l";

// A pty pair of 80 x 25 and a wake pipe; the device works on the slave side.
class Pty : public ::testing::Test {
 protected:
  void SetUp() override {
    winsize size{};
    size.ws_col = 80;
    size.ws_row = 25;
    ASSERT_EQ(::openpty(&master_, &slave_, nullptr, nullptr, &size), 0);
    ASSERT_EQ(::tcgetattr(slave_, &original_), 0);
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    wake_read_ = fds[0];
    wake_write_ = fds[1];
  }

  void TearDown() override {
    for (const int fd : {master_, slave_, wake_read_, wake_write_}) {
      if (fd >= 0) ::close(fd);
    }
  }

  std::unique_ptr<TerminalDevice> StartedDevice(bool mouse = true) {
    auto device = std::make_unique<TerminalDevice>(
        slave_, slave_, mouse, console::TerminalProfile{.colours = ColourMode::kTrueColour});
    device->SetSignalPipe(wake_read_);
    device->Start();
    return device;
  }

  void Type(const std::string& bytes) {
    ASSERT_EQ(::write(master_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }

  // Everything the device has written so far, read until `until` appears or the bound passes.
  std::string Output(const std::string& until) {
    const auto end = std::chrono::steady_clock::now() + kBound;
    while (output_.find(until) == std::string::npos && std::chrono::steady_clock::now() < end) {
      pollfd in{master_, POLLIN, 0};
      if (::poll(&in, 1, 100) <= 0) continue;
      char buffer[4096];
      const ssize_t got = ::read(master_, buffer, sizeof buffer);
      if (got <= 0) break;
      output_.append(buffer, static_cast<std::size_t>(got));
    }
    return output_;
  }

  // Runs an action that blocks in the device. Should it not return within the bound, a byte on
  // the wake pipe ends its wait, and the test fails.
  template <typename Action>
  void Bounded(Action action) {
    std::promise<void> done;
    std::future<void> finished = done.get_future();
    std::exception_ptr error;
    std::thread runner([&] {
      try {
        action();
      } catch (...) {
        error = std::current_exception();
      }
      done.set_value();
    });
    if (finished.wait_for(kBound) != std::future_status::ready) {
      const char wake = 0;
      EXPECT_EQ(::write(wake_write_, &wake, 1), 1);
      ADD_FAILURE() << "the device did not return within the bound";
    }
    runner.join();
    if (error) std::rethrow_exception(error);
  }

  // Waits at the device until the model holds `count` keys (at most a few waits).
  void WaitForKeys(TerminalDevice& device, Model& model, std::size_t count,
                   console::InputWanted wanted = console::InputWanted::kAny) {
    for (int waits = 0; waits < 20 && model.KeysWaiting() < count; ++waits) {
      Bounded([&] { device.Wait(model, wanted); });
      if (HasFailure()) return;
    }
  }

  std::vector<int> Keys(Model& model) {
    std::vector<int> keys;
    while (model.HasKey()) keys.push_back(model.PopKey());
    return keys;
  }

  int master_ = -1;
  int slave_ = -1;
  int wake_read_ = -1;
  int wake_write_ = -1;
  termios original_{};
  std::string output_;
};

TEST_F(Pty, StartSetsRawModeWithSignalsAndRestoreUndoesIt) {
  auto device = StartedDevice();
  termios raw{};
  ASSERT_EQ(::tcgetattr(slave_, &raw), 0);
  EXPECT_EQ(raw.c_lflag & (ICANON | ECHO | IEXTEN), 0u);
  EXPECT_NE(raw.c_lflag & ISIG, 0u);
  EXPECT_EQ(raw.c_iflag & (ICRNL | IXON | ISTRIP), 0u);
  EXPECT_EQ(raw.c_oflag & OPOST, 0u);
  EXPECT_EQ(raw.c_cc[VMIN], 1);
  EXPECT_EQ(raw.c_cc[VTIME], 0);
  EXPECT_EQ(raw.c_cc[VSUSP], _POSIX_VDISABLE);
  EXPECT_EQ(raw.c_cc[VQUIT], _POSIX_VDISABLE);
  EXPECT_EQ(raw.c_cc[VINTR], original_.c_cc[VINTR]);
  EXPECT_EQ(Output("\x1b[?1006h").rfind(std::string("\x1b[?1049h") + kMouseOn, 0), 0u);

  device->Restore();
  termios after{};
  ASSERT_EQ(::tcgetattr(slave_, &after), 0);
  EXPECT_TRUE(zktest::SameModes(after, original_));
  const std::string output = Output(kRestoreString);
  EXPECT_EQ(output.substr(output.size() - std::string(kRestoreString).size()), kRestoreString);
  EXPECT_EQ(device->RestoreString(), kRestoreString);
  device->Restore();  // a second restore writes nothing more
  ASSERT_EQ(::write(slave_, "|", 1), 1);
  EXPECT_EQ(Output("|"), output + "|");
}

TEST_F(Pty, WithoutMouseNoMouseModes) {
  auto device = StartedDevice(false);
  EXPECT_EQ(device->RestoreString(), kRestoreWithoutMouse);
  device->Restore();
  EXPECT_EQ(Output("\x1b[?1049l").find("\x1b[?100"), std::string::npos);
}

// What Start writes and what leaves it again, with and without the mouse.
TEST_F(Pty, ModeStringsFollowTheMouseFlag) {
  struct ModeCase {
    const char* name;
    bool mouse;
    std::string enter;
    std::string restore;
  };
  const ModeCase cases[] = {
      {"mouse", true, std::string("\x1b[?1049h") + kMouseOn, kRestoreString},
      {"no mouse", false, "\x1b[?1049h", kRestoreWithoutMouse},
  };
  for (const ModeCase& c : cases) {
    const std::size_t from = output_.size();
    const std::string started = std::string("<started ") + c.name + ">";
    const std::string restored = std::string("<restored ") + c.name + ">";
    auto device = StartedDevice(c.mouse);
    ASSERT_EQ(::write(slave_, started.data(), started.size()),
              static_cast<ssize_t>(started.size()));
    EXPECT_EQ(Output(started).substr(from), c.enter + started);
    EXPECT_EQ(device->RestoreString(), c.restore) << c.name;
    device->Restore();
    ASSERT_EQ(::write(slave_, restored.data(), restored.size()),
              static_cast<ssize_t>(restored.size()));
    EXPECT_EQ(Output(restored).substr(from),
              std::string(c.enter).append(started).append(c.restore).append(restored));
  }
}

TEST_F(Pty, RestoreKeepsTypedInputForTheShell) {
  auto device = StartedDevice();
  Type("q");
  pollfd in{slave_, POLLIN, 0};
  ASSERT_EQ(::poll(&in, 1, 5000), 1);
  device->Restore();
  char byte = 0;
  ASSERT_EQ(::read(slave_, &byte, 1), 1);
  EXPECT_EQ(byte, 'q');
}

// A click at cell (5, 3) in the SGR form and in the legacy form the Linux console sends.
TEST_F(Pty, WaitDeliversMouseReports) {
  struct ClickCase {
    const char* name;
    std::string bytes;
  };
  const ClickCase cases[] = {
      {"sgr", "\x1b[<0;5;3M\x1b[<0;5;3m"},
      {"legacy", "\x1b[M\x20\x25\x23\x1b[M\x23\x25\x23"},
  };
  auto device = StartedDevice();
  for (const ClickCase& c : cases) {
    Model model(25);
    Type(c.bytes);
    for (int waits = 0; waits < 20 && !model.MouseQueued(); ++waits) {
      Bounded([&] { device->Wait(model, console::InputWanted::kAny); });
    }
    ASSERT_TRUE(model.MouseQueued()) << c.name;
    console::MouseState state = model.ReadMouse();
    for (int reads = 0; reads < 4 * console::kMouseSettleReads && state.buttons == 0; ++reads) {
      state = model.ReadMouse();
    }
    EXPECT_EQ(state, (console::MouseState{32, 16, 1})) << c.name;
  }
  EXPECT_TRUE(Output("\x1b[?25h").find("\x1b[2J") != std::string::npos);  // the wait presented
}

// With 24 terminal rows for a 25-row screen the last row shows the size notice: a press there
// moves the pointer but presses nothing, while a press on the row above does.
TEST_F(Pty, PressOnTheSizeNoticeIsNoPress) {
  winsize small{};
  small.ws_col = 80;
  small.ws_row = 24;
  ASSERT_EQ(::ioctl(master_, TIOCSWINSZ, &small), 0);
  auto device = StartedDevice();
  Model model(25);
  model.MoveCursor(1, 25);
  model.WriteText("unten");  // hidden on the 24-row terminal: the notice shows
  Type("\x1b[<0;5;24M\x1b[<0;5;24m\x1b[<0;6;23M");
  std::vector<console::MouseState> seen;
  for (int reads = 0; reads < 20 * console::kMouseSettleReads; ++reads) {
    if (model.MouseIdle()) Bounded([&] { device->Wait(model, console::InputWanted::kAny); });
    const console::MouseState state = model.ReadMouse();
    if (seen.empty() || seen.back() != state) seen.push_back(state);
    if (state.buttons != 0) break;
  }
  EXPECT_EQ(seen, (std::vector<console::MouseState>{
                      {0, 0, 0}, {32, 184, 0}, {40, 176, 0}, {40, 176, 1}}));
}

// A terminal too small for what the screen holds (too few rows, or narrower than the screen)
// is asked once for the room (xterm's window operation); given back at the end with the size
// it had, where it followed the request and the user has not changed it since. A screen whose
// hidden rows are blank asks for nothing.
TEST_F(Pty, AsksATooSmallTerminalForRoomAndGivesItsSizeBack) {
  struct RoomCase {
    const char* name;
    int columns;  // the pty's at the start, of 24 rows
    int last_row_written;
    int rows_after;  // the pty's rows once the request is out (0: left as it is)
    bool asks;
    bool gives_back;
  };
  const RoomCase cases[] = {
      {"hidden rows blank", 80, 24, 0, false, false},
      {"followed", 80, 25, 25, true, true},
      {"refused", 80, 25, 0, true, false},
      {"changed by the user", 80, 25, 30, true, false},
      {"narrow, followed", 70, 25, 25, true, true},
  };
  for (const RoomCase& c : cases) {
    winsize small{};
    small.ws_col = static_cast<unsigned short>(c.columns);
    small.ws_row = 24;
    ASSERT_EQ(::ioctl(master_, TIOCSWINSZ, &small), 0);
    const std::size_t from = Output("").size();
    auto device = StartedDevice();
    Model model(25);
    model.MoveCursor(1, c.last_row_written);
    model.WriteText("x");
    device->Present(model);
    device->Present(model);
    const std::string marker = std::string("<presented ") + c.name + ">";
    ASSERT_EQ(::write(slave_, marker.data(), marker.size()), static_cast<ssize_t>(marker.size()));
    const std::string presented = Output(marker).substr(from);
    const std::string request = "\x1b[8;25;80t";
    EXPECT_EQ(presented.find(request) != std::string::npos, c.asks) << c.name;
    EXPECT_EQ(presented.find(request), presented.rfind(request)) << c.name << ": asked twice";
    if (c.rows_after != 0) {
      small.ws_col = 80;
      small.ws_row = static_cast<unsigned short>(c.rows_after);
      ASSERT_EQ(::ioctl(master_, TIOCSWINSZ, &small), 0);
    }
    device->Restore();
    const std::string ended = std::string("<ended ") + c.name + ">";
    ASSERT_EQ(::write(slave_, ended.data(), ended.size()), static_cast<ssize_t>(ended.size()));
    const std::string after = Output(ended).substr(from + presented.size());
    const std::string given_back = "\x1b[8;24;" + std::to_string(c.columns) + "t";
    EXPECT_EQ(after.find(given_back) != std::string::npos, c.gives_back) << c.name;
  }
}

TEST_F(Pty, WaitDeliversKeysAndALoneEscAfterThePause) {
  auto device = StartedDevice();
  Model model(25);
  Type("ä\x1b[A\r");
  WaitForKeys(*device, model, 4);
  EXPECT_EQ(Keys(model), (std::vector<int>{132, 0, 72, 13}));
  Type("\x1b");
  WaitForKeys(*device, model, 1);
  EXPECT_EQ(Keys(model), (std::vector<int>{27}));
}

// The program's time spent elsewhere than in the device's waits, as the test decides it.
std::atomic<std::int64_t> g_busy_ms{0};

// The device's clock for the test below: the steady clock, ahead by the time the program was
// busy elsewhere.
std::int64_t BusyClockMs() {
  const auto now = std::chrono::steady_clock::now().time_since_epoch();
  return std::chrono::duration_cast<std::chrono::milliseconds>(now).count() + g_busy_ms.load();
}

// A sequence whose rest the program reads only after being busy elsewhere for longer than the
// pause (a save, a frame that the terminal took slowly) stays one sequence: the rest was waiting
// unread. A lone Esc is still the Esc key once the program has waited the pause for more. The
// busy time is the device's clock put forward, so that it is exactly three pauses however fast
// the machine is.
TEST_F(Pty, SequenceSplitWhileTheProgramIsBusyStaysWhole) {
  struct SplitCase {
    const char* name;
    std::string rest;
    std::vector<int> keys;
  };
  const SplitCase cases[] = {
      {"cursor key", "[A", {0, 72}},
      {"alt key", "x", {0, 45}},
      {"lone esc", "", {27}},
  };
  auto device = StartedDevice();
  device->SetClock(BusyClockMs);
  Model model(25);
  for (const SplitCase& c : cases) {
    Type("a\x1b");
    WaitForKeys(*device, model, 1);
    EXPECT_EQ(Keys(model), (std::vector<int>{'a'})) << c.name;
    g_busy_ms += 3 * console::InputDecoder::kEscapeWaitMs;
    if (!c.rest.empty()) Type(c.rest);
    WaitForKeys(*device, model, c.keys.size());
    EXPECT_EQ(Keys(model), c.keys) << c.name;
  }
}

// Bytes as the terminal passes them in raw mode: LF and CR untranslated, Alt prefixes and
// terminal replies decoded whole.
TEST_F(Pty, WaitDeliversKeysAsTyped) {
  struct KeyCase {
    const char* name;
    std::string bytes;
    std::vector<int> keys;
  };
  const KeyCase cases[] = {
      {"lf is ctrl-enter", "\n", {10}},
      {"cr is enter", "\r", {13}},
      {"alt-enter", "\x1b\r", {0, 28}},
      {"esc esc up", "\x1b\x1b[A", {0, 72}},
      {"colour reply dropped", "\x1b]11;rgb:0000/0000/0000\x1b\\x", {'x'}},
      {"dcs reply dropped", "\x1bP>|term\x07y", {'y'}},
  };
  auto device = StartedDevice();
  Model model(25);
  for (const KeyCase& c : cases) {
    Type(c.bytes);
    WaitForKeys(*device, model, c.keys.size());
    EXPECT_EQ(Keys(model), c.keys) << c.name;
  }
}

// A wait for a key takes one key and leaves what was typed after it in the terminal, where the
// shell finds it once the program has ended; a wait for the mouse takes everything there is.
TEST_F(Pty, KeyWaitTakesOneKeyAndLeavesTheRest) {
  auto device = StartedDevice();
  Model model(25);
  Type("\xc3\xa4x");  // a two-byte character, then one more key
  pollfd in{slave_, POLLIN, 0};
  ASSERT_EQ(::poll(&in, 1, 5000), 1);
  WaitForKeys(*device, model, 1, console::InputWanted::kKey);
  EXPECT_EQ(Keys(model), (std::vector<int>{132}));
  EXPECT_TRUE(device->InputPending());
  WaitForKeys(*device, model, 1, console::InputWanted::kMouse);
  EXPECT_EQ(Keys(model), (std::vector<int>{'x'}));
  EXPECT_FALSE(device->InputPending());
}

TEST_F(Pty, InputPendingDoesNotConsume) {
  auto device = StartedDevice();
  EXPECT_FALSE(device->InputPending());
  Type("x");
  pollfd in{slave_, POLLIN, 0};
  ASSERT_EQ(::poll(&in, 1, 5000), 1);
  EXPECT_TRUE(device->InputPending());
  EXPECT_TRUE(device->InputPending());
  Model model(25);
  Bounded([&] { device->WaitUnread(model); });
  char byte = 0;
  ASSERT_EQ(::read(slave_, &byte, 1), 1);
  EXPECT_EQ(byte, 'x');
}

TEST_F(Pty, ResizeSignalRedrawsForTheNewSize) {
  auto device = StartedDevice();
  Model model(25);
  model.MoveCursor(1, 25);
  model.WriteText("unten");
  device->Present(model);
  Output("\x1b[?25h");
  winsize small{};
  small.ws_col = 60;
  small.ws_row = 20;
  ASSERT_EQ(::ioctl(master_, TIOCSWINSZ, &small), 0);
  const char signal_byte = SIGWINCH;
  ASSERT_EQ(::write(wake_write_, &signal_byte, 1), 1);
  Bounded([&] { device->Wait(model, console::InputWanted::kAny); });
  EXPECT_NE(
      Output("jetzt 60 × 20.").find("Terminal zu klein: 80 × 25 Zeichen nötig, jetzt 60 × 20."),
      std::string::npos);
}

TEST_F(Pty, HangUpEndsTheWaitAsSighup) {
  auto device = StartedDevice();
  Model model(25);
  Output("\x1b[?1006h");
  ::close(master_);
  master_ = -1;
  try {
    Bounded([&] { device->Wait(model, console::InputWanted::kAny); });
    ADD_FAILURE() << "no SignalHalt";
  } catch (const console::SignalHalt& halt) {
    EXPECT_EQ(halt.signal, SIGHUP);
  }
}

TEST_F(Pty, FinishRepeatsTheScreenTextOnTheNormalScreen) {
  auto device = StartedDevice();
  Model model(25);
  model.MoveCursor(1, 3);
  model.WriteText("Auf Wiedersehen!   ");
  model.WriteLineEnd();
  model.SetTextColour(14);
  model.WriteText("Gelb");
  model.WriteLineEnd();
  device->Finish(model);
  const std::string output = Output("\x1b[0m\r\n");
  const std::size_t restored = output.find(kRestoreString);
  ASSERT_NE(restored, std::string::npos);
  EXPECT_EQ(output.substr(restored + std::string(kRestoreString).size()),
            "Auf Wiedersehen!\r\n\x1b[0;38;2;255;255;85;48;2;0;0;0mGelb\x1b[0m\r\n");
}

struct FarewellCase {
  const char* name;
  void (*draw)(Model&);
  const char* expected;
};

TEST(Farewell, TextUpToTheCursorRow) {
  const FarewellCase cases[] = {
      {"empty screen", [](Model&) {}, ""},
      {"one line, cursor below",
       [](Model& m) {
         m.WriteText("Tsch\x81ss");
         m.WriteLineEnd();
       },
       "Tschüss\n"},
      {"leading and inner empty rows",
       [](Model& m) {
         m.MoveCursor(3, 4);
         m.WriteText("a");
         m.MoveCursor(1, 6);
         m.WriteText("b");
       },
       "  a\n\nb"},
      {"rows below the cursor left out",
       [](Model& m) {
         m.MoveCursor(1, 10);
         m.WriteText("unten");
         m.MoveCursor(1, 2);
         m.WriteText("oben");
       },
       "oben"},
      {"colour switches back to the default",
       [](Model& m) {
         m.SetTextColour(12);
         m.WriteText("rot");
         m.SetTextColour(7);
         m.WriteText(" grau");
       },
       "\x1b[0;91;40mrot\x1b[0m grau"},
      {"the cursor behind blanks it wrote",
       [](Model& m) {
         m.WriteText("Wahl:");
         m.WriteLineEnd();
         m.WriteText("Ende  ");
       },
       "Wahl:\nEnde  "},
  };
  for (const FarewellCase& c : cases) {
    Model model(25);
    c.draw(model);
    EXPECT_EQ(console::FarewellText(model, ColourMode::kAnsi16), c.expected) << c.name;
  }
}

}  // namespace
