// The memory that the pictures converted at once may take together, so that a run's memory is
// bounded whatever the number of pictures at a time (-j).
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <mutex>

namespace converter {

class MemoryBudget {
 public:
  explicit MemoryBudget(std::size_t bytes) : total_(bytes) {}

  // Bytes held until it is destroyed.
  class Hold {
   public:
    Hold(MemoryBudget& budget, std::size_t bytes) : budget_(budget), bytes_(bytes) {}
    Hold(const Hold&) = delete;
    Hold& operator=(const Hold&) = delete;
    ~Hold() { budget_.Give(bytes_); }

    // Gives back what it holds, then waits as Take does until `bytes` fit, holding nothing
    // meanwhile: two holds that both want more never wait for each other.
    void Renew(std::size_t bytes) {
      budget_.Give(bytes_);
      bytes_ = 0;
      budget_.WaitFor(bytes);
      bytes_ = bytes;
    }

   private:
    MemoryBudget& budget_;
    std::size_t bytes_;
  };

  // Waits until `bytes` fit beside what the others hold (or nothing else is held: a picture
  // larger than the whole budget goes alone), then holds them.
  [[nodiscard]] Hold Take(std::size_t bytes) {
    WaitFor(bytes);
    return Hold(*this, bytes);
  }

  // Take for a hold made in place: `holds` is given the hold of `bytes` once they fit.
  template <typename OptionalHold>
  void TakeInto(OptionalHold& holds, std::size_t bytes) {
    WaitFor(bytes);
    holds.emplace(*this, bytes);
  }

 private:
  // Takes the bytes where they fit, without a lock: the many pictures that fit at once never
  // wait for each other.
  bool TryTake(std::size_t bytes) {
    std::size_t used = used_.load();
    while (used == 0 || used + bytes <= total_) {
      if (used_.compare_exchange_weak(used, used + bytes)) return true;
    }
    return false;
  }

  void WaitFor(std::size_t bytes) {
    if (TryTake(bytes)) return;
    std::unique_lock lock(mutex_);
    // Counted before the look again, so that a Give after that look sees the wait.
    ++waiting_;
    freed_.wait(lock, [&] { return TryTake(bytes); });
    --waiting_;
  }

  void Give(std::size_t bytes) {
    used_.fetch_sub(bytes);
    if (waiting_.load() == 0) return;
    { const std::lock_guard lock(mutex_); }  // a waiter is either waiting or sees the bytes
    freed_.notify_all();
  }

  const std::size_t total_;
  std::atomic<std::size_t> used_ = 0;
  std::atomic<int> waiting_ = 0;
  std::mutex mutex_;
  std::condition_variable freed_;
};

}  // namespace converter
