#include "converter/run/ordered_jobs.h"

#include <sched.h>

#include <algorithm>
#include <atomic>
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

// Locks `mutex`, trying for a moment before the thread sleeps: the workers' locks are held for
// a few instructions at a time, far shorter than a sleep and a wake-up of the kernel's, which
// many threads would otherwise pay for every item.
void LockSoon(std::mutex& mutex) {
  constexpr int kTries = 100;
  for (int tries = 0; tries < kTries; ++tries) {
    if (mutex.try_lock()) return;
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
  }
  mutex.lock();
}

// The items shared by the workers: which one is taken next (no further than a window ahead of
// the last one delivered), and the outcomes that wait for their delivery, in a ring of the
// window's size. The worker that puts the outcome the delivery waits for delivers it, and those
// after it that are there, so that no thread has to be woken for each item.
class SharedItems {
 public:
  SharedItems(const JobHooks& hooks, std::size_t window) : hooks_(hooks), outcomes_(window) {}

  // The next item for a worker, once the window lets it be taken; nothing when there are no
  // more or the run ends.
  // The hooks take an item outside the lock of the outcomes, which the delivery needs while a
  // take may wait for its input (names from a pipe).
  std::optional<std::size_t> Take() {
    LockSoon(taking_);
    const std::lock_guard<std::mutex> one_take_at_a_time(taking_, std::adopt_lock);
    // The next item is known to the one thread that takes: only the takes change it.
    const std::size_t index = next_.load(std::memory_order_relaxed);
    {
      LockSoon(mutex_);
      std::unique_lock<std::mutex> lock(mutex_, std::adopt_lock);
      if (!HasRoom()) {
        ++waiting_for_room_;
        room_.wait(lock, [this] { return HasRoom(); });
        --waiting_for_room_;
      }
      if (stopped_ || ended_) return std::nullopt;
    }
    if (hooks_.take(index)) {
      next_.store(index + 1, std::memory_order_relaxed);
      return index;
    }
    const std::lock_guard<std::mutex> hold(mutex_);
    ended_ = true;
    room_.notify_all();
    if (AllDelivered()) done_.notify_all();
    return std::nullopt;
  }

  // Puts the outcome of item `index`; delivers it and those after it that are there, unless
  // another worker is delivering (which then takes it on).
  void Put(std::size_t index, JobOutcome outcome) {
    LockSoon(mutex_);
    std::unique_lock<std::mutex> lock(mutex_, std::adopt_lock);
    if (stopped_) return;
    outcomes_[index % outcomes_.size()] = std::move(outcome);
    if (delivering_) return;
    delivering_ = true;
    for (;;) {
      std::optional<JobOutcome>& place = outcomes_[delivered_ % outcomes_.size()];
      if (stopped_ || !place) break;
      JobOutcome next = std::move(*place);
      place.reset();
      const std::size_t at = delivered_;
      lock.unlock();
      hooks_.deliver(at, next);
      if (hooks_.tick) hooks_.tick(at + 1);
      lock.lock();
      // Only now may its place be taken by a new item, so that the caller's own place for it
      // stays the item's while it is delivered.
      delivered_ = at + 1;
      if (next.ends_run) stopped_ = true;
      if (waiting_for_room_ > 0) room_.notify_one();  // room for one more
    }
    delivering_ = false;
    if (AllDelivered()) done_.notify_all();
  }

  // Waits until every item is delivered or the run stopped, ticking every `interval` with the
  // number delivered so far.
  void WaitForTheEnd(std::chrono::milliseconds interval) {
    std::unique_lock<std::mutex> lock(mutex_);
    while (!done_.wait_for(lock, interval, [this] { return AllDelivered(); })) {
      const std::size_t delivered = delivered_;
      lock.unlock();
      if (hooks_.tick) hooks_.tick(delivered);
      lock.lock();
    }
    stopped_ = true;
    room_.notify_all();
  }

 private:
  bool HasRoom() const {
    return stopped_ || ended_ ||
           next_.load(std::memory_order_relaxed) < delivered_ + outcomes_.size();
  }
  // Nothing is left to deliver: the run stopped, or the items ended (no take changes the next
  // item any more) and all are delivered.
  bool AllDelivered() const {
    return !delivering_ &&
           (stopped_ || (ended_ && delivered_ == next_.load(std::memory_order_relaxed)));
  }

  const JobHooks& hooks_;
  std::mutex taking_;
  std::mutex mutex_;
  std::condition_variable room_;
  std::condition_variable done_;
  std::vector<std::optional<JobOutcome>> outcomes_;
  std::atomic<std::size_t> next_ = 0;  // changed only by a take, holding `taking_`
  std::size_t delivered_ = 0;
  int waiting_for_room_ = 0;
  bool delivering_ = false;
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
    JobOutcome outcome = hooks.work(*index, turn);
    turn.Release();
    items.Put(*index, std::move(outcome));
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
  items.WaitForTheEnd(kTickInterval);
  for (std::thread& thread : pool) thread.join();
}

void RunInOrder(std::size_t count, Parallelism parallelism, const JobHooks& hooks) {
  JobHooks counted = hooks;
  if (!counted.take) counted.take = [count](std::size_t index) { return index < count; };
  if (count <= 1) parallelism.computing = 1;
  RunInOrder(parallelism, counted);
}

}  // namespace converter
