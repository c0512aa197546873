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

// What the items of a run saw of each other. The items compute in groups that fill every turn:
// an item stays in its computing part until as many items compute as there are turns (or all
// that are left) and every item before the group has been handed on. So the items of the group
// before, which gave their turns up and now wait, have left their threads meanwhile; where a
// turn was given back twice, those threads find a spare one at once and compute beside the
// group, and the count shows it. Each item that gave its turn up waits until the next group
// computes, which never happens where waiting items still hold their turns. Every wait ends at
// one deadline for the whole run, far beyond what any machine needs; a wait that reaches it
// fails the test.
class Observed {
 public:
  Observed(std::size_t items, std::size_t turns) : items_(items), turns_(turns) {}

  // The computing part of item `index`; gives the number of groups formed when it ends.
  std::size_t Compute(std::size_t index) {
    std::unique_lock<std::mutex> lock(mutex_);
    const std::size_t group = floors_.size();  // the group this item joins
    ++computing_;
    ++entered_;
    most_computing_ = std::max(most_computing_, computing_);
    if (computing_ > turns_) broken_ = true;
    lowest_ = std::min(lowest_, index);
    if (++joined_ == turns_ || entered_ == items_) {
      floors_.push_back(lowest_);
      joined_ = 0;
      lowest_ = items_;
    }
    changed_.notify_all();
    Await(
        lock, [&] { return broken_ || (group < floors_.size() && delivered_ >= floors_[group]); },
        "a group of items computing together, each item before it handed on");
    --computing_;
    return floors_.size();
  }

  // The waiting part of an item after it gave its turn up: until a group forms after the
  // `groups` formed when its computing part ended, if another comes.
  void WaitForTheNextGroup(std::size_t groups) {
    std::unique_lock<std::mutex> lock(mutex_);
    Await(
        lock, [&] { return broken_ || floors_.size() > groups || entered_ == items_; },
        "the next group computing while earlier items waited without their turns");
  }

  void Delivered(std::size_t index) {
    const std::lock_guard<std::mutex> hold(mutex_);
    delivered_ = index + 1;
    changed_.notify_all();
  }

  std::size_t MostComputing() {
    const std::lock_guard<std::mutex> hold(mutex_);
    return most_computing_;
  }
  std::string GaveUpOn() {
    const std::lock_guard<std::mutex> hold(mutex_);
    return gave_up_on_;
  }

 private:
  template <typename Ready>
  void Await(std::unique_lock<std::mutex>& lock, Ready ready, const char* what) {
    if (!changed_.wait_until(lock, give_up_, ready) && gave_up_on_.empty()) gave_up_on_ = what;
  }

  const std::size_t items_;
  const std::size_t turns_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::size_t computing_ = 0;
  std::size_t most_computing_ = 0;
  std::size_t entered_ = 0;
  std::size_t joined_ = 0;           // items in the group now forming
  std::size_t lowest_ = items_;      // the lowest of them
  std::vector<std::size_t> floors_;  // per formed group, its lowest item
  std::size_t delivered_ = 0;
  bool broken_ = false;  // more items computed at once than there are turns
  std::string gave_up_on_;
  const std::chrono::steady_clock::time_point give_up_ =
      std::chrono::steady_clock::now() + std::chrono::seconds(30);
};

TEST(OrderedJobs, TurnsBoundTheComputingItemsButNotTheWaitingOnes) {
  constexpr std::size_t kItems = 60;
  const Parallelism parallelism{.computing = 3, .threads = 6};
  Observed observed(kItems, 3);
  std::vector<std::size_t> delivered;
  JobHooks hooks;
  hooks.work = [&observed](std::size_t index, ComputeTurn& turn) {
    const std::size_t groups = observed.Compute(index);
    JobOutcome outcome;
    outcome.messages = std::to_string(index);
    // Every fifth item keeps its turn to its end, which gives it up.
    if (index % 5 == 0) return outcome;
    turn.Release();
    turn.Release();  // a second release gives no second turn
    observed.WaitForTheNextGroup(groups);
    return outcome;
  };
  hooks.deliver = [&](std::size_t index, JobOutcome& outcome) {
    EXPECT_EQ(outcome.messages, std::to_string(index));
    delivered.push_back(index);
    observed.Delivered(index);
  };
  RunInOrder(kItems, parallelism, hooks);
  ASSERT_EQ(delivered.size(), kItems);
  EXPECT_TRUE(std::is_sorted(delivered.begin(), delivered.end()));
  EXPECT_LE(observed.MostComputing(), 3u) << "more items computed at once than there are turns";
  EXPECT_EQ(observed.GaveUpOn(), "") << "did not come within 30 s";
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
