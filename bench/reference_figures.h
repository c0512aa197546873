// The floors the programs are measured against: a raw-mode echo program for the
// pseudo-terminal's own cost per byte and round trip, and `cat` of the viewer's own output for
// the start-up of a program that draws a picture.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "bench/pty_process.h"

namespace bench {

// Run time and round trip of each sample: one byte written, read and written back, and one
// mouse motion report.
struct EchoFigures {
  std::vector<double> byte_cpu_us;
  std::vector<double> byte_round_trip_us;
  std::vector<double> report_cpu_us;
  std::vector<double> report_round_trip_us;
};

// The echo running beside a program under measurement, its samples taken in turn with the
// program's, paced the same way.
class Echo {
 public:
  explicit Echo(const std::string& binary);
  ~Echo();
  Echo(const Echo&) = delete;
  Echo& operator=(const Echo&) = delete;

  // One byte, then one mouse motion report, each answered and followed by the pause.
  void Sample(int quiet_ms);
  const EchoFigures& Figures() const { return figures_; }

 private:
  void Once(const std::string& bytes, int quiet_ms, std::vector<double>& cpu_us,
            std::vector<double>& round_trip_us);

  std::unique_ptr<PtyProcess> process_;
  EchoFigures figures_;
};

struct StartFigures {
  std::vector<double> viewer_us;         // fork and exec of the viewer -> its picture fully read
  std::vector<double> static_viewer_us;  // the same for the viewer linked whole (none: empty)
  std::vector<double> cat_us;            // fork and exec of cat of the same bytes -> all read
  std::vector<double> floor_us;          // the same for the static floor (bench/floor.cpp)
  std::vector<double> shared_floor_us;   // and for the floor linked as the programs are
  std::size_t picture_bytes = 0;         // what the viewer writes before it waits for the key
  double viewer_idle_cpu_percent = 0;
  long viewer_peak_kb = 0;
  long cat_peak_kb = 0;
};

// The programs whose starts are measured.
struct StartPrograms {
  std::string viewer;
  std::string static_viewer;  // the viewer linked with ZK_STATIC_VIEWER; empty: not measured
  std::string floor;
  std::string shared_floor;
};

// Starts the viewer (and the viewer linked whole) on ZUFALL25.ZKR in `directory`, and `cat`, the
// static floor and the floor linked as the programs are, each of a file holding the bytes the
// viewer wrote (`directory`/viewer-output.bin), `starts` times each, taking turns.
StartFigures MeasureStarts(const StartPrograms& programs, const std::string& directory, int starts,
                           double idle_seconds);

}  // namespace bench
