/*
 * Runs programs under callgrind or strace in a pseudo-terminal, drives them by script and reads
 * the tool's output file afterwards. CountRun does this once for one tool. The per-motion counts
 * build on it with a short and a long run whose difference cancels start and end, while
 * CountStarts keeps whole runs. Each driver must see its program end before it returns, because
 * the tools write their totals at the end. A program that stalls or ends badly raises an exception
 * instead of giving a wrong count.
 */
#include "bench/counted_figures.h"

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <sstream>
#include <stdexcept>
#include <vector>

#include "bench/pty_process.h"
#include "bench/scene.h"
#include "tests/support/temporary_directory.h"

namespace bench {
namespace {

// Fixed paths, not looked up in PATH; CountersAvailable tests these same two, so its answer holds
// for UnderTool.
constexpr const char* kValgrindPath = "/usr/bin/valgrind";
constexpr const char* kStracePath = "/usr/bin/strace";
// Motions of the shorter and the longer run; their difference is what is counted.
constexpr int kFewMotions = 40;
constexpr int kManyMotions = 240;
// Quiet time after each answer: long enough for a program under valgrind or strace to get back
// to its wait before the next report comes, as it does between the motions of a user.
constexpr int kQuietMs = 8;
// A program under valgrind starts and ends many times slower.
constexpr int kSlowMs = 120000;
constexpr int kKeyQuitColumn = 2;  // the Q of "[Q]uit" on the status line

enum class Tool { kCallgrind, kStrace };

// The command line that runs `argv` under the tool, its counts going to `out`.
std::vector<std::string> UnderTool(Tool tool, const std::string& out,
                                   const std::vector<std::string>& argv) {
  std::vector<std::string> command;
  if (tool == Tool::kCallgrind) {
    // The tool's own messages go to a log file. On the terminal they would mix with the program's
    // output, which the drivers wait for and count byte by byte.
    command = {kValgrindPath, "--tool=callgrind", "-q", "--log-file=" + out + ".log",
               "--callgrind-out-file=" + out};
  } else {
    // Follows child processes too, and prints the summary table to the file instead of the
    // terminal.
    command = {kStracePath, "-f", "-c", "-o", out};
  }
  command.insert(command.end(), argv.begin(), argv.end());
  return command;
}

std::string ReadWhole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("no counts in " + path);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The instructions callgrind counted ("totals:" or "summary:" line).
double Instructions(const std::string& out) {
  std::istringstream lines(ReadWhole(out));
  for (std::string line; std::getline(lines, line);) {
    for (const std::string_view key : {"totals:", "summary:"}) {
      // From "totals: 5600000" std::stod skips the blank and reads the first number. The first
      // matching line decides.
      if (line.rfind(key, 0) == 0) return std::stod(line.substr(key.size()));
    }
  }
  throw std::runtime_error("no instruction total in " + out);
}

// The calls of strace's summary: "% time seconds usecs/call calls [errors] syscall" rows.
CallCounts Calls(const std::string& out) {
  CallCounts counts;
  std::istringstream lines(ReadWhole(out));
  for (std::string line; std::getline(lines, line);) {
    std::istringstream words(line);
    std::vector<std::string> fields;
    for (std::string word; words >> word;) fields.push_back(word);
    // Skips the heading, the dashed rules and short lines. In "50.00 0.000010 5 2 read" the calls
    // are field 3 and the name is last; an errors column comes between them, so neither position
    // changes.
    if (fields.size() < 5 || fields[0] == "%" || fields[0].rfind("---", 0) == 0) continue;
    const double calls = std::stod(fields[3]);
    if (fields.back() == "total") {
      counts.total = calls;
    } else {
      counts.by_name[fields.back()] += calls;
    }
  }
  return counts;
}

// One run of a program under a tool, driven by `drive`; gives its counts.
Counts CountRun(Tool tool, Launch launch, const std::function<void(PtyProcess&)>& drive) {
  // Declared outside the block below, so the directory outlives the process and the counts can
  // still be read.
  const zktest::TemporaryDirectory directory;
  const std::string out = (directory.path() / "counts").string();
  // `launch` is a copy, so the caller can use its own again for the next tool.
  launch.argv = UnderTool(tool, out, launch.argv);
  {
    // The inner block destroys the process before its file is read.
    PtyProcess process(launch);
    drive(process);
  }
  Counts counts;
  if (tool == Tool::kCallgrind) {
    counts.instructions = Instructions(out);
  } else {
    counts.calls = Calls(out);
  }
  return counts;
}

// (many - few) / motions, by name too.
Counts PerMotion(const Counts& few, const Counts& many, int motions) {
  Counts per;
  // With 5 000 000 instructions for 40 motions and 5 600 000 for 240, the difference of 600 000
  // over 200 motions gives 3000 each. Start and end cost the same in both runs and drop out.
  per.instructions = (many.instructions - few.instructions) / motions;
  per.calls.total = (many.calls.total - few.calls.total) / motions;
  for (const auto& [name, calls] : many.calls.by_name) {
    // A call that only the long run made counts from zero. Calls made equally often in both belong
    // to start or end and are left out of the list.
    const auto before = few.calls.by_name.find(name);
    const double difference = calls - (before != few.calls.by_name.end() ? before->second : 0);
    if (difference != 0) per.calls.by_name[name] = difference / motions;
  }
  return per;
}

// Both counts per motion: each tool over a short and a long run.
Counts CountPerMotion(const Launch& launch,
                      const std::function<void(PtyProcess&, int)>& drive_with_motions) {
  Counts few, many;
  for (const Tool tool : {Tool::kCallgrind, Tool::kStrace}) {
    const Counts short_run = CountRun(
        tool, launch, [&](PtyProcess& process) { drive_with_motions(process, kFewMotions); });
    const Counts long_run = CountRun(
        tool, launch, [&](PtyProcess& process) { drive_with_motions(process, kManyMotions); });
    // Each tool fills only its half of the counts, so the halves are put together here before the
    // subtraction.
    if (tool == Tool::kCallgrind) {
      few.instructions = short_run.instructions;
      many.instructions = long_run.instructions;
    } else {
      few.calls = short_run.calls;
      many.calls = long_run.calls;
    }
  }
  return PerMotion(few, many, kManyMotions - kFewMotions);
}

void ExpectCleanEnd(PtyProcess& process, const std::string& what) {
  // Both tools pass on the exit status of the program they run. Death by a signal counts as a
  // failure too.
  const int status = process.WaitForExit(kSlowMs);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    throw std::runtime_error(what + " did not end cleanly under the counting tool");
  }
}

// Start, layout question, `motions` motions each answered, then the quit field.
void DriveEditor(PtyProcess& editor, int layout, int motions) {
  editor.ReadUntil("Ihre Wahl", kSlowMs);
  editor.DrainUntilQuiet(300, kSlowMs);
  editor.Write(layout == 50 ? "1" : "2");
  editor.ReadUntil("Datei:", kSlowMs);
  editor.DrainUntilQuiet(300, kSlowMs);
  for (int i = 0; i < motions; ++i) {
    // Alternates between columns 10 and 11, so no report names the cell of the one before it.
    editor.Write(MotionReport(10 + i % 2, 10));
    if (!editor.WaitReadable(kSlowMs)) throw std::runtime_error("the counted editor stopped");
    std::string answer;
    editor.ReadAvailable(answer);
    // The rest of the answer must be read before the next report, or it would pass for the answer
    // to that one.
    editor.DrainUntilQuiet(kQuietMs, kSlowMs);
  }
  editor.Write(Click(kKeyQuitColumn, 1));
  ExpectCleanEnd(editor, "the editor");
}

void DriveEcho(PtyProcess& echo, int motions) {
  echo.ReadUntil("ready", kSlowMs);
  echo.DrainUntilQuiet(100, kSlowMs);
  for (int i = 0; i < motions; ++i) {
    const std::string report = MotionReport(10 + i % 2, 10);
    echo.Write(report);
    // The echo sends back as many bytes as it got, so the length tells when the answer is
    // complete.
    echo.ReadBytes(report.size(), kSlowMs);
    echo.DrainUntilQuiet(kQuietMs, kSlowMs);
  }
  echo.Write("\x04");
  ExpectCleanEnd(echo, "the echo");
}

// Both counts of one whole run.
Counts CountWhole(const Launch& launch, const std::function<void(PtyProcess&)>& drive) {
  Counts counts;
  // Two separate runs, one per tool, so `drive` is called twice and must start from the beginning
  // each time.
  counts.instructions = CountRun(Tool::kCallgrind, launch, drive).instructions;
  counts.calls = CountRun(Tool::kStrace, launch, drive).calls;
  return counts;
}

}  // namespace

bool CountersAvailable() {
  return ::access(kValgrindPath, X_OK) == 0 && ::access(kStracePath, X_OK) == 0;
}

Counts CountEditorMotions(const CountedEditor& editor) {
  Launch launch;
  launch.argv = {editor.binary};
  launch.env = TerminalEnvironment(editor.term, editor.colorterm);
  return CountPerMotion(launch, [&editor](PtyProcess& process, int motions) {
    DriveEditor(process, editor.layout, motions);
  });
}

Counts CountEchoMotions(const std::string& echo_binary) {
  Launch launch;
  launch.argv = {echo_binary};
  launch.env = TerminalEnvironment("xterm-256color", "");
  return CountPerMotion(launch, DriveEcho);
}

StartCounts CountStarts(const std::string& viewer_binary, const std::string& floor_binary,
                        const std::string& directory, const std::string& picture_file) {
  // Read before anything starts: this length is how the drivers know that the whole picture has
  // arrived.
  const std::size_t picture_bytes = ReadWhole(picture_file).size();
  StartCounts counts;
  Launch viewer;
  viewer.argv = {viewer_binary, "ZUFALL25"};
  viewer.env = TerminalEnvironment("xterm-256color", "");
  viewer.directory = directory;
  counts.viewer = CountWhole(viewer, [picture_bytes](PtyProcess& process) {
    process.ReadBytes(picture_bytes, kSlowMs);
    process.DrainUntilQuiet(300, kSlowMs);
    // Sent only after the picture is complete and the terminal quiet. The copies below end by
    // themselves and need no key.
    process.Write("x");
    ExpectCleanEnd(process, "the viewer");
  });
  const auto copy = [picture_bytes](PtyProcess& process) {
    process.ReadBytes(picture_bytes, kSlowMs);
    ExpectCleanEnd(process, "a copy of the viewer's bytes");
  };
  Launch cat;
  cat.argv = {"/bin/cat", picture_file};
  cat.env = TerminalEnvironment("xterm-256color", "");
  cat.output_processing = false;
  counts.cat = CountWhole(cat, copy);
  // Starts from cat's settings, so that only the program differs between the two counts.
  Launch floor = cat;
  floor.argv = {floor_binary, picture_file};
  counts.floor = CountWhole(floor, copy);
  return counts;
}

std::string CallsText(const CallCounts& calls, int decimals) {
  std::vector<std::pair<double, std::string>> most;
  for (const auto& [name, count] : calls.by_name) most.emplace_back(count, name);
  // Largest count first; equal counts come in reverse alphabetical order of their names.
  std::sort(most.begin(), most.end(), std::greater<>());
  std::ostringstream text;
  text.setf(std::ios::fixed);
  text.precision(decimals);
  text << calls.total;
  constexpr std::size_t kShown = 4;
  for (std::size_t at = 0; at < most.size() && at < kShown; ++at) {
    text << (at == 0 ? " (" : ", ") << most[at].second << " " << most[at].first;
  }
  // Four names at most: a fifth is replaced by the ellipsis, but its calls are still in the total.
  if (!most.empty()) text << (most.size() > kShown ? ", …)" : ")");
  return text.str();
}

}  // namespace bench
