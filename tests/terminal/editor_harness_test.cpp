// The pty harness that the editor's terminal tests stand on, checked with the system shell: what
// it reads back, how it starts and ends programs, and what it reports of the terminal afterwards.
#include <gtest/gtest.h>
#include <signal.h>

#include <string>

#include "tests/support/files.h"
#include "tests/support/pty_session.h"
#include "tests/support/temporary_directory.h"
#include "tests/support/terminal_modes.h"

namespace {

using zkterm::Session;
using zkterm::SessionOptions;
using zktest::TemporaryDirectory;

// The whole argument vector is replaced, so argv[0] is the shell again and the script is one
// argument after -c.
SessionOptions Shell(const std::string& script, const TemporaryDirectory& dir) {
  SessionOptions options = zkterm::TerminalOptions("/bin/sh", dir.path());
  options.argv = {"/bin/sh", "-c", script};
  return options;
}

TEST(HarnessTest, ReadsBackTextColoursAndModes) {
  TemporaryDirectory dir;
  // The modes are set before the text, so once the text shows they have been read too. The `read`
  // then holds the script, or the checks would race with the sequences that take the modes back.
  Session s(Shell(
      R"(printf '\033[?1049h\033[?25l\033[?1003h\033[2;3H\033[5;38;2;170;85;0;48;2;0;0;170mÄ█\033[0m'; )"
      R"(read x; printf '\033[?1003l\033[?25h\033[?1049lend %s\n' "$x")",
      dir));
  ASSERT_TRUE(s.started()) << s.error();
  // Two blanks come first because the script puts the cursor at row 2, column 3.
  ASSERT_TRUE(s.WaitForText(2, "  Ä█"));
  EXPECT_TRUE(s.Screen().AltScreen());
  EXPECT_FALSE(s.Screen().CursorVisible());
  EXPECT_EQ(s.Screen().MouseMode(), 3);
  // Cell takes the column first, the escape sequence \033[2;3H the row first; both count from 1.
  const zkterm::ScreenCell a = s.Screen().Cell(3, 2);
  EXPECT_EQ(a.ch, U'Ä');
  EXPECT_EQ(a.fg_rgb, zkterm::Vga(6));
  EXPECT_EQ(a.bg_rgb, zkterm::Vga(1));
  EXPECT_TRUE(a.blink);
  EXPECT_FALSE(a.reverse);
  EXPECT_EQ(s.Screen().Cell(4, 2).ch, U'█');
  // Two characters from column 3 fill columns 3 and 4, so column 5 keeps the default background
  // and holds the cursor.
  EXPECT_TRUE(s.Screen().Cell(5, 2).bg_default);
  EXPECT_EQ(s.Screen().CursorColumn(), 5);
  EXPECT_EQ(s.Screen().CursorRow(), 2);

  // The terminal's echo shows the word as well, but only printf puts "end " before it, so the
  // later check proves that both bytes of the ü reached the script.
  s.Send("grün\r");
  const auto status = s.WaitExit();
  ASSERT_TRUE(status.has_value());
  EXPECT_TRUE(status->exited);
  EXPECT_EQ(status->code, 0);
  EXPECT_FALSE(s.Screen().AltScreen());
  EXPECT_TRUE(s.Screen().CursorVisible());
  EXPECT_EQ(s.Screen().MouseMode(), 0);
  EXPECT_NE(s.Screen().ScreenText().find("end grün"), std::string::npos) << s.Screen().ScreenText();
  ASSERT_TRUE(s.Report().has_value());
  EXPECT_TRUE(zktest::SameModes(s.Report()->before, s.Report()->after));
}

TEST(HarnessTest, ReportsInputLeftInTheQueue) {
  TemporaryDirectory dir;
  Session s(Shell("read x; echo got", dir));
  ASSERT_TRUE(s.started()) << s.error();
  // `read` takes the input up to the line end. The four bytes after it are read by nobody and must
  // turn up in the report.
  s.Send("line\rrest");
  ASSERT_TRUE(s.WaitExit().has_value());
  ASSERT_TRUE(s.Report().has_value());
  EXPECT_EQ(s.Report()->pending_input, 4);
  EXPECT_EQ(s.Report()->pending_bytes, "rest");
}

TEST(HarnessTest, CtrlCAndKillReachTheProgramAlone) {
  TemporaryDirectory dir;
  struct Case {
    bool ctrl_c;
    int signal;
  };
  for (const Case c : {Case{true, SIGINT}, Case{false, SIGTERM}, Case{false, SIGHUP}}) {
    // With exec, sleep takes the shell's place, so the wait status is that of the signalled
    // program and not a shell's 128 + signal. Thirty seconds keep it from ending by itself first.
    Session s(Shell("echo ready; exec sleep 30", dir));
    ASSERT_TRUE(s.started()) << s.error();
    ASSERT_TRUE(s.WaitForText(1, "ready"));
    if (c.ctrl_c) {
      // The terminal turns byte 3 into SIGINT for its foreground process group; the other cases
      // send their signal directly.
      s.Send("\x03");
    } else {
      s.Kill(c.signal);
    }
    const auto status = s.WaitExit();
    ASSERT_TRUE(status.has_value()) << c.signal;
    EXPECT_TRUE(status->signalled);
    EXPECT_EQ(status->signal, c.signal);
  }
}

TEST(HarnessTest, ResizeChangesThePtySize) {
  TemporaryDirectory dir;
  Session s(Shell("stty size; read x; stty size", dir));
  ASSERT_TRUE(s.started()) << s.error();
  // stty prints rows before columns, Resize takes columns before rows: Resize(100, 30) must read
  // back as "30 100". The `read` keeps the second stty from running before the resize.
  ASSERT_TRUE(s.WaitForText(1, "25 80"));
  s.Resize(100, 30);
  EXPECT_EQ(s.Screen().columns(), 100);
  EXPECT_EQ(s.Screen().rows(), 30);
  s.Send("\r");
  ASSERT_TRUE(s.WaitExit().has_value());
  EXPECT_NE(s.Screen().ScreenText().find("30 100"), std::string::npos) << s.Screen().ScreenText();
}

TEST(HarnessTest, RedirectsStandardOutputWhileTheTtyStaysThePty) {
  TemporaryDirectory dir;
  // /dev/tty opens the controlling terminal wherever standard output goes, so the two words must
  // arrive in different places.
  SessionOptions options = Shell("echo to-file; echo to-tty > /dev/tty", dir);
  options.stdout_file = dir / "log";
  Session s(options);
  ASSERT_TRUE(s.started()) << s.error();
  ASSERT_TRUE(s.WaitExit().has_value());
  EXPECT_EQ(zktest::ReadFile(dir / "log"), "to-file\n");
  EXPECT_EQ(s.Screen().RowText(1), "to-tty");
}

TEST(HarnessTest, RunsWithoutControllingTerminal) {
  TemporaryDirectory dir;
  SessionOptions options = Shell("echo x > /dev/tty", dir);
  // Without a controlling terminal the open of /dev/tty fails, so the shell gives up the echo,
  // complains on standard error and ends with a nonzero status, whose value depends on the shell.
  options.controlling_terminal = false;
  options.stderr_file = dir / "err";
  Session s(options);
  ASSERT_TRUE(s.started()) << s.error();
  const auto status = s.WaitExit();
  ASSERT_TRUE(status.has_value());
  EXPECT_TRUE(status->exited);
  EXPECT_NE(status->code, 0);
  EXPECT_FALSE(zktest::ReadFile(dir / "err").value_or("").empty());
}

TEST(HarnessTest, WaitsEndWhenTheirTimeRunsOut) {
  TemporaryDirectory dir;
  Session s(Shell("exec sleep 30", dir));
  ASSERT_TRUE(s.started()) << s.error();
  // The script prints nothing and outlives both waits, so each can only end by its own limit of
  // 100 ms.
  EXPECT_FALSE(s.WaitForText(0, "never", zkterm::Millis(100)));
  EXPECT_FALSE(s.WaitExit(zkterm::Millis(100)).has_value());
}

TEST(HarnessTest, MouseReportsHaveTheTerminalForms) {
  // The SGR form has button, column and row in decimal, and ends in M for a press and m for a
  // release.
  EXPECT_EQ(Session::SgrMouse(0, 12, 25, false), "\x1b[<0;12;25M");
  EXPECT_EQ(Session::SgrMouse(2, 1, 1, true), "\x1b[<2;1;1m");
  // The older form sends each number as one byte with 32 added: 35, 1 and 2 become 67, 33 and 34.
  EXPECT_EQ(Session::LegacyMouse(35, 1, 2), std::string("\x1b[M") + char(67) + char(33) + char(34));
}

}  // namespace
