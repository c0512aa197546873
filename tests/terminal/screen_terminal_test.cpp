// Both binaries inside a real GNU screen, itself in a pseudo-terminal under libvterm: screen as
// Debian ships it has no alternate screen and passes COLORTERM on from the terminal outside, but
// cannot show 24-bit colour. Skipped where GNU screen is not installed.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/files.h"
#include "tests/support/pty_session.h"
#include "tests/support/temporary_directory.h"
#include "tests/terminal/editor_steps.h"

namespace {

using namespace std::chrono_literals;
using zkterm::Session;
using zkterm::SessionOptions;
using zktest::TemporaryDirectory;

// The screen binary on the PATH; empty when there is none.
std::string FindScreen() {
  const char* path = std::getenv("PATH");
  std::string directories = path != nullptr ? path : "/usr/bin:/bin";
  std::size_t from = 0;
  while (from <= directories.size()) {
    const std::size_t to = std::min(directories.find(':', from), directories.size());
    const std::filesystem::path candidate =
        std::filesystem::path(directories.substr(from, to - from)) / "screen";
    if (::access(candidate.c_str(), X_OK) == 0) return candidate.string();
    from = to + 1;
  }
  return "";
}

// Whether a process is still running (a zombie has ended; it only waits for its parent).
bool Running(pid_t pid) {
  if (::kill(pid, 0) != 0 && errno == ESRCH) return false;
  const std::string stat = zktest::ReadFile("/proc/" + std::to_string(pid) + "/stat").value_or("");
  const std::size_t end_of_name = stat.rfind(')');
  return end_of_name != std::string::npos && end_of_name + 2 < stat.size() &&
         stat[end_of_name + 2] != 'Z';
}

// Sends the signal to each process that still runs, and waits up to `wait` for all to end.
bool EndProcesses(const std::vector<pid_t>& pids, int signal, std::chrono::milliseconds wait) {
  for (const pid_t pid : pids) {
    if (Running(pid)) ::kill(pid, signal);
  }
  const auto deadline = std::chrono::steady_clock::now() + wait;
  for (;;) {
    bool any = false;
    for (const pid_t pid : pids) any = any || Running(pid);
    if (!any) return true;
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

class GnuScreenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    screen_ = FindScreen();
    if (screen_.empty()) GTEST_SKIP() << "GNU screen is not installed";
    std::filesystem::create_directory(dir_ / "sockets");
    ::chmod((dir_ / "sockets").c_str(), 0700);
    // The system's settings as shipped; only the start-up notice, which waits for a key, is off.
    zktest::WriteFile(dir_ / "screenrc", "startup_message off\n");
  }

  // Screen's session daemon outlives the terminal it was started in (it detaches), and so does
  // its window: both are ended here, before the test's directory goes.
  void TearDown() override {
    if (screen_.empty()) return;
    std::vector<pid_t> pids;
    std::error_code ignored;
    // Each session's socket is named PID.NAME after the daemon's pid.
    for (const auto& socket : std::filesystem::directory_iterator(dir_ / "sockets", ignored)) {
      const std::string name = socket.path().filename().string();
      const pid_t pid = static_cast<pid_t>(std::atoi(name.c_str()));
      if (pid > 1) pids.push_back(pid);
    }
    const std::string window = zktest::ReadFile(dir_ / "window.pid").value_or("");
    if (const pid_t pid = static_cast<pid_t>(std::atoi(window.c_str())); pid > 1) {
      pids.push_back(pid);
    }
    // SIGTERM lets the daemon hang its window up and remove its socket; SIGKILL for the rest.
    if (!EndProcesses(pids, SIGTERM, std::chrono::seconds(5))) {
      EXPECT_TRUE(EndProcesses(pids, SIGKILL, std::chrono::seconds(5)))
          << "a screen daemon or its window is still running";
    }
  }

  // Screen running `command` in its one window; the program's exit code goes to the file
  // "status" and the window stays open afterwards, showing what the program left. The window's
  // pid goes to the file "window.pid".
  SessionOptions Options(const std::string& command) {
    SessionOptions options = zkterm::TerminalOptions(screen_, dir_.path());
    const std::string window =
        "echo $$ > window.pid; " + command + "; echo $? > status; exec sleep 120";
    options.argv = {screen_, "-c", (dir_ / "screenrc").string(), "/bin/sh", "-c", window};
    options.env.push_back("SCREENDIR=" + (dir_ / "sockets").string());
    options.env.emplace_back("SHELL=/bin/sh");
    return options;
  }

  bool WaitForStatus(Session& s, const std::string& expected) {
    return s.WaitUntil([&] {
      const std::string status = zktest::ReadFile(dir_ / "status").value_or("");
      return !status.empty() && status == expected + "\n";
    });
  }

  std::string screen_;
  TemporaryDirectory dir_;
};

// Close to a VGA colour, as far as the 256-colour palette or the 16 ANSI colours reach it.
bool Near(std::uint32_t shown, std::uint32_t wanted) {
  for (int shift : {16, 8, 0}) {
    const int delta =
        static_cast<int>((shown >> shift) & 0xFF) - static_cast<int>((wanted >> shift) & 0xFF);
    if (delta > 0x40 || delta < -0x40) return false;
  }
  return true;
}

TEST_F(GnuScreenTest, ViewerShowsColoursDespiteColortermAndLeavesTheScreenBlank) {
  // Colour 12 (light red) full blocks and colour 9 (light blue) shades in the first columns.
  std::string picture(2000, '\0');
  for (int row = 2; row <= 24; ++row) {
    picture[static_cast<std::size_t>(0 * 25 + (row - 1))] = 32;  // column 1, code 20 + 12
    picture[static_cast<std::size_t>(1 * 25 + (row - 1))] = 49;  // column 2, code 40 + 9
  }
  zktest::WriteFile(dir_ / "BILD.ZKR", picture);
  Session s(Options(std::string("'") + ZK_VIEWER_BINARY + "' BILD"));
  ASSERT_TRUE(s.started()) << s.error();
  // The glyphs and their colours; should the colours never come, the checks below say which.
  EXPECT_TRUE(s.WaitUntil([&] {
    const zkterm::ScreenCell red = s.Screen().Cell(1, 12);
    const zkterm::ScreenCell blue = s.Screen().Cell(2, 12);
    return red.ch == U'█' && blue.ch == U'░' && Near(red.shown_fg(), zkterm::Vga(12)) &&
           Near(blue.shown_fg(), zkterm::Vga(9)) && Near(red.shown_bg(), zkterm::Vga(0));
  })) << s.Screen().ScreenText();
  const zkterm::ScreenCell red = s.Screen().Cell(1, 12);
  const zkterm::ScreenCell blue = s.Screen().Cell(2, 12);
  EXPECT_TRUE(Near(red.shown_fg(), zkterm::Vga(12))) << std::hex << red.shown_fg();
  EXPECT_TRUE(Near(blue.shown_fg(), zkterm::Vga(9))) << std::hex << blue.shown_fg();
  EXPECT_TRUE(Near(red.shown_bg(), zkterm::Vga(0))) << std::hex << red.shown_bg();

  s.Send("x");
  ASSERT_TRUE(WaitForStatus(s, "0")) << s.Screen().ScreenText();
  EXPECT_TRUE(s.WaitUntil([&] {
    return s.Screen().ScreenText().find_first_not_of(" \n") == std::string::npos;
  })) << "the picture stayed on the screen:\n"
      << s.Screen().ScreenText();
}

// A window of GNU screen reached without its STY (`su -`, `ssh` from inside it) still says
// screen in its TERM: the viewer writes its blanks in the picture's black there too, where an
// erase would leave them in screen's own colours (libvterm's default).
TEST_F(GnuScreenTest, ViewerWithoutStyStillWritesItsBlanksInBlack) {
  std::string picture(2000, '\0');
  for (int row = 2; row <= 24; ++row) picture[static_cast<std::size_t>(row - 1)] = 32;
  zktest::WriteFile(dir_ / "BILD.ZKR", picture);
  Session s(Options(std::string("env -u STY '") + ZK_VIEWER_BINARY + "' BILD"));
  ASSERT_TRUE(s.started()) << s.error();
  ASSERT_TRUE(s.WaitUntil([&] { return s.Screen().Cell(1, 24).ch == U'█'; }))
      << s.Screen().ScreenText();
  // The blanks come with the picture's frame; until they all show in black, wait.
  int in_screens_colours = 0;
  EXPECT_TRUE(s.WaitUntil([&] {
    in_screens_colours = 0;
    for (int row = 2; row <= 24; ++row) {
      for (int column = 2; column <= 80; ++column) {
        if (s.Screen().Cell(column, row).bg_default) ++in_screens_colours;
      }
    }
    return in_screens_colours == 0;
  })) << in_screens_colours
      << " blanks of the picture in screen's own background";
  s.Send("x");
  ASSERT_TRUE(WaitForStatus(s, "0")) << s.Screen().ScreenText();
}

TEST_F(GnuScreenTest, EditorLeavesOnlyItsFarewellAtTheTop) {
  Session s(Options(std::string("'") + ZK_EDITOR_BINARY + "'"));
  ASSERT_TRUE(s.started()) << s.error();
  ASSERT_TRUE(zkterm::ChooseLayout(s, '2')) << s.Screen().ScreenText();
  zkterm::MoveAndClick(s, 5, 3);
  s.MouseMove(20, 10);  // the pointer off the painted cell, which then shows its own colour
  EXPECT_TRUE(s.WaitUntil([&] {
    return s.Screen().Cell(5, 3).ch == U'█' &&
           Near(s.Screen().Cell(5, 3).shown_fg(), zkterm::Vga(7));
  })) << std::hex
      << s.Screen().Cell(5, 3).shown_fg() << "\n"
      << s.Screen().ScreenText();
  zkterm::MoveAndClick(s, zkterm::kQuitColumn, 1);
  ASSERT_TRUE(WaitForStatus(s, "0")) << s.Screen().ScreenText();
  EXPECT_TRUE(s.WaitUntil([&] {
    return s.Screen().RowText(1) == "Tschüß." && s.Screen().RowText(3).empty();
  })) << s.Screen().ScreenText();
  EXPECT_NE(s.Screen().RowText(2).find("Zellkram"), std::string::npos) << s.Screen().ScreenText();
  for (int row = 3; row <= s.Screen().rows(); ++row)
    EXPECT_EQ(s.Screen().RowText(row), "") << "row " << row;
}

}  // namespace
