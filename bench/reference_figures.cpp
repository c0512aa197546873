#include "bench/reference_figures.h"

#include <sys/resource.h>
#include <sys/wait.h>

#include <algorithm>
#include <fstream>
#include <numeric>
#include <random>
#include <stdexcept>
#include <vector>

#include "bench/idle.h"
#include "bench/proc_stats.h"
#include "bench/pty_process.h"
#include "bench/scene.h"

namespace bench {
namespace {

// The seed of the order in which the starts take turns.
constexpr std::uint32_t kOrderSeed = 0x5eed;

double Micros(Clock::duration duration) {
  return std::chrono::duration<double, std::micro>(duration).count();
}

Launch ViewerLaunch(const std::string& viewer_binary, const std::string& directory) {
  Launch launch;
  launch.argv = {viewer_binary, "ZUFALL25"};
  launch.env = TerminalEnvironment("xterm-256color", "");
  launch.directory = directory;
  return launch;
}

// The time from the start to `bytes` bytes read, the bytes, and the program's peak memory.
struct Start {
  double us = 0;
  std::string output;
  long peak_kb = 0;
};

// Starts the viewer, reads its picture, presses a key and waits for its end.
Start StartViewer(const Launch& launch, std::size_t bytes) {
  PtyProcess viewer(launch);
  Start start;
  start.output = bytes > 0 ? viewer.ReadBytes(bytes) : viewer.DrainUntilQuiet(300);
  start.us = Micros(Clock::now() - viewer.Started());
  viewer.Write("x");
  rusage usage{};
  const int status = viewer.WaitForExit(5000, &usage);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    throw std::runtime_error("the viewer did not end cleanly after its key");
  }
  start.peak_kb = usage.ru_maxrss;
  return start;
}

// Starts a program that copies `file` to the terminal (cat, the static floor).
Start StartCopy(const std::string& binary, const std::string& file, std::size_t bytes) {
  Launch launch;
  launch.argv = {binary, file};
  launch.env = TerminalEnvironment("xterm-256color", "");
  launch.output_processing = false;  // the viewer's bytes as they are, as its raw mode sends them
  PtyProcess cat(launch);
  Start start;
  start.output = cat.ReadBytes(bytes);
  start.us = Micros(Clock::now() - cat.Started());
  rusage usage{};
  cat.WaitForExit(5000, &usage);
  start.peak_kb = usage.ru_maxrss;
  return start;
}

}  // namespace

Echo::Echo(const std::string& binary) {
  Launch launch;
  launch.argv = {binary};
  launch.env = TerminalEnvironment("xterm-256color", "");
  process_ = std::make_unique<PtyProcess>(launch);
  process_->ReadUntil("ready");
  process_->DrainUntilQuiet(50);
}

Echo::~Echo() {
  try {
    process_->Write("\x04");
    process_->WaitForExit(5000);
  } catch (const std::exception&) {
    // The process is killed with the PtyProcess.
  }
}

// Writes the bytes, waits for the echo, reads it whole, then pauses.
void Echo::Once(const std::string& bytes, int quiet_ms, std::vector<double>& cpu_us,
                std::vector<double>& round_trip_us) {
  const std::uint64_t before = RunNanoseconds(process_->Pid());
  const auto sent = Clock::now();
  process_->Write(bytes);
  if (!process_->WaitReadable(5000)) throw std::runtime_error("the echo stopped answering");
  round_trip_us.push_back(Micros(Clock::now() - sent));
  std::string answer;
  while (answer.size() < bytes.size()) process_->ReadAvailable(answer);
  process_->DrainUntilQuiet(quiet_ms);
  cpu_us.push_back(static_cast<double>(RunNanoseconds(process_->Pid()) - before) / 1000.0);
}

void Echo::Sample(int quiet_ms) {
  Once("a", quiet_ms, figures_.byte_cpu_us, figures_.byte_round_trip_us);
  Once(MotionReport(10, 10), quiet_ms, figures_.report_cpu_us, figures_.report_round_trip_us);
}

StartFigures MeasureStarts(const StartPrograms& programs, const std::string& directory, int starts,
                           double idle_seconds) {
  const Launch launch = ViewerLaunch(programs.viewer, directory);
  StartFigures figures;
  // The first start shows what the viewer writes before it waits; it becomes cat's file.
  const std::string picture = StartViewer(launch, 0).output;
  figures.picture_bytes = picture.size();
  const std::string file = directory + "/viewer-output.bin";
  std::ofstream(file, std::ios::binary) << picture;
  if (idle_seconds > 0) {
    PtyProcess viewer(launch);
    viewer.ReadBytes(picture.size());
    viewer.DrainUntilQuiet(60);  // the viewer settles into its wait
    figures.viewer_idle_cpu_percent = MeasureIdle(viewer, "viewer", idle_seconds).cpu_percent;
    viewer.Write("x");
    viewer.WaitForExit(5000);
  }
  const bool with_static = !programs.static_viewer.empty();
  const Launch static_launch = ViewerLaunch(programs.static_viewer, directory);
  const int programs_run = with_static ? 5 : 4;
  // Taking turns in an order shuffled for every round, the same from run to run: each program
  // comes first about as often as the others and follows each of them about as often. A start
  // takes longer right after a larger program than after a small one (about 40 µs here after a
  // viewer than after the floor), which a fixed order would charge to one program.
  std::vector<int> order(static_cast<std::size_t>(programs_run));
  std::iota(order.begin(), order.end(), 0);
  std::mt19937 shuffle_bits(kOrderSeed);
  for (int i = 0; i < starts; ++i) {
    Start viewer_start, static_start, cat_start, floor_start, shared_floor_start;
    std::shuffle(order.begin(), order.end(), shuffle_bits);
    for (const int program : order) {
      switch (program) {
        case 0:
          viewer_start = StartViewer(launch, picture.size());
          break;
        case 1:
          cat_start = StartCopy("/bin/cat", file, picture.size());
          break;
        case 2:
          floor_start = StartCopy(programs.floor, file, picture.size());
          break;
        case 3:
          shared_floor_start = StartCopy(programs.shared_floor, file, picture.size());
          break;
        default:
          static_start = StartViewer(static_launch, picture.size());
          break;
      }
    }
    if (viewer_start.output != picture) {
      throw std::runtime_error(
          "the viewer drew its picture differently from one start to the next");
    }
    if (with_static && static_start.output != picture) {
      throw std::runtime_error("the viewer linked whole drew its picture differently");
    }
    figures.viewer_us.push_back(viewer_start.us);
    if (with_static) figures.static_viewer_us.push_back(static_start.us);
    figures.cat_us.push_back(cat_start.us);
    figures.floor_us.push_back(floor_start.us);
    figures.shared_floor_us.push_back(shared_floor_start.us);
    figures.viewer_peak_kb = std::max(figures.viewer_peak_kb, viewer_start.peak_kb);
    figures.cat_peak_kb = std::max(figures.cat_peak_kb, cat_start.peak_kb);
  }
  return figures;
}

}  // namespace bench
