// The editor measured in a pseudo-terminal of 80 x 50 cells, driven by mouse reports and keys as
// a user's terminal sends them: CPU while idle in each state, CPU and latency per mouse motion,
// bytes per motion and per drag step, bytes of a full redraw and peak resident memory.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "bench/idle.h"
#include "bench/reference_figures.h"

namespace bench {

struct EditorRun {
  std::string binary;
  std::string term;       // TERM of the program
  std::string colorterm;  // COLORTERM, empty: unset
  int layout = 50;        // 25 or 50 rows
  std::string directory;  // working directory, holding LAND and ZUFALL pictures of 25 and 50 rows
  int motions = 2000;
  int drag_steps = 500;
  int quiet_ms = 1;         // pause after each answer before the next report
  double idle_seconds = 0;  // 0: the idle states are not measured
  int memory_events = 0;    // 0: resident memory is not followed over many events
  std::string echo_binary;  // the echo whose samples take turns with the motions; empty: none
};

struct EditorFigures {
  std::vector<IdleFigure> idle;
  std::vector<double> motion_latency_us;  // motion report written -> first bytes of the answer
  std::vector<double> motion_cpu_us;      // run time of the editor for each motion
  double bytes_per_motion = 0;
  EchoFigures echo;  // sampled in turn with the motions
  double cpu_per_drag_step_us = 0;
  double bytes_per_drag_step = 0;
  std::size_t empty_redraw_bytes = 0;      // full redraw of the empty canvas after the start
  std::size_t landscape_redraw_bytes = 0;  // full redraw with the landscape picture loaded
  std::size_t redraw_bytes = 0;            // the same with the picture of random cells
  long peak_kb_started = 0;                // after start-up and the first picture
  long peak_kb_early = 0;                  // after the first `early_events` of the memory events
  long peak_kb_end = 0;                    // after all of them
  int memory_events = 0;
  int early_events = 0;
};

// Runs the editor once through all of it and quits it from its quit field. Throws when the
// measurement breaks (the editor does not start, stops answering, or does not end cleanly).
EditorFigures MeasureEditor(const EditorRun& run);

}  // namespace bench
