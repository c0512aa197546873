// Work on many items in parallel whose results are handed on one by one in the items' order, as
// a run on one thread would hand them on.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

namespace converter {

// What the work on one item leaves for the caller's thread.
struct JobOutcome {
  std::string messages;         // lines for standard error
  std::string standard_output;  // bytes for standard output
  bool failed = false;
  bool ends_run = false;  // no item after this one may be worked on
};

struct JobHooks {
  // The work on item `index`; runs on a worker thread (or the caller's, for one thread).
  std::function<JobOutcome(std::size_t index)> work;
  // Hands on the outcome of an item, on the caller's thread, in the order of the items.
  std::function<void(std::size_t index, JobOutcome& outcome)> deliver;
  // Called on the caller's thread now and then while it waits, and after each delivery, with the
  // number of items delivered so far.
  std::function<void(std::size_t delivered)> tick;
};

// The cores this process may run on.
int CoreCount();

// Works on items 0 to count - 1 on `threads` threads (the caller's own when 1). An item is
// started only while fewer than a few per thread wait for their delivery, so results do not pile
// up behind a slow one. After an outcome that ends the run no further item is started or
// delivered; items already started are finished and dropped.
void RunInOrder(std::size_t count, int threads, const JobHooks& hooks);

}  // namespace converter
