#include "converter/run/output_batches.h"

#include <iterator>

namespace converter {
namespace {

// A batch is handed on once it holds this many pictures or bytes, or once its first picture
// has waited this long: few flushes for many files, and messages that are never held back for
// long.
constexpr std::size_t kBatchPictures = 128;
constexpr std::size_t kBatchBytes = std::size_t{16} << 20;
constexpr auto kBatchAge = std::chrono::milliseconds(500);
// Batches handed on and not yet settled. Those that wait while a flush or the names of the
// batch before take their time are flushed (and then named) together, so that a slow flush
// makes later ones larger, not more; more would hold more files open without going faster.
constexpr std::size_t kBatchesAhead = 4;

// The batches waiting in `queue`, made one: their items follow each other in the run's order.
std::vector<BatchItem> Joined(std::deque<std::vector<BatchItem>>& queue) {
  std::vector<BatchItem> joined = std::move(queue.front());
  queue.pop_front();
  for (std::vector<BatchItem>& next : queue) {
    joined.insert(joined.end(), std::make_move_iterator(next.begin()),
                  std::make_move_iterator(next.end()));
  }
  queue.clear();
  return joined;
}

}  // namespace

OutputBatches::OutputBatches(Step flush, Step settle)
    : flush_(std::move(flush)),
      settle_(std::move(settle)),
      flushing_([this] { Flushing(); }),
      settling_([this] { Settling(); }) {}

OutputBatches::~OutputBatches() {
  Finish();
}

void OutputBatches::Add(BatchItem item) {
  std::unique_lock<std::mutex> lock(mutex_);
  const auto now = std::chrono::steady_clock::now();
  // The flushing thread times the batch from its first picture on.
  const bool begins = filling_.empty();
  if (begins) filling_since_ = now;
  filling_bytes_ += item.bytes;
  filling_.push_back(std::move(item));
  ++added_;
  if (begins) to_flush_changed_.notify_one();
  if (waiting_ > 0) settled_changed_.notify_all();  // a picture waiting may be in this batch
  if (filling_.size() >= kBatchPictures || filling_bytes_ >= kBatchBytes ||
      now - filling_since_ >= kBatchAge) {
    HandOn(lock);
  }
}

void OutputBatches::WaitSettled(std::size_t index) {
  std::unique_lock<std::mutex> lock(mutex_);
  ++waiting_;
  while (settled_ <= index) {
    if (closed_ && index >= added_) break;  // the run ended before it
    if (index < added_ && !filling_.empty() && filling_.front().index <= index) {
      HandOn(lock);
    } else {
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
}

void OutputBatches::Finish() {
  {
    std::unique_lock<std::mutex> lock(mutex_);
    if (finishing_) return;
    if (!filling_.empty()) HandOn(lock);
    finishing_ = true;
  }
  to_flush_changed_.notify_one();
  flushing_.join();
  settling_.join();
}

void OutputBatches::HandOn(std::unique_lock<std::mutex>& lock) {
  settled_changed_.wait(lock, [this] { return ahead_ < kBatchesAhead; });
  if (filling_.empty()) return;
  to_flush_.push_back(std::move(filling_));
  filling_.clear();
  filling_bytes_ = 0;
  ++ahead_;
  to_flush_changed_.notify_one();
}

bool OutputBatches::Old() const {
  return !filling_.empty() && ahead_ < kBatchesAhead &&
         std::chrono::steady_clock::now() - filling_since_ >= kBatchAge;
}

void OutputBatches::Flushing() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    // A batch that has waited long enough is taken as it is, also while no picture comes.
    while (to_flush_.empty() && !finishing_ && !Old()) {
      if (filling_.empty() || ahead_ >= kBatchesAhead) {
        to_flush_changed_.wait(lock);
      } else {
        to_flush_changed_.wait_until(lock, filling_since_ + kBatchAge);
      }
    }
    if (to_flush_.empty() && Old()) {
      to_flush_.push_back(std::move(filling_));
      filling_.clear();
      filling_bytes_ = 0;
      ++ahead_;
    }
    if (to_flush_.empty()) break;  // finishing, and everything handed on is flushed
    const std::size_t joined = to_flush_.size();
    std::vector<BatchItem> batch = Joined(to_flush_);
    ahead_ -= joined - 1;
    settled_changed_.notify_all();  // room for batches
    lock.unlock();
    flush_(batch);
    lock.lock();
    to_settle_.push_back(std::move(batch));
    to_settle_changed_.notify_one();
  }
  flushed_all_ = true;
  to_settle_changed_.notify_one();
}

void OutputBatches::Settling() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    to_settle_changed_.wait(lock, [this] { return !to_settle_.empty() || flushed_all_; });
    if (to_settle_.empty()) return;
    const std::size_t joined = to_settle_.size();
    std::vector<BatchItem> batch = Joined(to_settle_);
    ahead_ -= joined - 1;
    settled_changed_.notify_all();  // room for batches
    const std::size_t after = batch.empty() ? settled_ : batch.back().index + 1;
    lock.unlock();
    settle_(batch);
    lock.lock();
    settled_ = after;
    --ahead_;
    settled_changed_.notify_all();
    // Room for a batch that has waited long enough.
    to_flush_changed_.notify_one();
  }
}

}  // namespace converter
