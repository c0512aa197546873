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

// Every item in turn on the caller's thread, each holding a thread of `work` (if any).
void RunOnOneThread(const JobHooks& hooks, WorkThreads* work) {
  for (std::size_t index = 0; hooks.take(index); ++index) {
    if (work != nullptr) work->Take();
    ComputeTurn turn(work);
    JobOutcome outcome = hooks.work(index, turn);
    hooks.deliver(index, outcome);
    if (hooks.tick) hooks.tick(index + 1);
    if (outcome.ends_run) return;
  }
}

// The items shared by the workers and the delivering thread: which one is taken next (no further
// than a window ahead of the last one delivered), and the outcomes that wait for their delivery,
// in a ring of the window's size.
class SharedItems {
 public:
  SharedItems(const JobHooks& hooks, std::size_t window) : hooks_(hooks), outcomes_(window) {}

  // The next item for a worker, once the window lets it be taken; nothing when there are no
  // more or the run ends.
  // The hooks take an item outside the lock of the outcomes, which the delivery needs while a
  // take may wait for its input (names from a pipe).
  std::optional<std::size_t> Take() {
    const std::lock_guard<std::mutex> one_take_at_a_time(taking_);
    std::size_t index = 0;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      room_.wait(lock,
                 [this] { return stopped_ || ended_ || next_ < delivered_ + outcomes_.size(); });
      if (stopped_ || ended_) return std::nullopt;
      index = next_;
    }
    const bool taken = hooks_.take(index);
    {
      const std::lock_guard<std::mutex> hold(mutex_);
      if (taken) {
        next_ = index + 1;
      } else {
        ended_ = true;
      }
    }
    if (taken) return index;
    room_.notify_all();
    done_.notify_all();
    return std::nullopt;
  }

  void Put(std::size_t index, JobOutcome outcome) {
    {
      const std::lock_guard<std::mutex> hold(mutex_);
      outcomes_[index % outcomes_.size()] = std::move(outcome);
    }
    done_.notify_one();  // only the delivering thread waits for outcomes
  }

  enum class Waited { kOutcome, kNone, kNotYet };

  // Waits up to `interval` for item `index`, the one after the last delivered: kOutcome with
  // its outcome, kNone when there is no such item, kNotYet when the time is up.
  Waited Wait(std::size_t index, std::chrono::milliseconds interval, JobOutcome& outcome) {
    std::unique_lock<std::mutex> lock(mutex_);
    std::optional<JobOutcome>& place = outcomes_[index % outcomes_.size()];
    const auto there = [&] { return place.has_value() || (ended_ && index >= next_); };
    if (!done_.wait_for(lock, interval, there)) return Waited::kNotYet;
    if (!place) return Waited::kNone;
    outcome = std::move(*place);
    place.reset();
    return Waited::kOutcome;
  }

  // Item `index` is delivered: its place may be taken by a new item. Only now, so that the
  // caller's own place for it stays the item's while it is delivered.
  void Delivered(std::size_t index) {
    {
      const std::lock_guard<std::mutex> hold(mutex_);
      delivered_ = index + 1;
    }
    room_.notify_one();  // room for one more item
  }

  void Stop() {
    {
      const std::lock_guard<std::mutex> hold(mutex_);
      stopped_ = true;
    }
    room_.notify_all();
  }

 private:
  const JobHooks& hooks_;
  std::mutex taking_;
  std::mutex mutex_;
  std::condition_variable room_;
  std::condition_variable done_;
  std::vector<std::optional<JobOutcome>> outcomes_;
  std::size_t next_ = 0;
  std::size_t delivered_ = 0;
  bool ended_ = false;  // the hooks have no more items
  bool stopped_ = false;
};

// The threads that work on items, and the window of items taken ahead of the delivery.
std::size_t WorkersOf(Parallelism parallelism) {
  const auto computing = static_cast<std::size_t>(std::max(parallelism.computing, 1));
  return std::max(static_cast<std::size_t>(std::max(parallelism.threads, 1)), computing);
}

// A worker's loop: takes a turn, then the next item, and works on it, until none is left. The
// turn comes first, so that the items are taken about in their order by the threads that can
// start on them at once.
void WorkOn(SharedItems& items, WorkThreads& turns, const JobHooks& hooks) {
  for (;;) {
    turns.Take();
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

std::size_t ItemsInFlight(Parallelism parallelism) {
  if (parallelism.computing <= 1) return 1;
  return WorkersOf(parallelism) * kWaitingPerThread;
}

void RunInOrder(Parallelism parallelism, const JobHooks& hooks) {
  if (parallelism.computing <= 1) {
    RunOnOneThread(hooks, parallelism.work);
    return;
  }
  const std::size_t workers = WorkersOf(parallelism);
  SharedItems items(hooks, ItemsInFlight(parallelism));
  std::optional<WorkThreads> own;
  if (parallelism.work == nullptr) own.emplace(parallelism.computing);
  WorkThreads& turns = parallelism.work != nullptr ? *parallelism.work : *own;
  std::vector<std::thread> pool;
  for (std::size_t worker = 0; worker < workers; ++worker) {
    pool.emplace_back([&items, &turns, &hooks] { WorkOn(items, turns, hooks); });
  }
  for (std::size_t index = 0;; ++index) {
    JobOutcome outcome;
    SharedItems::Waited waited = SharedItems::Waited::kNotYet;
    while ((waited = items.Wait(index, kTickInterval, outcome)) == SharedItems::Waited::kNotYet) {
      if (hooks.tick) hooks.tick(index);
    }
    if (waited == SharedItems::Waited::kNone) break;
    hooks.deliver(index, outcome);
    items.Delivered(index);
    if (hooks.tick) hooks.tick(index + 1);
    if (outcome.ends_run) break;
  }
  items.Stop();
  for (std::thread& thread : pool) thread.join();
}

void RunInOrder(std::size_t count, Parallelism parallelism, const JobHooks& hooks) {
  JobHooks counted = hooks;
  if (!counted.take) counted.take = [count](std::size_t index) { return index < count; };
  if (count <= 1) parallelism.computing = 1;
  RunInOrder(parallelism, counted);
}

}  // namespace converter
