// Both binaries inside a real GNU screen, itself in a pseudo-terminal under libvterm: screen as
// Debian ships it has no alternate screen and passes COLORTERM on from the terminal outside, but
// cannot show 24-bit colour. Skipped where GNU screen is not installed.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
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

  // Screen running `command` in its one window; the program's exit code goes to the file
  // "status" and the window stays open afterwards, showing what the program left.
  SessionOptions Options(const std::string& command) {
    SessionOptions options = zkterm::TerminalOptions(screen_, dir_.path());
    const std::string window = command + "; echo $? > status; exec sleep 120";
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
  ASSERT_TRUE(s.WaitUntil([&] { return s.Cell(1, 12).ch == U'█' && s.Cell(2, 12).ch == U'░'; }))
      << s.ScreenText();
  s.WaitQuiet();
  const zkterm::ScreenCell red = s.Cell(1, 12);
  const zkterm::ScreenCell blue = s.Cell(2, 12);
  EXPECT_TRUE(Near(red.shown_fg(), zkterm::Vga(12))) << std::hex << red.shown_fg();
  EXPECT_TRUE(Near(blue.shown_fg(), zkterm::Vga(9))) << std::hex << blue.shown_fg();
  EXPECT_TRUE(Near(red.shown_bg(), zkterm::Vga(0))) << std::hex << red.shown_bg();

  s.Send("x");
  ASSERT_TRUE(WaitForStatus(s, "0")) << s.ScreenText();
  EXPECT_TRUE(s.WaitUntil([&] {
    return s.ScreenText().find_first_not_of(" \n") == std::string::npos;
  })) << "the picture stayed on the screen:\n"
      << s.ScreenText();
}

TEST_F(GnuScreenTest, EditorLeavesOnlyItsFarewellAtTheTop) {
  Session s(Options(std::string("'") + ZK_EDITOR_BINARY + "'"));
  ASSERT_TRUE(s.started()) << s.error();
  ASSERT_TRUE(zkterm::ChooseLayout(s, '2')) << s.ScreenText();
  zkterm::MoveAndClick(s, 5, 3);
  s.MouseMove(20, 10);  // the pointer off the painted cell, which then shows its own colour
  EXPECT_TRUE(s.WaitUntil([&] {
    return s.Cell(5, 3).ch == U'█' && Near(s.Cell(5, 3).shown_fg(), zkterm::Vga(7));
  })) << std::hex
      << s.Cell(5, 3).shown_fg() << "\n"
      << s.ScreenText();
  zkterm::MoveAndClick(s, zkterm::kQuitColumn, 1);
  ASSERT_TRUE(WaitForStatus(s, "0")) << s.ScreenText();
  EXPECT_TRUE(s.WaitUntil([&] { return s.RowText(1) == "Tschüß." && s.RowText(3).empty(); }))
      << s.ScreenText();
  EXPECT_NE(s.RowText(2).find("Zellkram"), std::string::npos) << s.ScreenText();
  for (int row = 3; row <= s.rows(); ++row) EXPECT_EQ(s.RowText(row), "") << "row " << row;
}

}  // namespace
