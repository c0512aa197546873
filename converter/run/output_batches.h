// The pictures of a run handed on in batches to be settled: each picture's output file, written
// but not yet named, and its messages wait in a batch until the batch is full or has waited
// long enough (also while no picture comes). Then a flushing thread puts the batch's bytes on
// the disk, a naming thread gives its files their names, and the flushing thread, at its next
// flush (of the next batch's bytes, or of the directories alone), puts the names on the disk
// and writes the batch's messages; the next batch fills meanwhile.
#pragma once

#include <sys/types.h>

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
  // Why each output may not be written (empty: it may), as naming found it.
  std::vector<std::string> refusals;
};

// Pictures that are settled together, in the run's order.
struct Batch {
  std::vector<BatchItem> items;
  // What naming leaves for the flush after it: the directories that got names, each with its
  // file system.
  std::vector<std::pair<std::string, dev_t>> directories;
};

class OutputBatches {
 public:
  // Puts the bytes of `written` (none: nothing new to flush) on the disk, and then the names of
  // the `named` batches, whose messages it writes; on the flushing thread.
  using Flush = std::function<void(Batch* written, std::vector<Batch>& named)>;
  // Gives the files of a flushed batch their names; on the naming thread.
  using Name = std::function<void(Batch& batch)>;

  // Each batch is flushed, named and flushed again in the order of the batches; on the threads
  // described above, or for a run of one picture on the caller's, at once as it is added (no
  // thread to start and wake for it).
  OutputBatches(Flush flush, Name name, bool one_picture = false);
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
  // For a signal that ends the process: waits until the names given so far (those of the batch
  // being named too) are on the disk and their messages written; batches not yet named are
  // left, their files never take a name. Any thread may call it, also after Finish.
  void Interrupt();

 private:
  void HandOn(std::unique_lock<std::mutex>& lock);
  bool Old() const;
  void Flushing();
  void Naming();

  Flush flush_;
  Name name_;
  std::mutex mutex_;
  std::condition_variable flushing_changed_;  // the flushing thread waits on it
  std::condition_variable naming_changed_;    // the naming thread waits on it
  std::condition_variable settled_changed_;   // pictures waiting for room or for a settle
  Batch filling_;
  std::size_t filling_bytes_ = 0;
  std::chrono::steady_clock::time_point filling_since_;
  std::deque<Batch> to_flush_;                         // handed on, its bytes not yet flushed
  std::deque<Batch> to_name_;                          // its bytes flushed, not yet named
  std::vector<Batch> named_;                           // named, its names not yet flushed
  std::chrono::steady_clock::time_point named_since_;  // when the first of them was named
  bool naming_ = false;                                // a batch is being named
  std::size_t ahead_ = 0;                              // batches handed on and not yet settled
  std::size_t added_ = 0;                              // the pictures added so far
  std::size_t settled_ = 0;                            // the pictures settled so far
  int waiting_ = 0;                                    // pictures waiting for others to be settled
  bool closed_ = false;
  bool finishing_ = false;
  bool flushed_all_ = false;  // no batch is left to flush: the naming thread may end
  bool at_once_ = false;      // each picture settled by Add itself
  bool interrupted_ = false;  // no batch is flushed or named any more, only named ones settled
  bool flushing_ended_ = false;
  std::thread flushing_;
  std::thread naming_thread_;
};

}  // namespace converter
