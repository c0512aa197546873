// The pictures of a run handed on in batches to be settled: each picture's output file, written
// but not yet named, and its messages wait in a batch until the batch is full or has waited
// long enough (also while no picture comes); then one thread flushes the batch's files while
// another names the files of the batch before and writes its messages, in order, and the next
// batch fills meanwhile.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "converter/run/run_files.h"
#include "picture/safe_save.h"

namespace converter {

// One picture as it waits in a batch.
struct BatchItem {
  std::size_t index = 0;                    // its place in the run
  std::vector<picture::PendingFile> files;  // its outputs, written and not yet named
  std::size_t bytes = 0;                    // their size
  Identity own{};                           // the picture's own file
  std::string messages;
  bool failed = false;
  // The directories in which directories were made for its outputs, flushed with the names.
  std::vector<std::string> made_directories;
};

class OutputBatches {
 public:
  using Step = std::function<void(std::vector<BatchItem>& batch)>;

  // Each batch is flushed by `flush`, then settled by `settle` (its files named, its messages
  // written), each step on a thread of its own, in the order of the batches.
  OutputBatches(Step flush, Step settle);
  OutputBatches(const OutputBatches&) = delete;
  OutputBatches& operator=(const OutputBatches&) = delete;
  ~OutputBatches();

  // Adds the next picture, in the run's order; hands the batch on when it is full or old, and
  // waits while the batches before it are still being settled.
  void Add(BatchItem item);
  // Waits until picture `index` is settled, handing its batch on at once when it waits.
  void WaitSettled(std::size_t index);
  // No picture is added after this: waits for pictures not added end at once.
  void Close();
  // Settles what is left and ends the threads.
  void Finish();

 private:
  void HandOn(std::unique_lock<std::mutex>& lock);
  bool Old() const;
  void Flushing();
  void Settling();

  Step flush_;
  Step settle_;
  std::mutex mutex_;
  std::condition_variable to_flush_changed_;   // the flushing thread waits on it
  std::condition_variable to_settle_changed_;  // the settling thread waits on it
  std::condition_variable settled_changed_;    // pictures waiting for room or for a settle
  std::vector<BatchItem> filling_;
  std::size_t filling_bytes_ = 0;
  std::chrono::steady_clock::time_point filling_since_;
  std::deque<std::vector<BatchItem>> to_flush_;   // handed on, not yet flushed
  std::deque<std::vector<BatchItem>> to_settle_;  // flushed, not yet settled
  std::size_t ahead_ = 0;                         // batches handed on and not yet settled
  std::size_t added_ = 0;                         // the pictures added so far
  std::size_t settled_ = 0;                       // the pictures settled so far
  int waiting_ = 0;                               // pictures waiting for others to be settled
  bool closed_ = false;
  bool finishing_ = false;
  bool flushed_all_ = false;  // the flushing thread has ended
  std::thread flushing_;
  std::thread settling_;
};

}  // namespace converter
