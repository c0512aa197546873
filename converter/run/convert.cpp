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
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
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
#include "picture/names.h"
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

// The output file of a picture in a directory ("": beside the picture), `below` it where the
// picture was found below a directory named as an input.
std::string OutputPathOf(std::string_view input, std::string_view directory, std::string_view below,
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
    path += below;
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
// `opened` is told the file's status before it is read.
bool ReadInput(const std::string& path, InputFile& file, std::string& messages,
               const std::function<void(const struct stat&)>& opened) {
  struct stat info {};
  if (const int failure =
          picture::ReadPlainFile(path, kLargestInput + 1, info, file.bytes, opened)) {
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
  std::vector<std::string> made_directories;  // where directories were made for its outputs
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
        operand_statuses_(options.inputs.size()),
        operands_looked_at_(options.inputs.size(), false),
        files_(options.inputs),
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
    // A signal that ends the run leaves no name given without its directory flushed. The watch
    // starts before the batches' threads (so that they start with the signals blocked) and ends
    // before them (so that what it settles is still there).
    std::atomic<OutputBatches*> settled_by_signal{nullptr};
    std::optional<EndingSignalWatch> watch;
    if (to_files) {
      // A run of one picture settles it at once, on this thread alone.
      const bool one_picture = source_.KnownCount() == std::optional<std::size_t>{1};
      if (!one_picture) {
        AllowManyFiles();
        watch.emplace([this, &settled_by_signal] {
          if (OutputBatches* settling = settled_by_signal.load()) settling->Interrupt();
          progress_->Clear();
        });
      }
      batches.emplace([this](Batch* written, std::vector<Batch>& named) { Flush(written, named); },
                      [this](Batch& batch) { Name(batch); }, one_picture);
      batches_ = &*batches;
      settled_by_signal.store(batches_);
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
    // Every operand is looked at before the run only where the count is wanted: for the
    // progress line on a terminal, or to see whether there is only one picture; otherwise each
    // when it is taken, while other pictures are converted.
    sources.counted = options_.inputs.size() <= 1 || ::isatty(STDERR_FILENO) == 1;
    sources.operand_may_be_link = [this](std::size_t operand) {
      const std::optional<FileStatus>& status = OperandStatus(operand);
      return !status || status->link;
    };
    sources.is_directory = [this](const std::string& path, std::size_t operand) {
      if (operand < operand_statuses_.size()) {
        const std::optional<FileStatus>& status = OperandStatus(operand);
        return status && S_ISDIR(status->mode);
      }
      return IsDirectory(path);
    };
    return sources;
  }

  // What operand `operand` is, looked at once (by the one thread that takes inputs).
  const std::optional<FileStatus>& OperandStatus(std::size_t operand) {
    if (!operands_looked_at_[operand]) {
      operand_statuses_[operand] = StatusOf(options_.inputs[operand]);
      operands_looked_at_[operand] = true;
    }
    return operand_statuses_[operand];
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
  // the pictures in flight. The soft limit of open files is raised as far as the hard one lets,
  // and the process's table of descriptors is made that large at once, while the run has one
  // thread: grown later, with threads, each doubling waits for every core to pass a quiet
  // moment (milliseconds in which no picture is written).
  static void AllowManyFiles() {
    constexpr rlim_t kWanted = 65536;
    constexpr int kDescriptorsAtOnce = 1024;
    struct rlimit limit {};
    if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < kWanted) {
      limit.rlim_cur =
          limit.rlim_max == RLIM_INFINITY ? kWanted : std::min(kWanted, limit.rlim_max);
      if (::setrlimit(RLIMIT_NOFILE, &limit) != 0) {
        // The run goes on within the limit it has.
      }
    }
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) return;
    const auto highest = static_cast<int>(std::min<rlim_t>(
                             limit.rlim_cur, static_cast<rlim_t>(kDescriptorsAtOnce))) -
                         1;
    if (highest <= STDERR_FILENO) return;
    if (const int placed = ::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, highest); placed >= 0) {
      ::close(placed);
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
      taken.dependence = files_.Taken(index, taken.input.path, taken.input.may_be_link,
                                      OutputPath(taken.input, 1));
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
  std::string OutputPath(const InputItem& input, int screen = 1) const {
    const std::string path =
        options_.destination == Destination::kFile
            ? options_.output
            : OutputPathOf(input.path,
                           options_.destination == Destination::kDirectory ? options_.output : "",
                           input.below, *options_.format);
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
    if (!taken.input.failure.empty()) {
      Report(outcome.messages, taken.input.failure);
      return false;
    }
    if (taken.dependence.read_after) batches_->WaitSettled(*taken.dependence.read_after);
    // The picture's share of the run's memory, taken once its file is open and its size known.
    std::optional<MemoryBudget::Hold> memory;
    std::size_t share = 0;
    InputFile file;
    if (!ReadInput(input, file, outcome.messages, [&](const struct stat& info) {
          share = MemoryOf(input, info);
          memory_.TakeInto(memory, share);
        })) {
      return false;
    }
    taken.own = {file.device, file.inode};  // a picture of the run from now on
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
        const std::size_t wanted_bytes = share + static_cast<std::size_t>(whole - kWholeImageWork);
        if (memory) {
          memory->Renew(wanted_bytes);
        } else {
          memory_.TakeInto(memory, wanted_bytes);
        }
        if (!ReadInput(input, file, outcome.messages, [](const struct stat&) {})) return false;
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
    if (!taken.input.below.empty() && options_.destination == Destination::kDirectory) {
      MakeDirectoriesBelow(taken.input.below, taken.made_directories);
    }
    for (std::size_t at = 0; at < outputs.size(); ++at) {
      const std::string& output = outputs[at];
      taken.bytes += output.size();
      taken.files.push_back(
          replacer_.Write(OutputPath(taken.input, static_cast<int>(at) + 1),
                          reinterpret_cast<const std::uint8_t*>(output.data()), output.size(),
                          options_.destination == Destination::kFile ? picture::OldFile::kFilled
                                                                     : picture::OldFile::kLeft,
                          picture::NameLookup::kWhenNamed));
    }
    return true;
  }

  // Makes the directories of `below` (each part followed by a slash) in the directory of -o, as
  // far as they are not there. The directories in which the run made one go to `parents` until
  // they have been flushed, for each picture written below them, so that no name in a new
  // directory is settled before the directory's own name is on the disk. A directory that
  // cannot be made is left to the output's write, which then tells why.
  void MakeDirectoriesBelow(const std::string& below, std::vector<std::string>& parents) {
    // The pictures of a directory come together: a thread that has seen all of `below` there,
    // with nothing left to flush, need not ask again.
    thread_local std::string known_below;
    thread_local const Run* known_in = nullptr;
    if (known_in == this && known_below == below) return;
    std::string top = options_.output;
    while (top.size() > 1 && top.back() == '/') top.pop_back();
    const std::lock_guard<std::mutex> hold(made_mutex_);
    bool pending = false;
    for (std::size_t end = below.find('/'); end != std::string::npos;
         end = below.find('/', end + 1)) {
      const std::string part = below.substr(0, end + 1);
      auto found = made_.find(part);
      if (found == made_.end()) {
        const std::string path = top + "/" + below.substr(0, end);
        if (::mkdir(path.c_str(), 0777) == 0) {
          found = made_.emplace(part, picture::DirectoryPart(path)).first;
          unflushed_.insert(part);
        } else if (errno == EEXIST) {
          found = made_.emplace(part, "").first;
        } else {
          return;
        }
      }
      if (!found->second.empty()) {
        parents.push_back(found->second);
        pending = true;
      }
    }
    if (!pending) {
      known_below = below;
      known_in = this;
    }
  }

  // The directories made whose parents are among `flushed` need no further flush.
  void ParentsFlushed(const std::vector<std::pair<std::string, dev_t>>& flushed) {
    const std::lock_guard<std::mutex> hold(made_mutex_);
    if (unflushed_.empty()) return;
    for (auto part = unflushed_.begin(); part != unflushed_.end();) {
      std::string& parent = made_[*part];
      if (std::find_if(flushed.begin(), flushed.end(),
                       [&](const auto& known) { return known.first == parent; }) != flushed.end()) {
        parent.clear();
        part = unflushed_.erase(part);
      } else {
        ++part;
      }
    }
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
    item.made_directories = std::move(taken.made_directories);
    item.bytes = taken.bytes;
    item.own = taken.own;
    item.messages = std::move(outcome.messages);
    item.failed = outcome.failed;
    batches_->Add(std::move(item));
    if (outcome.ends_run) batches_->Close();
  }

  std::string StreamName() const {
    return options_.destination == Destination::kStream ? options_.output : "standard output";
  }

  // On the batches' flushing thread: puts the bytes of the files of `written` on the disk, and
  // the names of the `named` batches, whose messages are then written in order. Where the
  // bytes' flush is one of the whole file system, it takes the names given before along; other
  // directories are flushed for themselves.
  void Flush(Batch* written, std::vector<Batch>& named) {
    std::string lines;
    for (Batch& batch : named) lines += Closed(batch);
    std::vector<dev_t> whole;
    if (written != nullptr) {
      std::vector<picture::PendingFile*> files;
      for (BatchItem& item : written->items) {
        for (picture::PendingFile& pending : item.files) files.push_back(&pending);
      }
      whole = picture::FileReplacer::Flush(files);
    }
    std::vector<std::string> directories;
    for (const Batch& batch : named) {
      for (const auto& [directory, device] : batch.directories) {
        if (std::find(whole.begin(), whole.end(), device) == whole.end() &&
            std::find(directories.begin(), directories.end(), directory) == directories.end()) {
          directories.push_back(directory);
        }
      }
    }
    for (const auto& [directory, number] : picture::FileReplacer::SyncDirectories(directories)) {
      lines += MessageLine(directory + ": " + WriteFailureText(number, directory));
      status_ = kFailed;
    }
    for (const Batch& batch : named) ParentsFlushed(batch.directories);
    if (!lines.empty()) progress_->WriteLines(lines);
  }

  // On the batches' naming thread, after the batch's flush: its files take their names in the
  // pictures' order, each asked whether it may replace the file there only once those before it
  // have their names (an output whose name has no file takes it at once). The batch's messages
  // and the directories of its names are left for the flush after it.
  void Name(Batch& batch) {
    std::string last_directory;
    const auto note_directory = [&](const std::string& directory, dev_t device) {
      if (directory == last_directory) return;
      last_directory = directory;
      for (const auto& known : batch.directories) {
        if (known.first == directory) return;
      }
      batch.directories.emplace_back(directory, device);
    };
    // The pictures read and the files written, noted for the run a batch at a time, in the
    // pictures' order: as one after the other would have read and written them.
    std::vector<Identity> read;
    std::vector<Identity> written;
    for (BatchItem& item : batch.items) {
      if (item.own != Identity{}) read.push_back(item.own);
      for (std::size_t at = 0; at < item.files.size(); ++at) {
        picture::PendingFile& pending = item.files[at];
        if (!picture::FileReplacer::TakeFreeName(pending)) {
          // The name has a file: whether it may be replaced depends on the pictures before.
          files_.Note(read, written);
          if (auto refusal = files_.Refusal(pending.Path(), item.own)) {
            item.refusals.resize(item.files.size());
            item.refusals[at] = std::move(*refusal);
            continue;
          }
          picture::FileReplacer::Give(pending);
        }
        if (pending.Failure() != 0) continue;
        written.push_back(pending.Identity());
        note_directory(pending.NamedIn(), pending.Identity().first);
      }
      for (const std::string& parent : item.made_directories) {
        note_directory(parent, DeviceOf(parent));
      }
    }
    files_.Note(read, written);
    if (!batch.items.empty()) files_.SettledBefore(batch.items.back().index + 1);
  }

  // The messages of a named batch, in the pictures' order; closes its files (on the flushing
  // thread, which has time while the disk works).
  std::string Closed(Batch& batch) {
    std::string lines;
    for (BatchItem& item : batch.items) {
      lines += item.messages;
      bool failed = item.failed;
      for (std::size_t at = 0; at < item.files.size(); ++at) {
        picture::PendingFile& pending = item.files[at];
        picture::FileReplacer::Close(pending);
        if (at < item.refusals.size() && !item.refusals[at].empty()) {
          lines += MessageLine(pending.Path() + ": " + item.refusals[at]);
          failed = true;
        } else if (const int number = pending.Failure()) {
          lines += MessageLine(pending.Path() + ": " + WriteFailureText(number, pending.Path()));
          failed = true;
        }
      }
      if (failed) status_ = kFailed;
    }
    return lines;
  }

  // The file system of a directory (none known: 0, which no flush of a whole one covers).
  static dev_t DeviceOf(const std::string& directory) {
    struct stat info {};
    return ::stat(directory.c_str(), &info) == 0 ? info.st_dev : 0;
  }

  // What converting a picture may hold at most: its file (as far as it is read) and the work of
  // its format.
  static std::size_t MemoryOf(const std::string& input, const struct stat& info) {
    const std::size_t bytes =
        S_ISREG(info.st_mode)
            ? std::min(static_cast<std::size_t>(std::max<off_t>(info.st_size, 0)), kLargestInput)
            : 0;
    const FormatRow* format = InputFormatOfPath(input);
    return bytes + (format != nullptr && format->picture_file ? kPictureWork : kImageWork);
  }

  const Options& options_;
  MemoryBudget memory_{kRunMemory};
  GlyphCache fonts_;
  ProgressClock clock_;
  std::mutex reading_;  // held while a format not read alongside others is read
  // The directories below -o known to be there (each part followed by a slash): for those the
  // run made, the directory they were made in while it has not been flushed since.
  std::mutex made_mutex_;
  std::map<std::string, std::string> made_;
  std::set<std::string> unflushed_;
  // What the pictures of the command line are, each looked at when it is taken.
  std::vector<std::optional<FileStatus>> operand_statuses_;
  std::vector<bool> operands_looked_at_;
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
