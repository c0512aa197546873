// Work on many items in parallel whose results are handed on one by one in the items' order, as
// a run on one thread would hand them on.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

#include "converter/matching/work_threads.h"

namespace converter {

// What the work on one item leaves for the caller's thread.
struct JobOutcome {
  std::string messages;         // lines for standard error
  std::string standard_output;  // bytes for standard output
  bool failed = false;
  bool ends_run = false;  // no item after this one may be worked on
};

// An item's turn among the few that are computed at a time. The work on an item holds it while it
// reads and converts, and gives it up (Release) before its remaining steps, which only wait for
// the disk, so that another item computes meanwhile. Given up at the latest when the work ends.
class ComputeTurn {
 public:
  // The turn, a thread of `turns` already taken (none: a run that counts no threads).
  explicit ComputeTurn(WorkThreads* turns) : turns_(turns) {}
  ComputeTurn(const ComputeTurn&) = delete;
  ComputeTurn& operator=(const ComputeTurn&) = delete;
  ~ComputeTurn() { Release(); }

  // Gives the turn to another item; later calls do nothing.
  void Release() {
    if (turns_ != nullptr) turns_->Give();
    turns_ = nullptr;
  }

 private:
  WorkThreads* turns_;
};

struct JobHooks {
  // Takes item `index`, the one after the last taken, on the thread that is to work on it: one
  // call at a time, in the items' order; false when there is no such item (then no call
  // follows). Unset: items are taken up to the count that RunInOrder is given.
  std::function<bool(std::size_t index)> take;
  // The work on item `index`; runs on a worker thread (or the caller's, for one thread).
  std::function<JobOutcome(std::size_t index, ComputeTurn& turn)> work;
  // Hands on the outcome of an item, one call at a time, in the order of the items: on the
  // caller's thread for one computing item, else on the worker thread that put the outcome the
  // delivery waited for.
  std::function<void(std::size_t index, JobOutcome& outcome)> deliver;
  // Called after each delivery on the delivering thread, and now and then on the caller's thread
  // while it waits, with the number of items delivered so far.
  std::function<void(std::size_t delivered)> tick;
};

// The cores this process may run on.
int CoreCount();

// How many items are worked on at once.
struct Parallelism {
  int computing = 1;  // items that compute at a time (each holding a ComputeTurn)
  int threads = 1;    // threads in all, at least `computing`: the others let items wait for the
                      // disk without taking a turn from the computing ones
  // The threads of work the turns are taken from, of which the items' computations may borrow
  // those no item holds; none: `computing` of them, of the run's own.
  WorkThreads* work = nullptr;
};

// The most items that are taken and not yet delivered at a time (one for one computing item): the
// caller can keep what it knows of each taken item in a ring of that many places, item `index`
// in place index % ItemsInFlight.
std::size_t ItemsInFlight(Parallelism parallelism);

// Works on the items that `hooks.take` gives, `computing` of them computing at a time, on
// `threads` threads; with one computing item all of them go one after the other on the caller's
// thread, which otherwise only waits for the end. An item is taken only while fewer than a few per
// thread wait for their delivery, so that results do not pile up behind a slow one and the run
// holds no more than those items, however many there are. After an outcome that ends the run no
// further item is taken or delivered; items already taken are finished and dropped.
void RunInOrder(Parallelism parallelism, const JobHooks& hooks);
// The same for items 0 to count - 1.
void RunInOrder(std::size_t count, Parallelism parallelism, const JobHooks& hooks);

}  // namespace converter
