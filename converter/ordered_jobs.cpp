/*
 * Runs the work hook on a pool of threads while the caller's thread delivers the outcomes by
 * index. Each worker repeats Take, work and Put on a shared Board; the caller repeats Wait and
 * deliver. One mutex guards the Board's state, but the hooks run outside it.
 */
#include "converter/ordered_jobs.h"

#include <sched.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace converter {
namespace {

constexpr auto kTickInterval = std::chrono::milliseconds(100);
// With 4 threads the window is 16 items.
constexpr std::size_t kWaitingPerThread = 4;

// Every item in turn on the caller's thread.
void RunOnOneThread(std::size_t count, const JobHooks& hooks) {
  for (std::size_t index = 0; index < count; ++index) {
    JobOutcome outcome = hooks.work(index);
    hooks.deliver(index, outcome);
    if (hooks.tick) hooks.tick(index + 1);
    // Read after deliver, which gets the outcome by reference and may still change it.
    if (outcome.ends_run) return;
  }
}

// The items shared by the workers and the delivering thread.
class Board {
 public:
  Board(std::size_t count, std::size_t window) : outcomes_(count), window_(window) {}

  // The next item for a worker, once the window lets it start; nothing when all are taken or the
  // run ends.
  std::optional<std::size_t> Take() {
    std::unique_lock<std::mutex> lock(mutex_);
    // With a window of 16, items 0 to 15 start at once and item 16 waits until Wait has taken item
    // 0. Items are taken in rising order, so the one the caller waits for is never held back by
    // the window.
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
    // One wake-up is enough, as only the delivering thread waits on done_.
    done_.notify_one();
  }

  // Waits up to `interval` for item `index`; gives it when it is there.
  std::optional<JobOutcome> Wait(std::size_t index, std::chrono::milliseconds interval) {
    std::unique_lock<std::mutex> lock(mutex_);
    // The predicate is needed because Put signals for any item, often a later one than `index`.
    if (!done_.wait_for(lock, interval, [&] { return outcomes_[index].has_value(); })) {
      return std::nullopt;
    }
    std::optional<JobOutcome> outcome = std::move(outcomes_[index]);
    // Moving from an optional leaves it engaged, so the reset is what empties the slot.
    outcomes_[index].reset();
    delivered_ = index + 1;
    room_.notify_all();
    return outcome;
  }

  void Stop() {
    {
      // Set under the mutex, so that a worker between its check and its sleep cannot miss the
      // wake-up.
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

}  // namespace

int CoreCount() {
  cpu_set_t cores;
  CPU_ZERO(&cores);
  if (::sched_getaffinity(0, sizeof cores, &cores) == 0 && CPU_COUNT(&cores) > 0) {
    return CPU_COUNT(&cores);
  }
  // The fallback may report 0 when the number is unknown; the result is at least 1.
  const unsigned known = std::thread::hardware_concurrency();
  return known > 0 ? static_cast<int>(known) : 1;
}

void RunInOrder(std::size_t count, int threads, const JobHooks& hooks) {
  // Clamped before the cast, which would make a negative number huge.
  const auto workers = static_cast<std::size_t>(threads < 1 ? 1 : threads);
  if (workers == 1 || count <= 1) {
    RunOnOneThread(count, hooks);
    return;
  }
  Board board(count, workers * kWaitingPerThread);
  std::vector<std::thread> pool;
  for (std::size_t worker = 0; worker < workers && worker < count; ++worker) {
    // The references stay valid because the pool is joined before this function returns. An
    // exception leaving a thread's function ends the program, so the work hook has to catch its
    // own.
    pool.emplace_back([&board, &hooks] {
      while (const std::optional<std::size_t> index = board.Take()) {
        board.Put(*index, hooks.work(*index));
      }
    });
  }
  for (std::size_t index = 0; index < count; ++index) {
    std::optional<JobOutcome> outcome;
    while (!(outcome = board.Wait(index, kTickInterval))) {
      if (hooks.tick) hooks.tick(index);
    }
    hooks.deliver(index, *outcome);
    if (hooks.tick) hooks.tick(index + 1);
    if (outcome->ends_run) break;
  }
  // Wakes workers held back by the window after an early end; without it the joins could wait
  // forever.
  board.Stop();
  for (std::thread& thread : pool) thread.join();
}

}  // namespace converter
