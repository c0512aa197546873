#include "converter/run/convert.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <mutex>
#include <optional>
#include <string_view>
#include <utility>

#include "console/info_options.h"
#include "console/printable_text.h"
#include "console/terminal_profile.h"
#include "converter/canvas/canvas.h"
#include "converter/formats/table.h"
#include "converter/glyphs/glyph_cache.h"
#include "converter/run/inputs.h"
#include "converter/run/memory_budget.h"
#include "converter/run/message_catalog.h"
#include "converter/run/options.h"
#include "converter/run/ordered_jobs.h"
#include "converter/run/output_batches.h"
#include "converter/run/progress_line.h"
#include "converter/run/run_files.h"
#include "picture/cell.h"
#include "picture/file_steps.h"
#include "picture/io_errors.h"
#include "picture/reading.h"
#include "picture/safe_save.h"

namespace converter {
namespace {

constexpr const char* kProgram = "Zellwandel";
// The most of an input file that is read: far more than any picture, ANSI art or image of one.
constexpr std::size_t kLargestInput = std::size_t{64} << 20;
// What the pictures converted at once may hold together, whatever -j says; and what one may hold
// beside its file: an image's decoded rows, its box of pixels and the matcher's grids (about
// 20 MB for the largest box), or a picture's cells.
constexpr std::size_t kRunMemory = std::size_t{1} << 30;
constexpr std::size_t kImageWork = std::size_t{64} << 20;
constexpr std::size_t kPictureWork = std::size_t{1} << 20;
// Of an image's work, what an image held whole may take (its pixels, a decoder's coefficients):
// a GIF or PNG image of 2 megapixels and the like. One that needs more holds that much more.
constexpr std::uint64_t kWholeImageWork = std::uint64_t{32} << 20;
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

// One line of a message for standard error, in the language of the program's own texts; the
// names in it are shown with their control characters written out, so that a name cannot break
// the line or send the terminal a sequence.
std::string MessageLine(std::string_view message) {
  return std::string(kProgram) + ": " + console::PrintableLine(Localized(message)) + "\n";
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

// What a path names for the command line: a directory, a device or FIFO (written straight), or
// anything else.
PathKind KindOf(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return PathKind::kOther;
  if (S_ISDIR(info.st_mode)) return PathKind::kDirectory;
  if (S_ISCHR(info.st_mode) || S_ISFIFO(info.st_mode)) return PathKind::kStream;
  return PathKind::kOther;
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

// What the run holds of a picture from when it is taken until it is delivered.
struct TakenPicture {
  InputItem input;
  RunFiles::Dependence dependence;
  std::vector<picture::PendingFile> files;  // its outputs (one a screen), not yet named
  std::size_t bytes = 0;
  Identity own{};
};

// Whether a directory's entry is an input of a run writing `format`: its picture files, or
// when pictures are written, the files of the other formats read.
bool TakenFromDirectory(const FormatRow& format, std::string_view name) {
  const FormatRow* input = InputFormatOfPath(name);
  return input != nullptr && input->picture_file != format.picture_file;
}

// Converts the pictures, several at a time; a picture that fails is reported and the rest go
// on, but a missing font ends the run, as it would fail every picture after it. Whatever the
// number at a time, the outputs, the messages (in the order of the pictures) and the exit status
// are those of one after the other: outputs take their names in the pictures' order, a batch at
// a time after one flush, and only the pictures before one that ends the run get theirs.
class Run {
 public:
  Run(const Options& options, ProgressClock clock)
      : options_(options),
        fonts_(options.font_directory),
        clock_(std::move(clock)),
        operand_statuses_(StatusesOf(options.inputs)),
        files_(operand_statuses_),
        source_(Sources()),
        work_threads_(JobsWanted()),
        parallelism_(Threads()),
        taken_(ItemsInFlight(parallelism_)) {}

  int ConvertAll() {
    if (options_.destination == Destination::kStream && !OpenStream()) return status_;
    const bool to_files = options_.destination != Destination::kStandardOutput &&
                          options_.destination != Destination::kStream;
    // Not beside outputs that go to a terminal themselves: the line would run into them.
    ProgressLine progress(source_.KnownCount(), STDERR_FILENO, to_files || ::isatty(stream_) != 1,
                          clock_);
    progress_ = &progress;
    std::optional<OutputBatches> batches;
    if (to_files) {
      AllowManyFiles();
      batches.emplace([this](std::vector<BatchItem>& batch) { Settle(batch); });
      batches_ = &*batches;
    }
    JobHooks hooks;
    hooks.take = [this](std::size_t index) { return Take(index); };
    hooks.work = [this](std::size_t index, ComputeTurn& turn) { return Convert(index, turn); };
    hooks.deliver = [this](std::size_t index, JobOutcome& outcome) { Deliver(index, outcome); };
    hooks.tick = [this](std::size_t done) { progress_->Show(done); };
    RunInOrder(parallelism_, hooks);
    if (batches) batches->Finish();
    progress.Clear();
    return status_;
  }

 private:
  InputSources Sources() {
    InputSources sources;
    sources.operands = options_.inputs;
    sources.list = options_.files0_from;
    sources.recursive = options_.recursive;
    sources.takes = [format = options_.format](std::string_view name) {
      return TakenFromDirectory(*format, name);
    };
    sources.is_directory = [this](const std::string& path, std::size_t operand) {
      if (operand < operand_statuses_.size()) {
        return operand_statuses_[operand] && S_ISDIR(operand_statuses_[operand]->mode);
      }
      return IsDirectory(path);
    };
    return sources;
  }

  // The threads for the run: one unless -j allows more and there may be several pictures. With
  // --screens one after the other: a picture's outputs are known only once it is read, too late
  // for a later picture that reads one of them. The threads of work are -j's either way: a
  // picture converted alone lends the others to its matching.
  Parallelism Threads() {
    const int wanted = JobsWanted();
    if (wanted <= 1 || source_.KnownCount() == std::optional<std::size_t>{1} ||
        options_.every_screen) {
      return {.work = &work_threads_};
    }
    return {.computing = wanted, .threads = wanted, .work = &work_threads_};
  }

  // The threads of work that -j allows: by default one for each core.
  int JobsWanted() const { return options_.jobs > 0 ? options_.jobs : CoreCount(); }

  // A run keeps a file open for each output that waits for its name: up to a few batches and
  // the pictures in flight. The soft limit of open files is raised as far as the hard one lets.
  static void AllowManyFiles() {
    constexpr rlim_t kWanted = 65536;
    struct rlimit limit {};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur >= kWanted) return;
    limit.rlim_cur = limit.rlim_max == RLIM_INFINITY ? kWanted : std::min(kWanted, limit.rlim_max);
    if (::setrlimit(RLIMIT_NOFILE, &limit) != 0) {
      // The run goes on within the limit it has.
    }
  }

  // The device or FIFO of -o, opened for the whole run; refused when it is a terminal and the
  // format is not for one.
  bool OpenStream() {
    int fd = -1;
    do {
      fd = ::open(options_.output.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
      const int number = picture::ErrorNumberOf(errno, options_.output);
      Report(options_.output + ": " + WriteFailureText(number, options_.output));
      status_ = kFailed;
      return false;
    }
    stream_file_.Reset(fd);
    stream_ = fd;
    if (!options_.format->to_standard_output && ::isatty(fd) == 1) {
      Report(std::string(options_.format->one) + " does not go to a terminal; name a file with -o");
      status_ = kWrongUsage;
      return false;
    }
    return true;
  }

  bool Take(std::size_t index) {
    TakenPicture& taken = taken_[index % taken_.size()];
    taken = TakenPicture{};
    if (!source_.Next(taken.input)) return false;
    if (batches_ != nullptr && taken.input.failure.empty()) {
      taken.dependence = files_.Taken(index, taken.input.path, OutputPath(taken.input.path, 1));
    }
    return true;
  }

  // One picture, its messages and failure kept for their turn.
  JobOutcome Convert(std::size_t index, ComputeTurn& turn) {
    TakenPicture& taken = taken_[index % taken_.size()];
    JobOutcome outcome;
    try {
      outcome.failed = !ConvertOne(taken, outcome, turn);
    } catch (const FontError& failure) {
      Report(outcome.messages, failure.what());
      outcome.failed = true;
      outcome.ends_run = true;
    } catch (const std::exception& failure) {
      Report(outcome.messages, taken.input.path + ": " + failure.what());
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
                                                  const InputFile& file, std::uint64_t whole,
                                                  ReadNotes& notes, std::string& messages) {
    ReadRequest request{file.bytes, input, file.size_text, options_.rows, fonts_};
    request.screen = options_.every_screen ? 1 : options_.screen;
    request.notes = &notes;
    request.work_threads = &work_threads_;
    request.whole_image_memory = whole;
    // A format not read alongside others is read one picture at a time.
    std::unique_lock<std::mutex> one_at_a_time(reading_, std::defer_lock);
    if (!input_format.read_alongside) one_at_a_time.lock();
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

  // Converts one picture; its messages go to the outcome's, and an output for a stream is left
  // in its standard output. The turn is given up once the output is made: writing its file is
  // no computing. The file's name is given when the picture's batch is settled.
  bool ConvertOne(TakenPicture& taken, JobOutcome& outcome, ComputeTurn& turn) {
    const std::string& input = taken.input.path;
    MemoryBudget::Hold memory = memory_.Take(MemoryOf(input));
    if (!taken.input.failure.empty()) {
      Report(outcome.messages, taken.input.failure);
      return false;
    }
    if (taken.dependence.read_after) batches_->WaitSettled(*taken.dependence.read_after);
    InputFile file;
    if (!ReadInput(input, file, outcome.messages)) return false;
    files_.Read({file.device, file.inode});
    const std::string name = PictureNameOf(input);
    const FormatRow* input_format = &InputFormatOf(input, file.bytes);
    if (file.truncated && !input_format->picture_file) {
      Report(outcome.messages, input + ": " + file.size_text + ", too large to be read");
      return false;
    }
    ReadNotes notes;
    std::vector<std::vector<std::uint8_t>> pictures;
    for (std::uint64_t whole = kWholeImageWork;;) {
      try {
        pictures = Pictures(input, *input_format, file, whole, notes, outcome.messages);
        break;
      } catch (const MemoryWanted& wanted) {
        // An image held whole in more than a picture's work: its turn again once that much
        // more fits beside the others, holding nothing meanwhile (its bytes given up too, and
        // read again). A file that changed meanwhile may want more again.
        if (wanted.Bytes() <= whole) throw std::runtime_error(wanted.what());
        whole = wanted.Bytes();
        file = InputFile{};
        memory.Renew(MemoryOf(input) + static_cast<std::size_t>(whole - kWholeImageWork));
        if (!ReadInput(input, file, outcome.messages)) return false;
        input_format = &InputFormatOf(input, file.bytes);
        notes = ReadNotes{};
      }
    }
    std::vector<std::string> outputs;
    for (const std::vector<std::uint8_t>& picture : pictures) {
      const Canvas canvas(picture);
      outputs.push_back(options_.format->writer(
          WriteRequest{.canvas = canvas,
                       .picture = picture,
                       .name = name,
                       .modified = file.modified,
                       .colours = options_.colours,
                       .box = options_.size,
                       .cell_width = options_.cell_width.value_or(notes.cell_width.value_or(8)),
                       .dos_aspect = options_.dos_aspect.value_or(notes.dos_aspect.value_or(false)),
                       .glyphs = fonts_}));
    }
    if (batches_ == nullptr) {
      outcome.standard_output = std::move(outputs.front());
      return true;
    }
    turn.Release();
    taken.own = {file.device, file.inode};
    for (std::size_t at = 0; at < outputs.size(); ++at) {
      const std::string& output = outputs[at];
      taken.bytes += output.size();
      taken.files.push_back(
          replacer_.Write(OutputPath(input, static_cast<int>(at) + 1),
                          reinterpret_cast<const std::uint8_t*>(output.data()), output.size(),
                          options_.destination == Destination::kFile ? picture::OldFile::kFilled
                                                                     : picture::OldFile::kLeft));
    }
    return true;
  }

  void Deliver(std::size_t index, JobOutcome& outcome) {
    if (batches_ == nullptr) {
      if (!outcome.messages.empty()) progress_->WriteLines(outcome.messages);
      if (!outcome.standard_output.empty()) {
        if (!outcome.messages.empty() || ::isatty(stream_) == 1) progress_->Clear();
        if (!console::WriteWhole(stream_, outcome.standard_output)) {
          const int number = picture::ErrorNumberOf(errno, options_.output);
          Report(StreamName() + ": " + WriteFailureText(number, options_.output));
          outcome.failed = true;
        }
      }
      if (outcome.failed) status_ = kFailed;
      return;
    }
    TakenPicture& taken = taken_[index % taken_.size()];
    BatchItem item;
    item.index = index;
    item.files = std::move(taken.files);
    taken.files.clear();
    item.bytes = taken.bytes;
    item.own = taken.own;
    item.named_after = taken.dependence.named_after;
    item.messages = std::move(outcome.messages);
    item.failed = outcome.failed;
    batches_->Add(std::move(item));
    if (outcome.ends_run) batches_->Close();
  }

  std::string StreamName() const {
    return options_.destination == Destination::kStream ? options_.output : "standard output";
  }

  // Settles a batch, on the batches' thread: whether each output may be written is asked in
  // the pictures' order, each once those before it are on disk; their files are named after one
  // flush; then the messages of the batch, in order.
  void Settle(std::vector<BatchItem>& batch) {
    // Each output of the batch with what became of it: 0, an error number, or a refusal.
    struct Output {
      std::string path;
      int number = 0;
      std::string refusal;
    };
    std::vector<std::vector<Output>> outcomes(batch.size());
    std::vector<picture::PendingFile> segment;
    std::vector<Output*> named;
    std::vector<std::pair<std::string, int>> directories;
    const auto name_segment = [&] {
      if (segment.empty()) return;
      const picture::NamedBatch result = picture::FileReplacer::Name(segment);
      for (std::size_t at = 0; at < named.size(); ++at) {
        named[at]->number = result.files[at];
        if (result.files[at] == 0) files_.Written(result.identities[at]);
      }
      directories.insert(directories.end(), result.directories.begin(), result.directories.end());
      named.clear();
    };
    for (std::size_t at = 0; at < batch.size(); ++at) {
      BatchItem& item = batch[at];
      outcomes[at].resize(item.files.size());
      if (item.named_after) name_segment();
      for (std::size_t file = 0; file < item.files.size(); ++file) {
        picture::PendingFile& pending = item.files[file];
        Output& output = outcomes[at][file];
        output.path = pending.Path();
        if (pending.Failure() != 0) {
          output.number = pending.Failure();
        } else if (auto refusal = files_.Refusal(output.path, item.own)) {
          output.refusal = std::move(*refusal);
        } else {
          segment.push_back(std::move(pending));
          named.push_back(&output);
        }
      }
    }
    name_segment();
    std::string lines;
    for (std::size_t at = 0; at < batch.size(); ++at) {
      const BatchItem& item = batch[at];
      lines += item.messages;
      bool failed = item.failed;
      for (const Output& output : outcomes[at]) {
        if (!output.refusal.empty()) {
          lines += MessageLine(output.path + ": " + output.refusal);
        } else if (output.number != 0) {
          lines += MessageLine(output.path + ": " + WriteFailureText(output.number, output.path));
        }
        failed = failed || !output.refusal.empty() || output.number != 0;
      }
      if (failed) status_ = kFailed;
      files_.Settled(item.index);
    }
    for (const auto& [directory, number] : directories) {
      lines += MessageLine(directory + ": " + WriteFailureText(number, directory));
      status_ = kFailed;
    }
    if (!lines.empty()) progress_->WriteLines(lines);
  }

  // What converting a picture may hold at most: its file (as far as it is read) and the work of
  // its format.
  static std::size_t MemoryOf(const std::string& input) {
    struct stat info {};
    const std::size_t bytes = ::stat(input.c_str(), &info) == 0 && S_ISREG(info.st_mode)
                                  ? std::min(static_cast<std::size_t>(info.st_size), kLargestInput)
                                  : 0;
    const FormatRow* format = InputFormatOfPath(input);
    return bytes + (format != nullptr && format->picture_file ? kPictureWork : kImageWork);
  }

  const Options& options_;
  MemoryBudget memory_{kRunMemory};
  GlyphCache fonts_;
  ProgressClock clock_;
  std::mutex reading_;  // held while a format not read alongside others is read
  // The pictures of the command line as they were when the run began.
  std::vector<std::optional<FileStatus>> operand_statuses_;
  RunFiles files_;
  InputSource source_;
  WorkThreads work_threads_;
  Parallelism parallelism_;
  std::vector<TakenPicture> taken_;  // the pictures in flight, picture i in place i % size
  picture::FileReplacer replacer_;
  picture::FileHandle stream_file_;
  int stream_ = STDOUT_FILENO;  // where the outputs go without files
  ProgressLine* progress_ = nullptr;
  OutputBatches* batches_ = nullptr;
  std::atomic<int> status_ = 0;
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
    options = ParseOptions(arguments, KindOf);
    // A format for files goes to standard output only where it is no terminal.
    if (options.destination == Destination::kStandardOutput &&
        !options.format->to_standard_output && ::isatty(STDOUT_FILENO) == 1) {
      throw UsageError(std::string(options.format->one) +
                       " does not go to a terminal; name a file with -o");
    }
  } catch (const UsageError& failure) {
    Report(std::string(failure.what()) + " (see Zellwandel --help)");
    return kWrongUsage;
  }
  if (options.help) {
    return console::WriteToStandardOutput(kProgram, Usage(console::MessageLanguage()));
  }
  if (options.version) {
    return console::WriteToStandardOutput(kProgram, console::VersionText(kProgram));
  }
  SettleColours(options);
  return Run(options, clock).ConvertAll();
}

}  // namespace converter
