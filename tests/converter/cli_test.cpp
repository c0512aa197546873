// The real Zellwandel as a user runs it: where the outputs go and in which format, several
// pictures at once, standard output, and a clear line and exit code for every failure, with
// nothing written for a failed picture and an existing output replaced whole or not at all.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "tests/converter/converter_fixture.h"
#include "tests/converter/font_builder.h"

namespace {

using converter_test::ChildOptions;
using converter_test::LinesOf;
using converter_test::ProcessResult;
using converter_test::ReadFile;

// Whether a line of `strace -f` is a name given from an unnamed file (a call that ended well,
// also where its start and end are on lines of their own).
bool GivesAName(const std::string& line) {
  return (line.find("linkat(") != std::string::npos ||
          line.find("<... linkat resumed>") != std::string::npos) &&
         line.find("unfinished") == std::string::npos && line.find("= 0") != std::string::npos;
}

// Runs the converter binary as a child process in a directory of the test's own and judges it from
// outside, by exit code, standard output, standard error and the files it leaves. SetUp puts a
// 25-row BILD.ZKR there, so a test that compares the whole listing has to count it. Relative names
// on a command line mean files in that directory. Refusals mostly go through ExpectFailure, which
// lists the names before and after the run. Tests where part of a run succeeds call Convert
// themselves and check the messages and the files one by one.
class Cli : public converter_test::ConverterTest {
 protected:
  void SetUp() override {
    ConverterTest::SetUp();
    WritePicture("BILD.ZKR", 25);
  }

  // Rows is 25 or 50, giving a picture of 80 * rows bytes: 2000 or 4000.
  void WritePicture(const std::string& name, int rows) {
    converter_test::WriteFile(dir_ / name, converter_test::AllCodesPicture(rows));
  }

  // The names in the test directory, sorted.
  std::vector<std::string> Entries() const {
    std::vector<std::string> names;
    // The walk is recursive and lists directories as well as files, so a stray file in a
    // subdirectory shows up too.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir_)) {
      names.push_back(std::filesystem::relative(entry.path(), dir_).string());
    }
    // A directory is read in no fixed order; sorting makes two listings comparable. The order is
    // by byte, so BILD.ZKR comes before alt.txt.
    std::sort(names.begin(), names.end());
    return names;
  }

  // Expects a failure: exit code, exactly one line on standard error, nothing on standard output
  // and no new file.
  void ExpectFailure(const std::vector<std::string>& arguments, int exit_code,
                     const std::string& line) {
    // The listing holds names only. A test that cares whether an existing file kept its contents
    // reads that file itself, before and after.
    const std::vector<std::string> before = Entries();
    const ProcessResult result = Convert(arguments);
    EXPECT_EQ(result.exit_code, exit_code);
    EXPECT_EQ(result.out, "");
    // Exit code 2 stands for a wrong command line and carries the hint to --help; a failure with a
    // file or a font is 1 and has no hint. Comparing the whole of standard error also proves that
    // there is no second line.
    if (exit_code == 2) {
      EXPECT_EQ(result.err, "Zellwandel: " + line + " (see Zellwandel --help)\n");
    } else {
      EXPECT_EQ(result.err, "Zellwandel: " + line + "\n");
    }
    EXPECT_EQ(Entries(), before) << "nothing written";
  }
};

TEST_F(Cli, FormatComesFromTheOptionOrTheOutputsExtension) {
  struct Expectation {
    std::vector<std::string> arguments;
    const char* output;
    std::string start;
  };
  // The c.txt case shows that -f wins over the extension, b.TXT that the extension's case does not
  // matter, and d and h.bin that with -f the name needs no known extension. The option is also
  // given in its joined forms, --format=text and -fpng.
  const std::vector<Expectation> cases = {
      {{"-o", "a.ans"}, "a.ans", "\x1b[0m\r\n"},
      {{"-o", "b.TXT"}, "b.TXT", "\x1b[0;38;2;"},
      {{"-f", "ans", "-o", "c.txt"}, "c.txt", "\x1b[0m\r\n"},
      {{"--format=text", "-o", "d"}, "d", "\x1b[0;38;2;"},
      {{"-o", "e.png"}, "e.png", "\x89PNG\r\n\x1a\n"},
      {{"-o", "f.html"}, "f.html", "<!DOCTYPE html>"},
      {{"-o", "g.htm"}, "g.htm", "<!DOCTYPE html>"},
      {{"-fpng", "-o", "h.bin"}, "h.bin", "\x89PNG\r\n\x1a\n"},
  };
  for (const Expectation& c : cases) {
    std::vector<std::string> arguments = c.arguments;
    arguments.emplace_back("BILD.ZKR");
    const ProcessResult result = Convert(arguments);
    EXPECT_EQ(result.exit_code, 0) << c.output << ": " << result.err;
    EXPECT_EQ(result.err, "");
    // A missing output reads as an empty string, which equals none of the expected starts, so it
    // fails here with the output's name instead of throwing.
    EXPECT_EQ(ReadFile(dir_ / c.output).value_or("").substr(0, c.start.size()), c.start)
        << c.output;
  }
}

TEST_F(Cli, BesideThePictureOrIntoADirectory) {
  std::filesystem::create_directories(dir_ / "sub");
  std::filesystem::create_directories(dir_ / "out");
  WritePicture("sub/GROSS.ZKR", 50);
  // Without -o each output lies beside its own picture, so the second one goes into sub and not
  // into the working directory.
  ProcessResult result = Convert({"-f", "ans", "BILD.ZKR", "sub/GROSS.ZKR"});
  EXPECT_EQ(result.exit_code, 0) << result.err;
  EXPECT_TRUE(std::filesystem::exists(dir_ / "BILD.ans"));
  EXPECT_TRUE(std::filesystem::exists(dir_ / "sub/GROSS.ans"));
  // With an existing directory for -o only the picture's file name is kept: sub/GROSS.ZKR becomes
  // out/GROSS.txt, without the sub. The row counts below, 25 and 50, tell that each output came
  // from its own picture.
  result = Convert({"-f", "text", "-o", "out", "BILD.ZKR", "sub/GROSS.ZKR"});
  EXPECT_EQ(result.exit_code, 0) << result.err;
  EXPECT_EQ(LinesOf(ReadFile(dir_ / "out/BILD.txt").value_or("")).size(), 25u);
  EXPECT_EQ(LinesOf(ReadFile(dir_ / "out/GROSS.txt").value_or("")).size(), 50u);
  result = Convert({"-f", "text", "-o", "new/", "BILD.ZKR"});
  EXPECT_EQ(result.exit_code, 1) << "a directory named with a slash must exist";
  EXPECT_EQ(result.err, "Zellwandel: new/BILD.txt: no such directory\n");
}

TEST_F(Cli, StandardOutputForTextFormats) {
  WritePicture("GROSS.ZKR", 50);
  ProcessResult result = Convert({"-o", "-", "BILD.ZKR", "GROSS.ZKR"});
  EXPECT_EQ(result.exit_code, 0) << result.err;
  EXPECT_EQ(LinesOf(result.out).size(), 75u) << "text when no format is given, one after another";
  result = Convert({"-f", "ans", "-o", "-", "BILD.ZKR"});
  EXPECT_EQ(result.exit_code, 0);
  // A SAUCE record is the last 128 bytes of the file and begins with its identifier and the
  // version 00, seven characters in all.
  EXPECT_EQ(result.out.substr(result.out.size() - 128, 7), "SAUCE00");
  // Only the two pictures are there: the dash did not create a file of that name.
  EXPECT_EQ(Entries(), (std::vector<std::string>{"BILD.ZKR", "GROSS.ZKR"}));
}

TEST_F(Cli, WrongCommandLinesAreRefusedBeforeAnythingIsWritten) {
  WritePicture("ZWEI.ZKR", 25);
  ExpectFailure({}, 2, "no picture given");
  ExpectFailure({"BILD.ZKR"}, 2,
                "no output format: give -f ans|text|png|html|gif|xbin|bin|zkr or -o NAME.EXT");
  ExpectFailure({"-o", "x.bmp", "BILD.ZKR"}, 2,
                "no format for x.bmp: give -f or use .ans, .txt, .png, .html, .gif, .xb, .bin or "
                ".ZKR");
  ExpectFailure({"-o", "x.txt", "BILD.ZKR", "ZWEI.ZKR"}, 2,
                "several pictures need a directory for -o, not the file x.txt");
  ExpectFailure({"-f", "zkr", "--files0-from=-", "BILD.ZKR"}, 2,
                "the pictures come from --files0-from, not also from the command line (BILD.ZKR)");
  std::filesystem::create_directories(dir_ / "ordner");
  ExpectFailure({"-o", "x.txt", "ordner"}, 2,
                "several pictures need a directory for -o, not the file x.txt");
  ExpectFailure({"-o", "x.txt", "--files0-from=liste"}, 2,
                "several pictures need a directory for -o, not the file x.txt");
  ExpectFailure({"-f", "bmp", "BILD.ZKR"}, 2,
                "unknown format 'bmp' (ans, text, png, html, gif, xbin, bin or zkr)");
  ExpectFailure({"--rows", "40", "-f", "zkr", "BILD.ZKR"}, 2,
                "unknown number of rows '40' (25 or 50)");
  ExpectFailure({"-c", "8", "-o", "-", "BILD.ZKR"}, 2,
                "unknown colour mode '8' (24bit, 256 or 16)");
  ExpectFailure({"--fancy", "BILD.ZKR"}, 2, "unknown option --fancy");
  ExpectFailure({"BILD.ZKR", "-o"}, 2, "option -o needs a value");
  ExpectFailure({"-f", "png", "--font-dir=", "BILD.ZKR"}, 2, "option --font-dir needs a value");
  for (const char* size : {"0", "4097", "-5", "12px", "", "1e3", "00000128"}) {
    ExpectFailure({"-f", "png", "--size", size, "BILD.ZKR"}, 2,
                  std::string("size '") + size + "' is not a number of pixels from 1 to 4096");
  }
  ExpectFailure({"-s", "128", "-f", "html", "BILD.ZKR"}, 2,
                "--size scales PNG images only, not web pages");
  ExpectFailure({"--size=128", "-o", "x.txt", "BILD.ZKR"}, 2,
                "--size scales PNG images only, not coloured text");
}

TEST_F(Cli, PictureOfAnotherSizeIsOneLineAndNothingWritten) {
  // The sizes next to 2000 and 4000 catch a comparison that is off by one, and 1 needs the
  // singular "byte". 67536 is 65536 + 2000: a size cut to 16 bits would pass as a picture of 2000
  // bytes.
  for (const std::size_t size : {0u, 1u, 2u, 1999u, 2001u, 3999u, 4001u, 67536u}) {
    converter_test::WriteFile(dir_ / "FALSCH.ZKR", std::string(size, '\x15'));
    ExpectFailure({"-f", "text", "FALSCH.ZKR"}, 1,
                  "FALSCH.ZKR: " + std::to_string(size) + (size == 1 ? " byte" : " bytes") +
                      ", not a picture (a picture has 2000 or 4000 bytes)");
  }
}

TEST_F(Cli, MissingPictureOrEmptyDirectoryIsOneLine) {
  ExpectFailure({"-f", "ans", "FEHLT.ZKR"}, 1, "FEHLT.ZKR: No such file or directory");
  std::filesystem::create_directories(dir_ / "ORDNER.ZKR");
  ExpectFailure({"-f", "ans", "ORDNER.ZKR"}, 1, "ORDNER.ZKR: no pictures in this directory");
}

// PNG and GIF images and picture files go to standard output where it is no terminal (a pipe
// here; on a terminal they are refused, tests/terminal), and to a device or a FIFO named by -o.
TEST_F(Cli, ImagesGoToAPipeADeviceOrAFifo) {
  for (const char* format : {"png", "gif", "zkr"}) {
    SCOPED_TRACE(format);
    const ProcessResult result = Convert({"-f", format, "-o", "-", "BILD.ZKR"});
    EXPECT_EQ(result.exit_code, 0) << result.err;
    std::filesystem::remove(dir_ / "file");
    EXPECT_EQ(Convert({"-f", format, "-o", "file", "BILD.ZKR"}).exit_code, 0);
    EXPECT_EQ(result.out, ReadFile(dir_ / "file").value_or("")) << "the same bytes as the file";
  }
  ProcessResult result = Convert({"-o", "/dev/null", "-f", "png", "BILD.ZKR", "BILD.ZKR"});
  EXPECT_EQ(result.exit_code, 0) << result.err;
  EXPECT_EQ(result.err, "");
  result = Convert({"-o", "/dev/full", "-f", "png", "BILD.ZKR"});
  EXPECT_EQ(result.exit_code, 1);
  EXPECT_EQ(result.err, "Zellwandel: /dev/full: disk full or file too large\n");

  // A FIFO gets the outputs of all pictures, one after the other, as it is read.
  WritePicture("ZWEI.ZKR", 50);
  ASSERT_EQ(::mkfifo((dir_ / "rohr").c_str(), 0644), 0);
  std::string piped;
  std::thread reader([&] { piped = ReadFile(dir_ / "rohr").value_or(""); });
  result = Convert({"-o", "rohr", "-f", "ans", "BILD.ZKR", "ZWEI.ZKR"});
  reader.join();
  EXPECT_EQ(result.exit_code, 0) << result.err;
  EXPECT_EQ(piped, Convert({"-o", "-", "-f", "ans", "BILD.ZKR", "ZWEI.ZKR"}).out);
  EXPECT_EQ(Entries(), (std::vector<std::string>{"BILD.ZKR", "ZWEI.ZKR", "file", "rohr"}));
}

// A file name may hold any byte but the slash and NUL; each output and each message gets of it
// only what it can hold.
TEST_F(Cli, NamesGoIntoEachOutputAsItCanHoldThem) {
  // An escape sequence, a tab, a newline, the byte FF, which is never valid in UTF-8, and then C3
  // A4, the UTF-8 form of ä.
  const std::string name = "R\x1b[31m\t\n\xFF\xC3\xA4";
  WritePicture(name + ".ZKR", 25);
  ProcessResult result = Convert({"-f", "ans", "-o", "-", name + ".ZKR"});
  ASSERT_EQ(result.exit_code, 0) << result.err;
  // Without 128 bytes the subtraction below would wrap around, as size() is unsigned.
  ASSERT_GE(result.out.size(), 128u);
  // The title field starts at offset 7 of the record and is 35 bytes long, filled up with spaces:
  // ten characters here and 25 spaces. Escape, tab, newline and FF each become a question mark; ä
  // has a place in code page 437, at 84 hex.
  EXPECT_EQ(result.out.substr(result.out.size() - 128 + 7, 35),
            "R?[31m???\x84" + std::string(25, ' '))
      << "the SAUCE title: printable code page 437";
  if (converter_test::FontsInstalled()) {
    result = Convert({"-f", "html", "-o", "-", name + ".ZKR"});
    ASSERT_EQ(result.exit_code, 0) << result.err;
    // In the web page the control characters become their visible symbols, the invalid byte
    // becomes the replacement character and ä stays as it is. The title and the label must show
    // the same text.
    const std::string shown = "R␛[31m␉␊\uFFFDä";
    EXPECT_NE(result.out.find("<title>" + shown + "</title>"), std::string::npos);
    EXPECT_NE(result.out.find("aria-label=\"" + shown + "\""), std::string::npos);
  }
  // In a message such bytes are written as escapes, so that a newline in a name cannot break the
  // single line and an escape sequence cannot reach the terminal. The expected text is a raw
  // string: its backslashes are real characters.
  ExpectFailure({"-f", "ans", "X\n\x1b[31mY\xFF.ZKR"}, 1,
                R"(X\n\x1B[31mY\xFF.ZKR: No such file or directory)");
}

TEST_F(Cli, OneBadPictureAmongSeveralFailsAloneButTheExitCodeTellsIt) {
  WritePicture("ZWEI.ZKR", 50);
  // The missing picture stands in the middle, so ZWEI.ans proves that the run went on after the
  // failure.
  const ProcessResult result = Convert({"-f", "ans", "BILD.ZKR", "FEHLT.ZKR", "ZWEI.ZKR"});
  EXPECT_EQ(result.exit_code, 1);
  EXPECT_EQ(result.err, "Zellwandel: FEHLT.ZKR: No such file or directory\n");
  EXPECT_TRUE(std::filesystem::exists(dir_ / "BILD.ans"));
  EXPECT_TRUE(std::filesystem::exists(dir_ / "ZWEI.ans"));
}

TEST_F(Cli, FontDirectoryWithoutAFontThatServesIsOneLineAndNothingWritten) {
  std::filesystem::create_directories(dir_ / "keine");
  for (const char* format : {"png", "html"}) {
    // A font directory given by the user is binding: the run fails rather than falling back on
    // other glyphs. The directory is empty, so no font's reason follows the message.
    ExpectFailure({"-f", format, "--font-dir", (dir_ / "keine").string(), "BILD.ZKR"}, 1,
                  "no VGA console font of 8 x 16 pixels in " + (dir_ / "keine").string());
  }
}

// A FIFO named like a font is passed over at once, as a font that does not serve, and the run
// takes the next font.
TEST_F(Cli, FifoInTheFontDirectoryIsPassedOver) {
  std::filesystem::create_directories(dir_ / "fonts");
  // Opening a FIFO for reading normally waits for a writer, and none ever comes here. The time
  // limit turns such a wait into a failed test instead of a hanging one.
  ASSERT_EQ(::mkfifo((dir_ / "fonts/FullGreek-VGA16.psf.gz").c_str(), 0644), 0);
  ChildOptions bounded;
  bounded.timeout_seconds = 20;
  ProcessResult result = Convert({"-o", "x.png", "--font-dir", "fonts", "BILD.ZKR"}, bounded);
  EXPECT_EQ(result.exit_code, 1) << "ended, and not by the bounded wait";
  EXPECT_EQ(result.err,
            "Zellwandel: no VGA console font of 8 x 16 pixels in fonts; "
            "fonts/FullGreek-VGA16.psf.gz: not a plain file\n");
  // The FIFO stays in place, so this run has to pass over it again before it reaches the font that
  // serves.
  ASSERT_TRUE(
      converter_test::WriteGzip(dir_ / "fonts/Zzz-VGA16.psf.gz",
                                converter_test::Psf2(converter_test::PatternGlyphs(16), 16)));
  result = Convert({"-o", "x.png", "--font-dir", "fonts", "BILD.ZKR"}, bounded);
  EXPECT_EQ(result.exit_code, 0) << result.err;
  EXPECT_TRUE(std::filesystem::exists(dir_ / "x.png"));
}

TEST_F(Cli, UnwritableOutputIsOneLineAndNoTemporaryFileIsLeft) {
  ExpectFailure({"-f", "ans", "-o", "fehlt/x.ans", "BILD.ZKR"}, 1,
                "fehlt/x.ans: no such directory");
  // 252 + 4 = 256 bytes, one more than the 255 that Linux file systems commonly allow for a name.
  const std::string too_long = std::string(252, 'L') + ".ans";
  ExpectFailure({"-o", too_long, "BILD.ZKR"}, 1, too_long + ": name too long for the file system");
  // BILD.ZKR is a plain file, used here as if it were a directory.
  ExpectFailure({"-f", "ans", "-o", "BILD.ZKR/x.ans", "BILD.ZKR"}, 1,
                "BILD.ZKR/x.ans: a part of the path is no directory");
  std::filesystem::create_directories(dir_ / "zu");
  ASSERT_EQ(::chmod(dir_.c_str(), 0755), 0);
  // The directory can be entered and listed but not written to. Root is not held back by these
  // bits, which is why the converter runs as nobody below; the test's directory itself is opened
  // to others for the same reason.
  ASSERT_EQ(::chmod((dir_ / "zu").c_str(), 0555), 0);
  // A copy of the converter in the test's directory, which nobody can reach wherever the build
  // lies (a checkout in /root, mode 700, is closed to other users).
  const std::filesystem::path copy = dir_ / "programm" / "Zellwandel";
  std::filesystem::create_directories(copy.parent_path());
  std::filesystem::copy_file(ZK_CONVERTER_BINARY, copy);
  ASSERT_EQ(::chmod(copy.parent_path().c_str(), 0755), 0);
  ASSERT_EQ(::chmod(copy.c_str(), 0755), 0);
  ChildOptions nobody;
  nobody.as_nobody = true;
  const ProcessResult result = converter_test::RunProgram(
      {copy.string(), "-f", "ans", "-o", "zu", "BILD.ZKR"}, dir_, nobody);
  EXPECT_EQ(result.exit_code, 1);
  EXPECT_EQ(result.err, "Zellwandel: zu/BILD.ans: permission denied\n");
  // Not even a temporary file was left behind.
  EXPECT_TRUE(std::filesystem::is_empty(dir_ / "zu"));
}

TEST_F(Cli, ExistingOutputIsReplacedWholeOrNotAtAll) {
  converter_test::WriteFile(dir_ / "alt.txt", std::string("old picture\n"));
  // 0640 is not what a new file usually gets, so the check at the end can tell kept permissions
  // from default ones.
  ASSERT_EQ(::chmod((dir_ / "alt.txt").c_str(), 0640), 0);
  ChildOptions small_files;
  small_files.limit_file_size = 1000;  // the text output is larger: the write fails
  ProcessResult result = Convert({"-o", "alt.txt", "BILD.ZKR"}, small_files);
  EXPECT_EQ(result.exit_code, 1);
  EXPECT_EQ(result.err, "Zellwandel: alt.txt: disk full or file too large\n");
  // The write failed partway, yet the old text is whole: the existing file must not be opened for
  // writing until the new contents are complete.
  EXPECT_EQ(ReadFile(dir_ / "alt.txt"), "old picture\n");
  EXPECT_EQ(Entries(), (std::vector<std::string>{"BILD.ZKR", "alt.txt"})) << "no temporary file";

  result = Convert({"-o", "alt.txt", "BILD.ZKR"});
  EXPECT_EQ(result.exit_code, 0) << result.err;
  EXPECT_EQ(LinesOf(ReadFile(dir_ / "alt.txt").value_or("")).size(), 25u);
  struct stat info {};
  ASSERT_EQ(::stat((dir_ / "alt.txt").c_str(), &info), 0);
  // The mask drops the file type bits, which st_mode holds as well.
  EXPECT_EQ(info.st_mode & 0777, 0640u) << "the replaced file keeps its permissions";
}

TEST_F(Cli, NeverOverwritesThePictureItselfNorOneOutputWithAnother) {
  // The contents are kept for comparison because ExpectFailure would not notice a picture
  // overwritten under its own name.
  const auto picture = ReadFile(dir_ / "BILD.ZKR");
  ExpectFailure({"-f", "text", "-o", "BILD.ZKR", "BILD.ZKR"}, 1,
                "BILD.ZKR: is the picture itself; not overwritten");
  EXPECT_EQ(ReadFile(dir_ / "BILD.ZKR"), picture);
  std::filesystem::create_directories(dir_ / "a");
  WritePicture("a/BILD.ZKR", 50);
  // Both pictures lead to ./BILD.ans. The first one writes it and the second is refused, hence a
  // single line.
  const ProcessResult result = Convert({"-f", "ans", "-o", ".", "BILD.ZKR", "a/BILD.ZKR"});
  EXPECT_EQ(result.exit_code, 1);
  EXPECT_EQ(result.err,
            "Zellwandel: ./BILD.ans: already written by another picture of this run; not "
            "overwritten\n");
}

// A picture named on the command line is never replaced by the output of another one, in
// either order.
TEST_F(Cli, NoPictureOfTheRunIsReplacedByAnOutput) {
  // A picture whose name already ends like an output: with -f ans both B.ans and B.ZKR lead to
  // B.ans, so neither can be converted.
  WritePicture("B.ans", 25);
  const auto picture = ReadFile(dir_ / "B.ans");
  struct Order {
    std::vector<std::string> inputs;
    std::vector<std::string> lines;
  };
  // In the second order B.ZKR has its turn before B.ans has been looked at, so the refusal only
  // works if all the pictures of the run are known before the first output is written.
  const Order orders[] = {
      {{"B.ans", "B.ZKR"},
       {"B.ans: is the picture itself; not overwritten",
        "B.ans: is a picture of this run; not overwritten"}},
      {{"B.ZKR", "B.ans"},
       {"B.ans: is a picture of this run; not overwritten",
        "B.ans: is the picture itself; not overwritten"}},
  };
  WritePicture("B.ZKR", 50);
  for (const Order& order : orders) {
    std::vector<std::string> arguments = {"-f", "ans"};
    arguments.insert(arguments.end(), order.inputs.begin(), order.inputs.end());
    const ProcessResult result = Convert(arguments);
    std::string expected;
    for (const std::string& line : order.lines) expected += "Zellwandel: " + line + "\n";
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_EQ(result.err, expected) << order.inputs[0] << " first";
    EXPECT_EQ(ReadFile(dir_ / "B.ans"), picture) << order.inputs[0] << " first";
  }
}

// Outputs are told apart by the files they are, however their paths are spelt.
TEST_F(Cli, OneOutputUnderTwoSpellingsIsWrittenOnce) {
  std::filesystem::create_directories(dir_ / "a");
  WritePicture("a/X.ZKR", 25);
  // The two names differ only in case and are two files on a case-sensitive file system, but both
  // lead to a/X.ans.
  WritePicture("a/X.zkr", 50);
  ASSERT_EQ(::symlink("a", (dir_ / "l").c_str()), 0);
  for (const char* second : {"a//X.zkr", "./a/X.zkr", "l/X.zkr"}) {
    // Each round starts without the output of the round before, so that the file checked below
    // comes from this run.
    std::filesystem::remove(dir_ / "a/X.ans");
    const ProcessResult result = Convert({"-f", "ans", "a/X.ZKR", second});
    EXPECT_EQ(result.exit_code, 1) << second;
    // The last three characters, zkr, give way to ans: l/X.zkr becomes l/X.ans. The message names
    // the output as the user spelt it, not by the path it resolves to.
    const std::string output = std::string(second).substr(0, std::strlen(second) - 3) + "ans";
    EXPECT_EQ(result.err, "Zellwandel: " + output +
                              ": already written by another picture of this run; not "
                              "overwritten\n");
    const std::string art = ReadFile(dir_ / "a/X.ans").value_or("");
    ASSERT_GE(art.size(), 128u);
    // Offset 98 of the SAUCE record holds the low byte of the number of lines; the second picture
    // would have put 50 there.
    EXPECT_EQ(art[art.size() - 128 + 98], 25) << "the first picture's output stays: 25 rows";
  }
}

// A FIFO or a device among the pictures is one line at once, and the run goes on.
TEST_F(Cli, FifoOrDeviceAsAPictureIsOneLineAndTheRunGoesOn) {
  ASSERT_EQ(::mkfifo((dir_ / "F.ZKR").c_str(), 0644), 0);
  ChildOptions bounded;
  bounded.timeout_seconds = 20;
  // The proper picture comes last, so BILD.ans shows that neither of the others ended the run.
  const ProcessResult result = Convert({"-f", "ans", "F.ZKR", "/dev/null", "BILD.ZKR"}, bounded);
  EXPECT_EQ(result.exit_code, 1) << "ended, and not by the bounded wait";
  EXPECT_EQ(result.err,
            "Zellwandel: F.ZKR: is a FIFO, not a picture\n"
            "Zellwandel: /dev/null: is a device, not a picture\n");
  EXPECT_TRUE(std::filesystem::exists(dir_ / "BILD.ans"));
  EXPECT_FALSE(std::filesystem::exists(dir_ / "F.ans"));
}

// The flushes of the disk, as strace counts them: a lone output flushes its bytes and then its
// directory; many outputs flush their file system once for each batch and then each directory
// once (batches that waited for the one before are flushed or named together), never a file at
// a time.
TEST_F(Cli, FlushesTheDiskOnceForEachBatchNotForEachFile) {
  if (::access("/usr/bin/strace", X_OK) != 0) GTEST_SKIP() << "strace is not installed";
  const auto flushes = [this](const std::vector<std::string>& arguments) {
    std::vector<std::string> traced = {
        "/usr/bin/strace",  "-f", "-qq", "-o", "trace", "-e", "trace=fsync,fdatasync,syncfs,linkat",
        ZK_CONVERTER_BINARY};
    traced.insert(traced.end(), arguments.begin(), arguments.end());
    // The leak checker of a sanitizer build cannot run under a tracer.
    converter_test::ChildOptions untracked_leaks;
    const char* sanitizer = std::getenv("ASAN_OPTIONS");
    untracked_leaks.env = {std::string("ASAN_OPTIONS=") + (sanitizer != nullptr ? sanitizer : "") +
                           ":detect_leaks=0"};
    const ProcessResult result = converter_test::RunProgram(traced, dir_, untracked_leaks);
    EXPECT_EQ(result.exit_code, 0) << result.err;
    std::map<std::string, int> calls;
    int after_last_name = 0;  // the directories flushed after the run's last name
    for (const std::string& line : LinesOf(ReadFile(dir_ / "trace").value_or(""))) {
      if (GivesAName(line)) after_last_name = 0;
      if (line.find("fsync(") != std::string::npos) ++after_last_name;
      for (const char* call : {"fsync(", "fdatasync(", "syncfs("}) {
        if (line.find(call) != std::string::npos) ++calls[call];
      }
    }
    // The one before may still be flushing while the last batch takes its names.
    EXPECT_GE(after_last_name, 1) << "the last batch's directory flushed before the run ends";
    return calls;
  };
  std::map<std::string, int> calls = flushes({"-o", "eins.ans", "BILD.ZKR"});
  EXPECT_EQ(calls, (std::map<std::string, int>{{"fdatasync(", 1}, {"fsync(", 1}}));

  constexpr int kPictures = 300;
  std::vector<std::string> arguments = {"-f", "ans", "-o", "aus"};
  std::filesystem::create_directories(dir_ / "aus");
  for (int index = 0; index < kPictures; ++index) {
    const std::string name = "B" + std::to_string(index) + ".ZKR";
    WritePicture(name, 25);
    arguments.push_back(name);
  }
  for (const char* jobs : {"1", "4"}) {
    SCOPED_TRACE(jobs);
    std::filesystem::remove_all(dir_ / "aus");
    std::filesystem::create_directories(dir_ / "aus");
    arguments.insert(arguments.begin(), {"-j", jobs});
    calls = flushes(arguments);
    arguments.erase(arguments.begin(), arguments.begin() + 2);
    const int batches = calls["syncfs("] + calls["fdatasync("];
    EXPECT_GE(calls["syncfs("], 1);
    EXPECT_LE(calls["fdatasync("], 1) << "only a last batch of one file flushes that file";
    EXPECT_LE(batches, kPictures / 20) << "a flush for a batch, not for each file";
    EXPECT_GE(calls["fsync("], 1);
    EXPECT_LE(calls["fsync("], batches) << "the one directory at most once for each batch";
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_ / "aus"),
                            std::filesystem::directory_iterator{}),
              kPictures);
  }
}

// A run ended by SIGTERM, SIGINT or SIGHUP right after its outputs took their names (while the
// run waits for more names on its list) flushes their directory first and writes their batch's
// messages, and then ends by the signal: no name is left that a crash could take back unseen.
TEST_F(Cli, AnEndingSignalFlushesTheNamesGivenFirst) {
  if (::access("/usr/bin/strace", X_OK) != 0) GTEST_SKIP() << "strace is not installed";
  converter_test::WriteFile(dir_ / "KURZ.ZKR", std::string(10, '\1'));
  WritePicture("ZWEI.ZKR", 25);
  const std::string binary = std::filesystem::canonical(ZK_CONVERTER_BINARY).string();
  for (const int signal_number : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(signal_number);
    std::filesystem::remove_all(dir_ / "aus");
    std::filesystem::create_directories(dir_ / "aus");
    std::filesystem::remove(dir_ / "liste");
    ASSERT_EQ(::mkfifo((dir_ / "liste").c_str(), 0600), 0);
    // The signal ends the run whatever the test's own start left it at (ignored in a job of a
    // shell without job control).
    struct sigaction before {};
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    ASSERT_EQ(::sigaction(signal_number, &fallback, &before), 0);
    converter_test::ChildOptions untracked_leaks;
    const char* sanitizer = std::getenv("ASAN_OPTIONS");
    untracked_leaks.env = {std::string("ASAN_OPTIONS=") + (sanitizer != nullptr ? sanitizer : "") +
                           ":detect_leaks=0"};
    untracked_leaks.input = (dir_ / "liste").string();
    ProcessResult result;
    std::thread run([&] {
      result = converter_test::RunProgram({"/usr/bin/strace", "-f", "-qq", "-o", "trace", "-e",
                                           "trace=fsync,fdatasync,syncfs,linkat", binary, "-j", "2",
                                           "-f", "ans", "-o", "aus", "--files0-from=-"},
                                          dir_, untracked_leaks);
    });
    // The list stays open: the run has its names and waits for more.
    const int list = ::open((dir_ / "liste").c_str(), O_WRONLY);
    ASSERT_GE(list, 0);
    const std::string names("BILD.ZKR\0KURZ.ZKR\0ZWEI.ZKR\0", 27);
    EXPECT_EQ(::write(list, names.data(), names.size()), static_cast<ssize_t>(names.size()));
    // The outputs take their names once the batch has waited for more pictures; the run is
    // then found by where it runs and what it is.
    pid_t converter = 0;
    for (int polls = 0; polls < 20000 && converter == 0; ++polls) {
      if (std::filesystem::exists(dir_ / "aus/BILD.ans") &&
          std::filesystem::exists(dir_ / "aus/ZWEI.ans")) {
        for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
          std::error_code failed;
          if (std::filesystem::read_symlink(entry.path() / "exe", failed).string() == binary &&
              std::filesystem::read_symlink(entry.path() / "cwd", failed) ==
                  std::filesystem::canonical(dir_)) {
            converter = std::stoi(entry.path().filename().string());
          }
        }
      }
      if (converter == 0) ::usleep(1000);
    }
    EXPECT_NE(converter, 0) << "the outputs did not take their names within 20 s";
    if (converter != 0) ::kill(converter, signal_number);
    ::close(list);
    run.join();
    ::sigaction(signal_number, &before, nullptr);
    if (converter == 0) continue;
    EXPECT_NE(result.err.find("KURZ.ZKR"), std::string::npos)
        << "the batch's messages: " << result.err;
    const std::vector<std::string> trace = LinesOf(ReadFile(dir_ / "trace").value_or(""));
    std::size_t last_name = trace.size();
    std::size_t flushes_after = 0;
    bool ended_by_signal = false;
    for (std::size_t at = 0; at < trace.size(); ++at) {
      const std::string& line = trace[at];
      if (GivesAName(line)) {
        last_name = at;
        flushes_after = 0;
      }
      if (last_name < trace.size() &&
          (line.find("fsync(") != std::string::npos || line.find("syncfs(") != std::string::npos)) {
        ++flushes_after;
      }
      if (line.find(std::string("+++ killed by SIG") + sigabbrev_np(signal_number)) !=
          std::string::npos) {
        ended_by_signal = true;
      }
    }
    EXPECT_LT(last_name, trace.size()) << "no name given";
    EXPECT_EQ(flushes_after, 1u) << "the one directory flushed once after the last name";
    EXPECT_TRUE(ended_by_signal) << "ended by the signal; exit code " << result.exit_code
                                 << ", standard error: " << result.err << "\ntrace:\n"
                                 << ReadFile(dir_ / "trace").value_or("");
  }
}

// In a German locale the messages are German, in the pictures' order as ever.
TEST_F(Cli, MessagesFollowTheLocale) {
  converter_test::ChildOptions german;
  german.env = {"LANG=de_DE.UTF-8"};
  converter_test::WriteFile(dir_ / "KURZ.ZKR", std::string(10, '\1'));
  ProcessResult result =
      Convert({"-f", "ans", "FEHLT.ZKR", "KURZ.ZKR", "BILD.ZKR", "-o", "/dev/full"}, german);
  EXPECT_EQ(result.exit_code, 1);
  EXPECT_EQ(result.err,
            "Zellwandel: FEHLT.ZKR: Datei oder Verzeichnis nicht gefunden\n"
            "Zellwandel: KURZ.ZKR: 10 Bytes, kein Bild (ein Bild hat 2000 oder 4000 Bytes)\n"
            "Zellwandel: /dev/full: Platte voll oder Datei zu groß\n");
  result = Convert({"-f", "bmp", "BILD.ZKR"}, german);
  EXPECT_EQ(result.exit_code, 2);
  EXPECT_EQ(result.err,
            "Zellwandel: unbekanntes Format 'bmp' (ans, text, png, html, gif, xbin, bin oder zkr) "
            "(siehe Zellwandel --help)\n");
  german.env.emplace_back("LANGUAGE=en");
  EXPECT_EQ(Convert({"-f", "ans", "FEHLT.ZKR"}, german).err,
            "Zellwandel: FEHLT.ZKR: No such file or directory\n");
}

TEST_F(Cli, HelpAndVersion) {
  for (const char* option : {"--help", "-h"}) {
    const ProcessResult result = Convert({option});
    EXPECT_EQ(result.exit_code, 0);
    // Searching backwards from position 0 can only match at the very start, so this tests the
    // beginning of the help text.
    EXPECT_EQ(result.out.rfind("Usage: Zellwandel [OPTION]... PICTURE.ZKR...\n", 0), 0u);
    EXPECT_EQ(result.err, "");
  }
  for (const char* option : {"--version", "-V"}) {
    // A picture is given as well, and the listing at the end shows that it was not converted.
    const ProcessResult result = Convert({option, "BILD.ZKR"});
    EXPECT_EQ(result.exit_code, 0);
    EXPECT_EQ(result.out, "Zellwandel " ZK_VERSION "\n");
  }
  EXPECT_EQ(Entries(), (std::vector<std::string>{"BILD.ZKR"})) << "help converts nothing";
}

}  // namespace
