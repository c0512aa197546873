#include "bench/idle.h"

#include "bench/proc_stats.h"

namespace bench {

IdleFigure MeasureIdle(PtyProcess& program, const std::string& state, double seconds) {
  const std::uint64_t before = RunNanoseconds(program.Pid());
  const auto start = Clock::now();
  const auto end =
      start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
  std::string output;
  while (Clock::now() < end) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now());
    if (program.WaitReadable(static_cast<int>(std::max<long long>(1, left.count())))) {
      program.ReadAvailable(output);
    }
  }
  const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
  const std::uint64_t after = RunNanoseconds(program.Pid());
  IdleFigure figure;
  figure.state = state;
  figure.cpu_percent = static_cast<double>(after - before) / 1e9 / elapsed * 100.0;
  figure.bytes = output.size();
  return figure;
}

}  // namespace bench
