// The editor binary in a pseudo-terminal under signals: every signal that ends or stops it, a
// terminal that stops reading, Ctrl-C behind a paste, stops and continues from outside, and
// a report to a closed pipe. The picture must survive and the terminal be left clean.
#include <gtest/gtest.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/files.h"
#include "tests/support/pty_session.h"
#include "tests/support/temporary_directory.h"
#include "tests/support/terminal_modes.h"
#include "tests/terminal/editor_steps.h"

namespace {

using namespace std::chrono_literals;
using zkterm::ChooseLayout;
using zkterm::EditorOptions;
using zkterm::EndedBy;
using zkterm::ExpectRestored;
using zkterm::MoveAndClick;
using zkterm::Session;
using zkterm::SessionOptions;
using zktest::TemporaryDirectory;

// The cell painted before each ending, and its code with the pen at the start (full block,
// colour 7).
constexpr int kPaintedColumn = 5;
constexpr int kPaintedRow = 3;
constexpr char kPaintedCode = 27;

// True when the file is a 25-row picture with exactly the painted cell set.
bool HoldsThePaintedCell(const std::optional<std::string>& file) {
  if (!file || file->size() != 2000) return false;
  std::string expected(2000, '\0');
  expected[static_cast<std::size_t>((kPaintedColumn - 1) * 25 + (kPaintedRow - 1))] = kPaintedCode;
  return *file == expected;
}

// Starts the editor in the 25-row layout and paints one cell; standard error goes to `err`.
class PaintedEditor {
 public:
  // With the session's options as `adjust` leaves them, when given.
  using Adjust = std::function<void(SessionOptions& options, const std::filesystem::path& dir)>;
  explicit PaintedEditor(Adjust adjust = nullptr) {
    SessionOptions options = EditorOptions(dir);
    options.stderr_file = dir / "err";
    if (adjust) adjust(options, dir.path());
    session = std::make_unique<Session>(options);
  }

  // True once the layout is chosen and the cell shows painted.
  bool Paint() {
    if (!session->started() || !ChooseLayout(*session, '2')) return false;
    MoveAndClick(*session, kPaintedColumn, kPaintedRow);
    return session->WaitUntil(
        [&] { return session->Screen().Cell(kPaintedColumn, kPaintedRow).ch == U'█'; });
  }

  // Paints, then saves under `name` with a save that must fail and end the editor; checks that it
  // exited with `code` and left the terminal restored.
  void ExpectSaveEndsWith(const std::string& name, int code) {
    ASSERT_TRUE(Paint()) << session->Screen().ScreenText();
    Session& s = *session;
    MoveAndClick(s, zkterm::kSaveColumn, 25);
    s.Send(name + "\r");
    const auto status = s.WaitExit();
    ASSERT_TRUE(status.has_value()) << s.Screen().ScreenText();
    EXPECT_TRUE(status->exited) << "signal " << status->signal;
    EXPECT_EQ(status->code, code);
    ExpectRestored(s);
  }

  bool Rescued() const { return HoldsThePaintedCell(zktest::ReadFile(dir / "RETTE001.ZKR")); }
  std::string Err() const { return zktest::ReadFile(dir / "err").value_or(""); }

  TemporaryDirectory dir;
  std::unique_ptr<Session> session;
};

// --- every signal that ends the editor ------------------------------------------------------

struct SignalCase {
  const char* name;
  int signal;
  bool rescued;  // false for the crash signals, after which memory cannot be trusted
};

class EditorEndingSignal : public ::testing::TestWithParam<SignalCase> {};

TEST_P(EditorEndingSignal, RestoresTheTerminalAndRescuesUnlessACrash) {
  PaintedEditor editor;
  ASSERT_TRUE(editor.Paint()) << editor.session->Screen().ScreenText();
  Session& s = *editor.session;
  s.Kill(GetParam().signal);
  const auto status = s.WaitExit();
  ASSERT_TRUE(status.has_value()) << s.Screen().ScreenText();
  EXPECT_TRUE(EndedBy(*status, GetParam().signal))
      << "exit " << status->code << " signal " << status->signal;
  ExpectRestored(s);
  EXPECT_EQ(editor.Rescued(), GetParam().rescued);
  EXPECT_EQ(editor.Err().find("RETTE001.ZKR") != std::string::npos, GetParam().rescued)
      << editor.Err();
}

INSTANTIATE_TEST_SUITE_P(
    EverySignal, EditorEndingSignal,
    ::testing::Values(SignalCase{"Sigusr1", SIGUSR1, true}, SignalCase{"Sigusr2", SIGUSR2, true},
                      SignalCase{"Sigpipe", SIGPIPE, true}, SignalCase{"Sigalrm", SIGALRM, true},
                      SignalCase{"Sigstkflt", SIGSTKFLT, true},
                      SignalCase{"Sigxcpu", SIGXCPU, true}, SignalCase{"Sigxfsz", SIGXFSZ, true},
                      SignalCase{"Sigvtalrm", SIGVTALRM, true},
                      SignalCase{"Sigprof", SIGPROF, true}, SignalCase{"Sigio", SIGIO, true},
                      SignalCase{"Sigpwr", SIGPWR, true}, SignalCase{"Sigrtmin", SIGRTMIN, true},
                      SignalCase{"Sigrtmax", SIGRTMAX, true}, SignalCase{"Sigill", SIGILL, false},
                      SignalCase{"Sigtrap", SIGTRAP, false}, SignalCase{"Sigsys", SIGSYS, false},
                      SignalCase{"Sigsegv", SIGSEGV, false}, SignalCase{"Sigabrt", SIGABRT, false},
                      SignalCase{"Sigbus", SIGBUS, false}, SignalCase{"Sigfpe", SIGFPE, false}),
    [](const auto& test_info) { return std::string(test_info.param.name); });

// --- terminating signals that come together ------------------------------------------------

struct TogetherCase {
  const char* name;
  int stop;                  // sent first, and waited for (0: none)
  std::vector<int> signals;  // then these, back to back
  friend void PrintTo(const TogetherCase& c, std::ostream* out) { *out << c.name; }
};

class EditorSignalsTogether : public ::testing::TestWithParam<TogetherCase> {};

// Signals sent back to back lead to one rescue, and the editor ends by one of them; a stopped
// editor too, as when its terminal is closed (bash sends SIGHUP, SIGTERM and SIGCONT at once)
// or when `kill %1` sends SIGTERM and SIGCONT.
TEST_P(EditorSignalsTogether, EndOnceRescued) {
  const TogetherCase& c = GetParam();
  PaintedEditor editor;
  ASSERT_TRUE(editor.Paint()) << editor.session->Screen().ScreenText();
  Session& s = *editor.session;
  if (c.stop != 0) {
    s.Kill(c.stop);
    ASSERT_TRUE(s.WaitStopped(true)) << "not stopped";
    // The shell puts its own modes back when a job stops.
    if (c.stop == SIGSTOP) s.SetModes(s.InitialModes());
  }
  for (const int signal_number : c.signals) s.Kill(signal_number);
  const auto status = s.WaitExit();
  ASSERT_TRUE(status.has_value()) << s.Screen().ScreenText();
  EXPECT_TRUE(EndedBy(*status, c.signals[0]) || EndedBy(*status, c.signals[1]))
      << "exit " << status->code << " signal " << status->signal;
  ExpectRestored(s);
  EXPECT_TRUE(editor.Rescued());
  EXPECT_NE(editor.Err().find("RETTE001.ZKR"), std::string::npos) << editor.Err();
}

INSTANTIATE_TEST_SUITE_P(
    BackToBack, EditorSignalsTogether,
    ::testing::Values(TogetherCase{"TermHup", 0, {SIGTERM, SIGHUP}},
                      TogetherCase{"HupTerm", 0, {SIGHUP, SIGTERM}},
                      TogetherCase{"IntTerm", 0, {SIGINT, SIGTERM}},
                      TogetherCase{"Usr1Hup", 0, {SIGUSR1, SIGHUP}},
                      TogetherCase{"TermTerm", 0, {SIGTERM, SIGTERM}},
                      TogetherCase{
                          "ClosedTerminalOfATstpStop", SIGTSTP, {SIGHUP, SIGTERM, SIGCONT}},
                      TogetherCase{"ClosedTerminalOfAStop", SIGSTOP, {SIGHUP, SIGTERM, SIGCONT}},
                      TogetherCase{"KillOfATstpStop", SIGTSTP, {SIGTERM, SIGCONT}},
                      TogetherCase{"HangUpOfATstpStop", SIGTSTP, {SIGHUP, SIGCONT}},
                      TogetherCase{"KillOfAStop", SIGSTOP, {SIGTERM, SIGCONT}}),
    [](const auto& test_info) { return std::string(test_info.param.name); });

// --- Ctrl-C behind a paste into the name field --------------------------------------------

// ZK_PASTE_RUNS=100 repeats it for a measurement; each run prints how long the editor took to
// end after the Ctrl-C was written.
int PasteRuns() {
  const char* runs = std::getenv("ZK_PASTE_RUNS");
  return runs != nullptr && std::atoi(runs) > 0 ? std::atoi(runs) : 3;
}

TEST(EditorSignals, CtrlCBehindAPasteIntoTheNameFieldEndsTheEditor) {
  std::string paste;
  while (paste.size() < 20000) paste += "Zellkram malt Bilder aus Zeichen. ";
  int within_a_second = 0;
  const int runs = PasteRuns();
  for (int run = 0; run < runs; ++run) {
    PaintedEditor editor;
    ASSERT_TRUE(editor.Paint()) << editor.session->Screen().ScreenText();
    Session& s = *editor.session;
    MoveAndClick(s, zkterm::kSaveColumn, 25);
    ASSERT_TRUE(s.WaitUntil(
        [&] { return s.Screen().RowText(25).find("Aktuelle Datei:") != std::string::npos; }));
    s.Send(paste + "\x03");
    const auto sent = std::chrono::steady_clock::now();
    const auto status = s.WaitExit(20s);
    const auto took = std::chrono::steady_clock::now() - sent;
    ASSERT_TRUE(status.has_value()) << "run " << run << ": Ctrl-C was lost";
    EXPECT_TRUE(EndedBy(*status, SIGINT))
        << "exit " << status->code << " signal " << status->signal;
    ExpectRestored(s);
    EXPECT_TRUE(editor.Rescued()) << "run " << run;
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(took).count();
    if (ms < 1000) ++within_a_second;
    if (runs > 3)
      std::printf("run %d: ended %lld ms after the Ctrl-C\n", run, static_cast<long long>(ms));
  }
  std::printf("Ctrl-C behind a paste: %d of %d runs ended within 1 s\n", within_a_second, runs);
}

// --- a terminal that stops reading --------------------------------------------------------

// The bytes the process has written so far, all descriptors together (/proc/PID/io).
std::optional<std::uint64_t> BytesWritten(pid_t pid) {
  const std::string io = zktest::ReadFile("/proc/" + std::to_string(pid) + "/io").value_or("");
  const std::size_t at = io.find("wchar: ");
  if (at == std::string::npos) return std::nullopt;
  return std::strtoull(io.c_str() + at + 7, nullptr, 10);
}

TEST(EditorSignals, TerminalThatStopsReadingDoesNotHoldOffSigterm) {
  PaintedEditor editor;
  ASSERT_TRUE(editor.Paint()) << editor.session->Screen().ScreenText();
  Session& s = *editor.session;
  // Each SIGWINCH makes the editor draw its whole screen anew (some kilobytes). One after the
  // other, each once the editor has written more than the signal's byte into its own pipe, until
  // the terminal takes nothing more; nothing reads it meanwhile.
  const auto give_up = std::chrono::steady_clock::now() + 60s;
  int redraws = 0;
  while (!s.OutputFull()) {
    const std::optional<std::uint64_t> before = BytesWritten(s.pid());
    ASSERT_TRUE(before.has_value()) << "no /proc/" << s.pid() << "/io";
    s.Kill(SIGWINCH);
    ++redraws;
    while (!s.OutputFull() && BytesWritten(s.pid()).value_or(0) <= *before + 1) {
      ASSERT_LT(std::chrono::steady_clock::now(), give_up)
          << "the editor wrote nothing after SIGWINCH " << redraws
          << ", and the terminal is not full";
      std::this_thread::sleep_for(1ms);
    }
  }
  s.Kill(SIGTERM);
  const auto status = s.WaitExitWithoutReading(20s);
  ASSERT_TRUE(status.has_value()) << "SIGTERM did not end the editor";
  EXPECT_TRUE(EndedBy(*status, SIGTERM)) << "exit " << status->code << " signal " << status->signal;
  EXPECT_TRUE(editor.Rescued());
  ASSERT_TRUE(s.Report().has_value());
  EXPECT_TRUE(zktest::SameModes(s.Report()->before, s.Report()->after)) << "termios changed";
}

// --- stops and continues from outside -----------------------------------------------------

struct StopCase {
  const char* name;
  int signal;
  bool seen;  // false for SIGSTOP, which the editor cannot see: the terminal stays as it was
};

class EditorStop : public ::testing::TestWithParam<StopCase> {};

bool InRawMode(const termios& modes) {
  return (modes.c_lflag & (ICANON | ECHO)) == 0 && (modes.c_lflag & ISIG) != 0;
}

TEST_P(EditorStop, GivesTheTerminalBackAndTakesItAgainWhenContinued) {
  PaintedEditor editor;
  ASSERT_TRUE(editor.Paint()) << editor.session->Screen().ScreenText();
  Session& s = *editor.session;
  s.Kill(GetParam().signal);
  ASSERT_TRUE(s.WaitStopped(true)) << "not stopped";
  if (GetParam().seen) {
    // Stopped, it has written all it writes before the stop; the terminal shows it once read.
    EXPECT_TRUE(s.WaitUntil([&] {
      return !s.Screen().AltScreen() && s.Screen().MouseMode() == 0 && s.Screen().CursorVisible();
    })) << "the terminal was not given back";
    EXPECT_FALSE(s.Screen().AltScreen()) << "alternate screen still on";
    EXPECT_EQ(s.Screen().MouseMode(), 0) << "mouse reporting still on";
    EXPECT_TRUE(s.Screen().CursorVisible());
    EXPECT_TRUE(zktest::SameModes(s.Modes(), s.InitialModes())) << "termios not restored";
  } else {
    // The shell puts its own modes back when a job stops.
    s.SetModes(s.InitialModes());
  }
  const std::size_t before = s.Output().size();
  s.Kill(SIGCONT);
  // A full redraw: the screen cleared, then the status line and the painted cell drawn again.
  ASSERT_TRUE(s.WaitUntil([&] {
    const std::size_t cleared = s.Output().find("\x1b[2J", before);
    return cleared != std::string::npos &&
           s.Output().find("[Q]uit", cleared) != std::string::npos && s.Screen().AltScreen() &&
           s.Screen().MouseMode() == 3 && s.Screen().Cell(kPaintedColumn, kPaintedRow).ch == U'█';
  })) << s.Screen().ScreenText();
  EXPECT_TRUE(InRawMode(s.Modes())) << "raw mode not entered again";
  // The mouse reaches the editor again: the colour field steps the pen.
  MoveAndClick(s, zkterm::kColourColumn, 1);
  EXPECT_TRUE(s.WaitForText(1, "Farbe  8")) << s.Screen().RowText(1);
  EXPECT_TRUE(zkterm::Quit(s));
  ExpectRestored(s);
}

INSTANTIATE_TEST_SUITE_P(FromOutside, EditorStop,
                         ::testing::Values(StopCase{"Sigtstp", SIGTSTP, true},
                                           StopCase{"Sigttin", SIGTTIN, true},
                                           StopCase{"Sigttou", SIGTTOU, true},
                                           StopCase{"Sigstop", SIGSTOP, false}),
                         [](const auto& test_info) { return std::string(test_info.param.name); });

// --- the report to a closed pipe ----------------------------------------------------------

TEST(EditorSignals, FailedSaveWithItsReportToAClosedPipeStillRescuesAndKeepsTheNumber) {
  PaintedEditor editor([](SessionOptions& options, const std::filesystem::path& /*dir*/) {
    options.stdout_closed_pipe = true;
  });
  ASSERT_NO_FATAL_FAILURE(editor.ExpectSaveEndsWith("NODIR/X", 3));
  EXPECT_TRUE(editor.Rescued());
}

// The rescue is on the disk before the editor ends, as strace sees it: its file flushed.
TEST(EditorSignals, RescueIsFlushedToTheDisk) {
  if (::access("/usr/bin/strace", X_OK) != 0) GTEST_SKIP() << "strace is not installed";
  PaintedEditor editor([](SessionOptions& options, const std::filesystem::path& dir) {
    options.argv.insert(options.argv.begin(), {"/usr/bin/strace", "-f", "-qq", "-y", "-o",
                                               (dir / "trace").string(), "-e", "trace=fsync"});
    // The leak checker of a sanitizer build cannot run under a tracer.
    const char* sanitizer = std::getenv("ASAN_OPTIONS");
    options.env.push_back(std::string("ASAN_OPTIONS=") + (sanitizer != nullptr ? sanitizer : "") +
                          ":detect_leaks=0");
  });
  ASSERT_NO_FATAL_FAILURE(editor.ExpectSaveEndsWith("NODIR/X", 3));
  EXPECT_TRUE(editor.Rescued());
  const std::string trace = zktest::ReadFile(editor.dir / "trace").value_or("");
  EXPECT_NE(trace.find("RETTE001.ZKR>) = 0"), std::string::npos) << trace;
}

// A report that cannot be written, to a log at its size limit, costs neither the rescue nor the
// error number (the kernel's SIGXFSZ for the program's own write does not end it).
TEST(EditorSignals, FailedSaveWithItsReportToALogAtItsSizeLimitKeepsTheNumber) {
  constexpr long kLimit = 4096;
  PaintedEditor editor([](SessionOptions& options, const std::filesystem::path& dir) {
    zktest::WriteFile(dir / "log", std::string(kLimit, 'x'));
    options.stdout_file = dir / "log";
    options.stderr_file = dir / "log";
    options.append_streams = true;
    options.file_size_limit = kLimit;
  });
  ASSERT_NO_FATAL_FAILURE(editor.ExpectSaveEndsWith("NODIR/X", 3));
  EXPECT_TRUE(editor.Rescued());
  EXPECT_EQ(zktest::ReadFile(editor.dir / "log"), std::string(kLimit, 'x'));
}

// A file size limit fails the save with 101 (the kernel's SIGXFSZ for the save's own write does
// not end the editor); the rescue meets the same limit and says so.
// The line is the editor's own text: German in a German locale, English otherwise.
TEST(EditorSignals, SavePastTheFileSizeLimitReportsDiskFullInsteadOfDying) {
  const struct {
    const char* locale;
    const char* line;
  } cases[] = {
      {"C.UTF-8", "Zellkram: the picture could not be rescued."},
      {"de_DE.UTF-8", "Zellkram: Das Bild konnte nicht gerettet werden."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.locale);
    PaintedEditor editor([&c](SessionOptions& options, const std::filesystem::path& /*dir*/) {
      options.file_size_limit = 1000;
      for (std::string& variable : options.env) {
        if (variable.starts_with("LC_ALL=")) variable = std::string("LC_ALL=") + c.locale;
      }
    });
    ASSERT_NO_FATAL_FAILURE(editor.ExpectSaveEndsWith("BILD", 101));
    EXPECT_NE(editor.Err().find(c.line), std::string::npos) << editor.Err();
  }
}

}  // namespace
