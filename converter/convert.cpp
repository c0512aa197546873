#include "converter/convert.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <map>
#include <set>
#include <string_view>

#include "console/cp437.h"
#include "console/info_options.h"
#include "converter/ansi_art.h"
#include "converter/canvas.h"
#include "converter/cell_glyphs.h"
#include "converter/coloured_text.h"
#include "converter/html_page.h"
#include "converter/options.h"
#include "converter/png_image.h"
#include "converter/raster.h"
#include "picture/cell.h"
#include "picture/files.h"

namespace converter {
namespace {

constexpr const char* kProgram = "Zellwandel";
constexpr std::size_t kLargestPicture = picture::Picture50::kBytes;
constexpr int kFailed = 1;
constexpr int kWrongUsage = 2;

// The name a picture is known by: its file name without directory and extension.
std::string PictureNameOf(std::string_view path) {
  std::string_view name = path;
  if (const std::size_t slash = name.rfind('/'); slash != std::string_view::npos) {
    name.remove_prefix(slash + 1);
  }
  if (const std::size_t dot = name.rfind('.'); dot != std::string_view::npos && dot > 0) {
    name = name.substr(0, dot);
  }
  return std::string(name);
}

// The output file of a picture in a directory ("": beside the picture).
std::string OutputPathOf(std::string_view input, std::string_view directory, Format format) {
  std::string path;
  if (directory.empty()) {
    // Beside the picture: its own directory part.
    if (const std::size_t slash = input.rfind('/'); slash != std::string_view::npos) {
      path = std::string(input.substr(0, slash + 1));
    }
  } else {
    path = std::string(directory);
    if (path.back() != '/') path += '/';
  }
  return path + PictureNameOf(input) + std::string(ExtensionOf(format));
}

// "CCYYMMDD" of a time, in UTC.
std::string SauceDate(std::time_t time) {
  std::tm parts{};
  if (::gmtime_r(&time, &parts) == nullptr) return "00000000";
  char text[40];
  std::snprintf(text, sizeof text, "%04d%02d%02d", (parts.tm_year + 1900) % 10000, parts.tm_mon + 1,
                parts.tm_mday);
  return text;
}

void Report(std::string_view message) {
  std::string line = std::string(kProgram) + ": " + std::string(message) + "\n";
  if (::write(STDERR_FILENO, line.data(), line.size()) < 0) {
    // Nothing is left to tell the user with.
  }
}

bool IsDirectory(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// What a failed replacement's error number means.
std::string WriteFailureText(int number) {
  switch (number) {
    case 2:
    case 3:
      return "no such directory";
    case 4:
      return "too many open files";
    case 5:
      return "permission denied";
    case 30:
      return "input/output error";
    case 101:
      return "disk full or file too large";
    default:
      return "cannot be written (error " + std::to_string(number) + ")";
  }
}

// One picture file as read.
struct PictureFile {
  std::vector<std::uint8_t> bytes;
  std::time_t modified = 0;
  dev_t device = 0;
  ino_t inode = 0;
};

struct Descriptor {
  int fd = -1;
  Descriptor() = default;
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  ~Descriptor() {
    if (fd >= 0) ::close(fd);
  }
};

// Reads a picture file whole; on failure reports it and gives false.
bool ReadPicture(const std::string& path, PictureFile& file) {
  Descriptor input;
  do {
    input.fd = ::open(path.c_str(), O_RDONLY | O_NOCTTY | O_CLOEXEC);
  } while (input.fd < 0 && errno == EINTR);
  struct stat info {};
  if (input.fd < 0 || ::fstat(input.fd, &info) != 0) {
    Report(path + ": " + std::strerror(errno));
    return false;
  }
  if (S_ISDIR(info.st_mode)) {
    Report(path + ": is a directory, not a picture");
    return false;
  }
  file.bytes.resize(kLargestPicture + 1);
  std::size_t done = 0;
  while (done < file.bytes.size()) {
    const ssize_t got = ::read(input.fd, file.bytes.data() + done, file.bytes.size() - done);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      Report(path + ": " + std::strerror(errno));
      return false;
    }
    if (got == 0) break;
    done += static_cast<std::size_t>(got);
  }
  file.bytes.resize(done);
  if (!IsPictureSize(done)) {
    const bool regular = S_ISREG(info.st_mode);
    const std::string size = done > kLargestPicture && regular
                                 ? std::to_string(info.st_size) + " bytes"
                             : done > kLargestPicture ? "more than 4000 bytes"
                                                      : std::to_string(done) + " bytes";
    Report(path + ": " + size + ", not a picture (a picture has 2000 or 4000 bytes)");
    return false;
  }
  file.modified = info.st_mtime;
  file.device = info.st_dev;
  file.inode = info.st_ino;
  return true;
}

// The glyphs of each cell height, each looked for once per run.
class GlyphCache {
 public:
  explicit GlyphCache(std::string directory) : directory_(std::move(directory)) {}
  const CellGlyphs& For(int height) {
    auto found = glyphs_.find(height);
    if (found == glyphs_.end()) {
      found = glyphs_.emplace(height, FindCellGlyphs(directory_, height)).first;
    }
    return found->second;
  }

 private:
  std::string directory_;
  std::map<int, CellGlyphs> glyphs_;
};

// Cell height of a layout: 8 x 16 cells for 25 rows, 8 x 8 for 50; both give 640 x 400.
int CellHeightOf(const Canvas& canvas) {
  return canvas.Rows() == picture::Picture50::kRows ? 8 : 16;
}

std::string Render(const Canvas& canvas, const Options& options, std::string_view name,
                   std::time_t modified, GlyphCache& fonts) {
  switch (options.format) {
    case Format::kAnsiArt:
      return AnsiArt(canvas, SauceFields{console::Utf8ToCp437(name, '?'), SauceDate(modified)});
    case Format::kText:
      return ColouredText(canvas, options.colours);
    case Format::kPng:
      return PngImage(RasterOf(canvas, fonts.For(CellHeightOf(canvas))));
    case Format::kHtml:
      return HtmlPage(canvas, fonts.For(CellHeightOf(canvas)), name);
  }
  return "";
}

// Converts the pictures one by one; a picture that fails is reported and the rest go on, but a
// missing font ends the run, as it would fail every picture after it.
class Run {
 public:
  explicit Run(const Options& options) : options_(options), fonts_(options.font_directory) {}

  int ConvertAll() {
    int status = 0;
    for (const std::string& input : options_.inputs) {
      try {
        if (!ConvertOne(input)) status = kFailed;
      } catch (const FontError& failure) {
        Report(failure.what());
        return kFailed;
      } catch (const std::exception& failure) {
        Report(input + ": " + failure.what());
        status = kFailed;
      }
    }
    return status;
  }

 private:
  bool ConvertOne(const std::string& input) {
    PictureFile file;
    if (!ReadPicture(input, file)) return false;
    const std::string name = PictureNameOf(input);
    const Canvas canvas(file.bytes);
    const std::string output = Render(canvas, options_, name, file.modified, fonts_);
    if (options_.destination == Destination::kStandardOutput) {
      return console::WriteToStandardOutput(kProgram, output) == 0;
    }
    const std::string path =
        options_.destination == Destination::kFile
            ? options_.output
            : OutputPathOf(input,
                           options_.destination == Destination::kDirectory ? options_.output : "",
                           options_.format);
    return WriteFile(path, output, file);
  }

  bool WriteFile(const std::string& path, const std::string& output, const PictureFile& file) {
    struct stat info {};
    if (::stat(path.c_str(), &info) == 0 && info.st_dev == file.device &&
        info.st_ino == file.inode) {
      Report(path + ": is the picture itself; not overwritten");
      return false;
    }
    if (!written_.insert(path).second) {
      Report(path + ": already written by another picture of this run; not overwritten");
      return false;
    }
    const int number = picture::ReplaceDiskFile(
        path, reinterpret_cast<const std::uint8_t*>(output.data()), output.size());
    if (number != 0) {
      Report(path + ": " + WriteFailureText(number));
      return false;
    }
    return true;
  }

  const Options& options_;
  GlyphCache fonts_;
  std::set<std::string> written_;
};

}  // namespace

int Main(const std::vector<std::string>& arguments) {
  Options options;
  try {
    options = ParseOptions(arguments, IsDirectory);
  } catch (const UsageError& failure) {
    Report(std::string(failure.what()) + " (see Zellwandel --help)");
    return kWrongUsage;
  }
  if (options.help) return console::WriteToStandardOutput(kProgram, Usage());
  if (options.version) {
    return console::WriteToStandardOutput(kProgram, console::VersionText(kProgram));
  }
  return Run(options).ConvertAll();
}

}  // namespace converter
