#include "converter/run/convert.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string_view>
#include <utility>

#include "console/info_options.h"
#include "console/printable_text.h"
#include "console/terminal_profile.h"
#include "converter/canvas/canvas.h"
#include "converter/formats/table.h"
#include "converter/glyphs/glyph_cache.h"
#include "converter/run/independent_outputs.h"
#include "converter/run/options.h"
#include "converter/run/ordered_jobs.h"
#include "converter/run/progress_line.h"
#include "converter/run/run_files.h"
#include "picture/cell.h"
#include "picture/reading.h"
#include "picture/safe_save.h"

namespace converter {
namespace {

constexpr const char* kProgram = "Zellwandel";
// The most of an input file that is read: far more than any picture, ANSI art or image of one.
constexpr std::size_t kLargestInput = std::size_t{64} << 20;
constexpr int kFailed = 1;
constexpr int kWrongUsage = 2;
// The threads of a parallel run that writes files, for each picture converted at a time.
constexpr int kThreadsPerComputingWithFiles = 2;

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
std::string OutputPathOf(std::string_view input, std::string_view directory,
                         const FormatRow& format) {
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
  return path + PictureNameOf(input) + format.WrittenExtension();
}

// The output of screen `screen` of an input with --screens: "-N" before the file name's
// extension.
std::string WithScreenNumber(const std::string& path, int screen) {
  const std::size_t slash = path.rfind('/');
  const std::size_t dot = path.rfind('.');
  // Appended, not added: GCC 12 at -O3 takes "x" + std::string for an overlapping copy.
  std::string number("-");
  number.append(std::to_string(screen));
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash) ||
      dot == (slash == std::string::npos ? 0 : slash + 1)) {
    return path + number;
  }
  return path.substr(0, dot) + number + path.substr(dot);
}

void WriteToStandardError(const std::string& text) {
  if (!console::WriteWhole(STDERR_FILENO, text)) {
    // Nothing is left to tell the user with.
  }
}

// One line of a message for standard error; the names in it are shown with their control
// characters written out, so that a name cannot break the line or send the terminal a sequence.
std::string MessageLine(std::string_view message) {
  return std::string(kProgram) + ": " + console::PrintableLine(message) + "\n";
}

// A message of the run as a whole, on standard error at once.
void Report(std::string_view message) {
  WriteToStandardError(MessageLine(message));
}

// A message of one picture's conversion, added to its `messages`: they are written when the
// picture's turn comes, in the order of the pictures.
void Report(std::string& messages, std::string_view message) {
  messages += MessageLine(message);
}

bool IsDirectory(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// Why a path that a write could not reach is not there, as the system's own look-up tells: a
// name longer than the file system takes, a file where a directory should be, or no directory.
std::string MissingPathText(const std::string& path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) == 0) return "no such directory";
  switch (errno) {
    case ENAMETOOLONG:
      return "name too long for the file system";
    case ENOTDIR:
      return "a part of the path is no directory";
    case ELOOP:
      return "too many symbolic links";
    default:
      return "no such directory";
  }
}

// What a failed replacement's error number means.
std::string WriteFailureText(int number, const std::string& path) {
  switch (number) {
    case 2:
    case 3:
      return MissingPathText(path);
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

// One input file as read.
struct InputFile {
  std::vector<std::uint8_t> bytes;
  std::string size_text;   // its size for messages: "67536 bytes"
  bool truncated = false;  // larger than kLargestInput; only the first bytes were read
  std::time_t modified = 0;
  dev_t device = 0;
  ino_t inode = 0;
};

// What a file that is not a plain file is, for the message that refuses it.
std::string_view KindOf(mode_t mode) {
  if (S_ISDIR(mode)) return "a directory";
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISSOCK(mode)) return "a socket";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
  return "no plain file";
}

// Reads an input file whole (up to kLargestInput); on failure adds why to `messages` and gives
// false. Only a plain file is read, and it is opened without waiting, so that a FIFO or a device
// cannot hold the run up.
bool ReadInput(const std::string& path, InputFile& file, std::string& messages) {
  struct stat info {};
  if (const int failure = picture::ReadPlainFile(path, kLargestInput + 1, info, file.bytes)) {
    Report(messages, path + ": " + std::strerror(failure));
    return false;
  }
  if (!S_ISREG(info.st_mode)) {
    Report(messages, path + ": is " + std::string(KindOf(info.st_mode)) + ", not a picture");
    return false;
  }
  file.truncated = file.bytes.size() > kLargestInput;
  if (file.truncated) file.bytes.resize(kLargestInput);
  file.size_text =
      info.st_size == 1 ? std::string("1 byte") : std::to_string(info.st_size) + " bytes";
  file.modified = info.st_mtime;
  file.device = info.st_dev;
  file.inode = info.st_ino;
  return true;
}

// Converts the pictures, several at a time where their outputs are independent of each other;
// a picture that fails is reported and the rest go on, but a missing font ends the run, as it
// would fail every picture after it. Whatever the number at a time, the outputs, the messages
// (in the order of the pictures) and the exit status are those of one after the other.
class Run {
 public:
  Run(const Options& options, ProgressClock clock)
      : options_(options), fonts_(options.font_directory), clock_(std::move(clock)) {}

  int ConvertAll() {
    const std::size_t count = options_.inputs.size();
    // Not beside outputs that go to a terminal themselves: the line would run into them.
    ProgressLine progress(
        count, STDERR_FILENO,
        options_.destination != Destination::kStandardOutput || ::isatty(STDOUT_FILENO) != 1,
        clock_);
    int status = 0;
    JobHooks hooks;
    hooks.work = [this](std::size_t index, ComputeTurn& turn) {
      return Convert(options_.inputs[index], turn);
    };
    hooks.deliver = [&progress, &status](std::size_t /*index*/, JobOutcome& outcome) {
      if (!outcome.messages.empty() || !outcome.standard_output.empty()) progress.Clear();
      if (!outcome.messages.empty()) WriteToStandardError(outcome.messages);
      if (!outcome.standard_output.empty() &&
          console::WriteToStandardOutput(kProgram, outcome.standard_output) != 0) {
        outcome.failed = true;
      }
      if (outcome.failed) status = kFailed;
    };
    hooks.tick = [&progress](std::size_t done) { progress.Show(done); };
    RunInOrder(count, Threads(), hooks);
    progress.Clear();
    for (const auto& [directory, number] : replacer_.Finish()) {
      Report(directory + ": " + WriteFailureText(number, directory));
      status = kFailed;
    }
    return status;
  }

 private:
  // The threads for the run: one unless -j allows more, there are several pictures, all of them
  // of formats read alongside others by their names, every font the formats may need is there
  // (a missing one must end the run where a serial run ends it) and the outputs are independent
  // of each other and of the pictures. Outputs to files get as many threads again, which write and
  // flush the files of pictures already converted: a flush mostly waits for the disk, and must not
  // keep a core from the next picture.
  Parallelism Threads() {
    const std::size_t count = options_.inputs.size();
    const int wanted = options_.jobs > 0 ? options_.jobs : CoreCount();
    const Parallelism serial;
    // Each screen of --screens is an output of its own, which the outputs' check does not see.
    if (wanted <= 1 || count <= 1 || options_.every_screen) return serial;
    bool drawn = options_.format->needs_glyphs;
    for (const std::string& input : options_.inputs) {
      const FormatRow* format = InputFormatOfPath(input);
      if (format == nullptr || !format->read_alongside) return serial;
      drawn = drawn || !format->picture_file;
    }
    if (drawn) {
      try {
        fonts_.MakeAll();
      } catch (const FontError&) {
        return serial;
      }
    }
    std::vector<std::string> outputs;
    if (options_.destination != Destination::kStandardOutput) {
      for (const std::string& input : options_.inputs) outputs.push_back(OutputPath(input));
    }
    if (!OutputsIndependent(options_.inputs, input_statuses_, outputs)) return serial;
    const int computing =
        static_cast<int>(std::min<std::size_t>(static_cast<std::size_t>(wanted), count));
    return {.computing = computing,
            .threads = outputs.empty() ? computing : computing * kThreadsPerComputingWithFiles};
  }

  // One picture, its messages and failure kept for their turn.
  JobOutcome Convert(const std::string& input, ComputeTurn& turn) {
    JobOutcome outcome;
    try {
      outcome.failed = !ConvertOne(input, outcome, turn);
    } catch (const FontError& failure) {
      Report(outcome.messages, failure.what());
      outcome.failed = true;
      outcome.ends_run = true;
    } catch (const std::exception& failure) {
      Report(outcome.messages, input + ": " + failure.what());
      outcome.failed = true;
    }
    return outcome;
  }

  // The output of an input; with --screens, that of its screen `screen`.
  std::string OutputPath(const std::string& input, int screen = 1) const {
    const std::string path =
        options_.destination == Destination::kFile
            ? options_.output
            : OutputPathOf(input,
                           options_.destination == Destination::kDirectory ? options_.output : "",
                           *options_.format);
    return options_.every_screen ? WithScreenNumber(path, screen) : path;
  }

  // The input's pictures: the screen asked for, or with --screens every screen. The reader's
  // notes go to the messages.
  std::vector<std::vector<std::uint8_t>> Pictures(const std::string& input,
                                                  const FormatRow& input_format,
                                                  const InputFile& file, ReadNotes& notes,
                                                  std::string& messages) {
    ReadRequest request{file.bytes, input, file.size_text, options_.rows, fonts_, options_.dither};
    request.screen = options_.every_screen ? 1 : options_.screen;
    request.notes = &notes;
    std::vector<std::vector<std::uint8_t>> pictures;
    pictures.push_back(input_format.reader(request));
    for (const std::string& line : notes.lines) {
      std::string message = input;
      message.append(": ").append(line);
      Report(messages, message);
    }
    if (request.screen > notes.screens) {
      throw std::runtime_error("no screen " + std::to_string(request.screen) + ": it fills one");
    }
    for (int screen = 2; options_.every_screen && screen <= notes.screens; ++screen) {
      ReadNotes more;
      request.screen = screen;
      request.notes = &more;
      pictures.push_back(input_format.reader(request));
    }
    return pictures;
  }

  // Converts one picture; its messages go to the outcome's, and an output for standard output is
  // left in its standard output. The turn is given up once the output is made: writing and
  // flushing its file is no computing.
  bool ConvertOne(const std::string& input, JobOutcome& outcome, ComputeTurn& turn) {
    InputFile file;
    if (!ReadInput(input, file, outcome.messages)) return false;
    const std::string name = PictureNameOf(input);
    const FormatRow& input_format = InputFormatOf(input, file.bytes);
    if (file.truncated && !input_format.picture_file) {
      Report(outcome.messages, input + ": " + file.size_text + ", too large to be read");
      return false;
    }
    ReadNotes notes;
    std::vector<std::string> outputs;
    for (const std::vector<std::uint8_t>& picture :
         Pictures(input, input_format, file, notes, outcome.messages)) {
      const Canvas canvas(picture);
      outputs.push_back(options_.format->writer(
          WriteRequest{.canvas = canvas,
                       .picture = picture,
                       .name = name,
                       .modified = file.modified,
                       .colours = options_.colours,
                       .box = options_.size,
                       .cell_width = options_.cell_width.value_or(notes.cell_width.value_or(8)),
                       .dos_aspect = options_.dos_aspect,
                       .glyphs = fonts_}));
    }
    if (options_.destination == Destination::kStandardOutput) {
      outcome.standard_output = std::move(outputs.front());
      return true;
    }
    turn.Release();
    bool written = true;
    for (std::size_t at = 0; at < outputs.size(); ++at) {
      written = WriteFile(OutputPath(input, static_cast<int>(at) + 1), outputs[at], file,
                          outcome.messages) &&
                written;
    }
    return written;
  }

  bool WriteFile(const std::string& path, const std::string& output, const InputFile& file,
                 std::string& messages) {
    if (const auto refusal = files_.Refusal(path, {file.device, file.inode})) {
      Report(messages, path + ": " + *refusal);
      return false;
    }
    const int number = replacer_.Replace(path, reinterpret_cast<const std::uint8_t*>(output.data()),
                                         output.size());
    if (number != 0) {
      Report(messages, path + ": " + WriteFailureText(number, path));
      return false;
    }
    files_.Written(path);
    return true;
  }

  const Options& options_;
  GlyphCache fonts_;  // only looked into by the threads: Threads() finds the fonts first
  ProgressClock clock_;
  // The pictures as they were when the run began, looked at once for both of their uses.
  std::vector<std::optional<FileStatus>> input_statuses_{StatusesOf(options_.inputs)};
  RunFiles files_{input_statuses_};
  picture::FileReplacer replacer_;
};

// Coloured text for a terminal, without -c, takes the colours that the editor and the viewer
// take on it; a file or a pipe keeps the exact colours.
void SettleColours(Options& options) {
  if (options.destination == Destination::kStandardOutput && !options.colours_given &&
      ::isatty(STDOUT_FILENO) == 1) {
    options.colours = console::ProfileOfEnvironment().colours;
  }
}

}  // namespace

int Main(const std::vector<std::string>& arguments, const ProgressClock& clock) {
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
  SettleColours(options);
  return Run(options, clock).ConvertAll();
}

}  // namespace converter
