// Converting several pictures at a time (-j) gives what converting one after the other gives:
// the same files, the same messages in the order of the command line, the same exit status,
// also where the run must fall back to one at a time.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "converter/formats/png_image.h"
#include "tests/converter/converter_fixture.h"

namespace {

using converter_test::Bytes;
using converter_test::ProcessResult;

// Every file under a directory (recursively) with its bytes, by path below it.
std::map<std::string, std::string> FilesUnder(const std::filesystem::path& root) {
  std::map<std::string, std::string> files;
  if (!std::filesystem::exists(root)) return files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    if (entry.is_regular_file()) {
      files[std::filesystem::relative(entry.path(), root).string()] =
          converter_test::ReadFile(entry.path()).value_or("?");
    }
  }
  return files;
}

class ParallelRun : public converter_test::ConverterTest {
 protected:
  // A mix of pictures in "in": good ones of both layouts, and among them a file of the wrong
  // size, a missing one and an empty one. The directory "in/ORDNER.ZKR" is made beside them but
  // not named: a run with an input that is no plain file goes one at a time.
  std::vector<std::string> Mix(int good) {
    std::filesystem::create_directories(dir_ / "in" / "ORDNER.ZKR");
    std::vector<std::string> names;
    for (int index = 0; index < good; ++index) {
      const int rows = index % 3 == 0 ? 50 : 25;
      const std::string name = "in/B" + std::to_string(index) + ".ZKR";
      converter_test::WriteFile(dir_ / name, converter_test::PictureOf(rows, [index](int c, int r) {
                                  return (c * 7 + r * 3 + index) % 256;
                                }));
      names.push_back(name);
      if (index == 3) names.emplace_back("in/FEHLT.ZKR");
      if (index == 5) {
        converter_test::WriteFile(dir_ / "in/KURZ.ZKR", Bytes(1999, 1));
        names.emplace_back("in/KURZ.ZKR");
      }
      if (index == 8) {
        converter_test::WriteFile(dir_ / "in/LEER.ZKR", Bytes{});
        names.emplace_back("in/LEER.ZKR");
      }
    }
    return names;
  }

  // The run with -j 1 and with -j 8 (each into a fresh output directory when `output` names
  // one, which `prepare` may fill first), with the child's `options`: results and written files
  // side by side.
  struct Pair {
    ProcessResult one;
    ProcessResult many;
    std::map<std::string, std::string> files_one;
    std::map<std::string, std::string> files_many;
  };
  Pair RunBoth(const std::vector<std::string>& arguments, const std::string& output_directory,
               const converter_test::ChildOptions& options = {},
               const std::function<void()>& prepare = {}) {
    Pair pair;
    for (const char* jobs : {"1", "8"}) {
      std::vector<std::string> with = {"-j", jobs};
      with.insert(with.end(), arguments.begin(), arguments.end());
      if (!output_directory.empty()) {
        std::filesystem::remove_all(dir_ / output_directory);
        std::filesystem::create_directories(dir_ / output_directory);
        if (prepare) prepare();
      }
      const ProcessResult result = Convert(with, options);
      const auto files = output_directory.empty() ? std::map<std::string, std::string>{}
                                                  : FilesUnder(dir_ / output_directory);
      if (std::string(jobs) == "1") {
        pair.one = result;
        pair.files_one = files;
      } else {
        pair.many = result;
        pair.files_many = files;
      }
    }
    return pair;
  }
};

TEST_F(ParallelRun, GivesTheFilesMessagesAndStatusOfOneAtATime) {
  if (!converter_test::FontsInstalled()) GTEST_SKIP() << "console-setup-linux not installed";
  const std::vector<std::string> inputs = Mix(40);
  for (const char* format : {"png", "html", "ans", "text"}) {
    SCOPED_TRACE(format);
    std::vector<std::string> arguments = {"-f", format, "-o", "out/"};
    arguments.insert(arguments.end(), inputs.begin(), inputs.end());
    const Pair pair = RunBoth(arguments, "out");
    EXPECT_EQ(pair.one.exit_code, 1);
    EXPECT_EQ(pair.many.exit_code, pair.one.exit_code);
    EXPECT_EQ(pair.many.err, pair.one.err);
    EXPECT_EQ(converter_test::LinesOf(pair.one.err),
              (std::vector<std::string>{
                  "Zellwandel: in/FEHLT.ZKR: No such file or directory",
                  "Zellwandel: in/KURZ.ZKR: 1999 bytes, not a picture (a picture has 2000 or "
                  "4000 bytes)",
                  "Zellwandel: in/LEER.ZKR: 0 bytes, not a picture (a picture has 2000 or 4000 "
                  "bytes)"}));
    EXPECT_EQ(pair.files_one.size(), 40u);
    EXPECT_TRUE(pair.files_many == pair.files_one) << "the outputs differ";
  }
}

// Writes that fail while later pictures are still being converted: outputs larger than the
// file size limit fail as their bytes are written, and outputs whose names are taken by
// directories fail before; the failures are told in their pictures' places.
TEST_F(ParallelRun, FailedWritesAreToldInThePicturesOrder) {
  if (!converter_test::FontsInstalled()) GTEST_SKIP() << "console-setup-linux not installed";
  const std::vector<std::string> inputs = Mix(40);
  for (const char* format : {"png", "ans"}) {
    SCOPED_TRACE(format);
    std::vector<std::string> arguments = {"-f", format, "-o", "out/"};
    arguments.insert(arguments.end(), inputs.begin(), inputs.end());
    // The limit lets the smaller half of the outputs through.
    std::vector<std::uintmax_t> sizes;
    for (const auto& [name, bytes] : RunBoth(arguments, "out").files_one) {
      sizes.push_back(bytes.size());
    }
    ASSERT_EQ(sizes.size(), 40u);
    std::sort(sizes.begin(), sizes.end());
    ASSERT_LT(sizes.front(), sizes[sizes.size() / 2]);
    converter_test::ChildOptions limited;
    limited.limit_file_size = sizes[sizes.size() / 2] - 1;
    const std::string extension = std::string(".") + format;
    const Pair pair = RunBoth(arguments, "out", limited, [&] {
      for (const char* taken : {"B0", "B17", "B39"}) {
        std::filesystem::create_directories(dir_ / "out" / (taken + extension));
      }
    });
    EXPECT_EQ(pair.one.exit_code, 1);
    EXPECT_EQ(pair.many.exit_code, 1);
    const std::vector<std::string> lines = converter_test::LinesOf(pair.one.err);
    const auto told = [&lines](const std::string& part) {
      return std::count_if(lines.begin(), lines.end(), [&part](const std::string& line) {
        return line.find(part) != std::string::npos;
      });
    };
    EXPECT_GE(told("disk full or file too large"), 15) << pair.one.err;
    EXPECT_EQ(told("B17" + extension), 1) << pair.one.err;
    EXPECT_EQ(pair.many.err, pair.one.err);
    EXPECT_TRUE(pair.files_many == pair.files_one) << "the outputs differ";
  }
}

TEST_F(ParallelRun, StandardOutputGetsThePicturesInTheirOrder) {
  const std::vector<std::string> inputs = Mix(30);
  std::vector<std::string> arguments = {"-f", "ans", "-o", "-"};
  arguments.insert(arguments.end(), inputs.begin(), inputs.end());
  const Pair pair = RunBoth(arguments, "");
  EXPECT_EQ(pair.one.exit_code, 1);
  EXPECT_EQ(pair.many.exit_code, 1);
  EXPECT_EQ(pair.many.err, pair.one.err);
  EXPECT_GT(pair.one.out.size(), 30u * 2000u);
  EXPECT_TRUE(pair.many.out == pair.one.out) << "the outputs differ";
}

// ANSI art and coloured text need no font (their letters, half blocks and lines are drawn with
// the built-in glyphs), so they are read several at a time too, and give what one after the
// other gives.
TEST_F(ParallelRun, ArtAndTextAreReadSeveralAtATime) {
  std::vector<std::string> inputs;
  for (int index = 0; index < 16; ++index) {
    std::string art = "\x1b[2J";
    for (int row = 1; row <= 20; ++row) {
      art += "\x1b[" + std::to_string(row) + ";" + std::to_string(index + 1) + "H\x1b[" +
             std::to_string(30 + (row + index) % 8) + ";" + std::to_string(40 + row % 8) + "m";
      art += index % 2 == 0 ? "Hallo \xdc\xdf\xb3\xc4 Welt" : "Hallo ▄▀│─ Welt";
    }
    const std::string name = "in/K" + std::to_string(index) + (index % 2 == 0 ? ".ans" : ".txt");
    std::filesystem::create_directories(dir_ / "in");
    converter_test::WriteFile(dir_ / name, art);
    inputs.push_back(name);
    if (index == 9) inputs.emplace_back("in/FEHLT.ans");
  }
  std::vector<std::string> arguments = {"-f", "zkr", "-o", "out/"};
  arguments.insert(arguments.end(), inputs.begin(), inputs.end());
  const Pair pair = RunBoth(arguments, "out");
  EXPECT_EQ(pair.one.exit_code, 1);
  EXPECT_EQ(pair.many.exit_code, 1);
  EXPECT_EQ(pair.one.err, "Zellwandel: in/FEHLT.ans: No such file or directory\n");
  EXPECT_EQ(pair.many.err, pair.one.err);
  EXPECT_EQ(pair.files_one.size(), 16u);
  EXPECT_TRUE(pair.files_many == pair.files_one) << "the pictures differ";
}

// Runs whose outputs depend on each other: two pictures of one name, a picture written where a
// later one is read, a picture whose output is itself, an input that is no plain file, and a
// font missing for one layout, which ends the run at the first picture that needs it.
TEST_F(ParallelRun, DependentOutputsAndAMissingFontAreHandledAsOneAtATime) {
  if (!converter_test::FontsInstalled()) GTEST_SKIP() << "console-setup-linux not installed";
  const std::vector<std::string> inputs = Mix(12);
  std::filesystem::create_directories(dir_ / "in" / "zwei");
  std::filesystem::copy_file(dir_ / "in/B1.ZKR", dir_ / "in/zwei/B1.ZKR");
  std::filesystem::copy_file(dir_ / "in/B2.ZKR", dir_ / "in/B2.ans");
  struct Case {
    const char* name;
    std::vector<std::string> arguments;
  };
  const std::vector<Case> cases = {
      {"same name twice", {"-f", "png", "-o", "out", "in/B1.ZKR", "in/B4.ZKR", "in/zwei/B1.ZKR"}},
      {"output read later", {"-f", "ans", "-o", "out", "in/B1.ZKR", "out/B1.ans", "in/B4.ZKR"}},
      {"output is the picture", {"-f", "ans", "in/B1.ZKR", "in/B2.ans", "in/B4.ZKR"}},
      {"a directory among the pictures",
       {"-f", "png", "-o", "out", "in/B1.ZKR", "in/ORDNER.ZKR", "in/B4.ZKR"}},
      {"picture file read where an earlier one is written",
       {"-f", "zkr", "-o", "out", "in/B1.ZKR", "in/B4.ZKR", "out/B1.ZKR", "in/B5.ZKR"}},
      {"picture file is its own output", {"-f", "zkr", "in/B4.ZKR", "in/B1.ZKR", "in/B5.ZKR"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Pair pair = RunBoth(c.arguments, "out");
    EXPECT_EQ(pair.one.exit_code, 1);
    EXPECT_EQ(pair.many.exit_code, 1);
    EXPECT_FALSE(pair.one.err.empty());
    EXPECT_EQ(pair.many.err, pair.one.err);
    EXPECT_TRUE(pair.files_many == pair.files_one);
  }

  // Only the 8 x 16 font: the run ends at the first picture of 50 rows (B3).
  std::filesystem::create_directories(dir_ / "fonts");
  for (const auto& entry : std::filesystem::directory_iterator(converter::kConsoleFontDirectory)) {
    const std::string name = entry.path().filename().string();
    if (name.find("-VGA16.psf") != std::string::npos) {
      std::filesystem::copy_file(entry.path(), dir_ / "fonts" / name);
    }
  }
  std::vector<std::string> arguments = {"-f", "png", "--font-dir", "fonts", "-o", "out"};
  for (const char* name : {"in/B1.ZKR", "in/B2.ZKR", "in/B3.ZKR", "in/B4.ZKR", "in/B5.ZKR"}) {
    arguments.emplace_back(name);
  }
  const Pair pair = RunBoth(arguments, "out");
  EXPECT_EQ(pair.many.exit_code, 1);
  EXPECT_EQ(pair.many.err, pair.one.err);
  EXPECT_EQ(converter_test::LinesOf(pair.one.err).size(), 1u) << pair.one.err;
  EXPECT_EQ(pair.files_one.size(), 2u);
  EXPECT_TRUE(pair.files_many == pair.files_one);
}

// -j bounds the threads of work, the matching's too. strace counts the threads a run starts:
// with -j 1 an image starts no more than a picture file does, which needs no matching (its one
// picture is matched on the run's own thread); with -j 4 the matching of a lone image takes the
// threads that no other picture holds.
TEST_F(ParallelRun, JobsBoundTheThreadsOfTheMatching) {
  if (::access("/usr/bin/strace", X_OK) != 0) GTEST_SKIP() << "strace is not installed";
  converter::RgbImage image{400, 300, {}};
  for (int y = 0; y < image.height; ++y) {
    for (int x = 0; x < image.width; ++x) {
      for (const int channel : {x, y, x ^ y})
        image.rgb.push_back(static_cast<std::uint8_t>(channel));
    }
  }
  converter_test::WriteFile(dir_ / "BILD.png", converter::RgbPngImage(image));
  converter_test::WriteFile(dir_ / "B.ZKR", Bytes(2000, 21));
  const auto threads_started = [this](const std::vector<std::string>& arguments) {
    std::vector<std::string> traced = {
        "/usr/bin/strace",  "-f", "-qq", "-o", "trace", "-e", "trace=clone,clone3",
        ZK_CONVERTER_BINARY};
    traced.insert(traced.end(), arguments.begin(), arguments.end());
    converter_test::ChildOptions untracked_leaks;  // the leak checker cannot run under a tracer
    const char* sanitizer = std::getenv("ASAN_OPTIONS");
    untracked_leaks.env = {std::string("ASAN_OPTIONS=") + (sanitizer != nullptr ? sanitizer : "") +
                           ":detect_leaks=0"};
    const ProcessResult result = converter_test::RunProgram(traced, dir_, untracked_leaks);
    EXPECT_EQ(result.exit_code, 0) << result.err;
    int started = 0;
    for (const std::string& line :
         converter_test::LinesOf(converter_test::ReadFile(dir_ / "trace").value_or(""))) {
      if (line.find("clone") != std::string::npos && line.find("resumed") == std::string::npos) {
        ++started;
      }
    }
    return started;
  };
  const int plain = threads_started({"-j", "1", "-f", "ans", "-o", "b.ans", "B.ZKR"});
  EXPECT_EQ(threads_started({"-j", "1", "-f", "ans", "-o", "eins.ans", "BILD.png"}), plain);
  EXPECT_GT(threads_started({"-j", "4", "-f", "ans", "-o", "vier.ans", "BILD.png"}), plain);
  EXPECT_EQ(converter_test::ReadFile(dir_ / "eins.ans"),
            converter_test::ReadFile(dir_ / "vier.ans"))
      << "the same picture whatever the threads";
}

TEST_F(ParallelRun, JobsMustBeANumber) {
  converter_test::WriteFile(dir_ / "B.ZKR", Bytes(2000, 0));
  for (const char* jobs : {"x", "-1", "", "2000"}) {
    SCOPED_TRACE(jobs);
    const ProcessResult result = Convert({"-f", "ans", "-j", jobs, "B.ZKR"});
    EXPECT_EQ(result.exit_code, 2);
    EXPECT_NE(result.err.find("option -j"), std::string::npos) << result.err;
  }
  for (const char* jobs : {"-j0", "--jobs=3", "-j1"}) {
    SCOPED_TRACE(jobs);
    EXPECT_EQ(Convert({"-f", "ans", jobs, "B.ZKR"}).exit_code, 0);
  }
}

}  // namespace
