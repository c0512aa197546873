#include "bench/editor_figures.h"

#include <sys/wait.h>

#include <algorithm>
#include <memory>
#include <stdexcept>

#include "bench/idle.h"
#include "bench/proc_stats.h"
#include "bench/pty_process.h"
#include "bench/scene.h"

namespace bench {
namespace {

constexpr int kTerminalColumns = 80;
constexpr int kTerminalRows = 50;
constexpr int kSettleMs = 60;    // quiet time after a step whose output is not measured
constexpr int kLoadColumn = 12;  // the D of "[D]atei laden" on the menu line
constexpr int kQuitColumn = 2;   // the Q of "[Q]uit" on the status line
constexpr int kMemoryEarlyEvents = 1000;

double Micros(Clock::duration duration) {
  return std::chrono::duration<double, std::micro>(duration).count();
}

// One report answered: written, then read until the editor has been quiet for the pacing time.
// Returns the bytes of the answer; `latency_us` gets the time to its first bytes.
std::string Answered(PtyProcess& editor, const std::string& report, int quiet_ms,
                     double* latency_us = nullptr) {
  const auto sent = Clock::now();
  editor.Write(report);
  if (!editor.WaitReadable(5000)) {
    throw std::runtime_error(editor.Name() + " did not answer the mouse report " +
                             report.substr(1) + "\n  last output: " + editor.RecentOutput());
  }
  if (latency_us != nullptr) *latency_us = Micros(Clock::now() - sent);
  std::string answer;
  editor.ReadAvailable(answer);
  answer += editor.DrainUntilQuiet(quiet_ms);
  return answer;
}

// Loads a picture through the load field; `question` is the expected conversion question of a
// 2000-byte picture in the 50-row layout, answered with `answer`.
void LoadPicture(PtyProcess& editor, const EditorRun& run, const std::string& name,
                 EditorFigures& figures, bool measure_idle) {
  editor.Write(Click(kLoadColumn, run.layout));
  editor.DrainUntilQuiet(kSettleMs);
  if (measure_idle) figures.idle.push_back(MeasureIdle(editor, "name prompt", run.idle_seconds));
  editor.Write(name + "\r");
  if (name.ends_with("25") && run.layout == 50) {
    editor.ReadUntil("Convert(jn)?");
    editor.DrainUntilQuiet(kSettleMs);
    if (measure_idle) {
      figures.idle.push_back(MeasureIdle(editor, "conversion question", run.idle_seconds));
    }
    editor.Write("n");
  }
  editor.DrainUntilQuiet(kSettleMs);
}

// The terminal window is made one column wider and back again: the second redraw is measured.
std::size_t FullRedraw(PtyProcess& editor) {
  editor.Resize(kTerminalColumns + 1, kTerminalRows);
  editor.DrainUntilQuiet(kSettleMs);
  editor.Resize(kTerminalColumns, kTerminalRows);
  return editor.DrainUntilQuiet(kSettleMs).size();
}

// Back and forth between two canvas cells without a button, each motion followed by a sample
// of the echo, so that both are measured under the same conditions.
void Motions(PtyProcess& editor, const EditorRun& run, EditorFigures& figures) {
  std::unique_ptr<Echo> echo;
  if (!run.echo_binary.empty()) echo = std::make_unique<Echo>(run.echo_binary);
  std::size_t bytes = 0;
  for (int i = 0; i < run.motions; ++i) {
    double latency = 0;
    const std::uint64_t before = RunNanoseconds(editor.Pid());
    bytes += Answered(editor, MotionReport(10 + i % 2, 10), run.quiet_ms, &latency).size();
    const std::uint64_t after = RunNanoseconds(editor.Pid());
    figures.motion_cpu_us.push_back(static_cast<double>(after - before) / 1000.0);
    figures.motion_latency_us.push_back(latency);
    if (echo) echo->Sample(run.quiet_ms);
  }
  figures.bytes_per_motion = static_cast<double>(bytes) / run.motions;
  if (echo) figures.echo = echo->Figures();
}

// A stroke with the left button held, one new canvas cell per report, row after row.
void Drag(PtyProcess& editor, const EditorRun& run, EditorFigures& figures, bool measure_idle) {
  constexpr int kFirstColumn = 3, kLastColumn = 77, kFirstRow = 3;
  const int last_row = run.layout - 2;
  int column = kFirstColumn, row = kFirstRow;
  editor.Write(MotionReport(column, row) + PressReport(0, column, row));
  editor.DrainUntilQuiet(kSettleMs);
  if (measure_idle) figures.idle.push_back(MeasureIdle(editor, "held button", run.idle_seconds));
  std::size_t bytes = 0;
  const std::uint64_t before = RunNanoseconds(editor.Pid());
  for (int step = 0; step < run.drag_steps; ++step) {
    if (++column > kLastColumn) {
      column = kFirstColumn;
      row = row >= last_row ? kFirstRow : row + 1;
    }
    bytes += Answered(editor, DragReport(column, row), run.quiet_ms).size();
  }
  const std::uint64_t after = RunNanoseconds(editor.Pid());
  figures.cpu_per_drag_step_us = static_cast<double>(after - before) / 1000.0 / run.drag_steps;
  figures.bytes_per_drag_step = static_cast<double>(bytes) / run.drag_steps;
  editor.Write(ReleaseReport(0, column, row));
  editor.DrainUntilQuiet(kSettleMs);
}

// Many motions over the whole canvas, each answered before the next, with the peak resident
// memory read early and at the end.
void FollowMemory(PtyProcess& editor, const EditorRun& run, EditorFigures& figures) {
  figures.memory_events = run.memory_events;
  figures.early_events = std::min(kMemoryEarlyEvents, run.memory_events);
  for (int event = 0; event < run.memory_events; ++event) {
    const int column = 1 + event % 79;
    const int row = 2 + (event / 79) % (run.layout - 2);
    editor.Write(MotionReport(column, row));
    if (!editor.WaitReadable(5000)) throw std::runtime_error(editor.Name() + " stopped answering");
    std::string ignored;
    editor.ReadAvailable(ignored);
    if (event + 1 == figures.early_events) figures.peak_kb_early = PeakResidentKb(editor.Pid());
  }
  editor.DrainUntilQuiet(kSettleMs);
  figures.peak_kb_end = PeakResidentKb(editor.Pid());
}

void Quit(PtyProcess& editor) {
  editor.Write(Click(kQuitColumn, 1));
  const int status = editor.WaitForExit(5000);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    throw std::runtime_error(editor.Name() + " did not end cleanly from its quit field");
  }
}

}  // namespace

EditorFigures MeasureEditor(const EditorRun& run) {
  Launch launch;
  launch.argv = {run.binary};
  launch.env = TerminalEnvironment(run.term, run.colorterm);
  launch.directory = run.directory;
  launch.columns = kTerminalColumns;
  launch.rows = kTerminalRows;
  PtyProcess editor(launch);
  EditorFigures figures;
  const bool measure_idle = run.idle_seconds > 0;

  editor.ReadUntil("Ihre Wahl");
  editor.DrainUntilQuiet(kSettleMs);
  if (measure_idle) {
    figures.idle.push_back(MeasureIdle(editor, "layout question", run.idle_seconds));
  }
  editor.Write(run.layout == 50 ? "1" : "2");
  editor.ReadUntil("Datei:");
  editor.DrainUntilQuiet(kSettleMs);
  if (measure_idle) figures.idle.push_back(MeasureIdle(editor, "main loop", run.idle_seconds));

  figures.empty_redraw_bytes = FullRedraw(editor);
  const std::string rows = std::to_string(run.layout);
  if (measure_idle && run.layout == 50) LoadPicture(editor, run, "LAND25", figures, true);
  LoadPicture(editor, run, "LAND" + rows, figures, measure_idle && run.layout != 50);
  figures.landscape_redraw_bytes = FullRedraw(editor);
  LoadPicture(editor, run, "ZUFALL" + rows, figures, false);
  figures.peak_kb_started = PeakResidentKb(editor.Pid());
  figures.redraw_bytes = FullRedraw(editor);

  Motions(editor, run, figures);
  Drag(editor, run, figures, measure_idle);
  if (run.memory_events > 0) FollowMemory(editor, run, figures);
  Quit(editor);
  return figures;
}

}  // namespace bench
