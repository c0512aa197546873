// The viewer binary under job control: a stop from outside while the picture waits for its key
// gives the terminal back, a continue draws the picture anew, and the key still ends it.
#include <gtest/gtest.h>
#include <signal.h>

#include <string>

#include "tests/support/files.h"
#include "tests/support/pty_session.h"
#include "tests/support/temporary_directory.h"
#include "tests/support/terminal_modes.h"

namespace {

using zkterm::Session;
using zktest::TemporaryDirectory;

TEST(ViewerSignals, StopAndContinueDrawThePictureAnewAndTheKeyStillEndsIt) {
  TemporaryDirectory dir;
  std::string picture(2000, '\0');
  picture[static_cast<std::size_t>(2 * 25 + 4)] = 29;  // column 3, row 5: a light blue block
  zktest::WriteFile(dir / "BILD.ZKR", picture);
  zkterm::SessionOptions options = zkterm::TerminalOptions(ZK_VIEWER_BINARY, dir.path());
  options.argv.emplace_back("BILD");
  Session s(options);
  ASSERT_TRUE(s.started()) << s.error();
  ASSERT_TRUE(s.WaitUntil([&] { return s.Screen().Cell(3, 5).ch == U'█'; }))
      << s.Screen().ScreenText();

  s.Kill(SIGTSTP);
  ASSERT_TRUE(s.WaitStopped(true));
  EXPECT_TRUE(s.WaitUntil([&] { return !s.Screen().AltScreen(); })) << "alternate screen still on";
  EXPECT_TRUE(zktest::SameModes(s.Modes(), s.InitialModes())) << "termios not restored";

  const std::size_t before = s.Output().size();
  s.Kill(SIGCONT);
  ASSERT_TRUE(s.WaitUntil([&] {
    const std::size_t cleared = s.Output().find("\x1b[2J", before);
    return cleared != std::string::npos && s.Screen().AltScreen() &&
           s.Screen().Cell(3, 5).ch == U'█' && s.Output().find("█", cleared) != std::string::npos;
  })) << s.Screen().ScreenText();
  EXPECT_EQ(s.Screen().Cell(3, 5).shown_fg(), zkterm::Vga(9));

  s.Send("x");
  const auto status = s.WaitExit();
  ASSERT_TRUE(status.has_value()) << "the key did not end the viewer";
  EXPECT_TRUE(status->exited);
  EXPECT_EQ(status->code, 0);
  EXPECT_EQ(s.Report()->pending_bytes, "x") << "the key stays for the shell";
  EXPECT_TRUE(zktest::SameModes(s.Report()->before, s.Report()->after));
}

}  // namespace
