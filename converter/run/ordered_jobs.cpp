#include "converter/run/ordered_jobs.h"

#include <sched.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace converter {
namespace {

constexpr auto kTickInterval = std::chrono::milliseconds(100);
constexpr std::size_t kWaitingPerThread = 4;

// Every item in turn on the caller's thread.
void RunOnOneThread(std::size_t count, const JobHooks& hooks) {
  for (std::size_t index = 0; index < count; ++index) {
    ComputeTurn turn(nullptr);
    JobOutcome outcome = hooks.work(index, turn);
    hooks.deliver(index, outcome);
    if (hooks.tick) hooks.tick(index + 1);
    if (outcome.ends_run) return;
  }
}

// The items shared by the workers and the delivering thread: which one starts next (no further
// than a window ahead of the last one delivered), and the outcomes that wait for their delivery.
class SharedItems {
 public:
  SharedItems(std::size_t count, std::size_t window) : outcomes_(count), window_(window) {}

  // The next item for a worker, once the window lets it start; nothing when all are taken or the
  // run ends.
  std::optional<std::size_t> Take() {
    std::unique_lock<std::mutex> lock(mutex_);
    room_.wait(lock, [this] {
      return stopped_ || next_ >= outcomes_.size() || next_ < delivered_ + window_;
    });
    if (stopped_ || next_ >= outcomes_.size()) return std::nullopt;
    return next_++;
  }

  void Put(std::size_t index, JobOutcome outcome) {
    {
      const std::lock_guard<std::mutex> hold(mutex_);
      outcomes_[index] = std::move(outcome);
    }
    done_.notify_one();
  }

  // Waits up to `interval` for item `index`; gives it when it is there.
  std::optional<JobOutcome> Wait(std::size_t index, std::chrono::milliseconds interval) {
    std::unique_lock<std::mutex> lock(mutex_);
    if (!done_.wait_for(lock, interval, [&] { return outcomes_[index].has_value(); })) {
      return std::nullopt;
    }
    std::optional<JobOutcome> outcome = std::move(outcomes_[index]);
    outcomes_[index].reset();
    delivered_ = index + 1;
    room_.notify_all();
    return outcome;
  }

  void Stop() {
    {
      const std::lock_guard<std::mutex> hold(mutex_);
      stopped_ = true;
    }
    room_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable room_;
  std::condition_variable done_;
  std::vector<std::optional<JobOutcome>> outcomes_;
  std::size_t window_;
  std::size_t next_ = 0;
  std::size_t delivered_ = 0;
  bool stopped_ = false;
};

// A worker's loop: takes a turn, then the next item, and works on it, until none is left. The
// turn comes first, so that the items are taken about in their order by the threads that can
// start on them at once.
void WorkOn(SharedItems& items, std::counting_semaphore<>& turns, const JobHooks& hooks) {
  for (;;) {
    turns.acquire();
    ComputeTurn turn(&turns);
    const std::optional<std::size_t> index = items.Take();
    if (!index) return;
    items.Put(*index, hooks.work(*index, turn));
  }
}

}  // namespace

int CoreCount() {
  cpu_set_t cores;
  CPU_ZERO(&cores);
  if (::sched_getaffinity(0, sizeof cores, &cores) == 0 && CPU_COUNT(&cores) > 0) {
    return CPU_COUNT(&cores);
  }
  const unsigned known = std::thread::hardware_concurrency();
  return known > 0 ? static_cast<int>(known) : 1;
}

void RunInOrder(std::size_t count, Parallelism parallelism, const JobHooks& hooks) {
  const auto computing = static_cast<std::size_t>(std::max(parallelism.computing, 1));
  if (computing == 1 || count <= 1) {
    RunOnOneThread(count, hooks);
    return;
  }
  const std::size_t workers = std::min(
      std::max(static_cast<std::size_t>(std::max(parallelism.threads, 1)), computing), count);
  SharedItems items(count, workers * kWaitingPerThread);
  std::counting_semaphore<> turns(static_cast<std::ptrdiff_t>(computing));
  std::vector<std::thread> pool;
  for (std::size_t worker = 0; worker < workers; ++worker) {
    pool.emplace_back([&items, &turns, &hooks] { WorkOn(items, turns, hooks); });
  }
  for (std::size_t index = 0; index < count; ++index) {
    std::optional<JobOutcome> outcome;
    while (!(outcome = items.Wait(index, kTickInterval))) {
      if (hooks.tick) hooks.tick(index);
    }
    hooks.deliver(index, *outcome);
    if (hooks.tick) hooks.tick(index + 1);
    if (outcome->ends_run) break;
  }
  items.Stop();
  for (std::thread& thread : pool) thread.join();
}

}  // namespace converter
