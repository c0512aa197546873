// The pictures of a run handed on in batches to be settled: each picture's output file, written
// but not yet named, and its messages wait in a batch until the batch is full or has waited
// long enough (also while no picture comes); then a thread of its own settles the whole batch at
// once (names its files after one flush, writes the messages in order) while the next one fills.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <optional>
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
  bool named_after = false;  // whether it may be written is asked once those before are named
  std::string messages;
  bool failed = false;
};

class OutputBatches {
 public:
  // A batch is settled by `settle`, on the batches' own thread, in the order of the batches.
  explicit OutputBatches(std::function<void(std::vector<BatchItem>& batch)> settle);
  OutputBatches(const OutputBatches&) = delete;
  OutputBatches& operator=(const OutputBatches&) = delete;
  ~OutputBatches();

  // Adds the next picture, in the run's order; hands the batch on when it is full or old, and
  // waits while the batch before it is still being settled.
  void Add(BatchItem item);
  // Waits until picture `index` is settled, handing its batch on at once when it waits.
  void WaitSettled(std::size_t index);
  // No picture is added after this: waits for pictures not added end at once.
  void Close();
  // Settles what is left and ends the thread.
  void Finish();

 private:
  void HandOn(std::unique_lock<std::mutex>& lock);
  void Settle();

  std::function<void(std::vector<BatchItem>&)> settle_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<BatchItem> filling_;
  std::size_t filling_bytes_ = 0;
  std::chrono::steady_clock::time_point filling_since_;
  std::optional<std::vector<BatchItem>> handed_;  // the batch for the thread, until it takes it
  std::size_t added_ = 0;                         // the pictures added so far
  std::size_t settled_ = 0;                       // the pictures settled so far
  int waiting_ = 0;                               // pictures waiting for others to be settled
  bool closed_ = false;
  bool finishing_ = false;
  std::thread thread_;
};

}  // namespace converter
