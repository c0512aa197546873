#include "converter/run/output_batches.h"

namespace converter {
namespace {

// A batch is handed on once it holds this many pictures or bytes, or once its first picture
// has waited this long: few flushes for many files, and messages that are never held back for
// long.
constexpr std::size_t kBatchPictures = 128;
constexpr std::size_t kBatchBytes = std::size_t{16} << 20;
constexpr auto kBatchAge = std::chrono::milliseconds(500);

}  // namespace

OutputBatches::OutputBatches(std::function<void(std::vector<BatchItem>& batch)> settle)
    : settle_(std::move(settle)), thread_([this] { Settle(); }) {}

OutputBatches::~OutputBatches() {
  Finish();
}

void OutputBatches::Add(BatchItem item) {
  std::unique_lock<std::mutex> lock(mutex_);
  const auto now = std::chrono::steady_clock::now();
  // The thread is told only when it may have to act: a batch begins (it times the batch), or a
  // picture waits for one to be settled.
  const bool tell = filling_.empty() || waiting_ > 0;
  if (filling_.empty()) filling_since_ = now;
  filling_bytes_ += item.bytes;
  filling_.push_back(std::move(item));
  ++added_;
  if (tell) changed_.notify_all();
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
      changed_.wait(lock);
    }
  }
  --waiting_;
}

void OutputBatches::Close() {
  {
    const std::lock_guard<std::mutex> hold(mutex_);
    closed_ = true;
  }
  changed_.notify_all();
}

void OutputBatches::Finish() {
  {
    std::unique_lock<std::mutex> lock(mutex_);
    if (finishing_) return;
    if (!filling_.empty()) HandOn(lock);
    finishing_ = true;
  }
  changed_.notify_all();
  thread_.join();
}

void OutputBatches::HandOn(std::unique_lock<std::mutex>& lock) {
  changed_.wait(lock, [this] { return !handed_; });
  if (filling_.empty()) return;
  handed_ = std::move(filling_);
  filling_.clear();
  filling_bytes_ = 0;
  changed_.notify_all();
}

void OutputBatches::Settle() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    // A batch that has waited long enough is taken as it is, also while no picture comes.
    const auto old = [this] {
      return !filling_.empty() && std::chrono::steady_clock::now() - filling_since_ >= kBatchAge;
    };
    while (!handed_ && !finishing_ && !old()) {
      if (filling_.empty()) {
        changed_.wait(lock);
      } else {
        changed_.wait_until(lock, filling_since_ + kBatchAge);
      }
    }
    if (!handed_ && !finishing_) {
      handed_ = std::move(filling_);
      filling_.clear();
      filling_bytes_ = 0;
    }
    if (!handed_) return;
    std::vector<BatchItem> batch = std::move(*handed_);
    handed_.reset();
    changed_.notify_all();
    const std::size_t after = batch.empty() ? settled_ : batch.back().index + 1;
    lock.unlock();
    settle_(batch);
    lock.lock();
    settled_ = after;
    changed_.notify_all();
  }
}

}  // namespace converter
