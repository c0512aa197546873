#include "converter/run/output_batches.h"

#include <pthread.h>
#include <signal.h>

#include <algorithm>
#include <iterator>
#include <optional>

namespace converter {
namespace {

// A batch is handed on once it holds this many pictures or bytes, or once its first picture
// has waited this long: few flushes for many files, and messages that are never held back for
// long.
constexpr std::size_t kBatchPictures = 128;
constexpr std::size_t kBatchBytes = std::size_t{16} << 20;
constexpr auto kBatchAge = std::chrono::milliseconds(500);
// Named batches wait this long at most for the flush of the next batch's bytes, which puts their
// names on the disk too, before their directories are flushed for themselves (at once when a
// picture waits for them or the run ends): long enough for the next batch of a fast run, short
// enough that their messages are not held back.
constexpr auto kNamedAge = std::chrono::milliseconds(50);
// Batches handed on and not yet settled. Those that wait while a flush or the names of the
// batch before take their time are flushed (and then named) together, so that a slow flush
// makes later ones larger, not more; more would hold more files open without going faster.
constexpr std::size_t kBatchesAhead = 4;

// The batches waiting in `queue`, made one: their items follow each other in the run's order.
Batch Joined(std::deque<Batch>& queue) {
  Batch joined = std::move(queue.front());
  queue.pop_front();
  for (Batch& next : queue) {
    joined.items.insert(joined.items.end(), std::make_move_iterator(next.items.begin()),
                        std::make_move_iterator(next.items.end()));
  }
  queue.clear();
  return joined;
}

}  // namespace

OutputBatches::OutputBatches(Flush flush, Name name, bool one_picture)
    : flush_(std::move(flush)), name_(std::move(name)), at_once_(one_picture) {
  if (at_once_) return;
  flushing_ = std::thread([this] { Flushing(); });
  naming_thread_ = std::thread([this] { Naming(); });
}

OutputBatches::~OutputBatches() {
  Finish();
}

void OutputBatches::Add(BatchItem item) {
  if (at_once_) {
    Batch batch;
    batch.items.push_back(std::move(item));
    std::vector<Batch> none;
    flush_(&batch, none);
    // A signal that would end the run between the name and the flush of its directory ends it
    // once the name is on the disk.
    sigset_t ending;
    sigset_t before;
    sigemptyset(&ending);
    for (const int signal_number : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&ending, signal_number);
    const bool held = ::pthread_sigmask(SIG_BLOCK, &ending, &before) == 0;
    name_(batch);
    std::vector<Batch> named;
    named.push_back(std::move(batch));
    flush_(nullptr, named);
    if (held) ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
    const std::lock_guard<std::mutex> hold(mutex_);
    settled_ = named.front().items.front().index + 1;
    ++added_;
    return;
  }
  std::unique_lock<std::mutex> lock(mutex_);
  const auto now = std::chrono::steady_clock::now();
  // The flushing thread times the batch from its first picture on.
  const bool begins = filling_.items.empty();
  if (begins) filling_since_ = now;
  filling_bytes_ += item.bytes;
  filling_.items.push_back(std::move(item));
  ++added_;
  if (begins) flushing_changed_.notify_one();
  if (waiting_ > 0) settled_changed_.notify_all();  // a picture waiting may be in this batch
  if (filling_.items.size() >= kBatchPictures || filling_bytes_ >= kBatchBytes ||
      now - filling_since_ >= kBatchAge) {
    HandOn(lock);
  }
}

void OutputBatches::WaitSettled(std::size_t index) {
  std::unique_lock<std::mutex> lock(mutex_);
  ++waiting_;
  while (settled_ <= index) {
    if (closed_ && index >= added_) break;  // the run ended before it
    if (index < added_ && !filling_.items.empty() && filling_.items.front().index <= index) {
      HandOn(lock);
    } else {
      flushing_changed_.notify_one();  // named batches are due now that a picture waits
      settled_changed_.wait(lock);
    }
  }
  --waiting_;
}

void OutputBatches::Close() {
  {
    const std::lock_guard<std::mutex> hold(mutex_);
    closed_ = true;
  }
  settled_changed_.notify_all();
  flushing_changed_.notify_one();
}

void OutputBatches::Finish() {
  {
    std::unique_lock<std::mutex> lock(mutex_);
    if (finishing_) return;
    if (!filling_.items.empty()) HandOn(lock);
    finishing_ = true;
  }
  flushing_changed_.notify_one();
  if (flushing_.joinable()) flushing_.join();
  if (naming_thread_.joinable()) naming_thread_.join();
}

void OutputBatches::Interrupt() {
  std::unique_lock<std::mutex> lock(mutex_);
  if (at_once_) return;  // Add settles its picture with the signals held back
  interrupted_ = true;
  flushing_changed_.notify_one();
  naming_changed_.notify_one();
  settled_changed_.wait(lock, [this] { return flushing_ended_; });
}

void OutputBatches::HandOn(std::unique_lock<std::mutex>& lock) {
  settled_changed_.wait(lock, [this] { return ahead_ < kBatchesAhead; });
  if (filling_.items.empty()) return;
  to_flush_.push_back(std::move(filling_));
  filling_ = Batch{};
  filling_bytes_ = 0;
  ++ahead_;
  flushing_changed_.notify_one();
}

bool OutputBatches::Old() const {
  return !filling_.items.empty() && ahead_ < kBatchesAhead &&
         std::chrono::steady_clock::now() - filling_since_ >= kBatchAge;
}

void OutputBatches::Flushing() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    // Nothing left: everything handed on is settled, and no more comes.
    const auto all_settled = [this] {
      return finishing_ && to_flush_.empty() && to_name_.empty() && !naming_ && named_.empty();
    };
    // Named batches are settled with the next flush of bytes, unless they are waited for or old.
    const auto named_due = [this] {
      return !named_.empty() && (finishing_ || closed_ || waiting_ > 0 ||
                                 std::chrono::steady_clock::now() - named_since_ >= kNamedAge);
    };
    // A batch that has waited long enough is taken as it is, also while no picture comes.
    while (!interrupted_ && to_flush_.empty() && !named_due() && !all_settled() && !Old()) {
      auto until = std::chrono::steady_clock::time_point::max();
      if (!filling_.items.empty() && ahead_ < kBatchesAhead) until = filling_since_ + kBatchAge;
      if (!named_.empty()) until = std::min(until, named_since_ + kNamedAge);
      if (until == std::chrono::steady_clock::time_point::max()) {
        flushing_changed_.wait(lock);
      } else {
        flushing_changed_.wait_until(lock, until);
      }
    }
    if (interrupted_) {
      // The names given are settled, after the batch being named; nothing else is.
      flushing_changed_.wait(lock, [this] { return !naming_; });
      std::vector<Batch> named = std::move(named_);
      named_.clear();
      lock.unlock();
      if (!named.empty()) flush_(nullptr, named);
      lock.lock();
      break;
    }
    if (to_flush_.empty() && Old()) {
      to_flush_.push_back(std::move(filling_));
      filling_ = Batch{};
      filling_bytes_ = 0;
      ++ahead_;
    }
    if (to_flush_.empty() && named_.empty()) break;  // all settled
    std::optional<Batch> written;
    if (!to_flush_.empty()) {
      const std::size_t joined = to_flush_.size();
      written = Joined(to_flush_);
      ahead_ -= joined - 1;
    }
    std::vector<Batch> named = std::move(named_);
    named_.clear();
    settled_changed_.notify_all();  // room for batches
    lock.unlock();
    flush_(written ? &*written : nullptr, named);
    std::size_t settled = settled_;
    for (const Batch& batch : named) {
      if (!batch.items.empty()) settled = batch.items.back().index + 1;
    }
    const std::size_t named_count = named.size();
    named.clear();  // freed outside the lock, which the pictures being added need
    lock.lock();
    settled_ = settled;
    ahead_ -= named_count;
    if (written) {
      to_name_.push_back(std::move(*written));
      naming_changed_.notify_one();
    }
    settled_changed_.notify_all();
  }
  flushed_all_ = true;
  flushing_ended_ = true;
  naming_changed_.notify_one();
  settled_changed_.notify_all();
}

void OutputBatches::Naming() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    naming_changed_.wait(lock,
                         [this] { return !to_name_.empty() || flushed_all_ || interrupted_; });
    if (to_name_.empty() || interrupted_) return;
    const std::size_t joined = to_name_.size();
    Batch batch = Joined(to_name_);
    ahead_ -= joined - 1;
    naming_ = true;
    settled_changed_.notify_all();  // room for batches
    lock.unlock();
    name_(batch);
    lock.lock();
    naming_ = false;
    if (named_.empty()) named_since_ = std::chrono::steady_clock::now();
    named_.push_back(std::move(batch));
    flushing_changed_.notify_one();
  }
}

}  // namespace converter
