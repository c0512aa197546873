// The converter's coloured text as `cat` shows it: written straight to a terminal (libvterm),
// it shows every cell of the canvas with its glyph, VGA colours and blink; and its progress line
// on a terminal.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "converter/run/convert.h"
#include "tests/support/decoding_table.h"
#include "tests/support/files.h"
#include "tests/support/pty_session.h"
#include "tests/support/temporary_directory.h"

namespace {

using zkterm::Session;
using zktest::TemporaryDirectory;

// The file holds the picture column by column. Each byte is its 1-based position modulo 256, so
// with 25 rows column 2, row 3 is at offset 27 and holds 28. The 2000 bytes of the smaller layout
// run through all 256 values several times.
std::string PictureBytes(int rows) {
  std::string bytes(static_cast<std::size_t>(80 * rows), '\0');
  for (int c = 1; c <= 80; ++c) {
    for (int r = 1; r <= rows; ++r) {
      bytes[static_cast<std::size_t>((c - 1) * rows + (r - 1))] =
          static_cast<char>(((c - 1) * rows + r) % 256);
    }
  }
  return bytes;
}

// The parameter is the number of rows in the picture.
class ConverterText : public ::testing::TestWithParam<int> {};

TEST_P(ConverterText, ShowsEveryCellInATerminal) {
  const int rows = GetParam();
  TemporaryDirectory dir;
  const std::string bytes = PictureBytes(rows);
  zktest::WriteFile(dir / "BILD.ZKR", bytes);
  // Two rows more than the picture: after 25 line ends the cursor stands in row 26 of 27, so
  // nothing scrolls and picture row r stays in screen row r.
  zkterm::SessionOptions options =
      zkterm::TerminalOptions(ZK_CONVERTER_BINARY, dir.path(), 80, rows + 2);
  options.argv.insert(options.argv.end(), {"-o", "-", "BILD.ZKR"});
  Session session(options);
  ASSERT_TRUE(session.started()) << session.error();
  const auto status = session.WaitExit();
  ASSERT_TRUE(status.has_value());
  EXPECT_EQ(status->code, 0);
  // A full 80-column row leaves the terminal's wrap pending, so the line end that follows must not
  // produce an empty row.
  EXPECT_EQ(session.Screen().CursorRow(), rows + 1) << "one line end after each row";
  EXPECT_EQ(session.Screen().CursorColumn(), 1);
  for (int c = 1; c <= 80; ++c) {
    for (int r = 1; r <= rows; ++r) {
      // Column 80 and the first and last rows lie outside the canvas. PictureBytes fills them too,
      // so expecting blanks there shows that their bytes are ignored: the top left cell holds 1
      // but must be empty.
      const bool canvas = c <= 79 && r >= 2 && r < rows;
      // The cast keeps bytes from 128 up positive where char is signed: 200 would otherwise become
      // -56.
      const int code =
          canvas
              ? static_cast<std::uint8_t>(bytes[static_cast<std::size_t>((c - 1) * rows + (r - 1))])
              : 0;
      const zkterm::ScreenCell got = session.Screen().Cell(c, r);
      // Black that was set and a default that happens to be black have the same RGB value; only
      // this flag tells them apart.
      EXPECT_FALSE(got.bg_default) << "the background is set: " << c << "," << r;
      ASSERT_EQ(got.bg_rgb, zkterm::Vga(0)) << c << "," << r;
      // Covers the cells outside the canvas and the zero bytes within it, such as column 11, row 6
      // of the 25-row layout, at position 256.
      if (code == 0) {
        ASSERT_EQ(got.ch, U' ') << c << "," << r;
        ASSERT_FALSE(got.blink) << "a blank has its own attribute: " << c << "," << r;
        ASSERT_EQ(got.fg_rgb, zkterm::Vga(7)) << c << "," << r;
        continue;
      }
      // The codes that get here are 1 to 255, and the table must have a range for each of them.
      const zktest::CodeRange& range = *zktest::RangeOf(code);
      const int colour = zktest::ColourOf(range, code);
      ASSERT_EQ(got.ch, range.unicode) << c << "," << r;
      ASSERT_EQ(got.fg_rgb, zkterm::Vga(colour & 15)) << c << "," << r;
      // Colours from 16 up are the blinking forms of the lower sixteen: 20 is expected as a
      // blinking 4.
      ASSERT_EQ(got.blink, colour > 15) << c << "," << r;
    }
  }
  // The row below the picture must still have the terminal's own background, not the black of the
  // picture's cells.
  for (int c = 1; c <= 80; ++c) {
    EXPECT_TRUE(session.Screen().Cell(c, rows + 1).bg_default)
        << "attributes reset at each line end";
  }
}

INSTANTIATE_TEST_SUITE_P(Layouts, ConverterText, ::testing::Values(25, 50),
                         [](const ::testing::TestParamInfo<int>& param_info) {
                           return "Rows" + std::to_string(param_info.param);
                         });

// What the terminal announces, and the colour option whose output the text for it must be.
struct TerminalColours {
  // Becomes part of the test's name, so it may hold only letters, digits and underscores.
  const char* name;
  // NAME=value entries, each replacing the session's entry of the same name.
  std::vector<std::string> env;
  std::vector<std::string> options;  // given on the command line too
  const char* same_as;               // the -c value of the same text written to a file
};

class ConverterTerminalColours : public ::testing::TestWithParam<TerminalColours> {};

// Without -c, text for a terminal takes the colours the editor and the viewer take there; -c
// still decides, and a file keeps the exact colours whatever the terminal.
TEST_P(ConverterTerminalColours, TextForATerminalTakesItsColours) {
  // The converter runs three times in the same environment: to the terminal, to a file with the
  // expected -c value, and to a file without -c. The first two texts must be equal byte for byte.
  const TerminalColours& c = GetParam();
  TemporaryDirectory dir;
  zktest::WriteFile(dir / "BILD.ZKR", PictureBytes(25));
  zkterm::SessionOptions options = zkterm::TerminalOptions(ZK_CONVERTER_BINARY, dir.path(), 80, 27);
  for (const std::string& entry : c.env) {
    // The equals sign stays in the name, so that TERM= does not also match a longer name such as
    // TERMINFO=. The old entry goes first, since with duplicates it would be open which one
    // counts.
    const std::string name = entry.substr(0, entry.find('=') + 1);
    std::erase_if(options.env, [&](const std::string& old) { return old.starts_with(name); });
    options.env.push_back(entry);
  }
  options.argv.insert(options.argv.end(), c.options.begin(), c.options.end());
  options.argv.insert(options.argv.end(), {"-o", "-", "BILD.ZKR"});
  std::string shown;
  {
    Session session(options);
    ASSERT_TRUE(session.started()) << session.error();
    const auto status = session.WaitExit();
    ASSERT_TRUE(status.has_value());
    EXPECT_EQ(status->code, 0);
    // Copied, because the session and its output end with this block.
    shown = session.Output();
  }
  // The terminal turns each line feed into CR LF.
  for (std::size_t at = 0; (at = shown.find("\r\n", at)) != std::string::npos; ++at) {
    // Only the CR goes: in "a\r\nb" it is found at 1, the LF moves to 1, and the search goes on at
    // 2.
    shown.erase(at, 1);
  }

  options.argv = {ZK_CONVERTER_BINARY, "-c", c.same_as, "-o", "BILD.txt", "BILD.ZKR"};
  // Three from the end is just before -o, so the case's own options follow the -c given above.
  // OptionDecides thus passes -c 24bit twice, with the same value.
  options.argv.insert(options.argv.end() - 3, c.options.begin(), c.options.end());
  Session to_file(options);
  ASSERT_TRUE(to_file.started()) << to_file.error();
  const auto status = to_file.WaitExit();
  ASSERT_TRUE(status.has_value());
  EXPECT_EQ(status->code, 0);
  // A missing file reads as "-", so it fails the comparison even if the terminal run wrote
  // nothing. Comparing inside EXPECT_TRUE keeps both long texts out of the failure message.
  EXPECT_TRUE(shown == zktest::ReadFile(dir / "BILD.txt").value_or("-"))
      << c.name << ": the text differs from the one of -c " << c.same_as;

  // The case's options are left out here, so neither -c nor the announced terminal may change the
  // file's colours.
  options.argv = {ZK_CONVERTER_BINARY, "-o", "EXAKT.txt", "BILD.ZKR"};
  Session exact(options);
  ASSERT_TRUE(exact.WaitExit().has_value());
  // 38;2 starts a foreground given as direct RGB; a palette colour would use 38;5.
  EXPECT_NE(zktest::ReadFile(dir / "EXAKT.txt").value_or("").find("\x1b[0;38;2;"),
            std::string::npos)
      << "a file keeps the exact colours";
}

// InsideScreen and Screen256 differ only in TERM, which alone has to move the result from 16 to
// 256 colours.
INSTANTIATE_TEST_SUITE_P(
    Terminals, ConverterTerminalColours,
    ::testing::Values(
        TerminalColours{"TrueColour", {"COLORTERM=truecolor"}, {}, "24bit"},
        TerminalColours{"Palette256", {"COLORTERM="}, {}, "256"},
        TerminalColours{"Ansi16", {"TERM=xterm", "COLORTERM="}, {}, "16"},
        TerminalColours{"InsideScreen", {"TERM=screen", "STY=1.pts-0.host"}, {}, "16"},
        TerminalColours{"Screen256", {"TERM=screen-256color", "STY=1.pts-0.host"}, {}, "256"},
        TerminalColours{"OptionDecides", {"COLORTERM="}, {"-c", "24bit"}, "24bit"}),
    [](const ::testing::TestParamInfo<TerminalColours>& param_info) {
      return std::string(param_info.param.name);
    });

// A run whose names come from a FIFO that the test fills: the first half of the names (and a
// missing picture among them), then, once the progress line is on the screen, the rest.
class FedRun {
 public:
  static constexpr int kPictures = 300;

  explicit FedRun(const TemporaryDirectory& dir) {
    std::filesystem::create_directories(dir.path() / "aus");
    for (int index = 0; index < kPictures; ++index) {
      const std::string name = "B" + std::to_string(index) + ".ZKR";
      zktest::WriteFile(dir / name, PictureBytes(index % 2 == 0 ? 25 : 50));
      (index < kPictures / 2 ? first_ : rest_) += name + '\0';
      if (index == kPictures / 4) first_ += std::string("FEHLT.ZKR") + '\0';
    }
    fifo_ = dir.path() / "namen";
    mkfifo_ok_ = ::mkfifo(fifo_.c_str(), 0644) == 0;
    options_ = zkterm::TerminalOptions(ZK_CONVERTER_BINARY, dir.path(), 80, 25);
    options_.argv.insert(options_.argv.end(),
                         {"-j", "2", "-f", "html", "-o", "aus/", "--files0-from=namen"});
  }

  // Starts the run and feeds it the first half; false when that could not be done.
  bool Start(std::optional<Session>& session) {
    if (!mkfifo_ok_) return false;
    session.emplace(options_);
    if (!session->started()) return false;
    fd_ = ::open(fifo_.c_str(), O_WRONLY | O_CLOEXEC);
    return fd_ >= 0 && Write(first_);
  }
  // Waits until the progress line has been written `times` times.
  static bool WaitForLine(Session& session, std::size_t times) {
    return session.WaitUntil(
        [&] {
          const std::string& output = session.Output();
          std::size_t count = 0;
          for (std::size_t at = 0; (at = output.find(" pictures, ", at)) != std::string::npos;
               ++at) {
            ++count;
          }
          return count >= times;
        },
        std::chrono::seconds(60));
  }
  bool Finish() {
    const bool written = Write(rest_);
    ::close(fd_);
    fd_ = -1;
    return written;
  }
  ~FedRun() {
    if (fd_ >= 0) ::close(fd_);
  }

 private:
  bool Write(const std::string& bytes) const {
    return ::write(fd_, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
  }

  std::string first_;
  std::string rest_;
  std::filesystem::path fifo_;
  bool mkfifo_ok_ = false;
  zkterm::SessionOptions options_;
  int fd_ = -1;
};

// A long run on a terminal shows how far it is on one line that it writes over, and leaves
// only its messages on the screen. The run is the converter's own in the terminal, with a clock
// that goes on by a fixed step at each reading: the line is due after the first few pictures and
// again every second reading, however fast the machine converts.
TEST(ConverterProgress, ShowsOnATerminalOnOneLineAndLeavesOnlyTheMessages) {
  TemporaryDirectory dir;
  constexpr int kPictures = 200;
  std::vector<std::string> arguments = {"-j", "2", "-f", "html", "-o", "aus/"};
  std::filesystem::create_directories(dir.path() / "aus");
  for (int index = 0; index < kPictures; ++index) {
    const std::string name = "B" + std::to_string(index) + ".ZKR";
    zktest::WriteFile(dir / name, PictureBytes(index % 2 == 0 ? 25 : 50));
    arguments.push_back(name);
    if (index == kPictures / 2) arguments.emplace_back("FEHLT.ZKR");
  }
  zkterm::SessionOptions options = zkterm::TerminalOptions(ZK_CONVERTER_BINARY, dir.path(), 80, 25);
  options.body = [arguments] {
    auto now = std::chrono::steady_clock::time_point{};
    return converter::Main(arguments, [&now] { return now += std::chrono::milliseconds(50); });
  };
  Session session(options);
  ASSERT_TRUE(session.started()) << session.error();
  const auto status = session.WaitExit(std::chrono::seconds(120));
  ASSERT_TRUE(status.has_value());
  EXPECT_EQ(status->code, 1);
  const std::string& output = session.Output();
  const std::string shown = " of " + std::to_string(kPictures + 1) + " pictures, ";
  ASSERT_NE(output.find(shown), std::string::npos) << "no progress line was shown";
  EXPECT_NE(output.find(shown, output.find(shown) + 1), std::string::npos) << "it is rewritten";
  EXPECT_EQ(std::count(output.begin(), output.end(), '\n'), 1)
      << "only the message ends a line; the progress line is written over";
  EXPECT_NE(output.find(" left"), std::string::npos);
  EXPECT_EQ(session.Screen().ScreenText().find("pictures"), std::string::npos)
      << "the progress line is gone at the end:\n"
      << session.Screen().ScreenText();
  EXPECT_EQ(session.Screen().RowText(1), "Zellwandel: FEHLT.ZKR: No such file or directory");
  EXPECT_EQ(session.Screen().CursorRow(), 2);
  EXPECT_EQ(session.Screen().CursorColumn(), 1);
  EXPECT_TRUE(std::filesystem::exists(dir / "aus/B199.html")) << "the run did not go to its end";
}

// A run whose list of names is still being read shows the pictures done so far, without a
// total, and leaves only its messages on the screen.
TEST(ConverterProgress, WithoutAKnownTotalShowsThePicturesDone) {
  TemporaryDirectory dir;
  FedRun run(dir);
  std::optional<Session> session;
  ASSERT_TRUE(run.Start(session));
  ASSERT_TRUE(FedRun::WaitForLine(*session, 2)) << "no progress line, or it is not rewritten";
  EXPECT_NE(session->Output().find(std::to_string(FedRun::kPictures / 2 + 1) + " pictures, "),
            std::string::npos)
      << "the pictures done so far, without a total (the list is still being read):\n"
      << session->Output();
  ASSERT_TRUE(run.Finish());
  const auto status = session->WaitExit(std::chrono::seconds(120));
  ASSERT_TRUE(status.has_value());
  EXPECT_EQ(status->code, 1);
  const std::string& output = session->Output();
  EXPECT_EQ(std::count(output.begin(), output.end(), '\n'), 1)
      << "only the message ends a line; the progress line is written over";
  EXPECT_EQ(session->Screen().ScreenText().find("pictures"), std::string::npos)
      << "the progress line is gone at the end:\n"
      << session->Screen().ScreenText();
  EXPECT_EQ(session->Screen().RowText(1), "Zellwandel: FEHLT.ZKR: No such file or directory");
  EXPECT_EQ(session->Screen().CursorRow(), 2);
  EXPECT_EQ(session->Screen().CursorColumn(), 1);
}

// A run ended by a signal takes its progress line with it.
class ConverterProgressSignal : public ::testing::TestWithParam<int> {};

TEST_P(ConverterProgressSignal, RemovesTheLine) {
  TemporaryDirectory dir;
  FedRun run(dir);
  std::optional<Session> session;
  ASSERT_TRUE(run.Start(session));
  ASSERT_TRUE(FedRun::WaitForLine(*session, 1)) << "no progress line";
  session->Kill(GetParam());
  const auto status = session->WaitExit();
  ASSERT_TRUE(status.has_value());
  EXPECT_TRUE(status->signalled && status->signal == GetParam())
      << "ended by its signal, as without the line";
  EXPECT_EQ(session->Screen().ScreenText().find("pictures"), std::string::npos)
      << session->Screen().ScreenText();
  EXPECT_EQ(session->Screen().RowText(1), "Zellwandel: FEHLT.ZKR: No such file or directory");
  EXPECT_EQ(session->Screen().CursorRow(), 2);
  EXPECT_EQ(session->Screen().CursorColumn(), 1);
}

INSTANTIATE_TEST_SUITE_P(Signals, ConverterProgressSignal,
                         ::testing::Values(SIGTERM, SIGINT, SIGHUP),
                         [](const ::testing::TestParamInfo<int>& param_info) {
                           return std::string(sigabbrev_np(param_info.param));
                         });

// Images and picture files go to standard output only where it is no terminal.
TEST(ConverterOutput, ImagesAreRefusedToATerminalWithOneLine) {
  TemporaryDirectory dir;
  zktest::WriteFile(dir / "BILD.ZKR", PictureBytes(25));
  for (const char* format : {"png", "gif", "zkr"}) {
    SCOPED_TRACE(format);
    zkterm::SessionOptions options =
        zkterm::TerminalOptions(ZK_CONVERTER_BINARY, dir.path(), 132, 25);
    options.argv.insert(options.argv.end(), {"-f", format, "-o", "-", "BILD.ZKR"});
    Session session(options);
    ASSERT_TRUE(session.started()) << session.error();
    const auto status = session.WaitExit();
    ASSERT_TRUE(status.has_value());
    EXPECT_EQ(status->code, 2);
    const std::string one = std::string(format) == "png"   ? "a PNG image"
                            : std::string(format) == "gif" ? "a GIF image"
                                                           : "a picture file";
    EXPECT_EQ(session.Screen().RowText(1),
              "Zellwandel: " + one +
                  " does not go to a terminal; name a file with -o (see "
                  "Zellwandel --help)");
    EXPECT_EQ(session.Screen().CursorRow(), 2);
  }
}

}  // namespace
