// Items worked on several at a time and handed on in their order: no more items compute at once
// than there are turns, an item that gave its turn up (or ended) no longer keeps another from
// computing, and one turn means one item after the other on the caller's thread.
#include "converter/run/ordered_jobs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using converter::ComputeTurn;
using converter::JobHooks;
using converter::JobOutcome;
using converter::Parallelism;
using converter::RunInOrder;

// What the items of a run saw of each other.
class Observed {
 public:
  // The computing part of an item.
  void Compute() {
    const std::lock_guard<std::mutex> hold(mutex_);
    ++computing_;
    most_computing_ = std::max(most_computing_, computing_);
  }
  void Computed() {
    const std::lock_guard<std::mutex> hold(mutex_);
    --computing_;
  }

  // The waiting part of an item, after it gave its turn up: it waits until `together` items
  // wait at once, so that the run shows whether waiting items still hold turns. Where they do,
  // that never happens: then every wait gives up at one deadline for the whole run, far beyond
  // what any machine needs, and the test fails.
  void WaitAlongside(std::size_t together) {
    std::unique_lock<std::mutex> lock(mutex_);
    ++waiting_;
    most_waiting_ = std::max(most_waiting_, waiting_);
    all_there_.notify_all();
    all_there_.wait_until(lock, give_up_, [&] { return most_waiting_ >= together; });
    --waiting_;
  }

  std::size_t MostComputing() {
    const std::lock_guard<std::mutex> hold(mutex_);
    return most_computing_;
  }
  std::size_t MostWaiting() {
    const std::lock_guard<std::mutex> hold(mutex_);
    return most_waiting_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable all_there_;
  std::size_t computing_ = 0;
  std::size_t most_computing_ = 0;
  std::size_t waiting_ = 0;
  std::size_t most_waiting_ = 0;
  const std::chrono::steady_clock::time_point give_up_ =
      std::chrono::steady_clock::now() + std::chrono::seconds(30);
};

TEST(OrderedJobs, TurnsBoundTheComputingItemsButNotTheWaitingOnes) {
  constexpr std::size_t kItems = 60;
  const Parallelism parallelism{.computing = 3, .threads = 6};
  Observed observed;
  std::vector<std::size_t> delivered;
  JobHooks hooks;
  hooks.work = [&observed](std::size_t index, ComputeTurn& turn) {
    observed.Compute();
    JobOutcome outcome;
    outcome.messages = std::to_string(index);
    observed.Computed();
    // Every fifth item keeps its turn to its end, which gives it up.
    if (index % 5 == 0) return outcome;
    turn.Release();
    turn.Release();  // a second release gives no second turn
    observed.WaitAlongside(6);
    return outcome;
  };
  hooks.deliver = [&delivered](std::size_t index, JobOutcome& outcome) {
    EXPECT_EQ(outcome.messages, std::to_string(index));
    delivered.push_back(index);
  };
  RunInOrder(kItems, parallelism, hooks);
  ASSERT_EQ(delivered.size(), kItems);
  EXPECT_TRUE(std::is_sorted(delivered.begin(), delivered.end()));
  EXPECT_LE(observed.MostComputing(), 3u);
  EXPECT_EQ(observed.MostWaiting(), 6u)
      << "six items never waited together within 30 s: items that gave their turn up still held it";
}

TEST(OrderedJobs, OneTurnWorksOnTheCallersThreadOneAfterTheOther) {
  const std::thread::id caller = std::this_thread::get_id();
  std::vector<std::string> steps;
  JobHooks hooks;
  hooks.work = [&](std::size_t index, ComputeTurn& turn) {
    EXPECT_EQ(std::this_thread::get_id(), caller);
    steps.push_back("work " + std::to_string(index));
    turn.Release();
    JobOutcome outcome;
    outcome.ends_run = index == 3;
    return outcome;
  };
  hooks.deliver = [&](std::size_t index, JobOutcome& /*outcome*/) {
    steps.push_back("deliver " + std::to_string(index));
  };
  RunInOrder(10, Parallelism{.computing = 1, .threads = 8}, hooks);
  EXPECT_EQ(steps, (std::vector<std::string>{"work 0", "deliver 0", "work 1", "deliver 1", "work 2",
                                             "deliver 2", "work 3", "deliver 3"}));
}

}  // namespace
