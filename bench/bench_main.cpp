// The side-by-side benchmark: the editor and the viewer measured in a pseudo-terminal of
// 80 x 50 cells beside their references in the same run (a raw-mode echo program, the editor's
// logic drawn by ncurses, and `cat` of the viewer's own output), printed as one table.
//
//   zk_bench [--samples N] [--drag-steps N] [--idle-seconds S] [--events N] [--starts N]
//            [--quiet-ms N] [--editor PATH] [--viewer PATH] [--echo PATH] [--ncurses-editor PATH]
//            [--floor PATH] [--shared-floor PATH] [--static-viewer PATH|none]
//            [--only editor|viewer] [--counts yes|no]
//
// Exits non-zero only when a measurement breaks (a program does not start, stops answering, or
// does not end cleanly), never because a goal is missed.
#include <sys/utsname.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "bench/counted_figures.h"
#include "bench/editor_figures.h"
#include "bench/proc_stats.h"
#include "bench/reference_figures.h"
#include "bench/scene.h"
#include "bench/table.h"
#include "tests/support/files.h"
#include "tests/support/temporary_directory.h"

namespace bench {
namespace {

// The defaults hold for whatever the command line leaves out. The program paths come from macros
// that the build must define.
struct Options {
  int samples = 2000;
  int drag_steps = 500;
  double idle_seconds = 2.0;
  int events = 100000;
  int starts = 40;
  int quiet_ms = 1;
  std::string editor = ZK_EDITOR_BINARY;
  std::string viewer = ZK_VIEWER_BINARY;
  std::string echo = ZK_ECHO_BINARY;
  std::string ncurses_editor = ZK_NCURSES_EDITOR_BINARY;
  std::string floor = ZK_FLOOR_BINARY;
  std::string shared_floor = ZK_SHARED_FLOOR_BINARY;
  std::string static_viewer = ZK_STATIC_VIEWER_BINARY;  // empty: not measured
  std::string only;    // "editor" or "viewer": measure only that one
  bool counts = true;  // instructions and system calls under valgrind and strace
};

// Each option takes exactly one value, so the loop uses up two arguments per round, and a name at
// the very end throws before it is even compared. When an option is repeated, the last value wins.
Options ParseOptions(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    const std::string_view name = argv[i];
    if (i + 1 >= argc) throw std::runtime_error("missing value after " + std::string(name));
    const std::string value = argv[++i];
    // Raises small numbers to `least` instead of rejecting them: `--samples 0` runs one sample.
    // Text that does not start with a number makes std::stoi throw, and main turns that into an
    // error message.
    const auto count = [&value](int least) { return std::max(least, std::stoi(value)); };
    if (name == "--samples") {
      options.samples = count(1);
    } else if (name == "--drag-steps") {
      options.drag_steps = count(1);
    } else if (name == "--idle-seconds") {
      // At least a tenth of a second, so the idle measurement has a span of time to cover.
      options.idle_seconds = std::max(0.1, std::stod(value));
    } else if (name == "--events") {
      options.events = count(1);
    } else if (name == "--starts") {
      options.starts = count(1);
    } else if (name == "--quiet-ms") {
      options.quiet_ms = count(1);
    } else if (name == "--editor") {
      options.editor = value;
    } else if (name == "--viewer") {
      options.viewer = value;
    } else if (name == "--echo") {
      options.echo = value;
    } else if (name == "--floor") {
      options.floor = value;
    } else if (name == "--shared-floor") {
      options.shared_floor = value;
    } else if (name == "--static-viewer") {
      // The word "none" becomes the empty path, which stands for "not measured"; AddStartRows
      // leaves out its row when there are no times for this viewer.
      options.static_viewer = value == "none" ? "" : value;
    } else if (name == "--ncurses-editor") {
      options.ncurses_editor = value;
    } else if (name == "--counts" && (value == "yes" || value == "no")) {
      // The value is part of the condition, here and for --only, so `--counts maybe` falls through
      // to the "unknown option" error.
      options.counts = value == "yes";
    } else if (name == "--only" && (value == "editor" || value == "viewer")) {
      options.only = value;
    } else {
      throw std::runtime_error("unknown option " + std::string(name));
    }
  }
  return options;
}

// One colour mode: `name` is the label in the table and also the key that AddEditorRows and
// MeasureEditors compare, while the other two go to the measured program as its terminal settings.
struct Colours {
  const char* name;
  const char* term;
  const char* colorterm;
};
// MeasureEditors takes entry 1 by its index for the ncurses reference, so a new mode belongs at
// the end.
constexpr Colours kColours[] = {
    {"16", "xterm", ""}, {"256", "xterm-256color", ""}, {"24-bit", "xterm-256color", "truecolor"}};
constexpr int kLayouts[] = {25, 50};
// The run a new user's machine sees: 80 x 50 layout, TERM=xterm-256color. It also measures the
// idle states and the memory over many events.
constexpr int kMainLayout = 50;
// Must equal one of the names in kColours. Without a match no run would count as the main one, and
// the idle and memory rows would have nothing to show.
constexpr std::string_view kMainColours = "256";

// Anything other than 50 is labelled as the 25-row layout.
std::string LayoutName(int layout) {
  return layout == 50 ? "80 × 50" : "80 × 25";
}

// Returns an optional so that it can stand beside std::nullopt in a conditional expression, where
// nullopt means "no goal". A ratio equal to the goal meets it; a ratio that is not a number misses
// it.
std::optional<bool> AtMost(double ratio, double goal) {
  return ratio <= goal;
}

// A directory with the two pictures, removed at the end.
class SceneDirectory {
 public:
  // Writes four files: LAND25.ZKR, ZUFALL25.ZKR, LAND50.ZKR and ZUFALL50.ZKR. CountStarts opens
  // ZUFALL25 by name, so a renamed file has to change there too.
  SceneDirectory() {
    for (const int rows : {25, 50}) {
      const std::string suffix = std::to_string(rows) + ".ZKR";
      zktest::WriteFile(directory_ / ("LAND" + suffix), LandscapePicture(rows));
      zktest::WriteFile(directory_ / ("ZUFALL" + suffix), RandomPicture(rows));
    }
  }
  const std::string& Path() const { return path_; }

 private:
  // Must stay declared before `path_`, which is initialised from it; members are built in the
  // order of their declaration.
  const zktest::TemporaryDirectory directory_;
  const std::string path_ = directory_.path().string();
};

// Fills in what the editor and the ncurses reference share. The echo program, the idle time and
// the memory events keep their defaults here; MeasureEditors sets them for the runs that need
// them.
EditorRun RunOf(const Options& options, const std::string& binary, int layout,
                const Colours& colours, const std::string& directory) {
  EditorRun run;
  run.binary = binary;
  run.term = colours.term;
  run.colorterm = colours.colorterm;
  run.layout = layout;
  run.directory = directory;
  run.motions = options.samples;
  run.drag_steps = options.drag_steps;
  run.quiet_ms = options.quiet_ms;
  return run;
}

// Idle means no output as well as no CPU time: a state that wrote a single byte misses its goal
// even at 0 %. The limit of 0.0005 is the point below which three decimals show 0.000.
void AddIdleRows(const std::vector<IdleFigure>& idle, std::vector<Row>& rows) {
  for (const IdleFigure& figure : idle) {
    Row row{"idle CPU: " + figure.state,
            LayoutName(kMainLayout),
            std::string(kMainColours),
            Number(figure.cpu_percent, 3, " %") +
                (figure.bytes > 0 ? " (" + std::to_string(figure.bytes) + " bytes written)" : ""),
            "–",
            std::nullopt,
            "0",
            figure.cpu_percent < 0.0005 && figure.bytes == 0};
    rows.push_back(row);
  }
}

void AddViewerIdleRow(double viewer_idle, std::vector<Row>& rows) {
  rows.push_back(Row{"idle CPU: viewer waiting for its key", "80 × 25", "256",
                     Number(viewer_idle, 3, " %"), "–", std::nullopt, "0", viewer_idle < 0.0005});
}

// Instructions and system calls per motion beside the echo's per report.
void AddCountRows(const std::string& where, const char* colours, const Counts& ours,
                  const Counts& echo, std::vector<Row>& rows) {
  // The goal is for the editor's own count, not for the ratio: 3900 instructions meet it however
  // few the echo needs. The ratio is there for comparison only.
  rows.push_back(Row{"instructions per mouse motion (callgrind)", where, colours,
                     Number(ours.instructions, 0),
                     "echo " + Number(echo.instructions, 0) + " per report",
                     ours.instructions / echo.instructions, "≤ 4000", ours.instructions <= 4000});
  rows.push_back(Row{"system calls per mouse motion (strace)", where, colours,
                     CallsText(ours.calls, 2), "echo " + CallsText(echo.calls, 2) + " per report",
                     ours.calls.total / echo.calls.total, "–", std::nullopt});
}

// The rows of one layout and colour mode.
void AddEditorRows(int layout, const Colours& colours, const EditorFigures& ours,
                   const EditorFigures& ncurses, const std::optional<Counts>& counts,
                   const Counts& echo_counts, std::vector<Row>& rows) {
  // The echo's times come from the same run as the editor's, so both saw the same machine load and
  // their ratio means more than either time alone.
  const EchoFigures& echo = ours.echo;
  const std::string where = LayoutName(layout);
  // The byte goals depend on the colour mode, because the ncurses reference draws in 16 colours
  // and richer modes need longer colour sequences.
  const bool sixteen = std::string_view(colours.name) == "16";
  const bool palette = std::string_view(colours.name) == "256";

  // The ratio and the goal use the medians, which a few interrupted samples hardly move; the means
  // are only printed beside them. For example, 30 µs against 20 µs gives 1.5 and meets the goal of
  // 2.
  const double cpu = Median(ours.motion_cpu_us);
  const double echo_cpu = Median(echo.byte_cpu_us);
  rows.push_back(Row{"CPU per mouse motion, median (mean)", where, colours.name,
                     Number(cpu, 1, " µs") + " (" + Number(Mean(ours.motion_cpu_us), 1) + ")",
                     "echo " + Number(echo_cpu, 1, " µs") + " (" +
                         Number(Mean(echo.byte_cpu_us), 1) + ") per byte",
                     cpu / echo_cpu, "≤ 2", AtMost(cpu / echo_cpu, 2.0)});

  const double latency = Median(ours.motion_latency_us);
  const double echo_latency = Median(echo.report_round_trip_us);
  rows.push_back(Row{"motion → first screen bytes, median", where, colours.name,
                     Number(latency, 1, " µs"), "echo round trip " + Number(echo_latency, 1, " µs"),
                     latency / echo_latency, "≤ 1.3", AtMost(latency / echo_latency, 1.3)});
  // Empty when counting is switched off; `echo_counts` then holds only zeros and must not be
  // divided by, so both are used only behind this test.
  if (counts) AddCountRows(where, colours.name, *counts, echo_counts, rows);

  rows.push_back(Row{"bytes per mouse motion (pointer, readout)", where, colours.name,
                     Number(ours.bytes_per_motion, 1),
                     "ncurses " + Number(ncurses.bytes_per_motion, 1),
                     ours.bytes_per_motion / ncurses.bytes_per_motion, "–", std::nullopt});

  // Below 1 means fewer bytes than ncurses: 30 bytes against 60 give 0.5, which meets the
  // 16-colour goal of 0.6. Other modes show the ratio without a verdict.
  const double drag_ratio = ours.bytes_per_drag_step / ncurses.bytes_per_drag_step;
  rows.push_back(Row{"bytes per drag step (cell, pointer, readout)", where, colours.name,
                     Number(ours.bytes_per_drag_step, 1),
                     "ncurses " + Number(ncurses.bytes_per_drag_step, 1), drag_ratio,
                     sixteen ? "≤ 0.6" : "–", sixteen ? AtMost(drag_ratio, 0.6) : std::nullopt});

  const double redraw_ratio =
      static_cast<double>(ours.redraw_bytes) / static_cast<double>(ncurses.redraw_bytes);
  // Later lines override earlier ones, so their order matters. In 16 colours the goal is 1.0 for
  // 80 × 25 and 0.65 for 80 × 50; in 256 colours only 80 × 50 has one, 0.9; in 24-bit there is
  // none.
  std::optional<double> redraw_goal;
  if (sixteen) redraw_goal = 1.0;
  if (layout == 50 && sixteen) redraw_goal = 0.65;
  if (layout == 50 && palette) redraw_goal = 0.9;
  // Shared by the two pictures with the plain goal of 1. The random cells get a row of their own
  // below, since their goal changes with layout and mode.
  const auto redraw_row = [&](const std::string& figure, std::size_t bytes, std::size_t reference) {
    const double ratio = static_cast<double>(bytes) / static_cast<double>(reference);
    // The reference draws in 16 colours: the goal is for the same colour mode.
    rows.push_back(Row{figure, where, colours.name, std::to_string(bytes),
                       "ncurses (16) " + std::to_string(reference), ratio, sixteen ? "≤ 1" : "–",
                       sixteen ? AtMost(ratio, 1.0) : std::nullopt});
  };
  redraw_row("bytes for a full redraw, empty canvas", ours.empty_redraw_bytes,
             ncurses.empty_redraw_bytes);
  redraw_row("bytes for a full redraw, landscape", ours.landscape_redraw_bytes,
             ncurses.landscape_redraw_bytes);
  rows.push_back(Row{"bytes for a full redraw, random cells", where, colours.name,
                     std::to_string(ours.redraw_bytes),
                     "ncurses (16) " + std::to_string(ncurses.redraw_bytes), redraw_ratio,
                     redraw_goal ? "≤ " + Number(*redraw_goal, 2) : "–",
                     redraw_goal ? AtMost(redraw_ratio, *redraw_goal) : std::nullopt});
}

void AddStartRows(const StartFigures& starts, const std::optional<StartCounts>& counts,
                  std::vector<Row>& rows) {
  // Medians again, so that one slow start among many does not decide the row. The viewer's median
  // is set against three references below: cat, the static floor and the floor linked like the
  // programs.
  const double viewer = Median(starts.viewer_us);
  const double cat = Median(starts.cat_us);
  const double floor = Median(starts.floor_us);
  const std::string bytes = std::to_string(starts.picture_bytes) + " bytes ";
  // A row holds one reference and one ratio, so the viewer's time appears again in the next row
  // with the static floor. At 330 µs against 300 µs for cat the ratio is 1.1, just within the
  // goal.
  rows.push_back(Row{"viewer: exec → picture drawn, median", "80 × 25", "256",
                     Number(viewer, 0, " µs"), "cat of the same " + bytes + Number(cat, 0, " µs"),
                     viewer / cat, "≤ 1.1", AtMost(viewer / cat, 1.1)});
  rows.push_back(Row{"viewer: exec → picture drawn, median", "80 × 25", "256",
                     Number(viewer, 0, " µs"),
                     "static floor, the same " + bytes + Number(floor, 0, " µs"), viewer / floor,
                     "≤ 1.15", AtMost(viewer / floor, 1.15)});
  // The same viewer linked whole (ZK_STATIC_VIEWER), for the choice between the two.
  if (!starts.static_viewer_us.empty()) {
    const double linked_whole = Median(starts.static_viewer_us);
    rows.push_back(Row{"viewer linked whole (ZK_STATIC_VIEWER): exec → picture drawn, median",
                       "80 × 25", "256", Number(linked_whole, 0, " µs"),
                       "static floor, the same " + bytes + Number(floor, 0, " µs"),
                       linked_whole / floor, "≤ 1.15", AtMost(linked_whole / floor, 1.15)});
  }
  // How much of that the shared C library alone takes: the floor linked as the programs are.
  const double shared_floor = Median(starts.shared_floor_us);
  // With a static floor of 200 µs and a shared one of 300 µs this row shows 1.5, the cost of the
  // linking alone. The next row divides the viewer by the 300 µs and so leaves that cost out.
  rows.push_back(Row{"floor linked as the programs are: exec → bytes read, median", "80 × 25",
                     "256", Number(shared_floor, 0, " µs"),
                     "static floor, the same " + bytes + Number(floor, 0, " µs"),
                     shared_floor / floor, "–", std::nullopt});
  rows.push_back(Row{"viewer: exec → picture drawn, median", "80 × 25", "256",
                     Number(viewer, 0, " µs"),
                     "floor linked as the programs are " + Number(shared_floor, 0, " µs"),
                     viewer / shared_floor, "–", std::nullopt});
  // Without the tools there are no counts, and these three rows are left out instead of being
  // shown as zeros.
  if (counts) {
    const auto calls = [](const Counts& of) { return CallsText(of.calls, 0); };
    rows.push_back(Row{"viewer: system calls from exec to its end (strace)", "80 × 25", "256",
                       calls(counts->viewer), "cat " + calls(counts->cat),
                       counts->viewer.calls.total / counts->cat.calls.total, "≤ 1.5",
                       AtMost(counts->viewer.calls.total / counts->cat.calls.total, 1.5)});
    rows.push_back(Row{"viewer: system calls from exec to its end (strace)", "80 × 25", "256",
                       calls(counts->viewer), "static floor " + calls(counts->floor),
                       counts->viewer.calls.total / counts->floor.calls.total, "–", std::nullopt});
    // Shown in millions: 1 234 567 instructions appear as 1.23 M. The ratio is taken from the
    // unrounded counts.
    const auto millions = [](const Counts& of) { return Number(of.instructions / 1e6, 2, " M"); };
    rows.push_back(Row{"viewer: instructions from exec to its end (callgrind)", "80 × 25", "256",
                       millions(counts->viewer),
                       "cat " + millions(counts->cat) + ", static floor " + millions(counts->floor),
                       counts->viewer.instructions / counts->cat.instructions, "–", std::nullopt});
  }
  // The goal is absolute, 3072 kB or 3 MB. The ratio to cat only shows how much of the memory a
  // minimal program needs as well.
  rows.push_back(
      Row{"viewer: peak resident memory", "80 × 25", "256",
          Number(static_cast<double>(starts.viewer_peak_kb) / 1024.0, 2, " MB"),
          "cat " + Number(static_cast<double>(starts.cat_peak_kb) / 1024.0, 2, " MB"),
          static_cast<double>(starts.viewer_peak_kb) / static_cast<double>(starts.cat_peak_kb),
          "≤ 3 MB", starts.viewer_peak_kb <= 3072});
}

// The editor's peak resident memory after start-up and after many events; `cat_peak_kb` is 0
// when the viewer and cat were not measured.
void AddMemoryRows(const EditorFigures& main_run, long cat_peak_kb, std::vector<Row>& rows) {
  const std::string where = LayoutName(kMainLayout);
  const std::string colours(kMainColours);
  const auto megabytes = [](long kb) { return Number(static_cast<double>(kb) / 1024.0, 2, " MB"); };
  const std::string reference = cat_peak_kb > 0 ? "cat " + megabytes(cat_peak_kb) : "–";
  // Gives no ratio when cat was not measured, which also keeps the zero out of the division.
  const auto ratio = [cat_peak_kb](long kb) -> std::optional<double> {
    if (cat_peak_kb <= 0) return std::nullopt;
    return static_cast<double>(kb) / static_cast<double>(cat_peak_kb);
  };
  rows.push_back(Row{"editor: peak resident memory after start-up", where, colours,
                     megabytes(main_run.peak_kb_started), reference,
                     ratio(main_run.peak_kb_started), "≤ 3 MB", main_run.peak_kb_started <= 3072});
  // Compares two readings of the same process, the first taken after the early events, so start-up
  // memory does not count as growth. From 2400 to 2404 kB is flat; from 2400 to 2412 kB misses the
  // goal, though both are far below 3 MB.
  const long growth = main_run.peak_kb_end - main_run.peak_kb_early;
  rows.push_back(Row{
      "editor: peak resident memory after " + std::to_string(main_run.memory_events) + " events",
      where, colours,
      megabytes(main_run.peak_kb_end) + " (+" + std::to_string(growth) + " kB after the first " +
          std::to_string(main_run.early_events) + ")",
      reference, ratio(main_run.peak_kb_end), "≤ 3 MB, flat",
      main_run.peak_kb_end <= 3072 && growth <= 8});
}

void PrintMachine(const Options& options) {
  utsname system{};
  ::uname(&system);
  // Stays "?" where /proc/cpuinfo has no "model name" line, as on some processor architectures.
  std::string cpu = "?";
  std::ifstream cpuinfo("/proc/cpuinfo");
  for (std::string line; std::getline(cpuinfo, line);) {
    if (line.rfind("model name", 0) == 0) {
      // The line reads "model name : ..."; two characters past the colon's position skip the colon
      // and the blank after it. The first processor stands for all.
      cpu = line.substr(line.find(':') + 2);
      break;
    }
  }
  // Stays empty if the file cannot be read; the line is printed all the same.
  std::string load;
  std::getline(std::ifstream("/proc/loadavg"), load);
  std::printf("machine: %s, %ld cores, Linux %s, load average %s\n", cpu.c_str(),
              ::sysconf(_SC_NPROCESSORS_ONLN), system.release, load.c_str());
  std::printf("editor: %s\nviewer: %s\n", options.editor.c_str(), options.viewer.c_str());
  std::printf(
      "pseudo-terminal 80 × 50; %d motions, %d drag steps, %d starts, %d memory events, "
      "%.1f s per idle state, %d ms pause after each answer\n\n",
      options.samples, options.drag_steps, options.starts, options.events, options.idle_seconds,
      options.quiet_ms);
}

// The editor in every layout and colour mode beside its references; the run a new user's
// machine sees also measures the idle states and the memory.
void MeasureEditors(const Options& options, const std::string& directory,
                    std::vector<Row>& editor_rows, EditorFigures& main_run) {
  // CountEchoMotions takes neither layout nor colours, so the echo is counted once and its figures
  // serve all six editor runs.
  Counts echo_counts;
  if (options.counts) {
    std::fprintf(stderr, "counting the echo's instructions and system calls ...\n");
    echo_counts = CountEchoMotions(options.echo);
  }
  for (const int layout : kLayouts) {
    std::fprintf(stderr, "measuring the ncurses reference, %s ...\n", LayoutName(layout).c_str());
    // Measured once per layout and reused for the three colour modes, so every editor row of a
    // layout is compared with the same ncurses figures.
    const EditorFigures ncurses =
        MeasureEditor(RunOf(options, options.ncurses_editor, layout, kColours[1], directory));
    for (const Colours& colours : kColours) {
      std::fprintf(stderr, "measuring the editor beside the echo, %s, %s colours ...\n",
                   LayoutName(layout).c_str(), colours.name);
      EditorRun run = RunOf(options, options.editor, layout, colours, directory);
      run.echo_binary = options.echo;
      // True for exactly one pass of the two loops. The comparison with a string_view compares the
      // text, not the pointers.
      const bool main = layout == kMainLayout && colours.name == kMainColours;
      if (main) {
        run.idle_seconds = options.idle_seconds;
        run.memory_events = options.events;
      }
      const EditorFigures ours = MeasureEditor(run);
      // Kept for the caller, which needs the idle states and the memory of this run after the
      // loops have ended.
      if (main) main_run = ours;
      std::optional<Counts> counts;
      if (options.counts) {
        std::fprintf(stderr, "counting the editor's instructions and system calls ...\n");
        // Counts in processes of its own after the timed run is over, so the slowdown from
        // valgrind and strace does not reach the times.
        counts = CountEditorMotions(
            CountedEditor{options.editor, colours.term, colours.colorterm, layout});
      }
      AddEditorRows(layout, colours, ours, ncurses, counts, echo_counts, editor_rows);
    }
  }
}

// Measures first and builds the table at the end, because its order is not the order of measuring:
// the idle rows lead, though they come from the middle of the editor runs. `scene` has to live
// through all measurements, since leaving this function removes the pictures.
int Run(const Options& options) {
  PrintMachine(options);
  const SceneDirectory scene;
  std::vector<Row> editor_rows;
  EditorFigures main_run;
  // With `--only viewer` this is skipped and `main_run` stays empty, so the rows built from it
  // further down have to be skipped by the same test.
  if (options.only != "viewer") MeasureEditors(options, scene.Path(), editor_rows, main_run);
  StartFigures starts;
  std::optional<StartCounts> start_counts;
  if (options.only != "editor") {
    std::fprintf(stderr, "measuring the viewer and cat ...\n");
    starts =
        MeasureStarts({options.viewer, options.static_viewer, options.floor, options.shared_floor},
                      scene.Path(), options.starts, options.idle_seconds);
    if (options.counts) {
      std::fprintf(stderr, "counting the viewer's, cat's and the floor's system calls ...\n");
      // Must stay behind MeasureStarts: CountStarts throws if viewer-output.bin cannot be read,
      // and SceneDirectory, which made this directory, does not write that file.
      start_counts = CountStarts(options.viewer, options.floor, scene.Path(),
                                 scene.Path() + "/viewer-output.bin");
    }
  }
  std::vector<Row> rows;
  if (options.only != "viewer") AddIdleRows(main_run.idle, rows);
  if (options.only != "editor") AddViewerIdleRow(starts.viewer_idle_cpu_percent, rows);
  rows.insert(rows.end(), editor_rows.begin(), editor_rows.end());
  if (options.only != "editor") AddStartRows(starts, start_counts, rows);
  // Takes cat's peak from `starts`, which was left at its defaults if only the editor was
  // measured; AddMemoryRows then prints a dash for the reference.
  if (options.only != "viewer") AddMemoryRows(main_run, starts.cat_peak_kb, rows);
  PrintTable(rows);
  return 0;
}

}  // namespace
}  // namespace bench

int main(int argc, char** argv) {
  // Writing to a pipe whose reader has gone now fails with EPIPE instead of ending the benchmark
  // without a message.
  std::signal(SIGPIPE, SIG_IGN);
  // Line buffering also when the output goes to a file or a pipe, so the machine's description
  // appears before the long measurements and not after them.
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  try {
    bench::Options options = bench::ParseOptions(argc, argv);
    // Missing tools only shorten the table. Clearing the option here is enough, since each later
    // counting step looks at it.
    if (options.counts && !bench::CountersAvailable()) {
      std::fprintf(stderr, "zk_bench: valgrind or strace missing, the counts are left out\n");
      options.counts = false;
    }
    return bench::Run(options);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "zk_bench: %s\n", error.what());
    return 1;
  }
}
