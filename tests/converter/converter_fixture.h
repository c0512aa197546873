// Shared helpers of the converter tests: pictures built cell by cell, a fresh directory per test,
// the real Zellwandel run as a child process, PNG images read back with libpng, and the golden
// files.
#pragma once

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <png.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "converter/glyphs/cell_glyphs.h"
#include "tests/support/case_names.h"
#include "tests/support/files.h"
#include "tests/support/temporary_directory.h"

namespace converter_test {

using Bytes = std::vector<std::uint8_t>;

// Names parameterised cases of a layout after its row count.
struct RowsName {
  std::string operator()(const ::testing::TestParamInfo<int>& param_info) const {
    return "Rows" + std::to_string(param_info.param);
  }
};

using zktest::CaseName;

// A picture of `rows` rows (25 or 50) whose cell (c, r) holds code(c, r).
inline Bytes PictureOf(int rows, const std::function<int(int, int)>& code) {
  Bytes bytes(static_cast<std::size_t>(80 * rows));
  for (int c = 1; c <= 80; ++c) {
    for (int r = 1; r <= rows; ++r) {
      bytes[static_cast<std::size_t>((c - 1) * rows + (r - 1))] =
          static_cast<std::uint8_t>(code(c, r));
    }
  }
  return bytes;
}

inline bool InCanvas(int c, int r, int rows) {
  return c <= 79 && r >= 2 && r <= rows - 1;
}

// Every code in the canvas, column by column from 0; the undrawn cells hold codes too.
inline Bytes AllCodesPicture(int rows) {
  return PictureOf(rows, [rows](int c, int r) {
    if (!InCanvas(c, r, rows)) return (c * 3 + r) % 255 + 1;
    return ((c - 1) * (rows - 2) + (r - 2)) % 256;
  });
}

using zktest::ReadBytes;
using zktest::ReadFile;
using zktest::WriteFile;

// True when the console fonts of Debian's console-setup-linux, which --font-dir can take in
// place of the built-in glyphs, are installed.
inline bool FontsInstalled() {
  try {
    converter::FindCellGlyphs(converter::kConsoleFontDirectory, 16);
    converter::FindCellGlyphs(converter::kConsoleFontDirectory, 8);
    return true;
  } catch (const converter::FontError&) {
    return false;
  }
}

// An image read back as 0xRRGGBB pixels.
struct Image {
  int width = 0;
  int height = 0;
  std::vector<std::uint32_t> pixels;
  bool colour_mapped = false;
  int colour_map_entries = 0;

  std::uint32_t At(int x, int y) const {
    return pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                  static_cast<std::size_t>(x)];
  }
};

// Decodes a PNG file (from memory) with libpng; nullopt when it is no PNG.
inline std::optional<Image> DecodePng(const std::string& png) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (png_image_begin_read_from_memory(&image, png.data(), png.size()) == 0) return std::nullopt;
  Image decoded;
  decoded.width = static_cast<int>(image.width);
  decoded.height = static_cast<int>(image.height);
  decoded.colour_mapped = (image.format & PNG_FORMAT_FLAG_COLORMAP) != 0;
  decoded.colour_map_entries = static_cast<int>(image.colormap_entries);
  image.format = PNG_FORMAT_RGB;
  std::vector<png_byte> rgb(PNG_IMAGE_SIZE(image));
  if (png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr) == 0) return std::nullopt;
  decoded.pixels.resize(rgb.size() / 3);
  for (std::size_t i = 0; i < decoded.pixels.size(); ++i) {
    decoded.pixels[i] = static_cast<std::uint32_t>(rgb[i * 3]) << 16 |
                        static_cast<std::uint32_t>(rgb[i * 3 + 1]) << 8 | rgb[i * 3 + 2];
  }
  return decoded;
}

// How a child process ended and what it wrote.
struct ProcessResult {
  int exit_code = -1;  // -1 when it did not end by exit()
  std::string out;
  std::string err;
};

// What differs in a child's start.
struct ChildOptions {
  std::size_t limit_file_size = 0;  // RLIMIT_FSIZE in bytes (0: none)
  bool as_nobody = false;           // run as the user nobody (when started as root)
  std::vector<std::string> env;     // "NAME=value" added to the environment
  int timeout_seconds = 60;
  std::string input = "/dev/null";  // the file standard input reads
};

inline constexpr uid_t kNobody = 65534;

// Runs a program with the arguments in `directory`, standard input from a file, standard
// output and error into files, without a controlling terminal. The wait is bounded.
inline ProcessResult RunProgram(const std::vector<std::string>& argv,
                                const std::filesystem::path& directory,
                                const ChildOptions& options = {}) {
  ProcessResult result;
  const std::filesystem::path out_file = directory / ".stdout";
  const std::filesystem::path err_file = directory / ".stderr";
  std::fflush(nullptr);  // the child starts with no buffered output of the test's
  const pid_t pid = ::fork();
  if (pid == 0) {
    if (::chdir(directory.c_str()) != 0) ::_exit(126);
    const int in = ::open(options.input.c_str(), O_RDONLY);
    const int out = ::open(out_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    const int err = ::open(err_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    if (in < 0 || out < 0 || err < 0) ::_exit(126);
    ::dup2(in, 0);
    ::dup2(out, 1);
    ::dup2(err, 2);
    ::setsid();
    if (options.limit_file_size != 0) {
      const rlimit limit{options.limit_file_size, options.limit_file_size};
      ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    if (options.as_nobody && ::geteuid() == 0 &&
        (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)) {
      ::_exit(125);
    }
    // The programs' own texts in English, whatever the caller's locale, unless a test asks.
    for (const char* name : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"}) ::unsetenv(name);
    for (const std::string& entry : options.env) ::putenv(const_cast<char*>(entry.c_str()));
    std::vector<char*> args;
    args.reserve(argv.size() + 1);
    for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    ::execve(args[0], args.data(), environ);
    ::_exit(127);
  }
  int status = 0;
  for (int polls = 0; polls < options.timeout_seconds * 1000; ++polls) {
    if (::waitpid(pid, &status, WNOHANG) == pid) {
      if (WIFEXITED(status)) result.exit_code = WEXITSTATUS(status);
      result.out = ReadFile(out_file).value_or("");
      result.err = ReadFile(err_file).value_or("");
      std::filesystem::remove(out_file);
      std::filesystem::remove(err_file);
      return result;
    }
    ::usleep(1000);
  }
  ::kill(pid, SIGKILL);
  ::waitpid(pid, &status, 0);
  return result;
}

// The lines of a text (without their line ends).
inline std::vector<std::string> LinesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t end = text.find('\n', at);
    lines.push_back(text.substr(at, end == std::string::npos ? std::string::npos : end - at));
    if (end == std::string::npos) break;
    at = end + 1;
  }
  return lines;
}

// Each test in a fresh directory of its own, removed afterwards.
class ConverterTest : public ::testing::Test {
 protected:
  // Zellwandel with the arguments, in the test's directory.
  ProcessResult Convert(std::vector<std::string> arguments, const ChildOptions& options = {}) {
    arguments.insert(arguments.begin(), ZK_CONVERTER_BINARY);
    return RunProgram(arguments, dir_, options);
  }

  zktest::TemporaryDirectory temporary_;
  const std::filesystem::path dir_ = temporary_.path();
};

// The golden file of a name: compared, or written anew when ZK_UPDATE_GOLDEN is set.
inline void ExpectGolden(const std::string& name, const std::string& actual) {
  const std::filesystem::path path = std::filesystem::path(ZK_GOLDEN_DIR) / name;
  if (std::getenv("ZK_UPDATE_GOLDEN") != nullptr) {
    WriteFile(path, actual);
    return;
  }
  const std::optional<std::string> expected = ReadFile(path);
  ASSERT_TRUE(expected.has_value())
      << "no golden file " << path << " (run with ZK_UPDATE_GOLDEN=1 to write it)";
  EXPECT_TRUE(*expected == actual) << "output differs from " << path << " (" << actual.size()
                                   << " bytes instead of " << expected->size() << ")";
}

}  // namespace converter_test
